// A change of design code keeps every bar what it is: a steel bar takes a steel bar grade of the
// new code, a tendon the new code's strand, and the section solves as it does once the project
// is saved and opened again.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"

#include "VmData/CConcCode.h"
#include "VmData/CConcCodeData.h"
#include "VmUtil/Json.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Tests;

std::vector<std::string> OfferedCodeNames()
{
    int count = 0;
    const int* ids = Design::CConcCode::OfferedCodes(count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(to_string(Design::CConcCode(ids[i], -1).String()));
    return names;
}

/// The first reinforcement grade of `type` (1 steel bar, 2 tendon, 3 FRP bar).
int FirstOfKind(const CPellixData& data, int type)
{
    for (int g = 0; g < data.NumGrade(MAT_REINFORCEMENT); ++g)
        if (data.ReinforcementMaterial(g).Type() == type)
            return g;
    return -1;
}

rapidjson::Document CodesPayload(const std::string& name)
{
    rapidjson::Document codes;
    codes.Parse((R"({"concrete": ")" + name + "\"}").c_str());
    return codes;
}

/// The prestress the strand's bar group of `BuildPrestressedBeams` is given: a stress of
/// 1000 MPa, applied in full.
const CPreStress kStrandPrestress(2, 1000e6, 1.0, true);

/// A 400 x 800 beam under `code`: section 1 with three 20 mm steel bars and a prestressed
/// 15.2 mm strand as bar groups, section 2 the same bars and strand placed by hand (the file
/// keeps no prestress of a bar placed by hand), each with one case; sections 3 and 4, without
/// tasks, a steel plate of the code's second steel grade and an FRP plate of its first FRP grade.
void BuildPrestressedBeams(PellixApp& app, const std::string& code)
{
    CUnit units;
    units.SetUnitSi();
    app.New(to_wstring(code), units);
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(100);
    const int steel = FirstOfKind(data, 1) + 1 < data.NumGrade(MAT_REINFORCEMENT) &&
                              data.ReinforcementMaterial(FirstOfKind(data, 1) + 1).Type() == 1
                          ? FirstOfKind(data, 1) + 1
                          : FirstOfKind(data, 1);
    const int strand = FirstOfKind(data, 2);
    const int concrete = data.NumGrade(MAT_CONCRETE) / 2;

    CSection groups;
    CSecComp beam = Component(MAT_CONCRETE, "STD R 800 400", concrete);
    AddBarInput(beam, "LINE -150,-350 150,-350 3 " + BarGrade(data, steel) + "20");
    AddBarInput(beam, "POINT 0,-250 " + BarGrade(data, strand) + "15.2", kStrandPrestress);
    groups.AddComponent(beam);
    app.AddSection(groups);

    CSection byHand;
    CSecComp placed = Component(MAT_CONCRETE, "STD R 800 400", concrete);
    std::vector<CBar> bars;
    for (double y : {-0.15, 0.0, 0.15})
    {
        CBar bar;
        bar.SetPosition({y, -0.35});
        bar.SetDiameter(0.020);
        bar.SetGrade(steel);
        bar.SetLabel(data.ReinforcementMaterial(steel).Label());
        bars.push_back(bar);
    }
    CBar tendon;
    tendon.SetPosition({0.0, -0.25});
    tendon.SetDiameter(0.0152);
    tendon.SetGrade(strand);
    tendon.SetLabel(data.ReinforcementMaterial(strand).Label());
    bars.push_back(tendon);
    placed.SetBars(bars);
    byHand.AddComponent(placed);
    app.AddSection(byHand);

    for (int s = 0; s < 2; ++s)
    {
        app.generateRebar(data.getSection(s));
        app.addTask(s);
        app.setCaseInput(s, 0, 0, {-200e3, -250e3, 0.0});
    }

    CSection steelPlate;
    steelPlate.AddComponent(
        Component(MAT_STEEL, "STD R 20 300", std::min(1, data.NumGrade(MAT_STEEL) - 1)));
    app.AddSection(steelPlate);
    CSection frpPlate;
    frpPlate.AddComponent(Component(MAT_FRP, "STD R 5 300", 0));
    app.AddSection(frpPlate);
}

/// The sections of `BuildPrestressedBeams` that hold the steel and the FRP plate.
constexpr int kPlateSections[] = {2, 3};

/// The strength by which a change of code matches the grade of a steel or FRP component.
double MatchedStrength(const CPellixData& data, const CSecComp& component)
{
    return component.MaterialType() == MAT_STEEL
               ? data.SteelMaterial(component.MaterialGrade()).Fy()
               : data.FrpMaterial(component.MaterialGrade()).Strength();
}

