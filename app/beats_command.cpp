// `kestrava beats`: a song's audio level frame by frame, as an export's sampler reads it, and the
// beats a synchronizer with a given bias raises on it (docs/audio-level.md).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/beat_plot.h"
#include "app/beat_scan.h"
#include "app/beat_score.h"
#include "app/beat_settings.h"
#include "app/cli.h"
#include "app/command.h"
#include "beat/adaptive_level.h"
#include "beat/level_timing.h"
#include "engine/audio/audio_format.h"
#include "engine/audio/level_trace.h"
#include "engine/files/regular_file.h"
#include "engine/host_driver/host_session.h"
#include "engine/raster/png_io.h"

namespace kestrava::app {
namespace {

// Defaults and exit codes are spelled out here as text; the values themselves sit in BeatsOptions,
// Resolved and run_beats, so a change there needs one here too.
const char* const kBeatsUsage =
    "usage: kestrava beats SONG [--multiplier M] [--bias B] [--fps F] [--csv FILE] [--plot FILE.png]\n"
    "                           [--beats-per-minute N] [--time-step S] [--scenes DIR] [--summary-only]\n"
    "                           [--theme T.pkg] [--adaptive] [--kicks FILE] [--from S] [--to S]\n"
    "\n"
    "Plays SONG (MP3, AAC/M4A, Ogg, Opus, WAV, FLAC...) through the mixer exactly as an export does:\n"
    "a fixed step, one frame of samples a frame, the song starting on the first frame. Every frame\n"
    "the audio level is read as the audio level sampler reads it (band 0 of the output spectrum over\n"
    "the audio of the frame its beat shows in, times specturmMultipler, or the adaptive level), and a\n"
    "synchronizer present from the first frame raises a beat whenever the level crosses its bias, up or\n"
    "down (docs/audio-level.md). Prints one line a frame (the frame, its time, the level, BEAT where one\n"
    "is raised), then a summary: beats a minute, the level's range and percentiles; with --kicks, how\n"
    "the beats meet the known kicks; with --beats-per-minute, the bias that comes closest to that many\n"
    "kicks a minute on this song.\n"
    "\n"
    "  --multiplier M        specturmMultipler (default: the theme's sampler with --theme, else the\n"
    "                        preview scene's, read from scene data)\n"
    "  --bias B              the synchronizer's threshold (default: the theme's first synchronizer's\n"
    "                        with --theme, else 10)\n"
    "  --fps F               frames a second (default 30, as exports)\n"
    "  --time-step S         the synchronizer's timeStep, seconds (default: the theme's, else 0.005)\n"
    "  --theme T.pkg         reads the multiplier, adaptiveLevel, bias and timeStep from the theme\n"
    "                        package's template: its own AudioSpectrum and its first synchronizer\n"
    "  --adaptive            the adaptive level (adaptiveLevel on the sampler)\n"
    "  --kicks FILE          known kicks, one time in seconds a line: marked on the plot, and the beats\n"
    "                        scored against them (kicks shown within a frame, beats on no kick, median\n"
    "                        lag from a kick to the first frame that shows it)\n"
    "  --from S, --to S      the plot and the frame lines show only that time range (seconds)\n"
    "  --csv FILE            writes frame,time,level,beat: one row a frame (time in seconds, beat 0 or 1)\n"
    "  --plot FILE.png       draws the level over time, the bias line, rising and falling beats and the\n"
    "                        kicks (or, without --kicks, a grey onset curve of the low bands) (1600 x 600)\n"
    "  --beats-per-minute N  suggests a bias giving about N kicks a minute, each counted once (a kick\n"
    "                        gives two beats: the level rises above the bias, then falls back)\n"
    "  --scenes DIR          scene folder holding scene-list.json (default: the installed scenes)\n"
    "  --summary-only        leaves out the lines of the frames\n"
    "\n"
    "example: kestrava beats song.mp3 --theme slideshow.pkg --kicks song.kicks --plot song.png --from 2 --to 6\n"
    "\n"
    "Exit status: 0 done, 1 the song cannot be read or a file cannot be written, 2 a wrong command line.";

// Checked values, ready for use. An empty optional means the option was not given, which lets
// resolve tell a missing --bias from --bias 0; an empty string means the same for the file
// options.
struct BeatsOptions {
  std::string song;
  std::optional<float> multiplier;
  std::optional<float> bias;
  double fps = 30;
  std::optional<float> time_step;
  std::string csv, plot, scenes, theme, kicks;
  std::optional<double> wanted_rate;
  std::optional<double> from, to;
  bool adaptive = false;
  bool summary_only = false;
};

// A type of its own, not a std::exception, so that run_beats can tell a wrong command line (status
// 2) from a failed run (status 1).
struct UsageError {
  std::string message;
};

// Takes the whole text or nothing: from_chars stops at the x of "30x", leaving ptr short of the
// end, and it reads "inf" and "nan" as numbers, which isfinite turns away. Both limits are allowed
// values. `what` finishes the message, so its wording has to match the limits passed.
double number_of(const std::string& option, const std::string& text, double lowest, double highest,
                 const char* what) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < lowest || v > highest)
    throw UsageError{option + " needs " + what + ", not \"" + text + "\""};
  return v;
}

