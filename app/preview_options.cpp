/*
 * Turns the words after `kestrava preview` into a PreviewOptions and holds the command's help
 * text. The parser first fills a PreviewWords with plain text; parse_preview_options() then
 * converts and checks it piece by piece, options before the theme and its photos. The first
 * problem found ends the parse through bad(), as an exception whose text run_preview() prints. The
 * same parser is also registered at start-up, bound to storage of its own, for the listing.
 */
#include "app/preview_options.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "app/cli.h"
#include "engine/scene/device_clock.h"

namespace kestrava::app {

const char* const kPreviewSummary = "play a theme live in a window, with its song, reloading on save";
const char* const kPreviewUsage =
    "usage: kestrava preview THEME_DIR_OR.pkg [PHOTO ...] [--song FILE] [--name TEXT]... [--scale F]\n"
    "                        [--fixed-step] [--stop-at N] [--now TIME] [--snapshots DIR]\n"
    "                        [--videos DIR]\n"
    "\n"
    "Opens a window showing the preview scene at 720 x 1280 with the theme playing at its real speed and\n"
    "its song on the sound device. A theme folder is packed in memory with every check `kestrava pack`\n"
    "makes, and watched: when a file in it changes, it is packed again and the theme reloads within a\n"
    "second, keeping the photos, the song and the names. While the folder does not pack, its errors\n"
    "show in the window and on standard error, and the last theme that packed keeps playing. The\n"
    "package's first template is played. Without a display it says so and ends with status 1.\n"
    "\n"
    "  PHOTO ...         photos for the theme's slots, in order (JPEG, PNG, WebP)\n"
    "  --song FILE       the song to play (MP3, AAC/M4A, OGG, WAV, FLAC); default: a theme folder's\n"
    "                    first audio clip; a package alone plays the song its theme loop holds\n"
    "  --name TEXT       a name line; give it again for the next line\n"
    "  --scale F         window pixels per frame pixel, 0.1 to 4 (default: as large as fits the screen,\n"
    "                    at most 1)\n"
    "  --fixed-step      every frame advances exactly 1/30 s, as exports and `kestrava host` do, and no\n"
    "                    sound plays: the frames are the same on every run\n"
    "  --stop-at N       stop the clock after frame N and keep showing it (with --fixed-step, the frame\n"
    "                    a `kestrava host` run shows after the same N frames)\n"
    "  --now TIME        the device's date and time at the start, like 2022-03-05T14:07:09.042\n"
    "                    (default: the machine's clock; the day and month texts follow it)\n"
    "  --snapshots DIR   where S writes its pictures (default: the current folder)\n"
    "  --videos DIR      where E puts its videos, Kestrava_<date and time>.mp4 (default: the current\n"
    "                    folder; made when missing)\n"
    "\n"
    "keys:\n"
    "  space   pause or resume (the song and the animation)\n"
    "  R       replay the theme from its start\n"
    "  E       export the theme to MP4 through the rendering scene, with the progress on screen; the\n"
    "          export runs at the fixed step as fast as the machine allows, then the theme plays again\n"
    "  B       show or hide the beat overlay: the audio level, the threshold of one synchronizer and\n"
    "          the beats it raises; N picks the next synchronizer\n"
    "  S       write the frame as a PNG snapshot (kestrava-preview-1.png, -2, ...)\n"
    "  Esc     quit (status 0); closing the window does the same\n"
    "  A mouse click on the preview's buttons presses them as a tap would.\n"
    "\n"
    "The window's title shows the theme's name and the frames per second the machine holds; when it\n"
    "cannot hold 30, the title says so (the picture then lags, the song does not slow down).\n"
    "\n"
    "example:\n"
    "  kestrava preview themes/card photos/a.jpg photos/b.jpg photos/c.jpg --song song.mp3 \\\n"
    "      --name \"Asha & Ravi\" --scale 0.5\n";

namespace {

// Marked noreturn so that callers can use it as a plain statement and the code after it may rely
// on the check having passed.
[[noreturn]] void bad(const std::string& message) { throw std::invalid_argument(message); }

// Reads the whole text as one number or refuses it. from_chars ignores the locale and accepts
// neither leading spaces nor a "+".
template <class T>
T number(const std::string& option, const std::string& text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end is compared as well because from_chars stops quietly at the first character that does
  // not fit: "30x" would read as 30, and "1.5" as 1 for a whole number. A value too large for T is
  // refused through ec.
  if (ec != std::errc() || end != text.data() + text.size()) bad(option + ": \"" + text + "\" is not a number");
  return value;
}

// Photo and song files are checked here so that a typo is named at once, not as a blank slot later.
std::string existing_file(const std::string& what, const std::string& path) {
  namespace fs = std::filesystem;
  // With an error code these checks return false where they would otherwise throw, so a path that
  // cannot be examined is refused with the same messages.
  std::error_code ec;
  if (!fs::exists(path, ec)) bad(what + " \"" + path + "\" does not exist");
  if (!fs::is_regular_file(path, ec)) bad(what + " \"" + path + "\" is not a file");
  // An absolute path no longer depends on the current folder: in /home/u, "photos/../a.jpg"
  // becomes "/home/u/a.jpg".
  return fs::absolute(path).lexically_normal().string();
}

}  // namespace

namespace {

// Numbers and the date stay text here, so that the checks can quote exactly what was typed. The
// parser refers to these members, so they must outlive it.
struct PreviewWords {
  std::vector<std::string> positional, names;
  std::string song, scale, stop_at, now, snapshots, videos;
  bool fixed_step = false;
};

std::unique_ptr<CLI::App> preview_parser(PreviewWords& w) {
  auto app = cli::new_parser("preview", &w.positional);
  app->add_option("--song", w.song);
  cli::add_list(*app, "--name", w.names);
  app->add_option("--scale", w.scale);
  app->add_flag("--fixed-step", w.fixed_step);
  app->add_option("--stop-at", w.stop_at);
  app->add_option("--now", w.now);
  app->add_option("--snapshots", w.snapshots);
  app->add_option("--videos", w.videos);
  return app;
}

// The words are static because the returned parser keeps referring to them after this function has
// ended.
std::unique_ptr<CLI::App> preview_parser_for_listing() {
  static PreviewWords unused;
  return preview_parser(unused);
}
// Initialising this variable is what makes the registration happen, before any command line is
// read.
const bool preview_parser_registered = cli::register_parser("preview", preview_parser_for_listing);

}  // namespace

PreviewOptions parse_preview_options(const std::vector<std::string>& args) {
  PreviewWords w;
  auto app = preview_parser(w);
  try {
    cli::parse(*app, args);
  } catch (const cli::UsageError& e) {
    // Passed on as std::invalid_argument, so the caller has one exception type to catch for bad
    // syntax and bad values alike.
    bad(e.what());
  }
  // Tells an option given with empty text from one left out: `--videos ""` is refused below, while
  // leaving it out keeps the default in PreviewOptions.
  auto given = [&](const char* name) { return app->count(name) > 0; };
  PreviewOptions o;
  if (given("--song")) o.song = existing_file("the song", w.song);
  o.names = w.names;
  if (given("--scale")) {
    o.scale = number<double>("--scale", w.scale);
    // Written as "not within the range" so that NaN is refused too: from_chars reads "nan" as a
    // number, and a test for below 0.1 or above 4 would let it through.
    if (!(o.scale >= 0.1 && o.scale <= 4)) bad("--scale: must be from 0.1 to 4, got " + w.scale);
  }
  o.fixed_step = w.fixed_step;
  if (given("--stop-at")) {
    o.stop_at = number<std::int64_t>("--stop-at", w.stop_at);
    // The number is signed, so "-5" parses and has to be refused here along with 0; the first
    // frame is 1.
    if (*o.stop_at < 1) bad("--stop-at: must be a frame number from 1, got " + w.stop_at);
  }
  if (given("--now")) {
    LocalDateTime t;
    // The parsed value serves only as a check. The text itself is kept, and run() hands it to the
    // session.
    if (!engine::parse_date_time(w.now, t)) bad("--now: \"" + w.now + "\" is not a date and time like 2022-03-05T14:07:09.042");
    o.now = w.now;
  }
  if (given("--snapshots")) {
    o.snapshots = w.snapshots;
    if (o.snapshots.empty()) bad("--snapshots: the folder name is empty");
  }
  if (given("--videos")) {
    o.videos = w.videos;
    if (o.videos.empty()) bad("--videos: the folder name is empty");
  }
  const std::vector<std::string>& positional = w.positional;
  // Checked last, so a wrong option is reported before a missing theme.
  if (positional.empty()) bad("give a theme folder or package");
  o.theme = positional[0];
  std::error_code ec;
  // Only existence is checked, because the theme may be a folder or a package file.
  if (!std::filesystem::exists(o.theme, ec)) bad("the theme \"" + o.theme + "\" does not exist");
  // The first word is the theme and the rest are photos, kept in the order typed since that is the
  // order of the slots.
  for (std::size_t i = 1; i < positional.size(); ++i) {
    // Photo lists reach the core joined by "?", so a path holding one would split in two.
    if (positional[i].find('?') != std::string::npos) bad("the photo \"" + positional[i] + "\" has a \"?\" in its path");
    o.photos.push_back(existing_file("the photo", positional[i]));
  }
  return o;
}

}  // namespace kestrava::app
