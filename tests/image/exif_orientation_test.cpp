/*
 * Checks that the EXIF orientation of a JPEG is read correctly and that the loaded image comes out
 * turned to match. The tests encode a four-colour picture, splice an APP1 segment into the JPEG
 * bytes, and pass the result to the parser, to the loader, or to both. Loaded images are compared
 * with a shared table that gives the expected size and the colour of each quadrant.
 */
#include <gtest/gtest.h>

#include "engine/image/exif_orientation.h"
#include "engine/image/image_loader.h"
#include "tests/image/image_fixtures.h"

namespace kestrava::image {
namespace {

using namespace testing;

// The stored image is 64 x 32 with red, green, blue, white quadrants (TL, TR, BL, BR). What a
// viewer shows at each corner once the orientation is applied:
struct OrientationCase {
  int orientation;
  int width, height;
  Rgba top_left, top_right, bottom_left, bottom_right;
};

// Entry i describes orientation i + 1, and the tests below index by position: kOrientations[5] is
// orientation 6. Keep the order when editing. Orientations 5 to 8 exchange the sides, so 64 x 32
// becomes 32 x 64.
const OrientationCase kOrientations[] = {
    {1, 64, 32, kRed, kGreen, kBlue, kWhite},   // upright
    {2, 64, 32, kGreen, kRed, kWhite, kBlue},   // mirrored left-right
    {3, 64, 32, kWhite, kBlue, kGreen, kRed},   // upside down
    {4, 64, 32, kBlue, kWhite, kRed, kGreen},   // mirrored top-bottom
    {5, 32, 64, kRed, kBlue, kGreen, kWhite},   // transposed
    {6, 32, 64, kBlue, kRed, kWhite, kGreen},   // a phone held upright: turned a quarter clockwise
    {7, 32, 64, kWhite, kGreen, kBlue, kRed},   // transversed
    {8, 32, 64, kGreen, kWhite, kRed, kBlue},   // turned a quarter anticlockwise
};

// Samples the middle of each quadrant, away from the edges where JPEG compression and scaling mix
// colours. A 64 x 32 image is read at (16, 8), (48, 8), (16, 24) and (48, 24).
void expect_corners(const DecodedImage& image, const OrientationCase& c) {
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  const int w = image.width, h = image.height;
  constexpr int kTolerance = 16;
  EXPECT_LE(difference(pixel_at(image, w / 4, h / 4), c.top_left), kTolerance) << "top left";
  EXPECT_LE(difference(pixel_at(image, 3 * w / 4, h / 4), c.top_right), kTolerance) << "top right";
  EXPECT_LE(difference(pixel_at(image, w / 4, 3 * h / 4), c.bottom_left), kTolerance) << "bottom left";
  EXPECT_LE(difference(pixel_at(image, 3 * w / 4, 3 * h / 4), c.bottom_right), kTolerance) << "bottom right";
}

TEST(ExifOrientation, EveryOrientationStandsUprightInBothByteOrders) {
  const Bytes jpeg = encode_jpeg(quadrants(64, 32));
  for (const auto& c : kOrientations) {
    for (const bool big_endian : {false, true}) {
      SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (big_endian ? " MM" : " II"));
      const Bytes tagged = with_exif_orientation(jpeg, c.orientation, big_endian);
      // The parser is checked apart from the loader, so a failure shows whether reading the tag or
      // turning the pixels went wrong.
      EXPECT_EQ(jpeg_exif_orientation(tagged), c.orientation);
      const LoadResult result = load_image_bytes(tagged, "phone.jpg");
      ASSERT_TRUE(result) << result.error;
      expect_corners(*result.image, c);
    }
  }
}

TEST(ExifOrientation, OrientationIsAppliedAfterScalingSoTheLongerSideStaysAtTheMaximum) {
  const Bytes jpeg = with_exif_orientation(encode_jpeg(quadrants(640, 320)), 6, false);
  const LoadResult result = load_image_bytes(jpeg, "phone.jpg", 64);
  ASSERT_TRUE(result) << result.error;
  // 640 x 320 shrinks to 64 x 32 under the maximum of 64, and the quarter turn makes it 32 x 64,
  // the size listed for orientation 6.
  expect_corners(*result.image, kOrientations[5]);
}

TEST(ExifOrientation, MissingOrDamagedExifLeavesTheImageAsStored) {
  const Bytes jpeg = encode_jpeg(quadrants(64, 32));
  const Bytes no_tag_payload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
  // The directory offset is 0xFFFFFFF0, so a bounds check that added 16 or more to it in 32 bits
  // would wrap round to a small number.
  Bytes ifd_past_end = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0};
  // The directory announces 200 entries of 12 bytes each, but only two bytes follow the count.
  Bytes entries_past_end = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 200, 0, 0x12, 0x01};
  Bytes bad_byte_order = {'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 42, 0, 8, 0, 0, 0};
  Bytes not_exif = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0};
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"no APP1", jpeg},
      {"no orientation tag", with_app1(jpeg, no_tag_payload)},
      {"directory offset past the segment", with_app1(jpeg, ifd_past_end)},
      {"entries past the segment", with_app1(jpeg, entries_past_end)},
      {"unknown byte order", with_app1(jpeg, bad_byte_order)},
      {"XMP-like APP1", with_app1(jpeg, not_exif)},
      {"orientation 0", with_exif_orientation(jpeg, 0, false)},
      {"orientation 9", with_exif_orientation(jpeg, 9, true)},
      {"orientation 65535", with_exif_orientation(jpeg, 65535, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Orientation 1 is the fallback: a bad tag must neither turn the image nor make the load fail.
    EXPECT_EQ(jpeg_exif_orientation(c.file), 1);
    const LoadResult result = load_image_bytes(c.file, "camera.jpg");
    ASSERT_TRUE(result) << result.error;
    expect_corners(*result.image, kOrientations[0]);
  }
}

TEST(ExifOrientation, TheParserStopsAtEveryCutOfTheMarkers) {
  const Bytes tagged = with_exif_orientation(encode_jpeg(quadrants(16, 16)), 6, true);
  // The inserted segment takes 48 bytes, so 120 lengths cover cuts before, inside and after it.
  for (std::size_t n = 0; n < 120 && n < tagged.size(); ++n) {
    const Bytes cut(tagged.begin(), tagged.begin() + static_cast<std::ptrdiff_t>(n));  // exact size for ASan
    const int orientation = jpeg_exif_orientation(cut);
    EXPECT_TRUE(orientation == 1 || orientation == 6) << n;
  }
  // The whole file must give 6; otherwise a parser that answered 1 every time would pass the loop.
  EXPECT_EQ(jpeg_exif_orientation(tagged), 6);
}

}  // namespace
}  // namespace kestrava::image
