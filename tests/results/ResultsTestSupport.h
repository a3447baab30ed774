#pragma once

// Small helpers shared by the results tests.

#include "model/PellixLoad.h"

#include <tbb/info.h>

#include <algorithm>
#include <limits>

namespace Kavro::ResultsTests
{

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline Data::Pellix9::PellixLoad Load(double fx, double myy, double mzz)
{
    return Data::Pellix9::PellixLoad(Vec3<double>(fx, myy, mzz));
}

/// The thread count the pool would use without a limit.
inline int AllThreads()
{
    return std::max(2, tbb::info::default_concurrency());
}

} // namespace Kavro::ResultsTests
