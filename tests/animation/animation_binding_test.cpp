/*
 * Checks how an Animator's curves reach their targets. A curve names an object by its path below
 * the animated root, then a component class and a property; an empty component means the object
 * itself. The tests build a small scene, attach a one-state controller with animate, advance time
 * with frame and read the fields back. Ramp curves start at 0 and last one second, so the expected
 * value is the end value times the elapsed time. The later tests cover targets that are absent,
 * destroyed, shared between objects or copied from a template.
 */
#include <gtest/gtest.h>

#include "common/log.h"
#include "engine/scene/scene_data.h"
#include "tests/animation/animation_fixtures.h"

namespace kestrava::testing {
namespace {

// Adds nothing to AnimationTest; the separate name groups these tests into their own suite.
class Bindings : public AnimationTest {};

// A value of 0 at time 0 rising linearly to `to` at time 1, for one property.
std::string ramp(const std::string& path, const std::string& component, const std::string& property, float to) {
  // The end value goes through to_string, so 10 is written as 10.000000, still a valid JSON
  // number. No interpolation is given, so the keys use the linear default. The names are inserted
  // without escaping and must not contain quotes or backslashes.
  return R"({"path": ")" + path + R"(", "component": ")" + component + R"(", "property": ")" + property +
         R"(", "keys": [[0, 0], [1, )" + std::to_string(to) + "]]}";
}

TEST_F(Bindings, CurvesWriteEveryKindOfComponentProperty) {
  SceneObject& root = scenes::create_object("Theme");
  // The inner call creates Frame under the root and the outer one puts Photo below it. The curve
  // path is therefore "Frame/Photo", without the root's own name.
  SceneObject& photo = scenes::create_object("Photo", &scenes::create_object("Frame", &root));
  auto* t = photo.add_component<Animated>();
  // Distinct colour channels make it visible if animating the alpha overwrites its neighbours.
  t->colour = {0.2f, 0.3f, 0.4f, 1};
  std::string curves;
  for (const auto& c : {ramp("Frame/Photo", "Animated", "amount", 10), ramp("Frame/Photo", "Animated", "count", 10),
                        ramp("Frame/Photo", "Animated", "v2.y", 2), ramp("Frame/Photo", "Animated", "v3.z", 3),
                        ramp("Frame/Photo", "Animated", "v4.w", 4), ramp("Frame/Photo", "Animated", "colour.a", 1),
                        ramp("Frame/Photo", "Animated", "level", 8), ramp("Frame/Photo", "Animated", "tint.g", 1)})
    curves += (curves.empty() ? "" : ",") + c;
  // The switch at 0.6 lies between the frames at 0.5 and 0.75. At 0.5 a linear blend would already
  // be about 0.83 and round to true, so the false expected there proves that the value is held
  // until its key.
  curves += R"(,{"path": "Frame/Photo", "component": "Animated", "property": "flag", "keys": [[0, 0], [0.6, 1]]})";
  animate(root, single_state(clip_from(R"({"length": 1, "curves": [)" + curves + "]}")));
  frame(0.25);
  EXPECT_FLOAT_EQ(t->amount, 2.5f);
  EXPECT_EQ(t->count, 3);  // 2.5 rounds away from zero
  EXPECT_FLOAT_EQ(t->v2.y, 0.5f);
  EXPECT_FLOAT_EQ(t->v3.z, 0.75f);
  EXPECT_FLOAT_EQ(t->v4.w, 1);
  EXPECT_FLOAT_EQ(t->colour.a, 0.25f);
  EXPECT_FLOAT_EQ(t->colour.r, 0.2f);  // other channels untouched
  // level and tint are read through functions here, so these checks cover properties that are not
  // plain data members.
  EXPECT_FLOAT_EQ(t->level(), 2);
  EXPECT_FLOAT_EQ(t->tint().g, 0.25f);
  EXPECT_FLOAT_EQ(t->tint().r, 1);
  EXPECT_FALSE(t->flag);  // flags switch at their keys, never half way
  frame(0.25);
  EXPECT_FALSE(t->flag);
  frame(0.25);
  // Time is now 0.75, past the key at 0.6.
  EXPECT_TRUE(t->flag);
}

