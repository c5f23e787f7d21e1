// The raster library's rules: blending, formats, textures, coverage, fills, effects, threads, PNG.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/raster/blend.h"
#include "engine/raster/display_list.h"
#include "engine/raster/half_float.h"
#include "engine/raster/half_float_variants.h"
#include "engine/raster/image_compare.h"
#include "engine/raster/image_fill.h"
#include "engine/raster/pixel_ops.h"
#include "engine/raster/png_io.h"
#include "engine/raster/quad.h"
#include "tests/raster/synthetic_photo.h"
#include "tests/support/temp_folder.h"

namespace kestrava::raster {
namespace {

// Colours here are premultiplied, so an opaque half-strength red is written pack(128, 0, 0, 128),
// not 255 with alpha 128. A case with a colour above its alpha would break the rule the blend
// formulas rely on.
TEST(Blend, ModesTable) {
  struct Case {
    BlendMode mode;
    Pixel dst, src, expected;
  };
  // Normal keeps (255 - source alpha) / 255 of what is there and adds the source: blue 255 * 127 /
  // 255 = 127. Additive sums and stops at 255, so 200 + 100 gives 255. Screen is s + d - s * d /
  // 255: 128 + 128 - 64.25 = 191.75, stored as 192. A source of 0 changes nothing in normal mode,
  // even over a see-through pixel.
  const Case cases[] = {
      {BlendMode::normal, pack(0, 0, 255, 255), pack(128, 0, 0, 128), pack(128, 0, 127, 255)},
      {BlendMode::normal, pack(10, 20, 30, 255), pack(200, 100, 50, 255), pack(200, 100, 50, 255)},
      {BlendMode::normal, pack(10, 20, 30, 40), 0, pack(10, 20, 30, 40)},
      {BlendMode::additive, pack(200, 100, 0, 255), pack(100, 100, 100, 100), pack(255, 200, 100, 255)},
      {BlendMode::screen, pack(128, 0, 255, 255), pack(128, 128, 0, 128), pack(192, 128, 255, 255)},
      {BlendMode::screen, pack(0, 0, 0, 0), pack(50, 60, 70, 80), pack(50, 60, 70, 80)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blend_pixel(c.mode, c.dst, c.src), c.expected) << blend_mode_name(c.mode);
    // The span functions (vector body and scalar tail) agree with the single-pixel rule.
    std::vector<Pixel> dst(7, c.dst), src(7, c.src);
    // Seven pixels are four and three more, so a four-wide loop cannot finish the row by itself.
    // The row is filled with one repeated case, so a wrong pixel points at its position in the
    // span.
    span_blend_rgba8(c.mode)(dst.data(), src.data(), 7);
    for (Pixel p : dst) EXPECT_EQ(p, c.expected) << blend_mode_name(c.mode);
  }
}

TEST(Blend, NamesRoundTrip) {
  for (BlendMode m : {BlendMode::normal, BlendMode::additive, BlendMode::screen})
    EXPECT_EQ(blend_mode_from_name(blend_mode_name(m)), m);
  // An unknown name must give an empty result, not fall back to one of the modes.
  EXPECT_FALSE(blend_mode_from_name("multiply"));
}

TEST(HalfFloat, RoundTrips) {
  // These values are all exact in half precision, so equality is the right check. 65504 is the
  // largest finite half, 6.1035156e-05 is 2^-14, the smallest normal one, and 5.9604645e-08 is
  // 2^-24, the smallest subnormal.
  for (float f : {0.0f, 1.0f, -2.5f, 0.333251953125f, 65504.0f, 6.1035156e-05f, 5.9604645e-08f})
    EXPECT_EQ(half_to_float(float_to_half(f)), f) << f;
  // Beyond the half range the value becomes infinity; it is not clamped to 65504.
  EXPECT_EQ(half_to_float(float_to_half(1e6f)), INFINITY);
  // 0.1 has no exact half. Halves near it are 2^-14 apart, about 6.1e-5, so rounding to the
  // nearest is off by about 3e-5 at most, inside the 1e-4 allowed.
  EXPECT_NEAR(half_to_float(float_to_half(0.1f)), 0.1f, 1e-4f);
}

TEST(Surface, RejectsBadSizesAndMismatchedCopies) {
  // Sizes are checked on construction: a negative side and one of 20000 pixels are both refused
  // with an exception.
  EXPECT_THROW(Surface(-1, 4), std::invalid_argument);
  EXPECT_THROW(Surface(20000, 4), std::invalid_argument);
  Surface a(4, 4), b(5, 4);
  // Copying needs equal sizes. A 4-wide and a 5-wide surface throw instead of copying the part
  // they share.
  EXPECT_THROW(copy_surface(a, b), std::invalid_argument);
}

TEST(Surface, HalfFloatKeepsValuesAboveOne) {
  Surface h(2, 1, PixelFormat::rgba_half);
  h.set(0, 0, {2.0f, 0.5f, 0.25f, 1.0f});
  EXPECT_FLOAT_EQ(h.get(0, 0).r, 2.0f);
  Surface out(2, 1);
  copy_surface(h, out);
  // Besides the clamp of 2.0, this fixes the rounding: 0.5 * 255 = 127.5 goes to 128 and 0.25 *
  // 255 = 63.75 goes to 64.
  EXPECT_EQ(out.row(0)[0], pack(255, 128, 64, 255));  // clamped in RGBA8
}

TEST(Surface, SixteenBitFormatsChangeInPlace) {
  Surface s(3, 2, PixelFormat::rgba_half);
  s.set(1, 1, {0.5f, 0.25f, 1.0f, 1.0f});
  // A red above 1 and an alpha below 1 sit in the last pixel of row 0, so the checks below see
  // both the clamp and the fourth channel of a row's end.
  s.set(2, 0, {2.0f, 0.0f, 0.125f, 0.75f});
  s.convert_16bit(PixelFormat::rgba_unorm16);
  EXPECT_EQ(s.format(), PixelFormat::rgba_unorm16);
  // Rows hold four values a pixel, so index 4 is the red of pixel 1: 0.5 * 65535 = 32767.5, which
  // rounds up.
  EXPECT_EQ(s.unorm16_row(1)[4], 32768);  // 0.5 in 65535ths, rounded
  EXPECT_NEAR(s.get(1, 1).g, 0.25f, 1e-5f);
  EXPECT_FLOAT_EQ(s.get(2, 0).r, 1.0f);  // unorm16 holds 0..1
  // Three pixels of four floats. Index 11 = 2 * 4 + 3 is the alpha of the last pixel.
  float row[12];
  load_row(s, 0, row);
  EXPECT_NEAR(row[11], 0.75f, 1e-5f);
  // Going back restores values only to within rounding, since 32768 / 65535 is slightly more than
  // 0.5; hence the looser tolerance. The red of 2.0 was already cut to 1 by the first conversion
  // and does not return.
  s.convert_16bit(PixelFormat::rgba_half);
  EXPECT_NEAR(s.get(1, 1).r, 0.5f, 1e-3f);
  EXPECT_NEAR(s.get(2, 0).a, 0.75f, 1e-3f);
  Surface eight(3, 2);
  // Both ends of a retype must be 16-bit formats: the first call fails because the surface is
  // RGBA8, the second because the target is.
  EXPECT_THROW(eight.retype_16bit(PixelFormat::rgba_unorm16), std::invalid_argument);
  EXPECT_THROW(s.retype_16bit(PixelFormat::rgba8), std::invalid_argument);
}

TEST(Texture, MipChainHalvesToOnePixel) {
  Surface s(5, 3);
  s.clear({1, 0, 0, 1});
  const Texture t = make_texture(s);
  // Halving rounds up: 5 x 3, 3 x 2, 2 x 1, 1 x 1, which makes four levels. Rounding down would go
  // 5, 2, 1 and give three.
  ASSERT_EQ(t.levels.size(), 4u);
  EXPECT_EQ(t.levels[1].width(), 3);
  EXPECT_EQ(t.levels[1].height(), 2);
  EXPECT_EQ(t.levels[3].width(), 1);
  EXPECT_EQ(t.levels[3].height(), 1);
  EXPECT_TRUE(t.opaque);
  // Averaging equal opaque pixels must not drift. A filter that lost one step a level would show
  // here as 254 or less.
  EXPECT_EQ(t.levels[3].row(0)[0], pack(255, 0, 0, 255));
  // A texture needs at least one pixel, and it is built from RGBA8 only.
  EXPECT_THROW(make_texture(Surface()), std::invalid_argument);
  EXPECT_THROW(make_texture(Surface(2, 2, PixelFormat::rgba_half)), std::invalid_argument);
}

TEST(Quad, MipLevelFollowsDrawnSize) {
  static const Texture t = make_texture(Surface(256, 256));
  struct Case {
    float drawn;
    int level;
  };
  // The level follows texels per drawn pixel. 256 / 128 = 2 picks level 1 and 256 / 1 = 2^8 picks
  // level 8, the last one. 256 / 171 is about 1.5 and still reads the full picture, and enlarging
  // to 512 cannot go below level 0.
  for (Case c : {Case{512, 0}, Case{256, 0}, Case{171, 0}, Case{128, 1}, Case{64, 2}, Case{1, 8}}) {
    QuadDraw q;
    q.rect = {0, 0, c.drawn, c.drawn};
    q.texture = t.view();
    EXPECT_EQ(mip_level_for(q), c.level) << c.drawn;
  }
}

int count_pixels(const Surface& s, Pixel p) {
  int n = 0;
  // The comparison yields 0 or 1, so the sum counts the equal pixels.
  for (Pixel q : s.pixels()) n += q == p;
  return n;
}

TEST(Quad, PixelAlignedQuadCoversExactly) {
  Surface s(10, 10);
  QuadDraw q;
  // The rectangle is left, top, right, bottom, with right and bottom not included: columns 2 to 5
  // and rows 3 to 7, so 4 * 5 = 20 pixels. Row 3 is the first one painted and row 2 stays clear.
  q.rect = {2, 3, 6, 8};
  q.tint = {1, 0, 0, 1};
  draw_quad(s, q);
  EXPECT_EQ(count_pixels(s, pack(255, 0, 0, 255)), 20);
  EXPECT_EQ(count_pixels(s, 0), 80);
  EXPECT_EQ(s.row(3)[2], pack(255, 0, 0, 255));
  EXPECT_EQ(s.row(2)[2], 0u);
}

TEST(Quad, HalfPixelEdgesGetHalfCoverage) {
  Surface s(4, 1);
  QuadDraw q;
  // The span from 0.5 to 2.5 covers half of pixel 0, the whole of pixel 1 and half of pixel 2.
  // Half of 255 is 127.5, stored as 128 in all four channels because the pixels are premultiplied.
  q.rect = {0.5f, 0, 2.5f, 1};
  q.tint = {1, 1, 1, 1};
  draw_quad(s, q);
  EXPECT_EQ(s.row(0)[0], pack(128, 128, 128, 128));
  EXPECT_EQ(s.row(0)[1], pack(255, 255, 255, 255));
  EXPECT_EQ(s.row(0)[2], pack(128, 128, 128, 128));
  EXPECT_EQ(s.row(0)[3], 0u);
  // Without anti-aliasing a pixel is in or out by its centre.
  Surface h(4, 1);
  q.antialias = false;
  // Pixel centres lie at 0.5, 1.5 and 2.5. The span 0.4 to 2.4 holds the first two, so pixel 0 is
  // full though its edge is cut, and pixel 2 is empty though 0.4 of it is covered.
  q.rect = {0.4f, 0, 2.4f, 1};
  draw_quad(h, q);
  EXPECT_EQ(h.row(0)[0], pack(255, 255, 255, 255));
  EXPECT_EQ(h.row(0)[2], 0u);
}

TEST(Quad, RotatedEdgesAreSmooth) {
  Surface s(64, 64);
  QuadDraw q;
  q.transform = Matrix3::translate(32, 32) * Matrix3::rotate_degrees(30);
  // The half diagonal is about 28.3 pixels, less than the 32 from the centre to the border, so no
  // corner is cut off and the area below can be checked.
  q.rect = {-20, -20, 20, 20};
  q.tint = {1, 1, 1, 1};
  draw_quad(s, q);
  int partial = 0, full = 0;
  for (Pixel p : s.pixels()) {
    partial += alpha(p) > 0 && alpha(p) < 255;
    full += alpha(p) == 255;
  }
  EXPECT_GT(partial, 100);               // the four edges
  // Pixels on an edge are covered by half on average, so they count for half. The sum estimates
  // the area, 1600, within 5 percent.
  EXPECT_NEAR(full + partial / 2, 1600, 80);  // about 40 x 40 in all
}

// A turned and scaled picture's inverse must stay affine, bottom row exact, or every pixel of it
// takes the slow projective path (the fault: 1 - 2^-53 in the corner).
TEST(Matrix, InverseOfAnAffineMapIsAffine) {
  for (double deg : {0.0, -6.0, 4.0, 33.3, 90.0}) {
    const Matrix3 m = Matrix3::translate(117.25, 403.5) * Matrix3::rotate_degrees(deg) * Matrix3::scale(7, 7);
    const auto inv = m.inverse();
    ASSERT_TRUE(inv);
    EXPECT_TRUE(inv->is_affine()) << deg << " degrees: " << inv->m[6] << " " << inv->m[7] << " " << inv->m[8];
    const Matrix3 id = m * *inv;
    // Entries 0, 4 and 8 are the diagonal of the 3 x 3 matrix, the ones where i % 4 is 0.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(id.m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12) << deg << " degrees, entry " << i;
  }
  Matrix3 projective = Matrix3::rotate_degrees(10);
  // A term in the bottom row makes the map projective. Its inverse must stay projective too, so
  // the bottom row cannot simply be set to 0, 0, 1 for every matrix.
  projective.m[6] = 0.001;
  ASSERT_TRUE(projective.inverse());
  EXPECT_FALSE(projective.inverse()->is_affine());
}

TEST(Quad, DegenerateAndInvertibleInputsDrawNothing) {
  Surface s(8, 8);
  QuadDraw q;
  // A rectangle of no width covers nothing. The second draw has a real rectangle, but its matrix
  // flattens x to 0 and has no inverse, so pixels cannot be mapped back into it. Both must return
  // without drawing or failing.
  q.rect = {0, 0, 0, 5};
  draw_quad(s, q);
  q.rect = {0, 0, 4, 4};
  q.transform = Matrix3::scale(0, 1);
  draw_quad(s, q);
  EXPECT_EQ(count_pixels(s, 0), 64);
}

TEST(Quad, ClipSectorAndMaskLimitDrawing) {
  QuadDraw q;
  q.rect = {0, 0, 20, 20};
  q.tint = {1, 1, 1, 1};
  Surface clipped(20, 20);
  // The clip is in target pixels, again without its right and bottom edge: 5 * 5 = 25 pixels are
  // left of the 400.
  q.clip = RectI{5, 5, 10, 10};
  draw_quad(clipped, q);
  EXPECT_EQ(count_pixels(clipped, pack(255, 255, 255, 255)), 25);

  // The same draw is used throughout, so one limit is removed before the next is set; otherwise
  // the later checks would see two at once.
  q.clip.reset();
  Surface half(20, 20);
  q.sector = Sector{{0.5f, 0.5f}, 90, 180, true};  // from down, clockwise through left: the left half
  draw_quad(half, q);
  EXPECT_EQ(half.row(10)[2], pack(255, 255, 255, 255));
  EXPECT_EQ(half.row(10)[17], 0u);

  q.sector.reset();
  Surface masked(20, 20);
  const Surface disc = testing::disc_picture(10);
  // The matrix takes target pixels to mask pixels: pixel 10, 10 reads the mask at about 5, 5, the
  // middle of the disc, while 1, 1 lands at -4, -4. The draw holds pointers to the mask and the
  // mask to its picture, so both must live until draw_quad returns.
  AlphaMask m{&disc, Matrix3::translate(-5, -5)};
  q.mask = &m;
  draw_quad(masked, q);
  EXPECT_EQ(masked.row(10)[10], pack(255, 255, 255, 255));
  EXPECT_EQ(masked.row(1)[1], 0u);    // outside the mask picture
  EXPECT_EQ(masked.row(5)[5], 0u);    // inside the picture, outside the disc
}

TEST(Quad, BandsGiveTheSamePixelsAsOneDraw) {
  const Texture t = make_texture(testing::synthetic_photo(64, 48));
  QuadDraw q;
  q.transform = Matrix3::translate(40, 30) * Matrix3::rotate_degrees(17);
  q.rect = {-30, -20, 30, 20};
  q.texture = t.view();
  q.tint = {0.9f, 0.8f, 1, 0.7f};
  Surface whole(80, 60), bands(80, 60);
  draw_quad(whole, q);
  // The last two arguments limit the draw to rows y up to but not including the end. Steps of 7
  // leave a shorter last band, 56 to 60, which std::min cuts to the surface. At 0.7 alpha a row
  // drawn by two bands would be blended twice and differ, and so would a row left out.
  for (int y = 0; y < 60; y += 7) draw_quad(bands, q, y, std::min(60, y + 7));
  EXPECT_EQ(whole.pixels(), bands.pixels());
}

// Unrotated pictures take a two-pass fetch; turned by a hair they take the general one. Both sample
// alike: magnified past their edges (clamped), shrunk onto a mip level, mirrored, cut by the target.
TEST(Quad, UnrotatedPicturesSampleAsTurnedOnesDo) {
  const Texture tiny = make_texture(testing::synthetic_photo(8, 8, 2));
  const Texture photo = make_texture(testing::synthetic_photo(300, 220, 3));
  struct Case {
    const char* name;
    const Texture* texture;
    Matrix3 transform;
    RectF rect;
  };
  // The first case spreads 8 texels over about 107 pixels, so the outer ones need clamping. The
  // last spans x from -60 to 80 and y from 55 to 135 on a 120 x 100 target, so it is cut at the
  // left and at the bottom.
  const Case cases[] = {
      {"magnified", &tiny, Matrix3::translate(60, 50), {-55.3f, -41.7f, 52.1f, 44.9f}},
      {"shrunk", &photo, Matrix3::translate(61.5, 48.25), {-40, -30, 40, 30}},
      {"mirrored", &photo, Matrix3::translate(60, 50) * Matrix3::scale(-1, 1), {-50, -35, 50, 35}},
      {"off the target", &photo, Matrix3::translate(10, 95), {-70, -40, 70, 40}},
  };
  for (const Case& c : cases) {
    QuadDraw q;
    q.rect = c.rect;
    q.texture = c.texture->view();
    q.tint = {1, 0.9f, 0.8f, 1};
    Surface straight(120, 100), turned(120, 100);
    q.transform = c.transform;
    draw_quad(straight, q);
    // At 70 pixels from the centre, 0.0005 degrees moves a point by about 0.0006 pixels. That is
    // enough to leave the unrotated path and far too little to change the picture by itself.
    q.transform = c.transform * Matrix3::rotate_degrees(0.0005);
    draw_quad(turned, q);
    // Channels may differ by up to 2 steps for the rounding of the two paths, but no pixel at all
    // may go beyond that.
    const CompareResult r = compare_images(straight, turned, {2, 0.0});
    EXPECT_TRUE(r.passed) << c.name << ": " << r.summary();
  }
}

// A picture drawn texel for pixel is its texels: copied where it is opaque, blended over what is
// there where it is not, the rows and columns past its sides repeating its outermost texels.
TEST(Quad, PicturesDrawnTexelForPixelAreTheirTexels) {
  Surface picture = testing::synthetic_photo(50, 40, 4);
  for (int x = 0; x < 50; ++x) picture.row(7)[x] = pack(20, 10, 30, 128);  // a see-through row
  const Texture texture = make_texture(picture);
  const Surface background = testing::synthetic_photo(120, 100, 9);
  struct Case {
    int dx, dy;  // where the picture's top-left texel lands
  };
  // The offsets put the picture wholly inside, cut at the left, cut at the top and right (columns
  // 90 to 139 of 120), and in the corner.
  for (const Case c : {Case{10, 20}, Case{-7, 3}, Case{90, -5}, Case{0, 0}}) {
    QuadDraw q;
    q.rect = {0, 0, 50, 40};
    q.transform = Matrix3::translate(c.dx, c.dy);
    q.texture = texture.view();
    q.antialias = false;
    Surface s = background;
    draw_quad(s, q);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x) {
        // With the picture at -7, pixel 0 shows texel 7. An index outside 0..49 or 0..39 lies off
        // the picture, where the background must be untouched.
        const int tx = x - c.dx, ty = y - c.dy;
        const Pixel bg = background.row(y)[x];
        const Pixel want = tx < 0 || ty < 0 || tx >= 50 || ty >= 40 ? bg : pixel_ops::over(bg, picture.row(ty)[tx]);
        ASSERT_EQ(s.row(y)[x], want) << "picture at " << c.dx << ", " << c.dy << ": pixel " << x << ", " << y;
      }
  }
}

// Pictures tinted to transparent change nothing; an opaque gradient over an opaque colour gives
// opaque pixels of the gradient's colours.
TEST(Quad, TransparentTintsDrawNothingAndOpaqueGradientsStayOpaque) {
  const Texture texture = make_texture(testing::synthetic_photo(30, 30, 5));
  const Surface background = testing::synthetic_photo(64, 64, 8);
  for (BlendMode mode : {BlendMode::normal, BlendMode::additive, BlendMode::screen}) {
    QuadDraw q;
    q.rect = {2.5f, 3, 60, 61.5f};
    q.texture = texture.view();
    // 0.001 * 255 is about 0.26 and rounds to an alpha of 0. The fractional sides of the rectangle
    // bring partly covered pixels into the check as well.
    q.tint = {1, 1, 1, 0.001f};
    q.blend = mode;
    Surface s = background;
    draw_quad(s, q);
    EXPECT_EQ(s.pixels(), background.pixels()) << blend_mode_name(mode);
  }
  QuadDraw g;
  g.rect = {0, 0, 64, 64};
  g.tint = {1, 1, 1, 1};
  GradientEffect e;
  e.color1 = {1, 0, 0, 1};
  e.color2 = {0, 0, 1, 1};
  // The draw keeps only a pointer to the effect, which must therefore outlive the call.
  g.gradient = &e;
  Surface s = background;
  draw_quad(s, g);
  for (int x = 0; x < 64; ++x) {
    const Pixel p = s.row(32)[x];
    ASSERT_EQ(alpha(p), 255u) << x;
    ASSERT_EQ(green(p), 0u) << x;
    // The two channels change in opposite directions, so their roundings must complement each
    // other: one step too many or too few in either breaks the sum at some x.
    ASSERT_EQ(red(p) + blue(p), 255u) << x;  // red to blue
  }
  EXPECT_GT(red(s.row(32)[0]), 250u);
  EXPECT_GT(blue(s.row(32)[63]), 250u);
}

TEST(DisplayList, SamePixelsOnAnyThreadCount) {
  auto tex = make_shared_texture(testing::synthetic_photo(128, 96));
  DisplayList list;
  list.clear({0.2f, 0.2f, 0.2f, 1});
  // The four pictures overlap, and the last uses another blend mode, so drawing them in another
  // order within a band would change pixels.
  for (int i = 0; i < 4; ++i) {
    QuadCommand c;
    c.draw.transform = Matrix3::translate(60.0f + 10 * i, 70.0f + 20 * i) * Matrix3::rotate_degrees(11.0f * i);
    c.draw.rect = {-50, -40, 50, 40};
    c.draw.blend = i == 3 ? BlendMode::screen : BlendMode::normal;
    // The command carries the shared texture itself and its draw is given no view; the list has to
    // supply that when it executes.
    c.texture = tex;
    list.add(std::move(c));
  }
  Surface one(150, 170);
  list.execute(one);
  // 170 rows do not divide evenly by 3 or 7, so the bands cannot all be equally tall, and the rows
  // where they meet fall in different places for each pool.
  for (int threads : {2, 3, 7}) {
    ThreadPool pool(threads);
    Surface many(150, 170);
    list.execute(many, pool);
    EXPECT_EQ(one.pixels(), many.pixels()) << threads << " threads";
  }
}

TEST(ImageFill, StraightFillsCutTheRectangle) {
  const RectF r{0, 0, 100, 50}, uv{0, 0, 1, 1};
  struct Case {
    FillMethod method;
    int origin;
    RectF rect, uv;
  };
  // An amount of 0.25 keeps a quarter, and the picture area is cut by the same share so that the
  // picture is not squeezed. Vertical from origin 0 keeps the bottom: 50 * 0.25 = 12.5, so y runs
  // from 37.5 to 50 and v from 0.75 to 1. The origin picks the side that stays.
  const Case cases[] = {
      {FillMethod::horizontal, 0, {0, 0, 25, 50}, {0, 0, 0.25f, 1}},
      {FillMethod::horizontal, 1, {75, 0, 100, 50}, {0.75f, 0, 1, 1}},
      {FillMethod::vertical, 0, {0, 37.5f, 100, 50}, {0, 0.75f, 1, 1}},
      {FillMethod::vertical, 1, {0, 0, 100, 12.5f}, {0, 0, 1, 0.25f}},
  };
  for (const Case& c : cases) {
    const FillGeometry g = fill_geometry(r, uv, {c.method, c.origin, 0.25f, true});
    EXPECT_TRUE(g.visible);
    EXPECT_EQ(g.rect, c.rect);
    EXPECT_EQ(g.uv, c.uv);
    EXPECT_FALSE(g.sector);
  }
  // The two ends are special: nothing filled is reported as not visible, and a full radial fill
  // has no sector, so it is drawn as a plain rectangle.
  EXPECT_FALSE(fill_geometry(r, uv, {FillMethod::radial360, 0, 0, true}).visible);
  const FillGeometry full = fill_geometry(r, uv, {FillMethod::radial90, 0, 1, true});
  EXPECT_TRUE(full.visible);
  EXPECT_FALSE(full.sector);
  const FillGeometry radial = fill_geometry(r, uv, {FillMethod::radial360, 0, 0.5f, false});
  ASSERT_TRUE(radial.sector);
  // Half of 360 degrees. The sweep stays positive although the last flag is false.
  EXPECT_FLOAT_EQ(radial.sector->sweep_degrees, 180);
}

TEST(ImageFill, PreserveAspectCentresThePicture) {
  // A 200 x 100 picture shrinks by half to 100 x 50, leaving 50 rows, 25 above and 25 below. A
  // picture without width has no shape to keep, so the rectangle comes back unchanged.
  EXPECT_EQ(preserve_aspect({0, 0, 100, 100}, 200, 100), (RectF{0, 25, 100, 75}));
  EXPECT_EQ(preserve_aspect({0, 0, 100, 100}, 50, 100), (RectF{25, 0, 75, 100}));
  EXPECT_EQ(preserve_aspect({0, 0, 100, 100}, 0, 100), (RectF{0, 0, 100, 100}));
}

TEST(ImageFill, CoverCropsToTheRectanglesShapeAroundTheFocus) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    RectF uv;
    float rw, rh, pw, ph, fx, fy;
    RectF expected;
  };
  // The window's share of the long side is the ratio of the two shapes: a 400 x 100 picture in a
  // square slot shows 0.25 of its width, and a focus of 0.625 puts that at 0.5 to 0.75. A window
  // that would pass an edge is slid back, not shrunk: half a height around 0.1 would be -0.15 to
  // 0.35 and becomes 0 to 0.5. In a sprite's area the shares apply to that area.
  const Case cases[] = {
      {"wide picture, square slot: the middle half", {0, 0, 1, 1}, 100, 100, 200, 100, 0.5f, 0.5f, {0.25f, 0, 0.75f, 1}},
      {"tall picture, square slot", {0, 0, 1, 1}, 100, 100, 300, 400, 0.5f, 0.5f, {0, 0.125f, 1, 0.875f}},
      {"same shape: untouched", {0, 0, 1, 1}, 280, 310, 560, 620, 0.2f, 0.9f, {0, 0, 1, 1}},
      {"focus at the left edge stops at the edge", {0, 0, 1, 1}, 100, 100, 200, 100, 0, 0.5f, {0, 0, 0.5f, 1}},
      {"focus right of centre", {0, 0, 1, 1}, 100, 100, 400, 100, 0.625f, 0.5f, {0.5f, 0, 0.75f, 1}},
      {"focus beyond the picture counts as its edge", {0, 0, 1, 1}, 100, 100, 200, 100, 7, 0.5f, {0.5f, 0, 1, 1}},
      {"focus near the top of a tall picture", {0, 0, 1, 1}, 100, 100, 100, 200, 0.5f, 0.1f, {0, 0, 1, 0.5f}},
      {"inside a sprite's area", {0.5f, 0, 1, 0.5f}, 100, 100, 200, 100, 0.5f, 0.5f, {0.625f, 0, 0.875f, 0.5f}},
      {"a focus that is not a number: the centre", {0, 0, 1, 1}, 100, 100, 200, 100, nan, nan, {0.25f, 0, 0.75f, 1}},
      {"no rectangle: untouched", {0, 0, 1, 1}, 0, 100, 200, 100, 0.5f, 0.5f, {0, 0, 1, 1}},
      {"no picture: untouched", {0, 0, 1, 1}, 100, 100, 200, 0, 0.5f, 0.5f, {0, 0, 1, 1}},
      {"infinite slot: untouched", {0, 0, 1, 1}, inf, 100, 200, 100, 0.5f, 0.5f, {0, 0, 1, 1}},
      {"a slot of NaN: untouched", {0, 0, 1, 1}, nan, 100, 200, 100, 0.5f, 0.5f, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RectF got = cover_uv(c.uv, c.rw, c.rh, c.pw, c.ph, c.fx, c.fy);
    EXPECT_FLOAT_EQ(got.x0, c.expected.x0);
    EXPECT_FLOAT_EQ(got.y0, c.expected.y0);
    EXPECT_FLOAT_EQ(got.x1, c.expected.x1);
    EXPECT_FLOAT_EQ(got.y1, c.expected.y1);
  }
  // Extreme shapes still give a window inside the picture.
  const RectF thin = cover_uv({0, 0, 1, 1}, 1e-30f, 1e30f, 1e30f, 1e-30f, 0.5f, 0.5f);
  // 1e30 / 1e-30 overflows a float. If that led to NaN, the comparisons would be false and the
  // test would fail, so this checks for a real number as well as for the range.
  EXPECT_TRUE(thin.x0 >= 0 && thin.x1 <= 1 && thin.x0 <= thin.x1) << thin.x0 << " " << thin.x1;
}

