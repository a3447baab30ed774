// Every project the program opens, saved as a project file, opens again as the same project and
// solves alike: the older files of the reader's seed corpus and the example projects.

#include "BuildTree.h"
#include "LegacyTestSupport.h"

#include "VmData/CMatRebar.h"
#include "VmUtil/StringConv.h"
#include "legacy/SeedFixtures.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::LegacyTest
{
namespace
{

namespace fs = std::filesystem;

std::string OpenAgainText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// "" when the texts are equal, else the first line where they differ, with its number.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    if (a == b)
        return "";
    std::size_t line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()) && a[i] == b[i]; ++i)
        if (a[i] == '\n')
        {
            ++line;
            start = i + 1;
        }
    const auto lineOf = [&](const std::string& text)
    { return text.substr(start, text.find('\n', start) - start); };
    return "line " + std::to_string(line) + ": \"" + lineOf(a) + "\" against \"" + lineOf(b) + "\"";
}

/// The files of `folder` (in the source tree) whose names end in `extension`, sorted.
std::vector<fs::path> SourceFiles(const char* folder, const char* extension)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(Tests::InSourceTree(folder)))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

/// Most cases of one task solved in the comparison: the volume is built once per task, and a
/// few cases already read it in every part.
constexpr int kCasesCompared = 3;

/// The checks' messages of the first task of every section and, where they pass, its first
/// cases' results, as text.
std::vector<std::string> Answers(PellixApp& app)
{
    std::vector<std::string> answers;
    Data::CPellixData& data = *app.pData();
    // A coarser volume than a project's: the two opens are compared with each other.
    data.setSurfaceRefinementPoints(100);
    for (int s = 0; s < data.NumSections(); ++s)
    {
        if (data.getSection(s).Tasks().empty())
            continue;
        std::vector<std::string> errs;
        if (!app.preSolutionChecksPassed(errs, s, 0))
        {
            for (const std::string& e : errs)
                answers.push_back("section " + std::to_string(s + 1) + ": " + e);
            continue;
        }
        std::vector<int> cases = data.Task(s, 0).GetTaskCasesIndices();
        cases.resize(std::min<std::size_t>(cases.size(), kCasesCompared));
        rapidjson::Document doc(rapidjson::kObjectType);
        std::string err;
        const bool solved = app.GetCaseResults(s, 0, cases, doc, err, true);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        answers.push_back(solved ? std::string(buffer.GetString(), buffer.GetSize()) : err);
    }
    return answers;
}

// Opened, saved, opened again: the second open holds the same project (the same file text) and
// its sections answer their first cases alike, or are refused by the same checks.
TEST(ProjectsOpenAgain, EveryOlderFixtureAndExampleOpensSavedAndSolvesAlike)
{
    TempFolder folder;
    std::vector<std::pair<std::string, fs::path>> inputs;
    for (const fs::path& file : SourceFiles("fuzz/corpus/legacy_reader", ".pxf"))
        inputs.emplace_back(file.filename().string(), file);
    for (const auto& [name, fixture] : SeedFixtures())
        inputs.emplace_back("fixture " + name, fixture.Save(folder / (name + ".pxf")));
    for (const fs::path& file : SourceFiles("examples", ".pxs"))
        inputs.emplace_back(file.filename().string(), file);
    ASSERT_GE(inputs.size(), 21u);

    int sectionsSolved = 0;
    for (const auto& [name, input] : inputs)
    {
        SCOPED_TRACE(name);
        PellixApp first;
        std::string err;
        ASSERT_TRUE(first.Open(input, err).opened) << err;
        const fs::path saved = folder / "saved.pxs";
        std::string reason;
        ASSERT_TRUE(first.Save(saved, false, reason)) << reason;

        PellixApp again;
        const auto reopened = again.Open(saved, err);
        ASSERT_TRUE(reopened.opened) << err;
        EXPECT_EQ(
            FirstDifference(to_string(again.fileString(true)), to_string(first.fileString(true))),
            "");
        // Saved again, the file is the one it was opened from.
        const std::string text = OpenAgainText(saved);
        ASSERT_TRUE(again.Save(saved, false, reason)) << reason;
        EXPECT_EQ(FirstDifference(OpenAgainText(saved), text), "");

        const std::vector<std::string> before = Answers(first);
        EXPECT_EQ(Answers(again), before);
        sectionsSolved += static_cast<int>(std::count_if(before.begin(), before.end(),
                                                         [](const std::string& a)
                                                         { return a.starts_with("{\"iSec\""); }));
    }
    // The whole project and the example solve, and so are compared by their results.
    EXPECT_GE(sectionsSolved, 3);
}

