// The bloom effect: the step scale, the passes of one frame against the worked examples, plain
// copies, a missing shader, the material's life, the large image without a medium blur, same pixels
// on any thread count or vector variant, and a golden frame.
// KESTRAVA_UPDATE_GOLDEN=1 writes the golden frame instead (look at it before committing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "effects/effects_classes.h"
#include "effects/video_bloom.h"
#include "engine/raster/image_compare.h"
#include "engine/raster/png_io.h"
#include "engine/raster/spans.h"
#include "engine/render/kernel_shader.h"
#include "engine/render/render_images.h"
#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "platform/rendering.h"
#include "platform/ui.h"
#include "tests/raster/synthetic_photo.h"
#include "tests/support/test_engine.h"
#include "tests/support/scene_builders.h"

namespace kestrava {
namespace {

// Builds the engine settings for the tests in this suite. Assigning class_registrations replaces
// whatever list the base options held, so register_effects_classes is the one registration the
// engine gets from here.
engine::EngineOptions effects_options(int threads = 0) {
  engine::EngineOptions o = testing::test_engine_options();
  o.class_registrations = {register_effects_classes};
  o.render_threads = threads;
  return o;
}

// The expected numbers trace three pieces. Up to 10 the scale is proportional, 0.1468417 per unit,
// so 5 gives 0.7342085. From 10 to 36.3287 it is a straight line, so 12.5 gives 1.786837. Above
// that it is 0.8 times the square root, so 150 gives 9.797959. Negative and NaN radii must give 0.
// The values for 12.5, 37.5, 50 and 150 are used again by the pass tests.
TEST(VideoBloomScale, ThreePiecesMeetAtTheirEnds) {
  struct Case {
    float radius, scale;
  } const cases[] = {
      {0, 0},           {9.99f, 1.4669485f}, {10, 1.468417f},  {36.3287f, 4.8218637f},
      {50, 5.656854f},  {150, 9.797959f},    {12.5f, 1.786837f}, {37.5f, 4.89898f},
      {5, 0.7342085f},  {-3, 0},             {std::nanf(""), 0},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(VideoBloom::videoBlurGetMaxScaleFor(c.radius), c.scale) << c.radius;
}

// One pass as the test shader saw it.
struct PassRecord {
  // Index into the shader's passes: 0 is a whole blur step, 1 the weighted last step, 2 the
  // threshold pass, 3 and 4 the composites for Add and Screen.
  int pass = 0;
  int src_w = 0, src_h = 0, dst_w = 0, dst_h = 0;
  Vec4 param0{};
  float param2 = 0;
};

// The bloom shader under another name, recording every pass before running it.
AssetRef<Shader> recording_shader(std::vector<PassRecord>& log, std::vector<bool>* large_was_clear = nullptr) {
  // Each recorded pass holds the real shader by shared ownership but the log by reference, so the
  // log has to outlive every frame drawn with the recorder.
  auto real = std::dynamic_pointer_cast<render::KernelShader>(find_shader(render::kBloomShader));
  auto s = std::make_shared<render::KernelShader>();
  s->name = "Test/RecordedBloom";
  for (int p = 0; p < 5; ++p)
    s->passes.push_back([p, real, &log, large_was_clear](const render::PassContext& ctx) {
      // The values are copied now because the material shows other ones in later passes. The
      // fallbacks, a zero vector and -1, make a property that was never set visible in the record.
      log.push_back({p, ctx.source.width(), ctx.source.height(), ctx.destination.width(), ctx.destination.height(),
                     ctx.material.get_vector("_Param0", {}), render::material_scalar(ctx.material, "_Param2", -1)});
      // Only the composites are inspected, so large_was_clear gains exactly one entry for each
      // pass 3 or 4 that runs.
      if (large_was_clear && p >= 3) {
        auto* large = dynamic_cast<RenderTexture*>(ctx.material.get_texture("_LargeBloom").get());
        // A missing texture, or one that is not a RenderTexture, counts as not clear, so a test
        // cannot pass by having no large image at all.
        bool clear = large != nullptr;
        if (large) {
          const raster::Surface& l = render::surface_of(*large);
          // Both loops stop at the first pixel with a non-zero channel.
          for (int y = 0; y < l.height() && clear; ++y)
            for (int x = 0; x < l.width() && clear; ++x) {
              const raster::PremulF c = l.get(x, y);
              clear = c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0;
            }
        }
        large_was_clear->push_back(clear);
      }
      // The real pass still runs, so later passes read true images and the result is that of the
      // ordinary shader.
      real->passes[p](ctx);
    });
  s->pass_count = 5;
  // Installed under its own name, so the real bloom shader can still be found by its name. Each
  // test that calls this uninstalls it again at its end.
  install_shader(s);
  return s;
}

// Googletest builds a new fixture for each test, so each one starts with its own engine and an
// empty pass list.
class VideoBloomTest : public ::testing::Test {
 protected:
  testing::TestEngine engine_{effects_options()};
  std::vector<PassRecord> passes_;

  // Each call creates another "Main Camera" object, which owns the returned component. The shader
  // is set before any frame runs, so it is already in place when the component starts and checks
  // its resources.
  VideoBloom& bloom(AssetRef<Shader> shader) {
    auto* b = scenes::create_object("Main Camera").add_component<VideoBloom>();
    b->videoBloomShader = std::move(shader);
    return *b;
  }
  static AssetRef<RenderTexture> photo(int w, int h) {
    auto t = rendering::create_render_texture(w, h);
    raster::copy_surface(raster::testing::synthetic_photo(w, h, 1), render::surface_of(*t));
    return t;
  }
  // Compares the stored pixels exactly, with no tolerance. The casts are there because surface_of
  // takes a non-const reference.
  static bool same_bits(const RenderTexture& a, const RenderTexture& b) {
    return render::surface_of(const_cast<RenderTexture&>(a)).pixels() ==
           render::surface_of(const_cast<RenderTexture&>(b)).pixels();
  }
};

// The offsets of blur step i as the chain defines them.
Vec4 step_offsets(int i) {
  // The reach a grows by the square root of two with each step, and s flips the sign on odd steps.
  // For i = 1, a is 1.4142 and s is -1, giving (-1.8856, 0.4714, -0.4714, -1.8856). The pairs (x,
  // y) and (z, w) have equal length and stand at right angles.
  float a = 1;
  for (int k = 0; k < i; ++k) a *= 1.4142135f;
  const float s = i % 2 == 0 ? 1.0f : -1.0f;
  return {s * a * 1.3333334f, a * 0.33333334f, s * a * 0.33333334f, -a * 1.3333334f};
}

// The defaults let a row leave out what it does not check: {3, W, H, W, H} compares only the pass
// and the sizes.
struct Expected {
  int pass;
  int src_w, src_h, dst_w, dst_h;
  int step = -1;        // blur passes: whose offsets
  float param2 = NAN;   // checked when a number
};

TEST_F(VideoBloomTest, PassesOfOneFrameFollowTheWorkedExamples) {
  // Both sides divide evenly by four, so the low quality case works on exactly 20 x 40 pixels.
  constexpr int W = 80, H = 160;
  struct Case {
    const char* name;
    bool high_quality;
    float large_amount, kernel_size;
    BlendingMode mode;
    std::vector<Expected> expected;
  };
  // The component's default Threshold, which no case changes; pass 2 must receive it in _Param2.
  const float t = 0.75f;
  // Expects one pass 0 for each step in [from, to), with source and destination of the same size;
  // an empty range adds nothing.
  const auto steps = [](int from, int to, int w, int h) {
    std::vector<Expected> e;
    for (int i = from; i < to; ++i) e.push_back({0, w, h, w, h, i});
    return e;
  };
  const auto join = [](std::vector<std::vector<Expected>> parts) {
    std::vector<Expected> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The whole part of the scale is the number of blur steps and the fraction is the weight of pass
  // 1. Radius 50 gives 5.656854: steps 0 to 4, then pass 1 with the offsets of step 5 and weight
  // 0.656854. The large glow uses three times the radius, 150, giving 9.797959, and its chain
  // resumes with a whole step 5, so the weighted pass is a side branch. Low quality divides the
  // radii by four: 12.5 gives one step, and 37.5 gives 4.89898.
  const Case cases[] = {
      {"defaults: 5 steps, weight 0.657, no large glow", true, 0, 50, BlendingMode::Add,
       join({{{2, W, H, W, H, -1, t}}, steps(0, 5, W, H), {{1, W, H, W, H, 5, 5.656854f - 5}, {3, W, H, W, H}}})},
      {"large glow: the chain goes on to 9 steps", true, 1, 50, BlendingMode::Add,
       join({{{2, W, H, W, H, -1, t}}, steps(0, 5, W, H), {{1, W, H, W, H, 5, 5.656854f - 5}}, steps(5, 9, W, H),
             {{1, W, H, W, H, 9, 9.797959f - 9}, {3, W, H, W, H}}})},
      {"low quality: a quarter of the size, 1 and 4 steps", false, 1, 50, BlendingMode::Add,
       join({{{2, W / 2, H / 2, W / 4, H / 4, -1, t}}, steps(0, 1, W / 4, H / 4),
             {{1, W / 4, H / 4, W / 4, H / 4, 1, 1.786837f - 1}}, steps(1, 4, W / 4, H / 4),
             {{1, W / 4, H / 4, W / 4, H / 4, 4, 4.89898f - 4}, {3, W, H, W, H}}})},
      {"kernel size 5: no whole step, only the last with weight 0.734", true, 0, 5, BlendingMode::Add,
       {{2, W, H, W, H, -1, t}, {1, W, H, W, H, 0, 0.7342085f}, {3, W, H, W, H}}},
      {"screen blending composites with pass 4", true, 0, 5, BlendingMode::Screen,
       {{2, W, H, W, H, -1, t}, {1, W, H, W, H, 0, 0.7342085f}, {4, W, H, W, H}}},
  };
  auto shader = recording_shader(passes_);
  auto src = photo(W, H);
  auto dst = rendering::create_render_texture(W, H);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoBloom& b = bloom(shader);
    b.HighQuality = c.high_quality;
    b.LargeAmount = c.large_amount;
    b.KernelSize = c.kernel_size;
    b.BlendMode = c.mode;
    passes_.clear();
    // Calls the effect directly, without an engine frame, so the log holds the passes of this one
    // call.
    b.render_image_effect(*src, *dst);
    EXPECT_EQ(rendering::temporaries_in_use(), 0) << "work images are returned within the frame";
    // Fatal on purpose: the loop below indexes the expected list by the record's position.
    ASSERT_EQ(passes_.size(), c.expected.size());
    for (std::size_t i = 0; i < passes_.size(); ++i) {
      const PassRecord& got = passes_[i];
      const Expected& want = c.expected[i];
      SCOPED_TRACE("pass record " + std::to_string(i));
      EXPECT_EQ(got.pass, want.pass);
      EXPECT_EQ(got.src_w, want.src_w);
      EXPECT_EQ(got.src_h, want.src_h);
      EXPECT_EQ(got.dst_w, want.dst_w);
      EXPECT_EQ(got.dst_h, want.dst_h);
      if (want.step >= 0) {
        const Vec4 o = step_offsets(want.step);
        EXPECT_FLOAT_EQ(got.param0.x, o.x);
        EXPECT_FLOAT_EQ(got.param0.y, o.y);
        EXPECT_FLOAT_EQ(got.param0.z, o.z);
        EXPECT_FLOAT_EQ(got.param0.w, o.w);
      }
      if (!std::isnan(want.param2)) {
        // An absolute tolerance, because subtracting the whole part, as in 5.656854 - 5, leaves
        // fewer exact digits than a relative comparison would demand.
        EXPECT_NEAR(got.param2, want.param2, 1e-6f);
      }
      if (want.pass >= 3) {
        // The amounts: half the master amount times each glow's amount.
        EXPECT_FLOAT_EQ(got.param0.x, 0.5f * 0.5f * 1.0f);
        // With the default master amount 0.5 and medium amount 1, x is 0.25; y is 0.25 for a large
        // amount of 1 and 0 without the large glow.
        EXPECT_FLOAT_EQ(got.param0.y, 0.5f * 0.5f * c.large_amount);
      }
    }
    // Each case makes its own camera object, so this one goes before the next case starts.
    scenes::destroy(b.object());
  }
  uninstall_shader("Test/RecordedBloom");
}

TEST_F(VideoBloomTest, NoAmountCopiesTheFrameBitForBit) {
  struct Case {
    // Either a zero master amount or both glow amounts at zero must be enough on its own to skip
    // the bloom.
    float master, medium, large;
  } const cases[] = {{0, 1, 1}, {0.5f, 0, 0}, {0, 0, 0}};
  auto shader = recording_shader(passes_);
  auto src = photo(48, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.master) + " " + std::to_string(c.medium) + " " + std::to_string(c.large));
    VideoBloom& b = bloom(shader);
    b.MasterAmount = c.master;
    b.MediumAmount = c.medium;
    b.LargeAmount = c.large;
    auto dst = rendering::create_render_texture(48, 64);
    passes_.clear();
    b.render_image_effect(*src, *dst);
    EXPECT_TRUE(same_bits(*src, *dst));
    // No record means the copy did not go through any bloom pass, not even one with zero weights.
    EXPECT_TRUE(passes_.empty());
  }
  uninstall_shader("Test/RecordedBloom");
}

TEST_F(VideoBloomTest, AMissingShaderPassesTheFrameThroughAndSwitchesTheEffectOff) {
  LogCapture log;
  VideoBloom& b = bloom(nullptr);
  engine::run_frame(1.0 / 30);  // starts: CheckResources once
  EXPECT_FALSE(b.enabled());
  EXPECT_FALSE(b.isSupported);
  EXPECT_TRUE(log.contains("Missing shader in VideoBloom on Main Camera"));
  EXPECT_TRUE(log.contains("The image effect VideoBloom on Main Camera has been disabled"));
  auto src = photo(32, 32);
  auto dst = rendering::create_render_texture(32, 32);
  // The effect is already disabled here, yet a direct call must still fill the destination, or the
  // caller would be left without a picture.
  b.render_image_effect(*src, *dst);
  EXPECT_TRUE(same_bits(*src, *dst));
  EXPECT_EQ(b.material(), nullptr);
}

TEST_F(VideoBloomTest, TheMaterialIsKeptWhileTheShaderStaysAndRebuiltAfterDisableAndEnable) {
  VideoBloom& b = bloom(find_shader(render::kBloomShader));
  engine::run_frame(1.0 / 30);
  // Holding a reference keeps the first material alive. If it were freed, a new one could land at
  // the same address and the inequality check further down would mean nothing.
  const AssetRef<Material> first = b.material();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->shader(), b.videoBloomShader);
  auto src = photo(32, 32);
  auto dst = rendering::create_render_texture(32, 32);
  b.render_image_effect(*src, *dst);
  EXPECT_EQ(b.material(), first);

