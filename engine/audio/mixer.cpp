#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/log.h"

namespace kestrava::audio {

struct Mixer::Voice {
  ClipDataRef clip;
  std::unique_ptr<AudioStream> stream;  // streamed clips
  std::int64_t position = 0;            // resident clips
  float gain = 1;
  bool reported = false;                // its decoding failure is logged once

  std::int64_t pos() const { return stream ? stream->position() : position; }
};

struct Mixer::Source {
  ClipDataRef clip;
  float volume = 1;
  bool mute = false;
  bool loop = false;
  bool paused = false;
  std::unique_ptr<Voice> main;
  std::vector<std::unique_ptr<Voice>> once;
  std::int64_t start_frame = 0;  // where the clip starts when played from a stop
  std::shared_ptr<SourceTap> tap;

  bool sounding() const { return main || !once.empty(); }
};

Mixer::Mixer(OutputFormat format) : format_(format) {}
Mixer::~Mixer() = default;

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
  std::unique_ptr<Voice> old;
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) {
    old = std::move(s->main);
    s->clip = std::move(clip);
    s->start_frame = 0;
    if (!s->sounding()) s->paused = false;
  }
}

ClipDataRef Mixer::clip(SourceId id) const {
  std::lock_guard lock(mutex_);
  const Source* s = find(id);
  return s ? s->clip : nullptr;
}

void Mixer::play(SourceId id) {
  std::unique_ptr<Voice> old;
  std::lock_guard lock(mutex_);
  Source* s = find(id);
  if (!s || !s->clip) return;
  if (s->paused && s->main) {
    s->paused = false;
    return;
  }
  s->paused = false;
  old = std::move(s->main);
  s->main = make_voice(s->clip, old ? 0 : s->start_frame);
  s->start_frame = 0;
  if (!s->main) engine_log::write("audio: a generated clip in another format than the output cannot play");
}

void Mixer::pause(SourceId id) {
  std::lock_guard lock(mutex_);
  if (Source* s = find(id); s && s->sounding()) s->paused = true;
}

void Mixer::unpause(SourceId id) {
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) s->paused = false;
}

void Mixer::stop(SourceId id) {
  std::unique_ptr<Voice> old;
  std::vector<std::unique_ptr<Voice>> old_once;
  std::lock_guard lock(mutex_);
  if (Source* s = find(id)) {
    old = std::move(s->main);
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
    v->gain = std::max(volume_scale, 0.0f);
    if (!s->sounding()) s->paused = false;
    s->once.push_back(std::move(v));
  }
}

