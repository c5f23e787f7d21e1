#include "beat/adaptive_level.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrava::beat {

namespace {
float finite_or_zero(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }
}  // namespace

LevelReading read_level(UpperFluxState& s, std::span<const float> bands) {
  LevelReading r;
  r.band_zero = bands.empty() ? 0.0f : finite_or_zero(bands[0]);
  // Every frame: one pass, no calls; a band that is no number or infinite reads 0.
  float flux = 0;
  const std::size_t end = std::min(bands.size(), kUpperEndBand);
  for (std::size_t k = kUpperFirstBand; k < kUpperEndBand; ++k) {
    float b = k < end ? bands[k] : 0.0f;
    b = b >= 0 && b <= std::numeric_limits<float>::max() ? b : 0.0f;
    float& before = s.previous[k - kUpperFirstBand];
    flux += std::max(b - before, 0.0f);
    before = b;
  }
  r.upper_flux = s.primed ? flux : 0.0f;
  s.primed = true;
  return r;
}

float adaptive_level(AdaptiveLevelState& s, LevelReading ahead, float frame_seconds, const AdaptiveLevelSettings& settings) {
  ahead.band_zero = finite_or_zero(ahead.band_zero);
  ahead.upper_flux = finite_or_zero(ahead.upper_flux);
  constexpr int kSlots = kLookaheadFrames + 2;
  if (s.readings < kSlots) {
    s.window[static_cast<std::size_t>(s.readings++)] = ahead;
  } else {
    std::move(s.window.begin() + 1, s.window.end(), s.window.begin());
    s.window.back() = ahead;
  }
  // The frame reported on, the one before it (nothing before the first) and the one ahead.
  if (s.readings < kLookaheadFrames + 1) return 0;
  const bool full = s.readings == kSlots;
  const LevelReading now = s.window[full ? 1 : 0];
  const float flux_before = full ? s.window[0].upper_flux : 0.0f;
  const float later = s.window[static_cast<std::size_t>(full ? kSlots - 1 : kSlots - 2)].band_zero;

  const float b = now.band_zero;
  const float dt = std::isfinite(frame_seconds) ? std::clamp(frame_seconds, 0.0f, 1.0f) : 0.0f;
  if (!s.primed) {
    // Until the song has shown its own kicks the scale is a full kick's: the first kick's sliver of
    // a song (or the tail of one playing when the sampler starts) does not pass for a peak. A quiet
    // song's peak falls to its own within about a second.
    s.minimum = b;
    s.peak = std::max(b, settings.initial_peak);
    s.primed = true;
  }
  // The rise is measured against the minimum before this frame: a kick reads fully in its first frame.
  float value = b;
  const float before = s.minimum;
  if (settings.rise) {
    value = std::max(b - s.minimum, 0.0f);
    if (b < s.minimum)
      s.minimum = b;
    else
      s.minimum += (b - s.minimum) * (1 - std::exp(-dt / std::max(settings.floor_rise_seconds, 1e-3f)));
  }
  if (value > 0) {
    float counts = 1;
    // A kick's attack lands in this frame's window or, when it starts at the window's very end, in
    // the one before; a swell of a held low sound moves the upper bands hardly at all.
    if (settings.rise && settings.attack_share > 0 && before > 1e-9f)
      counts = std::min(1.0f, (now.upper_flux + flux_before) / (settings.attack_share * before));
    if (settings.decay_share < 1 && b > 0) {
      const float kept = later / b;
      counts *= std::clamp((1 - kept) / (1 - settings.decay_share), 0.0f, 1.0f);
    }
    value *= counts;
  }
  if (!settings.scale_to_peak) return value;
  s.peak = std::max(value, s.peak * std::exp(-dt / std::max(settings.peak_fall_seconds, 1e-3f)));
  const float held = settings.rise ? before * settings.minimum_share : 0.0f;
  const float level = value / std::max({s.peak, held, settings.peak_floor});
  const float release = settings.release_seconds > 0 ? std::exp(-dt / settings.release_seconds) : 0.0f;
  if (level >= s.held) {
    s.held = level;
    s.held_for = 0;
  } else if (++s.held_for > settings.hold_frames) {
    s.held = std::max(level, s.held * release);
  }
  return s.held;
}

std::vector<float> adaptive_levels(std::span<const LevelReading> readings, float frame_seconds,
                                   const AdaptiveLevelSettings& settings) {
  std::vector<float> level;
  level.reserve(readings.size());
  AdaptiveLevelState s;
  for (std::size_t f = 0; f < readings.size() + kLookaheadFrames; ++f) {
    const float v = adaptive_level(s, f < readings.size() ? readings[f] : LevelReading{}, frame_seconds, settings);
    if (f >= static_cast<std::size_t>(kLookaheadFrames)) level.push_back(v);
  }
  return level;
}

}  // namespace kestrava::beat
