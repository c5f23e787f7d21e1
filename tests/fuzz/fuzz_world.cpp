#include "tests/fuzz/fuzz_world.h"

#include <stdexcept>
#include <string>

#include <stdlib.h>

#include "app/core_classes.h"
#include "engine/audio/audio_source_registry.h"

namespace kestrava::fuzz {

host_driver::HostSession& world() {
  // A function-local static: it ends at exit before the engine's own statics created before it, so
  // the scene objects still alive then are destroyed while the engine can take them. The registry
  // of audio sources is otherwise made only by the first audio source, after the session.
  static const std::size_t sources_at_start = audio::audio_source_count();
  (void)sources_at_start;
  static host_driver::HostSession session(
      [] {
        host_driver::HostOptions options;
        options.scenes_dir = KESTRAVA_FUZZ_SCENES;
        options.class_registrations = app::core_class_registrations();
        options.now = "2022-03-05T14:07:09.042";
        // A small screen: the same layout and drawing code, a sixteenth of the pixels per frame.
        options.screen_width = 180;
        options.screen_height = 320;
        return options;
      }(),
      [](const host_driver::HostSession::Line&) {});
  static const bool started = [] {
    session.handle({{"cmd", "frames"}, {"count", 1}});
    return true;
  }();
  (void)started;
  return session;
}

const std::filesystem::path& scratch_folder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "kestrava-fuzz-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder in " + pattern);
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

SceneObject& canvas() {
  world();
  SceneObject* c = scenes::find("Canvas");
  if (!c) throw std::logic_error("the fuzz scene has no Canvas");
  return *c;
}

void run_frames(int count) { world().handle({{"cmd", "frames"}, {"count", count}}); }

}  // namespace kestrava::fuzz
