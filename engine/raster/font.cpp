#include "engine/raster/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "engine/files/regular_file.h"
#include "engine/raster/clamp_cast.h"

namespace kestrava::raster {

namespace {

FT_Library ft_library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) throw std::runtime_error("FreeType could not start");
    return l;
  }();
  return lib;
}

// Sizes go by quarter pixels: texts whose scale animates then share glyphs and shaping fonts. Layout
// keeps sizes below 4096 pixels; the bound here keeps the product in range whatever the caller.
int size_26_6(float px) { return std::max(16, clamp_cast(std::round(px * 4.0f), 0, 4 * 65536) * 16); }

// Caches are dropped whole when they grow past these (bitmaps in use stay alive with their users).
constexpr std::size_t kMaxGlyphs = 8192;
constexpr std::size_t kMaxShapingSizes = 64;

}  // namespace

struct FontFace::Impl {
  std::vector<std::uint8_t> bytes;  // the font's data, or
  void* mapped = nullptr;           // a read-only map of its file
  std::size_t mapped_size = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  FT_Face ft = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hb_face = nullptr;
  std::map<int, hb_font_t*> hb_fonts;
  int ft_size = -1;
  int strike = -1;      // a colour bitmap font: the strike its pictures come from
  float strike_px = 0;  // and its pixels per em
  FontMetrics strike_metrics;
  std::unordered_map<std::uint64_t, std::shared_ptr<const GlyphBitmap>> glyphs;
  std::size_t glyph_bytes = 0;

  ~Impl() {
    for (auto& [_, f] : hb_fonts) hb_font_destroy(f);
    if (hb_face) hb_face_destroy(hb_face);
    if (blob) hb_blob_destroy(blob);
    if (ft) FT_Done_Face(ft);
    if (mapped) munmap(mapped, mapped_size);
  }
  void set_size(int s) {
    if (s == ft_size) return;
    if (strike >= 0)
      FT_Select_Size(ft, strike);
    else
      FT_Set_Char_Size(ft, 0, s, 72, 72);
    ft_size = s;
  }
};

FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::from_file(const std::filesystem::path& path, int index) {
  constexpr std::uint64_t max_font_file_bytes = 256ull << 20;  // the largest system fonts are tens of MiB
  // Mapped, not read: the system's fallback fonts (the colour emoji one is 11 MB) then cost memory
  // only for the tables and glyphs a text really uses.
  auto file = files::open_regular_file(path);
  if (!file) throw std::runtime_error("cannot read font " + path.string() + ": " + file.problem.reason);
  const std::uint64_t size = file.value->size();
  if (size > max_font_file_bytes)
    throw std::runtime_error("cannot read font " + path.string() + ": larger than " +
                             std::to_string(max_font_file_bytes >> 20) + " MiB");
  if (size == 0) throw std::runtime_error("font " + path.string() + " is empty");
  void* map = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, file.value->fd(), 0);
  if (map == MAP_FAILED) {
    auto read = files::read_regular_file(path, max_font_file_bytes);
    if (!read) throw std::runtime_error("cannot read font " + path.string() + ": " + read.problem.reason);
    return from_memory(std::move(*read.value), path.string(), index);
  }
  auto impl = std::make_unique<Impl>();
  impl->mapped = map;
  impl->mapped_size = static_cast<std::size_t>(size);
  impl->data = static_cast<const std::uint8_t*>(map);
  impl->size = impl->mapped_size;
  return open(std::move(impl), path.string(), index);
}

std::shared_ptr<FontFace> FontFace::from_memory(std::vector<std::uint8_t> bytes, const std::string& what,
                                                int index) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  impl->data = impl->bytes.data();
  impl->size = impl->bytes.size();
  return open(std::move(impl), what, index);
}

