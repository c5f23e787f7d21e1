// The colour synchronizer: list mode (same-frame stepping of images, texts and lights, per-frame
// moving of particle tints one after another), own-object mode, the picked colour, and beats while
// the preview is frozen (frame time 0).
#include <gtest/gtest.h>

#include "beat/synchronize_color.h"
#include "tests/beat/beat_frames.h"

namespace kestrava::testing {
namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kWhite{1, 1, 1, 1};
// One 1/60 s frame over the default 0.025 s rise time is about 0.667. A per-frame move therefore
// covers two thirds of the way on its first moving step and arrives on the second, where 4/3 of
// the rise time has passed.
const float kTwoThirds = beat::rise_fraction(static_cast<float>(kSixtieth), 0.025f);

// Builds the targets, while frame(level) from BeatFrames feeds one audio level per frame. A beat
// comes when the level crosses the threshold in either direction, so 0 to 12 and 12 to 0 both
// start one, and a level held at 12 starts none.
class ColorSync : public BeatFrames {
 protected:
  Image* image(const char* name, SceneObject* parent = nullptr) {
    return scenes::create_object(name, parent, true).add_component<Image>();
  }
  ParticleSystem* particles(const char* name) {
    SceneObject& o = scenes::create_object(name);
    o.add_component<ParticleRenderer>();
    return o.add_component<ParticleSystem>();
  }
  // Reads the material the renderer has in use, which is the instance the synchronizer lists in
  // material_list(), so its steps show here.
  static Color tint(const ParticleSystem* ps) {
    return ps->object().get_component<ParticleRenderer>()->material_in_use()->get_color("_TintColor", kWhite);
  }
  // A list-mode synchronizer that flashes `color` and rests on white (so nothing moves before the beat).
  SynchronizeColor* list_mode(Color color) {
    auto* s = scenes::create_object("Flash").add_component<SynchronizeColor>();
    // This flag selects list mode; the own-object tests leave it alone.
    s->shouldChangeParticleMatColor = true;
    // With a single colour the pick at a beat is certain, so tests can name the expected result.
    s->colors = SharedArray<Color>({color});
    s->defaultColor = kWhite;
    return s;
  }
};

// The order matters: images jump in the beat frame, the tint needs further frames, and the lights
// wait until the routine has seen the tint arrive. is_beat() stays true for that whole stretch.
TEST_F(ColorSync, ListModeStepsImagesAtOnceMovesTintsThenLights) {
  Image* a = image("A");
  Image* b = image("B");
  ParticleSystem* ps = particles("Sparks");
  Light* lamp = scenes::create_object("Lamp").add_component<Light>();
  SynchronizeColor* s = list_mode(kRed);
  s->_ImageList = SharedArray<Ref<Image>>({a, b});
  s->_ParticleSystem = SharedArray<Ref<ParticleSystem>>({ps});
  s->_Lights = SharedArray<Ref<Light>>({lamp});
  // An empty list here, where later tests leave the text list unset; the routine has to pass over
  // both.
  s->_TextList = SharedArray<Ref<Text>>(std::vector<Ref<Text>>{});

  frame(0);
  ASSERT_EQ(s->material_list().size(), 1u);
  EXPECT_EQ(s->material_list()[0].get(), ps->object().get_component<ParticleRenderer>()->material_in_use())
      << "the renderer's own instance";
  frame(12);  // the beat
  EXPECT_TRUE(s->is_beat());
  EXPECT_TRUE(near_color(a->color, kRed)) << "both images in the beat frame";
  EXPECT_TRUE(near_color(b->color, kRed));
  EXPECT_TRUE(near_color(tint(ps), kWhite)) << "the tint's first step keeps its value";
  EXPECT_EQ(lamp->color, kWhite);
  // The first moving step: white to red by two thirds gives about (1, 0.33, 0.33, 1).
  frame(12);
  EXPECT_TRUE(near_color(tint(ps), toward(kWhite, kRed, kTwoThirds)));
  EXPECT_EQ(lamp->color, kWhite);
  frame(12);
  EXPECT_TRUE(near_color(tint(ps), kRed));
  EXPECT_EQ(lamp->color, kWhite) << "the tint has arrived but the routine sees it next frame";
  EXPECT_TRUE(s->is_beat());
  frame(12);
  EXPECT_TRUE(near_color(lamp->color, kRed)) << "the lights change when the tint arrives";
  EXPECT_FALSE(s->is_beat());
  frame(12);  // the ease-back toward white
  // The ease-back covers TotalTimeT times the frame time of the remaining distance: 7 / 60 is
  // about 0.117, so red's green and blue rise from 0 to about 0.117.
  const Color eased = beat::ease_back(kRed, kWhite, 7, static_cast<float>(kSixtieth));
  EXPECT_TRUE(near_color(a->color, eased));
  EXPECT_TRUE(near_color(tint(ps), eased));
  EXPECT_TRUE(near_color(lamp->color, eased));
}

// Tints move one after another, so a new beat can arrive while the second is still waiting. The
// routine then begins again with the new colour instead of carrying on with the old one.
TEST_F(ColorSync, ABeatDuringTheTintsJumpsTheImagesAndStartsTheTintsAgain) {
  Image* a = image("A");
  ParticleSystem* first = particles("First");
  ParticleSystem* second = particles("Second");
  SynchronizeColor* s = list_mode(kRed);
  s->_ImageList = SharedArray<Ref<Image>>({a});
  s->_ParticleSystem = SharedArray<Ref<ParticleSystem>>({first, second});
  frame(0);
  frame(12);  // beat: red
  frame(12);
  frame(12);  // first tint red
  frame(12);  // first arrives; the second's first step
  EXPECT_TRUE(near_color(tint(first), kRed));
  EXPECT_TRUE(near_color(tint(second), kWhite));
  // The colour is picked at the beat, so replacing the array between beats affects the next beat
  // and not the running move.
  s->colors = SharedArray<Color>({kBlue});
  frame(0);  // the fall: a new beat, blue
  EXPECT_TRUE(near_color(a->color, kBlue)) << "the image jumps at once";
  EXPECT_TRUE(near_color(tint(first), kRed)) << "the first tint starts again from where it is";
  // Two thirds from red to blue is about (0.33, 0, 0.67, 1), which shows the move started from the
  // tint's current red and not from white.
  frame(0);
  EXPECT_TRUE(near_color(tint(first), toward(kRed, kBlue, kTwoThirds)));
  EXPECT_TRUE(near_color(tint(second), kWhite)) << "the second waits for the first";
  EXPECT_TRUE(s->is_beat());
}

// With no time passing, stepping by elapsed time alone would never finish. Same-frame targets must
// still land on the beat colour and the routine must close, in both modes.
TEST_F(ColorSync, AtFrameTimeZeroSameFrameSteppingEndsWithinTheFrame) {
  Image* a = image("A");
  Image* b = image("B");
  Light* lamp = scenes::create_object("Lamp").add_component<Light>();
  SynchronizeColor* s = list_mode(kRed);
  s->_ImageList = SharedArray<Ref<Image>>({a, b});
  s->_Lights = SharedArray<Ref<Light>>({lamp});
  // Own-object mode on a light steps it the same way.
  SceneObject& own = scenes::create_object("OwnLamp");
  Light* own_lamp = own.add_component<Light>();
  auto* own_sync = own.add_component<SynchronizeColor>();
  own_sync->colors = SharedArray<Color>({kBlue});
  own_sync->defaultColor = kWhite;
  frame(0);
  frame(0);  // the beat clock is past timeStep
  time::set_scale(0);  // the preview frozen at its end
  frame(12);
  EXPECT_EQ(a->color, kRed) << "the beat colour at once";
  EXPECT_EQ(b->color, kRed);
  EXPECT_EQ(lamp->color, kRed);
  EXPECT_EQ(own_lamp->color, kBlue);
  EXPECT_FALSE(s->is_beat()) << "the routine ended within the frame";
  EXPECT_FALSE(own_sync->is_beat());
  // The level stays at 12, so there is no new beat, and the ease-back share is 7 * 0 = 0.
  frame(12);
  EXPECT_EQ(a->color, kRed) << "no ease-back without frame time";
}

// With an Image and a Light on one object, the image is the target. Unlike list mode, an image
// driven this way takes one step a frame: white, two thirds, red, then the end of the routine.
TEST_F(ColorSync, OwnObjectModeDrivesOnlyTheFirstTargetOneStepAFrame) {
  SceneObject& o = scenes::create_object("Both", nullptr, true);
  Image* img = o.add_component<Image>();
  Light* light = o.add_component<Light>();
  auto* s = o.add_component<SynchronizeColor>();
  s->colors = SharedArray<Color>({kRed});
  s->defaultColor = kWhite;
  frame(0);
  frame(12);
  EXPECT_EQ(img->color, kWhite) << "per-frame moving: the beat frame keeps the value";
  frame(12);
  EXPECT_TRUE(near_color(img->color, toward(kWhite, kRed, kTwoThirds)));
  frame(12);
  EXPECT_TRUE(near_color(img->color, kRed));
  frame(12);
  EXPECT_FALSE(s->is_beat());
  // The level is held, so these frames bring ease-back and no further beat.
  for (int i = 0; i < 5; ++i) frame(12);
  EXPECT_EQ(light->color, kWhite) << "the image wins; the light is never driven";
}

TEST_F(ColorSync, OwnObjectModeDrivesTextsAndParticleTints) {
  SceneObject& t = scenes::create_object("Words", nullptr, true);
  Text* text = t.add_component<Text>();
  auto* st = t.add_component<SynchronizeColor>();
  st->colors = SharedArray<Color>({kRed});
  st->defaultColor = kWhite;
  ParticleSystem* ps = particles("Sparks");
  auto* sp = ps->object().add_component<SynchronizeColor>();
  sp->colors = SharedArray<Color>({kBlue});
  sp->defaultColor = kWhite;
  frame(0);
  // Four frames cover the beat, the two-thirds step, the arrival and the end of the routine. One
  // more would begin the ease-back and move both colours off their beat values.
  for (int i = 0; i < 4; ++i) frame(12);
  EXPECT_TRUE(near_color(text->color, kRed));
  EXPECT_TRUE(near_color(tint(ps), kBlue));
  EXPECT_FALSE(st->is_beat());
  EXPECT_FALSE(sp->is_beat());
}

// Covers colours left unset first and then an empty array. Easing toward the rest colour runs from
// the first frame, before any beat, so the red image is already transparent after one frame.
TEST_F(ColorSync, NoColoursFlashWhiteAndTheDefaultRestIsTransparentBlack) {
  SceneObject& o = scenes::create_object("Plain", nullptr, true);
  Image* img = o.add_component<Image>();
  img->color = kRed;
  auto* s = o.add_component<SynchronizeColor>();
  s->TotalTimeT = 60;  // the whole distance in one frame
  frame(0);
  EXPECT_TRUE(near_color(img->color, Color{0, 0, 0, 0})) << "the default rest colour";
  for (int i = 0; i < 4; ++i) frame(12);
  EXPECT_TRUE(near_color(img->color, kWhite)) << "no colours: opaque white";
  // An empty array has no element to pick, so the same white fallback must apply without indexing
  // into it.
  s->colors = SharedArray<Color>(std::vector<Color>{});
  frame(12);
  EXPECT_TRUE(near_color(img->color, Color{0, 0, 0, 0}));
  for (int i = 0; i < 4; ++i) frame(0);  // the fall: a beat
  EXPECT_TRUE(near_color(img->color, kWhite)) << "an empty list: white too";
}

// The pick may differ from run to run, so the image is compared with the palette entry that
// picked() reports and not with a fixed sequence.
TEST_F(ColorSync, EachBeatPicksOneOfTheColours) {
  SceneObject& o = scenes::create_object("Plain", nullptr, true);
  Image* img = o.add_component<Image>();
  auto* s = o.add_component<SynchronizeColor>();
  const std::vector<Color> palette = {kRed, kBlue, Color{0, 1, 0, 1}};
  s->TotalTimeT = 0;  // a colour picked twice in a row stays
  s->colors = SharedArray<Color>(palette);
  frame(0);
  for (int beat = 0; beat < 6; ++beat) {
    // Alternating 12 and 0 makes the first frame of every group a crossing, hence one beat per
    // group; the other three let the move arrive.
    for (int i = 0; i < 4; ++i) frame(beat % 2 ? 0.0f : 12.0f);
    // These assertions stop the test before picked() is used as an index into the three-colour
    // palette.
    ASSERT_GE(s->picked(), 0);
    ASSERT_LT(s->picked(), 3);
    EXPECT_TRUE(near_color(img->color, palette[static_cast<std::size_t>(s->picked())])) << "beat " << beat;
  }
}

}  // namespace
}  // namespace kestrava::testing
