/*
 * Paints a set of small fixed pictures, one function per group of drawing features, and lists them
 * by name for a test to draw and compare. A typical scene opens an opaque canvas, fills in draw
 * descriptions from constants, draws them in order and returns the surface by value. The photo
 * texture and the font collection are built on first use and then shared; the pictures themselves
 * are not, so scenes can run alone or in any order. Sizes, positions and colours decide the stored
 * pictures, and changing one means renewing that golden image.
 */
#include "tests/raster/golden_scenes.h"

#include "engine/raster/display_list.h"
#include "engine/raster/font.h"
#include "engine/raster/image_fill.h"
#include "engine/raster/quad.h"
#include "engine/raster/text_draw.h"
#include "engine/raster/text_layout.h"
#include "tests/raster/synthetic_photo.h"

namespace kestrava::raster::testing {

namespace {

// The static keeps the texture alive for the whole run, so the views that draws take from it never
// outlast it.
const Texture& photo() {
  static const Texture t = make_texture(synthetic_photo(256, 192, 1));
  return t;
}

// Alpha 1 matters: PNG stores straight alpha, and only an opaque picture survives the trip to the
// file and back exactly.
Surface canvas(int w, int h) {
  Surface s(w, h);
  s.clear({0.15f, 0.15f, 0.2f, 1});
  return s;
}

// A quad of size w x h centred at (cx, cy), rotated by deg.
Matrix3 placed(float cx, float cy, float deg) { return Matrix3::translate(cx, cy) * Matrix3::rotate_degrees(deg); }

// The rectangle is centred on the origin, so the rotation turns it about its own middle before the
// move. A 110 x 80 quad at (80, 60) covers 25..135 by 20..100 before turning.
QuadDraw photo_quad(float cx, float cy, float w, float h, float deg) {
  QuadDraw q;
  q.transform = placed(cx, cy, deg);
  q.rect = {-w / 2, -h / 2, w / 2, h / 2};
  q.texture = photo().view();
  return q;
}

// Layout and glyph drawing must be given the same collection; one shared static ensures that.
FontCollection& fonts() {
  static FontCollection f = FontCollection::with_system_fallbacks();
  return f;
}

// The box's size limits the layout and its top-left corner places the result. The whole string is
// laid out before `visible` cuts it, so hiding characters does not move the others.
void text(Surface& s, const std::string& str, RectF box, TextStyle style, ColorF color, int visible = -1) {
  const TextLayout l = layout_text(fonts(), str, style, box.width(), box.height());
  GlyphRunDraw how;
  how.color = color;
  draw_glyph_run(s, make_glyph_run(fonts(), l, {box.x0, box.y0}, visible), how);
}

Surface rotated_tinted() {
  Surface s = canvas(160, 120);
  QuadDraw q = photo_quad(80, 60, 110, 80, 25);
  q.tint = {1, 0.7f, 0.5f, 0.9f};
  draw_quad(s, q);
  return s;
}

// The columns are 60 pixels apart. In the first, the quads overlap over 25..50 by 30..50; in the
// last, the top quad reaches x = 185 and is cut by the 180-pixel canvas.
Surface blend_modes() {
  Surface s = canvas(180, 80);
  const BlendMode modes[3] = {BlendMode::normal, BlendMode::additive, BlendMode::screen};
  for (int i = 0; i < 3; ++i) {
    QuadDraw base;
    base.rect = {10.0f + 60 * i, 10, 50.0f + 60 * i, 50};
    base.tint = {0.8f, 0.2f, 0.2f, 1};
    draw_quad(s, base);
    QuadDraw top;
    top.rect = {25.0f + 60 * i, 30, 65.0f + 60 * i, 70};
    top.tint = {0.2f, 0.4f, 0.9f, 0.6f};
    top.blend = modes[i];
    draw_quad(s, top);
  }
  return s;
}

Surface mipmapped_minify() {
  Surface s = canvas(160, 80);
  // The same striped photo at a sixth of its size, then at full scale for comparison.
  QuadDraw small = photo_quad(30, 40, 256.0f / 6, 192.0f / 6, 0);
  draw_quad(s, small);
  // 96 x 72 is three eighths of the photo's 256 x 192, here with a turn as well.
  QuadDraw big = photo_quad(110, 40, 96, 72, 10);
  draw_quad(s, big);
  return s;
}

Surface projective() {
  Surface s = canvas(160, 120);
  QuadDraw q;
  q.rect = {0, 0, 1, 1};
  // A trapezoid: a perspective view of the photo.
  Matrix3 m;
  // Row by row, with the divisor in the bottom row: w = 0.5y + 1. The top corners land at (10, 20)
  // and (130, 20); the bottom ones are divided by 1.5 and land near (26.7, 73.3) and (106.7,
  // 73.3).
  m.m = {120, 30, 10, 0, 90, 20, 0, 0.5, 1};
  q.transform = m;
  q.texture = photo().view();
  draw_quad(s, q);
  return s;
}

Surface fills() {
  Surface s = canvas(260, 110);
  struct Case {
    FillMethod method;
    int origin;
    float amount;
    bool clockwise;
  };
  const Case cases[10] = {{FillMethod::horizontal, 0, 0.6f, true}, {FillMethod::horizontal, 1, 0.3f, true},
                          {FillMethod::vertical, 0, 0.7f, true},   {FillMethod::vertical, 1, 0.4f, true},
                          {FillMethod::radial90, 0, 0.5f, true},   {FillMethod::radial90, 2, 0.3f, false},
                          {FillMethod::radial180, 0, 0.75f, true}, {FillMethod::radial180, 3, 0.5f, false},
                          {FillMethod::radial360, 0, 0.3f, true},  {FillMethod::radial360, 2, 0.8f, false}};
  for (int i = 0; i < 10; ++i) {
    // Integer division gives the row and the remainder the column: case 6 is row 1, column 1, at
    // (56, 57).
    const float x = 5.0f + (i % 5) * 51, y = 5.0f + (i / 5) * 52;
    const FillGeometry g = fill_geometry({x, y, x + 46, y + 46}, {0, 0, 1, 1},
                                         {cases[i].method, cases[i].origin, cases[i].amount, cases[i].clockwise});
    if (!g.visible) continue;
    QuadDraw q;
    // Straight fills shorten the rectangle and its uv, partial radial ones add a sector; copying
    // all three serves both kinds.
    q.rect = g.rect;
    q.uv = g.uv;
    q.sector = g.sector;
    q.texture = photo().view();
    draw_quad(s, q);
  }
  return s;
}

Surface masks() {
  Surface s = canvas(160, 80);
  static const Surface disc = disc_picture(64);
  // A photo shown through a disc-shaped mask.
  QuadDraw q = photo_quad(40, 40, 90, 70, 0);
  // The matrix goes from canvas to mask, hence the minus signs: canvas (8, 8) reads mask (0, 0).
  AlphaMask m{&disc, Matrix3::translate(-8, -8)};  // the disc's 64 x 64 at (8, 8)
  q.mask = &m;
  draw_quad(s, q);
  // A rotated photo clipped by a rectangle.
  QuadDraw r = photo_quad(120, 40, 80, 60, 30);
  // The clip is in canvas pixels and does not turn with the quad.
  r.clip = RectI{90, 15, 150, 65};
  draw_quad(s, r);
  return s;
}

Surface element_effects() {
  Surface s = canvas(200, 100);
  GradientEffect two;
  two.color1 = {1, 0.2f, 0.2f, 1};
  two.color2 = {0.2f, 0.3f, 1, 1};
  two.rotation_degrees = 45;
  two.offset = 0.1f;
  GradientEffect four;
  four.kind = GradientKind::four_colors;
  four.color1 = {1, 0, 0, 1};
  four.color2 = {0, 1, 0, 1};
  four.color3 = {0, 0, 1, 1};
  four.color4 = {1, 1, 0, 1};
  four.offset2 = {0.1f, -0.1f};
  QuadDraw a;
  a.rect = {5, 5, 45, 45};
  // Draws hold plain pointers to their effects, so the effects must live until draw_quad returns.
  a.gradient = &two;
  draw_quad(s, a);
  QuadDraw b = photo_quad(75, 25, 40, 40, 0);
  b.gradient = &four;
  draw_quad(s, b);
  const ToneEffect tones[3] = {{ToneKind::grayscale, 1}, {ToneKind::sepia, 1}, {ToneKind::negative, 0.5f}};
  for (int i = 0; i < 3; ++i) {
    QuadDraw t = photo_quad(25.0f + 55 * i, 75, 50, 38, 0);
    t.tone = &tones[i];
    draw_quad(s, t);
  }
  // Tone and gradient on one quad, so the order in which they are applied shows in the picture.
  QuadDraw c = photo_quad(160, 50, 60, 45, -15);
  c.tone = &tones[0];
  c.gradient = &two;
  draw_quad(s, c);
  return s;
}

Surface text_scripts() {
  Surface s = canvas(240, 200);
  TextStyle st;
  st.size_px = 26;
  text(s, "Asha & Ravi", {8, 4, 232, 44}, st, {1, 1, 1, 1});
  text(s, "आशा और रवि", {8, 48, 232, 92}, st, {1, 0.9f, 0.5f, 1});
  text(s, "આશા અને રવિ", {8, 96, 232, 140}, st, {0.6f, 1, 0.7f, 1});
  // The style is shared, so this changes only the Arabic line below.
  st.horizontal = HorizontalAlign::right;
  text(s, "أحمد وفاطمة", {8, 144, 232, 192}, st, {0.6f, 0.8f, 1, 1});
  return s;
}

Surface text_layouts() {
  Surface s = canvas(240, 200);
  TextStyle st;
  st.size_px = 16;
  st.horizontal = HorizontalAlign::center;
  st.vertical = VerticalAlign::middle;
  st.line_spacing = 1.2f;
  const RectF box{10, 10, 120, 110};
  QuadDraw frame;
  frame.rect = box;
  frame.tint = {0.3f, 0.3f, 0.35f, 1};
  // The frame goes first, so the text stays on top and its place in the box can be seen.
  draw_quad(s, frame);
  text(s, "Happy birthday to you, my dearest friend, with love", box, st, {1, 1, 1, 1});
  // Truncated: only the lines that fit show.
  TextStyle tr = st;
  tr.horizontal = HorizontalAlign::left;
  tr.vertical = VerticalAlign::top;
  const RectF box2{130, 10, 230, 50};
  frame.rect = box2;
  draw_quad(s, frame);
  text(s, "One two three four five six seven eight", box2, tr, {1, 0.8f, 0.3f, 1});
  // Overflowing horizontally, right aligned, bottom.
  TextStyle ov = st;
  ov.horizontal_overflow = HorizontalOverflow::overflow;
  ov.horizontal = HorizontalAlign::right;
  ov.vertical = VerticalAlign::bottom;
  const RectF box3{130, 60, 230, 110};
  frame.rect = box3;
  draw_quad(s, frame);
  text(s, "no wrapping here at all", box3, ov, {0.5f, 1, 1, 1});
  // Visible-character limiter: the first 9 characters of two lines.
  TextStyle lim;
  lim.size_px = 20;
  // The first line has 10 characters, so a limit of 13 cuts within the second.
  text(s, "Typewriter\nsecond line", {10, 120, 230, 195}, lim, {1, 1, 1, 1}, 13);
  return s;
}

Surface half_float_target() {
  // Drawing into a half-float work target, then converting to RGBA8.
  Surface h(120, 80, PixelFormat::rgba_half);
  h.clear({0, 0, 0, 1});
  QuadDraw q = photo_quad(60, 40, 90, 60, 12);
  draw_quad(h, q);
  QuadDraw glow;
  glow.rect = {20, 20, 100, 60};
  glow.tint = {0.5f, 0.4f, 0.1f, 1};
  glow.blend = BlendMode::additive;
  draw_quad(h, glow);
  // The copy needs equal sizes; values above 1 are clamped here.
  Surface out(120, 80);
  copy_surface(h, out);
  return out;
}

Surface display_list_threads() {
  // A display list with quads and text, executed on a pool of three threads.
  Surface s(200, 150);
  DisplayList list;
  list.clear({0.1f, 0.1f, 0.1f, 1});
  // The command takes a shared pointer, so the static photo is copied into one.
  auto tex = std::make_shared<const Texture>(photo());
  for (int i = 0; i < 3; ++i) {
    QuadCommand c;
    c.draw = photo_quad(60.0f + 40 * i, 60.0f + 15 * i, 100, 75, -20.0f + 20 * i);
    c.texture = tex;
    // At alpha 0.85 the lower quads show through, which makes the drawing order visible.
    c.draw.tint = {1, 1 - 0.25f * i, 0.5f + 0.25f * i, 0.85f};
    list.add(std::move(c));
  }
  GlyphCommand g;
  TextStyle st;
  st.size_px = 18;
  g.run = make_glyph_run(fonts(), layout_text(fonts(), "Kestrava", st, 200, 40), {10, 115});
  g.how.color = {1, 1, 0.6f, 1};
  list.add(std::move(g));
  ThreadPool pool(3);
  list.execute(s, pool);
  return s;
}

}  // namespace

// The name is both the PNG's file name and the test's parameter name, so it must be unique, use
// only letters, digits and underscores, and change together with the file. The static is built on
// first call, in time for test registration.
const std::vector<GoldenScene>& golden_scenes() {
  static const std::vector<GoldenScene> scenes = {
      {"rotated_tinted", rotated_tinted},
      {"blend_modes", blend_modes},
      {"mipmapped_minify", mipmapped_minify},
      {"projective", projective},
      {"image_fills", fills},
      {"masks", masks},
      {"element_effects", element_effects},
      {"text_scripts", text_scripts},
      {"text_layouts", text_layouts},
      {"half_float_target", half_float_target},
      {"display_list_threads", display_list_threads},
  };
  return scenes;
}

}  // namespace kestrava::raster::testing
