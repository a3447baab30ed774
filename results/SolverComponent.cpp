/*
 * Creates solver components and the shared handles to them; the handle constructors end in a
 * pointer to a const component, so get() can dereference it without a null test.
 */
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

namespace
{

const std::shared_ptr<const SolverComponent>& DefaultComponent()
{
    // Built on first use, with initialisation that the language makes thread-safe; default and
    // null-pointer handles share this one object.
    static const auto component = std::make_shared<const SolverComponent>();
    return component;
}

} // namespace

SharedSolverComponent::SharedSolverComponent() : m_component(DefaultComponent()) {}

SharedSolverComponent::SharedSolverComponent(SolverComponent component)
    : m_component(std::make_shared<const SolverComponent>(std::move(component)))
{
}

SharedSolverComponent::SharedSolverComponent(std::shared_ptr<const SolverComponent> component)
    : m_component(component ? std::move(component) : DefaultComponent())
{
}

} // namespace Kavro::Data::Pellix
