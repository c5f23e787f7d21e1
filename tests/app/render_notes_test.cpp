// `kestrava render`'s driver over a real host session: the core's failures the user should read
// (a photo or a song that did not load) reach the render's progress as notes, from the core's
// failure reports; a log line alone is no note.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core_classes.h"
#include "app/render_driver.h"
#include "common/log.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using app::Line;

const std::string kThemes = KESTRAVA_THEMES_DIR;

// The notes Progress sent on its descriptor, in order.
std::vector<std::string> read_notes(int fd) {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  std::vector<std::string> notes;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    Line l = Line::parse(text.substr(at, end - at));
    if (l.contains("note")) notes.push_back(l["note"].get<std::string>());
  }
  return notes;
}

TEST(RenderNotes, TheCoresFailuresReachTheUserAsNotes) {
  const fs::path data = fs::temp_directory_path() / ("kestrava-render-notes-" + std::to_string(::getpid()));
  fs::remove_all(data);
  const std::string missing_photo = (data / "gone.jpg").string();
  const std::string not_a_song = (data / "song.mp3").string();
  fs::create_directories(data);
  std::ofstream(not_a_song) << "not a song";
  struct Case {
    const char* name;
    const char* op;
    std::string arg;
    std::string note;
  } cases[] = {
      {"a photo that does not load", "GetSelectedImgPath", missing_photo, "Couldn't load texture from " + missing_photo},
      {"a song that does not load", "GetSelectedMusicPath", not_a_song, "LoadMusic EX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::string> notes, log;
    {
      host_driver::HostOptions ho;
      ho.platform = application::Platform::desktop;
      ho.data_dir = data / "data";
      ho.videos_dir = data / "videos";
      ho.log_enabled = true;
      ho.class_registrations = app::core_class_registrations();
      app::Watch watch;
      app::Progress progress(true, fds[1]);
      const std::atomic<bool> interrupted = false;
      host_driver::HostSession session(
          ho,
          [&](const Line& e) {
            app::take_event(watch, e);
            if (e.value("event", std::string()) == "log") log.push_back(e.value("text", std::string()));
          },
          app::typed_events(watch));
      app::Driver d(session, watch, progress, interrupted);
      d.must({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 900}}, "starting the app");
      d.frames(1);
      Line description = {{"bundlePath", kThemes + "/card.pkg"}, {"prefabName", "CardTheme"}, {"imagesPath", ""}, {"musicPath", ""}};
      d.message("ThemeController", "LoadDownloadTheme", description.dump(), "loading the theme");
      app::settle(d, "loading the theme");
      // A line that looks like one of the sink's is no note: only the core's reports are.
      engine_log::write("LOG IS :-Couldn't load texture from /written/by/hand.jpg");
      d.message("ThemePrepare", c.op, c.arg, c.name);
      d.frames(10);
      ::close(fds[1]);
      notes = read_notes(fds[0]);
      ::close(fds[0]);
    }
    bool noted = false;
    for (const std::string& n : notes) {
      noted |= n.rfind(c.note, 0) == 0;
      EXPECT_EQ(n.find("/written/by/hand.jpg"), std::string::npos) << n;
    }
    EXPECT_TRUE(noted) << ::testing::PrintToString(notes);
    // The sink still writes its line, as hosts read it.
    bool logged = false;
    for (const std::string& l : log) logged |= l.rfind("LOG IS :-" + c.note, 0) == 0;
    EXPECT_TRUE(logged);
  }
  fs::remove_all(data);
}

}  // namespace
}  // namespace kestrava::testing