/// The strength utilisation of each section's case; NaN where the solve failed.
std::vector<double> CodeSweepUtilisations(PellixApp& app)
{
    std::vector<double> result;
    for (int s = 0; s < app.pData()->NumSections(); ++s)
    {
        if (app.pData()->getSection(s).Tasks().empty())
            continue;
        double utilisation = std::nan("");
        try
        {
            app.SolveTask(app.pData()->getSection(s), 0);
            rapidjson::Document doc;
            doc.SetObject();
            std::string err;
            if (app.GetCaseResults(s, 0, {0}, doc, err, false) &&
                doc["results"][0].HasMember("utilisation"))
                utilisation = doc["results"][0]["utilisation"].GetDouble();
            else
                ADD_FAILURE() << "section " << s + 1 << ": " << err;
        }
        catch (const std::exception& error)
        {
            ADD_FAILURE() << "section " << s + 1 << " could not be solved: " << error.what();
        }
        result.push_back(utilisation);
    }
    return result;
}

class ChangeOfCode : public FolderTest
{
protected:
    ChangeOfCode() : FolderTest("codes") {}

    /// Every placed bar of the two beams names a grade of the lists: steel bars a steel bar grade, the tendon
    /// the code's strand; every bar input is valid.
    static void ExpectBarsOfTheirKind(const CPellixData& data)
    {
        const int strand = FirstOfKind(data, 2);
        ASSERT_GE(strand, 0);
        for (int s = 0; s < 2; ++s)
        {
            SCOPED_TRACE("section " + std::to_string(s + 1));
            const CSecComp& beam = data.getSection(s).m_section.Component(0);
            const std::vector<CBar>& bars = beam.Concrete().Bars();
            ASSERT_EQ(bars.size(), 4u);
            int tendons = 0;
            for (const CBar& bar : bars)
            {
                ASSERT_GE(bar.Grade(), 0);
                ASSERT_LT(bar.Grade(), data.NumGrade(MAT_REINFORCEMENT));
                const bool prestressed = bar.Diameter() < 0.016;
                EXPECT_EQ(data.ReinforcementMaterial(bar.Grade()).Type(), prestressed ? 2 : 1);
                if (prestressed)
                {
                    ++tendons;
                    EXPECT_EQ(bar.Grade(), strand);
                }
            }
            EXPECT_EQ(tendons, 1);
            for (const CBarInput& input : beam.Concrete().GetReinforcement().BarInputs())
                EXPECT_TRUE(input.IsDescriptionValid()) << to_string(input.Description());
        }
        // The strand's bar group keeps its prestress.
        const auto& inputs =
            data.getSection(0).m_section.Component(0).Concrete().GetReinforcement().BarInputs();
        ASSERT_EQ(inputs.size(), 2u);
        EXPECT_TRUE(inputs[1].PreStress() == kStrandPrestress);
        EXPECT_FALSE(inputs[0].PreStress().IsSet());
    }

    /// The strengths of the steel and the FRP plate.
    static std::vector<double> PlateStrengths(const CPellixData& data)
    {
        std::vector<double> strengths;
        for (int s : kPlateSections)
            strengths.push_back(MatchedStrength(data, data.getSection(s).m_section.Component(0)));
        return strengths;
    }

    /// Each plate keeps its material and takes the strongest grade of the new code that is not
    /// stronger than its former grade, or the weakest grade when every one is stronger.
    static void ExpectPlatesMatchedByStrength(const CPellixData& data,
                                              const std::vector<double>& before)
    {
        std::vector<CSecComp> plates;
        for (int s : kPlateSections)
            plates.push_back(data.getSection(s).m_section.Component(0));
        ASSERT_EQ(plates.size(), before.size());
        const MatType kinds[] = {MAT_STEEL, MAT_FRP};
        for (std::size_t p = 0; p < plates.size(); ++p)
        {
            SCOPED_TRACE(p == 0 ? "steel plate" : "FRP plate");
            const MatType kind = kinds[p];
            ASSERT_EQ(plates[p].MaterialType(), kind);
            ASSERT_GE(plates[p].MaterialGrade(), 0);
            ASSERT_LT(plates[p].MaterialGrade(), data.NumGrade(kind));
            const double chosen = MatchedStrength(data, plates[p]);
            // Strengths read back in other units agree to their round-off.
            const double ceiling = before[p] * (1.0 + 1e-6);
            double weakest = chosen;
            for (int g = 0; g < data.NumGrade(kind); ++g)
            {
                CSecComp other = plates[p];
                other.SetMaterialGrade(g);
                const double strength = MatchedStrength(data, other);
                weakest = std::min(weakest, strength);
                if (chosen <= ceiling)
                {
                    EXPECT_FALSE(strength > chosen && strength <= ceiling)
                        << "grade " << g << " of " << strength << " lies nearer below "
                        << before[p];
                }
            }
            if (chosen > ceiling)
            {
                EXPECT_EQ(chosen, weakest) << "a weaker grade than " << before[p] << " exists";
            }
        }
    }
};

