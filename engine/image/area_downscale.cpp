#include "engine/image/area_downscale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kestrava::image {
namespace {

// The source pixels one output pixel covers along an axis, with the share of each (summing to 1).
struct Footprint {
  int first = 0;
  int count = 0;
  std::size_t weights = 0;  // offset into Footprints::weights
};

struct Footprints {
  std::vector<Footprint> spans;
  std::vector<float> weights;
};

Footprints make_footprints(int src, int dst) {
  Footprints f;
  f.spans.resize(static_cast<std::size_t>(dst));
  const double scale = static_cast<double>(src) / dst;  // source pixels per output pixel, >= 1
  for (int k = 0; k < dst; ++k) {
    const double lo = k * scale;
    const double hi = k + 1 == dst ? src : (k + 1) * scale;
    const int first = std::min(static_cast<int>(std::floor(lo)), src - 1);
    const int end = std::clamp(static_cast<int>(std::ceil(hi)), first + 1, src);
    Footprint& span = f.spans[static_cast<std::size_t>(k)];
    span.first = first;
    span.weights = f.weights.size();
    double total = 0;
    for (int j = first; j < end; ++j) {
      const double covered = std::min<double>(j + 1, hi) - std::max<double>(j, lo);
      if (covered <= 1e-9) continue;
      if (span.count == 0) span.first = j;
      f.weights.push_back(static_cast<float>(covered));
      total += covered;
      ++span.count;
    }
    for (int t = 0; t < span.count; ++t) f.weights[span.weights + static_cast<std::size_t>(t)] /= static_cast<float>(total);
  }
  return f;
}

// Four channels at once (GCC and Clang vector extensions: SSE on x86, NEON on ARM).
using f32x4 = float __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));
using u8x4 = std::uint8_t __attribute__((vector_size(4)));

inline f32x4 load4(const float* p) {
  f32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_pixel(std::uint8_t* p, f32x4 v) {
  const f32x4 zero = {0, 0, 0, 0};
  const f32x4 top = {255, 255, 255, 255};
  v += 0.5f;
  v = v < zero ? zero : v;
  v = v > top ? top : v;
  const u8x4 bytes = __builtin_convertvector(__builtin_convertvector(v, i32x4), u8x4);
  std::memcpy(p, &bytes, 4);
}

}  // namespace

DecodedImage downscale_area(const std::uint8_t* rgba, int src_width, int src_height, int dst_width,
                            int dst_height, bool opaque) {
  const Footprints xs = make_footprints(src_width, dst_width);
  const Footprints ys = make_footprints(src_height, dst_height);
  const std::size_t src_stride = static_cast<std::size_t>(src_width) * 4;
  // One output row's worth of source rows, summed vertically: full source width, premultiplied.
  std::vector<float> column_sums(src_stride);

  DecodedImage out;
  out.width = dst_width;
  out.height = dst_height;
  out.rgba.resize(static_cast<std::size_t>(dst_width) * dst_height * 4);

  for (int y = 0; y < dst_height; ++y) {
    const Footprint& fy = ys.spans[static_cast<std::size_t>(y)];
    float* sums = column_sums.data();
    for (int t = 0; t < fy.count; ++t) {
      const float w = ys.weights[fy.weights + static_cast<std::size_t>(t)];
      const std::uint8_t* row = rgba + static_cast<std::size_t>(fy.first + t) * src_stride;
      if (opaque && t == 0) {  // plain loops over bytes, which the compiler vectorises
        for (std::size_t i = 0; i < src_stride; ++i) sums[i] = w * static_cast<float>(row[i]);
      } else if (opaque) {
        for (std::size_t i = 0; i < src_stride; ++i) sums[i] += w * static_cast<float>(row[i]);
      } else {
        for (std::size_t i = 0; i < src_stride; i += 4) {
          const float a = static_cast<float>(row[i + 3]);
          const float wa = w * a;
          const float keep = t == 0 ? 0.0f : 1.0f;
          sums[i] = keep * sums[i] + wa * static_cast<float>(row[i]);
          sums[i + 1] = keep * sums[i + 1] + wa * static_cast<float>(row[i + 1]);
          sums[i + 2] = keep * sums[i + 2] + wa * static_cast<float>(row[i + 2]);
          sums[i + 3] = keep * sums[i + 3] + w * a;
        }
      }
    }

    std::uint8_t* dst = out.rgba.data() + static_cast<std::size_t>(y) * dst_width * 4;
    for (int x = 0; x < dst_width; ++x, dst += 4) {
      const Footprint& fx = xs.spans[static_cast<std::size_t>(x)];
      const float* weights = xs.weights.data() + fx.weights;
      const float* p = sums + static_cast<std::size_t>(fx.first) * 4;
      f32x4 v = {0, 0, 0, 0};
      for (int t = 0; t < fx.count; ++t) v += weights[t] * load4(p + static_cast<std::size_t>(t) * 4);
      if (opaque) {
        v[3] = 255.0f;
      } else if (v[3] <= 0.0f) {
        v = f32x4{0, 0, 0, 0};  // fully transparent: no colour to keep
      } else {
        const float unpremultiply = 1.0f / v[3];
        const f32x4 scale = {unpremultiply, unpremultiply, unpremultiply, 1.0f};
        v *= scale;
      }
      store_pixel(dst, v);
    }
  }
  return out;
}

}  // namespace kestrava::image
