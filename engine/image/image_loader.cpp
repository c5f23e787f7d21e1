/*
 * Turns an encoded picture, from a file or from memory, into pixels by choosing a decoder from its
 * leading bytes, so a wrong file extension does no harm. Both file entry points read the whole
 * file first and end in the in-memory one, which checks its input and dispatches. The display
 * variant reads the stored size beforehand, to decode no larger than the view needs. Failures
 * travel as text in the result, with the source's name put in front.
 */
#include "engine/image/image_loader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <new>
#include <string>
#include <vector>

#include "engine/files/regular_file.h"
#include "engine/image/image_decoders.h"

namespace kestrava::image {
namespace {

enum class Format { jpeg, png, webp, unknown };

// Each length test comes before the bytes it protects, so input too short for a signature falls
// through to unknown.
Format detect_format(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Format::jpeg;
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return Format::png;
  // RIFF is a container other formats share, so the tag at offset 8 decides; bytes 4 to 7 hold a
  // length and are not compared.
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
    return Format::webp;
  }
  return Format::unknown;
}

LoadResult named(std::string_view name, LoadResult result) {
  if (!result) result.error = std::string(name) + ": " + result.error;
  return result;
}

// Reads the whole file, or says why not.
std::string read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  using Kind = files::FileProblem::Kind;
  auto read = files::read_regular_file(path, kMaxImageFileBytes);
  if (!read) {
    switch (read.problem.kind) {
      case Kind::missing: return "the file does not exist";
      case Kind::folder: return "is a folder, not an image file";
      case Kind::too_large:
        return "the file is too large (images up to " + std::to_string(kMaxImageFileBytes / (1024 * 1024)) +
               " MiB are loaded)";
      default: return read.problem.reason;
    }
  }
  bytes = std::move(*read.value);
  // An empty return value means success, so a file of zero bytes needs a message of its own.
  if (bytes.empty()) return "the file is empty";
  return {};
}

}  // namespace

LoadResult load_image_bytes(std::span<const std::uint8_t> bytes, std::string_view name, int max_size) {
  if (max_size < 1) return named(name, failure("the maximum size " + std::to_string(max_size) + " is not positive"));
  if (bytes.empty()) return named(name, failure("the image data is empty"));
  // Only a failed allocation becomes an error result here; other exceptions pass through to the
  // caller.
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

namespace {

std::optional<ImageSize> stored_size(std::span<const std::uint8_t> bytes) {
  switch (detect_format(bytes)) {
    case Format::jpeg: return jpeg_stored_size(bytes);
    case Format::png: return png_stored_size(bytes);
    case Format::webp: return webp_stored_size(bytes);
    case Format::unknown: break;
  }
  return std::nullopt;
}

// The longer side to decode at so that the shorter one still covers display_side.
int display_max_size(ImageSize stored, int max_size, int display_side) {
  const std::int64_t longer = std::max(stored.width, stored.height), shorter = std::min(stored.width, stored.height);
  // Also keeps the division below from seeing zero: past this line, shorter is greater than
  // display_side, which is at least 1.
  if (display_side <= 0 || shorter <= display_side) return max_size;
  // Rounds up so the shorter side does not fall below display_side: 4000 x 3000 for 500 gives 667,
  // where 666 would leave 499.5. The 64-bit operands keep the product from overflowing.
  const std::int64_t needed = (longer * display_side + shorter - 1) / shorter;
  // The clamp needs max_size of at least 1, which the caller checks first. With a limit of 2048, a
  // needed 2667 becomes 2048.
  return static_cast<int>(std::clamp<std::int64_t>(needed, 1, max_size));
}

}  // namespace

DisplayLoad load_image_file_for_display(const std::filesystem::path& path, int max_size, int display_side) {
  const std::string name = path.string();
  if (name.empty()) return {failure("no image file named (the path is empty)"), {}};
  std::vector<std::uint8_t> bytes;
  if (std::string problem = read_file(path, bytes); !problem.empty()) return {named(name, failure(std::move(problem))), {}};
  const std::optional<ImageSize> stored = stored_size(bytes);
  if (!stored || max_size < 1) {
    // The decoder says what is wrong with the header.
    LoadResult plain = load_image_bytes(bytes, name, max_size);
    const ImageSize size = plain ? ImageSize{plain.image->width, plain.image->height} : ImageSize{};
    return {std::move(plain), size};
  }
  // The full size is what max_size alone would allow, even when the pixels were decoded smaller
  // for display.
  DisplayLoad out{load_image_bytes(bytes, name, display_max_size(*stored, max_size, display_side)),
                  fit_within(*stored, max_size)};
  // An EXIF turn by a quarter swaps the sides: the full size follows the decoded picture's shape.
  if (out.loaded && (out.loaded.image->width < out.loaded.image->height) != (out.full.width < out.full.height))
    std::swap(out.full.width, out.full.height);
  return out;
}

LoadResult load_image_file(const std::filesystem::path& path, int max_size) {
  const std::string name = path.string();
  if (name.empty()) return failure("no image file named (the path is empty)");
  std::vector<std::uint8_t> bytes;
  if (std::string problem = read_file(path, bytes); !problem.empty()) return named(name, failure(std::move(problem)));
  return load_image_bytes(bytes, name, max_size);
}

}  // namespace kestrava::image
