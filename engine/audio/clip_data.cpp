/*
 * Turns an origin or ready-made samples into an immutable, shared clip. load_clip picks between
 * two outcomes: a resident clip with all its samples, or one that holds only origin, info and
 * length, which the mixer later decodes through a stream. The decoder's length estimate makes the
 * first choice, and the decoded amount can still overrule it.
 */
#include "engine/audio/clip_data.h"

#include <algorithm>
#include <cmath>

namespace kestrava::audio {

ClipDataRef load_clip(const AudioOrigin& origin, OutputFormat format, ClipLoadOptions options) {
  AudioDecoder decoder(origin, format);
  auto clip = std::make_shared<ClipData>();
  clip->origin = origin;
  clip->info = decoder.info();
  clip->format = format;
  const auto ch = static_cast<std::size_t>(format.channels);
  const std::int64_t estimate = decoder.estimated_frames();
  // In frames: 10 s at 48 kHz gives 480,000. An estimate of exactly that is still decoded whole.
  const auto limit = static_cast<std::int64_t>(options.resident_limit_seconds * format.rate);

  if (estimate > limit) {
    // Streamed: prove that it decodes, then keep only the origin.
    std::vector<float> probe(4096 * ch);
    if (decoder.read(probe.data(), 4096) == 0)
      throw AudioError(origin.describe() + ": holds no decodable audio");
    clip->frames = estimate;
    return clip;
  }
  constexpr std::size_t kChunk = 8192;
  // The extra chunk leaves room for the loop's last resize, which grows by a full chunk before
  // trimming to what was read.
  if (estimate > 0) clip->samples.reserve(static_cast<std::size_t>(estimate + kChunk) * ch);
  // A file can claim to be short and go on for hours: past the limit plus a margin it streams.
  const std::size_t cap = static_cast<std::size_t>(limit + 10 * format.rate) * ch;
  for (;;) {
    const std::size_t base = clip->samples.size();
    clip->samples.resize(base + kChunk * ch);
    const std::size_t got = decoder.read(clip->samples.data() + base, kChunk);
    clip->samples.resize(base + got * ch);
    // A short read is taken as the end of the sound.
    if (got < kChunk) break;
    if (clip->samples.size() > cap) {
      const auto decoded = static_cast<std::int64_t>(clip->samples.size() / ch);
      // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
      std::vector<float>().swap(clip->samples);
      clip->frames = std::max(estimate, decoded);  // at least this long
      return clip;
    }
  }
  clip->samples.shrink_to_fit();
  clip->frames = static_cast<std::int64_t>(clip->samples.size() / ch);
  if (clip->frames == 0) throw AudioError(origin.describe() + ": holds no decodable audio");
  clip->resident = true;
  return clip;
}

ClipDataRef make_clip(std::vector<float> samples, OutputFormat format) {
  auto clip = std::make_shared<ClipData>();
  clip->format = format;
  clip->info.frequency = format.rate;
  clip->info.channels = format.channels;
  clip->info.codec = "pcm_f32";
  // Whole frames only: 5 stereo floats count as 2 frames. The origin stays empty, so this clip
  // cannot be decoded again for another format.
  clip->frames = static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(format.channels));
  clip->info.length_seconds = static_cast<double>(clip->frames) / format.rate;
  clip->samples = std::move(samples);
  clip->resident = true;
  return clip;
}

}  // namespace kestrava::audio