struct BeatsWords {
  std::vector<std::string> positional;
  std::string multiplier, bias, from, to, theme, kicks, fps, time_step, wanted_rate, csv, plot, scenes;
  bool adaptive = false, summary_only = false;
};

// The parser writes into w when it parses, so w has to outlive the parser returned.
std::unique_ptr<CLI::App> beats_parser(BeatsWords& w) {
  auto app = cli::new_parser("beats", &w.positional);
  for (auto [name, value] : {std::pair{"--multiplier", &w.multiplier}, {"--bias", &w.bias}, {"--from", &w.from},
                             {"--to", &w.to}, {"--theme", &w.theme}, {"--kicks", &w.kicks}, {"--fps", &w.fps},
                             {"--time-step", &w.time_step}, {"--beats-per-minute", &w.wanted_rate}, {"--csv", &w.csv},
                             {"--plot", &w.plot}, {"--scenes", &w.scenes}})
    app->add_option(name, *value);
  app->add_flag("--adaptive", w.adaptive);
  app->add_flag("--summary-only", w.summary_only);
  return app;
}

// The static words give the options something to bind to after this function has returned.
std::unique_ptr<CLI::App> beats_parser_for_listing() {
  static BeatsWords unused;
  return beats_parser(unused);
}
// Initialising this constant at program start is what registers the parser.
const bool beats_parser_registered = cli::register_parser("beats", beats_parser_for_listing);

BeatsOptions parse(const std::vector<std::string>& args) {
  BeatsWords w;
  auto app = beats_parser(w);
  try {
    cli::parse(*app, args);
  } catch (const cli::UsageError& e) {
    // run_beats catches only this file's UsageError around parse, so the parser's own error is
    // converted here to keep exit status 2.
    throw UsageError{e.what()};
  }
  // Asks whether the option was typed, not whether its text is filled, so an empty value goes to
  // number_of and is refused.
  auto given = [&](const char* name) { return app->count(name) > 0; };
  BeatsOptions o;
  if (given("--multiplier")) o.multiplier = static_cast<float>(number_of("--multiplier", w.multiplier, 0, 1e9, "a number from 0 to 1e9"));
  if (given("--bias")) o.bias = static_cast<float>(number_of("--bias", w.bias, -1e9, 1e9, "a number from -1e9 to 1e9"));
  if (given("--from")) o.from = number_of("--from", w.from, 0, 86400, "seconds from 0 to 86400");
  if (given("--to")) o.to = number_of("--to", w.to, 0, 86400, "seconds from 0 to 86400");
  o.theme = w.theme;
  o.kicks = w.kicks;
  o.adaptive = w.adaptive;
  // At least 1, since run_beats divides by it to get the frame step.
  if (given("--fps")) o.fps = number_of("--fps", w.fps, 1, 1000, "frames a second from 1 to 1000");
  if (given("--time-step")) o.time_step = static_cast<float>(number_of("--time-step", w.time_step, 0, 3600, "seconds from 0 to 3600"));
  if (given("--beats-per-minute"))
    o.wanted_rate = number_of("--beats-per-minute", w.wanted_rate, 0.001, 100000, "beats a minute above 0 (up to 100000)");
  o.csv = w.csv;
  if (given("--plot")) {
    o.plot = w.plot;
    std::string lower = std::filesystem::path(o.plot).extension().string();
    // Only the case of the ending is ignored: song.PNG passes, song.jpg does not. The cast to
    // unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != ".png") throw UsageError{"--plot writes a PNG picture: name it FILE.png, not \"" + o.plot + "\""};
  }
  o.scenes = w.scenes;
  o.summary_only = w.summary_only;
  if (w.positional.size() > 1) throw UsageError{"one song at a time (\"" + w.positional[0] + "\" and \"" + w.positional[1] + "\")"};
  if (!w.positional.empty()) o.song = w.positional[0];
  if (o.song.empty()) throw UsageError{"name the song to read"};
  if (o.from && o.to && *o.to <= *o.from) throw UsageError{"--to must come after --from"};
  // The plot is written after the CSV and would replace it.
  if (!o.csv.empty() && o.csv == o.plot) throw UsageError{"--csv and --plot name the same file"};
  return o;
}

