// A project file that holds what can be written but not solved: it opens, what cannot be solved
// named, the checks refuse the tasks it touches, and every other section solves. Saved, it opens
// again the same.

#include "LogicTestSupport.h"

#include "VmData/CMatConc.h"
#include "VmData/CMatRebar.h"
#include "VmUtil/StringConv.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A named namespace: the unity build puts several test files into one translation unit.
namespace Kavro::Tests::PartlySolvableProject
{
using namespace Kavro::Data;
namespace fs = std::filesystem;

std::string Json(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

/// The code's grade `name` of `type` as a project file holds it, renamed `as`, with `edit`
/// applied.
template <class Edit>
std::string GradeJson(const CPellixData& data, MatType type, const wchar_t* name, const char* as,
                      Edit edit)
{
    rapidjson::Document grade;
    static_cast<rapidjson::Value&>(grade) =
        data.Grade(type, data.FindMaterial(name, type).second).toJson(grade.GetAllocator());
    grade["name"].SetString(as, grade.GetAllocator());
    edit(grade);
    return Json(grade);
}

class PartlySolvableProject : public FolderTest
{
protected:
    PartlySolvableProject() : FolderTest("partly-solvable") {}

    /// EC2 (UK annex) project text of three sections, each with one strength task:
    /// 1. a 500 x 300 beam with two B500B bars and a Y1860S7 tendon group (2 strands of 15.2 mm)
    ///    prestressed to `prestress` [Pa];
    /// 2. a 500 x 300 beam of "Site C30", a copy of C30/37 that stores its SLS curve with no
    ///    segments, and two B500B bars;
    /// 3. a 400 x 400 column of C30/37 under compression.
    /// The project also holds "Odd C30", a copy of C30/37 of an SLS model the code does not
    /// offer concrete, which no section uses.
    std::string ProjectText(double prestress)
    {
        PellixApp app;
        CUnit units;
        units.SetUnitkNm();
        app.New(L"EC2_GB_04", units);
        const CPellixData& data = *app.pData();
        const auto label = [&](const wchar_t* name)
        {
            return to_string(
                data.ReinforcementMaterial(data.FindMaterial(name, MAT_REINFORCEMENT).second)
                    .Label());
        };
        const std::string bar = label(L"B500B");
        const std::string strand = label(L"Y1860S7");
        const std::string emptySls = GradeJson(
            data, MAT_CONCRETE, L"C30/37", "Site C30",
            [](rapidjson::Document& g)
            {
                g["curves"]["SLS"].SetObject().AddMember(
                    "segments", rapidjson::Value(rapidjson::kArrayType), g.GetAllocator());
            });
        const std::string odd = GradeJson(data, MAT_CONCRETE, L"C30/37", "Odd C30",
                                          [](rapidjson::Document& g)
                                          {
                                              g.RemoveMember("curves");
                                              for (const char* sign : {"tension", "compression"})
                                                  g["SLS"][sign]["model"].SetString("PRESTRESS");
                                          });
        const std::string bars =
            R"({"description": "LINE -100,-200 100,-200 2 \")" + bar + R"(\"20"})";
        const std::string task =
            R"("tasks": [{"action": "LOAD", "state": "ULS", "cases": [{"load": {"myy": 100000}},
                {"load": {"fx": -500000, "myy": 50000}}]}])";
        return R"({"codes": {"concrete": "EC2_GB_04"}, "materials": {"concrete": [)" + emptySls +
               ", " + odd +
               R"(]}, "sections": [
               {"name": "prestressed", "components": [{"material": "concrete", "grade": "C30/37",
                "profile": "STD R 500 300", "reinforcement": {"groups": [)" +
               bars + R"(, {"description": "LINE -100,-150 100,-150 2 \")" + strand +
               R"(\"15.2", "prestress": {"action": 2, "value": )" + std::to_string(prestress) +
               R"(, "xi": 0.0, "exclude": false}}]}}], )" + task +
               R"(},
               {"name": "empty SLS curve", "components": [{"material": "concrete",
                "grade": "Site C30", "profile": "STD R 500 300",
                "reinforcement": {"groups": [)" +
               bars + "]}}], " + task + R"(},
               {"name": "column", "components": [{"material": "concrete", "grade": "C30/37",
                "profile": "STD R 400 400"}], )" +
               task + "}]}";
    }

    fs::path Write(const std::string& text)
    {
        const fs::path file = folder / "partly.pxs";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }
};

/// Whether the first task of section `s` passes the checks and its cases solve; the checks'
/// messages in `errs`.
bool Solves(PellixApp& app, int s, std::vector<std::string>& errs)
{
    if (!app.preSolutionChecksPassed(errs, s, 0))
        return false;
    rapidjson::Document doc(rapidjson::kObjectType);
    std::string err;
    const bool solved = app.GetCaseResults(s, 0, {0, 1}, doc, err, true);
    EXPECT_TRUE(solved) << err;
    return solved;
}

// The earlier reader refused the whole file for each of these, and every section was lost: a
// stored curve of no segments (read now as one left out: the code builds the law), a grade no
// section uses that the code builds no law for, and a prestress of 1600 MPa on Y1860S7, beyond
// the top of its ULS law (the design strength fp0.1k / gamma_S, EN 1992-1-1 3.3.6(7)).
TEST_F(PartlySolvableProject, WhatCannotBeSolvedOpensNamedAndOnlyItsTasksAreRefused)
{
    PellixApp app;
    std::string err;
    const fs::path file = Write(ProjectText(1600e6));
    const auto opened = app.Open(file, err);
    ASSERT_TRUE(opened.opened) << err;
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(100);
    ASSERT_EQ(data.NumSections(), 3);

    // Named when the file opens: the prestress with its section and bar group, the grade no
    // section uses with why it has no law; nothing of the empty curve, whose law was built.
    EXPECT_NE(opened.warnings.find("Section 1: Component 1, bar group 2 "), std::string::npos)
        << opened.warnings;
    EXPECT_NE(opened.warnings.find("the prestress of 1.6e+09 Pa (1600 MPa), beyond the largest "
                                   "stress that the ULS law of grade 'Y1860S7'"),
              std::string::npos)
        << opened.warnings;
    EXPECT_NE(opened.warnings.find("Grade 'Odd C30': the design code can build no SLS law for "
                                   "it from the model PRESTRESS in compression"),
              std::string::npos)
        << opened.warnings;
    EXPECT_NE(opened.warnings.find("No section uses it."), std::string::npos) << opened.warnings;
    EXPECT_EQ(opened.warnings.find("Site C30"), std::string::npos) << opened.warnings;

    // The empty stored curve reads as the code's law for the grade's own values.
    const auto site = data.FindMaterial(L"Site C30", MAT_CONCRETE);
    const auto code = data.FindMaterial(L"C30/37", MAT_CONCRETE);
    ASSERT_EQ(site.first, MAT_CONCRETE);
    ASSERT_GT(data.ConcreteMaterial(site.second).Curve(LOADSTATE_SLS).NumSegment(), 0);
    EXPECT_TRUE(data.ConcreteMaterial(site.second)
                    .Curve(LOADSTATE_SLS)
                    .isApprox(data.ConcreteMaterial(code.second).Curve(LOADSTATE_SLS)));

    // The checks refuse the prestressed section's task, naming the group and the grade; the
    // others solve.
    std::vector<std::string> errs;
    EXPECT_FALSE(Solves(app, 0, errs));
    ASSERT_EQ(errs.size(), 1u) << ::testing::PrintToString(errs);
    EXPECT_TRUE(errs[0].starts_with("Component 1, bar group 2 ")) << errs[0];
    EXPECT_NE(errs[0].find("grade 'Y1860S7'"), std::string::npos) << errs[0];
    for (const int s : {1, 2})
    {
        SCOPED_TRACE("section " + std::to_string(s + 1));
        std::vector<std::string> none;
        EXPECT_TRUE(Solves(app, s, none)) << ::testing::PrintToString(none);
    }

    // Saved, the file opens again with the same project and the same words.
    const fs::path saved = folder / "saved.pxs";
    std::string reason;
    ASSERT_TRUE(app.Save(saved, false, reason)) << reason;
    PellixApp again;
    const auto reopened = again.Open(saved, err);
    ASSERT_TRUE(reopened.opened) << err;
    EXPECT_EQ(reopened.warnings, opened.warnings);
    EXPECT_EQ(to_string(again.fileString(true)), to_string(app.fileString(true)));
    std::vector<std::string> still;
    EXPECT_FALSE(again.preSolutionChecksPassed(still, 0, 0));
    EXPECT_EQ(still, errs);
}

// A prestress within the law opens without a word and every section solves; the project and
// its words do not depend on what the other sections hold.
TEST_F(PartlySolvableProject, APrestressWithinTheLawOpensWithoutAWordAboutIt)
{
    PellixApp app;
    std::string err;
    const auto opened = app.Open(Write(ProjectText(1000e6)), err);
    ASSERT_TRUE(opened.opened) << err;
    app.pData()->setSurfaceRefinementPoints(100);
    EXPECT_EQ(opened.warnings.find("Section 1"), std::string::npos) << opened.warnings;
    std::vector<std::string> errs;
    EXPECT_TRUE(Solves(app, 0, errs)) << ::testing::PrintToString(errs);
}

} // namespace Kavro::Tests::PartlySolvableProject
