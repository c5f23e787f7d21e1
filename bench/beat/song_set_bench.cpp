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
#include <vector>

#include "app/beat_scan.h"
#include "app/beat_score.h"
#include "beat/level_timing.h"
#include "engine/audio/clip_data.h"
#include "engine/audio/level_trace.h"
#include "engine/audio/mixer.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava;

constexpr double kFps = 30;
constexpr float kMultiplier = 40;  // the preview scene's
constexpr float kBias = 10;        // the sample themes' synchronizers

struct Song {
  std::string name;
  fs::path wav;
  std::vector<double> kicks;
};

std::vector<Song> songs() {
  std::vector<Song> list;
  for (const auto& e : fs::directory_iterator(KESTRAVA_SONG_SET))
    if (e.path().extension() == ".wav") {
      Song s{e.path().stem().string(), e.path(), {}};
      s.kicks = app::read_kick_times(fs::path(e.path()).replace_extension(".kicks").string());
      list.push_back(std::move(s));
    }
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
  const double hit = 100.0 * s.hits / std::max(1, s.kicks);
  const double spurious = 100.0 * s.spurious / std::max(1, s.beats);
  const bool ok = hit >= 95 && spurious < 5 && s.median_lag_ms <= 1000 / kFps;
  std::printf("  %-18s %3d kicks: %5.1f %% within a frame (%d early, %d on time, %d late), %5.1f %% of %d beats on no "
              "kick, median lag %+.0f ms %s\n",
              song.name.c_str(), s.kicks, hit, s.early, s.on_time, s.late, spurious, s.beats, s.median_lag_ms,
              ok ? "ok" : "MISSES THE TARGET");
}

}  // namespace

int main() {
  const auto set = songs();
  if (set.empty()) {
    std::fprintf(stderr, "no songs in %s\n", KESTRAVA_SONG_SET);
    return 1;
  }
  std::printf("beat song set, %zu songs, multiplier %g, bias %g, %g frames a second\n", set.size(),
              static_cast<double>(kMultiplier), static_cast<double>(kBias), kFps);
  for (double margin : {-1.0, 0.0, 0.002, 0.004, 0.006, 0.008, 0.010}) {
    if (margin < 0)
      std::printf("\nthe newest mixed samples (the window before the lead):\n");
    else
      std::printf("\nwindow ending %.0f ms past the next frame's display interval%s:\n", margin * 1000,
                  margin == beat::kOnsetMargin ? " (the sampler's)" : "");
    for (const Song& song : set) {
      const double lead = margin < 0 ? 0 : beat::level_window_lead(1 / kFps, margin);
      const auto trace = audio::trace_band_zero(song.wav, {30, 1}, {}, {}, lead);
      const auto scan = app::scan_beats(trace.band_zero, {kMultiplier, kBias, 0.005f, kFps});
      print_row(song, app::score_kicks(scan.beat, song.kicks, kFps), scan.level.size());
    }
  }

  // What reading a frame's level costs: the newest samples against the window read ahead.
  const auto clip = audio::load_clip(audio::AudioOrigin::file(set.front().wav.string()), {});
  audio::Mixer mixer;
  const auto source = mixer.create_source();
  mixer.set_clip(source, clip);
  mixer.play(source);
  std::vector<float> out(1600 * 2);
  mixer.mix(out.data(), 1600, true);
  std::vector<float> bands(128);
  const auto lead = static_cast<std::int64_t>(std::llround(beat::level_window_lead(1 / kFps) * 48000));
  for (std::int64_t offset : {std::int64_t{0}, lead}) {
    constexpr int kReads = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i) mixer.output_spectrum_at(bands.data(), offset, true);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kReads;
    std::printf("\nlevel reading, window ending %lld samples past the newest mixed: %.2f us a frame", static_cast<long long>(offset), us);
  }
  std::printf("\n");
  return 0;
}
