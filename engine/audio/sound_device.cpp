/*
 * Plays a mixer through the machine's default output. Once open() starts the device, SDL's audio
 * thread runs callback(), which has the mixer fill each buffer and clamps the result. The mixer is
 * held by plain pointer, so it must outlive the device.
 */
#include "engine/audio/sound_device.h"

#include <SDL.h>

#include <algorithm>

namespace kestrava::audio {

archive::Result<std::unique_ptr<SoundDevice>> SoundDevice::open(Mixer& mixer) {
  using R = archive::Result<std::unique_ptr<SoundDevice>>;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return R::failure(std::string("no sound system: ") + SDL_GetError());
  std::unique_ptr<SoundDevice> dev(new SoundDevice());
  dev->mixer_ = &mixer;
  dev->channels_ = mixer.format().channels;
  SDL_AudioSpec want{};
  want.freq = mixer.format().rate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(mixer.format().channels);
  want.samples = 1024;
  want.callback = &SoundDevice::callback;
  want.userdata = dev.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware takes, so the mixer's format holds.
  dev->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev->device_ == 0) {
    // The error text is copied before the subsystem is released. device_ is still 0 here, so the
    // destructor does not release it again.
    std::string why = std::string("no sound device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return R::failure(std::move(why));
  }
  dev->buffer_frames_ = have.samples;
  if (const char* name = SDL_GetCurrentAudioDriver()) dev->driver_ = name;
  // SDL opens devices paused, so the callback first runs after this, with mixer_ and channels_
  // already set.
  SDL_PauseAudioDevice(dev->device_, 0);
  return R(std::move(dev));
}

SoundDevice::~SoundDevice() {
  if (device_ != 0) {
    // Closing comes first, as it ends the callbacks that use this object.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SoundDevice::callback(void* self, unsigned char* stream, int len) {
  auto* dev = static_cast<SoundDevice*>(self);
  auto* out = reinterpret_cast<float*>(stream);
  const auto samples = static_cast<std::size_t>(len) / sizeof(float);
  // len counts bytes: 8192 bytes of stereo are 2048 samples, so 1024 frames.
  dev->mixer_->mix(out, samples / static_cast<std::size_t>(dev->channels_), false);
  for (std::size_t i = 0; i < samples; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace kestrava::audio
