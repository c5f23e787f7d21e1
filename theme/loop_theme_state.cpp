/*
 * Gives the playback loops access to the theme state without their including its classes. With no
 * theme state the setters do nothing and the photo count is 0, so a loop can run without one.
 */
#include "playback/loop_theme_state.h"

#include <stdexcept>

#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava::loop_theme {

void set_kind(bool slideshow, bool text) {
  if (ThemeController* state = ThemeController::instance.get()) {
    state->isVideoLopp = slideshow;
    state->isTextThemeLoop = text;
  }
}

void set_length(const std::string& minutes, const std::string& time_text, float seconds) {
  if (ThemeController* state = ThemeController::instance.get()) {
    state->TotalThemeMinite = minutes;
    state->TotalThemeTime = time_text;
    state->totalSeconds = seconds;
  }
}

// Hands out the state's own list, so changes reach the theme; with no state there is nothing to
// refer to, hence the throw.
std::vector<AssetRef<Sprite>>& photos() {
  ThemeController* state = ThemeController::instance.get();
  if (!state) throw std::runtime_error("there is no theme state");
  return state->Card_GetImages;
}

int photo_count() {
  ThemeController* state = ThemeController::instance.get();
  return state ? static_cast<int>(state->Card_GetImages.size()) : 0;
}

const TextData& text_record() { return ThemePrepare::data; }

}  // namespace kestrava::loop_theme
