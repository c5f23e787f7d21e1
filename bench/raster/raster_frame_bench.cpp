// A 720 x 1280 frame: a full-screen background photo, three rotated tinted photos covering 40 % of the
// screen each, four lines of text and one radial-filled image. Drawn by our raster on 1 and 2 threads
// and, as the reference, the same quads composed with pixman (one thread); the ratio is printed last.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/raster/display_list.h"
#include "engine/raster/image_fill.h"
#include "engine/raster/text_layout.h"
#include "tests/raster/synthetic_photo.h"

namespace {

using namespace kestrava::raster;

constexpr int kW = 720, kH = 1280;

struct Photo {
  float cx, cy, w, h, deg;
  ColorF tint;
};

struct Frame {
  std::shared_ptr<const Texture> background, photo, badge;
  Photo photos[3];
  const char* lines[4] = {"Happy Birthday Asha", "आशा को जन्मदिन मुबारक", "With love from all of us", "أحمد وفاطمة"};
  FontCollection fonts = FontCollection::with_system_fallbacks();
  TextStyle style;

  Frame() {
    background = make_shared_texture(kestrava::raster::testing::synthetic_photo(1080, 1920, 0));
    photo = make_shared_texture(kestrava::raster::testing::synthetic_photo(1024, 768, 2));
    badge = make_shared_texture(kestrava::raster::testing::synthetic_photo(512, 512, 3));
    // 40 % of 720 x 1280 is 368,640 pixels: 700 x 527 quads.
    photos[0] = {360, 380, 700, 527, 12, {1, 0.9f, 0.8f, 1}};
    photos[1] = {330, 700, 700, 527, -9, {0.85f, 1, 0.9f, 0.9f}};
    photos[2] = {390, 980, 700, 527, 5, {1, 1, 1, 0.85f}};
    style.size_px = 44;
    style.horizontal = HorizontalAlign::center;
  }

  QuadDraw photo_draw(const Photo& p) const {
    QuadDraw q;
    q.transform = Matrix3::translate(p.cx, p.cy) * Matrix3::rotate_degrees(p.deg);
    q.rect = {-p.w / 2, -p.h / 2, p.w / 2, p.h / 2};
    q.tint = p.tint;
    return q;
  }

