// `LoadDownloadTheme`: each sample theme, the no-theme marker, text that is not JSON, and the
// failures of the package load with their exact lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;

// Runs theme loads against a separate host process and judges them by its log lines and by the
// state read back from its objects. Each test gets its own fixture, so a new host is brought to
// the preview by SetUp before the body runs. A test then sends a theme description, lets frames
// pass so that the load can work through its steps, and compares logs, template, preview and
// panels. Tests about a failure usually load the card theme first, so that there is an earlier
// state to compare with.
class ThemeLoad : public ::testing::Test {
 protected:
  void SetUp() override { reach_preview(host); }

  bool loading_panel_shown() { return value_of(host, get_object("Canvas/FirstTimeLoading", "active")).get<bool>(); }
  Json state(const char* field) { return value_of(host, get("ThemeController", "ThemeController", field)); }
  // Keeps the lines that begin with the error sink's prefix and cuts its 9 characters off, so "LOG
  // IS :-Bundle null" comes out as "Bundle null". A line with the prefix further in is left out.
  // Order and repeats are kept, which lets tests compare the whole list.
  std::vector<std::string> reported(const HostReply& r) {
    std::vector<std::string> out;
    for (auto& l : r.logs())
      if (l.rfind("LOG IS :-", 0) == 0) out.push_back(l.substr(9));
    return out;
  }
  // Loads a theme and runs frames until the load has settled.
  HostReply load(const std::string& json, int settle_frames = 20) {
    HostReply first = host.send(load_theme(json));
    HostReply rest = host.send(frames(settle_frames));
    // The load spans several frames, so its lines are split over two replies. Joining them in
    // order lets a test search one reply; everything else in that reply still belongs to the
    // message alone.
    first.events.insert(first.events.end(), rest.events.begin(), rest.events.end());
    return first;
  }

  // The process id in the folder name keeps test programs that run at the same time apart. Tests
  // within one process share the folder, so each needs file names of its own.
  fs::path temp(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("kestrava-preview-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
  }

  HostDriver host = app();
};

TEST_F(ThemeLoad, EachSampleThemeBecomesThePreview) {
  struct Case {
    SampleTheme theme;
    bool slideshow, text;
    // Null for the themes whose length line and shader lines are not checked.
    const char* length_text;
  };
  // All three go through one host, so the second and third loads also have to replace the theme
  // before them.
  for (const Case& c : {Case{kSlideshow, true, false, "00:17"}, Case{kCard, false, false, nullptr},
                        Case{kText, false, true, nullptr}}) {
    SCOPED_TRACE(c.theme.folder);
    HostReply r = load(description(c.theme));
    EXPECT_TRUE(r.has_log("Load json data is : " + description(c.theme)));
    EXPECT_TRUE(r.has_log("LoadBundle : " + package_path(c.theme)));
    EXPECT_FALSE(r.has_log("Something wrong"));
    EXPECT_EQ(value_of(host, get_class("ThemeController", "assetBundle")), false);  // released after the take
    EXPECT_FALSE(loading_panel_shown());
    EXPECT_EQ(state("mDownloadMusicPath"), song_path(c.theme));
    EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "audioPath")), song_path(c.theme));
    EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview")), std::string("Canvas/") + c.theme.prefab);
    // Both flags are compared for every theme, false included: the card load must clear the
    // slideshow flag that the load before it set.
    EXPECT_EQ(state("isVideoLopp"), c.slideshow);
    EXPECT_EQ(state("isTextThemeLoop"), c.text);
    if (c.length_text) {
      EXPECT_TRUE(r.has_log(std::string("Final time = ") + c.length_text));
      // Its sparkle material names the particle shader that the desktop knows by its mobile name.
      EXPECT_TRUE(r.has_log("Done with shader apply process.!"));
      EXPECT_FALSE(r.has_log("Shader Found Null"));
    }
    // One preview at a time: the earlier theme's copy is gone.
    Json tree = host.send({{"cmd", "tree"}, {"object", "Canvas"}}).reply["tree"];
    // Each matching child adds one. After the card load, a slideshow copy left under the canvas
    // would make this 2.
    int previews = 0;
    for (auto& child : tree["children"])
      for (const char* p : {"SlideshowTheme", "CardTheme", "TextTheme"}) previews += child["name"] == p;
    EXPECT_EQ(previews, 1);
  }
  // Depends on the text theme being the last case of the loop; the value is held as text, hence
  // the quotes.
  EXPECT_EQ(state("TotalThemeTime"), "10");  // the text theme's ClipLength
  // What the loads left cached goes cleanly when the host ends.
  EXPECT_EQ(host.close_and_wait(), 0);
}

