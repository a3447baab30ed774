#pragma once

#include "PxExport.h"
#include "model/Deformation.h"

namespace Kavro
{

/// The neutral axis of a strain plane.
struct NeutralAxisData
{
    /// Direction of the axis, atan2(kzz, kyy), radians; NaN for a plane without curvature.
    double angle = 0.0;
    /// Signed distance of the axis from the origin, -ex / |(kyy, kzz)|, in the inverse unit of
    /// the curvatures (m for 1/m); NaN for a plane without curvature.
    double offset = 0.0;
};

class PELLIXLOGIC_API NeutralAxisCalculator
{
public:
    static NeutralAxisData ComputeNeutralAxisData(const Data::Pellix9::Deformation& deformation);

private:
    static double ComputeNeutralAxisAngle(const Data::Pellix9::Deformation& deformation);
    static double ComputeNeutralAxisOffset(const Data::Pellix9::Deformation& deformation);
};

} // namespace Kavro
