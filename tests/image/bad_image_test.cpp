// Files that must yield no image and a reason naming the file: missing, empty, truncated, damaged,
// or claiming an absurd size that would need a huge allocation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

#include "engine/image/image_loader.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/sanitizers.h"

namespace kestrava::image {
namespace {

using namespace testing;

Bytes cut(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
}

void put_be16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
  put_be16(b, at, v >> 16);
  put_be16(b, at + 2, v & 0xFFFF);
}

// The baseline frame header (SOF0) holds height then width after its length and precision.
Bytes jpeg_claiming(int width, int height) {
  Bytes jpeg = encode_jpeg(quadrants(16, 16));
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      put_be16(jpeg, i + 5, static_cast<unsigned>(height));
      put_be16(jpeg, i + 7, static_cast<unsigned>(width));
      return jpeg;
    }
  }
  ADD_FAILURE() << "no SOF0 in the test JPEG";
  return jpeg;
}

// IHDR is the first chunk: its data (width, height, ...) starts at byte 16 and its CRC at byte 29.
Bytes png_claiming(std::uint32_t width, std::uint32_t height) {
  Bytes png = encode_png(quadrants(16, 16));
  put_be32(png, 16, width);
  put_be32(png, 20, height);
  put_be32(png, 29, crc32(png.data() + 12, 17));
  return png;
}

