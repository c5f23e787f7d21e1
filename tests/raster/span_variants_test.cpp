// Every span variant the processor runs gives the scalar variant's pixels bit for bit: each table
// entry on the same spans, then whole quads drawn with the variant in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/raster/pixel_ops.h"
#include "engine/raster/quad.h"
#include "engine/raster/spans.h"
#include "tests/raster/synthetic_photo.h"

namespace kestrava::raster {
namespace {

constexpr BlendMode kModes[] = {BlendMode::normal, BlendMode::additive, BlendMode::screen};

// Pixels as drawing makes them: many transparent, many opaque, the rest random and premultiplied,
// plus a few with colour above alpha (hostile data must not read or write out of place either).
std::vector<Pixel> some_pixels(std::mt19937& rng, std::size_t n) {
  // Of the eight kinds, 0 is fully transparent, 1 and 2 are opaque, and 3 to 7 take a random
  // alpha. Kinds 3 to 6 keep each channel at or below alpha, while kind 7 draws the channels
  // without regard to it.
  std::vector<Pixel> v(n);
  for (Pixel& p : v) {
    const std::uint32_t kind = rng() % 8;
    const std::uint32_t a = kind == 0 ? 0 : kind < 3 ? 255 : rng() % 256;
    auto ch = [&] { return kind == 7 ? rng() % 256 : (a == 0 ? 0 : rng() % (a + 1)); };
    p = pack(ch(), ch(), ch(), a);
    if (kind == 0 && rng() % 2) p = 0;
  }
  return v;
}

// Half the draws land on the two ends of the range, 0 and 256, where a shortcut or a rounding slip
// would show. The rest cover 0 to 256 inclusive, hence the modulus of 257.
std::uint16_t some_factor(std::mt19937& rng) {
  const std::uint32_t k = rng() % 4;
  return static_cast<std::uint16_t>(k == 0 ? 256 : k == 1 ? 0 : rng() % 257);
}

// Span lengths around every vector width and remainder, and a long one.
std::vector<int> lengths() {
  std::vector<int> n;
  for (int i = 0; i <= 19; ++i) n.push_back(i);
  n.insert(n.end(), {31, 32, 33, 257});
  return n;
}

// A span of bilinear samples with every tap inside a w x h picture: from one texel position to
// another, in 16.16 fixed point.
struct FetchSpan {
  std::int32_t fx, fy, dfx, dfy;
};
// Each position stays below (size - 1) << 16, so its whole part is at most size - 2 and the
// neighbour one texel on exists. For a width of 67 the last whole column is 65 and its neighbour
// is 66. Sizes must be at least 2, or the modulus would be zero.
FetchSpan some_fetch_span(std::mt19937& rng, int w, int h, int n) {
  auto pos = [&](int size) { return static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>((size - 1) << 16)); };
  const std::int32_t x0 = pos(w), y0 = pos(h), x1 = pos(w), y1 = pos(h);
  // A single sample has no step, and n - 1 would divide by zero.
  if (n < 2) return {x0, y0, 0, 0};
  // The division truncates toward zero, so the last sample never passes x1 or y1, even when the
  // span runs backwards. From 0 to 10 in 4 samples the step is 3 and the last sample falls on 9.
  return {x0, y0, (x1 - x0) / (n - 1), (y1 - y0) / (n - 1)};
}

// Runs each test once per variant, comparing its function table with the scalar one. The tables
// are fetched directly, so only the quad test has to switch the variant in use.
class SpanVariantTest : public ::testing::TestWithParam<SpanVariant> {
 protected:
  void SetUp() override {
    tested = span_functions_of(GetParam());
    // A skip in SetUp keeps the test body from running, so the bodies may use both tables without
    // checking for null.
    if (!tested) GTEST_SKIP() << "this processor has no " << span_variant_name(GetParam()) << ": its spans are not tested";
    scalar = span_functions_of(SpanVariant::scalar);
    ASSERT_NE(scalar, nullptr);
    ASSERT_EQ(tested->variant, GetParam());
  }
  // The variant in use is shared by the whole process. Restoring it here also covers a test that
  // an ASSERT ended early, and later tests count on finding the start-up variant.
  void TearDown() override { use_span_variant(startup_span_variant()); }

