#pragma once
// The JSON reader and writer for plain records (theme descriptions, text records, scene data).
#include <nlohmann/json.hpp>

namespace kestrava {
using Json = nlohmann::json;
}
