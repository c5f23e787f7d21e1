/*
 * Checks the include directives of a source tree against the layering rules and returns each
 * breach with its file and line. read_include_table() turns the Markdown table into a map and
 * read_source_tree() loads the sources; check_includes() takes both results. For each directive it
 * calls resolve() to get a path from the root and judge() to decide on it. Breaches come back as
 * data, whereas a malformed table or an unreadable tree throws std::runtime_error.
 */
#include "tests/architecture/include_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kestrava::architecture {
namespace {

// A folder added here is scanned by read_source_tree() and must also get its own row in the table,
// or read_include_table() throws.
constexpr std::array<std::string_view, 7> kCore = {"host", "shell", "theme", "playback", "beat", "capture", "effects"};
// Each of these has its own branch in judge(). A name added here without one would fall through to
// the core's rules.
constexpr std::array<std::string_view, 4> kLayers = {"common", "platform", "engine", "app"};
// Folders an include can name besides the checked ones.
constexpr std::array<std::string_view, 2> kOthers = {"tests", "bench"};

constexpr std::string_view kTableHeading = "## Who may include whom";

bool is_core(std::string_view folder) { return std::find(kCore.begin(), kCore.end(), folder) != kCore.end(); }
bool is_checked(std::string_view folder) {
  return is_core(folder) || std::find(kLayers.begin(), kLayers.end(), folder) != kLayers.end();
}
bool is_project(std::string_view folder) {
  return is_checked(folder) || std::find(kOthers.begin(), kOthers.end(), folder) != kOthers.end();
}

// "engine/scene/e.cpp" gives "engine". A path without a slash gives an empty string, which matches
// no folder, so "loop.h" is not taken for a project path.
std::string first_segment(std::string_view path) {
  std::size_t slash = path.find('/');
  return std::string(slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash));
}

std::string trim(std::string_view s) {
  // Carriage returns are stripped as well, since getline leaves them on lines that end in CRLF.
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> backticked(std::string_view cell) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = cell.find('`', at)) != std::string_view::npos) {
    std::size_t end = cell.find('`', at + 1);
    if (end == std::string_view::npos) throw std::runtime_error("unclosed ` in \"" + std::string(cell) + "\"");
    out.emplace_back(cell.substr(at + 1, end - at - 1));
    // Steps past the closing backtick, which would otherwise be taken as the opening of the next
    // name.
    at = end + 1;
  }
  return out;
}

// "theme/" or a header below a core folder ("capture/capture_control.h").
bool is_core_entry(const std::string& entry) {
  std::string folder = first_segment(entry);
  // A bare "theme" fails because it has no slash. Entries with ".." are refused since judge()
  // compares them literally with normalized paths.
  return !folder.empty() && is_core(folder) && entry.find("..") == std::string::npos;
}

// The include's path from the root, or none when it names nothing in the project (a system or
// library header). Quoted paths that do not start with a project folder are relative to the file.
std::optional<std::string> resolve(const std::string& file, const std::string& include, bool quoted) {
  // Applies to angle brackets too, so <engine/scene/world.h> is judged like the quoted form.
  // Normalizing turns "engine/../theme/t.h" into "theme/t.h", so the folder judged is the one
  // really reached.
  if (is_project(first_segment(include))) return std::filesystem::path(include).lexically_normal().generic_string();
  if (!quoted) return std::nullopt;
  // From common/b.h, "../engine/x.h" becomes "engine/x.h". The disk is not consulted: "zlib.h"
  // there becomes "common/zlib.h" and counts as common/.
  std::filesystem::path p = (std::filesystem::path(file).parent_path() / include).lexically_normal();
  std::string s = p.generic_string();
  // The path climbs out of the root. For common/ and the core, judge() refuses such a quoted
  // include.
  if (s.rfind("..", 0) == 0) return std::nullopt;
  return s;
}

struct Rule {
  bool allowed;
  std::string text;
};

