/*
 * Measures how far two surfaces differ, channel by channel, and paints where they do. Both entry
 * points read through pixel_of, so an 8-bit surface can be held against a half-float one, and both
 * use the same rule: a pixel differs when its worst channel exceeds the tolerance. compare_images
 * stops at unequal sizes, while difference_image carries on over the shared top-left area.
 */
#include "engine/raster/image_compare.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace kestrava::raster {

std::string CompareResult::summary() const {
  std::ostringstream o;
  if (!same_size) return "sizes differ";
  o << differing_pixels << " pixels differ, largest channel difference " << max_channel_difference
    << ", mean difference " << mean_abs_difference;
  return o.str();
}

namespace {
Pixel pixel_of(const Surface& s, int x, int y) {
  return s.format() == PixelFormat::rgba8 ? s.row(y)[x] : from_premul_f(s.get(x, y));
}
}  // namespace

CompareResult compare_images(const Surface& a, const Surface& e, const CompareTolerance& tol) {
  CompareResult r;
  r.same_size = a.width() == e.width() && a.height() == e.height();
  // passed keeps its false default here, so a size mismatch fails whatever the tolerance.
  if (!r.same_size) return r;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Pixel p = pixel_of(a, x, y), q = pixel_of(e, x, y);
      int worst = 0;
      for (int c = 0; c < 4; ++c) {
        const int d = std::abs(static_cast<int>((p >> (8 * c)) & 0xff) - static_cast<int>((q >> (8 * c)) & 0xff));
        worst = std::max(worst, d);
        sum += d;
      }
      r.max_channel_difference = std::max(r.max_channel_difference, worst);
      if (worst > tol.channel) ++r.differing_pixels;
    }
  const double n = static_cast<double>(a.width()) * a.height();
  r.mean_abs_difference = n > 0 ? sum / (n * 4) : 0;
  // The cast drops the fraction: with the default share of 0.001, 1500 pixels allow one to differ
  // and 999 allow none.
  r.passed = n == 0 || r.differing_pixels <= static_cast<long>(tol.max_differing * n);
  return r;
}

Surface difference_image(const Surface& a, const Surface& e, const CompareTolerance& tol) {
  const int w = std::min(a.width(), e.width()), h = std::min(a.height(), e.height());
  Surface out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = pixel_of(a, x, y), q = pixel_of(e, x, y);
      int worst = 0;
      for (int c = 0; c < 4; ++c)
        worst = std::max(worst, std::abs(static_cast<int>((p >> (8 * c)) & 0xff) -
                                         static_cast<int>((q >> (8 * c)) & 0xff)));
      // Thirds cap the expected picture at 85 a channel, so full red stands out.
      out.row(y)[x] = worst > tol.channel ? pack(255, 0, 0, 255)
                                          : pack(red(q) / 3, green(q) / 3, blue(q) / 3, 255);
    }
  return out;
}

}  // namespace kestrava::raster