TEST(ElementEffects, TonesAndGradients) {
  const Pixel red_px = pack(255, 0, 0, 255);
  // Red weighs about 0.3 in the grey value: 77 of 255.
  EXPECT_EQ(apply_tone({ToneKind::grayscale, 1}, red_px), pack(77, 77, 77, 255));
  EXPECT_EQ(apply_tone({ToneKind::negative, 1}, red_px), pack(0, 255, 255, 255));
  EXPECT_EQ(apply_tone({ToneKind::negative, 0}, red_px), red_px);
  EXPECT_EQ(apply_tone({ToneKind::sepia, 1}, pack(0, 0, 0, 255)), pack(0, 0, 0, 255));
  // Premultiplied: a half-transparent pixel stays within its alpha.
  const Pixel n = apply_tone({ToneKind::negative, 1}, pack(100, 0, 0, 128));
  EXPECT_EQ(n, pack(28, 128, 128, 128));

  GradientEffect g;
  g.color1 = {1, 0, 0, 1};
  g.color2 = {0, 0, 1, 1};
  GradientSampler s(g);
  EXPECT_EQ(s.at(0, 0.5f), (ColorF{1, 0, 0, 1}));
  EXPECT_EQ(s.at(1, 0.5f), (ColorF{0, 0, 1, 1}));
  g.rotation_degrees = 90;  // top to bottom
  // A new sampler is made after every change to the effect. At 90 degrees the second coordinate
  // drives the gradient, and the first stays at the middle.
  GradientSampler v(g);
  EXPECT_NEAR(v.at(0.5f, 0).r, 1, 1e-5);
  EXPECT_NEAR(v.at(0.5f, 1).b, 1, 1e-5);
  g.rotation_degrees = 0;
  g.offset = 0.5f;  // the whole gradient moves toward its end
  // The middle, 0.5, plus the offset of 0.5 reaches 1, the position of the second colour.
  EXPECT_NEAR(GradientSampler(g).at(0.5f, 0.5f).b, 1, 1e-5);
}

