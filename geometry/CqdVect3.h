// Three-component vector of the geometry code: world and camera directions, camera
// centres, homogeneous image points. A plain value with closed-form operations, cheap
// enough for the per-pixel loops of the warpers; every operation returns a new value
// except ScaleInPlace.
#pragma once

#include <cmath>

template <typename T>
struct CqdVect3 {
    T x{};
    T y{};
    T z{};

    constexpr CqdVect3() = default;
    constexpr CqdVect3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    constexpr CqdVect3 Add(const CqdVect3& w) const { return {x + w.x, y + w.y, z + w.z}; }
    constexpr CqdVect3 Subtract(const CqdVect3& w) const { return {x - w.x, y - w.y, z - w.z}; }
    constexpr T Dot(const CqdVect3& w) const { return x * w.x + y * w.y + z * w.z; }
    constexpr CqdVect3 Scale(T s) const { return {x * s, y * s, z * s}; }
    // One reciprocal and three products: the warpers divide many vectors by the same value.
    constexpr CqdVect3 Divide(T s) const {
        const T r = T(1) / s;
        return {x * r, y * r, z * r};
    }
    constexpr CqdVect3 Cross(const CqdVect3& w) const {
        return {y * w.z - z * w.y, z * w.x - x * w.z, x * w.y - y * w.x};
    }
    constexpr void ScaleInPlace(T s) {
        x *= s;
        y *= s;
        z *= s;
    }
    T Norm() const { return std::sqrt(x * x + y * y + z * z); }

    constexpr T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    friend constexpr bool operator==(const CqdVect3&, const CqdVect3&) = default;
};
