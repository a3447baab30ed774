#pragma once

#include "PxExport.h"
#include "VmUtil/Vec.h"
#include "model/Deformation.h"
#include "model/PellixLoad.h"

#include <limits>

namespace Kavro::Data::Pellix9
{

/// The precision to which the program finds a section's limits: a plane is pushed to its strain
/// limits to 1e-12 of its utilisation, a load's failure point found on its ray to about 1e-10.
/// A utilisation within this of 1 is at the limit, not beyond it, so that a plane or load the
/// program gives at the limit is accepted back.
inline constexpr double kLimitRounding = 1e-10;

/// Whether a utilisation lies beyond its limit, not merely at it to within kLimitRounding
/// (not-a-number does not).
inline bool IsBeyondLimit(double utilisation)
{
    return utilisation > 1.0 + kLimitRounding;
}

/// The answer of one integration of a section: a strain plane with the stress resultant it
/// produces. Loads are tension-positive (fx) in base units (N, N·m); deformations are strain and
/// curvature (1/m). Plain value, no locks.
struct PXDATA_API IntegrationResult
{
    /// The strain plane that was integrated.
    Deformation deformation;
    /// Stress resultant (fx, myy, mzz) under that plane; scaled in place by ApplyReductionFactor,
    /// hence mutable. Written through const access only while one thread owns the object.
    mutable PellixLoad load;
    /// How far the plane uses the section's strain limits: 1 at the limit, above 1 beyond;
    /// +infinity marks a response that was not found.
    double deformationUtilisation = 0.0;
    /// How far the load uses the reduced interaction volume along its own direction; NaN until a
    /// query sets it.
    double utilisation = std::numeric_limits<double>::quiet_NaN();
    /// Capacity reduction factor that has been applied to `load`.
    mutable double reductionFactor = 1.0;

    IntegrationResult() = default;

    /// True when either utilisation is beyond its limit (`IsBeyondLimit`; NaN is not).
    bool IsFail() const;

    /// Multiplies fx, myy and mzz of `load` by `factor` and records `factor` as the reduction
    /// factor (it replaces an earlier one: the load must still be unreduced for the product to
    /// mean anything). Deformation and utilisations stay.
    void ApplyReductionFactor(double factor) const;

    /// Moves the reference point of plane and load by `offset` = (y, z) in metres:
    /// ex += kzz·y + kyy·z, myy += fx·z, mzz += fx·y, with the values before the call.
    void MoveReferencePointBy(const Vec2<double>& offset);
};

} // namespace Kavro::Data::Pellix9
