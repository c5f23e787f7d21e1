// The layering check on the real tree, and on small planted trees to show that it fails.
#include "tests/architecture/include_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrava::architecture {
namespace {

// A file that can't be opened throws, so a missing document ends the test with its path in the
// message instead of being parsed as empty text. An empty file still gives "": streaming an empty
// buffer sets only the fail bit of `s`, and `str()` doesn't look at it.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error(p.string() + ": cannot be read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A table in the form docs/architecture.md uses.
const char* const kFixtureDoc = R"(# Architecture

## Who may include whom

| folder | may include | why |
| --- | --- | --- |
| `host/` | — | the base |
| `theme/` | `host/`, `playback/`, `capture/capture_control.h` | mutual with playback |
| `playback/` | `host/`, `theme/` | |
| `shell/` | `host/`, `theme/`, `playback/` | on top |
| `beat/` | `host/` | |
| `capture/` | `host/`, `theme/` | |
| `effects/` | `host/` | |
| `capture/capture_control.h` | — | an interface header |

## Errors
)";

// Runs the checker on the real sources with the table parsed from the real document, so an edit to
// either one can make this test fail. The three checks on the table come first and pin single
// decisions in the document. Without them, a row loosened to match a new include would pass the
// scan below unnoticed.
TEST(Architecture, TheTreeHoldsTheLayering) {
  const std::filesystem::path root = KESTRAVA_SOURCE_DIR;
  const IncludeTable table = read_include_table(read_text(root / "docs/architecture.md"));
  // `at()` throws when the key is absent, so a lost row fails the test here, while `operator[]`
  // would not even compile on a const map.
  EXPECT_TRUE(table.at("host/").empty()) << "host/ includes no other core folder";
  EXPECT_TRUE(table.at("theme/").count("playback/")) << "the preview controller starts the loops";
  EXPECT_FALSE(table.at("playback/").count("theme/")) << "theme/ and playback/ go one way: theme/ over playback/";
  const std::vector<SourceFile> files = read_source_tree(root);
  // The scan reached every folder that exists today, so an empty scan cannot pass.
  for (const char* folder : {"common/", "platform/", "engine/", "app/", "host/", "shell/", "theme/", "playback/"}) {
    // `rfind(folder, 0)` can match only at position 0, which makes it a prefix test: "theme/a.cpp"
    // counts for "theme/", but "app/theme/a.cpp" would not.
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const SourceFile& f) { return f.path.rfind(folder, 0) == 0; }))
        << "no sources read under " << folder;
  }
  // All violations are joined into one string before comparing, so a single failing run lists each
  // offending file and line, and a clean tree leaves the string empty.
  std::string report;
  for (const Violation& v : check_includes(files, table)) report += describe(v) + "\n";
  EXPECT_EQ(report, "");
}

