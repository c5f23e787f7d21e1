#pragma once
// The spectrum of the mixed output: the newest 256 samples of one channel, Hamming-windowed, give
// 128 magnitudes for even bands from 0 Hz to half the sample rate. Band k is centred on
// (k + 0.5) x rate / 256, so band 0 spans 0 to 187.5 Hz at 48 kHz. A full-scale sine at a band's
// centre reads 1.0 there (docs/audio-level.md).
#include <array>
#include <cstddef>

#include "engine/ffmpeg/av_handles.h"

namespace kestrava::audio {

class SpectrumAnalyzer {
 public:
  static constexpr int kWindow = 256;
  static constexpr int kBands = 128;

  SpectrumAnalyzer();
  SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
  SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

  // `samples`: kWindow samples, oldest first. `bands`: kBands magnitudes out.
  void analyze(const float* samples, float* bands);

 private:
  ffmpeg::TransformPtr tx_;
  void (*fn_)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
  // Hamming window x half-band shift x scale, as complex factors.
  std::array<float, 2 * kWindow> weights_{};
  ffmpeg::AvMemoryPtr<float[]> in_;  // complex, av_malloc'd for the transform's alignment
  ffmpeg::AvMemoryPtr<float[]> out_;
};

}  // namespace kestrava::audio
