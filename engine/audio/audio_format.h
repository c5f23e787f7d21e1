#pragma once
// The mixer's sample format: interleaved 32-bit floats at one rate and channel count.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrava::audio {

struct OutputFormat {
  int rate = 48000;
  int channels = 2;
  friend bool operator==(OutputFormat, OutputFormat) = default;
};

// Anything that went wrong opening or decoding audio; the message names the file and the reason.
class AudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kestrava::audio