// The span form (several pixels at a time) gives apply()'s pixels bit for bit, over and past the
// element, with colours beyond 0..1, see-through colours, any axis and a NaN coordinate.
TEST(ElementEffects, GradientSpansMatchOnePixelAtATime) {
  struct Case {
    GradientKind kind;
    ColorF c1, c2;
    float offset, rotation;
  };
  const Case cases[] = {
      {GradientKind::two_colors, {1, 0.43f, 0.78f, 1}, {0.43f, 0.85f, 1, 1}, 0, 0},
      {GradientKind::two_colors, {1, 0, 0, 0.5f}, {0, 0, 1, 0.2f}, 0.3f, 37},
      {GradientKind::two_colors, {1.7f, -0.2f, 0.5f, 1.4f}, {0, 2, 1, -0.5f}, -0.6f, 200},
      {GradientKind::two_colors, {0, 0, 0, 0}, {1, 1, 1, 1}, 0, 90},
      {GradientKind::four_colors, {1, 0, 0, 1}, {0, 1, 0, 0.7f}, 0.2f, 15},
  };
  std::vector<float> s, t;
  for (int i = 0; i < 203; ++i) {
    // The first coordinate climbs from -0.3 to about 1.26 while the second falls from 1.2 to about
    // -0.64, so both pass outside 0..1 at either end and neither is constant along the span.
    s.push_back(-0.3f + 0.0077f * static_cast<float>(i));
    t.push_back(1.2f - 0.0091f * static_cast<float>(i));
  }
  // Index 57 is reached only by the lengths 64 and 203. The shorter runs stay free of NaN.
  s[57] = std::nanf("");
  const std::vector<Pixel> src = [] {
    std::vector<Pixel> v;
    for (int i = 0; i < 203; ++i) {
      // 37 is odd, so i * 37 % 256 gives 203 different alphas, starting with 0. The colours are at
      // most the alpha, which keeps the pixels validly premultiplied.
      const std::uint32_t a = static_cast<std::uint32_t>(i * 37 % 256);
      v.push_back(pack(a * 3 / 4, a / 2, a, a));
    }
    return v;
  }();
  for (const Case& c : cases) {
    GradientEffect g;
    g.kind = c.kind;
    // The four-colour case repeats its two colours, so colours 1 and 3 match and so do 2 and 4.
    // The second offset is opposite in sign along y, so mixing up the axes changes the result.
    g.color1 = g.color3 = c.c1;
    g.color2 = g.color4 = c.c2;
    g.offset = c.offset;
    g.offset2 = {c.offset, -c.offset};
    g.rotation_degrees = c.rotation;
    const GradientSampler sampler(g);
    // Besides the empty span, these lengths include runs too short for a four-wide loop (1 and 3),
    // whole blocks (4 and 64) and blocks with a tail (7 and 203 both leave 3).
    for (int n : {0, 1, 3, 4, 7, 64, 203}) {
      // The expected pixels are copied before apply_span changes the others in place, so both
      // forms start from the same input.
      std::vector<Pixel> got(src.begin(), src.begin() + n), want = got;
      sampler.apply_span(got.data(), n, s.data(), t.data());
      for (int i = 0; i < n; ++i) want[static_cast<std::size_t>(i)] = sampler.apply(want[static_cast<std::size_t>(i)], s[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(i)]);
      ASSERT_EQ(got, want) << "rotation " << c.rotation << ", " << n << " pixels";
    }
  }
}