  b.set_enabled(false);
  EXPECT_EQ(b.material(), nullptr);
  b.set_enabled(true);
  // The new material is checked only after this call, so the test does not fix whether enabling or
  // rendering creates it.
  b.render_image_effect(*src, *dst);
  ASSERT_NE(b.material(), nullptr);
  EXPECT_NE(b.material(), first);
  EXPECT_EQ(b.material()->shader(), b.videoBloomShader);

  // Another shader: another material.
  std::vector<PassRecord> log;
  // Held for the same reason as first: the old address must stay taken while the two are compared.
  const AssetRef<Material> second = b.material();
  b.videoBloomShader = recording_shader(log);
  b.render_image_effect(*src, *dst);
  EXPECT_NE(b.material(), second);
  EXPECT_FALSE(log.empty());
  // The recorder writes into the local log, so it is uninstalled before that vector goes away.
  uninstall_shader("Test/RecordedBloom");
}

TEST_F(VideoBloomTest, WithoutAMediumBlurTheLargeImageReadsAsTransparentBlack) {
  std::vector<bool> large_clear;
  auto shader = recording_shader(passes_, &large_clear);
  auto src = photo(40, 40);
  auto dst = rendering::create_render_texture(40, 40);
  VideoBloom& b = bloom(shader);
  b.LargeAmount = 1;
  // With no threshold the dark parts of the photo feed the blur too, so the first frame surely has
  // something to leave behind.
  b.Threshold = 0;
  // A frame with both glows leaves blurred pixels in the pool's images...
  b.render_image_effect(*src, *dst);
  render::reclaim_temporaries();
  ASSERT_EQ(large_clear.size(), 1u);
  EXPECT_FALSE(large_clear[0]);
  // ...and without a medium radius the chain writes no large image: it is cleared, not left over.
  b.KernelSize = 0;
  // LargeAmount is still 1, so the composite still has a large glow to read although no step has
  // written one.
  passes_.clear();
  b.render_image_effect(*src, *dst);
  ASSERT_EQ(large_clear.size(), 2u);
  EXPECT_TRUE(large_clear[1]);
  for (const PassRecord& p : passes_) EXPECT_NE(p.pass, 0) << "radius 0 runs no blur step";
  uninstall_shader("Test/RecordedBloom");
}

