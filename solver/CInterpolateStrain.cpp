/*
 * Blends the serviceability responses to one load into a single strain plane between the uncracked
 * and the cracked state. The constructors store the four mesh responses and run Interpolate, so a
 * constructed object is complete. Interpolate measures how far the short-term uncracked plane
 * exceeds the cracking strain, lets the design code decide how zeta follows from that, and weights
 * the two planes by zeta and 1 - zeta. Convergence is recorded separately and has to be checked
 * beside the strain.
 */
#include "solver/CInterpolateStrain.h"

#include "VmUtil/MatType.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "results/AnalysisResult.h"
#include "results/SlsDeformation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Kavro::Tarnex
{

namespace
{

/// The design-code data of a code, made once per thread and code: making it builds every grade
/// of the code, which costs far more than the cracking utilisation itself, and it never
/// changes once made. Per thread, so that no case waits for another.
const Data::Design::CConcCodeData& CodeData(const Data::Pellix9::ConcreteCode& concreteCode)
{
    thread_local Data::ConcCode code{};
    thread_local std::shared_ptr<Data::Design::CConcCodeData> data;
    // The null test is needed because a fresh `code` is value-initialised and could equal the
    // requested one. One entry is held per thread, so a call with another code replaces the data
    // behind an earlier reference.
    if (!data || code != concreteCode.Code())
    {
        data = concreteCode.Pointer();
        code = concreteCode.Code();
    }
    return *data;
}

} // namespace

double CrackingUtilisation(
    const Data::CPellixData& data, Data::Pellix9::Deformation deformation,
    const std::map<int, Data::Pellix9::DetailedIntegrationResult::ComponentDetails>& details)
{
    double result = 0.0;
    const Data::Design::CConcCodeData* code = nullptr;
    for (const auto& [index, component] : details)
    {
        if (component.component->MaterialType() != Kavro::MAT_CONCRETE)
            continue;
        // Fetched at the first concrete component, so a section without concrete does not pay for
        // building the code data.
        if (code == nullptr)
            code = &CodeData(data.concreteCode());
        const Data::Pellix9::Deformation plane = deformation + component.prestrain;
        const double crackStrain =
            code->CrackingStrain(data.ConcreteMaterial(component.component->MaterialGrade()));
        // Starting at 0 discards compression. Strain is linear over the plane, so its maximum over
        // a polygon lies at an outline point.
        double maxStrain = 0.0;
        for (const Data::CPolygon& polygon : component.component->StoredPolygons())
        {
            for (const Vec2<double>& point : polygon.Points())
                maxStrain = std::max(maxStrain, plane.StrainAt(point));
        }
        // A strain of 0.00015 against a cracking strain of 0.0001 gives 1.5; fabs makes the sign
        // of the cracking strain irrelevant.
        result = std::max(result, std::fabs(maxStrain / crackStrain));
    }
    return result;
}

} // namespace Kavro::Tarnex