TEST_F(Bindings, ObjectPropertiesTransformsAndFlags) {
  SceneObject& root = scenes::create_object("Theme");
  SceneObject& card = scenes::create_object("Card", &root);
  // The last argument makes Label a UI object, which the rect, sizeOffset and pivot curves need.
  SceneObject& ui = scenes::create_object("Label", &root, true);
  SceneObject& hidden = scenes::create_object("Hidden", &root);
  auto* listener = card.add_component<Listener>();
  // Values other than zero show whether the y and z channels survive when only x is animated.
  card.transform().set_local_position({7, 8, 9});
  card.transform().set_local_scale({1, 1, 1});
  // The empty component argument sends these ramps to the object's own properties instead of a
  // component's fields.
  std::string curves = ramp("Card", "", "position.x", 10) + "," + ramp("Card", "", "scale.y", 2) + "," +
                       ramp("Card", "", "euler.z", 720) + "," + ramp("Label", "", "rect.position.y", 100) + "," +
                       ramp("Label", "", "sizeOffset.x", 50) + "," + ramp("Label", "", "pivot.x", 1) + "," +
                       R"({"path": "Hidden", "property": "active", "keys": [[0, 0], [0.5, 1]]},
                          {"path": "Card", "component": "Listener", "property": "enabled", "keys": [[0, 1], [0.5, 0]]})";
  animate(root, single_state(clip_from(R"({"length": 1, "curves": [)" + curves + "]}")));
  frame(0.25);
  EXPECT_FLOAT_EQ(card.transform().local_position().x, 2.5f);
  EXPECT_FLOAT_EQ(card.transform().local_position().y, 8);  // channels not animated keep their values
  EXPECT_FLOAT_EQ(card.transform().local_position().z, 9);
  EXPECT_FLOAT_EQ(card.transform().local_scale().y, 0.5f);
  // A quarter of 720 degrees is 180. The angle is read back from a rotation, hence a tolerance
  // instead of an exact match.
  EXPECT_NEAR(card.transform().local_euler_angles().z, 180, 1e-3);
  EXPECT_FLOAT_EQ(ui.rect_transform()->rect_position.y, 25);
  EXPECT_FLOAT_EQ(ui.rect_transform()->size_offset.x, 12.5f);
  // The sibling channel still has the 100 it held before the animation.
  EXPECT_FLOAT_EQ(ui.rect_transform()->size_offset.y, 100);
  EXPECT_FLOAT_EQ(ui.rect_transform()->pivot.x, 0.25f);
  EXPECT_FALSE(hidden.active_self());
  EXPECT_TRUE(listener->enabled());
  // Another writer's channel survives: a synchronizer moving y while the clip moves x.
  card.transform().set_local_position({0, 42, 9});
  // At 0.5 the clip writes x as 5 over the 0 just set, while y keeps the 42 because no curve names
  // it.
  frame(0.25);
  EXPECT_FLOAT_EQ(card.transform().local_position().x, 5);
  EXPECT_FLOAT_EQ(card.transform().local_position().y, 42);
  // The time is exactly that of the 0.5 keys, so a flag takes its new value at the key itself, not
  // after it.
  EXPECT_TRUE(hidden.active_self());
  EXPECT_FALSE(listener->enabled());
  // Angles past a full turn come out as written (360 read back from the rotation would be 0).
  EXPECT_NEAR(card.transform().local_euler_angles().z, 0, 1e-3);
  frame(0.25);
  // At 0.75 the curve gives 540 degrees, a full turn plus 180.
  EXPECT_NEAR(card.transform().local_euler_angles().z, 180, 1e-3);
}

