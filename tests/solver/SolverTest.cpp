/*
 * Checks the solving of whole tasks: the strength mesh against a closed-form beam calculation,
 * which meshes each kind of task produces, and what is left behind when something fails. Most
 * tests build a CodeProject, adjust its materials or section, call SolveTask and then look at the
 * result stored in the task. Some errors are found before the stored result is touched and leave
 * it as it was, while errors inside the separate parts are raised after a new result is in place,
 * holding whatever the other parts completed. The last test reads one solved result from several
 * threads, which requires that nothing solves the task again meanwhile.
 */
#include "SolverTestSupport.h"
#include "ThreadSanitizer.h"

#include "solver/Solver.h"

#include "VmData/CMatModel.h"
#include "VmData/CSection.h"
#include "VmUtil/Unit.h"
#include "model/AnalysisTask.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "solver/CAnalysis9.h"
#include "solver/detail/FirstError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::AnalysisResult;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::DetailedIntegrationResult;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Data::Pellix9::ResultMesh;
using Kavro::Data::Pellix9::SlsDeformation;
using Kavro::Tarnex::detail::FirstError;
using namespace Kavro::Tarnex::Pellix9;

namespace
{

using Kavro::SolverTests::Bar;
using Kavro::SolverTests::kB;
using Kavro::SolverTests::kCover;
using Kavro::SolverTests::kEc2Strain;
using Kavro::SolverTests::kEcu2;
using Kavro::SolverTests::kEs;
using Kavro::SolverTests::kEyd;
using Kavro::SolverTests::kFcd;
using Kavro::SolverTests::kFyd;
using Kavro::SolverTests::kH;

// The beam of the solver tests: 300 wide by 500 deep, centred on the reference point, three
// 20 mm bars at the bottom and two 12 mm bars at the top, their centres 50 mm from the faces.
constexpr double kBottomBar = 0.020;
constexpr double kTopBar = 0.012;

/// A project of `codeName` holding the beam, with one task of the given state and term.
struct CodeProject
{
    CPellixData data;
    PellixSection section;

    CodeProject(const wchar_t* codeName, const wchar_t* concrete, const wchar_t* rebar,
                LoadState state, LoadTerm term)
        : data(codeName, CUnit())
    {
        data.setSurfaceRefinementPoints(200);
        const int concreteGrade = data.FindMaterial(concrete, MAT_CONCRETE).second;
        const int rebarGrade = data.FindMaterial(rebar, MAT_REINFORCEMENT).second;
        CSecComp beam(MAT_CONCRETE, 0);
        if (!beam.SetFromDesc(std::string("STD R 500 300")))
            throw std::runtime_error("beam outline");
        beam.SetMaterialGrade(concreteGrade);
        // With the dimensions given above, this is 0.5 / 2 - 0.05 = 0.2 m, the distance of both
        // bar layers from the centroid.
        const double z = kH / 2 - kCover;
        beam.SetBars({Bar(-0.1, -z, kBottomBar, rebarGrade), Bar(0.0, -z, kBottomBar, rebarGrade),
                      Bar(0.1, -z, kBottomBar, rebarGrade), Bar(-0.1, z, kTopBar, rebarGrade),
                      Bar(0.1, z, kTopBar, rebarGrade)});
        CSection geometry(L"beam");
        geometry.AddComponent(beam);
        section = PellixSection(geometry);
        AnalysisTask& task = section.AddTask();
        task.m_state = state;
        task.m_load_term = term;
        // The key is the index of the only component. The value is set for short-term projects as
        // well, whose concrete curves are built without creep.
        task.m_creep_coefficients[0] = 2.0;
    }

    /// Gives the beam's concrete grade this serviceability tension model.
    void SetTensionModel(MatModel model)
    {
        const int grade = section.m_section.Component(0).MaterialGrade();
        // This is a working copy: the change takes effect only once SetGrade writes it back under
        // the same index. It must happen before the task is solved, because finished meshes do not
        // follow later changes to a grade.
        Design::CMatConc concrete = data.ConcreteMaterial(grade);
        concrete.SetModel(LOADSTATE_SLS, LOADSIGN_TENSION, model);
        data.SetGrade(concrete, grade);
    }

