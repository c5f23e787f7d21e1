// 1,000 synchronizers, a mix of all fifteen (67 of each, 62 of the last), each on its own object with
// the component it drives, stepping frames on one thread. The level follows a kick at 120 a minute
// at 30 frames a second (the sample songs' shape: every synchronizer beats on the kick's rising and
// falling crossings, two frames in fifteen), so beat routines start, run and arrive as in a theme.
// The figure is the frame with the synchronizers less the same frame without them (the same objects
// and driven components, whose own steps are not the synchronizers' cost). Target: 0.2 ms a frame,
// met on average and on the kick frame itself, where all 1,000 beat at once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core_classes.h"
#include "beat/audio_spectrum.h"
#include "beat/sound_syncer.h"
#include "common/random.h"
#include "effects/grayscale_effect_applier.h"
#include "engine/scene/class_registry.h"
#include "engine/scene/world.h"
#include "engine/startup/engine.h"
#include "platform/component_registry.h"
#include "platform/lights.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace {

using namespace kestrava;

constexpr int kSynchronizers = 1000;
constexpr double kStep = 1.0 / 30;
constexpr double kTargetMs = 0.2;

// Band 0 × 40 on the frames after a kick, as the sample songs read: above 10 for three frames.
constexpr float kKickLevels[15] = {19.7f, 14.5f, 11.2f, 7.7f, 5.5f, 4.0f, 3.0f, 2.1f, 1.6f, 1.2f, 0.9f, 0.7f, 0.5f, 0.4f, 0.3f};

struct Kind {
  const char* synchronizer;
  void (*prepare)(SceneObject&);
};

void nothing(SceneObject&) {}
void image(SceneObject& o) { o.add_component<Image>(); }
void gradient(SceneObject& o) { o.add_component<UIGradient>(); }
void tone(SceneObject& o) { o.add_component<UIToneEffect>(); }
void grayscale(SceneObject& o) {
  o.add_component<Image>();
  o.add_component<GrayscaleEffectApplier>();
}
void particles(SceneObject& o) {
  auto* ps = o.add_component<ParticleSystem>();
  ps->main.play_on_start = false;  // the systems' own simulation is not what is measured
  ps->emission.rate_over_time = 0;
  ps->size_over_lifetime.enabled = true;
  o.add_component<ParticleRenderer>();
}
void light(SceneObject& o) { o.add_component<Light>(); }
void flare(SceneObject& o) { o.add_component<LensFlare>(); }

const Kind kKinds[15] = {
    {"SynchronizePosition", nothing},
    {"SynchronizeRotation", nothing},
    {"SynchronizeScale", nothing},
    {"SynchronizeVibration", nothing},
    {"SynchronizeColor", image},
    {"SynchronizeUIGradient", gradient},
    {"SynchronizeUiEffectToneMode", tone},
    {"SynchronizeGrayscaleToneMode", grayscale},
    {"SynchronizeImageFill", image},
    {"SynchronizeParticle", particles},
    {"SynchronizeParticleNoice", particles},
    {"SynchronizeParticleSpwamedSize", particles},
    {"SynchronizeParticleSize", particles},
    {"SynchronizeLight", light},
    {"SynchronizeFlare", flare},
};

// Values a theme would set, so that every beat moves something.
void configure(SoundSyncer& s) {
  const std::string name = s.class_name();
  auto set = [&](const char* field, const Json& v) {
    struct None : DataContext {
      SceneObject* resolve_object(std::string_view) override { return nullptr; }
      std::shared_ptr<Asset> resolve_asset(std::string_view) override { return nullptr; }
    } none;
    if (const FieldInfo* f = registry::find_field(*class_of(s), field)) f->set(s, v, none);
  };
  if (name == "SynchronizeScale") set("max", Json::array({1.08, 1.08, 1.08}));
  else if (name == "SynchronizeColor") set("colors", Json::array({"#FFE066FF", "#FF8AD8FF"}));
  else if (name == "SynchronizeUIGradient") {
    set("IsSynchronizeOffset", true);
    set("IsSynchronizeRotation", true);
    set("maxGradiant", 0.5);
    set("gradiantRotateMax", 120);
  } else if (name == "SynchronizeParticleNoice") set("max", 60);
  else if (name == "SynchronizeVibration" || name == "SynchronizeFlare") {
  } else if (name == "SynchronizeUiEffectToneMode" || name == "SynchronizeGrayscaleToneMode" ||
             name == "SynchronizeImageFill") {
  } else set("max", 2);
}

// Builds the objects (with or without their synchronizers) and returns the mean milliseconds a frame
// over whole kick cycles, the best of a few rounds; `beat_frame_ms` gets the best kick frame.
double measure(bool with_synchronizers, double& beat_frame_ms) {
  engine::EngineOptions options;
  options.class_registrations = app::core_class_registrations();
  options.screen_width = 8;
  options.screen_height = 8;
  engine::Engine engine(options);
  random::seed(1);
  for (int i = 0; i < kSynchronizers; ++i) {
    const Kind& kind = kKinds[i % 15];
    SceneObject& o = scenes::create_object("S" + std::to_string(i));
    kind.prepare(o);
    if (with_synchronizers) configure(*dynamic_cast<SoundSyncer*>(o.add_component(kind.synchronizer)));
  }
  AudioSpectrum::spectrumValue = 0;
  for (int f = 0; f < 3 * 15; ++f) {  // start, then settle into the cycle
    AudioSpectrum::spectrumValue = kKickLevels[f % 15];
    engine::run_frame(kStep);
  }
  using clock = std::chrono::steady_clock;
  double best_mean = 1e9;
  beat_frame_ms = 1e9;
  for (int round = 0; round < 7; ++round) {
    constexpr int kCycles = 20;
    double total = 0;
    for (int f = 0; f < kCycles * 15; ++f) {
      AudioSpectrum::spectrumValue = kKickLevels[f % 15];
      const auto t0 = clock::now();
      engine::run_frame(kStep);
      const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
      total += ms;
      if (f % 15 == 0) beat_frame_ms = std::min(beat_frame_ms, ms);
    }
    best_mean = std::min(best_mean, total / (kCycles * 15));
  }
  AudioSpectrum::spectrumValue = 0;
  return best_mean;
}

}  // namespace

int main() {
  double beat_with = 0, beat_without = 0;
  const double without = measure(false, beat_without);
  const double with = measure(true, beat_with);
  const double ours = std::max(0.0, with - without), kick = std::max(0.0, beat_with - beat_without);
  std::printf("1000 synchronizers (all fifteen kinds), one frame on one thread: %.3f ms a frame (frame %.3f ms with them, "
              "%.3f ms without; the kick frame, all beating: %.3f ms, ratio %.2f); target %.1f ms; ratio %.2f\n",
              ours, with, without, kick, kick / kTargetMs, kTargetMs, ours / kTargetMs);
  return ours <= kTargetMs && kick <= kTargetMs ? 0 : 1;
}