  const SpanFunctions* tested = nullptr;
  const SpanFunctions* scalar = nullptr;
  // The seed is fixed and every test gets a new fixture, so a failure repeats with the same data
  // whatever other tests run.
  std::mt19937 rng{20240611};
};

TEST_P(SpanVariantTest, BlendsAndTintsMatchTheScalarOnes) {
  for (int n : lengths()) {
    for (int round = 0; round < 20; ++round) {
      // The three extra pixels leave room for an offset of up to 2 and at least one pixel after
      // the span. Whole vectors are compared, so a stray write on either side of the span shows up
      // as a difference.
      const std::vector<Pixel> src = some_pixels(rng, static_cast<std::size_t>(n) + 3);
      const std::vector<Pixel> dst = some_pixels(rng, static_cast<std::size_t>(n) + 3);
      const int offset = round % 3;  // unaligned starts
      for (BlendMode mode : kModes) {
        std::vector<Pixel> want = dst, got = dst;
        scalar->blend(mode)(want.data() + offset, src.data() + offset, n);
        tested->blend(mode)(got.data() + offset, src.data() + offset, n);
        ASSERT_EQ(got, want) << blend_mode_name(mode) << ", " << n << " pixels";

        std::vector<std::uint16_t> half_want(dst.size() * 4), half_got;
        // Values run from 0 to 0x3c00, which is 1.0 as a half float, so there are no negatives,
        // infinities or NaNs. Comparing them as integers makes the match exact to the bit.
        for (std::size_t i = 0; i < half_want.size(); ++i) half_want[i] = static_cast<std::uint16_t>(rng() % 0x3c01);
        half_got = half_want;
        // The half tables are indexed by the enum's value, so the order of their entries must
        // follow BlendMode.
        const auto m = static_cast<std::size_t>(mode);
        scalar->blend_half[m](half_want.data(), src.data(), n);
        tested->blend_half[m](half_got.data(), src.data(), n);
        ASSERT_EQ(half_got, half_want) << blend_mode_name(mode) << " on halves, " << n << " pixels";
      }
      const std::uint16_t tint[4] = {some_factor(rng), some_factor(rng), some_factor(rng), some_factor(rng)};
      std::vector<Pixel> want = src, got = src;
      scalar->tint(want.data() + offset, n, tint);
      tested->tint(got.data() + offset, n, tint);
      ASSERT_EQ(got, want) << "tint, " << n << " pixels";
    }
  }
}

TEST_P(SpanVariantTest, FetchesMatchTheScalarOnes) {
  const Surface picture = testing::synthetic_photo(67, 53, 1);
  Surface sprite(40, 40);  // transparent edges, as sprites have
  // A disc about the centre: 17 squared is 289 and inside, 18 squared is 324 and outside, so
  // colour spans columns 3 to 37 and spans cross from clear to coloured texels.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) sprite.row(y)[x] = (x - 20) * (x - 20) + (y - 20) * (y - 20) < 300 ? pack(90, 200, 40, 220) : 0;
  for (const Surface* tex : std::vector<const Surface*>{&picture, &sprite}) {
    for (int n : lengths()) {
      for (int round = 0; round < 25; ++round) {
        // The fetch is given a width but no height, so it cannot tell where the picture ends
        // below. Keeping every tap inside is up to the caller, here some_fetch_span.
        const FetchSpan f = some_fetch_span(rng, tex->width(), tex->height(), n);
        const std::uint16_t tint[4] = {some_factor(rng), some_factor(rng), some_factor(rng), some_factor(rng)};
        // One guard pixel follows the n samples. With n of 0 the guard is all there is, and it
        // must survive.
        std::vector<Pixel> want(static_cast<std::size_t>(n) + 1, 0x12345678u), got = want;
        scalar->fetch_bilinear(tex->row(0), tex->width(), f.fx, f.fy, f.dfx, f.dfy, n, want.data());
        tested->fetch_bilinear(tex->row(0), tex->width(), f.fx, f.fy, f.dfx, f.dfy, n, got.data());
        ASSERT_EQ(got, want) << "fetch, " << n << " samples";
        // The comparison above would still pass if both variants overwrote the guard alike, so it
        // is checked against its known value too.
        ASSERT_EQ(got.back(), 0x12345678u) << "nothing written past the span";

        scalar->fetch_bilinear_tinted(tex->row(0), tex->width(), f.fx, f.fy, f.dfx, f.dfy, n, tint, want.data());
        tested->fetch_bilinear_tinted(tex->row(0), tex->width(), f.fx, f.fy, f.dfx, f.dfy, n, tint, got.data());
        ASSERT_EQ(got, want) << "tinted fetch, " << n << " samples";

        const std::vector<Pixel> dst = some_pixels(rng, static_cast<std::size_t>(n) + 1);
        for (BlendMode mode : kModes) {
          std::vector<Pixel> w = dst, g = dst;
          const auto m = static_cast<std::size_t>(mode);
          scalar->sample_blend[m](tex->row(0), tex->width(), f.fx, f.fy, f.dfx, f.dfy, n, tint, w.data());
          tested->sample_blend[m](tex->row(0), tex->width(), f.fx, f.fy, f.dfx, f.dfy, n, tint, g.data());
          ASSERT_EQ(g, w) << "fetch and blend " << blend_mode_name(mode) << ", " << n << " samples";
          // The same as fetching, tinting and blending one after the other.
          std::vector<Pixel> samples(static_cast<std::size_t>(n)), apart = dst;
          scalar->fetch_bilinear_tinted(tex->row(0), tex->width(), f.fx, f.fy, f.dfx, f.dfy, n, tint, samples.data());
          scalar->blend(mode)(apart.data(), samples.data(), n);
          // Only the scalar result is compared here. The tested one already equals it, so the
          // match with the separate steps holds for both.
          ASSERT_EQ(w, apart) << "fetch and blend " << blend_mode_name(mode) << ", " << n << " samples";
        }
      }
    }
  }
}

TEST_P(SpanVariantTest, TwoPassFetchesMatchTheScalarOnes) {
  const Surface picture = testing::synthetic_photo(67, 53, 1);
  const int w = picture.width();
  for (int n : lengths()) {
    for (int round = 0; round < 25; ++round) {
      // Rows: any two picture rows, any weight, from any column that leaves n texels.
      const int count = std::min(n, w);
      // Count is capped at the picture's width, so the modulus is never below 1. With 33 texels c0
      // is 0 to 34 and the last column read is 34 + 32 = 66; with 67 it can only be 0.
      const int c0 = static_cast<int>(rng() % static_cast<std::uint32_t>(w - count + 1));
      const int r0 = static_cast<int>(rng() % static_cast<std::uint32_t>(picture.height()));
      const int r1 = static_cast<int>(rng() % static_cast<std::uint32_t>(picture.height()));
      const std::uint32_t wy = rng() % 256;
      std::vector<Pixel> want(static_cast<std::size_t>(count) + 1, 0x12345678u), got = want;
      scalar->lerp_rows(picture.row(r0) + c0, picture.row(r1) + c0, wy, count, want.data());
      tested->lerp_rows(picture.row(r0) + c0, picture.row(r1) + c0, wy, count, got.data());
      ASSERT_EQ(got, want) << "rows, " << count << " texels";
      ASSERT_EQ(got.back(), 0x12345678u) << "nothing written past the span";

      // Columns: n pixels each mixing neighbours anywhere in a mixed row, with any weight.
      const std::vector<Pixel> mixed = some_pixels(rng, 40);
      std::vector<std::int32_t> index(static_cast<std::size_t>(n));
      std::vector<std::uint16_t> weight(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        // An index of at most 38 leaves its right neighbour inside the 40 mixed pixels. Indices
        // come unsorted and may repeat, so a variant that assumes rising columns fails here.
        index[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(rng() % 39);
        weight[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(rng() % 256);
      }
      std::vector<Pixel> cw(static_cast<std::size_t>(n) + 1, 0x12345678u), cg = cw;
      scalar->lerp_columns(mixed.data(), index.data(), weight.data(), n, cw.data());
      tested->lerp_columns(mixed.data(), index.data(), weight.data(), n, cg.data());
      ASSERT_EQ(cg, cw) << "columns, " << n << " pixels";
      ASSERT_EQ(cg.back(), 0x12345678u) << "nothing written past the span";
      // Both passes make the one-pass bilinear sample.
      for (int i = 0; i < n; ++i) {
        const Pixel* tl = mixed.data() + index[static_cast<std::size_t>(i)];
        // Ties the scalar columns to the single-pixel lerp, so an error shared by both variants is
        // caught as well.
        ASSERT_EQ(cw[static_cast<std::size_t>(i)], pixel_ops::lerp(tl[0], tl[1], weight[static_cast<std::size_t>(i)]));
      }
    }
  }
}

// Draws the same five quads on two surfaces, one per variant, each quad over the ones before. The
// surfaces are compared once at the end, when all the blending has built up.
TEST_P(SpanVariantTest, QuadsDrawTheScalarPixels) {
  const Texture photo = make_texture(testing::synthetic_photo(300, 200, 4));
  for (PixelFormat format : {PixelFormat::rgba8, PixelFormat::rgba_half}) {
    Surface want(160, 120, format), got(160, 120, format);
    want.clear({0.2f, 0.3f, 0.4f, 1});
    got.clear({0.2f, 0.3f, 0.4f, 1});
    int i = 0;
    for (float deg : {0.0f, 7.0f, 33.0f, -70.0f, 180.0f}) {
      QuadDraw q;
      q.transform = Matrix3::translate(80, 60) * Matrix3::rotate_degrees(deg) * Matrix3::scale(deg == 0 ? 0.7 : 1, 1);
      // The quad is 140 by 90 around the origin and is moved to the middle of the surface. Turned
      // by 33 degrees its corners reach about 83 pixels sideways, past the 80 available, so
      // clipped spans are compared too.
      q.rect = {-70, -45, 70, 45};
      q.texture = photo.view();
      q.tint = {1, 0.8f, 0.9f, i % 2 ? 0.8f : 1.0f};
      // The tint line above must read i before it is advanced here. The quads run normal at alpha
      // 1, additive at 0.8, screen at 1, normal at 0.8 and additive at 1.
      q.blend = kModes[i++ % 3];
      ASSERT_TRUE(use_span_variant(SpanVariant::scalar));
      draw_quad(want, q);
      // If this switch were refused without notice, the scalar spans would draw both surfaces and
      // the comparison would prove nothing.
      ASSERT_TRUE(use_span_variant(GetParam()));
      draw_quad(got, q);
    }
    if (format == PixelFormat::rgba8) {
      EXPECT_EQ(got.pixels(), want.pixels());
    } else {
      for (int y = 0; y < 120; ++y)
        ASSERT_TRUE(std::equal(got.half_row(y), got.half_row(y) + 160 * 4, want.half_row(y))) << "row " << y;
    }
  }
}

// Scalar is left out because it is the reference. The variant names become test name suffixes, so
// they must hold only characters that gtest accepts there.
INSTANTIATE_TEST_SUITE_P(Variants, SpanVariantTest, ::testing::Values(SpanVariant::sse2, SpanVariant::avx2),
                         [](const auto& info) { return std::string(span_variant_name(info.param)); });

TEST(SpanVariants, NamesAndTheVariantInUse) {
  for (SpanVariant v : {SpanVariant::scalar, SpanVariant::sse2, SpanVariant::avx2})
    EXPECT_EQ(span_variant_from_name(span_variant_name(v)), v);
  EXPECT_FALSE(span_variant_from_name("avx512"));
  ASSERT_NE(span_functions_of(SpanVariant::scalar), nullptr) << "every processor runs the scalar spans";
  // KESTRAVA_RASTER_SPANS picks the variant at start-up when the processor has it (the forced runs
  // of this test set it); otherwise the widest one is used.
  const char* env = std::getenv("KESTRAVA_RASTER_SPANS");
  // An unset variable and an unknown name both end up empty, and a known variant the processor
  // lacks fails the next check, so all three cases fall through to the default rule.
  const auto forced = env ? span_variant_from_name(env) : std::nullopt;
  if (forced && span_functions_of(*forced)) {
    EXPECT_EQ(startup_span_variant(), *forced);
  } else {
    for (SpanVariant v : {SpanVariant::sse2, SpanVariant::avx2}) {
      if (span_functions_of(v)) {
        // Relies on the enum being ordered from narrow to wide. Where both are present, the second
        // round demands at least avx2.
        EXPECT_GE(startup_span_variant(), v) << "the widest variant by default";
      }
    }
  }
  EXPECT_EQ(span_functions().variant, startup_span_variant());
  EXPECT_TRUE(use_span_variant(SpanVariant::scalar));
  EXPECT_EQ(span_functions().variant, SpanVariant::scalar);
  // The blend lookup must follow the switch just made rather than keep the start-up choice.
  EXPECT_EQ(span_blend_rgba8(BlendMode::screen), span_functions_of(SpanVariant::scalar)->blend(BlendMode::screen));
  // This test has no fixture to restore the variant, so it does so itself.
  EXPECT_TRUE(use_span_variant(startup_span_variant()));
}

}  // namespace
}  // namespace kestrava::raster
