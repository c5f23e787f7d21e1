#include "app/work_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/render_inputs.h"
#include "platform/recorder.h"

namespace kestrava::app {

namespace fs = std::filesystem;

namespace {
constexpr const char* kWorkPrefix = ".kestrava-render-";

// "PID-XXXXXX": true when no process PID runs. A name without one, or ours, is never judged gone.
bool maker_is_gone(const std::string& rest) {
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 9) return false;
  long pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    pid = pid * 10 + (rest[i] - '0');
  }
  if (pid <= 1 || pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
}  // namespace

WorkFolder::WorkFolder(const fs::path& beside) {
  sweep(beside);
  // The maker's process id in the name: a sweep can tell a folder whose maker died before locking it.
  std::string templ = (beside / (std::string(kWorkPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(templ.data()))
    throw RenderInputError("cannot make a work folder in " + beside.string() + ": " + std::strerror(errno));
  path_ = templ;
  // The lock appears under its name only once it is held: a sweep that finds "lock" free knows
  // its run is over, and one that finds no lock yet sees a young folder and leaves it.
  const fs::path making = path_ / "lock.new";
  lock_fd_ = ::open(making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0 || ::rename(making.c_str(), (path_ / "lock").c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    remove();
    throw RenderInputError("cannot lock the work folder " + templ + ": " + reason);
  }
  try {
    for (const char* sub : {"data", "videos", "recordings", "media"}) fs::create_directories(path_ / sub);
  } catch (const fs::filesystem_error& e) {
    remove();
    throw RenderInputError("cannot make the work folder " + templ + ": " + e.code().message());
  }
}

WorkFolder::~WorkFolder() { remove(); }

std::string WorkFolder::keep(const std::string& file, const fs::path& output) const {
  const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
  std::string name = (folder / (output.stem().string() + "-XXXXXX.mp4")).string();
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return {};
  ::close(fd);
  try {
    recorder::move_recording(file, name);  // over the empty file just made, ours alone
    return name;
  } catch (const recorder::RecorderError&) {
    ::unlink(name.c_str());
    return {};
  }
}

void WorkFolder::sweep(const fs::path& folder) {
  std::error_code ec;
  int seen = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && ++seen < 100000; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kWorkPrefix) || !it->is_directory(ec) || it->is_symlink(ec)) continue;
    const int fd = ::open((it->path() / "lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    bool stale = false;
    if (fd >= 0) {
      stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      ::close(fd);
    } else {
      // Killed between making the folder and locking it: its maker is gone, or it is older than a
      // minute (a name without a process id, or one reused since).
      auto age = fs::file_time_type::clock::now() - fs::last_write_time(it->path(), ec);
      stale = (!ec && age > std::chrono::minutes(1)) || maker_is_gone(name.substr(std::strlen(kWorkPrefix)));
    }
    if (stale) fs::remove_all(it->path(), ec);
  }
}

void WorkFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  path_.clear();
}

}  // namespace kestrava::app
