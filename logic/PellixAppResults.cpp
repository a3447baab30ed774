/*
 * Turns the solved strength and serviceability cases of a section task into detail records and
 * JSON. GetCaseResults either solves a private copy of the section or uses the result the document
 * already holds; CompileCases then runs UlsDetails and SlsDetails for the requested cases in
 * parallel and returns slots in request order. Those two read each case input as a load or a
 * deformation, depending on the task's action, and hand the resulting strain planes to
 * StressStrainCalculator. A case that throws gets no slot, so callers find the gaps by comparing
 * slots with their request.
 */
#include "logic/PellixApp.h"

#include "ParallelSections.h"
#include "logic/CaseResultsJsonBuilder.h"
#include "logic/StressStrainCalculator.h"
#include "results/AnalysisResult.h"
#include "results/CrackWidthAnalayser.h"
#include "solver/CInterpolateStrain.h"
#include "solver/Solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace Kavro
{

using Data::Pellix9::AnalysisTask;
using Data::Pellix9::Deformation;
using Data::Pellix9::OutputOptions;
using Data::Pellix9::PellixLoad;
using Data::Pellix9::PellixSection;
using Data::Pellix9::SlsDeformation;
using Data::Pellix9::SlsResponse;
using ULSDetails = Data::Pellix9::CaseULSDetails;
using SLSDetails = Data::Pellix9::CaseSLSDetails;

namespace
{

// Vector length below which a load, a deformation or a response plane counts as zero: (0, 0,
// 5e-11) is zero, (0, 0, 2e-10) is not.
constexpr double kZeroInput = 1e-10;

bool IsTaskIndex(const PellixSection& section, int iTask)
{
    return iTask >= 0 && iTask < static_cast<int>(section.Tasks().size());
}

// Has to pass before iCase is cast to std::size_t, where a negative value would become a huge
// subscript.
bool IsCaseIndex(const AnalysisTask& task, int iCase)
{
    return iCase >= 0 && iCase < static_cast<int>(task.m_cases.size());
}

} // namespace

// The solver receives the document and the section separately, so a detached copy can be solved as
// well as the document's own section.
void PellixApp::SolveTask(PellixSection& section, int iTask)
{
    Tarnex::Pellix9::Solver::SolveTask(m_data, section, iTask);
}

// Returns false at the first requested case without a slot; doc then holds iSec and iTask but no
// results member. doc must already be a JSON object, because AddMember requires one, and both
// indices must be valid, since they are used here directly.
bool PellixApp::GetCaseResults(int iSec, int iTask, std::vector<int> cases,
                               rapidjson::Document& doc, std::string& err, bool forceSolve)
{
    // Needed even when the existing result is used: the task flags and the concrete check for the
    // JSON are read from this copy.
    PellixSection copy = m_data.getSection(iSec);
    AnalysisTask& copiedTask = copy.Task(iTask);
    const bool hasResult = m_data.getSection(iSec).Task(iTask).m_result != nullptr;

    rapidjson::Document::AllocatorType& allocator = doc.GetAllocator();
    doc.AddMember("iSec", iSec, allocator);
    doc.AddMember("iTask", iTask, allocator);

    OutputOptions options(true);
    options.uls.pointResults = true;
    options.sls.pointResults = true;

    std::vector<CaseSlot> slots;
    if (forceSolve || !hasResult)
    {
        // The copy is solved and asked, so the document's task is never changed from here (this
        // runs on the analysis thread) and the results reported are those of this solve.
        copiedTask.ClearResultCache();
        // The solve works on the copy, so the cases have to be compiled from that same copy and
        // not from m_data.
        SolveTask(copy, iTask);
        CompileCases(copy, iTask, cases, slots, options);
    }
    else
        CompileCaseResults(iSec, iTask, cases, err, slots, options);

    const AnalysisTask& task = copy.Tasks()[static_cast<std::size_t>(iTask)];
    CaseResultsJsonBuilder builder(m_data.concreteCode(), allocator,
                                   copy.hasConcreteComponent(iTask));
    rapidjson::Value results(rapidjson::kArrayType);
    for (std::size_t j = 0; j < cases.size(); ++j)
    {
        // Slots keep request order, but a failed case leaves none, so later slots move forward.
        // For cases {2, 5, 7} with 5 failed the slots are {2, 7}: at j = 1 the test compares 7
        // with 5 and reports case 6, as messages count from one.
        if (j >= slots.size() || slots[j].first != cases[j])
        {
            err = "Unable to get results for case " + std::to_string(cases[j] + 1);
            return false;
        }
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("iCase", cases[j], allocator);
        if (task.ComputesULS())
            builder.AddUlsCaseResultsToJson(entry, slots[j].second.first, task.m_action);
        if (task.ComputesSLS())
            builder.AddSlsCaseResultsToJson(entry, slots[j].second.second, task.m_action);
        results.PushBack(entry, allocator);
    }
    doc.AddMember("results", results, allocator);
    // The details of a thousand cases take longer to free than their JSON takes to write:
    // they are freed on the pool, not one after another here.
    Parallel::ForEachIndex(slots.size(),
                           [&](std::size_t j) { const CaseSlot released = std::move(slots[j]); });
    return true;
}

// Appends to out and returns false if a case lacks a slot, with err naming all such cases; the
// slots that were obtained stay in out. On success err is left untouched.
bool PellixApp::CompileCaseResults(int iSec, int iTask, std::vector<int> cases, std::string& err,
                                   std::vector<CaseSlot>& out, const OutputOptions& options)
{
    const std::size_t first = out.size();
    CompileCases(m_data.getSection(iSec), iTask, cases, out, options);
    // The slots are in request order, so the cases without one are found in a single walk.
    std::vector<int> missing;
    std::size_t slot = first;
    for (const int c : cases)
    {
        // For cases {4, 9, 6} with 9 failed, out gains {4, 6}: 4 matches, 9 is compared with 6 and
        // recorded as missing, then 6 matches the slot that was held back.
        if (slot < out.size() && out[slot].first == c)
            ++slot;
        else
            missing.push_back(c);
    }
    if (missing.empty())
        return true;
    err = missing.size() == 1 ? "Unable to get results for case "
                              : "Unable to get results for cases ";
    for (std::size_t i = 0; i < missing.size(); ++i)
        err += (i == 0 ? "" : ", ") + std::to_string(missing[i] + 1);
    return false;
}

// Appends one slot per case that completes. A task index out of range throws from at() before the
// loop starts; a case index out of range still fills its slot, with default details, because
// UlsDetails and SlsDetails return early for it.
void PellixApp::CompileCases(PellixSection& section, int iTask, const std::vector<int>& cases,
                             std::vector<CaseSlot>& out, const OutputOptions& options)
{
    const AnalysisTask& task = section.Tasks().at(static_cast<std::size_t>(iTask));
    const bool uls = task.ComputesULS();
    const bool sls = task.ComputesSLS();

    // Cases differ in cost by orders of magnitude (a load near a corner of the volume takes many
    // more integrations), so each case is a task of its own that any idle thread takes; the
    // serviceability queries of a case add their tasks to the same pool.
    std::vector<std::optional<CaseSlot>> slots(cases.size());
    // Each pass writes only the element with its own index, so the threads need no lock on the
    // vector, provided its size does not change during the loop.
    Parallel::ForEachIndex(
        cases.size(),
        [&](std::size_t i)
        {
            try
            {
                const int c = cases.at(i);
                ULSDetails ulsDetails;
                SLSDetails slsDetails;
                if (uls)
                    ulsDetails = UlsDetails(section, iTask, c, options.uls, true);
                if (sls)
                    slsDetails = SlsDetails(section, iTask, c, options.sls, true);
                // Reached only after both queries succeed, so a case whose serviceability query
                // throws loses its strength details too.
                slots[i] = CaseSlot{c, {std::move(ulsDetails), std::move(slsDetails)}};
            }
            catch (...)
            {
                // No exception may leave the loop. The slot stays empty, and the
                // caller reports the case as one without results.
                slots[i].reset();
            }
        });
    // Compacting waits for the loop to end: push_back from several threads would race and lose the
    // request order.
    for (std::optional<CaseSlot>& slot : slots)
        if (slot)
            out.push_back(std::move(*slot));
}

// An invalid section index gives default details; the task and case indices are tested in
// UlsDetails.
ULSDetails PellixApp::CaseULSDetails(int iSec, int iTask, int iCase,
                                     const Data::Pellix9::UlsOutputOptions& options, bool useCache)
{
    if (!isValidSectionIndex(iSec))
        return {};
    return UlsDetails(m_data.getSection(iSec), iTask, iCase, options, useCache);
}

SLSDetails PellixApp::CaseSLSDetails(int iSec, int iTask, int iCase,
                                     const Data::Pellix9::SlsOutputOptions& options, bool useCache)
{
    if (!isValidSectionIndex(iSec))
        return {};
    return SlsDetails(m_data.getSection(iSec), iTask, iCase, options, useCache);
}

// Fills one strength record. Under an applied load the input is the load and the deformation is
// the answer; under an applied deformation the roles swap. With no option selected, or a bad task
// or case index, the record keeps its defaults and no result is requested.
ULSDetails PellixApp::UlsDetails(PellixSection& section, int iTask, int iCase,
                                 const Data::Pellix9::UlsOutputOptions& options, bool useCache)
{
    ULSDetails details;
    if (!options.IsAnyOptionSelected() || !IsTaskIndex(section, iTask))
        return details;
    AnalysisTask& task = section.Task(iTask);
    if (!IsCaseIndex(task, iCase))
        return details;

    const Data::Pellix9::UlSResult r = task.ULSResult(iCase, useCache);
    const Vec3<double>& input = task.m_cases[static_cast<std::size_t>(iCase)].m_input;
    const bool isLoad = task.m_action == Data::LOADACTION_LOAD;
    const bool ok = !r.response.IsFail();
    const bool reduction = m_data.concreteCode().IsStrengthReduction();

    if (isLoad)
    {
        details.load = PellixLoad(input);
        if (options.deformations && ok)
        {
            details.deformation = r.response.deformation;
            if (reduction)
                details.phiFactor = r.response.reductionFactor;
        }
    }
    else
    {
        details.deformation = Deformation(input);
        details.load = r.response.load;
        if (options.neutralAxis && reduction && ok)
            details.phiFactor = r.response.reductionFactor;
    }
    // A zero load lies on no ray and uses none of the capacity; the search answers it within
    // its tolerance, and the remainder would give a utilisation and a failure point along a
    // direction of its own.
    const bool zeroLoad =
        isLoad && std::sqrt(input.x * input.x + input.y * input.y + input.z * input.z) < kZeroInput;
    details.status = ok;
    if (options.utilisation)
    {
        details.utilisation = zeroLoad ? 0.0 : r.response.utilisation;
        details.momentRatio = r.momentRatio;
        // A load that fails keeps the default here, while an applied deformation reports the value
        // even on failure.
        if (ok || !isLoad)
            details.deformationUtilisation = r.response.deformationUtilisation;
    }
    if (options.loadAtFailure && !zeroLoad)
        details.loadAtFailure = r.response.loadAtFailure;
    if (options.failureDeformations && !zeroLoad)
        details.deformationAtFailure = r.response.deformationAtFailure;
    // A load within the capacity that no plane carries (a law with a step) has no stresses.
    const Data::Pellix9::Deformation& plane = r.response.deformation;
    // A NaN or infinity in one of the three plane terms skips both stress steps, so the point
    // results and the summary keep their defaults although status is true.
    if (ok && std::isfinite(plane.ex) && std::isfinite(plane.kyy) && std::isfinite(plane.kzz))
    {
        const StressStrainCalculator calculator(m_data);
        if (options.pointResults)
            calculator.AddUlsPointResults(section, details, r.response, task);
        calculator.ComputeUlsSummary(section, details, r.response, task);
    }
    return details;
}

// Fills one serviceability record from the uncracked and cracked responses. A load case gets its
// strain and its cracked state from CInterpolateStrain; a deformation case reports the loads of
// the responses and judges cracking by utilisation.
SLSDetails PellixApp::SlsDetails(PellixSection& section, int iTask, int iCase,
                                 const Data::Pellix9::SlsOutputOptions& options, bool useCache)
{
    SLSDetails details;
    if (!options.IsAnyOptionSelected() || !IsTaskIndex(section, iTask))
        return details;
    AnalysisTask& task = section.Task(iTask);
    if (!IsCaseIndex(task, iCase))
        return details;
    const Vec3<double>& input = task.m_cases[static_cast<std::size_t>(iCase)].m_input;
    const bool isLoad = task.m_action == Data::LOADACTION_LOAD;
    const bool zeroInput =
        std::sqrt(input.x * input.x + input.y * input.y + input.z * input.z) < kZeroInput;
    // A zero deformation ends here with default details; further down, the stiffness of a
    // deformation case divides by this input.
    if (zeroInput && !isLoad)
        return details;

    const bool hasConcrete = section.hasConcreteComponent(iTask);
    const bool crackWidths = m_data.concreteCode().IsCrackWidthCode() && hasConcrete;
    const bool cracked = m_data.ShouldCalculateCracked(section, iTask);
    const Data::Pellix9::SLSResult result = task.SLSResult(iCase, crackWidths, cracked, useCache);
    SlsResponse response;
    response.responses = result.responses;
    // A zero load is answered by the zero plane unless the section carries prestress, whose
    // plane under the prestress alone is the first check of such a section.
    if (zeroInput && std::none_of(result.responses.begin(), result.responses.end(),
                                  [](const Data::Pellix9::DetailedIntegrationResult& r)
                                  { return r.deformation.Vector().norm() >= kZeroInput; }))
        return details;

    // Set only after the zero-load return above, which therefore hands back a record wholly at its
    // defaults.
    if (isLoad)
        details.load = PellixLoad(input);
    else
        details.deformation = Deformation(input);

    if (result.outOfBounds)
    {
        // An overloaded case keeps its input, this status and, where crack widths apply, an
        // infinite width; stresses, response deformations and stiffness are not filled.
        details.crackedStatus = Data::Pellix9::OVERLOADED;
        if (crackWidths)
            details.maxCrackWidth = std::numeric_limits<double>::infinity();
        return details;
    }

    const StressStrainCalculator calculator(m_data);
    const Data::Pellix9::DetailedIntegrationResult& uncracked =
        response[Data::Pellix9::kSlsUncracked];
    // Whether the case's cracking utilisation exceeds 1, whatever output is asked for.
    bool formsCracks = false;
    if (isLoad)
    {
        // m_result must be set by this point, as it is dereferenced here and again in the
        // deformation branch. GetCrackResults below takes the deformations stored by this line, so
        // the order matters.
        details.responseDeformations = task.m_result->GetSlsDeformation(response);
        if (options.pointResults)
        {
            calculator.AddSlsPointResults(section, iTask, response, details);
            if (crackWidths)
                details.crackResults = GetCrackResults(section, task, details.responseDeformations);
        }
        const Data::CInterpolateStrain interpolation(details.load, response, m_data, section, iTask,
                                                     false);
        details.interpolatedStrain = interpolation.InterpolatedStrain();
        details.zeta = interpolation.Zeta();
        details.cracked = interpolation.IsCracked();
        formsCracks = details.cracked;
        if (options.stiffness)
            details.stiffness = details.load / details.interpolatedStrain;
    }
    else
    {
        details.loadUncracked = uncracked.load;
        details.responseDeformations[Data::Pellix9::kSlsUncracked] = uncracked.deformation;
        if (cracked)
        {
            details.loadCracked = response[Data::Pellix9::kSlsCracked].load;
            details.responseDeformations[Data::Pellix9::kSlsCracked] =
                response[Data::Pellix9::kSlsCracked].deformation;
        }
        if (options.pointResults)
        {
            calculator.AddSlsPointResults(section, iTask, response, details);
            if (crackWidths)
            {
                // The deformation is imposed, so the crack widths of each response are evaluated
                // on the same plane and the whole array is filled with it.
                SlsDeformation applied;
                applied.deformations.fill(details.deformation);
                details.crackResults = GetCrackResults(section, task, applied);
            }
        }
        // The left operand guards the call, so a task without concrete forms no cracks. The
        // comparison is strict: a utilisation of 1.0 stays uncracked, 1.02 cracks.
        formsCracks = hasConcrete && Tarnex::CrackingUtilisation(m_data, details.deformation,
                                                                 uncracked.componentDetails) > 1.0;
        if (hasConcrete && options.cracking)
            details.cracked = formsCracks;
        // The stiffness is a secant, load over applied deformation. It switches to the cracked
        // load only when the task has a cracked solution and this case forms cracks.
        PellixLoad stiffnessLoad = uncracked.load;
        if (task.m_result->m_slsCracked && formsCracks)
            stiffnessLoad = response[Data::Pellix9::kSlsCracked].load;
        details.stiffness = stiffnessLoad / details.deformation;
    }

    details.crackedStatus = details.cracked ? Data::Pellix9::CRACKED : Data::Pellix9::UNCRACKED;
    // A result width of 0.25 is thus reported as 0 when formsCracks is false.
    if (crackWidths)
        details.maxCrackWidth = formsCracks ? result.maxCrackWidth : 0.0;
    // The widths are those of the fully cracked plane; below the cracking strain no crack
    // forms, whatever width that plane would give.
    if (!formsCracks)
        for (auto& [component, cracks] : details.crackResults)
            for (Data::Pellix::CCrack& crack : cracks)
                crack.SetCrackWidth(0.0);
    calculator.ComputeSlsSummary(section, iTask, response, details);
    return details;
}

// Crack lists keyed by component. A task without a result, or whose result has no crack width
// analyser, gives an empty map, so callers need no test of their own.
std::map<int, std::vector<Data::Pellix::CCrack>>
PellixApp::GetCrackResults(const PellixSection& /*section*/, const AnalysisTask& task,
                           SlsDeformation deformation)
{
    if (!task.m_result || !task.m_result->m_crackWidthAnalyser)
        return {};
    return task.m_result->m_crackWidthAnalyser->CrackResults(deformation);
}

double PellixApp::BarPreStrain(const Data::CBar& bar, Data::LoadState loadState)
{
    return StressStrainCalculator(m_data).BarPreStrain(bar, loadState);
}

void PellixApp::addPointResults(const PellixSection& section, ULSDetails& details,
                                const Data::Pellix9::DetailedIntegrationResult& result,
                                const AnalysisTask& task)
{
    StressStrainCalculator(m_data).AddUlsPointResults(section, details, result, task);
}

void PellixApp::addPointResults(int iSec, int iTask, const SlsResponse& response,
                                SLSDetails& details)
{
    StressStrainCalculator(m_data).AddSlsPointResults(iSec, iTask, response, details);
}

} // namespace Kavro
