/*
 * Decides whether a section and its tasks can be solved, and tells the user in plain messages what
 * stands in the way. Problems are appended to a caller's list and the checks carry on past most of
 * them, so one run can report several; an empty list at the end means a pass. `TaskChecksPassed`
 * runs the task checks first and the section checks after them, while `taskEditChecksPassed` runs
 * the task checks alone on a changed copy of the section. `CheckTask` ends in `CheckPreload`,
 * which may come back to `CheckTask` for an earlier task whose results are still to be solved.
 * `ReferenceResults` travels down that path and settles how much is asked of the earlier task.
 * Indices count from 0 in the code and from 1 in messages.
 */
#include "logic/PellixApp.h"

#include "VmData/CSecComp.h"
#include "model/PellixLoad.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "solver/CAnalysis9.h"
#include "solver/Solver.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>

namespace Kavro
{

using Data::CSecComp;
using Data::Pellix9::AnalysisTask;
using Data::Pellix9::PellixSection;

namespace
{

// The types a component itself may be made of. A component of another type is reported by
// `allComponentsHaveMaterialType` alone; the grade, curve and law checks pass over it, so one
// missing type does not bring several messages with it.
bool IsCheckedMaterialType(int type)
{
    return type == MAT_CONCRETE || type == MAT_STEEL || type == MAT_FRP;
}

/// "Component 2" + singular or "Components 1 and 3" + plural.
std::string ComponentsMessage(const std::vector<int>& comps, const char* singular,
                              const char* plural)
{
    // An empty list would take the plural form and read "Components  have ...". The caller
    // validates the section index and starts with a fresh list, so a failed check has put at least
    // one number in it.
    if (comps.size() == 1)
        return "Component " + PellixApp::StringifyVectorInts(comps) + singular;
    return "Components " + PellixApp::StringifyVectorInts(comps) + plural;
}

// Takes the index from 0 and writes the number from 1: index 0 gives "Error from task 1: ".
std::string TaskPrefix(int iTask)
{
    return "Error from task " + std::to_string(iTask + 1) + ": ";
}

// A section without components gives false, as the loop never runs; `CheckTask` makes its own
// exception for that case. An index outside the task list throws `std::out_of_range` from `at`.
bool AnyComponentIncluded(const PellixSection& section, int iTask)
{
    const AnalysisTask& task = section.Tasks().at(static_cast<std::size_t>(iTask));
    for (int i = 0; i < section.m_section.NumComponent(); ++i)
        if (task.IncludesComponent(i))
            return true;
    return false;
}

// The tests are independent, so one pair of factors can bring several messages: with both set, a
// lower phi of 1.2 and a higher phi of 0.9 are reported for their order and again for exceeding 1.
void CheckPhiFactors(const AnalysisTask& task, const std::string& prefix,
                     std::vector<std::string>& errs)
{
    const Data::Pellix9::UserDefinedReductionFactors& factors =
        task.m_code_options.userDefinedFactors;
    // The tests against 0 and 1 read the values whether or not their `Set` flags are on.
    if (factors.strainLower < 0.0 || factors.strainHigher < 0.0)
        errs.push_back(prefix + "strain limit should not be negative");
    if (factors.phiLower < 0.0 || factors.phiHigher < 0.0)
        errs.push_back(prefix + "phi factors should not be negative");
    // An order can only be judged between two limits that were both given, hence the two flags.
    // Equal limits pass.
    if (factors.strainLowerSet && factors.strainHigherSet &&
        factors.strainLower > factors.strainHigher)
        errs.push_back(prefix + "compression controlled strain limit should not be greater than "
                                "tension controlled strain limit");
    if (factors.phiLowerSet && factors.phiHigherSet && factors.phiLower > factors.phiHigher)
        errs.push_back(
            prefix +
            "compression controlled phi should not be greater than tension controlled phi");
    if (factors.phiLower > 1.0 || factors.phiHigher > 1.0)
        errs.push_back(prefix + "phi factors should not be greater than 1");
}

/// The crack-width options the solver reads whether or not they were set. A cover beyond the
/// section's own size turns BS 5400-4 equation 24's denominator (1 + 2 (acr - cmin) / (h - x))
/// negative, so the width would come out zero or negative instead of refused.
void CheckCrackOptions(const PellixSection& section, const AnalysisTask& task,
                       const std::string& prefix, std::vector<std::string>& errs)
{
    const Data::Pellix9::TaskCodeOptions& options = task.m_code_options;
    if (options.Cnom() < 0.0)
        errs.push_back(prefix + "the nominal cover Cnom should not be negative");
    else if (section.m_section.NumComponent() > 0)
    {
        const auto [zRange, yRange] = section.m_section.EnclosingBox(0.0, Data::SECREF_SECTION);
        // The larger of the two extents is the bound: for a section of 300 by 500 a cover of 500
        // passes and 501 is refused. `fmax` drops a NaN when the other extent is a number.
        const double size = std::fmax(yRange.y - yRange.x, zRange.y - zRange.x);
        // Without a finite, positive size there is nothing to measure the cover against, so it is
        // let through here; a component without a proper outline is reported by the section
        // checks.
        if (std::isfinite(size) && size > 0.0 && options.Cnom() > size)
            errs.push_back(prefix + "the nominal cover Cnom should not be larger than the section");
    }
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // factors.
    if (!(options.CoverFactor() > 0.0))
        errs.push_back(prefix + "the cover factor should be greater than 0");
    if (options.MqMgRatio() < 0.0)
        errs.push_back(prefix + "the Mq/Mg moment ratio should not be negative");
}

/// Under BS 5400-4 a width comes from equation 24 or 26 only: with any other equation (or none)
/// every width of the task would be written as 0.
void CheckCrackEquation(const Data::Design::CConcCode& code, const PellixSection& section,
                        int iTask, const std::string& prefix, std::vector<std::string>& errs)
{
    using Data::Design::CrackEqn;
    const AnalysisTask& task = section.Tasks().at(static_cast<std::size_t>(iTask));
    // The equation matters only when crack widths will really be worked out the BS 5400 way: the
    // code has crack widths, the solver uses the BS 5400 ones for it, the task computes
    // serviceability and concrete takes part in the task. Otherwise the choice is left alone.
    if (!code.IsCrackWidthCode() || !Tarnex::Pellix9::CAnalysis9::UsesBs5400CrackWidths(code) ||
        !task.ComputesSLS() || !section.hasConcreteComponent(iTask))
        return;
    const CrackEqn equation = task.m_code_options.CrackEqn();
    if (equation == CrackEqn::BS5400_24 || equation == CrackEqn::BS5400_26)
        return;
    errs.push_back(prefix + "the crack equation (\"crackEqn\") is " + equation.CrackEqnName() +
                   "; under BS 5400 crack widths are worked out by " +
                   CrackEqn(CrackEqn::BS5400_24).CrackEqnName() + " or " +
                   CrackEqn(CrackEqn::BS5400_26).CrackEqnName() + " only");
}

} // namespace

bool PellixApp::isValidSectionIndex(int iSec) const
{
    return iSec >= 0 && iSec < m_data.NumSections();
}

bool PellixApp::isValidTaskIndex(int iSec, int iTask) const
{
    // The test for a negative index comes first, so the section is not looked up for one. The size
    // is cast to `int` to keep the comparison signed.
    return iTask >= 0 && iTask < static_cast<int>(m_data.getSection(iSec).Tasks().size());
}

// `comps` must come in empty: the answer is whether the list is empty at the end, so numbers left
// from an earlier check would turn a pass into a failure. False with nothing added means that the
// section index was invalid. The three checks that follow work the same way.
bool PellixApp::allComponentsHaveMaterialType(int iSec, std::vector<int>& comps) const
{
    if (!isValidSectionIndex(iSec))
        return false;
    const std::vector<CSecComp>& components = m_data.getSection(iSec).m_section.Components();
    for (std::size_t i = 0; i < components.size(); ++i)
        if (!IsCheckedMaterialType(components[i].MaterialType()))
            comps.push_back(static_cast<int>(i) + 1);
    return comps.empty();
}

bool PellixApp::allComponentsHaveMaterialGrade(int iSec, std::vector<int>& comps) const
{
    if (!isValidSectionIndex(iSec))
        return false;
    const std::vector<CSecComp>& components = m_data.getSection(iSec).m_section.Components();
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        const int type = components[i].MaterialType();
        // Besides avoiding a second message, this keeps the cast to `MatType` below to the three
        // known types.
        if (!IsCheckedMaterialType(type))
            continue;
        const int grade = components[i].MaterialGrade();
        // Valid indices run from 0 to the count less one: with 4 grades of the type, 3 passes
        // while 4 and -1 are reported.
        if (grade < 0 || grade >= m_data.NumGrade(static_cast<MatType>(type)))
            comps.push_back(static_cast<int>(i) + 1);
    }
    return comps.empty();
}

