#pragma once
// Texts counted as UI texts count them: in UTF-16 code units, over the UTF-8 the engine stores.
#include <string>
#include <string_view>

namespace kestrava {

// Bytes that are not UTF-8 read as U+FFFD, one unit each.
std::u16string to_utf16(std::string_view utf8);
// The number of UTF-16 code units of a UTF-8 text.
int utf16_length(std::string_view utf8);
// Appends a code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace kestrava
