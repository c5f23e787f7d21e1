// Beat fidelity: do a synchronizer's beats follow a song's kicks? A 150-second song is generated
// with FFmpeg's generators: kicks at a steady 126 beats a minute, then at a tempo rising from 100 to
// 170, over a bass line, a snare on every other beat, hi-hats and a melody. It is read exactly as an
// export reads it (engine/audio/level_trace.h) and one synchronizer with the sample slideshow's
// multiplier and bias runs on it. A kick is hit when a beat comes on the first frame whose reading
// holds the kick's start, or on the next; a beat is spurious when it lies outside every kick's
// sound (from one frame before the kick to 250 ms after). Targets: at least 95 % hits, under 5 %
// spurious beats. The same song read through 256- and 2048-sample windows is the reference.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "app/beat_scan.h"
#include "app/beat_score.h"
#include "app/beat_settings.h"
#include "beat/adaptive_level.h"
#include "beat/level_timing.h"
#include "engine/audio/clip_data.h"
#include "engine/audio/frame_sample_clock.h"
#include "engine/audio/level_trace.h"
#include "engine/audio/mixer.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava;

// The song's plan, shared by the generator and the score.
constexpr double kSongSeconds = 150;
constexpr double kSteadyBpm = 126;
constexpr int kSteadyBeats = 158;  // 75.2 s
constexpr double kRampFromBpm = 100, kRampToBpm = 170, kRampSeconds = 75;
constexpr double kFps = 30;

double steady_end() { return kSteadyBeats * 60.0 / kSteadyBpm; }
double ramp_start_rate() { return kRampFromBpm / 60; }                              // beats a second
double ramp_rate_slope() { return (kRampToBpm - kRampFromBpm) / 60 / kRampSeconds; }  // per second

std::vector<double> kick_times() {
  std::vector<double> kicks;
  for (int k = 0; k < kSteadyBeats; ++k) kicks.push_back(k * 60.0 / kSteadyBpm);
  // In the ramp, beat k falls where the integrated rate b u + a u^2 / 2 reaches k.
  const double b = ramp_start_rate(), a = ramp_rate_slope();
  for (int k = 0;; ++k) {
    const double t = steady_end() + (std::sqrt(b * b + 2 * a * k) - b) / a;
    if (t > kSongSeconds - 0.3) break;  // a kick needs its body before the end
    kicks.push_back(t);
  }
  return kicks;
}

std::string generator_command(const fs::path& out) {
  char kick[1024];
  const double t1 = steady_end(), t0 = 60.0 / kSteadyBpm, b = ramp_start_rate(), a = ramp_rate_slope();
  // ld(0): seconds since the last kick; ld(1): that kick's number; ld(2): beats a second now.
  std::snprintf(kick, sizeof kick,
                "st(0\\,if(lt(t\\,%.17g)\\,mod(t\\,%.17g)\\,(t-%.17g)-(sqrt(%.17g+2*%.17g*floor(%.17g*(t-%.17g)+%.17g*"
                "(t-%.17g)*(t-%.17g)/2))-%.17g)/%.17g))\\;"
                "st(1\\,if(lt(t\\,%.17g)\\,floor(t/%.17g)\\,%d+floor(%.17g*(t-%.17g)+%.17g*(t-%.17g)*(t-%.17g)/2)))\\;"
                "st(2\\,if(lt(t\\,%.17g)\\,%.17g\\,%.17g+%.17g*(t-%.17g)))\\;",
                t1, t0, t1, b * b, a, b, t1, a / 2 * 2, t1, t1, b, a, t1, t0, kSteadyBeats, b, t1, a / 2 * 2, t1, t1, t1,
                1 / t0, b, a, t1);
  const std::string k = kick;
  const std::string bar = "2*" + std::to_string(t0);  // a bass note lasts two steady beats
  const std::string note = "mod(floor(t/(" + bar + "))\\,4)";
  const std::string step = "mod(floor(t/0.238)*7\\,5)";
  const std::string drums =
      k +
      // Kick: pitch falling from 135 to 45 Hz, 1 ms attack, decaying by e in 110 ms.
      "0.8*sin(2*PI*(45*ld(0)+3*(1-exp(-30*ld(0)))))*exp(-9*ld(0))*(1-exp(-ld(0)/0.001))"
      // Snare on every other kick: noise and a 190 Hz body.
      "+mod(ld(1)\\,2)*(0.30*(random(0)*2-1)*exp(-20*ld(0))+0.25*sin(2*PI*190*ld(0))*exp(-22*ld(0)))"
      // Bass line: 55, 65.4, 49, 73.4 Hz, two steady beats a note, ramped in and out.
      "+0.22*sin(2*PI*t*if(eq(" + note + "\\,0)\\,55\\,if(eq(" + note + "\\,1)\\,65.41\\,if(eq(" + note +
      "\\,2)\\,49\\,73.42))))*min(1\\,mod(t\\," + bar + ")/0.02)*(0.6+0.4*exp(-3*mod(t\\," + bar + ")))*min(1\\,(" + bar +
      "-mod(t\\," + bar + "))/0.02)"
      // Melody: a pentatonic walk from middle C, 0.238 s a note.
      "+0.16*sin(2*PI*t*261.63*pow(2\\,if(eq(" + step + "\\,0)\\,0\\,if(eq(" + step + "\\,1)\\,3\\,if(eq(" + step +
      "\\,2)\\,5\\,if(eq(" + step + "\\,3)\\,7\\,10))))/12))*min(1\\,mod(t\\,0.238)/0.01)*exp(-2*mod(t\\,0.238))";
  // Hi-hats on every half beat, white noise high-passed at 7 kHz.
  const std::string hats = k + "0.5*(random(0)*2-1)*exp(-45*mod(ld(0)\\,0.5/ld(2)))";
  const std::string d = std::to_string(kSongSeconds);
  return "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"aevalsrc=exprs=" + drums + ":s=44100:d=" + d +
         "\" -f lavfi -i \"aevalsrc=exprs=" + hats + ":s=44100:d=" + d +
         "\" -filter_complex \"[1]highpass=f=7000,highpass=f=7000[h];[0][h]amix=inputs=2:normalize=0,"
         "aformat=channel_layouts=stereo\" -c:a flac '" + out.string() + "'";
}