TEST_F(Bindings, MissingTargetsAreLoggedOnceAndTheRestPlays) {
  LogCapture log;
  SceneObject& root = scenes::create_object("Theme");
  auto* t = scenes::create_object("Photo", &root).add_component<Animated>();
  // Plain has neither an Animated component nor a rect, so it supplies two different binding
  // failures.
  scenes::create_object("Plain", &root);
  // The order matters: the log checks below name curves by index. Curves 0 to 3 each fail for a
  // different reason, and curve 4 is the valid one that must keep playing.
  std::string curves = ramp("Gone", "Animated", "amount", 1) + "," + ramp("Plain", "Animated", "amount", 1) + "," +
                       ramp("Plain", "", "sizeOffset.x", 1) + "," + ramp("Photo", "Animated", "material._Glow", 1) +
                       "," + ramp("Photo", "Animated", "amount", 4);
  Animator& a = animate(root, single_state(clip_from(R"({"length": 1, "loop": true, "curves": [)" + curves + "]}",
                                                     "Intro")));
  // Many frames give a message repeated per frame the chance to show up; each count below must
  // still be 1.
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_GT(t->amount, 0);
  // Counts the log lines that contain the text, so a line counts once however often the text
  // occurs in it.
  auto count = [&](const std::string& text) {
    int n = 0;
    for (const auto& l : log.lines()) n += l.find(text) != std::string::npos;
    return n;
  };
  EXPECT_EQ(count("Animator on Theme: clip \"Intro\": curves[0] (Gone Animated.amount): no object at \"Gone\""), 1);
  EXPECT_EQ(count("curves[1] (Plain Animated.amount): the object has no Animated component"), 1);
  EXPECT_EQ(count("curves[2] (Plain sizeOffset.x): the object is not a UI object"), 1);
  EXPECT_EQ(count("curves[3] (Photo Animated.material._Glow): field \"material\" holds no material"), 1);
  // Objects added later are found after a rebind.
  scenes::create_object("Gone", &root).add_component<Animated>();
  // Gone was missing when the curves were bound; rebind looks the targets up again.
  a.rebind();
  frame(0.5);
  EXPECT_GT(root.find_child("Gone")->get_component<Animated>()->amount, 0);
}

TEST_F(Bindings, DestroyedTargetsAreLeftAloneAndTheOthersPlayOn) {
  SceneObject& root = scenes::create_object("Theme");
  SceneObject& photo = scenes::create_object("Photo", &root);
  photo.add_component<Animated>();
  auto* stays = scenes::create_object("Stays", &root).add_component<Animated>();
  // Two curves aim at Photo, one at its component and one at the object itself, so both kinds of
  // binding lose their target.
  animate(root, single_state(clip_from(R"({"length": 1, "curves": [)" + ramp("Photo", "Animated", "amount", 1) + "," +
                                       ramp("Photo", "", "position.x", 1) + "," + ramp("Stays", "Animated", "amount", 4) +
                                       "]}")));
  frame(0.25);
  EXPECT_FLOAT_EQ(stays->amount, 1);
  // Writing into the destroyed component or object would be a use after free (the sanitizer build).
  scenes::destroy_now(photo);
  frame(0.25);
  // Half of 4: the surviving curve advances normally in the same frame that skips the destroyed
  // targets.
  EXPECT_FLOAT_EQ(stays->amount, 2);
}

TEST_F(Bindings, AnimatedMaterialsAreCopiedSoOthersKeepTheirs) {
  auto shared = std::make_shared<Material>();
  // These starting values are checked again at the end to show that the shared material was not
  // written.
  shared->set_float("_Strength", 1);
  shared->set_color("_TintColor", {1, 1, 1, 1});
  SceneObject& a = scenes::create_object("A");
  SceneObject& b = scenes::create_object("B");
  auto* ta = a.add_component<Animated>();
  auto* tb = b.add_component<Animated>();
  ta->material = shared;
  tb->material = shared;
  // The empty path selects the animated object itself, here A. _Offset is not set on the shared
  // material beforehand, yet its curve must still work.
  std::string curves = ramp("", "Animated", "material._Strength", 8) + "," +
                       ramp("", "Animated", "material._TintColor.a", 1) + "," +
                       ramp("", "Animated", "material._Offset.y", 2);
  animate(a, single_state(clip_from(R"({"length": 1, "curves": [)" + curves + "]}")));
  frame(0.5);
  // Fatal on failure, because the value checks that follow are only meaningful on a separate copy.
  ASSERT_NE(ta->material, shared);
  EXPECT_FLOAT_EQ(ta->material->get_float("_Strength"), 4);
  EXPECT_FLOAT_EQ(ta->material->get_color("_TintColor").a, 0.5f);
  EXPECT_FLOAT_EQ(ta->material->get_vector("_Offset").y, 1);
  EXPECT_EQ(tb->material, shared);
  EXPECT_FLOAT_EQ(shared->get_float("_Strength"), 1);
  // A material put into the field later is not written through the old binding.
  auto other = std::make_shared<Material>();
  ta->material = other;
  frame(0.25);
  // The new material never had _Strength, so its presence would reveal a write through the earlier
  // binding.
  EXPECT_FALSE(other->has_float("_Strength"));
}

