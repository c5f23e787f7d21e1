/*
 * Runs a render as a child process and reports how it ended. Starting it forks and execs the
 * program with its standard error and progress on two pipes; reading collects both into bounded
 * strings as the caller finds them ready; reaping turns the wait status into a RenderEnd. The
 * order matters: reaping gives nothing while either pipe is open, so the error text is complete by
 * the time a reason is taken from it.
 */
#include "app/render_process.h"

#include <fcntl.h>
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

using Clock = std::chrono::steady_clock;

constexpr std::size_t kKeptBytes = 64u << 10;
constexpr std::size_t kMaxLineBytes = 4096;

// The newest 64 KB kept; false at the end.
bool drain(int fd, std::string& into) {
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  // An interrupted or not yet ready read counts as still open; other errors are treated like the
  // end of the stream.
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  into.append(buf, static_cast<std::size_t>(n));
  // Cutting to half the limit saves shifting the text on each read: at 65,537 bytes the oldest go
  // and 32,768 stay.
  if (into.size() > kKeptBytes) into.erase(0, into.size() - kKeptBytes / 2);
  return true;
}

void take_progress(RenderProcess& p) {
  std::string& text = p.progress_text;
  // Only whole lines are taken; an unfinished one waits for the next read. The erase is the loop's
  // step, so a line skipped with continue is dropped too.
  for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
    Json line;
    try {
      line = parse_json(std::string_view(text).substr(0, end), 4);
    } catch (const std::exception&) {
      continue;
    }
    if (!line.is_object()) continue;
    if (line.contains("frames") && line["frames"].is_number_integer()) p.frames = line["frames"].get<std::int64_t>();
    if (line.contains("total") && line["total"].is_number_integer()) p.total = line["total"].get<std::int64_t>();
    if (line.contains("note") && line["note"].is_string() && p.warnings.size() < 100)
      p.warnings.push_back(line["note"].get<std::string>().substr(0, kMaxLineBytes));
  }
}

// The render's last line without its command's prefix, or how it ended.
std::string reason_of(const std::string& err, int status) {
  std::string text = err;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::string last = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  // The hint to use --help may come last; the line before it is then the reason. "kestrava render:
  // no song" followed by the hint gives "no song".
  if (last.starts_with("(kestrava render --help")) {
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n'));
    last = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  }
  if (last.starts_with("kestrava render: ")) last.erase(0, std::strlen("kestrava render: "));
  if (!last.empty()) return last.substr(0, kMaxLineBytes);
  return WIFSIGNALED(status) ? std::string("the render ended by signal ") + strsignal(WTERMSIG(status))
                             : "the render ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::string this_executable() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("kestrava") : p.string();
}

bool start_render_process(RenderProcess& p, const std::string& exe, const std::vector<std::string>& words) {
  int err[2], progress[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return false;
  if (::pipe2(progress, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(err[0]);
    ::close(err[1]);
    errno = e;
    return false;
  }
  std::vector<std::string> args = {exe, "render"};
  args.insert(args.end(), words.begin(), words.end());
  args.insert(args.end(), {"--progress-fd", "3", "--quiet"});
  // Built before the fork, so the child need not allocate. The pointers lead into args, which must
  // not change until the exec.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before prctl took effect would send no death signal; its changed pid
    // shows that here.
    if (::getppid() != parent) ::_exit(130);
    // With the caller gone its pipes have no reader: a write must fail, not kill the render before
    // it has cleaned up.
    ::signal(SIGPIPE, SIG_IGN);
    // A signal mask survives exec, so a signal the caller blocks would otherwise stay blocked in
    // the render.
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
  // errno is saved for a failed fork before the closes can change it. Unless the parent gives up
  // its write ends, its reads never reach the end.
  const int e = errno;
  ::close(err[1]);
  ::close(progress[1]);
  if (pid < 0) {
    ::close(err[0]);
    ::close(progress[0]);
    errno = e;
    return false;
  }
  p.pid = pid;
  p.err_fd = err[0];
  p.progress_fd = progress[0];
  p.started = Clock::now();
  return true;
}

void read_render_output(RenderProcess& p, int fd) {
  const bool progress = fd == p.progress_fd;
  // Closed descriptors are stored as -1, so a negative fd must be refused before it matches one.
  if (fd < 0 || (!progress && fd != p.err_fd)) return;
  if (!drain(fd, progress ? p.progress_text : p.err_text)) {
    ::close(fd);
    (progress ? p.progress_fd : p.err_fd) = -1;
  }
  if (progress) take_progress(p);
}

std::optional<RenderEnd> reap_render_process(RenderProcess& p, bool wait) {
  if (p.pid <= 0 || p.output_open()) return std::nullopt;
  int status = 0;
  rusage usage{};
  pid_t got;
  while ((got = ::wait4(p.pid, &status, wait ? 0 : WNOHANG, &usage)) < 0 && errno == EINTR) {
  }
  // Zero means the render still runs (WNOHANG); a negative value is a failed wait.
  if (got <= 0) return std::nullopt;
  p.pid = -1;
  RenderEnd end;
  end.seconds = std::chrono::duration<double>(Clock::now() - p.started).count();
  // Linux gives ru_maxrss in kilobytes: 2048 becomes 2,097,152 bytes.
  end.peak_bytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  end.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!end.succeeded) end.reason = reason_of(p.err_text, status);
  return end;
}

}  // namespace kestrava::app