TEST_F(ThemeLoad, LoadingAThemeAgainAndAgainKeepsOneThemesAssetsAlive) {
  // Asks the host anew at each call, so every comparison sees the count as it is then.
  auto live = [&] { return value_of(host, get_class("Resources", "live")).get<int>(); };
  for (const SampleTheme& theme : {kCard, kSlideshow}) {
    SCOPED_TRACE(theme.folder);
    load(description(theme));
    // The baseline is taken anew for each theme. The slideshow's is read after eight card loads,
    // and the two themes' counts are not compared with each other.
    const int after_one = live();
    EXPECT_GT(after_one, 0);
    // Starts at 2 because the load above was the first: seven more, eight in all. Comparing after
    // each one shows at which load the count begins to grow.
    for (int i = 2; i <= 8; ++i) {
      load(description(theme));
      EXPECT_EQ(live(), after_one) << "after load " << i;
    }
    EXPECT_EQ(value_of(host, get_class("Resources", "held")), after_one) << "the engine holds only what is in use";
  }
  // What the engine still holds goes at its stop, while the modules it reaches still run.
  EXPECT_EQ(host.close_and_wait(), 0) << host.stderr_text();
}

TEST_F(ThemeLoad, TheNoThemeMarkerHidesThePanelsAndLoadsNothing) {
  load(description(kCard));
  // Time scale and both panels are set to the opposite of what the marker should leave, so the
  // checks below can pass only if the message changed them.
  ASSERT_TRUE(host.send(set_class("Time", "timeScale", 0)).ok());
  host.send({{"cmd", "set"}, {"object", "Canvas/ReplayPanel"}, {"field", "active"}, {"value", true}});
  host.send({{"cmd", "set"}, {"object", "Canvas/FirstTimeLoading"}, {"field", "active"}, {"value", true}});
  HostReply r = load("?", 3);
  EXPECT_TRUE(r.has_log("Load json data is : ?"));
  EXPECT_FALSE(r.has_log("LoadBundle"));
  EXPECT_EQ(value_of(host, get_class("Time", "timeScale")), 1.0);
  EXPECT_FALSE(loading_panel_shown());
  EXPECT_EQ(value_of(host, get_object("Canvas/ReplayPanel", "active")), false);
  // Song path and preview are still those of the card theme loaded at the start: the marker does
  // not unload a theme.
  EXPECT_EQ(state("mDownloadMusicPath"), song_path(kCard));
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview")), "Canvas/CardTheme");
}

TEST_F(ThemeLoad, TextThatIsNotJsonChangesNothing) {
  // Zero serves as a probe. The no-theme marker puts the time scale back to 1, so a 0 that
  // survives shows that the message ended before that step.
  ASSERT_TRUE(host.send(set_class("Time", "timeScale", 0)).ok());
  HostReply r = load("{not json", 3);
  EXPECT_FALSE(r.has_log("Load json data is"));
  EXPECT_TRUE(r.has_log("JSON parse error"));
  EXPECT_EQ(value_of(host, get_class("Time", "timeScale")), 0.0);
  // No theme was loaded earlier in this test, so the panel is still up and the song path and
  // template are still empty.
  EXPECT_TRUE(loading_panel_shown());
  EXPECT_EQ(state("mDownloadMusicPath"), "");
  EXPECT_EQ(state("instantiateObj"), nullptr);
}

