// The project reader against files edited member by member: each member it cannot take as
// written is refused with the member named, and what it opens means what the file says.

#include "TestFolder.h"
#include "logic/PellixApp.h"
#include "VmData/CBar.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/CSection.h"
#include "VmUtil/StringConv.h"
#include "model/AnalysisTask.h"
#include "LogicTestSupport.h"
#include "SanitizerShare.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
namespace fs = std::filesystem;
using Kavro::Tests::FileText;

void ReaderTestWrite(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReaderTestCompact(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

/// A section of every kind of member the reader takes, in grades of the project's own (copies of
/// the code's under other names, so that the file holds every member of each; the steel's
/// strength curve given by explicit points): a concrete web with a bar group, a tendon group
/// with its prestress (a stress of 1000 MPa, well within the strand's law) and a link group; a
/// steel plate and an FRP strip below it; a concrete topping with bars placed one by one (one
/// naming its grade by index, one by its label); a strength-and-serviceability load task, a
/// serviceability task preloaded from its first case, and a deformation task with a constraint,
/// inactive components and every code option. Lengths in mm, forces in N (the file's units are
/// kN and m only for display).
constexpr const char* kRichSection = R"({"name": "rich", "components": [
  {"name": "web", "material": "concrete", "grade": "Site C30", "profile": "STD R 600 400",
   "cover": {"top": 40, "bottom": 40, "left": 40, "right": 40}, "aggregate": 20,
   "reinforcement": {"groups": [
     {"type": "LINE", "description": "LINE -150,-250 150,-250 3 \"S\"20"},
     {"type": "LINE", "description": "LINE -100,-200 100,-200 2 \"T\"15.2",
      "prestress": {"action": 2, "value": 1000e6, "xi": 0.0, "exclude": false}},
     {"type": "LINK", "description": "LINK \"S\"10-200"}]}},
  {"name": "plate", "material": "steel", "grade": "Site S355",
   "profile": "STD R 20 300 [T(0|-310)]"},
  {"name": "strip", "material": "frp", "grade": "Site CFRP",
   "profile": "STD R 2 200 [T(0|-321)]"},
  {"name": "topping", "material": "concrete", "grade": "Site C30",
   "profile": "STD R 60 400 [T(0|330)]",
   "bars": [{"y": -100, "z": 330, "diameter": 12, "grade": 4, "label": ""},
            {"y": 100, "z": 330, "diameter": 12, "grade": 0, "label": "S"}]}],
 "tasks": [
  {"action": "LOAD", "state": "ULS + SLS",
   "cases": [{"load": {"fx": -100000, "myy": 150000, "mzz": 10000}},
             {"load": {"myy": -80000}}]},
  {"action": "LOAD", "state": "SLS", "preload": {"active": true, "taskRef": 1, "caseRef": 1},
   "preloadInclCurv": true, "userNotes": "notes",
   "cases": [{"load": {"fx": -50000, "myy": 60000}}]},
  {"action": "DEFORMATION", "state": "ULS + SLS", "constraint": {"kzz": 0}, "loadTerm": "LONG",
   "creepCoefficients": [{"componentID": 1, "creepCoefficient": 2.0}],
   "componentActiveStates": [{"componentID": 1, "activeState": true},
     {"componentID": 2, "activeState": true}, {"componentID": 3, "activeState": false},
     {"componentID": 4, "activeState": true}],
   "codeOptions": {"crackEqn": "Equation 7.9", "Cnom": 0.03, "coverFactor": 1.2,
     "MqMgRatio": 0.5, "userDefinedPhiLower": 0.65, "userDefinedPhiHigher": 0.9,
     "userDefinedStrainLower": 0.002, "userDefinedStrainHigher": 0.005},
   "cases": [{"deformation": {"ex": -0.0005, "kyy": 0.004, "kzz": 0.0}}]}]})";

/// The rich project of one section, saved through the facade as `path`.
void SaveRichProject(const fs::path& path)
{
    CUnit units;
    units.SetUnitkNm();
    PellixApp app;
    app.New(L"EC2_GB_04", units);
    CPellixData& data = *app.pData();
    const auto own = [&](MatType type, const wchar_t* code, const wchar_t* name,
                         const wchar_t* label = nullptr)
    {
        const int index = data.FindMaterial(code, type).second;
        if (type == MAT_REINFORCEMENT)
        {
            Design::CMatRebar grade = data.ReinforcementMaterial(index);
            grade.SetName(name);
            grade.SetLabel(label);
            data.AddGrade(grade, false);
        }
        else if (type == MAT_CONCRETE)
        {
            Design::CMatConc grade = data.ConcreteMaterial(index);
            grade.SetName(name);
            data.AddGrade(grade, false);
        }
        else if (type == MAT_STEEL)
        {
            Design::CMatSteel grade = data.SteelMaterial(index);
            grade.SetName(name);
            // Its strength curve given point by point, the same law on both sides, so that the
            // points of an explicit curve are read from the file too.
            const auto table = [](const std::vector<std::pair<double, double>>& points)
            {
                CTableD t(13, 7);
                for (const auto& [strain, stress] : points)
                    t.Add(strain, stress);
                return t;
            };
            grade.SetModel(LOADSTATE_ULS, LOADSIGN_BOTH, MATMODEL_EXPLICIT);
            grade.SetTable(LOADSTATE_ULS, LOADSIGN_TENSION,
                           table({{-0.05, -380e6}, {-0.0017, -355e6}, {0.0, 0.0}}));
            grade.SetTable(LOADSTATE_ULS, LOADSIGN_COMPRESSION,
                           table({{0.0, 0.0}, {0.0017, 355e6}, {0.05, 380e6}}));
            // Its law drawn through the points, as the page draws it.
            data.CodePointer()->SetSteelCurve(
                grade, Design::CMatInfo(grade.ModelInfo(LOADSTATE_ULS), LOADSTATE_ULS,
                                        LOADTERM_SHORT, 0.0, MATTENSION_UNCRACKED, 1.0));
            data.AddGrade(grade, false);
        }
        else
        {
            Design::CMatFrp grade = data.FrpMaterial(index);
            grade.SetName(name);
            data.AddGrade(grade, false);
        }
    };
    // Reinforcement grades 4 and 5, after the code's four.
    own(MAT_REINFORCEMENT, L"B500B", L"Site B500", L"S");
    own(MAT_REINFORCEMENT, L"Y1860S7", L"Site strand", L"T");
    own(MAT_CONCRETE, L"C30/37", L"Site C30");
    own(MAT_STEEL, L"S355", L"Site S355");
    own(MAT_FRP, L"CFRP E165", L"Site CFRP");
    rapidjson::Document section;
    section.Parse(kRichSection);
    ASSERT_FALSE(section.HasParseError());
    app.setSection(0, section);
    ASSERT_TRUE(app.Save(path, false));
}