fs::path make_song() {
  const fs::path song = fs::path(KESTRAVA_BENCH_BUILD_DIR) / "beat-fidelity-v1.flac";
  if (fs::exists(song)) return song;
  std::printf("generating %s with FFmpeg...\n", song.string().c_str());
  std::fflush(stdout);
  const fs::path part = song.string() + ".part.flac";
  if (std::system(generator_command(part).c_str()) != 0) return {};
  fs::rename(part, song);
  return song;
}

struct Score {
  int kicks = 0, hits = 0, first_frame = 0, next_frame = 0, beats = 0, spurious = 0;
  double mean_delay_ms = 0;
};

Score score(const std::vector<std::uint8_t>& beat, const std::vector<double>& kicks) {
  Score s;
  s.kicks = static_cast<int>(kicks.size());
  double delay_sum = 0;
  auto beat_at = [&](long f) { return f >= 0 && f < static_cast<long>(beat.size()) && beat[f]; };
  for (double t : kicks) {
    // Frame n reads the samples mixed before n / fps: the first to hold the kick's start.
    const long first = static_cast<long>(std::floor(t * kFps + 1e-6)) + 1;
    const long f = beat_at(first) ? first : beat_at(first + 1) ? first + 1 : -1;
    if (f < 0) continue;
    ++s.hits;
    (f == first ? s.first_frame : s.next_frame)++;
    delay_sum += (f / kFps - t) * 1000;
  }
  s.mean_delay_ms = s.hits ? delay_sum / s.hits : 0;
  std::size_t k = 0;
  for (std::size_t f = 0; f < beat.size(); ++f) {
    if (!beat[f]) continue;
    ++s.beats;
    const double time = f / kFps;
    while (k < kicks.size() && kicks[k] + 0.25 < time) ++k;
    const bool inside = k < kicks.size() && time >= kicks[k] - 1 / kFps;
    s.spurious += !inside;
  }
  return s;
}

// Band 0 through another window, mixed the same way: the reference readings.
std::vector<float> band_zero_with_window(const fs::path& song, int window) {
  audio::Mixer mixer;
  const auto source = mixer.create_source();
  mixer.set_clip(source, audio::load_clip(audio::AudioOrigin::file(song.string()), {}));
  mixer.play(source);
  audio::FrameSampleClock clock(48000, 30);
  audio::SpectrumAnalyzer analyzer(window);
  std::vector<float> history(static_cast<std::size_t>(window), 0.0f), out, bands(128);
  std::vector<float> levels;
  for (;;) {
    analyzer.analyze(history.data(), bands.data());
    levels.push_back(bands[0]);
    if (!mixer.is_playing(source)) break;
    const std::size_t n = clock.next_frame();
    out.resize(2 * n);
    mixer.mix(out.data(), n, true);
    for (std::size_t i = 0; i < n; ++i) {
      history.erase(history.begin());
      history.push_back(out[2 * i]);
    }
  }
  return levels;
}

// How far the bias may stray at this multiplier, in steps of 0.5, with both targets still met.
std::pair<float, float> bias_range(const std::vector<float>& band_zero, float multiplier, const std::vector<double>& kicks) {
  float lowest = 0, highest = 0;
  for (float b = 0.5f; b <= 40.0f; b += 0.5f) {
    const Score s = score(app::scan_beats(band_zero, {multiplier, b, 0.005f, kFps}).beat, kicks);
    if (s.hits * 100 < 95 * s.kicks || s.spurious * 100 >= 5 * std::max(s.beats, 1)) continue;
    if (lowest == 0) lowest = b;
    highest = b;
  }
  return {lowest, highest};
}

