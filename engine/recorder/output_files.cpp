#include "engine/recorder/output_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

#include "platform/recorder.h"

namespace kestrava::recorder {

namespace fs = std::filesystem;

namespace {

// Guards folder_setting, which may be set and read from different threads.
std::mutex folder_mutex;
std::string folder_setting;

// The alphabet must stay within what is_temporary_recording_name accepts, or leftovers would no
// longer be recognised. The engine is shared, so each tag is drawn under the lock.
std::string random_tag() {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard lock(mutex);
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tag;
  for (int i = 0; i < 8; ++i) tag += digits[engine() % 36];
  return tag;
}

// The stamp is local time to the second; the random tag separates recordings started within the
// same second.
std::string fresh_recording_name() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  return std::string("recording_") + stamp + "_" + random_tag() + ".mp4";
}

}  // namespace

void set_recording_folder(const std::string& folder) {
  std::lock_guard lock(folder_mutex);
  folder_setting = folder;
}

// Only computes the path; reserve_output_files creates the folder when it falls back to this one.
std::string recording_folder() {
  std::lock_guard lock(folder_mutex);
  if (!folder_setting.empty()) return folder_setting;
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  return (base / "kestrava-recordings").string();
}

OutputFiles reserve_output_files(const std::string& output_path) {
  fs::path target;
  if (output_path.empty()) {
    const fs::path folder = recording_folder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw RecorderError("cannot create the recording folder '" + folder.string() + "': " + ec.message());
    target = folder / fresh_recording_name();
  } else {
    target = fs::path(output_path);
  }
  // A path such as "videos/" ends in a separator and so has no file name.
  if (!target.has_filename() || target.filename() == "." || target.filename() == "..")
    throw RecorderError("recording path '" + target.string() + "' names no file");
  fs::path folder = target.parent_path();
  // A bare "clip.mp4" has an empty parent, which stands for the current directory.
  if (folder.empty()) folder = ".";

  std::error_code ec;
  if (fs::is_directory(target, ec))
    throw RecorderError("recording path '" + target.string() + "' is a folder");

  // O_EXCL keeps two recorders from ever sharing a temporary file; mode 0666 lets the umask decide
  // the finished file's permissions, as for any file the user creates.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Sharing the target's folder keeps both names on one file system, so publishing can be a
    // plain rename.
    const fs::path temp = folder / ("." + target.filename().string() + "." + random_tag() + ".part");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX);
      // The descriptor stays open to keep the lock; release_lock ends it.
      return {target.string(), temp.string(), fd};
    }
    // Only a name collision is worth another tag; other errors would repeat.
    if (errno != EEXIST)
      throw RecorderError("cannot write a recording in folder '" + folder.string() + "': " + std::strerror(errno));
  }
  throw RecorderError("cannot write a recording in folder '" + folder.string() + "': no free temporary name");
}

namespace {

// What stands where a finished file is to go.
struct Occupant {
  enum Kind { none, replaceable, other } kind = none;
  struct stat st {};
  std::string what;  // for `other`: "a folder", "a link to a named pipe", ...
};

std::string kind_name(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// A regular file is replaced; so is a link (the link itself, never what it points at) unless it
// points at something that is not a regular file. Anything else stays.
Occupant occupant_of(const std::string& path) {
  Occupant o;
  // An error other than a missing file (a folder on the way that is a file, no permission) is left
  // to the rename, which reports it.
  if (::lstat(path.c_str(), &o.st) != 0) return o;
  if (S_ISREG(o.st.st_mode)) {
    o.kind = Occupant::replaceable;
  } else if (S_ISLNK(o.st.st_mode)) {
    struct stat pointed {};
    if (::stat(path.c_str(), &pointed) != 0 || S_ISREG(pointed.st_mode)) {
      o.kind = Occupant::replaceable;
    } else {
      o.kind = Occupant::other;
      o.what = "a link to " + kind_name(pointed.st_mode);
    }
  } else {
    o.kind = Occupant::other;
    o.what = kind_name(o.st.st_mode);
  }
  return o;
}

std::string refusal(const Occupant& o) { return "it is " + o.what + ", which is never replaced by a video"; }

// Renames `from` to `to` unless `to` holds something other than a regular file. The check is
// repeated by the rename itself: where nothing was, nothing may have appeared (RENAME_NOREPLACE);
// a file is exchanged and what came back is checked to be the one looked at, else it is put back.
// So a folder, device or pipe that takes the place of the file meanwhile is never destroyed.
// Returns 0 or an errno value; `refused` says why when `to` is not to be replaced.
int replace_regular(const std::string& from, const std::string& to, std::string& refused) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const Occupant o = occupant_of(to);
    if (o.kind == Occupant::other) {
      refused = refusal(o);
      return EEXIST;
    }
    if (o.kind == Occupant::none) {
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS) return errno;
      // A file system without the flag: the check just made has to do.
      return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
      if (errno == ENOENT) continue;  // the file went meanwhile
      if (errno != EINVAL && errno != ENOSYS) return errno;
      return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    struct stat back {};
    if (::lstat(from.c_str(), &back) == 0 && back.st_dev == o.st.st_dev && back.st_ino == o.st.st_ino &&
        (back.st_mode & S_IFMT) == (o.st.st_mode & S_IFMT)) {
      ::unlink(from.c_str());  // the older file
      return 0;
    }
    // Something else had taken the file's place: it goes back where it was.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) return errno;
  }
  return EBUSY;
}

}  // namespace

