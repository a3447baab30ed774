// A change of the project's units leaves every section as it was: a profile without a unit is in
// millimetres whatever the units, before the change, after it and after the project is saved
// and opened again.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"

#include "VmUtil/Json.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;

/// A unit set in the page's form.
struct UnitChoice
{
    const char* force;
    const char* sectionDims;
    const char* stress;
};

std::string UnitsPayloadOf(const UnitChoice& units)
{
    return std::string(R"j({"force": ")j") + units.force +
           R"j(", "length": "m", "sectionDims": ")j" + units.sectionDims + R"j(", "stress": ")j" +
           units.stress + R"j(", "mass": "tonne", "strain": "‰", "temperature": "°C"})j";
}

std::string UnitSweepNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

/// One section of the sweep: its components' JSON, given the project's metres per section unit
/// and per bar unit, and each component's area worked out by hand (m²).
struct UnitSweepSection
{
    const char* name;
    std::string (*components)(const CPellixData& data, double perSection, double perBar);
    std::vector<double> areas;
};

std::string UnitSweepConcrete(const CPellixData& data)
{
    return to_string(
        data.ConcreteMaterial(data.FindMaterial(L"C30/37", MAT_CONCRETE).second).Name());
}

std::string UnitSweepRebar(const CPellixData& data)
{
    return to_string(data.ReinforcementMaterial(1).Label());
}

/// 600 x 400 without a unit, its four bars placed by hand (y, z in the section unit, diameters in
/// the bar unit), and a 2 x 300 plate without a unit just below it: 0.6 · 0.4 = 0.24 m² and
/// 0.002 · 0.3 = 6e-4 m².
std::string HandPlacedBarsAndPlate(const CPellixData& data, double perSection, double perBar)
{
    std::string bars;
    for (const auto& [y, z] : {std::pair{-0.15, -0.25}, {0.15, -0.25}, {-0.15, 0.25}, {0.15, 0.25}})
    {
        bars += std::string(bars.empty() ? "" : ", ") + R"j({"y": )j" +
                UnitSweepNumber(y / perSection) + R"j(, "z": )j" + UnitSweepNumber(z / perSection) +
                R"j(, "diameter": )j" + UnitSweepNumber(0.02 / perBar) + R"j(, "grade": 1})j";
    }
    return R"j({"name": "web", "material": "concrete", "grade": ")j" + UnitSweepConcrete(data) +
           R"j(", "profile": "STD R 600 400", "bars": [)j" + bars +
           R"j(]}, {"name": "plate", "material": "steel", "grade": ")j" +
           to_string(data.SteelMaterial(0).Name()) +
           R"j(", "profile": "STD R 2 300 [T(0|-301)]"})j";
}

/// 60 x 40 cm, its bars described in millimetres: 0.24 m².
std::string CentimetreProfile(const CPellixData& data, double, double)
{
    return R"j({"name": "cm", "material": "concrete", "grade": ")j" + UnitSweepConcrete(data) +
           R"j(", "profile": "STD R 60 40 (cm)", "reinforcement": {"groups": [{"type": "LINE",
           "description": "LINE (mm) -150,-250 150,-250 3 \")j" +
           UnitSweepRebar(data) + R"j(\"20"}]}})j";
}

/// A 300 x 500 outline without a unit, its bars described without a unit: 0.15 m².
std::string OutlineWithoutUnit(const CPellixData& data, double, double)
{
    return R"j({"name": "outline", "material": "concrete", "grade": ")j" + UnitSweepConcrete(data) +
           R"j(", "profile": "GEO P M(-150|-250) L(150|-250) L(150|250) L(-150|250)",
           "reinforcement": {"groups": [{"type": "LINE",
           "description": "LINE -100,-200 100,-200 3 \")j" +
           UnitSweepRebar(data) + R"j(\"20"}]}})j";
}

/// A 12 x 20 in outline, turned and moved: 0.3048 · 0.508 = 0.1548384 m².
std::string OutlineInInches(const CPellixData& data, double, double)
{
    return R"j({"name": "inches", "material": "concrete", "grade": ")j" + UnitSweepConcrete(data) +
           R"j(", "profile": "GEO P (in) M(-6|-10) L(6|-10) L(6|10) L(-6|10) [R(90) T(1|2)]",
           "reinforcement": {"groups": [{"type": "POINT",
           "description": "POINT (in) -6,0 6,0 2 \")j" +
           UnitSweepRebar(data) + R"j(\"0.75"}]}})j";
}

