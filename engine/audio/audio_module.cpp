/*
 * Gives the mixer its place in the frame loop and the theme packages their clip decoder. The hook
 * added by start_audio picks fixed-step or live mode, hands the sources' fields over and then
 * mixes; frame_rate_of_step turns the step into the fraction that fixed-step mode runs at.
 * Starting, stopping and the installed check share one hook id.
 */
#include "engine/audio/audio_module.h"

#include <cmath>

#include "common/frame_time.h"
#include "engine/archive/asset_decoders.h"
#include "engine/archive/package_manifest.h"
#include "engine/audio/audio_source_registry.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/frame_sample_clock.h"
#include "engine/scene/world.h"
#include "platform/audio.h"

namespace kestrava::audio {

FrameRate frame_rate_of_step(double step) {
  // The negated comparison also catches NaN, which a plain step <= 0 test would let through.
  if (!(step > 0)) return {30, 1};
  // Steps from outside can be anything: beyond these bounds they mix as the bound.
  constexpr long long kMaxFrameRate = 1'000'000;
  if (step >= kMaxFrameSeconds) return {1, kMaxFrameSeconds};
  if (step <= 1.0 / kMaxFrameRate) return {kMaxFrameRate, 1};
  const double fps = 1.0 / step;
  const double whole = std::round(fps);
  // A step of 0.016667 gives 59.9988, within 0.006 of 60, so it becomes exactly 60/1.
  if (std::abs(fps - whole) < 1e-4 * whole) return {static_cast<long long>(whole), 1};
  for (long long den : {1001LL, 1000LL}) {
    const double num = std::round(fps * den);
    if (std::abs(fps * den - num) < 1e-3 * den) return {static_cast<long long>(num), den};
  }
  return {std::llround(fps * 1'000'000), 1'000'000};
}

namespace {
int installed = -1;
}  // namespace

void start_audio(AudioStartOptions options) {
  reset_audio_system(options.format);
  // Starting again replaces the earlier pass, so a frame never mixes twice.
  if (installed >= 0) engine::remove_hook(installed);
  installed = engine::add_hook(engine::Pass::Audio, [sound_device = options.sound_device] {
    AudioSystem& sys = audio_system();
    const double step = frame_time().unscaled_delta;
    const bool fixed = engine::fixed_step();
    if (fixed && step > 0) {
      const FrameRate r = frame_rate_of_step(step);
      // Compared first, so a steady step does not switch the mode again on every frame.
      if (!sys.fixed_step() || sys.fixed_fps_num() != r.num || sys.fixed_fps_den() != r.den)
        sys.use_fixed_step(r.num, r.den);
    } else if (!fixed && sys.fixed_step()) {
      sys.use_live(sound_device);
    }
    sync_audio_sources();
    // A fixed step of zero mixes nothing, yet field changes have already reached the mixer.
    if (fixed && !(step > 0)) return;
    sys.run_audio_pass(step);
  });
}

void stop_audio() {
  if (installed >= 0) engine::remove_hook(installed);
  installed = -1;
  reset_audio_system(current_output_format());
}

bool audio_pass_installed() { return installed >= 0 && engine::hook_installed(installed); }

void register_audio_decoders() {
  archive::register_asset_decoder(
      "audio_clip", [](const archive::AssetDecodeInput& in) -> archive::Result<AssetRef<Asset>> {
        try {
          // Copied because clip_from_bytes takes shared ownership, which the input's own bytes do
          // not offer.
          auto bytes = std::make_shared<const std::vector<std::uint8_t>>(in.bytes.begin(), in.bytes.end());
          return AssetRef<Asset>(clip_from_bytes(std::move(bytes), in.record.path));
        } catch (const std::exception& e) {
          return archive::Result<AssetRef<Asset>>::failure(e.what());
        }
      });
}

}  // namespace kestrava::audio
