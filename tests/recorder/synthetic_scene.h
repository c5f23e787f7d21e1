#pragma once
// A tiny scene to record: a yellow square sliding right over dark blue, and a 440 Hz tone.
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrava::recorder::testing {

inline constexpr std::uint8_t kBackground[3] = {20, 40, 120};
inline constexpr std::uint8_t kSquare[3] = {250, 220, 30};
inline constexpr int kSquareSide = 160;
inline constexpr int kSquareTop = 400;
inline int square_left(int frame) { return 20 + 10 * frame; }

inline void draw_scene(std::vector<std::uint8_t>& rgba, int width, int height, int frame) {
  rgba.resize(static_cast<std::size_t>(width) * height * 4);
  const int left = square_left(frame);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool in_square = x >= left && x < left + kSquareSide && y >= kSquareTop && y < kSquareTop + kSquareSide;
      const std::uint8_t* c = in_square ? kSquare : kBackground;
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  }
}

// One video frame's worth of a 440 Hz tone at amplitude 0.5, interleaved.
inline std::vector<float> tone_block(int frame, int sample_rate, int channels, int fps) {
  const int n = sample_rate / fps;
  std::vector<float> out(static_cast<std::size_t>(n) * channels);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(frame * n + i) / sample_rate;
    const float v = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * t));
    for (int c = 0; c < channels; ++c) out[static_cast<std::size_t>(i) * channels + c] = v;
  }
  return out;
}

}  // namespace kestrava::recorder::testing
