/*
 * Defines small float structs that are passed and returned by value, so vector and colour
 * expressions chain without changing their operands. A default vector is zero, a default colour is
 * opaque white, and a default Quat or Mat4 is the identity. Angles cross this interface in
 * degrees.
 */
#pragma once
// Small value types shared by the core and the engine: vectors, quaternions, colours, 4x4 matrices.
#include <cmath>
#include <cstdint>

namespace kestrava {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDegToRad = kPi / 180.0f;
inline constexpr float kRadToDeg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr Vec2 operator*(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
  // Exact float comparison per component, with no tolerance: results that differ by rounding are
  // unequal, and so is anything holding a NaN.
  friend constexpr bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
  friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  friend constexpr bool operator==(Vec3, Vec3) = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
};

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order of the operands matters, since swapping them negates the result: x (1,0,0) with y
// (0,1,0) gives z (0,0,1).
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 normalized(Vec3 v) {
  float l = v.length();
  // Guards the division: a length of 1e-12 or less, or NaN, gives the zero vector, so callers
  // can't count on unit length.
  return l > 1e-12f ? v * (1.0f / l) : Vec3{};
}

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend constexpr bool operator==(Vec4, Vec4) = default;
};

// RGBA, each channel 0..1, straight (not premultiplied) alpha.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend constexpr bool operator==(Color, Color) = default;
  friend constexpr Color operator*(Color c, Color d) { return {c.r * d.r, c.g * d.g, c.b * d.b, c.a * d.a}; }
};

// Unit quaternion (x, y, z, w).
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  friend constexpr bool operator==(Quat, Quat) = default;

  static Quat identity() { return {}; }
  static Quat axis_angle(Vec3 axis, float degrees);
  // Degrees; applied about z, then x, then y (the usual order for scene authoring tools).
  static Quat from_euler(Vec3 degrees);
  Vec3 to_euler() const;  // degrees, each in [0, 360)
  Quat normalized() const;
  // Negating the vector part inverts the rotation only while the quaternion has unit length.
  Quat inverse() const { return {-x, -y, -z, w}; }
  friend Quat operator*(Quat a, Quat b);
  friend Vec3 operator*(Quat q, Vec3 v);
};

// Column-major 4x4 matrix; m[col*4 + row].
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static Mat4 trs(Vec3 t, Quat r, Vec3 s);
  friend Mat4 operator*(const Mat4& a, const Mat4& b);
  Vec3 transform_point(Vec3 p) const;
  Vec3 transform_vector(Vec3 v) const;
  Mat4 inverse() const;
  // Column 3 starts at 3*4 = 12.
  Vec3 translation() const { return {m[12], m[13], m[14]}; }
};

// t is not clamped: lerp(0, 10, 2) is 20.
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
// A NaN fails both comparisons and is returned unchanged.
inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace kestrava