class PngTest : public ::testing::Test {
 protected:
  // The folder must be declared before the path: members are initialized in order of declaration
  // and the path is read from the folder. GoogleTest builds a new fixture for each test, so the
  // tests do not see each other's files.
  kestrava::testing::TempFolder folder{"kestrava-png"};
  const std::filesystem::path dir = folder.path();
};

TEST_F(PngTest, RoundTripKeepsPremultipliedPixels) {
  Surface s = testing::synthetic_photo(33, 17);
  // PNG holds straight alpha, so this pixel is divided by its alpha and multiplied again: 64 * 255
  // / 128 = 127.5, stored as 128, comes back as 128 * 128 / 255 = 64.25, or 64. The comparison
  // allows one step for such rounding. A fully transparent pixel must also survive, without a
  // division by its zero alpha.
  s.row(0)[0] = pack(64, 32, 0, 128);
  s.row(0)[1] = 0;
  write_png(s, dir / "a.png");
  const Surface back = read_png(dir / "a.png");
  EXPECT_EQ(back.width(), 33);
  EXPECT_TRUE(compare_images(back, s, {1, 0}).passed);
  // No partial file may be left beside the picture once the write has finished.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.png.part"));
}

TEST_F(PngTest, BadFilesAreReportedByName) {
  { std::ofstream(dir / "junk.png") << "not a png at all"; }
  // The message is checked as well as the type, hence the try block in place of EXPECT_THROW. FAIL
  // leaves the test at once if nothing was thrown.
  try {
    read_png(dir / "junk.png");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("junk.png is not a PNG"), std::string::npos);
  }
  // A truncated PNG.
  const auto bytes = encode_png(testing::synthetic_photo(20, 20));
  { std::ofstream(dir / "cut.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 60); }
  // 60 bytes are enough for the 8-byte signature and the 25-byte header chunk, so this file passes
  // as a PNG at first and has to be caught when its data runs out.
  EXPECT_THROW(read_png(dir / "cut.png"), std::runtime_error);
  EXPECT_THROW(read_png(dir / "missing.png"), std::runtime_error);
  // Writing does not create a missing folder; it throws. An empty surface is refused by the
  // encoder too.
  EXPECT_THROW(write_png(Surface(2, 2), dir / "no-such-dir" / "x.png"), std::runtime_error);
  EXPECT_THROW(encode_png(Surface()), std::runtime_error);
  // Its folder removed under it: the file is still named, and the test ends cleanly.
  std::filesystem::remove_all(dir);
  try {
    read_png(dir / "junk.png");
    FAIL();
  } catch (const std::runtime_error& e) {
    // Only the file's name is expected here, not the reason, because the file can no longer be
    // opened and its content never gets looked at.
    EXPECT_NE(std::string(e.what()).find("junk.png"), std::string::npos) << e.what();
  }
}

TEST(ImageCompare, CountsPixelsBeyondTolerance) {
  Surface a(10, 10), b(10, 10);
  a.clear({0.5f, 0.5f, 0.5f, 1});
  b.clear({0.5f, 0.5f, 0.5f, 1});
  EXPECT_TRUE(compare_images(a, b).passed);
  // A clear to 0.5 stores 128, so this pixel's blue differs by 12, four times the tolerance of 3
  // used below.
  b.row(3)[3] = pack(128, 128, 140, 255);
  const CompareResult r = compare_images(a, b, {3, 0});
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.differing_pixels, 1);
  EXPECT_EQ(r.max_channel_difference, 12);
  // The second limit is the share of pixels that may differ: 1 of 100 is 0.01, and exactly
  // reaching the limit still passes.
  EXPECT_TRUE(compare_images(a, b, {3, 0.01}).passed);
  // Different sizes count as a failed comparison and do not throw, unlike in copy_surface.
  EXPECT_FALSE(compare_images(a, Surface(9, 10)).passed);
}

}  // namespace
}  // namespace kestrava::raster

