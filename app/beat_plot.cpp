/*
 * Draws a scanned song as a chart: level curve, bias line, beat marks, scales and legend.
 * draw_beat_plot first settles the range of frames and the two scales, then maps everything
 * through y_of and x_of_frame. Shapes are rectangles painted by fill, and labels go through one
 * Text object. Painting order matters because fill overwrites: the grid and the kicks or onset
 * curve come first, then the level, the bias, the beat marks and the axes. The scan's beat list
 * must reach as far as the frames shown, and settings.fps must be positive.
 */
#include "app/beat_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/raster/font.h"
#include "engine/raster/text_draw.h"
#include "engine/raster/text_layout.h"

namespace kestrava::app {

namespace {

using raster::ColorF;
using raster::Pixel;
using raster::Surface;

const ColorF kBackground{1, 1, 1, 1};
const ColorF kGrid{0.88f, 0.88f, 0.9f, 1};
const ColorF kAxis{0.3f, 0.3f, 0.35f, 1};
const ColorF kText{0.1f, 0.1f, 0.12f, 1};
const ColorF kLevel{0.12f, 0.38f, 0.75f, 1};
const ColorF kBias{0.85f, 0.15f, 0.12f, 1};
const ColorF kBeat{0.95f, 0.55f, 0.05f, 1};      // rising crossings
const ColorF kFalling{0.55f, 0.25f, 0.75f, 1};   // falling crossings
const ColorF kKick{0.15f, 0.65f, 0.25f, 1};
const ColorF kOnset{0.6f, 0.6f, 0.6f, 1};

// Covers columns x0 to x1 - 1 and rows y0 to y1 - 1, replacing the pixels without blending.
// Corners may lie outside the surface: they are clipped, and an empty or reversed rectangle paints
// nothing.
void fill(Surface& s, int x0, int y0, int x1, int y1, const ColorF& c) {
  const Pixel p = raster::premultiplied(c);
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, s.width()), y1 = std::min(y1, s.height());
  for (int y = y0; y < y1; ++y) std::fill(s.row(y) + x0, s.row(y) + std::max(x0, x1), p);
}

// Holds the font collection, so that one plot sets it up once for all its labels.
class Text {
 public:
  Text() : fonts_(raster::FontCollection::with_system_fallbacks()) {}
  // Draws `text` with its box's left (or centre, or right) at x and its top at y.
  void draw(Surface& s, const std::string& text, float size, int x, int y, raster::HorizontalAlign align,
            const ColorF& colour) {
    raster::TextStyle style;
    style.size_px = size;
    style.horizontal = align;
    style.horizontal_overflow = raster::HorizontalOverflow::overflow;
    style.vertical_overflow = raster::VerticalOverflow::overflow;
    constexpr float kBox = 1200;
    // The layout aligns text within a box kBox wide, so the box is shifted to bring the wanted
    // edge or centre to x. Right-aligned at x = 80, the box starts at -1120 and ends at 80.
    const float left = align == raster::HorizontalAlign::left     ? static_cast<float>(x)
                       : align == raster::HorizontalAlign::center ? static_cast<float>(x) - kBox / 2
                                                                  : static_cast<float>(x) - kBox;
    const auto layout = raster::layout_text(fonts_, text, style, kBox, size * 2);
    const auto run = raster::make_glyph_run(fonts_, layout, {left, static_cast<float>(y)});
    raster::GlyphRunDraw how;
    how.color = colour;
    raster::draw_glyph_run(s, run, how);
  }

