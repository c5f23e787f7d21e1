// A 720 x 1280 frame: a full-screen background photo, three rotated tinted photos covering 40 % of the
// screen each, four lines of text and one radial-filled image. Drawn by our raster and, as the
// reference, by pixman from the same display list (bench/raster/pixman_reference.h: same layers,
// each over its bounding box, on the same number of threads); one line per thread count at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "bench/raster/bench_timing.h"
#include "bench/raster/pixman_reference.h"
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

// A long name fitted to a theme's name line, as a text whose scale pulses with the beat is every frame
// (each frame a new size, so nothing is cached): 0 plain, 1 shrunk to one line, 2 wrapped and cut.
void BM_FitName(benchmark::State& state) {
  static FontCollection fonts = FontCollection::with_system_fallbacks();
  const char* name = "\u0639\u0628\u062f \u0627\u0644\u0631\u062d\u0645\u0646 \u0628\u0646 \u0645\u062d\u0645\u062f "
                     "Alexandra Konstantinopoulou-Smith";
  TextStyle style;
  style.horizontal = HorizontalAlign::center;
  if (state.range(0) == 1) style.fit = {true, 20, 1};
  if (state.range(0) == 2) style.fit = {true, 40, 1};
  float pulse = 0;
  for (auto _ : state) {
    style.size_px = 70 + pulse;
    pulse = pulse > 7 ? 0 : pulse + 0.25f;
    benchmark::DoNotOptimize(layout_text(fonts, name, style, 680, 110).glyphs.size());
  }
}
BENCHMARK(BM_FitName)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// pixman drawing the same display list.
void BM_PixmanFrame(benchmark::State& state) {
  ThreadPool pool(static_cast<int>(state.range(0)));
  const DisplayList list = frame().build();
  bench::PixmanReference ref(list, kW, kH, pool);
  for (auto _ : state) ref.draw(pool);
  state.SetLabel(ref.format_name());
}
BENCHMARK(BM_PixmanFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The figures, measured in this run: one thread by its CPU time, two by wall time.
  const DisplayList list = frame().build();
  for (int threads : {1, 2}) {
    ThreadPool pool(threads);
    Surface target(kW, kH);
    bench::PixmanReference ref(list, kW, kH, pool);
    const bench::Clock clock = threads == 1 ? bench::Clock::thread_cpu : bench::Clock::wall;
    const bench::Pair t = bench::time_alternately([&] { list.execute(target, pool); }, [&] { ref.draw(pool); }, 40, clock);
    std::printf("raster frame, %d thread%s: ours %.2f ms %s, pixman %.2f ms (%s, %d left out), ratio pixman/ours %.2f, load %.1f\n",
                threads, threads == 1 ? "" : "s", t.ours_ms, bench::clock_name(clock), t.reference_ms,
                ref.format_name().c_str(), ref.left_out(), t.reference_ms / t.ours_ms, bench::load_average());
  }
  return 0;
}
