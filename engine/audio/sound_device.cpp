#include "engine/audio/sound_device.h"

#include <SDL.h>

#include <algorithm>

namespace kestrava::audio {

std::unique_ptr<SoundDevice> SoundDevice::open(Mixer& mixer, std::string* reason) {
  auto set_reason = [&](std::string text) {
    if (reason) *reason = std::move(text);
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    set_reason(std::string("no sound system: ") + SDL_GetError());
    return nullptr;
  }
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
    set_reason(std::string("no sound device: ") + SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  dev->buffer_frames_ = have.samples;
  if (const char* name = SDL_GetCurrentAudioDriver()) dev->driver_ = name;
  SDL_PauseAudioDevice(dev->device_, 0);
  return dev;
}

SoundDevice::~SoundDevice() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SoundDevice::callback(void* self, unsigned char* stream, int len) {
  auto* dev = static_cast<SoundDevice*>(self);
  auto* out = reinterpret_cast<float*>(stream);
  const auto samples = static_cast<std::size_t>(len) / sizeof(float);
  dev->mixer_->mix(out, samples / static_cast<std::size_t>(dev->channels_), false);
  for (std::size_t i = 0; i < samples; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace kestrava::audio
