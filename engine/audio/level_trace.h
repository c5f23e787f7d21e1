#pragma once
// Band 0 of the output spectrum, frame by frame, for one song played from the first frame of a
// fixed-step run: the same mixer, frame clock and spectrum an export uses, so a theme's beats can
// be read off a song without rendering it (`kestrava beats`, the beat benchmark).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/audio_format.h"
#include "engine/audio/audio_module.h"

namespace kestrava::audio {

// Longer songs are read up to this point only (`truncated` says so).
inline constexpr double kMaxTraceSeconds = 3600;

struct BandZeroTrace {
  // Reading of frame n, taken where the frame's per-frame step takes it: after the audio passes of
  // frames 0..n-1, over the window that ends `lead_seconds` later. The last frame is the first
  // whose audio pass comes after the song's end.
  std::vector<float> band_zero;
  // An onset curve of our own, one a frame: the spectral flux of bands 0 to 3 (0 to 750 Hz at
  // 48 kHz), the sum of each band's rise since the previous frame (falls count 0).
  std::vector<float> low_band_flux;
  FrameRate fps{30, 1};
  OutputFormat format{};
  std::string codec;             // FFmpeg's name of the song's codec
  double song_seconds = 0;       // played length
  bool truncated = false;        // stopped at kMaxTraceSeconds
};

// Throws AudioError naming the song and the reason when it cannot be decoded. `progress` (may be
// empty) gets the fraction of the song's estimated length done, now and then.
// `lead_seconds`: where each frame's window ends past the first sample of that frame's audio pass
// (the sampler's lead, beat/level_timing.h; 0 reads the newest mixed samples). `each_frame` (may
// be empty) gets every frame's whole spectrum, in order, for readings of more than band 0.
BandZeroTrace trace_band_zero(const std::filesystem::path& song, FrameRate fps, OutputFormat format = {},
                              const std::function<void(double)>& progress = {}, double lead_seconds = 0,
                              const std::function<void(std::span<const float>)>& each_frame = {});

}  // namespace kestrava::audio
