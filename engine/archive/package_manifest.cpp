/*
 * Converts a package manifest between JSON and PackageManifest, reporting problems as a list
 * instead of stopping at the first. Tables of fields, one for the manifest and one for each group
 * of asset kinds, describe how a field is read and written, so both directions share one
 * description. A Reader carries the manifest and its problems through one reading: the top-level
 * fields first, then each asset, then the path index with its duplicate checks, and last the
 * references between assets, which need that index. A manifest can come back together with issues,
 * so callers have to look at both.
 */
#include "engine/archive/package_manifest.h"

#include <algorithm>
#include <set>

#include "engine/archive/archive_path.h"
#include "engine/archive/json_text.h"
#include "engine/data/record_table.h"

namespace kestrava::archive {
namespace {

using data::Place;
using data::RecordTable;
using nlohmann::json;
using AssetField = RecordTable<ManifestAsset>::Field;

// These names label the record a reported problem belongs to.
constexpr const char* kAssetRecord = "ManifestAsset";
constexpr const char* kManifestRecord = "PackageManifest";

std::string type_name(const json& v) { return v.type_name(); }

// A JSON array of `min`..`max` numbers into `dest`; throws FieldError otherwise.
void numbers(const json& v, std::size_t min, std::size_t max, float* dest) {
  // `dest` must have room for `max` floats. Items the array lacks are left as they were, which
  // lets a caller preset defaults for the optional tail.
  if (!v.is_array() || v.size() < min || v.size() > max) {
    std::string want = min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
    throw FieldError("expected an array of " + want + " numbers, found " +
                     (v.is_array() ? "an array of " + std::to_string(v.size()) : type_name(v)));
  }
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The items before a bad one are already in `dest` when this throws, so a caller that must
    // keep its old value reads into a local first.
    if (!v[i].is_number()) throw FieldError("item " + std::to_string(i) + " is " + type_name(v[i]) + ", not a number");
    dest[i] = v[i].get<float>();
  }
}

template <std::size_t N>
json write_numbers(const std::array<float, N>& a) {
  json j = json::array();
  for (float f : a) j.push_back(f);
  return j;
}

// Always written: the field is part of every record of its kind.
template <class F>
AssetField always(const char* name, RecordTable<ManifestAsset>::Read read, F value) {
  // The writer returns a value in every case, where the optional fields return nullopt to be left
  // out.
  return {name, std::move(read), [value](const ManifestAsset& a) -> std::optional<json> { return value(a); }};
}

// ---- Fields of every asset --------------------------------------------------------------------

std::vector<AssetField> common_fields() {
  return {
      // Path and kind are read first: they say which asset this is and which fields it has.
      AssetField{"path", {}, [](const ManifestAsset& a) -> std::optional<json> { return a.path; }},
      AssetField{"kind", {}, [](const ManifestAsset& a) -> std::optional<json> { return a.kind; }},
      always("name",
             [](const json& v, ManifestAsset& a, const Place&) {
               // The name already holds a default taken from the path by the time this runs. An
               // empty string is therefore an error and does not mean "use the default".
               if (!v.is_string() || v.get<std::string>().empty()) throw FieldError("expected a non-empty string");
               a.name = v.get<std::string>();
             },
             [](const ManifestAsset& a) { return a.name; }),
      AssetField{"options",
                 [](const json& v, ManifestAsset& a, const Place&) {
                   if (!v.is_object()) throw FieldError("expected an object");
                   a.options = v;
                 },
                 [](const ManifestAsset& a) -> std::optional<json> {
                   // Both a null and an empty object count as empty, so an asset given "options":
                   // {} is written without the field.
                   if (a.options.empty()) return std::nullopt;
                   return a.options;
                 }},
  };
}

// ---- Sprites ----------------------------------------------------------------------------------

std::vector<AssetField> sprite_fields() {
  return {
      AssetField{"texture",
                 [](const json& v, ManifestAsset& a, const Place&) {
                   if (!v.is_string()) throw FieldError("expected the path of a texture asset");
                   a.sprite.texture = v.get<std::string>();
                 },
                 [](const ManifestAsset& a) -> std::optional<json> {
                   if (a.sprite.texture.empty()) return std::nullopt;
                   return a.sprite.texture;
                 }},
      AssetField{"rect",
                 [](const json& v, ManifestAsset& a, const Place&) {
                   // Filled and checked as a local first, so a bad rectangle leaves the sprite's
                   // own one unset.
                   std::array<float, 4> rect{};
                   numbers(v, 4, 4, rect.data());
                   // Position may be 0 but size may not: [0, 0, 64, 32] passes, while [0, 0, 64,
                   // 0] is refused for its height.
                   if (rect[0] < 0 || rect[1] < 0) throw FieldError("x and y must not be negative");
                   if (rect[2] <= 0 || rect[3] <= 0) throw FieldError("width and height must be greater than 0");
                   a.sprite.rect = rect;
                 },
                 [](const ManifestAsset& a) -> std::optional<json> {
                   // No rectangle is a state of its own, kept by the optional, and is written by
                   // leaving the field out.
                   if (!a.sprite.rect) return std::nullopt;
                   return write_numbers(*a.sprite.rect);
                 }},
      always("pivot", [](const json& v, ManifestAsset& a, const Place&) { numbers(v, 2, 2, a.sprite.pivot.data()); },
             [](const ManifestAsset& a) { return write_numbers(a.sprite.pivot); }),
      always("pixels_per_unit",
             [](const json& v, ManifestAsset& a, const Place&) {
               if (!v.is_number() || v.get<double>() <= 0) throw FieldError("expected a number greater than 0");
               a.sprite.pixels_per_unit = v.get<float>();
             },
             [](const ManifestAsset& a) { return a.sprite.pixels_per_unit; }),
      AssetField{"border",
                 [](const json& v, ManifestAsset& a, const Place&) {
                   std::array<float, 4> b{};
                   numbers(v, 4, 4, b.data());
                   // Written as a negated comparison so that NaN is refused too; `x < 0` would let
                   // it pass.
                   for (float x : b)
                     if (!(x >= 0)) throw FieldError("left, bottom, right and top must not be negative");
                   a.sprite.border = b;
                 },
                 [](const ManifestAsset& a) -> std::optional<json> {
                   // An all-zero border is the same as having none, so it is not written.
                   if (a.sprite.border == std::array<float, 4>{}) return std::nullopt;
                   return write_numbers(a.sprite.border);
                 }},
  };
}

// ---- Materials --------------------------------------------------------------------------------

// A table of named parameters; each bad one is a problem of its own ("floats._Strength").
template <class T, class ReadOne, class WriteOne>
AssetField parameters(const char* key, std::map<std::string, T> MaterialInfo::*m, ReadOne read_one, WriteOne write_one) {
  // The map is chosen by member pointer, so one function serves floats, colors, vectors and
  // textures, each with its own value type and its own pair of converters.
  return always(
      key,
      [key, m, read_one](const json& v, ManifestAsset& a, const Place& at) {
        // A value that is not an object fails the field as a whole; only the values inside it are
        // reported one by one.
        if (!v.is_object()) throw FieldError("expected an object of parameter names, found " + type_name(v));
        for (const auto& [name, value] : v.items()) {
          // Caught inside the loop so that one bad parameter does not hide the ones after it. The
          // right side is evaluated before the map is indexed, so a value that throws leaves no
          // empty entry behind.
          try {
            (a.material.*m)[name] = read_one(value);
          } catch (const FieldError& e) {
            at.problems->add(at.owner, kAssetRecord, std::string(key) + "." + name, e.what());
          }
        }
      },
      [m, write_one](const ManifestAsset& a) {
        // Starting from an object makes an empty map come out as {} and not as null.
        json j = json::object();
        for (const auto& [name, value] : a.material.*m) j[name] = write_one(value);
        return j;
      });
}

std::vector<AssetField> material_fields() {
  const std::string no_shader = "a material needs the name of its shader";
  // Builds a reader for `min` to 4 numbers, with `fill` supplying the missing tail. A color [1, 0,
  // 0] becomes 1, 0, 0, 1, and a vector [2, 3] becomes 2, 3, 0, 0. The lambdas capture by value
  // because the tables that keep them outlive this call.
  auto four = [](std::size_t min, std::array<float, 4> fill) {
    return [min, fill](const json& v) {
      std::array<float, 4> c = fill;
      numbers(v, min, 4, c.data());
      return c;
    };
  };
  return {
      AssetField{"shader",
                 [no_shader](const json& v, ManifestAsset& a, const Place&) {
                   if (!v.is_string() || v.get<std::string>().empty()) throw FieldError(no_shader);
                   a.material.shader = v.get<std::string>();
                 },
                 [](const ManifestAsset& a) -> std::optional<json> { return a.material.shader; }, no_shader},
      parameters(
          "floats", &MaterialInfo::floats,
          [](const json& v) {
            if (!v.is_number()) throw FieldError("expected a number, found " + type_name(v));
            return v.get<float>();
          },
          [](float f) { return json(f); }),
      parameters("colors", &MaterialInfo::colors, four(3, {1, 1, 1, 1}), write_numbers<4>),
      parameters("vectors", &MaterialInfo::vectors, four(2, {0, 0, 0, 0}), write_numbers<4>),
      parameters(
          "textures", &MaterialInfo::textures,
          [](const json& v) {
            // Null stands for "no texture" and is held as an empty path, which the reference check
            // skips and the writer turns back into null.
            if (v.is_null()) return std::string();
            if (!v.is_string()) throw FieldError("expected the path of a texture asset or null");
            return v.get<std::string>();
          },
          [](const std::string& path) { return path.empty() ? json(nullptr) : json(path); }),
  };
}

// The fields of an asset record: those of every asset and its kind's metadata.
const RecordTable<ManifestAsset>& asset_table(std::string_view kind) {
  auto with = [](std::vector<AssetField> more) {
    std::vector<AssetField> fields = common_fields();
    fields.insert(fields.end(), more.begin(), more.end());
    return RecordTable<ManifestAsset>(kAssetRecord, "expected an object", std::move(fields));
  };
  // Built once, on first use, and shared from then on, so the returned references stay valid.
  // Kinds other than sprite and material have only the common fields.
  static const RecordTable<ManifestAsset> plain = with({});
  static const RecordTable<ManifestAsset> sprite = with(sprite_fields());
  static const RecordTable<ManifestAsset> material = with(material_fields());
  if (kind == "sprite") return sprite;
  if (kind == "material") return material;
  return plain;
}

// ---- The manifest -----------------------------------------------------------------------------

const RecordTable<PackageManifest>& manifest_table() {
  using Field = RecordTable<PackageManifest>::Field;
  // The lambdas below copy these texts because the static table lives on after the locals are
  // gone.
  const std::string format = "expected \"" + std::string(manifest_format_name) + "\"";
  const std::string version = "expected the format version, " + std::to_string(manifest_version);
  static const RecordTable<PackageManifest> table{
      kManifestRecord,
      "the manifest must be a JSON object",
      {Field{"format",
             [format](const json& v, PackageManifest&, const Place&) {
               // A value of another JSON type simply compares unequal, so no separate type check
               // is needed.
               if (v != manifest_format_name) throw FieldError(format);
             },
             [](const PackageManifest&) -> std::optional<json> { return manifest_format_name; }, format},
       Field{"version",
             [version](const json& v, PackageManifest&, const Place&) {
               // A number such as 1.0 counts as floating point in JSON parsing and is refused
               // here, before the conversion to an integer.
               if (!v.is_number_integer()) throw FieldError(version);
               if (v.get<long long>() != manifest_version)
                 throw FieldError("version " + std::to_string(v.get<long long>()) +
                                  " is not known; this build reads version " + std::to_string(manifest_version));
             },
             [](const PackageManifest&) -> std::optional<json> { return manifest_version; }, version},
       Field{"name",
             [](const json& v, PackageManifest& m, const Place&) {
               if (!v.is_string()) throw FieldError("expected a string");
               m.name = v.get<std::string>();
             },
             [](const PackageManifest& m) -> std::optional<json> {
               if (m.name.empty()) return std::nullopt;
               return m.name;
             }},
       // Read by the reader below: each asset needs its path and kind before its other fields.
       Field{"assets", {},
             [](const PackageManifest& m) -> std::optional<json> {
               // Each asset goes through the table for its own kind, the same one that reads it.
               json list = json::array();
               for (const ManifestAsset& a : m.assets) list.push_back(asset_table(a.kind).write(a));
               return list;
             }}}};
  return table;
}

// State of a single reading. Call top() first and reading() once at the end, because reading()
// moves the manifest out.
struct Reader {
  data::Problems problems;
  PackageManifest manifest;