// A number where a text member belongs ends the message as unreadable text does, naming the member.
TEST_F(ThemeLoad, ADescriptionMemberThatIsNotTextChangesNothing) {
  ASSERT_TRUE(host.send(set_class("Time", "timeScale", 0)).ok());
  // Starts from a valid description and spoils one member, so nothing else in it can be the cause
  // of the refusal.
  Json sent = Json::parse(description(kCard));
  sent["prefabName"] = 7;
  HostReply r = load(sent.dump(), 3);
  EXPECT_FALSE(r.has_log("Load json data is"));
  EXPECT_TRUE(r.has_log("theme description: prefabName is not a string")) << ::testing::PrintToString(r.logs());
  EXPECT_EQ(value_of(host, get_class("Time", "timeScale")), 0.0);
  EXPECT_EQ(state("mDownloadMusicPath"), "");
  EXPECT_EQ(state("instantiateObj"), nullptr);
}

TEST_F(ThemeLoad, AMissingPackageEndsTheRunWithTheReadErrorInTheLog) {
  load(description(kCard));
  std::string missing = temp("nowhere.pkg").string();
  HostReply r = load(description(missing, "CardTheme", song_path(kCard)), 5);
  EXPECT_TRUE(r.has_log("Frame routine LoadBundle of ThemeController failed: Could not read file \"" + missing + "\""));
  // The routine's failure line lacks the sink's prefix, so this list stays empty although the log
  // names the error.
  EXPECT_TRUE(reported(r).empty());  // nothing reaches the error sink
  // A finished load hides this panel, as the card load before did. Shown again here, it means the
  // failed run raised it and ended before the step that hides it.
  EXPECT_TRUE(loading_panel_shown());
  EXPECT_EQ(state("instantiateObj"), "templates/CardTheme.json");  // the earlier template stays
  EXPECT_TRUE(host.send(frames(1)).ok());                          // and the app goes on
}

TEST_F(ThemeLoad, APackageOrSongThatIsNoRegularFileIsRefusedAtOnce) {
  // A FIFO with no writer would hold a read for ever, a device would feed it for ever.
  fs::path fifo = temp("theme-fifo.pkg");
  // mkfifo and create_symlink both fail when the path exists, and a process id can come round
  // again, so leftovers are removed first.
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::path zero = temp("zero-link.pkg");
  fs::remove(zero);
  // The link is not a device itself; expecting the device's reason for it shows that the check
  // looks at what the link leads to.
  fs::create_symlink("/dev/zero", zero);
  const std::string a_fifo = "not a regular file (a FIFO)", a_device = "not a regular file (a character device)";
  load(description(kCard));
  // Set after the good load, so the short limit covers only the sends that could hang on a blocked
  // read.
  host.set_timeout(std::chrono::seconds(5));
  // Only the first entry names std::pair. The list's element type is deduced from it, two strings,
  // and the plain braced entries convert to that.
  for (const auto& [package, reason] : {std::pair{fifo.string(), a_fifo}, {std::string("/dev/zero"), a_device},
                                        {zero.string(), a_device}}) {
    SCOPED_TRACE(package);
    HostReply r = load(description(package, "CardTheme", song_path(kCard)), 3);
    EXPECT_TRUE(r.has_log("Frame routine LoadBundle of ThemeController failed: Could not read file \"" + package +
                          "\": " + reason));
    EXPECT_EQ(state("instantiateObj"), "templates/CardTheme.json");
  }
  // The song the user picked, read through its location.
  for (const auto& [song, reason] : {std::pair{fifo.string(), a_fifo}, {zero.string(), a_device}}) {
    SCOPED_TRACE(song);
    ASSERT_TRUE(host.send({{"cmd", "set"}, {"object", "MusicManager"}, {"component", "MusicManager"},
                           {"field", "musicPath"}, {"value", song}}).ok());
    // Calls the music manager directly, so the song is tested without a package load around it.
    ASSERT_TRUE(host.send({{"cmd", "call"}, {"object", "MusicManager"}, {"component", "MusicManager"},
                           {"op", "LoadMusic"}}).ok());
    HostReply r = host.send({{"cmd", "run_until"}, {"log", "LoadMusic EX"}, {"max_frames", 60}});
    ASSERT_TRUE(r.ok()) << "no answer about the song";
    EXPECT_TRUE(r.has_log(song + ": " + reason));
  }
}

