/*
 * Checks the typed settings store: defaults, types, survival across reopening, SQLite durability
 * modes and the errors for unusable folders. Tests take a SettingsFolder, which picks an unused
 * path without creating it and closes the store at both ends of its life. open_settings then binds
 * the process-wide store to that path, and the get and set functions work on whichever store is
 * current. Closing and reopening shows that a value reached the file, while query_file and
 * read_bytes look at the file directly. Two tests fork child processes, for opening one store at
 * the same time and for giving up root.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/settings/settings_store.h"
#include "platform/stored_settings.h"
#include "tests/settings/settings_test_folder.h"

namespace kestrava::settings {
namespace {

using testing::SettingsFolder;
using namespace std::string_literals;

// Runs one statement on a separate read-only connection and returns the first column of the first
// row as text. The result is empty when opening, preparing or stepping fails, so a failure shows
// up as a mismatch in the caller.
std::string query_file(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    // A failed prepare leaves stmt null, which finalize accepts. It has to come before the close,
    // because SQLite will not close a connection that still has a statement.
    sqlite3_finalize(stmt);
  }
  // Runs after a failed open too, since SQLite can hand out a connection that needs closing even
  // then.
  sqlite3_close(db);
  return result;
}

// Reads the raw bytes without translation. A file that cannot be opened gives an empty string.
std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StoredSettings, MissingKeysReadAsTheDefault) {
  SettingsFolder folder;
  open_settings(folder.path());
  EXPECT_EQ(get_int("missing"), 0);
  EXPECT_EQ(get_int("missing", 7), 7);
  EXPECT_EQ(get_float("missing"), 0.0f);
  EXPECT_EQ(get_float("missing", 1.5f), 1.5f);
  EXPECT_EQ(get_string("missing"), "");
  EXPECT_EQ(get_string("missing", "fallback"), "fallback");
  // The reads with a default above must not have created the key.
  EXPECT_FALSE(has_key("missing"));
  EXPECT_TRUE(all().empty());
}

TEST(StoredSettings, EachValueKeepsItsTypeAndAKeyOfAnotherTypeReadsAsTheDefault) {
  SettingsFolder folder;
  open_settings(folder.path());
  set_int("IsRemoveWatermark", 1);
  set_float("volume", 2.0f);
  set_string("Name1", "Asha");

  // Entries come sorted by key and not in the order of writing, where volume was second.
  const std::vector<Entry> entries = all();
  ASSERT_EQ(entries.size(), 3u);  // key order
  EXPECT_EQ(entries[0].key, "IsRemoveWatermark");
  EXPECT_EQ(entries[0].value, Value(std::int32_t{1}));
  EXPECT_EQ(entries[1].key, "Name1");
  EXPECT_EQ(entries[1].value, Value("Asha"s));
  EXPECT_EQ(entries[2].key, "volume");
  EXPECT_EQ(entries[2].value, Value(2.0f));  // a float without fraction stays a float

  // Nothing is converted between types: the integer 1 does not read as 1.0f. The defaults used
  // here differ from the stored values, so the two cannot be confused.
  EXPECT_EQ(get_float("IsRemoveWatermark", -1.0f), -1.0f);
  EXPECT_EQ(get_string("IsRemoveWatermark", "none"), "none");
  EXPECT_EQ(get_int("volume", -1), -1);
  EXPECT_EQ(get_int("Name1", -1), -1);
}

TEST(StoredSettings, OverwritingWithAnotherTypeReplacesTheValueAndItsType) {
  SettingsFolder folder;
  open_settings(folder.path());
  set_int("k", 5);
  set_string("k", "five");
  EXPECT_EQ(get_string("k"), "five");
  EXPECT_EQ(get_int("k", -1), -1);
  set_float("k", 0.25f);
  EXPECT_EQ(get_float("k"), 0.25f);
  EXPECT_EQ(get_string("k", "gone"), "gone");
  set_int("k", -3);
  // The key holds one value whatever its type, so four writes of three types leave a single entry.
  ASSERT_EQ(all().size(), 1u);
  EXPECT_EQ(all()[0].value, Value(std::int32_t{-3}));
}

TEST(StoredSettings, DeleteRemovesOnlyThatKey) {
  SettingsFolder folder;
  open_settings(folder.path());
  set_string("isInfopreview", "");
  set_int("RateUsDialog", 1);
  EXPECT_TRUE(has_key("isInfopreview"));  // presence alone counts, even for an empty text
  delete_key("isInfopreview");
  EXPECT_FALSE(has_key("isInfopreview"));
  EXPECT_EQ(get_string("isInfopreview", "x"), "x");
  EXPECT_TRUE(has_key("RateUsDialog"));
  delete_key("never-written");  // not an error
  EXPECT_EQ(all().size(), 1u);
}

TEST(StoredSettings, ValuesSurviveClosingAndReopeningExactly) {
  SettingsFolder folder;
  // The quotes and SQL text would break a statement built by joining strings. Reading the value
  // back under this exact key shows that it is handled as plain data.
  const std::string hostile_key = "a'b\"; DROP TABLE settings; --";
  // The s suffix keeps all 12 characters, including the zero byte. A plain literal turned into a
  // string would stop after the 6 of "before".
  const std::string with_nul = "before\0after"s;
  open_settings(folder.path());
  set_int("min", std::numeric_limits<std::int32_t>::min());
  set_int("max", std::numeric_limits<std::int32_t>::max());
  // 0.1 has no exact binary form, and the check after reopening uses plain equality, so rounding
  // to a short decimal on the way would be able to show.
  set_float("tenth", 0.1f);
  // The smallest positive float, which would become zero if subnormal values were flushed.
  set_float("tiny", std::numeric_limits<float>::denorm_min());
  set_float("negative", -1234.5f);
  set_string("empty", "");
  set_string("unicode", "नमस्ते 你好 🎉");
  set_string("nul", with_nul);
  set_string(hostile_key, "kept");
  set_int("Width", 720);
  set_int("Width", 1080);
  close_settings();

  open_settings(folder.path());
  EXPECT_EQ(settings_file(), folder.path() / kSettingsFileName);
  EXPECT_EQ(get_int("min"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(get_int("max"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(get_float("tenth"), 0.1f);
  EXPECT_EQ(get_float("tiny"), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(get_float("negative"), -1234.5f);
  EXPECT_TRUE(has_key("empty"));
  EXPECT_EQ(get_string("empty", "x"), "");
  EXPECT_EQ(get_string("unicode"), "नमस्ते 你好 🎉");
  EXPECT_EQ(get_string("nul"), with_nul);
  EXPECT_EQ(get_string(hostile_key), "kept");
  EXPECT_EQ(get_int("Width"), 1080);
  // Eleven writes made ten keys, because Width was written twice.
  EXPECT_EQ(all().size(), 10u);
  close_settings();

  const auto file = folder.path() / kSettingsFileName;
  // Write-ahead logging is recorded in the database file itself, so a separate connection can see
  // it after the store is closed.
  EXPECT_EQ(query_file(file, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_file(file, "PRAGMA integrity_check"), "ok");
}

// The crash guarantee needs both on the store's own connection: synchronous is not kept in the file,
// so it can only be read back where it was set.
TEST(StoredSettings, TheFileStoreSyncsEveryCommitOfItsWriteAheadLog) {
  SettingsFolder folder;
  open_settings(folder.path());
  SettingsDurability opened = settings_durability();
  EXPECT_EQ(opened.journal_mode, "wal");
  EXPECT_EQ(opened.synchronous, 2);  // FULL
  set_int("Width", 720);
  opened = settings_durability();
  EXPECT_EQ(opened.journal_mode, "wal");
  EXPECT_EQ(opened.synchronous, 2);
  close_settings();
  // After closing, the current store is the in-memory one, and SQLite reports its journal mode as
  // "memory".
  EXPECT_EQ(settings_durability().journal_mode, "memory");
}

TEST(StoredSettings, BeforeOpeningAndAfterClosingAnEmptyInMemoryStoreIsUsed) {
  SettingsFolder folder;
  EXPECT_TRUE(settings_file().empty());
  set_int("scratch", 3);
  EXPECT_EQ(get_int("scratch"), 3);
  // SettingsFolder only works out a path, so a folder here would mean that the in-memory store had
  // touched the disk.
  EXPECT_FALSE(std::filesystem::exists(folder.path()));

  open_settings(folder.path());  // the in-memory values do not move into the file
  EXPECT_FALSE(has_key("scratch"));
  set_int("durable", 1);
  close_settings();

  // Closing brings in an empty in-memory store, so neither the value left in the file nor the
  // earlier scratch value can be seen.
  EXPECT_TRUE(settings_file().empty());
  EXPECT_FALSE(has_key("durable"));
  EXPECT_FALSE(has_key("scratch"));
}

TEST(StoredSettings, NotANumberIsRefusedAndNothingIsWritten) {
  SettingsFolder folder;
  open_settings(folder.path());
  set_float("f", 1.0f);
  // SQLite turns NaN into NULL, which could not be read back as a float. The refusal leaves the
  // earlier 1.0 in place, and infinity is accepted below.
  EXPECT_THROW(set_float("f", std::nanf("")), SettingsError);
  EXPECT_EQ(get_float("f"), 1.0f);
  set_float("inf", std::numeric_limits<float>::infinity());
  EXPECT_EQ(get_float("inf"), std::numeric_limits<float>::infinity());
}

// One way to make a data folder unusable. The prepare member is a plain function pointer, so the
// lambdas in the table cannot capture anything.
struct UnusableFolder {
  const char* name;
  // Prepares the folder below the test's own and returns the data folder to open.
  std::filesystem::path (*prepare)(const std::filesystem::path& base);
  const char* reason;  // part of the expected message
};

// The parent folders are made first, because SettingsFolder does not create its path and a file
// stream does not create folders.
void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(StoredSettings, AFolderThatCannotHoldTheStoreIsAnErrorWithPathAndReason) {
  const UnusableFolder cases[] = {
      {"parent is a file",
       [](const std::filesystem::path& base) {
         write_file(base / "file", "x");
         return base / "file" / "data";
       },
       "Not a directory"},
      {"data folder is a file",
       [](const std::filesystem::path& base) {
         write_file(base / "data", "x");
         return base / "data";
       },
       "Not a directory"},
      {"store file is a folder",
       [](const std::filesystem::path& base) {
         std::filesystem::create_directories(base / "data" / kSettingsFileName);
         return base / "data";
       },
       "unable to open database file"},
      {"store file is not a database",
       [](const std::filesystem::path& base) {
         // The file needs content that lacks the SQLite header, since SQLite would take an empty
         // file as a new database.
         write_file(base / "data" / kSettingsFileName, std::string(4096, 'g'));
         return base / "data";
       },
       "file is not a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFolder folder;
    const auto data_dir = c.prepare(folder.path());
    const auto store_file = data_dir / kSettingsFileName;
    // Just the last case has a regular file at this path, so the byte comparison below applies to
    // that one alone.
    const std::string before = std::filesystem::is_regular_file(store_file) ? read_bytes(store_file) : "";
    try {
      open_settings(data_dir);
      ADD_FAILURE() << "opened";
    } catch (const SettingsError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(data_dir.string()), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    // The fixture closed the store beforehand, so after the failed open the in-memory store must
    // still be current.
    EXPECT_TRUE(settings_file().empty());
    if (!before.empty()) {
      EXPECT_EQ(read_bytes(store_file), before) << "a foreign file was changed";
    }
  }
}

TEST(StoredSettings, AnEmptyFolderNameIsAnError) {
  SettingsFolder folder;
  EXPECT_THROW(open_settings(""), SettingsError);
  EXPECT_TRUE(settings_file().empty());
}

TEST(StoredSettings, AReadOnlyStoreFileIsAnError) {
  // The lock step takes away write access to an existing store and the unlock step gives it back.
  // The flag tells whether the obstacle also holds for root.
  struct Case {
    const char* name;
    bool binds_the_superuser;
    std::function<void(const std::filesystem::path& store_file)> lock, unlock;
    const char* reason;
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      // The shared-memory file of the journal cannot be made: the store opens, but only for reading.
      {"journal memory file blocked", true, [](const fs::path& f) { fs::create_directory(f.string() + "-shm"); },
       [](const fs::path& f) { fs::remove(f.string() + "-shm"); }, "readonly database"},
      {"no write permission", false, [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read); },
       [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write); }, "read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.binds_the_superuser && ::geteuid() == 0) continue;  // file permissions do not bind the superuser
    SettingsFolder folder;
    open_settings(folder.path());
    set_int("k", 1);
    // When the last connection closes, SQLite removes its "-shm" file, which frees that name for
    // the folder the first case puts there.
    close_settings();
    const auto file = folder.path() / kSettingsFileName;
    c.lock(file);
    try {
      open_settings(folder.path());
      ADD_FAILURE() << "opened";
    } catch (const SettingsError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file.string()), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    EXPECT_TRUE(settings_file().empty());
    // Access must be back before the store can be reopened to show that the value is still there.
    c.unlock(file);
    open_settings(folder.path());
    EXPECT_EQ(get_int("k"), 1);  // nothing lost
  }
}

TEST(StoredSettings, AFailedOpenKeepsTheStoreThatWasOpen) {
  SettingsFolder good;
  // Both folders have to exist before the open, because the SettingsFolder constructor closes the
  // current store.
  SettingsFolder bad;
  open_settings(good.path());
  set_string("Name1", "Asha");
  write_file(bad.path() / "file", "x");
  // The path is a regular file, so it cannot serve as a data folder.
  EXPECT_THROW(open_settings(bad.path() / "file"), SettingsError);
  EXPECT_EQ(settings_file(), good.path() / kSettingsFileName);
  EXPECT_EQ(get_string("Name1"), "Asha");
}

// Runs `work` in a child process; its exit status, and what it wrote to the pipe.
std::pair<int, std::string> in_child(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, "no pipe"};
  const pid_t pid = ::fork();
  // The child leaves through _exit, so it neither goes on with the tests nor runs destructors,
  // among them the one that would delete the parent's folder.
  if (pid == 0) {
    ::close(fds[0]);
    std::string out = work();
    // Any text at all makes the exit status 1, even a report of success, so the text is what tells
    // outcomes apart. The odd cast silences the warning about an unused result.
    if (!out.empty()) (void)!::write(fds[1], out.data(), out.size());
    ::_exit(out.empty() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string text;
  char buf[512];
  // Reads until the child's end of the pipe closes, which works because the parent has closed its
  // own write end. Reading comes before waiting, since a child blocked on a full pipe would not
  // exit.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that did not exit by itself, for example one ended by a signal, is given as 128.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, text};
}

TEST(StoredSettings, ManyProcessesCreatingOneNewStoreAtOnceAllOpenIt) {
  for (int round = 0; round < 25; ++round) {
    // Each round needs a new path, because the race to create the store exists just while there is
    // no file.
    SettingsFolder folder;
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
      // The fixture has closed the store, so the children inherit no file connection. SQLite
      // connections must not be carried across a fork.
      const pid_t pid = ::fork();
      if (pid == 0) {
        try {
          open_settings(folder.path());
          set_int("opened", 1);
          ::_exit(0);
        } catch (const std::exception& e) {
          // A test failure recorded in the child would be lost with it, so the reason goes to
          // stderr and the exit status tells the parent.
          std::fprintf(stderr, "%s\n", e.what());
          ::_exit(1);
        }
      }
      children.push_back(pid);
    }
    int failed = 0;
    // Waits for all eight before the assertion, so none is still using the folder when it is
    // removed.
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      // Adds 1 for a child that ended by a signal or with a status other than 0.
      failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(failed, 0) << "round " << round;
  }
}

TEST(StoredSettings, AFolderThatCannotBeWrittenSaysSo) {
  SettingsFolder folder;
  // The folder is made beforehand, so it exists and can be entered and the refusal concerns
  // writing alone.
  std::filesystem::create_directories(folder.path());
  ::chmod(folder.path().c_str(), 0555);
  // Root gives up its rights in a child because the change cannot be undone in the test process.
  // The group goes first, since after setuid the process may no longer change it.
  auto [status, text] = in_child([&]() -> std::string {
    // Permissions bind only those who are not root.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "cannot leave root";
    try {
      open_settings(folder.path());
    } catch (const SettingsError& e) {
      return e.what();
    }
    return "opened";
  });
  ::chmod(folder.path().c_str(), 0755);
  // Write permission is restored by now, so the folder can be removed even if an assertion fails.
  ASSERT_NE(text, "cannot leave root");
  EXPECT_EQ(text, "stored settings: cannot write in the data folder " + folder.path().string() + ": Permission denied");
}

}  // namespace
}  // namespace kestrava::settings
