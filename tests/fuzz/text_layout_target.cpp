// Text shaping and layout: a name in any script (marks, bidi controls, emoji, broken UTF-8) laid out
// with options taken from the input's first bytes (size, box, alignment, wrap, truncation), its glyphs
// fetched and drawn into a small picture; then the same text on a UI object of the fuzz scene under a
// transform scale from the input (mirrored, giant, not a number), drawn for a frame.
//
// Input: byte 0 size, 1 box width, 2 box height, 3 alignment and overflow bits, 4 scale, 5 line
// spacing; the rest is the text. Small values of the size, box, scale and spacing bytes pick from
// tables of hostile values, larger ones are plain numbers.
#include <cmath>
#include <limits>
#include <string>

#include "engine/raster/text_draw.h"
#include "engine/raster/text_layout.h"
#include "platform/ui.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

using namespace kestrava;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

float pick(std::uint8_t b, const float (&table)[16], float step) {
  return b < 16 ? table[b] : static_cast<float>(b - 15) * step;
}

raster::FontCollection& fonts() {
  static raster::FontCollection f = raster::FontCollection::with_system_fallbacks();
  return f;
}

}  // namespace

int kestrava_fuzz_text_layout(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const float sizes[16] = {0, -1, kNan, kInf, -kInf, 1e9f, 4096, 4097, 1e-3f, 0.5f, 1, 12, 30, 300, 3000, 64};
  const float boxes[16] = {0, -10, kNan, kInf, -kInf, 1e9f, 1, 5, 20, 72, 120, 400, 720, 1280, 4096, 1e-30f};
  const float scales[16] = {1, -1, 0, 1e3f, -1e3f, 1e9f, -1e9f, kNan, kInf, -kInf, 1e-30f, 2, -2, 300, -300, 0.01f};
  const float spacings[16] = {1, 0, -1, kNan, kInf, 1e9f, -1e9f, 0.5f, 2, 1e-30f, 1, 1, 1, 1, 1, 1};
  raster::TextStyle style;
  style.size_px = pick(data[0], sizes, 2);
  const float box_w = pick(data[1], boxes, 8), box_h = pick(data[2], boxes, 8);
  const int align = data[3] % 9;
  style.horizontal = static_cast<raster::HorizontalAlign>(align % 3);
  style.vertical = static_cast<raster::VerticalAlign>(align / 3);
  style.horizontal_overflow = data[3] & 0x10 ? raster::HorizontalOverflow::overflow : raster::HorizontalOverflow::wrap;
  style.vertical_overflow = data[3] & 0x20 ? raster::VerticalOverflow::overflow : raster::VerticalOverflow::truncate;
  const float scale = pick(data[4], scales, 0.05f);
  style.line_spacing = pick(data[5], spacings, 0.05f);
  // Fitting on the high bit: down to a share of the size, in one to four lines.
  if (data[0] & 0x80) style.fit = {true, style.size_px * static_cast<float>(data[1] & 0x0f) / 16, 1 + (data[2] >> 6)};
  const std::string text(fuzz::text_of(data + 6, size - 6));

  const raster::TextLayout layout = raster::layout_text(fonts(), text, style, box_w, box_h);
  if (layout.utf16_length != raster::utf16_length(text)) __builtin_trap();
  if (layout.ellipsis_at >= layout.utf16_length && layout.ellipsis_at != -1) __builtin_trap();
  for (const raster::PlacedGlyph& g : layout.glyphs)
    if (g.char_index < 0 || g.char_index >= layout.utf16_length || g.face < 0 || g.face >= fonts().size())
      __builtin_trap();
  const int visible = data[3] & 0x40 ? static_cast<int>(data[5]) : -1;
  raster::render_text_surface(fonts(), layout, 64, 64, {1, 1, 1, 1}, visible, {pick(data[1], boxes, 8) * 0.25f, 0});

  // The same text as a UI text: its font size in whole points, its object scaled by `scale`.
  fuzz::world();
  SceneObject& o = scenes::create_object("Text", &fuzz::canvas(), true);
  RectTransform* rt = o.rect_transform();
  rt->anchor_min = rt->anchor_max = {0.5f, 0.5f};
  rt->size_offset = {std::isfinite(box_w) ? box_w : 100, std::isfinite(box_h) ? box_h : 100};
  o.transform().set_local_scale({scale, data[3] & 0x80 ? -scale : scale, 1});
  auto* t = o.add_component<Text>();
  t->text = text;
  t->fontSize = std::isfinite(style.size_px) && style.size_px > 0 && style.size_px < 10000 ? static_cast<int>(style.size_px) : 14;
  t->lineSpacing = style.line_spacing;
  t->alignment = static_cast<TextAnchor>(align);
  t->horizontalOverflow = data[3] & 0x10 ? HorizontalWrapMode::Overflow : HorizontalWrapMode::Wrap;
  t->verticalOverflow = data[3] & 0x20 ? VerticalWrapMode::Overflow : VerticalWrapMode::Truncate;
  t->color = {1, 1, 1, 1};
  if (style.fit.shrink) {
    t->fit = TextFitMode::Shrink;
    t->fitMinSize = t->fontSize * (data[1] & 0x0f) / 16;
    t->fitLines = style.fit.max_lines;
  }
  fuzz::run_frames(1);
  scenes::destroy_now(o);
  return 0;
}
