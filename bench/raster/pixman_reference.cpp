/*
 * Draws a display list with pixman, as a yardstick for the project's own raster. Building a Frame
 * does the costly preparation once: it converts pictures and glyph bitmaps, turns the commands
 * into a list of layers in painting order and drops the hidden ones. Drawing then only composites
 * these layers, band by band on the thread pool, into one shared target buffer, and can be
 * repeated for timing. PixmanReference prepares the list in two byte orders and keeps the faster
 * Frame. Several effects that this drawing leaves out are counted, so that a comparison can be
 * judged.
 */
#include "bench/raster/pixman_reference.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace kestrava::raster::bench {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One prepared drawing step; kind decides which fields count. A fill uses box and fill, a
// composite uses src and mask, triangles use src and the triangle list but not mask, and glyphs
// use src and a mask for each glyph. The image pointers are borrowed: Frame::images holds the
// references.
struct Layer {
  enum class Kind { fill, composite, triangles, glyphs } kind = Kind::composite;
  pixman_op_t op = PIXMAN_OP_OVER;
  pixman_image_t* src = nullptr;
  pixman_image_t* mask = nullptr;
  RectI box;
  std::uint32_t fill = 0;
  std::vector<pixman_triangle_t> triangles;
  struct Glyph {
    pixman_image_t* mask;
    RectI box;
    int x, y;  // the bitmap's top-left in the target
  };
  std::vector<Glyph> glyphs;
  RectI covers;  // pixels this layer replaces whole (empty unless it is opaque)
};

pixman_op_t op_of(BlendMode m) {
  switch (m) {
    case BlendMode::normal: return PIXMAN_OP_OVER;
    case BlendMode::additive: return PIXMAN_OP_ADD;
    case BlendMode::screen: return PIXMAN_OP_SCREEN;
  }
  return PIXMAN_OP_OVER;
}

// The outer box takes in each pixel the points' bounds touch, the inner one only pixels that lie
// wholly within them: x from 0.4 to 9.6 gives 0 to 10 or 1 to 9. pts must not be empty. Values are
// clamped first because converting a float outside the range of int is undefined.
RectI box_of(const std::vector<Point>& pts, const RectI& limit, bool inner) {
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (const Point& p : pts) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const auto clampi = [](double v) { return static_cast<int>(std::clamp(v, -1e8, 1e8)); };
  const RectI r = inner ? RectI{clampi(std::ceil(x0)), clampi(std::ceil(y0)), clampi(std::floor(x1)), clampi(std::floor(y1))}
                        : RectI{clampi(std::floor(x0)), clampi(std::floor(y0)), clampi(std::ceil(x1)), clampi(std::ceil(y1))};
  return intersect(r, limit);
}

// An empty b contains nothing, so a layer without a cover can't hide another.
bool inside(const RectI& a, const RectI& b) {
  return !b.empty() && a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1;
}

// pixman's 16.16 fixed point ends near 32768 on either side; the clamp keeps far-off corners from
// overflowing it.
pixman_fixed_t fx(double v) { return pixman_double_to_fixed(std::clamp(v, -30000.0, 30000.0)); }

// pixman walks over target pixels and asks where each comes from, so it needs the map from target
// to source, not the one that places the quad.
void set_transform(pixman_image_t* img, const Matrix3& target_to_source) {
  pixman_transform_t t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.matrix[r][c] = pixman_double_to_fixed(target_to_source.m[r * 3 + c]);
  pixman_image_set_transform(img, &t);
}

}  // namespace

struct PixmanReference::Frame {
  bool argb = true;  // a8r8g8b8 (else a8b8g8r8, our own byte order)
  int width = 0, height = 0;
  std::vector<std::uint32_t> target;
  // Keyed by the surface's address, so surfaces must stay alive and unchanged while the Frame is
  // built. The pixman images point into these buffers without owning them.
  std::map<const void*, std::vector<std::uint32_t>> pictures;  // converted once per picture
  std::vector<std::vector<std::uint8_t>> coverage;            // glyph bitmaps at pixman's stride
  std::vector<pixman_image_t*> images;                        // every image made, unreferenced at the end
  std::vector<Layer> layers;
  int left_out = 0, hidden = 0;

