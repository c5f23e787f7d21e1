/*
 * Wraps parse_json so that a failure comes back as a failed Result instead of an exception. Syntax
 * errors and nesting that is too deep arrive as different exception types, and both messages get
 * the same prefix.
 */
#include "engine/archive/json_text.h"

#include "platform/json.h"

namespace kestrava::archive {

Result<nlohmann::json> parse_json_text(std::string_view text) {
  try {
    return Result<nlohmann::json>(parse_json(text));
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (std::size_t close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
      what.erase(0, close + 2);
    return Result<nlohmann::json>::failure("not valid JSON: " + what);
  } catch (const JsonDepthError& e) {
    return Result<nlohmann::json>::failure(std::string("not valid JSON: ") + e.what());
  }
}

}  // namespace kestrava::archive