Rule judge(const std::string& file, const std::optional<std::string>& target, bool quoted, const IncludeTable& table) {
  const std::string from = first_segment(file);
  const std::string to = target ? first_segment(*target) : std::string();
  // False for system headers and also for paths that resolve to a folder outside the known ones.
  const bool project = target && is_project(to);
  if (from == "common") {
    // A project header must be in common/; anything else must be in angle brackets.
    if (project ? to == "common" : !quoted) return {true, {}};
    return {false, "common/ includes only common/"};
  }
  if (from == "platform") {
    if (!project || to == "platform" || to == "common") return {true, {}};
    return {false, "platform/ includes only platform/ and common/ (never engine/, app/ or the core)"};
  }
  if (from == "engine") {
    if (!project || to == "engine" || to == "platform" || to == "common") return {true, {}};
    return {false, "engine/ includes only engine/, platform/ and common/ (never the core or app/)"};
  }
  if (from == "app") {
    if (!project || is_checked(to)) return {true, {}};
    return {false, "app/ includes no tests/ or bench/"};
  }
  // The core.
  if (!project) {
    if (!quoted) return {true, {}};
    return {false, "the core includes only project headers (common/, platform/ and core folders)"};
  }
  if (to == "common" || to == "platform") return {true, {}};
  if (to == "engine" || to == "app") return {false, "the core never includes " + to + "/"};
  // A row for the file itself replaces its folder's row instead of adding to it. A header listed
  // on its own therefore may not include even its own folder unless its row says so.
  const auto file_row = table.find(file);
  const std::set<std::string>* allowed = nullptr;
  std::string row;
  if (file_row != table.end()) {
    allowed = &file_row->second;
    row = file;
  } else {
    if (to == from) return {true, {}};
    auto folder_row = table.find(from + "/");
    if (folder_row != table.end()) allowed = &folder_row->second;
    row = from + "/";
  }
  // The table can grant a whole folder or one exact header: with only "capture/capture_control.h"
  // listed, "capture/capture.h" is refused. Without a row nothing is granted.
  if (allowed && (allowed->count(to + "/") || allowed->count(*target))) return {true, {}};
  return {false, "docs/architecture.md does not allow " + row + " to include " + to + "/"};
}

}  // namespace

IncludeTable read_include_table(std::string_view markdown) {
  std::istringstream in{std::string(markdown)};
  std::string line;
  bool found = false;
  while (std::getline(in, line))
    if (trim(line) == kTableHeading) {
      found = true;
      break;
    }
  if (!found) throw std::runtime_error("no heading \"" + std::string(kTableHeading) + "\"");

  IncludeTable table;
  bool header_seen = false;
  // Continues on the same stream just below the heading and stops at the next second-level
  // heading.
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.rfind("## ", 0) == 0) break;
    if (t.empty() || t[0] != '|') continue;
    std::vector<std::string> cells;
    // Dropping the leading bar makes cells[0] the first column instead of an empty cell.
    std::stringstream row(t.substr(1));
    std::string cell;
    while (std::getline(row, cell, '|')) cells.push_back(trim(cell));
    if (!header_seen) {  // the column names, then the separator
      header_seen = true;
      continue;
    }
    // Skips the separator row, whose first cell holds only dashes, colons or spaces.
    if (!cells.empty() && cells[0].find_first_not_of("-: ") == std::string::npos) continue;
    if (cells.size() < 2) throw std::runtime_error("row \"" + t + "\" has fewer than two columns");
    std::vector<std::string> key = backticked(cells[0]);
    // The order of the tests matters: the size check guards key[0], and is_core_entry() rejects an
    // empty name before back() is called. A key ending in a slash must be a top folder, so
    // "theme/sub/" is refused.
    if (key.size() != 1 || !is_core_entry(key[0]) || (key[0].back() == '/' && key[0] != first_segment(key[0]) + "/"))
      throw std::runtime_error("row \"" + t + "\" does not start with one core folder or core header");
    if (table.count(key[0])) throw std::runtime_error("two rows for " + key[0]);
    // Creates the entry even when the row grants nothing, so that a folder marked with a dash
    // still counts as having a row below.
    std::set<std::string>& allowed = table[key[0]];
    std::vector<std::string> entries = backticked(cells[1]);
    // Catches names written without backticks, which would otherwise read as an empty list.
    if (entries.empty() && cells[1] != "—" && cells[1] != "-")
      throw std::runtime_error("row " + key[0] + ": \"" + cells[1] + "\" names no core folder (write — for none)");
    for (const std::string& e : entries) {
      if (!is_core_entry(e)) throw std::runtime_error("row " + key[0] + ": " + e + " is not a core folder or core header");
      allowed.insert(e);
    }
  }
  // A row for a single header does not stand in for its folder's row.
  for (std::string_view folder : kCore)
    if (!table.count(std::string(folder) + "/"))
      throw std::runtime_error("no row for " + std::string(folder) + "/ under \"" + std::string(kTableHeading) + "\"");
  return table;
}

