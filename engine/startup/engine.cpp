#include "engine/startup/engine.h"

#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/random.h"
#include "engine/android/android_side.h"
#include "engine/android/application.h"
#include "engine/animation/animation_registration.h"
#include "engine/archive/load_worker.h"
#include "platform/theme_package.h"
#include "engine/audio/clip_loader.h"
#include "engine/audio/audio_module.h"
#include "engine/log_viewer/log_viewer_registration.h"
#include "engine/particles/particles_registration.h"
#include "engine/raster/thread_pool.h"
#include "engine/render/kernel_shader.h"
#include "engine/render/renderer.h"
#include "engine/scene/device_clock.h"
#include "engine/scene/scene_registration.h"
#include "engine/scene/world.h"
#include "engine/settings/settings_store.h"
#include "engine/ui/ui_registration.h"
#include "platform/recorder.h"
#include "platform/shaders.h"

namespace kestrava::engine {

namespace {

// Held from the constructor until the end of stop_all, so running() still answers true while the
// stages are being stopped.
bool g_running = false;

// Must keep the order of the EngineStage enum: stop_all compares started_, an index into this
// table, with the enum value of world.
constexpr EngineStage kStages[] = {EngineStage::registries, EngineStage::world,   EngineStage::application,
                                   EngineStage::stored_settings, EngineStage::workers, EngineStage::mixer,
                                   EngineStage::renderer,   EngineStage::frame_hooks};

// Runs again for each later engine in the process, since stop leaves the registries filled;
// repeated registration therefore has to be harmless.
void register_engine_types() {
  register_scene_classes();
  register_ui_classes();
  render::register_render_classes();
  audio::register_audio_classes();
  animation::register_animation_classes();
  particles::register_particle_classes();
  register_log_viewer_classes();
  register_ui_decoders();
  audio::register_audio_decoders();
  animation::register_animation_decoders();
  render::install_builtin_shaders();
}

}  // namespace

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
  // Thrown outside the try block, because stop_all would clear the flag that the engine already
  // running still holds.
  if (g_running) throw std::logic_error("an engine is already running in this process");
  g_running = true;
  try {
    for (EngineStage stage : kStages) {
      start(stage);
      // Counted only once start has returned, so a stage that throws is not stopped itself. If
      // stored_settings (index 3) throws, started_ is 3 and application, world and registries are
      // stopped.
      ++started_;
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the finished stages
    // are stopped here.
    stop_all();
    throw;
  }
}

Engine::~Engine() { stop_all(); }

bool Engine::running() { return g_running; }

int Engine::render_thread_count() const { return render_pool_ ? render_pool_->thread_count() : 0; }

void Engine::start(EngineStage stage) {
  switch (stage) {
    case EngineStage::registries:
      register_engine_types();
      for (ClassRegistration registration : options_.class_registrations)
        if (registration) registration();
      break;
    case EngineStage::world:
      reset_world();
      if (options_.scenes_dir) load_scene_list(*options_.scenes_dir);
      random::seed(options_.seed);
      if (options_.device_start)
        set_device_start(*options_.device_start);
      else
        use_machine_clock();
      set_fixed_step(options_.fixed_step);
      break;
    case EngineStage::application:
      configure_application({options_.platform, options_.app_version, options_.app_id, options_.screen_width,
                             options_.screen_height, options_.app_settings, options_.locale, options_.video_folder,
                             options_.video_bit_rate, options_.video_size});
      set_shader_platform(options_.platform == application::Platform::android ? ShaderPlatform::android
                                                                              : ShaderPlatform::desktop);
      android_side::reset({options_.sdk_int});
      break;
    case EngineStage::stored_settings:
      if (options_.settings_dir) settings::open_settings(*options_.settings_dir);
      break;
    case EngineStage::workers:
      archive::start_load_worker();
      audio::start_clip_loader();
      if (options_.recording_folder) recorder::set_recording_folder(options_.recording_folder->string());
      recorder::remove_stale_recordings(recorder::recording_folder());
      render_pool_ = std::make_unique<raster::ThreadPool>(options_.render_threads > 0 ? options_.render_threads
                                                                                       : raster::default_thread_count());
      break;
    case EngineStage::mixer:
      audio::start_audio({options_.audio_format, options_.sound_device});
      break;
    case EngineStage::renderer:
#if defined(__GLIBC__)
      // Photos, their mip levels and frames are blocks of a megabyte or more that come and go as
      // photos are reloaded at their drawn size. glibc would raise its threshold after the first
      // such free and keep later ones in the heap, so the peak grew with the number of photos.
      mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
      render::install_renderer(*render_pool_);
      render::set_screen_seen(options_.screen_seen);
      break;
    case EngineStage::frame_hooks:
      // After the renderer's: the host UI thread runs once the frame's temporaries are reclaimed.
      frame_hook_ = android_side::install_frame_hook();
      break;
  }
}

void Engine::stop(EngineStage stage) {
  switch (stage) {
    case EngineStage::registries:
      // The registries outlive the engine: templates and components made from them may too.
      break;
    case EngineStage::world:
      // The second reset of a shutdown; stop_all did the first before any stage was stopped.
      reset_world();
      // What the run loaded and nothing holds any more goes with it, while the registries its
      // components report to still exist.
      free_unreferenced_resources();
      use_machine_clock();
      break;
    case EngineStage::application:
      android_side::reset();
      set_shader_platform(ShaderPlatform::desktop);
      configure_application({});
      break;
    case EngineStage::stored_settings:
      // Mirrors the condition in start: a store this engine did not open is left alone.
      if (options_.settings_dir) settings::close_settings();
      break;
    case EngineStage::workers:
      audio::stop_clip_loader();
      archive::stop_load_worker();
      render_pool_.reset();
      if (options_.recording_folder) recorder::set_recording_folder("");
      break;
    case EngineStage::mixer:
      audio::stop_audio();
      break;
    case EngineStage::renderer:
      render::uninstall_renderer();
      break;
    case EngineStage::frame_hooks:
      remove_hook(frame_hook_);
      frame_hook_ = -1;
      break;
  }
}

void Engine::stop_all() {
  // Scene objects go first, while the mixer, the renderer, the settings and the host's side still
  // run: their disable and destroy hooks may use any of them.
  if (started_ > static_cast<int>(EngineStage::world)) reset_world();
  // The count drops before the lookup because it is one past the last started stage: after a full
  // start it is 8, and the first stage stopped is kStages[7], frame_hooks.
  while (started_ > 0) {
    --started_;
    stop(kStages[started_]);
  }
  g_running = false;
}

}  // namespace kestrava::engine
