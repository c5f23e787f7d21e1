/*
 * Turns the words of a render command line, and of a job file it names, into RenderOptions, and
 * checks the files a render reads and writes. parse_words only collects text and notes which
 * options were given; over_job lays the command line over a job; parse_render_options then
 * converts the merged words, so ranges and conflicts are judged once, on the result. The check
 * functions take plain paths and do not depend on the parsing, but choose_template needs the facts
 * that check_package returns. Refused values and files end in a RenderInputError.
 */
#include "app/render_inputs.h"
#include "app/render_size.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/cli.h"
#include "app/job_file.h"
#include "common/utf8_check.h"
#include "engine/archive/package_inspector.h"
#include "engine/archive/package_reader.h"
#include "engine/audio/audio_decoder.h"
#include "engine/files/regular_file.h"
#include "engine/image/image_loader.h"
#include "platform/package_scramble.h"

namespace kestrava::app {

namespace fs = std::filesystem;

// The ranges told here are written by hand: a limit changed in parse_render_options, such as 1 to
// 31 for --day or 3 and above for --progress-fd, has to be changed here too.
const char* const kRenderUsage =
    "usage: kestrava render THEME.pkg|JOB.json [PHOTO ...] [--song FILE] [--song-start TIME] [--song-no-loop]\n"
    "                       [--name TEXT]... [--day D] [--month M]\n"
    "                       [--watermark NAME | --no-watermark] [--template NAME] [-o OUT.mp4]\n"
    "                       [--size WxH] [--bitrate RATE] [-y | -n] [--threads N] [--quiet] [--strict]\n"
    "                       [--timings] [--verbose]\n"
    "\n"
    "Makes a video of a theme filled with your photos, song and names: an MP4 of 720 x 1280 (or\n"
    "--size) at 30 frames per second with the song, ready to share. It runs the whole way a phone\n"
    "does (the theme, the photo, song and text answers, the watermark dialog, the rendering scene),\n"
    "as fast as the machine allows, and prints the path of the finished video.\n"
    "\n"
    "  THEME.pkg          a theme package (kestrava pack makes one from a folder)\n"
    "  JOB.json           a job file: the same choices as JSON, paths relative to it\n"
    "                     (docs/making-videos.md); options given here replace the job's\n"
    "  PHOTO ...          photos in the order they should appear (JPEG, PNG or WebP)\n"
    "  --song FILE        the song (MP3, M4A/AAC, OGG, WAV, FLAC); without it the theme's own song\n"
    "  --song-start TIME  where in the song the video starts: seconds (75, 12.5) or m:ss (1:15)\n"
    "  --song-no-loop     a song shorter than the video plays once, then silence (default: it starts\n"
    "                     over from --song-start, crossfaded at the seam)\n"
    "  --name TEXT        a name line; repeat for the second, third ... line (any script). Each\n"
    "                     theme has its own number of lines (the sample card one, the sample\n"
    "                     slideshow and text two); a line without a name shows nothing\n"
    "  --day D            the day shown, 1 to 31 (default: today)\n"
    "  --month M          the month shown, 1 to 12 or its English name (default: this month)\n"
    "  --watermark NAME   adds a watermark with this name (default: no watermark)\n"
    "  --no-watermark     no watermark (the default; kept for scripts that say so)\n"
    "  --template NAME    the template in the package (default: its only one)\n"
    "  -o, --output OUT.mp4  where the video goes, named .mp4 or .mov (default:\n"
    "                     Kestrava_<date and time>.mp4 here)\n"
    "  -y, --overwrite    replace a video already at the output (only a regular file, never one of\n"
    "                     the inputs); without it an existing output is kept and the render refused\n"
    "  -n, --no-overwrite never replace an existing output (the default, for scripts that say so)\n"
    "  --size WxH         the video's size in pixels, such as 1080x1920 (default 720x1280): even sides\n"
    "                     from 720x1280 to 2160x3840. The theme is drawn at that size, its layout\n"
    "                     the same; texts, particles and glows are drawn sharp, not scaled up\n"
    "  --bitrate RATE     the video's bit rate in bits per second: 8000000, 8000k or 8M (default:\n"
    "                     5.9M at 720x1280, growing with the number of pixels)\n"
    "  --threads N        cores to use (default: every core): encoding takes them all, drawing a\n"
    "                     quarter of them\n"
    "  -q, --quiet        nothing on standard error but errors\n"
    "  --strict           each note on your material below is an error instead (exit status 2,\n"
    "                     nothing written)\n"
    "  --timings          at the end, where the time went per recorded frame (standard error)\n"
    "  --print-job        prints the job these options describe (JSON) instead of rendering\n"
    "  --progress-fd FD   for programs driving the render: progress ({\"frames\":..,\"total\":..,\n"
    "                     \"seconds\":..}) and each note ({\"note\":..}) as JSON lines on the open\n"
    "                     descriptor FD (3 or above)\n"
    "  --verbose          FFmpeg's own log lines on standard error as well\n"
    "\n"
    "While it records, standard error shows the percentage, frames, frames per second and time left\n"
    "(plain lines when it is not a terminal). Nothing is written at the output path unless the video\n"
    "is complete. Exit status: 0 the video is made, 1 it failed, 2 a bad option or input (nothing\n"
    "written), 130 interrupted (Ctrl-C, kill, the terminal closed).\n"
    "\n"
    "It says on standard error, one line each, what it did with your material: photos the theme\n"
    "does not show, names it has no line for, characters no installed font has, a text too long\n"
    "for its place (shown shortened) and a song shorter than the video.\n"
    "\n"
    "The song's sound fades out over the video's last 1.5 s, and ends with its last frame.\n"
    "\n"
    "example:\n"
    "  kestrava render Card.pkg beach.jpg us.png dog.webp --song summer.mp3 \\\n"
    "      --name \"Asha & Ravi\" --day 5 --month June --watermark \"The Rao Family\" -o card.mp4\n"
    "  kestrava render Slideshow.pkg a.jpg b.jpg c.jpg --song long-song.mp3 --song-start 1:05 -o show.mp4\n"
    "  kestrava render card-job.json --name Ravi -o ravi.mp4";

namespace {

// Being [[noreturn]], it lets functions such as parse_int and parse_month end on a call to it
// without returning a value.
[[noreturn]] void bad(const std::string& message) { throw RenderInputError(message); }

int parse_int(const std::string& option, const std::string& text, int lo, int hi) {
  if (const auto v = cli::whole_number_in(text, lo, hi)) return *v;
  bad(cli::not_a_whole_number(option, text, lo, hi));
}

// Names are tried before numbers, in lower case, and a prefix of three letters or more is enough:
// "JUNE" and "jun" give 6, "ju" is refused. The first three letters differ for all twelve months,
// so a prefix matches one at most.
int parse_month(const std::string& text) {
  static const char* names[] = {"january", "february", "march",     "april",   "may",      "june",
                                "july",    "august",   "september", "october", "november", "december"};
  std::string lower;
  // std::tolower is undefined for a negative char, hence the cast to unsigned char first.
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int i = 0; i < 12; ++i)
    if (lower == names[i] || (lower.size() >= 3 && std::string_view(names[i]).starts_with(lower))) return i + 1;
  if (const auto v = cli::whole_number_in(text, 1, 12)) return *v;
  bad("--month: \"" + text + "\" is neither a month's English name (June, jun) nor a whole number from 1 to 12");
}

// Names and the paths the theme description carries travel as JSON text, which is UTF-8: a value
// that is not is refused here, naming where, instead of failing half-way.
void need_utf8(const std::string& what, const std::string& text) {
  const auto bad_at = first_bad_utf8_byte(text);
  if (!bad_at) return;
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[*bad_at]));
  // The offset counts from 0 and the message from 1: a bad first byte is reported as byte 1.
  bad(what + " is not UTF-8 text (from byte " + std::to_string(*bad_at + 1) + " of " + std::to_string(text.size()) +
      ", " + byte + ")");
}

