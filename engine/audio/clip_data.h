#pragma once
// A decoded or decodable sound: short clips are held decoded in memory; long ones keep only their
// origin and stream when played, so a song costs the same memory at any length.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio_decoder.h"

namespace kestrava::audio {

struct ClipData {
  AudioOrigin origin;
  SourceInfo info;                // the file's own rate and channels
  OutputFormat format;            // the format of `samples` and of the played frames
  std::int64_t frames = 0;        // length in output frames; from the container for streamed clips
  bool resident = false;          // `samples` holds the whole clip
  std::vector<float> samples;     // interleaved, format.channels per frame

  double length_seconds() const { return static_cast<double>(frames) / format.rate; }
};

using ClipDataRef = std::shared_ptr<const ClipData>;

struct ClipLoadOptions {
  // Clips up to this long are decoded whole when loaded; longer ones stream. Sound effects are
  // short; a theme's song of a quarter of a minute already holds ~6 MB decoded.
  double resident_limit_seconds = 10;
};

// Opens and checks the origin and decodes it whole or its first chunk, on the calling thread.
// Throws AudioError naming the origin and the reason (missing, empty, not audio, nothing decodable).
ClipDataRef load_clip(const AudioOrigin& origin, OutputFormat format, ClipLoadOptions options = {});

// A clip from frames already in the mixer's format (generated tones, tests).
ClipDataRef make_clip(std::vector<float> samples, OutputFormat format);

}  // namespace kestrava::audio