bool PellixApp::allComponentsHaveMaterialCurves(int iSec, std::vector<int>& comps) const
{
    if (!isValidSectionIndex(iSec))
        return false;
    const std::vector<CSecComp>& components = m_data.getSection(iSec).m_section.Components();
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        const int type = components[i].MaterialType();
        const int index = components[i].MaterialGrade();
        // Components that the type or grade check already reports are skipped. The skip also
        // guards the look-up below, which needs an index within the grades of that type.
        if (!IsCheckedMaterialType(type) || index < 0 ||
            index >= m_data.NumGrade(static_cast<MatType>(type)))
            continue;
        const Data::Design::CMat& grade = m_data.Grade(static_cast<MatType>(type), index);
        // Both limit states need a curve with at least one segment. A grade with only its ULS
        // curve filled fails, even for a task that computes strength alone, because this check
        // knows the section and not the task.
        if (grade.Curve(Data::LOADSTATE_SLS).Segments().empty() ||
            grade.Curve(Data::LOADSTATE_ULS).Segments().empty())
            comps.push_back(static_cast<int>(i) + 1);
    }
    return comps.empty();
}

bool PellixApp::allComponentsHavePolygons(int iSec, std::vector<int>& comps) const
{
    if (!isValidSectionIndex(iSec))
        return false;
    const std::vector<CSecComp>& components = m_data.getSection(iSec).m_section.Components();
    for (std::size_t i = 0; i < components.size(); ++i)
        if (!components[i].hasValidPolygons())
            comps.push_back(static_cast<int>(i) + 1);
    return comps.empty();
}

