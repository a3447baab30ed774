/*
 * Checks how a section, one of its tasks and the project's materials are turned into the settings
 * the solver works from. The tests build small sections by hand, change one aspect of the task,
 * request the settings through SolverProbe and compare the maps of components, materials and
 * options that come back. The request also writes to the task, since it clears stale prestrain
 * records, so the section has to be modifiable. Passing LOADSTATE_NONE or LOADTERM_TASK leaves the
 * choice to the task itself. The last tests cover the choice between the two halves of a solver
 * material and the mapping from ACI editions to methods.
 */
#include "solver/Solver.h"

#include "model/Materials.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Design::CMatCurveParam;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::ComponentPrestrains;
using Kavro::Data::Pellix9::CreepCurve;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Tarnex::CPhiACI318;
using namespace Kavro::Tarnex::Pellix9;

namespace
{

/// Opens the protected entry points of the solver to the tests.
struct SolverProbe : Solver
{
    using Solver::GetReducedAxial;
    using Solver::GetSolverSettings;
};

// The grade is an index into the project's list for the given material type, so grade 0 of steel
// and grade 0 of concrete are different materials.
CSecComp Rectangle(const std::string& description, int type, int grade)
{
    CSecComp component(type, 0);
    component.SetFromDesc(description, false);
    component.SetMaterialGrade(grade);
    return component;
}

// Positions and the diameter are in metres, whereas the outline descriptions are written in
// millimetres.
CBar Bar20mm(double y, double z, int grade)
{
    CBar bar;
    bar.SetPosition({y, z});
    bar.SetDiameter(0.02);
    bar.SetGrade(grade);
    return bar;
}

/// Three components side by side: concrete (grade 0, bars of reinforcement grades 0 and 1),
/// steel (grade 0), concrete (grade 1, one bar of reinforcement grade 2).
PellixSection ThreeComponents()
{
    CSection section(L"three");
    // With the shifts of 400 and 800 mm, the components cover y from -150 to 150, 350 to 450 and
    // 650 to 950 mm, so they do not overlap.
    CSecComp first = Rectangle("STD R 500 300", MAT_CONCRETE, 0);
    first.SetBars({Bar20mm(-0.1, -0.2, 0), Bar20mm(0.1, -0.2, 1)});
    section.AddComponent(first);
    section.AddComponent(Rectangle("STD R 100 100 [T(400|0)]", MAT_STEEL, 0));
    CSecComp third = Rectangle("STD R 500 300 [T(800|0)]", MAT_CONCRETE, 1);
    // Bars are placed in section coordinates, not relative to their component, so this one needs y
    // = 0.8 to lie at the middle of the outline shifted by 800 mm.
    third.SetBars({Bar20mm(0.8, -0.2, 2)});
    section.AddComponent(third);
    PellixSection result(section);
    // The one task is left with its defaults. Tests that rely on them expect the ultimate state
    // and the short term.
    result.AddTask();
    return result;
}

void ExpectSameCurve(const CMatCurveParam& actual, const CMatCurveParam& expected)
{
    // A different number of segments ends the helper here, because the loop would otherwise index
    // past the end of the shorter curve.
    ASSERT_EQ(actual.NumSegment(), expected.NumSegment());
    for (int s = 0; s < expected.NumSegment(); ++s)
    {
        SCOPED_TRACE("segment " + std::to_string(s));
        EXPECT_EQ(actual.Segment(s), expected.Segment(s));
    }
}

} // namespace

