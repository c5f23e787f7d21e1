/*
 * Builds a SceneTemplate from a template's JSON text, and separately lists what is wrong with such
 * text without keeping a tree. Both paths parse first, hand the JSON to scene_data, and return its
 * complaints as plain strings with the file name taken off the front. Exceptions from reading or
 * checking the scene data end here as messages.
 */
#include "engine/archive/builtin_decoders.h"
#include "engine/archive/json_text.h"
#include "engine/archive/package_manifest.h"
#include "engine/scene/scene_data.h"
#include "platform/component_registry.h"
#include "platform/scene_template.h"

namespace kestrava::archive {
namespace {

// Callers put the path in front themselves, as load_record does, so leaving it here would print it
// twice. Only a leading match goes: with file "a.json", "a.json: root: bad" becomes "root: bad".
std::string without_file(std::string problem, std::string_view file) {
  std::string prefix = std::string(file) + ": ";
  if (problem.rfind(prefix, 0) == 0) problem.erase(0, prefix.size());
  return problem;
}

std::string joined(const std::vector<std::string>& problems) {
  std::string s;
  for (const std::string& p : problems) s += (s.empty() ? "" : "; ") + p;
  return s;
}

// The view borrows the bytes, so it must not outlive them.
std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Result<AssetRef<Asset>> decode_template(const AssetDecodeInput& in) {
  using R = Result<AssetRef<Asset>>;
  auto json = parse_json_text(text_of(in.bytes));
  if (!json) return R::failure(json.error());
  const std::string& file = in.record.path;
  try {
    // An asset that does not load is the field's problem, with the asset's own reason: "no asset"
    // alone would hide what is wrong with it.
    auto root = scene_data::read_tree(*json, file, [&in](std::string_view path) -> AssetRef<Asset> {
      auto asset = in.load(path);
      if (!asset) throw FieldError(asset.error());
      return *asset;
    });
    auto tpl = std::make_shared<SceneTemplate>();
    tpl->root = std::move(root);
    return R(std::move(tpl));
  } catch (const scene_data::DataError& e) {
    // A Result carries one string, so the whole list is folded into one line: two problems read
    // "first; second".
    std::vector<std::string> problems;
    for (const std::string& p : e.problems) problems.push_back(without_file(p, file));
    return R::failure(joined(problems));
  } catch (const std::exception& e) {
    return R::failure(e.what());
  }
}

std::vector<std::string> template_problems(std::string_view file, std::string_view text,
                                           const TemplateAssetLookup& assets) {
  auto json = parse_json_text(text);
  if (!json) return {json.error()};
  // Checked up front because the text is wrapped below as a one-element array of roots, the shape
  // check_roots takes.
  if (!json->is_object()) return {"a template is one JSON object (its root scene object)"};
  std::vector<std::string> problems;
  try {
    for (std::string& p : scene_data::check_roots(Json::array({*json}), file, assets))
      problems.push_back(without_file(std::move(p), file));
  } catch (const std::exception& e) {
    problems.push_back(e.what());
  }
  return problems;
}

}  // namespace kestrava::archive
