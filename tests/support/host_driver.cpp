/*
 * Runs the host program as a child process and talks to it over two pipes, one JSON value per
 * line, while its standard error goes to a temporary file. A command is written as one line;
 * output is then gathered in a buffer, cut into lines, parsed and sorted into events and the
 * awaited reply. Reads have a deadline, and a reply that does not come turns into an exception
 * carrying the child's error text. The exit status is stored once the child is reaped, which keeps
 * it from being waited for twice.
 */
#include "tests/support/host_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kestrava::testing {

std::vector<Json> HostReply::events_of(std::string_view kind) const {
  std::vector<Json> out;
  for (const Json& e : events)
    if (e.value("event", std::string()) == kind) out.push_back(e);
  return out;
}

std::vector<std::string> HostReply::logs() const {
  std::vector<std::string> out;
  for (const Json& e : events_of("log")) out.push_back(e.value("text", std::string()));
  return out;
}

bool HostReply::has_log(std::string_view substring) const {
  for (const auto& l : logs())
    if (l.find(substring) != std::string::npos) return true;
  return false;
}

std::string HostDriver::default_executable() {
  if (const char* env = std::getenv("KESTRAVA_EXE"); env && *env) return env;
#ifdef KESTRAVA_EXE
  return KESTRAVA_EXE;
#else
  return "kestrava";
#endif
}

