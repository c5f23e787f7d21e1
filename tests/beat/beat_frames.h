#pragma once
// Frames at a fixed step with a chosen audio level, for the synchronizer tests: the level is what
// every synchronizer reads in that frame.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "beat/audio_spectrum.h"
#include "beat/sound_syncer.h"
#include "engine/scene/class_registry.h"
#include "platform/component_registry.h"
#include "beat/sync_pattern.h"
#include "engine/scene/world.h"
#include "tests/support/core_engine.h"

namespace kestrava::testing {

inline constexpr double kSixtieth = 1.0 / 60;

class BeatFrames : public ::testing::Test {
 protected:
  void SetUp() override { AudioSpectrum::spectrumValue = 0; }
  void TearDown() override {
    AudioSpectrum::spectrumValue = 0;
    time::set_scale(1);
  }
  static void frame(float level, double step = kSixtieth) {
    AudioSpectrum::spectrumValue = level;
    engine::run_frame(step);
  }
  TestEngine engine_{core_engine_options()};
};

inline ::testing::AssertionResult near_color(Color actual, Color expected) {
  if (beat::arrived(actual, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour (" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                       << actual.a << "), expected (" << expected.r << ", " << expected.g << ", "
                                       << expected.b << ", " << expected.a << ")";
}

// Fields by name, as scene data and the host reach them (values that name no objects or assets).
struct NoReferences : DataContext {
  SceneObject* resolve_object(std::string_view) override { return nullptr; }
  std::shared_ptr<Asset> resolve_asset(std::string_view) override { return nullptr; }
};
inline const FieldInfo& field_of(const Component& c, std::string_view name) {
  const FieldInfo* f = registry::find_field(*class_of(c), name);
  if (!f) throw std::logic_error(c.class_name() + " has no field " + std::string(name));
  return *f;
}
inline void set_field(Component& c, std::string_view name, const Json& value) {
  NoReferences none;
  field_of(c, name).set(c, value, none);
}
inline Json get_field(const Component& c, std::string_view name) { return field_of(c, name).get(c); }

// A synchronizer added by its class name.
inline SoundSyncer* add_synchronizer(SceneObject& o, std::string_view class_name) {
  auto* s = dynamic_cast<SoundSyncer*>(o.add_component(class_name));
  if (!s) throw std::logic_error(std::string(class_name) + " is no synchronizer");
  return s;
}

// start + (target − start) × f, per component, as a beat routine computes it.
inline Color toward(Color start, Color target, float f) { return beat::interpolate(start, target, f); }

}  // namespace kestrava::testing
