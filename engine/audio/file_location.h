#pragma once
// Locations the web request loader reads: "file://" followed by a local path, percent-encoded or
// not ("file:///sdcard/My%20Song.mp3", "file:///sdcard/My Song.mp3", "file://localhost/x.mp3").
#include <string>
#include <string_view>

namespace kestrava::audio {

// "%41" -> "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The local path a location names. A location without a scheme is taken as a plain path. When the
// decoded path names no file but the text as written does (a file name with a real "%20" in it),
// that one is used. Throws AudioError for other schemes and for an empty path.
std::string local_path_from_location(std::string_view location);

}  // namespace kestrava::audio
