#pragma once
// Small components that record what happens to them, for the runtime's tests.
#include <string>
#include <vector>

#include "common/log.h"
#include "engine/scene/world.h"
#include "platform/component_registry.h"
#include "platform/scene.h"
#include "tests/support/test_engine.h"

namespace kestrava::testing {

// Every lifecycle hook of every Recorder appends "<label>.<hook>" here.
std::vector<std::string>& events();

class Recorder : public Component {
 public:
  std::string label = "r";
  int updates = 0;
  void on_create() override { events().push_back(label + ".create"); }
  void on_enable() override { events().push_back(label + ".enable"); }
  void on_start() override { events().push_back(label + ".start"); }
  void on_update() override {
    ++updates;
    events().push_back(label + ".update");
  }
  void on_late_update() override { events().push_back(label + ".late"); }
  void on_gui() override { events().push_back(label + ".gui"); }
  void on_disable() override { events().push_back(label + ".disable"); }
  void on_destroy() override { events().push_back(label + ".destroy"); }
  void Ping() { events().push_back(label + ".Ping"); }
  void Say(std::string s) { events().push_back(label + ".Say:" + s); }
};

// Destroys its own object at once on creation (as a second copy of a one-of-a-kind object does),
// or when its operation Quit runs.
class Quitter : public Component {
 public:
  bool at_creation = true;
  void on_create() override {
    events().push_back("q.create");
    if (at_creation) scenes::destroy_now(object());
  }
  void Quit() { scenes::destroy_now(object()); }
};

// Fields of every kind, for data and copy tests.
enum class Shade { Light, Dark };

class Holder : public Component {
 public:
  bool flag = false;
  std::int32_t count = 0;
  float amount = 0;
  std::string text;
  Vec2 v2;
  Vec3 v3;
  Color colour;
  Quat turn;
  Shade shade = Shade::Light;
  std::vector<std::string> names;
  std::vector<Ref<SceneObject>> slots;
  Ref<SceneObject> target;
  Ref<Recorder> recorder;
};

}  // namespace kestrava::testing

template <>
struct kestrava::EnumNames<kestrava::testing::Shade> {
  static constexpr std::string_view names[] = {"Light", "Dark"};
};

namespace kestrava::testing {

// The test components' classes ("Recorder", "Holder", "Quitter"), handed to the engine at start.
void register_test_components();

inline engine::EngineOptions world_test_options() {
  engine::EngineOptions options = test_engine_options();
  options.class_registrations = {register_test_components};
  return options;
}

// A fresh engine for each test.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { events().clear(); }
  TestEngine engine_{world_test_options()};
  static void frame() { engine::run_frame(1.0 / 30.0); }
};

}  // namespace kestrava::testing