 private:
  raster::FontCollection fonts_;
};

// A step of 1, 2 or 5 times a power of ten giving about `wanted` divisions of `span`.
double nice_step(double span, int wanted) {
  // For a span of 60 and 10 divisions, raw is 6 and power is 1, so the step is 10. The span must
  // be above zero for the logarithm; both callers pass a value with a positive floor.
  const double raw = span / std::max(wanted, 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * power) return m * power;
  // Reached only if rounding leaves raw just above ten times power.
  return 10 * power;
}

std::string number_text(double v, double step) {
  char text[32];
  // Enough decimals to tell neighbouring steps apart: 0.2 gives 1 and 0.05 gives 2. The 1e-9 stops
  // rounding noise in the logarithm of a step such as 0.01 from adding a digit.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 6), v);
  return text;
}

std::string time_text(double seconds, double step) {
  if (step < 1) return number_text(seconds, step) + " s";
  char text[32];
  // Whole seconds are enough once steps are 1 or more: 83 becomes 1:23.
  const long s = std::lround(seconds);
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

Surface draw_beat_plot(const BeatScan& scan, const BeatScanSettings& settings, const PlotLabels& labels,
                       const PlotOverlay& overlay, int width, int height) {
  Surface s(width, height);
  s.clear(kBackground);
  Text text;

  // The plot area, with room for the title above, the level's scale on the left, and the beat
  // strip and the time scale below.
  const int left = 90, right = width - 30, top = 80, bottom = height - 90;
  const int strip_top = bottom + 8, strip_bottom = bottom + 26;
  // A surface under 130 wide or 180 high comes back as plain background. Past this point plot_w
  // and plot_h are at least 10, so the divisions and column arrays below are sound.
  if (right - left < 10 || bottom - top < 10) return s;
  const int plot_w = right - left, plot_h = bottom - top;

  // The frames shown: the zoom, at frame resolution, at least one frame.
  const std::size_t end = std::min(overlay.end_frame, scan.level.size());
  // A zoom starting past the end shows the last frame: with 100 frames and first_frame 500, first
  // is 99 and frames is 1. An empty level gives 0 frames, and the loops over frames do nothing.
  const std::size_t first = std::min(overlay.first_frame, end > 0 ? end - 1 : 0);
  const std::size_t frames = end > first ? end - first : 0;
  const double start_time = static_cast<double>(first) / settings.fps;
  // At least one frame's length, since positions are divided by it.
  const double seconds = std::max(static_cast<double>(frames) / settings.fps, 1.0 / settings.fps);
  float highest = 0;
  for (std::size_t f = first; f < end; ++f) highest = std::max(highest, std::isfinite(scan.level[f]) ? scan.level[f] : 0.0f);
  const double bias = std::isfinite(settings.bias) ? settings.bias : 0.0;
  // The bias line stays inside the plot even when the level never reaches it: a highest level of
  // 0.5 with a bias of 0.6 gives 0.72 * 1.05 = 0.756. The 1e-6 keeps the scale above zero for a
  // silent song.
  const double top_value = std::max({static_cast<double>(highest), bias * 1.2, 1e-6}) * 1.05;
  auto y_of = [&](double v) {
    const double t = std::clamp(v / top_value, 0.0, 1.0);
    return bottom - static_cast<int>(std::lround(t * plot_h));
  };
  // `f` counts from the first frame shown.
  auto x_of_frame = [&](double f) {
    // Frame 0 falls on `left` and `frames` on the last column, right - 1; anything outside is
    // clamped to those ends.
    return left + static_cast<int>(std::floor(std::clamp(f / settings.fps / seconds, 0.0, 1.0) * (plot_w - 1)));
  };

  // Grid and scales.
  const double y_step = nice_step(top_value, 6);
  for (double v = 0; v <= top_value + 1e-12; v += y_step) {
    const int y = y_of(v);
    fill(s, left, y, right, y + 1, kGrid);
    text.draw(s, number_text(v, y_step), 16, left - 10, y - 11, raster::HorizontalAlign::right, kText);
  }
  const double t_step = nice_step(seconds, 10);
  // Starts at the first multiple of t_step within the zoom: from 12.5 s with a step of 5, that is
  // 15. The 1e-9 keeps a tick lying exactly on either end from being lost to rounding.
  for (double t = std::ceil(start_time / t_step - 1e-9) * t_step; t <= start_time + seconds + 1e-9; t += t_step) {
    const int x = left + static_cast<int>(std::lround((t - start_time) / seconds * (plot_w - 1)));
    fill(s, x, top, x + 1, bottom, kGrid);
    fill(s, x, strip_bottom, x + 1, strip_bottom + 6, kAxis);
    text.draw(s, time_text(t, t_step), 16, x, strip_bottom + 10, raster::HorizontalAlign::center, kText);
  }

  // Known kicks, behind the level; or else the onset curve, scaled to the plot's height.
  for (double k : overlay.kicks) {
    // Kicks are in seconds of the whole song, so the zoom's first frame is subtracted; those
    // outside the zoom are skipped.
    const double f = k * settings.fps - static_cast<double>(first);
    if (f < 0 || f > static_cast<double>(frames)) continue;
    const int x = x_of_frame(f);
    fill(s, x, top, x + 1, bottom, ColorF{0.75f, 0.9f, 0.78f, 1});
    fill(s, x - 1, top, x + 2, top + 10, kKick);
  }
  // The curve is indexed by the song's frame number, so it must reach `end`.
  if (overlay.kicks.empty() && overlay.onset.size() >= end && frames > 0) {
    float onset_high = 0;
    for (std::size_t f = first; f < end; ++f) onset_high = std::max(onset_high, std::isfinite(overlay.onset[f]) ? overlay.onset[f] : 0.0f);
    // A curve with no positive value is left out, which also avoids dividing by zero below.
    if (onset_high > 0)
      for (std::size_t f = first; f < end; ++f) {
        const float v = std::isfinite(overlay.onset[f]) ? overlay.onset[f] : 0.0f;
        const int x = x_of_frame(static_cast<double>(f - first));
        // At least one column wide, and wide enough to meet the next frame when frames span
        // several columns.
        const int x_next = std::max(x + 1, x_of_frame(static_cast<double>(f - first + 1)));
        const int y = bottom - static_cast<int>(std::lround(0.9 * v / onset_high * plot_h));
        fill(s, x, y, x_next, bottom, ColorF{0.9f, 0.9f, 0.9f, 1});
        fill(s, x, y - 1, x_next, y + 1, kOnset);
      }
  }

  // The level: for each column, the span from the lowest to the highest level of its frames, joined
  // to the previous frame's so that a line stays unbroken when frames are wider than a pixel.
  std::vector<int> col_lo(static_cast<std::size_t>(plot_w), bottom + 1), col_hi(static_cast<std::size_t>(plot_w), -1);
  auto level_at = [&](std::size_t f) { return std::isfinite(scan.level[f]) ? scan.level[f] : 0.0f; };
  for (std::size_t f = 0; f < frames; ++f) {
    // The first frame has no predecessor and is joined to itself.
    const std::size_t from = f > 0 ? f - 1 : f;
    const int x0 = x_of_frame(static_cast<double>(from)), x1 = x_of_frame(static_cast<double>(f));
    const double y0 = y_of(level_at(first + from)), y1 = y_of(level_at(first + f));
    for (int x = x0; x <= x1; ++x) {
      // The segment's rows over this column: from where it enters to where it leaves.
      auto y_at = [&](double xx) { return x1 > x0 ? y0 + (y1 - y0) * std::clamp((xx - x0) / (x1 - x0), 0.0, 1.0) : y1; };
      // Sampled half a column to either side, so neighbouring spans meet. From row 300 at column
      // 100 to row 260 at column 104, column 101 covers rows 285 to 295.
      const double ya = y_at(x - 0.5), yb = y_at(x + 0.5);
      const auto c = static_cast<std::size_t>(x - left);
      // When both frames fall in one column, y_at gives only the newer level, so y0 is added to
      // keep the link to the previous one.
      col_lo[c] = std::min(col_lo[c], static_cast<int>(std::floor(std::min({ya, yb, x1 > x0 ? ya : y0}))));
      col_hi[c] = std::max(col_hi[c], static_cast<int>(std::ceil(std::max({ya, yb, x1 > x0 ? yb : y0}))));
    }
  }
  // A column no frame touched still has col_hi at -1 and is skipped. The extra row above makes a
  // flat line two pixels thick.
  for (int c = 0; c < plot_w; ++c)
    if (col_hi[c] >= 0) fill(s, left + c, col_lo[c] - 1, left + c + 1, col_hi[c] + 1, kLevel);

  // The bias line, dashed, with its value at the right end.
  const int by = y_of(bias);
  // Dashes of 9 pixels with gaps of 5, the last one cut at the plot's edge.
  for (int x = left; x < right; x += 14) fill(s, x, by - 1, std::min(x + 9, right), by + 1, kBias);
  char bias_text[64];
  std::snprintf(bias_text, sizeof bias_text, "bias %g", bias);
  text.draw(s, bias_text, 16, right - 4, std::max(by - 22, top), raster::HorizontalAlign::right, kBias);

  // Beat marks in their strip, and faintly across the plot where they are far enough apart to read.
  fill(s, left, strip_top, right, strip_bottom, ColorF{0.97f, 0.97f, 0.97f, 1});
  const int strip_middle = (strip_top + strip_bottom) / 2;
  for (std::size_t f = 0; f < frames; ++f)
    if (scan.beat[first + f]) {
      const int x = x_of_frame(static_cast<double>(f));
      // The same comparison scan_beats uses to count rising and falling beats. Rising marks take
      // the strip's upper half and falling ones the lower, so neighbours of both kinds stay
      // readable.
      const bool rising = level_at(first + f) > bias;
      const int y = y_of(level_at(first + f));
      if (rising) {
        fill(s, x, strip_top, x + 2, strip_middle, kBeat);
        for (int r = 0; r < 5; ++r) fill(s, x - r, y - 4 + r, x + 2 + r, y - 3 + r, kBeat);  // a triangle pointing up
      } else {
        fill(s, x, strip_middle, x + 2, strip_bottom, kFalling);
        for (int r = 0; r < 5; ++r) fill(s, x - r, y + 4 - r, x + 2 + r, y + 5 - r, kFalling);  // pointing down
      }
    }
  text.draw(s, "beats", 14, left - 10, strip_top, raster::HorizontalAlign::right, kBeat);

  // Frame of the plot area, title and legend.
  fill(s, left, top, left + 1, bottom + 1, kAxis);
  // A level of zero also paints row `bottom`, so the axis is drawn after the curve to stay
  // visible.
  fill(s, left, bottom, right, bottom + 1, kAxis);
  text.draw(s, labels.title, 24, left, 14, raster::HorizontalAlign::left, kText);
  text.draw(s, labels.subtitle, 16, left, 48, raster::HorizontalAlign::left, kAxis);
  // Legend, top right.
  fill(s, right - 330, 58, right - 306, 60, kLevel);
  text.draw(s, "level", 16, right - 300, 48, raster::HorizontalAlign::left, kLevel);
  // Repeats the bias line's dash pattern, which fits twice here.
  for (int x = right - 240; x < right - 216; x += 14) fill(s, x, 58, x + 9, 60, kBias);
  text.draw(s, "bias", 16, right - 210, 48, raster::HorizontalAlign::left, kBias);
  fill(s, right - 150, 52, right - 145, 57, kBeat);
  text.draw(s, "beat rising", 16, right - 138, 48, raster::HorizontalAlign::left, kBeat);
  fill(s, right - 150, 72, right - 145, 77, kFalling);
  text.draw(s, "beat falling", 16, right - 138, 66, raster::HorizontalAlign::left, kFalling);
  if (!overlay.kicks.empty()) {
    fill(s, right - 480, 52, right - 477, 62, kKick);
    text.draw(s, "known kick", 16, right - 470, 48, raster::HorizontalAlign::left, kKick);
  } else if (!overlay.onset.empty()) {
    fill(s, right - 560, 56, right - 536, 58, kOnset);
    text.draw(s, "onset (low bands' flux)", 16, right - 530, 48, raster::HorizontalAlign::left, kOnset);
  }
  // Axis titles.
  text.draw(s, "level", 16, left - 10, top - 24, raster::HorizontalAlign::right, kText);
  text.draw(s, "time (s)", 16, right, strip_bottom + 36, raster::HorizontalAlign::right, kText);
  return s;
}

}  // namespace kestrava::app
