#pragma once
// What `kestrava beats` and the beat benchmark read off a song: the audio level of every frame as
// an export's sampler publishes it, and the beats one synchronizer raises on it.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrava::app {

struct BeatScanSettings {
  float multiplier = 0;      // `specturmMultipler` of the sampler
  float bias = 10;           // the synchronizer's threshold
  float time_step = 0.005f;  // its `timeStep`
  double fps = 30;           // frames a second of the fixed-step run
};

struct BeatScan {
  std::vector<float> level;        // band 0 x multiplier, one a frame
  std::vector<std::uint8_t> beat;  // 1 where the synchronizer raised a beat
  int beats = 0;
  int rising = 0;   // beats on the level going above the bias
  int falling = 0;  // beats on the level coming back to it or below
};

// One synchronizer present from the first frame, reading the level of its own frame.
BeatScan scan_beats(const std::vector<float>& band_zero, const BeatScanSettings& settings);
// The beats alone, for a level already scaled.
std::vector<std::uint8_t> beats_of(const std::vector<float>& level, float bias, float time_step, double fps);

struct LevelSummary {
  double seconds = 0;  // from the first frame's time to the last's
  double beats_per_minute = 0;
  float lowest = 0, highest = 0;
  static constexpr std::array<int, 7> kPercentiles{10, 25, 50, 75, 90, 95, 99};
  std::array<float, 7> percentile{};  // of the level, nearest rank
};
LevelSummary summarize(const BeatScan& scan, double fps);

struct BiasSuggestion {
  float bias = 0;               // rounded to three significant digits
  double beats_per_minute = 0;  // rising crossings a minute that bias gives on this song
};
// The bias whose rate of kicks on this level comes closest to `wanted` a minute, counting each kick
// once (its rising crossing; the falling one that follows raises a second beat of the same kick); of
// several, the middle one. None for a level that never changes.
std::optional<BiasSuggestion> suggest_bias(const std::vector<float>& level, double wanted, float time_step, double fps);

}  // namespace kestrava::app
