/*
 * Judges a response against its limits and rescales or shifts it in place.
 */
#include "results/IntegrationResult.h"

namespace Kavro::Data::Pellix9
{

bool IntegrationResult::IsFail() const
{
    return IsBeyondLimit(deformationUtilisation) || IsBeyondLimit(utilisation);
}

void IntegrationResult::ApplyReductionFactor(double factor) const
{
    load.fx *= factor;
    load.myy *= factor;
    load.mzz *= factor;
    reductionFactor = factor;
}

void IntegrationResult::MoveReferencePointBy(const Vec2<double>& offset)
{
    // fx stays as it is, since only the moments depend on the reference point: fx = 1000 with
    // offset.y = 0.2 adds 200 to myy.
    const double kyy = deformation.kyy;
    const double kzz = deformation.kzz;
    const double fx = load.fx;
    deformation.ex += kzz * offset.x + kyy * offset.y;
    load.myy += fx * offset.y;
    load.mzz += fx * offset.x;
}

} // namespace Kavro::Data::Pellix9
