/*
 * Pins down when the engine runs component hooks and when destroyed objects and components go
 * away, by comparing the shared events() log with exact expected strings. Recorder components
 * write to that log as their hooks run, and frame() drives one engine step of 1/30 second. Tests
 * clear the log between setting up and the step they judge, so a list holds just that step's
 * entries. A Recorder logs as "r" until its label is changed, so its creation entries can carry
 * another name than later ones. Lookups, operations called by name and messages posted from
 * another thread are covered as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "engine/scene/class_registry.h"
#include "engine/scene/scene_data.h"
#include "tests/scene/test_components.h"

namespace kestrava::testing {
namespace {

using Strings = std::vector<std::string>;

class Lifecycle : public WorldTest {};

TEST_F(Lifecycle, HooksRunInFrameOrder) {
  SceneObject& o = scenes::create_object("A");
  auto* r = o.add_component<Recorder>();
  r->label = "a";
  EXPECT_EQ(events(), (Strings{"r.create", "r.enable"}));  // label set after creation
  events().clear();
  frame();
  // Create and enable ran inside add_component, while start was held back for the first frame. The
  // second frame below has no start.
  EXPECT_EQ(events(), (Strings{"a.start", "a.update", "a.late", "a.gui"}));
  events().clear();
  frame();
  EXPECT_EQ(events(), (Strings{"a.update", "a.late", "a.gui"}));
}

TEST_F(Lifecycle, StartRunsOnceBeforeTheFirstStepEvenAfterReenable) {
  SceneObject& o = scenes::create_object("A");
  auto* r = o.add_component<Recorder>();
  frame();
  r->set_enabled(false);
  r->set_enabled(true);
  // Drops what the toggling logged, so the list below shows whether the next frame starts the
  // component a second time.
  events().clear();
  frame();
  EXPECT_EQ(events(), (Strings{"r.update", "r.late", "r.gui"}));
}

TEST_F(Lifecycle, InactiveObjectDefersCreationUntilActivated) {
  SceneObject& parent = scenes::create_object("P");
  // With the parent inactive, the child is active in itself but not in the hierarchy, so adding
  // the component runs no hook at all.
  parent.set_active(false);
  SceneObject& child = scenes::create_object("C", &parent);
  auto* r = child.add_component<Recorder>();
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(child.active_in_hierarchy());
  EXPECT_TRUE(child.active_self());
  frame();
  EXPECT_TRUE(events().empty());
  // Activating runs the delayed create and enable inside this call, without waiting for a frame.
  parent.set_active(true);
  EXPECT_EQ(events(), (Strings{"r.create", "r.enable"}));
  EXPECT_TRUE(child.active_in_hierarchy());
  EXPECT_TRUE(r->is_active_and_enabled());
}

TEST_F(Lifecycle, DeactivatingAParentDisablesTheSubtree) {
  SceneObject& p = scenes::create_object("P");
  SceneObject& c = scenes::create_object("C", &p);
  // The child's component is added before the parent's, so the "p" before "c" order below follows
  // the hierarchy and not the order of adding.
  c.add_component<Recorder>()->label = "c";
  p.add_component<Recorder>()->label = "p";
  frame();
  events().clear();
  p.set_active(false);
  EXPECT_EQ(events(), (Strings{"p.disable", "c.disable"}));
  events().clear();
  frame();
  EXPECT_TRUE(events().empty());
  // Creation happened once already, so coming back gives enable alone.
  p.set_active(true);
  EXPECT_EQ(events(), (Strings{"p.enable", "c.enable"}));
}

TEST_F(Lifecycle, DeferredDestroyWaitsForTheEndOfTheFrame) {
  SceneObject& o = scenes::create_object("A");
  auto* r = o.add_component<Recorder>();
  Ref<Recorder> ref(r);
  Ref<SceneObject> oref(&o);
  frame();
  events().clear();
  // The object stays findable after this call. The next frame still runs its update, late and gui
  // steps, then disable and destroy.
  scenes::destroy(o);
  EXPECT_TRUE(ref);  // still there during the frame
  EXPECT_EQ(scenes::find("A"), &o);
  frame();
  EXPECT_EQ(events(), (Strings{"r.update", "r.late", "r.gui", "r.disable", "r.destroy"}));
  EXPECT_FALSE(ref);
  EXPECT_FALSE(oref);
  EXPECT_EQ(scenes::find("A"), nullptr);
}

TEST_F(Lifecycle, ImmediateDestroyEmptiesReferencesAtOnce) {
  SceneObject& o = scenes::create_object("A");
  SceneObject& child = scenes::create_object("B", &o);
  auto* r = child.add_component<Recorder>();
  Ref<Recorder> ref(r);
  Ref<SceneObject> child_ref(&child);
  // Destroying the parent takes the child along, and the child's hooks run inside the call, before
  // any frame.
  scenes::destroy_now(o);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(child_ref);
  EXPECT_EQ(events(), (Strings{"r.create", "r.enable", "r.disable", "r.destroy"}));
  frame();  // nothing left to run
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(Lifecycle, AnObjectItsOwnHookDestroysStaysReadableUntilTheFrameEnds) {
  // The walk that runs the hook, and whoever asked for the object, still hold it afterwards.
  const Json tree = Json::parse(R"({"name": "Q", "components": [{"class": "Quitter"}],
                                    "children": [{"name": "Kid", "components": [{"class": "Recorder"}]}]})");
  // Three routes to the same state: loading from data with a Quitter that fires in on_create,
  // activating a prepared object, and calling Quit by name. All return a reference to an object
  // that is already destroyed, which the loop then reads.
  const std::function<SceneObject&(SceneObject&)> ways[] = {
      [&](SceneObject& parent) -> SceneObject& {
        return scenes::copy_object(*scene_data::read_tree(tree, "quitter.json"), &parent);
      },
      [](SceneObject& parent) -> SceneObject& {
        SceneObject& o = scenes::create_object("Q", &parent);
        // While the object is inactive, the Quitter's on_create waits, so Kid is in place when
        // set_active(true) sets it off.
        o.set_active(false);
        scenes::create_object("Kid", &o).add_component<Recorder>();
        o.add_component<Quitter>();
        events().clear();
        o.set_active(true);
        return o;
      },
      [](SceneObject& parent) -> SceneObject& {
        SceneObject& o = scenes::create_object("Q", &parent);
        o.set_active(false);
        scenes::create_object("Kid", &o).add_component<Recorder>();
        // Clearing the flag after adding works because the inactive object has not run on_create
        // yet. The call to Quit below also reaches this inactive object.
        o.add_component<Quitter>()->at_creation = false;
        EXPECT_EQ(call_operation(o, "Quit", nullptr), 1);
        return o;
      },
  };
  for (const auto& way : ways) {
    events().clear();
    SceneObject& parent = scenes::create_object("P");
    SceneObject& o = way(parent);
    EXPECT_TRUE(o.is_destroyed());
    EXPECT_FALSE(o.in_scene());
    EXPECT_EQ(o.name(), "Q");
    EXPECT_TRUE(parent.children().empty());
    EXPECT_EQ(std::count(events().begin(), events().end(), "r.create"), 0);  // the child never ran
    // A weak pointer does not keep the object alive, so its expiry proves that the last owner let
    // go during the frame. After that frame the reference o must not be used.
    std::weak_ptr<SceneObject> held = o.weak_from_this();
    frame();
    EXPECT_TRUE(held.expired());
    scenes::destroy_now(parent);
  }
}

TEST_F(Lifecycle, DestroyingOneComponentKeepsTheObject) {
  SceneObject& o = scenes::create_object("A");
  auto* a = o.add_component<Recorder>();
  a->label = "a";
  o.add_component<Holder>();
  // Destroying a component is carried out by the next frame too, and leaves the object and its
  // Holder in place.
  scenes::destroy(*a);
  frame();
  EXPECT_EQ(o.get_component<Recorder>(), nullptr);
  EXPECT_NE(o.get_component<Holder>(), nullptr);
  EXPECT_EQ(o.components().size(), 1u);
}

TEST_F(Lifecycle, ComponentAddedDuringAStepStartsNextFrame) {
  struct Spawner : Component {
    bool spawned = false;
    void on_update() override {
      // Without this flag every frame would add another Recorder.
      if (spawned) return;
      spawned = true;
      object().add_component<Recorder>()->label = "late";
    }
  };
  scenes::create_object("A").add_component<Spawner>();
  frame();
  // The Recorder is created and enabled in the middle of the update step, under its first label,
  // but gets no late or gui step in this frame.
  EXPECT_EQ(events(), (Strings{"r.create", "r.enable"}));
  events().clear();
  frame();
  EXPECT_EQ(events(), (Strings{"late.start", "late.update", "late.late", "late.gui"}));
}

TEST_F(Lifecycle, FailingHookIsLoggedAndTheFrameGoesOn) {
  struct Thrower : Component {
    void on_update() override { throw std::runtime_error("boom"); }
  };
  LogCapture log;
  scenes::create_object("T").add_component<Thrower>();
  // The throwing component sits on the object made before this one, so "r.update" in the log shows
  // that the exception did not end the step.
  scenes::create_object("A").add_component<Recorder>();
  frame();
  EXPECT_TRUE(log.contains("boom"));
  EXPECT_NE(std::find(events().begin(), events().end(), "r.update"), events().end());
}

TEST_F(Lifecycle, LookupsByNamePathTagAndClass) {
  SceneObject& canvas = scenes::create_object("Canvas", nullptr, true);
  canvas.set_tag("Canvas");
  SceneObject& preview = scenes::create_object("Preview", &canvas, true);
  SceneObject& slot = scenes::create_object("Slot1", &preview, true);
  slot.add_component<Holder>();
  SceneObject& hidden = scenes::create_object("Hidden", &canvas);
  hidden.add_component<Recorder>();
  hidden.set_active(false);

  EXPECT_EQ(scenes::find("Slot1"), &slot);
  EXPECT_EQ(scenes::find("Canvas/Preview/Slot1"), &slot);
  EXPECT_EQ(scenes::find("Canvas/Nope"), nullptr);
  EXPECT_EQ(scenes::find("Hidden"), nullptr);  // inactive objects are not found by name
  EXPECT_EQ(scenes::find_with_tag("Canvas"), &canvas);
  EXPECT_EQ(scenes::find_component<Holder>(), slot.get_component<Holder>());
  EXPECT_EQ(scenes::find_component<Recorder>(), nullptr);
  // The true argument widens the search to inactive objects, where the one Recorder sits.
  EXPECT_NE(scenes::find_component<Recorder>(true), nullptr);
  EXPECT_EQ(canvas.get_component_in_children<Holder>(), slot.get_component<Holder>());
  EXPECT_EQ(slot.path(), "Canvas/Preview/Slot1");
  // The path given to find_child starts below the object, whereas path() above begins at the root,
  // "Canvas".
  EXPECT_EQ(canvas.find_child("Preview/Slot1"), &slot);
  EXPECT_EQ(slot.get_component("Holder"), slot.get_component<Holder>());
}

TEST_F(Lifecycle, OperationsByNameReachEveryComponentThatHasThem) {
  SceneObject& o = scenes::create_object("A");
  o.add_component<Recorder>()->label = "one";
  o.add_component<Holder>();
  o.add_component<Recorder>()->label = "two";
  events().clear();
  std::string arg = "hi";
  // Holder has no Say, so three components give a count of 2, and the calls follow the order of
  // adding.
  EXPECT_EQ(call_operation(o, "Say", &arg), 2);
  EXPECT_EQ(call_operation(o, "Nope", nullptr), 0);
  EXPECT_EQ(events(), (Strings{"one.Say:hi", "two.Say:hi"}));
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

TEST_F(Lifecycle, MessagesPostedFromAnyThreadArriveFirstInTheNextFrameInOrder) {
  std::vector<std::string> seen;
  SceneObject& o = scenes::create_object("A");
  o.add_component<Recorder>()->label = "a";
  frame();
  events().clear();
  std::thread poster([] {
    for (int i = 0; i < 3; ++i) engine::post_message([i] { events().push_back("message " + std::to_string(i)); });
  });
  // Posting merely queues the lambdas; they append to events() when the frame runs them. Joining
  // first makes sure all three are queued before it begins.
  poster.join();
  frame();
  // Stops the test before begin() + 4 could run past the end of the log.
  ASSERT_GE(events().size(), 4u);
  EXPECT_EQ(std::vector<std::string>(events().begin(), events().begin() + 4),
            (std::vector<std::string>{"message 0", "message 1", "message 2", "a.update"}));
}

}  // namespace
}  // namespace kestrava::testing
