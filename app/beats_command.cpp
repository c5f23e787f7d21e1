// `kestrava beats`: a song's audio level frame by frame, as an export's sampler reads it, and the
// beats a synchronizer with a given bias raises on it (docs/audio-level.md).
#include <unistd.h>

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

#include "app/beat_plot.h"
#include "app/beat_scan.h"
#include "app/beat_settings.h"
#include "app/command.h"
#include "beat/level_timing.h"
#include "engine/audio/audio_format.h"
#include "engine/audio/level_trace.h"
#include "engine/host_driver/host_session.h"
#include "engine/raster/png_io.h"

namespace kestrava::app {
namespace {

const char* const kBeatsUsage =
    "usage: kestrava beats SONG [--multiplier M] [--bias B] [--fps F] [--csv FILE] [--plot FILE.png]\n"
    "                           [--beats-per-minute N] [--time-step S] [--scenes DIR] [--summary-only]\n"
    "\n"
    "Plays SONG (MP3, AAC/M4A, Ogg, Opus, WAV, FLAC...) through the mixer exactly as an export does:\n"
    "a fixed step, one frame of samples a frame, the song starting on the first frame. Every frame\n"
    "the audio level is read as the audio level sampler reads it (band 0 of the output spectrum times\n"
    "specturmMultipler), and a synchronizer present from the first frame raises a beat whenever the\n"
    "level crosses its bias, up or down (docs/audio-level.md). Prints one line a frame (the frame, its\n"
    "time, the level, BEAT where one is raised), then a summary: beats a minute, the level's range and\n"
    "percentiles; with --beats-per-minute, the bias that comes closest to that rate on this song.\n"
    "\n"
    "  --multiplier M        specturmMultipler (default: the preview scene's, read from scene data)\n"
    "  --bias B              the synchronizer's threshold (default 10)\n"
    "  --fps F               frames a second (default 30, as exports)\n"
    "  --time-step S         the synchronizer's timeStep, seconds (default 0.005)\n"
    "  --csv FILE            writes frame,time,level,beat: one row a frame (time in seconds, beat 0 or 1)\n"
    "  --plot FILE.png       draws the level over time, the bias line and the beats (1600 x 600)\n"
    "  --beats-per-minute N  suggests a bias giving about N beats a minute (a kick usually gives two\n"
    "                        beats: the level rises above the bias, then falls back)\n"
    "  --scenes DIR          scene folder holding scene-list.json (default: the installed scenes)\n"
    "  --summary-only        leaves out the lines of the frames\n"
    "\n"
    "example: kestrava beats song.mp3 --bias 12 --plot song.png --beats-per-minute 240\n"
    "\n"
    "Exit status: 0 done, 1 the song cannot be read or a file cannot be written, 2 a wrong command line.";

struct BeatsOptions {
  std::string song;
  std::optional<float> multiplier;
  float bias = 10;
  double fps = 30;
  float time_step = 0.005f;
  std::string csv, plot, scenes;
  std::optional<double> wanted_rate;
  bool summary_only = false;
};

struct UsageError {
  std::string message;
};

double number_of(const std::string& option, const std::string& text, double lowest, double highest,
                 const char* what) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < lowest || v > highest)
    throw UsageError{option + " needs " + what + ", not \"" + text + "\""};
  return v;
}

BeatsOptions parse(const std::vector<std::string>& args) {
  BeatsOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    if (a == "--multiplier") {
      o.multiplier = static_cast<float>(number_of(a, value(), 0, 1e9, "a number from 0 to 1e9"));
    } else if (a == "--bias") {
      o.bias = static_cast<float>(number_of(a, value(), -1e9, 1e9, "a number from -1e9 to 1e9"));
    } else if (a == "--fps") {
      o.fps = number_of(a, value(), 1, 1000, "frames a second from 1 to 1000");
    } else if (a == "--time-step") {
      o.time_step = static_cast<float>(number_of(a, value(), 0, 3600, "seconds from 0 to 3600"));
    } else if (a == "--beats-per-minute") {
      o.wanted_rate = number_of(a, value(), 0.001, 100000, "beats a minute above 0 (up to 100000)");
    } else if (a == "--csv") {
      o.csv = value();
    } else if (a == "--plot") {
      o.plot = value();
      std::string lower = std::filesystem::path(o.plot).extension().string();
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower != ".png") throw UsageError{"--plot writes a PNG picture: name it FILE.png, not \"" + o.plot + "\""};
    } else if (a == "--scenes") {
      o.scenes = value();
    } else if (a == "--summary-only") {
      o.summary_only = true;
    } else if (a.starts_with("-") && a != "-") {
      throw UsageError{"unknown option \"" + a + "\""};
    } else if (o.song.empty()) {
      o.song = a;
    } else {
      throw UsageError{"one song at a time (\"" + o.song + "\" and \"" + a + "\")"};
    }
  }
  if (o.song.empty()) throw UsageError{"name the song to read"};
  if (!o.csv.empty() && o.csv == o.plot) throw UsageError{"--csv and --plot name the same file"};
  return o;
}