    // Valid only after SolveTask has stored a result, which it also does when one of its parts
    // fails. Solving again replaces the object, so a reference should not be kept across a second
    // solve.
    AnalysisResult& Result() { return *section.Task(0).m_result; }
};

// ---- Closed-form strength of the EC2 beam (EN 1992-1-1 3.1.7, 3.2.7) ----------------------
//
// C30/37 with the UK annex: parabola-rectangle, fcd = 0.85 fck / 1.5, n = 2, εc2 = 0.002,
// εcu2 = 0.0035. B500B: fyd = 500 / 1.15, Es = 200 GPa, εud = 0.9 εuk = 0.045, with the
// inclined branch up to k fyk / γs at εuk = 0.05 when the grade's law has it.

double BeamConcreteStress(double e)
{
    if (e <= 0.0)
        return 0.0;
    if (e >= kEc2Strain)
        return kFcd;
    // The relative distance from the start of the plateau. At half of the plateau strain r is 0.5,
    // so the stress is 1 - 0.25 = 0.75 of fcd, or 12.75 MPa for fcd = 17 MPa.
    const double r = 1.0 - e / kEc2Strain;
    return kFcd * (1.0 - r * r);
}

// Computes the failure load of the beam for a chosen neutral axis depth, independently of the
// solver. Load integrates the concrete block in closed form and adds the bars one layer at a time,
// taking their stress from BarStress and deducting the concrete they displace. Strains and
// stresses are compression-positive inside, and only the returned pair is turned to the solver's
// signs.
struct BeamStrength
{
    bool inclined = false;

    double BarStress(double e) const
    {
        // Steel behaves the same in tension and compression, so the law is evaluated on the
        // magnitude and the sign is put back at the end.
        const double magnitude = std::fabs(e);
        double stress = kEs * magnitude;
        if (magnitude > kEyd)
        {
            stress = kFyd;
            if (inclined)
            {
                // The slope of the inclined branch: (469.6 - 434.8) MPa over (0.05 - 0.00217)
                // gives about 727 MPa per unit strain. A bar at a strain of 0.01 thus gains about
                // 5.7 MPa and reaches roughly 440.5 MPa.
                const double hardening = (1.08 * 500e6 / 1.15 - kFyd) / (0.05 - kEyd);
                stress += hardening * (magnitude - kEyd);
            }
        }
        return std::copysign(stress, e);
    }

