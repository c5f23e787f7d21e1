// Watching a theme folder: a change is reported once it has settled, the walk stays inside the
// folder (links to folders are not followed, so a loop cannot trap it) and within its bounds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/files/folder_watch.h"

namespace kestrava::files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FolderWatching : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kestrava-watch-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "templates");
    write("manifest.json", "{}");
    write("templates/a.json", "{}");
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& rel, const std::string& text) {
    std::ofstream(dir / rel, std::ios::trunc) << text;
  }
  fs::path dir;
};

TEST_F(FolderWatching, ReportsAChangeOnceItHasSettled) {
  FolderWatch watch(dir, 100ms);
  auto t = FolderWatch::Clock::now();
  EXPECT_FALSE(watch.poll(t + 150ms));  // nothing changed
  write("templates/a.json", "{\"name\": 1}");
  EXPECT_FALSE(watch.poll(t + 300ms));  // changed, not yet settled
  EXPECT_TRUE(watch.poll(t + 450ms));   // the same twice in a row
  EXPECT_FALSE(watch.poll(t + 600ms));  // reported once
  // Before the interval has passed it does not look at all.
  write("templates/b.json", "{}");
  EXPECT_FALSE(watch.poll(t + 610ms));
  EXPECT_FALSE(watch.poll(t + 750ms));
  EXPECT_TRUE(watch.poll(t + 900ms));  // a new file counts too
  fs::remove(dir / "templates/b.json");
  EXPECT_FALSE(watch.poll(t + 1050ms));
  EXPECT_TRUE(watch.poll(t + 1200ms));  // and a removed one
}

TEST_F(FolderWatching, TheWalkIsBoundedAndStaysInside) {
  fs::create_directory_symlink(dir, dir / "templates/loop");  // a link back up: not followed
  FolderListing all = list_folder(dir);
  EXPECT_TRUE(all.problem.empty());
  EXPECT_FALSE(all.truncated);
  std::vector<std::string> paths;
  for (const FolderEntry& e : all.entries) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"manifest.json", "templates", "templates/a.json", "templates/loop"}));

  FolderLimits few;
  few.max_entries = 2;
  EXPECT_TRUE(list_folder(dir, few).truncated);
  EXPECT_EQ(list_folder(dir, few).entries.size(), 2u);
  FolderLimits shallow;
  shallow.max_depth = 0;
  FolderListing top = list_folder(dir, shallow);
  EXPECT_TRUE(top.truncated);
  for (const FolderEntry& e : top.entries) EXPECT_EQ(e.path.find('/'), std::string::npos) << e.path;

  EXPECT_FALSE(list_folder(dir / "missing").problem.empty());
}

}  // namespace
}  // namespace kestrava::files
