/*
 * Mixes sources into one interleaved output block and reads spectra from the mixed past and the
 * sounds' coming samples. Each source has a main voice, overlapping one-shots and, during a loop
 * crossfade, a second lap; mix() pulls their samples, applies the source's volume and adds them
 * up. mutex_ guards the sources and the history, while mix_mutex_ is held for a whole mix
 * including its taps. Code that needs both takes mix_mutex_ first, since the opposite order could
 * deadlock against a running mix. Voices that finish while mixing go to retired_ and are destroyed
 * later by release_finished_voices().
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/log.h"
#include "engine/audio/channel_zero.h"

namespace kestrava::audio {

// One playing instance of a clip. It reads either from its own stream or, when `stream` is null,
// from the clip's samples at `position`; holding the clip keeps those samples alive after the
// source is given another one.
struct Mixer::Voice {
  ClipDataRef clip;
  std::unique_ptr<AudioStream> stream;  // streamed clips
  std::int64_t position = 0;            // resident clips
  // Set by play_once() only; the main voice is mixed without it.
  float gain = 1;
  bool reported = false;                // its decoding failure is logged once
  bool failed = false;                  // its stream broke: it never loops again

  std::int64_t pos() const { return stream ? stream->position() : position; }
};

// What one source id stands for. Volume, mute and pause apply to the main voice and the one-shots
// together, so pausing holds both.
struct Mixer::Source {
  ClipDataRef clip;
  float volume = 1;
  bool mute = false;
  bool loop = false;
  bool paused = false;
  std::unique_ptr<Voice> main;
  std::vector<std::unique_ptr<Voice>> once;
  std::int64_t start_frame = 0;  // where the clip starts when played from a stop
  std::int64_t loop_start = 0;   // where each lap after the first starts
  std::int64_t crossfade = 0;    // frames by which a lap's end overlaps the next lap's start
  std::unique_ptr<Voice> next;   // the next lap, fading in over the end of `main`
  std::int64_t faded = 0;        // frames of the overlap done
  // Shared, so that mix() can keep a reference and call it after letting go of mutex_.
  std::shared_ptr<SourceTap> tap;

  bool sounding() const { return main || !once.empty(); }
};

Mixer::Mixer(OutputFormat format) : format_(format) {}
Mixer::~Mixer() = default;

// The caller holds mutex_ and uses the pointer only while it does: destroy_source() frees the
// source once it has taken that lock.
Mixer::Source* Mixer::find(SourceId id) {
  auto it = sources_.find(id);
  return it == sources_.end() ? nullptr : it->second.get();
}
const Mixer::Source* Mixer::find(SourceId id) const {
  auto it = sources_.find(id);
  return it == sources_.end() ? nullptr : it->second.get();
}

SourceId Mixer::create_source() {
  std::lock_guard lock(mutex_);
  const SourceId id = next_id_++;
  sources_.emplace(id, std::make_unique<Source>());
  return id;
}

void Mixer::destroy_source(SourceId id) {
  std::unique_ptr<Source> doomed;  // streams join their workers outside the lock
  {
    std::lock_guard mix_lock(mix_mutex_);  // its tap is not running, and never runs again
    std::lock_guard lock(mutex_);
    auto it = sources_.find(id);
    if (it == sources_.end()) return;
    doomed = std::move(it->second);
    sources_.erase(it);
  }
}

// Builds a voice ready to be pulled from `start_frame`. Returns null when the clip is in another
// format and has neither a path nor bytes to decode again, so callers check before use.
std::unique_ptr<Mixer::Voice> Mixer::make_voice(ClipDataRef clip, std::int64_t start_frame) const {
  auto v = std::make_unique<Voice>();
  start_frame = std::clamp<std::int64_t>(start_frame, 0, std::max<std::int64_t>(clip->frames, 0));
  if (clip->format != format_) {
    // Decoded for another output format: decode it again from its origin in this one.
    if (clip->origin.path.empty() && !clip->origin.bytes) return nullptr;
    v->stream = std::make_unique<AudioStream>(clip->origin, format_, start_frame);
  } else if (clip->resident) {
    v->position = start_frame;
  } else {
    v->stream = std::make_unique<AudioStream>(clip->origin, format_, start_frame);
  }
  v->clip = std::move(clip);
  return v;
}

void Mixer::set_clip(SourceId id, ClipDataRef clip) {
  // Declared before the lock, so they are destroyed after it is released: ending a stream joins
  // its worker, which must not hold up the mix. play(), stop() and set_time() rely on the same
  // order.
  std::unique_ptr<Voice> old, old_next;
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) {
    old = std::move(s->main);
    old_next = std::move(s->next);
    s->clip = std::move(clip);
    s->start_frame = 0;
    // One-shots outlive the change of clip, and while they sound a pause stays in force for them.
    if (!s->sounding()) s->paused = false;
  }
}

ClipDataRef Mixer::clip(SourceId id) const {
  std::lock_guard lock(mutex_);
  const Source* s = find(id);
  return s ? s->clip : nullptr;
}

// Resumes a paused main voice where it was; otherwise starts the clip anew, replacing a main voice
// that is playing. A pause is lifted for the one-shots as well.
void Mixer::play(SourceId id) {
  std::unique_ptr<Voice> old, old_next;
  std::lock_guard lock(mutex_);
  Source* s = find(id);
  if (!s || !s->clip) return;
  if (s->paused && s->main) {
    s->paused = false;
    return;
  }
  s->paused = false;
  old = std::move(s->main);
  old_next = std::move(s->next);
  // A start place set while stopped counts for one start only: after set_time() to 2 s at 48 kHz
  // the first play begins at frame 96000, and a second play during it begins at 0.
  s->main = make_voice(s->clip, old ? 0 : s->start_frame);
  s->start_frame = 0;
  if (!s->main) engine_log::write("audio: a generated clip in another format than the output cannot play");
}

void Mixer::pause(SourceId id) {
  std::lock_guard lock(mutex_);
  // An idle source does not take the pause, so a sound started on it later is not held.
  if (Source* s = find(id); s && s->sounding()) s->paused = true;
}

void Mixer::unpause(SourceId id) {
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) s->paused = false;
}

void Mixer::stop(SourceId id) {
  std::unique_ptr<Voice> old, old_next;
  std::vector<std::unique_ptr<Voice>> old_once;
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) {
    old = std::move(s->main);
    old_next = std::move(s->next);
    old_once.swap(s->once);
    s->paused = false;
    s->start_frame = 0;
  }
}

void Mixer::play_once(SourceId id, ClipDataRef clip, float volume_scale) {
  if (!clip) return;
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) {
    auto v = make_voice(std::move(clip), 0);
    if (!v) return;
    // A negative scale is silence; one above 1 is kept, unlike the source's volume, which ends at
    // 1.
    v->gain = std::max(volume_scale, 0.0f);
    if (!s->sounding()) s->paused = false;
    s->once.push_back(std::move(v));
  }
}

void Mixer::set_volume(SourceId id, float volume) {
  std::lock_guard lock(mutex_);
  // NaN is caught first because clamp would let it through, and it would then spread to every
  // sample of the mix.
  if (Source* s = find(id)) s->volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

void Mixer::set_mute(SourceId id, bool mute) {
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) s->mute = mute;
}

void Mixer::set_loop(SourceId id, bool loop) {
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) s->loop = loop;
}

void Mixer::set_loop_seam(SourceId id, double start_seconds, double crossfade_seconds) {
  // Clamped while still floats: a hostile 1e300 s is a very late frame, not an overflowed count.
  auto frames_of = [&](double seconds) {
    // Positive infinity becomes a very late frame; NaN and negative infinity become 0. A finite
    // 0.5 s at 48 kHz gives 24000.
    if (!std::isfinite(seconds)) return seconds > 0 ? std::int64_t{1} << 50 : std::int64_t{0};
    return static_cast<std::int64_t>(std::llround(std::clamp(seconds * format_.rate, 0.0, 1.0e15)));
  };
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) {
    s->loop_start = frames_of(start_seconds);
    s->crossfade = frames_of(crossfade_seconds);
  }
}

bool Mixer::is_playing(SourceId id) const {
  std::lock_guard lock(mutex_);
  const Source* s = find(id);
  return s && s->sounding() && !s->paused;
}

bool Mixer::is_paused(SourceId id) const {
  std::lock_guard lock(mutex_);
  const Source* s = find(id);
  return s && s->sounding() && s->paused;
}

// The place of the main voice, or the stored start place when there is none. During a crossfade
// this is still the outgoing lap; once the fade is done the time jumps to the incoming one.
double Mixer::time(SourceId id) const {
  std::lock_guard lock(mutex_);
  const Source* s = find(id);
  if (!s) return 0;
  const std::int64_t frame = s->main ? s->main->pos() : s->start_frame;
  return static_cast<double>(frame) / format_.rate;
}

// Moves the main voice, or with none stores the place for the next play. One-shots are left alone.
void Mixer::set_time(SourceId id, double seconds) {
  std::unique_ptr<Voice> old_next;
  std::lock_guard lock(mutex_);
  Source* s = find(id);
  if (!s || !s->clip || std::isnan(seconds)) return;
  old_next = std::move(s->next);  // a lap fading in belongs to the old place
  s->faded = 0;
  // Clamped while still a float: a time of 1e300 s is the clip's end, not an overflowed count.
  const double wanted = std::clamp(seconds * format_.rate, 0.0, 9.0e18);
  const auto frame = std::clamp<std::int64_t>(std::llround(wanted), 0, s->clip->frames);
  if (!s->main) {
    s->start_frame = frame;
  } else if (s->main->stream) {
    s->main->stream->seek(frame);
  } else {
    s->main->position = frame;
  }
}

void Mixer::set_tap(SourceId id, SourceTap tap) {
  std::lock_guard mix_lock(mix_mutex_);  // the old tap is not running, and never runs again
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) s->tap = tap ? std::make_shared<SourceTap>(std::move(tap)) : nullptr;
}

// Takes the voice's next frames and returns how many it wrote; the rest of `out` is left untouched
// for the caller to fill. After a short read exactly one of `ended` and `lagging` is set for a
// stream.
std::size_t Mixer::pull(Voice& v, float* out, std::size_t frames, bool wait, bool& ended, bool& lagging) {
  const auto ch = static_cast<std::size_t>(format_.channels);
  ended = lagging = false;
  if (!v.stream) {
    const auto left = static_cast<std::size_t>(std::max<std::int64_t>(v.clip->frames - v.position, 0));
    const std::size_t got = std::min(frames, left);
    std::memcpy(out, v.clip->samples.data() + static_cast<std::size_t>(v.position) * ch, got * ch * sizeof(float));
    v.position += static_cast<std::int64_t>(got);
    // Set together with the last frame, so a resident clip can report its end on a full read.
    ended = v.position >= v.clip->frames;
    return got;
  }
  const std::size_t got = v.stream->read(out, frames, wait);
  // A full read never reports a stream's end, even if it took the last frame; the next pull then
  // gets 0 frames and `ended`.
  if (got == frames) return got;
  ended = v.stream->ended();
  lagging = !ended;
  if (ended && !v.reported) {
    if (std::string error = v.stream->error(); !error.empty()) {
      v.reported = true;
      v.failed = true;
      engine_log::write("audio: " + error);
    }
  }
  return got;
}

void Mixer::seek(Voice& v, std::int64_t frame) {
  frame = std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(v.clip->frames, 0));
  if (v.stream) v.stream->seek(frame); else v.position = frame;
}

// Fills the whole block, padding with silence, and returns false once the voice is finished. When
// looping it goes back to `loop_start` as often as the block needs, so a short clip can pass
// through several laps in one call.
bool Mixer::render(Voice& v, bool loop, std::int64_t loop_start, float* out, std::size_t frames, bool wait) {
  const auto ch = static_cast<std::size_t>(format_.channels);
  std::size_t done = 0;
  bool restarted_empty = false;
  while (done < frames) {
    bool ended, lagging;
    const std::size_t got = pull(v, out + done * ch, frames - done, wait, ended, lagging);
    done += got;
    if (lagging) {  // decoding lags: silence now, the samples come later
      std::fill(out + done * ch, out + frames * ch, 0.0f);
      return true;
    }
    if (!ended) continue;
    // One empty pull at the end is normal, as when a stream's last frame closed the previous
    // block. A second in a row means the lap holds no samples, and going on would loop forever.
    if (!loop || v.failed || v.clip->frames <= 0 || (restarted_empty && got == 0)) {
      if (!v.stream) v.position = 0;
      std::fill(out + done * ch, out + frames * ch, 0.0f);
      return false;
    }
    restarted_empty = got == 0;
    seek(v, loop_start);
    if (v.stream && !wait) {  // the worker refills from the start while the device plays on
      std::fill(out + done * ch, out + frames * ch, 0.0f);
      return true;
    }
  }
  return true;
}

// A looping clip whose laps overlap: over the last `crossfade` frames of a lap the next one starts
// (at `loop_start`) and the two cross with equal power, so the seam has neither a click nor a dip.
// A file that ends before its stated length gets a plain seam where it really ends.
bool Mixer::render_lapping(Source& s, float* out, std::size_t frames, bool wait) {
  Voice& first = *s.main;
  const std::int64_t length = first.clip->frames;
  const std::int64_t lap_start = std::clamp<std::int64_t>(s.loop_start, 0, std::max<std::int64_t>(length, 0));
  // Half the lap at most, because a lap fades in at its start and out at its end and the two must
  // not overlap. With length 1000, lap start 200 and crossfade 600, the fade is min(600, 800 / 2)
  // = 400.
  const std::int64_t fade = std::min(s.crossfade, (length - lap_start) / 2);
  if (fade <= 0 || first.failed) return render(first, true, lap_start, out, frames, wait);
  const auto ch = static_cast<std::size_t>(format_.channels);
  // Does not resize when called from mix(), which has already made the buffer this large; mix()
  // holds a pointer into it that a resize would leave dangling.
  if (voice_buffer_.size() < frames * ch) voice_buffer_.resize(frames * ch);
  std::size_t done = 0;
  while (done < frames) {
    float* dst = out + done * ch;
    const std::size_t want = frames - done;
    bool ended, lagging;
    if (!s.next) {
      const std::int64_t before_seam = length - fade - s.main->pos();
      if (before_seam > 0) {
        // Capped at the seam, so the fade begins on its exact frame even in the middle of a block.
        const std::size_t got = pull(*s.main, dst, std::min<std::size_t>(want, static_cast<std::size_t>(before_seam)),
                                     wait, ended, lagging);
        done += got;
        if (lagging || (ended && (s.main->failed || got == 0))) {
          std::fill(out + done * ch, out + frames * ch, 0.0f);
          // Lagging gives true, so the source plays on later; an end gives false and the voice is
          // retired.
          return !ended;
        }
        if (ended) seek(*s.main, lap_start);
        continue;
      }
      s.next = make_voice(s.main->clip, lap_start);
      s.faded = 0;
      if (!s.next) return render(*s.main, true, lap_start, out, frames, wait);
    }
    const auto take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(want), fade - s.faded));
    float* outgoing = voice_buffer_.data();
    const std::size_t got_out = pull(*s.main, outgoing, take, wait, ended, lagging);
    // Frames that either lap could not deliver fade as silence: the fade advances by frames mixed,
    // not by frames decoded.
    std::fill(outgoing + got_out * ch, outgoing + take * ch, 0.0f);
    const std::size_t got_in = pull(*s.next, dst, take, wait, ended, lagging);
    std::fill(dst + got_in * ch, dst + take * ch, 0.0f);
    for (std::size_t i = 0; i < take; ++i) {
      // The half samples at frame centres, which keeps the two curves mirror images. For a fade of
      // 2 frames x is 0.25 and 0.75, the gains in are 0.383 and 0.924 and the gains out 0.924 and
      // 0.383; their squares add up to 1 each time.
      const double x = (static_cast<double>(s.faded) + static_cast<double>(i) + 0.5) / static_cast<double>(fade);
      const auto g_in = static_cast<float>(std::sin(x * M_PI / 2)), g_out = static_cast<float>(std::cos(x * M_PI / 2));
      for (std::size_t c = 0; c < ch; ++c) dst[i * ch + c] = dst[i * ch + c] * g_in + outgoing[i * ch + c] * g_out;
    }
    s.faded += static_cast<std::int64_t>(take);
    done += take;
    if (s.faded >= fade) {
      retired_.push_back(std::move(s.main));
      // The incoming lap goes on from where the fade left it: with length 1000, lap start 200 and
      // fade 400 it is at frame 600, so the fade-in is not played twice.
      s.main = std::move(s.next);
      s.faded = 0;
    }
  }
  return true;
}

// Overwrites `out` with the sum of the sources and advances each active voice by the block. The
// mix is not limited, so loud sources together can pass 1.
void Mixer::mix(float* out, std::size_t frames, bool wait_for_decoding) {
  std::lock_guard mix_lock(mix_mutex_);
  const auto ch = static_cast<std::size_t>(format_.channels);
  const std::size_t n = frames * ch;
  {
    std::lock_guard lock(mutex_);
    std::fill(out, out + n, 0.0f);
    if (source_buffer_.size() < n) source_buffer_.resize(n);
    // Sized before the pointers below are taken, and not resized by the renderers during this mix.
    if (voice_buffer_.size() < n) voice_buffer_.resize(n);
    tap_calls_.clear();
    tap_samples_.clear();
    float* acc = source_buffer_.data();
    float* voice = voice_buffer_.data();
    for (auto& [id, sp] : sources_) {
      Source& s = *sp;
      const bool active = s.sounding() && !s.paused;
      // A source with a tap is kept even when silent or paused, so its tap gets a block of zeros
      // in every mix.
      if (!active && !s.tap) continue;
      std::fill(acc, acc + n, 0.0f);
      if (active) {
        // Finished voices are released on the main thread (release_finished_voices): a stream's
        // worker is joined there, never on the sound device's thread.
        if (s.main) {
          const bool more = s.loop && s.crossfade > 0
                                ? render_lapping(s, acc, frames, wait_for_decoding)
                                : render(*s.main, s.loop, s.loop_start, acc, frames, wait_for_decoding);
          if (!more) {
            retired_.push_back(std::move(s.main));
            s.start_frame = 0;
          }
        }
        for (auto it = s.once.begin(); it != s.once.end();) {
          // Goes through the shared voice buffer, which is free again because the main voice,
          // whose crossfade uses it, has been rendered by now.
          const bool more = render(**it, false, 0, voice, frames, wait_for_decoding);
          const float g = (*it)->gain;
          for (std::size_t i = 0; i < n; ++i) acc[i] += voice[i] * g;
          if (more) {
            ++it;
          } else {
            retired_.push_back(std::move(*it));
            it = s.once.erase(it);
          }
        }
        const float gain = s.mute ? 0.0f : s.volume;
        for (std::size_t i = 0; i < n; ++i) {
          acc[i] *= gain;
          out[i] += acc[i];
        }
      }
      if (s.tap) {
        // An offset and not a pointer, since a later source's samples may make the vector grow and
        // move. Taps get the sound after volume and mute.
        tap_calls_.push_back({s.tap, tap_samples_.size()});
        tap_samples_.insert(tap_samples_.end(), acc, acc + n);
      }
    }
    for (std::size_t i = 0; i < frames; ++i) {
      // Channel 0 of the finished mix goes into a ring; history_pos_ ends on the oldest sample,
      // the next one to be overwritten.
      history_[history_pos_] = out[i * ch];
      history_pos_ = (history_pos_ + 1) % history_.size();
    }
  }
  // mutex_ is free here, so a tap can call methods that take only that lock, such as play() or
  // set_volume(). mix_mutex_ is still held, which is what makes set_tap() and destroy_source()
  // wait for running taps.
  for (const TapCall& call : tap_calls_) (*call.tap)(tap_samples_.data() + call.offset, frames, format_.channels);
}

void Mixer::release_finished_voices() {
  std::vector<std::unique_ptr<Voice>> done;
  {
    std::lock_guard lock(mutex_);
    // The swap is all that happens under the lock; the voices die when `done` goes out of scope,
    // after it.
    done.swap(retired_);
  }
}

void Mixer::output_spectrum(float* bands) const { output_spectrum_at(bands, 0, false); }

// Adds what the voice will play `skip` frames from now, without moving it. A stream adds only what
// it can read ahead itself, so the loop arguments matter for resident clips alone.
void Mixer::add_voice_channel0(const Voice& v, bool loop, std::int64_t loop_start, float gain, float* out,
                               std::size_t skip, std::size_t frames, bool wait) const {
  if (v.stream) {
    v.stream->add_channel0(out, skip, frames, gain, wait);
    return;
  }
  const auto ch = static_cast<std::size_t>(format_.channels);
  const std::int64_t length = v.clip->frames;
  if (length <= 0) return;
  // Laps start again at the loop start, as render() plays them; a crossfade at the seam is not
  // mixed in here, so the level there reads the lap alone for its few milliseconds.
  loop_start = std::clamp<std::int64_t>(loop_start, 0, length - 1);
  std::int64_t position = v.position + static_cast<std::int64_t>(skip);
  if (position >= length) {
    if (!loop) return;
    // With length 100, loop start 20, position 95 and skip 10, frame 105 wraps to 20 + 5 % 80 =
    // 25.
    position = loop_start + (position - length) % (length - loop_start);
  }
  std::size_t done = 0;
  while (done < frames) {
    const auto got = std::min(frames - done, static_cast<std::size_t>(length - position));
    const float* in = v.clip->samples.data() + static_cast<std::size_t>(position) * ch;
    add_channel_zero(out + done, in, got, ch, gain);
    done += got;
    if (!loop) break;
    position = loop_start;
  }
}

// Reads channel 0 straight from each sound, without copying its other channels and without
// zero-filling what a sound does not cover: adding its silence would change no sample.
void Mixer::peek_channel0(float* out, std::size_t skip, std::size_t frames, bool wait) const {
  std::fill(out, out + frames, 0.0f);
  for (const auto& [id, sp] : sources_) {
    const Source& s = *sp;
    if (!s.sounding() || s.paused) continue;
    const float gain = s.mute ? 0.0f : s.volume;
    if (s.main) add_voice_channel0(*s.main, s.loop, s.loop_start, gain, out, skip, frames, wait);
    for (const auto& once : s.once) add_voice_channel0(*once, false, 0, once->gain * gain, out, skip, frames, wait);
  }
}

void Mixer::output_spectrum_at(float* bands, std::int64_t offset, bool wait_for_decoding) const {
  constexpr auto kWindow = static_cast<std::int64_t>(SpectrumAnalyzer::kWindow);
  // Backward the window must still fit in the history; forward the limit is kMaxLookahead.
  offset = std::clamp(offset, -(kHistoryFrames - kWindow), kMaxLookahead);
  std::array<float, SpectrumAnalyzer::kWindow> window;
  {
    std::lock_guard lock(mutex_);
    // From history: the samples of the window that have been mixed, the newest last.
    const std::int64_t from_history = std::clamp<std::int64_t>(kWindow - offset, 0, kWindow);
    const std::int64_t end = static_cast<std::int64_t>(history_pos_) + std::min<std::int64_t>(offset, 0);
    for (std::int64_t i = 0; i < from_history; ++i) {
      // The second modulo brings a negative index back into the ring, as `end` can be smaller than
      // the window.
      const std::int64_t at = ((end - from_history + i) % kHistoryFrames + kHistoryFrames) % kHistoryFrames;
      window[static_cast<std::size_t>(i)] = history_[static_cast<std::size_t>(at)];
    }
    if (offset > 0) {  // the rest lies ahead: the sounds' next samples up to `offset`
      const std::int64_t take = kWindow - from_history;
      peek_channel0(window.data() + from_history, static_cast<std::size_t>(offset - take),
                    static_cast<std::size_t>(take), wait_for_decoding);
    }
  }
  // The analyzer has its own lock, and works on the copied window, so the analysis does not keep
  // mix() waiting.
  std::lock_guard lock(analysis_mutex_);
  analyzer_.analyze(window.data(), bands);
}

std::array<float, SpectrumAnalyzer::kBands> Mixer::output_spectrum() const {
  std::array<float, SpectrumAnalyzer::kBands> bands;
  output_spectrum(bands.data());
  return bands;
}

}  // namespace kestrava::audio
