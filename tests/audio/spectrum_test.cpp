#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/mixer.h"
#include "engine/audio/output_spectrum.h"
#include "tests/audio/audio_fixtures.h"

namespace kestrava::audio {
namespace {

constexpr double kBandWidth = 48000.0 / 256;  // 187.5 Hz

// Band 0 of the output over many frames of a playing tone: its smallest and largest reading.
std::pair<float, float> band_range(double frequency, int band, float amplitude = 1.0f) {
  Mixer m;
  const SourceId s = m.create_source();
  m.set_clip(s, test::sine_clip(frequency, 4.0, amplitude));
  m.play(s);
  std::vector<float> out(2 * 1600);
  float lo = 1e9f, hi = 0;
  for (int frame = 0; frame < 90; ++frame) {
    m.mix(out.data(), 1600, true);
    const auto bands = m.output_spectrum();
    lo = std::min(lo, bands[band]);
    hi = std::max(hi, bands[band]);
  }
  return {lo, hi};
}

TEST(Spectrum, BassShowsInBandZeroAndTrebleDoesNot) {
  const auto [bass_lo, bass_hi] = band_range(100, 0);
  const auto [treble_lo, treble_hi] = band_range(5000, 0);
  EXPECT_GT(bass_lo, 0.5f) << "a full-scale 100 Hz tone fills band 0 in every frame";
  EXPECT_LT(bass_hi, 1.6f);
  EXPECT_LT(treble_hi, 0.005f) << "a 5 kHz tone leaves band 0 empty";
  (void)treble_lo;
}

TEST(Spectrum, AFullScaleSineAtABandsCentreReadsOne) {
  for (int band : {3, 10, 26, 64, 120}) {
    const double centre = (band + 0.5) * kBandWidth;
    const auto [lo, hi] = band_range(centre, band);
    EXPECT_NEAR(lo, 1.0f, 0.01f) << "band " << band;
    EXPECT_NEAR(hi, 1.0f, 0.01f) << "band " << band;
    const auto [half_lo, half_hi] = band_range(centre, band, 0.5f);
    EXPECT_NEAR(half_hi, 0.5f, 0.01f) << "the scale is linear in amplitude";
    (void)half_lo;
  }
}

TEST(Spectrum, BandsFollowTheTonesFrequency) {
  Mixer m;
  const SourceId s = m.create_source();
  m.set_clip(s, test::sine_clip(5000, 1.0));
  m.play(s);
  std::vector<float> out(2 * 1600);
  m.mix(out.data(), 1600, true);
  const auto bands = m.output_spectrum();
  const auto peak = std::max_element(bands.begin(), bands.end()) - bands.begin();
  EXPECT_EQ(peak, static_cast<long>(5000 / kBandWidth)) << "5 kHz lies in band 26 (4875..5062.5 Hz)";
}

TEST(Spectrum, SilenceReadsZeroAndOnlyChannelZeroCounts) {
  Mixer m;
  for (float v : m.output_spectrum()) EXPECT_EQ(v, 0.0f);
  // A tone on the right channel only leaves channel 0's spectrum empty.
  const OutputFormat f{};
  std::vector<float> s(2 * 48000);
  for (int i = 0; i < 48000; ++i) s[2 * i + 1] = static_cast<float>(std::sin(2 * M_PI * 100 * i / 48000.0));
  const SourceId src = m.create_source();
  m.set_clip(src, make_clip(std::move(s), f));
  m.play(src);
  std::vector<float> out(2 * 1600);
  m.mix(out.data(), 1600, true);
  for (float v : m.output_spectrum()) EXPECT_LT(v, 1e-6f);
}

TEST(Spectrum, UsesTheNewestWindowOfSamples) {
  // 1,000 frames of a tone, then silence: once kWindow silent frames follow, the reading is empty;
  // one frame earlier the tone's last sample is still inside the window.
  constexpr std::size_t kWindow = SpectrumAnalyzer::kWindow;
  for (const std::size_t silent : {kWindow, kWindow - 1}) {
    Mixer m;
    const SourceId s = m.create_source();
    m.set_clip(s, test::sine_clip(100, 1000.0 / 48000));
    m.play(s);
    std::vector<float> out(2 * (1000 + silent));
    m.mix(out.data(), 1000 + silent, true);
    if (silent == kWindow)
      EXPECT_LT(m.output_spectrum()[0], 1e-6f);
    else
      EXPECT_GT(m.output_spectrum()[0], 1e-6f);
  }
}

TEST(Spectrum, ABandReadsTonesAcrossItsMiddleAlike) {
  // The band gathers its bins' energy: tones across band 0 and the middle of band 10 read alike, and a tone on
  // the edge between two bands shares itself between them (0.707 each).
  for (double f : {60.0, 100.0, 140.0}) EXPECT_NEAR(band_range(f, 0).first, 1.0f, 0.03f) << f << " Hz";
  for (double f : {1940.0, 1968.75, 2000.0}) EXPECT_NEAR(band_range(f, 10).second, 1.0f, 0.02f) << f << " Hz";
  const auto [edge_lo, edge_hi] = band_range(11 * kBandWidth, 10);
  EXPECT_NEAR(edge_lo, 0.707f, 0.01f);
  EXPECT_NEAR(edge_hi, 0.707f, 0.01f);
  EXPECT_LT(band_range(262, 0).second, 0.02f) << "middle C stays out of band 0";
}

}  // namespace
}  // namespace kestrava::audio
