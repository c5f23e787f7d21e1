#include "engine/archive/package_manifest.h"

#include <algorithm>
#include <set>

#include "engine/archive/archive_path.h"
#include "engine/archive/json_text.h"

namespace kestrava::archive {
namespace {

using nlohmann::json;

struct Reader {
  ManifestReading out;

  void issue(std::string object, std::string field, std::string message) {
    out.issues.push_back({std::move(object), std::move(field), std::move(message)});
  }

  static std::string type_name(const json& v) { return v.type_name(); }

  // A JSON array of `min`..`max` numbers; false (and an issue) otherwise.
  bool numbers(const json& v, std::size_t min, std::size_t max, const std::string& object, const std::string& field,
               float* dest) {
    if (!v.is_array() || v.size() < min || v.size() > max) {
      std::string want = min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
      issue(object, field, "expected an array of " + want + " numbers, found " + (v.is_array() ? "an array of " + std::to_string(v.size()) : type_name(v)));
      return false;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) {
        issue(object, field, "item " + std::to_string(i) + " is " + type_name(v[i]) + ", not a number");
        return false;
      }
      dest[i] = v[i].get<float>();
    }
    return true;
  }

  void sprite(const json& r, const std::string& object, ManifestAsset& a) {
    if (r.contains("texture")) {
      if (!r["texture"].is_string()) issue(object, "texture", "expected the path of a texture asset");
      else a.sprite.texture = r["texture"].get<std::string>();
    }
    if (r.contains("rect")) {
      std::array<float, 4> rect{};
      if (numbers(r["rect"], 4, 4, object, "rect", rect.data())) {
        if (rect[0] < 0 || rect[1] < 0) issue(object, "rect", "x and y must not be negative");
        else if (rect[2] <= 0 || rect[3] <= 0) issue(object, "rect", "width and height must be greater than 0");
        else a.sprite.rect = rect;
      }
    }
    if (r.contains("pivot")) numbers(r["pivot"], 2, 2, object, "pivot", a.sprite.pivot.data());
    if (r.contains("pixels_per_unit")) {
      const json& p = r["pixels_per_unit"];
      if (!p.is_number() || p.get<double>() <= 0) issue(object, "pixels_per_unit", "expected a number greater than 0");
      else a.sprite.pixels_per_unit = p.get<float>();
    }
  }

  void material(const json& r, const std::string& object, ManifestAsset& a) {
    MaterialInfo& m = a.material;
    if (!r.contains("shader") || !r["shader"].is_string() || r["shader"].get<std::string>().empty())
      issue(object, "shader", "a material needs the name of its shader");
    else
      m.shader = r["shader"].get<std::string>();
    auto table = [&](const char* key, auto&& each) {
      if (!r.contains(key)) return;
      if (!r[key].is_object()) {
        issue(object, key, std::string("expected an object of parameter names, found ") + type_name(r[key]));
        return;
      }
      for (const auto& [name, v] : r[key].items()) each(name, v, std::string(key) + "." + name);
    };
    table("floats", [&](const std::string& name, const json& v, const std::string& field) {
      if (!v.is_number()) issue(object, field, "expected a number, found " + type_name(v));
      else m.floats[name] = v.get<float>();
    });
    table("colors", [&](const std::string& name, const json& v, const std::string& field) {
      std::array<float, 4> c = {1, 1, 1, 1};
      if (numbers(v, 3, 4, object, field, c.data())) m.colors[name] = c;
    });
    table("vectors", [&](const std::string& name, const json& v, const std::string& field) {
      std::array<float, 4> c = {0, 0, 0, 0};
      if (numbers(v, 2, 4, object, field, c.data())) m.vectors[name] = c;
    });
    table("textures", [&](const std::string& name, const json& v, const std::string& field) {
      if (v.is_null()) m.textures[name] = "";
      else if (!v.is_string()) issue(object, field, "expected the path of a texture asset or null");
      else m.textures[name] = v.get<std::string>();
    });
  }

  // Fields each kind accepts besides path, kind, name and options; anything else is a typo to report.
  static const std::set<std::string>& kind_fields(const std::string& kind) {
    static const std::set<std::string> none;
    static const std::set<std::string> sprite = {"texture", "rect", "pivot", "pixels_per_unit"};
    static const std::set<std::string> material = {"shader", "floats", "colors", "vectors", "textures"};
    if (kind == "sprite") return sprite;
    if (kind == "material") return material;
    return none;
  }

