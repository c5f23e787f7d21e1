// The beat song set (10 s a song) in the preview: a host session at 30 frames a second loads the
// sample text theme with each song into the scene "Preview" and reads the level its synchronizers
// read (`AudioSpectrum.spectrumValue`) and the song's position every frame, as a host would. One
// synchronizer's detection at the theme's threshold is run on that level column and scored against
// the kicks (app/beat_score.h). Targets as for the exported video: on every song with kicks at
// least 95 % of the kicks within a frame, a median lag of at most a frame, under 5 % of the beats on
// no kick; on the song with no kick, fewer than 10 beats a minute.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/beat_scan.h"
#include "app/beat_score.h"
#include "app/core_classes.h"
#include "engine/host_driver/host_session.h"
#include "bench/beat/song_set_files.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava;
using Line = host_driver::HostSession::Line;

constexpr double kFps = 30;
constexpr float kBias = 9;  // the sample themes' synchronizers
constexpr int kSongFrames = 300;

Line must(host_driver::HostSession& session, const Line& command) {
  Line reply = session.handle(command);
  if (!reply.value("ok", false)) throw std::runtime_error(command.dump() + ": " + reply.dump());
  return reply;
}

double number(const Line& reply) {
  const Line v = reply.value("value", Line());
  return v.is_number() ? v.get<double>() : std::nan("");
}

// The level of each frame of the song, by the song's frame: after frame n of the song the song
// has played n + 1 frames of samples.
std::vector<float> preview_levels(const fs::path& theme, const fs::path& song) {
  host_driver::HostOptions options;
  options.fps = kFps;
  options.scenes_dir = fs::path(KESTRAVA_SOURCE_DIR) / "scenes";
  options.class_registrations = app::core_class_registrations();
  host_driver::HostSession session(options, [](const Line&) {});
  must(session, {{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 900}});
  must(session, {{"cmd", "frames"}, {"count", 1}});
  const Line description = {{"bundlePath", theme.string()}, {"prefabName", "TextTheme"}, {"imagesPath", ""},
                            {"musicPath", song.string()}};
  must(session, {{"cmd", "message"}, {"object", "ThemeController"}, {"op", "LoadDownloadTheme"}, {"arg", description.dump()}});
  std::vector<float> level(kSongFrames, std::nanf(""));
  double last = -1;
  // The song starts within a few frames of the theme's load; a minute of frames bounds the wait.
  for (int frame = 0; frame < 60 * 30 + kSongFrames; ++frame) {
    must(session, {{"cmd", "frames"}, {"count", 1}});
    const double time = number(must(session, {{"cmd", "get"}, {"object", "MusicManager"}, {"component", "AudioSource"}, {"field", "time"}}));
    if (!(time > 0)) continue;
    if (time < last) break;  // the preview started the song over
    last = time;
    const long n = std::lround(std::clamp(time * kFps, 0.0, 1e6)) - 1;
    if (n >= kSongFrames) break;
    level[static_cast<std::size_t>(n)] = static_cast<float>(number(must(session, {{"cmd", "get"}, {"class", "AudioSpectrum"}, {"field", "spectrumValue"}})));
  }
  return level;
}

}  // namespace

int main() {
  const std::vector<fs::path> songs = kestrava::bench::song_set_wavs(KESTRAVA_VIDEO_SONG_SET);
  if (songs.empty()) {
    std::fprintf(stderr, "no songs in %s\n", KESTRAVA_VIDEO_SONG_SET);
    return 1;
  }
  const fs::path theme = fs::path(KESTRAVA_THEMES_DIR) / "text.pkg";
  std::printf("beat song set in the preview: a host session at 30 frames a second, the sample text theme, the level\n"
              "column (AudioSpectrum.spectrumValue) read each frame, threshold %g (target: >= 95 %% of kicks within a frame,\n"
              "median lag <= %.0f ms, < 5 %% of beats on no kick; no kick: < 10 beats a minute)\n",
              static_cast<double>(kBias), 1000 / kFps);
  bool all_ok = true;
  for (const fs::path& wav : songs) {
    const std::string name = wav.stem().string();
    std::vector<float> level;
    try {
      level = preview_levels(theme, wav);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
      return 1;
    }
    // The preview starts the theme over as the song ends: its last frames may be cut short.
    const auto seen = std::find_if(level.begin(), level.end(), [](float v) { return std::isnan(v); }) - level.begin();
    if (seen < kSongFrames * 9 / 10) {
      std::fprintf(stderr, "%s: the preview showed only %ld of the song's %d frames with a level\n", name.c_str(),
                   static_cast<long>(seen), kSongFrames);
      return 1;
    }
    level.resize(static_cast<std::size_t>(seen));
    const auto beat = app::beats_of(level, kBias, 0.005f, kFps);
    auto kicks = app::read_kick_times(fs::path(wav).replace_extension(".kicks").string());
    // Kicks in the frames the preview did not show are not scored.
    std::erase_if(kicks, [&](double t) { return t * kFps >= static_cast<double>(level.size()) - 1; });
    const app::KickScore s = app::score_kicks(beat, kicks, kFps);
    const double minutes = static_cast<double>(level.size()) / kFps / 60;
    if (kicks.empty()) {
      const bool ok = s.beats / minutes < 10;
      all_ok = all_ok && ok;
      std::printf("  %-18s no kicks: %d beats, %.1f a minute (target < 10) %s\n", name.c_str(), s.beats, s.beats / minutes,
                  ok ? "ok" : "MISSES THE TARGET");
      continue;
    }
    const double hit = 100.0 * s.hits / std::max(1, s.kicks);
    const double spurious = 100.0 * s.spurious / std::max(1, s.beats);
    const bool ok = hit >= 95 && spurious < 5 && s.median_lag_ms <= 1000 / kFps;
    all_ok = all_ok && ok;
    std::printf("  %-18s %3d kicks in %3zu frames: %5.1f %% within a frame (%d early, %d on time, %d late), %d of %d beats on no kick "
                "(%.1f %%), median lag %+.0f ms %s\n",
                name.c_str(), s.kicks, level.size(), hit, s.early, s.on_time, s.late, s.spurious, s.beats, spurious, s.median_lag_ms,
                ok ? "ok" : "MISSES THE TARGET");
  }
  std::printf("%s\n", all_ok ? "every song meets its targets" : "some songs miss their targets");
  return 0;
}
