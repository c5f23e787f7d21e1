/*
 * Encodes generated pictures and feeds the bytes to the loader, through a temporary file or
 * straight from memory with a source name. The result must be tightly packed 8-bit RGBA, so whole
 * lossless images can be compared byte for byte, while lossy ones are sampled inside flat areas
 * within a tolerance. Reduced sizes, error text, format detection and colour conversion are
 * checked the same way. Each load is asserted before its image is dereferenced.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include "engine/image/image_loader.h"
#include "tests/image/image_fixtures.h"

namespace kestrava::image {
namespace {

using namespace testing;

struct FormatCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture. They wrap the encoders
  // because default arguments are not part of a function's type: encode_jpeg has three parameters
  // and would not convert.
  Bytes (*encode)(const DecodedImage&);
  int tolerance;  // 0: lossless, every pixel exact
};

const FormatCase kFormats[] = {
    {"photo.jpg", [](const DecodedImage& i) { return encode_jpeg(i); }, 16},
    {"photo-420.jpg", [](const DecodedImage& i) { return encode_jpeg(i, 95, true); }, 16},
    {"progressive.jpg", [](const DecodedImage& i) { return encode_jpeg_as(i, TJSAMP_444, TJFLAG_PROGRESSIVE); }, 16},
    {"photo.png", [](const DecodedImage& i) { return encode_png(i); }, 0},
    {"photo-lossless.webp", [](const DecodedImage& i) { return encode_webp_lossless(i); }, 0},
    {"photo-lossy.webp", [](const DecodedImage& i) { return encode_webp_lossy(i); }, 24},
};

TEST(ImageFormats, EachFormatDecodesToUprightStraightRgba) {
  const DecodedImage source = quadrants(64, 48);
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.name);
    const LoadResult result = load_image_file(write_temp_file(f.name, f.encode(source)));
    ASSERT_TRUE(result) << result.error;
    EXPECT_TRUE(result.error.empty());
    const DecodedImage& image = *result.image;
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    ASSERT_EQ(image.rgba.size(), 64u * 48u * 4u);
    if (f.tolerance == 0) {
      EXPECT_EQ(image.rgba, source.rgba);
    } else {
      // The quadrants of a 64 x 48 picture meet at x = 32 and y = 24. These points are the
      // quadrant centres, away from the edges where lossy coding lets colours bleed.
      EXPECT_LE(difference(pixel_at(image, 16, 12), kRed), f.tolerance);
      EXPECT_LE(difference(pixel_at(image, 48, 12), kGreen), f.tolerance);
      EXPECT_LE(difference(pixel_at(image, 16, 36), kBlue), f.tolerance);
      EXPECT_LE(difference(pixel_at(image, 48, 36), kWhite), f.tolerance);
    }
  }
}

TEST(ImageFormats, GreyJpegsBecomeGreyRgba) {
  // The step at x = 16 lies on an 8-pixel JPEG block boundary, so each block is one flat grey and
  // a tolerance of 3 is enough.
  const DecodedImage grey = make_image(32, 16, [](int x, int) {
    const std::uint8_t v = x < 16 ? 40 : 200;
    return Rgba{v, v, v, 255};
  });
  const LoadResult result = load_image_bytes(encode_jpeg_as(grey, TJSAMP_GRAY, 0), "grey.jpg");
  ASSERT_TRUE(result) << result.error;
  EXPECT_LE(difference(pixel_at(*result.image, 4, 8), Rgba{40, 40, 40, 255}), 3);
  EXPECT_LE(difference(pixel_at(*result.image, 28, 8), Rgba{200, 200, 200, 255}), 3);
}

TEST(ImageFormats, InterlacedPngsDecodeAtFullAndReducedSize) {
  const DecodedImage source = quadrants(64, 48);
  const Bytes png = encode_png_interlaced(source);
  const LoadResult full = load_image_bytes(png, "interlaced.png");
  ASSERT_TRUE(full) << full.error;
  EXPECT_EQ(full.image->rgba, source.rgba);
  // The last argument asks for a smaller result: 64 x 48 at 32 becomes 32 x 24, whose last pixel
  // is (31, 23).
  const LoadResult small = load_image_bytes(png, "interlaced.png", 32);
  ASSERT_TRUE(small) << small.error;
  EXPECT_EQ(small.image->width, 32);
  EXPECT_EQ(difference(pixel_at(*small.image, 31, 23), kWhite), 0);
}

// Larger than what is ever decoded whole: rows go through the filter as they are read.
TEST(ImageFormats, PngsOfAnySizeWithinTheSourceLimitStreamDownToTheTarget) {
  const LoadResult result = load_image_bytes(png_black_white_halves(8000, 6000), "scan.png");
  ASSERT_TRUE(result) << result.error;
  ASSERT_EQ(result.image->width, 1080);
  ASSERT_EQ(result.image->height, 810);
  EXPECT_EQ(difference(pixel_at(*result.image, 10, 400), Rgba{0, 0, 0, 255}), 0);
  EXPECT_EQ(difference(pixel_at(*result.image, 1070, 400), kWhite), 0);
  // One output column covers 8000 / 1080 source columns, so column 540 starts at source column
  // 4000, exactly where white begins. Neither neighbour mixes black and white.
  EXPECT_EQ(pixel_at(*result.image, 539, 0).r, 0);  // the edge falls between output pixels 539 and 540
  EXPECT_EQ(pixel_at(*result.image, 540, 809).r, 255);
}

TEST(ImageFormats, TheFormatComesFromTheContentNotTheName) {
  const Bytes png = encode_png(quadrants(8, 8));
  const LoadResult result = load_image_file(write_temp_file("really-a-png.jpg", png));
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.image->width, 8);
}

TEST(ImageFormats, BytesInMemoryLoadLikeFilesAndNameTheSourceInErrors) {
  const Bytes jpeg = encode_jpeg(quadrants(400, 300));
  const LoadResult good = load_image_bytes(jpeg, "textures/bg.jpg", 20);
  ASSERT_TRUE(good) << good.error;
  EXPECT_EQ(good.image->width, 20);
  EXPECT_EQ(good.image->height, 15);

  // The first half keeps the start of the file, so the data is still recognised as JPEG and the
  // error can speak of truncation. The name passed in becomes the error's prefix.
  const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
  const LoadResult bad = load_image_bytes(cut, "textures/bg.jpg");
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.error, "textures/bg.jpg: the JPEG data is truncated");
}

Bytes png_from_buffer(int width, int height, png_uint_32 format, const void* pixels) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = format;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call writes. The first 0
  // keeps linear input at 16 bits, and the second means rows without padding.
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, nullptr));
  Bytes bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels, 0, nullptr));
  bytes.resize(size);
  return bytes;
}

TEST(ImageFormats, PngGreyAndSixteenBitLinearBecomeEightBitSrgbRgba) {
  const std::uint8_t grey_alpha[] = {100, 50, 255, 255};
  const LoadResult ga = load_image_bytes(png_from_buffer(2, 1, PNG_FORMAT_GA, grey_alpha), "grey-alpha.png");
  ASSERT_TRUE(ga) << ga.error;
  // Grey is copied to three channels and alpha stays separate: premultiplying 100 by 50 / 255
  // would give about 20 instead.
  EXPECT_EQ(ga.image->rgba, (std::vector<std::uint8_t>{100, 100, 100, 50, 255, 255, 255, 255}));

  // Linear light written with gamma 1.0: half intensity is 188 once in sRGB.
  const std::uint16_t linear[] = {0, 32768, 65535};
  const LoadResult lin = load_image_bytes(png_from_buffer(3, 1, PNG_FORMAT_LINEAR_Y, linear), "linear.png");
  ASSERT_TRUE(lin) << lin.error;
  ASSERT_EQ(lin.image->rgba.size(), 12u);
  EXPECT_EQ(pixel_at(*lin.image, 0, 0).r, 0);
  // Keeping just the high byte of 32768 would give 128, so this tells a real gamma conversion from
  // a plain cut to 8 bits.
  EXPECT_NEAR(pixel_at(*lin.image, 1, 0).r, 188, 3);
  EXPECT_EQ(pixel_at(*lin.image, 2, 0).g, 255);
  EXPECT_EQ(pixel_at(*lin.image, 1, 0).a, 255);
}

}  // namespace
}  // namespace kestrava::image