std::string problem_text(const std::string& what, const std::string& path, const files::FileProblem& p) {
  return what + " " + path + ": " + files::problem_words(p, "is too large");
}

}  // namespace

namespace {

// What the command line says, word for word, before any value is checked.
struct RenderWords {
  // positional holds the package or the job file first, then the photos.
  std::vector<std::string> positional, names;
  std::string song, song_start, day, month, watermark, template_name, output, threads, progress_fd, size, bit_rate;
  bool song_no_loop = false, no_watermark = false, quiet = false, strict = false, timings = false;
  bool overwrite = false, never_overwrite = false, print_job = false;
};

// The options write straight into w, so w must stay alive and in place for as long as the returned
// parser is used.
std::unique_ptr<CLI::App> render_parser(RenderWords& w) {
  auto app = cli::new_parser("render", &w.positional);
  app->add_option("--song", w.song);
  app->add_option("--song-start", w.song_start);
  app->add_flag("--song-no-loop", w.song_no_loop);
  cli::add_list(*app, "--name", w.names);
  app->add_option("--day", w.day);
  app->add_option("--month", w.month);
  app->add_option("--watermark", w.watermark);
  app->add_flag("--no-watermark", w.no_watermark);
  app->add_option("--template", w.template_name);
  app->add_option("-o,--output", w.output);
  app->add_flag("-y,--overwrite", w.overwrite);
  app->add_flag("-n,--no-overwrite", w.never_overwrite);
  app->add_option("--size", w.size);
  app->add_option("--bitrate", w.bit_rate);
  app->add_option("--threads", w.threads);
  app->add_flag("-q,--quiet", w.quiet);
  app->add_flag("--strict", w.strict);
  app->add_flag("--timings", w.timings);
  app->add_flag("--print-job", w.print_job);
  app->add_option("--progress-fd", w.progress_fd);
  return app;
}

std::unique_ptr<CLI::App> render_parser_for_listing() {
  // The parser outlives this call and keeps references to the words, so they have to be static.
  static RenderWords unused;
  return render_parser(unused);
}
// The value itself carries nothing: initialising it is what registers the parser at program start.
const bool render_parser_registered = cli::register_parser("render", render_parser_for_listing);

}  // namespace