namespace kestrava::raster {
namespace {

TEST(HalfFloat, RowConversionsMatchTheSingleValueOnes) {
  std::vector<float> in;
  for (int i = -2000; i < 2000; ++i) in.push_back(i * 0.37f + (i % 7) * 1e-4f);
  // These two make 4002 values, which leaves a tail of two after blocks of four or eight. The
  // first overflows to infinity. The second lies just beyond half of the smallest subnormal,
  // 5.96e-8, so it rounds away from zero to that value.
  in.push_back(1e9f);
  in.push_back(-3e-8f);
  std::vector<std::uint16_t> halves(in.size());
  floats_to_halves(in.data(), halves.data(), in.size());
  std::vector<float> back(in.size());
  halves_to_floats(halves.data(), back.data(), in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(halves[i], float_to_half(in[i])) << in[i];
    EXPECT_EQ(back[i], half_to_float(halves[i])) << in[i];
  }
}

#if defined(__x86_64__)
// Every half, and floats across the whole range (subnormals, the rounding edges, overflow), each
// variant against the plain one; NaNs only need to stay NaNs.
TEST(HalfFloat, TheF16cVariantGivesThePlainValuesBitForBit) {
  if (!half_variants::f16c_available()) GTEST_SKIP() << "this processor has no F16C";
  std::vector<std::uint16_t> halves(65536 + 5);  // 5 more: the one-by-one tail runs too
  // The cast wraps after 65535, so the five extra entries are the halves 0 to 4 again.
  for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = static_cast<std::uint16_t>(i);
  std::vector<float> plain(halves.size()), f16c(halves.size());
  half_variants::halves_to_floats_plain(halves.data(), plain.data(), halves.size());
  half_variants::halves_to_floats_f16c(halves.data(), f16c.data(), halves.size());
  for (std::size_t i = 0; i < halves.size(); ++i) {
    if (std::isnan(plain[i])) {
      EXPECT_TRUE(std::isnan(f16c[i])) << "half " << i;
    } else {
      // Comparing bits tells 0 from -0, which == on floats would take as equal.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(plain[i]), std::bit_cast<std::uint32_t>(f16c[i])) << "half " << i;
    }
  }
  std::vector<float> floats;
  // The counter has 64 bits because a 32-bit one would wrap before exceeding 0xffffffff and the
  // loop would never end. The odd step gives about 65,500 patterns whose low bits vary as well as
  // their exponents.
  for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 65521) floats.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  // 65520 lies midway between 65504 and the next step, 65536, and rounds to infinity; 65519.99
  // stays finite. 2.9802322e-8 is 2^-25, midway between 0 and the smallest half, and goes to the
  // even one, 0; the float just above it rounds up.
  for (float f : {65504.0f, 65519.99f, 65520.0f, 5.9604645e-8f, 2.9802322e-8f, 2.9802326e-8f, -0.0f, 1e-45f})
    floats.push_back(f);
  std::vector<std::uint16_t> plain_h(floats.size()), f16c_h(floats.size());
  half_variants::floats_to_halves_plain(floats.data(), plain_h.data(), floats.size());
  half_variants::floats_to_halves_f16c(floats.data(), f16c_h.data(), floats.size());
  for (std::size_t i = 0; i < floats.size(); ++i) {
    if (std::isnan(floats[i])) {
      EXPECT_TRUE(std::isnan(half_to_float(f16c_h[i]))) << floats[i];
    } else {
      EXPECT_EQ(plain_h[i], f16c_h[i]) << std::hexfloat << floats[i];
    }
  }
}
#endif

}  // namespace
}  // namespace kestrava::raster

