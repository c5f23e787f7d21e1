// The user's photos keep their shape in the sample themes' slots: a circle photographed in portrait
// (stored sideways with its EXIF orientation, as phones do), in landscape, small, or as a square PNG
// with transparency, is still a circle in the previewed frame; a focus point moves the crop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "engine/raster/png_io.h"
#include "tests/image/image_fixtures.h"
#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
namespace img = kestrava::image::testing;

// A photo: a disc of one colour, 0.6 of the shorter side across, centred on a grey ground (or on
// nothing, for the PNG). Colours are bright so the slideshow's dimmed backdrop copy never matches.
struct Photo {
  const char* name;
  int width, height;  // as shown, after the EXIF orientation
  img::Rgba disc;
  enum Kind { jpeg, jpeg_sideways, png_alpha } kind;
};
const Photo kPortrait{"portrait.jpg", 3000, 4000, {20, 60, 255, 255}, Photo::jpeg_sideways};
const Photo kLandscape{"landscape.jpg", 4000, 3000, {0, 230, 0, 255}, Photo::jpeg};
const Photo kSmall{"small.jpg", 400, 300, {0, 225, 230, 255}, Photo::jpeg};
const Photo kSquare{"square.png", 800, 800, {255, 120, 0, 255}, Photo::png_alpha};

bool in_disc(const Photo& p, int x, int y) {
  const float r = std::min(p.width, p.height) * 0.3f;
  const float dx = x + 0.5f - p.width * 0.5f, dy = y + 0.5f - p.height * 0.5f;
  return dx * dx + dy * dy < r * r;
}

std::string photo_path(const Photo& p) {
  static const fs::path dir = img::temp_folder();
  const fs::path file = dir / p.name;
  if (fs::exists(file)) return file.string();
  const img::Rgba ground = p.kind == Photo::png_alpha ? img::Rgba{0, 0, 0, 0} : img::Rgba{128, 128, 128, 255};
  img::Bytes bytes;
  if (p.kind == Photo::jpeg_sideways) {
    // Stored a quarter turn anticlockwise; orientation 6 turns it upright.
    const int sw = p.height, sh = p.width;
    auto stored = img::make_image(sw, sh, [&](int x, int y) { return in_disc(p, sh - 1 - y, x) ? p.disc : ground; });
    bytes = img::with_exif_orientation(img::encode_jpeg(stored, 90), 6, false);
  } else {
    auto upright = img::make_image(p.width, p.height, [&](int x, int y) { return in_disc(p, x, y) ? p.disc : ground; });
    bytes = p.kind == Photo::png_alpha ? img::encode_png(upright) : img::encode_jpeg(upright, 90);
  }
  return img::write_temp_file(p.name, bytes).string();
}

// The pixels of the snapshot near one colour: their bounding box and how many there are.
struct Blob {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  long count = 0;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
  double centre_x() const { return (x0 + x1) * 0.5; }
  double centre_y() const { return (y0 + y1) * 0.5; }
};

Blob find(const raster::Surface& shot, img::Rgba c) {
  Blob b;
  for (int y = 0; y < shot.height(); ++y) {
    const raster::Pixel* row = shot.row(y);
    for (int x = 0; x < shot.width(); ++x) {
      const raster::Pixel p = row[x];
      if (std::abs(static_cast<int>(raster::red(p)) - c.r) > 40 || std::abs(static_cast<int>(raster::green(p)) - c.g) > 40 ||
          std::abs(static_cast<int>(raster::blue(p)) - c.b) > 40)
        continue;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
      ++b.count;
    }
  }
  return b;
}

raster::Surface snapshot(HostDriver& host, const std::string& name) {
  static const fs::path dir = img::temp_folder();
  const fs::path shot = dir / name;
  HostReply r = host.send({{"cmd", "snapshot"}, {"path", shot.string()}});
  if (!r.ok()) throw std::runtime_error("snapshot failed: " + r.error());
  return raster::read_png(shot);
}

// The disc is one round blob: as wide as high within 2 %, and filled as a disc is (so the box is
// not made of stray pixels elsewhere in the frame).
void expect_round(const Blob& b, const char* photo) {
  SCOPED_TRACE(photo);
  ASSERT_GT(b.count, 2000) << "the photo's disc is not in the frame";
  EXPECT_NEAR(static_cast<double>(b.width()) / b.height(), 1.0, 0.02) << b.width() << " x " << b.height();
  EXPECT_NEAR(b.count / (std::numbers::pi / 4 * b.width() * b.height()), 1.0, 0.08) << b.count << " pixels in " << b.width() << " x " << b.height();
}

