/*
 * Reads the example files out of the first-theme document, writes such files to disk, and finds
 * sample photos and video lengths. Tests can pass the map from first_theme_files() straight to
 * write_files(), as both use relative path -> text.
 */
#include "tests/authoring/authoring_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/recorder/media_probe.h"

namespace kestrava::testing {

namespace fs = std::filesystem;

// A file that can't be opened reads as empty text, which first_theme_files() reports as missing.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::map<std::string, std::string> first_theme_files(const std::string& kind) {
  const std::string doc = read_text(std::string(KESTRAVA_SOURCE_DIR) + "/docs/first-theme.md");
  EXPECT_FALSE(doc.empty()) << "docs/first-theme.md is missing";
  std::map<std::string, std::string> files;
  // The first slash splits kind from path: KIND/a/b.json gives a/b.json. The lazy match ends at
  // the first closing fence, and the newline before it is dropped.
  const std::regex block("```json file=([^/\\s]+)/(\\S+)\\n([\\s\\S]*?)\\n```");
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), block); it != std::sregex_iterator(); ++it) {
    if ((*it)[1] != kind) continue;
    EXPECT_TRUE(files.emplace((*it)[2], (*it)[3]).second) << "docs/first-theme.md shows " << kind << "/" << (*it)[2] << " twice";
  }
  return files;
}

void write_files(const std::string& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [path, text] : files) {
    const fs::path to = fs::path(folder) / path;
    fs::create_directories(to.parent_path());
    std::ofstream(to, std::ios::binary) << text;
  }
}

std::string sample_photo(const std::string& name) { return std::string(KESTRAVA_BINARY_DIR) + "/sample-photos/" + name; }

double video_seconds(const std::string& path) {
  const nlohmann::json p = recorder::testing::probe(path);
  // -1 stands for no known duration.
  if (!p.contains("format") || !p["format"].contains("duration")) return -1;
  return std::stod(p["format"]["duration"].get<std::string>());
}

}  // namespace kestrava::testing
