#pragma once
// UI elements: canvases, images, raw images, texts and masks. These components hold what a theme
// author sets; the renderer reads them to draw (draw order is tree order; inactive objects draw
// nothing). Field names here are the names scene data and theme data use.
#include <string>

#include "common/vector_math.h"
#include "platform/asset.h"
#include "platform/component_registry.h"
#include "platform/material.h"
#include "platform/rendering.h"
#include "platform/scene.h"
#include "platform/texture.h"

namespace kestrava {

// The root of a UI tree: lays its children out from their rectangle transforms, scaled from the
// reference size to the screen.
class Canvas : public Component {
 public:
  Vec2 referenceResolution{720, 1280};
  int sortingOrder = 0;
  // The camera that draws this canvas; none: every camera that renders to the screen.
  Ref<Camera> worldCamera;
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
// How a simple or filled image's picture sits in its rectangle: Stretch fills it, distorting;
// Contain shows the whole picture at its shape inside it; Cover fills it at the picture's shape,
// cropping what lies outside, around pictureFocus.
enum class PictureFit { Stretch, Contain, Cover };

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
  // With pictureFit Stretch, true draws as Contain; pictureFit Contain or Cover decides by itself.
  bool preserveAspect = false;
  PictureFit pictureFit = PictureFit::Stretch;
  // The point of the picture a cover crop keeps in view: 0..1 across it from the bottom left.
  Vec2 pictureFocus{0.5f, 0.5f};
};

class RawImage : public Graphic {
 public:
  AssetRef<Asset> texture;  // a Texture, or a render texture
  Rect uvRect{0, 0, 1, 1};
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
// Shrink: the text takes the largest size from fontSize down to fitMinSize at which it fits its box
// in fitLines lines (1: one line); below that it wraps at fitMinSize into the lines the box holds,
// and only then ends in "…". The overflow fields are then left aside.
enum class TextFitMode { None, Shrink };

class Text : public Graphic {
 public:
  std::string text;
  AssetRef<Font> font;  // none: the system fonts
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float lineSpacing = 1;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  TextFitMode fit = TextFitMode::None;
  int fitMinSize = 0;  // 0 or not below fontSize: fontSize (wrap and ellipsize only)
  int fitLines = 1;
  // Kept by the renderer, read-only to everyone else: the text's last drawn layout left part of it
  // out (past a layout bound, or lines below its box), so a host can tell the user.
  bool shortened = false;
};

// Children draw only inside this object's picture (its image's alpha) or, for a rectangle mask,
// inside its rectangle.
class Mask : public Component {
 public:
  bool showMaskGraphic = true;
};
class RectMask : public Component {};

// The UI gradient effect: colours multiplied over the graphic on the same object.
enum class UIGradientType { TwoColors, FourColors };
class UIGradient : public Component {
 public:
  UIGradientType gradientType = UIGradientType::TwoColors;
  // Two colours: color1 at the start of the axis, color2 at its end. Four colours: the corners
  // top-left, top-right, bottom-left, bottom-right.
  Color color1{1, 1, 1, 1}, color2{1, 1, 1, 1}, color3{1, 1, 1, 1}, color4{1, 1, 1, 1};
  float offset = 0;     // moves a two-colour gradient along its axis (-1 .. 1)
  Vec2 offset2{0, 0};   // the two-axis offset (horizontal, vertical) of a four-colour gradient
  float rotation = 0;   // degrees; 0 runs left to right
};

// The UI tone effect: grayscale, sepia or negative mixed into the graphic by the effect factor.
enum class UIToneMode { None, Grayscale, Sepia, Negative };
class UIToneEffect : public Component {
 public:
  UIToneMode toneMode = UIToneMode::Grayscale;
  float effectFactor = 1;  // 0 .. 1 (clamped when drawn; reads back as set)
};

// The visible-character limiter: its text shows only the first visibleCharacterCount characters
// (UTF-16 code units, as text lengths count); negative shows all. Reads back the last value set.
class VisibleCharacterLimiter : public Component {
 public:
  int visibleCharacterCount = -1;
};

// The UI ripple emitter: sends ripples out of its object. Create makes a child "Ripple" placed first
// among the object's children (so it draws behind them), with a UI image of the emitter's shape
// picture and a component of the registered class "Ripple" carrying the emitter's speed, maximum
// size and colours (its fields "Speed", "MaxSize", "StartColor", "EndColor").
class UIRippleEmitter : public Component {
 public:
  AssetRef<Sprite> shape;         // the ripple's picture; none: the built-in soft ring
  float speed = 1;                // handed to each ripple
  float maxSize = 1;              // the ripple's final scale
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 1};
  // The ripple's side in the emitter's units; 0 or less: the larger side of the emitter's rectangle.
  float rippleSize = 0;

  // A ripple centred at `position` (the emitter's own units, from its pivot). Null when the
  // emitter's object is gone or no "Ripple" class is registered.
  SceneObject* CreateRipple(Vec2 position);
};

template <>
struct EnumNames<ImageType> {
  static constexpr std::string_view names[] = {"Simple", "Sliced", "Tiled", "Filled"};
};
template <>
struct EnumNames<FillMethod> {
  static constexpr std::string_view names[] = {"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"};
};
template <>
struct EnumNames<PictureFit> {
  static constexpr std::string_view names[] = {"Stretch", "Contain", "Cover"};
};
template <>
struct EnumNames<TextAnchor> {
  static constexpr std::string_view names[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                               "MiddleLeft", "MiddleCenter", "MiddleRight",
                                               "LowerLeft",  "LowerCenter",  "LowerRight"};
};
template <>
struct EnumNames<TextFitMode> {
  static constexpr std::string_view names[] = {"None", "Shrink"};
};
template <>
struct EnumNames<HorizontalWrapMode> {
  static constexpr std::string_view names[] = {"Wrap", "Overflow"};
};
template <>
struct EnumNames<VerticalWrapMode> {
  static constexpr std::string_view names[] = {"Truncate", "Overflow"};
};

template <>
struct EnumNames<UIGradientType> {
  static constexpr std::string_view names[] = {"TwoColors", "FourColors"};
};
template <>
struct EnumNames<UIToneMode> {
  static constexpr std::string_view names[] = {"None", "Grayscale", "Sepia", "Negative"};
};

}  // namespace kestrava
