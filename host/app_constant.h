#pragma once
// Named constants of the app.
#include <string_view>

namespace kestrava {

struct AppConstant {
  static constexpr std::string_view PREVIEW = "Preview";           // the preview scene
  static constexpr std::string_view RENDERING = "CardSlideScene";  // the rendering scene
  static constexpr std::string_view RATEUSKEY = "RateUsDialog";    // stored-settings key of the rate dialog
};

}  // namespace kestrava
