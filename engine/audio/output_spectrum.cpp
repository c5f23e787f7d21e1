#include "engine/audio/output_spectrum.h"

#include <cmath>
#include <new>
#include <numbers>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace kestrava::audio {

SpectrumAnalyzer::SpectrumAnalyzer() {
  constexpr int n = kWindow;
  double window_sum = 0;
  std::array<double, n> window{};
  for (int i = 0; i < n; ++i) {
    window[i] = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (n - 1));
    window_sum += window[i];
  }
  // The half-bin shift moves the transform's bins from k x rate/n to (k + 0.5) x rate/n, so the
  // 128 bands tile 0 Hz .. rate/2 exactly. 2 / sum(window) makes a full-scale sine read 1.0.
  const double scale = 2.0 / window_sum;
  for (int i = 0; i < n; ++i) {
    const double phase = -std::numbers::pi * i / n;
    weights_[2 * i] = static_cast<float>(window[i] * scale * std::cos(phase));
    weights_[2 * i + 1] = static_cast<float>(window[i] * scale * std::sin(phase));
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
  for (int i = 0; i < kWindow; ++i) {
    in_[2 * i] = samples[i] * weights_[2 * i];
    in_[2 * i + 1] = samples[i] * weights_[2 * i + 1];
  }
  fn_(tx_.get(), out_.get(), in_.get(), static_cast<std::ptrdiff_t>(2 * sizeof(float)));
  for (int k = 0; k < kBands; ++k) bands[k] = std::hypot(out_[2 * k], out_[2 * k + 1]);
}

}  // namespace kestrava::audio
