// A theme whose package opens but whose template or an asset it uses does not load, driven through
// `kestrava host` on the app's own scenes as a host would: the loader's reason reaches the host as
// an `error` event and as a log line, next to the fixed lines the core writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/archive/refused_packages.h"
#include "tests/host/host_test_support.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using archive::testing::kRefusedTemplate;

// Loads broken theme packages in a running host process and checks that the loader's reason comes
// back both as an `error` event and in the log. The fixture starts the host on the scenes of the
// source tree, waits for the Preview scene and makes a temporary folder. A test writes a file
// there, hands its path to load() and picks the returned events apart with of_kind() and logged().
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ThemeLoadFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir);
    // A fatal failure in SetUp makes gtest skip the test body, so no test sends its messages to a
    // host that never reached this scene.
    HostReply r = host.run_until({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 900}});
    ASSERT_TRUE(r.ok()) << r.error();
    // Components can start in the frame after their scene loads, so one more frame runs before a
    // test sends them messages.
    host.send(frames(1));
  }
  void TearDown() override {
    EXPECT_EQ(host.close_and_wait(), 0);
    // With an error code the removal does not throw, so a folder that cannot be deleted does not
    // fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The events of asking `object` to load the package with `op`, and of the frames after it.
  std::vector<Json> load(const std::string& object, const std::string& op, const fs::path& package) {
    // The description travels as a string argument, so the JSON object is dumped to text first.
    Json description = {{"bundlePath", package.string()}, {"prefabName", kRefusedTemplate}, {"imagesPath", ""}, {"musicPath", ""}};
    std::vector<Json> events = host.send(message(object, op, description.dump())).events;
    // Loading may go on after the message itself, so the events of ten more frames are added
    // behind its own, in the order they came.
    for (const Json& e : host.send(frames(10)).events) events.push_back(e);
    return events;
  }
  static std::vector<Json> of_kind(const std::vector<Json>& events, const std::string& kind) {
    std::vector<Json> out;
    for (const Json& e : events)
      if (e.value("event", "") == kind) out.push_back(e);
    return out;
  }
  // The whole line must match, not a part of it.
  static bool logged(const std::vector<Json>& events, const std::string& text) {
    for (const Json& e : of_kind(events, "log"))
      if (e["text"] == text) return true;
    return false;
  }

  fs::path dir = fs::temp_directory_path() / ("kestrava-refused-" + std::to_string(::getpid()));
  HostDriver host{{"--scenes", std::string(KESTRAVA_SOURCE_DIR) + "/scenes"}};
};

TEST_F(ThemeLoadFailure, TheLoadersReasonIsAnErrorEventAndALogLine) {
  int n = 0;
  for (const archive::testing::RefusedCase& c : archive::testing::refused_cases()) {
    SCOPED_TRACE(c.what);
    // Each case gets a new file name, so nothing kept under an earlier path can answer for it.
    const fs::path package = dir / ("case" + std::to_string(++n) + ".pkg");
    archive::testing::write_package_file(package, archive::testing::refused_theme_files(c));
    std::vector<Json> events = load("ThemeController", "LoadDownloadTheme", package);

    std::vector<Json> errors = of_kind(events, "error");
    // Exactly one: a reason reported twice fails as well as one not reported.
    ASSERT_EQ(errors.size(), 1u) << Json(events).dump();
    const Json& e = errors[0];
    EXPECT_EQ(e["source"], "theme package");
    EXPECT_EQ(e["package"], package.string());
    EXPECT_EQ(e["template"], kRefusedTemplate);
    const std::string text = e["text"];
    // The prefix names the template, its file and the kind of entry; the case's own reason follows
    // it.
    EXPECT_TRUE(text.starts_with("template RefusedTheme: \"templates/RefusedTheme.json\" (template): ")) << text;
    EXPECT_TRUE(has(text, c.reason)) << text;
    EXPECT_TRUE(logged(events, package.string() + ": " + text));
    // The core's own lines stay as they are.
    EXPECT_TRUE(logged(events, "ThemeController.instance.instantiateObj is Null.!"));
  }
}

TEST_F(ThemeLoadFailure, ThePackageThatDoesNotOpenAndTheDesktopRunSayWhyToo) {
  const fs::path text_file = dir / "notes.pkg";
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the host opens it.
  std::ofstream(text_file) << "not a package";
  std::vector<Json> events = load("ThemeController", "LoadDownloadTheme", text_file);
  std::vector<Json> errors = of_kind(events, "error");
  ASSERT_EQ(errors.size(), 1u) << Json(events).dump();
  EXPECT_EQ(errors[0]["package"], text_file.string());
  // The package never opened, so the event has no template to name.
  EXPECT_FALSE(errors[0].contains("template"));
  EXPECT_TRUE(errors[0]["text"].get<std::string>().starts_with("not a theme package under scramble offset "));
  EXPECT_TRUE(logged(events, "LOG IS :-Bundle null"));

  const auto broken = archive::testing::refused_cases().front();
  const fs::path package = dir / "desktop.pkg";
  archive::testing::write_package_file(package, archive::testing::refused_theme_files(broken));
  // Another object and operation lead to the same report, so the reason does not depend on which
  // way the load was asked for.
  errors = of_kind(load("AssetBundelDownload", "DownloadAssetBundle", package), "error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["template"], kRefusedTemplate);
  EXPECT_TRUE(has(errors[0]["text"].get<std::string>(), broken.reason)) << errors[0].dump();
}

}  // namespace
}  // namespace kestrava::testing