TEST_F(ThemeLoad, BytesThatAreNoPackageReportTheFixedLines) {
  // A package made with another offset, and an empty file.
  fs::path other = temp("other-offset.pkg");
  std::string pack = std::string(KESTRAVA_EXE) + " pack " + KESTRAVA_SOURCE_DIR + "/themes/text -o " + other.string() +
                     " --offset 99 > /dev/null 2>&1";
  // system returns 0 only if the shell ran and the command succeeded; without this check a failed
  // pack would leave no file and the test would meet the missing-file case instead.
  ASSERT_EQ(std::system(pack.c_str()), 0);
  fs::path empty = temp("empty.pkg");
  // Opening the stream creates the file and nothing is written, so it has zero bytes.
  std::ofstream(empty).flush();
  for (const fs::path& bad : {other, empty}) {
    SCOPED_TRACE(bad.string());
    // Repeated for each bad file, so that the template expected below comes from a load just
    // before and not from the previous round.
    load(description(kCard));
    HostReply r = load(description(bad.string(), "TextTheme", song_path(kText)), 6);
    // Comparing the whole list fixes order and count: the general line has to come twice, with the
    // bundle line between.
    EXPECT_EQ(reported(r), (std::vector<std::string>{"Something wrong, try after sometime!", "Bundle null",
                                                     "Something wrong, try after sometime!"}));
    EXPECT_TRUE(loading_panel_shown());
    // The refused description names TextTheme, so CardTheme here can only be the earlier load's
    // template.
    EXPECT_EQ(state("instantiateObj"), "templates/CardTheme.json");
    EXPECT_EQ(value_of(host, get_class("ThemeController", "assetBundle")), false);
  }
}