const UnitSweepSection kUnitSweepSections[] = {
    {"hand-placed bars and a plate", HandPlacedBarsAndPlate, {0.24, 6e-4}},
    {"a profile in centimetres", CentimetreProfile, {0.24}},
    {"an outline without a unit", OutlineWithoutUnit, {0.15}},
    {"an outline in inches", OutlineInInches, {0.3048 * 0.508}},
};

const UnitChoice kStarts[] = {
    {"N", "mm", "MPa"}, {"kN", "cm", "MPa"}, {"N", "m", "Pa"}, {"kip", "in", "ksi"}};

/// Each start changed in one quantity at a time: the section unit to each other one, the
/// force alone, the stress alone.
std::vector<UnitChoice> ChangesOf(const UnitChoice& start)
{
    std::vector<UnitChoice> changes;
    for (const char* section : {"mm", "cm", "m", "in"})
        if (std::string(section) != start.sectionDims)
            changes.push_back({start.force, section, start.stress});
    changes.push_back(
        {std::string(start.force) == "kip" ? "MN" : "kip", start.sectionDims, start.stress});
    changes.push_back(
        {start.force, start.sectionDims, std::string(start.stress) == "GPa" ? "ksi" : "GPa"});
    return changes;
}

class ChangeOfUnits : public Kavro::Tests::FolderTest
{
protected:
    ChangeOfUnits() : FolderTest("units") {}

