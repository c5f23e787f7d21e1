// `kestrava render`: the desktop user's one command for the whole road of one video. It runs the
// core through a host session on the desktop platform, exactly as a host would drive it (launch,
// theme, photo, song and text answers, the watermark dialog, export), in fixed-step time.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>

#include "app/cli.h"
#include "app/command.h"
#include "app/core_classes.h"
#include "app/font_coverage.h"
#include "app/job_file.h"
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

void print_timings(const Timings& a, const Timings& b, std::chrono::steady_clock::time_point command_start) {
  const std::int64_t n = b.frames.frames - a.frames.frames;
  if (n <= 0) return;
  if (b.recorder.first_video_packet_ns > 0) {
    const std::int64_t start = std::chrono::duration_cast<std::chrono::nanoseconds>(command_start.time_since_epoch()).count();
    std::fprintf(stderr, "first encoded frame %.3f s after the command started\n",
                 static_cast<double>(b.recorder.first_video_packet_ns - start) / 1e9);
  }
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
// With --progress-fd, the same as JSON lines for a program driving the render.
class Progress {
 public:
  Progress(bool quiet, int fd) : quiet_(quiet), tty_(::isatty(2)), fd_(fd) {}
  void note(const std::string& text) {
    send({{"note", text}});
    if (quiet_) return;
    clear_bar();
    std::fprintf(stderr, "kestrava render: %s\n", text.c_str());
  }
  void update(std::int64_t frames, std::int64_t total, double elapsed) {
    send({{"frames", frames}, {"total", total}, {"seconds", elapsed}});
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
  void send(const Line& line) {
    if (fd_ < 0) return;
    const std::string text = line.dump(-1, ' ', false, Line::error_handler_t::replace) + "\n";
    // A reader that went away is no reason to stop the render.
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        fd_ = -1;
        return;
      }
      at += static_cast<std::size_t>(n);
    }
  }
  void clear_bar() {
    if (bar_shown_) std::fprintf(stderr, "\r%80s\r", "");
    bar_shown_ = false;
  }
  bool quiet_, tty_;
  int fd_;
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

// What the render did with the user's material that the user did not ask for: a note on standard
// error, or with --strict the reason the render stops (exit status 2, nothing written).
class Material {
 public:
  Material(Progress& progress, bool strict) : progress_(progress), strict_(strict) {}
  void note(const std::string& text) {
    if (strict_) throw RenderInputError(text + " (--strict)");
    progress_.note(text);
  }

 private:
  Progress& progress_;
  bool strict_;
};

// A user's text as a message quotes it: whole up to 40 characters, else its start and "…".
std::string quote_text(const std::string& text) {
  std::size_t end = 0;
  for (int chars = 0; end < text.size() && chars < 40; ++chars)
    do ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
  return "\"" + text.substr(0, end) + (end < text.size() ? "…\"" : "\"");
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return out;
}

// How the loaded theme takes the user's material, read from its loop component: the photo slots
// (count -1 when it shows every photo, pass after pass) and its name texts.
struct ThemeShape {
  bool text_theme = false;
  int photo_slots = -1;
  std::vector<std::string> name_texts;  // object paths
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

ThemeShape theme_shape(Driver& d) {
  ThemeShape shape;
  const Line text_theme = d.get("ThemeController", "ThemeController", "isTextThemeLoop");
  const Line slideshow = d.get("ThemeController", "ThemeController", "isVideoLopp");
  shape.text_theme = text_theme.is_boolean() && text_theme.get<bool>();
  const bool shows_all = slideshow.is_boolean() && slideshow.get<bool>();
  const std::string loop = shape.text_theme ? "TextThemeLoop" : shows_all ? "VideoImageLoop" : "CardImageLoop";
  const std::string slots = shape.text_theme ? "" : shows_all ? "VideoImg" : "CardImgs";
  const std::string names = shape.text_theme ? "nameList" : shows_all ? "YourName_Slideshow_video" : "YourName_BDay_video";
  const Line instance = d.send({{"cmd", "get"}, {"class", loop}, {"field", "instance"}}).value("value", Line());
  if (!instance.is_string()) throw RenderError("the theme has no " + loop + " to show the photos and names");
  const std::string at = instance.get<std::string>();
  if (shape.text_theme) {
    shape.photo_slots = 0;
  } else if (!shows_all) {
    const Line s = d.get(at, loop, slots);
    shape.photo_slots = s.is_array() ? static_cast<int>(std::min<std::size_t>(s.size(), 100000)) : 0;
  }
  const Line n = d.get(at, loop, names);
  if (n.is_array())
    for (const Line& t : n) shape.name_texts.push_back(t.is_string() ? t.get<std::string>() : std::string());
  return shape;
}

// Each text of the loaded scenes that shows one of the user's texts (whole or inside a sentence),
// drawn shortened and not named yet, is named once. The scene tree is walked to a bounded depth.
void note_shortened_texts(Driver& d, Material& material, const std::vector<std::string>& mine,
                          const std::string& theme, std::set<std::string>& named) {
  const Line tree = d.send({{"cmd", "tree"}}).value("tree", Line());
  std::vector<std::string> texts;
  auto walk = [&](auto& self, const Line& node, const std::string& path, int depth) -> void {
    if (!node.is_object() || depth > 64 || texts.size() > 10000) return;
    const std::string here = path.empty() ? node.value("name", std::string()) : path + "/" + node.value("name", std::string());
    const Line components = node.value("components", Line::array());
    if (components.is_array() && std::find(components.begin(), components.end(), Line("Text")) != components.end())
      texts.push_back(here);
    const Line children = node.value("children", Line::array());
    if (children.is_array())
      for (const Line& c : children) self(self, c, here, depth + 1);
  };
  // Every loaded scene with its root objects.
  if (tree.is_array())
    for (const Line& scene : tree)
      if (scene.is_object() && scene.contains("objects") && scene["objects"].is_array())
        for (const Line& root : scene["objects"]) walk(walk, root, "", 0);
  for (const std::string& path : texts) {
    const Line shortened = d.get(path, "Text", "shortened");
    if (!shortened.is_boolean() || !shortened.get<bool>()) continue;
    const Line text = d.get(path, "Text", "text");
    if (!text.is_string()) continue;
    const std::string shown = text.get<std::string>();
    const bool is_mine = std::any_of(mine.begin(), mine.end(), [&](const std::string& m) {
      return !m.empty() && shown.find(m) != std::string::npos;
    });
    if (!is_mine || !named.insert(shown).second) continue;
    material.note("the text " + quote_text(shown) + " does not fit its place in the " + theme + " theme: it shows shortened");
  }
}

int run_render(const std::vector<std::string>& args) {
  const auto command_start = std::chrono::steady_clock::now();
  RenderOptions o;
  try {
    o = parse_render_options(args);
  } catch (const RenderInputError& e) {
    std::fprintf(stderr, "kestrava render: %s\n(kestrava render --help explains every option)\n", e.what());
    return 2;
  }
  if (o.print_job) {
    std::fputs(job_text(o).c_str(), stdout);
    return cli::kDone;
  }
  if (o.progress_fd >= 0 && ::fcntl(o.progress_fd, F_GETFL) < 0) {
    std::fprintf(stderr, "kestrava render: --progress-fd %d: is not an open file descriptor\n", o.progress_fd);
    return cli::kBadUsage;
  }
  Progress progress(o.quiet, o.progress_fd);
  Material material(progress, o.strict);
  const std::string theme = fs::path(o.package).stem().string();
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
    check_output_name(output, o.overwrite);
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
    if (o.size) {
      ho.screen_width = o.size->width;
      ho.screen_height = o.size->height;
      ho.video_size = o.size;
    }
    ho.video_bit_rate = o.bit_rate;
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

    const ThemeShape shape = theme_shape(d);
    const std::size_t lines = shape.name_texts.size();
    // A text theme has no photo slots: with photos chosen, the rendering scene would start a card
    // loop it does not have and never record. Its photos are left out, and the user is told.
    if (!o.photos.empty() && shape.text_theme) {
      std::string unused;
      for (const std::string& p : o.photos) unused += (unused.empty() ? "" : ", ") + p;
      material.note("the theme " + o.package + " is a text theme and shows no photos; not used: " + unused);
    } else if (shape.photo_slots >= 0 && o.photos.size() > static_cast<std::size_t>(shape.photo_slots)) {
      const std::vector<std::string> unused(o.photos.begin() + shape.photo_slots, o.photos.end());
      material.note("the " + theme + " theme shows " + std::to_string(shape.photo_slots) +
                    (shape.photo_slots == 1 ? " photo; " : " photos; ") + listed(unused) +
                    (unused.size() == 1 ? " is" : " are") + " not used");
    }
    if (o.names.size() > lines) {
      std::vector<std::string> unshown;
      for (std::size_t i = lines; i < o.names.size(); ++i) unshown.push_back(quote_text(o.names[i]));
      material.note("the " + theme + " theme has " + (lines == 0 ? std::string("no name lines") : std::to_string(lines) + (lines == 1 ? " name line" : " name lines")) +
                    "; the name" + (unshown.size() == 1 ? " " : "s ") + listed(unshown) + (unshown.size() == 1 ? " is" : " are") +
                    " not shown");
    }
    // The texts the video shows, checked against the installed fonts before anything is drawn.
    std::vector<std::pair<std::string, std::string>> shown_texts;
    for (std::size_t i = 0; i < std::min(lines, o.names.size()); ++i) shown_texts.push_back({"name", o.names[i]});
    if (o.watermark) shown_texts.push_back({"watermark", *o.watermark});
    for (const auto& [what, text] : shown_texts) {
      std::vector<std::string> missing;
      for (char32_t c : characters_without_font(text)) missing.push_back(code_point_text(c));
      if (!missing.empty())
        material.note("the " + what + " " + quote_text(text) + " has characters no installed font has (" + listed(missing) +
                      "): they show as empty boxes");
    }

    if (!o.photos.empty() && !shape.text_theme) {
      std::string joined;
      for (const std::string& p : o.photos) joined += (joined.empty() ? "" : "?") + fs::absolute(p).string();
      d.message("ThemePrepare", "GetSelectedImgPath", joined, "choosing the photos");
      settle(d, "loading the photos");
    }
    if (o.song) {
      d.message("ThemePrepare", "GetSelectedMusicPath", song, "choosing the song");
      settle(d, "loading the song " + *o.song);
    }
    if (!o.names.empty() || lines > 0 || o.day || o.month) {
      Line record = d.send({{"cmd", "get"}, {"class", "ThemePrepare"}, {"field", "data"}}).value("value", Line::object());
      if (!record.is_object()) record = Line::object();
      static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
      Line text = Line::object();
      text["Bdate"] = o.day ? std::to_string(*o.day) : record.value("Bdate", std::string("1"));
      text["Bmonth"] = o.month ? std::string(months[*o.month - 1]) : record.value("Bmonth", std::string("January"));
      // Every line of the theme gets the user's name or nothing: a line left out of the record
      // would keep the template's own text, a stranger's name in the user's video.
      std::vector<std::string> names = o.names;
      if (names.size() < lines) names.resize(lines);
      text["data"] = names;
      d.message("ThemePrepare", "EditText", text.dump(), "writing the names");
      settle(d, "writing the names");
    }
    std::vector<std::string> mine = o.names;
    if (o.watermark) mine.push_back(*o.watermark);
    std::set<std::string> named_shortened;
    note_shortened_texts(d, material, mine, theme, named_shortened);

    // A song shorter than the video is told before the export when the theme's length is known.
    const double song_left = song_facts ? song_facts->decoded_seconds - o.song_start.value_or(0) : 0;
    bool song_told = false;
    auto tell_song_length = [&](double seconds) {
      if (song_told || !(seconds > 0)) return;
      song_told = true;
      if (o.song && song_facts && song_left + 0.1 < seconds)
        material.note("song " + *o.song + " lasts " + seconds_text(song_left) +
                      (o.song_start ? " from " + song_time_text(*o.song_start) : std::string()) + ", the video " +
                      seconds_text(seconds) +
                      (o.song_no_loop ? ": the rest of the video is silent" : ": it starts over, crossfaded at the seam"));
    };
    const Line preview_seconds = d.get("ThemeController", "ThemeController", "totalSeconds");
    if (preview_seconds.is_number()) tell_song_length(preview_seconds.get<double>());

    // How the rendering scene plays the song, kept in the theme state until the export.
    if (o.song_start)
      d.must({{"cmd", "set"}, {"object", "ThemeController"}, {"component", "ThemeController"}, {"field", "songStartSeconds"},
              {"value", *o.song_start}},
             "setting where the song starts");
    d.must({{"cmd", "set"}, {"object", "ThemeController"}, {"component", "ThemeController"}, {"field", "isSongLoop"},
            {"value", !o.song_no_loop}},
           "setting whether the song starts over");

    // The watermark dialog, answered as the user would. Without a name of the user's there is
    // none: the app's default name is a stranger's in the user's video.
    if (o.watermark) {
      d.must({{"cmd", "set"}, {"object", "Canvas/WatermarkPanel"}, {"field", "active"}, {"value", true}}, "opening the watermark dialog");
      d.must({{"cmd", "input"}, {"object", "Canvas/WatermarkPanel/Name"}, {"text", *o.watermark}}, "typing the watermark name");
      // The dialog's field takes a limited number of characters: what it kept is what shows.
      const Line typed = d.get("Canvas/WatermarkPanel/Name", "InputField", "text");
      if (typed.is_string() && typed.get<std::string>() != *o.watermark) {
        const Line limit = d.get("Canvas/WatermarkPanel/Name", "InputField", "characterLimit");
        material.note("the watermark " + quote_text(*o.watermark) + " is cut to " + quote_text(typed.get<std::string>()) +
                      (limit.is_number_integer() ? ": the watermark takes " + std::to_string(limit.get<int>()) + " characters"
                                                 : std::string()));
        std::replace(mine.begin(), mine.end(), *o.watermark, typed.get<std::string>());
      }
      d.message("ThemePrepare", "DoneWatermark", std::nullopt, "the watermark dialog");
    } else {
      d.message("ThemePrepare", "RemoveWatermark", std::nullopt, "asking to remove the watermark");
      d.message("ThemePrepare", "DoneRemoveWatermark", std::nullopt, "removing the watermark");
      d.message("ThemePrepare", "SkipWatermark", std::nullopt, "the watermark dialog");
    }
    if (!d.run_until([&] { return watch.scene == "CardSlideScene"; }, 300))
      throw RenderError("the rendering scene did not start (the export was refused; see the notes above)");

    const Line total_seconds = d.get("ThemeController", "ThemeController", "totalSeconds");
    const float seconds = total_seconds.is_number() ? total_seconds.get<float>() : 0.0f;
    tell_song_length(seconds);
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
        // Texts the rendering scene shows (the watermark, texts that come in later) are looked at
        // while it records; with --strict a shortened one ends the render before it is written.
        if (now && n % 15 == 0) note_shortened_texts(d, material, mine, theme, named_shortened);
        recording = now;
      }
      if (watch.scene == "Preview" && !watch.video) break;
    }
    progress.done();
    if (!watch.video) {
      throw RenderError(watch.failure ? "the video could not be made: " + *watch.failure
                                      : "the theme did not end within " + std::to_string(limit / 30) + " s of video");
    }
    if (o.timings) print_timings(before, Timings::now(), command_start);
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
    return g_interrupted ? cli::kInterrupted : cli::kFailed;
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
