// The reference variant: the arithmetic yuv_rows.h defines, one 2x2 block at a time.
#include "engine/recorder/yuv_rows.h"

namespace kestrava::recorder::yuv_row_variants {

namespace {
using namespace yuv709;

std::uint8_t luma(const std::uint8_t* p) {
  // Weights and bias are in 32768ths, hence the shift by 15; p[3] is not read.
  return static_cast<std::uint8_t>((kYr * p[0] + kYg * p[1] + kYb * p[2] + kYBias) >> 15);
}
}  // namespace

// rows_sse2 passes its last width % 16 columns here, so a change in rounding must be made in both.
void rows_scalar(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* y_top,
                 std::uint8_t* y_bottom, std::uint8_t* u, std::uint8_t* v) {
  for (int x = 0; x < width; x += 2) {
    const int right = x + 1 < width ? x + 1 : x;  // a last odd column pairs with itself
    const std::uint8_t* a = top + 4 * x;
    const std::uint8_t* b = top + 4 * right;
    const std::uint8_t* c = bottom + 4 * x;
    const std::uint8_t* d = bottom + 4 * right;
    y_top[x] = luma(a);
    if (right != x) y_top[right] = luma(b);
    // Null skips only this luma; bottom still feeds the chroma sums and must be readable.
    if (y_bottom) {
      y_bottom[x] = luma(c);
      if (right != x) y_bottom[right] = luma(d);
    }
    const int r = a[0] + b[0] + c[0] + d[0];
    const int g = a[1] + b[1] + c[1] + d[1];
    const int bl = a[2] + b[2] + c[2] + d[2];
    // The sums cover four pixels, so 17 is 15 bits of weight plus 2 to divide by 4. Width 5 ends
    // at u[2], three bytes.
    u[x / 2] = static_cast<std::uint8_t>((kUr * r + kUg * g + kUb * bl + kCBias) >> 17);
    v[x / 2] = static_cast<std::uint8_t>((kVr * r + kVg * g + kVb * bl + kCBias) >> 17);
  }
}

}  // namespace kestrava::recorder::yuv_row_variants
