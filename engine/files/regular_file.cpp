/*
 * Opens a path only when it leads to a regular file, and reads such a file whole within a byte
 * limit. The path is tested twice in the same way, once by name before the open and once through
 * the descriptor after it. Both whole-file readers go through one template that opens, reads and
 * returns either the bytes or a worded problem. Failed system calls come back as a problem kind
 * and a reason, not as exceptions, and the descriptor is closed on each way out.
 */
#include "engine/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

namespace kestrava::files {
namespace {

using Kind = FileProblem::Kind;

template <class T>
FileResult<T> failure(Kind kind, std::string reason) {
  FileResult<T> r;
  r.problem = {kind, std::move(reason)};
  return r;
}

const char* kind_of_special(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// What stat or fstat says the file is, or why it is not to be read.
std::optional<FileProblem> problem_of(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FileProblem{Kind::folder, "is a folder, not a file"};
  if (!S_ISREG(st.st_mode))
    return FileProblem{Kind::not_regular, std::string("not a regular file (") + kind_of_special(st.st_mode) + ")"};
  return std::nullopt;
}

// ENOTDIR means a middle step of the path is not a folder, as in notes.txt/a, so the file counts
// as missing too. Other errors keep the system's words, with `doing` naming the step that failed.
FileProblem from_errno(int error, const char* doing) {
  if (error == ENOENT || error == ENOTDIR) return {Kind::missing, "no such file"};
  return {Kind::unreadable, std::string("cannot ") + doing + " the file: " + std::strerror(error)};
}

std::string too_large(std::uint64_t max_bytes) {
  return "the file is larger than " + std::to_string(max_bytes) + " bytes";
}

// Reads to the end, into `out`, failing once more than `max_bytes` arrive.
template <class Bytes>
std::optional<FileProblem> read_all(const InputFile& file, std::uint64_t max_bytes, Bytes& out) {
  // Refuses a large file before memory is taken for it. The loop still counts what arrives, since
  // this size dates from the open.
  if (file.size() > max_bytes) return FileProblem{Kind::too_large, too_large(max_bytes)};
  out.resize(static_cast<std::size_t>(file.size()) + 1);  // one more, to see the end (or growth)
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) {
      if (out.size() > max_bytes) return FileProblem{Kind::too_large, too_large(max_bytes)};
      // Grows to at most one byte over the limit, which is enough to prove the file too large.
      // With a limit of 10 and a size of 4 the buffer starts at 5; once full it becomes min(11, 5
      // * 2 + 4096) = 11, and filling that is refused.
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes + 1, out.size() * 2 + 4096)));
    }
    const ssize_t n = ::read(file.fd(), out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return from_errno(errno, "read");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > max_bytes) return FileProblem{Kind::too_large, too_large(max_bytes)};
  out.resize(done);
  return std::nullopt;
}

template <class Bytes>
FileResult<Bytes> read_into(const std::filesystem::path& path, std::uint64_t max_bytes) {
  FileResult<InputFile> file = open_regular_file(path);
  if (!file) return failure<Bytes>(file.problem.kind, std::move(file.problem.reason));
  FileResult<Bytes> r;
  r.value.emplace();
  if (auto problem = read_all(*file.value, max_bytes, *r.value)) return failure<Bytes>(problem->kind, problem->reason);
  return r;
}

}  // namespace

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // Leaves -1 in the moved-from object, so its destructor does not close the descriptor taken
    // here.
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Good only while this object lives, since the path goes through its open descriptor.
std::string InputFile::reopen_path() const { return "/proc/self/fd/" + std::to_string(fd_); }

FileResult<InputFile> open_regular_file(const std::filesystem::path& path) {
  const std::string& name = path.native();
  if (name.empty()) return failure<InputFile>(Kind::missing, "no file named (the path is empty)");
  // c_str() would end at the NUL, and the system would look up a shorter path than the one given.
  if (name.find('\0') != std::string::npos) return failure<InputFile>(Kind::unreadable, "the path holds a NUL character");
  // Refused before opening, so that no device is even opened; the descriptor's own check below is
  // the one that counts.
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    FileProblem p = from_errno(errno, "open");
    return failure<InputFile>(p.kind, std::move(p.reason));
  }
  if (auto p = problem_of(st)) return failure<InputFile>(p->kind, std::move(p->reason));
  // Non-blocking, so that a FIFO put there since the look cannot hold the open.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    FileProblem p = from_errno(errno, "open");
    return failure<InputFile>(p.kind, std::move(p.reason));
  }
  // Past the open, a refusal must also close the descriptor. The problem is built before the call,
  // so errno is read before close can change it.
  auto refuse = [fd](FileProblem p) {
    ::close(fd);
    return failure<InputFile>(p.kind, std::move(p.reason));
  };
  if (::fstat(fd, &st) != 0) return refuse(from_errno(errno, "read"));
  if (auto p = problem_of(st)) return refuse(std::move(*p));
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FileResult<InputFile> r;
  // A size of 0 is no proof of an empty file: files under /proc report 0 and still have content,
  // which read_all finds by reading to the end.
  r.value.emplace(fd, static_cast<std::uint64_t>(st.st_size < 0 ? 0 : st.st_size));
  return r;
}

FileResult<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return read_into<std::vector<std::uint8_t>>(path, max_bytes);
}

FileResult<std::string> read_text_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return read_into<std::string>(path, max_bytes);
}

std::string problem_words(const FileProblem& p, const std::string& too_large) {
  switch (p.kind) {
    case FileProblem::Kind::missing: return "no such file";
    case FileProblem::Kind::folder: return "is a folder, not a file";
    case FileProblem::Kind::not_regular: return "is not a regular file";
    case FileProblem::Kind::too_large: return too_large;
    default: return "cannot be read (" + p.reason + ")";
  }
}

}  // namespace kestrava::files
