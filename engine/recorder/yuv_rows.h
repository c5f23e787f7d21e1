#pragma once
// The colour conversion's hot loop: RGBA8 rows to BT.709 limited-range yuv420p rows, alpha dropped.
// Scalar, SSE2 and AVX2 variants, each built for its own instruction set, give the same bytes; the
// widest the processor runs is used.
//
// The arithmetic (the scalar variant is its definition):
//   Y = (5983 R + 20128 G + 2032 B + 16.5 * 2^15) >> 15
//   U = (-3298 R' - 11094 G' + 14392 B' + 128.5 * 2^17) >> 17
//   V = (14392 R' - 13072 G' - 1320 B' + 128.5 * 2^17) >> 17
// with R', G', B' the sums over each 2x2 block (a last odd column or row counts twice): the BT.709
// matrix scaled to 16..235 and 16..240 in 15 fractional bits, whose chroma rows sum to zero so that
// greys have U = V = 128 exactly. No clamp is needed: every result lies in range.
#include <cstdint>
#include <string_view>

namespace kestrava::recorder {

namespace yuv709 {
inline constexpr int kYr = 5983, kYg = 20128, kYb = 2032;
inline constexpr int kUr = -3298, kUg = -11094, kUb = 14392;
inline constexpr int kVr = 14392, kVg = -13072, kVb = -1320;
inline constexpr int kYBias = (16 << 15) + (1 << 14);
inline constexpr int kCBias = (128 << 17) + (1 << 16);
}  // namespace yuv709

enum class YuvRowVariant { scalar, sse2, avx2 };

// Two RGBA rows of `width` pixels (top and bottom; for an odd picture's last row, that row twice
// with y_bottom null) to their luma rows and one row of each chroma plane ((width + 1) / 2 samples).
using YuvRowsFn = void (*)(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* y_top,
                           std::uint8_t* y_bottom, std::uint8_t* u, std::uint8_t* v);

// A variant's function; null when this processor (or build) lacks it.
YuvRowsFn yuv_rows_of(YuvRowVariant variant);
// The widest variant this processor runs.
YuvRowVariant widest_yuv_row_variant();
std::string_view yuv_row_variant_name(YuvRowVariant variant);

namespace yuv_row_variants {
void rows_scalar(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* y_top,
                 std::uint8_t* y_bottom, std::uint8_t* u, std::uint8_t* v);
#if defined(__x86_64__)
void rows_sse2(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* y_top,
               std::uint8_t* y_bottom, std::uint8_t* u, std::uint8_t* v);
void rows_avx2(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* y_top,
               std::uint8_t* y_bottom, std::uint8_t* u, std::uint8_t* v);
#endif
}  // namespace yuv_row_variants

}  // namespace kestrava::recorder
