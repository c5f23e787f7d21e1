// Audio speed and memory: decoding a 3-minute MP3 (target: over 100x real time on one core), one
// frame of mixing plus the output spectrum (target: under 0.2 ms), and the memory a streamed
// 10-minute song costs (target: about 20 MB at most).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/audio_stream.h"
#include "engine/audio/clip_data.h"
#include "engine/audio/mixer.h"

namespace {

using namespace kestrava::audio;

std::filesystem::path bench_dir() {
  static const auto dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("kestrava-audio-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                      ("kestrava-audio-bench-" + std::to_string(::getpid())), ec);
    });
    return d;
  }();
  return dir;
}

// Music-like content: a chord over pink noise, stereo 44.1 kHz, 192 kb/s.
std::string make_song(const std::string& name, int seconds) {
  const auto path = bench_dir() / name;
  if (!std::filesystem::exists(path)) {
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"anoisesrc=d=" + std::to_string(seconds) +
        ":c=pink:r=44100:a=0.2\" -f lavfi -i \"sine=f=110:d=" + std::to_string(seconds) +
        ":r=44100\" -filter_complex amix=inputs=2 -ac 2 -c:a libmp3lame -b:a 192k '" + path.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
  }
  return path.string();
}

double rss_mb() {
  std::ifstream f("/proc/self/statm");
  long pages_total = 0, pages_rss = 0;
  f >> pages_total >> pages_rss;
  return static_cast<double>(pages_rss) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_DecodeMp3ThreeMinutes(benchmark::State& state) {
  const std::string song = make_song("song3.mp3", 180);
  if (song.empty()) {
    state.SkipWithError("ffmpeg could not make the song");
    return;
  }
  std::size_t frames = 0;
  for (auto _ : state) {
    const auto samples = decode_all(AudioOrigin::file(song), {});
    frames = samples.size() / 2;
    benchmark::DoNotOptimize(samples.data());
  }
  state.counters["song_s"] = static_cast<double>(frames) / 48000;
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 48000 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMp3ThreeMinutes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same through the streaming decoder's worker thread and ring, as a played song is decoded.
void BM_StreamMp3ThreeMinutes(benchmark::State& state) {
  const std::string song = make_song("song3.mp3", 180);
  std::vector<float> run(2 * 1600);
  std::int64_t frames = 0;
  for (auto _ : state) {
    AudioStream stream(AudioOrigin::file(song), {});
    frames = 0;
    while (std::size_t n = stream.read(run.data(), 1600, true)) frames += static_cast<std::int64_t>(n);
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 48000 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamMp3ThreeMinutes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// One fixed-step frame: the song, a looping clip at half volume and a play-once sound every half
// second on a third source, mixed for 1,600 samples, then the spectrum read as the audio level
// sampler reads it. Arg 1: the song streams, and since the benchmark runs frames far faster than
// real time the mixer waits for the decoder thread: the figure then includes decoding on demand.
void BM_MixFrameAndSpectrum(benchmark::State& state) {
  const std::string song = make_song("song3.mp3", 180);
  const bool streamed = state.range(0) == 1;
  Mixer mixer;
  const auto song_clip = load_clip(AudioOrigin::file(song), {}, ClipLoadOptions{streamed ? 20.0 : 600.0});
  std::vector<float> tone(2 * 48000);
  for (int i = 0; i < 48000; ++i) tone[2 * i] = tone[2 * i + 1] = 0.2f * static_cast<float>(std::sin(i * 0.05));
  const auto loop_clip = make_clip(tone, {});
  const auto tick = make_clip(std::vector<float>(tone.begin(), tone.begin() + 2 * 2400), {});
  const SourceId a = mixer.create_source(), b = mixer.create_source(), c = mixer.create_source();
  mixer.set_clip(a, song_clip);
  mixer.set_clip(b, loop_clip);
  mixer.set_loop(b, true);
  mixer.set_volume(b, 0.5f);
  mixer.play(a);
  mixer.play(b);
  std::vector<float> out(2 * 1600);
  std::array<float, 128> bands{};
  long frame = 0;
  for (auto _ : state) {
    if (frame++ % 15 == 0) mixer.play_once(c, tick);
    mixer.release_finished_voices();  // as the audio pass does
    mixer.mix(out.data(), 1600, true);
    mixer.output_spectrum(bands.data());
    benchmark::DoNotOptimize(bands.data());
    if (!mixer.is_playing(a)) mixer.play(a);
  }
  state.SetLabel(streamed ? "streamed song, decoding on demand" : "song in memory");
}
BENCHMARK(BM_MixFrameAndSpectrum)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SpectrumOnly(benchmark::State& state) {
  SpectrumAnalyzer analyzer;
  std::array<float, SpectrumAnalyzer::kWindow> window{};
  for (int i = 0; i < SpectrumAnalyzer::kWindow; ++i) window[i] = static_cast<float>(std::sin(i * 0.1));
  std::array<float, 128> bands{};
  for (auto _ : state) {
    analyzer.analyze(window.data(), bands.data());
    benchmark::DoNotOptimize(bands.data());
  }
}
BENCHMARK(BM_SpectrumOnly)->Unit(benchmark::kMicrosecond);

// Memory: a 10-minute song played through the mixer for 20 s of frames, streamed.
void BM_TenMinuteSongMemory(benchmark::State& state) {
  const std::string song = make_song("song10.mp3", 600);
  if (song.empty()) {
    state.SkipWithError("ffmpeg could not make the song");
    return;
  }
  double growth = 0, peak_growth = 0;
  for (auto _ : state) {
    const double before = rss_mb();
    {
      Mixer mixer;
      const auto clip = load_clip(AudioOrigin::file(song), {});
      const SourceId s = mixer.create_source();
      mixer.set_clip(s, clip);
      mixer.play(s);
      std::vector<float> out(2 * 1600);
      for (int frame = 0; frame < 600; ++frame) {
        mixer.mix(out.data(), 1600, true);
        peak_growth = std::max(peak_growth, rss_mb() - before);
      }
      mixer.set_time(s, 540);  // a jump near the end costs no more
      for (int frame = 0; frame < 30; ++frame) mixer.mix(out.data(), 1600, true);
      growth = rss_mb() - before;
      peak_growth = std::max(peak_growth, growth);
    }
  }
  state.counters["rss_growth_MB"] = growth;
  state.counters["peak_rss_growth_MB"] = peak_growth;
  state.counters["whole_decode_would_be_MB"] = 600.0 * 48000 * 2 * 4 / (1024 * 1024);
}
BENCHMARK(BM_TenMinuteSongMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
