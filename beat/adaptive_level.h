#pragma once
// The adaptive level (the sampler's `adaptiveLevel`, docs/audio-level.md): band 0 read as its rise
// over its own recent minimum, in units of that rise's recent peak. A sustained bass note lifts the
// minimum with it and so reads near 0 after a few frames; a kick rises far above it. Dividing by
// the recent peak makes a quiet intro pulse like a loud drop. The divisor is never less than the
// minimum itself (so the wobble of a held bass note stays small) nor than a floor (so silence and
// hiss stay near 0 instead of being blown up to full scale). The level falls back over a few
// frames, as band 0 does after a kick, so a kick's two crossings stay frames apart.
//
// Two things tell a kick from a low sound that merely swells: its attack spills into the bands
// above the bass, and it dies away within a few frames. So a rise over a held low sound counts
// only as far as the bands from 375 Hz to 6 kHz rose with it, and a rise counts only as far as
// band 0 has fallen again three frames later. The second needs the future: the level is fed the
// reading of the window three frames past the one it reports on (the window always lies ahead of
// what is heard, docs/audio-level.md, so the sampler reads that much further ahead).
//
//   AdaptiveLevelState s;          // per frame, `ahead` read kLookaheadFrames frames later:
//   level = adaptive_level(s, read_level(flux, bands_ahead), frame_seconds) * specturmMultipler;
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace kestrava::beat {

// How many frames past the frame it reports on the adaptive level reads.
inline constexpr int kLookaheadFrames = 3;

// The bands whose rise shows an attack: 375 Hz to 6 kHz at 48 kHz, above the bass and a snare's body.
inline constexpr std::size_t kUpperFirstBand = 2;
inline constexpr std::size_t kUpperEndBand = 32;

// What the adaptive level takes from one spectrum.
struct LevelReading {
  float band_zero = 0;   // >= 0
  float upper_flux = 0;  // the sum of the rises of the upper bands since the previous reading
};

struct UpperFluxState {
  std::array<float, kUpperEndBand - kUpperFirstBand> previous{};
  bool primed = false;
};

// One spectrum (bands missing or not finite read as 0) taken after the previous one fed to `s`.
LevelReading read_level(UpperFluxState& s, std::span<const float> bands);

struct AdaptiveLevelSettings {
  float floor_rise_seconds = 0.03f;  // time constant of the minimum's climb toward a held level
  float peak_fall_seconds = 3.0f;    // time constant of the peak's decay toward quieter passages
  float peak_floor = 0.02f;          // band 0 reading below which a rise is not scaled up
  float minimum_share = 2.0f;        // a rise counts against at least this share of the minimum
  float initial_peak = 0.5f;         // the peak at the start: band 0 of a full kick (docs/audio-level.md)
  float release_seconds = 0.08f;     // time constant of the level's fall after a kick
  bool rise = true;                  // false: band 0 itself (scaled by its peak)
  bool scale_to_peak = true;         // false: the rise itself, unscaled
  // A rise over a held low sound counts fully when the upper bands rose, over this frame and the
  // one before, by this share of the held level (the minimum); less in proportion. 0: not asked.
  float attack_share = 0.05f;
  // A rise counts fully when band 0, kLookaheadFrames later, has fallen to this share of its reading
  // or below, and not at all when it holds; in proportion between. 1 or more: not asked.
  float decay_share = 0.9f;
  // Frames a risen level holds before it falls back: a synchronizer that beats on two frames in a
  // row restarts its routine and shows the kick a frame late.
  int hold_frames = 0;
};

struct AdaptiveLevelState {
  float minimum = 0;   // band 0's recent minimum: follows a fall at once, a rise slowly
  float peak = 0;      // the recent peak of the rise: follows a rise at once, a fall slowly
  float held = 0;      // the last level, falling at the release rate
  int held_for = 0;    // frames since `held` last rose
  bool primed = false; // the first reading sets the minimum and the peak
  // The readings of the frame before the reported one, the reported one and the frames ahead of
  // it, oldest first; `readings` of them filled so far.
  std::array<LevelReading, kLookaheadFrames + 2> window{};
  int readings = 0;
};

// One frame: `ahead` is the reading kLookaheadFrames frames after the frame reported on, and
// `frame_seconds` the frame's unscaled step. Returns that frame's rise in units of its recent peak
// (1 at the loudest kick of the last few seconds, never negative); 0 until kLookaheadFrames + 1
// readings came, as they stand for frames before the first.
float adaptive_level(AdaptiveLevelState& s, LevelReading ahead, float frame_seconds,
                     const AdaptiveLevelSettings& settings = {});

// The readings of consecutive spectra of a song read whole, for adaptive_levels.
struct LevelReadings {
  UpperFluxState flux;
  std::vector<LevelReading> readings;
  void add(std::span<const float> bands) { readings.push_back(read_level(flux, bands)); }
};

// The level of every frame of a song read whole, as the sampler reads it frame by frame: frame n
// gets readings[n], and past the song's end the window reads silence.
std::vector<float> adaptive_levels(std::span<const LevelReading> readings, float frame_seconds,
                                   const AdaptiveLevelSettings& settings = {});

}  // namespace kestrava::beat
