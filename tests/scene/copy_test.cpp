/*
 * Checks what copying an object tree does to references, values and lifecycle. Templates are read
 * from JSON or built in the scene, copied with copy_object, and the copy is then compared with its
 * source. References to objects within the tree must lead to the copy's own objects, while
 * references to other objects stay as they were. The recorded events show when components come
 * alive.
 */
#include <gtest/gtest.h>

#include "engine/scene/scene_data.h"
#include "tests/scene/test_components.h"

namespace kestrava::testing {
namespace {

class Copies : public WorldTest {};

// Card
//   Slot1 (Recorder)
//   Slot2
//   Holder: target -> Slot2, recorder -> Slot1's Recorder, slots -> [Slot1, Slot2, Outside]
const char* kCard = R"({
  "name": "Card",
  "components": [{"class": "Holder", "fields": {
     "target": "Card/Slot2", "recorder": {"path": "Card/Slot1", "class": "Recorder"},
     "slots": ["Card/Slot1", "Card/Slot2"], "count": 3, "text": "hello"}}],
  "children": [
    {"name": "Slot1", "components": [{"class": "Recorder", "fields": {"label": "s1"}}]},
    {"name": "Slot2", "active": false}
  ]
})";

TEST_F(Copies, ReferencesInsideTheTreePointIntoTheCopy) {
  auto tmpl = scene_data::read_tree(Json::parse(kCard), "card.json");
  EXPECT_TRUE(events().empty());  // templates run no lifecycle
  SceneObject& outside = scenes::create_object("Outside");
  // Added by hand because this object is not part of the card's JSON; it becomes the third slot.
  tmpl->get_component<Holder>()->slots.push_back(Ref<SceneObject>(&outside));

  SceneObject& parent = scenes::create_object("Canvas");
  SceneObject& copy = scenes::copy_object(*tmpl, &parent);
  auto* h = copy.get_component<Holder>();
  ASSERT_NE(h, nullptr);
  // If the copy had kept the template's pointer, this would be the template's Slot2, an object of
  // the same name but a different address.
  EXPECT_EQ(h->target.get(), copy.find_child("Slot2"));
  EXPECT_EQ(h->recorder.get(), copy.find_child("Slot1")->get_component<Recorder>());
  ASSERT_EQ(h->slots.size(), 3u);
  EXPECT_EQ(h->slots[0].get(), copy.find_child("Slot1"));
  EXPECT_EQ(h->slots[2].get(), &outside);  // outside the tree: unchanged
  EXPECT_EQ(h->count, 3);
  EXPECT_EQ(h->text, "hello");
  EXPECT_EQ(copy.parent(), &parent);
  EXPECT_FALSE(copy.find_child("Slot2")->active_self());
  // Creation and enable ran at once for the active part of the copy.
  EXPECT_EQ(events(), (std::vector<std::string>{"s1.create", "s1.enable"}));
}

TEST_F(Copies, CopiesAreIndependentOfTheTemplateAndOfEachOther) {
  auto tmpl = scene_data::read_tree(Json::parse(kCard), "card.json");
  SceneObject& a = scenes::copy_object(*tmpl);
  SceneObject& b = scenes::copy_object(*tmpl);
  a.get_component<Holder>()->count = 10;
  a.find_child("Slot1")->transform().set_local_position({5, 0, 0});
  EXPECT_EQ(b.get_component<Holder>()->count, 3);
  EXPECT_EQ(tmpl->get_component<Holder>()->count, 3);
  EXPECT_EQ(b.find_child("Slot1")->transform().local_position(), (Vec3{}));
  scenes::destroy_now(a);
  // A reference into the destroyed copy would now read null, so this shows that neither the other
  // copy nor the template pointed there.
  EXPECT_NE(b.get_component<Holder>()->target.get(), nullptr);
  EXPECT_NE(tmpl->get_component<Holder>()->target.get(), nullptr);
}

TEST_F(Copies, ACopyOfASceneObjectKeepsTransformsAndRectangles) {
  SceneObject& src = scenes::create_object("Panel", nullptr, true);
  RectTransform& r = *src.rect_transform();
  r.anchor_min = {0, 0};
  r.anchor_max = {1, 1};
  // With anchors spread from 0 to 1 the size is relative to the parent, so negative values are
  // valid: 20 narrower and 40 lower.
  r.size_offset = {-20, -40};
  r.rect_position = {3, 4};
  src.transform().set_local_euler_angles({0, 0, 30});
  src.transform().set_local_scale({2, 2, 1});
  SceneObject& c = scenes::copy_object(src);
  RectTransform& cr = *c.rect_transform();
  EXPECT_EQ(cr.anchor_max, (Vec2{1, 1}));
  EXPECT_EQ(cr.size_offset, (Vec2{-20, -40}));
  EXPECT_EQ(cr.rect_position, (Vec2{3, 4}));
  EXPECT_NEAR(c.transform().local_euler_angles().z, 30, 1e-3);
  EXPECT_EQ(c.transform().local_scale(), (Vec3{2, 2, 1}));
}

}  // namespace
}  // namespace kestrava::testing
