#pragma once
// Which audio a frame's level is read from (docs/audio-level.md, "When a frame hears a kick").
// A beat raised in frame n shows from frame n + 1 on: the beat routine's first step writes its
// start value. Frame n + 1 is on screen from (n + 1) / fps to (n + 2) / fps, so frame n reads the
// window that ends two frames after what is heard now, plus a margin that lets a kick starting at
// the very end of that interval fill enough of the window to cross the bias.
namespace kestrava::beat {

// Seconds past the end of the display interval; chosen on the beat song set (bench/beat).
inline constexpr double kOnsetMargin = 0.004;

// `frame_seconds`: the frame's unscaled step (the audio never follows the time scale).
inline double level_window_lead(double frame_seconds, double margin = kOnsetMargin) {
  return 2 * frame_seconds + margin;
}

}  // namespace kestrava::beat