// The kernels keep a half-float work image as unorm16; anything else taking it sees half floats again.
TEST_F(VideoBloomTest, AWorkImageKeptByTheKernelsReadsBackAsHalfFloats) {
  Material m;
  m.set_shader(find_shader(render::kBloomShader));
  // Judging by the checks below, pass 2 subtracts this value from the colours, stops at zero and
  // writes alpha 1.
  m.set_float("_Param2", 0.25f);
  auto src = photo(16, 8);
  auto bright = rendering::create_render_texture(16, 8, 0, RenderTextureFormat::ARGBHalf);
  auto copy = rendering::create_render_texture(16, 8, 0, RenderTextureFormat::ARGBHalf);
  rendering::blit(*src, *bright, m, 2);
  // stored_surface_of shows the format actually kept, while surface_of hands out half floats. The
  // stored formats are therefore checked before surface_of is called on the copy.
  EXPECT_EQ(render::stored_surface_of(*bright).format(), raster::PixelFormat::rgba_unorm16);
  rendering::blit(*bright, *copy);
  EXPECT_EQ(render::stored_surface_of(*copy).format(), raster::PixelFormat::rgba_unorm16);
  const raster::Surface& frame = render::surface_of(*src);
  const raster::Surface& back = render::surface_of(*copy);
  EXPECT_EQ(back.format(), raster::PixelFormat::rgba_half);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const raster::PremulF c = frame.get(x, y), b = back.get(x, y);
      // A channel of 0.6 comes back as 0.35 and one of 0.1 as 0. The tolerance leaves room for
      // rounding in the 16-bit formats.
      EXPECT_NEAR(b.r, std::max(0.0f, c.r - 0.25f), 1e-3f) << x << "," << y;
      EXPECT_NEAR(b.b, std::max(0.0f, c.b - 0.25f), 1e-3f) << x << "," << y;
      EXPECT_EQ(b.a, 1.0f);
    }
}

