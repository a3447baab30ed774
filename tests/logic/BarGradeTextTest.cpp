// The grade a bar names is the grade the file means. A project file whose own bar grade (steel
// bar, strand or FRP bar) takes a name or label that meets a code grade's, or another file grade's
// (exactly, by letter case alone, across kinds, a name against a label) is either refused naming
// both grades, or read as the same file with a label no other grade has: the bars naming the
// user's grade get the user's grade, those naming the code's grade the code's. Saved, opened again
// and solved, it gives the same answer, and its next save is the first.

#include "LogicTestSupport.h"

#include "VmData/CMatRebar.h"
#include "VmUtil/StringConv.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// A named namespace: the unity build puts several test files into one translation unit.
namespace Kavro::Tests::BarGradeText
{
using namespace Kavro::Data;

/// One code of each family.
const char* const kCodes[] = {"EC2_GB_04", "ACI318M_19",    "AS3600_18",   "BS8110_97",
                              "BS5400",    "IS456_2000",    "IRC112_2020", "CSA_A23_3_14",
                              "CSA_S6_14", "AASHTO_LRFD_17"};

/// The bar kinds (`CMatRebar::Type`) with their words.
const char* const kKinds[] = {"", "steel bar", "strand", "FRP bar"};

std::string Json(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

/// `text` with the case of every ASCII letter turned over: "B500A" gives "b500a".
std::string OtherCase(std::string text)
{
    for (char& c : text)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    return text;
}

/// A grade of the design code as the program saves it.
struct CodeGrade
{
    std::string name;
    std::string label;
    int kind;
    std::string json;
};

/// The code's bar grades as the program saves them, and its ordinary concrete.
struct CodeGrades
{
    std::vector<CodeGrade> grades;
    std::string concrete;
};

CodeGrades GradesOf(const char* code)
{
    PellixApp app;
    CUnit si;
    si.SetUnitSi();
    app.New(to_wstring(std::string(code)), si);
    const CPellixData& data = *app.pData();
    CodeGrades grades;
    rapidjson::Document scratch;
    for (int g = 0; g < data.NumGrade(MAT_REINFORCEMENT); ++g)
    {
        const Design::CMatRebar& grade = data.ReinforcementMaterial(g);
        grades.grades.push_back({to_string(grade.Name()), to_string(grade.Label()), grade.Type(),
                                 Json(grade.toJson(scratch.GetAllocator()))});
    }
    grades.concrete = to_string(data.ConcreteMaterial(OrdinaryConcreteGrade(data)).Name());
    return grades;
}

/// A user's grade copied from the code's grade `json`: named `name`, labelled `label` (none when
/// empty), its strengths 0.6 times the code's and its modulus 0.8 times (so that at any strain
/// its bars carry another stress), its laws built anew.
std::string UserGrade(const std::string& json, const std::string& name, const std::string& label,
                      double factor = 0.6)
{
    rapidjson::Document grade;
    grade.Parse(json.c_str());
    auto& allocator = grade.GetAllocator();
    grade["name"].SetString(name.c_str(), allocator);
    grade["label"].SetString(label.c_str(), allocator);
    for (const char* key : {"fy", "fu"})
        if (grade.HasMember(key))
            grade[key].SetDouble(grade[key].GetDouble() * factor);
    grade["E"].SetDouble(grade["E"].GetDouble() * (factor + 0.2));
    // The modulus of the hardening branch follows fy and E; the ratio k stays.
    grade.RemoveMember("hardeningModulus");
    grade.RemoveMember("curves");
    return Json(grade);
}

/// The project file: the bar grades `grades` (JSON texts in list order) and a beam of four bars
/// of 16 mm that name `user` and two of 20 mm that name `code` (four bars of one grade never
/// carry what two of the other do), stretched to `strain` throughout.
std::string ProjectText(const char* code, const std::string& concrete, double strain,
                        const std::vector<std::string>& grades, const std::string& user,
                        const std::string& codes)
{
    std::string list;
    for (const std::string& grade : grades)
        list += (list.empty() ? "" : ", ") + grade;
    char ex[32];
    std::snprintf(ex, sizeof ex, "%.17g", strain);
    return std::string(R"({"codes": {"concrete": ")") + code +
           R"("}, "materials": {"reinforcement": [)" + list +
           R"(]}, "sections": [{"name": "beam", "components": [{"name": "beam", )"
           R"("material": "concrete", "grade": ")" +
           concrete +
           R"~(", "profile": "GEO P M(-150|-250) L(150|-250) L(150|250) L(-150|250)", )~"
           R"("reinforcement": {"groups": [{"description": "LINE -100,-200 100,-200 4 \")" +
           user + R"(\"16"}, {"description": "LINE -100,200 100,200 2 \")" + codes +
           R"(\"20"}]}}], "tasks": [{"action": "DEFORMATION", "state": "ULS", "cases": )"
           R"([{"deformation": {"ex": )" +
           ex + R"(, "kyy": 0, "kzz": 0}}]}]}]})";
}

