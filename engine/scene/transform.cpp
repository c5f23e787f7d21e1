/*
 * Derives world poses from local ones by walking up the parents on each call, with no cache to
 * invalidate. Setters taking a world value convert it through the parent and store only local
 * values. Rect transforms derive their local x and y from the parent's rect, the anchors, the
 * pivot and an offset.
 */
#include "platform/scene.h"

namespace kestrava {

Transform* Transform::parent() const {
  SceneObject* p = owner_->parent();
  return p ? &p->transform() : nullptr;
}

Mat4 Transform::local_matrix() const { return Mat4::trs(local_position(), local_rotation_, local_scale_); }

Mat4 Transform::world_matrix() const {
  Mat4 m = local_matrix();
  // Each ancestor goes on the left, so a point passes through the child's matrix first.
  for (Transform* p = parent(); p; p = p->parent()) m = p->local_matrix() * m;
  return m;
}

Vec3 Transform::position() const { return world_matrix().translation(); }

void Transform::set_position(Vec3 world) {
  Transform* p = parent();
  set_local_position(p ? p->world_matrix().inverse().transform_point(world) : world);
}

Quat Transform::rotation() const {
  Quat q = local_rotation_;
  for (Transform* p = parent(); p; p = p->parent()) q = p->local_rotation_ * q;
  return q.normalized();
}

void Transform::set_rotation(Quat world) {
  Transform* p = parent();
  set_local_rotation(p ? p->rotation().inverse() * world : world);
}

// Multiplies scales only; rotations between the levels are ignored.
Vec3 Transform::world_scale() const {
  Vec3 s = local_scale_;
  for (Transform* p = parent(); p; p = p->parent()) s = s * p->local_scale_;
  return s;
}

void Transform::rotate(Vec3 axis, float degrees, bool world_space) {
  // Multiplied on the left, the turn is about world axes; on the right, about the object's own.
  Quat turn = Quat::axis_angle(axis, degrees);
  if (world_space)
    set_rotation(turn * rotation());
  else
    set_local_rotation(local_rotation_ * turn);
}

Rect RectTransform::parent_rect() const {
  SceneObject* p = owner_->parent();
  if (p)
    if (RectTransform* pr = p->rect_transform()) return pr->rect();
  // A root of 200 by 100 gives a rect centred on zero: -100, -50, 200, 100.
  if (has_root_size_) return {-root_size_.x * 0.5f, -root_size_.y * 0.5f, root_size_.x, root_size_.y};
  return {};
}

Rect RectTransform::rect() const {
  if (has_root_size_ && !(owner_->parent() && owner_->parent()->rect_transform()))
    return {-pivot.x * root_size_.x, -pivot.y * root_size_.y, root_size_.x, root_size_.y};
  Rect pr = parent_rect();
  // With anchors 0 and 1, a parent width of 200 and an offset of -20, the width is 180; a pivot of
  // 0.5 puts the left edge at -90.
  float w = (anchor_max.x - anchor_min.x) * pr.width + size_offset.x;
  float h = (anchor_max.y - anchor_min.y) * pr.height + size_offset.y;
  return {-pivot.x * w, -pivot.y * h, w, h};
}

Vec3 RectTransform::local_position() const {
  if (has_root_size_ && !(owner_->parent() && owner_->parent()->rect_transform())) return local_position_;
  Rect pr = parent_rect();
  float a0x = pr.x + anchor_min.x * pr.width, a1x = pr.x + anchor_max.x * pr.width;
  float a0y = pr.y + anchor_min.y * pr.height, a1y = pr.y + anchor_max.y * pr.height;
  return {a0x + (a1x - a0x) * pivot.x + rect_position.x, a0y + (a1y - a0y) * pivot.y + rect_position.y,
          local_position_.z};
}

void RectTransform::set_local_position(Vec3 p) {
  Vec3 now = local_position();
  // Only the difference is added, so anchors and pivot stay as they are.
  rect_position.x += p.x - now.x;
  rect_position.y += p.y - now.y;
  local_position_.z = p.z;
  if (has_root_size_ && !(owner_->parent() && owner_->parent()->rect_transform())) local_position_ = p;
}

}  // namespace kestrava