std::shared_ptr<FontFace> FontFace::open(std::unique_ptr<Impl> impl, const std::string& what, int index) {
  std::shared_ptr<FontFace> face(new FontFace());
  face->impl_ = std::move(impl);
  Impl& d = *face->impl_;
  if (d.size == 0) throw std::runtime_error("font " + what + " is empty");
  if (d.size > static_cast<std::size_t>(std::numeric_limits<unsigned>::max()))
    throw std::runtime_error("font " + what + " is too large");
  if (FT_New_Memory_Face(ft_library(), d.data, static_cast<FT_Long>(d.size), index, &d.ft) != 0 ||
      !d.ft)
    throw std::runtime_error("font " + what + " is not a font file FreeType can read");
  if (!FT_IS_SCALABLE(d.ft)) {
    if (!FT_HAS_COLOR(d.ft) || !FT_HAS_FIXED_SIZES(d.ft) || d.ft->num_fixed_sizes <= 0)
      throw std::runtime_error("font " + what + " has no scalable outlines");
    // Pictures are scaled down from the largest strike.
    for (int i = 0; i < d.ft->num_fixed_sizes; ++i)
      if (d.strike < 0 || d.ft->available_sizes[i].y_ppem > d.ft->available_sizes[d.strike].y_ppem) d.strike = i;
    d.strike_px = static_cast<float>(d.ft->available_sizes[d.strike].y_ppem) / 64.0f;
    if (!(d.strike_px >= 1) || FT_Select_Size(d.ft, d.strike) != 0)
      throw std::runtime_error("font " + what + " has no usable colour bitmap size");
    // Such a face has no design units: its metrics are the strike's, in pixels.
    const FT_Size_Metrics& m = d.ft->size->metrics;
    d.strike_metrics = {m.ascender / 64.0f, -m.descender / 64.0f,
                        std::max(0.0f, (m.height - m.ascender + m.descender) / 64.0f)};
  }
  d.blob = hb_blob_create(reinterpret_cast<const char*>(d.data), static_cast<unsigned>(d.size),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  d.hb_face = hb_face_create(d.blob, static_cast<unsigned>(index));
  face->family_ = d.ft->family_name ? d.ft->family_name : "";
  face->source_ = what;
  return face;
}

bool FontFace::has_glyph(char32_t cp) const { return FT_Get_Char_Index(impl_->ft, cp) != 0; }
bool FontFace::is_color() const { return impl_->strike >= 0; }

namespace {

// The BGRA picture FreeType loaded (premultiplied) scaled to `scale` of its size by area averaging,
// as premultiplied RGBA; the offsets scale with it.
void scaled_color_bitmap(const FT_GlyphSlot slot, float scale, int subpixel, GlyphBitmap& out) {
  const FT_Bitmap& b = slot->bitmap;
  const int sw = static_cast<int>(b.width), sh = static_cast<int>(b.rows);
  if (sw <= 0 || sh <= 0 || !(scale > 0)) return;
  // The picture's place in pixels of the size asked, shifted by the subpixel pen position.
  const double x0 = slot->bitmap_left * static_cast<double>(scale) + subpixel / 4.0;
  const double y0 = -slot->bitmap_top * static_cast<double>(scale);
  const int ox = floor_pixel(x0), oy = floor_pixel(y0);
  const int w = ceil_pixel(x0 + sw * static_cast<double>(scale)) - ox;
  const int h = ceil_pixel(y0 + sh * static_cast<double>(scale)) - oy;
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return;
  out.width = w;
  out.height = h;
  out.left = ox;
  out.top = -oy;
  out.color.assign(static_cast<std::size_t>(w) * h, 0);
  const double inv = 1.0 / scale;
  for (int y = 0; y < h; ++y) {
    // Source rows this pixel covers, with their shares.
    const double sy0 = std::max(0.0, (oy + y - y0) * inv), sy1 = std::min<double>(sh, (oy + y + 1 - y0) * inv);
    for (int x = 0; x < w; ++x) {
      const double sx0 = std::max(0.0, (ox + x - x0) * inv), sx1 = std::min<double>(sw, (ox + x + 1 - x0) * inv);
      if (sx1 <= sx0 || sy1 <= sy0) continue;
      double acc[4] = {0, 0, 0, 0};
      for (int sy = static_cast<int>(sy0); sy < sy1; ++sy) {
        const double wy = std::min<double>(sy + 1, sy1) - std::max<double>(sy, sy0);
        const std::uint8_t* row = b.buffer + static_cast<std::ptrdiff_t>(sy) * b.pitch;
        for (int sx = static_cast<int>(sx0); sx < sx1; ++sx) {
          const double wgt = wy * (std::min<double>(sx + 1, sx1) - std::max<double>(sx, sx0));
          const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(sx) * 4;  // B, G, R, A
          acc[0] += p[2] * wgt;
          acc[1] += p[1] * wgt;
          acc[2] += p[0] * wgt;
          acc[3] += p[3] * wgt;
        }
      }
      // Whole destination pixel area is scale^-2 source pixels.
      const double k = scale * static_cast<double>(scale);
      auto c = [&](int i) { return static_cast<std::uint32_t>(clamp_cast(std::lround(acc[i] * k), 0, 255)); };
      const std::uint32_t a = c(3);
      out.color[static_cast<std::size_t>(y) * w + x] = pack(std::min(c(0), a), std::min(c(1), a), std::min(c(2), a), a);
    }
  }
}

}  // namespace

FontMetrics FontFace::metrics(float size_px) const {
  if (impl_->strike >= 0) {
    const float k = size_px / impl_->strike_px;
    const FontMetrics& m = impl_->strike_metrics;
    return {m.ascender * k, m.descender * k, m.line_gap * k};
  }
  const FT_Face f = impl_->ft;
  const double k = size_px / static_cast<double>(f->units_per_EM);
  FontMetrics m;
  m.ascender = static_cast<float>(f->ascender * k);
  m.descender = static_cast<float>(-f->descender * k);
  m.line_gap = static_cast<float>(std::max(0.0, (f->height - f->ascender + f->descender) * k));
  return m;
}

hb_font_t* FontFace::shaping_font(float size_px) {
  const int s = size_26_6(size_px);
  auto it = impl_->hb_fonts.find(s);
  if (it != impl_->hb_fonts.end()) return it->second;
  if (impl_->hb_fonts.size() >= kMaxShapingSizes) {
    for (auto& [_, f] : impl_->hb_fonts) hb_font_destroy(f);
    impl_->hb_fonts.clear();
  }
  hb_font_t* font = hb_font_create(impl_->hb_face);
  hb_font_set_scale(font, s, s);
  impl_->hb_fonts[s] = font;
  return font;
}

std::shared_ptr<const GlyphBitmap> FontFace::glyph(std::uint32_t glyph_id, float size_px, int subpixel) {
  const int s = size_26_6(size_px);
  subpixel &= 3;
  const std::uint64_t key = (static_cast<std::uint64_t>(glyph_id) << 32) | (static_cast<std::uint64_t>(s) << 2) |
                            static_cast<std::uint64_t>(subpixel);
  auto it = impl_->glyphs.find(key);
  if (it != impl_->glyphs.end()) return it->second;
  if (impl_->glyphs.size() >= kMaxGlyphs) {
    impl_->glyphs.clear();
    impl_->glyph_bytes = 0;
  }
  auto bitmap = std::make_shared<GlyphBitmap>();
  impl_->set_size(s);
  FT_Face f = impl_->ft;
  if (impl_->strike >= 0) {
    if (FT_Load_Glyph(f, glyph_id, FT_LOAD_COLOR) == 0 && f->glyph->format == FT_GLYPH_FORMAT_BITMAP &&
        f->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA)
      scaled_color_bitmap(f->glyph, s / 64.0f / impl_->strike_px, subpixel, *bitmap);
  } else if (FT_Load_Glyph(f, glyph_id, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) == 0 &&
             f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline_Translate(&f->glyph->outline, subpixel * 16, 0);
    if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_LIGHT) == 0) {
      const FT_Bitmap& b = f->glyph->bitmap;
      bitmap->width = static_cast<int>(b.width);
      bitmap->height = static_cast<int>(b.rows);
      bitmap->left = f->glyph->bitmap_left;
      bitmap->top = f->glyph->bitmap_top;
      bitmap->coverage.resize(static_cast<std::size_t>(bitmap->width) * bitmap->height);
      if (b.pixel_mode == FT_PIXEL_MODE_GRAY)
        for (int y = 0; y < bitmap->height; ++y)
          std::copy_n(b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch, bitmap->width,
                      bitmap->coverage.begin() + static_cast<std::ptrdiff_t>(y) * bitmap->width);
      else
        *bitmap = GlyphBitmap{};
    }
  }
  if (impl_->glyph_bytes + bitmap->bytes() > kMaxGlyphBytes) {
    impl_->glyphs.clear();
    impl_->glyph_bytes = 0;
  }
  impl_->glyph_bytes += bitmap->bytes();
  impl_->glyphs.emplace(key, bitmap);
  return bitmap;
}

