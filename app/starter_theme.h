#pragma once
// The smallest working theme of each kind, as `kestrava new-theme` writes it and docs/first-theme.md
// walks through it: manifest, template with its loop component, animators and timeline, end event,
// photo slot, name line, synchronizer, and a picture and song made here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::app {

enum class ThemeKind { card, slideshow, text };

std::optional<ThemeKind> theme_kind_named(const std::string& name);
const char* theme_kind_name(ThemeKind kind);

struct StarterFile {
  std::string path;  // inside the theme folder, '/' between folders
  std::vector<std::uint8_t> bytes;
};

// Empty when `name` can be a theme's template name (it names the template file and every object
// path); otherwise what is wrong with it.
std::string theme_name_problem(const std::string& name);

// Every file of the starter theme `name` of `kind`, in a fixed order; the same bytes every time.
std::vector<StarterFile> starter_theme(ThemeKind kind, const std::string& name);

// The starter's picture (a PNG of `width` x `height`, a soft diagonal gradient with a ring) and song
// (a 16-bit mono WAV of `seconds` with a kick on every beat at `bpm` and a held note between).
std::vector<std::uint8_t> starter_picture_png(int width, int height);
std::vector<std::uint8_t> starter_song_wav(double seconds, double bpm);

}  // namespace kestrava::app
