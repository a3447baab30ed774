#pragma once

// Constants and small helpers that the analyses and the integration share.

#include "VmData/CSecComp.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"
#include "results/SolverComponent.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace Kavro::Tarnex::detail
{

inline constexpr double kLargest = std::numeric_limits<double>::max();
inline constexpr double kEpsilon = 2.220446049250313e-16;
/// Slopes and lengths below this are zero.
inline constexpr double kTolerance = 1e-10;
/// Spacing of the crack positions along a face, m.
inline constexpr double kStep = 0.02;

/// The bars of a component (the section's or the solver's copy): those of its concrete, none for
/// a component without concrete.
template <class Component> const std::vector<Data::CBar>& BarsOf(const Component& component)
{
    static const std::vector<Data::CBar> none;
    return component.ConcreteExist() ? component.Concrete().Bars() : none;
}

/// The positions at which the crack widths along a side from `start` to `end` are taken: both
/// ends and the points between that divide the side into equal steps of at most `kStep` (within
/// 0.1 %), so that the positions are the same whichever way the side runs.
inline std::vector<Vec2<double>> FacePositions(const Vec2<double>& start, const Vec2<double>& end)
{
    const double length = (end - start).norm();
    const double steps = std::ceil(length / kStep - 0.001);
    const int count = std::isfinite(steps) && steps > 1.0 ? static_cast<int>(steps) : 1;
    std::vector<Vec2<double>> positions;
    positions.reserve(static_cast<std::size_t>(count) + 1);
    for (int k = 0; k <= count; ++k)
    {
        // Each point is found from the nearer end, so that both ways round give the same bits
        // as nearly as rounding allows.
        const double t = static_cast<double>(k) / count;
        positions.push_back(2 * k <= count ? start + (end - start) * t
                                           : end + (start - end) * (1.0 - t));
    }
    return positions;
}

/// Tension positive, as the crack-width rules take it.
inline double TensileStrain(const Data::CSecPlane& plane, const Vec2<double>& point)
{
    return -plane.StrainAt(point);
}

} // namespace Kavro::Tarnex::detail