namespace {

// The words of one command line, and which options it gave.
struct GivenWords {
  RenderWords w;
  // Tells an option given as empty text from one not given, since both leave an empty string in w.
  // The names carry their dashes, and -o is kept as "--output".
  std::set<std::string> given;  // long names
};

GivenWords parse_words(const std::vector<std::string>& args) {
  GivenWords g;
  auto app = render_parser(g.w);
  try {
    cli::parse(*app, args);
  } catch (const cli::UsageError& e) {
    // The parser's own error type ends here, so callers of the parsing need not know it.
    bad(e.what());
  }
  // Positionals are left out, and an option is recorded under its first long name, the spelling
  // that over_job and parse_render_options look up.
  for (const CLI::Option* opt : app->get_options())
    if (opt->nonpositional() && opt->count() > 0 && !opt->get_lnames().empty()) g.given.insert("--" + opt->get_lnames().front());
  return g;
}

// A job's choices with the command line's on top: each option the command line gives replaces the
// job's (photos and names as a whole), flags add up.
GivenWords over_job(const GivenWords& job, const GivenWords& line) {
  GivenWords m = job;
  auto take = [&](const char* name, auto member) {
    // `member` is a pointer to a member, so the same lambda copies a string or the whole list of
    // names. Recording the name matters as much as the copy: parse_render_options reads a value
    // such as --song only when its name is in `given`.
    if (line.given.count(name)) m.w.*member = line.w.*member, m.given.insert(name);
  };
  take("--song", &RenderWords::song);
  take("--song-start", &RenderWords::song_start);
  take("--name", &RenderWords::names);
  take("--day", &RenderWords::day);
  take("--month", &RenderWords::month);
  take("--watermark", &RenderWords::watermark);
  take("--template", &RenderWords::template_name);
  take("--output", &RenderWords::output);
  take("--size", &RenderWords::size);
  take("--bitrate", &RenderWords::bit_rate);
  take("--threads", &RenderWords::threads);
  take("--progress-fd", &RenderWords::progress_fd);
  // A flag's bool is enough, so `given` is not updated for it. A flag the job sets cannot be
  // switched off from the command line: with -y from a job and -n on the line both stay true, and
  // parse_render_options refuses the pair.
  for (bool RenderWords::*flag : {&RenderWords::song_no_loop, &RenderWords::no_watermark, &RenderWords::quiet, &RenderWords::strict,
                                  &RenderWords::timings, &RenderWords::overwrite, &RenderWords::never_overwrite, &RenderWords::print_job})
    m.w.*flag = m.w.*flag || line.w.*flag;
  // The photos after the job file replace the job's.
  if (line.w.positional.size() > 1) {
    // Element 0 is the package in the job's list but the job file in the command line's, so the
    // one stays and the other is skipped: {Card.pkg, a.jpg, b.jpg} with {card.json, c.jpg} gives
    // {Card.pkg, c.jpg}.
    m.w.positional.resize(1);
    m.w.positional.insert(m.w.positional.end(), line.w.positional.begin() + 1, line.w.positional.end());
  }
  // Taking the name out of `given` is enough, since parse_render_options then does not read the
  // text. If the command line itself gives both options, the entry stays and the pair is refused
  // there.
  if (job.given.count("--watermark") && line.w.no_watermark && !line.given.count("--watermark")) {
    m.given.erase("--watermark");  // --no-watermark on the command line drops the job's watermark
  }
  return m;
}

}  // namespace

