// The order of one frame's passes (docs/frame-order.md), with the engine as a host session runs it:
// probe components and the engine's own animator, mixer, renderer and host UI thread record into
// one trace, and a hook in every pass marks where the pass ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/core_classes.h"
#include "common/frame_time.h"
#include "common/routine.h"
#include "engine/host_driver/host_session.h"
#include "engine/scene/world.h"
#include "platform/android_bridge.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/component_registry.h"
#include "platform/rendering.h"
#include "platform/scene.h"

namespace kestrava::testing {
namespace {

// One frame runs through a host session while everything that happens in it appends a text to a
// single shared trace, which is then compared with a fixed list. The probe classes are registered
// as the session opens, their objects are built and given their fields, and the pass hooks are
// added last. The trace is emptied just before the measured frame, so nothing from the setup
// counts. Entries on both sides carry a step number, so a mismatch shows which step moved.
struct Trace {
  std::vector<std::string> entries;
  std::int64_t frame = 0;
  // Marks the frame time's advance before the first entry that sees it.
  void note(std::string entry) {
    // The count is compared on each note, so an advance is recorded once: the host message and the
    // messages hook still see the old count, and "start" is the first to see the new one.
    if (time::frame_count() != frame) {
      frame = time::frame_count();
      entries.push_back("time advances");
    }
    entries.push_back(std::move(entry));
  }
};

// The probes are created by the engine and the hooks are plain lambdas, so they share the trace
// through this function. The static outlives a session, which is why the test resets it by
// assignment.
Trace& trace() {
  static Trace t;
  return t;
}

// Records its lifecycle steps and, in its per-frame step, asks for what the end of the frame does.
class OrderProbe : public Component {
 public:
  Ref<SceneObject> victim;

  void on_create() override { start_routine("Trace", Traced()); }
  void on_start() override { trace().note("start"); }
  // Asks in step 4 for three things that the expected list places in step 11: the victim's
  // destruction, the UI-thread task and the scene load.
  void on_update() override {
    trace().note("per-frame step");
    if (SceneObject* v = victim.get()) scenes::destroy(*v);
    android::Handle player = android::find_class(android::names::kPlayerActivityClass);
    android::run_on_ui_thread(android::as_handle(android::get_static(player, android::names::kCurrentActivity)),
                              [] { trace().note("host UI-thread task"); });
    // Nothing is noted here; the scene-loaded callback records the load, and the list expects it
    // even after the end-of-frame hook.
    scenes::load("Second");
  }
  void on_late_update() override { trace().note("late step"); }
  void on_gui() override { trace().note("GUI pass"); }
  // Reached by name: the registration exposes this operation as "Animated" and the clip's event
  // carries the same text, so the two strings have to agree.
  void Animated() { trace().note("animation event"); }

