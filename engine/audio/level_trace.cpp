/*
 * Plays one song through a mixer of its own at a fixed frame rate and takes a spectrum reading
 * before each audio pass, waiting for decoding so that its speed does not change the result. Each
 * turn of the loop reads the spectrum, stores band 0 and the low-band rise, tests whether the song
 * still plays and only then mixes a frame. That order leaves one reading more than there are mixed
 * frames.
 */
#include "engine/audio/level_trace.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/audio/clip_data.h"

namespace kestrava::audio {

BandZeroTrace trace_band_zero(const std::filesystem::path& song, FrameRate fps, OutputFormat format,
                              const std::function<void(double)>& progress, double lead_seconds,
                              const std::function<void(std::span<const float>)>& each_frame) {
  BandZeroTrace trace;
  trace.fps = fps;
  trace.format = format;
  const ClipDataRef clip = load_clip(AudioOrigin::file(song.string()), format);
  trace.codec = clip->info.codec;

  // A private system, not the process's: the trace leaves whatever else plays alone.
  AudioSystem system(format);
  system.use_fixed_step(fps.num, fps.den);
  Mixer& mixer = system.mixer();
  const SourceId source = mixer.create_source();
  mixer.set_clip(source, clip);

  const double frame_seconds = static_cast<double>(fps.den) / static_cast<double>(fps.num);
  // One more than the frames within the limit, because the first reading precedes all mixing: at 2
  // fps, 3600 / 0.5 + 1 = 7201 readings span 3600 s.
  const auto max_frames = static_cast<std::size_t>(std::ceil(kMaxTraceSeconds / frame_seconds)) + 1;
  const double expected_frames = std::max(1.0, clip->length_seconds() / frame_seconds);
  trace.low_band_flux.reserve(static_cast<std::size_t>(std::min<double>(expected_frames + 2, static_cast<double>(max_frames))));
  trace.band_zero.reserve(static_cast<std::size_t>(std::min<double>(expected_frames + 2, static_cast<double>(max_frames))));

  std::array<float, SpectrumAnalyzer::kBands> bands{};
  // Starts at zero, so frame 0 counts its whole level in these bands as a rise.
  std::array<float, 4> previous{};
  const double lead = std::isfinite(lead_seconds) ? std::clamp(lead_seconds, -1.0, 1.0) : 0.0;
  const auto lead_frames = static_cast<std::int64_t>(std::llround(lead * format.rate));
  mixer.play(source);
  std::size_t next_report = 0;
  for (;;) {
    mixer.output_spectrum_at(bands.data(), lead_frames, true);
    trace.band_zero.push_back(bands[0]);
    if (each_frame) each_frame(bands);
    float flux = 0;
    for (std::size_t k = 0; k < previous.size(); ++k) {
      // From 1, 2, 3, 4 to 2, 1, 5, 4 the flux is 1 + 0 + 2 + 0 = 3.
      flux += std::max(bands[k] - previous[k], 0.0f);
      previous[k] = bands[k];
    }
    trace.low_band_flux.push_back(flux);
    // Tested after the reading is stored, so the frame that finds the song over is still in the
    // trace.
    if (!mixer.is_playing(source)) break;
    if (trace.band_zero.size() >= max_frames) {
      trace.truncated = true;
      break;
    }
    if (progress && trace.band_zero.size() >= next_report) {
      progress(std::min(1.0, static_cast<double>(trace.band_zero.size()) / expected_frames));
      next_report = trace.band_zero.size() + 300;
    }
    system.run_audio_pass(frame_seconds);
  }
  // Whole frames: the song ended within the last frame mixed.
  trace.song_seconds = static_cast<double>(trace.band_zero.size() - 1) * frame_seconds;
  if (progress) progress(1.0);
  return trace;
}

}  // namespace kestrava::audio
