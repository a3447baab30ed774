/*
 * Checks the strains, stresses and bar forces that a StressStrainCalculator reports for a solved
 * section against values worked out by hand. No solver runs here: the fixture writes the strain
 * plane, the component prestrain and the material curves straight into a
 * DetailedIntegrationResult, and the calculator turns these into point, bar and summary results.
 * GoogleTest builds a new fixture for each test, so a test may change the task, the result or a
 * material without affecting the others. Tension is positive throughout, except in the parabola
 * helper and its argument.
 */
#include "LogicTestSupport.h"

#include "logic/StressStrainCalculator.h"
#include "logic/PellixApp.h"
#include "results/SolverComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using Kavro::Tests::kEs;
using Kavro::Tests::kFcd;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

// EN 1992-1-1 3.1.7 parabola-rectangle of C30/37 (UK annex): fcd = 0.85 · 30 / 1.5 = 17 MPa,
// εc2 = 0.002; B500B elastic below fyd / Es = 0.002174 with Es = 200 GPa (3.2.7).
/// Compression-positive concrete stress at a compression-positive strain below εc2.
double Parabola(double e)
{
    // The law holds only up to 0.002; past that strain r turns negative and the parabola would
    // fall again instead of staying at fcd. The largest compression tested, 0.0017, stays inside.
    const double r = 1.0 - e / 0.002;
    return kFcd * (1.0 - r * r);
}

/// Stresses of the curves are read within a part in 1e9 of their size.
constexpr double kStressTolerance = 1.0;
// Absolute, for strains of about 1e-3, so roughly one part in 1e12: room for rounding but not for
// a different formula.
constexpr double kStrainTolerance = 1e-15;

/// A concrete rectangle 300 wide by 500 deep (component 0, preloaded) with two 20 mm bars at
/// z = -0.2, and a steel square 100 x 100 (component 1, no preload), both included; the
/// strength answer is the plane ex = -0.001, kyy = 0.002 / m.
class StrainsByHand : public ::testing::Test
{
protected:
    // The keys of componentDetails and componentPrestrains are component indices, so they must
    // follow the order of the AddComponent calls: 0 for the concrete, 1 for the steel.
    void SetUp() override
    {
        concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
        rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;

        CSecComp rectangle(MAT_CONCRETE, 0);
        rectangle.SetFromDesc(std::string("STD R 500 300"));
        rectangle.SetMaterialGrade(concrete);
        CBar plain;
        plain.SetPosition({-0.1, -0.2});
        plain.SetDiameter(0.02);
        plain.SetGrade(rebar);
        // Copied once diameter and grade are set, so the two bars differ only in position and
        // preload. Both lie at the same height, hence any difference in their strain comes from
        // the preload alone.
        CBar prestrained = plain;
        prestrained.SetPosition({0.1, -0.2});
        prestrained.SetPreload(Preload(PRELOAD_STRAIN, 0.001));
        rectangle.SetBars({plain, prestrained});

        CSecComp plate(MAT_STEEL, 0);
        plate.SetFromDesc(std::string("STD R 100 100"));
        plate.SetMaterialGrade(0);

        CSection geometry(L"s");
        geometry.AddComponent(rectangle);
        geometry.AddComponent(plate);
        section = PellixSection(geometry);
        AnalysisTask& task = section.AddTask();
        // Only the flag is set here. The prestrain of -0.0002 that the tests expect comes from the
        // prestrain of the concrete's component details below.
        ComponentPrestrains preload;
        preload.isConcreteOnlyStrain = true;
        task.m_preload.componentPrestrains[0] = preload;

        result.deformation = Deformation(-0.001, 0.002, 0.0);
        DetailedIntegrationResult::ComponentDetails concreteDetails;
        concreteDetails.materialCurve = data.ConcreteMaterial(concrete).Curve(LOADSTATE_ULS);
        concreteDetails.component = Data::Pellix::SolverComponent(rectangle, kPrestrain, false);
        concreteDetails.prestrain = kPrestrain;
        result.componentDetails[0] = concreteDetails;
        DetailedIntegrationResult::ComponentDetails steelDetails;
        steelDetails.materialCurve = data.SteelMaterial(0).Curve(LOADSTATE_ULS);
        steelDetails.component = Data::Pellix::SolverComponent(plate, Deformation(), true);
        result.componentDetails[1] = steelDetails;

        // The plane is held by the details as well as by the result, and the two must agree; a
        // test that reads values from fresh details copies it again.
        details.deformation = result.deformation;
    }

    // Gives a reference into the section, so a change made through it is seen by the next
    // calculator call that receives the section.
    AnalysisTask& Task() { return section.Task(0); }

    const Deformation kPrestrain{-0.0002, 0.0, 0.0};
    CPellixData data;
    int concrete = 0;
    int rebar = 0;
    PellixSection section;
    DetailedIntegrationResult result;
    CaseULSDetails details;
};