TEST_F(ThemeLoad, ARefusedPackageLogsWhyInTheWordsOfInspect) {
  // Cut short, and made with another offset: two reasons the loader knows.
  fs::path cut = temp("cut.pkg");
  {
    std::ifstream in(package_path(kCard), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Integer division rounds down, so 1001 bytes leave the first 500. The temporary stream closes
    // at the end of the statement, which puts the bytes in the file before anything reads it.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  fs::path other = temp("other-offset-2.pkg");
  std::string pack = std::string(KESTRAVA_EXE) + " pack " + KESTRAVA_SOURCE_DIR + "/themes/card -o " + other.string() +
                     " --offset 99 > /dev/null 2>&1";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  for (const fs::path& bad : {cut, other}) {
    SCOPED_TRACE(bad.string());
    std::string first_line;
    {
      // popen hands over standard output only, so standard error is joined to it to catch the
      // message.
      std::string command = std::string(KESTRAVA_EXE) + " inspect " + bad.string() + " 2>&1";
      // With pclose as the deleter the pipe is closed even when one of the assertions below leaves
      // the test early.
      std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
      ASSERT_NE(out, nullptr);
      char line[4096] = {};
      ASSERT_NE(std::fgets(line, sizeof line, out.get()), nullptr);
      first_line = line;
      // fgets keeps the line's newline, which would spoil the comparison with the log line.
      if (!first_line.empty() && first_line.back() == '\n') first_line.pop_back();
    }
    // The command's errors start with its name; the reason after it is the loader's.
    ASSERT_EQ(first_line.rfind("kestrava inspect: ", 0), 0u) << first_line;
    // Cuts 18 characters without looking at them, so it relies on the prefix check just before.
    first_line.erase(0, std::strlen("kestrava inspect: "));
    ASSERT_EQ(first_line.rfind("not a theme package under scramble offset", 0), 0u) << first_line;
    load(description(kCard));
    HostReply r = load(description(bad.string(), "CardTheme", song_path(kCard)), 6);
    EXPECT_EQ(reported(r), (std::vector<std::string>{"Something wrong, try after sometime!", "Bundle null",
                                                     "Something wrong, try after sometime!"}));
    const std::string why = bad.string() + ": " + first_line;
    EXPECT_TRUE(r.has_log(why)) << why;
    EXPECT_FALSE(r.has_log("LOG IS :-" + why)) << "not through the error sink";
    EXPECT_EQ(state("instantiateObj"), "templates/CardTheme.json");
  }
}

TEST_F(ThemeLoad, AMissingTemplateNameStillHandsOver) {
  load(description(kCard));
  HostReply r = load(description(package_path(kCard), "NoSuchTheme", song_path(kCard)), 10);
  EXPECT_TRUE(reported(r).empty());
  // Unlike a package that cannot be read, one that merely lacks the named template replaces the
  // earlier template with null, and the preview goes with it.
  EXPECT_EQ(state("instantiateObj"), nullptr);
  EXPECT_TRUE(r.has_log("ThemeController.instance.instantiateObj is Null.!"));
  EXPECT_FALSE(loading_panel_shown());
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview")), nullptr);
}

TEST_F(ThemeLoad, TheDesktopVariantEndsInThePreviewScene) {
  HostReply r = host.send({{"cmd", "message"}, {"object", "AssetBundelDownload"}, {"op", "DownloadAssetBundle"},
                           {"arg", description(kText)}});
  EXPECT_EQ(reported(r), (std::vector<std::string>{"success....BundleDetails"}));
  // The reply is replaced here, so the checks after it see only the events up to this line and not
  // those of the message.
  r = host.send({{"cmd", "run_until"}, {"log", "Loading... preview scene m"}, {"max_frames", 30}});
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.has_log("LoadBundle : "));
  EXPECT_EQ(state("instantiateObj"), "templates/TextTheme.json");
  host.send(frames(1));
  EXPECT_EQ(value_of(host, get_class("Scene", "name")), "Preview");
}

TEST_F(ThemeLoad, AnEarlierRunEndingLeavesTheLaterRunItsPackage) {
  auto holds_package = [&] { return value_of(host, get_class("ThemeController", "assetBundle")).get<bool>(); };
  // The card run takes its package; then the text run starts, which releases that package, and
  // holds its own from the frame before the card run reaches its end.
  ASSERT_TRUE(host.send(load_theme(description(kCard))).ok());
  // Frames are counted out by hand because load() would run 20 and finish the card run before the
  // text run could overlap it.
  host.send(frames(1));
  ASSERT_TRUE(holds_package());
  ASSERT_TRUE(host.send(load_theme(description(kText))).ok());
  EXPECT_TRUE(loading_panel_shown());
  host.send(frames(2));
  EXPECT_FALSE(loading_panel_shown());  // the card run has ended: it hid the panel
  EXPECT_TRUE(holds_package());         // and released and forgot only its own package
  // Enough frames for the text run to finish too: it gives up its package, and its template and
  // preview are the ones that remain.
  host.send(frames(20));
  EXPECT_FALSE(holds_package());
  EXPECT_EQ(state("instantiateObj"), "templates/TextTheme.json");
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview")), "Canvas/TextTheme");
  EXPECT_FALSE(loading_panel_shown());
}

}  // namespace
}  // namespace kestrava::testing