std::string describe(const Violation& v) {
  return v.file + ":" + std::to_string(v.line) + ": includes \"" + v.include + "\": " + v.rule;
}

std::vector<Violation> check_includes(const std::vector<SourceFile>& files, const IncludeTable& table) {
  // Anchored at the line start, so a directive behind // is not matched, while spaces around the #
  // are accepted.
  static const std::regex include_line(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
  std::vector<Violation> out;
  for (const SourceFile& f : files) {
    if (!is_checked(first_segment(f.path))) continue;
    std::istringstream in(f.text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      // Counted before any line is skipped, so reported numbers start at 1 and match the file.
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const bool quoted = m[1] == "\"";
      const std::string include = m[2];
      Rule r = judge(f.path, resolve(f.path, include, quoted), quoted, table);
      // Reports the include as written, not the resolved path, so it can be searched for in the
      // file.
      if (!r.allowed) out.push_back({f.path, number, include, r.text});
    }
  }
  return out;
}

std::vector<SourceFile> read_source_tree(const std::filesystem::path& root) {
  constexpr int kMaxDepth = 16;
  constexpr std::size_t kMaxFiles = 20000;
  constexpr std::uintmax_t kMaxSize = 4u << 20;
  static const std::set<std::string> kExtensions = {".h", ".hpp", ".cpp", ".cc", ".cxx", ".inl", ".ipp"};
  std::vector<SourceFile> out;
  auto folders = std::vector<std::string_view>(kLayers.begin(), kLayers.end());
  folders.insert(folders.end(), kCore.begin(), kCore.end());
  for (std::string_view folder : folders) {
    std::filesystem::path dir = root / folder;
    std::error_code ec;
    // symlink_status() looks at the link itself, so a folder that is a symbolic link is skipped
    // just like a missing one.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec))) continue;  // not there yet
    std::filesystem::recursive_directory_iterator it(dir, ec), end;
    if (ec) throw std::runtime_error(dir.string() + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
      if (ec) throw std::runtime_error(dir.string() + ": " + ec.message());
      // Entries directly in the folder have depth 0; engine/deep/er/x.cpp is at depth 2.
      if (it.depth() > kMaxDepth) throw std::runtime_error(it->path().string() + ": deeper than " + std::to_string(kMaxDepth));
      std::filesystem::file_status st = it->symlink_status(ec);
      if (ec || !std::filesystem::is_regular_file(st)) continue;
      if (!kExtensions.count(it->path().extension().string())) continue;
      // Only files that passed the filters count. Going over the limit throws instead of returning
      // a partial list that could hide violations.
      if (out.size() == kMaxFiles) throw std::runtime_error("more than " + std::to_string(kMaxFiles) + " source files");
      if (it->file_size(ec) > kMaxSize || ec) throw std::runtime_error(it->path().string() + ": larger than 4 MiB");
      std::ifstream file(it->path(), std::ios::binary);
      if (!file) throw std::runtime_error(it->path().string() + ": cannot be read");
      std::ostringstream text;
      text << file.rdbuf();
      // Forward slashes on every platform, as first_segment() and the table's keys expect. Files
      // come in directory order, which is unspecified.
      out.push_back({std::filesystem::relative(it->path(), root).generic_string(), text.str()});
    }
  }
  return out;
}

}  // namespace kestrava::architecture
