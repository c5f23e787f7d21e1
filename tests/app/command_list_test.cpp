// `kestrava --help` as a user reads it: every command is there, and each answers its own --help.
#include <gtest/gtest.h>

#include <string>

#include "tests/recorder/media_probe.h"

namespace kestrava::testing {
namespace {

using recorder::testing::run_command;
using recorder::testing::shell_quote;

const std::string kExe = KESTRAVA_EXE;

TEST(KestravaCommands, TheOverviewListsEveryCommandAndEachHasHelp) {
  int status = -1;
  const std::string overview = run_command(shell_quote(kExe) + " --help", &status);
  EXPECT_EQ(status, 0);
  for (const char* name : {"beats", "classes", "host", "inspect", "new-theme", "pack", "preview", "render"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(overview.find(std::string("\n  ") + name + " "), std::string::npos) << overview;
    int help_status = -1;
    const std::string help = run_command(shell_quote(kExe) + " " + name + " --help", &help_status);
    EXPECT_EQ(help_status, 0);
    EXPECT_NE(help.find("usage: kestrava " + std::string(name)), std::string::npos) << help;
  }
}

}  // namespace
}  // namespace kestrava::testing