TEST(SolverSettings, UlsPlusSlsStateIsRefused)
{
    const CPellixData data;
    PellixSection section = ThreeComponents();
    section.Task(0).m_state = LOADSTATE_ULS_SLS;
    // LOADSTATE_NONE falls back on the task's own state, which is ULS + SLS here, so both entries
    // lead to the same refusal. Settings describe a single state, and the caller has to name one
    // part for such a task.
    for (const LoadState asked : {LOADSTATE_NONE, LOADSTATE_ULS_SLS})
    {
        SCOPED_TRACE(static_cast<int>(asked));
        try
        {
            SolverProbe::GetSolverSettings(data, section, 0, Strength, LOADTERM_TASK, asked);
            FAIL() << "no exception";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_STREQ(error.what(), "Cannot get solver settings for ULS + SLS load state");
        }
    }
    // The task's own state is not used when the part names one.
    EXPECT_NO_THROW(
        SolverProbe::GetSolverSettings(data, section, 0, Strength, LOADTERM_TASK, LOADSTATE_ULS));
}

TEST(SolverSettings, DisabledComponentLeavesAGapInTheKeys)
{
    const CPellixData data;
    PellixSection section = ThreeComponents();
    // The map is keyed by component index and needs to list only exceptions: components 0 and 2
    // have no entry and count as active.
    section.Task(0).m_component_active_states = {{1, false}};
    const SolverSettings settings =
        SolverProbe::GetSolverSettings(data, section, 0, Strength, LOADTERM_TASK, LOADSTATE_NONE);

    // The keys stay the component indices of the section and are not renumbered. Code that walks
    // the map must use the key, not a running count, to find a component's other data.
    std::set<int> keys;
    for (const auto& [key, component] : settings.components)
        keys.insert(key);
    EXPECT_EQ(keys, (std::set<int>{0, 2}));
    // Key 2 holds the third component as stored (its grade and its single bar).
    EXPECT_EQ(settings.components.at(2).MaterialGrade(), 1);
    ASSERT_TRUE(settings.components.at(2).ConcreteExist());
    EXPECT_EQ(settings.components.at(2).Concrete().Bars().size(), 1U);
    // Grades are collected from every component of the section, switched off or not.
    EXPECT_EQ(settings.steelMaterials.count(0), 1U);
    // Grades 0 and 1 come from the bars of the first component and grade 2 from the single bar of
    // the third.
    EXPECT_EQ(settings.reinforcementMaterials.size(), 3U);
    EXPECT_EQ(settings.loadState, LOADSTATE_ULS);
    EXPECT_EQ(settings.loadTerm, LOADTERM_SHORT);
    EXPECT_EQ(settings.surfaceRefinementPoints, data.surfaceRefinementPoints());
}

TEST(SolverSettings, PrestrainsOfComponentsWithoutPreloadAreErased)
{
    const CPellixData data;
    PellixSection section = ThreeComponents();
    AnalysisTask& task = section.Task(0);
    task.m_component_active_states = {{1, false}};
    ComponentPrestrains stale;
    // A strain that is not zero makes a leftover visible: if the record were still used,
    // PreStrain().ex below would be 0.001 instead of 0.
    stale.ulsPrestrain = Kavro::Data::Pellix9::Deformation(0.001, 0.0, 0.0);
    // The disabled component 1 gets a stale record as well, which shows that clearing does not
    // stop at the active components.
    for (const int component : {0, 1, 2})
    {
        task.m_preload.componentPrestrains[component] = stale;
        task.m_preload.adjustedComponentPrestrains[component] = stale;
    }
    const SolverSettings settings =
        SolverProbe::GetSolverSettings(data, section, 0, Strength, LOADTERM_TASK, LOADSTATE_NONE);

    // The settings request has changed the task itself: both maps are emptied in place, through
    // the section passed in.
    EXPECT_TRUE(task.m_preload.componentPrestrains.empty());
    EXPECT_TRUE(task.m_preload.adjustedComponentPrestrains.empty());
    for (const auto& [key, component] : settings.components)
    {
        SCOPED_TRACE(key);
        EXPECT_EQ(component.PreStrain().ex, 0.0);
        EXPECT_TRUE(component.IsComponentPreStrainAppliedToRebars());
    }
}