RectI FontFace::glyph_bounds(std::uint32_t glyph_id, float size_px) {
  hb_glyph_extents_t e{};
  if (!hb_font_get_glyph_extents(shaping_font(size_px), glyph_id, &e)) return {};
  // 26.6 units, y up; the bitmap's top is y_bearing and height is negative.
  const double x0 = e.x_bearing / 64.0, x1 = (e.x_bearing + e.width) / 64.0;
  const double top = e.y_bearing / 64.0, bottom = (e.y_bearing + e.height) / 64.0;
  return {floor_pixel(std::min(x0, x1)) - 2, floor_pixel(-std::max(top, bottom)) - 2,
          ceil_pixel(std::max(x0, x1)) + 3, ceil_pixel(-std::min(top, bottom)) + 2};
}

std::size_t FontFace::cached_glyph_bytes() const { return impl_->glyph_bytes; }

namespace {
std::uint64_t next_collection_id() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}
}  // namespace

FontCollection::FontCollection() : id_(next_collection_id()) {}
FontCollection::FontCollection(const FontCollection& other)
    : id_(next_collection_id()), faces_(other.faces_), system_lookup_(other.system_lookup_),
      looked_up_(other.looked_up_), lookups_made_(other.lookups_made_) {}
FontCollection& FontCollection::operator=(const FontCollection& other) {
  if (this != &other) {
    id_ = next_collection_id();
    faces_ = other.faces_;
    system_lookup_ = other.system_lookup_;
    looked_up_ = other.looked_up_;
    lookups_made_ = other.lookups_made_;
  }
  return *this;
}

