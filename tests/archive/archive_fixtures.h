#pragma once
// Small helpers for the theme package tests: fixture folders, temporary folders, archives built by hand.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/archive/zip_writer.h"
#include "platform/theme_package.h"
#include "tests/archive/theme_components.h"

namespace kestrava::archive::testing {

// The hearts theme folder. Its template uses the test classes of theme_components.h, registered here
// (again is harmless), so whatever packs or loads it can check them.
inline std::filesystem::path hearts_theme() {
  register_theme_components();
  return std::filesystem::path(KESTRAVA_SOURCE_DIR) / "tests/archive/themes/hearts";
}

// A fresh folder, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrava-archive-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
    return out;
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline nlohmann::json manifest_with(nlohmann::json assets) {
  return {{"format", "kestrava-theme-package"}, {"version", 1}, {"assets", std::move(assets)}};
}

inline const std::string png_header = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10", 24);

// An archive with a manifest and the given files.
inline std::vector<std::uint8_t> archive_of(const nlohmann::json& manifest, std::vector<ZipWriteEntry> files = {}) {
  std::string text = manifest.dump();
  files.insert(files.begin(), ZipWriteEntry{"manifest.json", bytes_of(text), true});
  return *write_zip(files);
}

// A finished job's value, or null when it failed.
template <class T>
T value_of(const std::shared_ptr<Job<T>>& job) {
  auto r = job->result();
  return r ? *r : T{};
}

// Loads on the worker and waits, as a frame routine would across frames.
inline std::shared_ptr<PackageLoad> load_and_wait(std::vector<std::uint8_t> bytes) {
  auto job = load_package_from_bytes_async(std::move(bytes));
  job->wait();
  return job;
}

}  // namespace kestrava::archive::testing
