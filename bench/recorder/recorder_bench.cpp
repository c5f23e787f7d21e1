// Recorder throughput: 600 frames of 720x1280 through the MP4 recorder, against the ffmpeg command
// encoding the same raw frames with the same settings, in the same run. Prints the ratio of the
// recorder's frame rate to ffmpeg's (target: at least 0.9). The colour conversion alone against
// swscale on the same threads, with its ratio (target: ours at most 0.5 ms a frame).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/raster/thread_pool.h"
#include "engine/recorder/mp4_encoders.h"
#include "engine/recorder/rgba_to_yuv.h"
#include "platform/recorder.h"

namespace {

using namespace kestrava::recorder;
namespace fs = std::filesystem;

constexpr int kWidth = 720, kHeight = 1280, kFps = 30, kFrames = 600, kDistinct = 60;
constexpr int kBitRate = 5'909'760, kKeyInterval = 3;

// Photo-like motion: a drifting gradient, soft rings and a sliding, finely textured card, so the
// encoder does real work on every frame.
std::vector<std::uint8_t> make_frame(int n) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  const double phase = n * 0.05;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double dx = x - 360.0 - 120.0 * std::sin(phase), dy = y - 640.0 - 200.0 * std::cos(phase);
      const double ring = 0.5 + 0.5 * std::sin(std::sqrt(dx * dx + dy * dy) * 0.04 - phase * 3);
      const bool card = x > 100 + (n * 7) % 400 && x < 300 + (n * 7) % 400 && y > 300 && y < 700;
      const int left = 100 + (n * 7) % 400;
      const double texture = card ? 25.0 * std::sin((x - left) * 0.7) * std::cos(y * 0.5) : 0.0;
      const double noise = texture;
      auto clamp = [](double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = clamp((card ? 230 : 40 + 150 * ring + y * 0.05) + noise);
      p[1] = clamp((card ? 200 : 60 + 80 * ring + x * 0.1) + noise);
      p[2] = clamp((card ? 90 : 120 + 100 * (1 - ring)) + noise);
      p[3] = 255;
    }
  }
  return rgba;
}

const std::vector<std::vector<std::uint8_t>>& frames() {
  static const auto all = [] {
    std::vector<std::vector<std::uint8_t>> v;
    for (int n = 0; n < kDistinct; ++n) v.push_back(make_frame(n));
    return v;
  }();
  return all;
}

fs::path work_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "kestrava-recorder-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

// The same frames as one raw file, looped by ffmpeg to 600 frames.
fs::path raw_frames_file() {
  static const fs::path path = [] {
    fs::path p = work_dir() / "frames.rgba";
    std::ofstream out(p, std::ios::binary);
    for (const auto& f : frames()) out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    return p;
  }();
  return path;
}

int threads() { return encoder_threads_for(0); }

