/*
 * Reports text that does not parse as JSON, or whose top value is not an object, as one issue
 * against the file; otherwise the list is empty.
 */
#include "engine/archive/template_checks.h"

#include "engine/archive/json_text.h"

namespace kestrava::archive {

std::vector<PackIssue> check_template_data(std::string_view file, std::string_view text,
                                           const std::vector<ManifestAsset>& /*assets*/) {
  std::vector<PackIssue> issues;
  auto json = parse_json_text(text);
  if (!json) issues.push_back({std::string(file), "", "", json.error()});
  else if (!json->is_object()) issues.push_back({std::string(file), "", "", "a template is one JSON object (the root scene object)"});
  return issues;
}

}  // namespace kestrava::archive