TEST(SolverSettings, ShortTermConcreteCopiesAreBuiltWithoutCreep)
{
    const CPellixData data;
    PellixSection section = ThreeComponents();
    AnalysisTask& task = section.Task(0);
    task.m_state = LOADSTATE_SLS;
    // The keys are component indices. The steel component 1 has no entry, and its coefficient is
    // expected to read as 0 further down.
    task.m_creep_coefficients = {{0, 2.0}, {2, 1.5}};
    task.m_code_options.SetMqMgRatio(0.6);
    const auto code = data.CodePointer();

    const SolverSettings shortTerm = SolverProbe::GetSolverSettings(
        data, section, 0, ServiceabilityUncracked, LOADTERM_SHORT, LOADSTATE_NONE);
    ASSERT_EQ(shortTerm.concreteMaterials.size(), 2U);
    // The copies are nested by concrete grade, then component index, then tension kind. Grade 0 is
    // used by component 0 only and grade 1 by component 2 only, so each grade holds one component
    // with two tension kinds.
    for (const auto& [grade, byComponent] : shortTerm.concreteMaterials)
    {
        for (const auto& [component, byTension] : byComponent)
        {
            ASSERT_EQ(byTension.size(), 2U);
            for (const auto& [tension, copy] : byTension)
            {
                SCOPED_TRACE("grade " + std::to_string(grade) + " component " +
                             std::to_string(component) + " tension " + std::to_string(tension));
                // The creep argument is 0 although the components have coefficients of 2.0 and
                // 1.5, while the ratio of 0.6 set in the task options is still passed on.
                const CMatCurveParam expected = CreepCurve::Curve(
                    code.get(), data.ConcreteMaterial(grade), LOADTERM_SHORT, tension, 0.0, 0.6);
                // Two empty curves would compare as equal, so the reference curve has to have
                // segments for the comparison to mean anything.
                ASSERT_GT(expected.NumSegment(), 0);
                ExpectSameCurve(copy.Curve(LOADSTATE_SLS), expected);
            }
        }
    }
    EXPECT_EQ(shortTerm.concreteMaterials.at(0).count(0), 1U);
    EXPECT_EQ(shortTerm.concreteMaterials.at(1).count(2), 1U);
    // The settings still report the coefficient of the task, even though the short-term curves
    // were built without it.
    EXPECT_EQ(shortTerm.CreepCoefficient(0), 2.0);
    EXPECT_EQ(shortTerm.CreepCoefficient(1), 0.0);

    // Long term takes the component's own creep coefficient, so the curve is softer.
    const SolverSettings longTerm = SolverProbe::GetSolverSettings(
        data, section, 0, ServiceabilityUncracked, LOADTERM_LONG, LOADSTATE_NONE);
    // Component 0 has concrete grade 0 and a creep coefficient of 2.0, so these two values must be
    // used together.
    const CMatCurveParam creep = CreepCurve::Curve(code.get(), data.ConcreteMaterial(0),
                                                   LOADTERM_LONG, MATTENSION_UNCRACKED, 2.0, 0.6);
    ExpectSameCurve(
        longTerm.concreteMaterials.at(0).at(0).at(MATTENSION_UNCRACKED).Curve(LOADSTATE_SLS),
        creep);
    // Checks that creep makes a difference at all. If the long-term and short-term curves were
    // equal, the comparison above could not tell which of them had been stored.
    EXPECT_NE(creep.Stress(0.0005), shortTerm.concreteMaterials.at(0)
                                        .at(0)
                                        .at(MATTENSION_UNCRACKED)
                                        .Curve(LOADSTATE_SLS)
                                        .Stress(0.0005));
}

