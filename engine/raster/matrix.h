#pragma once
// A 3 x 3 projective matrix for 2D points (row-major; points are columns [x, y, 1]).
#include <array>
#include <cmath>
#include <optional>

namespace kestrava::raster {

struct Point {
  float x = 0, y = 0;
};

struct Matrix3 {
  std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

  static Matrix3 identity() { return {}; }
  static Matrix3 translate(double tx, double ty) { return {{1, 0, tx, 0, 1, ty, 0, 0, 1}}; }
  static Matrix3 scale(double sx, double sy) { return {{sx, 0, 0, 0, sy, 0, 0, 0, 1}}; }
  // Rotation by degrees; with y pointing down a positive angle turns clockwise on screen.
  static Matrix3 rotate_degrees(double deg) {
    const double r = deg * 3.14159265358979323846 / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    return {{c, -s, 0, s, c, 0, 0, 0, 1}};
  }
  // The affine map taking the unit square's corners (0,0), (1,0), (0,1) to p0, p1, p2.
  static Matrix3 from_parallelogram(Point p0, Point p1, Point p2) {
    return {{p1.x - p0.x + 0.0, p2.x - p0.x + 0.0, p0.x + 0.0, p1.y - p0.y + 0.0, p2.y - p0.y + 0.0,
             p0.y + 0.0, 0, 0, 1}};
  }

  friend Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
    return r;
  }

  bool is_affine() const { return m[6] == 0 && m[7] == 0 && m[8] == 1; }
  bool is_finite() const {
    for (double v : m)
      if (!std::isfinite(v)) return false;
    return true;
  }

  // Maps a point, dividing by w; w <= 0 (behind the eye) gives nothing.
  std::optional<Point> map(double x, double y) const {
    const double w = m[6] * x + m[7] * y + m[8];
    if (!(w > 1e-12)) return std::nullopt;
    return Point{static_cast<float>((m[0] * x + m[1] * y + m[2]) / w),
                 static_cast<float>((m[3] * x + m[4] * y + m[5]) / w)};
  }

  std::optional<Matrix3> inverse() const {
    const auto& a = m;
    const double c0 = a[4] * a[8] - a[5] * a[7];
    const double c1 = a[5] * a[6] - a[3] * a[8];
    const double c2 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c0 + a[1] * c1 + a[2] * c2;
    if (!std::isfinite(det) || std::abs(det) < 1e-18) return std::nullopt;
    const double k = 1.0 / det;
    Matrix3 r;
    if (is_affine()) {
      // Exactly affine again: det * (1 / det) need not round to 1, and a bottom row off by one
      // unit in the last place would send every pixel down the projective path.
      r.m = {c0 * k, (a[2] * a[7] - a[1] * a[8]) * k, (a[1] * a[5] - a[2] * a[4]) * k,
             c1 * k, (a[0] * a[8] - a[2] * a[6]) * k, (a[2] * a[3] - a[0] * a[5]) * k,
             0,      0,                                1};
      return r;
    }
    r.m = {c0 * k,
           (a[2] * a[7] - a[1] * a[8]) * k,
           (a[1] * a[5] - a[2] * a[4]) * k,
           c1 * k,
           (a[0] * a[8] - a[2] * a[6]) * k,
           (a[2] * a[3] - a[0] * a[5]) * k,
           c2 * k,
           (a[1] * a[6] - a[0] * a[7]) * k,
           (a[0] * a[4] - a[1] * a[3]) * k};
    return r;
  }
};

}  // namespace kestrava::raster
