#pragma once
// Whether two display-list commands draw the same pixels into the same target contents: every value
// that reaches a pixel is equal bit for bit and every picture is the very same immutable one.
// Commands whose pictures may change in place (render textures) or whose drawing is code (band
// commands) are never the same as anything, not even themselves.
#include <cstddef>

#include "engine/raster/display_list.h"

namespace kestrava::raster {

bool same_drawing(const DisplayList::Command& a, const DisplayList::Command& b);

// How many first commands of `a` and `b` are the same drawing, one for one.
std::size_t same_first_commands(const std::vector<DisplayList::Command>& a, const std::vector<DisplayList::Command>& b);

}  // namespace kestrava::raster
