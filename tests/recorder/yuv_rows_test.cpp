// The conversion's row variants and thread bands against the scalar reference, byte for byte, and
// the reference against the BT.709 limited-range formula.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/raster/thread_pool.h"
#include "engine/recorder/rgba_to_yuv.h"
#include "engine/recorder/yuv_rows.h"

namespace kestrava::recorder {
namespace {

constexpr std::uint8_t kGuard = 0xA5;

// A yuv420p picture with padded rows and guard bytes around and between them.
struct Picture {
  // Chroma sizes round up, so an odd last column or row still gets a sample: 37x23 luma has 19x12
  // chroma.
  int width, height, cw, ch;
  std::ptrdiff_t ys, cs;
  std::vector<std::uint8_t> y, u, v;
  // The strides are declared before the planes, and members initialise in declaration order, so
  // the plane sizes can use them. Each plane has one spare row above and one below: for 3x3 with
  // pad 7, luma is 10 * 5 = 50 bytes and each chroma plane 9 * 4 = 36.
  Picture(int w, int h, int pad)
      : width(w), height(h), cw((w + 1) / 2), ch((h + 1) / 2), ys(w + pad), cs(cw + pad),
        y(static_cast<std::size_t>(ys * (h + 2)), kGuard), u(static_cast<std::size_t>(cs * (ch + 2)), kGuard),
        v(static_cast<std::size_t>(cs * (ch + 2)), kGuard) {}
  // The pointers skip the guard row at the top, so a write before the first row lands on guard
  // bytes and not outside the vector.
  YuvPlanes planes() { return {y.data() + ys, u.data() + cs, v.data() + cs, ys, cs, cs}; }
  std::uint8_t Y(int x, int r) const { return y[static_cast<std::size_t>(ys * (r + 1) + x)]; }
  std::uint8_t U(int x, int r) const { return u[static_cast<std::size_t>(cs * (r + 1) + x)]; }
  std::uint8_t V(int x, int r) const { return v[static_cast<std::size_t>(cs * (r + 1) + x)]; }
  // Bytes outside the picture still hold the guard.
  bool guards_intact() const {
    auto check = [](const std::vector<std::uint8_t>& plane, std::ptrdiff_t stride, int w, int h) {
      for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(plane.size()); ++i) {
        // Row -1 is the guard row above the picture. With stride 10 and width 3, byte 25 is row 1,
        // column 5, which is padding and must still hold the guard.
        const std::ptrdiff_t row = i / stride - 1, col = i % stride;
        if ((row < 0 || row >= h || col >= w) && plane[static_cast<std::size_t>(i)] != kGuard) return false;
      }
      return true;
    };
    return check(y, ys, width, height) && check(u, cs, cw, ch) && check(v, cs, cw, ch);
  }
};

// A fixed seed gives the same bytes on each run, so a failing size can be reproduced.
std::vector<std::uint8_t> random_rgba(std::size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> px(bytes);
  for (auto& b : px) b = static_cast<std::uint8_t>(rng());
  return px;
}

// Random content with smooth patches and pure extremes, where rounding and saturation show.
std::vector<std::uint8_t> test_rgba(int width, int height, std::ptrdiff_t stride, unsigned seed) {
  auto px = random_rgba(static_cast<std::size_t>(stride) * height, seed);
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &px[static_cast<std::size_t>(stride * r + 4 * x)];
      // Picks 8x8 blocks along diagonals, the first at x 8 to 15 in the top rows. There each
      // colour channel becomes 0 or 255 by its own lowest bit, while alpha stays random.
      if ((x / 8 + r / 8) % 4 == 1)
        for (int c = 0; c < 3; ++c) p[c] = (p[c] & 1) ? 255 : 0;
    }
  return px;
}

// Whole buffers are compared, guards and padding included, so both pictures must be built with the
// same pad.
bool same(const Picture& a, const Picture& b) { return a.y == b.y && a.u == b.u && a.v == b.v; }

Picture convert(const std::vector<std::uint8_t>& rgba, std::ptrdiff_t stride, int w, int h, raster::ThreadPool* pool,
                YuvRowsFn rows) {
  // A pad of 7 makes the luma stride odd for even widths (16 gives 23), so successive rows start
  // at different alignments.
  Picture out(w, h, 7);
  rgba_to_yuv420(rgba.data(), stride, w, h, out.planes(), pool, rows);
  return out;
}

TEST(YuvRows, EveryVariantGivesTheScalarBytes) {
  const YuvRowsFn scalar = yuv_rows_of(YuvRowVariant::scalar);
  ASSERT_NE(scalar, nullptr);
  int compared = 0;
  for (YuvRowVariant variant : {YuvRowVariant::sse2, YuvRowVariant::avx2}) {
    const YuvRowsFn rows = yuv_rows_of(variant);
    // A null function means the variant cannot be used here, so it is passed over and not counted.
    if (!rows) continue;
    // Many widths sit on or next to multiples of 16, so rows are tried with and without leftover
    // pixels at the end. Among the heights, the odd ones leave the last chroma row with a single
    // luma row.
    for (int w : {1, 2, 3, 7, 15, 16, 17, 30, 31, 32, 33, 47, 48, 63, 64, 65, 95, 97, 720}) {
      for (int h : {1, 2, 3, 6, 17}) {
        // Source rows get 0, 4 or 8 bytes of padding depending on the width: 17 pixels take 68 + 8
        // = 76 bytes. Code that assumed tightly packed rows would read the wrong pixels.
        const std::ptrdiff_t stride = 4 * w + 4 * (w % 3);
        const auto rgba = test_rgba(w, h, stride, static_cast<unsigned>(w * 131 + h));
        const Picture want = convert(rgba, stride, w, h, nullptr, scalar);
        const Picture got = convert(rgba, stride, w, h, nullptr, rows);
        EXPECT_TRUE(got.guards_intact()) << yuv_row_variant_name(variant) << " " << w << "x" << h;
        EXPECT_TRUE(same(got, want)) << yuv_row_variant_name(variant) << " " << w << "x" << h;
        ++compared;
      }
    }
  }
  // With nothing compared, the test reports a skip and not a pass that proved nothing.
  if (compared == 0) GTEST_SKIP() << "this processor runs the scalar variant only";
  EXPECT_TRUE(yuv_rows_of(widest_yuv_row_variant()));
}

