#pragma once
// Photos the loops can tell apart by name: tiny textures, no pixels needed.
#include <memory>
#include <string>

#include "theme/theme_controller.h"

namespace kestrava::testing {

inline AssetRef<Sprite> named_photo(const std::string& name) {
  auto t = std::make_shared<Texture>();
  t->width = t->height = 4;
  t->name = name;
  return Sprite::create(t);
}

// The user's photos p0 … p(n-1), as the photo answer leaves them in the theme state.
inline void set_named_photos(ThemeController& state, int n) {
  state.Card_GetImages.clear();
  for (int i = 0; i < n; ++i) state.Card_GetImages.push_back(named_photo("p" + std::to_string(i)));
}

}  // namespace kestrava::testing
