// The add-in configurators of the colour, UI, particle and light synchronizers: each adds its
// synchronizer at start and hands over its fields by the mapping, arrays by reference; what it does
// not hand over keeps the synchronizer's defaults.
#include <gtest/gtest.h>

#include "beat/add_in_synchronize_color.h"
#include "beat/add_in_synchronize_light.h"
#include "tests/beat/beat_frames.h"

namespace kestrava::testing {
namespace {

// One row of the table-driven test. Components are named by string and fields are read and written
// as JSON, so a new configurator needs a new row and no new test code. The keys of `set` are
// configurator fields, while those of `expected` are synchronizer fields, and the two often
// differ: Beats becomes bias.
struct Mapping {
  const char* configurator;
  const char* synchronizer;
  Json defaults;  // the configurator's, read back before it starts
  Json set;       // configurator fields written
  Json expected;  // synchronizer fields after the start
};

// These two constants must stay above kMappings. They are initialized at run time in order of
// definition, and the table copies them while it is being built.
const Json kVec2 = Json::array({0.25, -0.5});
const Json kVec3 = Json::array({1, 2, 3});

const Mapping kMappings[] = {
    {"AddInSynchronizeUIGradient", "SynchronizeUIGradient",
     {{"Beats", 0}, {"IsSynchronizeOffset", false}, {"IsSynchronizeVerticleHorizontalOffset", false},
      {"IsSynchronizeRotation", false}, {"IsSynchronizeTwoColor", false}, {"IsSynchronizeFourColor", false},
      {"beatOffset", 0}, {"restOffset", 0}, {"VAndHBeatOffset", {0, 0}}, {"VAndHRestOffset", {0, 0}},
      {"Type", "BySpeed"}, {"beatRotation", 0}, {"restRotation", 0}, {"_IsAffectedToUserSetting", false}},
     {{"Beats", 4}, {"IsSynchronizeOffset", true}, {"IsSynchronizeVerticleHorizontalOffset", true},
      {"IsSynchronizeRotation", true}, {"IsSynchronizeTwoColor", true}, {"IsSynchronizeFourColor", true},
      {"beatOffset", 0.5}, {"restOffset", -0.5}, {"VAndHBeatOffset", kVec2}, {"VAndHRestOffset", {0.5, 0.75}},
      {"Type", "Inherent"}, {"beatRotation", 90}, {"restRotation", 45}, {"_IsAffectedToUserSetting", true}},
     {{"bias", 4}, {"IsSynchronizeOffset", true}, {"IsSynchronizeVerticleHorizontalOffset", true},
      {"IsSynchronizeRotation", true}, {"IsSynchronizeTwoColor", true}, {"IsSynchronizeFourColor", true},
      {"maxGradiant", 0.5}, {"minGradiant", -0.5}, {"maxVhOffset", kVec2}, {"minVgOffset", {0.5, 0.75}},
      {"rotatinType", "Inherent"}, {"gradiantRotateMax", 90}, {"gradiantRotateMin", 45},
      {"_IsAffectedToUserSetting", true}}},
    {"AddInSynchronizeUiEffectToneMode", "SynchronizeUiEffectToneMode",
     {{"Beats", 0}, {"BeatAmount", 1}, {"RestAmount", 0.1f}},
     {{"Beats", 2}, {"BeatAmount", 0.75}, {"RestAmount", 0.25}},
     {{"bias", 2}, {"max", 0.75}, {"min", 0.25}}},
    {"AddInSynchronizeGivenGrayscale", "SynchronizeGrayscaleToneMode",
     {{"Beats", 0}, {"BeatAmount", 1}, {"RestAmount", 0.1f}},
     {{"Beats", 3}, {"BeatAmount", 0.5}, {"RestAmount", 0}},
     {{"bias", 3}, {"max", 0.5}, {"min", 0}}},
    {"AddInSynchronizeImageFill", "SynchronizeImageFill",
     {{"Beats", 0}, {"BeatAmount", 1}, {"RestAmount", 0.1f}},
     {{"Beats", 5}, {"BeatAmount", 0.875}, {"RestAmount", 0.125}},
     {{"bias", 5}, {"max", 0.875}, {"min", 0.125}}},
    {"AddInSynchronizeParticle", "SynchronizeParticle",
     {{"Beats", 0}, {"beatSimulation", 0}, {"restSimulation", 0}},
     {{"Beats", 6}, {"beatSimulation", 3}, {"restSimulation", 1}},
     {{"bias", 6}, {"max", 3}, {"min", 1}}},
    {"AddInSynchronizeParticleNoice", "SynchronizeParticleNoice",
     {{"Beats", 0}, {"beatNoice", 0}, {"restNoice", 0}, {"_beatNoice", {0, 0, 0}}, {"_restNoice", {0, 0, 0}}},
     {{"Beats", 7}, {"beatNoice", 2}, {"restNoice", 0.5}, {"_beatNoice", kVec3}, {"_restNoice", {0.5, 0.5, 0.5}}},
     {{"bias", 7}, {"max", 2}, {"min", 0.5}, {"_beatNoice", kVec3}, {"_restNoice", {0.5, 0.5, 0.5}}}},
    {"AddInSynchronizeParticleSize", "SynchronizeParticleSize",
     {{"Beats", 0}, {"_SelectAxis", "XYZ"}, {"beatSize", 0}, {"minValue", 0}},
     {{"Beats", 8}, {"_SelectAxis", "z"}, {"beatSize", 2}, {"minValue", 1}},
     {{"bias", 8}, {"axis", "z"}, {"max", 2}, {"min", 1}}},
    {"AddInSynchronizeLight", "SynchronizeLight",
     {{"Beats", 0}, {"beatIntensity", 0}, {"restIntensity", 0}},
     {{"Beats", 9}, {"beatIntensity", 4}, {"restIntensity", 0.5}},
     {{"bias", 9}, {"max", 4}, {"min", 0.5}}},
    {"AddInSynchronizeFlare", "SynchronizeFlare",
     {{"Beats", 0}, {"beatBrightness", 10}, {"restBrightness", 0}},
     {{"Beats", 10.5}, {"beatBrightness", 12}, {"restBrightness", 1}},
     {{"bias", 10.5}, {"max", 12}, {"min", 1}}},
    {"AddInSynchronizeColor", "SynchronizeColor",
     {{"Beats", 0}, {"UseWithoutSelf", false}, {"beatColors", nullptr}, {"restColor", {0, 0, 0, 0}},
      {"_ImageList", nullptr}, {"_TextList", nullptr}, {"_ParticleSystem", nullptr}, {"_Lights", nullptr}},
     {{"Beats", 1.5}, {"UseWithoutSelf", true}, {"beatColors", {{1, 0, 0, 1}}}, {"restColor", {0, 0, 1, 0.5}},
      {"_ImageList", Json::array()}, {"_TextList", Json::array()}, {"_ParticleSystem", Json::array()},
      {"_Lights", Json::array()}},
     {{"bias", 1.5}, {"shouldChangeParticleMatColor", true}, {"colors", {{1, 0, 0, 1}}},
      {"defaultColor", {0, 0, 1, 0.5}}, {"_ImageList", Json::array()}, {"_TextList", Json::array()},
      {"_ParticleSystem", Json::array()}, {"_Lights", Json::array()}}},
};

class LooksConfigurators : public BeatFrames {};

// Runs each row twice on a fresh object, first with untouched defaults and then with the row's
// values. The test adds no image, light or other target, so each synchronizer also has to get
// through its frames without one.
TEST_F(LooksConfigurators, EachAddsItsSynchronizerAndHandsOverItsRowOfTheMapping) {
  for (const Mapping& m : kMappings) {
    SCOPED_TRACE(m.configurator);
    // The first pass shows that an untouched Beats of 0 is handed over too, instead of leaving the
    // synchronizer's own bias in place.
    for (bool write : {false, true}) {
      SceneObject& o = scenes::create_object(m.configurator, nullptr, true);
      Component* conf = o.add_component(m.configurator);
      ASSERT_NE(conf, nullptr);
      // Defaults are read before anything is written and before the first frame.
      for (const auto& [name, value] : m.defaults.items()) EXPECT_EQ(get_field(*conf, name), value) << name;
      if (write)
        for (const auto& [name, value] : m.set.items()) set_field(*conf, name, value);
      // Adding the configurator must not create the synchronizer yet; otherwise fields written
      // after add_component would come too late to be copied.
      EXPECT_EQ(o.get_component(m.synchronizer), nullptr) << "nothing before the start";
      frame(0);
      // The lookup by name returns a plain Component, so it is cast to the shared base to reach
      // bias and the timing. A missing synchronizer gives null and stops the test below.
      auto* s = dynamic_cast<SoundSyncer*>(o.get_component(m.synchronizer));
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(o.get_components<SoundSyncer>().size(), 1u) << "exactly one";
      if (write)
        for (const auto& [name, value] : m.expected.items()) EXPECT_EQ(get_field(*s, name), value) << name;
      else
        EXPECT_EQ(s->bias, 0.0f) << "Beats left at 0";
      // What no configurator hands over keeps the constructor's timing.
      EXPECT_EQ(s->timeStep, 0.005f);
      EXPECT_EQ(s->timeToBeat, 0.025f);
      EXPECT_EQ(s->TotalTimeT, 7.0f);
      // Changing the configurator afterwards changes nothing.
      set_field(*conf, "Beats", 99);
      // A configurator that copied its fields again on later frames would bring the 99 across here
      // or add a second synchronizer.
      frame(0);
      EXPECT_NE(s->bias, 99.0f);
      EXPECT_EQ(o.get_components<SoundSyncer>().size(), 1u);
      // Destroyed at once, so synchronizers from finished passes do not run along in later ones.
      scenes::destroy_now(o);
    }
  }
}

// The threshold is 0, so a beat is a change between silence and any sound. The second beat finds
// the light already at its beat value, so is_beat() cannot show it and the timer has to.
TEST_F(LooksConfigurators, BeatsLeftAtZeroBeatOnTheFirstSoundAndOnTheReturnToSilence) {
  SceneObject& o = scenes::create_object("Lamp");
  Light* light = o.add_component<Light>();
  // Equal to the default restIntensity, so the light does not move before the first beat.
  light->intensity = 0;
  auto* conf = o.add_component<AddInSynchronizeLight>();
  conf->beatIntensity = 2;
  frame(0);
  // The synchronizer was added in the previous frame; this is its own first frame, and it leaves
  // the next one free to beat.
  frame(0);
  SynchronizeLight* s = conf->added();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->is_beat()) << "silence at threshold 0 is not above it";
  frame(0.01f);  // the first sound
  EXPECT_TRUE(s->is_beat());
  // A beat sets the timer back to 0 and the same frame then adds its own 1/60 s.
  EXPECT_EQ(s->detector().m_Timer, static_cast<float>(kSixtieth));
  frame(0.01f);
  frame(0.01f);
  // Two steps after the beat frame pass the 0.025 s rise time, so the intensity is exactly 2.
  EXPECT_EQ(light->intensity, 2.0f);
  frame(0);  // the return to silence: another beat
  // Without a beat the timer would have gone on from 3/60 to 4/60 s, so 1/60 shows that it
  // restarted.
  EXPECT_EQ(s->detector().m_Timer, static_cast<float>(kSixtieth)) << "restarted by the beat";
  EXPECT_FALSE(s->is_beat()) << "already at the beat value: its routine ended at once";
}

// Sharing has two sides: an element changed in place is seen by both components, while assigning a
// new array to the configurator breaks the link and leaves the synchronizer with the old one.
TEST_F(LooksConfigurators, TheColourArraysAreSharedNotCopied) {
  SceneObject& img_object = scenes::create_object("Photo", nullptr, true);
  Image* photo = img_object.add_component<Image>();
  SceneObject& o = scenes::create_object("Flash");
  auto* conf = o.add_component<AddInSynchronizeColor>();
  // Handed over as shouldChangeParticleMatColor, which selects list mode. The photo is on another
  // object, so own-object mode would not reach it.
  conf->UseWithoutSelf = true;
  conf->beatColors = SharedArray<Color>({Color{1, 0, 0, 1}});
  conf->restColor = Color{1, 1, 1, 1};
  conf->_ImageList = SharedArray<Ref<Image>>({photo});
  // Empty arrays instead of unset ones give each shares_with check below a real array to compare.
  conf->_TextList = SharedArray<Ref<Text>>(std::vector<Ref<Text>>{});
  conf->_ParticleSystem = SharedArray<Ref<ParticleSystem>>(std::vector<Ref<ParticleSystem>>{});
  conf->_Lights = SharedArray<Ref<Light>>(std::vector<Ref<Light>>{});
  frame(0);
  frame(0);  // the synchronizer's first frame, which never beats
  SynchronizeColor* s = conf->added();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->colors.shares_with(conf->beatColors));
  EXPECT_TRUE(s->_ImageList.shares_with(conf->_ImageList));
  EXPECT_TRUE(s->_TextList.shares_with(conf->_TextList));
  EXPECT_TRUE(s->_ParticleSystem.shares_with(conf->_ParticleSystem));
  EXPECT_TRUE(s->_Lights.shares_with(conf->_Lights));
  // An element changed in place shows in both.
  conf->beatColors[0] = Color{0, 1, 0, 1};
  // Stops the ease-back, so the photo keeps its beat colour and the exact comparisons below hold.
  s->TotalTimeT = 0;
  // The level rises past the threshold of 0, and list mode puts the image on the new green within
  // this frame.
  frame(12);
  EXPECT_EQ(photo->color, (Color{0, 1, 0, 1}));
  // A new array given to the configurator (as data or the host would) is the configurator's alone.
  set_field(*conf, "beatColors", Json::array({Json::array({0, 0, 1, 1})}));
  EXPECT_FALSE(s->colors.shares_with(conf->beatColors));
  // The fall to 0 is another beat. It picks from the old array, so the photo stays green; blue
  // would mean that the new array had reached the synchronizer.
  frame(0);
  EXPECT_EQ(photo->color, (Color{0, 1, 0, 1}));
}