void Mixer::set_volume(SourceId id, float volume) {
  std::lock_guard lock(mutex_);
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

double Mixer::time(SourceId id) const {
  std::lock_guard lock(mutex_);
  const Source* s = find(id);
  if (!s) return 0;
  const std::int64_t frame = s->main ? s->main->pos() : s->start_frame;
  return static_cast<double>(frame) / format_.rate;
}

void Mixer::set_time(SourceId id, double seconds) {
  std::lock_guard lock(mutex_);
  Source* s = find(id);
  if (!s || !s->clip || std::isnan(seconds)) return;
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

bool Mixer::render(Voice& v, bool loop, float* out, std::size_t frames, bool wait) {
  const auto ch = static_cast<std::size_t>(format_.channels);
  std::size_t done = 0;
  bool restarted_empty = false;
  while (done < frames) {
    std::size_t got;
    bool ended;
    if (!v.stream) {
      const auto left = static_cast<std::size_t>(std::max<std::int64_t>(v.clip->frames - v.position, 0));
      got = std::min(frames - done, left);
      std::memcpy(out + done * ch, v.clip->samples.data() + static_cast<std::size_t>(v.position) * ch,
                  got * ch * sizeof(float));
      v.position += static_cast<std::int64_t>(got);
      ended = v.position >= v.clip->frames;
    } else {
      got = v.stream->read(out + done * ch, frames - done, wait);
      ended = got < frames - done && v.stream->ended();
      if (!ended && got < frames - done) {  // decoding lags: silence now, the samples come later
        std::fill(out + (done + got) * ch, out + frames * ch, 0.0f);
        return true;
      }
      if (ended && !v.reported) {
        if (std::string error = v.stream->error(); !error.empty()) {
          v.reported = true;
          engine_log::write("audio: " + error);
          loop = false;
        }
      }
    }
    done += got;
    if (!ended) continue;
    if (!loop || v.clip->frames <= 0 || (restarted_empty && got == 0)) {
      if (!v.stream) v.position = 0;
      std::fill(out + done * ch, out + frames * ch, 0.0f);
      return false;
    }
    restarted_empty = got == 0;
    if (v.stream) v.stream->seek(0); else v.position = 0;
    if (v.stream && !wait) {  // the worker refills from the start while the device plays on
      std::fill(out + done * ch, out + frames * ch, 0.0f);
      return true;
    }
  }
  return true;
}

void Mixer::mix(float* out, std::size_t frames, bool wait_for_decoding) {
  std::lock_guard mix_lock(mix_mutex_);
  const auto ch = static_cast<std::size_t>(format_.channels);
  const std::size_t n = frames * ch;
  {
    std::lock_guard lock(mutex_);
    std::fill(out, out + n, 0.0f);
    if (source_buffer_.size() < n) source_buffer_.resize(n);
    if (voice_buffer_.size() < n) voice_buffer_.resize(n);
    tap_calls_.clear();
    tap_samples_.clear();
    float* acc = source_buffer_.data();
    float* voice = voice_buffer_.data();
    for (auto& [id, sp] : sources_) {
      Source& s = *sp;
      const bool active = s.sounding() && !s.paused;
      if (!active && !s.tap) continue;
      std::fill(acc, acc + n, 0.0f);
      if (active) {
        // Finished voices are released on the main thread (release_finished_voices): a stream's
        // worker is joined there, never on the sound device's thread.
        if (s.main) {
          const bool more = render(*s.main, s.loop, acc, frames, wait_for_decoding);
          if (!more) {
            retired_.push_back(std::move(s.main));
            s.start_frame = 0;
          }
        }
        for (auto it = s.once.begin(); it != s.once.end();) {
          const bool more = render(**it, false, voice, frames, wait_for_decoding);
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
        tap_calls_.push_back({s.tap, tap_samples_.size()});
        tap_samples_.insert(tap_samples_.end(), acc, acc + n);
      }
    }
    for (std::size_t i = 0; i < frames; ++i) {
      history_[history_pos_] = out[i * ch];
      history_pos_ = (history_pos_ + 1) % history_.size();
    }
  }
  for (const TapCall& call : tap_calls_) (*call.tap)(tap_samples_.data() + call.offset, frames, format_.channels);
}

void Mixer::release_finished_voices() {
  std::vector<std::unique_ptr<Voice>> done;
  {
    std::lock_guard lock(mutex_);
    done.swap(retired_);
  }
}

void Mixer::output_spectrum(float* bands) const { output_spectrum_at(bands, 0, false); }

void Mixer::peek_voice(const Voice& v, bool loop, float* out, std::size_t skip, std::size_t frames, bool wait) const {
  const auto ch = static_cast<std::size_t>(format_.channels);
  std::fill(out, out + frames * ch, 0.0f);
  if (v.stream) {
    v.stream->peek(out, skip, frames, wait);
    return;
  }
  const std::int64_t length = v.clip->frames;
  if (length <= 0) return;
  std::int64_t position = v.position + static_cast<std::int64_t>(skip);
  if (position >= length) {
    if (!loop) return;
    position %= length;
  }
  std::size_t done = 0;
  while (done < frames) {
    const auto got = std::min(frames - done, static_cast<std::size_t>(length - position));
    std::memcpy(out + done * ch, v.clip->samples.data() + static_cast<std::size_t>(position) * ch,
                got * ch * sizeof(float));
    done += got;
    if (!loop) break;
    position = 0;
  }
}

void Mixer::peek_channel0(float* out, std::size_t skip, std::size_t frames, bool wait) const {
  const auto ch = static_cast<std::size_t>(format_.channels);
  std::fill(out, out + frames, 0.0f);
  peek_voice_buffer_.resize(frames * ch);
  float* voice = peek_voice_buffer_.data();
  for (const auto& [id, sp] : sources_) {
    const Source& s = *sp;
    if (!s.sounding() || s.paused) continue;
    const float gain = s.mute ? 0.0f : s.volume;
    if (s.main) {
      peek_voice(*s.main, s.loop, voice, skip, frames, wait);
      for (std::size_t i = 0; i < frames; ++i) out[i] += voice[i * ch] * gain;
    }
    for (const auto& once : s.once) {
      peek_voice(*once, false, voice, skip, frames, wait);
      const float g = once->gain * gain;
      for (std::size_t i = 0; i < frames; ++i) out[i] += voice[i * ch] * g;
    }
  }
}

void Mixer::output_spectrum_at(float* bands, std::int64_t offset, bool wait_for_decoding) const {
  constexpr auto kWindow = static_cast<std::int64_t>(SpectrumAnalyzer::kWindow);
  offset = std::clamp(offset, -(kHistoryFrames - kWindow), kMaxLookahead);
  std::array<float, SpectrumAnalyzer::kWindow> window;
  {
    std::lock_guard lock(mutex_);
    // From history: the samples of the window that have been mixed, the newest last.
    const std::int64_t from_history = std::clamp<std::int64_t>(kWindow - offset, 0, kWindow);
    const std::int64_t end = static_cast<std::int64_t>(history_pos_) + std::min<std::int64_t>(offset, 0);
    for (std::int64_t i = 0; i < from_history; ++i) {
      const std::int64_t at = ((end - from_history + i) % kHistoryFrames + kHistoryFrames) % kHistoryFrames;
      window[static_cast<std::size_t>(i)] = history_[static_cast<std::size_t>(at)];
    }
    if (offset > 0) {  // the rest lies ahead: the sounds' next samples up to `offset`
      const std::int64_t take = kWindow - from_history;
      peek_channel0(window.data() + from_history, static_cast<std::size_t>(offset - take),
                    static_cast<std::size_t>(take), wait_for_decoding);
    }
  }
  std::lock_guard lock(analysis_mutex_);
  analyzer_.analyze(window.data(), bands);
}

std::array<float, SpectrumAnalyzer::kBands> Mixer::output_spectrum() const {
  std::array<float, SpectrumAnalyzer::kBands> bands;
  output_spectrum(bands.data());
  return bands;
}

}  // namespace kestrava::audio