// A template read from scene data and copied twice: each copy animates its own objects, and the
// template is never touched.
TEST_F(Bindings, CopiesOfATemplateAnimateIndependently) {
  // Amount rises by 10 per second and x by 100, so each copy's own time can be read from its
  // values.
  auto clip = clip_from(R"({"length": 2, "curves": [
      {"path": "Slot", "component": "Animated", "property": "amount", "keys": [[0, 0], [2, 20]]},
      {"path": "Slot", "property": "position.x", "keys": [[0, 0], [2, 200]]}],
    "events": [{"time": 1, "operation": "Ping"}]})", "Intro");
  auto ctl = single_state(clip);
  auto tmpl = scene_data::read_tree(Json::parse(R"({
      "name": "Theme",
      "components": [{"class": "Listener", "fields": {"label": "?"}},
                     {"class": "Animator", "fields": {"controller": "animation/main.controller.json", "speed": 1}}],
      "children": [{"name": "Slot", "components": [{"class": "Animated"}]}]})"),
                                    "theme.json", [&](std::string_view path) -> std::shared_ptr<Asset> {
                                      // Only the controller's path resolves; another reference in
                                      // the scene data would get null.
                                      return path == "animation/main.controller.json" ? ctl : nullptr;
                                    });
  ASSERT_EQ(tmpl->get_component<Animator>()->controller, ctl);
  SceneObject& first = scenes::copy_object(*tmpl);
  // Received events are recorded as label and operation, so the labels must differ before the
  // event at 1 second can fire.
  first.get_component<Listener>()->label = "first";
  frame(0.5);
  // Copied half a second after the first, which keeps the two playback times apart.
  SceneObject& second = scenes::copy_object(*tmpl);
  second.get_component<Listener>()->label = "second";
  frame(0.75);  // first at 1.25 (past its event), second at 0.75
  auto amount = [](SceneObject& o) { return o.find_child("Slot")->get_component<Animated>()->amount; };
  EXPECT_FLOAT_EQ(amount(first), 12.5f);
  EXPECT_FLOAT_EQ(amount(second), 7.5f);
  EXPECT_FLOAT_EQ(second.find_child("Slot")->transform().local_position().x, 75);
  // The template stays at 0 although its copies have moved, so they share no animated objects with
  // it.
  EXPECT_FLOAT_EQ(amount(*tmpl), 0);
  EXPECT_FLOAT_EQ(tmpl->find_child("Slot")->transform().local_position().x, 0);
  // Only the first copy has passed 1 second, and the template's "?" label must not appear.
  EXPECT_EQ(received(), (std::vector<std::string>{"first.Ping"}));
  // Replaying one copy leaves the other where it is.
  first.get_component<Animator>()->play(0);
  // The first copy restarts and reaches 0.5, giving 5; the second goes from 0.75 to 1.25, giving
  // 12.5.
  frame(0.5);
  EXPECT_FLOAT_EQ(amount(first), 5);
  EXPECT_FLOAT_EQ(amount(second), 12.5f);
  // The list accumulates: the second copy adds its event now, while the replayed one has not
  // reached 1 second again.
  EXPECT_EQ(received(), (std::vector<std::string>{"first.Ping", "second.Ping"}));
  // The copy's fields came from the template.
  EXPECT_EQ(first.get_component<Animator>()->controller, ctl);
}

}  // namespace
}  // namespace kestrava::testing
