// The audio source component: its fields and operations, handed to the mixer as plain state.
#include <set>

#include "engine/audio/audio_clip_asset.h"
#include "engine/audio/audio_module.h"
#include "engine/audio/audio_module.h"
#include "engine/audio/audio_source_registry.h"
#include "engine/audio/audio_system.h"
#include "platform/audio.h"
#include "platform/component_registry.h"

namespace kestrava {

using audio::audio_system;
using audio::Mixer;

// The last values sent to the mixer, so that a sync passes on only what changed. A new mixer
// source starts from these defaults, and a field equal to its default is not sent. The volume of
// -1 differs from any ordinary volume, which makes the first sync send it.
struct AudioSource::State {
  audio::SourceId id = 0;
  std::uint64_t generation = 0;  // of the audio system `id` belongs to
  // What the mixer has; compared with the fields at every sync.
  const AudioClip* clip = nullptr;
  // Holding the data keeps its address from being reused, so an equal pointer really means the
  // same samples. It also shows when a clip's data was replaced while the clip pointer stayed the
  // same.
  std::shared_ptr<const void> clip_data;
  float volume = -1;
  bool mute = false;
  bool loop = false;
  float loop_start = 0;
  float loop_crossfade = 0;
};

namespace {
// Built on first use, so a source constructed during static initialisation still finds the set
// ready. There is no lock: sources must be created, destroyed and synced on one thread.
std::set<AudioSource*>& live_sources() {
  static std::set<AudioSource*> sources;
  return sources;
}
}  // namespace

namespace audio {
void sync_audio_sources() {
  for (AudioSource* s : live_sources()) s->sync_to_mixer();
}
std::size_t audio_source_count() { return live_sources().size(); }
}  // namespace audio

AudioSource::AudioSource() : state_(std::make_unique<State>()) { live_sources().insert(this); }

AudioSource::~AudioSource() {
  live_sources().erase(this);
  // An id means something only within its generation: a later audio system may have given the same
  // number to another source, which must not be destroyed here.
  if (state_->id != 0 && audio::audio_system_available() && state_->generation == audio::audio_system_generation())
    audio_system().mixer().destroy_source(state_->id);
}

std::uint32_t AudioSource::mixer_handle() const {
  State& s = *state_;
  if (s.id == 0 || s.generation != audio::audio_system_generation()) {
    s = State{};  // a new mixer source: every field is handed over again
    s.id = audio_system().mixer().create_source();
    s.generation = audio::audio_system_generation();
  }
  return s.id;
}

void AudioSource::sync_to_mixer() const {
  State& s = *state_;
  // A source that never played has nothing in the mixer to update (templates never do).
  if (s.id == 0 || s.generation != audio::audio_system_generation()) return;
  Mixer& m = audio_system().mixer();
  const audio::SourceId id = s.id;
  if (s.clip != clip.get() || s.clip_data != (clip ? clip->engine_data : nullptr)) {
    s.clip = clip.get();
    s.clip_data = clip ? clip->engine_data : nullptr;
    m.set_clip(id, audio::clip_data_of(clip.get()));
  }
  if (s.volume != volume) {
    s.volume = volume;
    m.set_volume(id, volume);
  }
  if (s.mute != mute) {
    s.mute = mute;
    m.set_mute(id, mute);
  }
  if (s.loop != loop) {
    s.loop = loop;
    m.set_loop(id, loop);
  }
  // The mixer takes the start and the crossfade as a pair, so a change in either sends both.
  if (s.loop_start != loopStart || s.loop_crossfade != loopCrossfade) {
    s.loop_start = loopStart;
    s.loop_crossfade = loopCrossfade;
    m.set_loop_seam(id, loopStart, loopCrossfade);
  }
}

void AudioSource::play() {
  // The handle comes first because a sync does nothing without a current id, and the sync comes
  // before play so that the mixer starts the clip and settings the fields hold now, not those of
  // the last audio pass.
  mixer_handle();
  sync_to_mixer();
  if (clip) audio_system().mixer().play(mixer_handle());
}

void AudioSource::pause() {
  // An id of 0 means nothing was ever started, so there is nothing to pause and no mixer source is
  // created just for that.
  if (state_->id != 0) audio_system().mixer().pause(mixer_handle());
}

void AudioSource::unpause() {
  if (state_->id != 0) audio_system().mixer().unpause(mixer_handle());
}

void AudioSource::stop() {
  if (state_->id != 0) audio_system().mixer().stop(mixer_handle());
}

void AudioSource::play_once(AssetRef<AudioClip> sound, float volume_scale) {
  auto data = audio::clip_data_of(sound.get());
  // Checked before the handle is requested, so a sound without data creates no mixer source. The
  // sound is passed directly and the clip field stays as it is; the sync brings volume and mute up
  // to date.
  if (!data) return;
  mixer_handle();
  sync_to_mixer();
  audio_system().mixer().play_once(mixer_handle(), std::move(data), volume_scale);
}

bool AudioSource::is_playing() const {
  return state_->id != 0 && audio_system().mixer().is_playing(mixer_handle());
}

float AudioSource::time() const {
  if (state_->id == 0) return 0;
  return static_cast<float>(audio_system().mixer().time(mixer_handle()));
}

void AudioSource::set_time(float seconds) {
  if (!clip) return;
  mixer_handle();
  // The clip has to reach the mixer before the new time does, or the time would be applied to the
  // clip set earlier.
  sync_to_mixer();
  if (clip) audio_system().mixer().set_time(mixer_handle(), seconds);
}

void AudioSource::set_output_tap(AudioTap tap) {
  Mixer& m = audio_system().mixer();
  if (!tap) {
    // Clearing the tap creates no mixer source, while setting one does if needed.
    if (state_->id != 0) m.set_tap(mixer_handle(), {});
    return;
  }
  // The span counts single floats, not frames: 512 frames of 2 channels give 1024 samples.
  m.set_tap(mixer_handle(), [tap = std::move(tap)](const float* samples, std::size_t frames, int channels) {
    tap(std::span<const float>(samples, frames * static_cast<std::size_t>(channels)), channels);
  });
}

void AudioSource::on_enable() {
  if (playOnEnable && clip) play();
}

void AudioSource::on_disable() { stop(); }

namespace audio {

void register_audio_classes() {
  define_class<AudioSource>("AudioSource", [](auto& c) {
    c.field("clip", &AudioSource::clip);
    c.field("volume", &AudioSource::volume);
    c.field("mute", &AudioSource::mute);
    c.field("loop", &AudioSource::loop);
    c.field("loopStart", &AudioSource::loopStart);
    c.field("loopCrossfade", &AudioSource::loopCrossfade);
    c.field("playOnEnable", &AudioSource::playOnEnable);
    // Time lives in the mixer, not in a field, so reads and writes go through the accessors. The
    // template keyword is needed because the type of c depends on the generic lambda.
    c.template property<float>(
        "time", [](const AudioSource& s) { return s.time(); }, [](AudioSource& s, float t) { s.set_time(t); });
    c.operation("play", &AudioSource::play);
    c.operation("pause", &AudioSource::pause);
    c.operation("unpause", &AudioSource::unpause);
    c.operation("stop", &AudioSource::stop);
  });
}

}  // namespace audio

}  // namespace kestrava
