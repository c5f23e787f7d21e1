// Each sample theme's preview two seconds after it was loaded, against its golden picture.
// KESTRAVA_UPDATE_GOLDEN=1 writes the pictures instead (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/raster/image_compare.h"
#include "engine/raster/png_io.h"
#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;

// Renders previews to PNG files and compares them with stored pictures, or overwrites the stored
// ones in update mode. Each theme runs in its own app with the fixed clock of app(), so the date
// texts do not change from day to day. Frames are counted from the load: at 30 frames to the
// second, 60 give the two-second picture. The shots stay in a temporary folder named by process
// id, so a failure can point to the actual picture.
TEST(PreviewSnapshot, EachSampleThemeAfterTwoSeconds) {
  const bool update = std::getenv("KESTRAVA_UPDATE_GOLDEN") != nullptr;
  fs::path out_dir = fs::temp_directory_path() / ("kestrava-snapshots-" + std::to_string(::getpid()));
  fs::create_directories(out_dir);
  for (const SampleTheme& theme : {kSlideshow, kCard, kText}) {
    SCOPED_TRACE(theme.folder);
    HostDriver host = app();
    reach_preview(host);
    ASSERT_TRUE(host.send(load_theme(description(theme))).ok());
    ASSERT_TRUE(host.send(frames(60)).ok());
    fs::path shot = out_dir / (std::string(theme.folder) + ".png");
    HostReply r = host.send({{"cmd", "snapshot"}, {"path", shot.string()}});
    ASSERT_TRUE(r.ok()) << r.error();
    fs::path golden = fs::path(KESTRAVA_GOLDEN_DIR) / (std::string(theme.folder) + "-2s.png");
    if (update) {
      fs::create_directories(golden.parent_path());
      fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
      continue;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden;
    raster::Surface actual = raster::read_png(shot);
    raster::Surface expected = raster::read_png(golden);
    // Text edges may move by a shade between font builds; anything more is a real change.
    raster::CompareResult c = raster::compare_images(actual, expected, {8, 0.01});
    EXPECT_TRUE(c.passed) << c.summary() << " (actual picture: " << shot << ")";
  }
}

// The card theme with the user's three photos (one turned by its EXIF orientation) and name.
TEST(PreviewSnapshot, TheCardWithTheUsersPhotosAndName) {
  // Only the variable's presence is tested, so any value, even 0, switches to writing.
  const bool update = std::getenv("KESTRAVA_UPDATE_GOLDEN") != nullptr;
  // The same folder as the sample themes' shots when both tests run in one process, so file names
  // must differ between the tests.
  fs::path out_dir = fs::temp_directory_path() / ("kestrava-snapshots-" + std::to_string(::getpid()));
  fs::create_directories(out_dir);
  const std::string photos = std::string(KESTRAVA_BINARY_DIR) + "/sample-photos/";
  HostDriver host = app();
  reach_preview(host);
  ASSERT_TRUE(host.send(load_theme(description(kCard))).ok());
  host.send(frames(15));
  auto to_prepare = [](const char* op, const std::string& arg) {
    return Json{{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", op}, {"arg", arg}};
  };
  // The name goes in before the photos, and each message rebuilds the preview. The picture can
  // show both only if the record outlives the second rebuild.
  host.send(to_prepare("EditText", R"({"Bdate":"9","Bmonth":"May","data":["Asha & Ravi"]})"));
  host.send(frames(15));
  // One argument carries all the paths, joined by question marks: three photos need two
  // separators.
  host.send(to_prepare("GetSelectedImgPath",
                       photos + "landscape.jpg?" + photos + "portrait-exif6.jpg?" + photos + "square.png"));
  // Counted from the photo message, the last one to rebuild, so the two seconds belong to the
  // preview that is pictured.
  ASSERT_TRUE(host.send(frames(60)).ok());
  fs::path shot = out_dir / "card-user.png";
  HostReply r = host.send({{"cmd", "snapshot"}, {"path", shot.string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  fs::path golden = fs::path(KESTRAVA_GOLDEN_DIR) / "card-user-photos-2s.png";
  // Update mode returns before the comparison, so such a run says nothing about whether the
  // picture changed.
  if (update) {
    fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
    return;
  }
  // A missing golden picture fails the test instead of being created, so a new picture has to be
  // written in update mode first.
  ASSERT_TRUE(fs::exists(golden)) << golden;
  raster::CompareResult c = raster::compare_images(raster::read_png(shot), raster::read_png(golden), {8, 0.01});
  EXPECT_TRUE(c.passed) << c.summary() << " (actual picture: " << shot << ")";
}

}  // namespace
}  // namespace kestrava::testing
