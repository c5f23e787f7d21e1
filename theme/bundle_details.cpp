/*
 * Turns the host's theme description from JSON text into four optional texts and back, with an
 * absent member staying absent both ways.
 */
#include "theme/bundle_details.h"

#include <stdexcept>

#include "platform/json.h"

namespace kestrava {
BundleDetails BundleDetails::parse(std::string_view json) {
  const Json j = parse_plain_record(json, "theme description");
  const auto text = [&](const char* name) { return plain_text_member(j, "theme description", name); };
  return {text("bundlePath"), text("prefabName"), text("imagesPath"), text("musicPath")};
}

std::string BundleDetails::to_json() const {
  // An ordered object keeps insertion order, where plain nlohmann::json would sort the names; a
  // present but empty text is still written.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (bundlePath) j["bundlePath"] = *bundlePath;
  if (prefabName) j["prefabName"] = *prefabName;
  if (imagesPath) j["imagesPath"] = *imagesPath;
  if (musicPath) j["musicPath"] = *musicPath;
  return j.dump();
}

}  // namespace kestrava
