#pragma once
// Where `kestrava render`'s video goes: the default name and putting the finished file in place.
#include <filesystem>
#include <optional>
#include <string>

#include "app/work_folder.h"

namespace kestrava::app {

// The local time as the default output's name carries it: "2022_03_05_14_07_09_042".
std::string local_stamp();

// Where the finished video ends up, given the path the core handed over with "videoComplete"
// (`written`). With a name of the user's (`output`, -o) the file is given that name; without one
// the core has already put it in `folder` under its own name, and nothing is moved. Returns the
// path to print: relative to `folder` as the user gave it. Throws RenderError when the video is
// not where it belongs; it then leaves the work folder for a name of its own, and the message
// says where.
std::string place_video(const std::string& written, const std::optional<std::string>& output,
                        const std::filesystem::path& folder, const WorkFolder& work);

}  // namespace kestrava::app
