#pragma once
// The theme description the host sends with `LoadDownloadTheme`: four text members, read as the text
// record's are: a member missing or null reads as absent, one that is not a string is refused,
// members with other names are ignored.
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

struct BundleDetails {
  std::optional<std::string> bundlePath;
  std::optional<std::string> prefabName;
  std::optional<std::string> imagesPath;
  std::optional<std::string> musicPath;

  // Throws std::invalid_argument with the parser's message when `json` is not a JSON object, and
  // naming the member when one is not a string.
  static BundleDetails parse(std::string_view json);
  // Members in declaration order; absent ones are left out.
  std::string to_json() const;
};

}  // namespace kestrava
