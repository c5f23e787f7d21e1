#pragma once
// Sound files made for the tests with the ffmpeg command (a temp folder per test run), and
// generated clips in the mixer's format.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/clip_data.h"

namespace kestrava::audio::test {

// The run's fixture folder (created on first use, removed at exit).
const std::filesystem::path& fixture_dir();

// Encodes a sine of `frequency` Hz, `seconds` long, at `rate` with `channels`, through the ffmpeg
// arguments `codec_args` into fixture_dir()/name; returns the path. Fails the test on error.
std::filesystem::path make_tone_file(const std::string& name, const std::string& codec_args, double frequency = 440,
                                     double seconds = 2, int rate = 44100, int channels = 2);

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

// A clip of `frames` frames whose every channel holds f(frame index).
template <class F>
ClipDataRef generated_clip(std::int64_t frames, F f, OutputFormat format = {}) {
  std::vector<float> s(static_cast<std::size_t>(frames) * static_cast<std::size_t>(format.channels));
  for (std::int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < format.channels; ++c) s[static_cast<std::size_t>(i * format.channels + c)] = f(i);
  return make_clip(std::move(s), format);
}

inline ClipDataRef sine_clip(double frequency, double seconds, float amplitude = 1.0f, OutputFormat format = {}) {
  const auto frames = static_cast<std::int64_t>(seconds * format.rate);
  return generated_clip(
      frames, [&](std::int64_t i) {
        return amplitude * static_cast<float>(std::sin(2 * M_PI * frequency * static_cast<double>(i) / format.rate));
      },
      format);
}

// Dominant frequency of channel 0 from its rising zero crossings.
double zero_crossing_frequency(const std::vector<float>& interleaved, int channels, int rate);
double rms(const std::vector<float>& interleaved, int channels, std::size_t first_frame, std::size_t frames);

}  // namespace kestrava::audio::test