namespace kestrava::raster {
namespace {

TEST(Quad, VectorVariantsGiveIdenticalPixels) {
  const Texture t = make_texture(testing::synthetic_photo(300, 200, 4));
  Surface wide(160, 120), narrow(160, 120);
  for (float deg : {0.0f, 7.0f, 33.0f, -70.0f, 180.0f}) {
    QuadDraw q;
    // The unturned picture is also narrowed to 0.7 of its width; the turned ones keep their scale.
    q.transform = Matrix3::translate(80, 60) * Matrix3::rotate_degrees(deg) * Matrix3::scale(deg == 0 ? 0.7 : 1, 1);
    q.rect = {-70, -45, 70, 45};
    q.texture = t.view();
    q.tint = {1, 0.8f, 0.9f, 0.8f};
    set_wide_simd(true);
    draw_quad(wide, q);
    set_wide_simd(false);
    draw_quad(narrow, q);
    // The switch stays as it was last set, beyond the draw that used it, so the wide form is
    // turned on again for the tests that run later in this process.
    set_wide_simd(true);
  }
  EXPECT_EQ(wide.pixels(), narrow.pixels());
}

}  // namespace
}  // namespace kestrava::raster

namespace kestrava::raster {
namespace {

TEST(DisplayList, SkippingHiddenPixelsChangesNothing) {
  auto photo = make_shared_texture(testing::synthetic_photo(120, 90, 5));
  DisplayList list;
  Surface direct(140, 120);
  direct.clear({0.3f, 0.2f, 0.1f, 1});
  list.clear({0.3f, 0.2f, 0.1f, 1});
  const float angles[4] = {0, 20, -35, 8};
  for (int i = 0; i < 4; ++i) {
    QuadCommand c;
    c.draw.transform = Matrix3::translate(60.0f + 8 * i, 55.0f + 6 * i) * Matrix3::rotate_degrees(angles[i]);
    c.draw.rect = {-50, -40, 50, 40};
    c.draw.tint = {1, 1, 1, i == 1 ? 0.6f : 1.0f};  // the others are opaque and hide what is under them
    c.texture = photo;
    // The direct draw needs its own copy with a view of the texture. It is made and drawn before
    // the command is moved into the list, since the command may not be read after that.
    QuadDraw d = c.draw;
    d.texture = photo->view();
    draw_quad(direct, d);
    list.add(std::move(c));
  }
  // This confirms that an opaque picture qualifies for hiding what is below it. Without it the
  // comparison could pass simply because nothing was ever skipped.
  EXPECT_TRUE(can_hide([&] {
    QuadDraw d;
    d.texture = photo->view();
    d.opaque_texture = true;
    return d;
  }()));
  Surface listed(140, 120);
  ThreadPool pool(2);
  list.execute(listed, pool);
  EXPECT_EQ(listed.pixels(), direct.pixels());
}

// Plain colours: covered pixels take the colour blended over what is there (opaque ones replace
// it), edges lie between, and a transparent colour leaves every pixel alone in every mode.
TEST(Quad, PlainColoursBlendOverWhatIsThere) {
  struct Case {
    ColorF tint;
    BlendMode mode;
  };
  // Normal mode appears both opaque and see-through because an opaque colour may replace pixels
  // without reading them. The colours with zero alpha still have full red, green and blue, which
  // must not leak into additive or screen.
  const Case cases[] = {{{0.9f, 0.2f, 0.3f, 1}, BlendMode::normal},   {{0.9f, 0.2f, 0.3f, 0.44f}, BlendMode::normal},
                        {{0.1f, 0.6f, 0.3f, 0.63f}, BlendMode::additive}, {{0.5f, 0.5f, 0.9f, 0.8f}, BlendMode::screen},
                        {{1, 1, 1, 0}, BlendMode::normal},            {{1, 1, 1, 0}, BlendMode::additive},
                        {{1, 1, 1, 0}, BlendMode::screen}};
  const Surface background = testing::synthetic_photo(300, 40, 3);
  for (const Case& c : cases) {
    for (double deg : {0.0, 3.0}) {
      Surface s = background;
      QuadDraw q;
      q.rect = {-140, -12, 140, 12};
      q.transform = Matrix3::translate(150, 20) * Matrix3::rotate_degrees(deg);
      q.tint = c.tint;
      q.blend = c.mode;
      draw_quad(s, q);
      const Pixel colour = premultiplied(c.tint);
      int changed = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x) {
          const Pixel was = background.row(y)[x], now = s.row(y)[x];
          changed += now != was;
          // The quad spans x 10 to 290 and y 8 to 32. Turned by 3 degrees, its long sides shift by
          // about 130 * 0.052 = 6.8 rows at x 20 and 280, so the upper side comes down to about
          // row 14.8, still above row 16. The pixels checked are therefore fully covered at both
          // angles.
          if (x < 20 || x >= 280 || y < 16 || y >= 24) continue;  // well inside either way
          const Pixel want = c.mode == BlendMode::normal ? pixel_ops::over(was, colour)
                             : c.mode == BlendMode::additive ? pixel_ops::add(was, colour)
                                                             : pixel_ops::screen(was, colour);
          ASSERT_EQ(now, want) << blend_mode_name(c.mode) << " alpha " << c.tint.a << ", " << deg << " degrees, at " << x << ", " << y;
        }
      // A transparent colour may not change even an edge pixel. The others must change more than
      // 5600 of about 280 * 24 = 6720 covered pixels, which leaves room for those that happen to
      // keep their value.
      if (c.tint.a == 0) EXPECT_EQ(changed, 0) << blend_mode_name(c.mode);
      else EXPECT_GT(changed, 280 * 20) << blend_mode_name(c.mode);
    }
  }
}

// Clears and solid quads under opaque pictures are left out where the pictures cover them: the
// frame is the same as drawing everything in order.
TEST(DisplayList, ClearsAndSolidQuadsUnderOpaqueOnesChangeNothing) {
  auto photo = make_shared_texture(testing::synthetic_photo(90, 70, 6));
  // The half-float target goes through the same list, so leaving out hidden pixels has to be exact
  // in that format as well.
  for (PixelFormat format : {PixelFormat::rgba8, PixelFormat::rgba_half}) {
    DisplayList list;
    Surface direct(130, 110, format);
    const ColorF clear{0.1f, 0.5f, 0.2f, 1};
    direct.clear(clear);
    list.clear(clear);
    QuadCommand solid;  // a solid opaque colour, itself partly under the picture
    // The left side covers half a column and the bottom a quarter of a row. The clear still shows
    // through there, so only the fully covered inside may hide it.
    solid.draw.rect = {5.5f, 8, 120, 60.25f};
    solid.draw.tint = {0.9f, 0.2f, 0.3f, 1};
    QuadCommand picture;
    picture.draw.transform = Matrix3::translate(64.5, 55);
    picture.draw.rect = {-50, -40, 50, 40};
    picture.texture = photo;
    for (QuadCommand* c : {&solid, &picture}) {
      QuadDraw d = c->draw;
      if (c->texture) d.texture = c->texture->view();
      draw_quad(direct, d);
      list.add(*c);
    }
    // The solid colour must count as able to hide, or the part of this test about skipping the
    // clear would not be exercised.
    EXPECT_TRUE(can_hide(solid.draw));
    Surface listed(130, 110, format);
    ThreadPool pool(3);
    list.execute(listed, pool);
    for (int y = 0; y < 110; ++y)
      for (int x = 0; x < 130; ++x) {
        const PremulF a = listed.get(x, y), b = direct.get(x, y);
        // The channels are compared exactly, with no tolerance: leaving work out must not alter
        // even the last bit.
        ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << x << ", " << y;
      }
  }
}

}  // namespace
}  // namespace kestrava::raster

