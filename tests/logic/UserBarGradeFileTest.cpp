// Users' bar grades as a user writes them into a project file: a copy of the code's grade with
// other numbers, other models, members left out, the stored curves kept or dropped. A grade the
// design code can build no law for opens named and its tasks are refused; every other one solves
// the same section alike however it is drawn: turned by a half turn, in metres or in inches.

#include "LogicTestSupport.h"

#include "VmData/CMatRebar.h"
#include "VmUtil/StringConv.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

// A named namespace: the unity build puts several test files into one translation unit.
namespace Kavro::Tests::UserBarGradeFile
{
using namespace Kavro::Data;

struct Point
{
    double y;
    double z;
};

struct Group
{
    Point from;
    Point to;
    int count;
    double diameter; // mm
};

struct Load
{
    double fx;
    double myy;
    double mzz;
};

/// A concrete outline with its bar groups (mm), an optional steel outline, and the cases.
struct Section
{
    const char* name;
    std::vector<Point> concrete;
    std::vector<Group> groups;
    std::vector<Point> steel;
    std::vector<Load> loads;
};

/// The T-beam (web 300 x 450, flange 800 x 150) and its three bar groups, under the moments
/// whose failure point went missing with a user's grade.
Section TBeam()
{
    return {"T-beam",
            {{-150, -300}, {150, -300}, {150, 150}, {400, 150},
             {400, 300}, {-400, 300}, {-400, 150}, {-150, 150}},
            {{{-100, -250}, {100, -250}, 4, 25},
             {{-350, 250}, {350, 250}, 5, 12},
             {{-100, -190}, {-100, -190}, 1, 20}},
            {},
            {{0.0, 75e3, 0.0}, {0.0, 0.0, 62.5e3}, {0.0, 10e3, 0.0}, {0.0, -75e3, 0.0}}};
}

/// A slab on a steel I drawn as an outline.
Section SlabOnI()
{
    return {"slab on a steel I",
            {{-500, 200}, {700, 200}, {700, 350}, {-500, 350}},
            {{{-450, 300}, {650, 300}, 6, 12}, {{-450, 250}, {650, 250}, 4, 16}},
            {{-125, -200}, {125, -200}, {125, -180}, {6, -180}, {6, 180}, {125, 180},
             {125, 200}, {-125, 200}, {-125, 180}, {-6, 180}, {-6, -180}, {-125, -180}},
            {{-4000e3, 160e3, -60e3}}};
}

/// How the texts are written: turned by a half turn (the loads with it) and in which unit.
struct Drawing
{
    const char* name;
    bool half;
    double unit; // metres per unit of the texts
    const char* unitName;
};

const Drawing kDrawings[] = {{"as drawn", false, 0.001, ""},
                             {"turned a half turn", true, 0.001, ""},
                             {"in metres", false, 1.0, "(m) "},
                             {"in inches", false, 0.0254, "(in) "}};

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Coordinates(const Drawing& drawing, Point p, const char* separator)
{
    const double scale = (drawing.half ? -0.001 : 0.001) / drawing.unit;
    return Number(p.y * scale) + separator + Number(p.z * scale);
}

std::string Outline(const Drawing& drawing, const std::vector<Point>& points)
{
    std::string text = std::string("GEO P ") + drawing.unitName;
    for (std::size_t i = 0; i < points.size(); ++i)
        text += (i == 0 ? "M(" : " L(") + Coordinates(drawing, points[i], "|") + ")";
    return text;
}

std::string Bars(const Drawing& drawing, const Group& group)
{
    const std::string tail =
        " \\\"G6\\\"" + Number(group.diameter * 0.001 / drawing.unit);
    if (group.count == 1)
        return std::string("POINT ") + drawing.unitName + Coordinates(drawing, group.from, ",") +
               tail;
    return std::string("LINE ") + drawing.unitName + Coordinates(drawing, group.from, ",") + " " +
           Coordinates(drawing, group.to, ",") + " " + std::to_string(group.count) + tail;
}

/// The project file's text: the code, the user's grade "G6" (`grade`, a grade object), and the
/// section with the bar groups `used` (all when empty) drawn as `drawing`.
std::string ProjectText(const std::string& code, const std::string& concrete,
                        const std::string& steel, const std::string& grade,
                        const Section& section, const Drawing& drawing,
                        const std::vector<std::size_t>& used = {})
{
    std::string groups;
    for (std::size_t g = 0; g < section.groups.size(); ++g)
        if (used.empty() || std::find(used.begin(), used.end(), g) != used.end())
            groups += (groups.empty() ? "" : ", ") + std::string(R"({"description": ")") +
                      Bars(drawing, section.groups[g]) + "\"}";
    std::string components = R"({"name": "slab", "material": "concrete", "grade": ")" +
                             concrete + R"(", "profile": ")" +
                             Outline(drawing, section.concrete) +
                             R"(", "reinforcement": {"groups": [)" + groups + "]}}";
    if (!section.steel.empty())
        components += R"(, {"name": "I", "material": "steel", "grade": ")" + steel +
                      R"(", "profile": ")" + Outline(drawing, section.steel) + "\"}";
    std::string cases;
    for (const Load& load : section.loads)
    {
        const double turn = drawing.half ? -1.0 : 1.0;
        cases += (cases.empty() ? "" : ", ") + std::string(R"({"load": {"fx": )") +
                 Number(load.fx) + R"(, "myy": )" + Number(turn * load.myy) + R"(, "mzz": )" +
                 Number(turn * load.mzz) + "}}";
    }
    return R"({"codes": {"concrete": ")" + code + R"("}, "materials": {"reinforcement": [)" +
           grade + R"(]}, "sections": [{"name": ")" + section.name + R"(", "components": [)" +
           components + R"(], "tasks": [{"action": "LOAD", "state": "ULS", "cases": [)" + cases +
           "]}]}]}";
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Answer
{
    bool status = false;
    double utilisation = kNaN;
    bool failurePoint = false;
};

/// Opens the project text from a file as the main job does; the open's refusal in `refusal`
/// (no answers then), else the answers of the first task's cases.
std::vector<Answer> OpenAndSolve(const std::filesystem::path& folder, const std::string& text,
                                 std::string& refusal)
{
    const std::filesystem::path file = folder / "user-grade.pxs";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    PellixApp app;
    refusal.clear();
    if (!app.Open(file, refusal).opened)
        return {};
    refusal.clear();
    CPellixData& data = *app.pData();
    // A coarser volume than a project's: the drawings are compared with each other.
    data.setSurfaceRefinementPoints(100);
    std::vector<Answer> answers;
    app.SolveTask(data.getSection(0), 0);
    const std::vector<int> cases = data.Task(0, 0).GetTaskCasesIndices();
    rapidjson::Document doc;
    doc.SetObject();
    std::string err;
    if (!app.GetCaseResults(0, 0, cases, doc, err, false))
    {
        ADD_FAILURE() << err;
        return {};
    }
    for (const rapidjson::Value& result : doc["results"].GetArray())
    {
        Answer answer;
        answer.status = result["status"].IsBool() && result["status"].GetBool();
        if (result.HasMember("utilisation") && result["utilisation"].IsNumber())
            answer.utilisation = result["utilisation"].GetDouble();
        answer.failurePoint = result.HasMember("loadAtFailure") &&
                              result["loadAtFailure"].IsObject() &&
                              result["loadAtFailure"].MemberCount() > 0;
        answers.push_back(answer);
    }
    return answers;
}

std::string Json(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

/// The code's first bar grade as a project file holds it, for the user to copy.
rapidjson::Document CodeBarGrade(const std::string& code)
{
    PellixApp app;
    CUnit si;
    si.SetUnitSi();
    app.New(to_wstring(code), si);
    const CPellixData& data = *app.pData();
    rapidjson::Document grade;
    for (int g = 0; g < data.NumGrade(MAT_REINFORCEMENT); ++g)
        if (data.ReinforcementMaterial(g).Type() == 1)
        {
            static_cast<rapidjson::Value&>(grade) =
                data.ReinforcementMaterial(g).toJson(grade.GetAllocator());
            break;
        }
    return grade;
}

/// The copy renamed "G6" with both load states' models set to `model` and its curves dropped.
std::string GradeOfModel(const std::string& code, const char* model)
{
    rapidjson::Document grade = CodeBarGrade(code);
    auto& allocator = grade.GetAllocator();
    grade["name"].SetString("G6", allocator);
    grade["label"].SetString("G6", allocator);
    grade.RemoveMember("curves");
    for (const char* state : {"ULS", "SLS"})
        for (const char* sign : {"tension", "compression"})
            grade[state][sign]["model"].SetString(model, allocator);
    return Json(grade);
}

class UserBarGradeFile : public FolderTest
{
protected:
    UserBarGradeFile() : FolderTest("user-bar-grade") {}
};

// A bar grade "G6" of the concrete law BILINEAR, copied from the code's grade with its curves
// dropped: the code builds no bar law of it, and the grade was read with an empty one, whose
// bars carry nothing and are at their strain limits at once. Every case then had utilisation
// 1.797e308 and no failure point (and pure compression 264 times its capacity). The file opens,
// the grade named with the members to mend, and the checks refuse the tasks of its section.
TEST_F(UserBarGradeFile, AGradeTheCodeBuildsNoLawForOpensNamedAndItsTasksAreRefused)
{
    for (const char* code : {"EC2_GB_04", "AS3600_18", "IS456_2000"})
        for (const char* model : {"BILINEAR", "PARK", "NO_TENSION"})
        {
            SCOPED_TRACE(std::string(code) + ", " + model);
            const std::filesystem::path file = folder / "lawless.pxs";
            {
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out << ProjectText(code, "", "", GradeOfModel(code, model), TBeam(), kDrawings[0]);
            }
            PellixApp app;
            std::string err;
            const auto opened = app.Open(file, err);
            ASSERT_TRUE(opened.opened) << err;
            const std::string named =
                "rade 'G6': the design code can build no ULS law for it from the model " +
                std::string(model);
            EXPECT_NE(opened.warnings.find("G" + named), std::string::npos) << opened.warnings;
            EXPECT_NE(opened.warnings.find("\"ULS.compression.model\""), std::string::npos)
                << opened.warnings;
            EXPECT_NE(opened.warnings.find("Section 1 uses it"), std::string::npos)
                << opened.warnings;
            std::vector<std::string> errs;
            EXPECT_FALSE(app.preSolutionChecksPassed(errs, 0, 0));
            EXPECT_NE(std::find_if(errs.begin(), errs.end(),
                                   [&](const std::string& e)
                                   { return e.starts_with("Component 1, its bars of g" + named); }),
                      errs.end())
                << ::testing::PrintToString(errs);
        }
}

/// A grade a user writes: a copy of the code's grade with other models, numbers and factors,
/// some members left out, the stored curves kept (then the law is theirs) or dropped.
std::string GeneratedGrade(const std::string& code, std::minstd_rand& random, std::string& what)
{
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    static const char* const models[] = {"LINEAR",      "ELAS_PLAS",     "ELAS_HARD",
                                         "PRESTRESS",   "PROG_YIELD",    "BS5400_BAR",
                                         "ASTM_STRAND", "ELAS_PLAS_TEN", "RIGID_PLAS"};
    static const double moduli[] = {200e9, 195e9, 100e9, 60e9};
    static const double strengths[] = {250e6, 400e6, 500e6, 600e6, 1000e6};
    static const double ratios[] = {1.0, 1.05, 1.08, 1.15, 1.35};
    static const double strains[] = {0.01, 0.02, 0.045, 0.05, 0.1};
    static const double gammas[] = {1.0, 1.15, 1.25};
    rapidjson::Document grade = CodeBarGrade(code);
    auto& allocator = grade.GetAllocator();
    const char* model = models[pick(std::size(models))];
    const double fy = strengths[pick(std::size(strengths))];
    const double k = ratios[pick(std::size(ratios))];
    const double strain = strains[pick(std::size(strains))];
    const bool keepCurves = pick(4) == 0;
    grade["name"].SetString("G6", allocator);
    grade["label"].SetString("G6", allocator);
    grade["E"].SetDouble(moduli[pick(std::size(moduli))]);
    grade["fy"].SetDouble(fy);
    grade["fu"].SetDouble(fy * k);
    grade["hardeningParameter"].SetDouble(k);
    for (const char* key : {"epsilonU", "epsilonUd", "epsilonUk"})
        grade[key].SetDouble(strain);
    grade["gammaF"][0].SetDouble(gammas[pick(std::size(gammas))]);
    grade["barType"].SetInt(pick(4) == 0 ? 2 : 1);
    grade.RemoveMember("hardeningModulus");
    for (const char* key : {"G", "rho", "alpha", "nu", "xi", "frpCe", "ductility"})
        if (pick(3) == 0)
            grade.RemoveMember(key);
    if (!keepCurves)
        grade.RemoveMember("curves");
    for (const char* state : {"ULS", "SLS"})
        for (const char* sign : {"tension", "compression"})
            grade[state][sign]["model"].SetString(model, allocator);
    what = std::string(model) + ", E " + Number(grade["E"].GetDouble()) + ", fy " + Number(fy) +
           ", k " + Number(k) + ", eps_u " + Number(strain) + ", gamma " +
           Number(grade["gammaF"][0].GetDouble()) + ", bar type " +
           std::to_string(grade["barType"].GetInt()) +
           (keepCurves ? ", curves kept" : ", curves dropped");
    return Json(grade);
}

struct Setting
{
    const char* code;
    const char* concrete;
    const char* steel;
    Section section;
};

// Under a sanitizer a turning share of the grades.
constexpr std::size_t kGradeStride = Kavro::Tests::SanitizerStride(6);

// Each generated grade solves the section of its setting in every drawing with the same status,
// utilisation and presence of a failure point; a T-beam that has one with two of its bar groups
// has one with all three.
TEST_F(UserBarGradeFile, EveryDrawingOfASectionOfAUsersGradeGivesTheSameAnswer)
{
    const std::vector<Setting> settings = {
        {"EC2_GB_04", "C30/37", "", TBeam()},
        {"AS3600_18", "32 MPa", "", TBeam()},
        {"IS456_2000", "M30", "", TBeam()},
        {"EC2_GB_04", "C30/37", "S355", SlabOnI()},
    };
    std::minstd_rand random(108);
    constexpr std::size_t kGrades = 24;
    for (std::size_t g = 0; g < kGrades; ++g)
    {
        const Setting& setting = settings[g % settings.size()];
        std::string what;
        const std::string grade = GeneratedGrade(setting.code, random, what);
        if (g % kGradeStride != 0)
            continue;
        SCOPED_TRACE(std::string(setting.section.name) + " under " + setting.code + ", " + what);
        std::string refusal;
        const auto solve = [&](const Drawing& drawing, const std::vector<std::size_t>& used)
        {
            const std::vector<Answer> answers =
                OpenAndSolve(folder,
                             ProjectText(setting.code, setting.concrete, setting.steel, grade,
                                         setting.section, drawing, used),
                             refusal);
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(answers.size(), setting.section.loads.size());
            return answers;
        };
        const std::vector<Answer> base = solve(kDrawings[0], {});
        if (base.size() != setting.section.loads.size())
            continue;
        // Bars that carry stress give each of these loads a failure point.
        for (std::size_t c = 0; c < base.size(); ++c)
            EXPECT_TRUE(base[c].failurePoint && std::isfinite(base[c].utilisation))
                << "case " << c + 1 << ": utilisation " << base[c].utilisation;
        for (const Drawing& drawing : kDrawings)
        {
            SCOPED_TRACE(drawing.name);
            const std::vector<Answer> drawn = solve(drawing, {});
            for (std::size_t c = 0; c < std::min(drawn.size(), base.size()); ++c)
            {
                SCOPED_TRACE("case " + std::to_string(c + 1));
                EXPECT_EQ(drawn[c].status, base[c].status);
                EXPECT_EQ(drawn[c].failurePoint, base[c].failurePoint);
                // The meshed volumes of two drawings lie within a per cent of each other.
                EXPECT_NEAR(drawn[c].utilisation, base[c].utilisation,
                            1e-2 * std::max(std::fabs(base[c].utilisation), 1e-3));
            }
        }
        if (setting.section.steel.empty())
            for (std::size_t left = 0; left < setting.section.groups.size(); ++left)
            {
                std::vector<std::size_t> used;
                for (std::size_t k = 0; k < setting.section.groups.size(); ++k)
                    if (k != left)
                        used.push_back(k);
                SCOPED_TRACE("without bar group " + std::to_string(left + 1));
                const std::vector<Answer> fewer = solve(kDrawings[0], used);
                for (std::size_t c = 0; c < std::min(fewer.size(), base.size()); ++c)
                {
                    if (fewer[c].failurePoint)
                    {
                        EXPECT_TRUE(base[c].failurePoint) << "case " << c + 1;
                    }
                }
            }
    }
}

} // namespace Kavro::Tests::UserBarGradeFile