// Finds invalid inputs by generating their layers and asking each one afterwards whether its
// description holds. `iSec` is not tested here, so the caller must have validated it.
bool PellixApp::allComponentsHaveValidRebarDefinition(int iSec, std::string& err)
{
    // Built here: the analysis pass runs these checks while the page's replies may rebuild the
    // document's own helpers, and those may lag behind the grades.
    const Util::CRebarHelper rebarHelper = m_data.MakeRebarHelper();
    const Util::CBarHelper barHelper = m_data.MakeBarHelper();
    // Each invalid input with its own reason, so that the user can find and mend it.
    std::string reasons;
    const std::vector<CSecComp>& components = m_data.getSection(iSec).m_section.Components();
    for (std::size_t c = 0; c < components.size(); ++c)
    {
        if (!components[c].ConcreteExist())
            continue;
        // A copy, because `GenerateLayers` changes the input it is called on. The document's own
        // bar inputs stay as they are, as the checks only read the document.
        Data::Reinforcement reinforcement = components[c].Concrete().GetReinforcement();
        std::vector<Data::CBarInput>& inputs = reinforcement.BarInputs();
        for (std::size_t k = 0; k < inputs.size(); ++k)
        {
            // Has to come before `IsDescriptionValid`: the validity and the error message are read
            // from the input after its layers were generated with the current helpers.
            inputs[k].GenerateLayers(rebarHelper, barHelper, 0.0);
            if (inputs[k].IsDescriptionValid())
                continue;
            reasons += " Component " + std::to_string(c + 1) + ", bar input " +
                       std::to_string(k + 1) + ": " + inputs[k].ErrorMessage() + ".";
        }
    }
    // `err` is written only on failure, so a pass leaves the caller's text untouched. Each reason
    // starts with a space and so follows directly on the opening sentences.
    if (!reasons.empty())
        err = "Rebar definition is invalid. Please revise rebar grade and definition." + reasons;
    return reasons.empty();
}

std::string PellixApp::StringifyVectorInts(std::vector<int> numbers)
{
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i)
    {
        // The separator goes in front of a number, and the last number gets " and ". For 1, 2 and
        // 4 the second pass adds ", 2" and the third, where `i + 1` equals the size, adds " and
        // 4".
        if (i > 0)
            text += i + 1 == numbers.size() ? " and " : ", ";
        text += std::to_string(numbers[i]);
    }
    return text;
}

