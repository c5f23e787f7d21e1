#pragma once
// The engine's one start-up: the object that owns a run of the engine. It registers the classes,
// decoders and shaders, prepares the world, starts the worker threads, the mixer and the renderer,
// and hooks the simulated Android side into the frame, in that order; its destructor stops them in
// the reverse order. The host session, the `kestrava` commands, tests and benchmarks all start the
// engine this way; nothing re-hooks a module by hand.
//
//   engine::EngineOptions options;
//   options.class_registrations = {register_host_classes, register_theme_classes};  // from app/
//   engine::Engine engine(options);
//   engine::load_scene_now(0);
//   engine::run_frame(1.0 / 30);
//
// One engine at a time: the world, the mixer and the renderer are process-wide.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_format.h"
#include "platform/app.h"
#include "platform/device_clock.h"
#include "platform/json.h"

namespace kestrava::raster {
class ThreadPool;
}

namespace kestrava::engine {

// A registration function of a part the engine does not know (the core's folders): it registers
// component classes with define_class. Registering a class again changes nothing.
using ClassRegistration = void (*)();

struct EngineOptions {
  // What the application reports (platform/app.h); the platform also picks the shaders that
  // lookups find (a simulated Android answers as a device would).
  application::Platform platform = application::Platform::desktop;
  std::string app_version = "1.0";
  std::string app_id = "com.kestrava.app";
  int screen_width = 720;
  int screen_height = 1280;
  Json app_settings = Json::object();  // records by name, such as {"APPMANAGER": {...}}
  int sdk_int = 33;                    // of the simulated Android side
  std::string locale = "en-US";        // the device's language and region (number formats)

  // The run. Fixed-step runs (export, tests) are deterministic: seed and start time fix them.
  std::optional<std::filesystem::path> scenes_dir;  // DIR/scene-list.json is read; none: no scenes
  std::uint64_t seed = 1;
  std::optional<LocalDateTime> device_start;  // none: the machine's clock
  bool fixed_step = true;
  std::optional<std::filesystem::path> settings_dir;  // the stored settings' folder; none: not opened
  // The desktop app's folder for exported videos (platform/app.h video_folder); none: no folder.
  std::optional<std::string> video_folder;
  // The user's video bit rate (platform/app.h video_bit_rate); none: scaled with the video's size.
  std::optional<int> video_bit_rate;
  // The user's video size (platform/app.h video_size); none: 720 x 1280.
  std::optional<VideoSize> video_size;
  // Where the recorder writes before a finished file is moved (none: the recorder's default). Its
  // leftovers from killed runs are removed at the start.
  std::optional<std::filesystem::path> recording_folder;

  // Whether anyone looks at the screen (render::set_screen_seen); a run that only records says no.
  bool screen_seen = true;

  // Threads and sound.
  int render_threads = 0;  // 0: raster::default_thread_count()
  audio::OutputFormat audio_format{};
  bool sound_device = false;  // live runs play through the machine's sound device

  // Run after the engine's own registrations, in order.
  std::vector<ClassRegistration> class_registrations;
};

// What the engine starts, in start order; it stops them in the reverse order.
enum class EngineStage { registries, world, application, stored_settings, workers, mixer, renderer, frame_hooks };

class Engine {
 public:
  // Starts everything. Throws std::logic_error when an engine is already running, and
  // std::runtime_error when the scene list or the settings folder cannot be used (whatever had
  // started is stopped again first).
  explicit Engine(EngineOptions options = {});
  // Destroys every scene object while everything still runs, then stops in the reverse order.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const EngineOptions& options() const { return options_; }
  // The render pool's thread count (the calling thread included).
  int render_thread_count() const;

  static bool running();

 private:
  void start(EngineStage stage);
  void stop(EngineStage stage);
  void stop_all();

  EngineOptions options_;
  std::unique_ptr<raster::ThreadPool> render_pool_;
  int frame_hook_ = -1;
  int started_ = 0;  // stages started so far
};

}  // namespace kestrava::engine
