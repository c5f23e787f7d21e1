// The kept bottom layer: every frame drawn through it is bit for bit the frame its display list draws
// whole, on small lists that change in each way that matters and over the sample themes played
// through to their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "engine/host_driver/host_session.h"
#include "engine/raster/layer_cache.h"
#include "engine/raster/same_drawing.h"
#include "engine/render/renderer.h"
#include "tests/support/core_session.h"

namespace kestrava {
namespace {

using raster::ClearCommand;
using raster::DisplayList;
using raster::QuadCommand;

std::shared_ptr<const raster::Texture> picture(int w, int h, std::uint8_t alpha) {
  raster::Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = alpha;
      s.row(y)[x] = raster::pack(raster::mul255((x * 37) & 255, a), raster::mul255((y * 53) & 255, a), raster::mul255(90, a), a);
    }
  return std::make_shared<raster::Texture>(raster::make_texture(std::move(s)));
}

QuadCommand quad(std::shared_ptr<const raster::Texture> t, float x, float y, float w, float h, float alpha = 1) {
  QuadCommand q;
  q.texture = std::move(t);
  q.draw.transform = raster::Matrix3::translate(x, y);
  q.draw.rect = {0, 0, w, h};
  q.draw.tint = {1, 1, 1, alpha};
  return q;
}

// The picture turned by a few degrees about its corner, at (x, y), w x h.
QuadCommand turned(std::shared_ptr<const raster::Texture> t, float x, float y, float w, float h) {
  QuadCommand q = quad(std::move(t), x, y, w, h);
  q.draw.transform = raster::Matrix3::translate(x, y) * raster::Matrix3::rotate_degrees(12);
  return q;
}

bool same_pixels(const raster::Surface& a, const raster::Surface& b) {
  if (a.format() == raster::PixelFormat::rgba8) return a.pixels() == b.pixels();
  for (int y = 0; y < a.height(); ++y)
    if (!std::equal(a.half_row(y), a.half_row(y) + a.width() * 4, b.half_row(y))) return false;
  return true;
}

TEST(LayerCache, FramesThroughTheKeptLayerAreTheFramesDrawnWhole) {
  const auto background = picture(40, 30, 255), photo = picture(16, 16, 255), glass = picture(16, 16, 120);
  auto frame = [&](std::vector<DisplayList::Command> commands) {
    DisplayList l;
    for (auto& c : commands)
      std::visit(
          [&](auto& x) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, ClearCommand>)
              l.clear(x.color);
            else
              l.add(std::move(x));
          },
          c);
    return l;
  };
  auto clear = [](float r) { return DisplayList::Command(ClearCommand{{r, 0, 0, 1}}); };
  struct Case {
    const char* name;
    std::vector<DisplayList> frames;
    std::size_t kept_at_end;  // commands the cache holds after the last frame
  };
  const Case cases[] = {
      {"a still background under a moving photo",
       {frame({clear(0), quad(background, 0, 0, 40, 30, 0.8f), quad(photo, 1, 2, 10, 10)}),
        frame({clear(0), quad(background, 0, 0, 40, 30, 0.8f), quad(photo, 3, 2, 10, 10)}),
        frame({clear(0), quad(background, 0, 0, 40, 30, 0.8f), quad(photo, 5, 4, 10, 10)}),
        frame({clear(0), quad(background, 0, 0, 40, 30, 0.8f), quad(photo, 7.5f, 4, 10, 10)})},
       2},
      {"the background changes: the layer is dropped and kept anew",
       {frame({clear(0), quad(background, 0, 0, 40, 30), quad(photo, 1, 2, 10, 10)}),
        frame({clear(0), quad(background, 0, 0, 40, 30), quad(photo, 2, 2, 10, 10)}),
        frame({clear(0), quad(background, 1, 0, 40, 30), quad(photo, 3, 2, 10, 10)}),
        frame({clear(0), quad(background, 1, 0, 40, 30), quad(photo, 4, 2, 10, 10)}),
        frame({clear(0), quad(background, 1, 0, 40, 30), quad(photo, 5, 2, 10, 10)})},
       2},
      {"a kept layer grows as more commands hold still, then a frame is all kept",
       {frame({clear(0), quad(background, 0, 0, 40, 30), quad(glass, 1, 2, 10, 10), quad(photo, 3, 3, 9, 9)}),
        frame({clear(0), quad(background, 0, 0, 40, 30), quad(glass, 1, 2, 10, 10), quad(photo, 4, 3, 9, 9)}),
        frame({clear(0), quad(background, 0, 0, 40, 30), quad(glass, 1, 2, 10, 10), quad(photo, 5, 3, 9, 9)}),
        frame({clear(0), quad(background, 0, 0, 40, 30), quad(glass, 1, 2, 10, 10), quad(photo, 5, 3, 9, 9)}),
        frame({clear(0), quad(background, 0, 0, 40, 30), quad(glass, 1, 2, 10, 10), quad(photo, 5, 3, 9, 9)})},
       4},
      // An opaque photo over the whole frame hides the layer while it is kept; when it goes, the
      // layer must show whole.
      {"an opaque cover hides the layer, then goes",
       {frame({clear(0), quad(glass, 2, 2, 30, 20), quad(photo, 0, 0, 40, 30)}),
        frame({clear(0), quad(glass, 2, 2, 30, 20), quad(photo, 0, 0, 40, 30)}),
        frame({clear(0), quad(glass, 2, 2, 30, 20), quad(photo, 0, 0, 40, 30)}),
        frame({clear(0), quad(glass, 2, 2, 30, 20)}),
        frame({clear(0), quad(glass, 2, 2, 30, 20), quad(photo, 20, 0, 40, 30)})},
       2},
      // A turned photo kept below, cut on some rows by an opaque cover drawn whole above it: its
      // pixels must not depend on where its rows are cut.
      {"a turned photo kept under a cover that moves",
       {frame({clear(0), turned(photo, 3, 1, 30, 24), quad(photo, 20, 0, 7, 30)}),
        frame({clear(0), turned(photo, 3, 1, 30, 24), quad(photo, 13, 0, 7, 30)}),
        frame({clear(0), turned(photo, 3, 1, 30, 24), quad(photo, 9, 0, 7, 30)}),
        frame({clear(0), turned(photo, 3, 1, 30, 24), quad(photo, 1, 0, 3, 30)})},
       2},
      {"a list that does not begin with a clear draws over what was there: nothing is kept",
       {frame({quad(background, 0, 0, 40, 30, 0.5f), quad(photo, 1, 2, 10, 10)}),
        frame({quad(background, 0, 0, 40, 30, 0.5f), quad(photo, 1, 2, 10, 10)}),
        frame({quad(background, 0, 0, 40, 30, 0.5f), quad(photo, 1, 2, 10, 10)})},
       0},
      {"only the clear holds still: nothing is kept",
       {frame({clear(0.5f), quad(background, 0, 0, 40, 30, 0.5f)}), frame({clear(0.5f), quad(background, 1, 0, 40, 30, 0.5f)}),
        frame({clear(0.5f), quad(background, 2, 0, 40, 30, 0.5f)})},
       0},
      {"a band command is code, never the same drawing",
       {frame({clear(0), DisplayList::Command(raster::BandCommand{[](raster::Surface&, int, int) {}}), quad(photo, 1, 2, 10, 10)}),
        frame({clear(0), DisplayList::Command(raster::BandCommand{[](raster::Surface&, int, int) {}}), quad(photo, 1, 2, 10, 10)})},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raster::LayerCache cache;
    raster::ThreadPool pool(3);
    raster::Surface cached(40, 30), whole(40, 30);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      cache.execute(c.frames[i], cached, pool);
      c.frames[i].execute(whole, pool);
      ASSERT_EQ(cached.pixels(), whole.pixels()) << "frame " << i;
    }
    EXPECT_EQ(cache.kept_commands(), c.kept_at_end);
  }
}

