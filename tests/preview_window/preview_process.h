#pragma once
// Runs `kestrava preview` as a child process and reads its status lines; runs the X tools a test
// uses on the window (xdotool, FFmpeg's X11 grabber).
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/raster/surface.h"

namespace kestrava::testing {

// Why the window tests cannot run here, or empty when they can (set by window_test_main.cpp).
std::string window_tests_unavailable();

class PreviewProcess {
 public:
  // Starts `kestrava preview ARGS...` with `env` added (a value of "" removes the variable).
  explicit PreviewProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});
  ~PreviewProcess();
  PreviewProcess(const PreviewProcess&) = delete;
  PreviewProcess& operator=(const PreviewProcess&) = delete;

  // The next status line holding `text` (earlier lines are kept in lines()); none within the timeout.
  std::optional<std::string> wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  const std::vector<std::string>& lines() const { return lines_; }
  std::string stderr_text() const;
  // Waits for the exit; the status, or -1 when it had to be killed after the timeout.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The preview's window (found by its title), its title, keys, clicks and a screenshot.
  std::string window();
  std::string title();
  void key(const std::string& name);
  void click(int x, int y);
  raster::Surface screenshot();

 private:
  std::optional<std::string> next_line(std::chrono::milliseconds timeout);
  int pid_ = -1;
  int out_fd_ = -1;
  std::string buffer_;
  std::string stderr_path_;
  std::vector<std::string> lines_;
  std::size_t seen_ = 0;
  std::string window_;
  std::optional<int> status_;
};

// Runs a shell command; its standard output, and whether it ended with status 0.
struct CommandResult {
  bool ok = false;
  std::string out;
};
CommandResult run_command(const std::string& command);

}  // namespace kestrava::testing
