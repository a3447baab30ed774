/*
 * Checks how a task starts from the strains an earlier task left in the same component, and how
 * single loads or planes are checked for serviceability. The preload tests build a PreloadProject,
 * add cases, link tasks by reference, solve the earlier tasks in order and then ask for the solver
 * settings of the later one. That request fills the prestrain records stored in the task, which
 * the tests read back and compare with hand values or with the earlier meshes. The serviceability
 * tests need a solved task too, but pass their load or plane directly instead of taking it from a
 * case.
 */
#include "SolverTestSupport.h"

#include "solver/Solver.h"

#include "VmData/CSection.h"
#include "VmUtil/Unit.h"
#include "model/AnalysisTask.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::AnalysisCase;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::ComponentPrestrains;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Data::Pellix9::ServiceabilityIntegrationResult;
using namespace Kavro::Tarnex::Pellix9;

namespace
{

using Kavro::SolverTests::Bar;

// Deriving from Solver and redeclaring the names makes them callable from the tests as static
// functions, so no probe object is ever made.
struct PreloadProbe : Solver
{
    using Solver::AdjustedComponentPrestrains;
    using Solver::AdjustedPrestrain;
    using Solver::GetSolverSettings;
};

/// The EC2 beam (300 x 500, 3 bars of 20 mm at the bottom, 2 of 12 mm at the top) with
/// `tasks` "ULS + SLS" short-term tasks, each with one case of the given input.
struct PreloadProject
{
    CPellixData data{L"EC2_GB_04", CUnit()};
    PellixSection section;

    explicit PreloadProject(int tasks, LoadAction action = LOADACTION_DEFORMATION)
    {
        data.setSurfaceRefinementPoints(200);
        const int concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
        const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
        CSecComp beam(MAT_CONCRETE, 0);
        if (!beam.SetFromDesc(std::string("STD R 500 300")))
            throw std::runtime_error("beam outline");
        beam.SetMaterialGrade(concrete);
        // Positions and diameters are in metres. The 500 mm depth puts the faces at z = -0.25 and
        // 0.25, so bars at z = -0.2 and 0.2 have their centres 50 mm inside them.
        beam.SetBars({Bar(-0.1, -0.2, 0.02, rebar), Bar(0.0, -0.2, 0.02, rebar),
                      Bar(0.1, -0.2, 0.02, rebar), Bar(-0.1, 0.2, 0.012, rebar),
                      Bar(0.1, 0.2, 0.012, rebar)});
        CSection geometry(L"beam");
        geometry.AddComponent(beam);
        section = PellixSection(geometry);
        // The tasks start without cases and without preload. Tests add both through AddCase and
        // Preload before anything is solved.
        for (int i = 0; i < tasks; ++i)
        {
            AnalysisTask& task = section.AddTask();
            task.m_state = LOADSTATE_ULS_SLS;
            task.m_load_term = LOADTERM_SHORT;
            task.m_action = action;
        }
    }

    void AddCase(int iTask, const Vec3<double>& input)
    {
        section.Task(iTask).m_cases.emplace_back(input);
    }

    // iTask counts from zero, while taskRef and caseRef count from one. Preload(1, 1, 1) therefore
    // makes the second task start from the first case of the first task.
    void Preload(int iTask, int taskRef, int caseRef)
    {
        AnalysisTask& task = section.Task(iTask);
        task.m_has_preload = true;
        task.m_preload.taskRef = taskRef;
        task.m_preload.caseRef = caseRef;
    }

    // The record of component 0, the beam. It exists only after the settings of the task have been
    // requested, directly or by solving it; before that, at(0) throws.
    ComponentPrestrains Entry(int iTask) const
    {
        return section.Tasks()[static_cast<std::size_t>(iTask)].m_preload.componentPrestrains.at(0);
    }