/// The axial force and moment the bars carry at the case's strain, and how near that strain is
/// to their limit.
using Answer = std::vector<double>;

/// The answer of the opened project's case, solved as the user solves it.
Answer Solve(PellixApp& app)
{
    CPellixData& data = *app.pData();
    // A coarse volume: a deformation's answer is worked out on the section, not read from it.
    data.setSurfaceRefinementPoints(20);
    rapidjson::Document doc;
    doc.SetObject();
    std::string err;
    if (!app.GetCaseResults(0, 0, data.Task(0, 0).GetTaskCasesIndices(), doc, err, false))
    {
        ADD_FAILURE() << err;
        return {};
    }
    const rapidjson::Value& result = doc["results"][0];
    if (!result.HasMember("load") || !result.HasMember("deformationUtilisation"))
    {
        ADD_FAILURE() << "no load: " << Json(result);
        return {};
    }
    return {result["load"]["fx"].GetDouble(), result["load"]["myy"].GetDouble(),
            result["deformationUtilisation"].GetDouble()};
}

/// The largest difference between two answers, relative to the first's values; 1 when either
/// has none.
double Apart(const Answer& a, const Answer& b)
{
    if (a.size() != 3 || b.size() != 3)
        return 1.0;
    double apart = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k)
        apart = std::max(apart, std::fabs(a[k] - b[k]) / std::max(std::fabs(a[k]), 1e-12));
    return apart;
}

/// The grade of every placed bar as the document holds it, but for its name and label.
std::vector<std::string> BarGrades(const PellixApp& app)
{
    const CPellixData& data = *app.pData();
    std::vector<std::string> grades;
    rapidjson::Document scratch;
    for (const CSecComp& component : data.getSection(0).m_section.Components())
        for (const CBar& bar : component.Concrete().Bars())
        {
            rapidjson::Value grade =
                data.ReinforcementMaterial(bar.Grade()).toJson(scratch.GetAllocator());
            grade.RemoveMember("name");
            grade.RemoveMember("label");
            // The laws carry the grade's name too.
            if (grade.HasMember("curves"))
                for (auto& curve : grade["curves"].GetObject())
                    if (curve.value.IsObject())
                        curve.value.RemoveMember("name");
            grades.push_back(Json(grade));
        }
    return grades;
}

/// How the user's grade X, and another grade Y of the file, meet the code's grade C: the names
/// and labels they take, and what the file then is.
struct Variant
{
    const char* what;
    std::string xName;
    std::string xLabel;
    /// Y's name; no Y when empty.
    std::string yName;
    std::string yLabel;
    /// The text X's bars give.
    std::string xText;
    /// The grade the refusal names beside X; read when empty.
    std::string refusedFor;
    /// X takes C's label: the code's bars name C by its name.
    bool claimsCodeLabel;
    /// The code grade of another kind whose label or name X takes is listed too.
    bool listsOtherKind;
};

class BarGradeTextFile : public FolderTest
{
protected:
    BarGradeTextFile() : FolderTest("bar-grade-text") {}

    /// Opens `text` written to a file; the refusal in `refusal`.
    bool Open(PellixApp& app, const std::string& text, std::string& refusal)
    {
        const std::filesystem::path file = folder / "project.pxs";
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << text;
        }
        refusal.clear();
        return app.Open(file, refusal).opened;
    }
};

// Under a sanitizer a turning share of the files: one in 9 of the 14 clashes of each code and bar
// kind, the share moving on from kind to kind, so that each clash is met under two or three codes.
constexpr std::size_t kFileStride = SanitizerStride(9);

