// Writes the sample photos of tests and demos into one folder: several sizes, both orientations
// (two stored sideways with EXIF orientation 6 and 8), JPEG, PNG and WebP. Drawn from shapes, so
// each is recognisable in a snapshot by its main colours.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/image/image_fixtures.h"

namespace fs = std::filesystem;
using namespace kestrava::image::testing;

namespace {

using Picture = std::function<Rgba(int x, int y)>;

std::uint8_t mix(int a, int b, float t) { return static_cast<std::uint8_t>(a + (b - a) * t); }

// A sunset: orange sky going red, a yellow sun, a dark blue sea below the middle.
Picture sunset(int w, int h) {
  return [=](int x, int y) -> Rgba {
    float dx = x - w * 0.5f, dy = y - h * 0.42f;
    if (dx * dx + dy * dy < (h * 0.12f) * (h * 0.12f)) return {255, 230, 60, 255};
    if (y > h * 0.55f) return {20, 40, mix(90, 140, static_cast<float>(y) / h), 255};
    float t = static_cast<float>(y) / (h * 0.55f);
    return {255, mix(160, 60, t), mix(40, 30, t), 255};
  };
}

// A tree: sky blue above, a green crown, a brown trunk, green grass at the bottom. Upright.
Picture tree(int w, int h) {
  return [=](int x, int y) -> Rgba {
    if (y > h * 0.85f) return {40, 170, 60, 255};
    float cx = x - w * 0.5f, cy = y - h * 0.38f;
    if (cx * cx + cy * cy < (w * 0.3f) * (w * 0.3f)) return {30, 120, 40, 255};
    if (std::abs(cx) < w * 0.06f && y > h * 0.38f) return {110, 70, 30, 255};
    return {120, 190, 250, 255};
  };
}

// Concentric rings of magenta and white.
Picture rings(int w, int h) {
  return [=](int x, int y) -> Rgba {
    float d = std::hypot(x - w * 0.5f, y - h * 0.5f);
    return static_cast<int>(d / (w * 0.08f)) % 2 ? Rgba{230, 40, 160, 255} : Rgba{255, 255, 255, 255};
  };
}

// Wide teal and cream stripes.
Picture stripes(int w, int) {
  return [=](int x, int) -> Rgba {
    return (x * 6 / w) % 2 ? Rgba{0, 150, 150, 255} : Rgba{250, 240, 210, 255};
  };
}

// A picture drawn upright and stored turned, so that its EXIF orientation turns it back: 6 is
// stored a quarter turn anticlockwise (shown turned clockwise), 8 the other way.
kestrava::image::DecodedImage stored_sideways(int upright_w, int upright_h, const Picture& upright, int orientation) {
  const int sw = upright_h, sh = upright_w;
  return make_image(sw, sh, [&](int x, int y) {
    return orientation == 6 ? upright(sh - 1 - y, x) : upright(y, sw - 1 - x);
  });
}

void write(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("could not write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_photos FOLDER\n");
    return 2;
  }
  try {
    fs::path dir = argv[1];
    fs::create_directories(dir);
    write(dir / "landscape.jpg", encode_jpeg(make_image(1600, 1200, sunset(1600, 1200)), 90));
    write(dir / "portrait-exif6.jpg",
          with_exif_orientation(encode_jpeg(stored_sideways(900, 1200, tree(900, 1200), 6), 90), 6, false));
    write(dir / "portrait-exif8.jpg",
          with_exif_orientation(encode_jpeg(stored_sideways(600, 800, tree(600, 800), 8), 90), 8, true));
    write(dir / "square.png", encode_png(make_image(800, 800, rings(800, 800))));
    write(dir / "wide.webp", encode_webp_lossy(make_image(1920, 800, stripes(1920, 800)), 85));
    write(dir / "small.jpg", encode_jpeg(make_image(320, 240, sunset(320, 240)), 90));
    write(dir / "not-a-photo.jpg", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o', '\n'});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_photos: %s\n", e.what());
    return 1;
  }
  return 0;
}
