#pragma once
// Where the stored settings live. The engine opens the store in its data folder at start-up; until
// then (and after close_settings) every call of platform/stored_settings.h works on an empty
// in-memory store, so tests and tools without a data folder need no set-up. Every call is safe from
// any thread; each write is its own transaction.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrava::settings {

// The store's file inside the data folder.
inline constexpr std::string_view kSettingsFileName = "settings.sqlite3";

// Every failure of the store (opening, reading, writing) names the store and the reason.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens (and creates where missing) data_dir and the store file in it, and makes it the store every
// later call uses. A store already open is closed first; values of the in-memory store are dropped.
// Throws SettingsError with the path and the reason when the folder or file cannot be written.
void open_settings(const std::filesystem::path& data_dir);

// Closes the file store; later calls use a new, empty in-memory store.
void close_settings();

// The open store's file; empty while the in-memory store is in use.
std::filesystem::path settings_file();

// How the open store's connection writes, as SQLite reports it: what the crash guarantee rests on.
struct SettingsDurability {
  std::string journal_mode;  // "wal" for a file store, "memory" for the in-memory one
  int synchronous = -1;      // 0 OFF, 1 NORMAL, 2 FULL, 3 EXTRA
};
SettingsDurability settings_durability();

}  // namespace kestrava::settings
