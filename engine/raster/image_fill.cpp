/*
 * Works out which part of a rectangle and of its texture coordinates to draw. Partial linear fills
 * trim both by the same share, while radial fills leave both whole and describe a sector to keep.
 * Two further helpers reconcile a picture's aspect with a rectangle's: one shrinks the rectangle
 * around its centre, the other narrows the texture window around a focus point.
 */
#include "engine/raster/image_fill.h"

#include <algorithm>
#include <cmath>

namespace kestrava::raster {

FillGeometry fill_geometry(const RectF& rect, const RectF& uv, const ImageFill& fill) {
  FillGeometry g;
  g.rect = rect;
  g.uv = uv;
  const float a = std::clamp(fill.amount, 0.0f, 1.0f);
  // Written as a negation so that a NaN amount, which clamp passes through, also ends here.
  if (!(a > 0)) return g;
  g.visible = true;
  if (a >= 1) return g;
  // The mask keeps the origin within the four-entry tables below; linear fills use its lowest bit
  // alone.
  const int o = fill.origin & 3;
  switch (fill.method) {
    case FillMethod::horizontal:
      if ((o & 1) == 0) {
        g.rect.x1 = rect.x0 + rect.width() * a;
        g.uv.x1 = uv.x0 + (uv.x1 - uv.x0) * a;
      } else {
        // Cropped rather than squeezed: at a = 0.25 a rect of x 0..200 with u 0..1 becomes x
        // 150..200 with u 0.75..1.
        g.rect.x0 = rect.x1 - rect.width() * a;
        g.uv.x0 = uv.x1 - (uv.x1 - uv.x0) * a;
      }
      return g;
    case FillMethod::vertical:
      if ((o & 1) == 0) {  // from the bottom
        g.rect.y0 = rect.y1 - rect.height() * a;
        g.uv.y0 = uv.y1 - (uv.y1 - uv.y0) * a;
      } else {
        g.rect.y1 = rect.y0 + rect.height() * a;
        g.uv.y1 = uv.y0 + (uv.y1 - uv.y0) * a;
      }
      return g;
    case FillMethod::radial90: {
      // Angles in y-down coordinates: 0 = right, 90 = down; growing angles turn clockwise on screen.
      static const Point centers[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
      static const float cw[4] = {270, 0, 90, 180};
      Sector s{centers[o], cw[o], 90 * a, true};
      // Counter-clockwise keeps the far end of the quarter fixed and moves the start back: origin
      // 0 at a third covers 330..360 degrees, against 270..300 clockwise.
      if (!fill.clockwise) s = {centers[o], cw[o] + 90 - 90 * a, 90 * a, true};
      g.sector = s;
      return g;
    }
    case FillMethod::radial180: {
      static const Point centers[4] = {{0.5f, 1}, {0, 0.5f}, {0.5f, 0}, {1, 0.5f}};
      static const float cw[4] = {180, 270, 0, 90};
      Sector s{centers[o], cw[o], 180 * a, true};
      if (!fill.clockwise) s = {centers[o], cw[o] + 180 - 180 * a, 180 * a, true};
      g.sector = s;
      return g;
    }
    case FillMethod::radial360: {
      static const float start[4] = {90, 0, 270, 180};
      Sector s{{0.5f, 0.5f}, start[o], 360 * a, true};
      // The start can go negative here, such as -90 for origin 1 at a quarter.
      if (!fill.clockwise) s.start_degrees = start[o] - 360 * a;
      g.sector = s;
      return g;
    }
  }
  return g;
}

RectF preserve_aspect(const RectF& r, float pw, float ph) {
  if (!(pw > 0) || !(ph > 0) || !(r.width() > 0) || !(r.height() > 0)) return r;
  // For a square picture in a 200 by 100 rect, ra is 2 and pa is 1, so the width becomes 100,
  // centred at x 50..150.
  const float ra = r.width() / r.height(), pa = pw / ph;
  RectF out = r;
  if (pa > ra) {
    const float h = r.width() / pa;
    out.y0 = r.y0 + (r.height() - h) * 0.5f;
    out.y1 = out.y0 + h;
  } else {
    const float w = r.height() * pa;
    out.x0 = r.x0 + (r.width() - w) * 0.5f;
    out.x1 = out.x0 + w;
  }
  return out;
}

namespace {

// One axis of the cover window: a span of `visible` (0..1) of [a, b], its centre at `focus`, kept inside.
void cover_axis(float& a, float& b, float visible, float focus) {
  if (!(visible < 1)) return;
  if (std::isnan(focus)) focus = 0.5f;
  focus = std::clamp(focus, 0.0f, 1.0f);
  // The early return for visible >= 1 keeps this upper bound above zero. With visible 0.5 and
  // focus 0.9 the start is held at 0.5, so the window ends exactly at b.
  const float start = std::clamp(focus - visible * 0.5f, 0.0f, 1.0f - visible);
  const float span = b - a;
  const float a0 = a;
  a = a0 + span * start;
  b = a0 + span * (start + visible);
}

bool positive(float v) { return v > 0 && std::isfinite(v); }

}  // namespace

RectF cover_uv(const RectF& uv, float rw, float rh, float pw, float ph, float fx, float fy) {
  if (!positive(rw) || !positive(rh) || !positive(pw) || !positive(ph)) return uv;
  // Aspects as width over height; a ratio of huge or tiny sizes must still come out finite.
  const double ra = static_cast<double>(rw) / rh, pa = static_cast<double>(pw) / ph;
  if (!std::isfinite(ra) || !std::isfinite(pa) || !(ra > 0) || !(pa > 0)) return uv;
  RectF out = uv;
  // A picture wider than the rect loses its sides, otherwise its top and bottom: a square one in a
  // 200 by 100 rect shows half its height.
  if (pa > ra)
    cover_axis(out.x0, out.x1, static_cast<float>(ra / pa), fx);
  else
    cover_axis(out.y0, out.y1, static_cast<float>(pa / ra), fy);
  return out;
}

}  // namespace kestrava::raster