    ComponentPrestrains Adjusted(int iTask) const
    {
        return section.Tasks()[static_cast<std::size_t>(iTask)]
            .m_preload.adjustedComponentPrestrains.at(0);
    }
};

// The vector holds ex, kyy and kzz in that order. The strains compared are around 1e-4 to 1e-3, so
// an absolute tolerance of 1e-15 leaves room for rounding only.
void ExpectPlane(const Deformation& actual, const Vec3<double>& expected)
{
    EXPECT_NEAR(actual.ex, expected.x, 1e-15);
    EXPECT_NEAR(actual.kyy, expected.y, 1e-15);
    EXPECT_NEAR(actual.kzz, expected.z, 1e-15);
}

// Returns the text of the logic_error raised for the task, or an empty string when nothing is
// thrown. Other kinds of exception pass through and fail the calling test.
std::string LogicErrorOf(PreloadProject& project, int iTask)
{
    try
    {
        PreloadProbe::GetSolverSettings(project.data, project.section, iTask, Strength,
                                        LOADTERM_TASK, LOADSTATE_ULS);
    }
    catch (const std::logic_error& error)
    {
        return error.what();
    }
    return "";
}

} // namespace

TEST(ComponentPreload, InvalidReferencesAreNamed)
{
    // With three tasks, reference 3 names a task that does exist, so its refusal comes from its
    // position after task 2 and not from a missing entry.
    PreloadProject project(3);
    project.AddCase(0, {0.0001, 0.0, 0.0});
    project.AddCase(1, {0.0001, 0.0, 0.0});

    // The task itself, and a later task.
    for (const int taskRef : {2, 3})
    {
        SCOPED_TRACE(taskRef);
        project.Preload(1, taskRef, 1);
        EXPECT_EQ(LogicErrorOf(project, 1),
                  "Task id: " + std::to_string(taskRef) +
                      " is not a valid task number. Only the tasks priors to the current task "
                      "are valid for component preload");
    }
    // A case beyond the earlier task's list.
    project.Preload(1, 1, 2);
    // The first task holds a single case, so case 2 is the first number past its list. The message
    // repeats the one-based number that was entered.
    EXPECT_EQ(LogicErrorOf(project, 1),
              "Case id: 2 is not available from the given task for component preload");
}

TEST(ComponentPreload, UnsolvedEarlierTaskIsNamed)
{
    PreloadProject project(2);
    project.AddCase(0, {0.0001, 0.0, 0.0});
    // The reference itself is valid here. What is lacking is the result of task 1, which is why a
    // runtime_error is expected and not the logic_error of a bad reference.
    project.Preload(1, 1, 1);
    try
    {
        PreloadProbe::GetSolverSettings(project.data, project.section, 1, Strength, LOADTERM_TASK,
                                        LOADSTATE_ULS);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        // The blank after the number is part of the search, so that a message about task 10 or 12
        // would not match.
        EXPECT_NE(std::string(error.what()).find("Task id: 1 "), std::string::npos) << error.what();
    }
    // Solving the preloaded task records the same error; nothing is read from missing results.
    EXPECT_THROW(Solver::SolveTask(project.data, project.section, 1), std::runtime_error);
}