  void asset(const json& r, std::size_t index) {
    std::string object = "assets[" + std::to_string(index) + "]";
    if (!r.is_object()) {
      issue(object, "", "expected an object, found " + type_name(r));
      return;
    }
    ManifestAsset a;
    a.record = r;
    if (!r.contains("path") || !r["path"].is_string()) {
      issue(object, "path", "every asset needs a path");
      return;
    }
    a.path = r["path"].get<std::string>();
    if (std::string problem = archive_path_problem(a.path); !problem.empty()) {
      issue(object, "path", "\"" + a.path + "\" is refused: " + problem);
      return;
    }
    object = a.path;
    if (a.path == manifest_entry_path) {
      issue(object, "path", "the manifest itself is not an asset");
      return;
    }
    if (!r.contains("kind") || !r["kind"].is_string()) {
      issue(object, "kind", "every asset needs a kind");
      return;
    }
    a.kind = r["kind"].get<std::string>();
    if (!is_asset_kind(a.kind)) {
      std::string known;
      for (std::string_view k : asset_kind_names) known += (known.empty() ? "" : ", ") + std::string(k);
      issue(object, "kind", "unknown kind \"" + a.kind + "\" (known: " + known + ")");
      return;
    }
    a.name = archive_path_stem(a.path);
    if (r.contains("name")) {
      if (!r["name"].is_string() || r["name"].get<std::string>().empty()) issue(object, "name", "expected a non-empty string");
      else a.name = r["name"].get<std::string>();
    }
    if (r.contains("options")) {
      if (!r["options"].is_object()) issue(object, "options", "expected an object");
      else a.options = r["options"];
    }
    const auto& allowed = kind_fields(a.kind);
    for (const auto& [key, v] : r.items()) {
      if (key == "path" || key == "kind" || key == "name" || key == "options" || allowed.count(key)) continue;
      issue(object, key, "unknown field for a " + a.kind + " asset");
    }
    if (a.kind == "sprite") sprite(r, object, a);
    if (a.kind == "material") material(r, object, a);
    out.manifest.assets.push_back(std::move(a));
  }

  void references() {
    const PackageManifest& m = out.manifest;
    auto is_picture = [](const ManifestAsset* t) { return t && (t->kind == "texture" || t->kind == "sprite"); };
    for (const ManifestAsset& a : m.assets) {
      if (a.kind == "sprite" && !a.sprite.texture.empty()) {
        const ManifestAsset* t = m.find_path(a.sprite.texture);
        if (!t) issue(a.path, "texture", "no asset has the path \"" + a.sprite.texture + "\"");
        else if (t->kind != "texture") issue(a.path, "texture", "\"" + a.sprite.texture + "\" is a " + t->kind + ", not a texture");
      }
      for (const auto& [param, path] : a.material.textures) {
        if (path.empty()) continue;
        const ManifestAsset* t = m.find_path(path);
        if (!t) issue(a.path, "textures." + param, "no asset has the path \"" + path + "\"");
        else if (!is_picture(t)) issue(a.path, "textures." + param, "\"" + path + "\" is a " + t->kind + ", not a texture or sprite");
      }
    }
  }

  void unique() {
    std::set<std::string> templates;
    for (std::size_t i = 0; i < out.manifest.assets.size(); ++i) {
      const ManifestAsset& a = out.manifest.assets[i];
      if (!out.manifest.by_path.emplace(a.path, i).second) issue(a.path, "path", "two assets have this path");
      if (a.kind == "template" && !templates.insert(a.name).second)
        issue(a.path, "name", "two templates are named \"" + a.name + "\"");
    }
  }

  void top(const json& j) {
    if (!j.is_object()) {
      issue("", "", "the manifest must be a JSON object, found " + type_name(j));
      return;
    }
    if (!j.contains("format") || j["format"] != manifest_format_name)
      issue("", "format", "expected \"" + std::string(manifest_format_name) + "\"");
    if (!j.contains("version") || !j["version"].is_number_integer())
      issue("", "version", "expected the format version, " + std::to_string(manifest_version));
    else if (j["version"].get<long long>() != manifest_version)
      issue("", "version",
            "version " + std::to_string(j["version"].get<long long>()) + " is not known; this build reads version " +
                std::to_string(manifest_version));
    if (j.contains("name")) {
      if (!j["name"].is_string()) issue("", "name", "expected a string");
      else out.manifest.name = j["name"].get<std::string>();
    }
    for (const auto& [key, v] : j.items())
      if (key != "format" && key != "version" && key != "name" && key != "assets") issue("", key, "unknown field");
    if (!j.contains("assets") || !j["assets"].is_array()) {
      issue("", "assets", "expected the array of assets");
      return;
    }
    for (std::size_t i = 0; i < j["assets"].size(); ++i) asset(j["assets"][i], i);
    unique();
    references();
  }
};

}  // namespace

bool is_asset_kind(std::string_view kind) {
  return std::find(asset_kind_names.begin(), asset_kind_names.end(), kind) != asset_kind_names.end();
}

const ManifestAsset* PackageManifest::find_path(std::string_view path) const {
  auto it = by_path.find(path);
  return it == by_path.end() ? nullptr : &assets[it->second];
}

const ManifestAsset* PackageManifest::find_name(std::string_view name, std::string_view kind) const {
  for (const ManifestAsset& a : assets)
    if (a.name == name && (kind.empty() || a.kind == kind)) return &a;
  return nullptr;
}

ManifestReading read_manifest(const nlohmann::json& json) {
  Reader r;
  r.top(json);
  return std::move(r.out);
}

ManifestReading read_manifest(std::string_view text) {
  auto json = parse_json_text(text);
  if (!json) {
    ManifestReading out;
    out.issues.push_back({"", "", json.error()});
    return out;
  }
  return read_manifest(*json);
}

std::string describe(const ManifestIssue& issue) {
  std::string s;
  if (!issue.object_path.empty()) s += issue.object_path + ": ";
  if (!issue.field.empty()) s += issue.field + ": ";
  return s + issue.message;
}

}  // namespace kestrava::archive