  void issue(std::string object, const char* record, std::string field, std::string message) {
    problems.add(std::move(object), record, std::move(field), std::move(message));
  }

  // Problems with the record's shape, path or kind drop the asset, since its remaining fields
  // could not be interpreted. Problems in those later fields are recorded, but the asset is kept.
  void asset(const json& r, std::size_t index) {
    // Until a usable path is known, problems are filed under the position, such as "assets[3]";
    // after that, under the path.
    std::string object = "assets[" + std::to_string(index) + "]";
    if (!r.is_object()) {
      issue(object, "", "", "expected an object, found " + type_name(r));
      return;
    }
    ManifestAsset a;
    a.record = r;
    // The presence test has to come first: indexing a const JSON object with a missing key is
    // undefined behaviour.
    if (!r.contains("path") || !r["path"].is_string()) {
      issue(object, kAssetRecord, "path", "every asset needs a path");
      return;
    }
    a.path = r["path"].get<std::string>();
    // Checked before the path is used as the asset's identity, so a refused path never reaches the
    // index or a lookup.
    if (std::string problem = archive_path_problem(a.path); !problem.empty()) {
      issue(object, kAssetRecord, "path", "\"" + a.path + "\" is refused: " + problem);
      return;
    }
    object = a.path;
    if (a.path == manifest_entry_path) {
      issue(object, kAssetRecord, "path", "the manifest itself is not an asset");
      return;
    }
    if (!r.contains("kind") || !r["kind"].is_string()) {
      issue(object, kAssetRecord, "kind", "every asset needs a kind");
      return;
    }
    a.kind = r["kind"].get<std::string>();
    // Has to precede the table lookup, which would quietly treat an unknown kind as a plain asset.
    if (!is_asset_kind(a.kind)) {
      std::string known;
      for (std::string_view k : asset_kind_names) known += (known.empty() ? "" : ", ") + std::string(k);
      issue(object, kAssetRecord, "kind", "unknown kind \"" + a.kind + "\" (known: " + known + ")");
      return;
    }
    // Set before the table runs, so a "name" in the record overwrites it and a record without one
    // keeps it.
    a.name = archive_path_stem(a.path);
    // The asset is added even if some of its fields were bad. Otherwise every reference to it
    // would raise a second, misleading "no asset has the path" error.
    asset_table(a.kind).read(r, a, {&problems, object});
    manifest.assets.push_back(std::move(a));
  }

