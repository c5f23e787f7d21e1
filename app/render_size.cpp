/*
 * Wraps the shared size and bit rate parsers: a problem they report is thrown as RenderInputError
 * after the option's name, otherwise the parsed value returns.
 */
#include "app/render_size.h"

namespace kestrava::app {

VideoSize parse_render_size(const std::string& option, const std::string& text) {
  VideoSize size;
  if (auto problem = video_size_from_text(text, size)) throw RenderInputError(option + ": " + *problem);
  return size;
}

int parse_bit_rate(const std::string& option, const std::string& text) {
  int rate = 0;
  if (auto problem = bit_rate_from_text(text, rate)) throw RenderInputError(option + ": " + *problem);
  return rate;
}

}  // namespace kestrava::app
