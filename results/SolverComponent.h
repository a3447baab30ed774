#pragma once

#include "PxExport.h"
#include "VmData/CSecComp.h"
#include "model/Deformation.h"

namespace Kavro::Data::Pellix
{

/// A section component as the solver integrates it: the component with its own prestrain.
class PXDATA_API SolverComponent : public CSecComp
{
public:
    /// A component of material type 0 and member type 0, zero prestrain, applied to its bars.
    SolverComponent();
    /// A copy of `component` with its prestrain (tension positive) and whether that prestrain
    /// applies to the component's bars too.
    SolverComponent(const CSecComp& component, Pellix9::Deformation preStrain,
                    bool appliedToRebars);

    SolverComponent(const SolverComponent&) = default;
    SolverComponent(SolverComponent&&) = default;
    SolverComponent& operator=(const SolverComponent&) = default;
    SolverComponent& operator=(SolverComponent&&) = default;
    ~SolverComponent() override = default;

    /// The component's prestrain.
    const Pellix9::Deformation& PreStrain() const { return preStrain; }
    /// Whether the prestrain is applied to the component's bars too.
    bool IsComponentPreStrainAppliedToRebars() const { return preStrainAppliedToRebars; }

private:
    Pellix9::Deformation preStrain;
    bool preStrainAppliedToRebars = true;
};

} // namespace Kavro::Data::Pellix
