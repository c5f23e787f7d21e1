// The C API as a host uses it: handles, errors, threads, and one video from launch to its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "tests/capi/capi_support.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava_test;

// A folder of its own for one test, removed with everything in it when the object goes. It should
// not be copied: the copy's destructor would remove the folder while the first object still uses
// it.
struct TempDir {
  fs::path path;
  TempDir() {
    // The process id separates test processes, the counter separates several folders within one
    // process.
    path = fs::temp_directory_path() / ("kestrava-capi-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    // Makes the parent as well. The data folder is only named, not made.
    fs::create_directories(path / "videos");
    data = at("data");
    videos = at("videos");
  }
  ~TempDir() {
    // With an error code remove_all reports failure instead of throwing, and an exception leaving
    // a destructor would end the process.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string at(const std::string& name) const { return (path / name).string(); }
  // Kept here: the options lend these strings to kestrava_create.
  std::string data, videos;
};

// Every function that takes a core, called with `core`.
const std::vector<std::pair<const char*, std::function<kestrava_status(kestrava_core*)>>>& every_call() {
  // The name in each row is searched for in the error text, so it must be spelled exactly as the
  // function. A new function that takes a core needs a row here to be covered. The rows suit only
  // calls that must fail, as they expect no reply and a size of zero.
  static const std::vector<std::pair<const char*, std::function<kestrava_status(kestrava_core*)>>> calls = {
      {"kestrava_destroy", [](kestrava_core* c) { return kestrava_destroy(c); }},
      {"kestrava_message", [](kestrava_core* c) { return kestrava_message(c, "ThemePrepare", "SkipWatermark", nullptr); }},
      {"kestrava_answer", [](kestrava_core* c) { return kestrava_answer(c, "getDirectoryDCIM", "/x"); }},
      {"kestrava_frames", [](kestrava_core* c) { return kestrava_frames(c, 1); }},
      {"kestrava_command",
       [](kestrava_core* c) {
         // A non-null start value that is never dereferenced: the check shows that the failing
         // call itself sets the reply to null.
         char* reply = reinterpret_cast<char*>(1);
         kestrava_status s = kestrava_command(c, R"({"cmd":"settings"})", &reply);
         EXPECT_EQ(reply, nullptr);
         return s;
       }},
      {"kestrava_handle_line",
       [](kestrava_core* c) {
         char* reply = reinterpret_cast<char*>(1);
         const char line[] = R"({"cmd":"settings"})";
         // The length is passed separately, so the terminating zero is left out.
         kestrava_status s = kestrava_handle_line(c, line, sizeof line - 1, &reply);
         EXPECT_EQ(reply, nullptr);
         return s;
       }},
      {"kestrava_start", [](kestrava_core* c) { return kestrava_start(c); }},
      {"kestrava_stop", [](kestrava_core* c) { return kestrava_stop(c); }},
      {"kestrava_read_frame",
       [](kestrava_core* c) {
         uint8_t px[4];
         // Starting at -1 shows that the refused call really writes 0 to both.
         int w = -1, h = -1;
         kestrava_status s = kestrava_read_frame(c, px, sizeof px, &w, &h);
         EXPECT_EQ(w, 0);
         EXPECT_EQ(h, 0);
         return s;
       }},
  };
  return calls;
}

// A desktop core with folders of its own, made before each test; the test destroys it itself
// (what destroying returns is part of what it checks).
class CApiCore : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running with a null core. No core exists yet, so
  // the error is asked for with null.
  void SetUp() override { ASSERT_EQ(kestrava_create(&o, &core), KESTRAVA_OK) << kestrava_last_error(nullptr); }
  Seen seen;
  // Has to stay declared before `o`: members are built in this order, and the options take their
  // folder strings from it.
  TempDir dir;
  kestrava_options o = desktop_options(seen, dir.data, dir.videos);
  kestrava_core* core = nullptr;
};
// The same for the tests that take a video the whole way.
class CApiRoad : public CApiCore {};

// Compares the number compiled into the test from the header with the one the linked library
// reports.
TEST(CApi, VersionsAreTheHeaders) {
  EXPECT_EQ(kestrava_abi_version(), KESTRAVA_ABI_VERSION);
  EXPECT_STRNE(kestrava_version(), "");
}

// Runs every call with each of three bad handles. The call must answer INVALID_HANDLE, and
// kestrava_last_error, asked with the same bad handle, must name both the function and the reason.
TEST(CApi, EveryCallRefusesANullDestroyedOrMadeUpHandle) {
  Seen seen;
  TempDir dir;
  kestrava_options o = desktop_options(seen, dir.data, dir.videos);
  kestrava_core* destroyed = nullptr;
  ASSERT_EQ(kestrava_create(&o, &destroyed), KESTRAVA_OK) << kestrava_last_error(nullptr);
  ASSERT_EQ(kestrava_destroy(destroyed), KESTRAVA_OK);
  // Points at live memory that is not a core, to tell this case from null and from a handle that
  // was once good.
  kestrava_core* made_up = reinterpret_cast<kestrava_core*>(&seen);
  const struct {
    kestrava_core* core;
    std::string says;
  } cases[] = {{nullptr, "the core is NULL"}, {destroyed, "was destroyed"}, {made_up, "not a core this library made"}};
  for (const auto& c : cases)
    for (const auto& [name, call] : every_call()) {
      EXPECT_EQ(call(c.core), KESTRAVA_ERROR_INVALID_HANDLE) << name << " " << c.says;
      const std::string error = kestrava_last_error(c.core);
      EXPECT_NE(error.find(name), std::string::npos) << error;
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A protocol line from the API, with the reply and the lines its events wrote.
struct LineRun {
  kestrava_status status;
  std::string reply;
};
LineRun run_line(kestrava_core* core, const char* line, std::size_t size) {
  char* reply = nullptr;
  const kestrava_status s = kestrava_handle_line(core, line, size, &reply);
  // A null reply becomes an empty string, so callers of this helper cannot tell the two apart.
  LineRun r{s, reply ? reply : ""};
  // The reply belongs to the caller and is released here, after the copy. This also runs when the
  // reply stayed null.
  kestrava_free(reply);
  return r;
}
LineRun run_line(kestrava_core* core, const std::string& line) { return run_line(core, line.data(), line.size()); }

// The options keep pointers into `dir` and `seen`, so both must outlive the core made from them.
kestrava_options android_line_options(Seen& seen, const TempDir& dir) {
  kestrava_options o = desktop_options(seen, dir.data, dir.videos);
  o.platform = KESTRAVA_PLATFORM_ANDROID;
  o.videos_dir = nullptr;
  o.scenes_dir = KESTRAVA_HOST_SCENES;
  o.app_id = "com.example.maker";
  o.raw_lines = 1;
  return o;
}

// The exact line an Android host call writes: it names the plugin object, which carries the app id.
std::string setup_call_line(const std::string& app_id) {
  // Compared as a whole string, so the order of the keys counts too.
  return R"({"event":"hostcall","method":"instance","variant":"SetContex","target":"static","thread":"caller",)"
         R"("args":[],"object":"class )" + app_id + R"(.AndroidPlugin"})";
}

// Shows that a reply starts with the caller's id in the type it was sent, 1 as a number and "b" as
// a string, and that bad lines are answered without harming the core: all four run on the same
// one, which is then destroyed normally.
TEST(CApi, ProtocolLinesRunAsTheHostCommandRunsThem) {
  Seen seen;
  TempDir dir;
  kestrava_options o = android_line_options(seen, dir);
  kestrava_core* core = nullptr;
  ASSERT_EQ(kestrava_create(&o, &core), KESTRAVA_OK) << kestrava_last_error(nullptr);

  const LineRun first = run_line(core, R"({"id":1,"cmd":"frames","count":1})");
  EXPECT_EQ(first.status, KESTRAVA_OK) << kestrava_last_error(core);
  EXPECT_EQ(first.reply, R"({"id":1,"ok":true,"frame":1})");
  // Drops what the first frame wrote, so that lines[0] below is the first line of the click.
  seen.lines.clear();
  const LineRun click = run_line(core, R"({"id":"b","cmd":"click","object":"SetupButton"})");
  EXPECT_EQ(click.status, KESTRAVA_OK) << kestrava_last_error(core);
  EXPECT_EQ(click.reply, R"({"id":"b","ok":true})");
  ASSERT_FALSE(seen.lines.empty());
  EXPECT_EQ(seen.lines[0], setup_call_line("com.example.maker"));
  // Raw lines replace the typed events: nothing else arrived.
  EXPECT_TRUE(seen.host_calls.empty());
  EXPECT_TRUE(seen.logs.empty());

  // The sizes are the exact lengths, 7 and 21 bytes. The third row is one byte over 16777216 with
  // a null line: it is refused for its length with a reply. A null line of 3 bytes is an invalid
  // argument and gets no reply.
  const struct {
    const char* line;
    std::size_t size;
    kestrava_status status;
    std::string reply_starts;
  } cases[] = {
      {"{\"cmd\":", 7, KESTRAVA_ERROR_REFUSED, R"({"ok":false,"error":"not a JSON object: )"},
      {R"({"id":7,"cmd":"nope"})", 21, KESTRAVA_ERROR_REFUSED, R"({"id":7,"ok":false,"error":"unknown command \"nope\""})"},
      {nullptr, (std::size_t{16} << 20) + 1, KESTRAVA_ERROR_REFUSED,
       R"({"ok":false,"error":"line longer than 16 MB (16777216 bytes): skipped up to its newline, nothing run"})"},
      {nullptr, 3, KESTRAVA_ERROR_INVALID_ARGUMENT, ""},
  };
  for (const auto& c : cases) {
    const LineRun r = run_line(core, c.line, c.size);
    EXPECT_EQ(r.status, c.status) << c.reply_starts;
    // Only the start is compared, because the parser's own words follow in the first row. An empty
    // expected text would match any reply this way, hence the separate check next.
    EXPECT_EQ(r.reply.substr(0, c.reply_starts.size()), c.reply_starts);
    if (c.reply_starts.empty()) {
      EXPECT_EQ(r.reply, "");
    }
    EXPECT_STRNE(kestrava_last_error(core), "");
  }
  EXPECT_EQ(kestrava_destroy(core), KESTRAVA_OK);
}

// The struct still carries the sample app id, yet the plugin class read at the end shows the
// default one, which proves that fields past `struct_size` are not used.
TEST(CApi, OptionsOfTheFirstVersionKeepTheNewFieldsAtTheirDefaults) {
  Seen seen;
  TempDir dir;
  kestrava_options o = android_line_options(seen, dir);
  // A host of the first version knows nothing past `user`; what follows it is not read.
  o.struct_size = offsetof(kestrava_options, app_id);
  o.raw_lines = 0;
  kestrava_core* core = nullptr;
  ASSERT_EQ(kestrava_create(&o, &core), KESTRAVA_OK) << kestrava_last_error(nullptr);
  ASSERT_EQ(kestrava_frames(core, 1), KESTRAVA_OK) << kestrava_last_error(core);
  char* reply = nullptr;
  ASSERT_EQ(kestrava_command(core, R"({"cmd":"click","object":"SetupButton"})", &reply), KESTRAVA_OK)
      << kestrava_last_error(core);
  kestrava_free(reply);
  // Typed calls (no raw lines), from the default app id.
  ASSERT_FALSE(seen.host_calls.empty());
  EXPECT_EQ(seen.host_calls[0], "instance");
  EXPECT_TRUE(seen.lines.empty());
  EXPECT_EQ(get_value(core, R"({"cmd":"get","class":"PackageManager","field":"_pluginClass"})"),
            R"("class com.kestrava.app.AndroidPlugin")");
  EXPECT_EQ(kestrava_destroy(core), KESTRAVA_OK);
}

TEST(CApi, OneCoreAProcess) {
  Seen seen;
  TempDir dir;
  kestrava_options o = desktop_options(seen, dir.data, dir.videos);
  kestrava_core* first = nullptr;
  ASSERT_EQ(kestrava_create(&o, &first), KESTRAVA_OK) << kestrava_last_error(nullptr);
  // Starts as a non-null value, to show that the refused create sets it to null. The first core
  // must go on working after the refusal.
  kestrava_core* second = reinterpret_cast<kestrava_core*>(&seen);
  EXPECT_EQ(kestrava_create(&o, &second), KESTRAVA_ERROR_BUSY);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(std::string(kestrava_last_error(nullptr)).find("one core a process"), std::string::npos);
  EXPECT_EQ(kestrava_frames(first, 2), KESTRAVA_OK) << kestrava_last_error(first);
  ASSERT_EQ(kestrava_destroy(first), KESTRAVA_OK);
  // Once it is gone a new one starts, with a handle of its own.
  ASSERT_EQ(kestrava_create(&o, &second), KESTRAVA_OK) << kestrava_last_error(nullptr);
  // If a new core could get the old handle's value, a host still holding the old one would reach
  // the new core unnoticed; the next call checks that the old handle stays refused.
  EXPECT_NE(second, first);
  EXPECT_EQ(kestrava_frames(first, 1), KESTRAVA_ERROR_INVALID_HANDLE);
  EXPECT_EQ(kestrava_frames(second, 1), KESTRAVA_OK);
  EXPECT_EQ(kestrava_destroy(second), KESTRAVA_OK);
}

// Each case spoils one field of otherwise good options and expects that option to be named in the
// error, partly by its command-line spelling.
TEST(CApi, BadOptionsAreNamed) {
  Seen seen;
  TempDir dir;
  const struct {
    std::function<void(kestrava_options&)> change;
    std::string says;
  } cases[] = {
      {[](kestrava_options& o) { o.struct_size = 8; }, "struct_size"},
      {[](kestrava_options& o) { o.fps = 0; }, "--fps"},
      {[](kestrava_options& o) { o.screen_width = 0; }, "--screen"},
      {[](kestrava_options& o) { o.platform = static_cast<kestrava_platform>(7); }, "platform"},
      {[](kestrava_options& o) { o.now = "yesterday"; }, "--now"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so that the changes don't add up.
    kestrava_options o = desktop_options(seen, dir.data, dir.videos);
    c.change(o);
    kestrava_core* core = nullptr;
    EXPECT_EQ(kestrava_create(&o, &core), KESTRAVA_ERROR_INVALID_ARGUMENT) << c.says;
    EXPECT_EQ(core, nullptr);
    EXPECT_NE(std::string(kestrava_last_error(nullptr)).find(c.says), std::string::npos) << kestrava_last_error(nullptr);
  }
  kestrava_core* core = nullptr;
  EXPECT_EQ(kestrava_create(nullptr, &core), KESTRAVA_ERROR_INVALID_ARGUMENT);
  // None of them left a core behind.
  kestrava_options o = desktop_options(seen, dir.data, dir.videos);
  ASSERT_EQ(kestrava_create(&o, &core), KESTRAVA_OK) << kestrava_last_error(nullptr);
  EXPECT_EQ(kestrava_message(core, nullptr, "x", nullptr), KESTRAVA_ERROR_INVALID_ARGUMENT);
  EXPECT_NE(std::string(kestrava_last_error(core)).find("object is NULL"), std::string::npos);
  EXPECT_EQ(kestrava_frames(core, -1), KESTRAVA_ERROR_INVALID_ARGUMENT);
  // Broken JSON is an invalid argument here, while kestrava_handle_line refuses it with a written
  // reply.
  EXPECT_EQ(kestrava_command(core, "[1", nullptr), KESTRAVA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(kestrava_destroy(core), KESTRAVA_OK);
}

// A refused message has no reply, so only the last error tells why. A refused command still hands
// its reply back along with the REFUSED status.
TEST_F(CApiCore, RefusedCommandsKeepTheirReply) {
  ASSERT_EQ(kestrava_frames(core, 1), KESTRAVA_OK);
  EXPECT_EQ(kestrava_message(core, "NoSuchObject", "Run", nullptr), KESTRAVA_ERROR_REFUSED);
  EXPECT_NE(std::string(kestrava_last_error(core)).find("NoSuchObject"), std::string::npos) << kestrava_last_error(core);
  kestrava_status s;
  const std::string reply = command(core, R"({"id":4,"cmd":"nope"})", &s);
  EXPECT_EQ(s, KESTRAVA_ERROR_REFUSED);
  EXPECT_NE(reply.find("\"ok\":false"), std::string::npos) << reply;
  EXPECT_EQ(kestrava_destroy(core), KESTRAVA_OK);
}

// An exception from the host's callback must not escape through the C functions; it comes back as
// a status of a later call. A call into the core from inside the callback is refused as the wrong
// thread.
TEST(CApi, ACallbackThatThrowsOrCallsBackIsReported) {
  struct State {
    std::atomic<bool> throw_now{false};
    std::atomic<int> inner{-1};
    kestrava_core* core = nullptr;
  } state;
  TempDir dir;
  kestrava_options o;
  kestrava_options_init(&o);
  o.data_dir = dir.path.c_str();
  o.log_enabled = 1;
  o.user = &state;
  o.on_event = [](void* user, const kestrava_event*) {
    State& s = *static_cast<State*>(user);
    // The first event makes the nested call and keeps its status. This happens once only as long
    // as that status is not negative. The event must also come after `core` is filled in, or the
    // status would be INVALID_HANDLE.
    if (s.inner < 0) s.inner = kestrava_frames(s.core, 1);
    if (s.throw_now) throw std::runtime_error("host side broke");
  };
  ASSERT_EQ(kestrava_create(&o, &state.core), KESTRAVA_OK) << kestrava_last_error(nullptr);
  ASSERT_EQ(kestrava_frames(state.core, 3), KESTRAVA_OK) << kestrava_last_error(state.core);
  EXPECT_EQ(state.inner, KESTRAVA_ERROR_WRONG_THREAD);
  state.throw_now = true;
  // A scene load is an event.
  EXPECT_EQ(kestrava_command(state.core, R"({"cmd":"load_scene","index":0})", nullptr), KESTRAVA_OK);
  // The command itself returned OK; the exception shows up in the frames call after it.
  EXPECT_EQ(kestrava_frames(state.core, 3), KESTRAVA_ERROR_CALLBACK);
  EXPECT_NE(std::string(kestrava_last_error(state.core)).find("host side broke"), std::string::npos)
      << kestrava_last_error(state.core);
  state.throw_now = false;
  // The error does not stick: once the callback behaves, frames run again on the same core.
  EXPECT_EQ(kestrava_frames(state.core, 1), KESTRAVA_OK) << kestrava_last_error(state.core);
  EXPECT_EQ(kestrava_destroy(state.core), KESTRAVA_OK);
}

// Walks through the protocol for reading: no frame yet, then a null buffer to learn the size, then
// a buffer one byte short, then the exact size, 720 * 1280 * 4 = 3686400 bytes.
TEST_F(CApiCore, ReadsTheFrameAsPixels) {
  int w = -1, h = -1;
  EXPECT_EQ(kestrava_read_frame(core, nullptr, 0, &w, &h), KESTRAVA_ERROR_NO_FRAME);
  ASSERT_EQ(kestrava_frames(core, 5), KESTRAVA_OK);
  EXPECT_EQ(kestrava_read_frame(core, nullptr, 0, &w, &h), KESTRAVA_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 1280);
  // The cast comes first so that the product is computed in size_t and not in int.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
  EXPECT_EQ(kestrava_read_frame(core, px.data(), px.size() - 1, &w, &h), KESTRAVA_ERROR_BUFFER_TOO_SMALL);
  ASSERT_EQ(kestrava_read_frame(core, px.data(), px.size(), &w, &h), KESTRAVA_OK);
  // The launch screen is drawn opaque.
  size_t opaque = 0;
  // Steps through the fourth byte of each pixel, its alpha; all 921600 must be 255.
  for (size_t i = 3; i < px.size(); i += 4) opaque += px[i] == 255;
  EXPECT_EQ(opaque, px.size() / 4);
  EXPECT_EQ(kestrava_destroy(core), KESTRAVA_OK);
}

// Four host threads send messages and commands while a fifth runs frames, then the core runs on
// its own thread under the same flood.
TEST_F(CApiCore, MessageFloodFromFourThreads) {
  // Position 1, right after the opening brace: a command without an id gets its reply with "ok"
  // first.
  ASSERT_EQ(command(core, R"({"cmd":"run_until","scene":"Preview","max_frames":900})").find("\"ok\":true"), 0u + 1);
  for (bool own_thread : {false, true}) {
    // The threads count failures instead of asserting: leaving the test early with a thread not
    // yet joined would end the process.
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    if (own_thread) {
      ASSERT_EQ(kestrava_start(core), KESTRAVA_OK);
    }
    // Made in both rounds, but when the core has its own thread the loop ends at once, since
    // frames from outside are refused then.
    std::thread framer([&] {
      while (!own_thread && !done)
        if (kestrava_frames(core, 1) != KESTRAVA_OK) failures++;
    });
    std::vector<std::thread> hosts;
    // The thread number is captured by value, because the loop variable goes on changing while the
    // threads run.
    for (int t = 0; t < 4; ++t)
      hosts.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i) {
          const std::string value = "v" + std::to_string(t) + "-" + std::to_string(i);
          kestrava_status a = kestrava_answer(core, ("method" + std::to_string(t)).c_str(), value.c_str());
          kestrava_status m = kestrava_message(core, "ThemePrepare", "SkipWatermark", nullptr);
          kestrava_status s;
          command(core, R"({"cmd":"set_setting","key":"k)" + std::to_string(t) + R"(","value":)" + std::to_string(i) + "}", &s);
          if (a != KESTRAVA_OK || m != KESTRAVA_OK || s != KESTRAVA_OK) failures++;
          // The last error must be readable at any moment, also when nothing has failed.
          if (kestrava_last_error(core) == nullptr) failures++;
        }
      });
    for (auto& h : hosts) h.join();
    // Set only after the host threads are joined, so frames keep running for the whole flood.
    done = true;
    framer.join();
    if (own_thread) {
      EXPECT_EQ(kestrava_stop(core), KESTRAVA_OK) << kestrava_last_error(core);
    }
    EXPECT_EQ(failures, 0) << kestrava_last_error(core);
    const std::string settings = command(core, R"({"cmd":"settings"})");
    // Each thread writes 0 to 49 to a key of its own, so its calls must have been carried out in
    // order for 49 to remain.
    for (int t = 0; t < 4; ++t) EXPECT_NE(settings.find("\"k" + std::to_string(t) + "\":49"), std::string::npos) << settings;
  }
  EXPECT_EQ(kestrava_destroy(core), KESTRAVA_OK);
}

// While the core runs on its own thread, a second start and frames from outside are BUSY, but
// commands are still answered. After stop, frames from outside work again.
TEST_F(CApiCore, OwnThreadRunsFramesAndRefusesFramesFromOutside) {
  ASSERT_EQ(kestrava_start(core), KESTRAVA_OK);
  EXPECT_EQ(kestrava_start(core), KESTRAVA_ERROR_BUSY);
  EXPECT_EQ(kestrava_frames(core, 1), KESTRAVA_ERROR_BUSY);
  std::string scene;
  // Waits at most 2000 times 5 ms, about ten seconds, for the scene to change.
  for (int i = 0; i < 2000 && scene != "\"Preview\""; ++i) {
    scene = get_value(core, R"({"cmd":"get","class":"Scene","field":"name"})");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(scene, "\"Preview\"");
  EXPECT_EQ(kestrava_stop(core), KESTRAVA_OK);
  // Stopping a core that is already stopped is allowed.
  EXPECT_EQ(kestrava_stop(core), KESTRAVA_OK);
  EXPECT_EQ(kestrava_frames(core, 1), KESTRAVA_OK);
  // Destroying a running core stops its thread first.
  ASSERT_EQ(kestrava_start(core), KESTRAVA_OK);
  EXPECT_EQ(kestrava_destroy(core), KESTRAVA_OK);
}

TEST_F(CApiRoad, OneVideoFromLaunchToItsFile) {
  ASSERT_NO_THROW(road_to_export(core));
  // Stops at the first finished video, or after 3600 frames at the latest.
  for (int i = 0; i < 30 * 120 && seen.video.empty(); ++i) ASSERT_EQ(kestrava_frames(core, 1), KESTRAVA_OK) << kestrava_last_error(core);
  ASSERT_FALSE(seen.video.empty()) << "no videoComplete";
  EXPECT_EQ(fs::path(seen.video).parent_path(), fs::path(dir.at("videos")));
  EXPECT_EQ(ffprobe(seen.video), "720,1280\n");
  // The log lines came through the callback, in order.
  const auto started = std::find(seen.logs.begin(), seen.logs.end(), "Started Recoding...");
  EXPECT_NE(started, seen.logs.end());
  // The search begins at the started line, so a stop logged before it does not count. If the start
  // is missing, this range is empty and the check fails too.
  EXPECT_NE(std::find(started, seen.logs.end(), "Stopped Recoding..."), seen.logs.end());
  EXPECT_EQ(kestrava_destroy(core), KESTRAVA_OK);
  // The finished file must still be there after the core is gone.
  EXPECT_TRUE(fs::exists(seen.video));
}

TEST_F(CApiRoad, DestroyWhileExportingLeavesNoHalfFile) {
  ASSERT_NO_THROW(road_to_export(core));
  bool started = false;
  // Gives the export up to 300 frames to begin recording.
  for (int i = 0; i < 300 && !started; ++i) {
    ASSERT_EQ(kestrava_frames(core, 1), KESTRAVA_OK);
    started = recording(core);
  }
  ASSERT_TRUE(started);
  ASSERT_EQ(kestrava_frames(core, 30), KESTRAVA_OK);
  // Confirms that the recording is still under way after 30 more frames, so that destroy really
  // interrupts it.
  ASSERT_TRUE(recording(core));
  EXPECT_EQ(kestrava_destroy(core), KESTRAVA_OK);
  EXPECT_TRUE(seen.video.empty());
  // Looks below the whole test folder, not just `videos`, so a partial file in the data folder
  // would be found as well.
  EXPECT_EQ(videos_below(dir.path), std::vector<fs::path>{});
}

}  // namespace

namespace {

// This call takes no core, so its errors are read with null. Each bad input must be named in the
// error: null, a missing file, an image that is no package, and a folder.
TEST(CApi, PackageTemplatesNamesThePackagesTemplatesOrWhyNot) {
  char* json = nullptr;
  ASSERT_EQ(kestrava_package_templates((std::string(KESTRAVA_BINARY_DIR) + "/themes/card.pkg").c_str(), &json), KESTRAVA_OK)
      << kestrava_last_error(nullptr);
  EXPECT_STREQ(json, R"(["CardTheme"])");
  kestrava_free(json);
  const std::string photo = std::string(KESTRAVA_BINARY_DIR) + "/sample-photos/square.png";
  const struct {
    const char* path;
    std::string says;
  } cases[] = {{nullptr, "package is NULL"}, {"/nonexistent.pkg", "/nonexistent.pkg"}, {photo.c_str(), photo}, {"/tmp", "/tmp"}};
  for (const auto& c : cases) {
    // Set to a non-null value before each call to show that a failing one sets it to null.
    json = reinterpret_cast<char*>(1);
    EXPECT_EQ(kestrava_package_templates(c.path, &json), KESTRAVA_ERROR_INVALID_ARGUMENT) << c.says;
    EXPECT_EQ(json, nullptr);
    EXPECT_NE(std::string(kestrava_last_error(nullptr)).find(c.says), std::string::npos) << kestrava_last_error(nullptr);
  }
}

}  // namespace
