// Photos from files into textures with the photo loading settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/render/render_images.h"
#include "platform/image_loader.h"

namespace kestrava {
namespace {

namespace fs = std::filesystem;

// Loads real image files through images::load_texture and checks the size, the pixel copies and
// the error text. Files go into a directory named after the process id, so test processes running
// side by side do not overwrite each other's.
fs::path temp_dir() {
  fs::path d = fs::temp_directory_path() / ("kestrava-photos-" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

TEST(PhotoTextures, ALargePhotoIsScaledUploadedAndReleased) {
  fs::path photo = temp_dir() / "big.jpg";
  // Needs ffmpeg on the path; the assert below ends the test if the picture cannot be made.
  std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=4000x3000 -frames:v 1 " + photo.string();
  ASSERT_EQ(std::system(make.c_str()), 0);
  AssetRef<Texture> t = images::load_texture(photo.string(), {});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width, 1080);
  // The proportions are kept: 1080 / 4000 = 0.27, and 3000 x 0.27 = 810.
  EXPECT_EQ(t->height, 810);
  EXPECT_FALSE(t->readable);
  EXPECT_TRUE(t->rgba.empty());            // the CPU copy is gone
  EXPECT_TRUE(render::raster_texture(*t));  // the renderer's copy is there
  EXPECT_EQ(t->name, "big");

  AssetRef<Texture> kept = images::load_texture(photo.string(), {500, true});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->width, 500);
  // Kept readable, the CPU copy holds four bytes for each of 500 x 375 pixels.
  EXPECT_EQ(kept->rgba.size(), 500u * 375u * 4u);
}

TEST(PhotoTextures, FilesThatYieldNoImageSayWhy) {
  fs::path dir = temp_dir();
  std::ofstream(dir / "empty.jpg").flush();
  std::ofstream(dir / "text.png") << "not a picture";
  for (fs::path p : {dir / "missing.jpg", dir / "empty.jpg", dir / "text.png"}) {
    try {
      images::load_texture(p.string(), {});
      // Reached only when nothing was thrown.
      ADD_FAILURE() << p << " gave a texture";
    } catch (const images::ImageError& e) {
      EXPECT_NE(std::string(e.what()).find(p.filename().string()), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kestrava
