// Registration of the UI components' fields; the renderer draws from them.
#include "engine/ui/ui_registration.h"
#include "platform/component_registry.h"
#include "platform/ui.h"

namespace kestrava {

// Covers the whole texture: a 64 x 64 texture gives the area {0, 0, 64, 64}, and a null one an
// empty area instead of a crash.
AssetRef<Sprite> Sprite::create(AssetRef<Texture> texture, Vec2 pivot, float pixels_per_unit) {
  Rect whole{0, 0, texture ? static_cast<float>(texture->width) : 0.0f, texture ? static_cast<float>(texture->height) : 0.0f};
  return create(std::move(texture), whole, pivot, pixels_per_unit);
}

AssetRef<Sprite> Sprite::create(AssetRef<Texture> texture, Rect area, Vec2 pivot, float pixels_per_unit) {
  auto s = std::make_shared<Sprite>();
  // Name and path are copied before the move below, which leaves texture null. A sprite without a
  // texture keeps its default name and path.
  if (texture) {
    s->name = texture->name;
    s->path = texture->path;
  }
  s->texture = std::move(texture);
  s->rect = area;
  s->pivot = pivot;
  s->pixelsPerUnit = pixels_per_unit;
  return s;
}

namespace {

// Binds the members shared through Graphic on the builder of the concrete class, so T has to
// derive from Graphic. Image, RawImage and Text call it before adding their own fields.
template <class T>
void graphic_fields(ClassBuilder<T>& c) {
  c.field("color", &Graphic::color);
  c.field("material", &Graphic::material);
  c.field("raycastTarget", &Graphic::raycastTarget);
}

}  // namespace

void register_ui_classes() {
  define_class<Canvas>("Canvas", [](auto& c) {
    c.field("referenceResolution", &Canvas::referenceResolution);
    c.field("sortingOrder", &Canvas::sortingOrder);
    c.field("worldCamera", &Canvas::worldCamera);
  });
  define_class<Image>("Image", [](auto& c) {
    graphic_fields(c);
    c.field("sprite", &Image::sprite);
    c.field("type", &Image::type);
    c.field("fillMethod", &Image::fillMethod);
    c.field("fillOrigin", &Image::fillOrigin);
    c.field("fillClockwise", &Image::fillClockwise);
    c.field("fillAmount", &Image::fillAmount);
    c.field("preserveAspect", &Image::preserveAspect);
    c.field("pictureFit", &Image::pictureFit);
    c.field("pictureFocus", &Image::pictureFocus);
  });
  define_class<RawImage>("RawImage", [](auto& c) {
    graphic_fields(c);
    c.field("texture", &RawImage::texture);
    c.field("uvRect", &RawImage::uvRect);
  });
  define_class<Text>("Text", [](auto& c) {
    graphic_fields(c);
    c.field("text", &Text::text);
    c.field("font", &Text::font);
    c.field("fontSize", &Text::fontSize);
    c.field("alignment", &Text::alignment);
    c.field("lineSpacing", &Text::lineSpacing);
    c.field("horizontalOverflow", &Text::horizontalOverflow);
    c.field("verticalOverflow", &Text::verticalOverflow);
    c.field("fit", &Text::fit);
    c.field("fitMinSize", &Text::fitMinSize);
    c.field("fitLines", &Text::fitLines);
    c.read_only("shortened", &Text::shortened);
  });
  define_class<Mask>("Mask", [](auto& c) { c.field("showMaskGraphic", &Mask::showMaskGraphic); });
  define_class<RectMask>("RectMask", [](auto&) {});
  define_class<UIRippleEmitter>("UIRippleEmitter", [](auto& c) {
    c.field("shape", &UIRippleEmitter::shape);
    c.field("speed", &UIRippleEmitter::speed);
    c.field("maxSize", &UIRippleEmitter::maxSize);
    c.field("startColor", &UIRippleEmitter::startColor);
    c.field("endColor", &UIRippleEmitter::endColor);
    c.field("rippleSize", &UIRippleEmitter::rippleSize);
  });
}

}  // namespace kestrava