// Only an invalid section index ends the checks early, since everything after it looks the section
// up. The other problems are gathered in one go.
bool PellixApp::preSolutionChecksPassed(std::vector<std::string>& errs, int iSec)
{
    if (!isValidSectionIndex(iSec))
    {
        errs.push_back(std::to_string(iSec + 1) + " is not a valid section number.");
        return false;
    }

    struct ComponentCheck
    {
        // The checks in the table share this signature, which lets one loop call them. A new check
        // of the same kind needs only a row with its two endings; the rows' order is the order of
        // the messages.
        bool (PellixApp::*check)(int, std::vector<int>&) const;
        const char* singular;
        const char* plural;
    };
    static const ComponentCheck checks[] = {
        {&PellixApp::allComponentsHaveMaterialType, " has no material type.",
         " have no material types."},
        {&PellixApp::allComponentsHaveMaterialGrade, " does not have a valid material grade.",
         " do not have valid material grades."},
        {&PellixApp::allComponentsHaveMaterialCurves, " does not have valid material curves.",
         " do not have valid material curves."},
    };
    for (const ComponentCheck& each : checks)
    {
        // A new list for each check, as the checks append to it and answer by whether it is empty.
        std::vector<int> comps;
        if (!(this->*each.check)(iSec, comps))
            errs.push_back(ComponentsMessage(comps, each.singular, each.plural));
    }
    // Each with its reason: a component without a profile is mended otherwise than one whose
    // outline crosses itself.
    std::vector<int> invalid;
    // The numbers in the list count from 1, so the component is fetched back with `number - 1`.
    if (!allComponentsHavePolygons(iSec, invalid))
        for (const int number : invalid)
            errs.push_back("Component " + std::to_string(number) + " is invalid: " +
                           m_data.getSection(iSec)
                               .m_section.Component(number - 1)
                               .PolygonsProblem() +
                           ".");

    std::string rebar;
    if (!allComponentsHaveValidRebarDefinition(iSec, rebar))
        errs.push_back(rebar);
    // A grade held without a law, named with what to mend: the component's own, or its bars'.
    const std::vector<CSecComp>& components = m_data.getSection(iSec).m_section.Components();
    for (std::size_t c = 0; c < components.size(); ++c)
    {
        const std::string component = "Component " + std::to_string(c + 1);
        const int type = components[c].MaterialType();
        // An empty text from `GradeWithoutLaw` means there is nothing to report.
        if (IsCheckedMaterialType(type))
            if (const std::string lawless = m_data.GradeWithoutLaw(static_cast<MatType>(type),
                                                                   components[c].MaterialGrade());
                !lawless.empty())
                errs.push_back(component + ": " + lawless);
        if (!components[c].ConcreteExist())
            continue;
        std::set<int> named;
        // `insert(...).second` is true only the first time a grade is met, so bars of grades 2, 2
        // and 5 lead to two look-ups and at most two messages for the component.
        for (const Data::CBar& bar : components[c].Concrete().Bars())
            if (named.insert(bar.Grade()).second)
                if (const std::string lawless =
                        m_data.GradeWithoutLaw(MAT_REINFORCEMENT, bar.Grade());
                    !lawless.empty())
                    errs.push_back(component + ", its bars of " + lawless);
    }
    // A grade edited since the section was: its law may no longer reach the prestress.
    for (std::string& beyond : m_data.PrestressBeyondLaws(m_data.getSection(iSec)))
        errs.push_back(std::move(beyond));

    const std::string size = Tarnex::Pellix9::Solver::SectionSizeProblem(m_data.getSection(iSec));
    if (!size.empty())
        errs.push_back(size);
    // The list may already hold task errors when `TaskChecksPassed` calls this. The answer covers
    // those too, so a sound section still gives false for a task that failed its own checks.
    return errs.empty();
}

bool PellixApp::preSolutionChecksPassed(std::vector<std::string>& errs, int iSec, int iTask)
{
    // A reference task without results is judged by whether it could be solved first, so a chain
    // of unsolved tasks can pass.
    return TaskChecksPassed(errs, iSec, iTask, ReferenceResults::SolvedOrPending);
}