RenderOptions parse_render_options(const std::vector<std::string>& args) {
  GivenWords g = parse_words(args);
  // The command line is parsed first because its first positional decides whether there is a job.
  // The job's words go through the same parser, and the job's own first positional is taken as the
  // package, not opened as another job.
  if (!g.w.positional.empty() && is_job_file_name(g.w.positional.front()))
    g = over_job(parse_words(read_job_file(g.w.positional.front())), g);
  const RenderWords& w = g.w;
  auto given = [&](const char* name) { return g.given.count(name) > 0; };
  RenderOptions o;
  if (!w.positional.empty()) {
    o.package = w.positional.front();
    o.photos.assign(w.positional.begin() + 1, w.positional.end());
  }
  if (given("--song")) o.song = w.song;
  if (given("--song-start")) o.song_start = parse_song_time("--song-start", w.song_start);
  o.song_no_loop = w.song_no_loop;
  // Names need no `given` test: an absent --name leaves the list empty.
  o.names = w.names;
  if (given("--day")) o.day = parse_int("--day", w.day, 1, 31);
  if (given("--month")) o.month = parse_month(w.month);
  if (given("--watermark")) {
    o.watermark = w.watermark;
    if (o.watermark->empty()) bad("--watermark: the name is empty (use --no-watermark for none)");
  }
  o.no_watermark = w.no_watermark;
  if (given("--template")) o.template_name = w.template_name;
  if (given("--output")) {
    o.output = w.output;
    if (o.output->empty()) bad("-o: the file name is empty");
  }
  if (given("--size")) o.size = parse_render_size("--size", w.size);
  if (given("--bitrate")) o.bit_rate = parse_bit_rate("--bitrate", w.bit_rate);
  if (given("--threads")) o.threads = parse_int("--threads", w.threads, 1, 256);
  o.quiet = w.quiet;
  o.strict = w.strict;
  o.timings = w.timings;
  o.print_job = w.print_job;
  // Descriptors 0 to 2 are standard input, output and error, so the range starts at 3.
  if (given("--progress-fd")) o.progress_fd = parse_int("--progress-fd", w.progress_fd, 3, 65535);
  if (w.overwrite && w.never_overwrite) bad("-y and -n cannot be used together");
  o.overwrite = w.overwrite;
  // Tested after the values above, so a bad option is reported before a missing package.
  if (o.package.empty()) bad("no theme package given");
  if (o.watermark && o.no_watermark) bad("--watermark and --no-watermark cannot be used together");
  for (const std::string& n : o.names) {
    // NUL is valid UTF-8, so it needs a test of its own beside need_utf8.
    if (n.find('\0') != std::string::npos) bad("--name: a name holds a NUL character");
    need_utf8("--name: the name", n);
  }
  if (o.watermark) need_utf8("--watermark: the name", *o.watermark);
  // The description holds the full paths, so the current folder's name counts too.
  const auto full_path = [](const std::string& path) {
    // With an error code fs::absolute reports a failure instead of throwing; the path is then
    // checked as it was given.
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return ec ? path : full.string();
  };
  need_utf8("theme package: its full path", full_path(o.package));
  if (o.song) need_utf8("--song: the full path of the song", full_path(*o.song));
  return o;
}

// Takes plain seconds or minutes and seconds: "12.5" gives 12.5, "1:15" gives 1 * 60 + 15 = 75.
// Exactly one hour, "60:00" or "3600", is still accepted.
double parse_song_time(const std::string& option, const std::string& text) {
  auto refuse = [&]() -> double {
    bad(option + ": \"" + text + "\" is not a time into the song (seconds such as 75 or 12.5, or m:ss such as 1:15)");
  };
  // Plain digits with at most one decimal point: no signs, exponents, "inf" or "nan".
  auto number = [&](std::string_view part, double& out) {
    if (part.empty() || part.size() > 12 || part.find_first_not_of("0123456789.") != std::string_view::npos ||
        std::count(part.begin(), part.end(), '.') > 1 || part == ".")
      return false;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    // The end is compared as well, so a text that from_chars reads only in part is refused.
    return ec == std::errc() && end == part.data() + part.size();
  };
  const std::size_t colon = text.find(':');
  double seconds = 0;
  if (colon == std::string::npos) {
    if (!number(text, seconds)) refuse();
  } else {
    double minutes = 0;
    const std::string_view m = std::string_view(text).substr(0, colon), s = std::string_view(text).substr(colon + 1);
    // Minutes must be whole, and seconds need at least two characters and a value below 60, so
    // "1.5:00", "1:5" and "1:60" are refused. A second colon, as in "1:02:03", lands in the
    // seconds part, where number() finds a character it does not allow.
    if (m.find('.') != std::string_view::npos || !number(m, minutes) || s.size() < 2 || !number(s, seconds) ||
        seconds >= 60)
      refuse();
    seconds += minutes * 60;
  }
  if (seconds > 3600) bad(option + ": \"" + text + "\" is past an hour, the longest song a video takes");
  return seconds;
}

