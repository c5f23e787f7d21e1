/*
 * Reads the original's string a single time in on_start, so later changes to it are not followed;
 * a missing text on either side throws before anything is written.
 */
#include "playback/copy_text.h"

#include <stdexcept>

#include "platform/component_registry.h"

namespace kestrava {

void CopyText::on_start() {
  Text* own = get_component<Text>();
  if (!own) throw std::runtime_error("CopyText needs a Text on its own object");
  Text* original = originaltext.get();
  if (!original) throw std::runtime_error("CopyText has no original text to copy");
  own->text = original->text;
}

void register_copy_text_class() {
  define_class<CopyText>("CopyText", [](auto& c) { c.field("originaltext", &CopyText::originaltext); });
}

}  // namespace kestrava
