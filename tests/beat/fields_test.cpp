// Every public field of the beat components by its exact name: read from scene data and read and
// written through the host protocol's get and set; the class-wide audio level; the preview scene's
// sampler.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "beat/audio_spectrum.h"
#include "engine/host_driver/host_session.h"
#include "tests/support/core_session.h"

namespace kestrava::testing {
namespace {

using Line = host_driver::HostSession::Line;

// The session lives as long as the returned pointer. AudioSpectrum::spectrumValue is static and
// belongs to no session, so tests that depend on it set it to 0 before opening one.
std::unique_ptr<host_driver::HostSession> open(const std::string& scenes_dir) { return open_core_session(scenes_dir); }

// Gives the bare value. The three names are all strings, so a swapped object and component would
// still compile.
Line get(host_driver::HostSession& s, const std::string& object, const std::string& component, const std::string& field) {
  return get_field(s, object, component, field);
}

// Gives the whole reply rather than a value, so that callers can check "ok" and, after a refusal,
// read "error".
Line set(host_driver::HostSession& s, const std::string& object, const std::string& component, const std::string& field,
         const Line& value) {
  return s.handle({{"cmd", "set"}, {"object", object}, {"component", component}, {"field", field}, {"value", value}});
}

// from_data and written differ in every case, so reading back the written value proves that the
// write took effect.
struct FieldCase {
  const char* object;
  const char* component;
  const char* field;
  Line from_data;  // as the scene data set it (or the default)
  Line written;    // then written through `set` and read back
};

TEST(BeatFields, SceneDataAndHostGetSetReachEveryField) {
  AudioSpectrum::spectrumValue = 0;
  auto session = open(KESTRAVA_BEAT_SCENES);
  ASSERT_EQ(session->handle({{"cmd", "frames"}, {"count", 1}})["ok"], true);
  // The numbers under written, such as 0.125 and 1.25, are exact in a float, which lets them be
  // compared exactly after the round trip; a new case needs such a value too. The axis reads back
  // as its name when it has one and as a plain number otherwise, as 7 and -3 show.
  const std::vector<FieldCase> cases = {
      {"Level", "AudioSpectrum", "specturmMultipler", 25.0, 60.0},
      {"Level", "AudioSpectrum", "shouldPlayAudio", true, false},
      {"Level", "AudioSpectrum", "adaptiveLevel", false, true},
      {"Lift", "SynchronizePosition", "bias", 3.0, 0.5},
      {"Lift", "SynchronizePosition", "timeStep", 0.1, 0.25},
      {"Lift", "SynchronizePosition", "timeToBeat", 0.5, 0.125},
      {"Lift", "SynchronizePosition", "TotalTimeT", 2.0, 4.0},
      {"Lift", "SynchronizePosition", "max", 2.0, 5.0},
      {"Lift", "SynchronizePosition", "min", -1.0, -2.0},
      {"Lift", "SynchronizePosition", "_IsAffectedToUserSetting", true, false},
      {"Spinner", "SynchronizeRotation", "max", 300.0, 30.0},
      {"Spinner", "SynchronizeRotation", "min", 10.0, 1.0},
      {"Spinner", "SynchronizeRotation", "isInvertRotate", true, false},
      {"Spinner", "SynchronizeRotation", "bias", 10.0, 8.0},
      {"Pump", "SynchronizeScale", "max", Line::array({2.0, 2.0, 2.0}), Line::array({1.5, 1.25, 1.0})},
      {"Pump", "SynchronizeScale", "min", Line::array({1.0, 1.0, 1.0}), Line::array({0.5, 0.5, 0.5})},
      {"Pump", "SynchronizeScale", "axiss", "y", "z"},
      {"PumpOutOfRange", "SynchronizeScale", "axiss", 7, -3},
      {"PumpOutOfRange", "SynchronizeScale", "max", Line::array({1.01f, 1.01f, 1.01f}), Line::array({3.0, 3.0, 3.0})},
      {"Shaker", "SynchronizeVibration", "max", 4.0, 6.0},
      {"Shaker", "SynchronizeVibration", "min", 1.0, 0.0},
      {"AddIns", "AddInSynchronizePosition", "Beats", 2.0, 1.0},
      {"AddIns", "AddInSynchronizePosition", "beatPos", 3.0, 4.0},
      {"AddIns", "AddInSynchronizePosition", "restPos", 1.0, 0.0},
      {"AddIns", "AddInSynchronizeRotation", "beatSpeed", 200.0, 100.0},
      {"AddIns", "AddInSynchronizeRotation", "restSpeed", 5.0, 6.0},
      {"AddIns", "AddInSynchronizeRotation", "ClockWise", true, false},
      {"AddIns", "AddInSynchronizeRotation", "speed", 9.0, 10.0},
      {"AddIns", "AddInSynchronizeScale", "beatScale", Line::array({1.2f, 1.2f, 1.2f}), Line::array({1.5, 1.5, 1.5})},
      {"AddIns", "AddInSynchronizeScale", "restScale", Line::array({1.0, 1.0, 1.0}), Line::array({0.5, 0.5, 0.5})},
      {"AddIns", "AddInSynchronizeScale", "_ScaleOnAxis", "x", "XYZ"},
      {"AddIns", "AddInSynchronizeScale", "_IsAffectedToUserSetting", true, false},
      {"AddIns", "AddInSynchronizeVibration", "Beat", 3.0, 4.0},
      {"AddIns", "AddInSynchronizeVibration", "beatVibration", 8.0, 9.0},
      {"AddIns", "AddInSynchronizeVibration", "restVibration", 2.0, 3.0},
  };
  for (const FieldCase& c : cases) {
    const std::string what = std::string(c.object) + " " + c.component + "." + c.field;
    const Line read = get(*session, c.object, c.component, c.field);
    // Scene values such as 0.1 and 1.2 are not exact in a float, so floating-point numbers and
    // three-part vectors are compared with a float's tolerance. Flags, names and whole numbers
    // must match exactly.
    if (c.from_data.is_number_float())
      EXPECT_FLOAT_EQ(read.get<float>(), c.from_data.get<float>()) << what;
    else if (c.from_data.is_array())
      for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(read[i].get<float>(), c.from_data[i].get<float>()) << what;
    else
      EXPECT_EQ(read, c.from_data) << what;
    // The write comes after the read because it replaces the value that the scene data supplied.
    EXPECT_EQ(set(*session, c.object, c.component, c.field, c.written)["ok"], true) << what;
    EXPECT_EQ(get(*session, c.object, c.component, c.field), c.written) << what;
  }
}

TEST(BeatFields, ConfiguratorsFromSceneDataAddTheirSynchronizers) {
  AudioSpectrum::spectrumValue = 0;
  auto session = open(KESTRAVA_BEAT_SCENES);
  ASSERT_EQ(session->handle({{"cmd", "frames"}, {"count", 2}})["ok"], true);
  // The synchronizers read here are the ones the configurators added to the same object, so each
  // number traces back to a configurator's field: Beats 2 becomes bias 2, and beatPos 3 becomes
  // max 3.
  EXPECT_EQ(get(*session, "AddIns", "SynchronizePosition", "bias"), 2.0);
  EXPECT_EQ(get(*session, "AddIns", "SynchronizePosition", "max"), 3.0);
  EXPECT_EQ(get(*session, "AddIns", "SynchronizeRotation", "isInvertRotate"), true);
  // The spin speed is not copied: it starts at 0 and eases toward restSpeed (5) from the first frame.
  const float speed = get(*session, "AddIns", "SynchronizeRotation", "defaultPos").get<float>();
  // Above 0 shows that the easing has begun, and below 5 that it did not jump to its target. The
  // configurator's own speed of 9 would fail the second check if it were copied.
  EXPECT_GT(speed, 0.0f);
  EXPECT_LT(speed, 5.0f);
  EXPECT_EQ(get(*session, "AddIns", "SynchronizeRotation", "min"), 5.0);
  EXPECT_EQ(get(*session, "AddIns", "SynchronizeScale", "axiss"), "x");
  EXPECT_EQ(get(*session, "AddIns", "SynchronizeScale", "_IsAffectedToUserSetting"), true);
  // The scene sets Beat to 3, yet the bias stays at its default of 10, while beatVibration 8 does
  // arrive as max.
  EXPECT_EQ(get(*session, "AddIns", "SynchronizeVibration", "bias"), 10.0) << "Beat is not handed over";
  EXPECT_EQ(get(*session, "AddIns", "SynchronizeVibration", "max"), 8.0);
}

TEST(BeatFields, WrongValuesAreRefusedWithTheReason) {
  auto session = open(KESTRAVA_BEAT_SCENES);
  ASSERT_EQ(session->handle({{"cmd", "frames"}, {"count", 1}})["ok"], true);
  struct Case {
    const char* component;
    const char* object;
    const char* field;
    Line value;
    const char* reason;
  };
  // Each case breaks a different rule: a name the axis does not have, a number beyond the 32-bit
  // limit of 2147483647, a vector with two parts, and text for a float. A small number without a
  // name, such as 7, is not refused.
  const Case cases[] = {
      {"SynchronizeScale", "Pump", "axiss", "w", "unknown member"},
      {"SynchronizeScale", "Pump", "axiss", 5000000000LL, "32-bit"},
      {"SynchronizeScale", "Pump", "max", Line::array({1, 2}), "vec3"},
      {"SynchronizePosition", "Lift", "bias", "loud", "float"},
  };
  for (const Case& c : cases) {
    Line r = set(*session, c.object, c.component, c.field, c.value);
    EXPECT_EQ(r["ok"], false) << c.field;
    // A reply without "error" gives an empty string here, so the check fails with the reply
    // printed instead of throwing.
    EXPECT_NE(r.value("error", std::string()).find(c.reason), std::string::npos) << r.dump();
  }
  // Both refused axis writes were aimed at this field, so "y" shows that a refusal leaves the
  // earlier value in place.
  EXPECT_EQ(get(*session, "Pump", "SynchronizeScale", "axiss"), "y") << "unchanged";
}

TEST(BeatFields, TheAudioLevelIsClassWide) {
  AudioSpectrum::spectrumValue = 0;
  auto session = open(KESTRAVA_BEAT_SCENES);
  // The request names a class instead of an object and a component. No frame may run before the
  // value is read back, since the sampler would write over it.
  Line r = session->handle({{"cmd", "set"}, {"class", "AudioSpectrum"}, {"field", "spectrumValue"}, {"value", 12.5}});
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(session->handle({{"cmd", "get"}, {"class", "AudioSpectrum"}, {"field", "spectrumValue"}})["value"], 12.5);
  // Reading the static directly proves that the host changed the variable itself and not a copy
  // kept by the session.
  EXPECT_EQ(AudioSpectrum::spectrumValue, 12.5f);
  EXPECT_EQ(session->handle({{"cmd", "set"}, {"class", "AudioSpectrum"}, {"field", "spectrumValue"}, {"value", "x"}})["ok"],
            false);
  // The sampler writes it from the first frame on: silence here.
  ASSERT_EQ(session->handle({{"cmd", "frames"}, {"count", 2}})["ok"], true);
  // The level falls from 12.5 to 0, so the sampler must have written it during these frames.
  EXPECT_EQ(session->handle({{"cmd", "get"}, {"class", "AudioSpectrum"}, {"field", "spectrumValue"}})["value"], 0.0);
}

TEST(BeatFields, ThePreviewSceneCarriesASamplerWithAMultiplier) {
  // This opens the project's real scenes, not the test ones, so an edit to the preview scene can
  // break this test.
  auto session = open(KESTRAVA_SOURCE_DIR "/scenes");
  ASSERT_EQ(session->handle({{"cmd", "load_scene"}, {"name", "Preview"}})["ok"], true);
  ASSERT_EQ(session->handle({{"cmd", "frames"}, {"count", 2}})["ok"], true);
  const Line m = get(*session, "AudioSpectrum", "AudioSpectrum", "specturmMultipler");
  // This must stop the test on failure, because converting a value that is not a number would
  // throw on the next line.
  ASSERT_TRUE(m.is_number());
  EXPECT_GT(m.get<float>(), 0.0f) << "a multiplier of 0 would never beat";
}

}  // namespace
}  // namespace kestrava::testing
