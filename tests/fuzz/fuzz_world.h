#pragma once
// The engine as the fuzz targets share it: one in-process host session over a small scene (a camera
// and a canvas), started on first use and kept for every input of the process, so each input pays
// only for its own objects and frames.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/host_driver/host_session.h"
#include "platform/scene.h"

namespace kestrava::fuzz {

// The session (created on first call) with its scene loaded and one frame run.
host_driver::HostSession& world();
// The scene's canvas: copies of object trees go below it so that UI objects draw.
SceneObject& canvas();
// Runs `count` fixed-step frames of the session.
void run_frames(int count);

// A folder of the process's own for files an input needs (made on first use, removed at exit).
const std::filesystem::path& scratch_folder();

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace kestrava::fuzz