// From one code to every other one, and then through every code in turn.
constexpr std::size_t kChangeOfCodeStride = 18;

TEST_F(ChangeOfCode, BarsAndTendonsKeepTheirKindAndSolveAsAfterOpening)
{
    const std::vector<std::string> codes = OfferedCodeNames();
    ASSERT_GT(codes.size(), 40u);
    // Under a sanitizer, where a solve, a save and an open cost tens of times more, a turning
    // share of the changes is checked whole, half a turn apart for the changes from a fresh EC2
    // project, so that both kinds are checked; the chain still goes through every code, its
    // bars and plates checked at each.
    const Kavro::Tests::SanitizerShare share(kChangeOfCodeStride);
    SCOPED_TRACE(share.Trace());
    PellixApp chain;
    BuildPrestressedBeams(chain, codes.front());
    for (std::size_t i = 0; i < codes.size(); ++i)
    {
        const std::string& to = codes[(i + 1) % codes.size()];
        for (const bool fromEc2 : {true, false})
        {
            const bool whole = share.Takes(i + (fromEc2 ? share.Stride() / 2 : 0));
            if (fromEc2 && !whole)
                continue;
            SCOPED_TRACE((fromEc2 ? std::string("EC2_GB_04") : codes[i]) + " to " + to);
            PellixApp fresh;
            if (fromEc2)
                BuildPrestressedBeams(fresh, "EC2_GB_04");
            PellixApp& project = fromEc2 ? fresh : chain;
            const std::vector<double> plates = PlateStrengths(*project.pData());
            ASSERT_NO_THROW(project.pData()->CheckCodes(CodesPayload(to)));
            project.setCodes(CodesPayload(to));
            project.updateSections(true, L"");
            ASSERT_EQ(to_string(project.pData()->concreteCode().String()), to);
            ExpectBarsOfTheirKind(*project.pData());
            ExpectPlatesMatchedByStrength(*project.pData(), plates);
            if (!whole)
                continue;
            const std::vector<double> solved = CodeSweepUtilisations(project);
            for (double u : solved)
                EXPECT_TRUE(std::isfinite(u) && u > 0.0) << u;

            const int grades = project.pData()->NumGrade(MAT_REINFORCEMENT);
            const auto [first, second] = SaveOpenSave(
                project, folder / "first.pxs", folder / "second.pxs",
                [&]
                {
                    EXPECT_EQ(project.pData()->NumGrade(MAT_REINFORCEMENT), grades)
                        << "opening added a grade";
                    ExpectBarsOfTheirKind(*project.pData());
                    const std::vector<double> reopened = CodeSweepUtilisations(project);
                    ASSERT_EQ(reopened.size(), solved.size());
                    for (std::size_t s = 0; s < solved.size(); ++s)
                        EXPECT_NEAR(reopened[s], solved[s], 1e-9 * solved[s])
                            << "section " << s + 1;
                });
            EXPECT_TRUE(first == second) << "save, open and save differ";
        }
    }
}

// BS 8110, BS 5400 and the codes of their family list two steel bar grades and the 1770 strand:
// a project's strand (the fourth reinforcement grade under EC2) becomes that strand, its bars
// the second grade, by place.
TEST_F(ChangeOfCode, TheStrandOfACodeWithFewerBarGradesIsTheNewStrand)
{
    PellixApp app;
    BuildPrestressedBeams(app, "EC2_GB_04");
    ASSERT_EQ(FirstOfKind(*app.pData(), 2), 3);
    app.setCodes(CodesPayload("BS8110_97"));
    app.updateSections(true, L"");
    const CPellixData& data = *app.pData();
    for (const CBar& bar : data.getSection(1).m_section.Component(0).Concrete().Bars())
    {
        const bool tendon = bar.Diameter() < 0.016;
        EXPECT_EQ(to_string(data.ReinforcementMaterial(bar.Grade()).Name()),
                  tendon ? "1770 strand" : "Grade 460");
        // A bar named by its grade's label reads back as that grade.
        EXPECT_EQ(to_string(bar.Label()), tendon ? "P" : "T");
    }
    const auto& inputs = data.getSection(0).m_section.Component(0).Concrete().GetReinforcement();
    ASSERT_EQ(inputs.BarInputs().size(), 2u);
    EXPECT_EQ(inputs.BarInputs()[0].Description(), L"LINE (mm) -150,-350 150,-350 3T20");
    EXPECT_EQ(inputs.BarInputs()[1].Description(), L"POINT (mm) 0,-250 P15.2");
}