TEST(YuvRows, ScalarFollowsTheBt709LimitedRangeFormula) {
  // Both sides are odd, so the chroma edges that lack a full 2x2 block are covered too.
  constexpr int w = 37, h = 23;
  const auto rgba = test_rgba(w, h, 4 * w, 7);
  Picture out = convert(rgba, 4 * w, w, h, nullptr, yuv_rows_of(YuvRowVariant::scalar));
  ASSERT_TRUE(out.guards_intact());
  const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  auto px = [&](int x, int r, int c) {
    // Coordinates past the edge repeat the last column or row. Chroma column 18 covers luma
    // columns 36 and 37, and 37 is read as 36 again.
    return static_cast<double>(rgba[static_cast<std::size_t>(4 * (w * std::min(r, h - 1) + std::min(x, w - 1)) + c)]);
  };
  int off_by_one = 0;
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      // Limited range maps black to 16 and white to 16 + 219 = 235.
      const double y = 16 + 219.0 / 255 * (kr * px(x, r, 0) + kg * px(x, r, 1) + kb * px(x, r, 2));
      const double d = std::abs(out.Y(x, r) - y);
      ASSERT_LT(d, 0.51) << x << "," << r;
      // Correct rounding is at most 0.5 away from the exact value. An error between 0.501 and 0.51
      // is tolerated but counted; a larger one fails at once.
      off_by_one += d > 0.5 + 1e-3;
    }
  for (int r = 0; r < (h + 1) / 2; ++r)
    for (int x = 0; x < (w + 1) / 2; ++x) {
      double R = 0, G = 0, B = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          R += px(2 * x + dx, 2 * r + dy, 0) / 4;
          G += px(2 * x + dx, 2 * r + dy, 1) / 4;
          B += px(2 * x + dx, 2 * r + dy, 2) / 4;
        }
      const double luma = kr * R + kg * G + kb * B;
      // The divisor scales the colour difference to half the range either way: pure blue gives 128
      // + 112 = 240.
      const double u = 128 + 224.0 / 255 * (B - luma) / (2 * (1 - kb));
      const double v = 128 + 224.0 / 255 * (R - luma) / (2 * (1 - kr));
      const double du = std::abs(out.U(x, r) - u), dv = std::abs(out.V(x, r) - v);
      ASSERT_LT(du, 0.51) << x << "," << r;
      ASSERT_LT(dv, 0.51) << x << "," << r;
      off_by_one += (du > 0.5 + 1e-3) + (dv > 0.5 + 1e-3);
    }
  // The 15-bit matrix leaves the nearest value only right at a half.
  EXPECT_LE(off_by_one, 8);
}

// However many threads share the bands, and whichever way up the rows come, the bytes are the same.
TEST(YuvRows, ThreadCountsAndRowOrderDoNotChangeTheBytes) {
  // The 2x1 picture has a single row, so most of the pools have more threads than there are rows
  // to share.
  for (auto [w, h] : {std::pair{720, 1280}, std::pair{99, 77}, std::pair{2, 1}}) {
    const std::ptrdiff_t stride = 4 * w;
    const auto rgba = test_rgba(w, h, stride, static_cast<unsigned>(w + h));
    // The reference uses no pool and the same null row function as the threaded runs, so only the
    // banding differs between them.
    const Picture want = convert(rgba, stride, w, h, nullptr, nullptr);
    for (int threads : {1, 2, 3, 4, 7}) {
      raster::ThreadPool pool(threads);
      EXPECT_TRUE(same(convert(rgba, stride, w, h, &pool, nullptr), want)) << threads << " threads, " << w << "x" << h;
    }
    // The same picture stored bottom row first, read with a negative stride.
    std::vector<std::uint8_t> flipped(rgba.size());
    for (int r = 0; r < h; ++r)
      std::copy_n(&rgba[static_cast<std::size_t>(stride * r)], stride, &flipped[static_cast<std::size_t>(stride * (h - 1 - r))]);
    Picture got(w, h, 7);
    // Reading starts at the last stored row, which holds the picture's top, and the negative
    // stride steps back through memory. For 99x77 the start is 396 * 76 = 30096 bytes in.
    rgba_to_yuv420(flipped.data() + stride * (h - 1), -stride, w, h, got.planes(), nullptr);
    EXPECT_TRUE(same(got, want)) << w << "x" << h << " bottom-up";
  }
}

}  // namespace
}  // namespace kestrava::recorder