// Never leaves a half-written file under the name: written beside it, then renamed.
void write_csv(const std::filesystem::path& path, const BeatScan& scan, double fps) {
  // In the same folder as the target, so the rename stays on one file system and swaps the
  // finished file in as one step.
  const std::filesystem::path temp = path.string() + ".part";
  {
    // The inner block closes the stream before the file is renamed.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(path.string() + ": cannot be written (" + std::strerror(errno) + ")");
    out << "frame,time,level,beat\n";
    char row[96];
    for (std::size_t f = 0; f < scan.level.size(); ++f) {
      // Nine significant digits are enough to get the same float back on reading. Frame 45 at 30
      // fps has the time 1.500000.
      std::snprintf(row, sizeof row, "%zu,%.6f,%.9g,%d\n", f, static_cast<double>(f) / fps,
                    static_cast<double>(scan.level[f]), scan.beat[f] ? 1 : 0);
      out << row;
    }
    // Pushes the buffered rows out now, so a full disk shows up here, while the partial file can
    // still be removed and an older CSV is untouched.
    out.flush();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      throw std::runtime_error(path.string() + ": cannot be written (" + std::strerror(errno) + ")");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw std::runtime_error(path.string() + ": cannot be written (" + ec.message() + ")");
  }
}

// Refuses an output whose folder is missing before the song is read, not after.
void check_output(const std::string& file) {
  if (file.empty()) return;
  const std::filesystem::path path(file);
  std::error_code ec;
  // A bare name such as beats.csv has no parent path and means the current folder.
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  if (!std::filesystem::is_directory(folder, ec))
    throw std::runtime_error(file + ": cannot be written (no folder " + folder.string() + ")");
  if (std::filesystem::is_directory(path, ec)) throw std::runtime_error(file + ": cannot be written (it is a folder)");
}

// The settings the run uses, from the command line, the theme or the defaults.
struct Resolved {
  float multiplier = 0, bias = 10, time_step = 0.005f;
  bool adaptive = false;
};

void print_summary(std::FILE* out, const BeatScan& scan, const LevelSummary& s, const BeatsOptions& o, const Resolved& r) {
  std::fprintf(out, "\nsummary: %zu frames, %.2f s at %g frames a second; multiplier %g%s, bias %g, timeStep %g\n",
               scan.level.size(), s.seconds, o.fps, static_cast<double>(r.multiplier), r.adaptive ? " (adaptive level)" : "",
               static_cast<double>(r.bias), static_cast<double>(r.time_step));
  std::fprintf(out, "beats: %d (%.1f a minute): %d rising, %d falling\n", scan.beats, s.beats_per_minute, scan.rising,
               scan.falling);
  std::fprintf(out, "level: lowest %.4g, highest %.4g\n", static_cast<double>(s.lowest), static_cast<double>(s.highest));
  std::fprintf(out, "percentiles:");
  for (std::size_t i = 0; i < s.percentile.size(); ++i)
    std::fprintf(out, " p%d %.4g", LevelSummary::kPercentiles[i], static_cast<double>(s.percentile[i]));
  std::fprintf(out, "\n");
  // A level equal to the bias isn't above it, so a peak of exactly 10 with bias 10 also gets this
  // line.
  if (s.highest <= r.bias) std::fprintf(out, "the level never goes above the bias: no synchronizer with it beats on this song\n");
}

void print_kick_score(std::FILE* out, const KickScore& k, double fps) {
  std::fprintf(out, "kicks: %d known; %d shown within a frame of the kick's frame (%d a frame early, %d on time, %d a frame late), %d missed\n",
               k.kicks, k.hits, k.early, k.on_time, k.late, k.kicks - k.hits);
  std::fprintf(out, "beats on no kick: %d of %d\n", k.spurious, k.beats);
  // With no hits the median is still 0, which would read as a perfect match, so the line is left
  // out. In frames, a lag of 20 ms at 30 fps is +0.60.
  if (k.hits > 0)
    std::fprintf(out, "median lag: %+.1f ms (%+.2f frames) from a kick to the start of the first frame showing it\n",
                 k.median_lag_ms, k.median_lag_ms * fps / 1000);
}