// FRP bars have a grade of their kind in the US, AASHTO and CSA S6 codes only: a change to
// another code is refused, naming the grade and the section, and changes nothing. Bar sizes
// named in the US table are kept as their diameters where the new code has no such names.
TEST_F(ChangeOfCode, FrpBarsWithoutAGradeOfTheirKindRefuseTheChange)
{
    PellixApp app;
    CUnit units;
    units.SetUnitSi();
    app.New(L"ACI318_19", units);
    CPellixData& data = *app.pData();
    CSection definition;
    CSecComp beam = Component(MAT_CONCRETE, "STD R 600 300", 2);
    AddBarInput(beam, "LINE -100,-250 100,-250 3 " + BarGrade(data, FirstOfKind(data, 3)) + "#5");
    AddBarInput(beam, "LINE -100,250 100,250 2 " + BarGrade(data, 1) + "#5");
    definition.AddComponent(beam);
    app.AddSection(definition);
    app.generateRebar(data.getSection(0));
    const std::wstring before = app.fileString(true);

    try
    {
        app.setCodes(CodesPayload("EC2_GB_04"));
        ADD_FAILURE() << "the change was not refused";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "The design code EC2_GB_04 has no FRP reinforcement grade for "
                                   "the bars of grade GFRP in section 1: change or delete those "
                                   "bars first.");
    }
    EXPECT_THROW(data.CheckCodes(CodesPayload("EC2_GB_04")), std::runtime_error);
    EXPECT_TRUE(app.fileString(true) == before) << "the refused change changed the project";

    // CSA S6 has FRP bars and sizes of its own: "#5" (ACI 318-19 Appendix A: 15.9 mm nominal)
    // is kept as its diameter.
    ASSERT_EQ(data.getSection(0).m_section.Component(0).Concrete().Bars().size(), 5u);
    EXPECT_NEAR(data.getSection(0).m_section.Component(0).Concrete().Bars()[0].Diameter(), 0.0159,
                1e-12);
    app.setCodes(CodesPayload("CSA_S6_14"));
    app.updateSections(true, L"");
    const std::vector<CBar>& bars = data.getSection(0).m_section.Component(0).Concrete().Bars();
    ASSERT_EQ(bars.size(), 5u);
    for (const CBar& bar : bars)
        EXPECT_NEAR(bar.Diameter(), 0.0159, 1e-12);
    EXPECT_EQ(to_string(data.ReinforcementMaterial(bars[0].Grade()).Name()), "GFRP");
    EXPECT_EQ(data.ReinforcementMaterial(bars[3].Grade()).Type(), 1);
}

/// Adds to `app` a copy of the standard grade `standard` of `type` under the name `name` (and,
/// for reinforcement, the label `label`); its index.
int AddUserCopy(PellixApp& app, MatType type, const wchar_t* standard, const wchar_t* name,
                const wchar_t* label = L"")
{
    CPellixData& data = *app.pData();
    const int index = data.FindMaterial(standard, type).second;
    const auto add = [&](auto grade)
    {
        grade.SetName(name);
        data.AddGrade(grade, false);
    };
    if (type == MAT_REINFORCEMENT)
    {
        Design::CMatRebar grade = data.ReinforcementMaterial(index);
        grade.SetLabel(label);
        add(grade);
    }
    else if (type == MAT_CONCRETE)
        add(data.ConcreteMaterial(index));
    else
        add(data.SteelMaterial(index));
    return data.NumGrade(type) - 1;
}

