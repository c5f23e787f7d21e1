#pragma once
// UI elements: canvases, images, raw images, texts and masks. These components hold what a theme
// author sets; the renderer reads them to draw (draw order is tree order; inactive objects draw
// nothing). Field names here are the names scene data and theme data use.
#include <string>

#include "common/vector_math.h"
#include "platform/asset.h"
#include "platform/component_registry.h"
#include "platform/material.h"
#include "platform/scene.h"
#include "platform/texture.h"

namespace kestrava {

// The root of a UI tree: lays its children out from their rectangle transforms, scaled from the
// reference size to the screen.
class Canvas : public Component {
 public:
  Vec2 referenceResolution{720, 1280};
  int sortingOrder = 0;
};

// What every drawn UI element has.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  AssetRef<Material> material;  // none: the UI default shader
  bool raycastTarget = true;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
 public:
  AssetRef<Sprite> sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial90: 0..3 corners from bottom left,
  // clockwise. Radial180 and Radial360: 0 bottom, 1 left, 2 top, 3 right.
  int fillOrigin = 0;
  bool fillClockwise = true;
  float fillAmount = 1;
  bool preserveAspect = false;
};

class RawImage : public Graphic {
 public:
  AssetRef<Asset> texture;  // a Texture, or a render texture
  Rect uvRect{0, 0, 1, 1};
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

class Text : public Graphic {
 public:
  std::string text;
  AssetRef<Font> font;  // none: the system fonts
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float lineSpacing = 1;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
};

// Children draw only inside this object's picture (its image's alpha) or, for a rectangle mask,
// inside its rectangle.
class Mask : public Component {
 public:
  bool showMaskGraphic = true;
};
class RectMask : public Component {};

template <>
struct EnumNames<ImageType> {
  static constexpr std::string_view names[] = {"Simple", "Sliced", "Tiled", "Filled"};
};
template <>
struct EnumNames<FillMethod> {
  static constexpr std::string_view names[] = {"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"};
};
template <>
struct EnumNames<TextAnchor> {
  static constexpr std::string_view names[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                               "MiddleLeft", "MiddleCenter", "MiddleRight",
                                               "LowerLeft",  "LowerCenter",  "LowerRight"};
};
template <>
struct EnumNames<HorizontalWrapMode> {
  static constexpr std::string_view names[] = {"Wrap", "Overflow"};
};
template <>
struct EnumNames<VerticalWrapMode> {
  static constexpr std::string_view names[] = {"Truncate", "Overflow"};
};

}  // namespace kestrava