std::string publish_output(const OutputFiles& files) {
  std::string refused;
  if (const int err = replace_regular(files.temp, files.target, refused); err != 0)
    return "cannot move the finished recording to '" + files.target + "': " + (refused.empty() ? std::strerror(err) : refused);
  return {};
}

namespace {

std::string move_error(const std::string& from, const std::string& to, const std::string& reason) {
  return "cannot move recording '" + from + "' to '" + to + "': " + reason;
}

}  // namespace

void move_by_copy(const std::string& from, const std::string& to) {
  // Refused before a long copy; the final rename checks again.
  if (const Occupant o = occupant_of(to); o.kind == Occupant::other) throw RecorderError(move_error(from, to, refusal(o)));
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw RecorderError(move_error(from, to, std::strerror(errno)));
  const fs::path target(to);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string temp = (folder / ("." + target.filename().string() + "." + random_tag() + ".part")).string();
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out >= 0) ::flock(out, LOCK_EX);
  if (out < 0) {
    const std::string reason = std::strerror(errno);
    ::close(in);
    throw RecorderError(move_error(from, to, reason));
  }
  std::string failure;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = std::strerror(errno);
      break;
    }
    for (ssize_t done = 0; done < n && failure.empty();) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) failure = w < 0 ? std::strerror(errno) : "nothing written";
      else done += w;
    }
    if (!failure.empty()) break;
  }
  if (failure.empty() && ::fsync(out) != 0) failure = std::strerror(errno);
  if (::close(out) != 0 && failure.empty()) failure = std::strerror(errno);
  ::close(in);
  if (failure.empty()) {
    std::string refused;
    if (const int err = replace_regular(temp, to, refused); err != 0) failure = refused.empty() ? std::strerror(err) : refused;
  }
  if (!failure.empty()) {
    ::unlink(temp.c_str());
    throw RecorderError(move_error(from, to, failure));
  }
  ::unlink(from.c_str());
}

void move_recording(const std::string& from, const std::string& to) {
  std::string refused;
  const int err = replace_regular(from, to, refused);
  if (err == 0) return;
  if (err != EXDEV) throw RecorderError(move_error(from, to, refused.empty() ? std::strerror(err) : refused));
  move_by_copy(from, to);
}

void discard_temp(const OutputFiles& files) {
  if (!files.temp.empty()) ::unlink(files.temp.c_str());
}

void release_lock(OutputFiles& files) {
  if (files.lock_fd >= 0) ::close(files.lock_fd);
  // Makes a repeated call do nothing, rather than close a descriptor number since reused.
  files.lock_fd = -1;
}

bool is_temporary_recording_name(const std::string& name) {
  // ".<name>.<8 letters or digits>.part"
  if (name.size() < 1 + 1 + 1 + 8 + 5 || name[0] != '.' || !name.ends_with(".part")) return false;
  // For ".a.mp4.0k3x9z1q.part", 20 characters long, the tag starts at 7 and the dot before it is
  // at 6.
  const std::size_t tag = name.size() - 5 - 8;
  if (name[tag - 1] != '.') return false;
  for (std::size_t i = tag; i < tag + 8; ++i)
    if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return false;
  return true;
}

// Returns how many files were removed; an unreadable folder ends the loop through ec instead of
// throwing.
int remove_stale_recordings(const std::string& folder) {
  std::error_code ec;
  int removed = 0;
  int seen = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (++seen > 100000) break;  // a folder of that many entries is not ours to sweep
    const std::string name = it->path().filename().string();
    if (!is_temporary_recording_name(name)) continue;
    // O_NONBLOCK keeps a FIFO with a matching name from hanging the open, and O_NOFOLLOW refuses
    // symbolic links.
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A lock held means a recording still writes it; an empty file this young may be one that is
    // being created and not yet locked.
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       (st.st_size > 0 || ::time(nullptr) - st.st_mtime > 2);
    // The path may have been renamed or recreated since the open, so it is unlinked only if it
    // still names the inode that was locked.
    struct stat now {};
    if (stale && ::stat(it->path().c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev &&
        ::unlink(it->path().c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

}  // namespace kestrava::recorder
