#include "beat/adaptive_level.h"

#include <algorithm>
#include <cmath>

namespace kestrava::beat {

float adaptive_level(AdaptiveLevelState& s, float band_zero, float frame_seconds, const AdaptiveLevelSettings& settings) {
  const float b = std::isfinite(band_zero) ? std::max(band_zero, 0.0f) : 0.0f;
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
  if (!settings.scale_to_peak) return value;
  s.peak = std::max(value, s.peak * std::exp(-dt / std::max(settings.peak_fall_seconds, 1e-3f)));
  const float held = settings.rise ? before * settings.minimum_share : 0.0f;
  const float level = value / std::max({s.peak, held, settings.peak_floor});
  const float release = settings.release_seconds > 0 ? std::exp(-dt / settings.release_seconds) : 0.0f;
  s.held = std::max(level, s.held * release);
  return s.held;
}

}  // namespace kestrava::beat
