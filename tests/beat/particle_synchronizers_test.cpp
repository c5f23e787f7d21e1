// The particle synchronizers that bend the pattern: noise strengths per axis, the size-over-lifetime
// multipliers one axis after another on one clock, and the spawned size handed to the renderer a
// frame late. Also: a synchronizer whose driven component is missing.
#include <gtest/gtest.h>

#include <algorithm>

#include "beat/synchronize_color.h"
#include "beat/synchronize_particle_noice.h"
#include "beat/synchronize_particle_size.h"
#include "beat/synchronize_particle_spwamed_size.h"
#include "common/log.h"
#include "effects/rotate.h"
#include "platform/particles.h"
#include "tests/beat/beat_frames.h"

namespace kestrava::testing {
namespace {

const float kDt = static_cast<float>(kSixtieth);
// The share of a rise covered in one frame when the rise lasts 0.025 s: 0.01667 / 0.025 is about
// 0.667. A second frame would make 1.333, past the end, so a rise arrives in two frames. The
// frame-by-frame expectations in these tests all build on that.
const float kTwoThirds = beat::rise_fraction(kDt, 0.025f);

class ParticleSync : public BeatFrames {
 protected:
  // Puts a renderer and a particle system on one object, since the spawned-size test drives the
  // renderer and the others drive the system. Tests reach the object again through ps->object() to
  // add their synchronizer.
  ParticleSystem* sparks(const char* name = "Sparks") {
    SceneObject& o = scenes::create_object(name);
    o.add_component<ParticleRenderer>();
    return o.add_component<ParticleSystem>();
  }
  static Vec3 strengths(const ParticleSystem* ps) {
    return {ps->noise.strength_x.constant(), ps->noise.strength_y.constant(), ps->noise.strength_z.constant()};
  }
  static Vec3 multipliers(const ParticleSystem* ps) {
    const auto& s = ps->size_over_lifetime;
    return {s.x_multiplier, s.y_multiplier, s.z_multiplier};
  }
};

::testing::AssertionResult near_vec(Vec3 a, Vec3 b) {
  // Near-equality comes from beat::arrived, so vectors are judged with the synchronizers' own
  // helper. The failure text prints both vectors, as the bare result would not show which axis
  // differs.
  if (beat::arrived(a, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

TEST_F(ParticleSync, NoisePerAxisReachesTheVectorTogether) {
  ParticleSystem* ps = sparks();
  ps->noise.separate_axes = true;
  ps->noise.strength_x = MinMaxCurve::of_curve(ParticleCurve::line(0, 4));  // read as its constant, 0
  ps->noise.strength_y = 0;
  ps->noise.strength_z = 0;
  auto* s = ps->object().add_component<SynchronizeParticleNoice>();
  s->_beatNoice = {1, 2, 3};
  s->max = 9;  // the single strength's: not used with separate axes
  // A quiet frame comes first, so that the 12 in the next frame is a rise in level and starts a
  // beat. Holding 12 afterwards starts no second one, which is why the later frames can show the
  // ease-back.
  frame(0);
  frame(12);
  EXPECT_TRUE(near_vec(strengths(ps), {0, 0, 0}));
  EXPECT_EQ(ps->noise.strength_x.mode, CurveMode::constant) << "written back as a constant";
  frame(12);
  // The three axes cover the same share of their own distance, so after one frame of the rise they
  // stand at about 0.667, 1.333 and 2.
  EXPECT_TRUE(near_vec(strengths(ps), Vec3{1, 2, 3} * kTwoThirds));
  frame(12);
  EXPECT_TRUE(near_vec(strengths(ps), {1, 2, 3}));
  frame(12);
  EXPECT_FALSE(s->is_beat()) << "the near-equal end test";
  frame(12);
  const float f = beat::ease_factor(7, kDt);
  // Easing toward zero takes the share f off each strength, and v + (0 - v) * f is v * (1 - f).
  EXPECT_TRUE(near_vec(strengths(ps), Vec3{1, 2, 3} * (1 - f))) << "each eases toward _restNoice (0, 0, 0)";
}

TEST_F(ParticleSync, OneNoiseStrengthUsesMaxAndMinAndTheSwitchIsLookedAtOnce) {
  ParticleSystem* ps = sparks();
  ps->noise.strength_x = 0;
  ps->noise.strength_y = 5;
  ps->noise.strength_z = 5;
  auto* s = ps->object().add_component<SynchronizeParticleNoice>();
  s->max = 2;
  s->min = 0;
  s->_restNoice = {1, 1, 1};
  frame(0);
  frame(12);
  // Set between two frames of a running rise. The routine goes on with the single strength it
  // began with, so y must still be 5 after the next frame.
  ps->noise.separate_axes = true;  // turned on while the routine runs
  frame(12);
  EXPECT_FLOAT_EQ(ps->noise.strength().constant(), 2 * kTwoThirds) << "still the single strength";
  EXPECT_EQ(ps->noise.strength_y.constant(), 5.0f);
  frame(12);
  frame(12);
  EXPECT_FALSE(s->is_beat());
  EXPECT_EQ(ps->noise.strength_x.constant(), 2.0f);
  frame(12);  // the ease-back works on the three now
  const float f = beat::ease_factor(7, kDt);
  // The ease-back does see the switch, and moves each strength from where it stands toward
  // _restNoice: x from 2 to 1, y and z from 5 to 1.
  EXPECT_TRUE(near_vec(strengths(ps), {2 + (1 - 2) * f, 5 + (1 - 5) * f, 5 + (1 - 5) * f}));
}

TEST_F(ParticleSync, SizeXYZRisesXThenYThenZOnOneClock) {
  ParticleSystem* ps = sparks();
  auto* s = ps->object().add_component<SynchronizeParticleSize>();
  s->axis = Axis::XYZ;
  s->max = 2;
  s->min = 1;
  frame(0);
  // What is expected after one frame at level 12; the rows are run in order and each depends on
  // the frames before it.
  struct Step {
    Vec3 multipliers;
    bool in_beat;
  };
  // 60 frames a second: x over the rise, then y and z jump on the two frames after.
  const Step steps[] = {
      {{1, 1, 1}, true},           // the beat frame
      {{1 + kTwoThirds, 1, 1}, true},  // 1.667
      {{2, 1, 1}, true},
      {{2, 2, 1}, true},
      {{2, 2, 2}, true},
      {{2, 2, 2}, false},  // the routine ends a frame after z arrives
  };
  // Y and z jump because the clock is not restarted for them. X arrives when it reads about 0.033
  // s, already past 0.025, so each following axis finds its rise complete and takes one frame to
  // go from 1 to 2.
  for (const Step& st : steps) {
    frame(12);
    EXPECT_TRUE(near_vec(multipliers(ps), st.multipliers));
    EXPECT_EQ(s->is_beat(), st.in_beat);
  }
  frame(12);  // the ease-back, at the rate timeStep
  // One step covers 0.005 / 60, about 0.000083 of the distance from 2 to 1, which leaves the
  // multiplier near 1.99992. All three axes take this step together, unlike on the way up.
  const float back = beat::ease_back(2.0f, 1.0f, 0.005f, kDt);
  EXPECT_TRUE(near_vec(multipliers(ps), {back, back, back}));
  EXPECT_GT(back, 1.9998f) << "about 0.008 % of the way a frame";
}

TEST_F(ParticleSync, SizeOnOneAxisWritesOnlyThatOne) {
  ParticleSystem* ps = sparks();
  ps->size_over_lifetime.x_multiplier = 5;
  ps->size_over_lifetime.z_multiplier = 7;
  auto* s = ps->object().add_component<SynchronizeParticleSize>();
  s->axis = Axis::y;
  s->max = 3;
  s->min = 0;
  frame(0);
  // Four frames make up a whole beat: the beat frame, two frames of rise, and the one in which the
  // routine ends.
  for (int i = 0; i < 4; ++i) frame(12);
  EXPECT_FALSE(s->is_beat());
  EXPECT_EQ(ps->size_over_lifetime.y_multiplier, 3.0f);
  // Runs well into the ease-back, so that x and z are shown to be left alone there too. Y loses
  // only about 0.00025 a frame and is near 2.995 after twenty, hence the loose check that it is
  // below 3.
  for (int i = 0; i < 20; ++i) frame(12);
  EXPECT_EQ(ps->size_over_lifetime.x_multiplier, 5.0f);
  EXPECT_EQ(ps->size_over_lifetime.z_multiplier, 7.0f);
  EXPECT_LT(ps->size_over_lifetime.y_multiplier, 3.0f);
}

TEST_F(ParticleSync, SizeOnAnAxisOutsideTheMembersChangesNothingAndStaysInTheBeat) {
  ParticleSystem* ps = sparks();
  auto* s = ps->object().add_component<SynchronizeParticleSize>();
  s->axis = static_cast<Axis>(9);
  s->max = 3;
  s->min = 0;
  frame(0);
  // The level goes two frames up and two down, three times over, so new beats have their chance to
  // start. With max 3 and min 0, a rise or an ease-back that wrote to an axis would move it away
  // from 1.
  for (int i = 0; i < 12; ++i) frame(i % 4 < 2 ? 12.0f : 0.0f);
  EXPECT_TRUE(near_vec(multipliers(ps), {1, 1, 1}));
  EXPECT_TRUE(s->is_beat()) << "for good";
}

TEST_F(ParticleSync, TheSpawnedSizeReachesTheRendererAFrameLate) {
  ParticleSystem* ps = sparks();
  auto* renderer = ps->object().get_component<ParticleRenderer>();
  // Starts at a value that is neither max nor min, so the first frame's overwrite with 0 can be
  // seen.
  renderer->min_particle_size = 0.3f;
  auto* s = ps->object().add_component<SynchronizeParticleSpwamedSize>();
  s->max = 0.06f;
  s->min = 0;
  frame(0);
  EXPECT_EQ(renderer->min_particle_size, 0.0f) << "set to the driven size, 0, from the first frame";
  frame(12);  // the beat
  EXPECT_EQ(renderer->min_particle_size, 0.0f);
  // Here the driven size moves to about 0.04 while the renderer still has the 0 of the frame
  // before. In the next frame the size reaches 0.06 and the renderer gets 0.04, and one frame
  // later the renderer gets 0.06.
  frame(12);
  EXPECT_EQ(renderer->min_particle_size, 0.0f);
  EXPECT_FLOAT_EQ(s->driven_size(), 0.06f * kTwoThirds);
  frame(12);
  EXPECT_FLOAT_EQ(renderer->min_particle_size, 0.06f * kTwoThirds) << "the previous frame's size";
  EXPECT_EQ(s->driven_size(), 0.06f);
  frame(12);
  EXPECT_EQ(renderer->min_particle_size, 0.06f);
}

// Each synchronizer on an object without what it drives: one line naming the object, the
// synchronizer and the component, once; it does nothing; the object's other components carry on.
TEST_F(ParticleSync, AMissingDrivenComponentIsSaidOnceAndNothingElseStops) {
  struct Case {
    const char* synchronizer;
    // Must match the text that follows "no " in the log line, which for SynchronizeColor is a list
    // of four components.
    const char* missing;
    // Adds what the synchronizer needs apart from the missing component, so that the search gets
    // as far as that one. Left empty when the object needs nothing first, which is why it is
    // tested before the call.
    std::function<void(SceneObject&)> prepare;
  };
  const Case cases[] = {
      {"SynchronizeColor", "Image, Text, ParticleSystem or Light", {}},
      {"SynchronizeUIGradient", "UIGradient", {}},
      {"SynchronizeUiEffectToneMode", "UIToneEffect", {}},
      {"SynchronizeGrayscaleToneMode", "Image", {}},
      {"SynchronizeGrayscaleToneMode", "GrayscaleEffectApplier", [](SceneObject& o) { o.add_component<Image>(); }},
      {"SynchronizeImageFill", "Image", {}},
      {"SynchronizeParticle", "ParticleSystem", {}},
      {"SynchronizeParticleNoice", "ParticleSystem", {}},
      {"SynchronizeParticleSpwamedSize", "ParticleRenderer", [](SceneObject& o) { o.add_component<ParticleSystem>(); }},
      {"SynchronizeParticleSize", "ParticleSystem", {}},
      {"SynchronizeLight", "Light", {}},
      {"SynchronizeFlare", "LensFlare", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.synchronizer) + " without " + c.missing);
    // The parent gives the object a path of two parts, so the search for "Theme/Pulse" shows that
    // the log names the full path and not just the object.
    SceneObject& theme = scenes::create_object("Theme");
    SceneObject& o = scenes::create_object("Pulse", &theme);
    if (c.prepare) c.prepare(o);
    SoundSyncer* s = add_synchronizer(o, c.synchronizer);
    auto* spin = o.add_component<Rotate>();
    // Capture starts after the components are added, and anew for each case, so only lines from
    // the ten frames below are counted.
    LogCapture log;
    // Alternating levels rise to 12 five times, so a message repeated per beat or per frame would
    // push the count above one.
    for (int i = 0; i < 10; ++i) frame(i % 2 ? 12.0f : 0.0f);
    const auto lines = log.lines();
    const auto n = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find("Theme/Pulse") != std::string::npos && l.find(c.synchronizer) != std::string::npos &&
             l.find(std::string("no ") + c.missing) != std::string::npos;
    });
    EXPECT_EQ(n, 1) << (lines.empty() ? "no line" : lines.front());
    // Together with the count above, this shows that the one matching line is also the only line
    // logged.
    EXPECT_EQ(lines.size(), 1u);
    if (std::string_view(c.synchronizer) != "SynchronizeColor") {
      EXPECT_FALSE(s->is_beat()) << "it does nothing";
    }
    EXPECT_GT(spin->angle.y, 0.0f) << "the object's other components carry on";
    // Destroying the parent takes Pulse with it, so its components don't run during the next
    // case's frames.
    scenes::destroy_now(theme);
  }
}

TEST_F(ParticleSync, AListEntryThatIsGoneIsSaidOnceAndSkipped) {
  SceneObject& a = scenes::create_object("A", nullptr, true);
  Image* kept = a.add_component<Image>();
  SceneObject& gone = scenes::create_object("Gone", nullptr, true);
  Image* lost = gone.add_component<Image>();
  auto* s = scenes::create_object("Flash").add_component<SynchronizeColor>();
  s->shouldChangeParticleMatColor = true;
  s->colors = SharedArray<Color>({Color{1, 0, 0, 1}});
  s->defaultColor = Color{1, 1, 1, 1};
  // The lost image stands first, so the kept one is coloured only if the loop goes on past the bad
  // entry.
  s->_ImageList = SharedArray<Ref<Image>>({lost, kept});
  s->TotalTimeT = 0;  // no ease-back in the beat frame, which ends the routine at once
  // Destroyed after the list is filled but before the first frame, so the synchronizer meets a
  // reference whose image is already gone.
  scenes::destroy_now(gone);
  LogCapture log;
  for (int i = 0; i < 6; ++i) frame(i % 2 ? 12.0f : 0.0f);
  EXPECT_EQ(kept->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("SynchronizeColor on Flash: _ImageList[0] names no Image; the entry is skipped"));
}

}  // namespace
}  // namespace kestrava::testing
