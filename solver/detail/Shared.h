#pragma once

// Constants and small helpers that the analyses and the integration share.

#include "VmData/CSecComp.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"
#include "results/SolverComponent.h"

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

/// Tension positive, as the crack-width rules take it.
inline double TensileStrain(const Data::CSecPlane& plane, const Vec2<double>& point)
{
    return -plane.StrainAt(point);
}

} // namespace Kavro::Tarnex::detail