TEST_F(StrainsByHand, CornersCarryThePlanePlusThePrestrain)
{
    StressStrainCalculator(data).AddUlsPointResults(section, details, result, Task());
    ASSERT_EQ(details.pointResults[0].size(), 4U);
    // position.y holds the height z that kyy multiplies. The corners at +0.25 give -0.001 + 0.0005
    // - 0.0002 = -0.0007 and those at -0.25 give -0.0017.
    for (const PointULSResult& point : details.pointResults[0])
    {
        SCOPED_TRACE(std::to_string(point.position.x) + " " + std::to_string(point.position.y));
        // ε = ex + kyy z (kzz = 0) plus the component's own -0.0002.
        const double strain = -0.001 + 0.002 * point.position.y - 0.0002;
        EXPECT_NEAR(point.strain, strain, kStrainTolerance);
        // The helper counts compression as positive, so the sign is turned on the way in and again
        // on the way out.
        EXPECT_NEAR(point.stress, -Parabola(-strain), kStressTolerance);
        EXPECT_EQ(point.type, L"concrete");
        EXPECT_EQ(point.grade, L"C30/37");
    }
    // Top corners: ε = -0.0007, σ = -0.5775 fcd; bottom: ε = -0.0017, σ = -0.9775 fcd.
    EXPECT_NEAR(-Parabola(0.0007), -0.5775 * kFcd, 1e-6);
    // These two checks guard the helper itself: at 0.0017, r = 1 - 0.85 = 0.15 and 1 - 0.0225 =
    // 0.9775.
    EXPECT_NEAR(-Parabola(0.0017), -0.9775 * kFcd, 1e-6);

    // The steel part has no preload entry: the plane alone.
    for (const PointULSResult& point : details.pointResults[1])
    {
        // The square's corners at 0.05 above and below the axis give -0.0009 and -0.0011.
        EXPECT_NEAR(point.strain, -0.001 + 0.002 * point.position.y, kStrainTolerance);
        EXPECT_EQ(point.type, L"steel");
    }
}

TEST_F(StrainsByHand, BarsSkipAConcreteOnlyPrestrainAndKeepTheirOwn)
{
    StressStrainCalculator(data).AddUlsPointResults(section, details, result, Task());
    const std::vector<BarULSResult>& bars = details.barResults[0];
    ASSERT_EQ(bars.size(), 2U);
    const double area = std::numbers::pi * 0.01 * 0.01;
    // Plane at z = -0.2: -0.001 - 0.0004 = -0.0014; the second bar's own 0.001 tension.
    const double strains[] = {-0.0014, -0.0004};
    for (std::size_t j = 0; j < bars.size(); ++j)
    {
        SCOPED_TRACE(j);
        // barRef is the bar's place in the list given to SetBars, counted from 0.
        EXPECT_EQ(bars[j].barRef, static_cast<int>(j));
        EXPECT_NEAR(bars[j].strain, strains[j], kStrainTolerance);
        EXPECT_NEAR(bars[j].stress, kEs * strains[j], kStressTolerance);
        // For the first bar: 3.1416e-4 m² times -280 MPa, about -87.96 kN.
        EXPECT_NEAR(bars[j].force, area * kEs * strains[j], 1e-6);
        EXPECT_EQ(bars[j].grade, L"B500B");
    }

    // Without "isConcreteOnlyStrain" the component's prestrain reaches the bars as well.
    Task().m_preload.componentPrestrains[0].isConcreteOnlyStrain = false;
    // Fresh details keep the first run's bars out of the entries read below. The prestrain now
    // adds -0.0002 to each bar: -0.0014 becomes -0.0016 and -0.0004 becomes -0.0006.
    CaseULSDetails again;
    again.deformation = result.deformation;
    StressStrainCalculator(data).AddUlsPointResults(section, again, result, Task());
    EXPECT_NEAR(again.barResults[0][0].strain, -0.0016, kStrainTolerance);
    EXPECT_NEAR(again.barResults[0][1].strain, -0.0006, kStrainTolerance);
}

