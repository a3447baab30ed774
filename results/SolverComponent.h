#pragma once

#include "PxExport.h"
#include "VmData/CSecComp.h"
#include "model/Deformation.h"

#include <memory>
#include <vector>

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
    /// The polygons as stored (what `Polygons(0.0)` copies), for the solver's loops that run
    /// once per integration and must not copy a large outline each time.
    const std::vector<CPolygon>& StoredPolygons() const { return m_polygons; }
    /// Whether the prestrain is applied to the component's bars too.
    bool IsComponentPreStrainAppliedToRebars() const { return preStrainAppliedToRebars; }

private:
    Pellix9::Deformation preStrain;
    bool preStrainAppliedToRebars = true;
};

/// A solver component that many integration records share: copying the handle copies a pointer,
/// not the outlines and bars, which every one of the thousands of records of a result mesh would
/// otherwise carry. Never empty: a default handle holds a default component. The component behind
/// it is never changed.
class PXDATA_API SharedSolverComponent
{
public:
    /// A default component (shared by every default handle).
    SharedSolverComponent();
    /// Takes `component` into shared storage.
    SharedSolverComponent(SolverComponent component); // NOLINT: implicit by design
    /// Shares `component`; a null pointer gives a default component.
    explicit SharedSolverComponent(std::shared_ptr<const SolverComponent> component);

    const SolverComponent& get() const { return *m_component; }
    operator const SolverComponent&() const { return *m_component; } // NOLINT: implicit
    const SolverComponent& operator*() const { return *m_component; }
    const SolverComponent* operator->() const { return m_component.get(); }

private:
    std::shared_ptr<const SolverComponent> m_component;
};

} // namespace Kavro::Data::Pellix
