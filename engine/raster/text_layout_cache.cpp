/*
 * Finds a text's finished layout under a byte string built from the font collection's id, the
 * style, the box and the text, and calls layout_text only on a miss. A second set records the
 * texts that have already come out shortened, which decides whether the caller is told. Each
 * container has a byte total beside it, and the two must change together or the size limits drift.
 */
#include "engine/raster/text_layout_cache.h"

#include <bit>

namespace kestrava::raster {

namespace {

// The inputs of layout_text as bytes: floats by their bits, so a box that is not a number still hits.
std::string key_of(const FontCollection& fonts, std::string_view text, const TextStyle& style, float box_width,
                   float box_height) {
  std::string key;
  key.reserve(40 + text.size());
  auto put = [&key](auto v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(fonts.id());
  put(std::bit_cast<std::uint32_t>(style.size_px));
  put(std::bit_cast<std::uint32_t>(style.line_spacing));
  put(std::bit_cast<std::uint32_t>(box_width));
  put(std::bit_cast<std::uint32_t>(box_height));
  put(static_cast<std::uint8_t>(style.horizontal));
  put(static_cast<std::uint8_t>(style.vertical));
  put(static_cast<std::uint8_t>(style.horizontal_overflow));
  put(static_cast<std::uint8_t>(style.vertical_overflow));
  put(static_cast<std::uint8_t>(style.fit.shrink));
  put(std::bit_cast<std::uint32_t>(style.fit.min_size_px));
  put(style.fit.max_lines);
  // The text goes last because it alone varies in length; the fields before it have fixed widths,
  // so no separator is needed to keep two keys apart.
  key.append(text);
  return key;
}

}  // namespace

TextLayoutCache::Entry TextLayoutCache::get(FontCollection& fonts, std::string_view text, const TextStyle& style,
                                            float box_width, float box_height) {
  std::string key = key_of(fonts, text, style, box_width, box_height);
  Entry out;
  if (auto it = layouts_.find(key); it != layouts_.end()) {
    out.layout = it->second;
    return out;
  }
  out.layout = std::make_shared<const TextLayout>(layout_text(fonts, text, style, box_width, box_height));
  // Checked before the insert: with 256 layouts held, the next new one empties the map and goes in
  // alone. Layouts already handed out live on through their shared_ptr.
  if (layouts_.size() >= kMaxEntries || text_bytes_ + key.size() > kMaxTextBytes) {
    layouts_.clear();
    text_bytes_ = 0;
  }
  // Counted before the emplace, which moves the key away.
  text_bytes_ += key.size();
  layouts_.emplace(std::move(key), out.layout);
  // Hits have returned above, so the flag can only be raised by a fresh layout. Once this set has
  // been dropped, a text can be reported again.
  if (out.layout->shortened && !shortened_.contains(std::string(text))) {
    if (shortened_.size() >= kMaxEntries || shortened_bytes_ + text.size() > kMaxTextBytes) {
      shortened_.clear();
      shortened_bytes_ = 0;
    }
    shortened_.emplace(text);
    shortened_bytes_ += text.size();
    out.first_shortening = true;
  }
  return out;
}

// Forgets the reported texts too, so a shortened text raises first_shortening again afterwards.
void TextLayoutCache::clear() {
  layouts_.clear();
  text_bytes_ = 0;
  shortened_.clear();
  shortened_bytes_ = 0;
}

}  // namespace kestrava::raster