TEST(SolverSettings, SectionWithoutConcreteHasNoConcreteGradesAndNoAxialCap)
{
    // An ACI project is chosen on purpose, since its strength part does limit the axial load when
    // concrete is present. Without concrete the factor stays at the neutral 1.0.
    const CPellixData data(L"ACI318M_19", CUnit());
    CSection steel(L"steel");
    steel.AddComponent(Rectangle("STD R 300 200", MAT_STEEL, 0));
    PellixSection section(steel);
    section.AddTask();
    const SolverSettings settings =
        SolverProbe::GetSolverSettings(data, section, 0, Strength, LOADTERM_TASK, LOADSTATE_NONE);
    EXPECT_TRUE(settings.concreteMaterials.empty());
    EXPECT_TRUE(settings.reinforcementMaterials.empty());
    EXPECT_EQ(settings.steelMaterials.size(), 1U);
    EXPECT_FALSE(settings.isReducedAxial);
    EXPECT_EQ(settings.reducedAxialFactor, 1.0);
}

// ACI 318-19 Table 22.4.2.1: the axial strength cap is 0.85 P0 with spiral links, 0.80 P0 with
// ties.
TEST(SolverSettings, AxialCapOfAciStrengthPartFollowsTheLinksOfIncludedConcrete)
{
    const CPellixData data(L"ACI318M_19", CUnit());
    CSection columns(L"columns");
    // Three 400 mm square columns at 600 mm centres leave gaps of 200 mm. Columns 0 and 1 have
    // spiral links, column 2 has ties.
    for (int i = 0; i < 3; ++i)
    {
        CSecComp column =
            Rectangle("STD R 400 400 [T(" + std::to_string(600 * i) + "|0)]", MAT_CONCRETE, 0);
        column.GetLink().SetSpiral(i != 2);
        columns.AddComponent(column);
    }
    PellixSection section(columns);
    section.AddTask();

    struct Case
    {
        const char* name;
        std::map<int, bool> active;
        SolutionType type;
        bool reduced;
        double factor;
    };
    // Switching off column 2 leaves only spiral links and gives 0.85. With all three active, a
    // single tied column is enough to bring the whole section down to 0.80. The serviceability
    // part has no cap even when the active links are all spiral.
    const Case cases[] = {
        {"all spiral", {{2, false}}, Strength, true, 0.85},
        {"one tied", {}, Strength, true, 0.80},
        {"serviceability", {{2, false}}, ServiceabilityCracked, false, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        section.Task(0).m_component_active_states = c.active;
        // The call passes LOADSTATE_NONE, so the state is taken from the task and has to be set to
        // match the kind of solution asked for.
        section.Task(0).m_state = c.type == Strength ? LOADSTATE_ULS : LOADSTATE_SLS;
        const SolverSettings settings =
            SolverProbe::GetSolverSettings(data, section, 0, c.type, LOADTERM_TASK, LOADSTATE_NONE);
        EXPECT_EQ(settings.isReducedAxial, c.reduced);
        EXPECT_DOUBLE_EQ(settings.reducedAxialFactor, c.factor);
        EXPECT_EQ(settings.phiMethod, Kavro::Tarnex::PhiMethod::PHI_ACI318_19);
    }
    // The section has one task, so index 1 is the first one out of range.
    EXPECT_THROW(SolverProbe::GetReducedAxial(nullptr, data, section, 1, Strength),
                 std::out_of_range);
}

TEST(SolverSettings, PreloadNamingAMissingCaseIsRefused)
{
    const CPellixData data;
    PellixSection section = ThreeComponents();
    section.AddTask();
    AnalysisTask& later = section.Task(1);
    later.m_has_preload = true;
    // References count from one: this names the first task, whose list of cases is empty. Case 1
    // is therefore already past its end.
    later.m_preload.taskRef = 1;
    later.m_preload.caseRef = 1;
    // This question concerns the component in the referenced task only and ignores the case, so it
    // answers true although the settings request below is refused.
    EXPECT_TRUE(Solver::DoesPreloadComponentExists(1, section, 0));
    EXPECT_THROW(
        SolverProbe::GetSolverSettings(data, section, 1, Strength, LOADTERM_TASK, LOADSTATE_NONE),
        std::logic_error);

    // The section has two tasks, so 3 is the first reference beyond them. Here the function throws
    // instead of answering false.
    section.Task(1).m_preload.taskRef = 3;
    try
    {
        Solver::DoesPreloadComponentExists(1, section, 0);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "invalid vector subscript");
    }
    // The first task has no preload, so the answer is a plain false and no reference is looked up.
    EXPECT_FALSE(Solver::DoesPreloadComponentExists(0, section, 0));
}