  // Must run after unique(), because find_path() looks only in the index filled there; before
  // that, every reference would seem to be missing.
  void references() {
    const PackageManifest& m = manifest;
    // Material parameters accept a sprite as well as a texture, whereas a sprite's own source must
    // be a texture.
    auto is_picture = [](const ManifestAsset* t) { return t && (t->kind == "texture" || t->kind == "sprite"); };
    for (const ManifestAsset& a : m.assets) {
      if (a.kind == "sprite" && !a.sprite.texture.empty()) {
        const ManifestAsset* t = m.find_path(a.sprite.texture);
        if (!t) issue(a.path, kAssetRecord, "texture", "no asset has the path \"" + a.sprite.texture + "\"");
        else if (t->kind != "texture")
          issue(a.path, kAssetRecord, "texture", "\"" + a.sprite.texture + "\" is a " + t->kind + ", not a texture");
      }
      // No kind check is needed: only the material table fills this map, so it is empty for other
      // assets.
      for (const auto& [param, path] : a.material.textures) {
        if (path.empty()) continue;
        const ManifestAsset* t = m.find_path(path);
        if (!t) issue(a.path, kAssetRecord, "textures." + param, "no asset has the path \"" + path + "\"");
        else if (!is_picture(t))
          issue(a.path, kAssetRecord, "textures." + param,
                "\"" + path + "\" is a " + t->kind + ", not a texture or sprite");
      }
    }
  }

