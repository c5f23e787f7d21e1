// Stored settings on SQLite. Each write is one transaction in a WAL-mode database with full sync, so
// a crash at any moment leaves every key with its old or its new value. The value column has no
// declared type, so SQLite keeps each value's own type (integer, real, text).
#include "engine/settings/settings_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/stored_settings.h"

namespace kestrava::settings {
namespace {

// Serves both as SQLite's own busy timeout and as the limit of the retry loop used while opening.
constexpr int kBusyTimeoutMs = 5000;

// Call it before the connection is closed or used again, since SQLite keeps only the latest error.
// A null handle means SQLite could not even allocate the connection.
std::string sqlite_reason(sqlite3* db) {
  std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
  const int sys = db ? sqlite3_system_errno(db) : 0;
  if (sys != 0) reason += std::string(" (") + std::strerror(sys) + ")";
  return reason;
}

// Owns one prepared statement. Finalizing twice is harmless because SQLite ignores a null
// statement; Database::close relies on this, as the destructors run after it.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { finalize(); }
  void finalize() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  sqlite3_stmt* get() const { return stmt_; }
  // Preparing overwrites the pointer without finalizing what it held, so the holder must be empty.
  // A failed prepare leaves null behind, which lets the retry loop use the same holder again.
  sqlite3_stmt** out() { return &stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Leaves a cached statement ready for its next use whatever happened during this one.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;
  ~ResetOnExit() {
    // An unfinished SELECT would keep its read transaction open, and a reset alone keeps the old
    // bindings, so both calls are needed.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3_stmt* stmt_;
};

// One connection and its four cached statements. It is opened without SQLite's own mutex, so calls
// must be serialized from outside, which store_mutex() does. Construction either finishes or
// closes everything and throws SettingsError.
class Database {
 public:
  // An empty path opens a private in-memory store.
  explicit Database(std::filesystem::path file) : file_(std::move(file)) {
    const std::string name = file_.empty() ? std::string(":memory:") : file_.string();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // A failed open can still leave a handle, which supplies the reason and which fail_open then
    // closes.
    if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) fail_open(sqlite_reason(db_));
    // SQLite may fall back to read-only access and still report success; this turns that into an
    // error now instead of at the first write.
    if (sqlite3_db_readonly(db_, "main") == 1) fail_open("the file is read-only");
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // SQLite answers with the mode it settled on, and that row is dropped here. An in-memory store
    // stays in "memory" mode; durability() reports what is in force.
    exec_or_fail_open("PRAGMA journal_mode = WAL");
    exec_or_fail_open("PRAGMA synchronous = FULL");
    exec_or_fail_open("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)");
    // Taking the write lock proves the folder accepts the journal files before anyone relies on it.
    exec_or_fail_open("BEGIN IMMEDIATE");
    exec_or_fail_open("COMMIT");
    // Preparing resolves table names, so these must follow the CREATE TABLE.
    prepare(select_, "SELECT value FROM settings WHERE key = ?1");
    prepare(upsert_, "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    prepare(delete_, "DELETE FROM settings WHERE key = ?1");
    prepare(select_all_, "SELECT key, value FROM settings ORDER BY key");
  }

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  ~Database() { close(); }

  const std::filesystem::path& file() const { return file_; }

  SettingsDurability durability() {
    SettingsDurability out;
    out.journal_mode = pragma_text("PRAGMA journal_mode");
    const std::string sync = pragma_text("PRAGMA synchronous");
    // The level arrives as text: "2", which is FULL, becomes 2. Anything but a single digit leaves
    // the field at its default.
    if (!sync.empty() && sync.size() == 1 && sync[0] >= '0' && sync[0] <= '9') out.synchronous = sync[0] - '0';
    return out;
  }

  // nullopt for a missing key; a value of no type this store writes (edited by hand) reads as missing.
  std::optional<Value> find(std::string_view key) {
    sqlite3_stmt* stmt = select_.get();
    ResetOnExit reset(stmt);
    bind_key(stmt, key);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail("read", key);
    // The value is built before `reset` is destroyed; SQLite's text pointer would not outlive the
    // reset.
    return column_value(stmt, 0);
  }

  // Tests for the row alone, so a key whose value find() cannot represent, such as the integer
  // 3000000000, still counts as present.
  bool contains(std::string_view key) {
    sqlite3_stmt* stmt = select_.get();
    ResetOnExit reset(stmt);
    bind_key(stmt, key);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail("read", key);
    return rc == SQLITE_ROW;
  }

  // The variant's type decides the stored type, so writing a string over an integer key changes
  // the type as well.
  void store(std::string_view key, const Value& value) {
    sqlite3_stmt* stmt = upsert_.get();
    ResetOnExit reset(stmt);
    bind_key(stmt, key);
    int rc = SQLITE_OK;
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      rc = sqlite3_bind_int(stmt, 2, *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
      // Widening to double is exact, so the same float comes back on reading.
      rc = sqlite3_bind_double(stmt, 2, static_cast<double>(*f));
    } else {
      const std::string& s = std::get<std::string>(value);
      rc = sqlite3_bind_text64(stmt, 2, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    // A failed bind skips the step, so no row is written with a missing value.
    if (rc != SQLITE_OK || sqlite3_step(stmt) != SQLITE_DONE) fail("write", key);
  }

  // Deleting a key that does not exist also ends in SQLITE_DONE and is no error.
  void remove(std::string_view key) {
    sqlite3_stmt* stmt = delete_.get();
    ResetOnExit reset(stmt);
    bind_key(stmt, key);
    if (sqlite3_step(stmt) != SQLITE_DONE) fail("delete", key);
  }

  std::vector<Entry> entries() {
    sqlite3_stmt* stmt = select_all_.get();
    ResetOnExit reset(stmt);
    std::vector<Entry> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // The byte count follows the text call, which may convert the value, and it keeps any zero
      // bytes inside the key.
      std::string key(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
      if (auto value = column_value(stmt, 1)) out.push_back({std::move(key), std::move(*value)});
    }
    // The loop also ends on an error; without this check a partial list would pass for the whole.
    if (rc != SQLITE_DONE) fail("list", "");
    return out;
  }

 private:
  // Statements first: a connection with live statements does not close.
  void close() {
    for (Statement* stmt : {&select_, &upsert_, &delete_, &select_all_}) stmt->finalize();
    sqlite3_close(db_);
    db_ = nullptr;
  }

  std::string where() const { return file_.empty() ? std::string("the in-memory store") : file_.string(); }

  // Closes the connection itself because a constructor that throws never gets its destructor run.
  // `reason` is already a copy, so it survives the close.
  [[noreturn]] void fail_open(const std::string& reason) {
    std::string message = "stored settings: cannot open " + where() + ": " + reason;
    close();
    throw SettingsError(message);
  }

  // While another process creates the same new store, some steps (changing the journal mode, reading
  // a schema being written) report busy without waiting in the busy handler; they get the same wait.
  template <class Step>
  void retry_while_busy_or_fail_open(Step step) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
      const int rc = step();
      if (rc == SQLITE_OK) return;
      // Extended codes carry the primary code in the low byte: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff
      // is 5, SQLITE_BUSY.
      const int primary = rc & 0xff;
      if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= give_up)
        fail_open(sqlite_reason(db_));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The first column of the first row, as text.
  std::string pragma_text(const char* sql) {
    Statement stmt;
    if (sqlite3_prepare_v2(db_, sql, -1, stmt.out(), nullptr) != SQLITE_OK) fail("read", "");
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) fail("read", "");
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    return text ? std::string(text) : std::string();
  }

  void exec_or_fail_open(const char* sql) {
    // Each text passed in is a single statement, so a retry never repeats an earlier step that had
    // succeeded.
    retry_while_busy_or_fail_open([&] { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); });
  }

  void prepare(Statement& stmt, const char* sql) {
    retry_while_busy_or_fail_open(
        [&] { return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt.out(), nullptr); });
  }

