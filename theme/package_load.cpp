#include "theme/package_load.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "common/log.h"
#include "host/error_sink.h"
#include "host/show_toast.h"
#include "platform/app.h"
#include "platform/package_scramble.h"
#include "platform/theme_package.h"
#include "theme/preview_shell.h"
#include "theme/shader_remapping.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava {
namespace {

constexpr const char* kSomethingWrong = "Something wrong, try after sometime!";

}  // namespace

Routine run_package_load(PackageLoadRun run, std::string GameobjName, std::string url) {
  const bool theme_state_run = run == PackageLoadRun::theme_state;
  ThemeController* state = ThemeController::instance.get();
  if (!state) throw std::runtime_error("there is no theme state to load a package into");

  // 1. Start.
  if (theme_state_run) {
    preview_shell::show_first_time_loading(true);
    // Whether or not a package is still held (the last run released its own), what nothing references
    // goes before the next package is read.
    free_unreferenced_resources();
    collect_memory();
    if (state->assetBundle && !state->assetBundle->is_released()) state->assetBundle->release(true);
    state->assetBundle.reset();
  } else if (ShowToast* toast = ShowToast::instance.get()) {
    toast->prefabName = GameobjName;
    toast->bundlePath = url;
  }
  // A missing or unreadable file ends the run here, unguarded: the reason reaches the engine log.
  std::vector<std::uint8_t> bytes = read_package_file(url);
  const std::uint8_t offset = package_scramble_offset();
  descramble_package_bytes(bytes, offset);
  if (theme_state_run) engine_log::write("LoadBundle : " + url);
  std::shared_ptr<PackageLoad> package_request;
  try {
    package_request = load_package_from_bytes_async(std::move(bytes));
  } catch (const std::exception& e) {
    report_error(theme_state_run ? std::string(kSomethingWrong) : "E3 : " + std::string(e.what()));
  }
  if (package_request)
    co_await package_request;
  else
    co_await next_frame();

  // 2. Take the package.
  if (!package_request) {
    report_error(kSomethingWrong);
    co_return;
  }
  ThemePackageRef package = package_request->result().value_or(nullptr);
  // The fixed lines below say only that it failed; the engine and its host also get why, as
  // `inspect` says it.
  if (!package)
    report_theme_load_failure(
        {url, "", "not a theme package under scramble offset " + std::to_string(offset) + ": " + package_request->error()});
  if (theme_state_run) state->assetBundle = package;
  co_await next_frame();

  // 3. Load the template.
  std::shared_ptr<TemplateLoad> template_request;
  try {
    if (!package) throw std::runtime_error("no theme package was loaded");
    template_request = package->load_template_async(GameobjName);
    if (!theme_state_run || !application::is_android()) remap_package_shaders(package);
  } catch (const std::exception&) {
    report_error(kSomethingWrong);
  }
  if (template_request)
    co_await template_request;
  else
    co_await next_frame();

  // 4. Finish.
  try {
    if (template_request) {
      state->instantiateObj = template_request->result().value_or(nullptr);
      if (!state->instantiateObj) report_theme_load_failure({url, GameobjName, template_request->error()});
    } else {
      report_error("Bundle null");
    }
    if (!package) throw std::runtime_error("there is no theme package to release");
    package->release(false);
    if (theme_state_run) {
      // A later run may hold its own package by now; that one is its to release.
      if (state->assetBundle == package) state->assetBundle.reset();
      ThemePrepare* prepare = ThemePrepare::instance.get();
      if (!prepare) throw std::runtime_error("there is no preview controller to hand the theme to");
      prepare->LoadDownloadTheme();
      preview_shell::show_first_time_loading(false);
    } else {
      engine_log::write("Loading... preview scene m");
      scenes::load("Preview");
    }
  } catch (const std::exception&) {
    report_error(kSomethingWrong);
    co_return;
  }
  // The previous theme stays referenced until the hand-over replaces its template and the old
  // preview's destroy has run at the end of this frame; then it is freed at once, not a load later.
  if (theme_state_run) {
    co_await next_frame();
    free_unreferenced_resources();
    collect_memory();
  }
}

}  // namespace kestrava