TEST(LayerCache, ANewTargetSizeDrawsAnew) {
  const auto background = picture(40, 30, 255);
  DisplayList l;
  l.clear({0, 0, 1, 1});
  l.add(quad(background, 0, 0, 40, 30, 0.7f));
  raster::LayerCache cache;
  raster::ThreadPool pool(2);
  raster::Surface small(20, 10), big(40, 30), whole(40, 30);
  cache.execute(l, small, pool);
  cache.execute(l, small, pool);
  EXPECT_EQ(cache.kept_commands(), 2u);
  cache.execute(l, big, pool);
  l.execute(whole, pool);
  EXPECT_EQ(big.pixels(), whole.pixels());
  cache.clear();
  EXPECT_EQ(cache.kept_commands(), 0u);
}

// The sample themes as a host plays them, frame by frame to their end: each display list the
// renderer draws is drawn again through a cache of the test's own (one per list of a frame) and whole.
struct Sample {
  const char* folder;
  const char* prefab;
  int seconds;  // its length with its own photos, and a second of its end
  friend void PrintTo(const Sample& s, std::ostream* os) { *os << s.folder; }
};
class SampleThemes : public ::testing::TestWithParam<Sample> {};

TEST_P(SampleThemes, EveryFrameThroughTheKeptLayerIsTheFrameDrawnWhole) {
  const auto [folder, prefab, seconds] = GetParam();
  host_driver::HostOptions o;
  o.scenes_dir = std::string(KESTRAVA_SOURCE_DIR) + "/scenes";
  o.now = "2022-03-05T14:07:09.042";
  auto session = testing::open_core_session(o);
  auto send = [&](const host_driver::HostSession::Line& c) { return session->handle(c); };
  ASSERT_TRUE(send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}})["ok"].get<bool>());
  const std::string package = std::string(KESTRAVA_THEMES_DIR) + "/" + folder + ".pkg";
  const std::string song = std::string(KESTRAVA_SOURCE_DIR) + "/themes/" + folder + "/audio/song.mp3";
  const host_driver::HostSession::Line description = {{"bundlePath", package}, {"prefabName", prefab}, {"imagesPath", ""}, {"musicPath", song}};
  send({{"cmd", "message"}, {"object", "ThemeController"}, {"op", "LoadDownloadTheme"}, {"arg", description.dump()}});

  struct Drawn {
    raster::LayerCache cache;
    raster::Surface cached, whole;
  };
  std::map<int, Drawn> lists;  // by the list's place in its frame
  raster::ThreadPool pool(2);
  int place = 0, frames = 0, over_kept = 0, differing = 0;
  render::observe_display_lists([&](const DisplayList& list, const raster::Surface& target) {
    Drawn& d = lists[place++];
    if (d.whole.width() != target.width() || d.whole.height() != target.height() || d.whole.format() != target.format()) {
      d.cached = raster::Surface(target.width(), target.height(), target.format());
      d.whole = d.cached;
    }
    // A list that draws over what was there starts from the target as the renderer has it.
    if (list.empty() || !std::holds_alternative<ClearCommand>(list.commands().front())) {
      raster::copy_surface(target, d.cached);
      raster::copy_surface(target, d.whole);
    }
    over_kept += d.cache.kept_commands() > 0;
    d.cache.execute(list, d.cached, pool);
    list.execute(d.whole, pool);
    if (!same_pixels(d.cached, d.whole) && differing++ == 0)
      ADD_FAILURE() << "frame " << frames << ", list " << place - 1 << " (" << list.size() << " commands, "
                    << d.cache.kept_commands() << " kept) differs from the list drawn whole";
  });
  for (; frames < seconds * 30; ++frames) {
    place = 0;
    send({{"cmd", "frames"}, {"count", 1}, {"dt", 1.0 / 30}});
  }
  render::observe_display_lists(nullptr);
  EXPECT_EQ(differing, 0);
  // Most frames of every sample draw over a kept layer.
  EXPECT_GT(over_kept, frames / 2) << over_kept << " of " << frames;
}

INSTANTIATE_TEST_SUITE_P(, SampleThemes,
                         ::testing::Values(Sample{"card", "CardTheme", 13}, Sample{"slideshow", "SlideshowTheme", 18},
                                           Sample{"text", "TextTheme", 11}),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
}  // namespace kestrava
