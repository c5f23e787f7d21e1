#pragma once
// The machine's sound output (SDL2), pulling from a mixer on SDL's audio thread in live runs.
#include <memory>
#include <string>

#include "engine/archive/result.h"
#include "engine/audio/mixer.h"

namespace kestrava::audio {

class SoundDevice {
 public:
  // The default output device playing `mixer`, or why the machine has none (a normal case on servers
  // and in tests, not an error).
  static archive::Result<std::unique_ptr<SoundDevice>> open(Mixer& mixer);
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  int buffer_frames() const { return buffer_frames_; }
  std::string driver() const { return driver_; }

 private:
  SoundDevice() = default;
  static void callback(void* self, unsigned char* stream, int len);

  Mixer* mixer_ = nullptr;
  unsigned device_ = 0;
  int buffer_frames_ = 0;
  int channels_ = 0;
  std::string driver_;
};

}  // namespace kestrava::audio
