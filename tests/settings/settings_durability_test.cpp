// A writer process is killed at random moments; every key must then hold a value that was written
// whole, and no key may fall behind the last round the writer recorded as complete.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "engine/settings/settings_store.h"
#include "platform/stored_settings.h"
#include "tests/settings/settings_test_folder.h"

namespace kestrava::settings {
namespace {

constexpr int kKeys = 24;
constexpr int kKills = 8;

std::string text_key(int i) { return "text/" + std::to_string(i); }
std::string int_key(int i) { return "int/" + std::to_string(i); }
std::string float_key(int i) { return "float/" + std::to_string(i); }

// Long enough to span several database pages, different for every round and key.
std::string payload(int round, int key) {
  std::string s = "round=" + std::to_string(round) + ";key=" + std::to_string(key) + ";";
  const int length = 2000 + (round * 613 + key * 1013) % 9000;
  for (int j = 0; static_cast<int>(s.size()) < length; ++j) s += static_cast<char>('a' + (round + key + j) % 26);
  return s;
}

// Returns the round a text value was written in, or -1 when it is not a whole payload.
int payload_round(const std::string& value, int key) {
  if (value.rfind("round=", 0) != 0) return -1;
  const int round = std::atoi(value.c_str() + 6);
  return value == payload(round, key) ? round : -1;
}

[[noreturn]] void run_writer(const std::filesystem::path& dir, int progress_fd) {
  try {
    open_settings(dir);
    for (int round = get_int("round", -1) + 1;; ++round) {
      for (int i = 0; i < kKeys; ++i) {
        set_string(text_key(i), payload(round, i));
        set_int(int_key(i), round);
        set_float(float_key(i), static_cast<float>(round) + 0.5f);
      }
      set_int("round", round);
      const char done = 'r';
      if (::write(progress_fd, &done, 1) != 1) _exit(4);
    }
  } catch (...) {
    _exit(3);
  }
}

TEST(StoredSettingsDurability, AWriterKilledAtAnyMomentLeavesEveryKeyOldOrNew) {
  testing::SettingsFolder folder;
  std::mt19937 random(20261223);
  int last_round = -1;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    close_settings();  // the writer must not inherit an open file connection
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      run_writer(folder.path(), fds[1]);
    }
    ::close(fds[1]);
    // Wait for one finished round so every kill lands amid writes, then kill at a random moment.
    pollfd pfd{fds[0], POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 20000);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fds[0]);
    ASSERT_EQ(ready, 1) << "the writer finished no round";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << WEXITSTATUS(status);

    ASSERT_NO_THROW(open_settings(folder.path()));
    const int round = get_int("round", -1);
    EXPECT_GE(round, last_round);
    EXPECT_GE(round, 0);
    last_round = round;
    for (int i = 0; i < kKeys; ++i) {
      SCOPED_TRACE("key " + std::to_string(i));
      ASSERT_TRUE(has_key(text_key(i)));
      const int text_round = payload_round(get_string(text_key(i)), i);
      EXPECT_TRUE(text_round == round || text_round == round + 1) << "text from round " << text_round;
      const int int_round = get_int(int_key(i), -100);
      EXPECT_TRUE(int_round == round || int_round == round + 1) << "integer " << int_round;
      const float f = get_float(float_key(i), -100.0f);
      EXPECT_TRUE(f == static_cast<float>(round) + 0.5f || f == static_cast<float>(round) + 1.5f) << "float " << f;
      // Writes land in order: a key's later value never precedes its earlier sibling's.
      EXPECT_LE(int_round, text_round);
    }
  }
  close_settings();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((folder.path() / kSettingsFileName).string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace
}  // namespace kestrava::settings