HostDriver::HostDriver(std::vector<std::string> args, std::string executable) {
  ::signal(SIGPIPE, SIG_IGN);  // a driver that died must fail the test, not kill it
  // The process id and the counter together keep the file names apart, both between drivers in one
  // test program and between test programs running side by side.
  static std::atomic<int> counter{0};
  stderr_path_ = (std::filesystem::temp_directory_path() /
                  ("kestrava-host-driver-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".err"))
                     .string();
  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps these ends out of programs started later. If another child inherited the write
  // end of in_pipe, closing it here would not give this child end of input. The dup2 copies made
  // in the child do not carry the flag, so they survive the exec.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  std::vector<std::string> argv_s = {executable, "host"};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only once argv_s has its final size, since growing it could move the
  // strings.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    int err = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    // Reached only when execv fails. The parent sees this as exit status 127, with the message in
    // the error file; _exit leaves the exit handlers and unflushed buffers copied from the parent
    // alone.
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
}

HostDriver::~HostDriver() {
  if (pid_ > 0 && !status_) close_and_wait(std::chrono::seconds(5));
  if (out_fd_ >= 0) ::close(out_fd_);
  std::error_code ec;
  std::filesystem::remove(stderr_path_, ec);
}

std::optional<std::string> HostDriver::next_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checked before the deadline, so a whole line already buffered is returned even with no time
    // left. At end of output the loop comes back here once more; a last piece without a newline is
    // not returned.
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (out_fd_ < 0) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_fd_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[65536];
    ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(out_fd_);
      out_fd_ = -1;
      continue;
    }
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

std::optional<Json> HostDriver::read_line(std::chrono::milliseconds timeout) {
  auto line = next_line(timeout);
  if (!line) return std::nullopt;
  try {
    return Json::parse(*line);
  } catch (const std::exception& e) {
    throw std::runtime_error("the driver wrote a line that is not JSON: " + *line);
  }
}

// The timeout applies to each line, not to the whole wait, so a driver that keeps writing events
// is not cut off. With an id only the reply carrying it ends the loop; with null the first
// non-event line with "ok" does.
HostReply HostDriver::read_reply(const Json* id) {
  HostReply r;
  for (;;) {
    auto line = read_line(timeout_);
    if (!line)
      throw std::runtime_error("no reply from the driver (it ended or timed out); stderr: " + stderr_text());
    if (line->contains("event")) {
      r.events.push_back(std::move(*line));
      continue;
    }
    if (line->contains("ok") && (!id || line->value("id", Json()) == *id)) {
      r.reply = std::move(*line);
      return r;
    }
    r.events.push_back(std::move(*line));  // a reply to something else: kept for inspection
  }
}

HostReply HostDriver::send(Json command) {
  if (!command.contains("id")) command["id"] = next_id_++;
  Json id = command["id"];
  std::string line = command.dump() + "\n";
  if (in_fd_ < 0 || ::write(in_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("cannot write to the driver; stderr: " + stderr_text());
  return read_reply(&id);
}

HostReply HostDriver::run_until(Json command, int step) {
  const Json& max = command.contains("max_frames") ? command["max_frames"] : Json();
  // Sent whole when it cannot or need not be split: another command, no integer max_frames, a step
  // below 1, or a limit that fits in one step.
  if (command.value("cmd", std::string()) != "run_until" || !max.is_number_integer() || step < 1 ||
      max.get<std::int64_t>() <= step)
    return send(std::move(command));
  const std::int64_t limit = max.get<std::int64_t>();
  // The condition as the session tests it: matched by an event written while the steps run.
  std::string kind, wanted;
  for (const char* k : {"log", "hostcall", "scene"})
    if (command.contains(k) && command[k].is_string()) kind = k, wanted = command[k].get<std::string>();
  auto holds = [&](const Json& e) {
    const std::string ev = e.value("event", std::string());
    if (kind == "log") return ev == "log" && e.value("text", std::string()).find(wanted) != std::string::npos;
    if (kind == "hostcall") return ev == "hostcall" && e.value("method", std::string()) == wanted;
    return kind == "scene" && ev == "scene" && e.value("name", std::string()) == wanted;
  };
  HostReply all;
  std::int64_t ran = 0;
  for (;;) {
    // With max_frames 100 and step 30 the parts are 30, 30, 30 and 10 frames. If the third answers
    // ok after 12, ran is 72, and that is the count reported.
    const std::int64_t frames = std::min<std::int64_t>(step, limit - ran);
    Json part = command;
    part.erase("id");
    part["max_frames"] = frames;
    HostReply r = send(std::move(part));
    bool held = r.ok();
    for (Json& e : r.events) {
      // A matching event counts even in a part whose own reply says the condition did not hold.
      held = held || holds(e);
      all.events.push_back(std::move(e));
    }
    if (r.ok()) ran += r.reply.value("frames", std::int64_t{0});
    // The error text tells a condition not yet met, which lets the next part run, from other
    // errors, which end the loop and are passed on.
    const bool unmet = !r.ok() && r.error().find("did not hold within") != std::string::npos;
    if (unmet) ran += frames;
    if (held || !unmet || ran >= limit) {
      all.reply = r.reply;
      if (held) {
        all.reply = {{"id", r.reply.value("id", Json())}, {"ok", true}, {"frames", ran}};
      } else if (unmet) {
        all.reply["error"] = "the " + kind + " condition \"" + wanted + "\" did not hold within " + std::to_string(limit) +
                             " frames";
      }
      return all;
    }
  }
}

HostReply HostDriver::send_line(const std::string& raw) {
  std::string line = raw + "\n";
  if (in_fd_ < 0 || ::write(in_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("cannot write to the driver; stderr: " + stderr_text());
  return read_reply(nullptr);
}

bool HostDriver::running() {
  if (status_) return false;
  int st = 0;
  struct rusage usage {};
  pid_t r = ::wait4(pid_, &st, WNOHANG, &usage);
  if (r == pid_) {
    peak_rss_kb_ = usage.ru_maxrss;
    // A normal exit keeps its own code; a signal gives 128 plus its number, so SIGKILL (9) becomes
    // 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return true;
}

int HostDriver::close_and_wait(std::chrono::milliseconds timeout) {
  if (in_fd_ >= 0) {
    ::close(in_fd_);
    in_fd_ = -1;
  }
  if (status_) return *status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Keep reading so a driver with lines still to write does not block on a full pipe.
    next_line(std::chrono::milliseconds(10));
    // Output is dropped unparsed, so a line that is not JSON cannot throw here, which matters
    // because the destructor calls this too.
    buffer_.clear();
    if (!running()) return *status_;
  }
  ::kill(pid_, SIGKILL);
  int st = 0;
  ::waitpid(pid_, &st, 0);
  // Storing -1 tells later calls, the destructor's included, that the child is already reaped.
  status_ = -1;
  return -1;
}

std::string HostDriver::stderr_text() const {
  std::ifstream in(stderr_path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kestrava::testing