TEST_F(VideoBloomTest, RadiiFromThemeDataAreBoundedInStepsAndReach) {
  // The finite 3000 matters as well: by the square root piece it would give a scale of about 43.8,
  // already beyond the 32 steps allowed below.
  const float radii[] = {1e30f, std::numeric_limits<float>::infinity(), std::nanf(""), -50, 3000};
  auto shader = recording_shader(passes_);
  auto src = photo(40, 72);
  auto dst = rendering::create_render_texture(40, 72);
  for (float r : radii) {
    SCOPED_TRACE(r);
    VideoBloom& b = bloom(shader);
    b.KernelSize = r;
    b.LargeAmount = 1;
    passes_.clear();
    b.render_image_effect(*src, *dst);
    EXPECT_EQ(rendering::temporaries_in_use(), 0);
    int steps = 0;
    // The comparison adds 1 for each whole blur step and 0 for any other pass.
    for (const PassRecord& p : passes_) steps += p.pass == 0;
    EXPECT_LE(steps, 32);
    const raster::Surface& out = render::surface_of(*dst);
    for (int y = 0; y < out.height(); y += 7)
      for (int x = 0; x < out.width(); x += 5) {
        const raster::PremulF c = out.get(x, y);
        ASSERT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) << x << "," << y;
      }
    scenes::destroy(b.object());
  }
  uninstall_shader("Test/RecordedBloom");
}