  // Fills the path index as it looks for duplicates. The index stores positions, not pointers, so
  // it stays correct when the manifest is moved out.
  void unique() {
    std::set<std::string> templates;
    for (std::size_t i = 0; i < manifest.assets.size(); ++i) {
      const ManifestAsset& a = manifest.assets[i];
      // emplace keeps the existing entry, so of two assets with the same path the later one stays
      // in the list but lookups find the first.
      if (!manifest.by_path.emplace(a.path, i).second) issue(a.path, kAssetRecord, "path", "two assets have this path");
      // Only templates need distinct names; a sprite and a template may share one.
      if (a.kind == "template" && !templates.insert(a.name).second)
        issue(a.path, kAssetRecord, "name", "two templates are named \"" + a.name + "\"");
    }
  }

  void top(const json& j) {
    if (!manifest_table().read(j, manifest, {&problems, ""})) return;
    if (!j.contains("assets") || !j["assets"].is_array()) {
      issue("", kManifestRecord, "assets", "expected the array of assets");
      return;
    }
    // All assets are read before any reference is checked, so an asset may refer to one that comes
    // later in the array.
    for (std::size_t i = 0; i < j["assets"].size(); ++i) asset(j["assets"][i], i);
    unique();
    references();
  }

  ManifestReading reading() {
    return {std::move(manifest), problems.list()};
  }
};

}  // namespace

