// The beat song set (tests/beat/make_song_set.py, 40 s a song): every song read exactly as an export
// reads it (engine/audio/level_trace.h) and one synchronizer with the sample themes' settings run on
// it, scored against the kicks the generator wrote in the frames the video shows them
// (app/beat_score.h). Targets, on every song with kicks: at least 95 % of the kicks change the
// picture within one frame of the kick's frame, a median lag of at most a frame, under 5 % of the
// beats on no kick; on the song with no kick, fewer than 10 beats a minute. Also printed: how the
// margin past the display interval (beat/level_timing.h) moves kicks between frames, and what the
// level costs a frame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/beat_scan.h"
#include "app/beat_score.h"
#include "beat/adaptive_level.h"
#include "beat/level_timing.h"
#include "engine/audio/clip_data.h"
#include "engine/audio/level_trace.h"
#include "engine/audio/mixer.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava;

// The traces below are asked for at a literal {30, 1} and the timing code counts 1600 samples a
// frame (48000 / 30), so a change of rate has to be made there as well.
constexpr double kFps = 30;
constexpr float kMultiplier = 40;  // the preview scene's
constexpr float kBias = 10;        // the synchronizers' default, set for the plain level
// Used for the last per-song table only; the table of methods runs its own list of biases, which
// holds both this value and kBias.
constexpr float kAdaptiveBias = 9;  // the sample themes' synchronizers, set for the adaptive level

// An empty `kicks` marks the song as one without kicks: it is then judged by its beats a minute,
// and its hit, spurious and lag figures are left out.
struct Song {
  std::string name;
  fs::path wav;
  std::vector<double> kicks;
};

// A folder that does not exist throws from the iterator, so the empty list main checks for means a
// folder with no .wav in it.
std::vector<Song> songs() {
  std::vector<Song> list;
  for (const auto& e : fs::directory_iterator(KESTRAVA_SONG_SET))
    if (e.path().extension() == ".wav") {
      Song s{e.path().stem().string(), e.path(), {}};
      // replace_extension changes the path it is called on, so it works on a copy of the entry's
      // path.
      s.kicks = app::read_kick_times(fs::path(e.path()).replace_extension(".kicks").string());
      list.push_back(std::move(s));
    }
  // Directory order is unspecified. Sorting by name keeps the rows in the same order from run to
  // run, and makes the song timed at the end of main, the first in the list, the same one each
  // time.
  std::sort(list.begin(), list.end(), [](const Song& a, const Song& b) { return a.name < b.name; });
  return list;
}

void print_row(const Song& song, const app::KickScore& s, std::size_t frames) {
  const double minutes = static_cast<double>(frames) / kFps / 60;
  if (song.kicks.empty()) {
    std::printf("  %-18s no kicks: %d beats, %.1f a minute %s\n", song.name.c_str(), s.beats, s.beats / minutes,
                s.beats / minutes < 10 ? "ok" : "MISSES THE TARGET");
    return;
  }
  // The max with 1 keeps both divisions defined when a count is zero. The limits differ at the
  // edge: 76 of 80 kicks is exactly 95 % and passes, but 4 of 80 beats on no kick is exactly 5 %
  // and misses.
  const double hit = 100.0 * s.hits / std::max(1, s.kicks);
  const double spurious = 100.0 * s.spurious / std::max(1, s.beats);
  // The lag is signed and bounded on the late side only: a median above 33.3 ms misses, a negative
  // one passes. Summary::ok repeats these limits, so the two have to change together.
  const bool ok = hit >= 95 && spurious < 5 && s.median_lag_ms <= 1000 / kFps;
  std::printf("  %-18s %3d kicks: %5.1f %% within a frame (%d early, %d on time, %d late), %5.1f %% of %d beats on no "
              "kick, median lag %+.0f ms %s\n",
              song.name.c_str(), s.kicks, hit, s.early, s.on_time, s.late, spurious, s.beats, s.median_lag_ms,
              ok ? "ok" : "MISSES THE TARGET");
}

// One row of the method table. `settings` is read only when `adaptive` is true; the plain level
// ignores it.
struct Variant {
  const char* name;
  bool adaptive;
  beat::AdaptiveLevelSettings settings;
};

// Turns one song's readings into one level a frame, either through the adaptive method run over
// the whole song in order or as band 0 unchanged.
std::vector<float> level_of(const std::vector<beat::LevelReading>& readings, const Variant& v) {
  std::vector<float> level;
  if (v.adaptive) {
    level = beat::adaptive_levels(readings, static_cast<float>(1 / kFps), v.settings);
  } else {
    level.reserve(readings.size());
    for (const auto& r : readings) level.push_back(r.band_zero);
  }
  // Both kinds of level are scaled here, after the method, so a bias means the same for each: 10
  // stands for 0.25 before the multiplier, 9 for 0.225.
  for (float& l : level) l *= kMultiplier;
  return level;
}

