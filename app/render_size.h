#pragma once
// `kestrava render --size` and `--bitrate`: the video's size and bit rate as the user writes them.
#include <string>

#include "app/render_inputs.h"
#include "common/video_size.h"

namespace kestrava::app {

// "1080x1920" (or "1080X1920"): even sides from 720x1280 to 2160x3840. Throws RenderInputError
// naming `option`, the text and what is wrong.
VideoSize parse_render_size(const std::string& option, const std::string& text);

// Bits per second: "8000000", "8000k", "8M", "12.5M" (k and M are 1000 and 1,000,000), from
// kMinBitRate to kMaxBitRate. Throws RenderInputError naming `option`, the text and what is wrong.
int parse_bit_rate(const std::string& option, const std::string& text);

}  // namespace kestrava::app
