#pragma once
// `kestrava render`: its options and the checks of its inputs before anything runs, so that a bad
// photo, song or package is named with what is wrong instead of failing half-way.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/video_size.h"

namespace kestrava::app {

// A bad option or input; what() is the message for the user (names the file and what is wrong).
struct RenderInputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct RenderOptions {
  std::string package;
  std::vector<std::string> photos;
  std::optional<std::string> song;
  std::optional<double> song_start;  // seconds into the song where the video's sound starts
  bool song_no_loop = false;         // a song shorter than the video ends in silence
  std::vector<std::string> names;
  std::optional<int> day;    // 1..31
  std::optional<int> month;  // 1..12
  std::optional<std::string> watermark;
  bool no_watermark = false;
  std::optional<std::string> template_name;
  std::optional<std::string> output;
  bool overwrite = false;  // -y: an existing video at the output is replaced; else it is kept
  int threads = 0;  // 0: the machine's cores
  std::optional<VideoSize> size;     // none: 720 x 1280
  std::optional<int> bit_rate;       // bits per second; none: scaled with the size
  bool quiet = false;
  bool strict = false;  // what would be a note on the user's material ends the render instead
  bool timings = false;
  bool print_job = false;
  int progress_fd = -1;  // progress and notes as JSON lines on this open descriptor  // prints the job these options describe instead of rendering
};

extern const char* const kRenderUsage;

// Throws RenderInputError for unknown options, missing values and values out of range.
RenderOptions parse_render_options(const std::vector<std::string>& args);
// A time into a song: seconds ("75", "1.5") or minutes and seconds ("1:15", "0:07.5"), at most an
// hour. Throws RenderInputError naming `option` and the text.
double parse_song_time(const std::string& option, const std::string& text);
// "1:05.0" for 65 seconds: how messages show a time into a song.
std::string song_time_text(double seconds);

// What the package holds, as far as the render needs it.
struct PackageFacts {
  std::vector<std::string> templates;      // names
  std::vector<std::string> audio_paths;    // entries of kind audio_clip, largest first
};

// Each throws RenderInputError naming the file and what is wrong.
PackageFacts check_package(const std::string& path);
std::string choose_template(const PackageFacts& facts, const std::optional<std::string>& wanted,
                            const std::string& package);
void check_photo(const std::string& path);
struct SongFacts {
  double decoded_seconds = 0;  // what decodes, read to the end (at most an hour)
  double claimed_seconds = 0;  // what the file says it lasts
};
SongFacts check_song(const std::string& path);
// One of the render's input files, as the user is told of it ("photo", "a.jpg").
struct InputFile {
  std::string what, path;
};
// The folder and file name the video will have: the folder must exist and be writable, and what
// is there already must be a regular file (the video replaces it) that is none of `inputs`, links
// followed.
void check_output(const std::string& path, const std::vector<InputFile>& inputs);
// The output's name once check_output passed: a video extension (.mp4 or .mov), and nothing there
// unless `overwrite`.
void check_output_name(const std::string& path, bool overwrite);

// Writes the package's entry `entry` to `to` (the theme's own song for the host's song answer).
void extract_package_entry(const std::string& package, const std::string& entry, const std::string& to);

}  // namespace kestrava::app