// CPU seconds used so far by this process (RUSAGE_SELF) or its finished children.
double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Restricts this thread (and the threads and processes it starts) to the first `cores` CPUs;
// 0 leaves every CPU. Returns the previous set.
cpu_set_t limit_cores(int cores) {
  cpu_set_t old;
  sched_getaffinity(0, sizeof old, &old);
  if (cores > 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    int added = 0;
    for (int c = 0; c < CPU_SETSIZE && added < cores; ++c)
      if (CPU_ISSET(c, &old)) {
        CPU_SET(c, &set);
        ++added;
      }
    sched_setaffinity(0, sizeof set, &set);
  }
  return old;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 600 frames through the recorder, video only; returns false (with the reason) on failure.
bool record_600(int encoder_threads, std::string& error) {
  auto clock = create_fixed_step_clock(kFps);
  RecorderSettings s{kWidth, kHeight, kFps, 0, 0, kBitRate, kKeyInterval, (work_dir() / "recorder.mp4").string()};
  s.encoder_threads = encoder_threads;
  auto recorder = create_mp4_recorder(s);
  auto camera = create_camera_input(recorder, clock);
  for (int n = 0; n < kFrames; ++n) {
    camera->push_frame(frames()[n % kDistinct].data(), kWidth, kHeight, kWidth * 4);
    clock->tick();
  }
  camera->dispose();
  auto job = recorder->finish_writing();
  job->wait();
  error = job->error();
  return job->succeeded();
}

// The ffmpeg command with the recorder's settings, fed the same frames from a raw file.
std::string ffmpeg_command(int encoder_threads) {
  const int level = h264_level_for(kWidth, kHeight, {kFps, 1}, kBitRate);
  const int peak = h264_max_rate_for(level, kBitRate);
  return "ffmpeg -y -v error -f rawvideo -pix_fmt rgba -s " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
         " -r " + std::to_string(kFps) + " -stream_loop " + std::to_string(kFrames / kDistinct - 1) + " -i '" +
         raw_frames_file().string() + "' -an -vf scale=out_color_matrix=bt709:out_range=tv:flags=bilinear" +
         " -pix_fmt yuv420p -c:v libx264 -preset " + kX264Preset + " -profile:v main -level " +
         std::to_string(level / 10) + "." + std::to_string(level % 10) + " -b:v " + std::to_string(kBitRate) +
         " -maxrate " + std::to_string(peak) + " -bufsize " + std::to_string(peak) + " -g " +
         std::to_string(kFps * kKeyInterval) + " -threads " + std::to_string(encoder_threads) +
         " -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv -movflags +faststart '" +
         (work_dir() / "ffmpeg.mp4").string() + "'";
}

// The recorder and the ffmpeg command in alternation, so that load from elsewhere on the machine
// falls on both alike. Argument: CPUs to use (0: all, with the default encoder threads).
void recorder_vs_ffmpeg_command(benchmark::State& state) {
  const int cores = static_cast<int>(state.range(0));
  const int encoder_threads = cores > 0 ? cores : threads();
  frames();
  const std::string command = ffmpeg_command(encoder_threads);
  const cpu_set_t old = limit_cores(cores);
  double ours = 0, theirs = 0, ours_cpu = 0, theirs_cpu = 0;
  int rounds = 0;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round, ++rounds) {
      std::string error;
      double cpu = cpu_seconds(RUSAGE_SELF);
      auto start = std::chrono::steady_clock::now();
      if (!record_600(encoder_threads, error)) state.SkipWithError(error.c_str());
      ours += seconds_since(start);
      ours_cpu += cpu_seconds(RUSAGE_SELF) - cpu;
      cpu = cpu_seconds(RUSAGE_CHILDREN);
      start = std::chrono::steady_clock::now();
      if (std::system(command.c_str()) != 0) state.SkipWithError(("ffmpeg failed: " + command).c_str());
      theirs += seconds_since(start);
      theirs_cpu += cpu_seconds(RUSAGE_CHILDREN) - cpu;
    }
  }
  sched_setaffinity(0, sizeof old, &old);
  state.counters["recorder_fps"] = kFrames * rounds / ours;
  state.counters["ffmpeg_fps"] = kFrames * rounds / theirs;
  state.counters["ratio"] = theirs / ours;
  state.counters["recorder_cpu_s"] = ours_cpu / rounds;
  state.counters["ffmpeg_cpu_s"] = theirs_cpu / rounds;
  state.counters["threads"] = encoder_threads;
}