// Never leaves a half-written file under the name: written beside it, then renamed.
void write_csv(const std::filesystem::path& path, const BeatScan& scan, double fps) {
  const std::filesystem::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(path.string() + ": cannot be written (" + std::strerror(errno) + ")");
    out << "frame,time,level,beat\n";
    char row[96];
    for (std::size_t f = 0; f < scan.level.size(); ++f) {
      std::snprintf(row, sizeof row, "%zu,%.6f,%.9g,%d\n", f, static_cast<double>(f) / fps,
                    static_cast<double>(scan.level[f]), scan.beat[f] ? 1 : 0);
      out << row;
    }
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
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  if (!std::filesystem::is_directory(folder, ec))
    throw std::runtime_error(file + ": cannot be written (no folder " + folder.string() + ")");
  if (std::filesystem::is_directory(path, ec)) throw std::runtime_error(file + ": cannot be written (it is a folder)");
}

void print_summary(std::FILE* out, const BeatScan& scan, const LevelSummary& s, const BeatsOptions& o,
                   float multiplier) {
  std::fprintf(out, "\nsummary: %zu frames, %.2f s at %g frames a second; multiplier %g, bias %g, timeStep %g\n",
               scan.level.size(), s.seconds, o.fps, static_cast<double>(multiplier), static_cast<double>(o.bias),
               static_cast<double>(o.time_step));
  std::fprintf(out, "beats: %d (%.1f a minute): %d rising, %d falling\n", scan.beats, s.beats_per_minute, scan.rising,
               scan.falling);
  std::fprintf(out, "level: lowest %.4g, highest %.4g\n", static_cast<double>(s.lowest), static_cast<double>(s.highest));
  std::fprintf(out, "percentiles:");
  for (std::size_t i = 0; i < s.percentile.size(); ++i)
    std::fprintf(out, " p%d %.4g", LevelSummary::kPercentiles[i], static_cast<double>(s.percentile[i]));
  std::fprintf(out, "\n");
  if (s.highest <= o.bias) std::fprintf(out, "the level never goes above the bias: no synchronizer with it beats on this song\n");
}

int run_beats(const std::vector<std::string>& args) {
  BeatsOptions o;
  try {
    o = parse(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kestrava beats: %s\n\n%s\n", e.message.c_str(), kBeatsUsage);
    return 2;
  }
  try {
    check_output(o.csv);
    check_output(o.plot);
    float multiplier = 0;
    if (o.multiplier) {
      multiplier = *o.multiplier;
    } else {
      const auto found = preview_multiplier(o.scenes.empty() ? host_driver::default_scenes_dir() : std::filesystem::path(o.scenes));
      multiplier = found.value;
      std::fprintf(stderr, "multiplier %g: specturmMultipler of %s\n", static_cast<double>(multiplier), found.where.c_str());
    }
    const bool show_progress = isatty(STDERR_FILENO) != 0;
    const auto trace = audio::trace_band_zero(
        o.song, audio::frame_rate_of_step(1.0 / o.fps), {},
        [&](double done) {
          if (show_progress) std::fprintf(stderr, "\rreading %s: %3.0f %%", o.song.c_str(), done * 100);
        },
        beat::level_window_lead(1.0 / o.fps));
    if (show_progress) std::fprintf(stderr, "\n");
    if (trace.truncated)
      std::fprintf(stderr, "%s: longer than %.0f minutes; read up to there\n", o.song.c_str(), audio::kMaxTraceSeconds / 60);

    BeatScanSettings settings{multiplier, o.bias, o.time_step, o.fps};
    const BeatScan scan = scan_beats(trace.band_zero, settings);
    const LevelSummary summary = summarize(scan, o.fps);

    std::FILE* out = stdout;
    std::fprintf(out, "%s: %s, %.2f s\n", o.song.c_str(), trace.codec.c_str(), trace.song_seconds);
    if (!o.summary_only) {
      std::fprintf(out, "frame      time      level  beat\n");
      for (std::size_t f = 0; f < scan.level.size(); ++f)
        std::fprintf(out, "%5zu %9.3f %10.4f  %s\n", f, static_cast<double>(f) / o.fps, static_cast<double>(scan.level[f]),
                     scan.beat[f] ? "BEAT" : "");
    }
    print_summary(out, scan, summary, o, multiplier);
    if (o.wanted_rate) {
      const auto s = suggest_bias(scan.level, *o.wanted_rate, o.time_step, o.fps);
      if (!s)
        std::fprintf(out, "suggestion: the level never changes on this song; no bias gives %g beats a minute\n", *o.wanted_rate);
      else
        std::fprintf(out, "suggestion: for about %g beats a minute use --bias %g (gives %.1f a minute here)\n",
                     *o.wanted_rate, static_cast<double>(s->bias), s->beats_per_minute);
    }
    if (!o.csv.empty()) {
      write_csv(o.csv, scan, o.fps);
      std::fprintf(stderr, "wrote %s\n", o.csv.c_str());
    }
    if (!o.plot.empty()) {
      char subtitle[256];
      std::snprintf(subtitle, sizeof subtitle,
                    "level = band 0 x %g at %g frames a second; bias %g: %d beats, %.1f a minute", static_cast<double>(multiplier),
                    o.fps, static_cast<double>(o.bias), scan.beats, summary.beats_per_minute);
      const auto picture = draw_beat_plot(scan, settings, {std::filesystem::path(o.song).filename().string(), subtitle});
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