// A bloomed frame with the given render threads and span variant (none: the one in use).
std::vector<raster::Pixel> bloomed_frame(int threads, std::optional<raster::SpanVariant> variant, bool high_quality,
                                         int width = 96, int height = 144, BlendingMode mode = BlendingMode::Add) {
  // Each call runs its own engine, so the thread count applies to this frame alone. The span
  // variant, however, is global, which is why the one in use is noted first and put back after
  // rendering. An empty result means the variant could not be selected.
  testing::TestEngine engine{effects_options(threads)};
  const raster::SpanVariant before = raster::span_functions().variant;
  if (variant && !raster::use_span_variant(*variant)) return {};
  auto* b = scenes::create_object("Main Camera").add_component<VideoBloom>();
  b->videoBloomShader = find_shader(render::kBloomShader);
  b->LargeAmount = 0.7f;
  b->HighQuality = high_quality;
  b->Threshold = 0.5f;
  // Unequal channel factors, so that a mix-up of colour channels in one variant would change the
  // pixels.
  b->Tint = {1, 0.8f, 0.6f, 1};
  b->BlendMode = mode;
  auto src = rendering::create_render_texture(width, height);
  raster::copy_surface(raster::testing::synthetic_photo(width, height, 4), render::surface_of(*src));
  auto dst = rendering::create_render_texture(width, height);
  b->render_image_effect(*src, *dst);
  raster::use_span_variant(before);
  return render::surface_of(*dst).pixels();
}

