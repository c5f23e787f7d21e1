#pragma once
// The adaptive level (the sampler's `adaptiveLevel`, docs/audio-level.md): band 0 read as its rise
// over its own recent minimum, in units of that rise's recent peak. A sustained bass note lifts the
// minimum with it and so reads near 0 after a few frames; a kick rises far above it. Dividing by
// the recent peak makes a quiet intro pulse like a loud drop. The divisor is never less than the
// minimum itself (so the wobble of a held bass note stays small) nor than a floor (so silence and
// hiss stay near 0 instead of being blown up to full scale). The level falls back over a few
// frames, as band 0 does after a kick, so a kick's two crossings stay frames apart.
//
//   AdaptiveLevelState s;
//   level = adaptive_level(s, band_zero, frame_seconds) * specturmMultipler;
namespace kestrava::beat {

struct AdaptiveLevelSettings {
  float floor_rise_seconds = 0.03f;  // time constant of the minimum's climb toward a held level
  float peak_fall_seconds = 3.0f;    // time constant of the peak's decay toward quieter passages
  float peak_floor = 0.02f;          // band 0 reading below which a rise is not scaled up
  float minimum_share = 2.0f;        // a rise counts against at least this share of the minimum
  float initial_peak = 0.5f;         // the peak at the start: band 0 of a full kick (docs/audio-level.md)
  float release_seconds = 0.05f;     // time constant of the level's fall after a kick
  bool rise = true;                  // false: band 0 itself (scaled by its peak)
  bool scale_to_peak = true;         // false: the rise itself, unscaled
};

struct AdaptiveLevelState {
  float minimum = 0;   // band 0's recent minimum: follows a fall at once, a rise slowly
  float peak = 0;      // the recent peak of the rise: follows a rise at once, a fall slowly
  float held = 0;      // the last level, falling at the release rate
  bool primed = false; // the first reading sets the minimum and the peak
};

// One frame: `band_zero` (>= 0) and the frame's unscaled step in seconds. Returns the rise in units of
// its recent peak: 1 at the loudest kick of the last few seconds, never negative.
float adaptive_level(AdaptiveLevelState& s, float band_zero, float frame_seconds,
                     const AdaptiveLevelSettings& settings = {});

}  // namespace kestrava::beat
