// The synchronizer base: beat detection in the component, and a synchronizer whose driven
// component is missing.
#include <gtest/gtest.h>

#include <algorithm>

#include "beat/audio_spectrum.h"
#include "beat/sound_syncer.h"
#include "common/log.h"
#include "effects/rotate.h"
#include "engine/scene/world.h"
#include "platform/component_registry.h"
#include "platform/lights.h"
#include "tests/support/core_engine.h"

namespace kestrava {
namespace {

// A synchronizer that pulses a light's intensity, as the light synchronizer does.
class PulsesLight : public SoundSyncer {
 public:
  float max = 5, min = 0;
  int detections = 0;

  // The base call marks the beat before the routine starts. The setter looks the light up again on
  // each write instead of reusing the pointer from OnBeat, and its false return tells the routine
  // that the light is gone.
  void OnBeat() override {
    SoundSyncer::OnBeat();
    if (Light* l = driven<Light>("Light"))
      restart_beat_routine("LightIntensity", move_to(max, [l] { return l->intensity; },
                                                     [this](float v) {
                                                       Light* now = get_component<Light>();
                                                       if (now) now->intensity = v;
                                                       return now != nullptr;
                                                     }));
  }
  // The missing-light check comes before the base update, so no beat is detected and the counter
  // stays at 0. m_IsBeat is read after the base update because that call can both start a beat
  // and, if the routine ends in its first step, clear it again; the ease-back then still runs in
  // the same frame.
  void OnUpdate() override {
    Light* l = driven<Light>("Light");
    if (!l) return;
    ++detections;
    SoundSyncer::OnUpdate();
    if (m_IsBeat) return;
    l->intensity = beat::ease_back(l->intensity, min, TotalTimeT, time::delta());
  }
};

class SoundSyncerTest : public ::testing::Test {
 protected:
  // spectrumValue is static and outlives each test, so it is cleared on both sides. The engine is
  // a fixture member and is therefore constructed before the class is registered here, which
  // happens before any test adds a PulsesLight.
  void SetUp() override {
    AudioSpectrum::spectrumValue = 0;
    define_class<PulsesLight>("PulsesLight", [](auto& c) { c.base("SoundSyncer"); });
  }
  void TearDown() override { AudioSpectrum::spectrumValue = 0; }
  // The level is written before the frame runs, so that this frame's update compares it with the
  // one from the frame before.
  static void frame(float level, double step = 1.0 / 60) {
    AudioSpectrum::spectrumValue = level;
    engine::run_frame(step);
  }
  testing::TestEngine engine_{testing::core_engine_options()};
};

TEST_F(SoundSyncerTest, DefaultsAndNoBeatInTheFirstFrame) {
  auto* s = scenes::create_object("Beater").add_component<SoundSyncer>();
  EXPECT_EQ(s->bias, 10.0f);
  EXPECT_EQ(s->timeStep, 0.005f);
  EXPECT_EQ(s->timeToBeat, 0.025f);
  EXPECT_EQ(s->TotalTimeT, 7.0f);
  // The level crosses the bias of 10 upwards, but a beat also needs time on the timer, and the
  // timer grows after the check.
  frame(12);
  EXPECT_FALSE(s->is_beat()) << "the timer is 0 in the first frame";
  EXPECT_FLOAT_EQ(s->detector().m_Timer, 1.0f / 60);
  // Falling from 12 to 5 crosses the bias too, and 1/60 s is now more than timeStep. Without the
  // reset the timer would read 2/60.
  frame(5);
  EXPECT_TRUE(s->is_beat()) << "the fall below the threshold";
  EXPECT_FLOAT_EQ(s->detector().m_Timer, 1.0f / 60) << "reset by the beat, then this frame's time added";
}

TEST_F(SoundSyncerTest, ABeatPulsesTheDrivenPropertyAndEasesBack) {
  SceneObject& o = scenes::create_object("Lamp");
  auto* light = o.add_component<Light>();
  light->intensity = 0;
  auto* s = o.add_component<PulsesLight>();
  s->max = 3;
  // A quiet frame puts time on the timer, so the next crossing can count as a beat. Intensity
  // already equals min, so easing changes nothing.
  frame(0);
  frame(12);  // the beat: the routine's first step keeps the start value
  EXPECT_TRUE(s->is_beat());
  EXPECT_EQ(light->intensity, 0.0f);
  // The level stays at 12 from here on, so no new crossing restarts the routine. The rise is
  // (1/60) / 0.025 = 2/3 of the way from 0 to 3, which gives 2.
  frame(12);
  EXPECT_FLOAT_EQ(light->intensity, 2.0f);
  frame(12);
  EXPECT_EQ(light->intensity, 3.0f);
  EXPECT_TRUE(s->is_beat()) << "the routine ends one frame after it arrives";
  frame(12);
  EXPECT_FALSE(s->is_beat()) << "ended in the routine pass, after this frame's update";
  EXPECT_EQ(light->intensity, 3.0f);
  frame(12);
  // 7/60 of the distance 3 is 0.35, leaving 2.65. Had the frame before eased as well, the value
  // would be lower.
  EXPECT_FLOAT_EQ(light->intensity, 3.0f - 3.0f * 7 / 60) << "the ease-back from the next frame on";
}

TEST_F(SoundSyncerTest, ABeatOnTheBeatValueEndsAtOnceAndEasesBackThatFrame) {
  SceneObject& o = scenes::create_object("Lamp");
  auto* light = o.add_component<Light>();
  light->intensity = 3;
  auto* s = o.add_component<PulsesLight>();
  s->max = 3;
  s->min = 0;
  s->TotalTimeT = 0;  // no ease-back before the beat
  frame(0);
  // Easing is switched on just for the beat frame, so the expected 2.65 comes from a single
  // ease-back.
  s->TotalTimeT = 7;
  frame(12);
  EXPECT_FALSE(s->is_beat()) << "the routine ended in its first step";
  EXPECT_FLOAT_EQ(light->intensity, 3.0f - 3.0f * 7 / 60);
}

// Two synchronizers share an object without a Light, next to an unrelated component, while a third
// has its light. This separates the effect of the missing component on its own synchronizers from
// its effect on the rest of the frame.
TEST_F(SoundSyncerTest, AMissingDrivenComponentIsLoggedOncePerSynchronizerAndOthersCarryOn) {
  SceneObject& parent = scenes::create_object("Theme");
  SceneObject& o = scenes::create_object("Glow", &parent);
  auto* a = o.add_component<PulsesLight>();
  auto* b = o.add_component<PulsesLight>();
  auto* spin = o.add_component<Rotate>();
  SceneObject& lamp = scenes::create_object("Lamp");
  lamp.add_component<Light>()->intensity = 0;
  auto* working = lamp.add_component<PulsesLight>();
  LogCapture log;
  // The level crosses the bias in each frame after the first, so a synchronizer that still
  // detected beats would show it in is_beat.
  for (int i = 0; i < 10; ++i) frame(i % 2 ? 12.0f : 0.0f);
  const auto lines = log.lines();
  const auto n = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Theme/Glow") != std::string::npos && l.find("PulsesLight") != std::string::npos &&
           l.find("Light") != std::string::npos;
  });
  // Ten frames with two failing lookups each would give 20 lines if every lookup were logged.
  EXPECT_EQ(n, 2) << "one line for each of the two synchronizers";
  EXPECT_EQ(a->detections, 0) << "it does nothing";
  EXPECT_EQ(b->detections, 0);
  EXPECT_FALSE(a->is_beat());
  EXPECT_GT(spin->angle.y, 0.0f) << "the object's other components carry on";
  EXPECT_EQ(working->detections, 10);
  EXPECT_FALSE(log.contains("failed"));
}

}  // namespace
}  // namespace kestrava
