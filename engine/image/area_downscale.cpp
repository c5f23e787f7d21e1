#include "engine/image/area_downscale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/image/exif_orientation.h"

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

// The same footprints with one tap count for all, padded with zero weights, so that the inner loop
// has a fixed length the compiler can unroll.
struct UniformTaps {
  int taps = 1;
  std::vector<int> first;
  std::vector<float> weights;  // taps per output pixel
};

UniformTaps make_uniform(const Footprints& f, int src) {
  UniformTaps u;
  for (const Footprint& span : f.spans) u.taps = std::max(u.taps, span.count);
  u.taps = std::min(u.taps, src);
  u.first.resize(f.spans.size());
  u.weights.assign(f.spans.size() * static_cast<std::size_t>(u.taps), 0.0f);
  for (std::size_t k = 0; k < f.spans.size(); ++k) {
    const Footprint& span = f.spans[k];
    const int first = std::min(span.first, src - u.taps);  // stays inside the row; the lead is zero
    u.first[k] = first;
    for (int t = 0; t < span.count; ++t) {
      u.weights[k * static_cast<std::size_t>(u.taps) + static_cast<std::size_t>(span.first - first + t)] =
          f.weights[span.weights + static_cast<std::size_t>(t)];
    }
  }
  return u;
}

// Four channels at once (GCC and Clang vector extensions: SSE on x86, NEON on ARM).
using f32x4 = float __attribute__((vector_size(16)));

inline f32x4 load4(const float* p) {
  f32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline f32x4 finish_pixel(f32x4 v, bool opaque) {
  if (opaque) {
    v[3] = 255.0f;
  } else if (v[3] <= 0.0f) {
    v = f32x4{0, 0, 0, 0};  // fully transparent: no colour to keep
  } else {
    const float unpremultiply = 1.0f / v[3];
    const f32x4 scale = {unpremultiply, unpremultiply, unpremultiply, 1.0f};
    v *= scale;
  }
  return v;
}

// A whole row at once: a flat loop the compiler turns into packed conversions.
void store_row(const float* values, std::size_t count, std::uint8_t* dst) {
  for (std::size_t i = 0; i < count; ++i) {
    const float v = std::min(std::max(values[i] + 0.5f, 0.0f), 255.0f);
    dst[i] = static_cast<std::uint8_t>(static_cast<int>(v));
  }
}

// One output row from the vertically summed source row. kTaps 0: any count (taps.taps).
template <int kTaps>
void filter_row(const float* sums, const UniformTaps& taps, int dst_width, bool opaque, float* out) {
  const int n = kTaps > 0 ? kTaps : taps.taps;
  const float* weights = taps.weights.data();
  for (int x = 0; x < dst_width; ++x, out += 4, weights += n) {
    const float* p = sums + static_cast<std::size_t>(taps.first[static_cast<std::size_t>(x)]) * 4;
    f32x4 v = {0, 0, 0, 0};
    for (int t = 0; t < n; ++t) v += weights[t] * load4(p + static_cast<std::size_t>(t) * 4);
    v = finish_pixel(v, opaque);
    std::memcpy(out, &v, sizeof v);
  }
}

// Adds one source row, weighted, to an accumulator row (first: replaces it instead).
void accumulate(float* sums, const std::uint8_t* row, std::size_t stride, float w, bool first, bool opaque) {
  if (opaque && first) {  // plain loops over bytes, which the compiler vectorises
    for (std::size_t i = 0; i < stride; ++i) sums[i] = w * static_cast<float>(row[i]);
  } else if (opaque) {
    for (std::size_t i = 0; i < stride; ++i) sums[i] += w * static_cast<float>(row[i]);
  } else {
    const float keep = first ? 0.0f : 1.0f;
    for (std::size_t i = 0; i < stride; i += 4) {
      const float a = static_cast<float>(row[i + 3]);
      const float wa = w * a;
      sums[i] = keep * sums[i] + wa * static_cast<float>(row[i]);
      sums[i + 1] = keep * sums[i + 1] + wa * static_cast<float>(row[i + 1]);
      sums[i + 2] = keep * sums[i + 2] + wa * static_cast<float>(row[i + 2]);
      sums[i + 3] = keep * sums[i + 3] + w * a;
    }
  }
}

}  // namespace