/// What solving every task of the open project in order gave (a preload needs the task it
/// names solved first).
struct SolveOutcome
{
    /// The messages of the checks before solving: the tasks they refused.
    std::vector<std::string> refused;
    /// What failed after the checks had passed: a solve that threw, results that could not be
    /// had. Input the checks let through must solve.
    std::vector<std::string> failed;
};

SolveOutcome SolveAll(PellixApp& app)
{
    SolveOutcome outcome;
    CPellixData& data = *app.pData();
    for (int s = 0; s < data.NumSections(); ++s)
        for (int t = 0; t < static_cast<int>(data.getSection(s).Tasks().size()); ++t)
        {
            std::vector<std::string> errs;
            if (!app.preSolutionChecksPassed(errs, s, t))
            {
                outcome.refused.insert(outcome.refused.end(), errs.begin(), errs.end());
                continue;
            }
            const std::string task =
                "section " + std::to_string(s + 1) + ", task " + std::to_string(t + 1) + ": ";
            try
            {
                app.SolveTask(data.getSection(s), t);
                const AnalysisTask& solved =
                    data.getSection(s).Tasks()[static_cast<std::size_t>(t)];
                std::vector<int> cases(solved.m_cases.size());
                std::iota(cases.begin(), cases.end(), 0);
                cases = solved.FilterValidCases(cases).first;
                rapidjson::Document results(rapidjson::kObjectType);
                std::string err;
                if (!app.GetCaseResults(s, t, cases, results, err, false))
                    outcome.failed.push_back(task + err);
            }
            catch (const std::exception& error)
            {
                outcome.failed.push_back(task + error.what());
            }
        }
    return outcome;
}

/// What the open project's prestressed bars are solved with against what the file gives them:
/// the solver takes a bar's prestrain from its grade's law at the prestress (a force over the
/// bar's area), so a prestress the law never reaches has no prestrain that gives it back, and
/// the bar would be solved with another one. Empty when every law gives each prestress back.
std::string UnreachedPrestress(PellixApp& app)
{
    const CPellixData& data = *app.pData();
    for (int s = 0; s < data.NumSections(); ++s)
    {
        const CSection& section = data.getSection(s).m_section;
        for (int c = 0; c < section.NumComponent(); ++c)
        {
            if (!section.Component(c).ConcreteExist())
                continue;
            const std::vector<CBar>& bars = section.Component(c).Concrete().Bars();
            for (std::size_t b = 0; b < bars.size(); ++b)
            {
                const Preload& preload = bars[b].GetPreload();
                if (!bars[b].IsPreloaded() ||
                    (preload.kind != PRELOAD_STRESS && preload.kind != PRELOAD_FORCE))
                    continue;
                const double stress = preload.kind == PRELOAD_STRESS
                                          ? preload.value
                                          : preload.value / bars[b].Area();
                for (const LoadState state : {LOADSTATE_ULS, LOADSTATE_SLS})
                {
                    const Design::CMatCurveParam& law =
                        data.ReinforcementMaterial(bars[b].Grade()).Curve(state);
                    const double prestrain = law.Strain(-stress);
                    const double back = -law.Stress(prestrain);
                    if (!(std::fabs(back - stress) <= 1e-6 * std::fmax(std::fabs(stress), 1.0)))
                        return "component " + std::to_string(c + 1) + ", bar " +
                               std::to_string(b + 1) + ": a prestress of " +
                               std::to_string(stress) + " Pa is solved as " +
                               std::to_string(back) + " Pa (prestrain " +
                               std::to_string(prestrain) + ") in the " +
                               (state == LOADSTATE_ULS ? "ULS" : "SLS") + " law of its grade";
                }
            }
        }
    }
    return {};
}

/// A folder of its own and the rich project saved in it.
class ProjectReader : public Kavro::Tests::FolderTest
{
protected:
    ProjectReader() : FolderTest("reader") {}

    void SetUp() override
    {
        FolderTest::SetUp();
        project = folder / "rich.pxs";
        SaveRichProject(project);
        base.Parse(FileText(project).c_str());
        ASSERT_TRUE(base.IsObject());
    }

    /// The rich project with `edit` made to its JSON, written as `name`.
    fs::path Edited(const std::string& name,
                    const std::function<void(rapidjson::Document&)>& edit) const
    {
        rapidjson::Document copy;
        copy.CopyFrom(base, copy.GetAllocator());
        edit(copy);
        const fs::path file = folder / name;
        ReaderTestWrite(file, ReaderTestCompact(copy));
        return file;
    }

