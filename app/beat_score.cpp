/*
 * Measures how well raised beats line up with known kicks, in the frames a viewer sees.
 * score_kicks passes over the data twice: from each kick to a nearby beat, for hits and lag, then
 * from each beat to the kick around it, for spurious beats. Both passes treat a beat in frame f as
 * a change in f + 1. read_kick_times supplies the kicks from a text file.
 */
#include "app/beat_score.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "engine/files/regular_file.h"

namespace kestrava::app {

namespace {
constexpr double kKickSoundSeconds = 0.25;

// The small addend keeps a time on a frame boundary in its own frame: 0.29 s at 100 fps multiplies
// to 28.999999999999996 and must give 29.
long frame_of(double t, double fps) {
  const double f = std::floor(t * fps + 1e-6);
  return static_cast<long>(std::clamp(f, -1e9, 1e9));
}
}  // namespace

KickScore score_kicks(const std::vector<std::uint8_t>& beat, std::vector<double> kicks, double fps) {
  std::sort(kicks.begin(), kicks.end());
  KickScore s;
  s.kicks = static_cast<int>(kicks.size());
  const auto frames = static_cast<long>(beat.size());
  auto beat_at = [&](long f) { return f >= 0 && f < frames && beat[static_cast<std::size_t>(f)]; };
  std::vector<double> lags;
  for (double t : kicks) {
    const long shown = frame_of(t, fps);
    // The earliest beat whose change lands in shown - 1 .. shown + 1.
    for (long change = shown - 1; change <= shown + 1; ++change) {
      if (!beat_at(change - 1)) continue;
      ++s.hits;
      (change < shown ? s.early : change == shown ? s.on_time : s.late)++;
      // A kick starts somewhere inside its frame, so an on-time hit has a lag of 0 or below: at 30
      // fps a kick at 1.01 s shown in frame 30 gives -10 ms.
      lags.push_back((static_cast<double>(change) / fps - t) * 1000);
      break;
    }
  }
  if (!lags.empty()) {
    std::sort(lags.begin(), lags.end());
    const std::size_t m = lags.size() / 2;
    s.median_lag_ms = lags.size() % 2 ? lags[m] : (lags[m - 1] + lags[m]) / 2;
  }
  // Beats and kicks both run forward in time, so k only advances. At 30 fps a kick at 1.0 s covers
  // changes 29 to 38.
  std::size_t k = 0;
  for (long f = 0; f < frames; ++f) {
    if (!beat_at(f)) continue;
    ++s.beats;
    const long change = f + 1;
    const double time = static_cast<double>(change) / fps;
    while (k < kicks.size() && kicks[k] + kKickSoundSeconds + 1 / fps < time) ++k;
    const bool inside = k < kicks.size() && change >= frame_of(kicks[k], fps) - 1;
    s.spurious += !inside;
  }
  return s;
}

std::vector<double> read_kick_times(const std::string& path) {
  // A kick list is a few kilobytes; a megabyte holds an hour of kicks at 600 a minute.
  auto read = files::read_text_file(path, 1 << 20);
  if (!read) throw std::runtime_error(path + ": " + read.problem.reason);
  const std::string& text = *read.value;
  std::vector<double> kicks;
  std::size_t line_no = 0, at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++line_no;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    double t = 0;
    const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), t);
    if (ec != std::errc() || ptr != line.data() + line.size() || !std::isfinite(t) || t < 0 || t > 86400)
      throw std::runtime_error(path + ", line " + std::to_string(line_no) + ": \"" + std::string(line) +
                               "\" is not a time in seconds (0 to 86400)");
    kicks.push_back(t);
  }
  return kicks;
}

}  // namespace kestrava::app