// Feeds `check_includes` a tree held in memory, in which each file mixes allowed and forbidden
// includes. The allowed ones matter as much as the others, since a rule that is too strict would
// add lines to the result and fail the comparison.
TEST(Architecture, PlantedViolationsAreNamedByFileAndLine) {
  const IncludeTable table = read_include_table(kFixtureDoc);
  // Line numbers in the expected list count the "\n" in these strings, so inserting a line shifts
  // those after it. Some entries test the parsing: "#  include" with spaces is still found, and so
  // is an angle-bracket include of a tree folder. A "../" path is resolved from the including
  // file's folder, so "../engine/x.h" in common/ lands in engine/. Names without a folder, such as
  // "zlib.h" and "loop.h", are not reported.
  const std::vector<SourceFile> tree = {
      {"common/a.h", "#pragma once\n#include \"common/b.h\"\n#include <vector>\n#include \"platform/scene.h\"\n"},
      {"common/b.h", "#include \"../engine/x.h\"\n#include \"zlib.h\"\n#include \"../../outside.h\"\n"},
      {"platform/p.h", "#include \"common/a.h\"\n#include \"engine/scene/world.h\"\n#include \"theme/t.h\"\n#include <nlohmann/json.hpp>\n"},
      {"engine/scene/e.cpp", "#include \"engine/x.h\"\n#include \"platform/p.h\"\n  #  include \"shell/main_menu.h\"\n#include \"app/command.h\"\n"},
      {"app/main.cpp", "#include \"engine/x.h\"\n#include \"theme/t.h\"\n#include \"tests/support/host_driver.h\"\n"},
      {"host/h.cpp", "#include \"host/h.h\"\n#include \"theme/t.h\"\n#include \"common/a.h\"\n"},
      {"theme/t.cpp",
       "#include \"theme/t.h\"\n#include \"playback/loop.h\"\n#include \"capture/capture_control.h\"\n"
       "#include \"capture/capture.h\"\n#include \"shell/main_menu.h\"\n#include <engine/scene/world.h>\n"},
      {"playback/loop.cpp", "#include \"loop.h\"\n#include \"../engine/scene/world.h\"\n#include \"app/command.h\"\n"},
      {"capture/capture_control.h", "#include \"platform/scene.h\"\n#include \"theme/t.h\"\n#include \"capture/capture.h\"\n"},
      {"capture/capture.cpp", "#include \"capture/capture_control.h\"\n#include \"theme/t.h\"\n#include \"playback/loop.h\"\n"},
      {"effects/bloom.cpp", "// #include \"host/h.h\" in a comment is not an include\n#include \"beat/sync.h\"\n"},
      {"tests/x_test.cpp", "#include \"engine/x.h\"\n#include \"theme/t.h\"\n"},  // tests may include anything
  };
  std::vector<std::string> got;
  for (const Violation& v : check_includes(tree, table)) got.push_back(describe(v));
  // The text shows each include as written, "../" and all, but in quotes even where the source
  // used angle brackets. capture/capture_control.h shows that a header with its own row is judged
  // by that row alone: capture/ may include theme/, yet the header's row is "—", so its theme/t.h
  // is reported, and so is capture/capture.h from its own folder.
  const std::vector<std::string> expected = {
      "common/a.h:4: includes \"platform/scene.h\": common/ includes only common/",
      "common/b.h:1: includes \"../engine/x.h\": common/ includes only common/",
      "common/b.h:3: includes \"../../outside.h\": common/ includes only common/",
      "platform/p.h:2: includes \"engine/scene/world.h\": platform/ includes only platform/ and common/ (never engine/, app/ or the core)",
      "platform/p.h:3: includes \"theme/t.h\": platform/ includes only platform/ and common/ (never engine/, app/ or the core)",
      "engine/scene/e.cpp:3: includes \"shell/main_menu.h\": engine/ includes only engine/, platform/ and common/ (never the core or app/)",
      "engine/scene/e.cpp:4: includes \"app/command.h\": engine/ includes only engine/, platform/ and common/ (never the core or app/)",
      "app/main.cpp:3: includes \"tests/support/host_driver.h\": app/ includes no tests/ or bench/",
      "host/h.cpp:2: includes \"theme/t.h\": docs/architecture.md does not allow host/ to include theme/",
      "theme/t.cpp:4: includes \"capture/capture.h\": docs/architecture.md does not allow theme/ to include capture/",
      "theme/t.cpp:5: includes \"shell/main_menu.h\": docs/architecture.md does not allow theme/ to include shell/",
      "theme/t.cpp:6: includes \"engine/scene/world.h\": the core never includes engine/",
      "playback/loop.cpp:2: includes \"../engine/scene/world.h\": the core never includes engine/",
      "playback/loop.cpp:3: includes \"app/command.h\": the core never includes app/",
      "capture/capture_control.h:2: includes \"theme/t.h\": docs/architecture.md does not allow capture/capture_control.h to include theme/",
      "capture/capture_control.h:3: includes \"capture/capture.h\": docs/architecture.md does not allow capture/capture_control.h to include capture/",
      "capture/capture.cpp:3: includes \"playback/loop.h\": docs/architecture.md does not allow capture/ to include playback/",
      "effects/bloom.cpp:2: includes \"beat/sync.h\": docs/architecture.md does not allow effects/ to include beat/",
  };
  // Comparing vectors also fixes the order: files as given, then lines from top to bottom.
  // Reordering the planted tree means reordering the expected list.
  EXPECT_EQ(got, expected);
}