void recorder_600_with_audio(benchmark::State& state) {
  frames();
  const std::vector<float> tone(1600 * 2, 0.1f);
  for (auto _ : state) {
    auto clock = create_fixed_step_clock(kFps);
    auto recorder = create_mp4_recorder(
        {kWidth, kHeight, kFps, 48000, 2, kBitRate, kKeyInterval, (work_dir() / "recorder-audio.mp4").string()});
    auto camera = create_camera_input(recorder, clock);
    auto audio = create_audio_input(recorder, clock);
    for (int n = 0; n < kFrames; ++n) {
      audio->push_samples(tone);
      camera->push_frame(frames()[n % kDistinct].data(), kWidth, kHeight, kWidth * 4);
      clock->tick();
    }
    auto job = recorder->finish_writing();
    job->wait();
    if (!job->succeeded()) state.SkipWithError(job->error().c_str());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}

// Memory stays flat however long the recording: the process's peak resident size is read before
// and after recordings of growing length; a longer one must not raise it further.
// Arguments: frames, encoder threads (0: the default); fewer threads first, as the peak only rises.
void recorder_memory(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  const int encoder_threads = static_cast<int>(state.range(1));
  frames();
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    auto clock = create_fixed_step_clock(kFps);
    RecorderSettings s{kWidth, kHeight, kFps, 48000, 2, kBitRate, kKeyInterval, (work_dir() / "memory.mp4").string()};
    s.encoder_threads = encoder_threads;
    auto recorder = create_mp4_recorder(s);
    auto camera = create_camera_input(recorder, clock);
    auto audio = create_audio_input(recorder, clock);
    const std::vector<float> tone(1600 * 2, 0.1f);
    for (int n = 0; n < length; ++n) {
      audio->push_samples(tone);
      camera->push_frame(frames()[n % kDistinct].data(), kWidth, kHeight, kWidth * 4);
      clock->tick();
    }
    auto job = recorder->finish_writing();
    job->wait();
    if (!job->succeeded()) state.SkipWithError(job->error().c_str());
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  state.counters["peak_rise_MB"] = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
  state.counters["peak_MB"] = static_cast<double>(after.ru_maxrss) / 1024.0;
}
BENCHMARK(recorder_memory)->Args({300, 2})->Args({1800, 2})->Args({300, 0})->Args({1800, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The converter stage alone: 720x1280 RGBA frames to yuv420p, ours against swscale at its best on
// the same number of threads (its slice threads; every scaling method it offers for an unscaled
// conversion, the fastest kept), rounds in alternation so that load from elsewhere falls on both.
// Argument: threads. Run it pinned (taskset) to as many cores.
struct SwsConfig {
  const char* name;
  int flags;
};
constexpr SwsConfig kSwsConfigs[] = {{"bilinear", SWS_BILINEAR}, {"fast_bilinear", SWS_FAST_BILINEAR}, {"point", SWS_POINT}};

AVFrame* yuv_frame() {
  AVFrame* out = av_frame_alloc();
  out->format = AV_PIX_FMT_YUV420P;
  out->width = kWidth;
  out->height = kHeight;
  if (av_frame_get_buffer(out, 32) < 0) std::abort();
  return out;
}

// swscale's RGBA to BT.709 limited-range yuv420p with `threads` slice threads; null if it refuses.
SwsContext* swscale_converter(int flags, int threads) {
  SwsContext* c = sws_alloc_context();
  av_opt_set_int(c, "srcw", kWidth, 0);
  av_opt_set_int(c, "srch", kHeight, 0);
  av_opt_set_int(c, "src_format", AV_PIX_FMT_RGBA, 0);
  av_opt_set_int(c, "dstw", kWidth, 0);
  av_opt_set_int(c, "dsth", kHeight, 0);
  av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(c, "sws_flags", flags, 0);
  if (av_opt_set_int(c, "threads", threads, 0) < 0 && threads > 1) {
    sws_freeContext(c);
    return nullptr;
  }
  if (sws_init_context(c, nullptr, nullptr) < 0) {
    sws_freeContext(c);
    return nullptr;
  }
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(c, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  return c;
}

void swscale_convert(SwsContext* c, const std::uint8_t* rgba, AVFrame* out) {
  AVFrame* in = av_frame_alloc();
  in->format = AV_PIX_FMT_RGBA;
  in->width = kWidth;
  in->height = kHeight;
  in->data[0] = const_cast<std::uint8_t*>(rgba);
  in->linesize[0] = kWidth * 4;
  if (sws_scale_frame(c, out, in) < 0) std::abort();
  av_frame_free(&in);
}

// Largest difference between two pictures' planes (luma, then both chroma planes), and the mean
// chroma difference.
std::tuple<int, int, double> difference(const AVFrame* a, const AVFrame* b) {
  int luma = 0, chroma = 0;
  double chroma_sum = 0;
  for (int p = 0; p < 3; ++p) {
    const int w = p ? kWidth / 2 : kWidth, h = p ? kHeight / 2 : kHeight;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int d = std::abs(a->data[p][y * a->linesize[p] + x] - b->data[p][y * b->linesize[p] + x]);
        (p ? chroma : luma) = std::max(p ? chroma : luma, d);
        if (p) chroma_sum += d;
      }
  }
  return {luma, chroma, chroma_sum / (2.0 * (kWidth / 2) * (kHeight / 2))};
}

struct ConversionFigures {
  double ours_ms = 0, swscale_ms = 0;
  std::string swscale_name, swscale_all, problem;
  int threads = 0, luma_diff = 0, chroma_diff = 0;
  double chroma_mean_diff = 0;
};
std::map<int, ConversionFigures>& conversion_figures() {
  static std::map<int, ConversionFigures> f;
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void conversion_vs_swscale(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  constexpr int kFramesPerRound = 60, kRounds = 9;
  frames();
  kestrava::raster::ThreadPool pool(threads);
  RgbaToYuv ours(kWidth, kHeight, &pool);
  std::vector<SwsContext*> sws;
  for (const SwsConfig& c : kSwsConfigs) sws.push_back(swscale_converter(c.flags, threads));
  AVFrame* out = yuv_frame();
  AVFrame* ref = yuv_frame();
  ConversionFigures f;
  f.threads = threads;
  std::vector<double> ours_rounds;
  std::vector<std::vector<double>> sws_rounds(sws.size());
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      auto start = std::chrono::steady_clock::now();
      for (int n = 0; n < kFramesPerRound; ++n) ours.convert(frames()[n % kDistinct].data(), kWidth, kHeight, kWidth * 4, out);
      ours_rounds.push_back(seconds_since(start) * 1e3 / kFramesPerRound);
      for (std::size_t i = 0; i < sws.size(); ++i) {
        if (!sws[i]) continue;
        start = std::chrono::steady_clock::now();
        for (int n = 0; n < kFramesPerRound; ++n) swscale_convert(sws[i], frames()[n % kDistinct].data(), ref);
        sws_rounds[i].push_back(seconds_since(start) * 1e3 / kFramesPerRound);
      }
    }
  }
  f.ours_ms = median(ours_rounds);
  f.swscale_ms = 1e9;
  for (std::size_t i = 0; i < sws.size(); ++i) {
    if (!sws[i]) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%s%s %.2f", f.swscale_all.empty() ? "" : ", ", kSwsConfigs[i].name,
                  median(sws_rounds[i]));
    f.swscale_all += text;
    if (median(sws_rounds[i]) < f.swscale_ms) {
      f.swscale_ms = median(sws_rounds[i]);
      f.swscale_name = kSwsConfigs[i].name;
    }
  }
  // How far ours lies from today's swscale conversion (bilinear), on the same frame.
  if (sws[0]) {
    ours.convert(frames()[0].data(), kWidth, kHeight, kWidth * 4, out);
    swscale_convert(sws[0], frames()[0].data(), ref);
    std::tie(f.luma_diff, f.chroma_diff, f.chroma_mean_diff) = difference(out, ref);
  }
  if (f.swscale_name.empty()) f.problem = "swscale refused every configuration";
  for (SwsContext* c : sws) sws_freeContext(c);
  av_frame_free(&out);
  av_frame_free(&ref);
  state.counters["ours_ms"] = f.ours_ms;
  state.counters["swscale_ms"] = f.swscale_ms;
  state.counters["ratio"] = f.swscale_ms / f.ours_ms;
  conversion_figures()[threads] = f;
}
BENCHMARK(conversion_vs_swscale)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK(recorder_vs_ffmpeg_command)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(recorder_600_with_audio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Keeps the paired runs' counters to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_name.function_name == "recorder_vs_ffmpeg_command") pairs[r.run_name.args] = r.counters;
      if (r.run_name.function_name == "recorder_memory") memory.emplace_back(r.run_name.args, r.counters);
    }
  }
  std::map<std::string, benchmark::UserCounters> pairs;
  std::vector<std::pair<std::string, benchmark::UserCounters>> memory;  // "frames/threads", in run order
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [args, c] : reporter.pairs) {
    std::printf(
        "recorder / ffmpeg command throughput, %s: %.2f (recorder %.0f fps, %.1f CPU s; ffmpeg %.0f fps, %.1f CPU s; "
        "%d encoder threads; target >= 0.9)\n",
        args == "0" ? "all cores" : (args + " cores").c_str(), c.at("ratio").value, c.at("recorder_fps").value,
        c.at("recorder_cpu_s").value, c.at("ffmpeg_fps").value, c.at("ffmpeg_cpu_s").value,
        static_cast<int>(c.at("threads").value));
  }
  // Each recording of 300 frames is followed by one of 1800 with the same threads: the longer one
  // must not raise the process's peak further.
  for (std::size_t i = 0; i + 1 < reporter.memory.size(); i += 2) {
    const auto& [short_args, short_run] = reporter.memory[i];
    const auto& [long_args, long_run] = reporter.memory[i + 1];
    std::printf("recorder memory (%s then %s frames/encoder threads): the first raises the peak %.1f MB to %.1f MB, the "
                "six times longer one %.1f MB more (target: about 0, flat with length)\n",
                short_args.c_str(), long_args.c_str(), short_run.at("peak_rise_MB").value, short_run.at("peak_MB").value,
                long_run.at("peak_rise_MB").value);
  }
  for (const auto& [threads, f] : conversion_figures()) {
    if (!f.problem.empty()) {
      std::printf("rgba -> yuv420p %dx%d, %d threads: %s\n", kWidth, kHeight, threads, f.problem.c_str());
      continue;
    }
    std::printf(
        "rgba -> yuv420p %dx%d, %d thread%s: ours %.3f ms/frame (%s), swscale %.3f ms/frame (%s, %d slice thread%s); "
        "swscale / ours %.1f (target: ours <= 0.5 ms; swscale ms by method: %s; ours - swscale bilinear: luma %d at "
        "most, chroma %d at most, %.2f mean)\n",
        kWidth, kHeight, threads, threads == 1 ? "" : "s", f.ours_ms,
        std::string(yuv_row_variant_name(widest_yuv_row_variant())).c_str(), f.swscale_ms, f.swscale_name.c_str(), threads,
        threads == 1 ? "" : "s", f.swscale_ms / f.ours_ms, f.swscale_all.c_str(), f.luma_diff, f.chroma_diff,
        f.chroma_mean_diff);
  }
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(work_dir(), ec);
  return 0;
}
