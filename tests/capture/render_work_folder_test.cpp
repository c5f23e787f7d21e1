// `kestrava render`'s work folders when several renders share one output folder: a render sweeping
// killed runs' folders never takes one another render is still making.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/render_inputs.h"
#include "app/work_folder.h"
#include "tests/recorder/media_probe.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using recorder::testing::TempFolder;

TEST(RenderWorkFolder, ASweepNeverTakesAFolderStillBeingMade) {
  TempFolder f;
  std::atomic<bool> stop = false;
  std::thread other_render([&] {
    while (!stop) app::WorkFolder::sweep(f.path());
  });
  int made = 0;
  std::string lost;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (lost.empty() && std::chrono::steady_clock::now() < until) {
    try {
      app::WorkFolder work(f.path());
      ++made;
      if (!fs::is_regular_file(work.path() / "lock") || !fs::is_directory(work.path() / "recordings"))
        lost = work.path().string() + " lost its contents";
    } catch (const std::exception& e) {
      lost = e.what();
    }
  }
  stop = true;
  other_render.join();
  EXPECT_EQ(lost, "") << "after " << made << " folders";
  EXPECT_GT(made, 100);
  EXPECT_EQ(f.entries(), std::vector<std::string>{});
}

// A killed run's folder goes: its lock is free, or it never got one and is old or its maker is gone.
TEST(RenderWorkFolder, AKilledRunsFolderIsSweptAndALiveOneStays) {
  TempFolder f;
  const fs::path killed = f.file(".kestrava-render-killed1"), unlocked_young = f.file(".kestrava-render-young1"),
                 unlocked_old = f.file(".kestrava-render-old111");
  // A young folder without a lock whose maker is gone (a child that has exited), and one whose maker
  // still runs.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const fs::path maker_gone = f.file(".kestrava-render-" + std::to_string(child) + "-abc123"),
                 maker_alive = f.file(".kestrava-render-" + std::to_string(::getppid()) + "-abc123");
  for (const fs::path& p : {killed, unlocked_young, unlocked_old, maker_gone, maker_alive}) fs::create_directories(p / "videos");
  std::ofstream(killed / "lock") << "";
  fs::last_write_time(unlocked_old, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  app::WorkFolder live(f.path());
  app::WorkFolder::sweep(f.path());
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(unlocked_old));
  EXPECT_TRUE(fs::exists(unlocked_young));
  EXPECT_FALSE(fs::exists(maker_gone));
  EXPECT_TRUE(fs::exists(maker_alive));
  EXPECT_TRUE(fs::is_directory(live.path() / "videos"));
}

}  // namespace
}  // namespace kestrava::testing