    /// (fx, myy) at failure with the top fibre at εcu2 and the neutral axis `x` below it
    /// (0 < x <= h): tension-positive loads about the centroid.
    std::pair<double, double> Load(double x) const
    {
        // Parabola-rectangle block: force b x fcd (1 - r/3) with its resultant
        // x (1/2 - r/3 + r²/12) / (1 - r/3) below the top, r = εc2 / εcu2.
        const double r = kEc2Strain / kEcu2;
        const double block = kB * x * kFcd * (1.0 - r / 3.0);
        const double depth = x * (0.5 - r / 3.0 + r * r / 12.0) / (1.0 - r / 3.0);
        double force = block;                     // compression-positive ∫σ dA
        double moment = block * (kH / 2 - depth); // ∫σ z dA
        const auto addBars = [&](double z, double diameter, int count)
        {
            // Strain varies linearly from εcu2 at the top fibre to zero at depth x. For the bottom
            // bars at depth 0.45 m and x = 0.1 m it is 0.0035 * (0.1 - 0.45) / 0.1 = -0.01225, a
            // tension well past yield. The steel strain limit is not applied here, but the depths
            // used for comparison stay far below it.
            const double strain = kEcu2 * (x - (kH / 2 - z)) / x; // compression-positive
            const double area = count * std::numbers::pi * diameter * diameter / 4.0;
            // A bar in the block displaces the concrete it replaces.
            const double stress = BarStress(strain) - BeamConcreteStress(strain);
            force += area * stress;
            moment += area * stress * z;
        };
        addBars(-(kH / 2 - kCover), kBottomBar, 3);
        addBars(kH / 2 - kCover, kTopBar, 2);
        // The sums above are compression-positive, while the solver's loads are tension-positive,
        // so both values change sign.
        return {-force, -moment};
    }
};

/// The closed-form pure-bending neutral axis: bisection on x for a zero axial force.
double PureBendingAxis(const BeamStrength& strength)
{
    // The search must start above zero, since Load divides by x. At 0.01 m the steel tension
    // prevails and fx is positive; at full depth the section is in compression and fx is negative,
    // so the root lies between.
    double lo = 0.01;
    double hi = kH;
    // Each pass halves the interval, so 200 passes go far beyond the resolution of a double and no
    // separate stopping test is needed.
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        // fx is tension-positive: it falls as the block grows.
        if (strength.Load(mid).first > 0.0)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

CodeProject EC2Beam()
{
    return CodeProject(L"EC2_GB_04", L"C30/37", L"B500B", LOADSTATE_ULS, LOADTERM_SHORT);
}

// The fields are filled by position, both in Members and in the table of expected values, so
// changing their order here means changing it in both places.
struct Presence
{
    bool uls, uncracked, cracked, shortUncracked, shortCracked, analyser;
};

Presence Members(const AnalysisResult& result)
{
    return {result.m_uls != nullptr,
            result.m_slsUncracked != nullptr,
            result.m_slsCracked != nullptr,
            result.m_slsShortTermUncracked != nullptr,
            result.m_slsShortTermCracked != nullptr,
            result.m_crackWidthAnalyser != nullptr};
}

// Comparing field by field makes a failure name the member that is wrong, which a single
// comparison of the whole would not.
void ExpectPresence(const Presence& actual, const Presence& expected)
{
    EXPECT_EQ(actual.uls, expected.uls);
    EXPECT_EQ(actual.uncracked, expected.uncracked);
    EXPECT_EQ(actual.cracked, expected.cracked);
    EXPECT_EQ(actual.shortUncracked, expected.shortUncracked);
    EXPECT_EQ(actual.shortCracked, expected.shortCracked);
    EXPECT_EQ(actual.analyser, expected.analyser);
}

/// A grade whose ultimate law carries no stress at all, so no strength volume can be made.
void BreakUltimateLaws(CodeProject& project)
{
    // Concrete and steel must both lose their ultimate law, since either of them could still give
    // the section some strength. The serviceability curves are not touched, so those parts can
    // still be solved.
    const int concrete = project.section.m_section.Component(0).MaterialGrade();
    Design::CMatConc grade = project.data.ConcreteMaterial(concrete);
    grade.SetCurve(LOADSTATE_ULS, Design::CMatCurveParam(L"none"));
    project.data.SetGrade(grade, concrete);
    // The bars of the beam share one grade, so changing the grade of the first bar covers them
    // all.
    const int rebar = project.section.m_section.Component(0).Concrete().Bars().front().Grade();
    Design::CMatRebar bars = project.data.ReinforcementMaterial(rebar);
    bars.SetCurve(LOADSTATE_ULS, Design::CMatCurveParam(L"none"));
    project.data.SetGrade(bars, rebar);
}

} // namespace

TEST(SolveTask, StrengthMeshMatchesTheClosedFormCapacities)
{
    CodeProject project = EC2Beam();
    Solver::SolveTask(project.data, project.section, 0);
    ASSERT_NE(project.Result().m_uls, nullptr);
    const ResultMesh& mesh = *project.Result().m_uls;

    const int rebar = project.section.m_section.Component(0).Concrete().Bars().front().Grade();
    BeamStrength strength;
    // The shape of the steel law is read from the project's own grade, so the hand calculation
    // follows the same branch beyond yield as the solver.
    strength.inclined = project.data.ReinforcementMaterial(rebar).Model(LOADSTATE_ULS).Tension() ==
                        MATMODEL_ELAS_HARD;

    // The bending case is found by search, while the other depths are fixed and give failure
    // points with different axial forces.
    const double bending = PureBendingAxis(strength);
    std::vector<std::pair<std::string, double>> axes = {{"pure bending", bending}};
    for (const double x : {0.1, 0.2, 0.3, 0.4})
        axes.emplace_back("x = " + std::to_string(x), x);

    for (const auto& [name, x] : axes)
    {
        SCOPED_TRACE(name);
        const auto [fx, myy] = strength.Load(x);
        const PellixLoad point(Vec3<double>{fx, myy, 0.0});
        const DetailedIntegrationResult onBoundary = mesh.GetResponseTo(point);
        // A point on the exact failure curve should use up the whole capacity. The allowance of
        // one percent covers the difference between the faceted mesh and the smooth curve.
        EXPECT_NEAR(onBoundary.utilisation, 1.0, 0.01);

        // Scaling the failure load by 0.8 moves it straight towards the origin and so into the
        // volume, where a plane of strain can be found for it.
        const PellixLoad inside(Vec3<double>{0.8 * fx, 0.8 * myy, 0.0});
        bool found = false;
        const auto response = mesh.GetResponseTo(inside, found);
        ASSERT_TRUE(found);
        // The round trip closes here: the plane found for the load is put back into the mesh, and
        // the load it gives must agree with the one first asked for.
        const DetailedIntegrationResult check = mesh.GetResponseTo(response.deformation);
        EXPECT_TRUE(ResultMesh::IsLoadWithinTolerance(check.load, inside, nullptr))
            << check.load.fx << " " << check.load.myy << " against " << inside.fx << " "
            << inside.myy;
    }
    // The hand value of pure bending is not trivially near zero.
    EXPECT_LT(strength.Load(bending).second, -100e3);
}

TEST(SolveTask, MembersMadeForEachKindOfTask)
{
    struct Case
    {
        const char* name;
        const wchar_t* code;
        const wchar_t* concrete;
        const wchar_t* rebar;
        LoadState state;
        LoadTerm term;
        MatModel model; // 0 keeps the grade's own
        Presence expected;
    };
    // The ultimate mesh appears when the state includes ULS, the serviceability meshes and the
    // crack width analyser when it includes SLS. A cracked mesh is made only if the tension model
    // calls for one, which the no-tension model does not. The short-term pair is added for
    // long-term tasks alone and has a cracked half under the same condition.
    const Case cases[] = {
        {"ULS only",
         L"BS8110_97",
         L"C30",
         L"Grade 460",
         LOADSTATE_ULS,
         LOADTERM_LONG,
         MATMODEL_NONE,
         {true, false, false, false, false, false}},
        {"SLS, long term, no cracked model",
         L"IS456_2000",
         L"M30",
         L"Fe 415",
         LOADSTATE_SLS,
         LOADTERM_LONG,
         MATMODEL_NO_TENSION,
         {true, true, false, true, false, true}},
        {"ULS + SLS, long term, interpolated",
         L"BS8110_97",
         L"C30",
         L"Grade 460",
         LOADSTATE_ULS_SLS,
         LOADTERM_LONG,
         MATMODEL_INTERPOLATED,
         {true, true, true, true, true, true}},
        {"ULS + SLS, long term, EC2 grades as they come",
         L"EC2_GB_04",
         L"C30/37",
         L"B500B",
         LOADSTATE_ULS_SLS,
         LOADTERM_LONG,
         MATMODEL_NONE,
         {true, true, true, true, true, true}},
        {"SLS, short term, BS 8110-2 model",
         L"BS8110_97",
         L"C30",
         L"Grade 460",
         LOADSTATE_SLS,
         LOADTERM_SHORT,
         MATMODEL_BS8110_PT2,
         {true, true, true, false, false, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CodeProject project(c.code, c.concrete, c.rebar, c.state, c.term);
        if (c.model != MATMODEL_NONE)
            project.SetTensionModel(c.model);
        ASSERT_NO_THROW(Solver::SolveTask(project.data, project.section, 0));
        ExpectPresence(Members(project.Result()), c.expected);
    }
}

TEST(SolveTask, SolvingAgainReplacesTheResult)
{
    CodeProject project(L"BS8110_97", L"C30", L"Grade 460", LOADSTATE_ULS, LOADTERM_SHORT);
    Solver::SolveTask(project.data, project.section, 0);
    // Holding the old result also keeps its address occupied. Had it been freed, the new one could
    // land in the same place and the comparison of pointers below would say nothing.
    const std::shared_ptr<AnalysisResult> first = project.section.Task(0).m_result;
    Solver::SolveTask(project.data, project.section, 0);
    ASSERT_NE(project.section.Task(0).m_result, nullptr);
    EXPECT_NE(project.section.Task(0).m_result, first);
    // The old result lives on for whoever still holds it.
    EXPECT_NE(first->m_uls, nullptr);
}

TEST(SolveTask, InvalidIndexChangesNothing)
{
    CodeProject project(L"BS8110_97", L"C30", L"Grade 460", LOADSTATE_ULS, LOADTERM_SHORT);
    Solver::SolveTask(project.data, project.section, 0);
    const std::shared_ptr<AnalysisResult> kept = project.section.Task(0).m_result;
    // These are a negative index, the first one past the single task, and one further out.
    for (const int index : {-1, 1, 7})
    {
        SCOPED_TRACE(index);
        try
        {
            Solver::SolveTask(project.data, project.section, index);
            FAIL() << "no exception";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "The task does not exist");
        }
        // The same pointer is still stored, so the index is checked before the old result is given
        // up.
        EXPECT_EQ(project.section.Task(0).m_result, kept);
        EXPECT_EQ(project.section.Tasks().size(), 1U);
    }
}

namespace
{

/// A circle of radius r drawn with n points, counter-clockwise when `outline`.
CPolygon Circle(int n, double r, bool outline)
{
    std::vector<Vec2<double>> points;
    for (int i = 0; i < n; ++i)
    {
        // A negative step runs through the same circle clockwise, which gives a hole the opposite
        // direction to its outline.
        const double a = (outline ? 2.0 : -2.0) * std::numbers::pi * i / n;
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return CPolygon(points, outline ? POLY_SOLID : POLY_VOID);
}

} // namespace

TEST(SectionSize, PointsOfEveryPolygonAndBarsAreCountedAgainstTheLimits)
{
    PX_SKIP_WITHOUT_THREADS();
    struct Case
    {
        const char* name;
        int outline;
        int hole;
        std::size_t bars;
        // An empty text means that the section can be solved; otherwise this is the complete
        // message.
        std::string expected;
    };
    // The limits themselves are still accepted: 200000 + 50000 = 250000 points pass, and one more
    // point in the hole is refused. Neither polygon exceeds the limit alone, so the last two
    // points cases show that the sum is what counts.
    const std::vector<Case> cases = {
        {"a small section", 4, 0, 5, ""},
        {"points and bars at the limits", 200000, 50000, 250000, ""},
        {"one point beyond, holes counted", 200000, 50001, 0,
         "The section has 250001 outline points; at most 250000 can be solved."},
        {"one bar beyond", 4, 0, 250001,
         "The section has 250001 bars; at most 250000 can be solved."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSecComp component(MAT_CONCRETE, 0);
        std::vector<CPolygon> polygons = {Circle(c.outline, 1.0, true)};
        if (c.hole > 0)
            polygons.push_back(Circle(c.hole, 0.5, false));
        component.SetPolygons(polygons);
        // The bars all sit on one spot, between the hole of radius 0.5 and the outline of radius
        // 1. Only their number matters, as nothing is solved here.
        component.SetBars(std::vector<CBar>(c.bars, Bar(0.0, 0.75, 0.001, 0)));
        CSection geometry(L"size");
        geometry.AddComponent(component);
        EXPECT_EQ(Solver::SectionSizeProblem(PellixSection(geometry)), c.expected);
    }
}

TEST(SolveTask, OversizedSectionIsRefusedBeforeAnythingIsBuilt)
{
    CodeProject project(L"BS8110_97", L"C30", L"Grade 460", LOADSTATE_ULS, LOADTERM_SHORT);
    Solver::SolveTask(project.data, project.section, 0);
    const std::shared_ptr<AnalysisResult> kept = project.section.Task(0).m_result;
    // A reference, so the bars are replaced in the project's own section, after the first solve
    // has already stored a result.
    CSecComp& beam = project.section.m_section.Component(0);
    // Copies of an existing bar keep its valid grade and position, which leaves the count as the
    // only reason for a refusal.
    beam.SetBars(std::vector<CBar>(250001, beam.Concrete().Bars().front()));
    try
    {
        Solver::SolveTask(project.data, project.section, 0);
        FAIL() << "no exception";
    }
    catch (const std::length_error& error)
    {
        EXPECT_STREQ(error.what(), "The section has 250001 bars; at most 250000 can be solved.");
    }
    EXPECT_EQ(project.section.Task(0).m_result, kept);
    // The two separate entry points make the same check themselves, so the limit cannot be
    // bypassed by solving one part directly.
    EXPECT_THROW(Solver::SolveServiceability(project.data, project.section, 0), std::length_error);
    EXPECT_THROW(Solver::SolveStrength(project.data, project.section, 0), std::length_error);
}

TEST(SolveTask, FailingStrengthPartLeavesTheServiceabilityMeshes)
{
    CodeProject project(L"BS8110_97", L"C30", L"Grade 460", LOADSTATE_ULS_SLS, LOADTERM_SHORT);
    // The laws are removed before the first solve, so the members found afterwards all come from
    // this one failing run.
    BreakUltimateLaws(project);
    try
    {
        Solver::SolveTask(project.data, project.section, 0);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_FALSE(std::string(error.what()).empty());
    }
    // The failure of one part does not stop the others: the exception is raised, yet the
    // serviceability meshes and the analyser are there to be used. The task is short-term, so the
    // short-term pair is absent for that reason and not because of the error.
    ExpectPresence(Members(project.Result()), {false, true, true, false, false, true});
}

TEST(SolveTask, FirstRecordedErrorWins)
{
    FirstError errors;
    EXPECT_FALSE(errors.Failed());
    // Run takes in whatever the function throws, so the second call is reached. It fails as well,
    // but no longer changes the text.
    errors.Run([] { throw std::invalid_argument("first"); });
    errors.Run([] { throw std::runtime_error("second"); });
    EXPECT_TRUE(errors.Failed());
    EXPECT_EQ(errors.Text(), "first");

    // Errors that are not standard exceptions, or have no text, are still failures.
    for (const auto& thrower :
         std::vector<std::function<void()>>{[] { throw 42; }, [] { throw std::runtime_error(""); }})
    {
        FirstError other;
        other.Run(thrower);
        EXPECT_TRUE(other.Failed());
        EXPECT_EQ(other.Text(), "unknown error");
    }

    // From several threads at once exactly one text is kept, and it is one of theirs.
    FirstError shared;
    std::vector<std::thread> threads;
    // Each thread throws its own digit, taking i by value because the loop variable changes while
    // the threads are starting.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&shared, i]
                             { shared.Run([i] { throw std::runtime_error(std::to_string(i)); }); });
    for (std::thread& thread : threads)
        thread.join();
    const std::string text = shared.Text();
    // Each text is one character long, so a longer one would mean that two errors had been joined
    // or mixed.
    ASSERT_EQ(text.size(), 1U);
    EXPECT_TRUE(text[0] >= '0' && text[0] <= '7');
}

TEST(SolveTask, EveryPartFailingRaisesOneError)
{
    // The combined state and the long term are needed to get all three parts: the ultimate one and
    // the long-term and short-term serviceability ones.
    CodeProject project(L"BS8110_97", L"C30", L"Grade 460", LOADSTATE_ULS_SLS, LOADTERM_LONG);
    // A grade the document does not hold: each of the three parts fails on it.
    project.section.m_section.Component(0).SetMaterialGrade(999);
    try
    {
        Solver::SolveTask(project.data, project.section, 0);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        // The text is that of the original error, but it arrives as a runtime_error whatever type
        // was first thrown. Three failures still lead to a single exception.
        EXPECT_STREQ(error.what(), "invalid vector subscript");
    }
    // Unlike after an invalid index, a new result is in place here. It is simply empty, so callers
    // must check its members and not just the pointer.
    ASSERT_NE(project.section.Task(0).m_result, nullptr);
    ExpectPresence(Members(project.Result()), {false, false, false, false, false, false});
}

TEST(SolveTask, IsInterpolatedModelLooksAtEveryConcreteComponent)
{
    CodeProject project(L"BS8110_97", L"C30", L"Grade 460", LOADSTATE_SLS, LOADTERM_SHORT);
    EXPECT_FALSE(Solver::IsInterpolatedModel(project.data, project.section));
    project.SetTensionModel(MATMODEL_INTERPOLATED);
    // Switched off in the only task, the component still counts.
    project.section.Task(0).m_component_active_states = {{0, false}};
    EXPECT_TRUE(Solver::IsInterpolatedModel(project.data, project.section));
    // A grade index outside the document's list is no model.
    project.section.m_section.Component(0).SetMaterialGrade(999);
    // The question is answered with false and not with an exception, although solving with the
    // same grade does fail.
    EXPECT_FALSE(Solver::IsInterpolatedModel(project.data, project.section));
}

TEST(SolveTask, SolvedMeshesAnswerEightThreadsAlike)
{
    // The combined state and the long term are chosen so that all five meshes and the analyser
    // exist, and each of them is read by the threads.
    CodeProject project(L"BS8110_97", L"C30", L"Grade 460", LOADSTATE_ULS_SLS, LOADTERM_LONG);
    Solver::SolveTask(project.data, project.section, 0);
    const AnalysisResult& result = project.Result();
    // The raw pointers stay valid because the task keeps its result, and nothing solves it again
    // before the threads are joined.
    const std::vector<const ResultMesh*> meshes = {
        result.m_uls.get(), result.m_slsUncracked.get(), result.m_slsCracked.get(),
        result.m_slsShortTermUncracked.get(), result.m_slsShortTermCracked.get()};
    for (const ResultMesh* mesh : meshes)
        ASSERT_NE(mesh, nullptr);
    ASSERT_NE(result.m_crackWidthAnalyser, nullptr);

    std::vector<PellixLoad> loads;
    for (const Vec3<double>& load : std::vector<Vec3<double>>{
             {0.0, -50e3, 0.0}, {-200e3, -30e3, 5e3}, {100e3, 10e3, -2e3}, {0.0, 20e3, 0.0}})
        loads.emplace_back(load);

    struct Answer
    {
        std::vector<Vec3<double>> planes;
        std::vector<double> widths;
    };
    // The same questions are asked in the same order each time, so the answers can be compared by
    // position. The found flag is not looked at, since a load outside a volume is a proper case
    // here and shows up as NaN.
    const auto ask = [&]
    {
        Answer answer;
        for (const ResultMesh* mesh : meshes)
            for (const PellixLoad& load : loads)
            {
                bool found = false;
                answer.planes.push_back(mesh->GetResponseTo(load, found).deformation.Vector());
            }
        SlsDeformation sls;
        // The four slots get the same plane. Its curvatures are large enough to give crack
        // records, which the check on the serial answer confirms.
        for (std::size_t slot = 0; slot < 4; ++slot)
            sls[slot] = Deformation(0.0004, -0.004, 0.0005);
        for (const auto& [component, records] : result.m_crackWidthAnalyser->CrackResults(sls))
            for (const auto& record : records)
                answer.widths.push_back(record.Width(true));
        return answer;
    };
    const Answer serial = ask();
    // Without any widths, the comparison at the end would be between empty lists and would pass
    // without having tested the analyser.
    ASSERT_FALSE(serial.widths.empty());

    // The eight slots exist before the threads start, and each thread writes only its own, so the
    // list never moves and needs no lock.
    std::vector<Answer> answers(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&answers, &ask, i] { answers[i] = ask(); });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < answers.size(); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(answers[i].planes.size(), serial.planes.size());
        for (std::size_t j = 0; j < serial.planes.size(); ++j)
        {
            const Vec3<double>& a = answers[i].planes[j];
            const Vec3<double>& b = serial.planes[j];
            // NaN answers (a load outside a volume) must be NaN alike.
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k]))) << j;
        }
        // This is exact as well, and it has no allowance for NaN: a width that is not a number
        // would fail here.
        EXPECT_EQ(answers[i].widths, serial.widths);
    }
}