// Each figure is the worst over the songs on its own, so the figures of one row may come from
// different songs. The starting values are ones any song can only worsen; the lag starts far below
// zero because a median lag can be negative.
struct Summary {
  double worst_hit = 100, worst_spurious = 0, worst_lag = -1e9, no_kick_per_minute = 0;
  bool ok() const { return worst_hit >= 95 && worst_spurious < 5 && worst_lag <= 1000 / kFps && no_kick_per_minute < 10; }
};

// `traces[i]` has to be the trace of `set[i]`: the two lists are matched by position alone. Each
// song goes from readings to level, from level to beats, and from beats to a score against its own
// kicks.
Summary summarize(const std::vector<Song>& set, const std::vector<std::vector<beat::LevelReading>>& traces, const Variant& v, float bias,
                  bool print) {
  Summary sum;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const auto level = level_of(traces[i], v);
    const auto beat = app::beats_of(level, bias, 0.005f, kFps);
    const auto score = app::score_kicks(beat, set[i].kicks, kFps);
    if (print) print_row(set[i], score, level.size());
    // A song without kicks adds only its beat rate. Carried on to the lines below, it would count
    // as 0 hits out of max(1, 0) and pull the worst hit share down to 0 %.
    if (set[i].kicks.empty()) {
      sum.no_kick_per_minute = std::max(sum.no_kick_per_minute, score.beats / (static_cast<double>(level.size()) / kFps / 60));
      continue;
    }
    sum.worst_hit = std::min(sum.worst_hit, 100.0 * score.hits / std::max(1, score.kicks));
    sum.worst_spurious = std::max(sum.worst_spurious, 100.0 * score.spurious / std::max(1, score.beats));
    sum.worst_lag = std::max(sum.worst_lag, score.median_lag_ms);
  }
  return sum;
}

}  // namespace

