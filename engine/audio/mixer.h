#pragma once
// The mixer: every playing source summed into the output, one run of frames at a time, either
// for exactly one frame's duration (fixed-step runs) or as the sound device asks (live runs).
// Sources are plain state set from the main thread; the mixing thread reads it. Time scale has no
// effect here: a second of output is always a second of each clip.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <vector>

#include "engine/audio/audio_stream.h"
#include "engine/audio/clip_data.h"
#include "engine/audio/output_spectrum.h"

namespace kestrava::audio {

using SourceId = std::uint32_t;

// Receives the samples one source played in each mixing run (after its volume and mute;
// silence while it plays nothing), interleaved in the output format, on the mixing thread.
using SourceTap = std::function<void(const float* samples, std::size_t frames, int channels)>;

class Mixer {
 public:
  explicit Mixer(OutputFormat format = {});
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  OutputFormat format() const { return format_; }

  SourceId create_source();
  // Waits for a mixing run in progress, so the source's tap never runs after it returns.
  void destroy_source(SourceId id);

  // Changing the clip stops what the source played from its clip (play-once sounds go on).
  void set_clip(SourceId id, ClipDataRef clip);
  ClipDataRef clip(SourceId id) const;
  // Starts the clip: resumes where it was paused, restarts it when already playing, and starts at
  // the set time (0 after a stop) otherwise. Without a clip nothing happens.
  void play(SourceId id);
  // Pauses the clip and the play-once sounds; unpause (or play) goes on from there.
  void pause(SourceId id);
  void unpause(SourceId id);
  // Ends the clip and every play-once sound; the time goes back to 0.
  void stop(SourceId id);
  // Plays `clip` once on top of whatever the source plays, at the source's volume x scale.
  void play_once(SourceId id, ClipDataRef clip, float volume_scale = 1.0f);
  void set_volume(SourceId id, float volume);  // clamped to 0..1
  void set_mute(SourceId id, bool mute);        // plays on silently
  void set_loop(SourceId id, bool loop);
  // Where a looping clip's laps after the first start, and how many seconds each lap's end
  // overlaps the next one's start (crossed with equal power; at most half a lap). 0 and 0: each
  // lap starts at the clip's start right where the last one ended.
  void set_loop_seam(SourceId id, double start_seconds, double crossfade_seconds);
  // True while the clip or a play-once sound is playing and the source is not paused.
  bool is_playing(SourceId id) const;
  bool is_paused(SourceId id) const;
  // The clip's playback position in seconds.
  double time(SourceId id) const;
  void set_time(SourceId id, double seconds);

  // One tap per source; an empty function removes it. When it returns the old tap is not running
  // and never runs again (so it waits for a mixing run in progress). Not from inside a tap.
  void set_tap(SourceId id, SourceTap tap);

  // Mixes `frames` frames into `out` (overwritten). With `wait_for_decoding` streamed clips are
  // waited for, so a fixed-step run gives the same samples every time; without it a clip whose
  // decoding lags plays silence for that run and loses no samples.
  void mix(float* out, std::size_t frames, bool wait_for_decoding);

  // Frees what finished sounds held (joining their decoder threads); the main thread calls it.
  void release_finished_voices();

  // Frames of channel 0 kept for spectra that reach back (behind a sound device's latency).
  static constexpr std::int64_t kHistoryFrames = 8192;
  // The furthest a spectrum reads ahead of what has been mixed.
  static constexpr std::int64_t kMaxLookahead = 16384;

  // The spectrum of channel 0 over the newest SpectrumAnalyzer::kWindow output samples.
  void output_spectrum(float* bands) const;
  // The spectrum of channel 0 over the kWindow samples that end `offset` frames after the newest
  // mixed one. A negative offset reaches back into what was mixed (at most kHistoryFrames -
  // kWindow); a positive one reads what the playing sounds play next, without moving them (streams
  // are waited for with `wait_for_decoding`), as the next mixing runs will play it unless the
  // sources change meanwhile. Offsets outside that range are clamped to it.
  void output_spectrum_at(float* bands, std::int64_t offset, bool wait_for_decoding) const;
  std::array<float, SpectrumAnalyzer::kBands> output_spectrum() const;

 private:
  struct Voice;
  struct Source;
  Source* find(SourceId id);
  const Source* find(SourceId id) const;
  std::unique_ptr<Voice> make_voice(ClipDataRef clip, std::int64_t start_frame) const;
  // Reads up to `frames` frames of a voice without looping and says how many came: `ended` at the
  // clip's end, `lagging` when a stream has not decoded more yet.
  std::size_t pull(Voice& voice, float* out, std::size_t frames, bool wait, bool& ended, bool& lagging);
  void seek(Voice& voice, std::int64_t frame);
  // Renders a voice into `out`; returns false when it has finished.
  bool render(Voice& voice, bool loop, std::int64_t loop_start, float* out, std::size_t frames, bool wait);
  bool render_lapping(Source& source, float* out, std::size_t frames, bool wait);
  // Channel 0 of the `frames` frames every playing source gives after its next `skip`, summed;
  // nothing moves.
  void peek_channel0(float* out, std::size_t skip, std::size_t frames, bool wait) const;
  // Adds channel 0 of a voice's next `frames` frames after `skip`, times `gain`, to `out`.
  void add_voice_channel0(const Voice& voice, bool loop, std::int64_t loop_start, float gain, float* out,
                          std::size_t skip, std::size_t frames, bool wait) const;

  const OutputFormat format_;
  mutable std::mutex mutex_;  // guards sources and the spectrum history
  std::mutex mix_mutex_;      // one mixing run at a time
  std::map<SourceId, std::unique_ptr<Source>> sources_;  // by id: a fixed summing order
  SourceId next_id_ = 1;
  std::vector<float> source_buffer_, voice_buffer_;
  struct TapCall {
    std::shared_ptr<SourceTap> tap;
    std::size_t offset;
  };
  std::vector<TapCall> tap_calls_;
  std::vector<std::unique_ptr<Voice>> retired_;  // finished, waiting for release_finished_voices
  std::vector<float> tap_samples_;
  std::array<float, kHistoryFrames> history_{};              // channel 0, a ring
  std::size_t history_pos_ = 0;                              // oldest sample
  mutable std::mutex analysis_mutex_;
  mutable SpectrumAnalyzer analyzer_;
};

}  // namespace kestrava::audio