// Each setting is settled on its own: the command line wins, then the theme, then a default. A
// multiplier or bias taken from a file is reported on stderr with its place.
Resolved resolve(const BeatsOptions& o) {
  Resolved r;
  std::optional<ThemeBeatSettings> theme;
  // Read even when --multiplier and --bias are both given, because adaptiveLevel and timeStep can
  // still come from it; a bad package therefore stops the run.
  if (!o.theme.empty()) theme = theme_beat_settings(o.theme);
  if (o.multiplier) {
    r.multiplier = *o.multiplier;
  } else if (theme && theme->multiplier) {
    r.multiplier = theme->multiplier->value;
    std::fprintf(stderr, "multiplier %g: specturmMultipler of %s\n", static_cast<double>(r.multiplier), theme->multiplier->where.c_str());
  } else {
    // Scene data is needed only here, so a run with --multiplier, or with a theme that has its own
    // AudioSpectrum, does without the scene folder.
    const auto found = preview_multiplier(o.scenes.empty() ? host_driver::default_scenes_dir() : std::filesystem::path(o.scenes));
    r.multiplier = found.value;
    std::fprintf(stderr, "multiplier %g: specturmMultipler of %s\n", static_cast<double>(r.multiplier), found.where.c_str());
  }
  // The theme's flag applies even when --multiplier overrides its multiplier; --adaptive can only
  // switch the adaptive level on.
  r.adaptive = o.adaptive || (theme && theme->multiplier && theme->adaptive_level);
  if (o.bias) {
    r.bias = *o.bias;
  } else if (theme && theme->bias) {
    r.bias = theme->bias->value;
    std::fprintf(stderr, "bias %g: %s\n", static_cast<double>(r.bias), theme->bias->where.c_str());
  }
  r.time_step = o.time_step ? *o.time_step : theme ? theme->time_step : 0.005f;
  return r;
}

// Frames from..to (seconds) at frame resolution; the whole song without them.
std::pair<std::size_t, std::size_t> frame_range(const BeatsOptions& o, std::size_t frames) {
  // The addend keeps a time on a frame boundary from falling into the frame before. Clamping comes
  // before the cast, so a time past the end of the song gives `frames`.
  auto frame_at = [&](double t) {
    return static_cast<std::size_t>(std::clamp(std::floor(t * o.fps + 1e-9), 0.0, static_cast<double>(frames)));
  };
  const std::size_t first = o.from ? frame_at(*o.from) : 0;
  // The frame that holds --to is included: --from 2 --to 6 at 30 fps gives first 60 and end 181.
  // When the song ends before --from, first equals end and nothing is listed.
  const std::size_t end = o.to ? std::min(frames, frame_at(*o.to) + 1) : frames;
  return {std::min(first, end), end};
}

