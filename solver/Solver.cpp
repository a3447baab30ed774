/*
 * Turns one task of a section into result meshes, then answers load and strain-plane checks from
 * them. The solve entry points refuse oversized sections, make sure the task has a result object,
 * and run the strength, cracked and uncracked parts side by side. A part gathers its settings
 * under a process-wide mutex, builds its meshes and stores them in members of the shared result
 * that the other parts do not write. Gathering also works out preload prestrains from an earlier
 * task's results, so that earlier task must be solved first. The serviceability checks read the
 * stored meshes and need at least the uncracked one.
 */
#include "solver/Solver.h"

#include "ParallelSections.h"
#include "model/Materials.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "solver/CAnalysis9.h"
#include "solver/CInterpolateStrain.h"
#include "solver/detail/FirstError.h"
#include "solver/detail/MapAt.h"

#include <cmath>
#include <cstddef>
#include <limits>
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

// Both maps are cleared together so that neither keeps an entry from an earlier gathering. Erasing
// a component that has no entry does nothing.
void ErasePrestrains(AnalysisTask& task, int component)
{
    task.m_preload.componentPrestrains.erase(component);
    task.m_preload.adjustedComponentPrestrains.erase(component);
}

/// The prestrain of the adjusted entry that an analysis part takes.
Deformation PartPrestrain(const ComponentPrestrains& adjusted, SolutionType type)
{
    // Strength has a single plane. The serviceability parts read the interpolated pair when the
    // entry is flagged as interpolated; otherwise both take the same slsPrestrain.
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
    // The unique_ptr covers the time before the mesh takes over: if SetTension throws, or the
    // memory for the mesh cannot be had, the integrator is still freed. release() runs only when
    // the constructor is about to be called.
    auto integrator = std::make_unique<CIntegration9>(settings);
    integrator->SetTension(tension);
    return std::shared_ptr<Data::Pellix9::ResultMesh>(
        new Data::Pellix9::ResultMesh(integrator.release()));
}

// Either of two serviceability models calls for a cracked mesh. Where this is false the cracked
// members of the result stay null, and their readers test for that.
bool HasCrackedModel(const CPellixData& data, const PellixSection& section, int iTask)
{
    return data.HasMaterialModel(section, iTask, Data::LOADSTATE_SLS,
                                 Data::MATMODEL_INTERPOLATED) ||
           data.HasMaterialModel(section, iTask, Data::LOADSTATE_SLS, Data::MATMODEL_BS8110_PT2);
}

// Thrown by the serviceability parts, which expect their caller to have made the result object and
// do not make one themselves.
constexpr const char* kNoResult = "task result has not been initialized";

} // namespace

std::string Solver::SectionSizeProblem(const PellixSection& section)
{
    std::size_t points = 0;
    std::size_t bars = 0;
    // Totals run over all stored components, whether or not a task includes them. Bars are counted
    // only where concrete exists, since they belong to the concrete.
    for (const CSecComp& component : section.m_section.Components())
    {
        points += component.NumPolygonPoints();
        if (component.ConcreteExist())
            bars += component.Concrete().Bars().size();
    }
    // The limit itself is allowed: 250000 points pass and 250001 are refused. Points are tested
    // first, so a section beyond both limits is reported for its points.
    if (points > kMaxSectionPoints)
        return "The section has " + std::to_string(points) + " outline points; at most " +
               std::to_string(kMaxSectionPoints) + " can be solved.";
    if (bars > kMaxSectionBars)
        return "The section has " + std::to_string(bars) + " bars; at most " +
               std::to_string(kMaxSectionBars) + " can be solved.";
    return {};
}

namespace
{

/// Refuses a section beyond the size limits before anything is built for it.
void RefuseOversizedSection(const PellixSection& section)
{
    const std::string problem = Solver::SectionSizeProblem(section);
    if (!problem.empty())
        throw std::length_error(problem);
}

} // namespace

