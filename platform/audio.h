#pragma once
// Audio: clips, the audio source component, the output as mixed for the listener (its spectrum,
// sample rate and speaker mode) and the web request loader that reads a song through a "file://"
// location. Components only set state here; the engine's mixer plays it (engine/audio).
//
//   auto load = audio::load_clip_from_location("file://" + path);   // a job: co_await load
//   try { source->clip = audio::take_clip(load); source->play(); }
//   catch (const audio::AudioClipError& e) { report(e.what()); }      // names the file and the reason
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/async_job.h"
#include "platform/asset.h"
#include "platform/scene.h"

namespace kestrava {

// A sound: decoded in memory when short, streamed from its file or package bytes when long.
class AudioClip : public Asset {
 public:
  std::string_view asset_kind() const override { return "audio_clip"; }

  float length = 0;          // seconds
  int channels = 0;          // of the file
  int frequency = 0;         // the file's sample rate, Hz
  std::int64_t samples = 0;  // length in sample frames at `frequency`
  // The engine's sound data; opaque to everything else.
  std::shared_ptr<const void> engine_data;
};

// Receives the samples one audio source played in each mixing run, interleaved in the output's
// channel count (after the source's volume and mute; silence while it plays nothing). It runs on
// the mixing thread: the frame loop's audio pass, or the sound device's thread in live runs.
using AudioTap = std::function<void(std::span<const float> interleaved, int channels)>;

// Plays a clip, and play-once sounds layered over it, into the output. Fields are scene data; a
// change reaches the mixer at the next operation or audio pass, whichever comes first.
class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  AssetRef<AudioClip> clip;
  float volume = 1;           // 0..1
  bool mute = false;          // plays on silently: time goes on
  bool loop = false;
  // Looping: where each lap after the first starts (seconds into the clip), and how long a lap's
  // end crosses into the next lap's start (seconds, at most half a lap; 0: laps just follow).
  float loopStart = 0;
  float loopCrossfade = 0;
  bool playOnEnable = false;  // plays the clip whenever the component is enabled in an active object

  // Starts the clip: resumes it where it was paused, starts it over when it already plays, and
  // otherwise starts at `time()` (0 after a stop or the clip's end). Without a clip nothing happens.
  void play();
  // Pauses the clip and the play-once sounds; unpause() or play() goes on from there.
  void pause();
  void unpause();
  // Ends the clip and the play-once sounds; the time goes back to 0.
  void stop();
  // Plays `sound` once over whatever the source plays, at volume x `volume_scale`.
  void play_once(AssetRef<AudioClip> sound, float volume_scale = 1);
  // True while the clip or a play-once sound plays and the source is not paused.
  bool is_playing() const;
  // The clip's playback position in seconds; setting it while stopped chooses where play() starts.
  float time() const;
  void set_time(float seconds);
  // Hands this source's output to `tap` from the next mixing run on; an empty function removes it.
  // Once this returns the old tap never runs again. Not to be called from inside a tap.
  void set_output_tap(AudioTap tap);

  void on_enable() override;
  void on_disable() override;

  // The engine's handle for this source in the mixer.
  std::uint32_t mixer_handle() const;
  // Hands the fields to the mixer (the engine's audio pass calls it).
  void sync_to_mixer() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

namespace audio {

// How many channels the output has, numbered by their count.
enum class SpeakerMode : int { Mono = 1, Stereo = 2, Quad = 4, Surround = 5, FivePointOne = 6, SevenPointOne = 8 };
inline int channel_count(SpeakerMode mode) { return static_cast<int>(mode); }

inline constexpr std::size_t kSpectrumBands = 128;

// The spectrum of the output as mixed for the listener (every sound that plays): the newest 1,024
// samples of channel 0, Hamming-windowed, as kSpectrumBands magnitudes of even bands from 0 Hz to
// half the sample rate (band 0: 0 to 187.5 Hz at 48 kHz). A full-scale sine at a band's centre
// reads 1.0 in that band (docs/audio-level.md). `bands` must hold kSpectrumBands floats; a
// shorter span is an error (std::invalid_argument), a longer one gets zeros past the last band.
void output_spectrum(std::span<float> bands);
// The same spectrum over the 1,024 samples that end `lead_seconds` after the sample the listener
// hears at this moment: in fixed-step runs the first sample this frame's audio pass will mix (what
// lies ahead is read from the playing sounds, exactly as they will play unless changed); in live
// runs the one the sound device plays now, allowing for its buffer. A negative lead looks back.
// Leads are bounded to about a third of a second either way.
void output_spectrum_ahead(std::span<float> bands, double lead_seconds);
int output_sample_rate();
SpeakerMode output_speaker_mode();

// A load that could not be taken as a clip; what() names the location, the file and the reason.
class AudioClipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using ClipLoad = JobRef<AssetRef<AudioClip>>;

// The web request loader for local files: reads and checks the file that a "file://" location names
// (percent-encoded or not; a plain path works too) off the main thread. Loads run in the order asked.
ClipLoad load_clip_from_location(std::string location);
// The finished load's clip, as a 2D clip. Throws AudioClipError when the load failed (missing,
// empty or undecodable file, another scheme) or has not finished.
AssetRef<AudioClip> take_clip(const ClipLoad& load);
// A clip from an encoded file's bytes (any format the loader reads); `name` names it in errors.
// Throws AudioClipError.
AssetRef<AudioClip> clip_from_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string name);

}  // namespace audio

}  // namespace kestrava
