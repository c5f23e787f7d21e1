#pragma once
// Whether a text is well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing past
// U+10FFFF), for text from outside that must travel as JSON, whose strings are UTF-8.
#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrava {

// The position (0-based) where the text stops being UTF-8, or none when all of it is: a broken or
// cut-short sequence is reported at its first byte.
std::optional<std::size_t> first_bad_utf8_byte(std::string_view text);

}  // namespace kestrava