// Choosing the design code the project already has changes nothing: its user grades (concrete,
// steel and a copy of B500B, all in use) and the sections' grades stay, and the project writes
// the same file.
TEST_F(ChangeOfCode, TheCodeTheProjectHasChangesNothing)
{
    PellixApp app;
    BuildPrestressedBeams(app, "EC2_GB_04");
    CPellixData& data = *app.pData();
    const int concrete = AddUserCopy(app, MAT_CONCRETE, L"C12/15", L"Site C12");
    const int steel = AddUserCopy(app, MAT_STEEL, L"S355", L"Site S355");
    const int bars = AddUserCopy(app, MAT_REINFORCEMENT, L"B500B", L"Site B500B", L"SB");
    data.getSection(0).m_section.Component(0).SetMaterialGrade(concrete);
    data.getSection(2).m_section.Component(0).SetMaterialGrade(steel);
    for (CBar& bar : data.getSection(1).m_section.Component(0).Concrete().Bars())
        if (bar.Diameter() > 0.016)
        {
            bar.SetGrade(bars);
            bar.SetLabel(L"SB");
        }
    const std::wstring before = app.fileString(true);
    const int grades = data.TotalNonStandardGrades();
    ASSERT_EQ(grades, 3);

    EXPECT_TRUE(data.SelectsCurrentCode(CodesPayload("EC2_GB_04")));
    EXPECT_FALSE(data.SelectsCurrentCode(CodesPayload("EC2_DE_04")));
    ASSERT_NO_THROW(data.CheckCodes(CodesPayload("EC2_GB_04")));
    app.setCodes(CodesPayload("EC2_GB_04"));
    EXPECT_EQ(data.TotalNonStandardGrades(), grades);
    EXPECT_EQ(data.getSection(0).m_section.Component(0).MaterialGrade(), concrete);
    EXPECT_EQ(data.getSection(2).m_section.Component(0).MaterialGrade(), steel);
    EXPECT_TRUE(app.fileString(true) == before) << "choosing the same code changed the project";
}

// Where the code does change, a user's reinforcement grade goes to the new code's grade of
// nearest strength and then of nearest ductility. EN 1992-1-1 Annex C, Table C.1: class A
// eps_uk >= 2.5 %, k >= 1.05; class B 5.0 %, 1.08; class C 7.5 %, 1.15. Copies of B500A, B500B
// and B500C (all fyk = 500 MPa) keep their class under every other EC2 annex.
TEST_F(ChangeOfCode, AUserCopyOfEachDuctilityClassKeepsItsClassUnderAnotherAnnex)
{
    struct DuctilityClass
    {
        const wchar_t* standard;
        double epsilonUk;
        double k;
    };
    const DuctilityClass classes[] = {
        {L"B500A", 0.025, 1.05}, {L"B500B", 0.050, 1.08}, {L"B500C", 0.075, 1.15}};
    std::vector<std::string> annexes;
    for (const std::string& code : OfferedCodeNames())
        if ((code.starts_with("EC2") || code.starts_with("BS_EC2")) && code != "EC2_GB_04")
            annexes.push_back(code);
    ASSERT_GE(annexes.size(), 5u);
    for (const std::string& to : annexes)
    {
        SCOPED_TRACE("EC2_GB_04 to " + to);
        PellixApp app;
        CUnit units;
        units.SetUnitSi();
        app.New(L"EC2_GB_04", units);
        CPellixData& data = *app.pData();
        for (const DuctilityClass& ductility : classes)
        {
            const std::wstring name = std::wstring(L"Copy of ") + ductility.standard;
            const std::wstring label = std::wstring(L"K") + ductility.standard[4];
            const int copy =
                AddUserCopy(app, MAT_REINFORCEMENT, ductility.standard, name.c_str(), label.c_str());
            CSecComp beam = Component(MAT_CONCRETE, "STD R 500 300", 4);
            AddBarInput(beam, "LINE -100,-200 100,-200 3 " + BarGrade(data, copy) + "20");
            CSection section;
            section.AddComponent(beam);
            app.AddSection(section);
            app.generateRebar(data.getSection(data.NumSections() - 1));
        }
        app.setCodes(CodesPayload(to));
        app.updateSections(true, L"");
        const std::shared_ptr<Design::CConcCodeData> code = data.CodePointer();
        for (std::size_t c = 0; c < std::size(classes); ++c)
        {
            const DuctilityClass& ductility = classes[c];
            SCOPED_TRACE(to_string(ductility.standard));
            // Only the annexes that list the class can keep it.
            if (data.FindMaterial(ductility.standard, MAT_REINFORCEMENT).first == MAT_NOTFOUND)
                continue;
            const std::vector<CBar>& placed =
                data.getSection(static_cast<int>(c)).m_section.Component(0).Concrete().Bars();
            ASSERT_EQ(placed.size(), 3u);
            for (const CBar& bar : placed)
            {
                const Design::CMatRebar& grade = data.ReinforcementMaterial(bar.Grade());
                EXPECT_EQ(to_string(grade.Name()), to_string(ductility.standard));
                EXPECT_DOUBLE_EQ(grade.EpsilonUk(), ductility.epsilonUk);
                EXPECT_NEAR(grade.Khard(), ductility.k, 1e-12);
            }
        }
    }
}

} // namespace
