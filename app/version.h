#pragma once
// What `kestrava --version` says: our version and commit, and the versions of the libraries that
// make the video, as loaded at run time.
#include <string>

namespace kestrava::app {

std::string version_text();

}  // namespace kestrava::app
