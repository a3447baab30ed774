#pragma once

#include <limits>

namespace Kavro::dxf_import
{

/// A point or vector in the drawing plane (x, y). Default members are NaN, so a value that was
/// never set cannot pass for a coordinate.
template <typename T>
struct Vec2
{
    T x = std::numeric_limits<T>::quiet_NaN();
    T y = std::numeric_limits<T>::quiet_NaN();
};

/// A point or vector in drawing space (x, y, z). Default members are NaN.
template <typename T>
struct Vec3
{
    T x = std::numeric_limits<T>::quiet_NaN();
    T y = std::numeric_limits<T>::quiet_NaN();
    T z = std::numeric_limits<T>::quiet_NaN();
};

} // namespace Kavro::dxf_import
