/*
 * Runs the pack and inspect commands in-process through their argument lists and output streams,
 * and checks exit status and text. Status 0 means success, 1 that the work itself failed, and 2
 * that the command line or the offset variable was unusable. The scramble offset comes from
 * `--offset` if given, then from the environment variable, then from the default of 37. The
 * variable is shared by the whole process, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "archive_fixtures.h"
#include "engine/archive/package_commands.h"
#include "platform/package_scramble.h"

namespace kestrava::archive {
namespace {

using namespace testing;

// What one run left behind. The streams are kept apart because a failed inspect must leave `out`
// empty and explain itself in `err`.
struct Outcome {
  int status;
  std::string out, err;
};

Outcome pack(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = run_pack_command(args, out, err);
  return {status, out.str(), err.str()};
}

Outcome inspect(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = run_inspect_command(args, out, err);
  return {status, out.str(), err.str()};
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// GoogleTest builds a new fixture object for each test, so each starts with an empty `dir`.
// Creating `folder` also registers the component classes that the theme's template needs when it
// is packed.
class Commands : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv(package_scramble_offset_variable); }
  TempDir dir;
  std::string folder = hearts_theme().string();
};

TEST_F(Commands, PackThenInspectWithTheSameOffset) {
  std::string pkg = (dir / "Hearts.pkg").string();
  Outcome packed = pack({folder, "-o", pkg, "--offset", "90"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_TRUE(has(packed.out, "wrote " + pkg + ": 10 assets, ")) << packed.out;
  EXPECT_TRUE(has(packed.out, "scramble offset 90")) << packed.out;
  // Progress goes to the error stream, apart from the result line. It counts files, 7 here, while
  // the result line counts 10 assets.
  EXPECT_TRUE(has(packed.err, "  [7/7] ")) << "progress for every file: " << packed.err;

  Outcome seen = inspect({pkg, "--offset", "90"});
  EXPECT_EQ(seen.status, 0) << seen.err;
  EXPECT_TRUE(has(seen.out, "HeartsTheme  [HeartsLoop]")) << seen.out;

  // Without --offset the environment decides, and 37 is not what it was packed with.
  Outcome wrong = inspect({pkg});
  EXPECT_EQ(wrong.status, 1);
  // This call was not told about 90, so the hint has to be worked out from the package.
  EXPECT_TRUE(has(wrong.err, "try --offset 90")) << wrong.err;
  EXPECT_EQ(wrong.out, "");
  ::setenv(package_scramble_offset_variable, "90", 1);
  EXPECT_EQ(inspect({pkg}).status, 0);
}

// None of the named folders or packages needs to exist: status 2 instead of 1 shows that arguments
// are checked before files are touched. 256 is the first value past a byte's range.
TEST_F(Commands, BadCommandLinesShowTheUsage) {
  struct Case {
    bool is_pack;
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {true, {}, "give exactly one theme folder"},
      {true, {"a", "b", "-o", "x.pkg"}, "give exactly one theme folder"},
      {true, {"a"}, "give the package to write with -o THEME.pkg"},
      {true, {"a", "-o"}, "-o needs a value"},
      {true, {"a", "-o", "x.pkg", "--offset", "256"}, "--offset \"256\" is not a byte (0 to 255)"},
      {true, {"a", "-o", "x.pkg", "--fast"}, "unknown option --fast"},
      {false, {}, "give exactly one theme package"},
      {false, {"x.pkg", "--offset"}, "--offset needs a value"},
      {false, {"x.pkg", "-o", "y"}, "unknown option -o"},
  };
  for (const Case& c : cases) {
    Outcome r = c.is_pack ? pack(c.args) : inspect(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_TRUE(has(r.err, "error: " + c.says)) << r.err;
    EXPECT_TRUE(has(r.err, c.is_pack ? "usage: kestrava pack" : "usage: kestrava inspect")) << r.err;
  }
}

TEST_F(Commands, AnUnusableOffsetVariableStopsBothCommands) {
  ::setenv(package_scramble_offset_variable, "lots", 1);
  Outcome p = pack({folder, "-o", (dir / "h.pkg").string()});
  EXPECT_EQ(p.status, 2);
  EXPECT_TRUE(has(p.err, "KESTRAVA_PACKAGE_OFFSET=\"lots\" is not a byte")) << p.err;
  EXPECT_TRUE(dir.names().empty());
  // The package does not exist, yet the status is 2, so the offset is settled before the file is
  // looked for.
  EXPECT_EQ(inspect({"whatever.pkg"}).status, 2);
  // The variable still holds "lots" here, so a valid option must keep it from being judged. This
  // call writes h.pkg and therefore has to follow the check for an empty folder.
  EXPECT_EQ(pack({folder, "-o", (dir / "h.pkg").string(), "--offset", "5"}).status, 0) << "the option wins";
}

TEST_F(Commands, FailuresSayWhatAndWriteNothing) {
  Outcome missing = pack({(dir / "nothing-here").string(), "-o", (dir / "h.pkg").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(has(missing.err, "nothing-here: is not a folder")) << missing.err;
  EXPECT_TRUE(has(missing.err, "1 error; ")) << missing.err;
  // Must stay ahead of the `write_file` call below, which puts a file in this folder.
  EXPECT_TRUE(dir.names().empty());

  EXPECT_TRUE(has(inspect({(dir / "gone.pkg").string()}).err, "gone.pkg does not exist"));
  EXPECT_TRUE(has(inspect({dir.path().string()}).err, "is not a file"));
  write_file(dir / "text.pkg", "hello");
  Outcome text = inspect({(dir / "text.pkg").string()});
  EXPECT_EQ(text.status, 1);
  EXPECT_TRUE(has(text.err, "not a theme package under scramble offset 37")) << text.err;
  EXPECT_EQ(text.out, "");
}

}  // namespace
}  // namespace kestrava::archive
