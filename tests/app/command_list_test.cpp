// `kestrava --help` as a user reads it: every command is there, and each answers its own --help.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_kestrava.h"

namespace kestrava::testing {
namespace {

TEST(KestravaCommands, TheOverviewListsEveryCommandAndEachHasHelp) {
  const CommandRun listed = run_kestrava({"--help"});
  const std::string& overview = listed.out;
  EXPECT_EQ(listed.status, 0);
  for (const char* name : {"beats", "classes", "host", "inspect", "new-theme", "pack", "preview", "render"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(overview.find(std::string("\n  ") + name + " "), std::string::npos) << overview;
    const CommandRun asked = run_kestrava({name, "--help"});
    const std::string& help = asked.out;
    EXPECT_EQ(asked.status, 0);
    EXPECT_NE(help.find("usage: kestrava " + std::string(name)), std::string::npos) << help;
  }
}

}  // namespace
}  // namespace kestrava::testing