    /// A project in `units` holding the sweep's sections, each with one task of one case.
    static void Build(PellixApp& app, const UnitChoice& units)
    {
        CUnit si;
        si.SetUnitSi();
        app.New(L"EC2_GB_04", si);
        CPellixData& data = *app.pData();
        data.setSurfaceRefinementPoints(100);
        rapidjson::Document payload;
        payload.Parse(UnitsPayloadOf(units).c_str());
        app.setUnits(payload);
        const double perSection = 1.0 / data.Units().Conversion(DIM_SECTION);
        const double perBar = 1.0 / data.Units().Conversion(DIM_BAR);
        int index = 0;
        for (const UnitSweepSection& section : kUnitSweepSections)
        {
            rapidjson::Document json;
            json.Parse((std::string(R"j({"name": ")j") + section.name + R"j(", "components": [)j" +
                        section.components(data, perSection, perBar) + R"j(], "tasks": [{}]})j")
                           .c_str());
            ASSERT_FALSE(json.HasParseError()) << section.name;
            app.setSection(index, json);
            app.setCaseInput(index, 0, 0, {-400e3, -60e3, 10e3});
            ++index;
        }
    }

    /// Each component's area, by section.
    static std::vector<std::vector<double>> Areas(const PellixApp& app)
    {
        std::vector<std::vector<double>> areas;
        for (const auto& section : const_cast<PellixApp&>(app).pData()->Sections())
        {
            std::vector<double>& list = areas.emplace_back();
            for (const CSecComp& component : section.m_section.Components())
                list.push_back(component.Properties().area);
        }
        return areas;
    }

    /// The strength utilisation of each section's case.
    static std::vector<double> Utilisations(PellixApp& app)
    {
        std::vector<double> result;
        for (int s = 0; s < app.pData()->NumSections(); ++s)
        {
            app.SolveTask(app.pData()->getSection(s), 0);
            rapidjson::Document doc;
            doc.SetObject();
            std::string err;
            EXPECT_TRUE(app.GetCaseResults(s, 0, {0}, doc, err, false)) << err;
            const rapidjson::Value& at = doc["results"][0];
            result.push_back(at.HasMember("utilisation") ? at["utilisation"].GetDouble() : -1.0);
        }
        return result;
    }

    static void ExpectHandAreas(const std::vector<std::vector<double>>& areas)
    {
        ASSERT_EQ(areas.size(), std::size(kUnitSweepSections));
        for (std::size_t s = 0; s < areas.size(); ++s)
        {
            SCOPED_TRACE(kUnitSweepSections[s].name);
            ASSERT_EQ(areas[s].size(), kUnitSweepSections[s].areas.size());
            for (std::size_t c = 0; c < areas[s].size(); ++c)
                EXPECT_NEAR(areas[s][c], kUnitSweepSections[s].areas[c],
                            1e-12 * kUnitSweepSections[s].areas[c]);
        }
    }
};

// One test for each set of units the project starts in.
class ChangeOfUnitsFrom : public ChangeOfUnits, public ::testing::WithParamInterface<std::size_t>
{
};

TEST_P(ChangeOfUnitsFrom, EverySectionKeepsItsSizeItsResultsAndItsFile)
{
    // Under a sanitizer, where a solve costs tens of times more, a share of the changes is
    // solved, turning from start to start and from run to run; every change still has its
    // areas and its file checked.
    const Kavro::Tests::SanitizerShare share(3);
    SCOPED_TRACE(share.Trace());
    std::size_t changes = GetParam();
    const UnitChoice& start = kStarts[GetParam()];
    for (const UnitChoice& change : ChangesOf(start))
    {
        SCOPED_TRACE(UnitsPayloadOf(start) + " to " + UnitsPayloadOf(change));
        const bool solve = share.Takes(changes++);
        PellixApp app;
        Build(app, start);
        const std::vector<std::vector<double>> areas = Areas(app);
        ExpectHandAreas(areas);
        const std::vector<double> before = solve ? Utilisations(app) : std::vector<double>{};
        for (double u : before)
            ASSERT_GT(u, 0.01) << "each case must load its section";

        // As the page's unit message changes them: the section unit's label first.
        const std::wstring label = app.pData()->Units().UnitString(DIM_SECTION, true);
        rapidjson::Document payload;
        payload.Parse(UnitsPayloadOf(change).c_str());
        app.setUnits(payload);
        app.updateSections(false, label);

        ExpectHandAreas(Areas(app));
        const std::vector<double> after = solve ? Utilisations(app) : std::vector<double>{};
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t s = 0; s < after.size(); ++s)
            EXPECT_NEAR(after[s], before[s], 1e-9 * before[s]) << kUnitSweepSections[s].name;

        // A second change of units finds every profile naming its unit: nothing moves.
        const std::wstring again = app.pData()->Units().UnitString(DIM_SECTION, true);
        app.updateSections(false, again);
        ExpectHandAreas(Areas(app));

        const auto [a, b] = Kavro::Tests::SaveOpenSave(
            app, folder / "first.pxs", folder / "second.pxs",
            [&]
            {
                ExpectHandAreas(Areas(app));
                if (!solve)
                    return;
                const std::vector<double> reopened = Utilisations(app);
                for (std::size_t s = 0; s < reopened.size(); ++s)
                    EXPECT_NEAR(reopened[s], before[s], 1e-9 * before[s])
                        << kUnitSweepSections[s].name;
            });
        EXPECT_TRUE(a == b) << "save, open and save differ";
    }
}

INSTANTIATE_TEST_SUITE_P(ChangeOfUnits, ChangeOfUnitsFrom,
                         ::testing::Range<std::size_t>(0, std::size(kStarts)));

// A profile the page gives without a unit is in millimetres in a project in centimetres too,
// and the file keeps that size; the change of units that follows names the millimetre.
TEST_F(ChangeOfUnits, AProfileWithoutAUnitIsInMillimetresInACentimetreProject)
{
    PellixApp app;
    Build(app, {"kN", "cm", "MPa"});
    const CSecComp& web = app.pData()->getSection(0).m_section.Component(0);
    EXPECT_EQ(web.UserDesc(), "STD R 600 400");
    EXPECT_NEAR(web.Properties().area, 0.24, 1e-15); // 0.6 m · 0.4 m

    const std::wstring label = app.pData()->Units().UnitString(DIM_SECTION, true);
    rapidjson::Document payload;
    payload.Parse(UnitsPayloadOf({"kip", "cm", "MPa"}).c_str());
    app.setUnits(payload);
    app.updateSections(false, label);
    const CSection& section = app.pData()->getSection(0).m_section;
    EXPECT_EQ(section.Component(0).UserDesc(), "STD R 600 400 (mm)");
    EXPECT_EQ(section.Component(1).UserDesc(), "STD R 2 300 (mm) [T(0|-301)]");
    EXPECT_EQ(app.pData()->getSection(1).m_section.Component(0).UserDesc(), "STD R 60 40 (cm)");
}

} // namespace
