#pragma once
// The spectrum of the mixed output: the newest kWindow samples of one channel, Hamming-windowed and
// transformed, give 128 magnitudes for even bands from 0 Hz to half the sample rate. A band gathers
// the energy of its kWindow / 256 transform bins, so band k covers exactly k x rate / 256 to
// (k + 1) x rate / 256 (band 0: 0 to 187.5 Hz at 48 kHz). A full-scale sine inside a band reads 1.0
// there (docs/audio-level.md says why this window and these bins).
#include <array>
#include <cstddef>
#include <vector>

#include "engine/ffmpeg/av_handles.h"

namespace kestrava::audio {

class SpectrumAnalyzer {
 public:
  static constexpr int kWindow = 1024;
  static constexpr int kBands = 128;

  // `window`: a power of two from 256 to 16384 (other analyses for comparisons; the output uses kWindow).
  explicit SpectrumAnalyzer(int window = kWindow);
  SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
  SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

  int window() const { return window_; }

  // `samples`: window() samples, oldest first. `bands`: kBands magnitudes out.
  void analyze(const float* samples, float* bands);

 private:
  int window_;
  ffmpeg::TransformPtr tx_;
  void (*fn_)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
  // Hamming window x half-bin shift, as complex factors.
  std::vector<float> weights_;
  float scale_ = 1;
  ffmpeg::AvMemoryPtr<float[]> in_;  // complex, av_malloc'd for the transform's alignment
  ffmpeg::AvMemoryPtr<float[]> out_;
};

}  // namespace kestrava::audio
