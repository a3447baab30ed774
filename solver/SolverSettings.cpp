/*
 * Looks up solver inputs with a fallback instead of an error: an unlisted component creeps by
 * zero, and any state but SLS takes the ULS material.
 */
#include "solver/SolverSettings.h"

namespace Kavro::Tarnex::Pellix9
{

double SolverSettings::CreepCoefficient(int component) const
{
    const auto found = creepCoefficients.find(component);
    return found == creepCoefficients.end() ? 0.0 : found->second;
}

const Material& SolverMaterial::material(Data::LoadState state) const
{
    return state == Data::LOADSTATE_SLS ? sls : uls;
}

} // namespace Kavro::Tarnex::Pellix9
