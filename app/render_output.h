#pragma once
// Where `kestrava render`'s video goes: the default name and putting the finished file in place.
#include <string>

#include "app/work_folder.h"

namespace kestrava::app {

// The local time as the default output's name carries it: "2022_03_05_14_07_09_042".
std::string local_stamp();

// Puts the finished video `written` at `output`. Throws RenderError when it cannot; the video then
// leaves the work folder for a name of its own, and the message says where.
void put_in_place(const std::string& written, const std::string& output, const WorkFolder& work);

}  // namespace kestrava::app
