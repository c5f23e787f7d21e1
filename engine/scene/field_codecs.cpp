// Reading the plain field types from scene and theme data; every wrong value is a FieldError saying
// what was expected and what was given.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/component_registry.h"

namespace kestrava {

namespace {

template <std::size_t N>
std::array<float, N> floats(const Json& j, const char* expected) {
  // The length must match exactly: three numbers for a vec2 are refused, not cut. The codecs below
  // assign only after this returns, so a wrong element leaves the old value whole.
  if (!j.is_array() || j.size() != N) detail::wrong_type(expected, j);
  std::array<float, N> a{};
  for (std::size_t i = 0; i < N; ++i) a[i] = detail::number(j[i], expected);
  return a;
}

}  // namespace

void FieldCodec<bool>::load(bool& v, const Json& j, DataContext&) {
  // Numbers do not stand in for booleans: 0 and 1 are refused.
  if (!j.is_boolean()) detail::wrong_type("bool", j);
  v = j.get<bool>();
}

void FieldCodec<std::int32_t>::load(std::int32_t& v, const Json& j, DataContext&) {
  // A number stored as floating point is refused even when it is whole, such as 3.0.
  if (!j.is_number_integer()) detail::wrong_type("int", j);
  // Read at 64 bits so the range test sees the value before narrowing: 2147483648 is reported, not
  // wrapped to a negative number.
  auto w = j.get<std::int64_t>();
  if (w < INT32_MIN || w > INT32_MAX) throw FieldError("integer out of 32-bit range: " + j.dump());
  v = static_cast<std::int32_t>(w);
}

void FieldCodec<float>::load(float& v, const Json& j, DataContext&) { v = detail::number(j, "float"); }

void FieldCodec<std::string>::load(std::string& v, const Json& j, DataContext&) {
  if (!j.is_string()) detail::wrong_type("string", j);
  v = j.get<std::string>();
}

void FieldCodec<Vec2>::load(Vec2& v, const Json& j, DataContext&) {
  auto a = floats<2>(j, "vec2 [x, y]");
  v = {a[0], a[1]};
}

void FieldCodec<Vec3>::load(Vec3& v, const Json& j, DataContext&) {
  auto a = floats<3>(j, "vec3 [x, y, z]");
  v = {a[0], a[1], a[2]};
}

void FieldCodec<Vec4>::load(Vec4& v, const Json& j, DataContext&) {
  auto a = floats<4>(j, "vec4 [x, y, z, w]");
  v = {a[0], a[1], a[2], a[3]};
}

void FieldCodec<Quat>::load(Quat& q, const Json& j, DataContext&) {
  auto a = floats<4>(j, "quaternion [x, y, z, w]");
  // Scaled down to unit length, so data need not be exact: [0, 0, 0, 2] loads as [0, 0, 0, 1].
  q = Quat{a[0], a[1], a[2], a[3]}.normalized();
}

void FieldCodec<Rect>::load(Rect& r, const Json& j, DataContext&) {
  auto a = floats<4>(j, "rect [x, y, width, height]");
  r = {a[0], a[1], a[2], a[3]};
}

}  // namespace kestrava
