#pragma once
// Paths inside a theme package: relative, '/'-separated, no "." or ".." parts, no empty parts,
// no backslashes, drive letters, control characters. Anything else could name a file outside the
// package if a tool ever extracted it, so such paths are refused wherever they appear.
#include <string>
#include <string_view>

namespace kestrava::archive {

// Empty when `path` is a safe entry path, otherwise why not.
std::string archive_path_problem(std::string_view path);
inline bool is_safe_archive_path(std::string_view path) { return archive_path_problem(path).empty(); }

// "fonts/Title.ttf" -> "Title"; "animation/Intro.anim.json" -> "Intro" (every extension goes).
std::string archive_path_stem(std::string_view path);
// "fonts/Title.TTF" -> ".ttf" (last extension, lower case; empty if none).
std::string archive_path_extension(std::string_view path);

}  // namespace kestrava::archive