void Solver::SolveTask(const CPellixData& data, PellixSection& section, int iTask)
{
    RefuseOversizedSection(section);
    // Called for its index check alone; an invalid index throws here, before the old result is
    // dropped.
    section.Task(iTask);
    // Dropping the whole result first means that a part which fails leaves its members empty
    // instead of showing meshes of the previous solve.
    ClearTaskResults(section, iTask);
    detail::FirstError errors;

    AnalysisTask& task = section.Task(iTask);
    task.ClearResultCache();
    // Read once, before the parts start, so that both serviceability parts act on the same answer.
    const bool sls = task.ComputesSLS();
    // The result must exist before the parts start. SolveStrength would otherwise create it while
    // the serviceability parts test the same pointer on other threads, and they could fail with
    // kNoResult.
    if (!task.m_result)
        task.m_result = std::make_shared<AnalysisResult>();

    const auto strength = [&] { SolveStrength(data, section, iTask, errors); };
    const auto cracked = [&]
    {
        // For a task without the serviceability state this part ends at once without an error, and
        // its members of the result stay null.
        if (sls)
            SolveServiceabilityCracked(data, section, iTask, errors);
    };
    const auto uncracked = [&]
    {
        if (sls)
            SolveServiceabilityUncracked(data, section, iTask, errors);
    };
    // The parts can store without a lock because they write different members: strength writes
    // m_uls, cracked writes m_slsCracked and m_crackWidthAnalyser, and uncracked writes
    // m_slsUncracked and the two short-term meshes. Their shared access to the task's prestrain
    // maps is serialised inside GetSolverSettings.
    Kavro::Parallel::RunSections(strength, cracked, uncracked);

    // The failure is rethrown on the calling thread only after the sections have ended, so meshes
    // from the parts that succeeded are already stored. An empty text is replaced so that the
    // exception still carries a message.
    if (errors.Failed())
    {
        const std::string text = errors.Text();
        throw std::runtime_error(text.empty() ? "unknown error" : text);
    }
}

