/*
 * Finds the level multiplier, beat threshold and time step in scene and template JSON. A lookup
 * parses the file, walks its object tree with visit_components and lets a visitor take the first
 * component whose class fits; an object's own components come before its children. threshold_of
 * serves both a bare template and a theme package, which is first descrambled, unzipped and
 * searched through its manifest. A component that lacks the wanted field still counts as found,
 * with a default value, whereas a file that can't be read or parsed throws with its path in the
 * message.
 */
#include "app/beat_settings.h"

#include <functional>
#include <stdexcept>

#include "engine/archive/package_manifest.h"
#include "engine/archive/zip_archive.h"
#include "engine/data/record_table.h"
#include "engine/files/regular_file.h"
#include "platform/json.h"
#include "platform/package_scramble.h"

namespace kestrava::app {

namespace {

// Puts the path in front of both kinds of failure, unreadable and not JSON, so callers need no
// handling of their own.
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
    const std::string name = plain_text_if_any(object, "name").value_or("?");
    const std::string here = path.empty() ? name : path + "/" + name;
    if (const Json* components = plain_member_if(object, "components", Json::value_t::array))
      for (const Json& c : *components)
        if (c.is_object() && visit(c, here)) return true;
    if (const Json* children = plain_member_if(object, "children", Json::value_t::array))
      if (visit_components(*children, here, visit)) return true;
  }
  return false;
}

// Hands back a reference, so the fallback for a component without a `fields` object is a static
// empty one that outlives the call.
const Json& fields_of(const Json& component) {
  static const Json none = Json::object();
  const Json* fields = plain_member_if(component, "fields", Json::value_t::object);
  return fields ? *fields : none;
}

std::optional<float> number_field(const Json& component, const char* field) {
  return plain_number_if_any(fields_of(component), field);
}

std::string class_of(const Json& component) { return plain_text_if_any(component, "class").value_or(""); }

}  // namespace

// Scenes are read in list order until one is named Preview, so a broken file listed before it ends
// the search with an error. That first match decides: it either yields the multiplier or throws,
// and later scenes aren't tried.
FoundSetting preview_multiplier(const std::filesystem::path& scenes_dir) {
  const auto list_path = scenes_dir / "scene-list.json";
  const Json list = read_json_file(list_path);
  const Json* scenes = plain_member_if(list, "scenes", Json::value_t::array);
  if (!scenes) throw std::runtime_error(list_path.string() + ": needs \"scenes\", an array of file names");
  for (const Json& entry : *scenes) {
    if (!entry.is_string()) continue;
    const auto scene_path = scenes_dir / entry.get<std::string>();
    const Json scene = read_json_file(scene_path);
    if (plain_text_if_any(scene, "name") != "Preview") continue;
    std::optional<FoundSetting> found;
    const Json* objects = plain_member_if(scene, "objects", Json::value_t::array);
    visit_components(objects ? *objects : Json::array(), "",
                     [&](const Json& c, const std::string& object) {
                       if (class_of(c) != "AudioSpectrum") return false;
                       const auto v = number_field(c, "specturmMultipler");
                       // A sampler that leaves the field out gives 0, not the error below, which
                       // is for a scene with no AudioSpectrum at all.
                       found = FoundSetting{v.value_or(0.0f), scene_path.string() + ", object " + object};
                       return true;
                     });
    if (!found)
      throw std::runtime_error(scene_path.string() + ": the preview scene has no AudioSpectrum, so it has no specturmMultipler");
    return *found;
  }
  throw std::runtime_error(list_path.string() + ": lists no scene named \"Preview\"");
}