// The older rebar records hold no ultimate strength (before version 11); saved with 0 it was
// refused on the next open ("fu" is not a finite number above 0) and the project was lost.
TEST(ProjectsOpenAgain, OlderRebarGradesOpenAgainWithTheirTensileStrength)
{
    TempFolder folder;
    for (const auto& [name, fixture] : SeedFixtures())
    {
        if (!name.starts_with("rebar_grades"))
            continue;
        SCOPED_TRACE(name);
        PellixApp app;
        std::string err;
        ASSERT_TRUE(app.Open(fixture.Save(folder / (name + ".pxf")), err).opened) << err;
        const fs::path saved = folder / (name + ".pxs");
        std::string reason;
        ASSERT_TRUE(app.Save(saved, false, reason)) << reason;
        PellixApp again;
        ASSERT_TRUE(again.Open(saved, err).opened) << err;
        const Data::CPellixData& data = *again.pData();
        for (int g = 0; g < data.NumGrade(MAT_REINFORCEMENT); ++g)
        {
            const Data::Design::CMatRebar& grade = data.ReinforcementMaterial(g);
            EXPECT_GE(grade.Fu(), grade.Fy()) << to_string(grade.Name());
        }
        // The version 10 record: ft = k fy (EN 1992-1-1 3.2.2(2), Annex C) with its k 1.08; the
        // old layout holds no k: ft = fy = 460 MPa.
        const bool old = name == "rebar_grades_old";
        const auto [type, index] =
            data.FindMaterial(old ? L"Old rebar" : L"B460 site", MAT_REINFORCEMENT);
        ASSERT_EQ(type, MAT_REINFORCEMENT);
        EXPECT_NEAR(data.ReinforcementMaterial(index).Fu(),
                    old ? static_cast<double>(460e6f) : static_cast<double>(1.08f) * 500e6, 1.0);
    }
}

// A project the file cannot hold so that it opens again: the save fails with the reader's
// reason and the file that was there stays as it was, with nothing left beside it.
TEST(ProjectsOpenAgain, ASaveThatWouldNotOpenAgainFailsAndKeepsTheFileThatWasThere)
{
    TempFolder folder;
    PellixApp app;
    CUnit units;
    units.SetUnitkNm();
    app.New(L"EC2_GB_04", units);
    Data::CPellixData& data = *app.pData();
    const fs::path file = folder / "project.pxs";
    std::string reason;
    ASSERT_TRUE(app.Save(file, false, reason)) << reason;
    const std::string before = OpenAgainText(file);

    // A user grade of no density, which no grade has: the writer gives it "rho": 0, which the
    // reader refuses (a 0 it reads as left out, as "fu", would open).
    Data::Design::CMatRebar grade = data.ReinforcementMaterial(0);
    grade.SetName(L"B460 site");
    grade.SetLabel(L"");
    grade.SetRho(0.0);
    data.AddReinforcementGrade(grade);

    EXPECT_FALSE(app.Save(file, false, reason));
    EXPECT_NE(reason.find("would not open again"), std::string::npos) << reason;
    EXPECT_NE(reason.find("B460 site"), std::string::npos) << reason;
    EXPECT_NE(reason.find("\"rho\""), std::string::npos) << reason;
    EXPECT_EQ(OpenAgainText(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
    // A new file is not made either.
    EXPECT_FALSE(app.Save(folder / "other.pxs", false, reason));
    EXPECT_FALSE(fs::exists(folder / "other.pxs"));
}

} // namespace
} // namespace Kavro::LegacyTest
