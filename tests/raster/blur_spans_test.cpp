// The blur stencil of every variant (and each wide stencil on its own, AVX2 and AVX-512, since the
// AVX2 table takes the AVX-512 one where the processor has it) gives the scalar values bit for bit.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/raster/blur_spans.h"

namespace kestrava::raster {
namespace {

struct NamedStencil {
  std::string name;
  BlurStencilRow row;
};

std::vector<NamedStencil> stencils() {
  std::vector<NamedStencil> v;
  for (SpanVariant s : {SpanVariant::sse2, SpanVariant::avx2})
    if (const BlurFunctions* t = blur_functions_of(s)) v.push_back({std::string(span_variant_name(s)) + " table", t->stencil_row});
#if defined(__x86_64__)
  if (BlurStencilRow r = blur_variants::avx2_stencil_row()) v.push_back({"avx2 alone", r});
  if (BlurStencilRow r = blur_variants::avx512_stencil_row()) v.push_back({"avx512 alone", r});
#endif
  return v;
}

TEST(BlurStencilRows, EveryWideStencilGivesTheScalarValues) {
  const BlurStencilRow scalar = blur_functions_of(SpanVariant::scalar)->stencil_row;
  const auto wide = stencils();
  if (wide.empty()) GTEST_SKIP() << "this processor has no wide blur stencil";
  std::mt19937 rng(7);
  // Lengths around each vector width and block, and a frame row; values near 65535 and weights
  // summing past 65536 make the saturation count.
  const std::size_t counts[] = {0, 1, 15, 16, 17, 31, 32, 33, 127, 128, 129, 255, 256, 257, 300, 2880};
  for (int tap_count : {1, 4, 17}) {
    for (std::size_t count : counts) {
      std::vector<std::vector<std::uint16_t>> rows(static_cast<std::size_t>(tap_count));
      std::vector<const std::uint16_t*> taps;
      std::vector<std::uint16_t> weights;
      for (auto& r : rows) {
        // Each row exactly `count` long, so a read past the end shows under the address sanitizer.
        r.resize(count);
        for (auto& x : r) x = static_cast<std::uint16_t>(rng() % 3 == 0 ? 65535 - rng() % 4 : rng() % 65536);
        taps.push_back(r.data());
        weights.push_back(static_cast<std::uint16_t>(rng() % 2 ? rng() % 65536 : 65536 / tap_count));
      }
      const auto bias = static_cast<std::uint16_t>(rng() % 3 == 0 ? rng() % 65536 : 0);
      std::vector<std::uint16_t> want(count + 1, 7), got(count + 1, 7);
      scalar(taps.data(), weights.data(), tap_count, bias, count, want.data());
      for (const auto& s : wide) {
        std::fill(got.begin(), got.end(), 7);
        s.row(taps.data(), weights.data(), tap_count, bias, count, got.data());
        EXPECT_EQ(got, want) << s.name << ", " << tap_count << " taps, " << count << " values";
      }
    }
  }
}

}  // namespace
}  // namespace kestrava::raster