bool PellixApp::solveChecksPassed(std::vector<std::string>& errs, int iSec, int iTask)
{
    // Here a reference task without results is an error, as the solve about to start takes its
    // strains from them.
    return TaskChecksPassed(errs, iSec, iTask, ReferenceResults::Solved);
}

bool PellixApp::TaskChecksPassed(std::vector<std::string>& errs, int iSec, int iTask,
                                 ReferenceResults results)
{
    const std::string t = std::to_string(iTask + 1);
    if (!isValidTaskIndex(iSec, iTask))
    {
        // With `iTask` 2 and `iSec` 0 this reads "Error from task 3: 3 is not a valid task number
        // for Section 1." Returning here keeps the bad index from the checks below, which would
        // throw on it.
        errs.push_back(TaskPrefix(iTask) + t + " is not a valid task number for Section " +
                       std::to_string(iSec + 1) + ".");
        return false;
    }
    CheckTask(m_data.getSection(iSec), iTask, errs, results);
    // Kept apart from `CheckTask` in its inputs: it needs the document's concrete code as well as
    // the section.
    CheckCrackEquation(m_data.concreteCode(), m_data.getSection(iSec), iTask, TaskPrefix(iTask),
                       errs);
    return preSolutionChecksPassed(errs, iSec);
}

bool PellixApp::taskEditChecksPassed(std::vector<std::string>& errs, int iSec, int iTask,
                                     const AnalysisTask& task) const
{
    // The edit is tried on a copy of the whole section, since the preload check compares the task
    // with earlier ones. In a section of two tasks, index 2 appends the candidate as task 3, while
    // 0 or 1 replaces a task.
    PellixSection candidate = m_data.getSection(iSec);
    if (iTask == static_cast<int>(candidate.Tasks().size()))
        candidate.m_tasks.push_back(task);
    else
        candidate.UpdateTask(iTask, task);
    CheckTask(candidate, iTask, errs, ReferenceResults::NotAsked);
    return errs.empty();
}

// Takes the section itself instead of an index, so that it serves a section of the document as
// well as the edited copy of `taskEditChecksPassed`. It only appends to `errs`; the callers draw
// the verdict.
void PellixApp::CheckTask(const PellixSection& section, int iTask, std::vector<std::string>& errs,
                          ReferenceResults results) const
{
    const std::string prefix = TaskPrefix(iTask);
    const AnalysisTask& task = section.Tasks().at(static_cast<std::size_t>(iTask));
    // Components added to the section later are included: a task of a section without any
    // cannot have switched them all off.
    const bool editOfEmptySection =
        results == ReferenceResults::NotAsked && section.m_section.NumComponent() == 0;
    if (!AnyComponentIncluded(section, iTask) && !editOfEmptySection)
        errs.push_back(prefix + "There are no active components to solve");
    CheckPhiFactors(task, prefix, errs);
    CheckCrackOptions(section, task, prefix, errs);
    // Before the volume is built: a coefficient outside the range folds or blows up the creep
    // curve, and the volume would fail for a reason the user cannot trace back.
    const int components = section.m_section.NumComponent();
    for (const auto& [component, coefficient] : task.m_creep_coefficients)
    {
        // An index outside the section is reported first and its coefficient is then not judged:
        // index 3 in a section of 2 gives "component 4" and "it has 2 components." While a task of
        // an empty section is edited, the index is let through but the coefficient is still
        // tested.
        const std::string member =
            prefix + "the creep coefficient of component " + std::to_string(component + 1) + " ";
        // Passed over, it would leave the task solved without the creep the user gave it.
        if ((component < 0 || component >= components) && !editOfEmptySection)
            errs.push_back(member + "is given for a component the section does not have; it has " +
                           std::to_string(components) +
                           (components == 1 ? " component." : " components."));
        else if (const std::string problem = AnalysisTask::CreepCoefficientProblem(coefficient);
                 !problem.empty())
            errs.push_back(member + problem + ".");
    }
    CheckPreload(section, iTask, errs, results);
}

bool PellixApp::isAtleastOneComponentEnabled(int iSec, int iTask) const
{
    return AnyComponentIncluded(m_data.getSection(iSec), iTask);
}