    fs::path project;
    rapidjson::Document base;
};

/// Sets the member at the JSON pointer `at` to the JSON text `json`.
void SetAt(rapidjson::Document& document, const char* at, const char* json)
{
    rapidjson::Document value;
    value.Parse(json);
    ASSERT_FALSE(value.HasParseError()) << json;
    rapidjson::Pointer(at).Set(document, rapidjson::Value(value, document.GetAllocator()));
}

TEST_F(ProjectReader, TheRichProjectOpensAndSolves)
{
    PellixApp app;
    std::string err;
    ASSERT_TRUE(app.Open(project, err).opened) << err;
    EXPECT_EQ(UnreachedPrestress(app), "");
    const SolveOutcome outcome = SolveAll(app);
    EXPECT_EQ(outcome.refused, std::vector<std::string>());
    EXPECT_EQ(outcome.failed, std::vector<std::string>());
    // Every bar of the topping keeps the grade written, by index and by its label "S".
    const std::vector<CBar>& bars = app.pData()->getSection(0).m_section.Component(3).Concrete().Bars();
    ASSERT_EQ(bars.size(), 2U);
    EXPECT_EQ(to_string(app.pData()->ReinforcementMaterial(bars[0].Grade()).Name()), "Site B500");
    EXPECT_EQ(to_string(app.pData()->ReinforcementMaterial(bars[1].Grade()).Name()), "Site B500");
}

