// The UI ripple emitter: each ripple is a child object with an image and a "Ripple" component (a
// class the core registers), whose fields are set through the class registry.
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/scene/class_registry.h"
#include "platform/component_registry.h"
#include "platform/ui.h"

namespace kestrava {

namespace {

// A soft ring for emitters without a shape: white, its alpha peaking at 80 % of the radius.
AssetRef<Sprite> builtin_ring() {
  static const AssetRef<Sprite> ring = [] {
    constexpr int kSide = 64;
    auto t = std::make_shared<Texture>();
    t->name = "RippleRing";
    t->path = "builtin:ripple_ring";
    t->width = t->height = kSide;
    t->rgba.assign(static_cast<std::size_t>(kSide) * kSide * 4, 255);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const float dx = (x + 0.5f) / kSide * 2 - 1, dy = (y + 0.5f) / kSide * 2 - 1;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float a = std::clamp(1.0f - std::abs(r - 0.8f) / 0.2f, 0.0f, 1.0f);
        t->rgba[(static_cast<std::size_t>(y) * kSide + x) * 4 + 3] = static_cast<std::uint8_t>(a * 255.0f + 0.5f);
      }
    return Sprite::create(t);
  }();
  return ring;
}

template <class T>
void set_member(Component& c, std::string_view field, const T& value) {
  const ClassInfo* info = class_of(c);
  const FieldInfo* f = info ? registry::find_field(*info, field) : nullptr;
  if (!f || !f->address || f->value_type != typeid(T)) return;
  *static_cast<T*>(f->address(c)) = value;
}

}  // namespace

SceneObject* UIRippleEmitter::CreateRipple(Vec2 position) {
  if (is_destroyed() || object().is_destroyed() || !registry::find("Ripple")) return nullptr;
  SceneObject& ripple = scenes::create_object("Ripple", &object(), true);
  ripple.set_sibling_index(0);
  RectTransform* rt = ripple.rect_transform();
  float side = rippleSize;
  if (!(side > 0)) {
    const RectTransform* own = object().rect_transform();
    side = own ? std::max(own->size().x, own->size().y) : 100.0f;
  }
  rt->anchor_min = rt->anchor_max = {0.5f, 0.5f};
  rt->pivot = {0.5f, 0.5f};
  rt->size_offset = {side, side};
  // The emitter's pivot may sit anywhere in its rectangle; the ripple is placed from the pivot.
  if (const RectTransform* own = object().rect_transform()) {
    const Rect r = own->rect();
    position = position - Vec2{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
  }
  rt->rect_position = position;
  auto* img = ripple.add_component<Image>();
  img->sprite = shape ? shape : builtin_ring();
  img->raycastTarget = false;
  if (Component* c = ripple.add_component("Ripple")) {
    // Fields first, then the component starts with them (its start runs before its first frame).
    set_member(*c, "Speed", speed);
    set_member(*c, "MaxSize", maxSize);
    set_member(*c, "StartColor", startColor);
    set_member(*c, "EndColor", endColor);
  }
  return &ripple;
}

}  // namespace kestrava