std::size_t FontCollection::cached_glyph_bytes() const {
  std::size_t n = 0;
  for (const auto& f : faces_) n += f->cached_glyph_bytes();
  return n;
}

void FontCollection::add(std::shared_ptr<FontFace> face) {
  if (face) faces_.push_back(std::move(face));
}

FontCollection FontCollection::with_system_fallbacks(std::vector<std::shared_ptr<FontFace>> first) {
  FontCollection c;
  for (auto& f : first) c.add(std::move(f));
  for (auto& f : system_fallback_faces()) c.add(f);
  c.system_lookup_ = true;
  return c;
}

namespace {

std::mutex& fontconfig_mutex() {
  static std::mutex m;
  return m;
}

// The file fontconfig picks for a pattern, when it really matches (family name or the character).
std::optional<std::pair<std::string, int>> fontconfig_match(FcPattern* pattern, const char* family, char32_t cp) {
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::optional<std::pair<std::string, int>> out;
  if (match) {
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int index = 0;
    FcCharSet* cs = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    if (ok && family)
      ok = FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch &&
           std::string(reinterpret_cast<const char*>(fam)) == family;
    if (ok && cp) ok = FcPatternGetCharSet(match, FC_CHARSET, 0, &cs) == FcResultMatch && FcCharSetHasChar(cs, cp);
    if (ok) out = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
    FcPatternDestroy(match);
  }
  return out;
}

}  // namespace

std::vector<std::shared_ptr<FontFace>> system_fallback_faces() {
  static const std::vector<std::shared_ptr<FontFace>> faces = [] {
    std::vector<std::shared_ptr<FontFace>> out;
    std::lock_guard lock(fontconfig_mutex());
    if (!FcInit()) return out;
    // Colour emoji before DejaVu, whose few black-and-white emoji would otherwise win. Chinese,
    // Japanese and Korean are found by character when a text has them: their fonts are tens of MB.
    for (const char* family : {"Noto Sans", "Noto Sans Devanagari", "Noto Sans Gujarati", "Noto Sans Arabic",
                               "Noto Naskh Arabic", "Noto Color Emoji", "DejaVu Sans"}) {
      FcPattern* p = FcPatternCreate();
      FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
      FcPatternAddInteger(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
      FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ROMAN);
      const auto m = fontconfig_match(p, family, 0);
      FcPatternDestroy(p);
      if (!m) continue;
      try {
        out.push_back(FontFace::from_file(m->first, m->second));
      } catch (const std::exception&) {
        // A broken system font is skipped; the next family may still serve.
      }
    }
    return out;
  }();
  return faces;
}

int FontCollection::face_for(char32_t cp, int* lookups_left) {
  for (int i = 0; i < size(); ++i)
    if (faces_[i]->has_glyph(cp)) return i;
  if (!system_lookup_) return -1;
  if (auto it = looked_up_.find(cp); it != looked_up_.end()) return it->second;
  if (lookups_left) {
    if (*lookups_left <= 0) return -1;
    --*lookups_left;
  }
  if (looked_up_.size() >= kMaxLookedUp) looked_up_.clear();
  ++lookups_made_;
  int found = -1;
  std::optional<std::pair<std::string, int>> m;
  {
    std::lock_guard lock(fontconfig_mutex());
    FcPattern* p = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, cp);
    FcPatternAddCharSet(p, FC_CHARSET, cs);
    m = fontconfig_match(p, nullptr, cp);
    FcCharSetDestroy(cs);
    FcPatternDestroy(p);
  }
  if (m) {
    for (int i = 0; i < size() && found < 0; ++i)
      if (faces_[i]->source() == m->first) found = -2;  // already here yet lacks it: give up
    if (found == -1) {
      try {
        auto face = FontFace::from_file(m->first, m->second);
        if (face->has_glyph(cp)) {
          add(face);
          found = size() - 1;
        }
      } catch (const std::exception&) {
        // A broken system font is skipped; the character is then drawn as missing.
      }
    }
    if (found == -2) found = -1;
  }
  looked_up_[cp] = found;
  return found;
}

}  // namespace kestrava::raster

// fontconfig keeps the configuration it parses at start-up for the whole process (its parser's
// allocations are never freed), and so does the desktop-bus library SDL opens for a window (it
// frees its globals only when the application shuts the bus down, which SDL leaves alone); leak
// checks in sanitizer builds leave those libraries alone.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

// The suppression summary would land on standard error of every command, where tests and users read
// only what went wrong. Both are strong definitions: the sanitizer runtime has weak ones of its own,
// and between two weak ones the link order picks.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
