// `kestrava render`: the desktop user's one command for the whole road of one video. It runs the
// core through a host session on the desktop platform, exactly as a host would drive it (launch,
// theme, photo, song and text answers, the watermark dialog, export), in fixed-step time.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <random>

#include "app/command.h"
#include "app/core_classes.h"
#include "app/render_inputs.h"
#include "app/work_folder.h"
#include "engine/host_driver/host_session.h"
#include "engine/raster/thread_pool.h"
#include "engine/recorder/recorder_stats.h"
#include "engine/scene/frame_stats.h"
#include "platform/recorder.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using Line = host_driver::HostSession::Line;

std::atomic<bool> g_interrupted = false;

std::string local_stamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
  return buf;
}

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", s);
  return buf;
}

std::int64_t process_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Where the time of the recorded frames went: wall time on the main thread, CPU time elsewhere.
// H.264 encoding runs on the encoder's own threads: it is the process's CPU time less every other part.
struct Timings {
  engine::FrameStats frames;
  recorder::RecorderStats recorder;
  std::int64_t helpers_ns = 0, process_ns = 0;
  static Timings now() { return {engine::frame_stats(), recorder::recorder_stats(), raster::helper_cpu_ns(), process_cpu_ns()}; }
};

void print_timings(const Timings& a, const Timings& b) {
  const std::int64_t n = b.frames.frames - a.frames.frames;
  if (n <= 0) return;
  auto ms = [&](std::int64_t ns) { return static_cast<double>(ns) / 1e6 / static_cast<double>(n); };
  const std::int64_t main_cpu = b.frames.main_cpu_ns - a.frames.main_cpu_ns;
  const std::int64_t render_cpu = b.frames.render_cpu_ns - a.frames.render_cpu_ns;
  const std::int64_t helpers = b.helpers_ns - a.helpers_ns;
  const std::int64_t convert = b.recorder.convert_ns - a.recorder.convert_ns;
  // The camera input converts each frame inside the render pass, on the main thread and the
  // recorder's own pool helpers: that share is conversion, not drawing.
  const std::int64_t convert_main = b.recorder.convert_caller_ns - a.recorder.convert_caller_ns;
  const std::int64_t convert_helpers = b.recorder.convert_helper_ns - a.recorder.convert_helper_ns;
  const std::int64_t aac = b.recorder.audio_encode_ns - a.recorder.audio_encode_ns;
  const std::int64_t process = b.process_ns - a.process_ns;
  std::fprintf(stderr,
               "timings per frame over %lld frames: wall %.2f ms on the main thread (render %.2f, of which handing the "
               "frame to the recorder, converting it included, %.2f; audio mixing %.2f); CPU %.2f ms in all: render "
               "%.2f (main %.2f + helpers %.2f), colour conversion %.2f, H.264 encoding %.2f, AAC encoding %.2f, the "
               "rest of the main thread %.2f\n",
               static_cast<long long>(n), ms(b.frames.frame_ns - a.frames.frame_ns), ms(b.frames.render_ns - a.frames.render_ns),
               ms(b.recorder.commit_wait_ns - a.recorder.commit_wait_ns), ms(b.frames.audio_ns - a.frames.audio_ns),
               ms(process), ms(render_cpu - convert_main + helpers - convert_helpers), ms(render_cpu - convert_main),
               ms(helpers - convert_helpers), ms(convert), ms(process - main_cpu - helpers - aac), ms(aac),
               ms(main_cpu - render_cpu));
}