TEST_F(StrainsByHand, PreloadsOfABar)
{
    const StressStrainCalculator calculator(data);
    CBar bar;
    bar.SetDiameter(0.02);
    bar.SetGrade(rebar);
    const double area = std::numbers::pi * 0.01 * 0.01;
    struct Case
    {
        const char* name;
        Preload preload;
        double prestrain;
    };
    // A tensile preload gives a negative prestrain, opposite in sign to the shift seen in the
    // bar's strain. For 100 kN the stress is 318.3 MPa and the strain about 0.00159, still on the
    // elastic branch, so dividing by Es is exact. With PRELOAD_NONE the value 5.0 must be ignored.
    const Case cases[] = {
        {"strain", Preload(PRELOAD_STRAIN, 0.001), -0.001},
        {"force: the curve's strain at -F/A", Preload(PRELOAD_FORCE, 100e3), -100e3 / area / kEs},
        {"stress", Preload(PRELOAD_STRESS, 150e6), -150e6 / kEs},
        {"none", Preload(PRELOAD_NONE, 5.0), 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bar.SetPreload(c.preload);
        EXPECT_NEAR(calculator.BarPreStrain(bar, LOADSTATE_ULS), c.prestrain, 1e-12);
    }
}

TEST_F(StrainsByHand, SummaryTakesConcreteFromConcreteOnly)
{
    // Called without AddUlsPointResults before it, so the summary must not depend on point results
    // already being in the details.
    StressStrainCalculator(data).ComputeUlsSummary(section, details, result, Task());
    const StressStrainSummary& summary = details.stressStrainSummary;
    ASSERT_TRUE(summary.HasConcrete());
    EXPECT_NEAR(summary.Concrete().Strain().Min(), -0.0017, kStrainTolerance);
    EXPECT_NEAR(summary.Concrete().Strain().Max(), -0.0007, kStrainTolerance);
    // The stress range is what shows steel being mixed in: the plate's strains, -0.0011 to
    // -0.0009, fall inside the concrete's range, but its stresses would lie far below the
    // concrete's minimum of about -16.6 MPa.
    EXPECT_NEAR(summary.Concrete().Stress().Min(), -0.9775 * kFcd, kStressTolerance);
    EXPECT_NEAR(summary.Concrete().Stress().Max(), -0.5775 * kFcd, kStressTolerance);
    ASSERT_TRUE(summary.HasRebar());
    EXPECT_NEAR(summary.Rebar().Strain().Min(), -0.0014, kStrainTolerance);
    EXPECT_NEAR(summary.Rebar().Strain().Max(), -0.0004, kStrainTolerance);
    EXPECT_NEAR(summary.Rebar().Stress().Min(), kEs * -0.0014, kStressTolerance);
}

TEST_F(StrainsByHand, ExcludedComponentsAndMissingDetails)
{
    Task().m_component_active_states[1] = false;
    StressStrainCalculator(data).AddUlsPointResults(section, details, result, Task());
    // count is used because operator[] would insert the very key whose absence is tested.
    EXPECT_EQ(details.pointResults.count(1), 0U);

    // The component has to be included again before its details are removed, so that the second
    // call needs them and throws.
    Task().m_component_active_states[1] = true;
    result.componentDetails.erase(1);
    CaseULSDetails again;
    EXPECT_THROW(StressStrainCalculator(data).AddUlsPointResults(section, again, result, Task()),
                 std::out_of_range);
}

TEST_F(StrainsByHand, ServiceabilityWithoutCrackedAnswersHasUncrackedValuesOnly)
{
    // The default C30/37 serviceability tension model decides whether cracked answers are
    // asked for; make it a plain one.
    Design::CMatConc grade = data.ConcreteMaterial(concrete);
    // The grade is edited as a copy and takes effect only when SetGrade stores it back, which has
    // to happen before ShouldCalculateCracked is asked.
    grade.SetModel(LOADSTATE_SLS, LOADSIGN_TENSION, MATMODEL_LINEAR);
    data.SetGrade(grade, concrete);
    const StressStrainCalculator calculator(data);
    ASSERT_FALSE(calculator.ShouldCalculateCracked(section, 0));

    SlsResponse response;
    response[kSlsUncracked] = result;
    response[kSlsCracked] = result;
    // The cracked answer gets a clearly different plane, so that values taken from it by mistake
    // could not pass for uncracked ones.
    response[kSlsCracked].deformation = Deformation(-0.003, 0.0, 0.0);
    CaseSLSDetails sls;
    calculator.AddSlsPointResults(section, 0, response, sls);
    calculator.ComputeSlsSummary(section, 0, response, sls);
    ASSERT_EQ(sls.pointResults[0].size(), 4U);
    for (const PointSLSResult& point : sls.pointResults[0])
    {
        EXPECT_NEAR(point.strainUncracked, -0.001 + 0.002 * point.position.y - 0.0002,
                    kStrainTolerance);
        // Infinity marks a cracked value that was not calculated; the summary instead leaves its
        // optional cracked part empty.
        EXPECT_TRUE(std::isinf(point.strainCracked));
        EXPECT_TRUE(std::isinf(point.stressCracked));
    }
    EXPECT_TRUE(std::isinf(sls.barResults[0][0].forceCracked));
    EXPECT_FALSE(sls.slsStressStrainSummary.cracked.has_value());
    EXPECT_TRUE(sls.slsStressStrainSummary.uncracked.HasConcrete());
}

} // namespace
