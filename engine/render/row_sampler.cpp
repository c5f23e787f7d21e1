/*
 * Resamples an image row by row to another size with bilinear filtering, giving four floats per
 * pixel. The constructor works out the column positions and weights once, and sample_row then
 * takes the cheapest way that fits: a plain load, an exact halving, two rows already resampled
 * across, or a four-texel blend. Loaded rows are cached in a Rows object that the caller passes
 * in, while the sampling methods leave the sampler itself unchanged. With one Rows, destination
 * rows should be asked for from top to bottom, as the cache gives up the lower index first.
 */
#include "engine/render/row_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/raster/clamp_cast.h"

namespace kestrava::render {

namespace {
// The texel pair and weight along one axis for destination index i of n over a source of m texels.
void axis(int i, int n, int m, int& a, int& b, float& w) {
  // Pixel centres are matched, hence the two halves. Shrinking 4 texels to 2, index 0 gives t =
  // 0.5: texels 0 and 1, weight 0.5. Enlarging 2 to 4, index 0 gives t = -0.25, and both texels
  // clamp to 0, which repeats the edge.
  const float t = (i + 0.5f) / static_cast<float>(n) * static_cast<float>(m) - 0.5f;
  const float f = std::floor(t);
  w = t - f;
  const int k = std::clamp(raster::to_pixel(f), -1, m);
  a = std::clamp(k, 0, m - 1);
  b = std::clamp(k + 1, 0, m - 1);
}
}  // namespace

RowSampler::RowSampler(const raster::Surface& source, int dst_width, int dst_height, Form form)
    : src_(source),
      dw_(dst_width),
      dh_(dst_height),
      same_(source.width() == dst_width && source.height() == dst_height),
      form_(form) {
  // Equal sizes and empty sources never use the column tables, so they stay empty.
  if (same_ || source.empty()) return;
  halves_ = form == Form::per_texel && source.width() == 2 * dst_width && source.height() == 2 * dst_height;
  x0_.resize(static_cast<std::size_t>(dw_));
  x1_.resize(x0_.size());
  wx_.resize(x0_.size());
  for (int x = 0; x < dw_; ++x) axis(x, dw_, src_.width(), x0_[x], x1_[x], wx_[x]);
}

// The buffers are sized for this sampler's source and destination widths, so a Rows belongs with
// the sampler it was made from.
RowSampler::Rows::Rows(const RowSampler& s) {
  for (auto& r : row) r.resize(static_cast<std::size_t>(s.src_.width()) * 4);
  if (s.form_ == Form::separable)
    for (auto& r : across) r.resize(static_cast<std::size_t>(s.dw_) * 4);
}

namespace {
// load_row's values, as a loop the compiler vectorises.
void load(const raster::Surface& s, int y, float* out) {
  if (s.format() != raster::PixelFormat::rgba8) {
    raster::load_row(s, y, out);
    return;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.row(y));
  const std::size_t n = static_cast<std::size_t>(s.width()) * 4;
  // Maps bytes to 0..1, so 255 becomes 1.
  for (std::size_t j = 0; j < n; ++j) out[j] = static_cast<float>(bytes[j]) * (1.0f / 255.0f);
}
}  // namespace

// Caches rows already resampled to the destination width. When enlarging, several destination rows
// fall between the same two source rows, and the work across is then done once.
const float* RowSampler::across_row(Rows& rows, int y) const {
  for (int i = 0; i < 2; ++i)
    if (rows.across_index[i] == y) return rows.across[i].data();
  // Moving down from rows 3 and 4 to 4 and 5, row 4 is found and row 5 replaces row 3, so the
  // pointer to row 4 stays good.
  const int slot = rows.across_index[0] < rows.across_index[1] ? 0 : 1;
  const float* r = source_row(rows, y);
  float* o = rows.across[slot].data();
  for (int x = 0; x < dw_; ++x) {
    const float wx = wx_[x];
    const float* a = r + x0_[x] * 4;
    const float* b = r + x1_[x] * 4;
    for (int i = 0; i < 4; ++i) o[x * 4 + i] = a[i] * (1 - wx) + b[i] * wx;
  }
  rows.across_index[slot] = y;
  return o;
}

const float* RowSampler::source_row(Rows& rows, int y) const {
  for (int i = 0; i < 2; ++i)
    if (rows.index[i] == y) return rows.row[i].data();
  // Replace the row not needed next: the lower one when moving down.
  const int slot = rows.index[0] < rows.index[1] ? 0 : 1;
  load(src_, y, rows.row[slot].data());
  rows.index[slot] = y;
  return rows.row[slot].data();
}

// Writes four floats for each destination pixel to out; an empty source gives zeros.
void RowSampler::sample_row(Rows& rows, int y, float* out) const {
  if (src_.empty()) {
    std::fill(out, out + static_cast<std::size_t>(dw_) * 4, 0.0f);
    return;
  }
  if (same_) {
    load(src_, y, out);
    return;
  }
  if (halves_) {
    halve_row(rows, y, out);
    return;
  }
  int y0, y1;
  float wy;
  axis(y, dh_, src_.height(), y0, y1, wy);
  if (form_ == Form::separable) {
    const float* a = across_row(rows, y0);
    const float* b = across_row(rows, y1);
    const std::size_t n = static_cast<std::size_t>(dw_) * 4;
    for (std::size_t j = 0; j < n; ++j) out[j] = a[j] * (1 - wy) + b[j] * wy;
    return;
  }
  const float* r0 = source_row(rows, y0);
  const float* r1 = source_row(rows, y1);
  for (int x = 0; x < dw_; ++x) {
    const float wx = wx_[x];
    // The four weights sum to 1, so flat areas keep their value: wx = 0.5 and wy = 0.25 give
    // 0.375, 0.375, 0.125 and 0.125.
    const float w00 = (1 - wx) * (1 - wy), w10 = wx * (1 - wy), w01 = (1 - wx) * wy, w11 = wx * wy;
    const float* a = r0 + x0_[x] * 4;
    const float* b = r0 + x1_[x] * 4;
    const float* c = r1 + x0_[x] * 4;
    const float* d = r1 + x1_[x] * 4;
    float* o = out + static_cast<std::size_t>(x) * 4;
    for (int i = 0; i < 4; ++i) o[i] = a[i] * w00 + b[i] * w10 + c[i] * w01 + d[i] * w11;
  }
}

// At exactly half size, axis would give weight 0.5 on both axes, so the result is the plain mean
// of a 2 x 2 block.
void RowSampler::halve_row(Rows& rows, int y, float* out) const {
  const std::size_t n = static_cast<std::size_t>(dw_) * 4;
  if (src_.format() == raster::PixelFormat::rgba8) {
    // Straight from the bytes: the four texels' sum, scaled once.
    const auto* a = reinterpret_cast<const std::uint8_t*>(src_.row(2 * y));
    const auto* b = reinterpret_cast<const std::uint8_t*>(src_.row(2 * y + 1));
    for (std::size_t x = 0; x < n; x += 4)
      for (std::size_t i = 0; i < 4; ++i) {
        // x steps through floats, four per pixel, so 2 * x starts the matching pair of source
        // texels and j + 4 is the right-hand one.
        const std::size_t j = 2 * x + i;
        // Four bytes sum to at most 1020, and 1020 * 0.25 / 255 is 1.
        const int sum = a[j] + a[j + 4] + b[j] + b[j + 4];
        out[x + i] = static_cast<float>(sum) * (0.25f / 255.0f);
      }
    return;
  }
  const float* a = source_row(rows, 2 * y);
  const float* b = source_row(rows, 2 * y + 1);
  for (std::size_t x = 0; x < n; x += 4)
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t j = 2 * x + i;
      out[x + i] = (a[j] + a[j + 4] + b[j] + b[j + 4]) * 0.25f;
    }
}

// Leaves the last blend to the caller: upper * (1 - down) + lower * down equals sample_row's
// result. In the separable case the pointers lead into rows and hold until its next use; otherwise
// both are scratch, which needs room for a whole destination row.
void RowSampler::sample_row_pair(Rows& rows, int y, float* scratch, const float*& upper, const float*& lower,
                                 float& down) const {
  down = 0;
  if (form_ == Form::separable && !same_ && !src_.empty()) {
    int y0, y1;
    axis(y, dh_, src_.height(), y0, y1, down);
    upper = across_row(rows, y0);
    lower = across_row(rows, y1);
    return;
  }
  sample_row(rows, y, scratch);
  upper = lower = scratch;
}

}  // namespace kestrava::render
