#pragma once
// A fresh data folder per test, removed afterwards; the store is closed on both ends.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "engine/settings/settings_store.h"

namespace kestrava::settings::testing {

class SettingsFolder {
 public:
  SettingsFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("kestrava-settings-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    close_settings();
  }
  ~SettingsFolder() {
    close_settings();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kestrava::settings::testing
