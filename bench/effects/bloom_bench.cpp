// The bloom effect on a 720 x 1280 frame: whole frames (defaults, with the large glow, at low
// quality) on 1 and 2 threads, each pass alone, and FFmpeg's gblur on the same frame for scale.
// Targets on 2 threads: defaults <= 8 ms, large glow <= 11 ms, low quality <= 2 ms; bloom / gblur <= 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "effects/video_bloom.h"
#include "engine/raster/thread_pool.h"
#include "engine/render/kernel_shader.h"
#include "engine/render/render_images.h"
#include "engine/scene/world.h"
#include "engine/startup/engine.h"
#include "platform/rendering.h"
#include "tests/raster/synthetic_photo.h"

namespace kestrava {
namespace {

constexpr int kWidth = 720, kHeight = 1280;

engine::EngineOptions options(int threads) {
  engine::EngineOptions o;
  o.render_threads = threads;
  o.class_registrations = {register_video_bloom_class};
  return o;
}

struct Frame {
  engine::Engine engine;
  VideoBloom* bloom = nullptr;
  AssetRef<RenderTexture> source, destination;

  explicit Frame(int threads) : engine(options(threads)) {
    bloom = scenes::create_object("Main Camera").add_component<VideoBloom>();
    bloom->videoBloomShader = find_shader(render::kBloomShader);
    source = rendering::create_render_texture(kWidth, kHeight);
    destination = rendering::create_render_texture(kWidth, kHeight);
    raster::copy_surface(raster::testing::synthetic_photo(kWidth, kHeight, 2), render::surface_of(*source));
  }
  void set_case(int c) {
    bloom->LargeAmount = c == 1 ? 1.0f : 0.0f;
    bloom->HighQuality = c != 2;
  }
  void run() {
    bloom->render_image_effect(*source, *destination);
    render::reclaim_temporaries();
  }
};

const char* case_name(int c) { return c == 0 ? "defaults" : c == 1 ? "large glow" : "low quality"; }

void BM_BloomFrame(benchmark::State& state) {
  Frame f(static_cast<int>(state.range(0)));
  f.set_case(static_cast<int>(state.range(1)));
  f.run();
  const std::int64_t helpers_before = raster::helper_cpu_ns();
  for (auto _ : state) f.run();
  // CPU time is the calling thread's; the helpers' is counted apart.
  state.counters["helper_cpu_ms"] = benchmark::Counter(
      static_cast<double>(raster::helper_cpu_ns() - helpers_before) / 1e6 / static_cast<double>(state.iterations()));
  state.SetLabel(case_name(static_cast<int>(state.range(1))));
}
BENCHMARK(BM_BloomFrame)
    ->ArgNames({"threads", "case"})
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One pass at full size on 1 or 2 threads: 0 bright pass, 1 copy into a work image, 2 first blur step,
// 3 ninth blur step (offsets 16 times the first), 4 last blur step, 5 composite (medium and large).
void BM_BloomPass(benchmark::State& state) {
  Frame f(static_cast<int>(state.range(1)));
  Material m;
  m.set_shader(find_shader(render::kBloomShader));
  auto a = rendering::create_render_texture(kWidth, kHeight, 0, RenderTextureFormat::ARGBHalf);
  auto b = rendering::create_render_texture(kWidth, kHeight, 0, RenderTextureFormat::ARGBHalf);
  m.set_float("_Param2", 0.75f);
  rendering::blit(*f.source, *a, m, 2);
  const int which = static_cast<int>(state.range(0));
  const float k = which == 3 ? 16.0f : 1.0f;
  m.set_vector("_Param0", {k * 1.3333334f, k * 0.33333334f, k * 0.33333334f, -k * 1.3333334f});
  m.set_float("_Param2", which == 4 ? 0.657f : 0.75f);
  m.set_texture("_MediumBloom", a);
  m.set_texture("_LargeBloom", b);
  // Both glows as the chain leaves them (kept as unorm16).
  if (which == 5) rendering::blit(*a, *b);
  const char* names[] = {"bright pass", "copy", "blur step 1", "blur step 9", "last blur step", "composite"};
  for (auto _ : state) {
    switch (which) {
      case 0: rendering::blit(*f.source, *b, m, 2); break;
      case 1: rendering::blit(*a, *b); break;
      case 2:
      case 3: rendering::blit(*a, *b, m, 0); break;
      case 4: rendering::blit(*a, *b, m, 1); break;
      default: {
        m.set_vector("_Param0", {0.25f, 0.25f, 0, 0});
        rendering::blit(*f.source, *f.destination, m, 3);
      }
    }
  }
  state.SetLabel(names[which]);
}
BENCHMARK(BM_BloomPass)
    ->ArgNames({"pass", "threads"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first blur step on square images from cache-sized to larger than the frame, per pixel: what
// the kernel costs with its rows in cache and what the memory adds.
void BM_BlurStepBySize(benchmark::State& state) {
  Frame f(1);
  const int n = static_cast<int>(state.range(0));
  Material m;
  m.set_shader(find_shader(render::kBloomShader));
  auto src = rendering::create_render_texture(n, n);
  raster::copy_surface(raster::testing::synthetic_photo(n, n, 2), render::surface_of(*src));
  auto a = rendering::create_render_texture(n, n, 0, RenderTextureFormat::ARGBHalf);
  auto b = rendering::create_render_texture(n, n, 0, RenderTextureFormat::ARGBHalf);
  m.set_float("_Param2", 0.75f);
  rendering::blit(*src, *a, m, 2);
  m.set_vector("_Param0", {1.3333334f, 0.33333334f, 0.33333334f, -1.3333334f});
  for (auto _ : state) rendering::blit(*a, *b, m, 0);
  state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(n) * n,
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlurStepBySize)->Arg(128)->Arg(256)->Arg(512)->Arg(960)->Arg(1400)->UseRealTime();

double seconds_of(const std::string& command) {
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The medium chain's spread: each step's four taps lie sqrt(17)/3 a from the pixel, a variance of
// 17/18 a^2 along each axis; the last step counts by its weight.
double chain_sigma(float radius) {
  const float s = VideoBloom::videoBlurGetMaxScaleFor(radius);
  double var = 0, a2 = 1;
  const int steps = static_cast<int>(s);
  for (int i = 0; i < steps; ++i, a2 *= 2) var += 17.0 / 18.0 * a2;
  var += (s - steps) * 17.0 / 18.0 * a2;
  return std::sqrt(var);
}

// Defaults on 2 threads against gblur (2 threads) on the same frame, both per frame; gblur's cost is
// its command's time less the same command without the filter (process start, reading and the
// format conversion cancel out), over 60 frames. On a busy machine each of the three is the best of
// three rounds, so neither side is timed at its worst.
void bloom_vs_gblur(benchmark::State& state) {
  constexpr int kFrames = 60, kRounds = 3;
  Frame f(2);
  f.set_case(0);
  f.run();
  const std::filesystem::path raw = std::filesystem::temp_directory_path() / "kestrava-bloom-frame.rgba";
  {
    std::ofstream out(raw, std::ios::binary);
    const auto& px = render::surface_of(*f.source).pixels();
    out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size() * 4));
  }
  const double sigma = chain_sigma(50);
  const std::string input = "ffmpeg -v error -nostdin -threads 2 -filter_threads 2 -stream_loop " +
                            std::to_string(kFrames - 1) + " -f rawvideo -pix_fmt rgba -s " + std::to_string(kWidth) +
                            "x" + std::to_string(kHeight) + " -i " + raw.string() + " -vf format=gbrap";
  char gblur[64];
  std::snprintf(gblur, sizeof gblur, ",gblur=sigma=%.2f", sigma);
  for (auto _ : state) {
    double bloom_ms = 1e30, plain = 1e30, blurred = 1e30;
    bool failed = false;
    for (int round = 0; round < kRounds && !failed; ++round) {
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kFrames; ++i) f.run();
      bloom_ms = std::min(bloom_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kFrames);
      const double p = seconds_of(input + " -f null -");
      const double b = seconds_of(input + gblur + " -f null -");
      failed = p < 0 || b < 0;
      plain = std::min(plain, p);
      blurred = std::min(blurred, b);
    }
    if (failed) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    const double gblur_ms = (blurred - plain) * 1000 / kFrames;
    std::printf("bloom defaults 720x1280, 2 threads: %.2f ms a frame; ffmpeg gblur sigma %.2f, 2 threads: %.2f ms a frame; ratio %.2f\n",
                bloom_ms, sigma, gblur_ms, bloom_ms / gblur_ms);
    state.counters["bloom_ms"] = bloom_ms;
    state.counters["gblur_ms"] = gblur_ms;
    state.counters["ratio"] = bloom_ms / gblur_ms;
  }
  std::filesystem::remove(raw);
}
BENCHMARK(bloom_vs_gblur)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace kestrava


BENCHMARK_MAIN();