TEST(ComponentPreload, DeformationInputChainAccumulates)
{
    PreloadProject project(3);
    const Vec3<double> first{-0.0002, 0.001, 0.0};
    const Vec3<double> second{0.0001, -0.0005, 0.0002};
    project.AddCase(0, first);
    project.AddCase(1, second);
    project.AddCase(2, {0.0, 0.0, 0.0});
    project.Preload(1, 1, 1);
    project.Preload(2, 2, 1);

    // The order matters: task 1 reads the result of task 0, and task 2 below reads that of task 1.
    // The last task is never solved, because requesting its settings is enough to fill its
    // records.
    Solver::SolveTask(project.data, project.section, 0);
    Solver::SolveTask(project.data, project.section, 1);
    // An earlier task with deformation input: ULS = SLS = its case.
    ExpectPlane(project.Entry(1).ulsPrestrain, first);
    ExpectPlane(project.Entry(1).slsPrestrain, first);
    // Both tasks use the same component with the same origin, so adjusting the plane from one to
    // the other must leave it unchanged.
    ExpectPlane(project.Adjusted(1).slsPrestrain, first);

    // The settings of the preloaded task carry the adjusted prestrain.
    const SolverSettings settings = PreloadProbe::GetSolverSettings(
        project.data, project.section, 1, Strength, LOADTERM_TASK, LOADSTATE_ULS);
    ExpectPlane(settings.components.at(0).PreStrain(), first);
    const SolverSettings sls = PreloadProbe::GetSolverSettings(
        project.data, project.section, 1, ServiceabilityUncracked, LOADTERM_TASK, LOADSTATE_SLS);
    ExpectPlane(sls.components.at(0).PreStrain(), first);

    // The third task takes the second's case on top of the second's own preload.
    PreloadProbe::GetSolverSettings(project.data, project.section, 2, Strength, LOADTERM_TASK,
                                    LOADSTATE_ULS);
    // Component by component the sum is (-0.0002 + 0.0001, 0.001 - 0.0005, 0 + 0.0002) = (-0.0001,
    // 0.0005, 0.0002). A chain that dropped the second task's own preload would give only
    // `second`.
    ExpectPlane(project.Entry(2).ulsPrestrain, first + second);
    ExpectPlane(project.Entry(2).slsPrestrain, first + second);
}

TEST(ComponentPreload, LoadInputTakesTheResponses)
{
    PreloadProject project(2, LOADACTION_LOAD);
    // Axial force is tension-positive, so this is 100 kN of compression with a moment of -40 kNm
    // about y.
    const Vec3<double> load{-100e3, -40e3, 0.0};
    project.AddCase(0, load);
    project.Preload(1, 1, 1);
    Solver::SolveTask(project.data, project.section, 0);
    PreloadProbe::GetSolverSettings(project.data, project.section, 1, Strength, LOADTERM_TASK,
                                    LOADSTATE_ULS);
    const auto& earlier = *project.section.Task(0).m_result;
    const ComponentPrestrains entry = project.Entry(1);
    // EC2 grades use the interpolated model in both tasks: the pair of planes is kept.
    ASSERT_TRUE(entry.isInterpolatedType);
    // The whole response is kept, not just its plane, because the load it returns is the input for
    // the cracked plane below.
    const auto uncracked = earlier.m_slsUncracked->GetResponseTo(PellixLoad(load));
    ExpectPlane(entry.interpolatedPrestrain.uncracked, uncracked.deformation.Vector());
    ExpectPlane(entry.ulsPrestrain,
                earlier.m_uls->GetResponseTo(PellixLoad(load)).deformation.Vector());
    ASSERT_NE(earlier.m_slsCracked, nullptr);
    // The cracked mesh is asked for the load that the uncracked response returned, not for the
    // entered one. With the tight tolerance of ExpectPlane, even a small difference between those
    // two loads could show.
    ExpectPlane(entry.interpolatedPrestrain.cracked,
                earlier.m_slsCracked->GetResponseTo(uncracked.load).deformation.Vector());
}