// One walk looks for both kinds of component, so whichever comes first in the tree decides the
// threshold. A missing `Beats` gives 0, a missing `bias` gives 10.
std::optional<FoundSetting> threshold_of(const Json& data, const std::string& where) {
  std::optional<FoundSetting> found;
  // A template is one object tree; a scene file lists its objects.
  const Json objects = data.is_object() && data.contains("objects") ? data["objects"] : Json::array({data});
  visit_components(objects, "", [&](const Json& c, const std::string& object) {
    const std::string cls = class_of(c);
    const bool synchronizer = cls.starts_with("Synchronize");
    // The two prefixes can't both match: a configurator's class starts with AddIn, so it isn't
    // taken for a synchronizer.
    const bool configurator = cls.starts_with("AddInSynchronize");
    if (!synchronizer && !configurator) return false;
    // The vibration configurator keeps the synchronizer's own bias; the others hand on `Beats` (0 unset).
    std::optional<float> v;
    if (cls == "AddInSynchronizeVibration")
      v = 10.0f;
    else
      v = number_field(c, configurator ? "Beats" : "bias").value_or(configurator ? 0.0f : 10.0f);
    found = FoundSetting{*v, where + ", " + cls + " on " + object};
    return true;
  });
  return found;
}

std::optional<FoundSetting> template_beat_threshold(const std::filesystem::path& template_json) {
  return threshold_of(read_json_file(template_json), template_json.string());
}

ThemeBeatSettings theme_beat_settings(const std::filesystem::path& package) {
  const std::string name = package.string();
  const archive::ArchiveLimits limits;
  auto read = files::read_regular_file(package, limits.max_total_bytes);
  if (!read) throw std::runtime_error(name + ": cannot be read (" + read.problem.reason + ")");
  std::vector<std::uint8_t>& bytes = *read.value;
  // The archive can be opened only once the bytes are descrambled, which happens in place in the
  // buffer read above.
  descramble_package_bytes(bytes, package_scramble_offset());
  auto zip = archive::ZipArchive::open(bytes, limits);
  if (!zip) throw std::runtime_error(name + ": not a theme package (" + zip.error() + ")");
  auto manifest_bytes = (*zip)->read("manifest.json");
  if (!manifest_bytes) throw std::runtime_error(name + ": not a theme package (no manifest.json: " + manifest_bytes.error() + ")");
  const auto manifest = archive::read_manifest(
      std::string_view(reinterpret_cast<const char*>(manifest_bytes->data()), manifest_bytes->size()));
  if (!manifest.issues.empty())
    throw std::runtime_error(name + ": manifest.json: " + data::describe(manifest.issues.front()));
  // Points into manifest.manifest.assets, so manifest has to stay alive and unchanged while this
  // is used.
  const archive::ManifestAsset* template_asset = nullptr;
  for (const auto& a : manifest.manifest.assets)
    if (a.kind == "template") {
      template_asset = &a;
      break;
    }
  if (!template_asset) throw std::runtime_error(name + ": the package holds no template");
  const std::string where = name + ", " + template_asset->path;
  auto template_bytes = (*zip)->read(template_asset->path);
  if (!template_bytes) throw std::runtime_error(where + ": cannot be read (" + template_bytes.error() + ")");
  Json data;
  try {
    data = parse_json<Json>(std::string(template_bytes->begin(), template_bytes->end()));
  } catch (const std::exception& e) {
    throw std::runtime_error(where + ": not valid JSON: " + e.what());
  }
  // Three separate walks, since each looks for a different first component. The bias can come from
  // a configurator while timeStep comes only from a class starting with Synchronize, so the two
  // may belong to different components.
  ThemeBeatSettings settings;
  settings.bias = threshold_of(data, where);
  const Json objects = Json::array({data});
  visit_components(objects, "", [&](const Json& c, const std::string& object) {
    if (class_of(c) != "AudioSpectrum") return false;
    settings.multiplier = FoundSetting{number_field(c, "specturmMultipler").value_or(0.0f), where + ", AudioSpectrum on " + object};
    settings.adaptive_level = plain_bool_if_any(fields_of(c), "adaptiveLevel").value_or(false);
    return true;
  });
  visit_components(objects, "", [&](const Json& c, const std::string&) {
    if (!class_of(c).starts_with("Synchronize")) return false;
    // The walk ends at the first synchronizer even when it sets no timeStep; the default 0.005
    // then stands and a later synchronizer isn't asked.
    if (auto step = number_field(c, "timeStep")) settings.time_step = *step;
    return true;
  });
  return settings;
}

}  // namespace kestrava::app
