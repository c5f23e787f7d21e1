#pragma once
// Opening files that come from outside (packages, songs, photos, scene lists, fonts, texts) for
// reading. Only a regular file is opened, after following links: a FIFO, a device, a socket or a
// folder is refused, never read or waited on. The check is made on the opened descriptor, so a path
// swapped between a look and the open cannot slip through. Whole reads are bounded.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::files {

// Why a file cannot be had, and the reason worded to follow the file's name ("PATH: reason").
// Callers with their own words for a kind (a missing photo, a folder given as a song) use the kind.
struct FileProblem {
  enum class Kind { none, missing, folder, not_regular, too_large, unreadable };
  Kind kind = Kind::none;
  std::string reason;
};

// The problem in a user's words, to follow the file's name: "no such file", "is a folder, not a
// file", "is not a regular file", `too_large` ("is larger than 16 MB"), "cannot be read (REASON)".
std::string problem_words(const FileProblem& problem, const std::string& too_large);

// An open descriptor of a regular file, closed with the object.
class InputFile {
 public:
  InputFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  InputFile(InputFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }  // when opened
  // A path that opens this same file again, for libraries that only take paths.
  std::string reopen_path() const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

template <class T>
struct FileResult {
  std::optional<T> value;
  FileProblem problem;
  explicit operator bool() const { return value.has_value(); }
};

// Opens `path` for reading if it is a regular file (after following links). Never blocks.
FileResult<InputFile> open_regular_file(const std::filesystem::path& path);

// The whole file, refused when it is larger than `max_bytes` (checked before reading, and while
// reading in case it grows).
FileResult<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// Scene lists, app settings records and other texts of ours: 64 MiB at most.
inline constexpr std::uint64_t max_text_file_bytes = 64ull << 20;
FileResult<std::string> read_text_file(const std::filesystem::path& path, std::uint64_t max_bytes = max_text_file_bytes);

}  // namespace kestrava::files