struct RenderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Progress on standard error: a bar redrawn in place on a terminal, plain lines otherwise.
class Progress {
 public:
  Progress(bool quiet) : quiet_(quiet), tty_(::isatty(2)) {}
  void note(const std::string& text) {
    if (quiet_) return;
    clear_bar();
    std::fprintf(stderr, "kestrava render: %s\n", text.c_str());
  }
  void update(std::int64_t frames, std::int64_t total, double elapsed) {
    if (quiet_) return;
    const double fps = elapsed > 0 ? frames / elapsed : 0;
    const double fraction = total > 0 ? std::clamp(static_cast<double>(frames) / static_cast<double>(total), 0.0, 1.0) : 0;
    const double left = fps > 0 && total > frames ? static_cast<double>(total - frames) / fps : 0;
    const int percent = static_cast<int>(fraction * 100);
    if (tty_) {
      const int width = 30, filled = static_cast<int>(fraction * width);
      std::fprintf(stderr, "\r[%s%s] %3d%%  %lld/%lld frames  %5.1f fps  %3.0f s left ",
                   std::string(static_cast<std::size_t>(filled), '#').c_str(),
                   std::string(static_cast<std::size_t>(width - filled), '.').c_str(), percent,
                   static_cast<long long>(frames), static_cast<long long>(total), fps, left);
      bar_shown_ = true;
    } else if (percent >= next_line_percent_) {
      std::fprintf(stderr, "recording: %d%%, %lld/%lld frames, %.1f fps, %.0f s left\n", percent,
                   static_cast<long long>(frames), static_cast<long long>(total), fps, left);
      next_line_percent_ = percent - percent % 10 + 10;
    }
  }
  void done() { clear_bar(); }

 private:
  void clear_bar() {
    if (bar_shown_) std::fprintf(stderr, "\r%80s\r", "");
    bar_shown_ = false;
  }
  bool quiet_, tty_;
  bool bar_shown_ = false;
  int next_line_percent_ = 0;
};

// What the core said, as far as the render follows it.
struct Watch {
  std::optional<std::string> video;
  std::optional<std::string> failure;
  std::optional<std::string> load_failure;  // why the theme did not load, as the core reported it
  std::vector<std::string> notes;
  std::string scene;
};

