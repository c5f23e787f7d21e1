#pragma once
// Layouts kept between frames: a text is shaped again only when its text, style, box or fonts change,
// not on each of the hundreds of frames that draw it. Texts are used from one thread (the one that
// builds the frame's display lists), like their fonts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/raster/text_layout.h"

namespace kestrava::raster {

class TextLayoutCache {
 public:
  struct Entry {
    std::shared_ptr<const TextLayout> layout;
    // True the first time this cache meets a shortened layout of this text (whatever its style or
    // box), so a caller warns once per text, not once per frame or per size of an animated text.
    bool first_shortening = false;
  };

  Entry get(FontCollection& fonts, std::string_view text, const TextStyle& style, float box_width, float box_height);
  std::size_t size() const { return layouts_.size(); }
  void clear();

 private:
  // Entries and the bytes of text they keep; past either the cache is dropped whole.
  static constexpr std::size_t kMaxEntries = 256;
  static constexpr std::size_t kMaxTextBytes = 16u << 20;
  std::unordered_map<std::string, std::shared_ptr<const TextLayout>> layouts_;  // by key_of
  std::size_t text_bytes_ = 0;
  std::unordered_set<std::string> shortened_;  // texts already reported
  std::size_t shortened_bytes_ = 0;
};

}  // namespace kestrava::raster