void PellixApp::CheckCustomPhiFactors(int iSec, int iTask, std::vector<std::string>& errs) const
{
    CheckPhiFactors(m_data.getSection(iSec).Tasks().at(static_cast<std::size_t>(iTask)),
                    TaskPrefix(iTask), errs);
}

void PellixApp::CheckForComponentPreloadInputValidity(int iSec, int iTask,
                                                      std::vector<std::string>& errs)
{
    CheckPreload(m_data.getSection(iSec), iTask, errs, ReferenceResults::SolvedOrPending);
}

// Adds at most one message. The order of the tests is binding: each later step uses indices that
// the earlier ones have shown to be in range.
void PellixApp::CheckPreload(const PellixSection& section, int iTask,
                             std::vector<std::string>& errs, ReferenceResults results) const
{
    const AnalysisTask& task = section.Tasks().at(static_cast<std::size_t>(iTask));
    if (!task.m_has_preload)
        return;
    // `taskRef` and `caseRef` count from 1, unlike `iTask`. This is why they are used below as `d
    // - 1` and `c - 1`, and why zero is refused.
    const int d = task.m_preload.taskRef;
    const int c = task.m_preload.caseRef;
    const std::string t = std::to_string(iTask + 1);
    const std::string ds = std::to_string(d);
    const std::string cs = std::to_string(c);
    const std::string prefix = TaskPrefix(iTask);

    if (d <= 0)
    {
        errs.push_back(prefix + "Task " + ds + " is not a valid task for component preload");
        return;
    }
    // Since `d` counts from 1, this refuses the task itself as well as later ones: for `iTask` 2,
    // the third task, `d` may be 1 or 2, and 3 is refused. The recursion through
    // `PreloadCaseSolvedOrPending` relies on it to end.
    if (d > iTask)
    {
        errs.push_back(prefix + "Task " + ds +
                       " is not a valid task. Only the tasks priors to the current task are valid "
                       "for component preload");
        return;
    }
    const AnalysisTask& reference = section.Tasks()[static_cast<std::size_t>(d - 1)];
    // The first failing test ends the chain. The case number is proved between 1 and the case
    // count before the case is asked for its results. With `NotAsked` the case counts as `Valid`,
    // so an edit goes straight on to the creep and overlap tests, which need no results.
    if (!section.IsCommonActiveComponentFound(iTask, d - 1))
        errs.push_back(prefix + "Task " + t +
                       " is not a valid because it doesn't share active components with the "
                       "reference task " +
                       ds + " for component preload");
    else if (c <= 0)
        errs.push_back(prefix + "Case " + cs + " is not a valid case number for component preload");
    else if (static_cast<int>(reference.m_cases.size()) < c)
        errs.push_back(prefix + "Case " + cs +
                       " is not available from the given task for component preload");
    else if (const PreloadCase given = results == ReferenceResults::SolvedOrPending
                                           ? PreloadCaseSolvedOrPending(section, d - 1, c - 1)
                                       : results == ReferenceResults::Solved
                                           ? PreloadCaseOf(section, d - 1, c - 1)
                                           : PreloadCase::Valid;
             given != PreloadCase::Valid)
        errs.push_back(prefix + "Case " + cs + " of task " + ds +
                       " is not valid for component preload, as " +
                       (given == PreloadCase::FailsUls ? "it fails at ULS"
                        : given == PreloadCase::NoUlsPlane
                            ? "no strain plane carries its load at ULS under the strength laws "
                              "of its grades: the load lies within the capacity, but a law with "
                              "a step (the rectangular stress block carries nothing below its "
                              "start strain) leaves loads that no plane carries, and the "
                              "preload takes its strains from that plane. Give the concrete a "
                              "ULS law without a step (RECT_PARABOLA) or preload from another "
                              "case"
                        : given == PreloadCase::FailsSls ? "it fails at SLS"
                                                         : "it doesn't have result"));
    else if (!section.DoesPreloadedTaskHasSameCreep(iTask, d - 1))
        errs.push_back(prefix +
                       "Different load term or creep coefficients are not allowed between the "
                       "current (Task " +
                       t + ") and the referenced task (Task " + ds + ")");
    else if (m_data.IsComponentOverlappedInStages(section, d - 1, iTask))
        errs.push_back(prefix + "Additional enabled component(s) from the task " + t +
                       " overlaps with enabled components of the reference task " + ds);
}

