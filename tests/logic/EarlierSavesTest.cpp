// Projects saved by earlier versions of the program, which held 0 for the members of a grade they
// had not worked out, open and solve as the same project does with those members worked out.

#include "BuildTree.h"
#include "LogicTestSupport.h"
#include "TestFolder.h"

#include "VmData/CMatConc.h"
#include "VmData/CMatRebar.h"
#include "VmUtil/Json.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A named namespace: the unity build puts several test files into one translation unit.
namespace Kavro::Tests::EarlierSaves
{
using namespace Kavro::Data;

/// The answers of the first task of the project in `file`: each case's utilisation, then the
/// grades its first component and its first bar use; the open's refusal in `refusal`.
struct Solved
{
    std::vector<double> utilisations;
    std::string concrete;
    std::string bar;
};

Solved OpenAndSolve(const std::filesystem::path& file, std::string& refusal)
{
    Solved solved;
    PellixApp app;
    refusal.clear();
    if (!app.Open(file, refusal).opened)
        return solved;
    CPellixData& data = *app.pData();
    // A coarser volume than a project's: the files are compared with each other.
    data.setSurfaceRefinementPoints(100);
    std::vector<std::string> errs;
    EXPECT_TRUE(app.preSolutionChecksPassed(errs, 0, 0)) << ::testing::PrintToString(errs);
    app.SolveTask(data.getSection(0), 0);
    rapidjson::Document doc;
    doc.SetObject();
    std::string err;
    EXPECT_TRUE(app.GetCaseResults(0, 0, data.Task(0, 0).GetTaskCasesIndices(), doc, err, false))
        << err;
    if (doc.HasMember("results"))
        for (const rapidjson::Value& result : doc["results"].GetArray())
            solved.utilisations.push_back(result.HasMember("utilisation") &&
                                                  result["utilisation"].IsNumber()
                                              ? result["utilisation"].GetDouble()
                                              : std::nan(""));
    // The grades as the sections hold them, written as the file would write them.
    const CSecComp& component = data.getSection(0).m_section.Component(0);
    rapidjson::Document json;
    const std::shared_ptr<Design::CConcCodeData> code = data.CodePointer();
    rapidjson::Value concrete =
        data.ConcreteMaterial(component.MaterialGrade()).toJson(json.GetAllocator(), code.get());
    concrete.RemoveMember("name");
    solved.concrete = Util::JSONUtility::GetJsonStringUtf8(concrete);
    rapidjson::Value bar = data.ReinforcementMaterial(component.Concrete().Bars().at(0).Grade())
                               .toJson(json.GetAllocator(), code.get());
    bar.RemoveMember("name");
    solved.bar = Util::JSONUtility::GetJsonStringUtf8(bar);
    return solved;
}

class EarlierSaves : public FolderTest
{
protected:
    EarlierSaves() : FolderTest("earlier-saves") {}
};

// Each project of tests/data/earlier-saves is the example project as an earlier version saved
// it: its concrete grade (the code's, a user's or a legacy import's) holds 0 for the members
// that version had not worked out (fct, fcd, fcdc, fcdt, fcfib, emEsecant, beta, epsilonCult,
// epsilonCpeak, epsilonCmax, epsilonCax), its bar grade 0 for its failure strain. Each opens,
// passes the checks and solves every case as the example does, its grades worked out alike.
TEST_F(EarlierSaves, ProjectsSavedByEarlierVersionsOpenAndSolveAsTheyDid)
{
    std::string refusal;
    const Solved example = OpenAndSolve(InSourceTree("examples/rc-300x500.pxs"), refusal);
    ASSERT_EQ(refusal, "");
    ASSERT_EQ(example.utilisations.size(), 20u);

    const char* const files[] = {"code-grades-unworked.pxs", "user-concrete-unworked.pxs",
                                 "legacy-import-unworked.pxs"};
    for (std::size_t f = 0; f < std::size(files); ++f)
    {
        // Under a sanitizer a turning share of the files.
        if (f % SanitizerStride(3) != 0)
            continue;
        SCOPED_TRACE(files[f]);
        const Solved read = OpenAndSolve(
            InSourceTree(std::string("tests/data/earlier-saves/") + files[f]), refusal);
        ASSERT_EQ(refusal, "") << "a project an earlier version saved no longer opens";
        EXPECT_EQ(read.concrete, example.concrete);
        EXPECT_EQ(read.bar, example.bar);
        ASSERT_EQ(read.utilisations.size(), example.utilisations.size());
        for (std::size_t c = 0; c < read.utilisations.size(); ++c)
            EXPECT_TRUE(read.utilisations[c] == example.utilisations[c] ||
                        (std::isnan(read.utilisations[c]) && std::isnan(example.utilisations[c])))
                << "case " << c + 1 << ": " << read.utilisations[c] << ", not "
                << example.utilisations[c];
    }
}

/// The example project under design code `code`, its concrete replaced by the hand-written
/// grade `concrete` (JSON), which its section uses; with a second section, a copy of the first
/// that keeps the example's C30/37, when `second` is set. Written to `file`.
void WriteWithConcrete(const std::filesystem::path& file, const char* code,
                       const std::string& concrete, bool second)
{
    std::ifstream in(InSourceTree("examples/rc-300x500.pxs"));
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document project;
    project.Parse(text.str().c_str());
    ASSERT_TRUE(project.IsObject());
    auto& a = project.GetAllocator();
    project["codes"]["concrete"].SetString(code, a);
    rapidjson::Document grade;
    grade.Parse(concrete.c_str());
    rapidjson::Value& list = project["materials"]["concrete"];
    if (second)
        list.PushBack(rapidjson::Value(list[0], a), a);
    list[0].CopyFrom(grade, a);
    rapidjson::Value& sections = project["sections"];
    if (second)
        sections.PushBack(rapidjson::Value(sections[0], a), a);
    sections[0]["components"][0]["grade"].SetString(grade["name"].GetString(), a);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << Util::JSONUtility::GetJsonStringUtf8(project);
}

/// The utilisations of the cases of task 1 of section `section` of the open project.
std::vector<double> Utilisations(PellixApp& app, int section)
{
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(100);
    app.SolveTask(data.getSection(section), 0);
    rapidjson::Document doc;
    doc.SetObject();
    std::string err;
    EXPECT_TRUE(app.GetCaseResults(section, 0, data.Task(section, 0).GetTaskCasesIndices(), doc,
                                   err, false))
        << err;
    std::vector<double> utilisations;
    if (doc.HasMember("results"))
        for (const rapidjson::Value& result : doc["results"].GetArray())
            utilisations.push_back(result["utilisation"].IsNumber()
                                       ? result["utilisation"].GetDouble()
                                       : std::nan(""));
    return utilisations;
}

class GradeTheCodeCannotUse : public FolderTest
{
protected:
    GradeTheCodeCannotUse() : FolderTest("grade-beyond-code") {}
};

// An AS 3600 or ACI 318 project whose concrete gives EN 1992-1-1's ultimate strain 0.0035,
// beyond 0.003 where the code's law ends (AS 3600-2018 8.1.3, ACI 318-19 22.2.2.1), opens; the
// open names the grade, the member and the law's end, and its task solves as the same grade with
// 0.003 does (AS 3600 strains the compressed face up to the grade's ultimate strain).
TEST_F(GradeTheCodeCannotUse, AStrainBeyondTheCodesLawOpensAndIsSolvedHeldToTheLawsEnd)
{
    const char* const codes[] = {"AS3600_18", "ACI318M_19"};
    for (std::size_t k = 0; k < std::size(codes); ++k)
    {
        // Under a sanitizer the code whose pivot reads the grade's strain alone.
        if (k % SanitizerStride(2) != 0)
            continue;
        const char* const code = codes[k];
        SCOPED_TRACE(code);
        const auto solve = [&](const char* ultimate, std::string& warnings)
        {
            const std::filesystem::path file = folder / (std::string("deck-") + ultimate + ".pxs");
            WriteWithConcrete(
                file, code,
                std::string(R"({"name": "Deck 5ksi", "fc": 34.5e6, "epsilonCult": )") + ultimate +
                    "}",
                false);
            PellixApp app;
            std::string refusal;
            const FileIOAttributes opened = app.Open(file, refusal);
            EXPECT_TRUE(opened.opened) << refusal;
            warnings = opened.warnings;
            std::vector<std::string> errs;
            EXPECT_TRUE(app.preSolutionChecksPassed(errs, 0, 0)) << ::testing::PrintToString(errs);
            return opened.opened ? Utilisations(app, 0) : std::vector<double>();
        };
        std::string warnings;
        const std::vector<double> alike = solve("0.003", warnings);
        EXPECT_EQ(warnings.find("Deck 5ksi"), std::string::npos) << warnings;
        const std::vector<double> held = solve("0.0035", warnings);
        EXPECT_NE(
            warnings.find("Grade 'Deck 5ksi': its \"epsilonCult\" of 0.0035 lies beyond 0.003"),
            std::string::npos)
            << warnings;
        EXPECT_NE(warnings.find("held to 0.003."), std::string::npos) << warnings;
        ASSERT_EQ(held.size(), 20u);
        EXPECT_EQ(held, alike);
    }
}

// An EN 1992-1-1 project with an ultra-high-performance concrete of fc 250 MPa, where the
// rectangular block's eta = 1 - (fck - 50)/200 (3.1.7(3)) reaches 0, in its first section and
// C30/37 in its second, opens with the grade as written; the checks refuse the first section's
// task naming the grade, its strength and what the code works out from it, and the second
// section's task solves as the example's.
TEST_F(GradeTheCodeCannotUse, AStrengthBeyondTheCodesFormulasIsNamedByTheChecksOfTheTasksUsingIt)
{
    const std::filesystem::path file = folder / "uhpc.pxs";
    WriteWithConcrete(file, "EC2_GB_04", R"({"name": "UHPC 250", "fc": 250e6})", true);
    PellixApp app;
    std::string refusal;
    const FileIOAttributes opened = app.Open(file, refusal);
    ASSERT_TRUE(opened.opened) << refusal;
    EXPECT_NE(opened.warnings.find("Grade 'UHPC 250'"), std::string::npos) << opened.warnings;
    const CPellixData& data = *app.pData();
    const int index = data.FindMaterial(L"UHPC 250", MAT_CONCRETE).second;
    EXPECT_EQ(data.ConcreteMaterial(index).Fc(), 250e6);

    std::vector<std::string> errs;
    EXPECT_FALSE(app.preSolutionChecksPassed(errs, 0, 0));
    const std::string all = ::testing::PrintToString(errs);
    EXPECT_NE(all.find("Component 1: grade 'UHPC 250': its \\\"fc\\\" of 250 MPa lies beyond"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("fcdc"), std::string::npos) << all;

    errs.clear();
    EXPECT_TRUE(app.preSolutionChecksPassed(errs, 1, 0)) << ::testing::PrintToString(errs);
    std::string exampleRefusal;
    PellixApp example;
    ASSERT_TRUE(example.Open(InSourceTree("examples/rc-300x500.pxs"), exampleRefusal).opened);
    EXPECT_EQ(Utilisations(app, 1), Utilisations(example, 0));
}

} // namespace Kavro::Tests::EarlierSaves