// Cheap checks come first: the command line, the song file, the output folders, the settings and
// the kick list, all before the song is decoded. One scan of the level then feeds the summary, the
// kick score, the suggestion, the CSV and the plot. The report goes to stdout, progress and notes
// to stderr, so the report can be redirected alone.
int run_beats(const std::vector<std::string>& args) {
  BeatsOptions o;
  try {
    o = parse(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kestrava beats: %s\n(kestrava beats --help explains every option)\n", e.message.c_str());
    return 2;
  }
  try {
    // The song is named before anything else is read or said.
    if (auto song = files::open_regular_file(o.song); !song) throw std::runtime_error(o.song + ": " + song.problem.reason);
    check_output(o.csv);
    check_output(o.plot);
    const Resolved r = resolve(o);
    // Read before the long pass over the song, so a bad line in the list fails at once.
    const std::vector<double> kicks = o.kicks.empty() ? std::vector<double>{} : read_kick_times(o.kicks);
    // The progress line rewrites itself with a carriage return, which makes sense only on a
    // terminal.
    const bool show_progress = isatty(STDERR_FILENO) != 0;
    // Filled only for the adaptive level, from the bands handed to the last callback below;
    // otherwise trace.band_zero is used and this stays empty.
    beat::LevelReadings readings;
    // The trace, its window lead, adaptive_levels and the scan all take their step from o.fps.
    // They have to agree, or a level would be matched with the wrong frame time.
    const auto trace = audio::trace_band_zero(
        o.song, audio::frame_rate_of_step(1.0 / o.fps), {},
        [&](double done) {
          if (show_progress) std::fprintf(stderr, "\rreading %s: %3.0f %%", o.song.c_str(), done * 100);
        },
        beat::level_window_lead(1.0 / o.fps), [&](std::span<const float> bands) {
          if (r.adaptive) readings.add(bands);
        });
    if (show_progress) std::fprintf(stderr, "\n");
    if (trace.truncated)
      std::fprintf(stderr, "%s: longer than %.0f minutes; read up to there\n", o.song.c_str(), audio::kMaxTraceSeconds / 60);

    // What the sampler multiplies: band 0, or the adaptive level made of it.
    const std::vector<float> sampled =
        r.adaptive ? beat::adaptive_levels(readings.readings, static_cast<float>(1.0 / o.fps)) : trace.band_zero;
    // Filled by position, so the order has to follow the members of BeatScanSettings: three of
    // them are floats, and a swap would still compile.
    BeatScanSettings settings{r.multiplier, r.bias, r.time_step, o.fps};
    const BeatScan scan = scan_beats(sampled, settings);
    const LevelSummary summary = summarize(scan, o.fps);
    // Limits only the frame lines and the plot. Beats were raised over the whole song first, so a
    // crossing at the edge of the range is the same as in a full run.
    const auto [first, end] = frame_range(o, scan.level.size());

    std::FILE* out = stdout;
    std::fprintf(out, "%s: %s, %.2f s\n", o.song.c_str(), trace.codec.c_str(), trace.song_seconds);
    if (!o.summary_only) {
      std::fprintf(out, "frame      time      level  beat\n");
      for (std::size_t f = first; f < end; ++f)
        std::fprintf(out, "%5zu %9.3f %10.4f  %s\n", f, static_cast<double>(f) / o.fps, static_cast<double>(scan.level[f]),
                     scan.beat[f] ? "BEAT" : "");
    }
    print_summary(out, scan, summary, o, r);
    std::optional<KickScore> scored;
    // Tests the option, not the list: a kick file with no times is still scored, and every beat
    // then counts as on no kick.
    if (!o.kicks.empty()) {
      scored = score_kicks(scan.beat, kicks, o.fps);
      print_kick_score(out, *scored, o.fps);
    }
    if (o.wanted_rate) {
      // Works on the level already multiplied, so the bias it names can go straight into --bias
      // with the same multiplier.
      const auto s = suggest_bias(scan.level, *o.wanted_rate, r.time_step, o.fps);
      if (!s)
        std::fprintf(out, "suggestion: the level never changes on this song; no bias gives %g kicks a minute\n", *o.wanted_rate);
      else
        std::fprintf(out, "suggestion: for about %g kicks a minute use --bias %g (gives %.1f a minute here, each kick once)\n",
                     *o.wanted_rate, static_cast<double>(s->bias), s->beats_per_minute);
    }
    // The report is already printed by now, so a CSV or plot that can't be written costs only that
    // file and the exit status.
    if (!o.csv.empty()) {
      write_csv(o.csv, scan, o.fps);
      std::fprintf(stderr, "wrote %s\n", o.csv.c_str());
    }
    if (!o.plot.empty()) {
      char subtitle[256];
      std::snprintf(subtitle, sizeof subtitle, "level = %s x %g at %g frames a second; bias %g: %d beats, %.1f a minute",
                    r.adaptive ? "adaptive level" : "band 0", static_cast<double>(r.multiplier), o.fps,
                    static_cast<double>(r.bias), scan.beats, summary.beats_per_minute);
      std::string sub = subtitle;
      if (scored) {
        char score_text[160];
        std::snprintf(score_text, sizeof score_text, "; %d of %d kicks within a frame, %d beats on no kick", scored->hits,
                      scored->kicks, scored->spurious);
        sub += score_text;
      }
      PlotOverlay overlay{first, end, kicks, trace.low_band_flux};
      const auto picture = draw_beat_plot(scan, settings, {std::filesystem::path(o.song).filename().string(), sub}, overlay);
      raster::write_png(picture, o.plot);
      std::fprintf(stderr, "wrote %s\n", o.plot.c_str());
    }
    std::fflush(out);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrava beats: %s\n", e.what());
    return 1;
  }
}

}  // namespace
}  // namespace kestrava::app

KESTRAVA_COMMAND(beats, "beats", "a song's audio level and beats, frame by frame, as an export reads them",
                 kestrava::app::kBeatsUsage, kestrava::app::run_beats);
