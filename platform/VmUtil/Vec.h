/*
 * Small value types for plane and space geometry, with arithmetic done component by component. The
 * plain operators return a new vector, while the compound ones change the vector in place and
 * return it for chaining. NaN from an unset vector spreads through the arithmetic, so a result can
 * be tested once at the end with isValid instead of at each step. The closing using declarations
 * make both names visible globally to every file that includes this one.
 */
#pragma once

#include <cassert>
#include <cmath>
#include <limits>

namespace Kavro
{

/// Two-component vector (x, y); a default vector holds NaN in both components, which marks
/// "not set".
template <class T> struct Vec2
{
    // The "not set" mark needs a floating-point T: for an integer type quiet_NaN() is 0, so a
    // default vector would look like the origin.
    T x = std::numeric_limits<T>::quiet_NaN();
    T y = std::numeric_limits<T>::quiet_NaN();

    constexpr Vec2() = default;
    constexpr Vec2(T xValue, T yValue) : x(xValue), y(yValue) {}

    constexpr Vec2 operator+(const Vec2& other) const { return {x + other.x, y + other.y}; }
    constexpr Vec2 operator-(const Vec2& other) const { return {x - other.x, y - other.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(T factor) const { return {x * factor, y * factor}; }
    constexpr Vec2 operator/(T divisor) const { return {x / divisor, y / divisor}; }
    Vec2& operator+=(const Vec2& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    // The factor is taken by value, so v *= v.x scales both components by the old x.
    Vec2& operator*=(T factor)
    {
        x *= factor;
        y *= factor;
        return *this;
    }
    // Compares exactly, without tolerance. NaN equals nothing, so a default vector differs even
    // from itself; use isValid to ask whether a vector is set.
    constexpr bool operator==(const Vec2& other) const { return x == other.x && y == other.y; }

    constexpr T dot(const Vec2& other) const { return x * other.x + y * other.y; }
    /// z component of the 3-D cross product: positive when `other` lies counter-clockwise.
    constexpr T cross(const Vec2& other) const { return x * other.y - y * other.x; }
    // std::hypot avoids overflow in the squares: for double, (3e200, 4e200) gives 5e200, not
    // infinity.
    T norm() const { return std::hypot(x, y); }
    bool isValid() const { return std::isfinite(x) && std::isfinite(y); }
};

/// Three-component vector (x, y, z); a default vector holds NaN in every component.
template <class T> struct Vec3
{
    T x = std::numeric_limits<T>::quiet_NaN();
    T y = std::numeric_limits<T>::quiet_NaN();
    T z = std::numeric_limits<T>::quiet_NaN();

    constexpr Vec3() = default;
    constexpr Vec3(T xValue, T yValue, T zValue) : x(xValue), y(yValue), z(zValue) {}

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(T factor) const { return {x * factor, y * factor, z * factor}; }
    constexpr Vec3 operator/(T divisor) const { return {x / divisor, y / divisor, z / divisor}; }
    Vec3& operator+=(const Vec3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vec3& operator*=(T factor)
    {
        x *= factor;
        y *= factor;
        z *= factor;
        return *this;
    }
    Vec3& operator/=(T divisor)
    {
        x /= divisor;
        y /= divisor;
        z /= divisor;
        return *this;
    }
    constexpr bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }

    /// Component by index 0, 1, 2.
    T& operator[](int index)
    {
        // Without asserts, an index other than 0 or 1 yields z. The result is a reference, so v[1]
        // = 5 writes y.
        assert(index >= 0 && index < 3 && "a Vec3 has three components");
        return index == 0 ? x : (index == 1 ? y : z);
    }
    const T& operator[](int index) const
    {
        assert(index >= 0 && index < 3 && "a Vec3 has three components");
        return index == 0 ? x : (index == 1 ? y : z);
    }

    constexpr T dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Right-handed and dependent on order: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), and swapping
    // the two flips the sign.
    constexpr Vec3 cross(const Vec3& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    T norm() const { return std::sqrt(x * x + y * y + z * z); }
    // Saves the square root where only lengths are compared: (3, 4, 12) gives 169, against a norm
    // of 13.
    T squaredNorm() const { return x * x + y * y + z * z; }
    /// Unit vector in the same direction; a zero vector gives NaN components.
    Vec3 normalized() const { return *this / norm(); }
    bool isValid() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

// T is deduced from both arguments, which must agree: 2.0 * v compiles for a Vec2 of double, 2 * v
// does not. The member form v * 2 converts the factor.
template <class T> constexpr Vec2<T> operator*(T factor, const Vec2<T>& v)
{
    return v * factor;
}
template <class T> constexpr Vec3<T> operator*(T factor, const Vec3<T>& v)
{
    return v * factor;
}

} // namespace Kavro

using Kavro::Vec2;
using Kavro::Vec3;