PellixApp::PreloadCase PellixApp::PreloadCaseSolvedOrPending(const PellixSection& section,
                                                             int iTask, int iCase) const
{
    const AnalysisTask& reference = section.Tasks().at(static_cast<std::size_t>(iTask));
    // Once there are results they decide, and the reference's own input checks are not repeated.
    if (reference.m_result)
        return PreloadCaseOf(section, iTask, iCase);
    // Not yet solved: it will be solved before the task that takes its preload, and can answer
    // only when it computes serviceability (the preload takes the case's serviceability
    // strains) and passes its own task checks. One that fails them is skipped and never solved,
    // so the task preloaded from it has nothing to take its prestrains from. Its section checks
    // are this task's own. References point to earlier tasks only, so this ends.
    if (!reference.ComputesSLS())
        return PreloadCase::NoResult;
    // The reference's messages go to a list of their own and are dropped; the user sees only that
    // the case has no result. If task 4 takes its preload from task 3 and that from task 1, the
    // calls go through indices 3, 2 and 0, each lower than the last.
    std::vector<std::string> referenceErrors;
    CheckTask(section, iTask, referenceErrors, ReferenceResults::SolvedOrPending);
    return referenceErrors.empty() ? PreloadCase::Valid : PreloadCase::NoResult;
}

bool PellixApp::IsPreloadCaseResultsValid(const PellixSection& section, int iTask, int iCase)
{
    return PreloadCaseOf(section, iTask, iCase) == PreloadCase::Valid;
}

PellixApp::PreloadCase PellixApp::PreloadCaseOf(const PellixSection& section, int iTask, int iCase)
{
    const AnalysisTask& task = section.Tasks().at(static_cast<std::size_t>(iTask));
    // Read before the result is tested, so a case index out of range throws even for a task that
    // is not solved.
    const Vec3<double>& input = task.m_cases.at(static_cast<std::size_t>(iCase)).m_input;
    // The local pointer shares ownership and holds the result, and with it the meshes, until the
    // answer is found.
    const std::shared_ptr<Data::Pellix9::AnalysisResult> result = task.m_result;
    if (!result)
        return PreloadCase::NoResult;

    const bool isLoad = task.m_action == Data::LOADACTION_LOAD;
    // The case's three numbers are a load or a deformation depending on the task's action, and the
    // mesh has to be asked with the matching type.
    const auto fails = [&](const Data::Pellix9::ResultMesh& mesh)
    {
        return isLoad ? mesh.GetResponseTo(Data::Pellix9::PellixLoad(input)).IsFail()
                      : mesh.GetResponseTo(Data::Pellix9::Deformation(input)).IsFail();
    };
    // A reference task that computes no serviceability has no uncracked mesh to ask; its cases
    // cannot give a serviceability preload.
    if (!result->m_uls || !result->m_slsUncracked)
        return PreloadCase::NoResult;
    if (isLoad)
    {
        // The strength answer as the case's results give it: a load within the capacity that
        // no plane carries does not fail there, but it has no strains to preload with.
        const Data::Pellix9::DetailedIntegrationResult uls =
            result->m_uls->GetStrengthResponseTo(Data::Pellix9::PellixLoad(input));
        // Tested ahead of `IsFail` to give this case its own reason: unconverged at a utilisation
        // of 0.8 is `NoUlsPlane`, while unconverged at 1.3 lies beyond the capacity and goes on to
        // the failure tests.
        if (!uls.converged && uls.utilisation <= 1.0)
            return PreloadCase::NoUlsPlane;
        if (uls.IsFail())
            return PreloadCase::FailsUls;
    }
    // For a deformation this is the only strength test; a load has to pass it in addition to the
    // strength response above.
    if (fails(*result->m_uls))
        return PreloadCase::FailsUls;
    if (fails(*result->m_slsUncracked))
        return PreloadCase::FailsSls;
    // The cracked mesh is asked only about loads on a task with concrete, and only if it exists.
    // Its absence is no failure, whereas a missing uncracked mesh has already ended in `NoResult`.
    if (isLoad && section.hasConcreteComponent(iTask) && result->m_slsCracked &&
        fails(*result->m_slsCracked))
        return PreloadCase::FailsSls;
    return PreloadCase::Valid;
}

} // namespace Kavro
