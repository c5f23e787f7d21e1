#pragma once
// The slideshow's clip timing: how long a theme runs with the user's photos, from the lengths of its
// animation clips and the display time of each photo slot.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

struct ClipTimingInput {
  // One entry per clip of `anim`; none where the clip is missing.
  std::vector<std::optional<float>> clip_lengths;
  // Clips count towards the sum only while the theme's animator and its controller are there.
  bool animator_ready = true;
  std::vector<float> imgLength;  // display time per slot position
  int photo_count = 0;           // P: entries of the theme photo list now
  int slot_count = 0;            // S: length of the slot array
  bool isImageSelect = false;
  float TotalTime = 0;  // the running total before this timing
  int initilizeIndex = 0;
};

struct ClipTimingResult {
  float TotalTime = 0;
  int initilizeIndex = 0;
  float minutes = 0;
  float seconds = 0;
  std::string display;  // "{0:00}:{1:00}"
};

struct ClipTimingSinks {
  std::function<void(const std::string&)> log;     // the engine log
  std::function<void(const std::string&)> report;  // the error sink
};

// Up to the display text; the caller then reports "Time : ", stores the result in the theme state
// and logs "Final time = ", in that order.
ClipTimingResult compute_clip_timing(const ClipTimingInput& in, const ClipTimingSinks& out);

// "{0:00}": rounded to the nearest whole number, halves away from zero, at least two digits.
std::string two_digit_text(float value);

}  // namespace kestrava