TEST(SolverSettings, TaskOptionsAreCopied)
{
    const CPellixData data;
    PellixSection section = ThreeComponents();
    AnalysisTask& task = section.Task(0);
    task.m_action = LOADACTION_DEFORMATION;
    task.m_preload_incl_curv = true;
    task.m_code_options.SetCrackEqn(Design::CrackEqn::EC2_7_9);
    task.m_code_options.SetCrackCalc(Design::CRACK_CALC_CODE);
    task.m_code_options.SetCnom(0.035);
    task.m_code_options.SetCoverFactor(2.5);
    task.m_code_options.userDefinedFactors.phiLowerSet = true;
    task.m_code_options.userDefinedFactors.phiLower = 0.65;
    const SolverSettings settings =
        SolverProbe::GetSolverSettings(data, section, 0, Strength, LOADTERM_TASK, LOADSTATE_NONE);
    EXPECT_EQ(settings.loadAction, LOADACTION_DEFORMATION);
    EXPECT_TRUE(settings.preloadInclCurv);
    EXPECT_EQ(settings.crackEqn, Design::CrackEqn::EC2_7_9);
    // The setting is compared as a bare number, so this also pins CRACK_CALC_CODE to the value 1.
    EXPECT_EQ(settings.crackCalc, 1);
    EXPECT_EQ(settings.cnom, 0.035);
    EXPECT_EQ(settings.coverFactor, 2.5);
    EXPECT_TRUE(settings.userReductionFactors.phiLowerSet);
    EXPECT_EQ(settings.userReductionFactors.phiLower, 0.65);
    EXPECT_EQ(settings.concreteCode.Code(), data.concreteCode().Code());
    // The default project's code is not an ACI one, so no phi method is chosen. The ACI project in
    // the axial cap test gets PHI_ACI318_19 instead.
    EXPECT_EQ(settings.phiMethod, Kavro::Tarnex::PhiMethod::PHI_UNDEF);
}

TEST(SolverMaterial, ServiceabilityStateSelectsTheSlsMaterial)
{
    SolverMaterial material;
    // The two names act only as labels that show which half material() has returned.
    material.uls.curve.SetName(L"uls");
    material.sls.curve.SetName(L"sls");
    EXPECT_EQ(material.material(LOADSTATE_SLS).curve.Name(), L"sls");
    // Only the pure serviceability state selects the other half. The combined state and no state
    // at all both fall back on the ultimate material.
    for (const LoadState state : {LOADSTATE_NONE, LOADSTATE_ULS, LOADSTATE_ULS_SLS})
        EXPECT_EQ(material.material(state).curve.Name(), L"uls");
    EXPECT_EQ(SolverMaterial().uls.model, Design::CMatModel(0));
    EXPECT_TRUE(SolverMaterial().sls.curve.Name().empty());
}

TEST(PhiMethod, AciEditionsMapToTheirFigures)
{
    EXPECT_EQ(CPhiACI318::GetPhiCalculationMethod(CODE_ACI318_11),
              Kavro::Tarnex::PhiMethod::PHI_ACI318);
    // This edition is given by its number through a cast, so the mapping has to work on the
    // numeric value of the code.
    EXPECT_EQ(CPhiACI318::GetPhiCalculationMethod(static_cast<ConcCode>(34)),
              Kavro::Tarnex::PhiMethod::PHI_ACI318_14);
    // A code outside the ACI family is refused, not mapped to a default method.
    EXPECT_THROW(CPhiACI318::GetPhiCalculationMethod(CODE_EC2_04), std::invalid_argument);
}