namespace kestrava::raster {
namespace {

TEST(DisplayList, BandCommandsDrawTheirRowsInOrder) {
  DisplayList list;
  list.clear({0, 0, 0, 1});
  // The function gets a range of rows and writes only those, since other bands may be drawing the
  // rest of the same surface at the same time. It marks one pixel a row, on the diagonal.
  list.add(BandCommand{[](Surface& t, int y0, int y1) {
    for (int y = y0; y < y1; ++y) t.row(y)[y % t.width()] = pack(255, 255, 255, 255);
  }});
  QuadDraw cover;
  cover.rect = {0, 0, 4, 40};
  cover.tint = {1, 0, 0, 1};
  QuadCommand c;
  c.draw = cover;
  list.add(std::move(c));  // later: over the band command's pixels
  Surface s(40, 40);
  ThreadPool pool(3);
  list.execute(s, pool);
  // The three pixels show the order: 2, 2 is on the diagonal but under the red quad added later,
  // 20, 20 is on the diagonal beyond the quad, and its neighbour still has the cleared black.
  EXPECT_EQ(s.row(2)[2], pack(255, 0, 0, 255));
  EXPECT_EQ(s.row(20)[20], pack(255, 255, 255, 255));
  EXPECT_EQ(s.row(20)[21], pack(0, 0, 0, 255));
}

}  // namespace
}  // namespace kestrava::raster

namespace kestrava::raster {
namespace {

TEST(ThreadPool, CoversEveryRowOnceAndRunsNestedWorkInline) {
  ThreadPool pool(4);
  // Plain integers are enough because no two bands share a row. A row handed out twice would give
  // 2 here, and one left out 0.
  std::vector<int> hits(1000, 0);
  std::atomic<int> nested{0};
  pool.run_bands(1000, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) ++hits[y];
    // The inner call comes from inside a band of the same pool. If it waited for threads that are
    // themselves busy with outer bands, the test could hang. Its pieces add up to 3 rows however
    // they are split, so the total is 3 times the number of outer bands.
    pool.run_bands(3, [&](int a, int b) { nested += b - a; });
  });
  for (int h : hits) ASSERT_EQ(h, 1);
  EXPECT_GT(nested.load(), 0);
  EXPECT_EQ(nested.load() % 3, 0);
  // With no rows the function must not be called at all, not even with an empty range.
  pool.run_bands(0, [&](int, int) { FAIL(); });
}

}  // namespace
}  // namespace kestrava::raster
