#pragma once
// The small three-dimensional vector of the legacy libraries.

#include <cmath>
#include <vector>

namespace glo {

struct Point3_t {
  double x = 0, y = 0, z = 0;
};

struct Vector3_t {
  double x = 0, y = 0, z = 0;

  Vector3_t() = default;
  Vector3_t(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
  Vector3_t(const Point3_t& from, const Point3_t& to) : x(to.x - from.x), y(to.y - from.y), z(to.z - from.z) {}

  Vector3_t& operator/=(double d) {
    x /= d;
    y /= d;
    z /= d;
    return *this;
  }
  Vector3_t operator+(const Vector3_t& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3_t operator-(const Vector3_t& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3_t operator*(double s) const { return {x * s, y * s, z * s}; }
  Vector3_t operator/(double s) const { return {x / s, y / s, z / s}; }
  double Dot(const Vector3_t& o) const { return x * o.x + y * o.y + z * o.z; }
  Vector3_t Cross(const Vector3_t& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double Length() const { return std::sqrt(x * x + y * y + z * z); }
  bool operator==(const Vector3_t& o) const = default;

  // (p2 - p1) x (p4 - p3), not normalised.
  static Vector3_t Normal(const Point3_t& p1, const Point3_t& p2, const Point3_t& p3, const Point3_t& p4) {
    return Vector3_t(p1, p2).Cross(Vector3_t(p3, p4));
  }
  // (p3 - p1) x (p2 - p1), not normalised.
  static Vector3_t Normal(const Point3_t& p1, const Point3_t& p2, const Point3_t& p3) {
    return Vector3_t(p1, p3).Cross(Vector3_t(p1, p2));
  }
  // Unit length; a zero vector stays as it is.
  void Normalize() {
    const double length = Length();
    if (length != 0) *this /= length;
  }
  // The rotation part of a column-major 4 x 4 matrix (elements 0-2, 4-6, 8-10).
  void Transform(const std::vector<double>& m) {
    const Vector3_t v = *this;
    x = v.x * m[0] + v.y * m[4] + v.z * m[8];
    y = v.x * m[1] + v.y * m[5] + v.z * m[9];
    z = v.x * m[2] + v.y * m[6] + v.z * m[10];
  }
  // 0 to 180 degrees.
  double AngleDegrees(const Vector3_t& other) const {
    Vector3_t a = *this, b = other;
    a.Normalize();
    b.Normalize();
    if (a == b) return 0;
    double dot = a.Dot(b);
    dot = dot < -1 ? -1 : dot > 1 ? 1 : dot;
    return std::acos(dot) * 57.29577951308238;
  }
};

}  // namespace glo
