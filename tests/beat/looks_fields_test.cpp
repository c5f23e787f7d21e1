// Every public field of the colour, UI, particle and light synchronizers and of their configurators,
// by its exact name: read from scene data and from theme data (a packed template), and read and
// written through the host protocol's get and set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "beat/audio_spectrum.h"
#include "beat/synchronize_color.h"
#include "engine/archive/package_builder.h"
#include "engine/host_driver/host_session.h"
#include "platform/scene_template.h"
#include "platform/theme_package.h"
#include "tests/beat/beat_frames.h"
#include "tests/support/core_session.h"

namespace kestrava::testing {
namespace {

using Line = host_driver::HostSession::Line;

// Handed to the sessions as the scenes folder. The theme test reads looks.json from the same
// place, so scene data and theme data start from the same objects and one table of expected values
// serves both. The folder macro has to be a string literal, because the path is joined by literal
// concatenation.
const std::string kScenes = KESTRAVA_SOURCE_DIR "/tests/beat/looks";

// One table row, filled by position, so a member added anywhere but at the end shifts the rows.
// What the two values mean depends on the test: the main table uses both, the hand-over test
// leaves `written` empty and doesn't read it, and the refusal test sends `from_data` and looks for
// the text of `written` in the error.
struct FieldCase {
  const char* object;
  const char* component;
  const char* field;
  Json from_data;  // as the data set it (or the default)
  Json written;    // then written through `set` and read back
};

// The two-key form in which the data names a component. as_host knows a reference by exactly these
// two keys, so a third key here would leave references unreduced there.
Json ref(const char* path, const char* cls) { return Json{{"path", path}, {"class", cls}}; }

// The host shows a component by its object's path.
Json as_host(const Json& j) {
  // {"path":"Looks/Photo","class":"Image"} becomes "Looks/Photo". The size check leaves alone an
  // object that has these two keys among others.
  if (j.is_object() && j.size() == 2 && j.contains("path") && j.contains("class")) return j["path"];
  // Numbers, strings, null and other objects pass unchanged, so a list written as null is expected
  // back as null and not as an empty list.
  if (!j.is_array()) return j;
  // Starting from an explicit array keeps an empty list as [], where a default Json would be null.
  // The recursion reaches references inside lists, and nested lists such as colours come out equal
  // to what went in.
  Json out = Json::array();
  for (const Json& e : j) out.push_back(as_host(e));
  return out;
}

// Shared by the scene test, which uses both values of a row, and the theme test, which uses only
// the first. The fractions are sums of powers of two, such as 0.875 or 0.03125, which a float
// holds exactly; 0.1 read back from a float would not equal the 0.1 in the table.
const std::vector<FieldCase>& cases() {
  // Reference lists are spelled with Json::array because a lone element in braces can be taken for
  // a copy of that element, and empty braces give null instead of an empty list. Number lists in
  // braces become JSON arrays, nested ones arrays of arrays.
  static const std::vector<FieldCase> all = {
      {"Flash", "SynchronizeColor", "bias", 3, 4},
      {"Flash", "SynchronizeColor", "timeStep", 0.25, 0.5},
      {"Flash", "SynchronizeColor", "timeToBeat", 0.5, 0.25},
      {"Flash", "SynchronizeColor", "TotalTimeT", 2, 8},
      {"Flash", "SynchronizeColor", "_IsAffectedToUserSetting", true, false},
      {"Flash", "SynchronizeColor", "shouldChangeParticleMatColor", true, false},
      {"Flash", "SynchronizeColor", "colors", {{1, 0, 0, 1}, {0, 0, 1, 1}}, {{0, 1, 0, 1}}},
      {"Flash", "SynchronizeColor", "defaultColor", {0, 0, 0, 0.5}, {1, 1, 1, 1}},
      {"Flash", "SynchronizeColor", "_ImageList", Json::array({ref("Looks/Photo", "Image")}), Json::array()},
      {"Flash", "SynchronizeColor", "_TextList", Json::array({ref("Looks/Name", "Text")}), nullptr},
      {"Flash", "SynchronizeColor", "_ParticleSystem", Json::array({ref("Looks/Sparks", "ParticleSystem")}),
       Json::array({ref("Looks/Sim", "ParticleSystem")})},
      {"Flash", "SynchronizeColor", "_Lights", Json::array({ref("Looks/Lamp", "Light")}),
       Json::array({ref("Looks/Bulb", "Light"), ref("Looks/Lamp", "Light")})},
      {"Glow", "SynchronizeUIGradient", "IsSynchronizeOffset", true, false},
      {"Glow", "SynchronizeUIGradient", "IsSynchronizeVerticleHorizontalOffset", true, false},
      {"Glow", "SynchronizeUIGradient", "IsSynchronizeRotation", true, false},
      {"Glow", "SynchronizeUIGradient", "IsSynchronizeTwoColor", true, false},
      {"Glow", "SynchronizeUIGradient", "IsSynchronizeFourColor", true, false},
      {"Glow", "SynchronizeUIGradient", "maxGradiant", 0.5, 1},
      {"Glow", "SynchronizeUIGradient", "minGradiant", -0.5, 0},
      {"Glow", "SynchronizeUIGradient", "maxVhOffset", {0.25, 0.5}, {1, 1}},
      {"Glow", "SynchronizeUIGradient", "minVgOffset", {-0.25, -0.5}, {0, 0}},
      {"Glow", "SynchronizeUIGradient", "rotatinType", "Inherent", "BySpeed"},
      {"Glow", "SynchronizeUIGradient", "gradiantRotateMax", 90, 180},
      {"Glow", "SynchronizeUIGradient", "gradiantRotateMin", 45, 0},
      {"Glow", "SynchronizeUIGradient", "_IsAffectedToUserSetting", true, false},
      {"Tone", "SynchronizeUiEffectToneMode", "max", 0.75, 1},
      {"Tone", "SynchronizeUiEffectToneMode", "min", 0.25, 0},
      {"Tone", "SynchronizeUiEffectToneMode", "bias", 10, 2},
      {"Grey", "SynchronizeGrayscaleToneMode", "max", 0.5, 1},
      {"Grey", "SynchronizeGrayscaleToneMode", "min", 0, 0.5},
      {"Fill", "SynchronizeImageFill", "max", 0.875, 1},
      {"Fill", "SynchronizeImageFill", "min", 0.125, 0.5},
      {"Sim", "SynchronizeParticle", "max", 3, 4},
      {"Sim", "SynchronizeParticle", "min", 1, 0},
      {"Sim", "SynchronizeParticleNoice", "max", 2, 3},
      {"Sim", "SynchronizeParticleNoice", "min", 0.5, 0},
      {"Sim", "SynchronizeParticleNoice", "_beatNoice", {1, 2, 3}, {3, 2, 1}},
      {"Sim", "SynchronizeParticleNoice", "_restNoice", {0.5, 0.5, 0.5}, {0, 0, 0}},
      {"Sim", "SynchronizeParticleSpwamedSize", "max", 0.0625, 0.125},
      {"Sim", "SynchronizeParticleSpwamedSize", "min", 0.03125, 0},
      {"Sim", "SynchronizeParticleSize", "axis", "y", "XYZ"},
      {"Sim", "SynchronizeParticleSize", "max", 2, 3},
      {"Sim", "SynchronizeParticleSize", "min", 1, 0.5},
      {"SizeOutOfRange", "SynchronizeParticleSize", "axis", 7, -2},
      {"Bulb", "SynchronizeLight", "max", 4, 5},
      {"Bulb", "SynchronizeLight", "min", 0.5, 0},
      {"Flare", "SynchronizeFlare", "max", 12, 10},
      {"Flare", "SynchronizeFlare", "min", 1, 0},
      {"AddIns", "AddInSynchronizeColor", "Beats", 1.5, 2},
      {"AddIns", "AddInSynchronizeColor", "UseWithoutSelf", true, false},
      {"AddIns", "AddInSynchronizeColor", "beatColors", {{0, 1, 0, 1}}, nullptr},
      {"AddIns", "AddInSynchronizeColor", "restColor", {1, 1, 1, 0}, {0, 0, 0, 0}},
      {"AddIns", "AddInSynchronizeColor", "_ImageList", Json::array({ref("Looks/Photo", "Image")}), Json::array()},
      {"AddIns", "AddInSynchronizeColor", "_TextList", Json::array(), Json::array({ref("Looks/Name", "Text")})},
      {"AddIns", "AddInSynchronizeColor", "_ParticleSystem", Json::array({ref("Looks/Sparks", "ParticleSystem")}),
       Json::array()},
      {"AddIns", "AddInSynchronizeColor", "_Lights", Json::array(), Json::array({ref("Looks/Lamp", "Light")})},
      {"AddIns", "AddInSynchronizeColor", "_IsAffectedToUserSetting", true, false},
      {"AddIns", "AddInSynchronizeUIGradient", "Beats", 2, 3},
      {"AddIns", "AddInSynchronizeUIGradient", "IsSynchronizeOffset", true, false},
      {"AddIns", "AddInSynchronizeUIGradient", "IsSynchronizeVerticleHorizontalOffset", true, false},
      {"AddIns", "AddInSynchronizeUIGradient", "IsSynchronizeRotation", true, false},
      {"AddIns", "AddInSynchronizeUIGradient", "IsSynchronizeTwoColor", true, false},
      {"AddIns", "AddInSynchronizeUIGradient", "IsSynchronizeFourColor", true, false},
      {"AddIns", "AddInSynchronizeUIGradient", "beatOffset", 0.5, 1},
      {"AddIns", "AddInSynchronizeUIGradient", "restOffset", 0.25, 0},
      {"AddIns", "AddInSynchronizeUIGradient", "VAndHBeatOffset", {0.5, 0.5}, {1, 0}},
      {"AddIns", "AddInSynchronizeUIGradient", "VAndHRestOffset", {0.25, 0.25}, {0, 1}},
      {"AddIns", "AddInSynchronizeUIGradient", "Type", "Inherent", "BySpeed"},
      {"AddIns", "AddInSynchronizeUIGradient", "beatRotation", 30, 60},
      {"AddIns", "AddInSynchronizeUIGradient", "restRotation", 15, 0},
      {"AddIns", "AddInSynchronizeUiEffectToneMode", "Beats", 3, 4},
      {"AddIns", "AddInSynchronizeUiEffectToneMode", "BeatAmount", 0.75, 1},
      {"AddIns", "AddInSynchronizeUiEffectToneMode", "RestAmount", 0.25, 0},
      {"AddIns", "AddInSynchronizeGivenGrayscale", "Beats", 4, 5},
      {"AddIns", "AddInSynchronizeGivenGrayscale", "BeatAmount", 0.5, 1},
      {"AddIns", "AddInSynchronizeGivenGrayscale", "RestAmount", 0, 0.5},
      {"AddIns", "AddInSynchronizeImageFill", "Beats", 5, 6},
      {"AddIns", "AddInSynchronizeImageFill", "BeatAmount", 0.875, 1},
      {"AddIns", "AddInSynchronizeImageFill", "RestAmount", 0.125, 0},
      {"AddIns", "AddInSynchronizeParticle", "Beats", 6, 7},
      {"AddIns", "AddInSynchronizeParticle", "beatSimulation", 3, 2},
      {"AddIns", "AddInSynchronizeParticle", "restSimulation", 1, 0},
      {"AddIns", "AddInSynchronizeParticleNoice", "Beats", 7, 8},
      {"AddIns", "AddInSynchronizeParticleNoice", "beatNoice", 2, 1},
      {"AddIns", "AddInSynchronizeParticleNoice", "restNoice", 0.5, 0},
      {"AddIns", "AddInSynchronizeParticleNoice", "_beatNoice", {1, 2, 3}, {0, 0, 0}},
      {"AddIns", "AddInSynchronizeParticleNoice", "_restNoice", {0, 0, 0.5}, {1, 1, 1}},
      {"AddIns", "AddInSynchronizeParticleSize", "Beats", 8, 9},
      {"AddIns", "AddInSynchronizeParticleSize", "_SelectAxis", "x", "z"},
      {"AddIns", "AddInSynchronizeParticleSize", "beatSize", 2, 3},
      {"AddIns", "AddInSynchronizeParticleSize", "minValue", 1, 0},
      {"AddIns", "AddInSynchronizeLight", "Beats", 9, 10},
      {"AddIns", "AddInSynchronizeLight", "beatIntensity", 4, 3},
      {"AddIns", "AddInSynchronizeLight", "restIntensity", 0.5, 0},
      {"AddIns", "AddInSynchronizeFlare", "Beats", 10, 11},
      {"AddIns", "AddInSynchronizeFlare", "beatBrightness", 12, 10},
      {"AddIns", "AddInSynchronizeFlare", "restBrightness", 1, 0},
  };
  return all;
}

// The caller owns the session, so it ends with the test that opened it.
std::unique_ptr<host_driver::HostSession> open_session() { return testing::open_core_session(kScenes); }

// As plain JSON, so it compares with the cases' values by value whatever the order of keys.
Json get(host_driver::HostSession& s, const FieldCase& c) {
  return Json::parse(testing::get_field(s, c.object, c.component, c.field).dump());
}

// For each row: read the value the scene set, write the second value through `set`, read it back.
// All rows share one session and writes stay in place, so a field may appear only once per object
// and component: a second row for Flash's bias would read 4, not 3.
TEST(LooksFields, SceneDataAndHostGetSetReachEveryField) {
  // The level is a static, so a value left by another test would otherwise still be there and
  // could start beats.
  AudioSpectrum::spectrumValue = 0;
  auto session = open_session();
  // The only frame of this test. None runs inside the loop, so no update comes between a `set` and
  // its read-back.
  ASSERT_EQ(session->handle({{"cmd", "frames"}, {"count", 1}})["ok"], true);
  for (const FieldCase& c : cases()) {
    // The checks share the same few lines for all rows, so the trace is what tells which field
    // failed. They are EXPECTs, so one bad field does not hide the rest.
    SCOPED_TRACE(std::string(c.object) + " " + c.component + "." + c.field);
    EXPECT_EQ(get(*session, c), as_host(c.from_data));
    // The value goes out with full references, while the read-back shows paths: Flash's `_Lights`
    // is sent as two path-and-class objects and read as ["Looks/Bulb","Looks/Lamp"].
    Line r = session->handle(
        {{"cmd", "set"}, {"object", c.object}, {"component", c.component}, {"field", c.field}, {"value", c.written}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    // In every row the written value differs from the first one, so a `set` that answers ok but
    // stores nothing fails here.
    EXPECT_EQ(get(*session, c), as_host(c.written));
  }
}

// Reads the synchronizers on AddIns, not the configurators, and expects the values the main table
// lists for the configurators under other names: Beats 1.5 arrives as the colour `bias`,
// VAndHRestOffset {0.25, 0.25} as `minVgOffset`, BeatAmount 0.5 as the grayscale `max`.
TEST(LooksFields, ConfiguratorsFromSceneDataHandTheirFieldsOver) {
  AudioSpectrum::spectrumValue = 0;
  auto session = open_session();
  // The hand-over has to be done by the end of the second frame; the theme test gives its copy the
  // same two frames.
  ASSERT_EQ(session->handle({{"cmd", "frames"}, {"count", 2}})["ok"], true);
  // The empty last column is a null Json that nothing reads. When a configurator's value in the
  // scene data changes, both this table and the main one must follow.
  const FieldCase handed[] = {
      {"AddIns", "SynchronizeColor", "bias", 1.5, {}},
      {"AddIns", "SynchronizeColor", "colors", {{0, 1, 0, 1}}, {}},
      {"AddIns", "SynchronizeColor", "_ImageList", Json::array({ref("Looks/Photo", "Image")}), {}},
      {"AddIns", "SynchronizeColor", "_IsAffectedToUserSetting", true, {}},
      {"AddIns", "SynchronizeUIGradient", "rotatinType", "Inherent", {}},
      {"AddIns", "SynchronizeUIGradient", "minVgOffset", {0.25, 0.25}, {}},
      {"AddIns", "SynchronizeUiEffectToneMode", "bias", 3, {}},
      {"AddIns", "SynchronizeGrayscaleToneMode", "max", 0.5, {}},
      {"AddIns", "SynchronizeImageFill", "min", 0.125, {}},
      {"AddIns", "SynchronizeParticle", "max", 3, {}},
      {"AddIns", "SynchronizeParticleNoice", "_restNoice", {0, 0, 0.5}, {}},
      {"AddIns", "SynchronizeParticleSize", "axis", "x", {}},
      {"AddIns", "SynchronizeLight", "bias", 9, {}},
      {"AddIns", "SynchronizeFlare", "max", 12, {}},
      {"AddIns", "SynchronizeFlare", "TotalTimeT", 7, {}},
  };
  for (const FieldCase& c : handed) {
    SCOPED_TRACE(std::string(c.component) + "." + c.field);
    EXPECT_EQ(get(*session, c), as_host(c.from_data));
  }
}

// Here `from_data` is the bad value to send and `written` is a piece of text the error must
// contain.
TEST(LooksFields, WrongValuesAreRefusedWithTheReason) {
  auto session = open_session();
  ASSERT_EQ(session->handle({{"cmd", "frames"}, {"count", 1}})["ok"], true);
  // The rows are a colour of two numbers, a path to no object, an unknown enum name, three numbers
  // for a pair, and 5000000000, which does not fit 32 bits. Plain out-of-range axis numbers are
  // not refused: the main table has 7 and -2 accepted and read back.
  const FieldCase refused[] = {
      {"Flash", "SynchronizeColor", "colors", {{1, 0}}, "color"},
      {"Flash", "SynchronizeColor", "_ImageList", Json::array({"Looks/Nowhere"}), "Nowhere"},
      {"Glow", "SynchronizeUIGradient", "rotatinType", "Sideways", "unknown member"},
      {"Glow", "SynchronizeUIGradient", "maxVhOffset", {1, 2, 3}, "vec2"},
      {"Sim", "SynchronizeParticleSize", "axis", 5000000000LL, "32-bit"},
  };
  for (const FieldCase& c : refused) {
    SCOPED_TRACE(std::string(c.component) + "." + c.field);
    Line r = session->handle(
        {{"cmd", "set"}, {"object", c.object}, {"component", c.component}, {"field", c.field}, {"value", c.from_data}});
    EXPECT_EQ(r["ok"], false);
    // A reply without an error gives an empty string here, so the search fails with the reply
    // printed. The expected text must be a JSON string, or get<std::string>() throws.
    EXPECT_NE(r.value("error", std::string()).find(c.written.get<std::string>()), std::string::npos) << r.dump();
  }
}

// The same objects as a theme template in a package: the template holds the values, and a copy's
// configurators hand over lists that point into the copy.
class LooksTheme : public BeatFrames {};

// Goes the whole way a theme goes: files in a folder, packed to bytes, loaded as a package, one
// template taken from it. The template's fields are checked first; then a copy is made and run to
// see where its lists point.
TEST_F(LooksTheme, ThemeDataReachesEveryFieldAndCopiesPointIntoTheCopy) {
  Json scene;
  std::ifstream(kScenes + "/looks.json") >> scene;
  // The process id keeps test processes running side by side out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("kestrava-looks-" + std::to_string(::getpid()));
  // A folder left by an earlier process with the same id could otherwise add its files to the
  // package.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "templates");
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the packer reads it. The braces after "assets" make a list holding one object, and its
  // path must match the template file written next.
  std::ofstream(dir / "manifest.json")
      << Json{{"format", "kestrava-theme-package"},
              {"version", 1},
              {"name", "Looks"},
              {"assets", {{{"path", "templates/Looks.json"}, {"kind", "template"}}}}}
             .dump();
  // Only the first object of the scene goes in, so everything the table names has to lie below it.
  std::ofstream(dir / "templates/Looks.json") << scene["objects"][0].dump();
  archive::PackReport report;
  auto packed = archive::build_package_archive(dir, report);
  // Removed before the assert, because a failing ASSERT leaves the test at once and would leave
  // the folder behind. The bytes and the error report are already in memory.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(packed) << packed.error() << (report.errors.empty() ? "" : archive::describe(report.errors[0]));
  auto load = load_package_from_bytes_async(packed->bytes);
  load->wait();
  // Must come before the result is dereferenced, since a failed load has none.
  ASSERT_TRUE(load->result()) << load->error();
  ThemePackageRef package = *load->result();
  auto tpl_load = package->load_template_async("Looks");
  tpl_load->wait();
  ASSERT_TRUE(tpl_load->result()) << tpl_load->error();
  // The rest of the test works from this reference, taken before the package is released.
  AssetRef<SceneTemplate> tpl = *tpl_load->result();
  package->release(false);

  for (const FieldCase& c : cases()) {
    SCOPED_TRACE(std::string(c.object) + " " + c.component + "." + c.field);
    SceneObject* o = tpl->root->find_child(c.object);
    ASSERT_NE(o, nullptr);
    Component* comp = o->get_component(c.component);
    ASSERT_NE(comp, nullptr);
    // Read straight from the component, where a reference keeps both path and class, so the table
    // value is compared without as_host.
    EXPECT_EQ(get_field(*comp, c.field), c.from_data);
  }

  SceneObject& copy = scenes::copy_object(*tpl->root);
  // Two frames, as in the hand-over test, for the copy's configurators to pass their fields on.
  frame(0);
  frame(0);
  auto* flash = copy.find_child("AddIns")->get_component<SynchronizeColor>();
  ASSERT_NE(flash, nullptr);
  ASSERT_EQ(flash->_ImageList.size(), 1u);
  // Compares addresses: a list carried over from the template unchanged would still point at the
  // template's Photo and fail here.
  EXPECT_EQ(flash->_ImageList[0].get(), copy.find_child("Photo")->get_component<Image>());
  // One entry, for Sparks, the only particle system in the configurator's list. The size is
  // asserted first so that indexing is valid.
  ASSERT_EQ(flash->material_list().size(), 1u);
  EXPECT_EQ(flash->material_list()[0].get(),
            copy.find_child("Sparks")->get_component<ParticleRenderer>()->material_in_use());
  // The template's own list still names the template's image.
  auto* tpl_conf = tpl->root->find_child("AddIns")->get_component("AddInSynchronizeColor");
  EXPECT_EQ(get_field(*tpl_conf, "_ImageList"), Json::array({ref("Looks/Photo", "Image")}));
}

}  // namespace
}  // namespace kestrava::testing
