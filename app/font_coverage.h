#pragma once
// Which characters of a text no installed font can draw (they would show as boxes), asked of the
// same fallback fonts the renderer uses, before anything is rendered.
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::app {

// The distinct characters of the UTF-8 text that no system font has, in the order they first come;
// spaces, controls and invisible format characters (joiners, variation selectors) are never counted.
// At most the first 4,096 distinct characters are looked at.
std::vector<char32_t> characters_without_font(std::string_view utf8);

// "U+1F600" for a character.
std::string code_point_text(char32_t c);

}  // namespace kestrava::app