TEST(VideoBloomPixels, SameOnAnyThreadCountAndVectorVariant) {
  for (bool hq : {true, false}) {
    SCOPED_TRACE(hq ? "high quality" : "low quality");
    const auto reference = bloomed_frame(1, raster::SpanVariant::scalar, hq);
    // Without this check, an empty reference would equal any other empty result and the
    // comparisons would pass with nothing drawn.
    ASSERT_FALSE(reference.empty());
    for (int threads : {1, 2, 5})
      for (auto v : {raster::SpanVariant::scalar, raster::SpanVariant::sse2, raster::SpanVariant::avx2}) {
        // Variants that have no functions on this machine are skipped, not failed.
        if (!raster::span_functions_of(v)) continue;
        EXPECT_EQ(bloomed_frame(threads, v, hq), reference)
            << threads << " threads, " << raster::span_variant_name(v);
      }
  }
}

// Widths that leave a few pixels after the vector loops, in both blend modes.
TEST(VideoBloomPixels, OddSizesAndScreenSameOnAnyVectorVariant) {
  // In groups of four, widths 37 and 101 leave one pixel over and 7 leaves three; in groups of
  // eight they leave five, five and seven, the last being a whole row.
  struct Case {
    int width, height;
    BlendingMode mode;
  } const cases[] = {{37, 23, BlendingMode::Add}, {101, 64, BlendingMode::Screen}, {7, 5, BlendingMode::Add}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const auto reference = bloomed_frame(1, raster::SpanVariant::scalar, true, c.width, c.height, c.mode);
    ASSERT_FALSE(reference.empty());
    for (auto v : {raster::SpanVariant::sse2, raster::SpanVariant::avx2}) {
      if (!raster::span_functions_of(v)) continue;
      EXPECT_EQ(bloomed_frame(2, v, true, c.width, c.height, c.mode), reference) << raster::span_variant_name(v);
    }
  }
}