TEST_F(ProjectReader, WhatWouldBeDroppedOrReplacedIsRefusedWithTheMemberNamed)
{
    const std::string bigDescription = "LINE -150,-250 150,-250 3 \"S\"20" +
                                       std::string(2 * 1024 * 1024, ' ');
    struct Case
    {
        const char* name;
        std::function<void(rapidjson::Document&)> edit;
        /// Texts the refusal holds, each naming what is refused and where.
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"a load member it does not know",
         [](auto& d) { SetAt(d, "/sections/0/tasks/0/cases/0/load/mxx", "-50000"); },
         {"Section 1", "Task 1", "Case 1", "\"load.mxx\"", "\"fx\", \"myy\" or \"mzz\""}},
        {"a deformation member it does not know",
         [](auto& d) { SetAt(d, "/sections/0/tasks/2/cases/0/deformation/kxx", "0.001"); },
         {"Task 3", "Case 1", "\"deformation.kxx\""}},
        {"a constraint member it does not know",
         [](auto& d) { SetAt(d, "/sections/0/tasks/2/constraint/kyz", "0"); },
         {"Task 3", "\"constraint.kyz\""}},
        {"a unit as an empty object", [](auto& d) { SetAt(d, "/units/force", "{}"); },
         {"\"units.force.label\" is missing"}},
        {"a unit with a misspelt label",
         [](auto& d) { SetAt(d, "/units/force", R"({"lable": "kN"})"); },
         {"\"units.force.label\" is missing"}},
        {"a unit object with a member it does not know",
         [](auto& d) { SetAt(d, "/units/force", R"({"label": "kN", "lable": "N"})"); },
         {"\"units.force.lable\""}},
        {"a quantity it does not know", [](auto& d) { SetAt(d, "/units/forse", R"("N")"); },
         {"\"units.forse\""}},
        {"a bar label that names no grade",
         [](auto& d) { SetAt(d, "/sections/0/components/3/bars/1/label", R"("ZZ")"); },
         {"Section 1", "'topping'", "bar 2", "\"label\" 'ZZ' names no reinforcement grade"}},
        {"a bar grade beyond the grades",
         [](auto& d) { SetAt(d, "/sections/0/components/3/bars/0/grade", "99"); },
         {"Section 1", "'topping'", "bar 1", "\"grade\" 99 is no reinforcement grade",
          "0 to 5"}},
        {"a version that is a word", [](auto& d) { SetAt(d, "/writtenBy/FullVersion", R"("abc")"); },
         {"\"writtenBy.FullVersion\" 'abc' is not a version"}},
        {"an empty version", [](auto& d) { SetAt(d, "/writtenBy/FullVersion", R"("")"); },
         {"\"writtenBy.FullVersion\" '' is not a version"}},
        {"a version of many parts",
         [](auto& d) { SetAt(d, "/writtenBy/FullVersion", R"("10.1.0.0.0.0.0.0.0.0.0.0.0")"); },
         {"\"writtenBy.FullVersion\""}},
        {"a version as a number", [](auto& d) { SetAt(d, "/writtenBy/FullVersion", "10.1"); },
         {"\"writtenBy.FullVersion\" is a number"}},
        {"a curve model without a name",
         [](auto& d) { SetAt(d, "/materials/concrete/0/ULS/compression/model", R"("")"); },
         {"'Site C30'", "\"model\" of the compression side of \"ULS\""}},
        {"a curve model of number 0",
         [](auto& d) { SetAt(d, "/materials/concrete/0/SLS/tension/model", "0"); },
         {"'Site C30'", "\"model\" of the tension side of \"SLS\""}},
        {"a curve's model that names none",
         [](auto& d) { SetAt(d, "/materials/steel/0/curves/SLS/tension", R"("ZZ")"); },
         {"'Site S355'", "SLS curve", "\"curves.SLS\"", "\"tension\" names no material model"}},
        {"a curve value that is not finite",
         [](auto& d) { SetAt(d, "/materials/concrete/0/curves/ULS/segments/0/2", R"("-")"); },
         {"'Site C30'", "ULS curve", "\"curves.ULS\"", "\"segments\" row 1",
          "not a finite number"}},
        {"a component without its material",
         [](auto& d) { rapidjson::Pointer("/sections/0/components/1/material").Erase(d); },
         {"Section 1", "'plate'", "\"material\" is missing"}},
        {"a bar description of megabytes",
         [&](auto& d)
         {
             rapidjson::Pointer("/sections/0/components/0/reinforcement/groups/0/description")
                 .Set(d, rapidjson::Value(bigDescription.c_str(), d.GetAllocator()));
         },
         {"Section 1", "'web'", "\"reinforcement.groups[0].description\"",
          std::to_string(bigDescription.size()) + " characters long"}},
        {"a prestress of another form",
         [](auto& d)
         { SetAt(d, "/sections/0/components/0/reinforcement/groups/1/prestress/value", "true"); },
         {"'web'", "\"reinforcement.groups[1].prestress.value\""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PellixApp app;
        std::string err;
        const fs::path file = Edited("edited.pxs", c.edit);
        EXPECT_FALSE(app.Open(file, err).opened);
        for (const std::string& text : c.says)
            EXPECT_NE(err.find(text), std::string::npos) << err << "\n  lacks: " << text;
        EXPECT_LT(err.size(), 1000U) << "a message the user can read";
    }
}

/// Every member that takes one of a fixed set of values (kinds, actions, states, models, terms)
/// or that refers to another entry of the file (a grade by its name, index or label, the design
/// code), given a value outside its set or one that names nothing: refused, naming the member,
/// never read as a default.
TEST_F(ProjectReader, EveryValueOutsideItsSetOrItsEntriesIsRefusedWithTheMemberNamed)
{
    struct Case
    {
        const char* at;   ///< JSON pointer of the member
        const char* json; ///< the value given
        /// Texts the refusal holds: where, the member, and where the set is small what it takes.
        std::vector<std::string> says;
    };
    const Case cases[] = {
        // The design code, by its name.
        {"/codes/concrete", R"("")", {"\"codes.concrete\"", "is empty"}},
        {"/codes/concrete", R"("  ")", {"\"codes.concrete\"", "is blank"}},
        {"/codes/concrete", R"("EC9")", {"The design code EC9 is not supported"}},
        // Grades: the kind of their list, their kind of concrete or bar, their laws.
        {"/materials/concrete/0/materialType",
         "99",
         {"\"materials.concrete[0].materialType\" of grade 'Site C30'"}},
        {"/materials/concrete/0/materialType",
         "6",
         {"\"materials.concrete[0].materialType\" of grade 'Site C30'"}},
        {"/materials/frp/0/materialType",
         "1",
         {"\"materials.frp[0].materialType\" of grade 'Site CFRP'"}},
        {"/materials/concrete/0/gradeType", "99", {"'Site C30'", "\"gradeType\"", "0 to 1"}},
        {"/materials/reinforcement/0/barType", "99", {"'Site B500'", "\"barType\"", "1 to 3"}},
        {"/materials/reinforcement/0/barType", "0", {"'Site B500'", "\"barType\"", "1 to 3"}},
        {"/materials/reinforcement/0/ductility", "3", {"'Site B500'", "\"ductility\"", "0 to 2"}},
        {"/materials/reinforcement/0/ductility", "-1", {"'Site B500'", "\"ductility\"", "0 to 2"}},
        {"/materials/concrete/0/ULS/compression/model",
         R"("ZZ")",
         {"'Site C30'", "\"model\" of the compression side of \"ULS\""}},
        {"/materials/steel/0/SLS/tension/model",
         "99",
         {"'Site S355'", "\"model\" of the tension side of \"SLS\""}},
        {"/materials/steel/0/curves/SLS/tension",
         R"("ZZ")",
         {"'Site S355'", "\"curves.SLS\"", "\"tension\" names no material model"}},
        // Components: their material, their grade by name and by index.
        {"/sections/0/components/1/material", R"("zz")", {"'plate'", "\"material\""}},
        {"/sections/0/components/1/grade",
         R"("Site S999")",
         {"'plate'", "\"grade\" 'Site S999' names no steel grade"}},
        {"/sections/0/components/1/grade",
         "99",
         {"'plate'", "\"grade\" 99 is no steel grade", "-1 for none chosen"}},
        {"/sections/0/components/0/grade", "-2", {"'web'", "\"grade\" -2 is no concrete grade"}},
        // Bar groups: their kind and their prestress (a strain, a force or a stress).
        {"/sections/0/components/0/reinforcement/groups/0/type",
         R"("ZZ")",
         {"'web'", "\"reinforcement.groups[0].type\" 'ZZ' is no kind of bar group"}},
        {"/sections/0/components/0/reinforcement/groups/1/prestress/action",
         "99",
         {"'web'", "\"reinforcement.groups[1].prestress.action\" 99 is no kind of prestress",
          "0 (a strain), 1 (a force) or 2 (a stress)"}},
        {"/sections/0/components/0/reinforcement/groups/1/prestress/action",
         "3",
         {"'web'", "\"reinforcement.groups[1].prestress.action\" 3"}},
        {"/sections/0/components/0/reinforcement/groups/1/prestress/action",
         "-2",
         {"'web'", "\"reinforcement.groups[1].prestress.action\" -2"}},
        // -1 is the library's "none": with a value it would drop the prestress written.
        {"/sections/0/components/0/reinforcement/groups/1/prestress/action",
         "-1",
         {"'web'", "\"reinforcement.groups[1].prestress.action\" -1"}},
        // Bars placed one by one name their grade by index or label.
        {"/sections/0/components/3/bars/0/grade",
         "99",
         {"'topping'", "bar 1", "\"grade\" 99 is no reinforcement grade"}},
        {"/sections/0/components/3/bars/1/label",
         R"("ZZ")",
         {"'topping'", "bar 2", "\"label\" 'ZZ' names no reinforcement grade"}},
        // Tasks: their kind of case, their states, their load term, their crack equation.
        {"/sections/0/tasks/0/action", R"("LAOD")", {"Task 1", "\"action\"", "\"LOAD\""}},
        {"/sections/0/tasks/0/state", R"("ULS & SLS")", {"Task 1", "\"state\"", "\"ULS + SLS\""}},
        {"/sections/0/tasks/2/loadTerm", R"("LONGER")", {"Task 3", "\"loadTerm\"", "\"LONG\""}},
        {"/sections/0/tasks/2/codeOptions/crackEqn",
         R"("Equation 9.9")",
         {"Task 3", "\"codeOptions.crackEqn\"", "\"Equation 7.9\""}},
        // The units, by their names.
        {"/units/stress", R"("kPsi")", {"\"units.stress\""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.at) + " as " + c.json);
        PellixApp app;
        std::string err;
        const fs::path file = Edited("edited.pxs", [&](auto& d) { SetAt(d, c.at, c.json); });
        EXPECT_FALSE(app.Open(file, err).opened);
        for (const std::string& text : c.says)
            EXPECT_NE(err.find(text), std::string::npos) << err << "\n  lacks: " << text;
        EXPECT_LT(err.size(), 1000U) << "a message the user can read";
    }
}

/// What earlier versions wrote, or what an edit can leave behind, beside the values refused
/// above: it opens. A reference that an edit can leave pointing at nothing (a preload after its
/// task was deleted, the entry of a component that was removed) is the checks' to name before
/// solving; numbers the program carries and never chooses by (the member and reinforcement
/// kinds of sections from older files) are kept as written.
TEST_F(ProjectReader, TheValuesEarlierVersionsWroteStillOpen)
{
    struct Case
    {
        const char* name;
        std::function<void(rapidjson::Document&)> edit;
    };
    const std::string group = "/sections/0/components/0/reinforcement/groups/1";
    const Case cases[] = {
        {"a prestress that is none, as the library keeps it", [&](auto& d)
         { SetAt(d, (group + "/prestress").c_str(), R"({"action": -1, "value": 0})"); }},
        {"a prestress given as a strain",
         [&](auto& d)
         {
             SetAt(d, (group + "/prestress/action").c_str(), "0");
             SetAt(d, (group + "/prestress/value").c_str(), "0.005");
         }},
        {"a prestress given as a force",
         [&](auto& d)
         {
             SetAt(d, (group + "/prestress/action").c_str(), "1");
             SetAt(d, (group + "/prestress/value").c_str(), "100000");
         }},
        {"a component whose grade is yet to be chosen",
         [](auto& d) { SetAt(d, "/sections/0/components/1/grade", R"("")"); }},
        {"a component grade by index, none chosen",
         [](auto& d) { SetAt(d, "/sections/0/components/1/grade", "-1"); }},
        {"a component grade by index",
         [](auto& d) { SetAt(d, "/sections/0/components/1/grade", "0"); }},
        {"a group whose description names its kind", [](auto& d)
         { SetAt(d, "/sections/0/components/0/reinforcement/groups/0/type", R"("UNDEF")"); }},
        {"a preload of a task since deleted",
         [](auto& d) { SetAt(d, "/sections/0/tasks/1/preload/taskRef", "9"); }},
        {"a preload of reference 0",
         [](auto& d) { SetAt(d, "/sections/0/tasks/1/preload/caseRef", "0"); }},
        {"the state of a component since removed",
         [](auto& d) { SetAt(d, "/sections/0/tasks/0/componentActiveStates/3/componentID", "9"); }},
        {"the creep coefficient of a component since removed",
         [](auto& d) { SetAt(d, "/sections/0/tasks/2/creepCoefficients/0/componentID", "9"); }},
        {"a section of a member type of older files",
         [](auto& d) { SetAt(d, "/sections/0/memberType", "3"); }},
        {"a component of a member type of older files",
         [](auto& d) { SetAt(d, "/sections/0/components/1/memberType", "8"); }},
        {"bars placed in absolute positions",
         [](auto& d) { SetAt(d, "/sections/0/components/0/reinforcement/positioning", "1"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PellixApp app;
        std::string err;
        EXPECT_TRUE(app.Open(Edited("edited.pxs", c.edit), err).opened) << err;
    }
}

TEST_F(ProjectReader, AUnitObjectOfThePagesFormKeepsItsDecimalPlaces)
{
    const fs::path file = Edited("units.pxs", [](auto& d)
                                 { SetAt(d, "/units/force", R"({"label": "kN", "precision": 3})"); });
    PellixApp app;
    std::string err;
    ASSERT_TRUE(app.Open(file, err).opened) << err;
    EXPECT_EQ(app.pData()->Units().UnitString(DIM_FORCE, false), L"kN");
    EXPECT_EQ(app.pData()->UnitPrecisions().at("force"), 3);
}

TEST_F(ProjectReader, AComponentWithoutAProfileSaysSoBeforeSolving)
{
    for (const char* edit : {"erase", "empty"})
    {
        SCOPED_TRACE(edit);
        const fs::path file = Edited("profile.pxs",
                                     [&](auto& d)
                                     {
                                         if (std::string(edit) == "erase")
                                             rapidjson::Pointer("/sections/0/components/1/profile")
                                                 .Erase(d);
                                         else
                                             SetAt(d, "/sections/0/components/1/profile", R"("")");
                                     });
        PellixApp app;
        std::string err;
        ASSERT_TRUE(app.Open(file, err).opened) << err;
        std::vector<std::string> errs;
        EXPECT_FALSE(app.preSolutionChecksPassed(errs, 0, 0));
        EXPECT_EQ(errs, std::vector<std::string>{"Component 2 is invalid: it has no profile."});
    }
}

} // namespace

namespace
{
/// One step of a path into the file: a member name, or an element index when `name` is empty
/// and `index` is set.
struct ReaderStep
{
    std::string name;
    rapidjson::SizeType index = 0;
    bool isIndex = false;
};
using ReaderPath = std::vector<ReaderStep>;

rapidjson::Pointer PointerOf(const ReaderPath& path)
{
    rapidjson::Pointer pointer;
    for (const ReaderStep& step : path)
        pointer = step.isIndex ? pointer.Append(step.index)
                               : pointer.Append(step.name.c_str(),
                                                static_cast<rapidjson::SizeType>(step.name.size()));
    return pointer;
}

/// "sections[0].tasks[1].cases[0].load.fx"
std::string PathText(const ReaderPath& path)
{
    std::string text;
    for (const ReaderStep& step : path)
        text += step.isIndex ? "[" + std::to_string(step.index) + "]"
                             : (text.empty() ? "" : ".") + step.name;
    return text;
}

/// The name a refusal must hold: the innermost member name on the path.
std::string LeafName(const ReaderPath& path)
{
    for (auto step = path.rbegin(); step != path.rend(); ++step)
        if (!step->isIndex)
            return step->name;
    return {};
}

/// Members the writer gives for the page and that no reader takes (the section's measures),
/// or that every open makes again from other members (the bars and links of a component with
/// bar groups, made from the groups) or sets itself (the path the file was saved as): what
/// they hold in a file does not count.
bool IsWrittenOnly(const std::string& path)
{
    for (const char* prefix :
         {"filePath", "sections[0].properties", "sections[0].extents", "sections[0].rebarPercentage",
          "sections[0].components[0].bars", "sections[0].components[0].links"})
        if (path.rfind(prefix, 0) == 0)
            return true;
    // A reinforcement grade's hardening follows from its strengths and strains.
    if (path.find(".hardeningModulus") != std::string::npos ||
        path.find(".hardeningParameter") != std::string::npos)
        return true;
    // A grade's curves also list the points of their segments for the page to draw.
    const std::size_t curves = path.find(".curves.");
    return curves != std::string::npos && path.find(".points", curves) != std::string::npos;
}

/// How a refusal names the element `index` of the array `key` ("Task 2", "bar 1"), beside its
/// path ("cases[0]").
std::vector<std::string> ElementNames(const std::string& key, rapidjson::SizeType index)
{
    const std::string number = " " + std::to_string(index + 1);
    std::vector<std::string> names{key + "[" + std::to_string(index) + "]"};
    for (const auto& [array, singular] :
         {std::pair<const char*, const char*>{"sections", "Section"}, {"tasks", "Task"},
          {"cases", "Case"}, {"bars", "bar"}, {"components", "component"}, {"links", "link"},
          {"segments", "\"segments\" row"}})
        if (key == array)
            names.push_back(singular + number);
    return names;
}

/// Every member and element of `value` below `path`, outer ones first: every element of an
/// array too, since elements of one form (components, groups, tasks) are read by different
/// rules for what they hold.
void CollectPaths(const rapidjson::Value& value, ReaderPath& path, std::vector<ReaderPath>& paths)
{
    const auto visit = [&](const rapidjson::Value& child)
    {
        if (IsWrittenOnly(PathText(path)))
            return;
        paths.push_back(path);
        CollectPaths(child, path, paths);
    };
    if (value.IsObject())
    {
        for (const auto& member : value.GetObject())
        {
            path.push_back({std::string(member.name.GetString(), member.name.GetStringLength())});
            visit(member.value);
            path.pop_back();
        }
    }
    else if (value.IsArray())
    {
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
        {
            path.push_back({std::string(), i, true});
            visit(value[i]);
            path.pop_back();
        }
    }
}

bool SameJson(const rapidjson::Value& a, const rapidjson::Value& b)
{
    if (a.IsNumber() && b.IsNumber())
        return a.GetDouble() == b.GetDouble();
    return a == b;
}

/// The file's text without the path it records, the one member that names where it is.
std::string WithoutFilePath(const fs::path& file)
{
    rapidjson::Document json;
    json.Parse(FileText(file).c_str());
    if (json.IsObject())
        json.RemoveMember("filePath");
    return ReaderTestCompact(json);
}

struct WrongForm
{
    const char* name;
    const char* json; ///< null: the member's own number with the other sign; "": deleted
};
constexpr WrongForm kWrongForms[] = {
    {"numeric text", R"("12")"},
    {"word", R"("zz")"},
    {"null", "null"},
    {"true", "true"},
    {"array", "[]"},
    {"object", "{}"},
    {"zero", "0"},
    {"+1e300", "1e300"},
    {"-1e300", "-1e300"},
    {"1e-300", "1e-300"},
    {"other sign", nullptr},
    {"deleted", ""},
    // A whole number beyond every set of kinds and every list of entries a member may name.
    {"99", "99"},
};

/// How the members share out the wrong forms under a sanitizer, where an open costs tens of
/// times more: one variant in so many of the walk's (some 7 400 in all, every element of every
/// array walked), turning from run to run. The stride has no factor in common with the number of
/// forms, so that the forms turn from member to member and every form still meets members of
/// every part of the project.
constexpr std::size_t kWrongFormStride = 13 * std::size(kWrongForms) + 1;

/// The walk is split into this many tests, each taking every so many members in turn, so that
/// the parts run side by side.
constexpr std::size_t kWrongFormParts = 8;

} // namespace

class ProjectReaderWrongForms : public ProjectReader,
                                public ::testing::WithParamInterface<std::size_t>
{
};

TEST_P(ProjectReaderWrongForms, EveryMemberInEveryWrongFormIsRefusedByNameOrReadAsWritten)
{
    std::vector<ReaderPath> paths;
    ReaderPath root;
    CollectPaths(base, root, paths);
    ASSERT_GT(paths.size(), 200U) << "the walk reaches every part of the project";

    // One facade for all opens: a refused open keeps the project it has, an opened one
    // replaces it.
    PellixApp app;
    PellixApp again;
    const Kavro::Tests::SanitizerShare share(kWrongFormStride);
    SCOPED_TRACE(share.Trace());
    std::vector<std::string> faults;
    int refused = 0;
    int opened = 0;
    int solved = 0;
    int roundTrips = 0;
    for (std::size_t p = GetParam(); p < paths.size(); p += kWrongFormParts)
    {
        const ReaderPath& path = paths[p];
        const std::string where = PathText(path);
        const rapidjson::Pointer pointer = PointerOf(path);
        const rapidjson::Value* original = pointer.Get(base);
        ASSERT_NE(original, nullptr) << where;
        for (std::size_t f = 0; f < std::size(kWrongForms); ++f)
        {
            if (!share.Takes(p * std::size(kWrongForms) + f))
                continue;
            const WrongForm& form = kWrongForms[f];
            const bool deleted = form.json != nullptr && *form.json == '\0';
            // Elements are what an array holds, not members that may be left out. A file
            // without units or a design code is read in the default ones: what its numbers
            // then mean is the reader's documented default, not something to find here.
            if (deleted && (path.back().isIndex || where == "units" || where == "codes"))
                continue;
            // An object or an array is tried in the forms of another kind; the numbers inside
            // it are tried on their own.
            const bool container = original->IsObject() || original->IsArray();
            if (container && form.json != nullptr &&
                std::string_view(form.json).find_first_of("[{\"ntz") == std::string_view::npos)
                continue;
            // In place of a text or a flag, every number is the same wrong form, and so is
            // every text in place of a text.
            if (!original->IsNumber() && form.json != nullptr &&
                (std::string_view(form.json) == "1e-300" ||
                 std::string_view(form.json) == "-1e300" || std::string_view(form.json) == "99" ||
                 (original->IsString() && std::string_view(form.json) == R"("12")")))
                continue;
            rapidjson::Document wrong;
            if (form.json == nullptr)
            {
                if (!original->IsNumber() || original->GetDouble() == 0.0)
                    continue;
                wrong.SetDouble(-original->GetDouble());
            }
            else if (!deleted)
                wrong.Parse(form.json);
            if (!deleted && SameJson(wrong, *original))
                continue;

            const fs::path file = Edited("variant.pxs",
                                         [&](rapidjson::Document& d)
                                         {
                                             if (deleted)
                                                 pointer.Erase(d);
                                             else
                                                 pointer.Set(d, rapidjson::Value(
                                                                    wrong, d.GetAllocator()));
                                         });
            const std::string what = where + " as " + form.name;
            std::string err;
            const Pellix9::FileIOAttributes result = app.Open(file, err);
            const std::string leaf = LeafName(path);
            if (!result.opened)
            {
                ++refused;
                std::vector<std::string> names{leaf};
                if (path.back().isIndex)
                    for (const std::string& name : ElementNames(leaf, path.back().index))
                        names.push_back(name);
                // A face cover that leaves no room is found where the bars are placed, which
                // names the cover by its length.
                if (path.size() >= 2 && path[path.size() - 2].name == "cover")
                    names.push_back("the cover (");
                // The design code is named by its text.
                if (where == "codes.concrete")
                    names.push_back("The design code ");
                // A task's kind left out is a load task's: cases of deformations are then
                // refused where they are, naming what they hold against the task's kind.
                if (leaf == "action")
                    names.push_back("is given in a load task's case");
                // A strand's law or prestress that no longer meets the other is refused where
                // the two meet: at the bar group, naming the prestress (or the prestrain) and
                // the law's top.
                if (where.find(".curves.") != std::string::npos ||
                    where.find(".prestress.") != std::string::npos)
                {
                    names.push_back("a stress the law never reaches has no strain");
                    names.push_back("the bars would fail under the prestrain before any load");
                }
                // An empty object or array gives nothing: what is then missing is named
                // where it is needed.
                const bool emptied =
                    (wrong.IsObject() && wrong.ObjectEmpty()) || (wrong.IsArray() && wrong.Empty());
                if (!(emptied && !err.empty()) &&
                    std::none_of(names.begin(), names.end(), [&](const std::string& name)
                                 { return err.find(name) != std::string::npos; }))
                    faults.push_back(what + ": refused without naming \"" + names.front() +
                                     "\": " + err);
                continue;
            }
            ++opened;
            // What is solved is what the file says: a prestress is given by its prestrain, or,
            // beyond its grade's law, named when the file opens and refused by the checks.
            if (const std::string unreached = UnreachedPrestress(app); !unreached.empty())
            {
                std::vector<std::string> errs;
                const bool named =
                    result.warnings.find("beyond the largest stress") != std::string::npos;
                if (!named || app.preSolutionChecksPassed(errs, 0))
                    faults.push_back(what + ": opened, but " + unreached +
                                     (named ? ", and the checks pass" : ", without a word"));
            }
            // Told, though opened: a member of the top level of another form is passed over
            // with a warning that names it. Only there: a member further in that shares its
            // name is checked like any other.
            if (path.size() == 1 &&
                result.warnings.find("The project file's \"" + leaf + "\"") != std::string::npos)
                continue;

            const fs::path first = folder / "first.pxs";
            const fs::path second = folder / "second.pxs";
            if (!app.Save(first, false))
            {
                faults.push_back(what + ": opened but could not be saved");
                continue;
            }
            rapidjson::Document saved;
            saved.Parse(FileText(first).c_str());
            const rapidjson::Value* kept = pointer.Get(saved);
            // A member left out keeps its default, which the file then holds; one given is
            // read as written. An empty object or array in place of one gives nothing, so
            // its members keep their defaults too.
            const bool empty = (wrong.IsObject() && original->IsObject() && wrong.ObjectEmpty()) ||
                               (wrong.IsArray() && original->IsArray() && wrong.Empty());
            // What the writer puts there anew: the program that saves the file, and the
            // identity of a copy (the variant is opened from another path than it was saved
            // as).
            const bool rewritten = where.rfind("writtenBy", 0) == 0 || where.rfind("modelId", 0) == 0;
            // A load component below 1e-10 in magnitude is written as left out: zero.
            const bool negligibleLoad = kept == nullptr && wrong.IsNumber() &&
                                        std::fabs(wrong.GetDouble()) < 1e-10 && path.size() >= 2 &&
                                        path[path.size() - 2].name == "load";
            // A component's grade given by its index is saved by its name.
            const bool gradeIndex = leaf == "grade" && wrong.IsInt() && kept != nullptr &&
                                    kept->IsString();
            // A group's description without its kind is read with the group's "type" (a bar
            // group's "LINE", a link group's "LINK") before it.
            const rapidjson::Value* parent =
                path.size() >= 2 ? PointerOf(ReaderPath(path.begin(), path.end() - 1)).Get(base)
                                 : nullptr;
            const rapidjson::Value* type =
                parent != nullptr && parent->IsObject() && parent->HasMember("type")
                    ? &(*parent)["type"]
                    : nullptr;
            const bool typed = leaf == "description" && wrong.IsString() && kept != nullptr &&
                               kept->IsString() && type != nullptr && type->IsString() &&
                               std::string(kept->GetString()) ==
                                   std::string(type->GetString()) + " " + wrong.GetString();
            // A bar with a label takes the grade the label names, whatever index is written
            // beside it: only an index that names no grade is refused.
            const rapidjson::Value* label =
                leaf == "grade" && parent != nullptr && parent->IsObject() &&
                        parent->HasMember("label")
                    ? &(*parent)["label"]
                    : nullptr;
            const bool labelled = label != nullptr && label->IsString() &&
                                  label->GetStringLength() > 0 && kept != nullptr &&
                                  SameJson(*kept, *original);
            // A grade's laws follow the members they are made from: a stored curve reads as
            // the law the code builds for them. A member the program works out, which earlier
            // versions saved as 0 where they had not, is worked out again from 0 (a bar's fu as
            // k fy; a structural steel's 0 is refused).
            const bool grades = where.rfind("materials.", 0) == 0;
            static const std::set<std::string> kWorkedOut = {
                "fct",         "fcd",      "fcdc",        "fcdt",       "fcfib",
                "emEsecant",   "beta",     "epsilonCult", "epsilonCax", "epsilonCpeak",
                "epsilonCmax", "epsilonU", "fu"};
            const bool rebuilt =
                grades && kept != nullptr &&
                (SameJson(*kept, *original) ||
                 (kept->IsNumber() && original->IsNumber() &&
                  std::fabs(kept->GetDouble() - original->GetDouble()) <=
                      1e-12 * std::fabs(original->GetDouble()))) &&
                (where.find(".curves.") != std::string::npos ||
                 (std::count(where.begin(), where.end(), '.') == 2 && kWorkedOut.count(leaf) != 0 &&
                  wrong.IsNumber() && wrong.GetDouble() == 0.0));
            // A per-component entry is written in the order of its components: one given
            // another component's number is kept, in that component's place in the list.
            bool renumbered = false;
            if (leaf == "componentID" && path.size() >= 3)
            {
                const rapidjson::Value* list =
                    PointerOf(ReaderPath(path.begin(), path.end() - 2)).Get(saved);
                if (list != nullptr && list->IsArray())
                    for (const rapidjson::Value& entry : list->GetArray())
                        renumbered =
                            renumbered || (entry.IsObject() && entry.HasMember("componentID") &&
                                           SameJson(entry["componentID"], wrong));
            }
            if (!deleted && !empty && !rewritten && !negligibleLoad && !gradeIndex && !typed &&
                !labelled && !rebuilt && !renumbered &&
                (kept == nullptr || !SameJson(*kept, wrong)))
                faults.push_back(what + ": opened as " +
                                 (kept == nullptr ? std::string("nothing")
                                                  : ReaderTestCompact(*kept)) +
                                 " without a word");
            if (!again.Open(first, err).opened || !again.Save(second, false))
                faults.push_back(what + ": its saved file does not open again: " + err);
            else if (WithoutFilePath(first) != WithoutFilePath(second))
                faults.push_back(what + ": save, open and save differ");

            // A sample is solved through: the checks before solving, the solve and the results.
            // Solving takes most of the time of a variant, and the solver meets what the reader
            // gives in the same way whatever member was changed.
            constexpr int kSolveEvery = 300;
            if (roundTrips++ % kSolveEvery == 0)
            {
                ++solved;
                for (const std::string& failure : SolveAll(app).failed)
                    faults.push_back(what + ": passed the checks but did not solve: " + failure);
            }
        }
    }
    std::string list;
    for (const std::string& fault : faults)
        list += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << refused + opened
                                << " variants:" << list;
    // A share under a sanitizer may hold a few variants of one outcome only.
    if (share.Stride() == 1)
    {
        EXPECT_GT(refused, 0);
        EXPECT_GT(opened, 0);
        EXPECT_GT(solved, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ProjectReader, ProjectReaderWrongForms,
                         ::testing::Range<std::size_t>(0, kWrongFormParts));