  // Builds the frame's display list as the renderer does every frame (text laid out afresh).
  DisplayList build() {
    DisplayList list;
    QuadCommand bg;
    bg.draw.rect = {0, 0, kW, kH};
    bg.texture = background;
    list.add(std::move(bg));
    for (const Photo& p : photos) {
      QuadCommand c;
      c.draw = photo_draw(p);
      c.texture = photo;
      list.add(std::move(c));
    }
    QuadCommand radial;
    const FillGeometry g = fill_geometry({460, 1040, 700, 1280}, {0, 0, 1, 1}, {FillMethod::radial360, 2, 0.7f, true});
    radial.draw.rect = g.rect;
    radial.draw.uv = g.uv;
    radial.draw.sector = g.sector;
    radial.texture = badge;
    list.add(std::move(radial));
    for (int i = 0; i < 4; ++i) {
      GlyphCommand t;
      t.run = make_glyph_run(fonts, layout_text(fonts, lines[i], style, 680, 70), {20, 40.0f + 300 * i});
      t.how.color = {1, 1, 1, 1};
      list.add(std::move(t));
    }
    return list;
  }
};

Frame& frame() {
  static Frame f;
  return f;
}

void BM_RasterFrame(benchmark::State& state) {
  ThreadPool pool(static_cast<int>(state.range(0)));
  Surface target(kW, kH);
  for (auto _ : state) {
    DisplayList list = frame().build();
    list.execute(target, pool);
    benchmark::DoNotOptimize(target.row(0)[0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RasterFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of a frame spent on the layout thread: text shaping and the display list.
void BM_BuildDisplayList(benchmark::State& state) {
  for (auto _ : state) {
    DisplayList list = frame().build();
    benchmark::DoNotOptimize(list.size());
  }
}
BENCHMARK(BM_BuildDisplayList)->Unit(benchmark::kMillisecond);

// pixman composition of the same frame.
struct PixmanFrame {
  pixman_image_t* target;
  pixman_image_t *background, *photo, *badge;
  std::vector<Surface> glyph_masks;  // kept alive for pixman images

  static pixman_image_t* wrap(const Surface& s) {
    return pixman_image_create_bits(PIXMAN_a8b8g8r8, s.width(), s.height(),
                                    const_cast<uint32_t*>(s.pixels().data()), s.width() * 4);
  }
  PixmanFrame(Surface& out) {
    target = pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH, out.pixels().data(), kW * 4);
    background = wrap(frame().background->levels[0]);
    photo = wrap(frame().photo->levels[0]);
    badge = wrap(frame().badge->levels[0]);
    for (pixman_image_t* i : {background, photo, badge}) pixman_image_set_filter(i, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }
  ~PixmanFrame() {
    for (pixman_image_t* i : {target, background, photo, badge}) pixman_image_unref(i);
  }

  static void set_inverse(pixman_image_t* img, const Matrix3& target_to_source) {
    pixman_transform_t t;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) t.matrix[r][c] = pixman_double_to_fixed(target_to_source.m[r * 3 + c]);
    pixman_image_set_transform(img, &t);
  }

  void draw() {
    Frame& f = frame();
    set_inverse(background, Matrix3::scale(1080.0 / kW, 1920.0 / kH));
    pixman_image_composite32(PIXMAN_OP_SRC, background, nullptr, target, 0, 0, 0, 0, 0, 0, kW, kH);
    for (const Photo& p : f.photos) {
      const Matrix3 to_photo = Matrix3::scale(1024.0 / p.w, 768.0 / p.h) * Matrix3::translate(p.w / 2, p.h / 2) *
                               (Matrix3::translate(p.cx, p.cy) * Matrix3::rotate_degrees(p.deg)).inverse().value();
      set_inverse(photo, to_photo);
      const Pixel tint = premultiplied(p.tint);
      pixman_color_t c{static_cast<uint16_t>(red(tint) * 257), static_cast<uint16_t>(green(tint) * 257),
                       static_cast<uint16_t>(blue(tint) * 257), static_cast<uint16_t>(alpha(tint) * 257)};
      pixman_image_t* mask = pixman_image_create_solid_fill(&c);
      pixman_image_set_component_alpha(mask, 1);
      pixman_image_composite32(PIXMAN_OP_OVER, photo, mask, target, 0, 0, 0, 0, 0, 0, kW, kH);
      pixman_image_unref(mask);
    }
    // The radial fill: the badge through the pie slice as triangles.
    set_inverse(badge, Matrix3::scale(512.0 / 240, 512.0 / 240) * Matrix3::translate(-460, -1040));
    std::vector<pixman_triangle_t> tris;
    const double cx = 580, cy = 1160, r = 240;
    const double a0 = 270 * M_PI / 180, sweep = 0.7 * 2 * M_PI;
    const int steps = 48;
    for (int i = 0; i < steps; ++i) {
      const double t0 = a0 + sweep * i / steps, t1 = a0 + sweep * (i + 1) / steps;
      pixman_triangle_t t;
      t.p1 = {pixman_double_to_fixed(cx), pixman_double_to_fixed(cy)};
      t.p2 = {pixman_double_to_fixed(cx + r * std::cos(t0)), pixman_double_to_fixed(cy + r * std::sin(t0))};
      t.p3 = {pixman_double_to_fixed(cx + r * std::cos(t1)), pixman_double_to_fixed(cy + r * std::sin(t1))};
      tris.push_back(t);
    }
    pixman_composite_triangles(PIXMAN_OP_OVER, badge, target, PIXMAN_a8, 0, 0, 0, 0, static_cast<int>(tris.size()),
                               tris.data());
    // Text: each glyph's coverage as an a8 mask under a white source.
    pixman_color_t white{0xffff, 0xffff, 0xffff, 0xffff};
    pixman_image_t* solid = pixman_image_create_solid_fill(&white);
    for (int i = 0; i < 4; ++i) {
      const GlyphRun run = make_glyph_run(f.fonts, layout_text(f.fonts, f.lines[i], f.style, 680, 70), {20, 40.0f + 300 * i});
      for (const auto& item : run.items) {
        const GlyphBitmap& b = *item.bitmap;
        pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, b.width, b.height, nullptr, 0);
        auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(m));
        const int stride = pixman_image_get_stride(m);
        for (int y = 0; y < b.height; ++y)
          std::copy_n(b.coverage.data() + static_cast<size_t>(y) * b.width, b.width, bits + y * stride);
        pixman_image_composite32(PIXMAN_OP_OVER, solid, m, target, 0, 0, 0, 0, item.x, item.y, b.width, b.height);
        pixman_image_unref(m);
      }
    }
    pixman_image_unref(solid);
  }
};

void BM_PixmanFrame(benchmark::State& state) {
  Surface out(kW, kH);
  PixmanFrame p(out);
  for (auto _ : state) {
    p.draw();
    benchmark::DoNotOptimize(out.row(0)[0]);
  }
}
BENCHMARK(BM_PixmanFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

template <class F>
double ms_per_frame(F&& f, int frames) {
  f();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The ratio, measured in this run.
  ThreadPool pool(2);
  Surface a(kW, kH), b(kW, kH);
  const double ours = ms_per_frame([&] { frame().build().execute(a, pool); }, 30);
  PixmanFrame p(b);
  const double ref = ms_per_frame([&] { p.draw(); }, 30);
  std::printf("raster frame on 2 threads: %.2f ms (target 8 ms); pixman, 1 thread: %.2f ms; ratio pixman / raster: %.2f\n",
              ours, ref, ref / ours);
  return 0;
}
