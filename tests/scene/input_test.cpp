/*
 * Runs small scenes through a shared world fixture and checks what components see and do on input.
 * Data flows from JSON through a scene tree to a copied live object, whose button click is then
 * read back from the event log. Other cases step frames by hand or set widget values directly.
 */
#include <gtest/gtest.h>

#include "engine/scene/input.h"
#include "engine/scene/scene_data.h"
#include "platform/input.h"
#include "tests/scene/test_components.h"

namespace kestrava::testing {
namespace {

class Input : public WorldTest {};

TEST_F(Input, BackKeyIsDownForExactlyTheNextFrame) {
  struct Watcher : Component {
    std::vector<bool> seen;
    void on_update() override { seen.push_back(input::back_key_down()); }
  };
  auto* w = scenes::create_object("W").add_component<Watcher>();
  frame();
  // Pressed between frames, so the first recorded value is false, the second true and the third
  // false again.
  engine::press_back_key();
  frame();
  frame();
  EXPECT_EQ(w->seen, (std::vector<bool>{false, true, false}));
}

TEST_F(Input, ButtonRunsItsBoundOperationsByName) {
  auto tree = scene_data::read_tree(Json::parse(R"({"name": "Panel", "children": [
      {"name": "Target", "components": [{"class": "Recorder", "fields": {"label": "t"}}]},
      {"name": "Replay", "components": [{"class": "Button", "fields": {"onClick": [
          {"object": "Panel/Target", "class": "Recorder", "operation": "Ping"},
          {"object": "Panel/Target", "operation": "Say", "argument": "x"}]}}]}]})"),
                                    "panel.json");
  SceneObject& panel = scenes::copy_object(*tree);
  // Drops anything logged while copying, so the exact comparison below sees only the click.
  events().clear();
  auto* button = panel.find_child("Replay")->get_component<Button>();
  button->click();
  EXPECT_EQ(events(), (std::vector<std::string>{"t.Ping", "t.Say:x"}));
  button->interactable = false;
  button->click();
  EXPECT_EQ(events().size(), 2u);
}

TEST_F(Input, BindingsToUnknownOperationsAreDataErrors) {
  Json bad = Json::parse(R"({"name": "P", "components": [{"class": "Button", "fields": {"onClick": [
      {"object": "P", "class": "Recorder", "operation": "Nope"}]}}]})");
  // The bad name must be rejected on reading, before any object exists or is clicked.
  EXPECT_THROW(scene_data::read_tree(bad, "p.json"), scene_data::DataError);
}

TEST_F(Input, InputFieldAndSliderKeepTheirLimits) {
  SceneObject& o = scenes::create_object("O");
  auto* field = o.add_component<InputField>();
  field->characterLimit = 3;
  field->set_text("Asha");
  EXPECT_EQ(field->text, "Ash");
  field->set_text("रविकुमार");  // three bytes a character: characters are counted, never cut in two
  // The vowel sign counts as a character of its own: three code points, nine bytes.
  EXPECT_EQ(field->text, "रवि");
  field->set_text("Aé");
  EXPECT_EQ(field->text, "Aé");
  auto* slider = o.add_component<Slider>();
  slider->set_value(3);
  // With no range set on the slider, 3 is clamped to 1 and -1 to 0.
  EXPECT_EQ(slider->value, 1);
  slider->set_value(-1);
  EXPECT_EQ(slider->value, 0);
}

}  // namespace
}  // namespace kestrava::testing
