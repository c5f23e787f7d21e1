// The synchronizers that drive one number of a component on their own object, exactly as the
// pattern goes: the tone effect's factor, the grayscale strength, the image fill, the particle
// simulation speed, the light's intensity and the flare's brightness.
#include <gtest/gtest.h>

#include <functional>

#include "beat/synchronize_flare.h"
#include "beat/synchronize_grayscale_tone_mode.h"
#include "beat/synchronize_image_fill.h"
#include "beat/synchronize_light.h"
#include "beat/synchronize_particle.h"
#include "beat/synchronize_ui_effect_tone_mode.h"
#include "common/log.h"
#include "platform/lights.h"
#include "platform/particles.h"
#include "platform/ui.h"
#include "tests/beat/beat_frames.h"

namespace kestrava::testing {
namespace {

// Describes one synchronizer so that the same test body can run on all of them: how to set up its
// object, and where the number it drives is found.
struct Member {
  const char* name;                          // the synchronizer's class
  std::function<void(SceneObject&)> prepare;  // adds the driven component
  // Returns a reference, so one accessor serves both to set the starting value and to read the
  // result. The component must already have been added by prepare, as the lookups are dereferenced
  // without a check.
  std::function<float&(SceneObject&)> value;
};

const Member kMembers[] = {
    {"SynchronizeUiEffectToneMode",
     [](SceneObject& o) {
       o.add_component<Image>();
       o.add_component<UIToneEffect>();
     },
     [](SceneObject& o) -> float& { return o.get_component<UIToneEffect>()->effectFactor; }},
    {"SynchronizeGrayscaleToneMode",
     [](SceneObject& o) {
       // The image is not driven here, but the synchronizer finds the applier only when an Image
       // is present, as the last test shows.
       o.add_component<Image>();
       o.add_component<GrayscaleEffectApplier>();
     },
     [](SceneObject& o) -> float& { return o.get_component<GrayscaleEffectApplier>()->effect; }},
    {"SynchronizeImageFill", [](SceneObject& o) { o.add_component<Image>(); },
     [](SceneObject& o) -> float& { return o.get_component<Image>()->fillAmount; }},
    {"SynchronizeParticle", [](SceneObject& o) { o.add_component<ParticleSystem>(); },
     [](SceneObject& o) -> float& { return o.get_component<ParticleSystem>()->main.simulation_speed; }},
    {"SynchronizeLight", [](SceneObject& o) { o.add_component<Light>(); },
     [](SceneObject& o) -> float& { return o.get_component<Light>()->intensity; }},
    {"SynchronizeFlare", [](SceneObject& o) { o.add_component<LensFlare>(); },
     [](SceneObject& o) -> float& { return o.get_component<LensFlare>()->brightness; }},
};

const Member& member(std::string_view name) {
  for (const Member& m : kMembers)
    if (name == m.name) return m;
  // A misspelt name ends the test with a message that gives the name; returning a reference leaves
  // no way to report "not found" by value.
  throw std::logic_error("no member " + std::string(name));
}

class SingleValue : public BeatFrames {};

TEST_F(SingleValue, ABeatRisesOverTimeToBeatAndTheValueEasesBackAfter) {
  const float dt = static_cast<float>(kSixtieth);
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    SceneObject& o = scenes::create_object(m.name, nullptr, true);
    m.prepare(o);
    SoundSyncer* s = add_synchronizer(o, m.name);
    // Set by name because the pointer is to the common base class, while the fields belong to the
    // classes being tested.
    set_field(*s, "max", 2);
    set_field(*s, "min", 0.5);
    // Starts at min, so the value has nowhere to ease to in the quiet frame and the rise begins
    // from a known number.
    m.value(o) = 0.5f;
    frame(0);
    EXPECT_EQ(m.value(o), 0.5f) << "at rest";
    frame(12);
    EXPECT_TRUE(s->is_beat());
    EXPECT_EQ(m.value(o), 0.5f) << "the beat frame keeps the value";
    frame(12);
    // The distance is 2 - 0.5 = 1.5 and one frame covers about two thirds of it, which gives about
    // 1.5. The next frame passes 0.025 s and lands on exactly 2.
    EXPECT_FLOAT_EQ(m.value(o), 0.5f + 1.5f * beat::rise_fraction(dt, 0.025f));
    frame(12);
    EXPECT_EQ(m.value(o), 2.0f);
    EXPECT_TRUE(s->is_beat());
    frame(12);
    EXPECT_FALSE(s->is_beat());
    EXPECT_EQ(m.value(o), 2.0f);
    frame(12);
    // The first ease-back step comes one frame after the beat has ended, so it still starts from
    // the full 2.
    EXPECT_FLOAT_EQ(m.value(o), beat::ease_back(2.0f, 0.5f, 7, dt));
    // Removed so that the next member's frames run without this object.
    scenes::destroy_now(o);
  }
}

TEST_F(SingleValue, DefaultsPulseBetweenTheirBeatAndRestValues) {
  struct Case {
    const char* name;
    float beat_value, rest_value;
  };
  // The flare rises to 10 and sinks toward 0; the others rise to 1 and settle toward 0.1.
  const Case cases[] = {{"SynchronizeUiEffectToneMode", 1, 0.1f}, {"SynchronizeGrayscaleToneMode", 1, 0.1f},
                        {"SynchronizeImageFill", 1, 0.1f},        {"SynchronizeFlare", 10, 0},
                        {"SynchronizeLight", 0, 0},               {"SynchronizeParticle", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Member& m = member(c.name);
    SceneObject& o = scenes::create_object(c.name, nullptr, true);
    m.prepare(o);
    add_synchronizer(o, c.name);
    // A start of 0.3 matches none of the expected values, so even the light and the particle
    // speed, whose beat and rest are both 0, must be driven to pass.
    m.value(o) = 0.3f;
    frame(0);
    // The beat frame and two frames of rise, enough to arrive at the beat value exactly.
    for (int i = 0; i < 3; ++i) frame(12);
    EXPECT_EQ(m.value(o), c.beat_value);
    // 150 frames are 2.5 s, long enough for even the flare's fall from 10 to come within 0.0001 of
    // its rest value. The level stays at 12 without starting another beat, which would lift the
    // value again.
    for (int i = 0; i < 150; ++i) frame(12);
    EXPECT_NEAR(m.value(o), c.rest_value, 1e-4);
    scenes::destroy_now(o);
  }
}

TEST_F(SingleValue, TheGrayscaleSynchronizerNeedsItsImageToFindTheApplier) {
  SceneObject& o = scenes::create_object("Grey", nullptr, true);
  // The applier is present and only the Image is left out, so the untouched effect shows that the
  // search goes through the image.
  auto* applier = o.add_component<GrayscaleEffectApplier>();
  applier->effect = 0.5f;
  auto* s = o.add_component<SynchronizeGrayscaleToneMode>();
  // Created before the first frame so that the message is caught whichever frame it comes in.
  LogCapture log;
  frame(0);
  for (int i = 0; i < 6; ++i) frame(i % 2 ? 0.0f : 12.0f);
  EXPECT_EQ(applier->effect, 0.5f) << "never driven";
  EXPECT_FALSE(s->is_beat());
  EXPECT_TRUE(log.contains("SynchronizeGrayscaleToneMode on Grey: no Image")) << "said once";
}

}  // namespace
}  // namespace kestrava::testing