// A lossless WebP: "VP8L" chunk at 12, signature byte at 20, then 14 bits each of width-1, height-1.
Bytes webp_claiming(std::uint32_t width, std::uint32_t height) {
  Bytes webp = encode_webp_lossless(quadrants(16, 16));
  EXPECT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8L");
  std::uint32_t bits = webp[21] | webp[22] << 8 | webp[23] << 16 | static_cast<std::uint32_t>(webp[24]) << 24;
  bits = (bits & 0xF0000000u) | ((width - 1) & 0x3FFF) | ((height - 1) & 0x3FFF) << 14;
  for (int i = 0; i < 4; ++i) webp[21 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return webp;
}

struct BadCase {
  std::string name;
  Bytes bytes;
  std::string reason;  // part of the expected message
};

std::vector<BadCase> bad_contents() {
  const DecodedImage photo = quadrants(200, 150);
  const Bytes jpeg = encode_jpeg(photo);
  const Bytes png = encode_png(photo);
  const Bytes webp = encode_webp_lossy(photo);
  Bytes png_bad_crc = png;
  png_bad_crc[png_bad_crc.size() - 20] ^= 0x5A;  // inside the last IDAT
  Bytes jpeg_zero_width = jpeg_claiming(0, 16);
  return {
      {"text.jpg", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not a JPEG, PNG or WebP image"},
      {"half.jpg", cut(jpeg, jpeg.size() / 2), "the JPEG data is truncated"},
      {"header-only.jpg", cut(jpeg, 40), "not a readable JPEG image"},
      {"signature-only.jpg", cut(jpeg, 3), "not a readable JPEG image"},
      {"zero-width.jpg", jpeg_zero_width, "JPEG"},
      {"half.png", cut(png, png.size() / 2), "the PNG data is damaged or truncated"},
      {"signature-only.png", cut(png, 8), "not a readable PNG image"},
      {"bad-crc.png", png_bad_crc, "the PNG data is damaged or truncated"},
      {"half.webp", cut(webp, webp.size() / 2), "WebP"},
      {"header-only.webp", cut(webp, 16), "not a readable WebP image"},
      {"huge-claim.jpg", jpeg_claiming(60000, 60000), "claims 60000 x 60000 pixels"},
      {"large-claim.jpg", jpeg_claiming(20000, 12000), "the JPEG data is truncated"},
      {"huge-claim.png", png_claiming(100000, 100000), "claims 100000 x 100000 pixels"},
      {"large-claim.png", png_claiming(8000, 8000), "the PNG data is damaged or truncated"},
      {"huge-claim.webp", webp_claiming(16384, 16384), "claims 16384 x 16384 pixels"},
      {"large-claim.webp", webp_claiming(10000, 10000), "WebP"},
  };
}

void expect_refused(const LoadResult& result, const std::string& name, const std::string& reason) {
  EXPECT_FALSE(result);
  EXPECT_EQ(result.error.rfind(name + ": ", 0), 0u) << result.error;
  EXPECT_NE(result.error.find(reason), std::string::npos) << result.error;
}

TEST(BadImages, DamagedTruncatedAndHostileContentYieldsNoImageAndAReason) {
  for (const auto& c : bad_contents()) {
    SCOPED_TRACE(c.name);
    const auto path = write_temp_file(c.name, c.bytes);
    expect_refused(load_image_file(path), path.string(), c.reason);
  }
}

TEST(BadImages, FilesThatCannotBeReadYieldNoImageAndAReason) {
  const auto folder = temp_folder();
  const auto empty = write_temp_file("empty.jpg", {});
  std::filesystem::create_directories(folder / "folder.jpg");
  const auto sparse = folder / "enormous.jpg";  // sparse: no disk space used
  {
    std::ofstream(sparse, std::ios::binary) << '\xFF';
  }
  std::filesystem::resize_file(sparse, kMaxImageFileBytes + 1);
  // Never read and never waited on: a FIFO (no writer would ever come) and a device behind a link.
  const auto fifo = folder / "photo-fifo.jpg";
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto zero = folder / "zero.jpg";
  std::filesystem::remove(zero);
  std::filesystem::create_symlink("/dev/zero", zero);
  const struct {
    std::filesystem::path path;
    std::string reason;
  } cases[] = {
      {folder / "missing.jpg", "the file does not exist"},
      {empty, "the file is empty"},
      {folder / "folder.jpg", "is a folder"},
      {sparse, "the file is too large"},
      {fifo, "not a regular file (a FIFO)"},
      {zero, "not a regular file (a character device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    expect_refused(load_image_file(c.path), c.path.string(), c.reason);
  }
  EXPECT_FALSE(load_image_file(""));
  EXPECT_FALSE(load_image_file("").error.empty());
}

TEST(BadImages, BadArgumentsYieldNoImageAndAReason) {
  const Bytes png = encode_png(quadrants(8, 8));
  expect_refused(load_image_bytes(png, "t.png", 0), "t.png", "maximum size 0 is not positive");
  expect_refused(load_image_bytes(png, "t.png", -5), "t.png", "not positive");
  expect_refused(load_image_bytes({}, "t.png"), "t.png", "the image data is empty");
}

// Random damage to valid files of every format (changed bytes, cut ends, EXIF segments with random
// content): each load ends with an image within the size limit or with a reason, and the sanitizer
// builds see no bad memory access.
TEST(BadImages, RandomlyDamagedFilesNeverCrash) {
  std::mt19937 random(9);
  const DecodedImage photo = quadrants(48, 40);
  const Bytes exif = with_exif_orientation(encode_jpeg(photo), 6, true);
  const Bytes originals[] = {exif, encode_jpeg_as(photo, TJSAMP_420, TJFLAG_PROGRESSIVE), encode_png(photo),
                             encode_webp_lossy(photo), encode_webp_lossless(photo)};
  int images = 0, reasons = 0;
  for (const Bytes& original : originals) {
    for (int round = 0; round < 150; ++round) {
      Bytes damaged = original;
      const int changes = 1 + static_cast<int>(random() % 8);
      for (int c = 0; c < changes; ++c) {
        // Mostly in the headers, where the parsers make their decisions.
        const std::size_t limit = random() % 2 ? std::min<std::size_t>(damaged.size(), 200) : damaged.size();
        damaged[random() % limit] = static_cast<std::uint8_t>(random());
      }
      if (random() % 3 == 0) damaged.resize(random() % damaged.size());
      const LoadResult result = load_image_bytes(damaged, "damaged", 32);
      if (result) {
        ++images;
        EXPECT_LE(std::max(result.image->width, result.image->height), 32);
        EXPECT_EQ(result.image->rgba.size(), static_cast<std::size_t>(result.image->width) * result.image->height * 4);
      } else {
        ++reasons;
        EXPECT_EQ(result.error.rfind("damaged: ", 0), 0u) << result.error;
      }
    }
  }
  EXPECT_GT(reasons, 0);
  EXPECT_GT(images, 0);  // a changed pixel byte still decodes
}

// In a child process whose address space is capped, so that an attempt at a huge buffer fails the
// test instead of passing unnoticed on a machine that overcommits.
TEST(BadImages, HostileSizeClaimsNeverAllocateMuch) {
#if defined(KESTRAVA_UNDER_ASAN)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the cap allows";
#else
  const std::vector<BadCase> cases = bad_contents();
  const Bytes good = encode_jpeg(quadrants(4000, 3000), 90, true);
  const Bytes huge_png = png_black_white_halves(8000, 6000);  // 192 MB if it were decoded whole
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (128u << 20);
    const rlimit limit{cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
    int failures = 0;
    for (const auto& c : cases) failures += load_image_bytes(c.bytes, c.name) ? 1 : 0;
    if (!load_image_bytes(good, "good.jpg")) _exit(101);  // the cap leaves room for real photos
    if (!load_image_bytes(huge_png, "huge.png")) _exit(102);  // rows stream through the filter
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the loader crashed under the memory cap (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "cases that produced an image, or 100+: set-up failed";
#endif
}

}  // namespace
}  // namespace kestrava::image
