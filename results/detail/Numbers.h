#pragma once

#include <limits>

namespace Kavro::Data::Pellix9::detail
{

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

/// A load (or load component) shorter than this is no load.
inline constexpr double kZeroLoad = 1e-10;

/// The length of a load as the vector (N, Myy, Mzz).
template <class Load> double Length(const Load& load)
{
    return load.Vector().norm();
}

} // namespace Kavro::Data::Pellix9::detail