std::string song_time_text(double seconds) {
  // Rounding to tenths comes before the split into minutes: 59.96 becomes 60.0 and prints as
  // "1:00.0", where splitting first would give "0:60.0". The clamp keeps the minutes at 6000 or
  // less, which fits the int and the buffer.
  const double s = std::round(std::clamp(seconds, 0.0, 360000.0) * 10) / 10;
  const int minutes = static_cast<int>(s / 60);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%04.1f", minutes, s - minutes * 60.0);
  return buf;
}

// Reads the whole package into memory, with max_total_bytes as the limit. The facts it returns
// hold at least one template, which choose_template relies on.
PackageFacts check_package(const std::string& path) {
  auto bytes = files::read_regular_file(path, archive::ArchiveLimits{}.max_total_bytes);
  if (!bytes) bad(problem_text("theme package", path, bytes.problem));
  archive::Inspection in = archive::inspect_package(*bytes.value, package_scramble_offset());
  if (!in.usable) bad("theme package " + path + ": is not a theme package (" + in.problem + ")");
  PackageFacts facts;
  std::vector<std::pair<std::uint64_t, std::string>> audio;
  for (const archive::InspectedAsset& a : in.assets) {
    // A template without a name goes by its path, so --template can still choose it.
    if (a.kind == "template") facts.templates.push_back(a.name.empty() ? a.path : a.name);
    if (a.kind == "audio_clip") audio.push_back({a.size, a.path});
  }
  // Largest clip first; the stable sort leaves clips of equal size in the order the inspection
  // lists them, so sizes 10, 50, 10 come out as 50 and then the two 10s as they were.
  std::stable_sort(audio.begin(), audio.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  for (auto& [_, p] : audio) facts.audio_paths.push_back(p);
  if (facts.templates.empty()) bad("theme package " + path + ": holds no template");
  return facts;
}

// The wanted name must match in full, case included. Without one, a single template is taken and
// several are refused with the list of names. facts.templates must not be empty, since front() on
// an empty vector is undefined.
std::string choose_template(const PackageFacts& facts, const std::optional<std::string>& wanted,
                            const std::string& package) {
  std::string list;
  for (const std::string& t : facts.templates) list += (list.empty() ? "" : ", ") + t;
  if (wanted) {
    if (std::find(facts.templates.begin(), facts.templates.end(), *wanted) == facts.templates.end())
      bad("--template: theme package " + package + " has no template \"" + *wanted + "\" (it has: " + list + ")");
    return *wanted;
  }
  if (facts.templates.size() > 1)
    bad("theme package " + package + " holds several templates (" + list + "): choose one with --template");
  return facts.templates.front();
}

void check_photo(const std::string& path) {
  // The photo list joins paths with "?": a path holding one would split in two.
  if (path.find('?') != std::string::npos) bad("photo " + path + ": a photo's path cannot contain \"?\"");
  // Opening comes first so that a file problem is told in its own words, apart from a picture that
  // does not decode.
  auto file = files::open_regular_file(path);
  if (!file) bad(problem_text("photo", path, file.problem));
  image::LoadResult r = image::load_image_file(path, 64);
  if (!r) bad("photo " + path + ": cannot be read as a photo (" + r.error + ")");
}

// Measures the song by decoding it and returns that length first, then the length the decoder
// states, so a caller can compare the two.
SongFacts check_song(const std::string& path) {
  auto file = files::open_regular_file(path);
  if (!file) bad(problem_text("song", path, file.problem));
  try {
    // A low rate is enough to learn how much of it decodes.
    const audio::OutputFormat format{8000, 1};
    audio::AudioDecoder decoder(audio::AudioOrigin::file(path), format);
    std::vector<float> block(8000);
    std::int64_t frames = 0;
    // Counts about an hour at most: 3600 * 8000 = 28,800,000 frames. The limit is tested before
    // the read, so nothing more is decoded once it is reached. With one channel a frame is one
    // sample, so a full block is one second.
    for (std::size_t n; frames < 3600 * 8000 && (n = decoder.read(block.data(), block.size())) > 0;)
      frames += static_cast<std::int64_t>(n);
    if (frames == 0) bad("song " + path + ": holds no sound");
    // For example, 240,000 frames at 8000 per second are 30.0 seconds.
    return {static_cast<double>(frames) / format.rate, decoder.info().length_seconds};
  } catch (const audio::AudioError& e) {
    bad("song " + path + ": cannot be decoded (" + e.what() + ")");
  }
}

// Looks at the name, the folder and what stands at the path now, and writes nothing. Whether an
// existing regular file may be replaced is left to check_output_name.
void check_output(const std::string& path, const std::vector<InputFile>& inputs) {
  fs::path p(path);
  // A path such as "videos/" ends in a separator, so it has no file name part and stops here.
  if (!p.has_filename() || p.filename() == "." || p.filename() == "..") bad("-o " + path + ": names no file");
  std::error_code ec;
  if (fs::is_directory(p, ec)) bad("-o " + path + ": is a folder; give a file name such as " + (p / "video.mp4").string());
  // The parent of a bare "card.mp4" is empty, which stands for the current folder.
  fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  if (!fs::is_directory(folder, ec)) bad("-o " + path + ": the folder " + folder.string() + " does not exist");
  // Creating an entry in a folder takes both write and search permission on it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    bad("-o " + path + ": the folder " + folder.string() + " is not writable (" + std::strerror(errno) + ")");
  struct stat there {};
  if (::stat(p.c_str(), &there) != 0) return;  // nothing there, or a link to nothing: the link is replaced
  // stat followed any link, so the type tested here is that of the link's target.
  if (!S_ISREG(there.st_mode)) {
    const char* kind = S_ISFIFO(there.st_mode)  ? "a named pipe"
                       : S_ISCHR(there.st_mode) ? "a character device"
                       : S_ISBLK(there.st_mode) ? "a block device"
                       : S_ISSOCK(there.st_mode) ? "a socket"
                                                 : "not a regular file";
    bad("-o " + path + ": is " + kind + "; the video replaces only a regular file");
  }
  for (const InputFile& in : inputs) {
    struct stat st {};
    // Device and inode together identify a file, so an input is recognised through a hard link, a
    // symbolic link or another spelling of its path. An input that cannot be examined is passed
    // over.
    if (::stat(in.path.c_str(), &st) == 0 && st.st_dev == there.st_dev && st.st_ino == there.st_ino)
      bad("-o " + path + ": is the same file as " + in.what + " " + in.path + "; the video would replace it");
  }
}

void check_output_name(const std::string& path, bool overwrite) {
  // "Card.MP4" passes, since case is ignored below, but a file named just ".mp4" does not: a
  // leading dot starts no extension.
  std::string extension = fs::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".mp4" && extension != ".mov")
    bad("-o " + path + ": the video is an MP4 (H.264 and AAC); name it .mp4 or .mov" +
        (extension.empty() ? std::string() : ", not " + fs::path(path).extension().string()));
  struct stat there {};
  // lstat looks at the link itself, so a link to nothing counts as existing here and needs -y,
  // while check_output treats it as an empty place.
  if (!overwrite && ::lstat(path.c_str(), &there) == 0)
    bad("-o " + path + ": exists and is kept (-y replaces it)");
}

// Reads the package anew and descrambles the bytes in place before handing them to
// open_theme_package. A file already at `to` is overwritten.
void extract_package_entry(const std::string& package, const std::string& entry, const std::string& to) {
  auto bytes = files::read_regular_file(package, archive::ArchiveLimits{}.max_total_bytes);
  if (!bytes) bad(problem_text("theme package", package, bytes.problem));
  descramble_package_bytes(*bytes.value, package_scramble_offset());
  auto opened = archive::open_theme_package(std::move(*bytes.value));
  if (!opened) bad("theme package " + package + ": " + opened.error());
  std::vector<std::uint8_t> data = (*opened)->read_entry(entry);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // close() writes out what is still buffered, so the test comes after it; a failed open or write
  // shows there too, because the stream keeps its error state.
  out.close();
  if (!out) bad("cannot write the theme's song to " + to);
}

}  // namespace kestrava::app
