/*
 * Owns the mixer and settles who drives it: an open sound device, or run_audio_pass with a frame
 * count from one of two sample clocks. use_fixed_step and use_live set up the device and clock
 * that later passes read. The process-wide instance is built on first use, and its format is
 * mirrored in atomics so that other threads can read it without touching the instance.
 */
#include "engine/audio/audio_system.h"

#include <atomic>

#include "common/log.h"

namespace kestrava::audio {

AudioSystem::AudioSystem(OutputFormat format)
    : mixer_(std::make_unique<Mixer>(format)), frame_clock_(format.rate, 30), elapsed_clock_(format.rate) {}

// The device was opened on *mixer_, so it goes first, while the mixer still exists.
AudioSystem::~AudioSystem() { device_.reset(); }

void AudioSystem::use_fixed_step(std::int64_t fps_num, std::int64_t fps_den) {
  device_.reset();
  fixed_step_ = true;
  fps_num_ = fps_num;
  fps_den_ = fps_den;
  frame_clock_ = FrameSampleClock(format().rate, fps_num, fps_den);
}

bool AudioSystem::use_live(bool open_device) {
  fixed_step_ = false;
  elapsed_clock_ = ElapsedSampleClock(format().rate);
  pass_output_.clear();
  if (!open_device) {
    device_.reset();
    return false;
  }
  if (device_) return true;
  auto opened = SoundDevice::open(*mixer_);
  if (!opened) {
    engine_log::write("audio: playing without sound output (" + opened.error() + ")");
    return false;
  }
  device_ = std::move(*opened);
  return true;
}

void AudioSystem::run_audio_pass(double unscaled_step) {
  // Needed even when a device does the mixing: the voices it finished are freed here, on the
  // calling thread.
  mixer_->release_finished_voices();
  if (device_) return;
  std::size_t frames;
  bool wait;
  if (fixed_step_) {
    frames = frame_clock_.next_frame();
    wait = true;
  } else {
    frames = elapsed_clock_.advance(unscaled_step);
    wait = false;
  }
  // Counted in floats, not frames: 1,600 stereo frames need 3,200.
  pass_output_.resize(frames * static_cast<std::size_t>(format().channels));
  mixer_->mix(pass_output_.data(), frames, wait);
}

namespace {
bool torn_down = false;  // constant-initialised: still readable while statics are destroyed
struct SystemSlot {
  std::unique_ptr<AudioSystem> system;
  ~SystemSlot() {
    // Set before the system goes, so destructors that run with it already see
    // audio_system_available() as false.
    torn_down = true;
    system.reset();
  }
};
std::unique_ptr<AudioSystem>& system_slot() {
  static SystemSlot slot;
  return slot.system;
}
std::uint64_t generation = 1;
std::atomic<int> format_rate{48000};
std::atomic<int> format_channels{2};
}  // namespace

OutputFormat current_output_format() { return {format_rate.load(), format_channels.load()}; }

std::uint64_t audio_system_generation() { return generation; }
bool audio_system_available() { return !torn_down; }

AudioSystem& audio_system() {
  auto& slot = system_slot();
  if (!slot) slot = std::make_unique<AudioSystem>();
  return *slot;
}

void reset_audio_system(OutputFormat format) {
  auto& slot = system_slot();
  // The old system and its device are destroyed before the new one is built.
  slot.reset();
  slot = std::make_unique<AudioSystem>(format);
  format_rate = format.rate;
  format_channels = format.channels;
  ++generation;
}

}  // namespace kestrava::audio