  // The body of a destructor runs before the members are destroyed, so the images are released
  // while the buffers they point into still exist.
  ~Frame() {
    for (pixman_image_t* i : images) pixman_image_unref(i);
  }

  // Swaps red and blue for the argb order and leaves alpha and green in place: 0xff332211 becomes
  // 0xff112233.
  std::uint32_t convert(Pixel p) const {
    return argb ? (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu) : p;
  }
  // The x8 formats tell pixman that the alpha byte can be ignored, which lets it treat the picture
  // as opaque and choose cheaper paths.
  pixman_format_code_t format(bool opaque) const {
    if (argb) return opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8;
    return opaque ? PIXMAN_x8b8g8r8 : PIXMAN_a8b8g8r8;
  }
  pixman_image_t* keep(pixman_image_t* i) {
    images.push_back(i);
    return i;
  }
  // The converted pixels are shared, but each use gets an image of its own, because transform,
  // filter and repeat mode belong to the image and differ between quads.
  pixman_image_t* picture(const Surface& s, bool opaque) {
    auto& bits = pictures[&s];
    if (bits.empty()) {
      bits.resize(s.pixels().size());
      std::transform(s.pixels().begin(), s.pixels().end(), bits.begin(), [this](Pixel p) { return convert(p); });
    }
    return keep(pixman_image_create_bits(format(opaque), s.width(), s.height(), bits.data(), s.width() * 4));
  }
  pixman_image_t* solid(const ColorF& straight) {
    // pixman takes premultiplied colours of 16 bits a channel. Multiplying by 257 maps the 8-bit
    // range exactly onto it: 255 becomes 65535.
    const Pixel p = premultiplied(straight);
    pixman_color_t c{static_cast<std::uint16_t>(red(p) * 257), static_cast<std::uint16_t>(green(p) * 257),
                     static_cast<std::uint16_t>(blue(p) * 257), static_cast<std::uint16_t>(alpha(p) * 257)};
    return keep(pixman_image_create_solid_fill(&c));
  }

