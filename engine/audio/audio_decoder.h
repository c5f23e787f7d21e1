#pragma once
// Decodes one audio file (or the bytes of one) with FFmpeg into the mixer's format: any container
// and codec FFmpeg reads (MP3, AAC/M4A, Ogg Vorbis and Opus, WAV, FLAC, ...), resampled and
// remixed to interleaved floats. Not thread-safe: one decoder belongs to one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_format.h"

namespace kestrava::audio {

// Where encoded audio comes from: a file, or bytes held in memory (a theme package's entry).
struct AudioOrigin {
  std::string path;                                     // used when bytes is empty
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::string label;                                    // names the origin in errors

  static AudioOrigin file(std::string path);
  static AudioOrigin memory(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string label);
  const std::string& describe() const { return label.empty() ? path : label; }
};

// What the file holds, at its own rate.
struct SourceInfo {
  int frequency = 0;             // the file's sample rate
  int channels = 0;              // the file's channel count
  double length_seconds = 0;     // from the container; an estimate for some formats
  std::string codec;             // FFmpeg's codec name ("mp3", "aac", "opus", ...)
};

// The most output frames the decoder holds converted at once, whatever the file's rate: a frame of
// a 1 Hz file is resampled a chunk at a time, the rest waiting in the resampler.
inline constexpr std::size_t kDecodeChunkFrames = 16384;
// The highest sample rate a file may declare: downsampling costs memory and time in proportion to
// the ratio, so rates no recording uses are refused.
inline constexpr std::uint32_t kMaxInputRate = 768000;

class AudioDecoder {
 public:
  // Throws AudioError naming the origin and the reason (missing, empty, not audio, no decoder).
  AudioDecoder(const AudioOrigin& origin, OutputFormat format);
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  const SourceInfo& info() const { return info_; }
  OutputFormat format() const { return format_; }
  // Length in output frames, from the container (0 when unknown).
  std::int64_t estimated_frames() const;

  // Writes up to `frames` output frames into `out`; fewer only at the end of the audio. Damaged
  // packets are skipped, as players do; a read error ends the audio early.
  std::size_t read(float* out, std::size_t frames);
  // The next read starts at output frame `frame` (clamped to the start).
  void seek(std::int64_t frame);
  // Output frames delivered since the start (or the last seek target).
  std::int64_t position() const { return position_; }
  bool at_end() const { return finished_ && pending_size() == 0; }
  // The most converted output frames held at once so far (at most kDecodeChunkFrames).
  std::size_t peak_pending_frames() const;

 private:
  struct Impl;
  void open();
  std::size_t pending_size() const;
  bool decode_more();

  AudioOrigin origin_;
  std::unique_ptr<Impl> impl_;
  SourceInfo info_;
  OutputFormat format_;
  std::int64_t position_ = 0;
  bool finished_ = false;
  std::optional<std::int64_t> first_pts_;  // of the first frame of a decode from the start
};

// Decodes the whole origin; for short clips and tests.
std::vector<float> decode_all(const AudioOrigin& origin, OutputFormat format, SourceInfo* info = nullptr);

}  // namespace kestrava::audio
