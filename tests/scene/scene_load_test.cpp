/*
 * Checks how scenes are loaded from JSON, replaced and refused. load_scene_now loads at once and
 * answers bad data with false and a logged reason, while scenes::load files a request that the end
 * of the frame carries out. load_scene_list reads a list and its scenes from a folder and throws
 * when one is unusable. The fixture installs a list of two scenes held in memory, which tests
 * needing other data replace before they load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/scene/test_components.h"

namespace kestrava::testing {
namespace {

Json scene(const std::string& name, Json objects) { return Json{{"name", name}, {"objects", std::move(objects)}}; }

// A scene's place in the list is its index, so Launch is 0 and Preview is 1. The last item of an
// entry is the file label that error messages begin with.
class SceneLoads : public WorldTest {
 protected:
  void SetUp() override {
    // Empties the event log. The engine is a member and already exists here, so the scene list has
    // somewhere to go.
    WorldTest::SetUp();
    engine::set_scene_list({
        {"Launch", scene("Launch", Json::parse(R"([{"name": "Keeper", "components": [{"class": "Recorder", "fields": {"label": "keeper"}}]},
                                                  {"name": "Splash", "components": [{"class": "Recorder", "fields": {"label": "splash"}}]}])")),
         "launch.json"},
        {"Preview", scene("Preview", Json::parse(R"([{"name": "Menu", "components": [{"class": "Recorder", "fields": {"label": "menu"}}]}])")),
         "preview.json"},
    });
  }
};

TEST_F(SceneLoads, ARequestTakesEffectAtTheEndOfTheFrameAndSurvivorsStay) {
  std::vector<std::pair<std::string, int>> loaded;
  // Registered ahead of the first load, so that both loads are recorded.
  engine::on_scene_loaded([&](const std::string& n, int i) { loaded.emplace_back(n, i); });
  ASSERT_TRUE(engine::load_scene_now(0));
  EXPECT_EQ(scenes::active_name(), "Launch");
  EXPECT_EQ(scenes::active_index(), 0);
  SceneObject* keeper = scenes::find("Keeper");
  ASSERT_NE(keeper, nullptr);
  // Without this mark Keeper would go with its scene, as Splash does below.
  keeper->survive_scene_loads();
  // This frame uses up the start hooks of Launch, which is why the expected list has none.
  frame();
  events().clear();

  scenes::load("Preview");
  EXPECT_EQ(scenes::active_name(), "Launch");  // not yet
  frame();
  EXPECT_EQ(scenes::active_name(), "Preview");
  EXPECT_EQ(scenes::active_index(), 1);
  EXPECT_EQ(scenes::find("Splash"), nullptr);
  // The same pointer means the object itself was kept, not copied into the new scene.
  EXPECT_EQ(scenes::find("Keeper"), keeper);
  EXPECT_NE(scenes::find("Menu"), nullptr);
  // This frame's steps, then the old scene's teardown, then the new scene's creation.
  std::vector<std::string> expected = {"keeper.update", "splash.update", "keeper.late",  "splash.late",
                                       "keeper.gui",    "splash.gui",    "splash.disable", "splash.destroy",
                                       "menu.create",   "menu.enable"};
  // There is no "menu.start" here: Menu is created after this frame's steps, so its start falls to
  // the next one.
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(loaded, (std::vector<std::pair<std::string, int>>{{"Launch", 0}, {"Preview", 1}}));
  events().clear();
  frame();
  // The start pass comes before every per-frame step.
  EXPECT_EQ(events()[0], "menu.start");
  // Keeper is not started again, and its update comes ahead of Menu's.
  EXPECT_EQ(events()[1], "keeper.update");
}

TEST_F(SceneLoads, UnknownScenesAreLoggedAndIgnored) {
  LogCapture log;
  ASSERT_TRUE(engine::load_scene_now(0));
  scenes::load("Nowhere");
  // The list has indices 0 and 1, so 7 is out of range. Both bad requests fall in one frame and
  // both are reported.
  scenes::load(7);
  frame();
  EXPECT_EQ(scenes::active_name(), "Launch");
  EXPECT_TRUE(log.contains("'Nowhere' couldn't be loaded"));
  EXPECT_TRUE(log.contains("build index 7"));
  EXPECT_EQ(scenes::name_at(1), "Preview");
  // An index past the end gives an empty name and no error.
  EXPECT_EQ(scenes::name_at(2), "");
  EXPECT_EQ(scenes::scene_count(), 2);
}

TEST_F(SceneLoads, ASceneWithBadDataIsNotLoadedAndTheReasonLogged) {
  engine::set_scene_list({{"Bad", scene("Bad", Json::parse(R"([{"name": "X", "components": [{"class": "NoSuchClass"}]}])")),
                           "bad.json"}});
  LogCapture log;
  EXPECT_FALSE(engine::load_scene_now(0));
  // The message narrows down from the file label through the object and the position in its
  // components array to the cause.
  EXPECT_TRUE(log.contains("bad.json: X: components[0]: unknown component class \"NoSuchClass\""));
}

TEST_F(SceneLoads, ASceneWithAnUnknownRectKeyIsRefusedNamingIt) {
  // Pairs a scene's objects with the start of the expected message, which names a nested object by
  // its path, such as Canvas/Panel. The text stops before the list of known keys, so that list can
  // change freely.
  const std::pair<const char*, const char*> cases[] = {
      {R"([{"name": "Canvas", "rect": {}, "children": [{"name": "Panel", "rect": {"sizeDelta": [0, 0]}}]}])",
       "old.json: Canvas/Panel: RectTransform.sizeDelta: unknown key (known: "},
      {R"([{"name": "Canvas", "rect": {"anchoredPosition": [1, 2]}}])",
       "old.json: Canvas: RectTransform.anchoredPosition: unknown key (known: "},
  };
  for (const auto& [objects, says] : cases) {
    engine::set_scene_list({{"Old", scene("Old", Json::parse(objects)), "old.json"}});
    // A new capture for each case keeps the message of one from satisfying the other.
    LogCapture log;
    EXPECT_FALSE(engine::load_scene_now(0)) << objects;
    EXPECT_TRUE(log.contains(says)) << says;
  }
}

TEST_F(SceneLoads, UntaggedObjectsHaveNoTagAndTheNewNamesLoad) {
  const Json objects = Json::parse(R"([{"name": "Canvas", "rect": {"position": [3, 4], "sizeOffset": [-20, -40]}}])");
  engine::set_scene_list({{"New", scene("New", objects), "new.json"}});
  ASSERT_TRUE(engine::load_scene_now(0));
  SceneObject* canvas = scenes::find("Canvas");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->tag(), "");
  // The data keys "position" and "sizeOffset" fill the fields rect_position and size_offset.
  EXPECT_EQ(canvas->rect_transform()->rect_position, (Vec2{3, 4}));
  EXPECT_EQ(canvas->rect_transform()->size_offset, (Vec2{-20, -40}));
}

TEST_F(SceneLoads, SceneListFromAFolder) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("kestrava-scenes-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the engine reads it.
  std::ofstream(dir / "scene-list.json") << R"({"scenes": ["a.json", "b.json"]})";
  std::ofstream(dir / "a.json") << scene("First", Json::array()).dump();
  std::ofstream(dir / "b.json") << scene("Second", Json::array()).dump();
  engine::load_scene_list(dir);
  // The names come from the "name" inside the scene, not from the file a.json.
  EXPECT_EQ(scenes::name_at(0), "First");
  EXPECT_EQ(scenes::name_at(1), "Second");
  // Opening for output replaces the old content. One malformed scene makes the whole call throw,
  // although a.json is still good.
  std::ofstream(dir / "b.json") << "{ not json";
  EXPECT_THROW(engine::load_scene_list(dir), std::runtime_error);
  std::filesystem::remove_all(dir);
}


TEST_F(SceneLoads, AFragmentJoinsTheSceneThatIncludesItAndReferencesCrossBetweenThem) {
  auto dir = std::filesystem::temp_directory_path() / ("kestrava-include-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "parts");
  std::ofstream(dir / "scene-list.json") << R"({"scenes": ["a.json"]})";
  // Loader points into the fragment and the fragment's Manager points back at Loader, so neither
  // part could have its references resolved without the other.
  std::ofstream(dir / "a.json") << R"({"name": "Render", "include": ["parts/dialogs.json"],
      "objects": [{"name": "Loader", "components": [{"class": "Holder", "fields": {"target": "Dialog/Box"}}]}]})";
  std::ofstream(dir / "parts/dialogs.json") << R"({"objects": [
      {"name": "Dialog", "children": [{"name": "Box"}]},
      {"name": "Manager", "components": [{"class": "Holder", "fields": {"target": "Loader"}}]}]})";
  engine::load_scene_list(dir);
  ASSERT_TRUE(engine::load_scene_now(0));
  SceneObject* loader = scenes::find("Loader");
  SceneObject* manager = scenes::find("Manager");
  ASSERT_NE(loader, nullptr);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(loader->get_component<Holder>()->target.get(), scenes::find("Dialog/Box"));
  EXPECT_EQ(manager->get_component<Holder>()->target.get(), loader);
  EXPECT_EQ(scenes::roots()[0], loader);  // the scene's own objects come first

  // The scene text replaces a.json and the fragment replaces parts/dialogs.json, while
  // scene-list.json stays. The message is a part of the expected exception text.
  struct Case {
    const char* what;
    std::string scene;
    std::string fragment;
    const char* message;
  };
  for (const Case& c : {
           // In the first three cases the include entry itself is at fault, so the fragment is
           // just an empty object. The last two have a good entry and a bad fragment.
           Case{"not a list", R"({"name": "R", "include": "parts/dialogs.json"})", "{}", "must be an array"},
           Case{"an absolute path", R"({"name": "R", "include": ["/etc/passwd"]})", "{}", "relative to the scene folder"},
           Case{"a missing file", R"({"name": "R", "include": ["parts/none.json"]})", "{}", "none.json: cannot be read"},
           Case{"no objects", R"({"name": "R", "include": ["parts/dialogs.json"]})", R"({"name": "X"})",
                "needs \"objects\""},
           Case{"a nested include", R"({"name": "R", "include": ["parts/dialogs.json"]})",
                R"({"objects": [], "include": ["a.json"]})", "cannot include others"},
       }) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir / "a.json") << c.scene;
    std::ofstream(dir / "parts/dialogs.json") << c.fragment;
    try {
      engine::load_scene_list(dir);
      ADD_FAILURE() << "the scene list was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrava::testing
