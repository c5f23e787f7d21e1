/*
 * Checks positions, rotations and rectangles against results worked out by hand. The object tests
 * build a small tree, set local values and read the derived ones back. The parent-chain and
 * rectangle tests also write a derived value and check what that does to the value it came from.
 */
#include <gtest/gtest.h>

#include "tests/scene/test_components.h"

namespace kestrava::testing {
namespace {

class Transforms : public WorldTest {};

void expect_near(Vec3 a, Vec3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(Transforms, WorldFollowsTheParentChain) {
  SceneObject& p = scenes::create_object("P");
  p.transform().set_local_position({10, 0, 0});
  p.transform().set_local_euler_angles({0, 0, 90});
  p.transform().set_local_scale({2, 2, 2});
  SceneObject& c = scenes::create_object("C", &p);
  c.transform().set_local_position({1, 0, 0});
  // Scale applies first, then rotation, then translation: (1, 0, 0) doubles to (2, 0, 0), turns to
  // (0, 2, 0) and moves to (10, 2, 0).
  expect_near(c.transform().position(), {10, 2, 0});
  expect_near(c.transform().world_scale(), {2, 2, 2});
  // The same steps undone in reverse: the offset from P is (-10, 0, 0), turned back it is (0, 10,
  // 0), halved it is (0, 5, 0).
  c.transform().set_position({0, 0, 0});
  expect_near(c.transform().local_position(), {0, 5, 0});
  EXPECT_NEAR(c.transform().euler_angles().z, 90, 1e-3);
}

TEST_F(Transforms, EulerAnglesRoundTrip) {
  // Rotations are compared instead of angles, because several triples describe one turn, such as
  // 350 and -10 degrees about x.
  for (Vec3 e : {Vec3{0, 0, 45}, Vec3{30, 0, 0}, Vec3{0, 60, 0}, Vec3{10, 20, 30}, Vec3{350, 10, 200}}) {
    Quat q = Quat::from_euler(e);
    Quat back = Quat::from_euler(q.to_euler());
    // Same rotation (q and -q are the same turn).
    float d = std::fabs(q.x * back.x + q.y * back.y + q.z * back.z + q.w * back.w);
    EXPECT_NEAR(d, 1.0f, 1e-4) << e.x << "," << e.y << "," << e.z;
  }
}

TEST_F(Transforms, RotateAboutALocalAxis) {
  SceneObject& o = scenes::create_object("O");
  o.transform().set_local_euler_angles({90, 0, 0});
  o.transform().rotate({0, 0, 1}, 90);
  // Local z after a 90 degree x turn points along world -y; turning about it moves x to world +z.
  expect_near(o.transform().rotation() * Vec3{1, 0, 0}, {0, 0, 1});
  o.transform().set_local_rotation(Quat{});
  o.transform().rotate({0, 0, 1}, 30);
  o.transform().rotate({0, 0, 1}, 15);
  EXPECT_NEAR(o.transform().local_euler_angles().z, 45, 1e-3);
}

TEST_F(Transforms, RectanglesFollowAnchorsPivotAndSizeOffset) {
  SceneObject& root = scenes::create_object("Canvas", nullptr, true);
  root.rect_transform()->set_root_size({720, 1280});
  SceneObject& full = scenes::create_object("Full", &root, true);
  RectTransform& f = *full.rect_transform();
  f.anchor_min = {0, 0};
  f.anchor_max = {1, 1};
  f.size_offset = {-20, -40};
  // Stretched anchors give the parent's size plus the offset, 720 - 20 by 1280 - 40, measured from
  // a pivot in the middle.
  EXPECT_EQ(f.rect(), (Rect{-350, -620, 700, 1240}));
  expect_near(full.transform().local_position(), {0, 0, 0});

  SceneObject& corner = scenes::create_object("Corner", &full, true);
  RectTransform& c = *corner.rect_transform();
  c.anchor_min = c.anchor_max = {1, 1};  // top right of Full
  c.pivot = {1, 1};
  c.size_offset = {100, 50};
  c.rect_position = {-10, -10};
  EXPECT_EQ(c.rect(), (Rect{-100, -50, 100, 50}));
  // Full's top right lies at (350, 620) from its pivot, and (-10, -10) is added to that.
  expect_near(corner.transform().local_position(), {340, 610, 0});
  corner.transform().set_local_position({0, 0, 0});
  EXPECT_EQ(c.rect_position, (Vec2{-350, -620}));
}

}  // namespace
}  // namespace kestrava::testing
