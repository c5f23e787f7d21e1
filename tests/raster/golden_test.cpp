// Golden images: each small scene is drawn and compared with its committed PNG. Set
// KESTRAVA_UPDATE_GOLDENS=1 to rewrite them (after checking the new pictures by eye).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/raster/image_compare.h"
#include "engine/raster/png_io.h"
#include "tests/raster/golden_scenes.h"

namespace kestrava::raster {
namespace {

const std::filesystem::path golden_dir = std::filesystem::path(KESTRAVA_SOURCE_DIR) / "tests/raster/golden";

class GoldenTest : public ::testing::TestWithParam<testing::GoldenScene> {};

TEST_P(GoldenTest, MatchesGolden) {
  const auto& scene = GetParam();
  const Surface actual = scene.draw();
  const auto path = golden_dir / (scene.name + ".png");
  if (std::getenv("KESTRAVA_UPDATE_GOLDENS")) {
    write_png(actual, path);
    GTEST_SKIP() << "wrote " << path;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "no golden image " << path;
  const Surface expected = read_png(path);
  // PNG stores straight alpha; the scenes are opaque, so the round trip is exact.
  const CompareResult r = compare_images(actual, expected, {3, 0.002});
  if (!r.passed) {
    const auto out = std::filesystem::path(KESTRAVA_BINARY_DIR) / ("golden-" + scene.name);
    write_png(actual, out.string() + "-actual.png");
    write_png(difference_image(actual, expected), out.string() + "-diff.png");
  }
  EXPECT_TRUE(r.passed) << scene.name << ": " << r.summary();
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenTest, ::testing::ValuesIn(testing::golden_scenes()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrava::raster
