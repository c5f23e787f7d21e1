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
#include <cstdlib>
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
#include "app/render_driver.h"
#include "app/render_inputs.h"
#include "app/render_output.h"
#include "app/render_progress.h"
#include "app/render_threads.h"
#include "app/work_folder.h"
#include "engine/host_driver/host_session.h"
#include "engine/raster/thread_pool.h"
#include "platform/recorder.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;

// Set by the signal handler and read after each command to the session, so an interrupted render
// unwinds normally and its work folder is removed.
std::atomic<bool> g_interrupted = false;

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", s);
  return buf;
}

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
    // Without -o the core's own name is the video's, so the core's move puts it in its place; a
    // name of the user's is given to the finished file in the work folder.
    ho.videos_dir = o.output ? work->path() / "videos" : fs::absolute(out_folder);
    ho.recordings_dir = work->path() / "recordings";
    ho.log_enabled = true;
    // KESTRAVA_RENDER_THREADS still sets the drawing threads when --threads does not.
    const int cores = o.threads > 0 ? o.threads : raster::usable_core_count();
    ho.render_threads = o.threads == 0 && std::getenv("KESTRAVA_RENDER_THREADS") ? raster::default_thread_count()
                                                                                 : drawing_threads_while_encoding(cores);
    ho.screen_seen = false;  // only the video is looked at
    if (o.size) {
      ho.screen_width = o.size->width;
      ho.screen_height = o.size->height;
      ho.video_size = o.size;
    }
    ho.video_bit_rate = o.bit_rate;
    ho.class_registrations = core_class_registrations();
    if (o.threads > 0) recorder::set_encoder_threads(o.threads);
    recorder::set_conversion_threads(ho.render_threads);
    Watch watch;
    host_driver::HostSession session(ho, [&](const Line& e) { take_event(watch, e); }, typed_events(watch));
    Driver d(session, watch, progress, g_interrupted);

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
    std::printf("%s\n", place_video(written, o.output, out_folder, *work).c_str());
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
