/*
 * Digs two numbers out of scene and template JSON: the multiplier of the preview scene's
 * AudioSpectrum and the threshold of a template's first synchronizer or configurator. Both readers
 * parse a whole file, then walk its object tree with a shared visitor that stops at the first
 * component accepted, so document order decides which one wins. Unreadable files and bad JSON
 * throw with the path in the message, while a missing or non-numeric field falls back to a
 * default.
 */
#include "app/beat_settings.h"

#include <functional>
#include <stdexcept>

#include "engine/files/regular_file.h"
#include "platform/json.h"

namespace kestrava::app {

namespace {

Json read_json_file(const std::filesystem::path& path) {
  auto text = files::read_text_file(path);
  if (!text) throw std::runtime_error(path.string() + ": cannot be read (" + text.problem.reason + ")");
  try {
    return parse_json<Json>(*text.value);
  } catch (const std::exception& e) {
    throw std::runtime_error(path.string() + ": not valid JSON: " + e.what());
  }
}

// Visits the components of every object, children first-come, depth-first (the JSON depth is bounded
// when read). `visit` returns true to stop.
bool visit_components(const Json& objects, const std::string& path,
                      const std::function<bool(const Json& component, const std::string& object)>& visit) {
  if (!objects.is_array()) return false;
  for (const Json& object : objects) {
    if (!object.is_object()) continue;
    // The name serves the path shown in messages, so an object without one appears as "?" and is
    // still searched.
    const std::string name = object.contains("name") && object["name"].is_string() ? object["name"].get<std::string>() : "?";
    const std::string here = path.empty() ? name : path + "/" + name;
    if (object.contains("components") && object["components"].is_array())
      for (const Json& c : object["components"])
        if (c.is_object() && visit(c, here)) return true;
    // Passing true up through the recursion ends the whole walk, not just this branch. Children
    // that are not an array count as none.
    if (object.contains("children") && visit_components(object["children"], here, visit)) return true;
  }
  return false;
}

std::optional<float> number_field(const Json& component, const char* field) {
  if (!component.contains("fields") || !component["fields"].is_object()) return std::nullopt;
  const Json& fields = component["fields"];
  // A number written as a string is treated like an absent field, which leaves the choice of
  // default to the caller.
  if (!fields.contains(field) || !fields[field].is_number()) return std::nullopt;
  return fields[field].get<float>();
}

std::string class_of(const Json& component) {
  return component.contains("class") && component["class"].is_string() ? component["class"].get<std::string>() : "";
}

}  // namespace

FoundSetting preview_multiplier(const std::filesystem::path& scenes_dir) {
  const auto list_path = scenes_dir / "scene-list.json";
  const Json list = read_json_file(list_path);
  if (!list.is_object() || !list.contains("scenes") || !list["scenes"].is_array())
    throw std::runtime_error(list_path.string() + ": needs \"scenes\", an array of file names");
  for (const Json& entry : list["scenes"]) {
    if (!entry.is_string()) continue;
    const auto scene_path = scenes_dir / entry.get<std::string>();
    // Scenes are opened in list order until the preview is found, so a broken file listed ahead of
    // it throws here.
    const Json scene = read_json_file(scene_path);
    if (!scene.is_object() || !scene.contains("name") || scene["name"] != "Preview") continue;
    std::optional<FoundSetting> found;
    visit_components(scene.contains("objects") ? scene["objects"] : Json::array(), "",
                     [&](const Json& c, const std::string& object) {
                       if (class_of(c) != "AudioSpectrum") return false;
                       // The first AudioSpectrum settles the search even when its field is
                       // missing; the value is then 0. Having no such component at all is the
                       // error raised below.
                       const auto v = number_field(c, "specturmMultipler");
                       found = FoundSetting{v.value_or(0.0f), scene_path.string() + ", object " + object};
                       return true;
                     });
    if (!found)
      throw std::runtime_error(scene_path.string() + ": the preview scene has no AudioSpectrum, so it has no specturmMultipler");
    return *found;
  }
  throw std::runtime_error(list_path.string() + ": lists no scene named \"Preview\"");
}

std::optional<FoundSetting> template_beat_threshold(const std::filesystem::path& template_json) {
  const Json data = read_json_file(template_json);
  std::optional<FoundSetting> found;
  // A template is one object tree; a scene file lists its objects.
  const Json objects = data.is_object() && data.contains("objects") ? data["objects"] : Json::array({data});
  visit_components(objects, "", [&](const Json& c, const std::string& object) {
    const std::string cls = class_of(c);
    // The two prefixes cannot both match, because a name starting with AddInSynchronize does not
    // start with Synchronize.
    const bool synchronizer = cls.starts_with("Synchronize");
    const bool configurator = cls.starts_with("AddInSynchronize");
    if (!synchronizer && !configurator) return false;
    // The vibration configurator keeps the synchronizer's own bias; the others hand on `Beats` (0 unset).
    std::optional<float> v;
    if (cls == "AddInSynchronizeVibration")
      v = 10.0f;
    else
      v = number_field(c, configurator ? "Beats" : "bias").value_or(configurator ? 0.0f : 10.0f);
    found = FoundSetting{*v, template_json.string() + ", " + cls + " on " + object};
    return true;
  });
  return found;
}

}  // namespace kestrava::app
