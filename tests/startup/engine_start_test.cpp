// The engine object: what runs once it has started, that its stop removes it all again with the
// scene objects going first, and that only one runs at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/archive/asset_decoders.h"
#include "engine/archive/load_worker.h"
#include "engine/audio/clip_loader.h"
#include "engine/audio/audio_module.h"
#include "engine/render/kernel_shader.h"
#include "engine/render/renderer.h"
#include "engine/scene/class_registry.h"
#include "engine/scene/world.h"
#include "engine/settings/settings_store.h"
#include "engine/startup/engine.h"
#include "platform/app.h"
#include "platform/component_registry.h"
#include "platform/scene.h"
#include "platform/shaders.h"
#include "platform/stored_settings.h"
#include "tests/settings/settings_test_folder.h"

namespace kestrava {
namespace {

using engine::Pass;

// Sums hook_count over the passes listed here, so one number tells whether a stop left anything
// behind: 0 means no hook in these passes. The tests read it after a normal stop and after a
// failed start.
std::size_t frame_hooks() {
  std::size_t n = 0;
  for (Pass p : {Pass::Messages, Pass::Start, Pass::Update, Pass::Routines, Pass::Animation, Pass::Late, Pass::Audio,
                 Pass::Render, Pass::Gui, Pass::EndOfFrame})
    n += engine::hook_count(p);
  return n;
}

// What a component sees of the engine when its object is destroyed.
struct Seen {
  bool audio = false, renderer = false, settings = false, load_worker = false;
};
// The records live in a function-local static because the witness is destroyed along with its
// engine, and the test reads what it saw only afterwards. Nothing empties the list by itself, so a
// test that counts entries clears it first.
std::vector<Seen>& seen_at_destroy() {
  static std::vector<Seen> s;
  return s;
}

class Witness : public Component {
 public:
  // Samples the engine's state at the moment of destruction, in the field order of Seen. The
  // settings flag compares with the 7 that the test stores, so it holds only while the store still
  // gives that value back; the last flag needs both the load worker and the clip loader.
  void on_destroy() override {
    seen_at_destroy().push_back({audio::audio_pass_installed(), render::renderer_installed(),
                                 settings::get_int("witness") == 7, archive::load_worker_running() && audio::clip_loader_running()});
  }
};

bool g_saw_engine_classes = false;
// Looks at the registry before defining Witness: the flag becomes true only if all three engine
// classes are already there when this runs, which is how a test can tell the order of
// registrations.
void register_witness() {
  g_saw_engine_classes = registry::find("Image") && registry::find("AudioSource") && registry::find("Animator");
  define_class<Witness>("Witness", [](auto&) {});
}

TEST(EngineStart, EveryPartRunsOnceStartedAndIsGoneOnceStopped) {
  // Construction is refused while another engine runs, so one left over from an earlier test would
  // show up here first.
  EXPECT_FALSE(engine::Engine::running());
  {
    engine::Engine engine;
    EXPECT_TRUE(engine::Engine::running());
    for (const char* cls : {"Button", "Canvas", "Image", "Camera", "AudioSource", "Animator", "ParticleSystem", "LogViewer"})
      EXPECT_TRUE(registry::find(cls)) << cls;
    for (const char* kind : {"texture", "font", "audio_clip", "animation_clip", "animator_controller"})
      EXPECT_TRUE(archive::find_asset_decoder(kind)) << kind;
    EXPECT_TRUE(find_shader(render::kUiDefaultShader));
    EXPECT_TRUE(archive::load_worker_running() && audio::clip_loader_running());
    EXPECT_GE(engine.render_thread_count(), 1);
    EXPECT_TRUE(audio::audio_pass_installed());
    EXPECT_TRUE(render::renderer_installed());
    EXPECT_EQ(engine::hook_count(Pass::Audio), 1u);
    EXPECT_EQ(engine::hook_count(Pass::Render), 1u);
    EXPECT_EQ(engine::hook_count(Pass::Gui), 1u);
    EXPECT_EQ(engine::hook_count(Pass::EndOfFrame), 2u) << "the renderer's, then the host UI thread's";
    engine::run_frame(1.0 / 30);
  }
  EXPECT_FALSE(engine::Engine::running());
  EXPECT_EQ(frame_hooks(), 0u);
  EXPECT_FALSE(archive::load_worker_running() || audio::clip_loader_running());
  EXPECT_FALSE(audio::audio_pass_installed());
  EXPECT_FALSE(render::renderer_installed());
  EXPECT_TRUE(registry::find("Camera")) << "the registries outlive the engine";
}

TEST(EngineStart, OptionsReachTheApplicationTheWorldAndTheShaders) {
  engine::EngineOptions options;
  options.platform = application::Platform::android;
  options.app_id = "com.example.start";
  options.fixed_step = false;
  options.render_threads = 3;
  {
    engine::Engine engine(options);
    EXPECT_TRUE(application::is_android());
    EXPECT_EQ(application::identifier(), "com.example.start");
    EXPECT_EQ(shader_platform(), ShaderPlatform::android);
    EXPECT_FALSE(engine::fixed_step());
    EXPECT_EQ(engine.render_thread_count(), 3);
  }
  // The three values checked from here on differ from what the options asked for, so a setting
  // that outlived its engine would fail.
  EXPECT_FALSE(application::is_android());
  EXPECT_EQ(shader_platform(), ShaderPlatform::desktop);
  EXPECT_TRUE(engine::fixed_step());
}

TEST(EngineStart, HandedRegistrationsRunAfterTheEnginesOwn) {
  // Reset because an earlier test in the same process may have left the flag true, which would
  // hide a wrong order.
  g_saw_engine_classes = false;
  engine::EngineOptions options;
  options.class_registrations = {register_witness};
  engine::Engine engine(options);
  EXPECT_TRUE(g_saw_engine_classes);
  EXPECT_TRUE(registry::find("Witness"));
}

TEST(EngineStart, SceneObjectsAreDestroyedWhileEverythingStillRuns) {
  settings::testing::SettingsFolder folder;
  seen_at_destroy().clear();
  engine::EngineOptions options;
  options.class_registrations = {register_witness};
  options.settings_dir = folder.path();
  {
    engine::Engine engine(options);
    settings::set_int("witness", 7);
    scenes::create_object("A").add_component<Witness>();
    engine::run_frame(1.0 / 30);
  }
  // Ends the test when nothing was recorded, since the next line reads the first entry.
  ASSERT_EQ(seen_at_destroy().size(), 1u);
  const Seen& s = seen_at_destroy()[0];
  EXPECT_TRUE(s.audio);
  EXPECT_TRUE(s.renderer);
  EXPECT_TRUE(s.settings);
  EXPECT_TRUE(s.load_worker);
  EXPECT_EQ(settings::get_int("witness"), 0) << "the store is closed after the stop";
}

TEST(EngineStart, OneEngineAtATimeAndAnotherAfterItStopped) {
  {
    engine::Engine first;
    // The throw comes out of the constructor, so no destructor runs for `second`; the checks that
    // follow show that the first engine's parts are still in place.
    EXPECT_THROW(engine::Engine second, std::logic_error);
    EXPECT_TRUE(engine::Engine::running());
    EXPECT_TRUE(audio::audio_pass_installed()) << "the refused start changed nothing";
    EXPECT_TRUE(render::renderer_installed());
  }
  engine::Engine again;
  EXPECT_TRUE(audio::audio_pass_installed());
  // A hook left over from the first engine would make this 2.
  EXPECT_EQ(engine::hook_count(Pass::Audio), 1u);
}

TEST(EngineStart, AFailedStartStopsWhatHadStarted) {
  engine::EngineOptions options;
  options.scenes_dir = std::filesystem::path(KESTRAVA_BINARY_DIR) / "no-such-scenes";
  try {
    engine::Engine engine(options);
    ADD_FAILURE() << "a missing scene list must stop the start";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("scene-list.json"), std::string::npos) << e.what();
  }
  // A constructor that throws leaves no finished object, so the engine's destructor does not run
  // here. These checks therefore show that the failed start itself undid the parts it had begun.
  EXPECT_FALSE(engine::Engine::running());
  EXPECT_EQ(frame_hooks(), 0u);
  EXPECT_FALSE(archive::load_worker_running() || audio::clip_loader_running());
  engine::Engine next;
  EXPECT_TRUE(engine::Engine::running());
}

}  // namespace
}  // namespace kestrava