TEST_F(BarGradeTextFile, EveryTextABarGivesNamesTheGradeTheFileMeansOrTheFileIsRefusedNamingBoth)
{
    std::size_t turn = 0;
    int refused = 0;
    int read = 0;
    int kinds = 0;
    for (const char* code : kCodes)
    {
        SCOPED_TRACE(code);
        const CodeGrades codeGrades = GradesOf(code);
        for (int kind = 1; kind <= 3; ++kind)
        {
            // C: the code's first grade of the kind; D: its first labelled grade of another.
            const auto ofKind = [&](bool same)
            {
                return std::find_if(codeGrades.grades.begin(), codeGrades.grades.end(),
                                    [&](const CodeGrade& g)
                                    { return (g.kind == kind) == same && !g.label.empty(); });
            };
            if (ofKind(true) == codeGrades.grades.end())
                continue;
            SCOPED_TRACE(kKinds[kind]);
            ++kinds;
            const CodeGrade& C = *ofKind(true);
            ASSERT_NE(ofKind(false), codeGrades.grades.end());
            const CodeGrade& D = *ofKind(false);
            // Half the code grade's failure strain: beyond the yield of its bars and strands and
            // of the user's, short of the rupture of the user's FRP bars.
            rapidjson::Document codeGrade;
            codeGrade.Parse(C.json.c_str());
            const double strain = 0.5 * codeGrade["epsilonU"].GetDouble();
            const auto project = [&](const std::vector<std::string>& grades,
                                     const std::string& user, const std::string& codes)
            { return ProjectText(code, codeGrades.concrete, strain, grades, user, codes); };

            // The file as it is meant: X under a label no other grade has.
            PellixApp reference;
            std::string refusal;
            ASSERT_TRUE(Open(reference,
                             project({C.json, UserGrade(C.json, "User bar", "U1")}, "U1", C.name),
                             refusal))
                << refusal;
            const Answer meant = Solve(reference);
            const std::vector<std::string> meantGrades = BarGrades(reference);
            // A bar solved as the other grade shows in the answer (a check of the test's own
            // files, left to the builds without a sanitizer).
            if (kFileStride == 1)
            {
                PellixApp codes;
                ASSERT_TRUE(Open(codes, project({C.json}, C.name, C.name), refusal)) << refusal;
                ASSERT_GT(Apart(meant, Solve(codes)), 0.05);
            }

            const std::string none;
            const Variant variants[] = {
                {"a code grade's label", "User bar", C.label, none, none, C.label, none, true,
                 false},
                {"a code grade's label by case", "User bar", OtherCase(C.label), none, none,
                 OtherCase(C.label), none, false, false},
                {"a code grade's label as the name", C.label, none, none, none, C.label, none, true,
                 false},
                {"a code grade's name by case", OtherCase(C.name), none, none, none,
                 OtherCase(C.name), none, false, false},
                {"a code grade's name as the label", "User bar", C.name, none, none, C.name, C.name,
                 false, false},
                {"a code grade's name as the label by case", "User bar", OtherCase(C.name), none,
                 none, OtherCase(C.name), none, false, false},
                {"another kind's code label", "User bar", D.label, none, none, D.label, none, false,
                 true},
                {"another kind's code label as the name", D.label, none, none, none, D.label, none,
                 false, true},
                {"another kind's code name as the label", "User bar", D.name, none, none, D.name,
                 D.name, false, true},
                {"another file grade's label", "User bar", "Qx", "Other grade", "Qx", "Qx",
                 "Other grade", false, false},
                {"another file grade's label by case", "User bar", "qx", "Other grade", "Qx", "qx",
                 none, false, false},
                {"another file grade's name as the label", "User bar", "Q1", "Q1", none, "Q1", "Q1",
                 false, false},
                {"another file grade's label as the name", "Q2", none, "Other grade", "Q2", "Q2",
                 "Other grade", false, false},
                {"another file grade's name by case", "TWICE", none, "Twice", none, "TWICE", none,
                 false, false},
            };
            for (const Variant& v : variants)
            {
                if (turn++ % kFileStride != 0)
                    continue;
                SCOPED_TRACE(v.what);
                // C is listed, as every saved file whose bars use it lists it, before X or
                // after; Y, of X's kind or of another, before X or after.
                std::vector<std::string> grades = {UserGrade(C.json, v.xName, v.xLabel)};
                if (!v.yName.empty())
                    grades.insert(
                        turn % 3 == 0 ? grades.begin() : grades.end(),
                        UserGrade(turn % 4 < 2 ? C.json : D.json, v.yName, v.yLabel, 0.4));
                grades.insert(turn % 2 == 0 ? grades.begin() : grades.end(), C.json);
                if (v.listsOtherKind)
                    grades.push_back(D.json);
                // The code's bars give its label where the label stays the code grade's.
                const bool byLabel = !v.claimsCodeLabel && turn % 2 == 1;
                const std::string text = project(grades, v.xText, byLabel ? C.label : C.name);
                SCOPED_TRACE(text);
                PellixApp app;
                const bool opened = Open(app, text, refusal);
                if (!v.refusedFor.empty())
                {
                    ++refused;
                    EXPECT_FALSE(opened) << "accepted";
                    EXPECT_NE(refusal.find("'" + v.xName + "'"), std::string::npos) << refusal;
                    EXPECT_NE(refusal.find("'" + v.refusedFor + "'"), std::string::npos) << refusal;
                    continue;
                }
                ++read;
                ASSERT_TRUE(opened) << refusal;
                EXPECT_EQ(BarGrades(app), meantGrades);
                // Saved, opened and solved; saved again (the text a save writes), the same.
                const std::filesystem::path saved = folder / "saved.pxs";
                ASSERT_TRUE(app.Save(saved, false));
                ASSERT_TRUE(app.Open(saved, refusal).opened) << refusal;
                EXPECT_EQ(BarGrades(app), meantGrades);
                const Answer answer = Solve(app);
                EXPECT_LE(Apart(meant, answer), 1e-12)
                    << ::testing::PrintToString(answer) << " for "
                    << ::testing::PrintToString(meant);
                EXPECT_EQ(to_string(app.fileString(true)), FileText(saved));
            }
        }
    }
    // Steel bars and strands under 10 codes, FRP bars under 3.
    EXPECT_EQ(kinds, 23);
    if (kFileStride == 1)
    {
        EXPECT_EQ(refused, 23 * 5);
        EXPECT_EQ(read, 23 * 9);
    }
}

} // namespace Kavro::Tests::BarGradeText
