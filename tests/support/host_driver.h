#pragma once
// Drives `kestrava host` as a host would: spawns the binary, writes command lines to its standard
// input and reads event and reply lines from its standard output.
//
//   HostDriver host({"--platform", "android", "--scenes", dir});
//   auto r = host.send({{"cmd", "frames"}, {"count", 3}});
//   EXPECT_TRUE(r.ok());
//   EXPECT_TRUE(r.has_log("LOG IS :-"));
//   auto calls = r.events_of("hostcall");
//   EXPECT_EQ(host.close_and_wait(), 0);
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrava::testing {

using Json = nlohmann::json;

// The reply to one command and the events written before it, in order.
struct HostReply {
  Json reply;
  std::vector<Json> events;

  bool ok() const { return reply.value("ok", false); }
  std::string error() const { return reply.value("error", std::string()); }
  // Events of one kind ("log", "hostcall", "scene", "toast", ...), in order.
  std::vector<Json> events_of(std::string_view kind) const;
  // Texts of the log events.
  std::vector<std::string> logs() const;
  bool has_log(std::string_view substring) const;
  const Json& operator[](const char* key) const { return reply.at(key); }
};

class HostDriver {
 public:
  // Starts `executable host ARGS...`. Throws std::runtime_error when it cannot be started.
  explicit HostDriver(std::vector<std::string> args, std::string executable = default_executable());
  ~HostDriver();
  HostDriver(const HostDriver&) = delete;
  HostDriver& operator=(const HostDriver&) = delete;

  // Sends a command (an "id" is added when it has none) and reads up to its reply. Throws
  // std::runtime_error when the driver ends or does not answer within the timeout.
  HostReply send(Json command);
  // A "run_until" command sent in steps of at most `step` frames: each step answers well within
  // the timeout however slow the machine (a whole export is seconds of work under load), while the
  // reply is the one the single command gives: every event in order, `frames` in all, and ok:false
  // with the same error when the condition did not hold within `max_frames`.
  HostReply run_until(Json command, int step = 30);
  // Sends one raw line and reads up to the next reply (a line with "ok").
  HostReply send_line(const std::string& line);
  // The next output line, or none within the timeout (or at end of output).
  std::optional<Json> read_line(std::chrono::milliseconds timeout);

  // Closes standard input and waits for the exit; returns the exit status (-1 when killed after
  // the timeout, 128 + signal when ended by a signal).
  int close_and_wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool running();
  // The driver's peak resident memory in KiB, once it has exited by itself.
  std::optional<long> peak_rss_kb() const { return peak_rss_kb_; }
  // What the driver wrote to standard error so far.
  std::string stderr_text() const;

  void set_timeout(std::chrono::milliseconds t) { timeout_ = t; }

  // KESTRAVA_EXE from the environment, else the path the test was built with (KESTRAVA_EXE).
  static std::string default_executable();

 private:
  HostReply read_reply(const Json* id);
  std::optional<std::string> next_line(std::chrono::milliseconds timeout);

  int pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string stderr_path_;
  std::string buffer_;
  std::int64_t next_id_ = 1;
  std::optional<int> status_;
  std::optional<long> peak_rss_kb_;
  // Long enough for a slow machine under the sanitizers running an export's frames in one command;
  // a hung driver still fails the test, only later.
  std::chrono::milliseconds timeout_{std::chrono::seconds(180)};
};

}  // namespace kestrava::testing
