/*
 * Backs the animator tests with a shared event log, handlers that act on their own object's
 * animator, and builders that turn JSON text into clips and controllers. The names bound in
 * register_animation_test_classes are the ones clip JSON uses for operations, components and
 * properties. Handlers that steer the animator or destroy the object log first, so the event shows
 * up whatever the action does.
 */
#include "tests/animation/animation_fixtures.h"

namespace kestrava::testing {

// Lives for the whole process, so entries outlast a test; AnimationTest::SetUp clears them.
// Callers get the list itself and may clear it midway.
std::vector<std::string>& received() {
  static std::vector<std::string> r;
  return r;
}

void Listener::Where() {
  auto* a = get_component<Animator>();
  char buf[64];
  // A state name too long for the buffer is cut, and the time after the @ goes with it.
  std::snprintf(buf, sizeof buf, "%s@%.3f", a->current_state().c_str(), a->normalized_time());
  received().push_back(label + ".Where:" + buf);
}

void Listener::Finish() {
  received().push_back(label + ".Finish");
  get_component<Animator>()->set_bool("isFinish", true);
}

void Listener::Restart() {
  received().push_back(label + ".Restart");
  get_component<Animator>()->play(0);
}

void Listener::StopAnimator() {
  received().push_back(label + ".StopAnimator");
  get_component<Animator>()->set_enabled(false);
}

void Listener::DestroyNow() {
  // Must come before the destroy: label belongs to this component, which goes away with its
  // object.
  received().push_back(label + ".DestroyNow");
  scenes::destroy_now(object());
}

void register_animation_test_classes() {
  define_class<Listener>("Listener", [](auto& c) {
    c.field("label", &Listener::label);
    c.operation("Ping", &Listener::Ping);
    c.operation("Say", &Listener::Say);
    c.operation("Fail", &Listener::Fail);
    c.operation("Where", &Listener::Where);
    c.operation("Finish", &Listener::Finish);
    c.operation("Restart", &Listener::Restart);
    c.operation("StopAnimator", &Listener::StopAnimator);
    c.operation("DestroyNow", &Listener::DestroyNow);
  });
  define_class<Animated>("Animated", [](auto& c) {
    c.field("amount", &Animated::amount);
    c.field("count", &Animated::count);
    c.field("flag", &Animated::flag);
    c.field("v2", &Animated::v2);
    c.field("v3", &Animated::v3);
    c.field("v4", &Animated::v4);
    c.field("colour", &Animated::colour);
    c.field("text", &Animated::text);
    c.field("material", &Animated::material);
    // The backing fields are private, so writes to these two go through the setters.
    c.template property<float>("level", &Animated::level, &Animated::set_level);
    c.template property<Color>("tint", &Animated::tint, &Animated::set_tint);
  });
}

AssetRef<AnimationClip> clip_from(const std::string& json, const std::string& name) {
  auto clip = animation::parse_animation_clip(Json::parse(json), name + ".json");
  clip->name = name;
  clip->path = "animation/" + name + ".json";
  return clip;
}

AssetRef<AnimatorController> controller_from(const std::string& json,
                                             const std::map<std::string, AssetRef<AnimationClip>>& clips) {
  return animation::parse_animator_controller(
      Json::parse(json),
      [&](std::string_view path) -> archive::Result<AssetRef<AnimationClip>> {
        // The map is keyed by std::string, so the view is copied for the lookup.
        auto it = clips.find(std::string(path));
        if (it != clips.end()) return it->second;
        return archive::Result<AssetRef<AnimationClip>>::failure("no clip \"" + std::string(path) + "\" in the test");
      },
      "controller.json");
}

AssetRef<AnimatorController> single_state(const AssetRef<AnimationClip>& clip) {
  // The "main" key has to match the state's "clip" value, or the lookup fails.
  return controller_from(R"({"states": [{"name": "Main", "clip": "main"}]})", {{"main", clip}});
}

}  // namespace kestrava::testing
