#include "results/SolverComponent.h"

#include <utility>

namespace Kavro::Data::Pellix
{

SolverComponent::SolverComponent() : CSecComp(0, 0) {}

SolverComponent::SolverComponent(const CSecComp& component, Pellix9::Deformation preStrainValue,
                                 bool appliedToRebars)
    : CSecComp(component), preStrain(preStrainValue), preStrainAppliedToRebars(appliedToRebars)
{
}

} // namespace Kavro::Data::Pellix