  Routine Traced() {
    for (;;) {
      // Waiting comes first in the loop, so starting the routine at creation records nothing and
      // each later resume records one entry.
      co_await next_frame();
      trace().note("frame routine");
    }
  }
};

class DestroyProbe : public Component {
 public:
  void on_destroy() override { trace().note("deferred destroy"); }
};

class EffectProbe : public ImageEffectBase {
 public:
  void render_image_effect(RenderTexture& source, RenderTexture& destination) override {
    trace().note("image effect");
    // The effect has to hand the picture on itself, so the source is copied to the destination.
    rendering::blit(source, destination);
  }
};

void register_probes() {
  define_class<OrderProbe>("OrderProbe", [](auto& c) { c.operation("Animated", &OrderProbe::Animated); });
  define_class<DestroyProbe>("DestroyProbe", [](auto&) {});
  define_class<EffectProbe>("EffectProbe", [](auto&) {});
}

// Builds a controller with one state whose clip has length 1 and a single event. The event shows
// up in the measured frame only if its time lies within what that frame plays; the test passes
// 0.01.
AssetRef<AnimatorController> controller_with_event_at(float seconds) {
  auto clip = std::make_shared<AnimationClip>();
  clip->length = 1;
  clip->events.push_back({seconds, "Animated", {}});
  auto controller = std::make_shared<AnimatorController>();
  controller->states.push_back({"Probe", clip, 1});
  return controller;
}

TEST(FrameOrder, EveryPassRunsInItsPlaceEngineModulesIncluded) {
  host_driver::HostOptions options;
  options.class_registrations = app::core_class_registrations();
  options.class_registrations.push_back(register_probes);
  options.platform = application::Platform::android;
  options.scenes_dir = KESTRAVA_HOST_SCENES;
  host_driver::HostSession session(options, [](const host_driver::HostSession::Line&) {});
  // This frame runs before any probe or hook exists, so the measured frame starts from a scene
  // that is already loaded.
  ASSERT_EQ(session.handle({{"cmd", "frames"}, {"count", 1}})["ok"], true);  // the first scene, set up

  // Built inactive so that creation and enable run with the fields set, between frames.
  SceneObject& victim = scenes::create_object("Victim");
  victim.add_component<DestroyProbe>();
  SceneObject& camera = scenes::create_object("Camera");
  camera.set_active(false);
  camera.add_component<Camera>()->targetTexture = rendering::create_render_texture(8, 8);
  camera.add_component<EffectProbe>();
  SceneObject& probe = scenes::create_object("Probe");
  probe.set_active(false);
  probe.add_component<OrderProbe>()->victim = Ref<SceneObject>(&victim);
  probe.add_component<Animator>()->controller = controller_with_event_at(0.01f);
  // The tap ignores the samples and only marks the moment of mixing. The list has one such entry,
  // so a second call within the frame would fail the comparison.
  probe.add_component<AudioSource>()->set_output_tap([](std::span<const float>, int) { trace().note("audio mix"); });
  camera.set_active(true);
  // Activation starts the probe's routine, but its on_start still waits for the next frame, where
  // the list expects it at step 3.
  probe.set_active(true);

  using engine::Pass;
  // Ten hooks for eleven steps: the time advance, step 2, has no hook and is recorded by the trace
  // itself.
  const std::pair<Pass, const char*> passes[] = {
      {Pass::Messages, "messages hook"}, {Pass::Start, "start hook"},       {Pass::Update, "per-frame hook"},
      {Pass::Routines, "routines hook"}, {Pass::Animation, "animation hook"}, {Pass::Late, "late hook"},
      {Pass::Audio, "audio hook"},       {Pass::Render, "render hook"},     {Pass::Gui, "GUI hook"},
      {Pass::EndOfFrame, "end-of-frame hook"}};
  // The pointer is copied into the lambda because the hook outlives the loop; the texts are
  // literals and stay valid.
  for (const auto& [pass, name] : passes) engine::add_hook(pass, [text = name] { trace().note(text); });
  engine::on_scene_loaded([](const std::string& name, int) { trace().note("scene load: " + name); });
  engine::post_message([] { trace().note("host message"); });
  // Starts from the current frame count. With 0 left there, the first note would see a difference
  // and put "time advances" ahead of the host message.
  trace() = Trace{{}, time::frame_count()};

  ASSERT_EQ(session.handle({{"cmd", "frames"}, {"count", 1}})["ok"], true);

  // Each engine module's own pass runs before the hooks added later in the same pass.
  const std::pair<int, const char*> expected[] = {
      {1, "host message"},
      {1, "messages hook"},
      {2, "time advances"},
      {3, "start"},
      {3, "start hook"},
      {4, "per-frame step"},
      {4, "per-frame hook"},
      {5, "frame routine"},
      {5, "routines hook"},
      {6, "animation event"},
      {6, "animation hook"},
      {7, "late step"},
      {7, "late hook"},
      {8, "audio mix"},
      {8, "audio hook"},
      {9, "image effect"},
      {9, "render hook"},
      {10, "GUI pass"},
      {10, "GUI hook"},
      {11, "deferred destroy"},
      {11, "host UI-thread task"},
      {11, "end-of-frame hook"},
      {11, "scene load: Second"},
  };
  std::vector<std::string> want;
  for (auto [step, entry] : expected) want.push_back(std::to_string(step) + " " + entry);
  std::vector<std::string> got;
  for (const std::string& entry : trace().entries) {
    // The lookup goes by text alone, so each text may stand in the list only once. An unlisted
    // entry is kept with "?" as its step and makes the comparison fail.
    auto it = std::find_if(std::begin(expected), std::end(expected), [&](auto& e) { return entry == e.second; });
    got.push_back((it == std::end(expected) ? std::string("?") : std::to_string(it->first)) + " " + entry);
  }
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace kestrava::testing
