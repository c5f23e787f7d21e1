// A package load that cannot even begin: the app's own scenes in a host session in process, with
// the engine's loader refusing to take the load. The theme state's run and the desktop run report
// it differently.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/archive/package_reader.h"
#include "engine/host_driver/host_session.h"
#include "tests/support/core_session.h"

namespace kestrava::testing {
namespace {

using Line = host_driver::HostSession::Line;

class PackageLoadBegin : public ::testing::Test {
 protected:
  void SetUp() override {
    host_driver::HostOptions o;
    o.scenes_dir = std::string(KESTRAVA_SOURCE_DIR) + "/scenes";
    o.now = "2022-03-05T14:07:09.042";
    session = open_core_session(o, [this](const Line& l) { lines.push_back(l); });
    Line reached = session->handle({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}});
    ASSERT_EQ(reached["ok"], true) << reached.dump();
    session->handle({{"cmd", "frames"}, {"count", 1}});
    // Any readable file: the load is refused before its bytes are looked at.
    std::ofstream(package) << "bytes";
    archive::set_package_load_begin_failure("the load worker takes no work");
  }
  void TearDown() override {
    archive::set_package_load_begin_failure("");
    session.reset();
    std::filesystem::remove(package);
  }

  // The lines that reached the error sink while `command` and the frames after it ran.
  std::vector<std::string> reported(const Line& command) {
    lines.clear();
    Line reply = session->handle(command);
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    session->handle({{"cmd", "frames"}, {"count", 8}});
    std::vector<std::string> out;
    for (const Line& l : lines)
      if (l.value("event", "") == "log" && l["text"].get<std::string>().rfind("LOG IS :-", 0) == 0)
        out.push_back(l["text"].get<std::string>().substr(9));
    return out;
  }
  Line value(Line get) {
    get["cmd"] = "get";
    return session->handle(get)["value"];
  }
  std::string description() const {
    return Line{{"bundlePath", package.string()}, {"prefabName", "CardTheme"}, {"imagesPath", ""}, {"musicPath", ""}}.dump();
  }

  std::filesystem::path package =
      std::filesystem::temp_directory_path() / ("kestrava-begin-" + std::to_string(::getpid()) + ".pkg");
  std::unique_ptr<host_driver::HostSession> session;
  std::vector<Line> lines;
};

TEST_F(PackageLoadBegin, TheThemeStateRunReportsSomethingWrongTwiceAndKeepsThePanel) {
  auto r = reported({{"cmd", "message"}, {"object", "ThemeController"}, {"op", "LoadDownloadTheme"}, {"arg", description()}});
  EXPECT_EQ(r, (std::vector<std::string>{"Something wrong, try after sometime!", "Something wrong, try after sometime!"}));
  EXPECT_EQ(value({{"object", "Canvas/FirstTimeLoading"}, {"field", "active"}}), true);
  EXPECT_EQ(value({{"class", "ThemeController"}, {"field", "assetBundle"}}), false);
  EXPECT_EQ(value({{"object", "ThemeController"}, {"component", "ThemeController"}, {"field", "instantiateObj"}}), nullptr);
}

TEST_F(PackageLoadBegin, TheDesktopRunReportsE3WithTheReason) {
  auto r = reported({{"cmd", "message"}, {"object", "AssetBundelDownload"}, {"op", "DownloadAssetBundle"}, {"arg", description()}});
  EXPECT_EQ(r, (std::vector<std::string>{"success....BundleDetails", "E3 : the load worker takes no work",
                                         "Something wrong, try after sometime!"}));
  for (const Line& l : lines) EXPECT_NE(l.value("event", ""), "scene") << "the run ended: no scene loads";
  EXPECT_EQ(value({{"object", "ShowToast"}, {"component", "ShowToast"}, {"field", "bundlePath"}}), package.string());
}

}  // namespace
}  // namespace kestrava::testing
