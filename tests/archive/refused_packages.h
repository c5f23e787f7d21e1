#pragma once
// A small theme package that opens, but whose template loads only when every asset it uses does:
// the template "RefusedTheme" plays an animation clip through a controller and shows one sprite.
// Each case breaks one entry, as a hostile or careless theme would; the loader's reason names it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/archive/zip_writer.h"
#include "platform/package_scramble.h"

namespace kestrava::archive::testing {

inline constexpr const char* kRefusedTemplate = "RefusedTheme";

// Entry path -> bytes, the manifest included; every entry sound.
inline std::map<std::string, std::string> sound_theme_files() {
  std::ifstream png(std::filesystem::path(KESTRAVA_SOURCE_DIR) / "tests/archive/themes/hearts/sprites/heart.png",
                    std::ios::binary);
  return {
      {"manifest.json",
       R"({"format": "kestrava-theme-package", "version": 1, "name": "Refused", "assets": [
            {"path": "templates/RefusedTheme.json", "kind": "template"},
            {"path": "textures/pic.png", "kind": "sprite"},
            {"path": "anim/x.json", "kind": "animation_clip"},
            {"path": "anim/x.controller.json", "kind": "animator_controller"}]})"},
      {"templates/RefusedTheme.json",
       R"({"name": "RefusedTheme",
           "components": [{"class": "Animator", "fields": {"controller": "anim/x.controller.json"}}],
           "children": [{"name": "Pic", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeOffset": [0, 0]},
                         "components": [{"class": "Image", "fields": {"sprite": "textures/pic.png"}}]}]})"},
      {"textures/pic.png", std::string(std::istreambuf_iterator<char>(png), {})},
      {"anim/x.json", R"({"length": 2, "curves": [{"path": "Pic", "property": "scale.x", "keys": [[0, 1], [2, 1.2]]}]})"},
      {"anim/x.controller.json", R"({"states": [{"name": "Play", "clip": "anim/x.json"}]})"},
  };
}

struct RefusedCase {
  std::string what;    // the fault, for messages
  std::string entry;   // the entry it breaks
  std::string bytes;   // what the entry holds instead
  std::string reason;  // what the loader's reason must contain
};

inline std::vector<RefusedCase> refused_cases() {
  const std::string png = sound_theme_files()["textures/pic.png"];
  return {
      {"an animation clip of length -5", "anim/x.json", R"({"length": -5, "curves": []})",
       "\"anim/x.json\" (animation_clip): AnimationClip.length: times are seconds from the clip's start and cannot be "
       "negative: -5"},
      {"a key before the clip's start", "anim/x.json",
       R"({"length": 2, "curves": [{"path": "Pic", "property": "scale.x", "keys": [[-1, 1], [2, 1.2]]}]})",
       "\"anim/x.json\" (animation_clip): curves[0].keys[0]: AnimationKey.time: times are seconds from the clip's "
       "start and cannot be negative: -1"},
      {"keys out of order", "anim/x.json",
       R"({"length": 2, "curves": [{"path": "Pic", "property": "scale.x", "keys": [[1.5, 1], [0.5, 1.2]]}]})",
       "\"anim/x.json\" (animation_clip): curves[0].keys[1]: AnimationKey.time: keys must be in time order"},
      {"an event after the clip's end", "anim/x.json",
       R"({"length": 2, "events": [{"time": 3, "operation": "stopCaptur"}]})",
       "\"anim/x.json\" (animation_clip): events[0]: AnimationEvent.time: after the clip's end"},
      {"a texture that does not decode", "textures/pic.png", png.substr(0, 50),
       "\"textures/pic.png\" (sprite): textures/pic.png: not a readable PNG image"},
      {"a template that does not parse", "templates/RefusedTheme.json", R"({"name": "RefusedTheme", )",
       "\"templates/RefusedTheme.json\" (template): not valid JSON: parse error at line 1"},
  };
}

// The files with the case's entry broken.
inline std::map<std::string, std::string> refused_theme_files(const RefusedCase& c) {
  auto files = sound_theme_files();
  files[c.entry] = c.bytes;
  return files;
}

// The package file as stored (scrambled with the offset in force).
inline std::vector<std::uint8_t> package_file_of(const std::map<std::string, std::string>& files) {
  std::vector<ZipWriteEntry> entries;
  for (const auto& [path, bytes] : files) entries.push_back({path, {bytes.begin(), bytes.end()}, true});
  std::vector<std::uint8_t> out = *write_zip(entries);
  scramble_package_bytes(out, package_scramble_offset());
  return out;
}

inline void write_package_file(const std::filesystem::path& to, const std::map<std::string, std::string>& files) {
  std::vector<std::uint8_t> bytes = package_file_of(files);
  std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<std::streamsize>(bytes.size()));
}

// The files as a theme folder, for `kestrava pack`.
inline void write_theme_folder(const std::filesystem::path& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [path, bytes] : files) {
    std::filesystem::create_directories((folder / path).parent_path());
    std::ofstream(folder / path, std::ios::binary) << bytes;
  }
}

}  // namespace kestrava::archive::testing
