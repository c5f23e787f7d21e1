/*
 * Reacts to the state a theme preview left behind and gives other code static access to the
 * shell's panels. When the scene starts, on_start clears one-shot flags on ThemeController and may
 * ask the Android host to open its player. Each update then watches the back key and passes a
 * press to the host. The static panel functions go through the shared instance, so they do nothing
 * while it is unset.
 */
#include "shell/main_menu.h"

#include "host/error_sink.h"
#include "host/host_calls.h"
#include "host/package_manager.h"
#include "platform/app.h"
#include "platform/component_registry.h"
#include "platform/input.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava {

Ref<MainMenu> MainMenu::instance;

void MainMenu::on_create() {
  // The first menu keeps the reference; one created while it is set does not replace it.
  if (!instance) instance = Ref<MainMenu>(this);
}

void MainMenu::on_start() {
  ThemeController* state = ThemeController::instance.get();
  if (!state) return;
  if (state->isNeedToDisableBlankPanel) state->isNeedToDisableBlankPanel = false;
  // Nothing sets this flag today; when something does, the preview opens the host's player.
  if (state->isGotoPlayer) {
    // Cleared before the host call, so a call that throws is not repeated by a later start.
    state->isGotoPlayer = false;
    if (application::is_android()) {
      try {
        if (PackageManager* bridge = PackageManager::instance.get()) bridge->CallStaticAndroidMethod(host_calls::kLoadVideo);
      } catch (const std::exception& e) {
        report_error("E1 : " + std::string(e.what()));
      }
    }
  }
}

void MainMenu::on_update() {
  if (!input::back_key_down()) return;
  // Not guarded: a failing call ends this step and reaches the engine log.
  if (PackageManager* bridge = PackageManager::instance.get()) bridge->CallStaticAndroidMethod(host_calls::kCallMain);
}

void MainMenu::OnReplayClick() {
  if (ThemePrepare* prepare = ThemePrepare::instance.get()) prepare->replayTheme();
}

void MainMenu::show_replay_panel(bool shown) {
  // The panels belong to the instance, so this static function needs a live menu to find them.
  if (MainMenu* menu = instance.get()) set_shown(menu->replayPanel, shown);
}

void MainMenu::show_first_time_loading(bool shown) {
  if (MainMenu* menu = instance.get()) set_shown(menu->firstTimeLoading, shown);
}

void register_main_menu_class() {
  define_class<MainMenu>("MainMenu", [](auto& c) {
    c.field("replayPanel", &MainMenu::replayPanel);
    c.field("firstTimeLoading", &MainMenu::firstTimeLoading);
    c.operation("OnReplayClick", &MainMenu::OnReplayClick);
    c.instance_reference("instance", &MainMenu::instance);
  });
}

}  // namespace kestrava
