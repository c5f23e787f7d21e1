/*
 * Allocates, clears and converts pixel storage in three formats. The constructor fills one of two
 * vectors, 32-bit pixels or four 16-bit values per pixel, and the format tells how the 16-bit
 * values are read. Premultiplied floats are the common form: get and set use them for one pixel,
 * load_row and store_row for a whole row, and copy_surface chains the last two when formats
 * differ. Unorm16 values are converted by the blur function table for single values and rows
 * alike.
 */
#include "engine/raster/surface.h"

#include <algorithm>
#include <stdexcept>

#include "engine/raster/blur_spans.h"
#include "engine/raster/half_float.h"

namespace kestrava::raster {

RectI intersect(const RectI& a, const RectI& b) {
  RectI r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  // Disjoint inputs give crossed edges: [0, 4) and [10, 12) give x0 = 10 and x1 = 4. Returning the
  // zero rectangle spares callers a negative width and makes such results compare equal.
  if (r.empty()) return {};
  return r;
}

namespace {
// At this limit a surface has 2^28 pixels, or 2^30 16-bit values.
constexpr int kMaxSide = 16384;
}

Surface::Surface(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
  // Must come before the size calculation, where a negative side would turn into a huge unsigned
  // number. Zero is allowed and gives an empty surface.
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
    throw std::invalid_argument("surface size " + std::to_string(width) + " x " + std::to_string(height) +
                                " is outside 0.." + std::to_string(kMaxSide));
  const std::size_t n = static_cast<std::size_t>(width) * height;
  if (format == PixelFormat::rgba8)
    rgba8_.assign(n, 0);
  else
    half_.assign(n * 4, 0);
}

namespace {
bool is_16bit(PixelFormat f) { return f == PixelFormat::rgba_half || f == PixelFormat::rgba_unorm16; }
float unorm16_to_float(std::uint16_t v) {
  float f;
  // A row conversion of length one, so single pixels and load_row go through the same function.
  blur_functions().to_floats(&v, &f, 1);
  return f;
}
std::uint16_t float_to_unorm16(float f) {
  std::uint16_t v;
  blur_functions().from_floats(&f, &v, 1);
  return v;
}
}  // namespace

// Changes the label and no data, so old values take on another meaning: 0x3c00 is 1.0 as a half
// but about 0.234 as unorm16.
void Surface::retype_16bit(PixelFormat to) {
  if (!is_16bit(format_) || !is_16bit(to))
    throw std::invalid_argument("only half-float and unorm16 surfaces change between each other");
  format_ = to;
}

void Surface::convert_16bit(PixelFormat to) {
  if (to == format_) return;
  // Checks both formats and throws before any value is touched. Relabelling first does no harm, as
  // half_row does not look at the format.
  retype_16bit(to);
  const BlurFunctions& f = blur_functions();
  const std::size_t n = static_cast<std::size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    std::uint16_t* r = half_row(y);
    // Source and destination are the same row, since a value takes 16 bits in either format.
    if (to == PixelFormat::rgba_unorm16)
      f.from_halves(r, r, n);
    else
      f.to_halves(r, r, n);
  }
}

PremulF Surface::get(int x, int y) const {
  if (format_ == PixelFormat::rgba8) return to_premul_f(row(y)[x]);
  // Neither x nor y is checked; the caller must stay within bounds.
  const std::uint16_t* p = half_row(y) + x * 4;
  if (format_ == PixelFormat::rgba_unorm16)
    return {unorm16_to_float(p[0]), unorm16_to_float(p[1]), unorm16_to_float(p[2]), unorm16_to_float(p[3])};
  return {half_to_float(p[0]), half_to_float(p[1]), half_to_float(p[2]), half_to_float(p[3])};
}

