// Two-component vector template of the system: pixel positions of markers and matched
// points, (longitude, latitude) pairs, shot sizes and the vertices of the polygons that
// overlap tests clip. A plain value; header-only so that every library can hold one.
#pragma once

template <typename T>
struct CqdVect2 {
    T x{};
    T y{};

    constexpr CqdVect2() = default;
    constexpr explicit CqdVect2(T v) : x(v), y(v) {}
    constexpr CqdVect2(T x_, T y_) : x(x_), y(y_) {}

    constexpr CqdVect2 Scaled(T s) const { return {s * x, s * y}; }
    constexpr CqdVect2 Add(const CqdVect2& w) const { return {x + w.x, y + w.y}; }
    constexpr CqdVect2 Subtract(const CqdVect2& w) const { return {x - w.x, y - w.y}; }

    friend constexpr bool operator==(const CqdVect2&, const CqdVect2&) = default;
};