// Returns 1 for an empty song set; missed targets show in the printed rows and leave the exit code
// at 0.
int main() {
  const auto set = songs();
  if (set.empty()) {
    std::fprintf(stderr, "no songs in %s\n", KESTRAVA_SONG_SET);
    return 1;
  }
  std::printf("beat song set, %zu songs, multiplier %g, %g frames a second\n", set.size(),
              static_cast<double>(kMultiplier), kFps);

  std::printf("\nthe plain level at bias %g, by where the window ends:\n", static_cast<double>(kBias));
  // Margins are in seconds, and -1 is a marker for no lead at all, not a margin. The sampler's row
  // is labelled by exact equality with kOnsetMargin, so a new value of that constant needs an
  // entry here to be labelled.
  for (double margin : {-1.0, 0.0, 0.004, 0.008}) {
    if (margin < 0)
      std::printf("\n the newest mixed samples (no lead):\n");
    else
      std::printf("\n %.0f ms past the next frame's display interval%s:\n", margin * 1000,
                  margin == beat::kOnsetMargin ? " (the sampler's)" : "");
    for (const Song& song : set) {
      const double lead = margin < 0 ? 0 : beat::level_window_lead(1 / kFps, margin);
      const auto trace = audio::trace_band_zero(song.wav, {30, 1}, {}, {}, lead);
      // scan_beats is given the multiplier along with the bias, so it takes the raw band 0;
      // level_of, by contrast, multiplies before beats_of runs.
      const auto scan = app::scan_beats(trace.band_zero, {kMultiplier, kBias, 0.005f, kFps});
      print_row(song, app::score_kicks(scan.beat, song.kicks, kFps), scan.level.size());
    }
  }

  // Each song is read once, at the default margin, and its readings serve every method and bias
  // below. They are appended in the order of `set`, which summarize relies on. A new collector for
  // each song keeps one song's readings out of the next.
  std::vector<std::vector<beat::LevelReading>> traces;
  for (const Song& song : set) {
    beat::LevelReadings readings;
    audio::trace_band_zero(song.wav, {30, 1}, {}, {}, beat::level_window_lead(1 / kFps),
                           [&](std::span<const float> bands) { readings.add(bands); });
    traces.push_back(std::move(readings.readings));
  }
  // The level methods before the attack and the decay were asked for.
  auto with = [](float floor_rise, float peak_fall, float share, bool rise = true, bool scale = true, float release = 0.05f) {
    // A default-constructed settings object is what the table lists as the sampler's, so the
    // attack, decay and hold are set outright here; left alone, these rows would take on whatever
    // the defaults hold.
    beat::AdaptiveLevelSettings a;
    a.attack_share = 0;
    a.decay_share = 1;
    a.hold_frames = 0;
    a.release_seconds = release;
    a.floor_rise_seconds = floor_rise;
    a.peak_fall_seconds = peak_fall;
    a.minimum_share = share;
    a.rise = rise;
    a.scale_to_peak = scale;
    return a;
  };
  const beat::AdaptiveLevelSettings chosen;
  // Floor, peak and minimum settings stay at the defaults, so these rows shift when the defaults
  // do, unlike those built by `with`. An attack share of 0 or a decay share of 1 is how the table
  // leaves that condition out.
  auto gated = [](float attack, float decay, int hold = 0, float release = 0.05f) {
    beat::AdaptiveLevelSettings a;
    a.release_seconds = release;
    a.attack_share = attack;
    a.decay_share = decay;
    a.hold_frames = hold;
    return a;
  };
  // The labels are written by hand and not derived from the arguments, so edit both together. One
  // that begins "the same" refers to rows above it, which makes the order of the rows part of
  // their meaning.
  const Variant variants[] = {
      {"plain level (band 0)", false, {}},
      {"band 0 over its peak (3 s)", true, with(0.25f, 3, 0, false)},
      {"rise over the minimum (0.25 s), unscaled", true, with(0.25f, 3, 1, true, false)},
      {"rise over the minimum (0.25 s) over its peak (3 s)", true, with(0.25f, 3, 0)},
      {"rise over the minimum (0.25 s) over its peak (3 s) or the minimum", true, with(0.25f, 3, 1)},
      {"rise over the minimum (0.1 s) over its peak (3 s) or the minimum", true, with(0.1f, 3, 1)},
      {"rise over the minimum (0.05 s) over its peak (3 s) or the minimum", true, with(0.05f, 3, 1)},
      {"rise over the minimum (0.1 s) over its peak (3 s) or twice the minimum", true, with(0.1f, 3, 2)},
      {"rise over the minimum (0.03 s) over its peak (1.5 s) or twice the minimum", true, with(0.03f, 1.5f, 2)},
      {"rise over the minimum (0.03 s) over its peak (6 s) or twice the minimum", true, with(0.03f, 6, 2)},
      {"rise over the minimum (0.03 s) over its peak (3 s) or twice the minimum", true, with(0.03f, 3, 2)},
      {"the same without its 50 ms release", true, with(0.03f, 3, 2, true, true, 0)},
      // Against the side-chained pad's chord wobble (8.5 % of its beats on no kick with the one above).
      {"the same with three times the minimum", true, with(0.03f, 3, 3)},
      {"the same with four times the minimum", true, with(0.03f, 3, 4)},
      {"the same with a minimum rising in 20 ms", true, with(0.02f, 3, 2)},
      {"the same with a minimum rising in 50 ms", true, with(0.05f, 3, 2)},
      {"the same with an 80 ms release", true, with(0.03f, 3, 2, true, true, 0.08f)},
      {"the same with a 30 ms release", true, with(0.03f, 3, 2, true, true, 0.03f)},
      // An attack in the upper bands, a decay seen ahead, and both (the sampler's).
      {"the same, counted as far as the upper bands rose (5 % of the minimum)", true, gated(0.05f, 1)},
      {"the same, counted as far as the upper bands rose (3 % of the minimum)", true, gated(0.03f, 1)},
      {"the same, counted as far as the upper bands rose (8 % of the minimum)", true, gated(0.08f, 1)},
      {"the same, counted as far as band 0 falls to 90 % in 3 frames", true, gated(0, 0.9f)},
      {"the same, counted as far as both (5 %, 85 %)", true, gated(0.05f, 0.85f)},
      {"the same, counted as far as both (5 %, 95 %)", true, gated(0.05f, 0.95f)},
      {"the same, counted as far as both (5 %, 90 %)", true, gated(0.05f, 0.9f)},
      {"the same, held a frame", true, gated(0.05f, 0.9f, 1)},
      {"the same, held a frame, the upper bands rising by 6 %", true, gated(0.06f, 0.9f, 1)},
      {"the same, held a frame, the upper bands rising by 8 %", true, gated(0.08f, 0.9f, 1)},
      {"the same, held a frame, the upper bands rising by 10 %", true, gated(0.1f, 0.9f, 1)},
      {"the same, held a frame, 5 %, 85 %", true, gated(0.05f, 0.85f, 1)},
      {"the same, held a frame, 8 %, 85 %", true, gated(0.08f, 0.85f, 1)},
      {"the same, held a frame, a 40 ms release", true, gated(0.05f, 0.9f, 1, 0.04f)},
      {"the same, held a frame, a 30 ms release", true, gated(0.05f, 0.9f, 1, 0.03f)},
      {"the sampler's: both (5 %, 90 %), an 80 ms release", true, chosen},
  };
  std::printf("\nlevel methods by bias (worst song): hits within a frame, beats on no kick, median lag; the no-kick song's beats a minute\n");
  for (const Variant& v : variants) {
    std::printf("\n %s\n", v.name);
    // The level itself does not depend on the bias, so the lines under one method differ only in
    // where the threshold cuts the same curve.
    for (float bias : {4.0f, 6.0f, 8.0f, 9.0f, 10.0f, 12.0f, 14.0f, 16.0f, 20.0f, 24.0f}) {
      const Summary s = summarize(set, traces, v, bias, false);
      std::printf("  bias %4.0f: %5.1f %% hits, %5.1f %% spurious, lag %+4.0f ms, no kick %5.1f a minute%s\n",
                  static_cast<double>(bias), s.worst_hit, s.worst_spurious, s.worst_lag, s.no_kick_per_minute,
                  s.ok() ? "  all targets" : "");
    }
  }
  std::printf("\nthe sample themes' settings: adaptive level, multiplier %g, bias %g\n", static_cast<double>(kMultiplier),
              static_cast<double>(kAdaptiveBias));
  // Called for the rows it prints; the summary it returns is not used.
  summarize(set, traces, {"adaptive", true, chosen}, kAdaptiveBias, true);
  // What reading a frame's level costs: the newest samples against the window read ahead.
  const auto clip = audio::load_clip(audio::AudioOrigin::file(set.front().wav.string()), {});
  audio::Mixer mixer;
  const auto source = mixer.create_source();
  mixer.set_clip(source, clip);
  mixer.play(source);
  // One frame of stereo output, 1600 samples for each of two channels. It is mixed once so that
  // there is a newest mixed sample for the offsets below to count from; the buffer's contents are
  // not read.
  std::vector<float> out(1600 * 2);
  mixer.mix(out.data(), 1600, true);
  // output_spectrum_at gets a pointer without a length, so this size has to cover what it writes.
  std::vector<float> bands(128);
  // The lead is in seconds and the mixer's offset in samples, hence the 48000; a lead of 4 ms, for
  // example, would be 192 samples.
  const auto lead = static_cast<std::int64_t>(std::llround(beat::level_window_lead(1 / kFps) * 48000));
  for (std::int64_t offset : {std::int64_t{0}, lead}) {
    // The fastest of several runs: other work on the machine only ever adds time.
    constexpr int kReads = 20000, kRuns = 7;
    double us = 1e9;
    for (int run = 0; run < kRuns; ++run) {
      const auto start = std::chrono::steady_clock::now();
      // Nothing is mixed between reads, so each one covers the same window. Dividing one clock
      // interval by 20000 reads makes the cost of the clock calls negligible.
      for (int i = 0; i < kReads; ++i) mixer.output_spectrum_at(bands.data(), offset, true);
      us = std::min(us, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kReads);
    }
    std::printf("\nlevel reading, window ending %lld samples past the newest mixed: %.2f us a frame", static_cast<long long>(offset), us);
  }
  {
    // The adaptive level as the sampler takes it each frame: the reading ahead, its upper bands' rise, the level.
    constexpr int kReads = 20000, kRuns = 7;
    // Both terms are in samples: each look-ahead frame adds 1600, so two of them would put the
    // window's end 3200 samples past the lead.
    const auto ahead = lead + beat::kLookaheadFrames * 1600;
    double us = 1e9;
    // Both states live across all reads and runs, as they would from frame to frame, so only the
    // very first read starts from an empty history.
    beat::AdaptiveLevelState state;
    beat::UpperFluxState flux;
    // Printed below so that the loop's result is used; otherwise an optimizer could drop part of
    // the work being timed.
    float last = 0;
    for (int run = 0; run < kRuns; ++run) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kReads; ++i) {
        mixer.output_spectrum_at(bands.data(), ahead, true);
        // The spectrum has to be in `bands` first: read_level takes its reading from it and
        // updates `flux`, and that reading then advances `state` by one frame's time.
        last = beat::adaptive_level(state, beat::read_level(flux, bands), static_cast<float>(1 / kFps));
      }
      us = std::min(us, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kReads);
    }
    std::printf("\nthe adaptive level with its reading ahead: %.2f us a frame (last level %g)", us, static_cast<double>(last));
  }
  // The timing lines begin with a line break and do not end with one, so this closes the last of
  // them.
  std::printf("\n");
  return 0;
}