// A camera drawing a dark scene with bright shapes through the bloom, against its golden picture.
TEST(VideoBloomGolden, ACameraFrameWithBloom) {
  // Unlike the tests above, this one goes through a whole engine frame: the camera draws the
  // canvas, and the effect on the same object is applied to that picture.
  testing::TestEngine engine{effects_options()};
  rendering::set_screen_size(180, 320);
  auto* cam = scenes::create_object("Main Camera").add_component<Camera>();
  cam->backgroundColor = {0.05f, 0.05f, 0.12f, 1};
  auto* b = cam->object().add_component<VideoBloom>();
  b->videoBloomShader = find_shader(render::kBloomShader);
  b->MasterAmount = 2;
  b->LargeAmount = 1;
  b->Threshold = 0.5f;
  b->Tint = {1, 0.9f, 0.7f, 1};
  SceneObject& canvas = testing::canvas({180, 320});
  // Positions count from the bottom left, while surface rows count from the top, hence the 320 -
  // 230 in the glow check.
  const auto shape = [&](const char* name, float x, float y, float w, float h, Color c) {
    testing::box(canvas, name, x, y, w, h).add_component<Image>()->color = c;
  };
  shape("Sun", 60, 200, 60, 60, {1, 0.95f, 0.8f, 1});
  shape("Bar", 20, 80, 140, 12, {0.9f, 0.3f, 1, 1});
  // At 0.3 this grey lies below the threshold of 0.5, so it must add nothing to the glow.
  shape("Dim", 30, 20, 50, 30, {0.3f, 0.3f, 0.3f, 1});
  engine::run_frame(1.0 / 30);
  EXPECT_EQ(rendering::temporaries_in_use(), 0);
  // The pixel checked next is five to the left of the sun's edge at x = 60 and halfway up its
  // height. The background's red is 0.05 there, so anything above 0.07 has to come from the glow.
  const raster::Surface& actual = render::screen_surface();
  // Glow: the dark background next to the sun is lit, the dim grey shape casts none.
  EXPECT_GT(actual.get(55, 320 - 230).r, 0.05f + 0.02f);
  namespace fs = std::filesystem;
  const fs::path golden = fs::path(KESTRAVA_EFFECTS_GOLDEN_DIR) / "bloom-frame.png";
  // Only the presence of the variable counts, so even a value of 0 writes the picture.
  if (std::getenv("KESTRAVA_UPDATE_GOLDEN")) {
    fs::create_directories(golden.parent_path());
    raster::write_png(actual, golden);
    // Ends the test as skipped, since comparing the frame with the file just written would prove
    // nothing.
    GTEST_SKIP() << "wrote " << golden;
  }
  // Fatal, so that a missing picture is reported by its path before anything tries to read it.
  ASSERT_TRUE(fs::exists(golden)) << golden;
  const raster::CompareResult c = raster::compare_images(actual, raster::read_png(golden), {4, 0.002});
  EXPECT_TRUE(c.passed) << c.summary();
}

}  // namespace
}  // namespace kestrava
