#include "engine/image/image_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/image/image_decoders.h"

namespace kestrava::image {
namespace {

enum class Format { jpeg, png, webp, unknown };

Format detect_format(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Format::jpeg;
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return Format::png;
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
    return Format::webp;
  }
  return Format::unknown;
}

LoadResult named(std::string_view name, LoadResult result) {
  if (!result) result.error = std::string(name) + ": " + result.error;
  return result;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the whole file, or says why not.
std::string read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return errno == ENOENT ? std::string("the file does not exist") : std::string("cannot open the file: ") + std::strerror(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::string("cannot read the file: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a folder, not an image file";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  if (size == 0) return "the file is empty";
  if (size > kMaxImageFileBytes) {
    return "the file is too large (" + std::to_string(size) + " bytes; images up to " +
           std::to_string(kMaxImageFileBytes / (1024 * 1024)) + " MiB are loaded)";
  }
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string("cannot read the file: ") + std::strerror(errno);
    if (n == 0) break;  // shrank while being read
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  if (bytes.empty()) return "the file is empty";
  return {};
}

}  // namespace

LoadResult load_image_bytes(std::span<const std::uint8_t> bytes, std::string_view name, int max_size) {
  if (max_size < 1) return named(name, failure("the maximum size " + std::to_string(max_size) + " is not positive"));
  if (bytes.empty()) return named(name, failure("the image data is empty"));
  try {
    switch (detect_format(bytes)) {
      case Format::jpeg: return named(name, decode_jpeg(bytes, max_size));
      case Format::png: return named(name, decode_png(bytes, max_size));
      case Format::webp: return named(name, decode_webp(bytes, max_size));
      case Format::unknown: break;
    }
  } catch (const std::bad_alloc&) {
    return named(name, failure("not enough memory to decode the image"));
  }
  return named(name, failure("not a JPEG, PNG or WebP image"));
}

LoadResult load_image_file(const std::filesystem::path& path, int max_size) {
  const std::string name = path.string();
  if (name.empty()) return failure("no image file named (the path is empty)");
  std::vector<std::uint8_t> bytes;
  if (std::string problem = read_file(path, bytes); !problem.empty()) return named(name, failure(std::move(problem)));
  return load_image_bytes(bytes, name, max_size);
}

}  // namespace kestrava::image
