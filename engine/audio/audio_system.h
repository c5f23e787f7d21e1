#pragma once
// The process's audio output: one mixer in the output format, fed either by the frame loop's
// audio pass (fixed-step runs: exactly one frame of samples a frame) or by the sound device (live
// runs). Without a device a live run mixes the measured frame time in the audio pass instead.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/frame_sample_clock.h"
#include "engine/audio/mixer.h"
#include "engine/audio/sound_device.h"

namespace kestrava::audio {

class AudioSystem {
 public:
  explicit AudioSystem(OutputFormat format = {});
  ~AudioSystem();

  Mixer& mixer() { return *mixer_; }
  OutputFormat format() const { return mixer_->format(); }

  // Each audio pass mixes one frame of fps_num/fps_den frames a second, sample-exact.
  void use_fixed_step(std::int64_t fps_num = 30, std::int64_t fps_den = 1);
  // The sound device pulls the mix; returns false (and logs why) when there is none, in which case
  // each audio pass mixes the frame's measured duration.
  bool use_live(bool open_device = true);
  bool fixed_step() const { return fixed_step_; }
  std::int64_t fixed_fps_num() const { return fps_num_; }
  std::int64_t fixed_fps_den() const { return fps_den_; }
  bool has_device() const { return device_ != nullptr; }
  // Frames from the newest mixed sample back to the one heard now: the device's buffer (as SDL
  // obtained it) while a sound device pulls the mix; 0 when the audio pass mixes each frame's audio.
  std::int64_t output_latency_frames() const { return device_ ? device_->buffer_frames() : 0; }

  // The frame's audio pass. `unscaled_step` is the frame's real duration in seconds; the time
  // scale never changes audio, and fixed-step runs ignore it.
  void run_audio_pass(double unscaled_step);
  // The samples the last audio pass mixed (empty when the device mixes).
  const std::vector<float>& last_pass_output() const { return pass_output_; }

 private:
  std::unique_ptr<Mixer> mixer_;
  std::unique_ptr<SoundDevice> device_;
  bool fixed_step_ = true;
  std::int64_t fps_num_ = 30, fps_den_ = 1;
  FrameSampleClock frame_clock_;
  ElapsedSampleClock elapsed_clock_;
  std::vector<float> pass_output_;
};

// The process-wide audio system (48 kHz stereo, fixed-step until told otherwise).
AudioSystem& audio_system();
// Replaces it, e.g. with another output format; every source of the old one is gone.
void reset_audio_system(OutputFormat format = {});
// The process-wide system's format; safe from any thread (package decoders run on a worker).
OutputFormat current_output_format();
// False once the process's statics are being destroyed (components outliving it must not reach it).
bool audio_system_available();
// Changes with every reset: mixer handles taken before belong to the old system.
std::uint64_t audio_system_generation();

}  // namespace kestrava::audio