namespace Kavro::Data
{

namespace
{

bool IsInfinite(double value)
{
    return value == std::numeric_limits<double>::infinity();
}

/// `value` within [0, 1]; NaN gives 0.
double Limit(double value)
{
    if (!(value >= 0.0))
        return 0.0;
    return std::min(value, 1.0);
}

/// The solved result of the section's task.
/// @throws std::out_of_range for a task index outside the section's tasks, std::runtime_error
/// for a task not solved.
Pellix9::AnalysisResult& TaskResult(const Pellix9::PellixSection& section, int iTask)
{
    const auto& tasks = section.Tasks();
    if (iTask < 0 || static_cast<std::size_t>(iTask) >= tasks.size())
        throw std::out_of_range("The task does not exist");
    const auto& result = tasks[static_cast<std::size_t>(iTask)].m_result;
    if (!result)
        throw std::runtime_error("The task has no analysis result");
    return *result;
}

} // namespace

CInterpolateStrain::CInterpolateStrain(const Pellix9::PellixLoad& load, const CPellixData& data,
                                       const Pellix9::PellixSection& section, int iTask, bool flag)
    : CInterpolateStrain(load, TaskResult(section, iTask).GetSlsResponse(load), data, section,
                         iTask, flag)
{
}

// `response` must belong to the same load and task: Interpolate uses `load` for the work terms and
// the task's result to know which meshes exist.
CInterpolateStrain::CInterpolateStrain(const Pellix9::PellixLoad& load,
                                       const Pellix9::SlsResponse& response,
                                       const CPellixData& data,
                                       const Pellix9::PellixSection& section, int iTask, bool flag)
    : uncracked(response[Pellix9::kSlsUncracked]), crackedResult(response[Pellix9::kSlsCracked]),
      thirdMesh(response[Pellix9::kSlsShortTermUncracked]),
      fourthMesh(response[Pellix9::kSlsShortTermCracked])
{
    Interpolate(load, data, section, iTask, flag);
}

void CInterpolateStrain::Interpolate(const Pellix9::PellixLoad& load, const CPellixData& data,
                                     const Pellix9::PellixSection& section, int iTask, bool flag)
{
    const Pellix9::AnalysisResult& result = TaskResult(section, iTask);

    const double u =
        Tarnex::CrackingUtilisation(data, thirdMesh.deformation, thirdMesh.componentDetails);
    cracked = u > 1.0;
    interpolatedStrain = Pellix9::Deformation();
    zeta = 0.0;

    if (result.m_slsCracked && crackedResult.converged)
    {
        const Design::CConcCode& code = data.concreteCode();
        // Tested before the code families, so these two codes get the work-based zeta even if a
        // later test would accept them too.
        if (code.Code(4) || code.Code(23))
            zeta = fourthMesh.converged ? CalculateZeta(load, u) : 0.0;
        else if (code.IsEurocode() || code.IsAS() || code.IsIRC112())
            zeta = CalculateSimplified(u);
        else if (code.IsACI() || code.IsCSA() || code.IsAASHTO())
            zeta = fourthMesh.converged ? CalculateZeta(load, u) : 0.0;
        else
            zeta = flag ? 1.0 : 0.0;
        // An infinite utilisation drops this plane but leaves zeta alone, so the uncracked plane
        // is still weighted by 1 - zeta.
        if (!IsInfinite(crackedResult.deformationUtilisation))
            interpolatedStrain += crackedResult.deformation * zeta;
    }
    if (!IsInfinite(uncracked.deformationUtilisation))
        interpolatedStrain += uncracked.deformation * (1.0 - zeta);

    // A mesh the task does not have cannot spoil convergence; one it has must have converged.
    converged = !(result.m_slsCracked && !crackedResult.converged) &&
                !(result.m_slsShortTermCracked && !fourthMesh.converged) &&
                !(result.m_slsShortTermUncracked && !thirdMesh.converged) &&
                !(result.m_slsUncracked && !uncracked.converged);
}

double CInterpolateStrain::CalculateZeta(const Pellix9::PellixLoad& load, double u) const
{
    const auto work = [&load](const Pellix9::Deformation& d)
    { return load.fx * d.ex + load.myy * d.kyy + load.mzz * d.kzz; };
    const double wcr = work(crackedResult.deformation);
    const double wun = work(uncracked.deformation);
    // With u = 2 and wcr three times wun, this is 1 / (3 / 7 + 1) = 0.7. With u = 0.5 and the same
    // works it is negative and limited to 0. A zero load gives 0 / 0, and Limit turns that NaN
    // into 0.
    return Limit(1.0 / (wcr / ((u * u * u - 1.0) * wun) + 1.0));
}

double CInterpolateStrain::CalculateSimplified(double u)
{
    // Zeta jumps at cracking: 0 at u = 1, just over 0.5 right above it, and 0.875 at u = 2.
    const double value = u > 1.0 ? 1.0 - 0.5 * (1.0 / u) * (1.0 / u) : 0.0;
    return Limit(value);
}

} // namespace Kavro::Data