void Surface::set(int x, int y, const PremulF& c) {
  if (format_ == PixelFormat::rgba8) {
    row(y)[x] = from_premul_f(c);
    return;
  }
  std::uint16_t* p = half_row(y) + x * 4;
  if (format_ == PixelFormat::rgba_unorm16) {
    p[0] = float_to_unorm16(c.r);
    p[1] = float_to_unorm16(c.g);
    p[2] = float_to_unorm16(c.b);
    p[3] = float_to_unorm16(c.a);
    return;
  }
  p[0] = float_to_half(c.r);
  p[1] = float_to_half(c.g);
  p[2] = float_to_half(c.b);
  p[3] = float_to_half(c.a);
}

void Surface::clear(const ColorF& c) {
  if (format_ == PixelFormat::rgba8) {
    std::fill(rgba8_.begin(), rgba8_.end(), premultiplied(c));
    return;
  }
  // Alpha is clamped but the colour is not, so a half-float surface can be cleared to values above
  // 1: red 4 at alpha 0.5 stores 2.
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  const auto to16 = format_ == PixelFormat::rgba_unorm16 ? float_to_unorm16 : float_to_half;
  const std::uint16_t v[4] = {to16(c.r * a), to16(c.g * a), to16(c.b * a), to16(a)};
  for (std::size_t i = 0; i < half_.size(); i += 4) std::copy(v, v + 4, half_.begin() + i);
}

void Surface::clear_transparent() {
  // The vector this format does not use is empty, so filling both needs no test. All bits zero
  // means 0 in each format.
  std::fill(rgba8_.begin(), rgba8_.end(), 0u);
  std::fill(half_.begin(), half_.end(), std::uint16_t{0});
}

void load_row(const Surface& s, int y, float* out) {
  const int w = s.width();
  if (s.format() == PixelFormat::rgba_half) {
    halves_to_floats(s.half_row(y), out, static_cast<std::size_t>(w) * 4);
    return;
  }
  if (s.format() == PixelFormat::rgba_unorm16) {
    blur_functions().to_floats(s.unorm16_row(y), out, static_cast<std::size_t>(w) * 4);
    return;
  }
  constexpr float k = 1.0f / 255.0f;
  const Pixel* r = s.row(y);
  for (int x = 0; x < w; ++x, out += 4) {
    const Pixel p = r[x];
    out[0] = red(p) * k;
    out[1] = green(p) * k;
    out[2] = blue(p) * k;
    out[3] = alpha(p) * k;
  }
}

void store_row(Surface& s, int y, const float* in) {
  const int w = s.width();
  if (s.format() == PixelFormat::rgba_half) {
    floats_to_halves(in, s.half_row(y), static_cast<std::size_t>(w) * 4);
    return;
  }
  if (s.format() == PixelFormat::rgba_unorm16) {
    blur_functions().from_floats(in, s.unorm16_row(y), static_cast<std::size_t>(w) * 4);
    return;
  }
  Pixel* r = s.row(y);
  for (int x = 0; x < w; ++x, in += 4) {
    auto byte = [](float v) { return unit_scaled(v, 255); };
    const std::uint32_t a = byte(in[3]);
    // Colour is capped at alpha to keep the pixel validly premultiplied: red 0.8 with alpha 0.4
    // gives bytes 204 and 102, and 102 is stored for both.
    r[x] = pack(std::min(byte(in[0]), a), std::min(byte(in[1]), a), std::min(byte(in[2]), a), a);
  }
}

void copy_surface(const Surface& src, Surface& dst) {
  if (src.width() != dst.width() || src.height() != dst.height())
    throw std::invalid_argument("copy between surfaces of different sizes: " + std::to_string(src.width()) +
                                " x " + std::to_string(src.height()) + " into " +
                                std::to_string(dst.width()) + " x " + std::to_string(dst.height()));
  if (src.format() == dst.format()) {
    // Copies the stored values directly, with no rounding on the way through floats.
    dst = src;
    return;
  }
  std::vector<float> row(static_cast<std::size_t>(src.width()) * 4);
  for (int y = 0; y < src.height(); ++y) {
    load_row(src, y, row.data());
    store_row(dst, y, row.data());
  }
}

}  // namespace kestrava::raster
