/*
 * Converts a theme description between JSON text and four optional strings, keeping an absent
 * member absent in both directions.
 */
#include "theme/bundle_details.h"

#include <stdexcept>

#include "platform/json.h"

namespace kestrava {
namespace {

// Null counts as absent, while an empty string stays present. The number 5 becomes the text "5".
std::optional<std::string> member(const Json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();  // a number or the like: its text
}

}  // namespace

BundleDetails BundleDetails::parse(std::string_view json) {
  Json j;
  try {
    j = parse_json(json);
  } catch (const std::exception& e) {
    throw std::invalid_argument(std::string("JSON parse error: ") + e.what());
  }
  // Valid JSON such as [1] gets past the parser; without this check its members would all read as
  // absent.
  if (!j.is_object()) throw std::invalid_argument("JSON parse error: the theme description is not a JSON object");
  return {member(j, "bundlePath"), member(j, "prefabName"), member(j, "imagesPath"), member(j, "musicPath")};
}

std::string BundleDetails::to_json() const {
  // The ordered type keeps insertion order, where plain Json would sort the keys and put
  // prefabName last.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (bundlePath) j["bundlePath"] = *bundlePath;
  if (prefabName) j["prefabName"] = *prefabName;
  if (imagesPath) j["imagesPath"] = *imagesPath;
  if (musicPath) j["musicPath"] = *musicPath;
  return j.dump();
}

}  // namespace kestrava