// The same for the sampler's reading, scored in the frames the video shows (app/beat_score.h).
std::pair<float, float> shown_bias_range(const std::vector<float>& sampled, float multiplier, const std::vector<double>& kicks) {
  float lowest = 0, highest = 0;
  for (float b = 0.5f; b <= 40.0f; b += 0.5f) {
    const auto s = app::score_kicks(app::scan_beats(sampled, {multiplier, b, 0.005f, kFps}).beat, kicks, kFps);
    if (s.hits * 100 < 95 * s.kicks || s.spurious * 100 >= 5 * std::max(s.beats, 1)) continue;
    if (lowest == 0) lowest = b;
    highest = b;
  }
  return {lowest, highest};
}

void print(const char* what, const Score& s) {
  std::printf("%s: hits %d of %d kicks (%.1f %%, target at least 95 %%; %d on the first frame that hears the kick, %d one "
              "frame later; mean delay %.0f ms), misses %d, spurious %d of %d beats (%.1f %%, target under 5 %%)\n",
              what, s.hits, s.kicks, 100.0 * s.hits / std::max(s.kicks, 1), s.first_frame, s.next_frame, s.mean_delay_ms,
              s.kicks - s.hits, s.spurious, s.beats, 100.0 * s.spurious / std::max(s.beats, 1));
}

}  // namespace

int main() {
  const fs::path source = KESTRAVA_SOURCE_DIR;
  const fs::path theme = fs::path(KESTRAVA_THEMES_DIR) / "slideshow.pkg";
  app::ThemeBeatSettings sample;
  app::FoundSetting preview;
  try {
    preview = app::preview_multiplier(source / "scenes");
    sample = app::theme_beat_settings(theme);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_beat_fidelity: %s\n", e.what());
    return 1;
  }
  const app::FoundSetting multiplier = sample.multiplier.value_or(preview);
  const app::FoundSetting bias = sample.bias.value_or(app::FoundSetting{10, "the synchronizers' default"});
  const fs::path song = make_song();
  if (song.empty()) {
    std::fprintf(stderr, "bench_beat_fidelity: FFmpeg could not make the song\n");
    return 1;
  }
  const auto kicks = kick_times();
  std::printf("song: %s, %.0f s, %zu kicks (%d at %.0f a minute, then %zu at %.0f rising to %.0f)\n", song.string().c_str(),
              kSongSeconds, kicks.size(), kSteadyBeats, kSteadyBpm, kicks.size() - kSteadyBeats, kRampFromBpm, kRampToBpm);
  std::printf("the sample slideshow: multiplier %g (%s)%s, bias %g (%s)\n", static_cast<double>(multiplier.value),
              multiplier.where.c_str(), sample.adaptive_level ? ", adaptive level" : "", static_cast<double>(bias.value),
              bias.where.c_str());

  // The sampler's reading: the window of the frame its beat shows in, adaptive as the theme says.
  beat::LevelReadings readings;
  auto sampled = audio::trace_band_zero(song, {30, 1}, {}, {}, beat::level_window_lead(1 / kFps),
                                        [&](std::span<const float> bands) { readings.add(bands); })
                     .band_zero;
  if (sample.adaptive_level) sampled = beat::adaptive_levels(readings.readings, static_cast<float>(1 / kFps));
  const auto ours = app::score_kicks(app::scan_beats(sampled, {multiplier.value, bias.value, 0.005f, kFps}).beat, kicks, kFps);
  std::printf("the sampler's reading: %d of %d kicks shown within a frame of the kick's frame (%.1f %%, target at least 95 %%; "
              "%d a frame early, %d on time, %d a frame late; median lag %+.1f ms), %d missed, %d of %d beats on no kick "
              "(%.1f %%, target under 5 %%)\n",
              ours.hits, ours.kicks, 100.0 * ours.hits / std::max(ours.kicks, 1), ours.early, ours.on_time, ours.late,
              ours.median_lag_ms, ours.kicks - ours.hits, ours.spurious, ours.beats,
              100.0 * ours.spurious / std::max(ours.beats, 1));
  const auto [lo, hi] = shown_bias_range(sampled, multiplier.value, kicks);
  std::printf("  at multiplier %g both targets hold for bias %g to %g\n", static_cast<double>(multiplier.value),
              static_cast<double>(lo), static_cast<double>(hi));

  // References: the plain level of the newest samples (the reading before the window led the
  // frame) through three windows, at the preview scene's multiplier and bias 10, scored against the
  // first frame that could hear each kick.
  const app::BeatScanSettings plain{preview.value, 10, 0.005f, kFps};
  for (int window : {256, 1024, 2048}) {
    const auto band_zero = band_zero_with_window(song, window);
    const std::string what = "reference, newest " + std::to_string(window) + " samples, plain level";
    print(what.c_str(), score(app::scan_beats(band_zero, plain).beat, kicks));
    const auto [rlo, rhi] = bias_range(band_zero, preview.value, kicks);
    std::printf("  at multiplier %g both targets hold for bias %g to %g\n", static_cast<double>(preview.value),
                static_cast<double>(rlo), static_cast<double>(rhi));
  }
  const bool met = ours.hits * 100 >= 95 * ours.kicks && ours.spurious * 100 < 5 * std::max(ours.beats, 1);
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return met ? 0 : 1;
}