bool is_asset_kind(std::string_view kind) {
  return std::find(asset_kind_names.begin(), asset_kind_names.end(), kind) != asset_kind_names.end();
}

// Depends on by_path, which reading fills; a manifest put together by hand needs it filled as
// well. The pointer is into `assets` and goes stale when that vector changes.
const ManifestAsset* PackageManifest::find_path(std::string_view path) const {
  auto it = by_path.find(path);
  return it == by_path.end() ? nullptr : &assets[it->second];
}

// Scans in manifest order and returns the first match, with an empty `kind` matching any. If a
// sprite and a later template are both called "Main", the template is found only by asking for
// kind "template".
const ManifestAsset* PackageManifest::find_name(std::string_view name, std::string_view kind) const {
  for (const ManifestAsset& a : assets)
    if (a.name == name && (kind.empty() || a.kind == kind)) return &a;
  return nullptr;
}

// The manifest holds whatever could be read even when there are issues, so an empty issue list is
// the sign that it is complete.
ManifestReading read_manifest(const nlohmann::json& json) {
  Reader r;
  r.top(json);
  return r.reading();
}

// Writes what it is given without checking it; the rules on paths, names and references are
// applied only on reading.
nlohmann::json write_manifest(const PackageManifest& manifest) { return manifest_table().write(manifest); }

// Text that does not parse gives an empty manifest and a single issue with no object or field, so
// callers handle it like any other problem.
ManifestReading read_manifest(std::string_view text) {
  auto json = parse_json_text(text);
  if (!json) {
    ManifestReading out;
    out.issues.push_back({"", "", "", json.error()});
    return out;
  }
  return read_manifest(*json);
}

}  // namespace kestrava::archive