Json to_prepare(const std::string& op, const std::string& arg) {
  return {{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", op}, {"arg", arg}};
}

// The photo picker's answer: the paths joined by "?".
std::string answer(const std::vector<const Photo*>& photos) {
  std::string paths;
  for (const Photo* p : photos) paths += (paths.empty() ? "" : "?") + photo_path(*p);
  return paths;
}

// The text theme shows no photos, so the card and the slideshow hold every slot there is.
TEST(PhotoFit, DiscsStayRoundInEveryPhotoSlot) {
  struct Case {
    const SampleTheme& theme;
    int frames;  // after an answer, until its slots are in view
    std::vector<std::vector<const Photo*>> answers;  // each photo of an answer shows in one slot
  };
  const Case cases[] = {
      // Three slots, faded in one after another: three photos, then the PNG leads.
      {kCard, 80, {{&kPortrait, &kLandscape, &kSmall}, {&kSquare, &kPortrait, &kLandscape}}},
      // The first slot pops in first: one photo each time.
      {kSlideshow, 40, {{&kPortrait}, {&kLandscape}, {&kSmall}, {&kSquare}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme.folder);
    HostDriver host = app();
    reach_preview(host);
    ASSERT_TRUE(host.send(load_theme(description(c.theme))).ok());
    host.send(frames(10));
    int n = 0;
    for (const auto& photos : c.answers) {
      std::string chosen;
      for (const Photo* p : photos) chosen += std::string(p->name) + " ";
      SCOPED_TRACE(chosen);
      ASSERT_TRUE(host.send(to_prepare("GetSelectedImgPath", answer(photos))).ok());
      ASSERT_TRUE(host.send(frames(c.frames)).ok());
      const raster::Surface shot = snapshot(host, std::string(c.theme.folder) + std::to_string(n++) + ".png");
      for (const Photo* p : photos) expect_round(find(shot, p->disc), p->name);
    }
  }
}

// The slideshow's large photos: the fade image takes the photo of the last filled slot, the
// backdrop the current one (dimmed by the theme; shown plainly here so its disc can be measured).
TEST(PhotoFit, TheSlideshowsFadeAndBackdropKeepThePhotosShape) {
  const std::string stage = "Canvas/SlideshowTheme/Stage/";
  auto set = [](const std::string& object, const char* component, const char* field, Json value) {
    Json command = {{"cmd", "set"}, {"object", object}, {"field", field}, {"value", std::move(value)}};
    if (component) command["component"] = component;
    return command;
  };
  HostDriver host = app();
  reach_preview(host);
  ASSERT_TRUE(host.send(load_theme(description(kSlideshow))).ok());
  host.send(frames(10));
  // The backdrop's frame is taller than any of these photos, so only the portrait's disc fits in it
  // whole; it goes last, as the plainly shown backdrop would then lie behind the fade image.
  for (const Photo* p : {&kLandscape, &kSmall, &kSquare, &kPortrait}) {
    SCOPED_TRACE(p->name);
    ASSERT_TRUE(host.send(to_prepare("GetSelectedImgPath", answer({p}))).ok());
    host.send(frames(40));
    ASSERT_TRUE(host.send(set(stage + "Slot1", nullptr, "active", false)).ok());
    ASSERT_TRUE(host.send(set(stage + "Fade", "Image", "color", Json::array({1, 1, 1, 1}))).ok());
    host.send(frames(1));
    expect_round(find(snapshot(host, std::string("fade-") + p->name + ".png"), p->disc), "fade");
  }
  ASSERT_TRUE(host.send(set(stage + "Fade", nullptr, "active", false)).ok());
  ASSERT_TRUE(host.send(set(stage + "Backdrop", "Image", "color", Json::array({1, 1, 1, 1}))).ok());
  host.send(frames(1));
  expect_round(find(snapshot(host, "backdrop.png"), kPortrait.disc), "backdrop");
}

// The host reaches the fit through get and set like every field; moving the focus of the card's
// landscape slot to one side slides the crop that way, so the centred disc moves the other way.
TEST(PhotoFit, AFocusPointMovesTheCrop) {
  const std::string slot = "Canvas/CardTheme/Stage/Inner/Photo2";
  HostDriver host = app();
  reach_preview(host);
  ASSERT_TRUE(host.send(load_theme(description(kCard))).ok());
  host.send(frames(10));
  ASSERT_TRUE(host.send(to_prepare("GetSelectedImgPath", answer({&kPortrait, &kLandscape, &kSmall}))).ok());
  host.send(frames(80));
  EXPECT_EQ(value_of(host, get(slot, "Image", "pictureFit")), "Cover");
  EXPECT_EQ(value_of(host, get(slot, "Image", "pictureFocus")), Json::array({0.5, 0.5}));
  // Frozen, so only the focus changes between the pictures.
  ASSERT_TRUE(host.send(set_class("Time", "timeScale", 0)).ok());
  host.send(frames(1));
  const Blob centred = find(snapshot(host, "focus-centre.png"), kLandscape.disc);
  expect_round(centred, "centred");

  struct Case {
    const char* name;
    Json focus;
    double shift;  // of the disc, in slot widths to the right (the picture is 4:3, the slot square)
  };
  const Case cases[] = {
      {"left edge", Json::array({0, 0.5}), 0.5 / 0.75 - 0.5},
      {"right edge", Json::array({1, 0.5}), 0.25 / 0.75 - 0.5},
      {"up and down does nothing: the height is all shown", Json::array({0.5, 0}), 0},
  };
  const double slot_pixels = centred.width() / 0.6;  // the disc spans 0.6 of the picture's height, all shown
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostReply set = host.send({{"cmd", "set"}, {"object", slot}, {"component", "Image"}, {"field", "pictureFocus"}, {"value", c.focus}});
    ASSERT_TRUE(set.ok()) << set.error();
    EXPECT_EQ(value_of(host, get(slot, "Image", "pictureFocus")), c.focus);
    host.send(frames(1));
    const Blob moved = find(snapshot(host, std::string("focus-") + c.name + ".png"), kLandscape.disc);
    expect_round(moved, c.name);
    // The slot leans a few degrees, so the shift shows mostly across.
    EXPECT_NEAR(moved.centre_x() - centred.centre_x(), c.shift * slot_pixels, 4) << slot_pixels;
    EXPECT_NEAR(moved.centre_y(), centred.centre_y(), std::abs(c.shift * slot_pixels) * 0.2 + 2);
  }
}

}  // namespace
}  // namespace kestrava::testing
