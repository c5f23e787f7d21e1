// The sample slideshow's real frames: its theme package loaded through a host session (as `kestrava
// host` runs it), twelve photos chosen (the sample photos, each twice) as a host hands them over, and
// the theme played to moments that show each of its looks: the intro, slots popping in, all five
// slots, a pass changing, the last photo fading in. At each moment the render pass is drawn on one
// thread and timed by that thread's CPU time, whole (display lists built and drawn) and its drawing
// alone; the reference is pixman drawing the same display lists (bench/raster/pixman_reference.h),
// also on one thread, and the ratio compares the drawing. The last line holds the figures.
//
//   taskset -c 10 build/default/bench/raster/bench_slideshow_frame [--rounds N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/core_classes.h"
#include "bench/raster/bench_timing.h"
#include "bench/raster/pixman_reference.h"
#include "engine/host_driver/host_session.h"
#include "engine/raster/png_io.h"
#include "engine/render/renderer.h"
#include "theme/theme_controller.h"

namespace {

using namespace kestrava;
using Line = host_driver::HostSession::Line;

const char* const kPhotos[] = {"landscape.jpg", "portrait-exif6.jpg", "portrait-exif8.jpg",
                               "square.png",    "wide.webp",          "small.jpg"};
// Seconds of theme time: the intro, slots popping in, all five, the second pass, the third, the fade.
const double kMoments[] = {0.5, 1.5, 4.0, 8.0, 14.0, 16.5, 22.0, 31.0, 37.5};

struct Slideshow {
  std::unique_ptr<host_driver::HostSession> session;
  std::filesystem::path photo_dir;
  double played = 0;

  Line send(const Line& c) {
    Line r = session->handle(c);
    if (!r.value("ok", false)) throw std::runtime_error("host command " + c.dump() + " failed: " + r.dump());
    return r;
  }

  explicit Slideshow(bool user_photos) {
    host_driver::HostOptions o;
    o.scenes_dir = std::string(KESTRAVA_SOURCE_DIR) + "/scenes";
    o.now = "2022-03-05T14:07:09.042";
    o.class_registrations = app::core_class_registrations();
    session = std::make_unique<host_driver::HostSession>(o, [](const Line&) {});
    send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}});
    send({{"cmd", "frames"}, {"count", 1}});
    const std::string package = std::string(KESTRAVA_THEMES_DIR) + "/slideshow.pkg";
    const std::string song = std::string(KESTRAVA_SOURCE_DIR) + "/themes/slideshow/audio/song.mp3";
    Line description = {{"bundlePath", package}, {"prefabName", "SlideshowTheme"}, {"imagesPath", ""}, {"musicPath", song}};
    send({{"cmd", "message"}, {"object", "ThemeController"}, {"op", "LoadDownloadTheme"}, {"arg", description.dump()}});
    send({{"cmd", "frames"}, {"count", 15}});
    // Twelve photos chosen as a host hands them over (one list of paths): the sample photos, each
    // copied twice so that every photo is a file of its own. Without them the theme shows its own.
    photo_dir = std::filesystem::temp_directory_path() / ("kestrava-bench-photos-" + std::to_string(::getpid()));
    std::filesystem::create_directories(photo_dir);
    std::string paths;
    for (int pass = 0; pass < 2; ++pass)
      for (const char* name : kPhotos) {
        const auto to = photo_dir / (std::to_string(pass) + "-" + name);
        std::filesystem::copy_file(std::filesystem::path(KESTRAVA_SAMPLE_PHOTOS_DIR) / name, to,
                                   std::filesystem::copy_options::overwrite_existing);
        paths += (paths.empty() ? "" : "?") + to.string();
      }
    if (user_photos) send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "GetSelectedImgPath"}, {"arg", paths}});
    // The photos load over a few frames, then the slideshow starts.
    for (int i = 0; i < 60; ++i) {
      send({{"cmd", "frames"}, {"count", 1}});
      const ThemeController* state = ThemeController::instance.get();
      if (state && state->Card_GetImages.size() == 2 * std::size(kPhotos)) break;
    }
    send({{"cmd", "frames"}, {"count", 3}});
  }
  ~Slideshow() {
    session.reset();
    std::error_code ec;
    std::filesystem::remove_all(photo_dir, ec);
  }

  // Plays on, in frames of 1/30 s, until `seconds` of theme time have passed.
  void play_to(double seconds) {
    const int n = static_cast<int>((seconds - played) * 30 + 0.5);
    if (n > 0) send({{"cmd", "frames"}, {"count", n}});
    played += n / 30.0;
  }
};