struct AreaDownscaler::State {
  int src_width, src_height, dst_width, dst_height;
  bool opaque;
  UniformTaps xs;
  Footprints ys;
  std::size_t src_stride;
  // A source row adds to at most two output rows when scaling down: the lowest unfinished one
  // (`current`) and the next; their vertical sums alternate between these two rows of floats.
  std::vector<float> sums[2];
  std::vector<float> out_row;
  std::vector<std::uint8_t> byte_row;
  UprightLayout layout;
  DecodedImage out;
  int next_source_row = 0;
  int current = 0;

  void emit(int y) {
    const float* column_sums = sums[y & 1].data();
    float* filtered = out_row.data();
    switch (xs.taps) {
      case 1: filter_row<1>(column_sums, xs, dst_width, opaque, filtered); break;
      case 2: filter_row<2>(column_sums, xs, dst_width, opaque, filtered); break;
      case 3: filter_row<3>(column_sums, xs, dst_width, opaque, filtered); break;
      case 4: filter_row<4>(column_sums, xs, dst_width, opaque, filtered); break;
      default: filter_row<0>(column_sums, xs, dst_width, opaque, filtered); break;
    }
    const std::ptrdiff_t row_start = layout.base + layout.row_step * y;  // pixel index of (0, y)
    if (layout.pixel_step == 1) {
      store_row(filtered, out_row.size(), out.rgba.data() + row_start * 4);
    } else {
      // Quarter turns write a column; one column of the result stays in cache across rows.
      store_row(filtered, out_row.size(), byte_row.data());
      for (int x = 0; x < dst_width; ++x) {
        std::memcpy(out.rgba.data() + (row_start + layout.pixel_step * x) * 4, byte_row.data() + x * 4, 4);
      }
    }
  }
};

AreaDownscaler::AreaDownscaler(int src_width, int src_height, int dst_width, int dst_height, bool opaque,
                               int orientation)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.src_width = src_width;
  s.src_height = src_height;
  s.dst_width = dst_width;
  s.dst_height = dst_height;
  s.opaque = opaque;
  s.xs = make_uniform(make_footprints(src_width, dst_width), src_width);
  s.ys = make_footprints(src_height, dst_height);
  s.src_stride = static_cast<std::size_t>(src_width) * 4;
  s.sums[0].resize(s.src_stride);
  s.sums[1].resize(s.src_stride);
  s.out_row.resize(static_cast<std::size_t>(dst_width) * 4);
  s.layout = upright_layout(dst_width, dst_height, orientation);
  s.byte_row.resize(s.layout.pixel_step == 1 ? 0 : static_cast<std::size_t>(dst_width) * 4);
  s.out.width = s.layout.width;
  s.out.height = s.layout.height;
  s.out.rgba.resize(static_cast<std::size_t>(dst_width) * dst_height * 4);
}

AreaDownscaler::~AreaDownscaler() = default;

void AreaDownscaler::push_row(const std::uint8_t* row) {
  State& s = *state_;
  if (s.next_source_row >= s.src_height) return;
  const int j = s.next_source_row++;
  for (int k = s.current; k <= s.current + 1 && k < s.dst_height; ++k) {
    const Footprint& span = s.ys.spans[static_cast<std::size_t>(k)];
    if (j < span.first || j >= span.first + span.count) continue;
    const float w = s.ys.weights[span.weights + static_cast<std::size_t>(j - span.first)];
    accumulate(s.sums[k & 1].data(), row, s.src_stride, w, j == span.first, s.opaque);
  }
  while (s.current < s.dst_height) {
    const Footprint& span = s.ys.spans[static_cast<std::size_t>(s.current)];
    if (j < span.first + span.count - 1) break;
    s.emit(s.current++);
  }
}

DecodedImage AreaDownscaler::take() { return std::move(state_->out); }

DecodedImage downscale_area(const std::uint8_t* rgba, int src_width, int src_height, int dst_width,
                            int dst_height, bool opaque, int orientation) {
  AreaDownscaler downscaler(src_width, src_height, dst_width, dst_height, opaque, orientation);
  const std::size_t stride = static_cast<std::size_t>(src_width) * 4;
  for (int y = 0; y < src_height; ++y) downscaler.push_row(rgba + static_cast<std::size_t>(y) * stride);
  return downscaler.take();
}

}  // namespace kestrava::image
