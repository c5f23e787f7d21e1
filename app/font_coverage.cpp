/*
 * Decodes the text into code points, drops those that need no glyph or came before, and asks the
 * fallback fonts for a face for each one left. A negative face index marks a character as missing,
 * and order of first appearance is kept.
 */
#include "app/font_coverage.h"

#include <cstdio>
#include <unordered_set>

#include "engine/raster/font.h"

namespace kestrava::app {

namespace {

// Characters that draw nothing of their own, so no font needs a glyph for them (Unicode's
// Default_Ignorable_Code_Point, the controls and the spaces).
bool draws_nothing(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x20 || c == 0xA0 || c == 0xAD || c == 0x34F || c == 0x61C ||
         (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) ||
         c == 0x3000 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

// The text is checked UTF-8 (parse_render_options refuses any other); a broken byte is skipped.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xE2 >> 4 is 14, so three bytes. A stray continuation byte
    // gives 0 and is stepped over alone.
    const int n = b < 0x80 ? 1 : b >> 5 == 6 ? 2 : b >> 4 == 14 ? 3 : b >> 3 == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload: E2 82 AC starts as 2, then grows to 0x82 and 0x20AC.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

std::vector<char32_t> characters_without_font(std::string_view utf8) {
  // Built at the first call and reused by later ones.
  static raster::FontCollection fonts = raster::FontCollection::with_system_fallbacks();
  std::unordered_set<char32_t> seen;
  std::vector<char32_t> missing;
  int lookups_left = 4096;
  for (char32_t c : code_points(utf8)) {
    if (draws_nothing(c) || !seen.insert(c).second) continue;
    // The character is already in the set, so the 4,097th distinct one stops the loop unchecked.
    if (seen.size() > 4096) break;
    if (fonts.face_for(c, &lookups_left) < 0) missing.push_back(c);
  }
  return missing;
}

std::string code_point_text(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace kestrava::app
