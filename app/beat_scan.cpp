#include "app/beat_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "beat/beat_detection.h"

namespace kestrava::app {

namespace {

float frame_time_of(double fps) { return static_cast<float>(1.0 / fps); }

// Readings are taken at 0, 1/fps, ... (frames - 1)/fps: that span is the song's time.
double span_seconds(std::size_t frames, double fps) { return frames > 1 ? static_cast<double>(frames - 1) / fps : 0.0; }

double per_minute(int beats, std::size_t frames, double fps) {
  const double seconds = span_seconds(frames, fps);
  return seconds > 0 ? beats * 60.0 / seconds : 0.0;
}

// Three significant digits, so a suggested bias reads as typed.
float round_to_three_digits(float v) {
  if (!(v > 0) || !std::isfinite(v)) return v;
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(v));
  return std::strtof(text, nullptr);
}

}  // namespace

std::vector<std::uint8_t> beats_of(const std::vector<float>& level, float bias, float time_step, double fps) {
  std::vector<std::uint8_t> beat(level.size(), 0);
  beat::BeatDetectorState state;
  const float frame_time = frame_time_of(fps);
  for (std::size_t f = 0; f < level.size(); ++f) beat[f] = beat::detect_beat(state, level[f], bias, time_step, frame_time);
  return beat;
}

BeatScan scan_beats(const std::vector<float>& band_zero, const BeatScanSettings& settings) {
  BeatScan scan;
  scan.level.reserve(band_zero.size());
  // The sampler's own product, in single precision.
  for (float b : band_zero) scan.level.push_back(b * settings.multiplier);
  scan.beat = beats_of(scan.level, settings.bias, settings.time_step, settings.fps);
  for (std::size_t f = 0; f < scan.beat.size(); ++f) {
    if (!scan.beat[f]) continue;
    ++scan.beats;
    (scan.level[f] > settings.bias ? scan.rising : scan.falling)++;
  }
  return scan;
}

LevelSummary summarize(const BeatScan& scan, double fps) {
  LevelSummary s;
  s.seconds = span_seconds(scan.level.size(), fps);
  s.beats_per_minute = per_minute(scan.beats, scan.level.size(), fps);
  if (scan.level.empty()) return s;
  std::vector<float> sorted = scan.level;
  std::sort(sorted.begin(), sorted.end());
  s.lowest = sorted.front();
  s.highest = sorted.back();
  for (std::size_t i = 0; i < LevelSummary::kPercentiles.size(); ++i) {
    // Nearest rank: the smallest value with at least p % of the frames at or below it.
    const double rank = std::ceil(LevelSummary::kPercentiles[i] / 100.0 * static_cast<double>(sorted.size()));
    const auto index = static_cast<std::size_t>(std::clamp(rank, 1.0, static_cast<double>(sorted.size()))) - 1;
    s.percentile[i] = sorted[index];
  }
  return s;
}

std::optional<BiasSuggestion> suggest_bias(const std::vector<float>& level, double wanted, float time_step, double fps) {
  if (level.size() < 2) return std::nullopt;
  std::vector<float> sorted = level;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.front() == sorted.back()) return std::nullopt;
  // Candidates at 400 evenly spaced ranks of the level: every beat rate the song can give is
  // reached closely enough, at a cost independent of the song's length.
  constexpr int kCandidates = 400;
  std::vector<float> candidates;
  for (int i = 0; i <= kCandidates; ++i) {
    const auto index = static_cast<std::size_t>(static_cast<double>(sorted.size() - 1) * i / kCandidates);
    candidates.push_back(round_to_three_digits(sorted[index]));
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  // Of the biases closest to the wanted rate, the middle one: it has the most room on both sides
  // before the rate changes.
  std::vector<BiasSuggestion> rated;
  double best_miss = 1e300;
  for (float bias : candidates) {
    // Each kick once: its rising crossing (its falling one, frames later, is the same kick).
    const auto beat = beats_of(level, bias, time_step, fps);
    int rising = 0;
    for (std::size_t f = 0; f < beat.size(); ++f) rising += beat[f] && level[f] > bias;
    const double rate = per_minute(rising, level.size(), fps);
    rated.push_back({bias, rate});
    best_miss = std::min(best_miss, std::fabs(rate - wanted));
  }
  std::vector<BiasSuggestion> closest;
  for (const BiasSuggestion& r : rated)
    if (std::fabs(r.beats_per_minute - wanted) == best_miss) closest.push_back(r);
  std::optional<BiasSuggestion> best = closest[closest.size() / 2];
  return best;
}

}  // namespace kestrava::app
