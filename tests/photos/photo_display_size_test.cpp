// Photos held at about the size they are drawn: the texture and its sprite keep the photo's size,
// the pixels behind them are fewer and look like the full picture scaled down, and drawing larger
// reloads pixels, drawing smaller keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/image/area_downscale.h"
#include "engine/image/image_loader.h"
#include "engine/raster/color.h"
#include "engine/render/render_images.h"
#include "platform/image_loader.h"
#include "tests/image/image_fixtures.h"

namespace kestrava {
namespace {

namespace fs = std::filesystem;
using namespace image::testing;

fs::path temp_dir() {
  fs::path d = fs::temp_directory_path() / ("kestrava-photo-size-" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

// Smooth ramps with a slow wave: detail every filter keeps alike, so what differs is the path.
image::DecodedImage photo(int width, int height) {
  return make_image(width, height, [&](int x, int y) {
    const double wave = std::sin(x / 37.0) * std::cos(y / 53.0);
    return Rgba{static_cast<std::uint8_t>(x * 255 / width), static_cast<std::uint8_t>(y * 255 / height),
                static_cast<std::uint8_t>(128 + 100 * wave), 255};
  });
}

void write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int shorter_side(const raster::Texture& t) { return std::min(t.width(), t.height()); }

images::PhotoSettings at_display_size(int side) {
  images::PhotoSettings s;
  s.display_side = side;
  return s;
}

TEST(PhotoDisplaySize, TheTextureKeepsThePhotosSizeAndLooksLikeTheFullPictureScaled) {
  const fs::path dir = temp_dir();
  const image::DecodedImage landscape = photo(2400, 1800);
  struct Case {
    const char* name;
    Bytes bytes;
    int full_width, full_height;
  } cases[] = {
      {"photo.jpg", encode_jpeg(landscape, 95), 1080, 810},
      {"turned.jpg", with_exif_orientation(encode_jpeg(landscape, 95), 6, false), 810, 1080},
      {"photo.png", encode_png(landscape), 1080, 810},
      {"photo.webp", encode_webp_lossless(landscape), 1080, 810},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    write(path, c.bytes);
    AssetRef<Texture> small = images::load_texture(path.string(), at_display_size(360));
    AssetRef<Texture> whole = images::load_texture(path.string(), {});
    // The photo's own size, and its sprite's, as without the display size.
    EXPECT_EQ(small->width, c.full_width);
    EXPECT_EQ(small->height, c.full_height);
    EXPECT_EQ(small->width, whole->width);
    EXPECT_EQ(small->height, whole->height);
    const AssetRef<Sprite> sprite = Sprite::create(small);
    EXPECT_EQ(sprite->rect.width, static_cast<float>(c.full_width));
    EXPECT_EQ(sprite->rect.height, static_cast<float>(c.full_height));

    // Fewer pixels, the shorter side still covering the display size, the same shape.
    const auto held = render::raster_texture(*small);
    ASSERT_TRUE(held);
    EXPECT_GE(shorter_side(*held), 360);
    EXPECT_LT(shorter_side(*held), 400);
    EXPECT_NEAR(static_cast<double>(held->width()) / held->height(), static_cast<double>(c.full_width) / c.full_height, 0.01);

    // Against the full-size decode scaled down to the same size by the area filter.
    const image::LoadResult full = image::load_image_file(path, 1080);
    ASSERT_TRUE(full) << full.error;
    const image::DecodedImage expected = image::downscale_area(full.image->rgba.data(), full.image->width,
                                                               full.image->height, held->width(), held->height(), true);
    double total = 0;
    int worst = 0;
    for (int y = 0; y < held->height(); ++y) {
      const raster::Pixel* row = held->levels[0].row(y);
      for (int x = 0; x < held->width(); ++x) {
        const Rgba want = pixel_at(expected, x, y);
        const Rgba got{static_cast<std::uint8_t>(raster::red(row[x])), static_cast<std::uint8_t>(raster::green(row[x])),
                       static_cast<std::uint8_t>(raster::blue(row[x])), static_cast<std::uint8_t>(raster::alpha(row[x]))};
        const int d = difference(got, want);
        total += d;
        worst = std::max(worst, d);
      }
    }
    EXPECT_LE(total / (held->width() * held->height()), 1.0);
    EXPECT_LE(worst, 6);
  }
}

TEST(PhotoDisplaySize, DrawingLargerReloadsAndDrawingSmallerKeeps) {
  const fs::path path = temp_dir() / "drawn.jpg";
  write(path, encode_jpeg(photo(2400, 1800), 95));
  AssetRef<Texture> t = images::load_texture(path.string(), at_display_size(360));
  ASSERT_EQ(shorter_side(*render::raster_texture(*t)), 360);
  struct Step {
    float drawn;
    int at_least, below;
  } steps[] = {
      {300, 360, 361},   // held large enough: kept as it is
      {600, 600, 811},   // larger: loaded again, with a margin
      {700, 700, 811},   // within the margin: kept
      {100, 700, 811},   // far smaller: kept (a pulse or a pop-in would reload at every step)
      {1e9f, 810, 811},  // beyond the photo: its full size, no more
      {std::numeric_limits<float>::quiet_NaN(), 810, 811},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.drawn);
    const auto held = render::raster_texture_drawn(*t, s.drawn);
    ASSERT_TRUE(held);
    EXPECT_GE(shorter_side(*held), s.at_least);
    EXPECT_LT(shorter_side(*held), s.below);
    EXPECT_EQ(render::raster_texture(*t), held);  // what later draws use
    EXPECT_EQ(t->width, 1080);
  }
}

TEST(PhotoDisplaySize, APhotoNotDrawnForAWhileIsLetGoAndOneDrawnSmallerIsHeldSmaller) {
  const fs::path path = temp_dir() / "idle.jpg";
  write(path, encode_jpeg(photo(2400, 1800), 95));
  struct Case {
    const char* name;
    float drawn_each_frame;  // 0: not drawn
    int frames;
    bool let_go;  // no pixels held until drawn again
    int at_least, below;
  } cases[] = {
      {"not drawn, not yet long", 0, 44, false, 700, 811},
      {"not drawn", 0, 45, true, 360, 361},  // drawn again: at its first size
      {"drawn small", 100, 45, false, 360, 361},  // back to its first size, no smaller
      {"drawn a little smaller", 500, 90, false, 700, 811},  // less than half: kept, no reload each pulse
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssetRef<Texture> t = images::load_texture(path.string(), at_display_size(360));
    render::shrink_idle_pictures();  // a frame ended before this photo was first drawn
    ASSERT_GE(shorter_side(*render::raster_texture_drawn(*t, 700)), 700);
    render::shrink_idle_pictures();
    for (int f = 0; f < c.frames; ++f) {
      if (c.drawn_each_frame > 0) render::raster_texture_drawn(*t, c.drawn_each_frame);
      render::shrink_idle_pictures();
    }
    EXPECT_EQ(t->renderer_data == nullptr, c.let_go);
    const auto held = render::raster_texture(*t);
    ASSERT_TRUE(held);
    EXPECT_GE(shorter_side(*held), c.at_least);
    EXPECT_LT(shorter_side(*held), c.below);
    EXPECT_EQ(t->width, 1080);
  }
}

TEST(PhotoDisplaySize, AFileChangedSinceIsNotTakenForThePhoto) {
  const fs::path path = temp_dir() / "changed.jpg";
  write(path, encode_jpeg(photo(2400, 1800), 95));
  AssetRef<Texture> t = images::load_texture(path.string(), at_display_size(360));
  write(path, encode_jpeg(photo(1800, 2400), 95));  // another picture under the same name
  const auto held = render::raster_texture_drawn(*t, 700);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->width(), 480);
  EXPECT_EQ(held->height(), 360);
  fs::remove(path);
  EXPECT_EQ(render::raster_texture_drawn(*t, 700), held);
}

TEST(PhotoDisplaySize, PhotosFarDownAListWaitWithoutPixelsUntilDrawn) {
  const fs::path path = temp_dir() / "many.jpg";
  write(path, encode_jpeg(photo(1200, 900), 90));
  const std::vector<std::string> paths(14, path.string());
  const std::vector<images::TextureLoad> loaded = images::load_textures(paths, at_display_size(360));
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(loaded[i].texture) << loaded[i].error;
    EXPECT_EQ(loaded[i].texture->renderer_data == nullptr, i >= 12);
    const auto held = render::raster_texture(*loaded[i].texture);
    ASSERT_TRUE(held);
    EXPECT_EQ(shorter_side(*held), 360);
  }
}

TEST(PhotoDisplaySize, AListIsLoadedInOrderWithEachFailureNamed) {
  const fs::path dir = temp_dir();
  write(dir / "a.jpg", encode_jpeg(photo(1200, 900), 90));
  write(dir / "c.png", encode_png(photo(300, 600)));
  std::ofstream(dir / "b.jpg") << "not a picture";
  const std::vector<std::string> paths = {(dir / "a.jpg").string(), (dir / "b.jpg").string(),
                                          (dir / "missing.jpg").string(), (dir / "c.png").string()};
  const std::vector<images::TextureLoad> loaded = images::load_textures(paths, at_display_size(360));
  ASSERT_EQ(loaded.size(), paths.size());
  struct Want {
    int width, height;  // 0: no texture
  } want[] = {{1080, 810}, {0, 0}, {0, 0}, {300, 600}};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    if (want[i].width == 0) {
      EXPECT_FALSE(loaded[i].texture);
      EXPECT_NE(loaded[i].error.find(fs::path(paths[i]).filename().string()), std::string::npos) << loaded[i].error;
    } else {
      ASSERT_TRUE(loaded[i].texture) << loaded[i].error;
      EXPECT_EQ(loaded[i].texture->width, want[i].width);
      EXPECT_EQ(loaded[i].texture->height, want[i].height);
      EXPECT_EQ(loaded[i].texture->name, fs::path(paths[i]).stem().string());
    }
  }
}

}  // namespace
}  // namespace kestrava