  void add_quad(const QuadCommand& q) {
    QuadDraw d = q.draw;
    const Surface* level = nullptr;
    bool opaque = false;
    if (q.texture) {
      d.texture = q.texture->view();
      level = &q.texture->levels[static_cast<std::size_t>(mip_level_for(d))];
      opaque = q.texture->opaque;
    } else if (q.single_texture) {
      d.texture = std::span<const Surface>(q.single_texture.get(), 1);
      level = q.single_texture.get();
    }
    if (level && (level->empty() || level->format() != PixelFormat::rgba8)) return;
    // The quad is still drawn, with its plain picture or tint, and counts once even if it has both
    // effects.
    if (q.gradient || q.tone) ++left_out;
    const auto& r = d.rect;
    std::vector<Point> corners;
    // The corners go round the outline, so that 0-1-2 and 0-2-3 later split the quad into two
    // triangles. A corner that can't be mapped drops the whole quad.
    for (auto [x, y] : {std::pair{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}) {
      const auto p = d.transform.map(x, y);
      if (!p) return;
      corners.push_back(*p);
    }
    RectI limit{0, 0, width, height};
    if (d.clip) limit = intersect(limit, *d.clip);
    Layer l;
    l.op = op_of(d.blend);
    l.box = box_of(corners, limit, false);
    if (l.box.empty()) return;
    const auto& m = d.transform.m;
    const bool axis_aligned = d.transform.is_affine() && std::abs(m[1]) < 1e-9 && std::abs(m[3]) < 1e-9;

    // Source: the picture through its map from target pixels, or the tint as a solid colour.
    const ColorF t{std::clamp(d.tint.r, 0.0f, 1.0f), std::clamp(d.tint.g, 0.0f, 1.0f), std::clamp(d.tint.b, 0.0f, 1.0f),
                   std::clamp(d.tint.a, 0.0f, 1.0f)};
    if (level) {
      const auto inv = d.transform.inverse();
      if (!inv || std::abs(r.width()) < 1e-9 || std::abs(r.height()) < 1e-9) return;
      // Read from right to left: target pixel, quad space, offset from the quad's corner, fraction
      // of its size, uv, texel. For a quad from x = 100, 200 wide, with uv 0 to 1 and a level 64
      // wide, quad position 150 becomes 50, 0.25 and then texel 16.
      const Matrix3 to_texel = Matrix3::scale(level->width(), level->height()) * Matrix3::translate(d.uv.x0, d.uv.y0) *
                               Matrix3::scale(d.uv.x1 - d.uv.x0, d.uv.y1 - d.uv.y0) *
                               Matrix3::scale(1.0 / r.width(), 1.0 / r.height()) * Matrix3::translate(-r.x0, -r.y0) * *inv;
      l.src = picture(*level, opaque);
      set_transform(l.src, to_texel);
      pixman_image_set_filter(l.src, d.sampling == Sampling::nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR,
                              nullptr, 0);
      // Axis-aligned quads fill their box, edges clamped as ours are; turned ones take their shape
      // from the picture's outside being transparent.
      pixman_image_set_repeat(l.src, axis_aligned ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
      const bool white = t.r >= 1 && t.g >= 1 && t.b >= 1;
      if (!(white && t.a >= 1)) {
        // An alpha-only tint takes pixman's solid-mask fast paths; a coloured one needs component alpha.
        l.mask = solid(white ? ColorF{1, 1, 1, t.a} : t);
        if (!white) pixman_image_set_component_alpha(l.mask, 1);
      }
    } else {
      l.src = solid(t);
      if (!axis_aligned) {
        // A turned solid quad: two triangles.
        const auto tri = [](Point a, Point b, Point c) {
          return pixman_triangle_t{{fx(a.x), fx(a.y)}, {fx(b.x), fx(b.y)}, {fx(c.x), fx(c.y)}};
        };
        l.kind = Layer::Kind::triangles;
        l.triangles = {tri(corners[0], corners[1], corners[2]), tri(corners[0], corners[2], corners[3])};
      }
    }
    if (d.mask && q.mask_picture) {
      if (l.mask) ++left_out;  // pixman takes one mask: the tint is left out
      l.mask = picture(*q.mask_picture, false);
      // No repeat mode is set here, so pixman's default applies: outside the mask picture the mask
      // is transparent and nothing is drawn.
      set_transform(l.mask, q.target_to_mask);
      pixman_image_set_filter(l.mask, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    if (d.sector && d.sector->sweep_degrees < 360) {
      // The pie slice as a fan of triangles from its centre, in the quad's normalized coordinates.
      const Sector& s = *d.sector;
      const double sweep = std::clamp(static_cast<double>(s.sweep_degrees), 0.0, 360.0);
      if (sweep <= 0) return;
      double start = s.start_degrees;
      // A counter-clockwise slice is the same slice begun at its other end: start 90 with sweep 30
      // runs from 60 to 90.
      if (!s.clockwise) start -= sweep;
      const auto to_target = [&](double u, double v) {
        return d.transform.map(r.x0 + u * r.width(), r.y0 + v * r.height()).value_or(Point{});
      };
      // Follows a ray from the centre to the nearest edge of the unit square; k is the smallest
      // distance to an edge that the ray heads for. From the centre (0.5, 0.5), 0 degrees gives k
      // = 0.5 and the point (1, 0.5). The 1e-12 limits avoid dividing by almost nothing on rays
      // parallel to an edge.
      const auto ray_end = [&](double deg) {
        const double dx = std::cos(deg * kPi / 180), dy = std::sin(deg * kPi / 180);
        double k = 1e9;
        if (dx > 1e-12) k = std::min(k, (1 - s.center.x) / dx);
        if (dx < -1e-12) k = std::min(k, -s.center.x / dx);
        if (dy > 1e-12) k = std::min(k, (1 - s.center.y) / dy);
        if (dy < -1e-12) k = std::min(k, -s.center.y / dy);
        return to_target(s.center.x + k * dx, s.center.y + k * dy);
      };
      const Point c = to_target(s.center.x, s.center.y);
      const int steps = 48;
      l.kind = Layer::Kind::triangles;
      // A turned solid quad already has its two triangles here; the fan replaces them.
      l.triangles.clear();
      Point prev = ray_end(start);
      for (int i = 1; i <= steps; ++i) {
        const Point next = ray_end(start + sweep * i / steps);
        l.triangles.push_back({{fx(c.x), fx(c.y)}, {fx(prev.x), fx(prev.y)}, {fx(next.x), fx(next.y)}});
        prev = next;
      }
    }
    // Only a quad that surely replaces its pixels may hide what lies below. The inner box is used
    // because pixels on the edge may be covered in part. opaque is set from a texture alone, so
    // plain colour quads never count as covers.
    if (l.kind == Layer::Kind::composite && axis_aligned && opaque && t.a >= 1 && d.blend == BlendMode::normal &&
        !l.mask && !d.sector)
      l.covers = box_of(corners, limit, true);
    if (l.kind == Layer::Kind::triangles && l.mask) ++left_out;  // triangles take no second mask
    layers.push_back(std::move(l));
  }

  void add_glyphs(const GlyphCommand& g) {
    if (g.mask_picture) ++left_out;
    Layer l;
    l.kind = Layer::Kind::glyphs;
    l.op = op_of(g.how.blend);
    l.src = solid(g.how.color);
    RectI limit{0, 0, width, height};
    if (g.how.clip) limit = intersect(limit, *g.how.clip);
    l.box = intersect(g.run.bounds, limit);
    if (l.box.empty()) return;
    for (const auto& item : g.run.items) {
      const GlyphBitmap& b = *item.bitmap;
      const RectI box = intersect({item.x, item.y, item.x + b.width, item.y + b.height}, limit);
      // Colour glyphs (emoji) are not in the benchmark's frames; the reference draws coverage only.
      if (box.empty() || b.coverage.empty()) continue;
      // Glyph bitmaps as a8 images (made once, as our raster caches them), rows at pixman's stride.
      const int stride = (b.width + 3) & ~3;
      // pixman wants rows in multiples of 4 bytes, so a bitmap 13 wide gets rows of 16. When
      // coverage grows, the inner vectors are moved and keep their storage, so earlier images
      // still point to valid rows.
      auto& bits = coverage.emplace_back(static_cast<std::size_t>(stride) * b.height);
      for (int y = 0; y < b.height; ++y)
        std::copy_n(b.coverage.data() + static_cast<std::size_t>(y) * b.width, b.width, bits.data() + y * stride);
      pixman_image_t* m = keep(pixman_image_create_bits(PIXMAN_a8, b.width, b.height,
                                                        reinterpret_cast<std::uint32_t*>(bits.data()), stride));
      // The clipped box says where to draw; item.x and item.y are kept to find the matching part
      // of the bitmap.
      l.glyphs.push_back({m, box, item.x, item.y});
    }
    layers.push_back(std::move(l));
  }

  Frame(const DisplayList& list, int w, int h, bool use_argb) : argb(use_argb), width(w), height(h) {
    target.assign(static_cast<std::size_t>(w) * h, 0);
    for (const auto& c : list.commands()) {
      if (const auto* clear = std::get_if<ClearCommand>(&c)) {
        Layer l;
        l.kind = Layer::Kind::fill;
        l.fill = convert(premultiplied(clear->color));
        l.box = {0, 0, w, h};
        layers.push_back(std::move(l));
      } else if (const auto* q = std::get_if<QuadCommand>(&c)) {
        add_quad(*q);
      } else if (const auto* g = std::get_if<GlyphCommand>(&c)) {
        add_glyphs(*g);
      } else {
        ++left_out;
      }
    }
    // Layers that a later opaque layer hides whole are not drawn.
    std::vector<Layer> kept;
    std::vector<RectI> covers;
    // Going from the top layer down, covers holds just the opaque areas painted later than the
    // current layer. A layer is dropped only if a single cover contains its whole box; two covers
    // that hide it together don't count.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      const bool hidden_whole = std::any_of(covers.begin(), covers.end(), [&](const RectI& c) { return inside(it->box, c); });
      if (hidden_whole) {
        ++hidden;
        continue;
      }
      if (!it->covers.empty()) covers.push_back(it->covers);
      kept.push_back(std::move(*it));
    }
    // The layers were collected from the top down, and painting needs them from the bottom up.
    std::reverse(kept.begin(), kept.end());
    layers = std::move(kept);
  }

  // Paints the rows from y0 up to y1 with all layers in order. Each call wraps the shared target
  // in an image of its own, and clipping to the band keeps its writes off the rows of other bands.
  void draw_band(int y0, int y1) {
    pixman_image_t* dst = pixman_image_create_bits(format(false), width, height, target.data(), width * 4);
    const RectI band{0, y0, width, y1};
    for (const Layer& l : layers) {
      const RectI b = intersect(l.box, band);
      if (b.empty()) continue;
      switch (l.kind) {
        case Layer::Kind::fill:
          // pixman_fill counts the stride in 32-bit words, hence width, while the image functions
          // take bytes, hence width * 4.
          pixman_fill(target.data(), width, 32, b.x0, b.y0, b.width(), b.height(), l.fill);
          break;
        case Layer::Kind::composite:
          // Source and mask start at the same coordinates as the target, because their transforms
          // map from target pixels. That also makes neighbouring bands join without a seam.
          pixman_image_composite32(l.op, l.src, l.mask, dst, b.x0, b.y0, b.x0, b.y0, b.x0, b.y0, b.width(), b.height());
          break;
        case Layer::Kind::triangles: {
          // The band's part of the triangles' coverage, then the source through it.
          pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, b.width(), b.height(), nullptr, 0);
          // The mask is only as large as the layer's part of the band, so the triangles are
          // shifted by its corner and the mask is then read from 0, 0. pixman allocates and clears
          // its pixels, as no buffer was passed.
          pixman_add_triangles(m, -b.x0, -b.y0, static_cast<int>(l.triangles.size()), l.triangles.data());
          pixman_image_composite32(l.op, l.src, m, dst, b.x0, b.y0, 0, 0, b.x0, b.y0, b.width(), b.height());
          pixman_image_unref(m);
          break;
        }
        case Layer::Kind::glyphs:
          for (std::size_t i = 0; i < l.glyphs.size(); ++i) {
            const RectI gb = intersect(l.glyphs[i].box, band);
            if (gb.empty()) continue;
            // The offset into the bitmap is the clipped position minus the glyph's own: a glyph at
            // y = 95 in a band that starts at 100 is read from row 5.
            pixman_image_composite32(l.op, l.src, l.glyphs[i].mask, dst, 0, 0, gb.x0 - l.glyphs[i].x, gb.y0 - l.glyphs[i].y, gb.x0, gb.y0,
                                     gb.width(), gb.height());
          }
          break;
      }
    }
    pixman_image_unref(dst);
  }

  void draw(ThreadPool& pool) {
    pool.run_bands(height, [this](int y0, int y1) { draw_band(y0, y1); });
  }
};

PixmanReference::PixmanReference(const DisplayList& list, int width, int height, ThreadPool& pool)
    : width_(width), height_(height) {
  // Both byte orders; the one that draws this list faster is kept.
  double best = 1e300;
  for (bool argb : {true, false}) {
    auto f = std::make_unique<Frame>(list, width, height, argb);
    // This first draw is not timed, so that page faults and cold caches don't weigh on the
    // figures; the fastest of five further draws stands for the byte order.
    f->draw(pool);
    double fastest = 1e300;
    for (int i = 0; i < 5; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      f->draw(pool);
      fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    if (fastest < best) {
      best = fastest;
      frame_ = std::move(f);
    }
  }
  left_out_ = frame_->left_out;
  hidden_ = frame_->hidden;
}

// Defined here because Frame must be a complete type where frame_ is destroyed.
PixmanReference::~PixmanReference() = default;

void PixmanReference::draw(ThreadPool& pool) { frame_->draw(pool); }

std::string PixmanReference::format_name() const { return frame_->argb ? "a8r8g8b8" : "a8b8g8r8"; }

}  // namespace kestrava::raster::bench
