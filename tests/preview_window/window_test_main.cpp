// The window tests need an X display of their own: this main starts the test binary again under
// xvfb-run (a new virtual display per run, so parallel runs never share one). Without xvfb-run the
// tests that need a window skip, saying why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/preview_window/preview_process.h"

namespace kestrava::testing {

namespace {
std::string g_unavailable;

bool on_path(const std::string& tool) { return run_command("command -v " + tool + " >/dev/null 2>&1").ok; }
}  // namespace

std::string window_tests_unavailable() { return g_unavailable; }

}  // namespace kestrava::testing

int main(int argc, char** argv) {
  using namespace kestrava::testing;
  std::vector<std::string> original(argv, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!std::getenv("KESTRAVA_UNDER_XVFB")) {
    if (!on_path("xvfb-run")) {
      g_unavailable = "xvfb-run is not installed (Debian package xvfb; scripts/bootstrap installs it)";
    } else {
      ::setenv("KESTRAVA_UNDER_XVFB", "1", 1);
      std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1000x1400x24 -nolisten tcp"};
      args.insert(args.end(), original.begin(), original.end());
      std::vector<char*> cargs;
      for (auto& a : args) cargs.push_back(a.data());
      cargs.push_back(nullptr);
      ::execvp("xvfb-run", cargs.data());
      g_unavailable = "xvfb-run could not be started";
    }
  } else if (!on_path("xdotool")) {
    g_unavailable = "xdotool is not installed (Debian package xdotool; scripts/bootstrap installs it)";
  }
  return RUN_ALL_TESTS();
}
