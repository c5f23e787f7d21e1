#pragma once
// Photo-like test pictures made in code: smooth colour fields, discs and fine stripes (fine detail
// shows aliasing when a picture is drawn smaller).
#include <cmath>
#include <cstdint>

#include "engine/raster/surface.h"

namespace kestrava::raster::testing {

inline Surface synthetic_photo(int w, int h, int seed = 0) {
  Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
      float r = 0.5f + 0.5f * std::sin(6.0f * u + seed), g = 0.4f + 0.4f * std::cos(5.0f * v + 2 * seed);
      float b = 0.5f + 0.3f * std::sin(4.0f * (u + v) + 3 * seed);
      const float dx = u - 0.6f, dy = v - 0.4f;
      if (dx * dx + dy * dy < 0.04f) r = 1.0f, g = 0.85f, b = 0.2f;
      if (u < 0.25f && ((x / 2) % 2 == 0)) r = g = b = 0.05f;  // fine stripes
      std::uint32_t hsh = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
      const float n = ((hsh >> 8) % 16) / 255.0f;
      s.row(y)[x] = premultiplied({std::fmin(r + n, 1.0f), std::fmin(g + n, 1.0f), std::fmin(b + n, 1.0f), 1});
    }
  return s;
}

// A white disc on transparent: a sprite-shaped mask.
inline Surface disc_picture(int size) {
  Surface s(size, size);
  const float c = size / 2.0f, r = size / 2.0f - 1;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
      const float a = std::fmin(1.0f, std::fmax(0.0f, r - d + 0.5f));
      s.row(y)[x] = premultiplied({1, 1, 1, a});
    }
  return s;
}

}  // namespace kestrava::raster::testing
