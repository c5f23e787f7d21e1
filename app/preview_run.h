#pragma once
// `kestrava preview`'s run: one class whose parts live in files named for them: the host driving
// (preview_host.cpp), the reload (preview_reload.cpp), the export (preview_export_steps.cpp) and
// the window with its keys and clicks (preview_window.cpp); preview_command.cpp starts it.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/command.h"
#include "app/core_classes.h"
#include "app/preview_export.h"
#include "app/preview_options.h"
#include "app/preview_overlay.h"
#include "app/preview_theme.h"
#include "beat/audio_spectrum.h"
#include "common/frame_time.h"
#include "engine/android/android_side.h"
#include "engine/desktop_window/desktop_window.h"
#include "engine/desktop_window/overlay_drawing.h"
#include "engine/files/folder_watch.h"
#include "engine/host_driver/host_session.h"
#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "host/host_calls.h"
#include "platform/input.h"
#include "platform/rendering.h"
#include "platform/scene.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava::app::preview {

namespace fs = std::filesystem;
using Json = host_driver::HostSession::Line;
using Clock = std::chrono::steady_clock;

constexpr double kFrameRate = 30;
constexpr int kStepTimeoutFrames = 450;  // a load or material step that has not settled by then failed
constexpr const char* kRenderingScene = "CardSlideScene";

inline void say(const std::string& line) {
  std::cout << "preview: " << line << std::endl;
}

inline Json message(const std::string& object, const std::string& op, const std::string& arg) {
  return {{"cmd", "message"}, {"object", object}, {"op", op}, {"arg", arg}};
}
inline Json call_prepare(const std::string& op) {
  return {{"cmd", "call"}, {"object", "ThemePrepare"}, {"component", "ThemePrepare"}, {"op", op}};
}

// One thing sent to the core and what counts as done.
struct Step {
  enum class Kind { theme, names, photos } kind;
  int generation = 0;  // theme steps: the generation they load
};

class PreviewRun {
 public:
  PreviewRun(PreviewOptions options, std::unique_ptr<desktop::DesktopWindow> window)
      : o_(std::move(options)), window_(std::move(window)), source_(o_.theme) {
    std::error_code ec;
    folder_ = fs::is_directory(source_, ec);
  }

  int run();

 private:
  // ---- the core -----------------------------------------------------------------------------
  Json send(const Json& command);

  void on_event(const Json& e);
  void on_host_call(const host_call::Call& call);
  void on_load_failure(const ThemeLoadFailure& failure);
  void on_capture(const capture_report::Report& report);

  void run_frame();

  // The launch scene waits its seconds at the fixed step, quickly; the preview then runs live.
  bool start_app();

  // Packs (or reads) the theme as `generation`; errors go to the window and standard error.
  bool prepare(int generation);

  std::string description(const PreviewTheme& t) const;

  void begin_load(int generation);

  void next_step();

  // A step is done when the preview it rebuilds stands and the loading panel is down.
  bool step_settled() const;

  void after_frame();

  void theme_loaded();

  void theme_failed();

  void reload();

  // ---- keys and clicks -------------------------------------------------------------------------
  void on_key(desktop::Key key);

  void replay();

  void toggle_pause();

  // The export runs the rendering scene at the fixed step, as fast as the machine allows: every
  // frame of the video is exactly 1/30 s of the theme, however long it takes to render.
  void start_export();

  void export_frame();

  void finish_export();

  void snapshot();

  void on_press(float x, float y);

  void notice(const std::string& text);

  // ---- the window ------------------------------------------------------------------------------
  void compose();

  void count_frame();

  void update_title();

  void loop();

  PreviewOptions o_;
  std::unique_ptr<desktop::DesktopWindow> window_;
  std::unique_ptr<host_driver::HostSession> session_;
  fs::path source_;
  bool folder_ = false;
  std::optional<files::FolderWatch> watch_;

  std::optional<PreviewTheme> theme_;    // the last good theme
  std::optional<PreviewTheme> pending_;  // the one being loaded
  int generation_ = 0, good_generation_ = -1;
  std::vector<Step> steps_;
  std::optional<Step> step_;
  int step_frames_ = 0;
  std::string step_failure_;
  Ref<SceneObject> old_preview_;
  bool reload_waiting_ = false, announce_ = false;
  int reloads_ = 0;

  std::vector<std::string> errors_;
  std::string error_title_;
  std::string notice_;
  Clock::time_point notice_until_;

  BeatOverlay overlay_;
  bool overlay_on_ = false;
  bool paused_ = false;
  float scale_before_pause_ = 1;
  PreviewExport export_;
  Clock::time_point export_started_;
  int export_reported_percent_ = -1;
  bool back_from_export_ = false;
  bool stopped_ = false;
  bool quit_ = false;

  raster::Surface display_;
  Clock::time_point last_shown_;
  bool first_shown_ = false;
  long long shown_ = 0;
  int frames_this_second_ = 0;
  Clock::time_point second_start_;
  double fps_ = kFrameRate;
  bool holding_ = true;
  std::string title_;
};

}  // namespace kestrava::app::preview
