// The capture parts in process: the video's name and path, the development button, the audio
// merge hand-off and the sweep of recordings that killed runs left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "capture/capture.h"
#include "capture/capture_gui.h"
#include "common/log.h"
#include "engine/android/host_events.h"
#include "engine/scene/world.h"
#include "host/package_manager.h"
#include "host/show_toast.h"
#include "platform/recorder.h"
#include "platform/stored_settings.h"
#include "tests/support/core_engine.h"
#include "theme/theme_controller.h"

namespace kestrava {
namespace {

namespace fs = std::filesystem;

// Owns a new temporary folder for as long as the object lives. A copy would hold the same path and
// delete the folder under the first one, so pass it by reference.
struct Folder {
  Folder() {
    std::string t = (fs::temp_directory_path() / "kestrava-capture-XXXXXX").string();
    // mkdtemp replaces the six X characters inside t itself, so it needs a writable buffer, and it
    // returns a pointer into t; path takes its own copy before t goes away.
    path = ::mkdtemp(t.data());
  }
  ~Folder() { fs::remove_all(path); }
  std::string path;
};

TEST(VideoName, IsTheLocalTimeToTheMillisecond) {
  struct Case {
    LocalDateTime t;
    const char* name;
  } cases[] = {
      {{2022, 3, 5, 14, 7, 9, 42}, "Kestrava_2022_03_05_14_07_09_042.mp4"},
      {{1999, 12, 31, 23, 59, 59, 999}, "Kestrava_1999_12_31_23_59_59_999.mp4"},
      {{2030, 1, 1, 0, 0, 0, 0}, "Kestrava_2030_01_01_00_00_00_000.mp4"},
  };
  // Each field is padded with zeros to a fixed width, so 42 ms becomes 042 and names sort in time
  // order.
  for (const Case& c : cases) EXPECT_EQ(video_file_name(c.t), c.name);
}

TEST(VideoName, JoinsTheFolderWithOneSeparator) {
  const char* name = "Kestrava_2022_03_05_14_07_09_042.mp4";
  struct Case {
    const char* folder;
    std::string path;
  } cases[] = {{"/sdcard/DCIM", std::string("/sdcard/DCIM/") + name},
               {"/sdcard/DCIM/", std::string("/sdcard/DCIM/") + name},
               {"", name},
               {"videos", std::string("videos/") + name}};
  // An empty folder must give the bare name: a separator in front of it would point at the root of
  // the file system.
  for (const Case& c : cases) EXPECT_EQ(join_video_path(c.folder, name), c.path) << c.folder;
}

// GoogleTest builds a new fixture for each test, so every test has its own engine and log list,
// while the folder on disk is shared by them all.
class CaptureInProcess : public ::testing::Test {
 protected:
  // Built before SetUp adds the log sink, so lines logged while the engine starts are not in logs.
  testing::TestEngine engine_{options()};
  static engine::EngineOptions options() {
    engine::EngineOptions o = testing::core_engine_options();
    o.recording_folder = folder().path + "/recordings";
    o.video_folder = folder().path;
    return o;
  }
  static Folder& folder() {
    // Made on first use and removed when the process exits, so it outlives each fixture's engine,
    // which is given paths inside it.
    static Folder f;
    return f;
  }
  void SetUp() override {
    // The view is copied into a string because its text need not outlive the call. The sink holds
    // this, so TearDown has to remove it before the fixture is destroyed.
    log_ = engine_log::add_sink([this](std::string_view l) { logs.emplace_back(l); });
  }
  void TearDown() override { engine_log::remove_sink(log_); }
  void frame() { engine::run_frame(1.0 / 30); }
  // Matches a whole line, not a part of it, so expected texts must repeat the logged spelling
  // exactly.
  bool logged(const std::string& l) const { return std::find(logs.begin(), logs.end(), l) != logs.end(); }
  std::vector<std::string> logs;
  int log_ = 0;
};

TEST_F(CaptureInProcess, TheDevelopmentButtonStartsAndStopsTheRecording) {
  auto& camera_object = scenes::create_object("Camera");
  Camera* camera = camera_object.add_component<Camera>();
  auto& audio_object = scenes::create_object("Song");
  AudioSource* song = audio_object.add_component<AudioSource>();
  auto& o = scenes::create_object("Capture");
  Capture* capture = o.add_component<Capture>();
  capture->cam = camera;
  capture->recordableAudio = song;
  CaptureGUI* gui = o.add_component<CaptureGUI>();
  gui->capture = capture;
  frame();
  EXPECT_EQ(capture->videoDir, folder().path);
  EXPECT_EQ(gui->style.fontSize, 48);
  EXPECT_EQ(gui->label(), "[Start Recording]");
  EXPECT_EQ(gui->style.textColor.g, 1);

  gui::press_pointer(100, 250);  // inside the button at 10, 200, 350 x 100
  frame();
  EXPECT_TRUE(capture->isRunning);
  EXPECT_TRUE(logged("Started Recoding..."));
  EXPECT_EQ(gui->label(), "[Stop Recording]");
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(gui->style.textColor.r, 1);

  // Only x misses: 5 is left of the button's edge at 10, while 250 lies within its rows 200 to
  // 300.
  gui::press_pointer(5, 250);  // outside: nothing
  frame();
  EXPECT_TRUE(capture->isRunning);
  // Just inside the far corner, which is at 360, 300.
  gui::press_pointer(355, 299);
  frame();
  EXPECT_FALSE(capture->isRunning);
  EXPECT_TRUE(logged("Stopped Recoding..."));
  frame();  // the frame the stop came in is still recorded; the finish follows
  EXPECT_FALSE(logged("Video Recording is stopped.!"));
  frame();
  EXPECT_TRUE(logged("Video Recording is stopped.!"));
  // The file is looked for only after the finish has been logged, two frames after the one that
  // took the stop.
  EXPECT_TRUE(fs::is_regular_file(capture->videopath)) << capture->videopath;
  EXPECT_EQ(fs::path(capture->videopath).parent_path(), fs::path(folder().path));
  EXPECT_TRUE(song->mute);
}

TEST_F(CaptureInProcess, WithoutACameraTheSetUpFailureIsLoggedAndTheStateStaysRecording) {
  Capture* capture = scenes::create_object("Capture").add_component<Capture>();
  frame();
  capture->StartCapturing();
  // isRunning shows that a start was asked for, not that a recording was set up.
  EXPECT_TRUE(capture->isRunning);
  EXPECT_TRUE(logged("Found an error on StartCapturing() : the capture controller has no camera to record (cam)"));
}

TEST_F(CaptureInProcess, TheAudioMergeGoesToTheHostOnlyWithItsLibraryLoaded) {
  ShowToast* toast = scenes::create_object("ShowToast").add_component<ShowToast>();
  ThemeController* state = scenes::create_object("ThemeController").add_component<ThemeController>();
  frame();
  std::vector<Json> calls;
  int listener = engine::host_events::add_listener([&](const Json& e) { calls.push_back(e); });
  // Any value but 0 would do: it shows whether a call resets the selection.
  state->SelectCardNo = 3;
  toast->FinalAddAudio("a.mp3", "v.mp4", "out.mp4", "true");
  EXPECT_TRUE(logged("LOG IS :-Oops Audio Not Added, Because Lib Not Load"));
  EXPECT_EQ(toast->videoOutputPath, "out.mp4");
  // Without the library the output path is still taken over, but the selection is not reset.
  EXPECT_EQ(state->SelectCardNo, 3);

  settings::set_string("IsLibLoaded", "1");
  // Drops the refusal logged above, so that the empty check further down covers the two AddAudio
  // calls alone.
  logs.clear();
  toast->AddAudio("first.mp3", "v.mp4", "one.mp4", "");
  toast->AddAudio("second.mp3", "", "two.mp4", "false");
  EXPECT_EQ(toast->videoOutputPath, "out.mp4");  // not before the wait
  for (int i = 0; i < 4; ++i) frame();
  // Both requests were waiting at once; the later one leaves its path here.
  EXPECT_EQ(toast->videoOutputPath, "two.mp4");
  EXPECT_EQ(state->SelectCardNo, 0);
  EXPECT_TRUE(logs.empty());
  engine::host_events::remove_listener(listener);
  // Off Android the host call has no effect: nothing reaches a host.
  EXPECT_TRUE(calls.empty());
}

TEST(AudioMergeOnAndroid, EachRequestReachesTheHostInOrder) {
  engine::EngineOptions o = testing::core_engine_options();
  o.platform = application::Platform::android;
  // Declared before the engine, so the settings folder is deleted only after the engine is gone.
  Folder data;
  o.settings_dir = data.path;
  testing::TestEngine engine_(o);
  std::vector<Json> calls;
  int listener = engine::host_events::add_listener([&](const Json& e) {
    // The listener also gets other events; the default values let one without these keys be passed
    // over instead of throwing.
    if (e.value("event", std::string()) == "hostcall" && e.value("method", std::string()) == "CreateVideo") calls.push_back(e);
  });
  PackageManager* bridge = scenes::create_object("PackageManager").add_component<PackageManager>();
  ShowToast* toast = scenes::create_object("ShowToast").add_component<ShowToast>();
  engine::run_frame(1.0 / 30);
  bridge->SetContex();
  settings::set_string("IsLibLoaded", "1");
  toast->AddAudio("first.mp3", "v.mp4", "one.mp4", "");
  // A request made of empty strings still counts and must arrive as four empty arguments.
  toast->AddAudio("", "", "", "");
  for (int i = 0; i < 5; ++i) engine::run_frame(1.0 / 30);
  engine::host_events::remove_listener(listener);
  // Stops the test here on a wrong count, as the lines below index into calls.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["thread"], "ui");
  EXPECT_EQ(calls[0]["args"], Json::array({"<activity>", Json::array({"first.mp3", "v.mp4", "one.mp4", ""})}));
  EXPECT_EQ(calls[1]["args"], Json::array({"<activity>", Json::array({"", "", "", ""})}));
}

TEST(StaleRecordings, OnlyUnlockedLeftoversOfKilledRunsGo) {
  Folder f;
  auto make = [&](const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // its path is returned. Empty bytes still create the file.
    std::ofstream(f.path + "/" + name, std::ios::binary) << bytes;
    return f.path + "/" + name;
  };
  const std::string killed = make(".recording_1.mp4.abcd1234.part", "half a video");
  const std::string running = make(".recording_2.mp4.efgh5678.part", "still writing");
  const std::string fresh = make(".recording_3.mp4.ijkl9012.part", "");
  const std::string finished = make("recording_4.mp4", "a video");
  const std::string other = make(".notes.part", "not ours");
  const int held = ::open(running.c_str(), O_RDONLY);
  // flock belongs to this open of the file, so a second open conflicts with it even within one
  // process; that lets the test play the running recorder itself.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(recorder::remove_stale_recordings(f.path), 1);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(fresh));  // empty and new: one being made right now
  EXPECT_TRUE(fs::exists(finished));
  EXPECT_TRUE(fs::exists(other));
  ::close(held);
  // Closing the descriptor released the lock, so the same file now counts as a leftover. A count
  // of 1, not 2, shows the empty new file is still passed over.
  EXPECT_EQ(recorder::remove_stale_recordings(f.path), 1);
  EXPECT_FALSE(fs::exists(running));
  EXPECT_EQ(recorder::remove_stale_recordings(f.path + "/no-such-folder"), 0);
}

}  // namespace
}  // namespace kestrava