TEST(ComponentPreload, MovingBetweenUserOrigins)
{
    CSecComp from(MAT_CONCRETE, 0);
    CSecComp to(MAT_CONCRETE, 0);
    from.SetFromDesc(std::string("STD R 500 300"));
    to.SetFromDesc(std::string("STD R 500 300"));
    from.SetUserOrigin({0.1, -0.2});
    to.SetUserOrigin({-0.3, 0.05});
    // A pure axial prestrain is the same everywhere.
    ExpectPlane(PreloadProbe::AdjustedPrestrain(from, to, Deformation(0.0003, 0.0, 0.0)),
                {0.0003, 0.0, 0.0});
    // With curvature the axial strain is that at o_to - o_from = (-0.4, 0.25):
    // ex - kzz y + kyy z.
    const Deformation d(0.0003, 0.002, -0.001);
    // The terms are 0.0003 - 0.0004 + 0.0005 = 0.0004. The curvatures do not depend on the origin
    // and stay as they are.
    const double expected = 0.0003 - (-0.001) * (-0.4) + 0.002 * 0.25;
    ExpectPlane(PreloadProbe::AdjustedPrestrain(from, to, d), {expected, 0.002, -0.001});

    ComponentPrestrains record;
    record.isInterpolatedType = true;
    // The four planes get the same input, so a single expected plane serves for them all. One that
    // was copied without being moved would still have ex = 0.0003 instead of 0.0004.
    record.ulsPrestrain = d;
    record.slsPrestrain = d;
    record.interpolatedPrestrain.uncracked = d;
    record.interpolatedPrestrain.cracked = d;
    const ComponentPrestrains moved = PreloadProbe::AdjustedComponentPrestrains(from, to, record);
    for (const Deformation& plane :
         {moved.ulsPrestrain, moved.slsPrestrain, moved.interpolatedPrestrain.uncracked,
          moved.interpolatedPrestrain.cracked})
        ExpectPlane(plane, {expected, 0.002, -0.001});
}

TEST(CheckServiceability, FailingLoadHasInfinitePlaneAndNoStiffness)
{
    PreloadProject project(1, LOADACTION_LOAD);
    Solver::SolveTask(project.data, project.section, 0);
    // On a 0.3 m by 0.5 m section, 1e9 N of compression means about 6.7 GPa on average, hundreds
    // of times what C30/37 can carry. The call reports this through its result and does not throw.
    const ServiceabilityIntegrationResult check = Solver::CheckServiceability(
        project.data, project.section, 0, PellixLoad(Vec3<double>{-1e9, 0.0, 0.0}));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(check.deformation.ex, inf);
    EXPECT_EQ(check.deformation.kyy, inf);
    EXPECT_EQ(check.deformation.kzz, inf);
    EXPECT_EQ(check.stiffness.EA, 0.0);
    EXPECT_EQ(check.stiffness.EIyy, 0.0);
    EXPECT_EQ(check.stiffness.EIzz, 0.0);
    EXPECT_TRUE(check.crackResults.empty());
}

TEST(CheckServiceability, AnswersASolvedTaskAndRefusesAnUnsolvedOne)
{
    PreloadProject project(1, LOADACTION_LOAD);
    // The same load is answered further down once the task is solved, so the refusal depends only
    // on the missing result.
    EXPECT_THROW(Solver::CheckServiceability(project.data, project.section, 0,
                                             PellixLoad(Vec3<double>{0.0, -30e3, 0.0})),
                 std::runtime_error);
    Solver::SolveTask(project.data, project.section, 0);
    const PellixLoad load(Vec3<double>{0.0, -30e3, 0.0});
    const ServiceabilityIntegrationResult check =
        Solver::CheckServiceability(project.data, project.section, 0, load);
    // An infinite curvature comes with zero stiffness, and the comparison below would then pass as
    // 0 against 0. Finiteness is therefore settled first.
    ASSERT_TRUE(std::isfinite(check.deformation.kyy));
    // The secant stiffness is the load over the governing plane.
    EXPECT_NEAR(check.stiffness.EIyy, load.myy / check.deformation.kyy,
                1e-9 * std::fabs(check.stiffness.EIyy));
    EXPECT_GT(check.crackingUtilisation, 0.0);
    EXPECT_FALSE(check.crackResults.empty());

    // The deformation form gives the load back.
    const ServiceabilityIntegrationResult back =
        Solver::CheckServiceability(project.data, project.section, 0, check.deformation);
    EXPECT_TRUE(std::isfinite(back.load.myy));
}
