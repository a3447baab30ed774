// The project reader against files edited member by member: each member it cannot take as
// written is refused with the member named, and what it opens means what the file says.

#include "logic/PellixApp.h"
#include "model/AnalysisTask.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
namespace fs = std::filesystem;

std::string ReaderTestText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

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

/// A section of every kind of member the reader takes: a concrete web with a bar group, a
/// tendon group with its prestress and a link group; a steel plate and an FRP strip below it;
/// a concrete topping with bars placed one by one (one naming its grade by index, one by its
/// label); a strength-and-serviceability load task, a serviceability task preloaded from its
/// first case, and a deformation task with a constraint, inactive components and every code
/// option. Lengths in mm, forces in N (the file's units are kN and m only for display).
constexpr const char* kRichSection = R"({"name": "rich", "components": [
  {"name": "web", "material": "concrete", "grade": "C30/37", "profile": "STD R 600 400",
   "cover": {"top": 40, "bottom": 40, "left": 40, "right": 40}, "aggregate": 20,
   "reinforcement": {"groups": [
     {"type": "LINE", "description": "LINE -150,-250 150,-250 3 \"H\"20"},
     {"type": "LINE", "description": "LINE -100,-200 100,-200 2 \"P\"15.2",
      "prestress": {"action": 1, "value": 1000e6, "xi": 0.0, "exclude": false}},
     {"type": "LINK", "description": "LINK \"H\"10-200"}]}},
  {"name": "plate", "material": "steel", "grade": "S355", "profile": "STD R 20 300 [T(0|-310)]"},
  {"name": "strip", "material": "frp", "grade": "CFRP E165",
   "profile": "STD R 2 200 [T(0|-321)]"},
  {"name": "topping", "material": "concrete", "grade": "C30/37",
   "profile": "STD R 60 400 [T(0|330)]",
   "bars": [{"y": -100, "z": 330, "diameter": 12, "grade": 1, "label": ""},
            {"y": 100, "z": 330, "diameter": 12, "grade": 0, "label": "H"}]}],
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
    rapidjson::Document section;
    section.Parse(kRichSection);
    ASSERT_FALSE(section.HasParseError());
    app.setSection(0, section);
    ASSERT_TRUE(app.Save(path, false));
}

/// The messages of solving every task of the open project in order (a preload needs the task
/// it names solved first); empty when all solved.
std::vector<std::string> SolveAll(PellixApp& app)
{
    std::vector<std::string> problems;
    CPellixData& data = *app.pData();
    for (int s = 0; s < data.NumSections(); ++s)
        for (int t = 0; t < static_cast<int>(data.getSection(s).Tasks().size()); ++t)
        {
            std::vector<std::string> errs;
            if (!app.preSolutionChecksPassed(errs, s, t))
            {
                problems.insert(problems.end(), errs.begin(), errs.end());
                continue;
            }
            try
            {
                app.SolveTask(data.getSection(s), t);
                rapidjson::Document results(rapidjson::kObjectType);
                std::string err;
                if (!app.GetCaseResults(s, t, {}, results, err, false))
                    problems.push_back(err);
            }
            catch (const std::exception& error)
            {
                problems.push_back(error.what());
            }
        }
    return problems;
}

/// A folder of its own and the rich project saved in it.
class ProjectReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("pellix-reader-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        project = folder / "rich.pxs";
        SaveRichProject(project);
        base.Parse(ReaderTestText(project).c_str());
        ASSERT_TRUE(base.IsObject());
    }
    void TearDown() override { fs::remove_all(folder); }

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

    fs::path folder;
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
    EXPECT_EQ(SolveAll(app), std::vector<std::string>());
    // Every bar of the topping keeps the grade written: B500B, by index and by its label "H".
    const std::vector<CBar>& bars = app.pData()->getSection(0).m_section.Component(3).Concrete().Bars();
    ASSERT_EQ(bars.size(), 2U);
    EXPECT_EQ(bars[0].Grade(), 1);
    EXPECT_EQ(bars[1].Grade(), 1);
}

TEST_F(ProjectReader, WhatWouldBeDroppedOrReplacedIsRefusedWithTheMemberNamed)
{
    const std::string bigDescription = "LINE -150,-250 150,-250 3 \"H\"20" +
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
          "0 to 3"}},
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
         {"'C30/37'", "\"model\" of the compression side of \"ULS\""}},
        {"a curve model of number 0",
         [](auto& d) { SetAt(d, "/materials/concrete/0/SLS/tension/model", "0"); },
         {"'C30/37'", "\"model\" of the tension side of \"SLS\""}},
        {"a curve's model that names none",
         [](auto& d) { SetAt(d, "/materials/steel/0/curves/SLS/tension", R"("ZZ")"); },
         {"'S355'", "SLS curve", "\"curves.SLS\"", "\"tension\" names no material model"}},
        {"a curve value that is not finite",
         [](auto& d) { SetAt(d, "/materials/concrete/0/curves/ULS/segments/0/2", R"("-")"); },
         {"'C30/37'", "ULS curve", "\"curves.ULS\"", "segment 1", "not a finite number"}},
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
