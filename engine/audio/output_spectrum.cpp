#include "engine/audio/output_spectrum.h"

#include <cmath>
#include <new>
#include <numbers>
#include <stdexcept>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace kestrava::audio {

SpectrumAnalyzer::SpectrumAnalyzer(int window) : window_(window) {
  if (window < 2 * kBands || window > 16384 || (window & (window - 1)) != 0)
    throw std::invalid_argument("spectrum window must be a power of two from 256 to 16384");
  const int n = window;
  double window_sum = 0, window_energy = 0;
  std::vector<double> w(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    w[i] = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (n - 1));
    window_sum += w[i];
    window_energy += w[i] * w[i];
  }
  // A full-scale sine puts N x sum(w^2) / 4 of energy into the positive bins; one bin a band reads
  // the peak instead (2 / sum(w)), as the energy of a single bin would read a centred sine low.
  scale_ = static_cast<float>(n == 2 * kBands ? 2.0 / window_sum : 2.0 / std::sqrt(n * window_energy));
  // The half-bin shift moves bin j from j x rate/n to (j + 0.5) x rate/n, so the bands' bins tile
  // 0 Hz .. rate/2 exactly.
  weights_.resize(2 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double phase = -std::numbers::pi * i / n;
    weights_[2 * i] = static_cast<float>(w[i] * std::cos(phase));
    weights_[2 * i + 1] = static_cast<float>(w[i] * std::sin(phase));
  }
  in_.reset(static_cast<float*>(av_malloc(sizeof(float) * 2 * n)));
  out_.reset(static_cast<float*>(av_malloc(sizeof(float) * 2 * n)));
  const float unit = 1.0f;
  av_tx_fn fn = nullptr;
  AVTXContext* tx = nullptr;
  if (!in_ || !out_ || av_tx_init(&tx, &fn, AV_TX_FLOAT_FFT, 0, n, &unit, 0) < 0) throw std::bad_alloc();
  tx_.reset(tx);
  fn_ = fn;
}

void SpectrumAnalyzer::analyze(const float* samples, float* bands) {
  for (int i = 0; i < window_; ++i) {
    in_[2 * i] = samples[i] * weights_[2 * i];
    in_[2 * i + 1] = samples[i] * weights_[2 * i + 1];
  }
  fn_(tx_.get(), out_.get(), in_.get(), static_cast<std::ptrdiff_t>(2 * sizeof(float)));
  const int per_band = window_ / (2 * kBands);
  for (int k = 0; k < kBands; ++k) {
    double energy = 0;
    for (int j = k * per_band; j < (k + 1) * per_band; ++j)
      energy += static_cast<double>(out_[2 * j]) * out_[2 * j] + static_cast<double>(out_[2 * j + 1]) * out_[2 * j + 1];
    bands[k] = static_cast<float>(std::sqrt(energy)) * scale_;
  }
}

}  // namespace kestrava::audio
