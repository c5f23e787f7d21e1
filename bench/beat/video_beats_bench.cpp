// The beat song set (10 s a song) in exported videos: each song rendered with the sample text theme
// by `kestrava render`, the MP4 decoded by FFmpeg, and the frames where the lens flare (top right,
// driven by `AddInSynchronizeFlare` and nothing else) brightens scored against the kicks the
// generator wrote, as app/beat_score.h scores beats. Targets, on every song with kicks: at least
// 95 % of the kicks change the picture within one frame of the kick's frame, a median lag of at most
// a frame, under 5 % of the changes on no kick; on the song with no kick, fewer than 10 a minute.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/beat_score.h"
#include "bench/beat/song_set_files.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava;

constexpr double kFps = 30;
// The flare's square in the 720 x 1280 picture, read at a quarter of its size.
constexpr int kX = 480, kY = 0, kSide = 240, kRead = 60;
// A beat brightens the flare by about 21 grey levels on average over the square; between beats it
// changes by under 0.1 a frame, and its easing back darkens it.
constexpr double kBrightening = 4;

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The square's mean brightness per decoded frame; empty when FFmpeg could not read the file.
std::vector<double> flare_brightness(const fs::path& video) {
  const std::string command = "ffmpeg -v error -i " + quoted(video.string()) + " -vf crop=" + std::to_string(kSide) + ":" +
                              std::to_string(kSide) + ":" + std::to_string(kX) + ":" + std::to_string(kY) + ",scale=" +
                              std::to_string(kRead) + ":" + std::to_string(kRead) + ",format=gray -f rawvideo -";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::vector<double> means;
  std::vector<unsigned char> frame(kRead * kRead);
  // A 10 s video has 300 frames; the bound keeps a runaway decode from filling memory.
  while (means.size() < 100000 && std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) {
    double sum = 0;
    for (unsigned char v : frame) sum += v;
    means.push_back(sum / static_cast<double>(frame.size()));
  }
  if (::pclose(pipe) != 0) return {};
  return means;
}

}  // namespace

int main() {
  const std::vector<fs::path> songs = kestrava::bench::song_set_wavs(KESTRAVA_VIDEO_SONG_SET);
  if (songs.empty()) {
    std::fprintf(stderr, "no songs in %s\n", KESTRAVA_VIDEO_SONG_SET);
    return 1;
  }
  const fs::path theme = fs::path(KESTRAVA_THEMES_DIR) / "text.pkg";
  const fs::path out_dir = fs::path(KESTRAVA_BENCH_BUILD_DIR) / "videos";
  fs::create_directories(out_dir);
  std::printf("beat song set in exported videos: the sample text theme (adaptive level, bias 9), %zu songs of 10 s,\n"
              "the lens flare's brightening frames decoded from the MP4 (target: >= 95 %% of kicks within a frame,\n"
              "median lag <= %.0f ms, < 5 %% of changes on no kick; no kick: < 10 changes a minute)\n",
              songs.size(), 1000 / kFps);
  bool all_ok = true;
  for (const fs::path& wav : songs) {
    const std::string name = wav.stem().string();
    const fs::path video = out_dir / (name + ".mp4");
    const auto start = std::chrono::steady_clock::now();
    const std::string render = quoted(KESTRAVA_EXE) + " render " + quoted(theme.string()) + " --song " + quoted(wav.string()) +
                               " --name Asha --name Ravi --quiet -y -o " + quoted(video.string()) + " >/dev/null";
    if (std::system(render.c_str()) != 0) {
      std::fprintf(stderr, "%s: kestrava render failed (%s)\n", name.c_str(), render.c_str());
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto brightness = flare_brightness(video);
    if (brightness.size() < 2) {
      std::fprintf(stderr, "%s: no frames decoded from %s\n", name.c_str(), video.string().c_str());
      return 1;
    }
    // A frame that brightens shows a beat raised in the frame before it.
    std::vector<std::uint8_t> beat(brightness.size(), 0);
    for (std::size_t n = 1; n < brightness.size(); ++n) beat[n - 1] = brightness[n] - brightness[n - 1] >= kBrightening;
    const auto kicks = app::read_kick_times(fs::path(wav).replace_extension(".kicks").string());
    const app::KickScore s = app::score_kicks(beat, kicks, kFps);
    const double minutes = static_cast<double>(brightness.size()) / kFps / 60;
    if (kicks.empty()) {
      const bool ok = s.beats / minutes < 10;
      all_ok = all_ok && ok;
      std::printf("  %-18s no kicks: %d changes, %.1f a minute (target < 10) %s  [render %.1f s]\n", name.c_str(), s.beats,
                  s.beats / minutes, ok ? "ok" : "MISSES THE TARGET", seconds);
      continue;
    }
    const double hit = 100.0 * s.hits / std::max(1, s.kicks);
    const double spurious = 100.0 * s.spurious / std::max(1, s.beats);
    const bool ok = hit >= 95 && spurious < 5 && s.median_lag_ms <= 1000 / kFps;
    all_ok = all_ok && ok;
    std::printf("  %-18s %3d kicks: %3d change their frame or the next (%5.1f %% within a frame: %d early, %d on time, "
                "%d late), %d of %d changes on no kick (%.1f %%), median lag %+.0f ms %s  [render %.1f s]\n",
                name.c_str(), s.kicks, s.on_time + s.late, hit, s.early, s.on_time, s.late, s.spurious, s.beats, spurious,
                s.median_lag_ms, ok ? "ok" : "MISSES THE TARGET", seconds);
  }
  std::printf("%s\n", all_ok ? "every song meets its targets" : "some songs miss their targets");
  return 0;
}