// Plays the slideshow, with the twelve photos or with the theme's own, and prints its figures.
void run(bool user_photos, int rounds, const std::string& snapshots) {
  Slideshow show(user_photos);
  // Each moment is drawn again and again: a kept layer would hold all of it.
  render::set_kept_layers(false);
  raster::ThreadPool one(1);
  double pass_sum = 0, ours_sum = 0, ref_sum = 0;
  int left_out = 0;
  std::string format;
  int moments = 0;
  for (double t : kMoments) {
    if (!user_photos && t > 16) break;  // its own five photos show once, for 17 s
    ++moments;
    show.play_to(t);
    // The frame's display lists, as the renderer draws them (the preview's camera clears the screen
    // in its own list).
    std::vector<raster::DisplayList> lists;
    render::observe_display_lists([&](const raster::DisplayList& l, const raster::Surface&) { lists.push_back(l); });
    render::render_cameras();
    render::observe_display_lists(nullptr);
    const raster::Surface& screen = render::screen_surface();
    if (!snapshots.empty()) {
      std::filesystem::create_directories(snapshots);
      char name[48];
      std::snprintf(name, sizeof name, "slideshow-%s-%04.1f.png", user_photos ? "photos" : "own", t);
      raster::write_png(screen, std::filesystem::path(snapshots) / name);
    }
    std::vector<std::unique_ptr<raster::bench::PixmanReference>> refs;
    for (const auto& l : lists)
      refs.push_back(std::make_unique<raster::bench::PixmanReference>(l, screen.width(), screen.height(), one));
    const auto pixman = [&] {
      for (auto& r : refs) r->draw(one);
    };
    // The whole render pass (display lists built and drawn), and its drawing alone.
    const raster::bench::Pair p =
        raster::bench::time_alternately([] { render::render_cameras(); }, pixman, rounds, raster::bench::Clock::thread_cpu);
    raster::Surface copy(screen.width(), screen.height());
    const raster::bench::Pair d = raster::bench::time_alternately(
        [&] {
          for (const auto& l : lists) l.execute(copy, one);
        },
        pixman, rounds, raster::bench::Clock::thread_cpu);
    int lo = 0;
    for (auto& r : refs) lo += r->left_out();
    std::printf("  %5.1f s: render pass %.2f ms CPU, its drawing %.2f ms, pixman %.2f ms (%s, %zu lists, %d left out)\n",
                t, p.ours_ms, d.ours_ms, d.reference_ms, refs.back()->format_name().c_str(), lists.size(), lo);
    pass_sum += p.ours_ms;
    ours_sum += d.ours_ms;
    ref_sum += d.reference_ms;
    left_out += lo;
    format = refs.back()->format_name();
  }
  const double n = moments;
  std::printf("slideshow frame, %s, 1 thread: render pass %.2f ms CPU (target 4), its drawing %.2f ms, pixman drawing "
              "the same %.2f ms (%s, %d left out), ratio pixman/ours %.2f, load %.1f\n",
              user_photos ? "12 photos" : "its own photos", pass_sum / n, ours_sum / n, ref_sum / n, format.c_str(), left_out, ref_sum / ours_sum,
              raster::bench::load_average());
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 30;
  std::string snapshots;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--snapshots") == 0 && i + 1 < argc) {
      snapshots = argv[++i];
    } else {
      std::printf("usage: bench_slideshow_frame [--rounds N] [--snapshots DIR]\n  the render pass of the sample "
                  "slideshow's frames, ours and pixman's, on one thread (N timed draws of each per moment, default "
                  "30); DIR receives each moment's frame as a PNG\n");
      return std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ? 0 : 2;
    }
  }
  // One thread draws: its CPU time is the whole frame's.
  setenv("KESTRAVA_RENDER_THREADS", "1", 1);
  try {
    run(true, rounds, snapshots);
    run(false, rounds, snapshots);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_slideshow_frame: %s\n", e.what());
    return 1;
  }
  return 0;
}
