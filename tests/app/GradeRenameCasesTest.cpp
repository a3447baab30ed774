// Projects a tester edited through the page's grade editor (tests/data/grade-renames/): a grade
// renamed keeps its bars and the values its file gave, an edit of its strength names the values
// of its own it works out again, and members earlier versions held as 0 are named on opening.

#include "BuildTree.h"
#include "ShellTestSupport.h"
#include "SolvedBeam.h"
#include "SolvedProjectFile.h"

#include "VmUtil/Json.h"
#include "model/CPellixData.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Pellix::Testing
{
namespace
{

using Kavro::Data::CPellixData;

fs::path Case(const std::string& folder, const std::string& file)
{
    return Kavro::Tests::InSourceTree("tests/data/grade-renames/" + folder + "/" + file);
}

const char* KindName(Kavro::MatType type)
{
    return type == Kavro::MAT_CONCRETE        ? "concrete"
           : type == Kavro::MAT_REINFORCEMENT ? "reinforcement"
           : type == Kavro::MAT_STEEL         ? "steel"
                                              : "frp";
}

/// Where two texts part: a few lines about the first difference.
std::string Difference(const std::string& a, const std::string& b)
{
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const std::size_t from = static_cast<std::size_t>(at.first - a.begin());
    const std::size_t start = from > 200 ? from - 200 : 0;
    return "\n" + a.substr(start, 400) + "\n---\n" + b.substr(start, 400);
}

class GradeRenameCases : public PageMessageTest
{
protected:
    CPellixData& Data() { return *Facade().pData(); }

    int Index(const std::wstring& name, Kavro::MatType type)
    {
        return Data().FindMaterial(name, type).second;
    }

    /// Opens `file` as the page does; the page's calls.
    Calls OpenFile(const fs::path& file)
    {
        rapidjson::Document payload(rapidjson::kObjectType);
        payload.AddMember("file", rapidjson::Value(file.c_str(), payload.GetAllocator()),
                          payload.GetAllocator());
        payload.AddMember("saveChangesDialog", false, payload.GetAllocator());
        const Calls calls = Send(L"_open", Kavro::Util::JSONUtility::GetJsonString(payload));
        EXPECT_NE(std::find(calls.begin(), calls.end(), "snackbar success: File opened!"),
                  calls.end())
            << ::testing::PrintToString(calls);
        return calls;
    }

    /// The grade's definition as the page's editor holds it ("getMaterials" without
    /// "isUserDefined").
    rapidjson::Document Definition(Kavro::MatType type, int index)
    {
        rapidjson::Document document;
        rapidjson::Value all = Data().materialsToJson(document.GetAllocator());
        rapidjson::Value& definition =
            all[KindName(type)]["grades"][static_cast<rapidjson::SizeType>(index)]["definition"];
        definition.RemoveMember("isUserDefined");
        document.CopyFrom(definition, document.GetAllocator());
        return document;
    }

    /// Sends the grade's definition with `change` applied to it.
    Calls Edit(Kavro::MatType type, int index,
               const std::function<void(rapidjson::Document&)>& change)
    {
        rapidjson::Document definition = Definition(type, index);
        change(definition);
        rapidjson::Document edit(rapidjson::kObjectType);
        auto& allocator = edit.GetAllocator();
        edit.AddMember("material", rapidjson::StringRef(KindName(type)), allocator);
        edit.AddMember("iGrade", index, allocator);
        edit.AddMember("definition", rapidjson::Value(definition, allocator), allocator);
        return Send(L"_setGrade", Kavro::Util::JSONUtility::GetJsonString(edit));
    }

    Calls Rename(Kavro::MatType type, int index, const std::string& name)
    {
        return Edit(type, index,
                    [&](rapidjson::Document& d)
                    { d["name"].SetString(name.c_str(), d.GetAllocator()); });
    }

    /// Saves to `file`, opens it, saves again: the second save is the first byte for byte.
    void SaveOpenSave(const fs::path& file)
    {
        std::string reason;
        ASSERT_TRUE(Facade().Save(file, false, reason)) << reason;
        const std::string first = ReadText(file);
        OpenFile(file);
        ASSERT_TRUE(Facade().Save(file, false, reason)) << reason;
        const std::string second = ReadText(file);
        EXPECT_TRUE(second == first)
            << "the save after opening differs: " << Difference(first, second);
    }

    static bool Accepted(const Calls& calls)
    {
        return !calls.empty() && calls[0].rfind("snackbar error", 0) != 0;
    }
};

/// The descriptions of the bar groups of every section, in order.
std::vector<std::string> GroupTexts(const CPellixData& data)
{
    std::vector<std::string> texts;
    for (int s = 0; s < data.NumSections(); ++s)
        for (const Kavro::Data::CSecComp& component : data.getSection(s).m_section.Components())
            if (component.ConcreteExist())
                for (const Kavro::Data::CBarInput& input :
                     component.Concrete().GetReinforcement().BarInputs())
                    texts.push_back(Kavro::to_string(input.Description()));
    return texts;
}

TEST_F(GradeRenameCases, ARenamedBarGradeKeepsTheBarsThatNameIt)
{
    const fs::path project = Case("rename-of-bar-grade-named-by-bars", "project.pxs");
    const SolvedFile before = SolveProjectFile(project);
    ASSERT_TRUE(before.opened) << before.refusal;
    ASSERT_EQ(before.sections.at(0).bars, 6);
    // As the tester read it: u 0.5505 for the bending case.
    EXPECT_NEAR(before.sections[0].tasks.at(0).utilisations.at(0), 0.5505, 5e-5);

    OpenFile(project);
    const int un = Index(L"UN", Kavro::MAT_REINFORCEMENT);
    ASSERT_GE(un, 0);
    const Calls calls = Rename(Kavro::MAT_REINFORCEMENT, un, "UNx");
    ASSERT_TRUE(Accepted(calls)) << calls[0];
    for (const std::string& text : GroupTexts(Data()))
        EXPECT_NE(text.find("\"UNx\""), std::string::npos) << text;

    const fs::path file = m_root / "after-rename.pxs";
    SaveOpenSave(file);
    const SolvedFile after = SolveProjectFile(file);
    EXPECT_TRUE(SameAnswers(after, before));
}

TEST_F(GradeRenameCases, AModifiedCodeGradeRenamedKeepsEveryBarOfItsSections)
{
    const fs::path project = Case("rename-of-modified-code-grade", "project.pxs");
    OpenFile(project);
    // The code's B500B edited (fy and fu x 1.02): the edit lives on in a user grade that the
    // bar groups of sections 2, 3 and 5 now name.
    const int code = Index(L"B500B", Kavro::MAT_REINFORCEMENT);
    const int count = Data().NumGrade(Kavro::MAT_REINFORCEMENT);
    const Calls edited = Edit(Kavro::MAT_REINFORCEMENT, code,
                              [](rapidjson::Document& d)
                              {
                                  d["fy"].SetDouble(d["fy"].GetDouble() * 1.02);
                                  d["fu"].SetDouble(d["fu"].GetDouble() * 1.02);
                              });
    ASSERT_TRUE(Accepted(edited)) << edited[0];
    ASSERT_EQ(Data().NumGrade(Kavro::MAT_REINFORCEMENT), count + 1);
    const int modified = count;
    const std::string modifiedName =
        Kavro::to_string(Data().ReinforcementMaterial(modified).Name());
    ASSERT_EQ(modifiedName.rfind("B500B modified-", 0), 0u) << modifiedName;
    const fs::path edit = m_root / "after-edit.pxs";
    SaveOpenSave(edit);
    const SolvedFile atEdit = SolveProjectFile(edit);
    // The tester's save after the same edit gives the same answers.
    EXPECT_TRUE(SameAnswers(atEdit, SolveProjectFile(Case("rename-of-modified-code-grade",
                                                          "saved-after-code-grade-edit.pxs"))));
    const int bars[] = {6, 6, 12, 0, 6, 6};
    for (std::size_t s = 0; s < atEdit.sections.size(); ++s)
        EXPECT_EQ(atEdit.sections[s].bars, bars[s]) << "section " << s + 1;

    const int reopened = Index(Kavro::to_wstring(modifiedName), Kavro::MAT_REINFORCEMENT);
    ASSERT_GE(reopened, 0);
    const Calls renamed = Rename(Kavro::MAT_REINFORCEMENT, reopened, "MyCB");
    ASSERT_TRUE(Accepted(renamed)) << renamed[0];
    const fs::path file = m_root / "after-rename.pxs";
    SaveOpenSave(file);
    EXPECT_TRUE(SameAnswers(SolveProjectFile(file), atEdit));
    const std::string text = ReadText(file);
    EXPECT_EQ(text.find("modified-"), std::string::npos);
}

TEST_F(GradeRenameCases, TwoRenamesReusingAFreedNameLeaveTheBarsWithTheirGrade)
{
    const fs::path project = Case("two-renames-move-bars-to-another-grade", "project.pxs");
    const SolvedFile before = SolveProjectFile(project);
    ASSERT_TRUE(before.opened) << before.refusal;
    EXPECT_NEAR(before.sections.at(0).tasks.at(0).utilisations.at(0), 0.5505, 5e-5);

    OpenFile(project);
    const int un = Index(L"UN", Kavro::MAT_REINFORCEMENT);
    const int uv = Index(L"UV", Kavro::MAT_REINFORCEMENT);
    ASSERT_TRUE(Accepted(Rename(Kavro::MAT_REINFORCEMENT, un, "UNx")));
    const fs::path first = m_root / "first.pxs";
    SaveOpenSave(first);
    ASSERT_TRUE(
        Accepted(Rename(Kavro::MAT_REINFORCEMENT, Index(L"UV", Kavro::MAT_REINFORCEMENT), "UN")));
    EXPECT_EQ(Index(L"UN", Kavro::MAT_REINFORCEMENT), uv);
    const fs::path second = m_root / "second.pxs";
    SaveOpenSave(second);
    // The bars stay with UNx (fy 320 MPa): the answers of the project as it was.
    EXPECT_TRUE(SameAnswers(SolveProjectFile(second), before));
}

TEST_F(GradeRenameCases, ARenameKeepsTheValuesTheFileGave)
{
    struct File
    {
        const char* file;
        const wchar_t* grade;
        double crack; // mm, the file's own answer before the rename
    };
    const File files[] = {{"project.pxs", L"UC", 0.0641},
                          {"project-hand-E-and-epsilonCult.pxs", L"UC", 0.0482}};
    for (const File& f : files)
    {
        SCOPED_TRACE(f.file);
        const fs::path project = Case("edit-drops-file-fct", f.file);
        const SolvedFile before = SolveProjectFile(project);
        ASSERT_TRUE(before.opened) << before.refusal;
        EXPECT_NEAR(before.sections.at(0).tasks.at(1).crackWidths.at(0) * 1e3, f.crack, 5e-5);

        OpenFile(project);
        const int uc = Index(f.grade, Kavro::MAT_CONCRETE);
        rapidjson::Document held = Definition(Kavro::MAT_CONCRETE, uc);
        const Calls calls = Rename(Kavro::MAT_CONCRETE, uc, "UCr");
        ASSERT_TRUE(Accepted(calls)) << calls[0];
        // Nothing but the name changed.
        rapidjson::Document now = Definition(Kavro::MAT_CONCRETE, uc);
        held["name"].SetString("UCr");
        for (const char* state : {"ULS", "SLS"})
            held["curves"][state]["name"].SetString("UCr");
        EXPECT_TRUE(SameJson(now, held)) << Kavro::Util::JSONUtility::GetJsonStringUtf8(now) << "\n"
                                         << Kavro::Util::JSONUtility::GetJsonStringUtf8(held);
        const fs::path file = m_root / "after-rename.pxs";
        SaveOpenSave(file);
        EXPECT_TRUE(SameAnswers(SolveProjectFile(file), before));
    }
}

// Every user grade of the six-section project, of every kind, renamed in turn: nothing but its
// name changes, and every section solves as before.
TEST_F(GradeRenameCases, EveryKindOfGradeRenamedKeepsEveryValue)
{
    const fs::path project = Case("rename-of-modified-code-grade", "project.pxs");
    const SolvedFile before = SolveProjectFile(project);
    ASSERT_TRUE(before.opened) << before.refusal;
    OpenFile(project);
    const std::pair<const wchar_t*, Kavro::MatType> grades[] = {
        {L"UC", Kavro::MAT_CONCRETE},      {L"UC2", Kavro::MAT_CONCRETE},
        {L"UB", Kavro::MAT_REINFORCEMENT}, {L"US", Kavro::MAT_REINFORCEMENT},
        {L"UF", Kavro::MAT_REINFORCEMENT}, {L"UN", Kavro::MAT_REINFORCEMENT},
        {L"UW", Kavro::MAT_REINFORCEMENT}, {L"UX", Kavro::MAT_REINFORCEMENT},
        {L"USt", Kavro::MAT_STEEL},        {L"USt2", Kavro::MAT_STEEL}};
    for (const auto& [name, type] : grades)
    {
        const std::string renamed = Kavro::to_string(name) + " renamed";
        SCOPED_TRACE(renamed);
        const int index = Index(name, type);
        ASSERT_GE(index, 0);
        rapidjson::Document held = Definition(type, index);
        const Calls calls = Rename(type, index, renamed);
        ASSERT_TRUE(Accepted(calls)) << calls[0];
        rapidjson::Document now = Definition(type, index);
        held["name"].SetString(renamed.c_str(), held.GetAllocator());
        if (held.HasMember("curves"))
            for (auto& curve : held["curves"].GetObject())
                if (curve.value.IsObject() && curve.value.HasMember("name"))
                    curve.value["name"].SetString(renamed.c_str(), held.GetAllocator());
        EXPECT_TRUE(SameJson(now, held)) << Kavro::Util::JSONUtility::GetJsonStringUtf8(now) << "\n"
                                         << Kavro::Util::JSONUtility::GetJsonStringUtf8(held);
    }
    const fs::path file = m_root / "after-renames.pxs";
    SaveOpenSave(file);
    EXPECT_TRUE(SameAnswers(SolveProjectFile(file), before));
}

/// The number that follows `after` in `text`; NaN when `after` is not there.
double NumberAfter(const std::string& text, const std::string& after)
{
    const std::size_t at = text.find(after);
    if (at == std::string::npos)
        return std::nan("");
    return std::strtod(text.c_str() + at + after.size(), nullptr);
}

/// The call that holds `text`, or an empty text.
std::string CallWith(const Calls& calls, const std::string& text)
{
    const auto call =
        std::find_if(calls.begin(), calls.end(),
                     [&](const std::string& c) { return c.find(text) != std::string::npos; });
    return call != calls.end() ? *call : std::string();
}

// EN 1992-1-1 Table 3.1: fctm = 0.30 fck^(2/3), Ecm = 22 ((fck + 8)/10)^0.3 GPa, and
// epsilon_cu2 = 3.5 per mille up to C50/60.
double Fctm(double fck)
{
    return 0.30e6 * std::pow(fck / 1e6, 2.0 / 3.0);
}
double Ecm(double fck)
{
    return 22e9 * std::pow((fck / 1e6 + 8.0) / 10.0, 0.3);
}

TEST_F(GradeRenameCases, AnEditOfTheStrengthNamesEachValueOfTheGradesOwnItWorksOutAgain)
{
    struct File
    {
        const char* file;
        std::vector<std::pair<std::string, double>> own; // member, value the file gave
        std::vector<std::string> codes;                  // members the file gave as the code's
    };
    const File files[] = {
        {"project.pxs", {{"fct", 1448234.0769084445}}, {"E", "epsilonCult"}},
        {"project-hand-E-and-epsilonCult.pxs",
         {{"E", 26269254425.064636}, {"epsilonCult", 0.003}, {"epsilonCmax", 0.003}},
         {"fct"}},
    };
    const double fck = 35e6;
    const std::map<std::string, double> now = {
        {"fct", Fctm(fck)}, {"E", Ecm(fck)}, {"epsilonCult", 0.0035}, {"epsilonCmax", 0.0035}};
    for (const File& f : files)
    {
        SCOPED_TRACE(f.file);
        OpenFile(Case("edit-drops-file-fct", f.file));
        const int uc = Index(L"UC", Kavro::MAT_CONCRETE);
        const Calls calls =
            Edit(Kavro::MAT_CONCRETE, uc, [&](rapidjson::Document& d) { d["fc"].SetDouble(fck); });
        ASSERT_TRUE(Accepted(calls)) << calls[0];
        const std::string reply = CallWith(calls, "snackbar info: The edit of grade UC");
        ASSERT_FALSE(reply.empty()) << ::testing::PrintToString(calls);
        for (const auto& [key, was] : f.own)
        {
            SCOPED_TRACE(key);
            const std::string named = "\"" + key + "\" was ";
            EXPECT_NEAR(NumberAfter(reply, named), was, 1e-12 * was) << reply;
            const std::size_t at = reply.find(named);
            ASSERT_NE(at, std::string::npos);
            const double worked = NumberAfter(reply.substr(at), ", now ");
            EXPECT_NEAR(worked, now.at(key), 1e-9 * now.at(key)) << reply;
        }
        // A value the grade held as the code gave it is worked out again without a word.
        for (const std::string& key : f.codes)
            EXPECT_EQ(reply.find("\"" + key + "\""), std::string::npos) << reply;
        const rapidjson::Document held = Definition(Kavro::MAT_CONCRETE, uc);
        EXPECT_NEAR(held["fct"].GetDouble(), Fctm(fck), 1e-9 * Fctm(fck));
        EXPECT_NEAR(held["E"].GetDouble(), Ecm(fck), 1e-9 * Ecm(fck));
    }
}

// An FRP bar grade whose file gives its own rupture strain (0.01107, beyond the 0.8 x 372 / 44 800
// of its linear law): its rename keeps it, an edit of its strength works it out again and names
// the value the grade held.
TEST_F(GradeRenameCases, AnFrpBarsOwnRuptureStrainIsKeptByARenameAndNamedWhenAnEditWorksItOut)
{
    OpenFile(Case("rename-of-modified-code-grade", "project.pxs"));
    const int uf = Index(L"UF", Kavro::MAT_REINFORCEMENT);
    const double own = Definition(Kavro::MAT_REINFORCEMENT, uf)["epsilonU"].GetDouble();
    ASSERT_NEAR(own, 0.01107142857142857, 1e-15);
    ASSERT_TRUE(Accepted(Rename(Kavro::MAT_REINFORCEMENT, uf, "UF renamed")));
    EXPECT_EQ(Definition(Kavro::MAT_REINFORCEMENT, uf)["epsilonU"].GetDouble(), own);

    const Calls calls = Edit(Kavro::MAT_REINFORCEMENT, uf,
                             [](rapidjson::Document& d)
                             {
                                 d["fy"].SetDouble(400e6);
                                 d["fu"].SetDouble(400e6);
                             });
    ASSERT_TRUE(Accepted(calls)) << calls[0];
    const std::string reply = CallWith(calls, "snackbar info: The edit of grade UF renamed");
    ASSERT_FALSE(reply.empty()) << ::testing::PrintToString(calls);
    // The design rupture strain of the linear law: frpCe fu / E = 0.8 x 400 / 44 800.
    const double worked = 0.8 * 400e6 / 44.8e9;
    const std::size_t at = reply.find("\"epsilonU\" was ");
    ASSERT_NE(at, std::string::npos) << reply;
    EXPECT_NEAR(NumberAfter(reply.substr(at), "was "), own, 1e-15) << reply;
    EXPECT_NEAR(NumberAfter(reply.substr(at), ", now "), worked, 1e-12) << reply;
    EXPECT_NEAR(Definition(Kavro::MAT_REINFORCEMENT, uf)["epsilonU"].GetDouble(), worked, 1e-12);
}

TEST_F(GradeRenameCases, AZeroReadAsLeftOutIsNamedWithTheValueWorkedOutForIt)
{
    // A concrete's fct held as 0: the code's fctm for C30/37, named; solved as the file that
    // gives the code's value.
    {
        const Calls calls = OpenFile(Case("file-fct-0-replaced", "UC-fct-0-no-tension.pxs"));
        const std::string warning =
            CallWith(calls, "Grade 'UC': its \"fct\" of 0 is read as left out");
        ASSERT_FALSE(warning.empty()) << ::testing::PrintToString(calls);
        EXPECT_EQ(warning.rfind("snackbar warning: ", 0), 0u) << warning;
        EXPECT_NEAR(NumberAfter(warning, "it is worked out as "), Fctm(30e6), 1e-6) << warning;
        const SolvedFile read =
            SolveProjectFile(Case("file-fct-0-replaced", "UC-fct-0-no-tension.pxs"));
        EXPECT_TRUE(SameAnswers(
            read, SolveProjectFile(Case("file-fct-0-replaced", "ref-UC-fct-code.pxs"))));
        EXPECT_NE(read.warnings.find("\"fct\" of 0 is read as left out"), std::string::npos);
        // The tester's crack widths: the code's fct 0.0487 mm, fct of 1 Pa 0.0796 mm.
        EXPECT_NEAR(read.sections.at(0).tasks.at(1).crackWidths.at(0) * 1e3, 0.0487, 5e-5);
        EXPECT_NEAR(SolveProjectFile(Case("file-fct-0-replaced", "ref-UC-fct-1Pa.pxs"))
                            .sections.at(0)
                            .tasks.at(1)
                            .crackWidths.at(0) *
                        1e3,
                    0.0796, 5e-5);
    }
    // An FRP bar's fu held as 0 by an earlier save: k fy with k = 1 (an FRP bar is linear to
    // rupture), named; solved as the file it was saved from and the save without fu.
    {
        const fs::path saved =
            Case("earlier-save-frp-fu-0", "saved-by-an-earlier-version-fu-0.pxs");
        const Calls calls = OpenFile(saved);
        const std::string fu = "Grade 'GFRP hand minimal': its \"fu\" of 0 is read as left out";
        const std::string warning = CallWith(calls, fu);
        ASSERT_FALSE(warning.empty()) << ::testing::PrintToString(calls);
        EXPECT_NEAR(NumberAfter(warning.substr(warning.find(fu)), "it is worked out as "), 700e6,
                    1e-3)
            << warning;
        // Its rupture strain, held as 0 too: fu / E of the linear law, 700 / 46 000.
        const std::string strain =
            "Grade 'GFRP hand minimal': its \"epsilonU\" of 0 is read as left out";
        ASSERT_NE(warning.find(strain), std::string::npos) << warning;
        EXPECT_NEAR(NumberAfter(warning.substr(warning.find(strain)), "it is worked out as "),
                    700.0 / 46000.0, 1e-15)
            << warning;
        const SolvedFile read = SolveProjectFile(saved);
        ASSERT_TRUE(read.opened) << read.refusal;
        EXPECT_NEAR(read.sections.at(0).tasks.at(0).utilisations.at(0), 0.528373, 5e-7);
        for (const char* other : {"the-save-without-fu.pxs", "original-before-that-save.pxs"})
        {
            SCOPED_TRACE(other);
            EXPECT_TRUE(SameAnswers(read, SolveProjectFile(Case("earlier-save-frp-fu-0", other))));
        }
        const fs::path file = m_root / "resaved.pxs";
        SaveOpenSave(file);
        EXPECT_TRUE(SameAnswers(SolveProjectFile(file), read));
    }
}

} // namespace
} // namespace Pellix::Testing