bool starts(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

void take_event(Watch& w, const Line& e) {
  const std::string kind = e.value("event", std::string());
  if (kind == "scene") {
    w.scene = e.value("name", std::string());
    return;
  }
  if (kind == "error" && e.value("source", std::string()) == "theme package") {
    if (!w.load_failure) w.load_failure = e.value("text", std::string());
    return;
  }
  if (kind != "log") return;
  const std::string text = e.value("text", std::string());
  if (starts(text, "Video path is : ")) {
    w.video = text.substr(std::strlen("Video path is : "));
  } else if (starts(text, "Found an error on : Stop Capturing")) {
    // The log line runs its reason on without a separator; the user reads it as a sentence.
    w.failure = "stopping the recording failed: " + text.substr(std::strlen("Found an error on : Stop Capturing"));
  } else if (starts(text, "Found an error on StartCapturing() : ")) {
    w.failure = "starting the recording failed: " + text.substr(std::strlen("Found an error on StartCapturing() : "));
  } else if (starts(text, "Found an error :- ") || starts(text, "LOG IS :-") || starts(text, "No video folder")) {
    std::string note = starts(text, "LOG IS :-") ? text.substr(9) : text;
    if (note.find("Couldn't load texture from ") != std::string::npos || note.find("Error 1 : ") != std::string::npos ||
        note.find("LoadMusic EX") != std::string::npos || note.find("Found an error") != std::string::npos ||
        note.find("Stop Capturing") != std::string::npos)
      w.notes.push_back(note);
  } else if (text.find("audio") != std::string::npos && text.find("ended early") != std::string::npos) {
    w.notes.push_back(text);
  }
}

class Driver {
 public:
  Driver(host_driver::HostSession& s, Watch& w, Progress& p) : session_(s), watch_(w), progress_(p) {}

  Line send(Line command) {
    Line r = session_.handle(command);
    flush_notes();
    if (g_interrupted) throw RenderError("interrupted");
    return r;
  }
  Line must(Line command, const std::string& what) {
    Line r = send(std::move(command));
    if (!r.value("ok", false)) throw RenderError(what + ": " + r.value("error", std::string()));
    return r;
  }
  void frames(int n) { must({{"cmd", "frames"}, {"count", n}}, "running the core"); }
  Line get(const std::string& object, const std::string& component, const std::string& field) {
    Line r = send({{"cmd", "get"}, {"object", object}, {"component", component}, {"field", field}});
    return r.value("ok", false) ? r["value"] : Line();
  }
  bool shown(const std::string& object) {
    Line r = send({{"cmd", "get"}, {"object", object}, {"field", "activeInHierarchy"}});
    return r.value("ok", false) && r["value"].is_boolean() && r["value"].get<bool>();
  }
  void message(const std::string& object, const std::string& op, std::optional<std::string> arg, const std::string& what) {
    Line c = {{"cmd", "message"}, {"object", object}, {"op", op}};
    if (arg) c["arg"] = *arg;
    must(c, what);
  }
  // Runs frames until `done` holds, at most `max` frames.
  template <class F>
  bool run_until(F done, int max) {
    for (int i = 0; i < max; ++i) {
      if (done()) return true;
      frames(1);
    }
    return done();
  }
  const Watch& watch() const { return watch_; }
  void flush_notes() {
    for (const std::string& n : watch_.notes) progress_.note(n);
    watch_.notes.clear();
  }

 private:
  host_driver::HostSession& session_;
  Watch& watch_;
  Progress& progress_;
};

constexpr const char* kLoadingPanel = "Canvas/ImageSelectLoading";

// Waits until the preview has settled after an answer: its loading panel is down and a preview is there.
void settle(Driver& d, const std::string& what) {
  // A theme that failed to load never settles: its reason ends the render at once.
  auto settled = [&] {
    if (d.watch().load_failure) throw RenderError(what + " failed: " + *d.watch().load_failure);
    return !d.shown(kLoadingPanel) && !d.get("ThemePrepare", "ThemePrepare", "DownloadPreview").is_null();
  };
  d.frames(2);
  if (!d.run_until(settled, 30 * 60))
    throw RenderError(what + " did not finish within a minute of theme time");
  d.frames(3);  // the song's load finishes in the frames after
}

int run_render(const std::vector<std::string>& args) {
  RenderOptions o;
  try {
    o = parse_render_options(args);
  } catch (const RenderInputError& e) {
    std::fprintf(stderr, "kestrava render: %s\n(kestrava render --help explains every option)\n", e.what());
    return 2;
  }
  Progress progress(o.quiet);
  std::optional<WorkFolder> work;
  try {
    // Inputs first: a bad one is named before anything runs.
    PackageFacts facts = check_package(o.package);
    const std::string prefab = choose_template(facts, o.template_name, o.package);
    for (const std::string& p : o.photos) check_photo(p);
    std::optional<SongFacts> song_facts;
    if (o.song) song_facts = check_song(*o.song);
    if (song_facts && song_facts->claimed_seconds > song_facts->decoded_seconds + 1)
      progress.note("song " + *o.song + ": only the first " + seconds_text(song_facts->decoded_seconds) + " of its " +
                    seconds_text(song_facts->claimed_seconds) + " could be decoded");
    const std::string output = o.output ? *o.output : "Kestrava_" + local_stamp() + ".mp4";
    std::vector<InputFile> inputs = {{"theme package", o.package}};
    for (const std::string& p : o.photos) inputs.push_back({"photo", p});
    if (o.song) inputs.push_back({"song", *o.song});
    check_output(output, inputs);
    const fs::path out_folder = fs::path(output).parent_path().empty() ? fs::path(".") : fs::path(output).parent_path();
    work.emplace(out_folder);

    std::string song;
    if (o.song) {
      song = fs::absolute(*o.song).string();
    } else if (!facts.audio_paths.empty()) {
      // The host hands the theme's own song as a file, as it does for a downloaded theme.
      const std::string& entry = facts.audio_paths.front();
      song = (work->path() / "media" / ("theme-song" + fs::path(entry).extension().string())).string();
      extract_package_entry(o.package, entry, song);
      if (o.song_start) song_facts = check_song(song);
    }
    if (o.song_start && song_facts && *o.song_start >= song_facts->decoded_seconds)
      throw RenderInputError("--song-start " + song_time_text(*o.song_start) + ": the song " + (o.song ? *o.song : "of the theme") +
                             " lasts only " + song_time_text(song_facts->decoded_seconds));

    host_driver::HostOptions ho;
    ho.platform = application::Platform::desktop;
    ho.data_dir = work->path() / "data";
    ho.videos_dir = work->path() / "videos";
    ho.recordings_dir = work->path() / "recordings";
    ho.log_enabled = true;
    ho.render_threads = o.threads;
    ho.class_registrations = core_class_registrations();
    if (o.threads > 0) recorder::set_encoder_threads(o.threads);
    Watch watch;
    host_driver::HostSession session(ho, [&](const Line& e) { take_event(watch, e); });
    Driver d(session, watch, progress);

    d.must({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 900}}, "starting the app");
    d.frames(1);
    Line description = {{"bundlePath", fs::absolute(o.package).string()}, {"prefabName", prefab}, {"imagesPath", ""}, {"musicPath", song}};
    d.message("ThemeController", "LoadDownloadTheme", description.dump(), "loading the theme");
    settle(d, "loading the theme " + o.package);

    // A text theme has no photo slots: with photos chosen, the rendering scene would start a card
    // loop it does not have and never record. Its photos are left out, and the user is told.
    const Line text_theme = d.get("ThemeController", "ThemeController", "isTextThemeLoop");
    if (!o.photos.empty() && text_theme.is_boolean() && text_theme.get<bool>()) {
      std::string unused;
      for (const std::string& p : o.photos) unused += (unused.empty() ? "" : ", ") + p;
      progress.note("the theme " + o.package + " is a text theme and shows no photos; not used: " + unused);
    } else if (!o.photos.empty()) {
      std::string joined;
      for (const std::string& p : o.photos) joined += (joined.empty() ? "" : "?") + fs::absolute(p).string();
      d.message("ThemePrepare", "GetSelectedImgPath", joined, "choosing the photos");
      settle(d, "loading the photos");
    }
    if (o.song) {
      d.message("ThemePrepare", "GetSelectedMusicPath", song, "choosing the song");
      settle(d, "loading the song " + *o.song);
    }
    if (!o.names.empty() || o.day || o.month) {
      Line record = d.send({{"cmd", "get"}, {"class", "ThemePrepare"}, {"field", "data"}}).value("value", Line::object());
      if (!record.is_object()) record = Line::object();
      static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
      Line text = Line::object();
      text["Bdate"] = o.day ? std::to_string(*o.day) : record.value("Bdate", std::string("1"));
      text["Bmonth"] = o.month ? std::string(months[*o.month - 1]) : record.value("Bmonth", std::string("January"));
      if (!o.names.empty()) text["data"] = o.names;
      d.message("ThemePrepare", "EditText", text.dump(), "writing the names");
      settle(d, "writing the names");
    }

    // How the rendering scene plays the song, kept in the theme state until the export.
    if (o.song_start)
      d.must({{"cmd", "set"}, {"object", "ThemeController"}, {"component", "ThemeController"}, {"field", "songStartSeconds"},
              {"value", *o.song_start}},
             "setting where the song starts");
    d.must({{"cmd", "set"}, {"object", "ThemeController"}, {"component", "ThemeController"}, {"field", "isSongLoop"},
            {"value", !o.song_no_loop}},
           "setting whether the song starts over");

    // The watermark dialog, answered as the user would.
    if (o.no_watermark) {
      d.message("ThemePrepare", "RemoveWatermark", std::nullopt, "asking to remove the watermark");
      d.message("ThemePrepare", "DoneRemoveWatermark", std::nullopt, "removing the watermark");
    }
    if (o.watermark) {
      d.must({{"cmd", "set"}, {"object", "Canvas/WatermarkPanel"}, {"field", "active"}, {"value", true}}, "opening the watermark dialog");
      d.must({{"cmd", "input"}, {"object", "Canvas/WatermarkPanel/Name"}, {"text", *o.watermark}}, "typing the watermark name");
      d.message("ThemePrepare", "DoneWatermark", std::nullopt, "the watermark dialog");
    } else {
      d.message("ThemePrepare", "SkipWatermark", std::nullopt, "the watermark dialog");
    }
    if (!d.run_until([&] { return watch.scene == "CardSlideScene"; }, 300))
      throw RenderError("the rendering scene did not start (the export was refused; see the notes above)");

    const float seconds = d.get("ThemeController", "ThemeController", "totalSeconds").is_number()
                              ? d.get("ThemeController", "ThemeController", "totalSeconds").get<float>()
                              : 0.0f;
    const double song_left = song_facts ? song_facts->decoded_seconds - o.song_start.value_or(0) : 0;
    if (o.song && song_facts && seconds > 0 && song_left + 0.1 < seconds)
      progress.note("song " + *o.song + " lasts " + seconds_text(song_left) +
                    (o.song_start ? " from " + song_time_text(*o.song_start) : std::string()) + ", the video " +
                    seconds_text(seconds) +
                    (o.song_no_loop ? ": the rest of the video is silent" : ": it starts over, crossfaded at the seam"));
    const std::int64_t total = std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(std::lround(std::min(seconds, 3600.0f) * 30)) : 0;
    // Bounded however long the theme claims to be: an hour of video, or twice its own length.
    const std::int64_t limit = std::max<std::int64_t>(total * 2 + 30 * 30, 30 * 60);
    const auto start = std::chrono::steady_clock::now();
    const Timings before = Timings::now();
    std::int64_t n = 0;
    // The theme's ending decides the length, not its stated time: once the recording has stopped
    // (with the frame it stopped in), the count so far is the video's, and the last line says so.
    bool recording = false, stopped = false;
    while (!watch.video && !watch.failure && n < limit) {
      d.frames(1);
      ++n;
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!stopped) {
        const Line running = d.get("Capture", "Capture", "isRunning");
        const bool now = running.is_boolean() && running.get<bool>();
        if (recording && !now) {
          stopped = true;
          progress.update(n, n, elapsed);
        } else if (n % 5 == 0) {
          progress.update(n, total, elapsed);
        }
        recording = now;
      }
      if (watch.scene == "Preview" && !watch.video) break;
    }
    progress.done();
    if (!watch.video) {
      throw RenderError(watch.failure ? "the video could not be made: " + *watch.failure
                                      : "the theme did not end within " + std::to_string(limit / 30) + " s of video");
    }
    if (o.timings) print_timings(before, Timings::now());
    const std::string written = *watch.video;
    d.frames(2);  // the share step, back to the preview
    try {
      recorder::move_recording(written, output);
    } catch (const recorder::RecorderError& e) {
      // Something took the output's place since it was checked: the finished video leaves the
      // work folder (removed on the way out) for a name of its own.
      const std::string kept = work->keep(written, output);
      throw RenderError("the video could not be put at " + output + " (" + e.what() + ")" +
                        (kept.empty() ? "; it could not be kept elsewhere either" : "; it is kept at " + kept));
    }
    std::printf("%s\n", output.c_str());
    return 0;
  } catch (const RenderInputError& e) {
    progress.done();
    std::fprintf(stderr, "kestrava render: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    progress.done();
    std::fprintf(stderr, "kestrava render: %s\n", e.what());
    return 1;
  }
}

int render_entry(const std::vector<std::string>& args) {
  struct sigaction sa {};
  sa.sa_handler = [](int) { g_interrupted = true; };
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);  // the terminal closed: the same clean stop
  return run_render(args);
}

}  // namespace
}  // namespace kestrava::app

KESTRAVA_COMMAND(render, "render", "make a video of a theme with your photos, song and names",
                 kestrava::app::kRenderUsage, kestrava::app::render_entry);
