#include "engine/recorder/output_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/recorder.h"

namespace kestrava::recorder {

namespace fs = std::filesystem;

namespace {

std::mutex folder_mutex;
std::string folder_setting;

std::string random_tag() {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard lock(mutex);
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tag;
  for (int i = 0; i < 8; ++i) tag += digits[engine() % 36];
  return tag;
}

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
  if (!target.has_filename() || target.filename() == "." || target.filename() == "..")
    throw RecorderError("recording path '" + target.string() + "' names no file");
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  std::error_code ec;
  if (fs::is_directory(target, ec))
    throw RecorderError("recording path '" + target.string() + "' is a folder");

  // O_EXCL keeps two recorders from ever sharing a temporary file; mode 0666 lets the umask decide
  // the finished file's permissions, as for any file the user creates.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path temp = folder / ("." + target.filename().string() + "." + random_tag() + ".part");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return {target.string(), temp.string()};
    }
    if (errno != EEXIST)
      throw RecorderError("cannot write a recording in folder '" + folder.string() + "': " + std::strerror(errno));
  }
  throw RecorderError("cannot write a recording in folder '" + folder.string() + "': no free temporary name");
}

std::string publish_output(const OutputFiles& files) {
  if (::rename(files.temp.c_str(), files.target.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    return "cannot move the finished recording to '" + files.target + "': " + reason;
  }
  return {};
}

void discard_temp(const OutputFiles& files) {
  if (!files.temp.empty()) ::unlink(files.temp.c_str());
}

}  // namespace kestrava::recorder
