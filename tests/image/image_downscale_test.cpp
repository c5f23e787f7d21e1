#include <gtest/gtest.h>

#include <cmath>

#include "engine/image/area_downscale.h"
#include "engine/image/exif_orientation.h"
#include "engine/image/image_loader.h"
#include "tests/image/image_fixtures.h"

namespace kestrava::image {
namespace {

using namespace testing;

TEST(ImageDownscale, LargePhotosComeOutAtTheMaximumOnTheLongerSide) {
  const struct {
    int width, height, orientation;
    int expected_width, expected_height;
  } cases[] = {
      {4000, 3000, 1, 1080, 810},  // a 12-megapixel landscape photo
      {3000, 4000, 1, 810, 1080},  // portrait
      {4000, 3000, 6, 810, 1080},  // landscape sensor, phone held upright
      {4000, 1000, 1, 1080, 270},  // a panorama
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " orientation " +
                 std::to_string(c.orientation));
    Bytes jpeg = encode_jpeg(quadrants(c.width, c.height), 90, true);
    if (c.orientation != 1) jpeg = with_exif_orientation(jpeg, c.orientation, false);
    const LoadResult result = load_image_file(write_temp_file("large.jpg", jpeg));  // default maximum
    ASSERT_TRUE(result) << result.error;
    const DecodedImage& image = *result.image;
    ASSERT_EQ(image.width, c.expected_width);
    ASSERT_EQ(image.height, c.expected_height);
    const Rgba top_left = c.orientation == 6 ? kBlue : kRed;
    EXPECT_LE(difference(pixel_at(image, image.width / 4, image.height / 4), top_left), 8);
    EXPECT_LE(difference(pixel_at(image, image.width - 2, image.height - 2), c.orientation == 6 ? kGreen : kWhite), 8);
  }
}

TEST(ImageDownscale, SmallImagesAreNeverEnlarged) {
  const LoadResult result = load_image_bytes(encode_png(quadrants(20, 10)), "small.png");
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.image->width, 20);
  EXPECT_EQ(result.image->height, 10);
}

// A one-pixel checkerboard averages to mid grey under an area filter: an s x s footprint can hold
// at most one more pixel of one colour than of the other, so no output is further than 127.5 / s²
// from the middle. Point sampling or a too-narrow filter leaves stripes and moiré (up to 127).
TEST(ImageDownscale, FineDetailAveragesInsteadOfAliasing) {
  const DecodedImage board = make_image(1000, 600, [](int x, int y) {
    const std::uint8_t v = (x + y) % 2 ? 255 : 0;
    return Rgba{v, v, v, 255};
  });
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {{"png", encode_png(board)}, {"webp", encode_webp_lossless(board)}};
  for (const auto& c : cases) {
    for (const int max_size : {500, 300, 100}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(max_size));
      const LoadResult result = load_image_bytes(c.file, "board", max_size);
      ASSERT_TRUE(result) << result.error;
      EXPECT_EQ(result.image->width, max_size);
      int worst = 0;
      for (std::size_t i = 0; i < result.image->rgba.size(); i += 4) {
        worst = std::max(worst, std::abs(result.image->rgba[i] - 128));
      }
      const double s = 1000.0 / max_size;
      EXPECT_LE(worst, 127.5 / (s * s) + 1.0);
    }
  }
}

TEST(ImageDownscale, TheAreaFilterWeighsFractionalCoverageExactly) {
  // Three source pixels into two: each output takes one and a half of them.
  const DecodedImage row = make_image(3, 1, [](int x, int) {
    const std::uint8_t v[] = {0, 100, 200};
    return Rgba{v[x], v[x], v[x], 255};
  });
  const DecodedImage out = downscale_area(row.rgba.data(), 3, 1, 2, 1, true);
  ASSERT_EQ(out.width, 2);
  EXPECT_EQ(pixel_at(out, 0, 0).r, 33);   // (0 * 1 + 100 * 0.5) / 1.5
  EXPECT_EQ(pixel_at(out, 1, 0).r, 167);  // (100 * 0.5 + 200 * 1) / 1.5
}

TEST(ImageDownscale, TurningWhileScalingEqualsScalingThenTurning) {
  const DecodedImage photo = make_image(97, 61, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 4),
                static_cast<std::uint8_t>((x * y) % 256), static_cast<std::uint8_t>(255 - x)};
  });
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    DecodedImage expected = downscale_area(photo.rgba.data(), 97, 61, 40, 25, false);
    apply_exif_orientation(expected, orientation);
    const DecodedImage turned = downscale_area(photo.rgba.data(), 97, 61, 40, 25, false, orientation);
    EXPECT_EQ(turned.width, expected.width);
    EXPECT_EQ(turned.height, expected.height);
    EXPECT_EQ(turned.rgba, expected.rgba);
  }
}

// Transparent pixels must not bleed their colour into their neighbours.
TEST(ImageDownscale, TransparentPixelsLendNoColour) {
  const DecodedImage pair = make_image(2, 1, [](int x, int) { return x == 0 ? kRed : Rgba{0, 255, 0, 0}; });
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {{"png", encode_png(pair)}, {"webp", encode_webp_lossless(pair)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadResult result = load_image_bytes(c.file, "pair", 1);
    ASSERT_TRUE(result) << result.error;
    ASSERT_EQ(result.image->width, 1);
    const Rgba p = pixel_at(*result.image, 0, 0);
    EXPECT_GE(p.r, 250);
    EXPECT_LE(p.g, 5);
    EXPECT_NEAR(p.a, 128, 2);
  }
}

}  // namespace
}  // namespace kestrava::image
