#pragma once
// What the authoring tests share: the examples of docs/first-theme.md, and
// theme folders written from them.
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "tests/support/run_kestrava.h"

namespace kestrava::testing {

// The fenced blocks of docs/first-theme.md marked "file=KIND/PATH", as PATH -> text, for one kind.
std::map<std::string, std::string> first_theme_files(const std::string& kind);

// Writes `files` (PATH -> text) under `folder`, making folders as needed.
void write_files(const std::string& folder, const std::map<std::string, std::string>& files);
std::string read_text(const std::string& path);

// A photo of the build's samples.
std::string sample_photo(const std::string& name);

// The length in seconds of a written video.
double video_seconds(const std::string& path);

}  // namespace kestrava::testing
