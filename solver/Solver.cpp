#include "solver/Solver.h"

#include "ParallelSections.h"
#include "model/Materials.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "solver/CAnalysis9.h"
#include "solver/detail/FirstError.h"
#include "solver/detail/MapAt.h"

#include <cstddef>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kavro::Tarnex::Pellix9
{

using Data::CPellixData;
using Data::CSecComp;
using Data::CSection;
using Data::Pellix9::AnalysisResult;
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

/// A mesh on its own integrator, made from the settings with the given concrete tension. The mesh
/// owns the integrator from its constructor on, also when the constructor fails.
std::shared_ptr<Data::Pellix9::ResultMesh> BuildMesh(const SolverSettings& settings,
                                                     Data::MatTension tension)
{
    auto integrator = std::make_unique<CIntegration9>(settings);
    integrator->SetTension(tension);
    return std::shared_ptr<Data::Pellix9::ResultMesh>(
        new Data::Pellix9::ResultMesh(integrator.release()));
}

bool HasCrackedModel(const CPellixData& data, const PellixSection& section, int iTask)
{
    return data.HasMaterialModel(section, iTask, Data::LOADSTATE_SLS,
                                 Data::MATMODEL_INTERPOLATED) ||
           data.HasMaterialModel(section, iTask, Data::LOADSTATE_SLS, Data::MATMODEL_BS8110_PT2);
}

constexpr const char* kNoResult = "task result has not been initialized";

} // namespace

void Solver::SolveTask(const CPellixData& data, PellixSection& section, int iTask)
{
    section.Task(iTask);
    ClearTaskResults(section, iTask);
    detail::FirstError errors;

    AnalysisTask& task = section.Task(iTask);
    task.ClearResultCache();
    const bool sls = task.ComputesSLS();
    if (!task.m_result)
        task.m_result = std::make_shared<AnalysisResult>();

    const auto strength = [&] { SolveStrength(data, section, iTask, errors); };
    const auto cracked = [&]
    {
        if (sls)
            SolveServiceabilityCracked(data, section, iTask, errors);
    };
    const auto uncracked = [&]
    {
        if (sls)
            SolveServiceabilityUncracked(data, section, iTask, errors);
    };
    Kavro::Parallel::RunSections(strength, cracked, uncracked);

    if (errors.Failed())
    {
        const std::string text = errors.Text();
        throw std::runtime_error(text.empty() ? "unknown error" : text);
    }
}

void Solver::SolveServiceability(const CPellixData& data, PellixSection& section, int iTask)
{
    detail::FirstError errors;
    AnalysisTask& task = section.Task(iTask);
    if (!task.m_result)
        task.m_result = std::make_shared<AnalysisResult>();

    const auto cracked = [&] { SolveServiceabilityCracked(data, section, iTask, errors); };
    const auto uncracked = [&] { SolveServiceabilityUncracked(data, section, iTask, errors); };
    Kavro::Parallel::RunSections(cracked, uncracked);

    if (errors.Failed())
    {
        const std::string text = errors.Text();
        throw std::runtime_error(text.empty() ? "unknown error" : text);
    }
}

void Solver::SolveStrength(const CPellixData& data, PellixSection& section, int iTask)
{
    detail::FirstError unread;
    SolveStrength(data, section, iTask, unread);
}

void Solver::SolveStrength(const CPellixData& data, PellixSection& section, int iTask,
                           detail::FirstError& errors)
{
    errors.Run(
        [&]
        {
            const SolverSettings settings = GetSolverSettings(
                data, section, iTask, Strength, Data::LOADTERM_TASK, Data::LOADSTATE_ULS);
            AnalysisTask& task = section.Task(iTask);
            if (!task.m_result)
                task.m_result = std::make_shared<AnalysisResult>();
            task.m_result->m_uls = BuildMesh(settings, Data::MATTENSION_CRACKED);
        });
}

void Solver::SolveServiceabilityCracked(const CPellixData& data, PellixSection& section, int iTask,
                                        detail::FirstError& errors)
{
    errors.Run(
        [&]
        {
            const SolverSettings settings =
                GetSolverSettings(data, section, iTask, ServiceabilityCracked, Data::LOADTERM_TASK,
                                  Data::LOADSTATE_SLS);
            AnalysisTask& task = section.Task(iTask);
            if (!task.m_result)
                throw std::runtime_error(kNoResult);
            AnalysisResult& result = *task.m_result;
            result.m_slsCracked.reset();
            if (HasCrackedModel(data, section, iTask))
                result.m_slsCracked = BuildMesh(settings, Data::MATTENSION_CRACKED);
            std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
            result.m_crackWidthAnalyser = std::shared_ptr<CrackWidthAnalayser>(std::move(analyser));
        });
}

void Solver::SolveServiceabilityUncracked(const CPellixData& data, PellixSection& section,
                                          int iTask, detail::FirstError& errors)
{
    errors.Run(
        [&]
        {
            const SolverSettings settings =
                GetSolverSettings(data, section, iTask, ServiceabilityUncracked,
                                  Data::LOADTERM_TASK, Data::LOADSTATE_SLS);
            AnalysisTask& task = section.Task(iTask);
            if (!task.m_result)
                throw std::runtime_error(kNoResult);
            AnalysisResult& result = *task.m_result;
            result.m_slsShortTermUncracked.reset();
            result.m_slsShortTermCracked.reset();
            result.m_slsUncracked.reset();

            result.m_slsUncracked = BuildMesh(settings, Data::MATTENSION_UNCRACKED);
            const bool longTerm = settings.loadTerm == Data::LOADTERM_LONG;
            if (longTerm)
            {
                const SolverSettings shortTerm =
                    GetSolverSettings(data, section, iTask, ServiceabilityUncracked,
                                      Data::LOADTERM_SHORT, Data::LOADSTATE_SLS);
                result.m_slsShortTermUncracked = BuildMesh(shortTerm, Data::MATTENSION_UNCRACKED);
            }
            if (HasCrackedModel(data, section, iTask) && longTerm)
            {
                const SolverSettings shortTerm =
                    GetSolverSettings(data, section, iTask, ServiceabilityUncracked,
                                      Data::LOADTERM_SHORT, Data::LOADSTATE_SLS);
                result.m_slsShortTermCracked = BuildMesh(shortTerm, Data::MATTENSION_CRACKED);
            }
        });
}

CIntegration9 Solver::Integrator(const CPellixData& data, PellixSection& section, int iTask,
                                 SolutionType type)
{
    return CIntegration9(
        GetSolverSettings(data, section, iTask, type, Data::LOADTERM_TASK, Data::LOADSTATE_NONE));
}

void Solver::ClearTaskResults(PellixSection& section, int iTask)
{
    section.Task(iTask).m_result.reset();
}

bool Solver::IsInterpolatedModel(const CPellixData& data, const PellixSection& section)
{
    const int grades = data.NumGrade(Kavro::MAT_CONCRETE);
    for (int i = 0; i < section.m_section.NumComponent(); ++i)
    {
        const CSecComp& component = section.m_section.Component(i);
        if (!component.IsConcrete())
            continue;
        const int grade = component.MaterialGrade();
        if (grade < 0 || grade >= grades)
            continue;
        if (data.ConcreteMaterial(grade).Model(Data::LOADSTATE_SLS).Model(Data::LOADSIGN_TENSION) ==
            Data::MATMODEL_INTERPOLATED)
            return true;
    }
    return false;
}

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
