#pragma once
// Small scenes built in code: a camera, a canvas and UI boxes placed from the canvas's lower-left
// corner, as the rendering tests of several folders need them.
#include <string>

#include "engine/scene/world.h"
#include "platform/rendering.h"
#include "platform/ui.h"

namespace kestrava::testing {

inline Camera& camera(Color background = {0, 0, 0, 1}) {
  auto* c = scenes::create_object("Main Camera").add_component<Camera>();
  c->backgroundColor = background;
  return *c;
}

// A canvas with the given reference size (the test screen's by default: scale 1).
inline SceneObject& canvas(Vec2 reference = {72, 128}) {
  SceneObject& o = scenes::create_object("Canvas", nullptr, true);
  o.add_component<Canvas>()->referenceResolution = reference;
  return o;
}

// A UI object at (x, y) from its parent's lower-left corner, w x h, pivot at its lower left.
inline SceneObject& box(SceneObject& parent, const std::string& name, float x, float y, float w, float h) {
  SceneObject& o = scenes::create_object(name, &parent, true);
  RectTransform* rt = o.rect_transform();
  rt->anchor_min = rt->anchor_max = {0, 0};
  rt->pivot = {0, 0};
  rt->rect_position = {x, y};
  rt->size_offset = {w, h};
  return o;
}

}  // namespace kestrava::testing
