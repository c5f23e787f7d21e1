/*
 * Turns JSON into object trees and back, and checks the messages for bad data. Holder serves as
 * the component with many kinds of field, so most cases are a small tree with one Holder in it.
 * read_tree throws a DataError whose text gives the file, the object's path and the record and
 * field, and the tests look for a part of that text. Round trips compare one written form with the
 * next. The rest covers assets found through a resolver, the example in the documentation and the
 * limit on nesting.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/scene/scene_data.h"
#include "platform/input.h"
#include "tests/scene/test_components.h"

namespace kestrava::testing {
namespace {

class SceneData : public WorldTest {};

TEST_F(SceneData, EveryFieldKindReads) {
  // Reference fields such as target, recorder and slots hold object paths that begin with the
  // root's own name, even on the root itself.
  auto t = scene_data::read_tree(Json::parse(R"({
    "name": "Root", "tag": "Canvas",
    "transform": {"position": [1, 2, 3], "rotation": [0, 0, 90], "scale": [2, 2, 2]},
    "components": [{"class": "Holder", "fields": {
      "flag": true, "count": -4, "amount": 0.5, "text": "hi", "v2": [1, 2], "v3": [1, 2, 3],
      "colour": "#FF000080", "turn": [0, 0, 0, 1], "shade": "Dark", "names": ["a", "b"],
      "target": "Root/Child", "recorder": "Root/Child", "slots": ["Root", "Root/Child"]}}],
    "children": [{"name": "Child", "rect": {"anchorMin": [0, 0], "sizeOffset": [10, 20]},
                  "components": [{"class": "Recorder", "enabled": false}]}]
  })"), "t.json");
  auto* h = t->get_component<Holder>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(t->tag(), "Canvas");
  EXPECT_EQ(t->transform().local_position(), (Vec3{1, 2, 3}));
  // The angle is compared with a tolerance, while the position above must come back exactly.
  EXPECT_NEAR(t->transform().local_euler_angles().z, 90, 1e-3);
  EXPECT_TRUE(h->flag);
  EXPECT_EQ(h->count, -4);
  EXPECT_FLOAT_EQ(h->amount, 0.5f);
  EXPECT_EQ(h->text, "hi");
  EXPECT_EQ(h->v2, (Vec2{1, 2}));
  // The last two hex digits are alpha: 0x80 is 128, so 128 / 255, about 0.502.
  EXPECT_NEAR(h->colour.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(h->shade, Shade::Dark);
  EXPECT_EQ(h->names, (std::vector<std::string>{"a", "b"}));
  SceneObject* child = t->find_child("Child");
  EXPECT_EQ(h->target.get(), child);
  // The data gives an object's path, and the field receives the component of its own type found on
  // that object.
  EXPECT_EQ(h->recorder.get(), child->get_component<Recorder>());
  EXPECT_FALSE(child->get_component<Recorder>()->enabled());
  EXPECT_EQ(h->slots[0].get(), t.get());
  // The child has a RectTransform because its data has a "rect" entry. The assertion ends the test
  // before the dereference below could meet null.
  ASSERT_NE(child->rect_transform(), nullptr);
  EXPECT_EQ(child->rect_transform()->size_offset, (Vec2{10, 20}));
}

TEST_F(SceneData, WriteThenReadGivesTheSameTree) {
  // Here the shade is given by number, where the test above uses its name. 1 must read as
  // Shade::Dark.
  const char* text = R"({"name": "Root", "components": [{"class": "Holder", "fields": {"count": 2, "shade": 1,
      "target": "Root/Child", "colour": [0.5, 0.25, 1, 1]}}], "children": [{"name": "Child", "active": false}]})";
  auto t = scene_data::read_tree(Json::parse(text), "t.json");
  Json written = scene_data::write_tree(*t);
  auto again = scene_data::read_tree(written, "again.json");
  // Compares the two written forms and not the original text, because the same value can be
  // spelled in more than one way, such as a shade by number or by name.
  EXPECT_EQ(scene_data::write_tree(*again), written);
  EXPECT_EQ(again->get_component<Holder>()->shade, Shade::Dark);
  EXPECT_FALSE(again->find_child("Child")->active_self());
}

TEST_F(SceneData, BadDataNamesTheFileObjectAndField) {
  struct Case {
    const char* data;
    // Matched as a part of the message, so some entries give the whole line from the file name on
    // and others just the telling end.
    const char* problem;
  };
  // Values are not bent to fit: 1.5 is not rounded to an int, 9999999999 is refused because an int
  // field ends at 2147483647, and two numbers do not make a vec3. Inside a list, the message also
  // gives the index, as in "names: [1]" for the second element.
  const Case cases[] = {
      {R"({"name": "R", "components": [{"class": "Nope"}]})", "f.json: R: components[0]: unknown component class \"Nope\""},
      {R"({"name": "R", "components": [{"class": "Holder", "fields": {"cont": 1}}]})", "f.json: R: Holder.cont: unknown field"},
      {R"({"name": "R", "components": [{"class": "Holder", "fields": {"count": "three"}}]})", "f.json: R: Holder.count: expected int"},
      {R"({"name": "R", "components": [{"class": "Holder", "fields": {"count": 1.5}}]})", "f.json: R: Holder.count: expected int"},
      {R"({"name": "R", "components": [{"class": "Holder", "fields": {"count": 9999999999}}]})", "out of 32-bit range"},
      {R"({"name": "R", "children": [{"name": "C", "components": [{"class": "Holder", "fields": {"target": "R/Gone"}}]}]})",
       "f.json: R/C: Holder.target: no object at path \"R/Gone\""},
      {R"({"name": "R", "components": [{"class": "Holder", "fields": {"recorder": "R"}}]})", "object \"R\" has no fitting component"},
      {R"({"name": "R", "components": [{"class": "Holder", "fields": {"shade": "Grey"}}]})", "unknown member \"Grey\""},
      {R"({"name": "R", "components": [{"class": "Holder", "fields": {"v3": [1, 2]}}]})", "expected vec3"},
      {R"({"name": "R", "components": [{"class": "Holder", "fields": {"colour": "#GG0000"}}]})", "expected colour"},
      {R"({"name": "R", "components": [{"class": "Holder", "fields": {"names": ["a", 2]}}]})", "Holder.names: [1]: expected string"},
      {R"({"name": "R", "transform": {"position": "up"}})", "f.json: R: Transform.position: expected vec3"},
      {R"({"name": "R", "colour": 1})", "f.json: R: SceneObject.colour: unknown key"},
      {R"({"tag": "x"})", "every object needs a non-empty name"},
      {R"([1, 2])", "an object must be a JSON object"},
  };
  for (const Case& c : cases) {
    try {
      scene_data::read_tree(Json::parse(c.data), "f.json");
      // Reached only when the read succeeds. Without it, a case that stopped being an error would
      // pass unnoticed.
      ADD_FAILURE() << "no error for " << c.data;
    } catch (const scene_data::DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what() << "\n wanted: " << c.problem;
    }
  }
}

TEST_F(SceneData, CheckReportsEveryProblemAtOnce) {
  // Returns the problems instead of throwing, and goes on to B after A has failed: one unknown
  // class and one unknown field make two.
  auto problems = scene_data::check_roots(
      Json::parse(R"([{"name": "A", "components": [{"class": "Nope"}]}, {"name": "B", "components": [{"class": "Holder", "fields": {"x": 1}}]}])"),
      "s.json");
  EXPECT_EQ(problems.size(), 2u);
}

TEST_F(SceneData, AssetsResolveThroughThePackageOrFail) {
  // There are two kinds of asset so that a path can lead to an existing asset of the wrong type
  // for the field.
  struct Picture : Asset {
    std::string_view asset_kind() const override { return "texture"; }
  };
  struct Sound : Asset {
    std::string_view asset_kind() const override { return "audio_clip"; }
  };
  struct WithPicture : Component {
    std::shared_ptr<Picture> picture;
  };
  // The class must be registered before any data names it, or the read would fail with an unknown
  // component class.
  define_class<WithPicture>("WithPicture", [](auto& c) { c.field("picture", &WithPicture::picture); });
  auto pic = std::make_shared<Picture>();
  pic->path = "textures/a.png";
  auto snd = std::make_shared<Sound>();
  // Plays the part of the package: it maps a path to an asset and returns null for a path it does
  // not have.
  auto resolver = [&](std::string_view p) -> std::shared_ptr<Asset> {
    if (p == "textures/a.png") return pic;
    if (p == "audio/s.mp3") return snd;
    return nullptr;
  };
  auto t = scene_data::read_tree(Json::parse(R"({"name": "R", "components": [{"class": "WithPicture", "fields": {"picture": "textures/a.png"}}]})"),
                                 "f.json", resolver);
  // The field must hold the very object the resolver returned, not an equal one.
  EXPECT_EQ(t->get_component<WithPicture>()->picture, pic);
  // The first path resolves to nothing. The second resolves to a Sound, which does not fit a
  // Picture field. Both must be errors rather than a field left null.
  for (const char* bad : {"textures/missing.png", "audio/s.mp3"}) {
    Json j = {{"name", "R"}, {"components", {{{"class", "WithPicture"}, {"fields", {{"picture", bad}}}}}}};
    EXPECT_THROW(scene_data::read_tree(j, "f.json", resolver), scene_data::DataError) << bad;
  }
  Json no_package = {{"name", "R"}, {"components", {{{"class", "WithPicture"}, {"fields", {{"picture", "textures/a.png"}}}}}}};
  // The path is the one that loaded above, but without a resolver an asset field cannot be filled,
  // and that is an error too.
  EXPECT_THROW(scene_data::read_tree(no_package, "f.json"), scene_data::DataError);
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

// The documented example must stay loadable.
TEST_F(SceneData, TheDocumentedExampleLoads) {
  std::ifstream in(std::string(KESTRAVA_SOURCE_DIR) + "/docs/scene-format.md");
  std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto at = doc.find("\"name\": \"Example\"");
  // Also catches a document that could not be opened, since its text would be empty. The searches
  // below rely on a valid position.
  ASSERT_NE(at, std::string::npos);
  // Searches backwards from the name for the opening fence of its block. The 8 skips the fence
  // line itself: three backticks, "json" and the line break.
  auto begin = doc.rfind("```json\n", at) + 8;
  auto end = doc.find("```", at);
  Json scene = Json::parse(doc.substr(begin, end - begin));
  auto roots = scene_data::read_roots(scene["objects"], "example.json");
  ASSERT_EQ(roots.size(), 1u);
  // Ties the test to the contents of the example: changing the Panel, its Slider or the value
  // there means changing this line as well.
  EXPECT_EQ(roots[0]->find_child("Panel")->get_component<Slider>()->value, 4);
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

// Every record of scene data: an unknown key names the key and the object; a wrong type names
// the object and Record.field.
TEST_F(SceneData, EveryRecordKindNamesUnknownKeysAndWrongTypesByPlaceAndField) {
  struct Case {
    const char* data;
    const char* problem;
  };
  // Unknown keys on a component are reported under its class name, as in Holder.enable. Three
  // entries spell out the list of known keys, so a key added to one of those records has to be
  // added here too. Wrong types are not converted: 1 is no bool, and an empty object is no array.
  const Case cases[] = {
      {R"({"name": "R", "children": [{"name": "C", "tags": "x"}]})",
       "f.json: R/C: SceneObject.tags: unknown key (known: name, tag, active, transform, rect, components, children)"},
      {R"({"name": "R", "transform": {"positon": [0, 0, 0]}})",
       "f.json: R: Transform.positon: unknown key (known: position, rotation, scale)"},
      {R"({"name": "R", "rect": {"size": [1, 1]}})", "f.json: R: RectTransform.size: unknown key"},
      {R"({"name": "R", "components": [{"class": "Holder", "enable": false}]})",
       "f.json: R: Holder.enable: unknown key (known: class, enabled, fields)"},
      {R"({"name": "R", "active": "yes"})", "f.json: R: SceneObject.active: expected bool"},
      {R"({"name": "R", "children": {}})", "f.json: R: SceneObject.children: expected array"},
      {R"({"name": "R", "transform": {"scale": 2}})", "f.json: R: Transform.scale: expected vec3"},
      {R"({"name": "R", "rect": {"pivot": [0.5]}})", "f.json: R: RectTransform.pivot: expected vec2"},
      {R"({"name": "R", "components": [{"class": "Holder", "enabled": 1}]})", "f.json: R: Holder.enabled: expected bool"},
  };
  for (const Case& c : cases) {
    try {
      scene_data::read_tree(Json::parse(c.data), "f.json");
      ADD_FAILURE() << "no error for " << c.data;
    } catch (const scene_data::DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what() << "\n wanted: " << c.problem;
    }
  }
}

TEST_F(SceneData, EveryRecordKindWritesWhatReadsBack) {
  // "Ui" has both a rect and a transform, each with its own "position": two numbers in the first
  // and three in the second. Both have to survive the round trip.
  const char* text = R"({"name": "Root", "tag": "Canvas",
      "transform": {"position": [1, 2, 3], "rotation": [0, 0, 30], "scale": [2, 1, 1]},
      "components": [{"class": "Recorder", "enabled": false}],
      "children": [{"name": "Ui", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 1],
                                           "position": [5, 6], "sizeOffset": [10, 20]},
                    "transform": {"position": [0, 0, 4]}}]})";
  auto t = scene_data::read_tree(Json::parse(text), "t.json");
  const Json written = scene_data::write_tree(*t);
  auto again = scene_data::read_tree(written, "again.json");
  EXPECT_EQ(scene_data::write_tree(*again), written);
  // The equality above would also hold if both writes left out the same field, so the values are
  // checked one by one against the original text.
  EXPECT_EQ(again->tag(), "Canvas");
  EXPECT_EQ(again->transform().local_position(), (Vec3{1, 2, 3}));
  EXPECT_NEAR(again->transform().local_euler_angles().z, 30, 1e-3);
  EXPECT_EQ(again->transform().local_scale(), (Vec3{2, 1, 1}));
  EXPECT_FALSE(again->get_component<Recorder>()->enabled());
  const RectTransform* r = again->find_child("Ui")->rect_transform();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pivot, (Vec2{0, 1}));
  EXPECT_EQ(r->rect_position, (Vec2{5, 6}));
  EXPECT_EQ(r->size_offset, (Vec2{10, 20}));
  // The depth comes from the transform entry and is kept beside the rect position of 5, 6.
  EXPECT_EQ(again->find_child("Ui")->transform().local_position().z, 4);
}

// Hostile data: a tree nested past the bound is refused with a clear problem, not a deep recursion.
TEST_F(SceneData, TreesNestedPastTheBoundAreRefused) {
  // Builds from the inside out. The first object is level 1 and each turn wraps it in one more
  // parent, so nested(64) wraps 63 times. j is moved into the new array before the result is
  // assigned back to it.
  auto nested = [](int levels) {
    Json j = {{"name", "N"}};
    for (int i = 1; i < levels; ++i) j = {{"name", "N"}, {"children", Json::array({std::move(j)})}};
    return j;
  };
  // 64 levels are still accepted and 65 are not, which pins the limit from both sides.
  EXPECT_NO_THROW(scene_data::read_tree(nested(64), "deep.json"));
  try {
    scene_data::read_tree(nested(65), "deep.json");
    ADD_FAILURE() << "a tree of 65 levels was read";
  } catch (const scene_data::DataError& e) {
    // The excess depth is reported once. The assertion also protects the access to problems[0]
    // below.
    ASSERT_EQ(e.problems.size(), 1u) << e.what();
    EXPECT_NE(e.problems[0].find("SceneObject.children: objects nest deeper than 64 levels"), std::string::npos)
        << e.problems[0];
  }
}

}  // namespace
}  // namespace kestrava::testing
