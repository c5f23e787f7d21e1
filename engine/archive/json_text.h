#pragma once
// JSON from text with a readable error ("parse error at line 3, column 7: ..."), never an exception;
// nesting is bounded as platform/json.h says.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/archive/result.h"

namespace kestrava::archive {

Result<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace kestrava::archive