// UseWithoutSelf stays false, so the text on the same object is the target. It starts grey, which
// differs from both the white flash and the transparent rest colour.
TEST_F(LooksConfigurators, OwnObjectColourWithNoColoursFlashesWhiteAndFadesToTransparentBlack) {
  SceneObject& o = scenes::create_object("Name", nullptr, true);
  Text* text = o.add_component<Text>();
  text->color = Color{0.5f, 0.5f, 0.5f, 1};
  auto* conf = o.add_component<AddInSynchronizeColor>();
  conf->Beats = 10;
  conf->beatColors = SharedArray<Color>(std::vector<Color>{});
  frame(0);
  frame(0);
  // These frames complete the rise and end the routine just before the ease-back starts.
  for (int i = 0; i < 4; ++i) frame(12);
  EXPECT_TRUE(near_color(text->color, Color{1, 1, 1, 1}));
  // Each frame leaves 1 - 7/60, about 0.883, of the distance. After 200 frames roughly 2e-11
  // remains, far below anything visible, and the steady level of 12 brings no new beat to
  // interrupt the fade.
  for (int i = 0; i < 200; ++i) frame(12);
  EXPECT_TRUE(near_color(text->color, Color{0, 0, 0, 0}));
}

}  // namespace
}  // namespace kestrava::testing
