#include "app/render_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/json.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kKeptBytes = 64u << 10;
constexpr std::chrono::seconds kGrace{10};

std::string self_exe() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("kestrava") : p.string();
}

// Takes what is there on `fd` into `into`, the newest 64 KB kept; false at its end.
bool drain(int fd, std::string& into) {
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  into.append(buf, static_cast<std::size_t>(n));
  if (into.size() > kKeptBytes) into.erase(0, into.size() - kKeptBytes / 2);
  return true;
}

void take_progress(std::string& text, RenderChildResult& r) {
  for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
    Json line;
    try {
      line = parse_json(std::string_view(text).substr(0, end), 4);
    } catch (const std::exception&) {
      continue;
    }
    if (!line.is_object()) continue;
    if (line.contains("frames") && line["frames"].is_number_integer()) r.frames = line["frames"].get<std::int64_t>();
    if (line.contains("note") && line["note"].is_string() && r.warnings.size() < 100)
      r.warnings.push_back(line["note"].get<std::string>().substr(0, 4096));
  }
}

// The render's last line without its command's prefix, or how it ended.
std::string reason_of(const std::string& err, int status) {
  std::string text = err;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::string last = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  if (last.starts_with("(kestrava render --help")) {
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n'));
    last = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  }
  if (last.starts_with("kestrava render: ")) last.erase(0, std::strlen("kestrava render: "));
  if (!last.empty()) return last.substr(0, 4096);
  return WIFSIGNALED(status) ? std::string("the render ended by signal ") + strsignal(WTERMSIG(status))
                             : "the render ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

RenderChildResult run_render_child(const std::vector<std::string>& words, int threads, std::chrono::seconds limit,
                                   const std::function<void()>& tick, const std::function<bool()>& stop) {
  RenderChildResult r;
  int err[2], progress[2];
  if (::pipe2(err, O_CLOEXEC) != 0) {
    r.reason = "the render could not be started (" + std::string(std::strerror(errno)) + ")";
    return r;
  }
  if (::pipe2(progress, O_CLOEXEC) != 0) {
    r.reason = "the render could not be started (" + std::string(std::strerror(errno)) + ")";
    ::close(err[0]);
    ::close(err[1]);
    return r;
  }
  const std::string exe = self_exe();
  std::vector<std::string> args = {exe, "render"};
  args.insert(args.end(), words.begin(), words.end());
  args.insert(args.end(), {"--threads", std::to_string(threads), "--progress-fd", "3", "--quiet"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto started = Clock::now();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(130);
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err[1], 2);
    ::dup2(progress[1], 3);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(err[1]);
  ::close(progress[1]);
  if (pid < 0) {
    r.reason = "the render could not be started (" + std::string(std::strerror(errno)) + ")";
    ::close(err[0]);
    ::close(progress[0]);
    return r;
  }
  r.started = true;
  int fds_open[2] = {err[0], progress[0]};
  std::string err_text, progress_text;
  bool asked_to_stop = false, over_time = false, killed = false;
  Clock::time_point asked{};
  while (fds_open[0] >= 0 || fds_open[1] >= 0) {
    pollfd fds[2];
    nfds_t n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
      if (fds_open[i] >= 0) fds[n] = {fds_open[i], POLLIN, 0}, which[n++] = i;
    ::poll(fds, n, 500);
    for (nfds_t k = 0; k < n; ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int i = which[k];
      if (!drain(fds_open[i], i == 0 ? err_text : progress_text)) {
        ::close(fds_open[i]);
        fds_open[i] = -1;
      }
      if (i == 1) take_progress(progress_text, r);
    }
    if (tick) tick();
    const bool stop_asked = stop && stop();
    if (!asked_to_stop && !over_time && (stop_asked || Clock::now() - started >= limit)) {
      (stop_asked ? asked_to_stop : over_time) = true;
      asked = Clock::now();
      ::kill(pid, SIGTERM);
    }
    // A render that hangs may not hear SIGTERM either.
    if ((asked_to_stop || over_time) && !killed && Clock::now() - asked >= kGrace) {
      killed = true;
      ::kill(pid, SIGKILL);
    }
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  r.peak_bytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  r.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.stopped = asked_to_stop && !r.succeeded;
  r.timed_out = over_time && !r.succeeded;
  if (!r.succeeded) r.reason = reason_of(err_text, status);
  return r;
}

}  // namespace kestrava::app
