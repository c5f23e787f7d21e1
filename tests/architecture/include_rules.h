#pragma once
// The layering check: which folder may include which. The rules for common/, platform/, engine/
// and app/ are fixed here; the core's table is read from docs/architecture.md.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::architecture {

// A source file by its path from the tree's root ("theme/theme_prepare.cpp") and its text.
struct SourceFile {
  std::string path;
  std::string text;
};

// What each core folder ("theme/") or single core header ("capture/capture_control.h") may
// include besides common/, platform/ and (for a folder) itself: core folders and core headers.
using IncludeTable = std::map<std::string, std::set<std::string>>;

// The table under the heading "## Who may include whom". Throws std::runtime_error saying what
// is wrong: no such heading, a core folder without a row, a row that names no core folder.
IncludeTable read_include_table(std::string_view markdown);

struct Violation {
  std::string file;
  int line = 0;
  std::string include;
  std::string rule;
};
// "theme/a.cpp:3: includes "engine/x.h": <rule>"
std::string describe(const Violation& v);

std::vector<Violation> check_includes(const std::vector<SourceFile>& files, const IncludeTable& table);

// The checked folders' sources (C++ headers and sources) below `root`. Regular files only, no
// symbolic links followed, bounded in depth, count and size; throws when a bound is passed.
std::vector<SourceFile> read_source_tree(const std::filesystem::path& root);

}  // namespace kestrava::architecture