// Each case breaks the valid fixture in one place and expects the parser to throw with a message
// naming that mistake. The unchanged fixture is parsed at the end, to show that the edits cause
// the errors.
TEST(Architecture, TableMistakesAreReported) {
  struct Case {
    std::string change_from, change_to, message;
  };
  // The fifth case turns the beat/ row into a common/ row, which also leaves beat/ without a row.
  // The message expected is the one about the bad row, so that must be reported before the missing
  // one. In the last case the replacement holds the original row plus a second one, giving
  // effects/ two rows.
  const Case cases[] = {
      {"## Who may include whom", "## Layers", "no heading \"## Who may include whom\""},
      {"| `beat/` | `host/` | |\n", "", "no row for beat/"},
      {"| `beat/` | `host/` |", "| `beat/` | `engine/` |", "row beat/: engine/ is not a core folder or core header"},
      {"| `beat/` | `host/` |", "| `beat/` | host |", "row beat/: \"host\" names no core folder"},
      {"| `beat/` | `host/` |", "| `common/` | `host/` |", "does not start with one core folder or core header"},
      {"| `effects/` | `host/` | |", "| `effects/` | `host/` | |\n| `effects/` | — | |", "two rows for effects/"},
  };
  for (const Case& c : cases) {
    std::string doc = kFixtureDoc;
    // `find` gives the first match only. The check stops the test if the fixture has been
    // reworded, because an edit that changed nothing would otherwise look like a parser that
    // accepts bad input.
    const std::size_t at = doc.find(c.change_from);
    ASSERT_NE(at, std::string::npos) << c.change_from;
    doc.replace(at, c.change_from.size(), c.change_to);
    try {
      // Reaching the line after this call means that nothing was thrown, which is the failure. It
      // is recorded without leaving the loop, so the remaining cases still run.
      read_include_table(doc);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::runtime_error& e) {
      // Looks for a part of the message, leaving the parser free to add context around it.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  const IncludeTable table = read_include_table(kFixtureDoc);
  EXPECT_EQ(table.at("theme/"), (std::set<std::string>{"host/", "playback/", "capture/capture_control.h"}));
  EXPECT_TRUE(table.at("capture/capture_control.h").empty());
}

// Covers what the in-memory trees can't: which files `read_source_tree` picks up from a disk, and
// that their paths come back relative to the root, in the form `check_includes` expects.
TEST(Architecture, TheTreeIsReadFromDiskWithinBounds) {
  // The process id keeps test processes running at the same time out of each other's folder. Ids
  // get reused, so the next line clears whatever an earlier run may have left under this name.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("kestrava_arch_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "engine/deep/er");
  std::filesystem::create_directories(root / "theme");
  std::filesystem::create_directories(root / "tests");
  // Each stream is a temporary that is destroyed at the end of its statement, which flushes and
  // closes the file before the tree is read.
  std::ofstream(root / "engine/deep/er/x.cpp") << "#include \"theme/t.h\"\n";
  std::ofstream(root / "theme/t.h") << "#pragma once\n";
  std::ofstream(root / "theme/notes.txt") << "#include \"engine/x.h\"\n";   // not a source
  std::ofstream(root / "tests/x_test.cpp") << "#include \"engine/x.h\"\n";  // not a checked folder
  // The link has a source extension and a valid target, so only the rule against following links
  // keeps it out. If it were followed, "theme/link.cpp" would be a third path below.
  std::filesystem::create_symlink(root / "engine/deep/er/x.cpp", root / "theme/link.cpp");
  std::vector<SourceFile> files = read_source_tree(root);
  std::vector<std::string> paths;
  for (const SourceFile& f : files) paths.push_back(f.path);
  // Directory iteration has no specified order, so the paths are sorted before they are compared.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"engine/deep/er/x.cpp", "theme/t.h"}));
  const std::vector<Violation> v = check_includes(files, read_include_table(kFixtureDoc));
  // Stops the test when the count is wrong, since `v[0]` on an empty vector would be undefined
  // behaviour.
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(describe(v[0]),
            "engine/deep/er/x.cpp:1: includes \"theme/t.h\": engine/ includes only engine/, platform/ and common/ (never the core or app/)");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kestrava::architecture