  void bind_key(sqlite3_stmt* stmt, std::string_view key) {
    // The length is passed because a string_view need not end in a zero byte, and SQLITE_TRANSIENT
    // makes SQLite take its own copy.
    if (sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
      fail("use", key);
    }
  }

  // With a key the text reads: cannot write "volume" in FILE: reason. With an empty key it reads:
  // cannot list FILE: reason. The reason is fetched before unwinding resets the statement.
  [[noreturn]] void fail(const char* action, std::string_view key) {
    std::string message = std::string("stored settings: cannot ") + action;
    if (!key.empty()) message += " \"" + std::string(key) + "\"";
    message += std::string(key.empty() ? " " : " in ") + where() + ": " + sqlite_reason(db_);
    throw SettingsError(message);
  }

  static std::optional<Value> column_value(sqlite3_stmt* stmt, int column) {
    std::optional<Value> out;
    switch (sqlite3_column_type(stmt, column)) {
      case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, column);
        // 2147483647 is returned, while 2147483648 yields nullopt instead of wrapping to a
        // negative number.
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
          out.emplace(std::in_place_type<std::int32_t>, static_cast<std::int32_t>(v));
        }
        break;
      }
      case SQLITE_FLOAT:
        out.emplace(std::in_place_type<float>, static_cast<float>(sqlite3_column_double(stmt, column)));
        break;
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        out.emplace(std::in_place_type<std::string>, text ? text : "",
                    static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
        break;
      }
      // Blobs and NULL end up here and yield nullopt.
      default:
        break;
    }
    return out;
  }

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  Statement select_, upsert_, delete_, select_all_;
};

