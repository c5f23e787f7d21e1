#pragma once
// Fonts: a font file loaded once (HarfBuzz shapes with it, FreeType rasterises its glyphs into
// cached coverage bitmaps, or for a colour bitmap font such as Noto Color Emoji, its picture at the
// font's strike scaled to the size asked), and an ordered collection of faces for fallback. Text work happens on
// one thread (the one that builds the frame's display list); the cached bitmaps are immutable and
// may then be drawn from any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/raster/surface.h"

struct hb_face_t;
struct hb_font_t;

namespace kestrava::raster {

struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;  // offset of the bitmap's top-left from the pen: x + left, baseline - top
  std::vector<std::uint8_t> coverage;
  // A colour glyph (emoji) has premultiplied pixels instead of coverage: drawn in its own colours,
  // the text colour's alpha only fading it.
  std::vector<Pixel> color;
  std::size_t bytes() const { return coverage.size() + color.size() * sizeof(Pixel); }
};

struct FontMetrics {
  float ascender = 0;   // above the baseline, positive
  float descender = 0;  // below the baseline, positive
  float line_gap = 0;
  float line_height() const { return ascender + descender + line_gap; }
};

class FontFace {
 public:
  // Throws std::runtime_error naming the file or data when it is not a font FreeType can read, or
  // has neither outlines nor colour bitmaps.
  static std::shared_ptr<FontFace> from_file(const std::filesystem::path& path, int index = 0);
  static std::shared_ptr<FontFace> from_memory(std::vector<std::uint8_t> bytes, const std::string& what,
                                               int index = 0);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& family() const { return family_; }
  const std::string& source() const { return source_; }
  bool has_glyph(char32_t codepoint) const;
  bool is_color() const;
  FontMetrics metrics(float size_px) const;
  // HarfBuzz font at a pixel size (positions in 1/64 pixel).
  hb_font_t* shaping_font(float size_px);
  // The coverage bitmap of a glyph at a size, shifted right by subpixel / 4 pixel (0..3). Never null;
  // a glyph FreeType cannot render gives an empty bitmap.
  std::shared_ptr<const GlyphBitmap> glyph(std::uint32_t glyph_id, float size_px, int subpixel);
  // Where a glyph's bitmap can fall, from the pen, in pixels (y down), with a pixel's margin for hinting
  // and the subpixel shift; read from the outline without rasterising it.
  RectI glyph_bounds(std::uint32_t glyph_id, float size_px);
  // Bytes held by cached glyph bitmaps. They are dropped whole past kMaxGlyphBytes, so text of any
  // size keeps the cache bounded (one glyph at the largest size is 16 MB).
  std::size_t cached_glyph_bytes() const;
  static constexpr std::size_t kMaxGlyphBytes = 64u << 20;

 private:
  FontFace() = default;
  struct Impl;
  // Sets up FreeType and HarfBuzz over impl's bytes.
  static std::shared_ptr<FontFace> open(std::unique_ptr<Impl> impl, const std::string& what, int index);
  std::unique_ptr<Impl> impl_;
  std::string family_, source_;
};

class FontCollection {
 public:
  FontCollection();
  // A copy may look up other faces from then on, so it is another collection with its own id.
  FontCollection(const FontCollection& other);
  FontCollection& operator=(const FontCollection& other);
  FontCollection(FontCollection&&) = default;
  FontCollection& operator=(FontCollection&&) = default;
  // The given faces first (a theme's font, say), then the system's Noto and DejaVu fonts found with
  // fontconfig; characters none of them has are looked up with fontconfig as they come.
  static FontCollection with_system_fallbacks(std::vector<std::shared_ptr<FontFace>> first = {});

  void add(std::shared_ptr<FontFace> face);
  int size() const { return static_cast<int>(faces_.size()); }
  FontFace& face(int index) const { return *faces_.at(index); }
  // Index of the first face that has the character, or -1. With system fallbacks on, a character no
  // face has makes fontconfig look for one (remembered either way), while *lookups_left (when given)
  // is above 0; each such search takes it down by one. A search costs a fraction of a millisecond, so
  // a text of thousands of characters no font has would otherwise take seconds.
  int face_for(char32_t codepoint, int* lookups_left = nullptr);
  // Searches among the system's fonts made so far.
  std::size_t lookups_made() const { return lookups_made_; }
  // Bytes of glyph bitmaps its faces keep cached.
  std::size_t cached_glyph_bytes() const;
  // Distinct for every collection made in this process (what caches of its layouts key on).
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
  std::vector<std::shared_ptr<FontFace>> faces_;
  bool system_lookup_ = false;
  std::map<char32_t, int> looked_up_;  // forgotten whole past kMaxLookedUp
  std::size_t lookups_made_ = 0;
  static constexpr std::size_t kMaxLookedUp = 16384;
};

// The system font faces fontconfig finds for these families, loaded once per process (missing
// families are skipped).
std::vector<std::shared_ptr<FontFace>> system_fallback_faces();

}  // namespace kestrava::raster
