#pragma once
// What the theme loops read and write of the theme state (`ThemeController`) and of the preview
// controller (`ThemePrepare`): the loops own this interface and theme/ defines it
// (theme/loop_theme_state.cpp), so the loops never include the classes above them.
#include <string>
#include <vector>

#include "platform/asset.h"
#include "platform/texture.h"
#include "theme/text_data.h"

namespace kestrava {

namespace loop_theme {

// The kind flags a loop sets when it starts (`isVideoLopp`, `isTextThemeLoop`); nothing without a
// theme state.
void set_kind(bool slideshow, bool text);
// The theme's length as the loop worked it out (`TotalThemeMinite`, `TotalThemeTime`,
// `totalSeconds`); nothing without a theme state.
void set_length(const std::string& minutes, const std::string& time_text, float seconds);
// The user's photos the theme state holds; throws std::runtime_error when there is no theme state.
std::vector<AssetRef<Sprite>>& photos();
// How many photos the theme state holds; 0 without one.
int photo_count();
// The text record the texts of a theme show (`ThemePrepare::data`).
const TextData& text_record();

}  // namespace loop_theme

// `isImageSelect` of the live preview controller, or the value it had when the preview scene was
// left (the rendering scene starts the loops by it).
bool image_select();

}  // namespace kestrava
