/*
 * Implements rotations as quaternions and transforms as 4x4 matrices stored column by column, with
 * element (row, c) at m[c * 4 + row]. In products of either kind the right operand acts first.
 * Euler angles are in degrees and go through axis_angle on the way in; to_euler undoes the same
 * turn order on the way out. The rotation formulas assume unit quaternions, which from_euler
 * ensures by normalizing its result.
 */
#include "common/vector_math.h"

namespace kestrava {

Quat Quat::axis_angle(Vec3 axis, float degrees) {
  // The qualified name is needed: a plain normalized would find the Quat member first.
  Vec3 n = kestrava::normalized(axis);
  // A quaternion holds half the angle: 90 degrees about y gives y = w = 0.7071.
  float half = degrees * kDegToRad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::from_euler(Vec3 d) {
  Quat qx = axis_angle({1, 0, 0}, d.x);
  Quat qy = axis_angle({0, 1, 0}, d.y);
  Quat qz = axis_angle({0, 0, 1}, d.z);
  // Turns about z first, then x, then y; to_euler relies on this order.
  return (qy * qx * qz).normalized();
}

// Brings an angle into [0, 360): -30 becomes 330. Values within 1e-4 of a full turn become 0, so
// rounding noise does not show up as almost 360.
static float wrap_degrees(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  if (a >= 360.0f - 1e-4f) a = 0;
  return a;
}

Vec3 Quat::to_euler() const {
  // Inverse of from_euler (rotation matrix R = Ry * Rx * Rz).
  float sx = 2.0f * (w * x - y * z);
  // Rounding can push the sine slightly past 1, where asin would return NaN.
  sx = sx > 1 ? 1 : (sx < -1 ? -1 : sx);
  Vec3 e;
  // asin covers only -90 to 90 degrees, so angles may come back in another form: (100, 0, 0)
  // returns as about (80, 180, 180), which is the same rotation.
  e.x = std::asin(sx);
  if (std::fabs(sx) < 0.99999f) {
    e.y = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
    e.z = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z));
  } else {  // gimbal lock: put the whole turn on y
    // Within about 0.26 degrees of straight up or down, y and z turn about the same axis and
    // cannot be told apart. With z fixed at 0, the first matrix column still gives y.
    e.y = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
    e.z = 0;
  }
  return {wrap_degrees(e.x * kRadToDeg), wrap_degrees(e.y * kRadToDeg), wrap_degrees(e.z * kRadToDeg)};
}

Quat Quat::normalized() const {
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  // Dividing by a length near zero would give infinities or NaN, so a default Quat is returned
  // instead.
  if (l < 1e-12f) return {};
  return {x / l, y / l, z / l, w / l};
}

// The order of the operands matters: a * b rotates by b, then by a.
Quat operator*(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotates v without building a matrix; q must have length 1. A 90-degree turn about y takes (0, 0,
// 1) to (1, 0, 0).
Vec3 operator*(Quat q, Vec3 v) {
  Vec3 u{q.x, q.y, q.z};
  Vec3 t = cross(u, v) * 2.0f;
  return v + t * q.w + cross(u, t);
}

// Scales first, then rotates, then translates. Each scale factor multiplies a whole rotation
// column, and q must have length 1 or the matrix gains extra scaling.
Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  Mat4 r;
  r.m[0] = (1 - 2 * (yy + zz)) * s.x;
  r.m[1] = (2 * (xy + wz)) * s.x;
  r.m[2] = (2 * (xz - wy)) * s.x;
  r.m[3] = 0;
  r.m[4] = (2 * (xy - wz)) * s.y;
  r.m[5] = (1 - 2 * (xx + zz)) * s.y;
  r.m[6] = (2 * (yz + wx)) * s.y;
  r.m[7] = 0;
  r.m[8] = (2 * (xz + wy)) * s.z;
  r.m[9] = (2 * (yz - wx)) * s.z;
  r.m[10] = (1 - 2 * (xx + yy)) * s.z;
  r.m[11] = 0;
  r.m[12] = t.x;
  r.m[13] = t.y;
  r.m[14] = t.z;
  r.m[15] = 1;
  return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      // Row of a times column of b; the sum goes into a separate result, so a and b may be the
      // same matrix.
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

// Treats p as having w = 1, so the translation applies. The bottom row is ignored and there is no
// perspective divide, so the result is complete only for affine matrices.
Vec3 Mat4::transform_point(Vec3 p) const {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Leaves the translation out, as suits directions and offsets; scale still applies, so lengths can
// change.
Vec3 Mat4::transform_vector(Vec3 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
          m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// Builds the adjugate, the transposed matrix of cofactors, and divides it by the determinant. This
// works for any invertible 4x4 matrix, not only those made by trs.
Mat4 Mat4::inverse() const {
  const float* a = m;
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // The first column of the matrix times the first row of the adjugate gives the determinant,
  // reusing cofactors already computed.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 r;
  // The limit also catches tiny scales: a uniform 1e-7 has a determinant of 1e-21 and counts as
  // singular, while 1e-6 gives 1e-18 and is inverted.
  if (std::fabs(det) < 1e-20f) return r;  // singular (a zero scale): identity is the least harmful answer
  float invdet = 1.0f / det;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * invdet;
  return r;
}

}  // namespace kestrava