// Differs from SolveTask in that the existing result is kept, so a strength mesh already in it
// survives, and in that ComputesSLS is not asked: both parts run for whatever task is given.
void Solver::SolveServiceability(const CPellixData& data, PellixSection& section, int iTask)
{
    RefuseOversizedSection(section);
    detail::FirstError errors;
    AnalysisTask& task = section.Task(iTask);
    // Needed because the two parts throw kNoResult on a null result; it also has to happen before
    // they run in parallel.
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

// The size check stands outside the error collector, so its length_error reaches the caller, while
// a failure of the part itself ends in the local collector and is dropped with it.
void Solver::SolveStrength(const CPellixData& data, PellixSection& section, int iTask)
{
    RefuseOversizedSection(section);
    detail::FirstError unread;
    SolveStrength(data, section, iTask, unread);
}

// Runs inside the collector, so that an exception is recorded there. The mesh is assigned as the
// last step; a throw while gathering or building leaves m_uls as it was.
void Solver::SolveStrength(const CPellixData& data, PellixSection& section, int iTask,
                           detail::FirstError& errors)
{
    errors.Run(
        [&]
        {
            const SolverSettings settings = GetSolverSettings(
                data, section, iTask, Strength, Data::LOADTERM_TASK, Data::LOADSTATE_ULS);
            AnalysisTask& task = section.Task(iTask);
            // Makes the part usable on its own through the public overload. Under SolveTask the
            // result already exists and this branch is not taken.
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
            // Emptied before building, so that a build that throws, or a section without a cracked
            // model, does not leave the mesh of an earlier solve in place.
            result.m_slsCracked.reset();
            if (HasCrackedModel(data, section, iTask))
                result.m_slsCracked = BuildMesh(settings, Data::MATTENSION_CRACKED);
            // The crack-width analyser is made whether or not there is a cracked mesh. The
            // unique_ptr takes the raw pointer at once, and the shared_ptr built from it keeps its
            // deleter, so the object is destroyed as a CAnalysis9.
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
            // All three meshes are cleared up front because the short-term pair is rebuilt only
            // under conditions; without this, a task changed from long term to another term would
            // keep its old short-term meshes.
            result.m_slsShortTermUncracked.reset();
            result.m_slsShortTermCracked.reset();
            result.m_slsUncracked.reset();

            result.m_slsUncracked = BuildMesh(settings, Data::MATTENSION_UNCRACKED);
            // Read from the settings and not from the request: LOADTERM_TASK has been replaced
            // there by the task's own term.
            const bool longTerm = settings.loadTerm == Data::LOADTERM_LONG;
            if (longTerm)
            {
                // A long-term task also gets meshes for the short term. These need settings of
                // their own, because the term enters the concrete curves and the creep coefficient
                // is taken as 0.0 for it.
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

// LOADSTATE_NONE stands for the task's own state. No concrete tension is set on the integrator
// here, whereas BuildMesh sets one for each mesh.
CIntegration9 Solver::Integrator(const CPellixData& data, PellixSection& section, int iTask,
                                 SolutionType type)
{
    return CIntegration9(
        GetSolverSettings(data, section, iTask, type, Data::LOADTERM_TASK, Data::LOADSTATE_NONE));
}

// Only this task's share is given up; another holder of the shared pointer keeps the old result
// alive.
void Solver::ClearTaskResults(PellixSection& section, int iTask)
{
    section.Task(iTask).m_result.reset();
}

bool Solver::IsInterpolatedModel(const CPellixData& data, const PellixSection& section)
{
    const int grades = data.NumGrade(Kavro::MAT_CONCRETE);
    // Stops at the first match. Non-concrete components are passed over, and the grade is checked
    // before the look-up: with 3 grades, indices 0 to 2 are looked up, while -1 or 3 is skipped
    // without an error.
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
    // A function-local static is initialised once even when several threads arrive together. The
    // mutex is not recursive, so code that runs while settings are gathered must not call
    // GetSolverSettings again.
    static std::mutex mutex;
    return mutex;
}

bool Solver::DoesPreloadComponentExists(int iTask, const PellixSection& section, int component)
{
    if (iTask < 0 || static_cast<std::size_t>(iTask) >= section.Tasks().size())
        throw std::out_of_range("invalid vector subscript");
    const AnalysisTask& task = section.Tasks()[static_cast<std::size_t>(iTask)];
    // Tested before the preload's task number is read, so a task without a preload may hold any
    // number there.
    if (!task.m_has_preload)
        return false;
    // Task numbers in a preload count from one: taskRef 1 means index 0, and taskRef 0 gives -1
    // and is refused. Whether the named task comes before iTask is left to GetPreloadComponent.
    const int earlier = task.m_preload.taskRef - 1;
    if (earlier < 0 || static_cast<std::size_t>(earlier) >= section.Tasks().size())
        throw std::out_of_range("invalid vector subscript");
    return section.Tasks()[static_cast<std::size_t>(earlier)].IncludesComponent(component);
}

CSecComp Solver::GetPreloadComponent(const CPellixData& data, int iTask,
                                     const PellixSection& section, int component,
                                     const CSecComp& current)
{
    // The answer for the early returns, and also when the earlier response has no details for the
    // component.
    CSecComp returned(0, 0);
    if (iTask < 0 || static_cast<std::size_t>(iTask) >= section.Tasks().size())
        throw std::out_of_range("invalid vector subscript");
    // The preload's prestrains are stored in the task that is being gathered: the section
    // passed here is the solver's own working copy, never a const object.
    AnalysisTask& task =
        const_cast<AnalysisTask&>(section.Tasks()[static_cast<std::size_t>(iTask)]);
    if (!task.m_has_preload)
        return returned;

    const int taskRef = task.m_preload.taskRef;
    // With iTask 2, taskRef 1 and 2 are accepted (indices 0 and 1), while 3 would name the task
    // itself and throws. Looking strictly backwards keeps a chain of preloads free of cycles.
    if (taskRef - 1 < 0 || taskRef - 1 >= iTask)
        throw std::logic_error("Task id: " + std::to_string(taskRef) +
                               " is not a valid task number. Only the tasks priors to the "
                               "current task are valid for component preload");
    const int earlierIndex = taskRef - 1;
    if (static_cast<std::size_t>(earlierIndex) >= section.Tasks().size())
        throw std::out_of_range("invalid vector subscript");
    const AnalysisTask& earlier = section.Tasks()[static_cast<std::size_t>(earlierIndex)];
    if (!earlier.IncludesComponent(component))
        return returned;

    const int caseRef = task.m_preload.caseRef;
    if (caseRef - 1 < 0 || static_cast<std::size_t>(caseRef - 1) >= earlier.m_cases.size())
        throw std::logic_error("Case id: " + std::to_string(caseRef) +
                               " is not available from the given task for component preload");

    // Nothing is read from results the earlier task does not hold.
    const bool loadInput = earlier.m_action == Data::LOADACTION_LOAD;
    const AnalysisResult* earlierResult = earlier.m_result.get();
    // The uncracked mesh is needed for either action, because the component details come from its
    // response. The strength mesh is needed only for a load; for a given strain plane, that plane
    // serves as the strength prestrain directly.
    if (earlierResult == nullptr || !earlierResult->m_slsUncracked ||
        (loadInput && !earlierResult->m_uls))
        throw std::runtime_error("Task id: " + std::to_string(taskRef) +
                                 " has no serviceability and strength results for the component "
                                 "preload: solve that task first");

    // The same three numbers are read as a load or as a strain plane, depending on the earlier
    // task's action.
    const Vec3<double> input = earlier.m_cases[static_cast<std::size_t>(caseRef - 1)].m_input;
    ComponentPrestrains reference;
    if (earlier.m_has_preload)
    {
        // The earlier task may itself be preloaded. Its adjusted prestrains are picked up here and
        // added further down, so with task 3 on task 2 on task 1 the strain of task 1 reaches task
        // 3 through task 2.
        const auto found = earlier.m_preload.adjustedComponentPrestrains.find(component);
        if (found != earlier.m_preload.adjustedComponentPrestrains.end())
            reference = found->second;
    }
    // A reference into the map, made if absent, so the assignments below write the stored entry.
    // The interpolated flag is reset because an entry from an earlier gathering may still have it
    // set; isConcreteOnlyStrain is not touched.
    ComponentPrestrains& entry = task.m_preload.componentPrestrains[component];
    entry.isInterpolatedType = false;
    Deformation sls;

    Data::Pellix9::DetailedIntegrationResult response;
    if (loadInput)
    {
        const Data::Pellix9::PellixLoad load(input);
        response = earlierResult->m_slsUncracked->GetResponseTo(load);
        entry.ulsPrestrain = earlierResult->m_uls->GetResponseTo(load).deformation;
        const Data::Pellix9::ResultMesh* cracked = earlierResult->m_slsCracked.get();
        // Without concrete in this task there is no cracking to consider, so the uncracked
        // response gives the serviceability strain.
        if (!section.hasConcreteComponent(iTask))
        {
            sls = response.deformation;
        }
        else
        {
            // Each task is judged on its own working section, so a component disabled in a task
            // has no say in that task's model.
            const bool earlierInterpolated =
                IsInterpolatedModel(data, data.SolverSection(section, earlierIndex));
            const bool thisInterpolated =
                IsInterpolatedModel(data, data.SolverSection(section, iTask));
            // The cracked mesh is asked about the load held in the uncracked response, not about
            // the input directly. A missing mesh gives a default plane here, and the single-plane
            // branches below fall back to the uncracked response.
            const Deformation crackedPlane = cracked != nullptr
                                                 ? cracked->GetResponseTo(response.load).deformation
                                                 : Deformation();
            if (earlierInterpolated)
            {
                if (thisInterpolated)
                {
                    // The pair is kept only when both tasks interpolate, so that each
                    // serviceability part can take its own plane. In every other case one plane is
                    // chosen, the cracked one where a cracked mesh exists.
                    entry.isInterpolatedType = true;
                    entry.interpolatedPrestrain.uncracked = response.deformation;
                    entry.interpolatedPrestrain.cracked = crackedPlane;
                }
                else
                {
                    sls = cracked != nullptr ? crackedPlane : response.deformation;
                }
            }
            else
            {
                sls = cracked != nullptr ? crackedPlane : response.deformation;
            }
        }
    }
    else
    {
        const Deformation deformation(input);
        sls = deformation;
        // The planes are already known from the input; the response is still needed for the
        // component details read below.
        response = earlierResult->m_slsUncracked->GetResponseTo(deformation);
        entry.ulsPrestrain = deformation;
    }

    const auto details = response.componentDetails.find(component);
    if (details != response.componentDetails.end())
        returned = details->second.component;
    // In the interpolated case sls is still the default plane; PartPrestrain then reads the pair
    // and ignores this field.
    entry.slsPrestrain = sls;

    // Adds what the component already carried when the earlier task began. With an axial strain of
    // 0.0002 from before and 0.0005 from the earlier task's response, the entry ends at 0.0007.
    if (earlier.m_has_preload)
    {
        entry.ulsPrestrain += reference.ulsPrestrain;
        // An interpolated reference has no usable single plane, so its uncracked plane stands in
        // wherever one plane is wanted.
        const Deformation own = reference.isInterpolatedType
                                    ? reference.interpolatedPrestrain.uncracked
                                    : reference.slsPrestrain;
        if (entry.isInterpolatedType)
        {
            entry.interpolatedPrestrain.uncracked += own;
            // The cracked plane takes the reference's own cracked plane if there is one; a
            // reference with a single plane is added alike to both members of the pair.
            entry.interpolatedPrestrain.cracked +=
                reference.isInterpolatedType ? reference.interpolatedPrestrain.cracked : own;
        }
        else
        {
            entry.slsPrestrain += own;
        }
    }

    // Must follow the additions above, since the entry is copied here. The unshifted sums stay in
    // componentPrestrains; the shifted copy is what PartPrestrain reads and what a later task
    // picks up as its reference.
    task.m_preload.adjustedComponentPrestrains[component] =
        AdjustedComponentPrestrains(current, returned, entry);
    return returned;
}

// Works on a copy, so the caller's entry keeps its unshifted planes. The interpolated pair is
// moved only when the flag says that it is in use.
ComponentPrestrains Solver::AdjustedComponentPrestrains(const CSecComp& from, const CSecComp& to,
                                                        ComponentPrestrains prestrains)
{
    prestrains.ulsPrestrain = AdjustedPrestrain(from, to, prestrains.ulsPrestrain);
    prestrains.slsPrestrain = AdjustedPrestrain(from, to, prestrains.slsPrestrain);
    if (prestrains.isInterpolatedType)
    {
        prestrains.interpolatedPrestrain.uncracked =
            AdjustedPrestrain(from, to, prestrains.interpolatedPrestrain.uncracked);
        prestrains.interpolatedPrestrain.cracked =
            AdjustedPrestrain(from, to, prestrains.interpolatedPrestrain.cracked);
    }
    return prestrains;
}

Deformation Solver::AdjustedPrestrain(const CSecComp& from, const CSecComp& to,
                                      Deformation deformation)
{
    const Vec2<double> offset = from.UserOrigin(0.0) - to.UserOrigin(0.0);
    // A strain plane is linear, so subtracting the strain at the offset from twice the origin
    // strain gives the strain at the opposite offset. With ex = 0.0010 and 0.0015 at the offset,
    // the new ex is 0.0020 - 0.0015 = 0.0005. The curvatures are unchanged because the axes only
    // shift.
    deformation.ex = 2.0 * deformation.ex - deformation.StrainAt(offset);
    return deformation;
}

namespace
{

/// The serviceability results a check of task `iTask` reads: the result with its uncracked
/// mesh.
AnalysisResult& CheckedResult(PellixSection& section, int iTask)
{
    // The returned reference points into the task's result and is valid only while that result is
    // kept. The message adds one to the index because task numbers shown to the user count from
    // one.
    AnalysisTask& task = section.Task(iTask);
    if (!task.m_result || !task.m_result->m_slsUncracked)
        throw std::runtime_error("Task id: " + std::to_string(iTask + 1) +
                                 " has no serviceability results to check: solve it first");
    return *task.m_result;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One infinite or NaN component is enough to make the plane unusable for the cracking check.
bool IsFinite(const Deformation& d)
{
    return std::isfinite(d.ex) && std::isfinite(d.kyy) && std::isfinite(d.kzz);
}

} // namespace

Data::Pellix9::ServiceabilityIntegrationResult
Solver::CheckServiceability(const CPellixData& data, PellixSection& section, int iTask,
                            const Data::Pellix9::PellixLoad& load)
{
    AnalysisResult& result = CheckedResult(section, iTask);
    const Data::Pellix9::DetailedIntegrationResult response =
        result.m_slsUncracked->GetResponseTo(load);
    Data::Pellix9::ServiceabilityIntegrationResult check(response);
    // Infinity is the answer unless a finite plane and a concrete component allow a real value, so
    // a response that did not converge to finite strains counts as fully cracked.
    check.crackingUtilisation = kInfinity;
    const bool concrete = section.hasConcreteComponent(iTask);
    if (IsFinite(response.deformation))
        check.crackingUtilisation =
            concrete ? CrackingUtilisation(data, response.deformation, response.componentDetails)
                     : kInfinity;
    // Returns before the cracked mesh, the interpolation and the stiffness are reached, none of
    // which has a usable plane to work from. The utilisation set above is kept.
    if (response.IsFail())
    {
        check.deformation = Deformation(kInfinity, kInfinity, kInfinity);
        return check;
    }

    Deformation governing = response.deformation;
    if (concrete)
    {
        if (IsInterpolatedModel(data, section))
        {
            // Up to and including 1.0 the section counts as uncracked and its uncracked plane
            // governs. A utilisation of 0.8 keeps that plane; 1.3 has the strain interpolated.
            if (check.crackingUtilisation > 1.0)
                governing = Data::CInterpolateStrain(load, data, section, iTask, false)
                                .InterpolatedStrain();
        }
        else if (result.m_slsCracked)
        {
            // Without interpolation the cracked mesh governs whenever it exists, whatever the
            // cracking utilisation is.
            governing = result.m_slsCracked->GetResponseTo(load).deformation;
        }
        if (data.concreteCode().IsCrackWidthCode() && result.m_crackWidthAnalyser)
            check.crackResults =
                result.m_crackWidthAnalyser->CrackResults(result.GetSlsDeformation(load));
    }
    check.deformation = governing;
    // Uses the governing plane, so the secant stiffness reflects cracking or interpolation where
    // these apply.
    check.stiffness = load / governing;
    return check;
}

Data::Pellix9::ServiceabilityIntegrationResult
Solver::CheckServiceability(const CPellixData& data, PellixSection& section, int iTask,
                            const Deformation& deformation)
{
    AnalysisResult& result = CheckedResult(section, iTask);
    const Data::Pellix9::DetailedIntegrationResult response =
        result.m_slsUncracked->GetResponseTo(deformation);
    Data::Pellix9::ServiceabilityIntegrationResult check(response);
    check.crackingUtilisation = kInfinity;
    const bool concrete = section.hasConcreteComponent(iTask);
    // Tests the given plane and not the response, because here the strain is the input and the
    // load is the unknown.
    if (IsFinite(deformation))
        check.crackingUtilisation =
            concrete ? CrackingUtilisation(data, deformation, response.componentDetails)
                     : kInfinity;
    if (response.IsFail())
        return check;

    Data::Pellix9::PellixLoad governing = response.load;
    if (concrete)
    {
        // No interpolation on this path: the cracked mesh gives the load for the prescribed plane
        // if it exists, and the uncracked response does otherwise.
        if (result.m_slsCracked)
            governing = result.m_slsCracked->GetResponseTo(deformation).load;
        if (data.concreteCode().IsCrackWidthCode() && result.m_crackWidthAnalyser)
        {
            // The analyser expects a cracked and an uncracked plane. As the strain is prescribed,
            // both are the same.
            Data::Pellix9::SlsDeformation planes;
            planes[Data::Pellix9::kSlsCracked] = deformation;
            planes[Data::Pellix9::kSlsUncracked] = deformation;
            check.crackResults = result.m_crackWidthAnalyser->CrackResults(planes);
        }
    }
    check.load = governing;
    check.stiffness = governing / deformation;
    return check;
}

SolverSettings Solver::GetSolverSettings(const CPellixData& data, PellixSection& section, int iTask,
                                         SolutionType type, Data::LoadTerm term,
                                         Data::LoadState state)
{
    AnalysisTask& task = section.Task(iTask);
    // Resolved before the test below, so a task whose own state is ULS + SLS is refused just like
    // a caller that passes it. A single set of settings serves one state only.
    if (state == Data::LOADSTATE_NONE)
        state = task.m_state;
    if (state == Data::LOADSTATE_ULS_SLS)
        throw std::invalid_argument("Cannot get solver settings for ULS + SLS load state");

    // Held until the settings are returned. The parts of one solve gather from the same task at
    // the same time, and the loop below erases and writes entries in its prestrain maps.
    const std::scoped_lock lock(SettingsMutex());

    SolverSettings settings;
    settings.surfaceRefinementPoints = data.surfaceRefinementPoints();
    settings.concreteCode = data.concreteCode();
    const std::unique_ptr<Data::Design::CConcCodeData> codeData(
        Data::Design::ConcCodePtr(settings.concreteCode.Code()));

    // Replaced before the grades are handled, because the creep curves and the zero creep of the
    // short term depend on the actual term.
    if (term == Data::LOADTERM_TASK)
        term = task.m_load_term;

    // The working section holds the included components put together again, a component set
    // into another taking that one's place (steel inside concrete takes the concrete's place),
    // whether or not some other component is disabled; the included ones keep their index in
    // the section as stored.
    const CSection working = data.SolverSection(section, iTask).m_section;

    const int count = section.m_section.NumComponent();
    // Index i runs over the stored section and j over the working one, which has no gaps. With
    // components 0, 1 and 2 and component 1 disabled, i = 0 reads working 0 and i = 2 reads
    // working 1. j must advance for each included component, before any other step.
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
            // Called for the prestrains it stores in the task; the returned component is not
            // needed. It has to run before the look-ups below, which read those entries.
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
            // An included component that is no longer preloaded must not keep prestrains from an
            // earlier gathering.
            ErasePrestrains(task, i);
        }
        // Keyed by the stored index i, not by j, so that settings, creep coefficients and
        // prestrain maps all use the same component number.
        settings.components.insert_or_assign(
            i, Data::Pellix::SolverComponent(component, prestrain, appliedToRebars));
    }

    // Grades: a private creep-modified copy of each concrete component's grade, and every grade
    // of the other kinds that a component or a bar of a concrete component uses.
    std::vector<std::pair<int, int>> concrete;
    // Sets drop duplicates, so a grade shared by many bars is copied into the settings once. The
    // loop covers every stored component, including those the task leaves out.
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
        // The document is const and shared, and the curve is overwritten below, so the change is
        // made on a copy.
        Data::Design::CMatConc copy = data.ConcreteMaterial(grade);
        // Creep is looked up per component, which is why the materials are keyed by component as
        // well as grade: components 0 and 2 of grade 1 give entries [1][0] and [1][2], each with a
        // cracked and an uncracked variant.
        const double creep = term == Data::LOADTERM_SHORT ? 0.0 : task.CreepCoefficient(k);
        const double ratio = task.m_code_options.MqMgRatio();
        for (const auto tension : {Data::MATTENSION_CRACKED, Data::MATTENSION_UNCRACKED})
        {
            copy.Curve(Data::LOADSTATE_SLS) =
                Data::Pellix9::CreepCurve::Curve(codeData.get(), copy, term, tension, creep, ratio);
            settings.concreteMaterials[grade][k].insert_or_assign(tension, copy);
        }
    }
    // Indexing the map creates an empty set for a kind that is not used, and the loop then does
    // nothing.
    for (const int grade : used[Kavro::MAT_REINFORCEMENT])
        settings.reinforcementMaterials.insert_or_assign(grade, data.ReinforcementMaterial(grade));
    for (const int grade : used[Kavro::MAT_STEEL])
        settings.steelMaterials.insert_or_assign(grade, data.SteelMaterial(grade));
    for (const int grade : used[Kavro::MAT_FRP])
        settings.frpMaterials.insert_or_assign(grade, data.FrpMaterial(grade));

    // The resolved state and term are stored, not the placeholders the caller may have passed; the
    // uncracked part relies on this to recognise a long-term task.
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
    // Set for ACI codes only; for other codes the member keeps its initial value.
    if (settings.concreteCode.IsACI())
        settings.phiMethod = CPhiACI318::GetPhiCalculationMethod(settings.concreteCode.Code());
    return settings;
}

bool Solver::IsReducedAxialCapacity(const CPellixData& data, const PellixSection& section,
                                    int iTask, SolutionType type)
{
    const auto& code = data.concreteCode();
    // The cap belongs to strength alone, so the serviceability parts get a factor of 1.0 even for
    // an ACI or AASHTO task.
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
    // The flag starts false, so a task without included concrete is not spiral. Each concrete
    // component overwrites it and the first one without a spiral link ends the loop: spiral
    // followed by non-spiral gives false.
    for (int i = 0; i < section.m_section.NumComponent(); ++i)
    {
        const CSecComp& component = section.m_section.Component(i);
        if (!task.IncludesComponent(i) || !component.IsConcrete())
            continue;
        spiral = component.GetLink().Spiral();
        if (!spiral)
            break;
    }
    // A null code object has no factor to offer, so the cap flag is passed on with a neutral 1.0.
    if (!reduced || codeData == nullptr)
        return {reduced, 1.0};
    return {true, codeData->AxialCapacityFactor(spiral)};
}

} // namespace Kavro::Tarnex::Pellix9
