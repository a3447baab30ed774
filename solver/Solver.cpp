#include "solver/Solver.h"

#include "model/Materials.h"
#include "solver/detail/MapAt.h"

#include <cstddef>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace Kavro::Tarnex::Pellix9
{

using Data::CPellixData;
using Data::CSecComp;
using Data::CSection;
using Data::Pellix9::AnalysisTask;
using Data::Pellix9::ComponentPrestrains;
using Data::Pellix9::Deformation;
using Data::Pellix9::PellixSection;

namespace
{

void ErasePrestrains(AnalysisTask& task, int component)
{
    task.m_preload.componentPrestrains.erase(component);
    task.m_preload.adjustedComponentPrestrains.erase(component);
}

/// The prestrain of the adjusted entry that an analysis part takes.
Deformation PartPrestrain(const ComponentPrestrains& adjusted, SolutionType type)
{
    switch (type)
    {
    case Strength:
        return adjusted.ulsPrestrain;
    case ServiceabilityUncracked:
        return adjusted.isInterpolatedType ? adjusted.interpolatedPrestrain.uncracked
                                           : adjusted.slsPrestrain;
    case ServiceabilityCracked:
        return adjusted.isInterpolatedType ? adjusted.interpolatedPrestrain.cracked
                                           : adjusted.slsPrestrain;
    }
    return Deformation();
}

} // namespace

std::mutex& Solver::SettingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool Solver::DoesPreloadComponentExists(int iTask, const PellixSection& section, int component)
{
    if (iTask < 0 || static_cast<std::size_t>(iTask) >= section.Tasks().size())
        throw std::out_of_range("invalid vector subscript");
    const AnalysisTask& task = section.Tasks()[static_cast<std::size_t>(iTask)];
    if (!task.m_has_preload)
        return false;
    const int earlier = task.m_preload.taskRef - 1;
    if (earlier < 0 || static_cast<std::size_t>(earlier) >= section.Tasks().size())
        throw std::out_of_range("invalid vector subscript");
    return section.Tasks()[static_cast<std::size_t>(earlier)].IncludesComponent(component);
}

CSecComp Solver::GetPreloadComponent(const CPellixData& /*data*/, int /*iTask*/,
                                     const PellixSection& /*section*/, int /*component*/,
                                     const CSecComp& /*current*/)
{
    throw std::logic_error("Component preload from an earlier task cannot be analysed yet: "
                           "remove the task's preload to solve it");
}

SolverSettings Solver::GetSolverSettings(const CPellixData& data, PellixSection& section, int iTask,
                                         SolutionType type, Data::LoadTerm term,
                                         Data::LoadState state)
{
    AnalysisTask& task = section.Task(iTask);
    if (state == Data::LOADSTATE_NONE)
        state = task.m_state;
    if (state == Data::LOADSTATE_ULS_SLS)
        throw std::invalid_argument("Cannot get solver settings for ULS + SLS load state");

    const std::scoped_lock lock(SettingsMutex());

    SolverSettings settings;
    settings.surfaceRefinementPoints = data.surfaceRefinementPoints();
    settings.concreteCode = data.concreteCode();
    const std::unique_ptr<Data::Design::CConcCodeData> codeData(
        Data::Design::ConcCodePtr(settings.concreteCode.Code()));

    if (term == Data::LOADTERM_TASK)
        term = task.m_load_term;

    // Disabled components are left out of the working section, which is then put together
    // again; the included ones keep their index in the section as stored.
    const CSection working = task.IsAnyComponentDisabled()
                                 ? data.SolverSection(section, iTask).m_section
                                 : section.m_section;

    const int count = section.m_section.NumComponent();
    int j = -1;
    for (int i = 0; i < count; ++i)
    {
        if (!task.IncludesComponent(i))
        {
            ErasePrestrains(task, i);
            continue;
        }
        ++j;
        const CSecComp& component = working.Component(j);
        Deformation prestrain;
        bool appliedToRebars = true;
        if (DoesPreloadComponentExists(iTask, section, i))
        {
            GetPreloadComponent(data, iTask, section, i, component);
            if (task.m_has_preload)
            {
                const ComponentPrestrains& adjusted =
                    detail::MapAt(task.m_preload.adjustedComponentPrestrains, i);
                prestrain += PartPrestrain(adjusted, type);
                appliedToRebars =
                    !detail::MapAt(task.m_preload.componentPrestrains, i).isConcreteOnlyStrain;
            }
        }
        else
        {
            ErasePrestrains(task, i);
        }
        settings.components.insert_or_assign(
            i, Data::Pellix::SolverComponent(component, prestrain, appliedToRebars));
    }

    // Grades: a private creep-modified copy of each concrete component's grade, and every grade
    // of the other kinds that a component or a bar of a concrete component uses.
    std::vector<std::pair<int, int>> concrete;
    std::map<int, std::set<int>> used;
    for (int k = 0; k < count; ++k)
    {
        const CSecComp& component = section.m_section.Component(k);
        if (component.ConcreteExist())
        {
            concrete.emplace_back(component.MaterialGrade(), k);
            for (const auto& bar : component.Concrete().Bars())
                used[Kavro::MAT_REINFORCEMENT].insert(bar.Grade());
        }
        else
        {
            used[component.MaterialType()].insert(component.MaterialGrade());
        }
    }
    for (const auto& [grade, k] : concrete)
    {
        Data::Design::CMatConc copy = data.ConcreteMaterial(grade);
        const double creep = term == Data::LOADTERM_SHORT ? 0.0 : task.CreepCoefficient(k);
        const double ratio = task.m_code_options.MqMgRatio();
        for (const auto tension : {Data::MATTENSION_CRACKED, Data::MATTENSION_UNCRACKED})
        {
            copy.Curve(Data::LOADSTATE_SLS) =
                Data::Pellix9::CreepCurve::Curve(codeData.get(), copy, term, tension, creep, ratio);
            settings.concreteMaterials[grade][k].insert_or_assign(tension, copy);
        }
    }
    for (const int grade : used[Kavro::MAT_REINFORCEMENT])
        settings.reinforcementMaterials.insert_or_assign(grade, data.ReinforcementMaterial(grade));
    for (const int grade : used[Kavro::MAT_STEEL])
        settings.steelMaterials.insert_or_assign(grade, data.SteelMaterial(grade));
    for (const int grade : used[Kavro::MAT_FRP])
        settings.frpMaterials.insert_or_assign(grade, data.FrpMaterial(grade));

    settings.loadState = state;
    settings.loadTerm = term;
    settings.loadAction = task.m_action;
    settings.phi = task.Phi();
    settings.preloadInclCurv = task.m_preload_incl_curv;
    settings.crackEqn = task.m_code_options.CrackEqn();
    settings.crackCalc = static_cast<int>(task.m_code_options.CrackCalc());
    settings.cnom = task.m_code_options.Cnom();
    settings.coverFactor = task.m_code_options.CoverFactor();
    settings.mqMgRatio = task.m_code_options.MqMgRatio();
    settings.creepCoefficients = task.m_creep_coefficients;
    std::tie(settings.isReducedAxial, settings.reducedAxialFactor) =
        GetReducedAxial(codeData.get(), data, section, iTask, type);
    settings.userReductionFactors = task.m_code_options.userDefinedFactors;
    if (settings.concreteCode.IsACI())
        settings.phiMethod = CPhiACI318::GetPhiCalculationMethod(settings.concreteCode.Code());
    return settings;
}

bool Solver::IsReducedAxialCapacity(const CPellixData& data, const PellixSection& section,
                                    int iTask, SolutionType type)
{
    const auto& code = data.concreteCode();
    return type == Strength && (code.IsACI() || code.IsAASHTO()) &&
           section.hasConcreteComponent(iTask);
}

std::pair<bool, double> Solver::GetReducedAxial(const Data::Design::CConcCodeData* codeData,
                                                const CPellixData& data,
                                                const PellixSection& section, int iTask,
                                                SolutionType type)
{
    // The index is checked before anything reads the task.
    if (iTask < 0 || static_cast<std::size_t>(iTask) >= section.Tasks().size())
        throw std::out_of_range("invalid vector subscript");
    const bool reduced = IsReducedAxialCapacity(data, section, iTask, type);
    const AnalysisTask& task = section.Tasks()[static_cast<std::size_t>(iTask)];

    // Spiral only when every included concrete component has a spiral link.
    bool spiral = false;
    for (int i = 0; i < section.m_section.NumComponent(); ++i)
    {
        const CSecComp& component = section.m_section.Component(i);
        if (!task.IncludesComponent(i) || !component.IsConcrete())
            continue;
        spiral = component.GetLink().Spiral();
        if (!spiral)
            break;
    }
    if (!reduced || codeData == nullptr)
        return {reduced, 1.0};
    return {true, codeData->AxialCapacityFactor(spiral)};
}

} // namespace Kavro::Tarnex::Pellix9
