#pragma once
// Pictures: textures (pixels) and sprites (a rectangle of a texture with a pivot), as theme packages,
// the photo loader and the renderer share them.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/vector_math.h"
#include "platform/asset.h"
#include "platform/scene.h"

namespace kestrava {

class Texture : public Asset {
 public:
  std::string_view asset_kind() const override { return "texture"; }

  int width = 0;
  int height = 0;
  // Straight-alpha sRGB RGBA8, top row first. The renderer builds its own form (premultiplied, with
  // mipmaps) from it and may then release this copy (`rgba` empty, `readable` false).
  std::vector<std::uint8_t> rgba;
  bool readable = true;
  // The renderer's form of the pixels; opaque to everything else.
  std::shared_ptr<void> renderer_data;
  // Set for a picture held only at the size it is drawn (a photo), with fewer pixels behind it
  // than width x height, or none while it is not drawn: loads its pixels again, at least
  // `shorter_side` on the shorter side (0: the size it was first loaded at), into `pixels` (width,
  // height, rgba), or returns false. The renderer calls it on the thread that draws.
  std::function<bool(int shorter_side, Texture& pixels)> reload;
};

class Sprite : public Asset {
 public:
  std::string_view asset_kind() const override { return "sprite"; }

  AssetRef<Texture> texture;
  Rect rect;                  // in texture pixels, from the lower-left corner
  Vec2 pivot{0.5f, 0.5f};     // fraction of the rectangle
  float pixelsPerUnit = 100;
  // Texture pixels at the left, bottom, right and top that a sliced image keeps unstretched.
  Vec4 border{};

  // A sprite over the whole texture (or `area` of it).
  static AssetRef<Sprite> create(AssetRef<Texture> texture, Vec2 pivot = {0.5f, 0.5f}, float pixels_per_unit = 100);
  static AssetRef<Sprite> create(AssetRef<Texture> texture, Rect area, Vec2 pivot, float pixels_per_unit = 100);
};

class Font : public Asset {
 public:
  std::string_view asset_kind() const override { return "font"; }
  std::vector<std::uint8_t> bytes;  // TrueType or OpenType file
  std::shared_ptr<void> renderer_data;
};

}  // namespace kestrava
