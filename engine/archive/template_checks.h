#pragma once
// Pack-time checks of a template's scene data: what would make loading it fail, found before the
// package is written, named by file, object path and field.
#include <string_view>
#include <vector>

#include "engine/archive/package_builder.h"
#include "engine/archive/package_manifest.h"

namespace kestrava::archive {

std::vector<PackIssue> check_template_data(std::string_view file, std::string_view text,
                                           const std::vector<ManifestAsset>& assets);

}  // namespace kestrava::archive
