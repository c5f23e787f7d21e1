#pragma once
// The decoders of the kinds whose data the package format itself defines: templates (scene data
// read into a detached tree through the component registry), materials and sprites (manifest
// metadata). decode_asset falls back to them when no module registered its own.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/archive/asset_decoders.h"

namespace kestrava::archive {

Result<AssetRef<Asset>> decode_template(const AssetDecodeInput& input);
Result<AssetRef<Asset>> decode_material(const AssetDecodeInput& input);
Result<AssetRef<Asset>> decode_sprite(const AssetDecodeInput& input);

// Every problem of a template's scene data, each "object path: field: what" (the file left out),
// without keeping what was built. Assets are looked up through `assets` (null: none at that path).
using TemplateAssetLookup = std::function<AssetRef<Asset>(std::string_view path)>;
std::vector<std::string> template_problems(std::string_view file, std::string_view text,
                                           const TemplateAssetLookup& assets);

}  // namespace kestrava::archive
