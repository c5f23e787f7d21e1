/*
 * Starts the preview as a child process, with its standard output on a pipe and its standard error
 * in a temporary file, and works its window through shell commands. next_line alone reads the
 * pipe; wait_for and wait_exit both draw on it and share the list of lines with a mark of how far
 * it was searched. The window calls go through window(), which looks the id up once and keeps it.
 * A child that nobody waited for is killed by the destructor.
 */
#include "tests/preview_window/preview_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/raster/png_io.h"

namespace kestrava::testing {

// `ok` stays false when the command could not be started or ended with another status than 0. The
// output is read to its end before pclose, which waits for the command; waiting first could block
// on a full pipe.
CommandResult run_command(const std::string& command) {
  CommandResult r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.ok = ::pclose(p) == 0;
  return r;
}

PreviewProcess::PreviewProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  // The process id and the object's address keep the files of several previews alive at once
  // apart.
  stderr_path_ = (std::filesystem::temp_directory_path() / ("kestrava-preview-stderr-" + std::to_string(::getpid()) + "-" +
                                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt"))
                     .string();
  std::vector<std::string> argv = {KESTRAVA_EXE, "preview"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    int err = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) ::dup2(err, 2);
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    ::close(out[0]);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // no sound card on test machines; the mixer still runs
    for (const auto& [k, v] : env) {
      if (v.empty())
        ::unsetenv(k.c_str());
      else
        ::setenv(k.c_str(), v.c_str(), 1);
    }
    // The pointers lead into the strings of `argv`, which must stay unchanged until execv. The
    // null at the end is what tells execv where the list stops.
    std::vector<char*> cargs;
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    ::execv(cargs[0], cargs.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its own copy of the write end; with it open, the pipe would not report
  // its end when the child exits.
  out_fd_ = out[0];
}

PreviewProcess::~PreviewProcess() {
  // A set status means the child has been waited for. Its number may by then belong to another
  // process, so it must not be signalled again.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  std::error_code ec;
  std::filesystem::remove(stderr_path_, ec);
}

// Hands out a buffered line first, even with no time left, and reads only when no full line is
// there. Part of a line waits in `buffer_` for the rest.
std::optional<std::string> PreviewProcess::next_line(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      lines_.push_back(line);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_fd_ < 0) return std::nullopt;
    pollfd p{out_fd_, POLLIN, 0};
    // A timeout and an interrupted wait both go round again, where the time left is worked out
    // anew.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n <= 0) {
      ::close(out_fd_);
      // At the end of the output or on a read error the pipe is given up. The next round then
      // returns none at once and does not wait out the timeout.
      out_fd_ = -1;
      continue;
    }
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

// Looks first at lines that were read but not yet searched, such as those wait_exit took in, so
// "closed" can still be found after the exit. Lines passed over once are not searched again, so
// two waits for the same text find two different lines.
std::optional<std::string> PreviewProcess::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  for (; seen_ < lines_.size(); ++seen_)
    if (lines_[seen_].find(text) != std::string::npos) return lines_[seen_++];
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto line = next_line(left);
    if (!line) return std::nullopt;
    seen_ = lines_.size();
    if (line->find(text) != std::string::npos) return line;
  }
}

std::string PreviewProcess::stderr_text() const {
  std::ifstream in(stderr_path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the exit status, or 128 plus the signal's number for a child ended by one: signal 9
// gives 137. The result is kept, so a second call answers at once.
int PreviewProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (status_) return *status_;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // The child may have left lines in the pipe; they are taken in until none comes for 50 ms.
      while (next_line(std::chrono::milliseconds(50))) {
      }
      return *status_;
    }
    next_line(std::chrono::milliseconds(20));  // keeps the pipe drained
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  status_ = -1;
  return -1;
}

std::string PreviewProcess::window() {
  if (window_.empty()) {
    // --sync waits for the window to appear, and `head` keeps the first id if several match.
    CommandResult r = run_command("xdotool search --sync --name 'kestrava preview' 2>/dev/null | head -n 1");
    window_ = r.out.substr(0, r.out.find('\n'));
    if (window_.empty()) throw std::runtime_error("no window titled \"kestrava preview\" on " + std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "?"));
  }
  return window_;
}

std::string PreviewProcess::title() {
  CommandResult r = run_command("xdotool getwindowname " + window());
  return r.out.substr(0, r.out.find('\n'));
}

// The window is given the focus first, because the key goes to whichever window has it.
void PreviewProcess::key(const std::string& name) {
  run_command("xdotool windowfocus --sync " + window() + " key " + name);
}

// The position counts from the window's top left corner, not the screen's.
void PreviewProcess::click(int x, int y) {
  run_command("xdotool windowfocus --sync " + window() + " mousemove --window " + window() + " " + std::to_string(x) +
              " " + std::to_string(y) + " click 1");
}

raster::Surface PreviewProcess::screenshot() {
  // The window's place on the screen, then exactly its pixels.
  CommandResult g = run_command("xdotool getwindowgeometry --shell " + window());
  int x = 0, y = 0, w = 0, h = 0;
  std::istringstream in(g.out);
  for (std::string line; std::getline(in, line);) {
    // The geometry comes as lines of the form NAME=number, so "WIDTH=360" sets `w` to 360. Other
    // names are passed over.
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = line.substr(0, eq);
    const int v = std::atoi(line.c_str() + eq + 1);
    if (k == "X") x = v;
    if (k == "Y") y = v;
    if (k == "WIDTH") w = v;
    if (k == "HEIGHT") h = v;
  }
  if (w <= 0 || h <= 0) throw std::runtime_error("no geometry for the window: " + g.out);
  const std::string png = (std::filesystem::temp_directory_path() /
                           ("kestrava-window-" + std::to_string(::getpid()) + ".png"))
                              .string();
  // For a window of 360x640 at (10, 20) the grabber is asked for that size at "+10,20" on the
  // display, and for a single frame.
  const std::string cmd = "ffmpeg -loglevel error -y -f x11grab -video_size " + std::to_string(w) + "x" +
                          std::to_string(h) + " -i " + std::getenv("DISPLAY") + "+" + std::to_string(x) + "," +
                          std::to_string(y) + " -frames:v 1 " + png;
  if (!run_command(cmd).ok) throw std::runtime_error("the screenshot failed: " + cmd);
  raster::Surface s = raster::read_png(png);
  std::error_code ec;
  std::filesystem::remove(png, ec);
  return s;
}

}  // namespace kestrava::testing