// Guards both the slot and every use of the connection in it. It is not recursive, so code holding
// it must not call the public functions below.
std::mutex& store_mutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<Database>& current_slot() {
  static std::unique_ptr<Database> db;
  return db;
}

// Callers hold store_mutex().
Database& current() {
  auto& db = current_slot();
  // Before open_settings, or after close_settings, the first access creates an in-memory store.
  // Its values are lost when it is closed or replaced.
  if (!db) db = std::make_unique<Database>(std::filesystem::path());
  return *db;
}

void store_value(std::string_view key, Value value) {
  std::lock_guard lock(store_mutex());
  current().store(key, value);
}

}  // namespace

void open_settings(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) throw SettingsError("stored settings: no data folder was given");
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) {
    throw SettingsError("stored settings: cannot create the data folder " + data_dir.string() + ": " + ec.message());
  }
  // Refused a file it may not create, SQLite tries it read-only and reports that attempt ("No such file
  // or directory"); the folder's own reason is the one to give.
  if (::access(data_dir.c_str(), W_OK | X_OK) != 0) {
    throw SettingsError("stored settings: cannot write in the data folder " + data_dir.string() + ": " +
                        std::strerror(errno));
  }
  // Opened before the lock is taken: if this throws, the current store stays in use, and other
  // threads are not held up by the busy wait.
  auto opened = std::make_unique<Database>(data_dir / kSettingsFileName);
  std::lock_guard lock(store_mutex());
  // Destroys the previous store, closing its connection under the lock. Its values are not carried
  // over.
  current_slot() = std::move(opened);
}

void close_settings() {
  std::lock_guard lock(store_mutex());
  current_slot().reset();
}

// Reads the slot directly, since current() would create a store just to answer. An in-memory store
// gives an empty path, the same as none.
std::filesystem::path settings_file() {
  std::lock_guard lock(store_mutex());
  const auto& db = current_slot();
  return db ? db->file() : std::filesystem::path();
}

SettingsDurability settings_durability() {
  std::lock_guard lock(store_mutex());
  return current().durability();
}

// No conversion between types: a key written by set_float as 3.0 gives the fallback here. A failed
// read throws instead of giving the fallback.
std::int32_t get_int(std::string_view key, std::int32_t fallback) {
  std::lock_guard lock(store_mutex());
  const auto value = current().find(key);
  const auto* v = value ? std::get_if<std::int32_t>(&*value) : nullptr;
  return v ? *v : fallback;
}

float get_float(std::string_view key, float fallback) {
  std::lock_guard lock(store_mutex());
  const auto value = current().find(key);
  const auto* v = value ? std::get_if<float>(&*value) : nullptr;
  return v ? *v : fallback;
}

std::string get_string(std::string_view key, std::string_view fallback) {
  std::lock_guard lock(store_mutex());
  auto value = current().find(key);
  auto* v = value ? std::get_if<std::string>(&*value) : nullptr;
  // `value` is a local copy and not const, so its string can be moved out.
  return v ? std::move(*v) : std::string(fallback);
}

void set_int(std::string_view key, std::int32_t value) { store_value(key, value); }

// Infinities pass the check and are stored as reals.
void set_float(std::string_view key, float value) {
  // SQLite turns NaN into NULL, which would read back as a missing key.
  if (std::isnan(value)) {
    throw SettingsError("stored settings: cannot write \"" + std::string(key) + "\": the value is not a number");
  }
  store_value(key, value);
}

void set_string(std::string_view key, std::string_view value) { store_value(key, std::string(value)); }

bool has_key(std::string_view key) {
  std::lock_guard lock(store_mutex());
  return current().contains(key);
}

void delete_key(std::string_view key) {
  std::lock_guard lock(store_mutex());
  current().remove(key);
}

// Returns a copy made under the lock, ordered by key; later writes do not show in it.
std::vector<Entry> all() {
  std::lock_guard lock(store_mutex());
  return current().entries();
}

}  // namespace kestrava::settings
