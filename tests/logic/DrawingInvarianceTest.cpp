// The same section drawn any way gives the same answer. Sections of several families (plain and
// flanged concrete, round and polygonal, prestressed, composite with a steel I, with an FRP
// plate, with many bar groups) are drawn again in ways that change nothing physical: mirrored,
// turned by a quarter and a half turn with their loads turned alike, every outline started at
// another vertex or walked the other way, the texts in metres or inches, the bar groups
// reordered, split or written bar by bar. Under every design code each drawing must solve
// without an error, and each case must keep its status, its utilisation, its failure point,
// its crack width and its serviceability strain planes.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"
#include "TestNames.h"

#include "VmData/CConcCode.h"
#include "VmData/CMatRebar.h"
#include "logic/PellixApp.h"
#include "model/AnalysisTask.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// A named namespace: the unity build puts several test files into one translation unit.
namespace Kavro::Tests::DrawingSweep
{
using namespace Kavro::Data;

struct Point
{
    double y;
    double z;
};

/// A bar group: a line of `count` bars from `from` to `to`, or one bar at `from` when `count`
/// is 1. `tendon` groups take the code's first strand and a prestress.
struct BarGroup
{
    Point from;
    Point to;
    int count;
    double diameter; // mm
    bool tendon = false;
};

enum class Material
{
    Concrete,
    Steel,
    Frp
};

/// A component: its outline (mm, either direction) and its bar groups.
struct Part
{
    Material material;
    std::vector<Point> outline;
    std::vector<BarGroup> groups;
    /// The concrete grade's name; the section's when not given; "#n" names the code's n-th
    /// concrete grade (its last where it has fewer).
    const char* concrete = nullptr;
    /// Holes in the outline (mm), each written after it as a ring of its own.
    std::vector<std::vector<Point>> holes = {};
};

/// Loads (N, N·m; axial tension positive) of one case.
struct Load
{
    double fx;
    double myy;
    double mzz;
};

struct Family
{
    const char* name;
    std::vector<Part> parts;
    std::vector<Load> loads;
};

std::vector<Point> Box(double y0, double z0, double y1, double z1)
{
    return {{y0, z0}, {y1, z0}, {y1, z1}, {y0, z1}};
}

std::vector<Point> RegularPolygon(int sides, double radius, double turn)
{
    std::vector<Point> points;
    for (int i = 0; i < sides; ++i)
    {
        const double angle = turn + 2.0 * Tests::kPi * i / sides;
        points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return points;
}

/// The steel I 400 deep, 250 wide, flanges 20, web 12, its top at z = 200.
std::vector<Point> SteelI()
{
    return {{-125, -200}, {125, -200}, {125, -180}, {6, -180}, {6, 180},   {125, 180},
            {125, 200},   {-125, 200}, {-125, 180}, {-6, 180}, {-6, -180}, {-125, -180}};
}

std::vector<Point> TBeam()
{
    return {{-150, -300}, {150, -300}, {150, 150},  {400, 150},
            {400, 300},   {-400, 300}, {-400, 150}, {-150, 150}};
}

/// The families. Every section is unsymmetric in at least one direction (a single bar off the
/// axis, unequal layers), so that a drawing mistaken for its mirror image would show.
const std::vector<Family>& Families()
{
    static const std::vector<Family> families = {
        {"rectangle",
         {{Material::Concrete,
           Box(-150, -250, 150, 250),
           {{{-100, -200}, {100, -200}, 3, 20},
            {{-100, 200}, {100, 200}, 2, 12},
            {{60, -140}, {60, -140}, 1, 16}}}},
         {{-300e3, -90e3, 20e3}, {0.0, 80e3, 0.0}, {150e3, -40e3, -10e3}}},
        {"T-beam",
         {{Material::Concrete,
           TBeam(),
           {{{-100, -250}, {100, -250}, 4, 25},
            {{-350, 250}, {350, 250}, 5, 12},
            {{-100, -190}, {-100, -190}, 1, 20}}}},
         {{250e3, -100e3, 0.0}, {0.0, -150e3, 30e3}, {-500e3, 60e3, -20e3}}},
        {"circle",
         {{Material::Concrete,
           RegularPolygon(64, 250, 0.0),
           {{{0, -200}, {0, -200}, 1, 25},
            {{-141.42, -141.42}, {-141.42, -141.42}, 1, 20},
            {{141.42, -141.42}, {141.42, -141.42}, 1, 20},
            {{-200, 0}, {200, 0}, 2, 16},
            {{0, 200}, {0, 200}, 1, 12}}}},
         {{-400e3, 60e3, 30e3}, {0.0, -70e3, 0.0}}},
        {"24-gon",
         {{Material::Concrete,
           RegularPolygon(24, 300, 0.1),
           {{{-180, -180}, {180, -180}, 4, 20}, {{-150, 180}, {150, 180}, 2, 16}}}},
         {{-800e3, 100e3, -50e3}, {100e3, -60e3, 20e3}}},
        {"L-shape",
         {{Material::Concrete,
           {{-200, -300}, {200, -300}, {200, -100}, {0, -100}, {0, 300}, {-200, 300}},
           {{{-150, -250}, {150, -250}, 4, 20}, {{-150, 250}, {-50, 250}, 2, 16}}}},
         {{-200e3, -80e3, 40e3}, {0.0, 60e3, -20e3}}},
        {"prestressed rectangle",
         {{Material::Concrete,
           Box(-200, -400, 200, 400),
           {{{-120, -330}, {120, -330}, 3, 20},
            {{-60, -250}, {60, -250}, 2, 15.2, true},
            {{-120, 350}, {120, 350}, 2, 12}}}},
         {{0.0, -300e3, 20e3}, {-1000e3, 150e3, 0.0}}},
        {"slab on a steel I",
         {{Material::Concrete,
           Box(-500, 200, 700, 350),
           {{{-450, 300}, {650, 300}, 6, 12}, {{-450, 250}, {650, 250}, 4, 16}}},
          {Material::Steel, SteelI(), {}}},
         {{0.0, 120e3, 0.0}, {0.0, -300e3, 0.0}, {-4000e3, 160e3, -60e3}}},
        {"rectangle with an FRP plate",
         {{Material::Concrete,
           Box(-150, -250, 150, 250),
           {{{-100, -200}, {100, -200}, 3, 16}, {{-100, 200}, {100, 200}, 2, 12}}},
          {Material::Frp, Box(-100, -252, 60, -250), {}}},
         {{0.0, -120e3, 10e3}, {-200e3, 60e3, -15e3}}},
        {"many bar groups",
         {{Material::Concrete,
           Box(-250, -350, 250, 350),
           {{{-200, -300}, {200, -300}, 5, 25},
            {{-200, -240}, {200, -240}, 3, 16},
            {{-200, 300}, {200, 300}, 4, 12},
            {{-200, -150}, {-200, 150}, 3, 12},
            {{200, -150}, {200, 150}, 2, 16},
            {{80, 0}, {80, 0}, 1, 20}}}},
         {{-600e3, -250e3, 80e3}, {0.0, 200e3, -50e3}, {300e3, -100e3, 0.0}}},
    };
    return families;
}

/// A drawing: how the points, the outlines, the bar groups and the texts are written.
struct Drawing
{
    const char* name;
    /// Turns and mirrors: the point as drawn, and the load (or strain plane) as applied.
    Point (*place)(Point);
    Load (*turnLoad)(Load);
    /// The outline's start vertex (shifted by this many) and direction.
    int shift = 0;
    bool reversed = false;
    /// Metres per unit of the texts, and the unit's name ("" for millimetres, no unit named).
    double unit = 0.001;
    const char* unitName = "";
    enum class Groups
    {
        AsGiven,
        Reordered,
        Split,
        Singly
    } groups = Groups::AsGiven;
    /// The components written last first.
    bool partsReversed = false;
    /// Millimetres every outline is moved by after its turn. A component's outline is centred
    /// on its centroid when read and its bars are placed from that centroid, so moving the
    /// outline alone moves the whole section.
    Point moved{0.0, 0.0};
};

Point Same(Point p)
{
    return p;
}
Load SameLoad(Load l)
{
    return l;
}
// Mirrored in y: myy = ∫σ z dA is kept, mzz = -∫σ y dA turns (as do kyy and kzz of a plane,
// whose strain is ex - kzz y + kyy z).
Point Mirror(Point p)
{
    return {-p.y, p.z};
}
Load MirrorLoad(Load l)
{
    return {l.fx, l.myy, -l.mzz};
}
// A quarter turn anticlockwise, (y, z) -> (-z, y): the moment vector (myy, mzz) turns alike.
Point Quarter(Point p)
{
    return {-p.z, p.y};
}
Load QuarterLoad(Load l)
{
    return {l.fx, -l.mzz, l.myy};
}
Point Half(Point p)
{
    return {-p.y, -p.z};
}
Load HalfLoad(Load l)
{
    return {l.fx, -l.myy, -l.mzz};
}

const Drawing kBase{"as drawn", Same, SameLoad};

const std::vector<Drawing>& Drawings()
{
    static const std::vector<Drawing> drawings = []
    {
        std::vector<Drawing> list;
        list.push_back({"mirrored", Mirror, MirrorLoad});
        list.push_back({"turned a quarter turn", Quarter, QuarterLoad});
        list.push_back({"turned a half turn", Half, HalfLoad});
        Drawing start{"outlines started at their third vertex", Same, SameLoad};
        start.shift = 2;
        list.push_back(start);
        Drawing reversed{"outlines reversed", Same, SameLoad};
        reversed.reversed = true;
        list.push_back(reversed);
        Drawing metres{"in metres", Same, SameLoad};
        metres.unit = 1.0;
        metres.unitName = "(m) ";
        list.push_back(metres);
        Drawing inches{"in inches", Same, SameLoad};
        inches.unit = 0.0254;
        inches.unitName = "(in) ";
        list.push_back(inches);
        Drawing reordered{"bar groups reordered", Same, SameLoad};
        reordered.groups = Drawing::Groups::Reordered;
        list.push_back(reordered);
        Drawing split{"bar groups split", Same, SameLoad};
        split.groups = Drawing::Groups::Split;
        list.push_back(split);
        Drawing singly{"bars written singly", Same, SameLoad};
        singly.groups = Drawing::Groups::Singly;
        list.push_back(singly);
        Drawing moved{"moved 10 m each way", Same, SameLoad};
        moved.moved = {10000.0, 10000.0};
        list.push_back(moved);
        Drawing all{"turned, started elsewhere, reversed, in metres, split", Quarter, QuarterLoad};
        all.shift = 1;
        all.reversed = true;
        all.unit = 1.0;
        all.unitName = "(m) ";
        all.groups = Drawing::Groups::Split;
        list.push_back(all);
        return list;
    }();
    return drawings;
}

/// Codes: one of each family of the offered codes.
const char* const kCodes[] = {"EC2_GB_04",    "BS5400",    "BS8110_97",  "ACI318M_19", "AS3600_18",
                              "CSA_A23_3_14", "CSA_S6_14", "IS456_2000", "IRC112_2020"};

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

/// The first reinforcement grade of `type` (1 steel bar, 2 tendon).
int FirstGradeOfKind(const CPellixData& data, int type)
{
    for (int g = 0; g < data.NumGrade(MAT_REINFORCEMENT); ++g)
        if (data.ReinforcementMaterial(g).Type() == type)
            return g;
    return -1;
}

/// The text of a bar group of `count` bars from `from` to `to` (placed, mm) in `drawing`'s
/// unit.
std::string BarText(const Drawing& drawing, Point from, Point to, int count, double diameter,
                    const std::string& grade)
{
    const double scale = 0.001 / drawing.unit;
    const Point a = drawing.place(from);
    const Point b = drawing.place(to);
    const std::string tail = " \\\"" + grade + "\\\"" + Number(diameter * scale);
    if (count == 1)
        return std::string("POINT ") + drawing.unitName + Number(a.y * scale) + "," +
               Number(a.z * scale) + tail;
    return std::string("LINE ") + drawing.unitName + Number(a.y * scale) + "," +
           Number(a.z * scale) + " " + Number(b.y * scale) + "," + Number(b.z * scale) + " " +
           std::to_string(count) + tail;
}

/// The bar groups of a part as `drawing` writes them, as JSON group objects.
std::string GroupsJson(const CPellixData& data, const Drawing& drawing,
                       const std::vector<BarGroup>& groups, const char* barLabel)
{
    const std::string steel =
        barLabel ? barLabel
                 : to_string(data.ReinforcementMaterial(FirstGradeOfKind(data, 1)).Label());
    const std::string strand =
        to_string(data.ReinforcementMaterial(FirstGradeOfKind(data, 2)).Label());
    std::vector<std::string> texts;
    const auto add = [&](const BarGroup& group, Point from, Point to, int count)
    {
        std::string json =
            R"({"type": ")" + std::string(count == 1 ? "POINT" : "LINE") +
            R"(", "description": ")" +
            BarText(drawing, from, to, count, group.diameter, group.tendon ? strand : steel) + "\"";
        if (group.tendon)
            json += R"(, "prestress": {"action": 2, "value": 1000e6, "xi": 0.0, "exclude": false})";
        texts.push_back(json + "}");
    };
    const auto at = [](const BarGroup& group, int i)
    {
        const double t = group.count == 1 ? 0.0 : double(i) / (group.count - 1);
        return Point{group.from.y + t * (group.to.y - group.from.y),
                     group.from.z + t * (group.to.z - group.from.z)};
    };
    for (const BarGroup& group : groups)
    {
        switch (drawing.groups)
        {
        case Drawing::Groups::Split:
            if (group.count > 1)
            {
                // The first bar alone, then the rest.
                add(group, at(group, 0), at(group, 0), 1);
                add(group, at(group, 1), group.to, group.count - 1);
                break;
            }
            add(group, group.from, group.to, group.count);
            break;
        case Drawing::Groups::Singly:
            for (int i = 0; i < group.count; ++i)
                add(group, at(group, i), at(group, i), 1);
            break;
        default:
            add(group, group.from, group.to, group.count);
        }
    }
    if (drawing.groups == Drawing::Groups::Reordered)
        std::reverse(texts.begin(), texts.end());
    std::string json;
    for (const std::string& text : texts)
        json += (json.empty() ? "" : ", ") + text;
    return json;
}

std::string OutlineText(const Drawing& drawing, std::vector<Point> outline,
                        const std::vector<std::vector<Point>>& holes = {})
{
    if (drawing.reversed)
        std::reverse(outline.begin(), outline.end());
    std::rotate(outline.begin(),
                outline.begin() + (drawing.shift % static_cast<int>(outline.size())),
                outline.end());
    const double scale = 0.001 / drawing.unit;
    std::string text = std::string("GEO P ") + drawing.unitName;
    for (std::size_t i = 0; i < outline.size(); ++i)
    {
        const Point turned = drawing.place(outline[i]);
        const Point p{turned.y + drawing.moved.y, turned.z + drawing.moved.z};
        text += (i == 0 ? "M(" : " L(") + Number(p.y * scale) + "|" + Number(p.z * scale) + ")";
    }
    // A hole is started elsewhere as the outline is, and keeps its own direction.
    for (std::vector<Point> hole : holes)
    {
        std::rotate(hole.begin(), hole.begin() + (drawing.shift % static_cast<int>(hole.size())),
                    hole.end());
        for (std::size_t i = 0; i < hole.size(); ++i)
        {
            const Point turned = drawing.place(hole[i]);
            const Point p{turned.y + drawing.moved.y, turned.z + drawing.moved.z};
            text +=
                (i == 0 ? " M(" : " L(") + Number(p.y * scale) + "|" + Number(p.z * scale) + ")";
        }
    }
    return text;
}

/// The section's JSON: the code's middle concrete grade and first steel bar grade unless a
/// concrete grade's name or a bar grade's label is given.
std::string SectionJson(const CPellixData& data, const Family& family, const Drawing& drawing,
                        const char* barLabel, const char* concreteName, bool planes = false,
                        bool strengthOnly = false)
{
    const std::string concrete =
        concreteName ? concreteName
                     : to_string(data.ConcreteMaterial(data.NumGrade(MAT_CONCRETE) / 2).Name());
    std::string components;
    int index = 0;
    std::vector<Part> parts = family.parts;
    if (drawing.partsReversed)
        std::reverse(parts.begin(), parts.end());
    for (const Part& part : parts)
    {
        std::string material;
        std::string grade;
        switch (part.material)
        {
        case Material::Concrete:
            material = "concrete";
            grade = part.concrete ? part.concrete : concrete;
            if (part.concrete && part.concrete[0] == '#')
                grade = to_string(data.ConcreteMaterial(std::min(std::atoi(part.concrete + 1),
                                                                 data.NumGrade(MAT_CONCRETE) - 1))
                                      .Name());
            break;
        case Material::Steel:
            material = "steel";
            grade = to_string(data.SteelMaterial(0).Name());
            break;
        case Material::Frp:
            material = "frp";
            grade = to_string(data.FrpMaterial(0).Name());
            break;
        }
        components += (components.empty() ? "" : ", ") + std::string(R"({"name": "part)") +
                      std::to_string(index++) + R"(", "material": ")" + material +
                      R"(", "grade": ")" + grade + R"(", "profile": ")" +
                      OutlineText(drawing, part.outline, part.holes) + "\"";
        if (!part.groups.empty())
            components += R"(, "reinforcement": {"groups": [)" +
                          GroupsJson(data, drawing, part.groups, barLabel) + "]}";
        components += "}";
    }
    std::string cases;
    for (const Load& given : family.loads)
    {
        const Load load = drawing.turnLoad(given);
        cases += (cases.empty() ? "" : ", ") +
                 std::string(planes ? R"({"deformation": {"ex": )" : R"({"load": {"fx": )") +
                 Number(load.fx) + (planes ? R"(, "kyy": )" : R"(, "myy": )") + Number(load.myy) +
                 (planes ? R"(, "kzz": )" : R"(, "mzz": )") + Number(load.mzz) + "}}";
    }
    // Planes (the loads' values read as ex, kyy, kzz) are asked of the strength alone.
    const bool uls = planes || strengthOnly;
    return std::string(R"({"name": ")") + family.name + R"(", "components": [)" + components +
           R"(], "tasks": [{"action": ")" + (planes ? "DEFORMATION" : "LOAD") + R"(", "state": ")" +
           (uls ? "ULS" : "ULS + SLS") + R"(", "cases": [)" + cases + "]}]}";
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// What a case gives, turned back into the frame of the section as first drawn.
struct Answer
{
    bool status = false;
    double utilisation = kNaN;
    bool failurePoint = false;
    Load failure{kNaN, kNaN, kNaN};
    /// The capacity reduction factor, where the code has one; of a plane, the load it carries.
    double reductionFactor = kNaN;
    Load carried{kNaN, kNaN, kNaN};
    /// The factor of the failure point's own plane, and the load that plane carries (turned
    /// back), where the failure point has a plane.
    double failureFactor = kNaN;
    Load failureCarried{kNaN, kNaN, kNaN};
    double crackWidth = kNaN;
    std::string crackedStatus;
    std::array<Load, 3> planes{}; // uncracked, cracked, interpolated (ex, kyy, kzz)
    std::array<bool, 3> planeFound{};
};

double Member(const rapidjson::Value& object, const char* key)
{
    if (!object.IsObject() || !object.HasMember(key))
        return 0.0;
    const rapidjson::Value& value = object[key];
    return value.IsNumber() ? value.GetDouble() : kNaN;
}

/// Back to the first drawing's frame: the inverse of the drawing's turn (a mirror and a half
/// turn are their own inverses; a quarter turn is undone by three).
Load Unturn(const Drawing& drawing, Load load)
{
    if (drawing.turnLoad == QuarterLoad)
        return QuarterLoad(QuarterLoad(QuarterLoad(load)));
    return drawing.turnLoad(load);
}

/// The answers of every case of `family` drawn as `drawing` under `code`; with `userBar`, that
/// bar grade is added to the project and named by its label (`barLabel`). The volume is meshed
/// with `refinement` points (the project's default when negative).
std::vector<Answer> Solve(const std::string& code, const Family& family, const Drawing& drawing,
                          const char* barLabel = nullptr, const char* concreteName = nullptr,
                          const Design::CMatRebar* userBar = nullptr, int refinement = 100,
                          bool planes = false, bool strengthOnly = false)
{
    PellixApp app;
    CUnit si;
    si.SetUnitSi();
    app.New(to_wstring(code), si);
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(refinement);
    if (userBar)
    {
        Design::CMatRebar grade = *userBar;
        data.AddGrade(grade, true);
    }
    rapidjson::Document json;
    const std::string text =
        SectionJson(data, family, drawing, barLabel, concreteName, planes, strengthOnly);
    json.Parse(text.c_str());
    if (json.HasParseError())
    {
        ADD_FAILURE() << "the sweep wrote bad JSON: " << text;
        return {};
    }
    app.setSection(0, json);
    app.generateRebar(data.getSection(0));
    std::vector<Answer> answers;
    try
    {
        app.SolveTask(data.getSection(0), 0);
        std::vector<int> cases;
        for (std::size_t c = 0; c < family.loads.size(); ++c)
            cases.push_back(static_cast<int>(c));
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
            answer.status = result.HasMember("status") && result["status"].IsBool() &&
                            result["status"].GetBool();
            answer.utilisation = Member(result, "utilisation");
            if (result.HasMember("reductionFactor"))
                answer.reductionFactor = Member(result, "reductionFactor");
            if (planes && result.HasMember("load") && result["load"].IsObject())
            {
                const rapidjson::Value& at = result["load"];
                answer.carried =
                    Unturn(drawing, {Member(at, "fx"), Member(at, "myy"), Member(at, "mzz")});
            }
            if (result.HasMember("loadAtFailure") && result["loadAtFailure"].IsObject() &&
                result["loadAtFailure"].MemberCount() > 0)
            {
                const rapidjson::Value& at = result["loadAtFailure"];
                answer.failurePoint = true;
                answer.failure =
                    Unturn(drawing, {Member(at, "fx"), Member(at, "myy"), Member(at, "mzz")});
            }
            if (!planes && answer.status && result.HasMember("deformationAtFailure") &&
                result["deformationAtFailure"].IsObject())
            {
                const rapidjson::Value& at = result["deformationAtFailure"];
                const Pellix9::Deformation plane(Member(at, "ex"), Member(at, "kyy"),
                                                 Member(at, "kzz"));
                if (std::isfinite(plane.ex) && std::isfinite(plane.kyy) &&
                    std::isfinite(plane.kzz) && plane.Vector().norm() > 0.0)
                {
                    const Pellix9::DetailedIntegrationResult own =
                        data.getSection(0).Task(0).m_result->m_uls->GetResponseTo(plane);
                    answer.failureFactor = own.reductionFactor;
                    answer.failureCarried =
                        Unturn(drawing, {own.load.fx, own.load.myy, own.load.mzz});
                }
            }
            answer.crackWidth = Member(result, "crackWidth");
            if (result.HasMember("crackedStatus") && result["crackedStatus"].IsString())
                answer.crackedStatus = result["crackedStatus"].GetString();
            const char* keys[] = {"deformationsUncracked", "deformationsCracked",
                                  "interpolatedDeformations"};
            for (std::size_t k = 0; k < 3; ++k)
            {
                if (!result.HasMember(keys[k]))
                    continue;
                const rapidjson::Value& plane = result[keys[k]];
                const Load values{Member(plane, "ex"), Member(plane, "kyy"), Member(plane, "kzz")};
                answer.planeFound[k] = std::isfinite(values.fx) && std::isfinite(values.myy);
                if (answer.planeFound[k])
                    answer.planes[k] = Unturn(drawing, values);
            }
            answers.push_back(answer);
        }
    }
    catch (const std::exception& error)
    {
        ADD_FAILURE() << "could not be solved: " << error.what();
    }
    return answers;
}

/// Relative agreement of two values with a floor on the scale.
bool Near(double a, double b, double tolerance, double scale)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= tolerance * std::max({std::fabs(a), std::fabs(b), scale});
}

/// Whether load `b` agrees with `a` in each component to `tolerance` of `a`'s size.
bool NearLoad(const Load& b, const Load& a, double tolerance)
{
    const double scale = std::hypot(a.fx, a.myy, a.mzz);
    return Near(b.fx, a.fx, tolerance, scale) && Near(b.myy, a.myy, tolerance, scale) &&
           Near(b.mzz, a.mzz, tolerance, scale);
}

// The failure point is where the load's ray leaves the meshed volume, whose boundary is
// refined by rays fixed in the axes of the drawing: a turned or mirrored drawing meshes other
// points of the same surface, and the flat faces between them lie within a per cent of it.
constexpr double kBoundaryTolerance = 1e-2;
// A serviceability plane is accepted when its load is within 1 % of the case's (0.01 |N| and
// 0.01 |M|, with a floor of 100 N and N·m): two drawings may be that far apart each way, and a
// cracked section's plane moves more than its load.
constexpr double kPlaneTolerance = 2.5e-2;
// The crack width follows the face strain, which the plane's tolerance moves most where the
// strain is small; crack positions are visited every 20 mm from the first point of each side,
// so a mirrored drawing visits them from the other end.
constexpr double kCrackWidthTolerance = 5e-2;

std::string Text(const Load& l)
{
    return "(" + Number(l.fx) + ", " + Number(l.myy) + ", " + Number(l.mzz) + ")";
}

/// Where a drawing's answer differs from the first drawing's, one line each.
std::vector<std::string> Differences(const Answer& base, const Answer& drawn)
{
    std::vector<std::string> found;
    if (drawn.status != base.status)
        found.push_back("status " + std::to_string(drawn.status) + " drawn, " +
                        std::to_string(base.status) + " as first drawn");
    if (!Near(drawn.utilisation, base.utilisation, kBoundaryTolerance, 0.0))
        found.push_back("utilisation " + Number(drawn.utilisation) + " drawn, " +
                        Number(base.utilisation) + " as first drawn");
    if (drawn.failurePoint != base.failurePoint)
        found.push_back("a failure point in one drawing only");
    if (drawn.failurePoint && base.failurePoint)
    {
        const double scale = std::hypot(base.failure.fx, base.failure.myy, base.failure.mzz);
        if (!Near(drawn.failure.fx, base.failure.fx, kBoundaryTolerance, scale) ||
            !Near(drawn.failure.myy, base.failure.myy, kBoundaryTolerance, scale) ||
            !Near(drawn.failure.mzz, base.failure.mzz, kBoundaryTolerance, scale))
            found.push_back("failure " + Text(drawn.failure) + " drawn, " + Text(base.failure) +
                            " as first drawn");
    }
    if (drawn.crackedStatus != base.crackedStatus)
        found.push_back(drawn.crackedStatus + " drawn, " + base.crackedStatus + " as first drawn");
    if (!Near(drawn.crackWidth, base.crackWidth, kCrackWidthTolerance, 1e-6))
        found.push_back("crack width " + Number(drawn.crackWidth) + " drawn, " +
                        Number(base.crackWidth) + " as first drawn");
    const char* names[] = {"uncracked", "cracked", "interpolated"};
    for (std::size_t k = 0; k < 3; ++k)
    {
        if (drawn.planeFound[k] != base.planeFound[k])
            found.push_back(std::string(names[k]) + " plane found in one drawing only");
        if (!drawn.planeFound[k] || !base.planeFound[k])
            continue;
        const Load& a = drawn.planes[k];
        const Load& b = base.planes[k];
        // Strains at a metre from the origin: the plane's own scale.
        const double scale = std::fabs(b.fx) + std::hypot(b.myy, b.mzz);
        if (!Near(a.fx, b.fx, kPlaneTolerance, scale) ||
            !Near(a.myy, b.myy, kPlaneTolerance, scale) ||
            !Near(a.mzz, b.mzz, kPlaneTolerance, scale))
            found.push_back(std::string(names[k]) + " plane " + Text(a) + " drawn, " + Text(b) +
                            " as first drawn");
    }
    return found;
}

/// The share of the drawings that the sanitizers' builds solve in the sweeps below.
constexpr std::size_t kInvarianceStride = Kavro::Tests::SanitizerStride(9);

// Each family under each code is solved as first drawn and in every other drawing, one test a
// family; under a sanitizer each family under one of the codes, the codes turning from family to
// family and from run to run.
class EveryDrawingOfAFamily : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(EveryDrawingOfAFamily, GivesTheSameAnswer)
{
    const Kavro::Tests::SanitizerShare share(std::size(kCodes));
    const Kavro::Tests::SanitizerShare drawings(3);
    SCOPED_TRACE(share.Trace());
    const std::size_t f = GetParam();
    ASSERT_LT(f, Families().size());
    const Family& family = Families()[f];
    for (std::size_t c = 0; c < std::size(kCodes); ++c)
    {
        if (!share.Takes(f + c))
            continue;
        const char* const code = kCodes[c];
        SCOPED_TRACE(std::string(family.name) + " under " + code);
        const std::vector<Answer> base = Solve(code, family, kBase);
        ASSERT_EQ(base.size(), family.loads.size());
        for (std::size_t d = 0; d < Drawings().size(); ++d)
        {
            // Under a sanitizer a third of the drawings too, turning with the code and the run:
            // every drawing of one family under one code can take minutes there.
            if (!drawings.Takes(c + d))
                continue;
            const Drawing& drawing = Drawings()[d];
            SCOPED_TRACE(drawing.name);
            const std::vector<Answer> answers = Solve(code, family, drawing);
            ASSERT_EQ(answers.size(), base.size());
            for (std::size_t i = 0; i < base.size(); ++i)
            {
                SCOPED_TRACE("case " + std::to_string(i + 1));
                for (const std::string& difference : Differences(base[i], answers[i]))
                    ADD_FAILURE() << difference;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DrawingInvariance, EveryDrawingOfAFamily,
                         ::testing::Range<std::size_t>(0, Families().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param)
                         { return Kavro::Tests::TestName(Families()[param.param].name); });

// The T-beam under N = +250 kN (tension) and Myy = -100 kN·m (flange compressed), its single
// bar moved onto the axis of symmetry so that the failure plane stays level, under the two
// British codes, by hand: C55 (BS 8110-1 Fig. 2.1 and BS 5400-4 Fig. 1, the parabola to
// eps_0 = 2.4e-4 sqrt(55 / 1.5) = 1.4533e-3, then 0.67 · 55 / 1.5 = 24.567 MPa to 0.0035) and
// bars of 460 MPa with f_y / 1.15 = 400 MPa in tension (E = 200 GPa; strain limit 0.05 in
// tension). All bars end in tension: the failure planes of this ray pivot on the lowest bars
// at 0.05, the strain -> 0.05 - k (z + 0.25) (tension positive, z in m), for curvatures k up to
// (0.05 + 0.0035) / 0.55, where the flange's top reaches -0.0035. N / M = -2.5 / m picks k by
// bisection. Every drawing gives the same point; the meshed volume's flat faces lie inside the
// curved failure surface, so the answer may lie a little inside the hand's (3.7 % here, the
// faces cutting across the bend where the plane turns from the bars' limit to the concrete's),
// never beyond it.
/// Stress of C55 under the British codes' short-term design curve (BS 8110-1 Figure 2.1,
/// BS 5400-4 Figure 1): a parabola to 2.4e-4 sqrt(fcu / 1.5), then 0.67 fcu / 1.5. Compression
/// positive, Pa.
double BritishC55Stress(double compression)
{
    const double fc = 0.67 * 55e6 / 1.5;
    const double e0 = 2.4e-4 * std::sqrt(55.0 / 1.5);
    if (compression <= 0.0)
        return 0.0;
    if (compression < e0)
        return fc * (2.0 * compression / e0 - (compression / e0) * (compression / e0));
    return fc;
}

struct HandTBeam
{
    double n;
    double m;
};

HandTBeam TBeamByHand()
{
    const auto concrete = [](double compression) { return BritishC55Stress(compression); };
    const auto steel = [](double strain) { return std::clamp(200e9 * strain, -400e6, 400e6); };
    struct Layer
    {
        double z;
        int count;
        double diameter;
    };
    const Layer layers[] = {{-0.25, 4, 0.025}, {0.25, 5, 0.012}, {-0.19, 1, 0.020}};
    const auto forces = [&](double k)
    {
        const auto strain = [k](double z) { return 0.05 - k * (z + 0.25); };
        double n = 0.0;
        double m = 0.0;
        // Web 300 wide from z = -0.3 to 0.15, flange 800 wide to 0.3, in 1/20 mm strips.
        const int strips = 12000;
        for (int i = 0; i < strips; ++i)
        {
            const double z = -0.3 + 0.6 * (i + 0.5) / strips;
            const double force = -concrete(-strain(z)) * (z > 0.15 ? 0.8 : 0.3) * 0.6 / strips;
            n += force;
            m += force * z;
        }
        for (const Layer& layer : layers)
        {
            const double area = layer.count * Tests::kPi * layer.diameter * layer.diameter / 4.0;
            const double e = steel(strain(layer.z)) + concrete(-strain(layer.z));
            n += e * area;
            m += e * area * layer.z;
        }
        return HandTBeam{n, m};
    };
    double lo = 0.0;
    double hi = (0.05 + 0.0035) / 0.55;
    const auto offRay = [&](double k)
    {
        const HandTBeam f = forces(k);
        return f.n + 2.5 * f.m;
    };
    const bool rising = offRay(lo) < offRay(hi);
    for (int i = 0; i < 100; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        ((offRay(mid) < 0.0) == rising ? lo : hi) = mid;
    }
    return forces(0.5 * (lo + hi));
}

TEST(DrawingInvariance, TheTBeamUnderTheBritishCodesFailsWhereTheHandSays)
{
    const HandTBeam hand = TBeamByHand();
    // About N = 714.5 kN, M = -285.8 kN·m: the utilisation of (250, -100) is 0.3499.
    ASSERT_NEAR(hand.n / hand.m, -2.5, 1e-6);
    ASSERT_NEAR(hand.n, 714.5e3, 0.5e3);
    const double byHand = 250e3 / hand.n;

    Family beam{"T-beam",
                {{Material::Concrete,
                  TBeam(),
                  {{{-100, -250}, {100, -250}, 4, 25},
                   {{-350, 250}, {350, 250}, 5, 12},
                   {{0, -190}, {0, -190}, 1, 20}}}},
                {{250e3, -100e3, 0.0}}};
    for (const char* code : {"BS8110_97", "BS5400"})
    {
        SCOPED_TRACE(code);
        // Under a sanitizer a turning share of the drawings.
        std::vector<Drawing> drawings = {kBase};
        for (std::size_t d = 0; d < Drawings().size(); ++d)
            if ((d + 1) % kInvarianceStride == 0)
                drawings.push_back(Drawings()[d]);
        for (const Drawing& drawing : drawings)
        {
            SCOPED_TRACE(drawing.name);
            const std::vector<Answer> answers = Solve(code, beam, drawing, "T", "C55");
            ASSERT_EQ(answers.size(), 1u);
            ASSERT_TRUE(answers[0].failurePoint);
            EXPECT_GE(answers[0].utilisation, byHand * (1.0 - 1e-6));
            EXPECT_LE(answers[0].utilisation, byHand * 1.05);
        }
    }
}

// The same T-beam with its single bar off the axis, as the beam is usually drawn, and bars of a
// user's grade: 500 MPa, E = 100 GPa (yield at 0.005), strain limit 0.05, no hardening. The bar
// at y = -100 tilts the failure plane, so the hand works in two directions: for the neutral
// axis's direction t the planes pivot on the bar farthest across it at 0.05 (strain
// 0.05 - k (s_max - s), s = cos t z - sin t y across the axis), k by bisection for N / M = -2.5,
// t by bisection for Mzz = 0, the concrete in 2.5 mm squares. About N = 885 kN,
// Myy = -354 kN·m: the utilisation of (250, -100) is 0.2824, the top of the flange at 2.5 ‰.
HandTBeam TiltedTBeamByHand()
{
    const auto concrete = [](double compression) { return BritishC55Stress(compression); };
    const auto steel = [](double strain) { return std::clamp(100e9 * strain, -500e6, 500e6); };
    struct Bar
    {
        double y;
        double z;
        double diameter;
    };
    std::vector<Bar> bars;
    for (int i = 0; i < 4; ++i)
        bars.push_back({-0.1 + 0.2 * i / 3.0, -0.25, 0.025});
    for (int i = 0; i < 5; ++i)
        bars.push_back({-0.35 + 0.7 * i / 4.0, 0.25, 0.012});
    bars.push_back({-0.1, -0.19, 0.020});
    const double cell = 0.0025;
    std::vector<Point> cells;
    const auto fill = [&](double y0, double y1, double z0, double z1)
    {
        for (double y = y0 + cell / 2; y < y1; y += cell)
            for (double z = z0 + cell / 2; z < z1; z += cell)
                cells.push_back({y, z});
    };
    fill(-0.15, 0.15, -0.3, 0.15);
    fill(-0.4, 0.4, 0.15, 0.3);
    // Tension positive, ex - kzz y + kyy z with kyy = k cos t, kzz = k sin t.
    struct Result
    {
        double n;
        double myy;
        double mzz;
    };
    const auto forces = [&](double t, double k)
    {
        const auto across = [t](double y, double z) { return std::cos(t) * z - std::sin(t) * y; };
        double farthest = -1e9;
        for (const Bar& bar : bars)
            farthest = std::max(farthest, across(bar.y, bar.z));
        const auto strain = [&](double y, double z)
        { return 0.05 - k * (farthest - across(y, z)); };
        Result r{0.0, 0.0, 0.0};
        for (const Point& p : cells)
        {
            const double force = -concrete(-strain(p.y, p.z)) * cell * cell;
            r.n += force;
            r.myy += force * p.z;
            r.mzz -= force * p.y;
        }
        for (const Bar& bar : bars)
        {
            const double area = Tests::kPi * bar.diameter * bar.diameter / 4.0;
            const double e = strain(bar.y, bar.z);
            const double force = (steel(e) + concrete(-e)) * area;
            r.n += force;
            r.myy += force * bar.z;
            r.mzz -= force * bar.y;
        }
        return r;
    };
    const auto bisect = [](const std::function<double(double)>& f, double lo, double hi, int steps)
    {
        const bool rising = f(lo) < f(hi);
        for (int i = 0; i < steps; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            ((f(mid) < 0.0) == rising ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    };
    const auto curvature = [&](double t)
    {
        return bisect(
            [&](double k)
            {
                const Result r = forces(t, k);
                return r.n + 2.5 * r.myy;
            },
            0.001, 0.2, 50);
    };
    const double t = bisect([&](double a) { return forces(a, curvature(a)).mzz; },
                            Tests::kPi - 0.04, Tests::kPi + 0.04, 30);
    const Result r = forces(t, curvature(t));
    EXPECT_NEAR(r.mzz, 0.0, 10.0);
    return {r.n, r.myy};
}

TEST(DrawingInvariance, TheTBeamOfAUsersBarGradeFailsWhereTheHandSays)
{
    const HandTBeam hand = TiltedTBeamByHand();
    ASSERT_NEAR(hand.n / hand.m, -2.5, 1e-6);
    ASSERT_NEAR(hand.n, 885e3, 2e3);
    const double byHand = 250e3 / hand.n;

    const Family beam{"T-beam of a user's bar grade",
                      {{Material::Concrete,
                        TBeam(),
                        {{{-100, -250}, {100, -250}, 4, 25},
                         {{-350, 250}, {350, 250}, 5, 12},
                         {{-100, -190}, {-100, -190}, 1, 20}}}},
                      {{250e3, -100e3, 0.0}}};
    // Elastic, then flat at 500 MPa to the strain limit 0.05, alike in tension and compression.
    Design::CMatCurveParam curve(L"G6");
    curve.AddSegment(Design::CSegment(-0.05, -0.005, 0.0, 0.0, -500e6));
    curve.AddSegment(Design::CSegment(-0.005, 0.005, 0.0, 100e9, 0.0));
    curve.AddSegment(Design::CSegment(0.005, 0.05, 0.0, 0.0, 500e6));
    curve.SetEpsilon(3, 0.005, 0.005, 0.05);
    // Under a sanitizer one of the two codes, turning from run to run.
    const Kavro::Tests::SanitizerShare share(2);
    SCOPED_TRACE(share.Trace());
    const char* const codes[] = {"BS8110_97", "BS5400"};
    for (std::size_t k = 0; k < std::size(codes); ++k)
    {
        if (!share.Takes(k))
            continue;
        const char* const code = codes[k];
        SCOPED_TRACE(code);
        PellixApp app;
        CUnit si;
        si.SetUnitSi();
        app.New(to_wstring(code), si);
        Design::CMatRebar grade = app.pData()->ReinforcementMaterial(1);
        grade.SetName(L"G6");
        grade.SetLabel(L"G6");
        grade.SetE(100e9);
        grade.SetFy(500e6);
        grade.SetEpsilonU(0.05);
        grade.SetCurve(LOADSTATE_ULS, curve);
        grade.SetCurve(LOADSTATE_SLS, curve);

        // Under a sanitizer a turning share of the drawings.
        std::vector<Drawing> drawings = {kBase};
        for (std::size_t d = 0; d < Drawings().size(); ++d)
            if ((d + 1) % kInvarianceStride == 0)
                drawings.push_back(Drawings()[d]);
        for (const Drawing& drawing : drawings)
        {
            SCOPED_TRACE(drawing.name);
            // The volume meshed as a project meshes it.
            const std::vector<Answer> answers = Solve(code, beam, drawing, "G6", "C55", &grade, -1);
            ASSERT_EQ(answers.size(), 1u);
            const bool agrees = answers[0].failurePoint &&
                                answers[0].utilisation >= byHand * (1.0 - 1e-6) &&
                                answers[0].utilisation <= byHand * 1.05;
            EXPECT_TRUE(agrees) << "utilisation " << answers[0].utilisation << ", by hand "
                                << byHand;
        }
    }
}

// The capacity reduction factor of the codes that have one is the same however the section is
// drawn: sections of one and of two components, with bars and with tendons, turned, mirrored,
// started elsewhere, reversed, their bars and components reordered, with their loads and planes
// turned alike. A plane's factor and the load it carries, and a load's utilisation, failure
// point and own factor (that of the plane that carries it), agree to 1e-9.

/// The web 300 x 700 of a T with 3 N25 and an N20 near its foot, a flange 1000 x 200 with two
/// rows of 8 N12 on it; the two parts of the given grades (the code's middle grade when none).
Family TwoPartT(const char* web, const char* flange)
{
    return {"T of two parts",
            {{Material::Concrete,
              Box(-150, -550, 150, 150),
              {{{-100, -500}, {100, -500}, 3, 25}, {{60, -430}, {60, -430}, 1, 20}},
              web},
             {Material::Concrete,
              Box(-500, 150, 500, 350),
              {{{-450, 200}, {450, 200}, 8, 12}, {{-450, 300}, {450, 300}, 8, 12}},
              flange}},
            {{0.0, 0.0, 120e3}, {-300e3, 30e3, 150e3}, {100e3, -40e3, -90e3}}};
}

/// Planes (ex, kyy, kzz) within the strain limits of the sections of this sweep.
const std::vector<Load> kPlanes = {
    {0.0, 0.0, 0.004}, {-0.0005, 0.002, 0.003}, {0.0004, -0.003, 0.0}};

TEST(DrawingInvariance, TheReductionFactorIsTheSameHoweverTheSectionIsDrawn)
{
    // The T of two grades under every code with a factor, the prestressed rectangle and the
    // plain rectangle of one component under one code each.
    struct Pair
    {
        const char* code;
        Family family;
    };
    const std::vector<Pair> pairs = {{"AS3600_18", TwoPartT("50 MPa", "32 MPa")},
                                     {"AS3600_09", TwoPartT("50 MPa", "32 MPa")},
                                     {"AS3600_01", TwoPartT("50 MPa", "32 MPa")},
                                     {"ACI318M_19", TwoPartT(nullptr, nullptr)},
                                     {"AASHTO_LRFD_17", TwoPartT(nullptr, nullptr)},
                                     {"AS3600_18", Families()[5]},
                                     {"AASHTO_LRFD_17", Families()[5]},
                                     {"AS3600_09", Families()[0]}};
    std::vector<Drawing> drawings;
    drawings.push_back({"turned a quarter turn", Quarter, QuarterLoad});
    drawings.push_back({"mirrored", Mirror, MirrorLoad});
    drawings.push_back({"turned a half turn", Half, HalfLoad});
    Drawing redrawn{"turned three quarters, started elsewhere, reversed, bars and parts reordered",
                    Quarter, QuarterLoad};
    redrawn.shift = 3;
    redrawn.reversed = true;
    redrawn.groups = Drawing::Groups::Reordered;
    redrawn.partsReversed = true;
    drawings.push_back(redrawn);

    // Each pair in its drawing as given and one other, turning with the pairs; under a
    // sanitizer a turning share of the pairs.
    constexpr std::size_t stride = Kavro::Tests::SanitizerStride(4);
    for (std::size_t pair = 0; pair < pairs.size(); ++pair)
    {
        if (pair % stride != 0)
            continue;
        const Family& family = pairs[pair].family;
        const char* code = pairs[pair].code;
        const Drawing& drawing = drawings[pair % drawings.size()];
        SCOPED_TRACE(std::string(family.name) + " under " + code + ", " + drawing.name);
        Family planes = family;
        planes.loads = kPlanes;
        for (const bool plane : {false, true})
        {
            const Family& asked = plane ? planes : family;
            const std::vector<Answer> base =
                Solve(code, asked, kBase, nullptr, nullptr, nullptr, 100, plane, true);
            const std::vector<Answer> drawn =
                Solve(code, asked, drawing, nullptr, nullptr, nullptr, 100, plane, true);
            ASSERT_EQ(base.size(), asked.loads.size());
            ASSERT_EQ(drawn.size(), base.size());
            for (std::size_t i = 0; i < base.size(); ++i)
            {
                SCOPED_TRACE((plane ? "plane " : "load ") + std::to_string(i + 1));
                const Answer& a = base[i];
                const Answer& b = drawn[i];
                EXPECT_EQ(b.status, a.status);
                // Within the capacity the factor is given.
                EXPECT_EQ(std::isfinite(a.reductionFactor), a.status);
                if (plane)
                {
                    EXPECT_TRUE(Near(b.reductionFactor, a.reductionFactor, 1e-9, 0.0));
                    EXPECT_TRUE(NearLoad(b.carried, a.carried, 1e-9))
                        << Text(b.carried) << " drawn, " << Text(a.carried) << " as first";
                    continue;
                }
                EXPECT_TRUE(Near(b.utilisation, a.utilisation, 1e-9, 0.0))
                    << b.utilisation << " drawn, " << a.utilisation << " as first";
                EXPECT_TRUE(NearLoad(b.failure, a.failure, 1e-9))
                    << Text(b.failure) << " drawn, " << Text(a.failure) << " as first";
                // The plane that carries the load itself, wherever the search found it.
                EXPECT_TRUE(Near(b.reductionFactor, a.reductionFactor, 1e-9, 0.0))
                    << b.reductionFactor << " drawn, " << a.reductionFactor << " as first";
            }
        }
    }
}

/// A 400 x 400 column of four corner N25, an N20 at one side and an N16 near another, with a
/// steel plate 300 x 15 bonded below it: unsymmetric both ways.
Family PlatedColumn()
{
    return {"plated column",
            {{Material::Concrete,
              Box(-200, -200, 200, 200),
              {{{-150, -150}, {150, -150}, 2, 25},
               {{-150, 150}, {150, 150}, 2, 25},
               {{150, 40}, {150, 40}, 1, 20},
               {{-60, 150}, {-60, 150}, 1, 16}}},
             {Material::Steel, Box(-150, -215, 150, -200), {}}},
            {}};
}

/// 24 directions of a moment of 150 kN·m, 15° apart from 4.5°, each under no axial force, a
/// compression of 1 000 kN and a tension of 300 kN; every `step`th direction.
std::vector<Load> RoundLoads(int step)
{
    std::vector<Load> loads;
    for (const double axial : {0.0, -1000e3, 300e3})
    {
        for (int k = 0; k < 24; k += step)
        {
            const double angle = (4.5 + 15.0 * k) * Tests::kPi / 180.0;
            loads.push_back({axial, 150e3 * std::cos(angle), 150e3 * std::sin(angle)});
        }
    }
    return loads;
}

// A load's utilisation is its share of the reduced capacity on its ray, and the factor given
// with it is the factor that reduced that capacity: the one of the failure point's own plane,
// not of the plane that carries the load (a load far inside the capacity strains its bars
// less, and ACI 318 or AS 3600 would give it another factor). Both, and the failure point,
// are the same however the section is drawn: the two-part T and the plated column, each
// drawn six ways, under 72 loads round the moment axes and every code with a capacity
// reduction factor, and CSA A23.3, whose factors are the materials'.
struct FactorPair
{
    const char* code;
    Family family;
};

/// The two-part T and the plated column under each code the test takes.
const std::vector<FactorPair>& FactorPairs()
{
    static const std::vector<FactorPair> pairs = []
    {
        std::vector<FactorPair> all;
        for (const char* code : {"AS3600_18", "AS3600_09", "AS3600_01", "ACI318M_19",
                                 "AASHTO_LRFD_17", "CSA_A23_3_14"})
        {
            const bool australian = std::string(code).rfind("AS3600", 0) == 0;
            Family t = australian ? TwoPartT("50 MPa", "32 MPa") : TwoPartT(nullptr, nullptr);
            Family column = PlatedColumn();
            // Under a sanitizer every fourth direction.
            t.loads = column.loads = RoundLoads(static_cast<int>(Kavro::Tests::SanitizerStride(4)));
            all.push_back({code, t});
            all.push_back({code, column});
        }
        return all;
    }();
    return pairs;
}

/// The section started at another vertex and reversed, turned a quarter and a half turn,
/// mirrored, and moved 10 m each way: drawings that change nothing physical.
std::vector<Drawing> FiveRedrawings()
{
    std::vector<Drawing> drawings;
    Drawing redrawn{"started at its third vertex and reversed", Same, SameLoad};
    redrawn.shift = 2;
    redrawn.reversed = true;
    drawings.push_back(redrawn);
    drawings.push_back({"turned a quarter turn", Quarter, QuarterLoad});
    drawings.push_back({"turned a half turn", Half, HalfLoad});
    drawings.push_back({"mirrored", Mirror, MirrorLoad});
    Drawing moved{"moved 10 m each way", Same, SameLoad};
    moved.moved = {10000.0, 10000.0};
    drawings.push_back(moved);
    return drawings;
}

/// Expects `family` under `code`, drawn as each of `drawings` in this run's share, to answer every
/// load as `base`, the answers of the section as first drawn, to 1e-6.
void ExpectEveryDrawingAnswersAsFirst(const char* code, const Family& family,
                                      const std::vector<Drawing>& drawings,
                                      const std::vector<Answer>& base,
                                      const Kavro::Tests::SanitizerShare& share)
{
    for (std::size_t d = 0; d < drawings.size(); ++d)
    {
        const Drawing& drawing = drawings[d];
        if (share.Stride() > 1 && d != RunTurn() / share.Stride() % drawings.size())
            continue;
        SCOPED_TRACE(drawing.name);
        const std::vector<Answer> drawn =
            Solve(code, family, drawing, nullptr, nullptr, nullptr, 100, false, true);
        ASSERT_EQ(drawn.size(), base.size());
        for (std::size_t i = 0; i < base.size(); ++i)
        {
            SCOPED_TRACE("load " + Text(family.loads[i]));
            const Answer& a = base[i];
            const Answer& b = drawn[i];
            EXPECT_EQ(b.status, a.status);
            EXPECT_EQ(b.failurePoint, a.failurePoint);
            EXPECT_TRUE(Near(b.reductionFactor, a.reductionFactor, 1e-6, 0.0))
                << b.reductionFactor << " drawn, " << a.reductionFactor << " as first";
            // Where the surface folds, the ray crosses it twice a hair apart, and the outer
            // crossing is the failure point in every drawing.
            EXPECT_TRUE(Near(b.utilisation, a.utilisation, 1e-6, 0.0))
                << b.utilisation << " drawn, " << a.utilisation << " as first";
            EXPECT_TRUE(NearLoad(b.failure, a.failure, 1e-6))
                << Text(b.failure) << " drawn, " << Text(a.failure) << " as first";
        }
    }
}

class TheFactorGiven : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(TheFactorGiven, IsTheOneTheUtilisationIsWorkedOutWith)
{
    const std::vector<Drawing> drawings = FiveRedrawings();

    // One test a section and code; under a sanitizer one of them, turning from run to run,
    // against one drawing in turn.
    const Kavro::Tests::SanitizerShare share(FactorPairs().size());
    SCOPED_TRACE(share.Trace());
    const std::size_t pair = GetParam();
    if (!share.Takes(pair))
        GTEST_SKIP() << "not in this run's share: " << share.Trace();
    const std::vector<FactorPair>& pairs = FactorPairs();
    const Family& family = pairs[pair].family;
    const char* code = pairs[pair].code;
    SCOPED_TRACE(std::string(family.name) + " under " + code);
    const std::vector<Answer> base =
        Solve(code, family, kBase, nullptr, nullptr, nullptr, 100, false, true);
    ASSERT_EQ(base.size(), family.loads.size());
    for (std::size_t i = 0; i < base.size(); ++i)
    {
        const Answer& a = base[i];
        // Codes without a capacity reduction factor give none.
        if (!a.status || !std::isfinite(a.failureFactor) || !std::isfinite(a.reductionFactor))
            continue;
        SCOPED_TRACE("load " + Text(family.loads[i]));
        // The failure point's plane carries the failure point, and its factor is given.
        EXPECT_TRUE(Near(a.reductionFactor, a.failureFactor, 1e-9, 0.0))
            << a.reductionFactor << " given, " << a.failureFactor << " at failure";
        EXPECT_TRUE(NearLoad(a.failureCarried, a.failure, 1e-4))
            << Text(a.failureCarried) << " carried, " << Text(a.failure) << " at failure";
    }
    ExpectEveryDrawingAnswersAsFirst(code, family, drawings, base, share);
}

INSTANTIATE_TEST_SUITE_P(DrawingInvariance, TheFactorGiven,
                         ::testing::Range<std::size_t>(0, FactorPairs().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param)
                         {
                             const FactorPair& pair = FactorPairs()[param.param];
                             return Kavro::Tests::TestName(std::string(pair.code) + "_" +
                                                           pair.family.name);
                         });

// The failure point of a load is the outermost crossing of its ray with the failure surface,
// wherever the search starts: the ray may cross a surface that folds (a bar entering the stress
// block, a factor that grows as the bars strain more, an unsymmetric section near its squash
// load) more than once, and the facet of the meshed volume that it crosses first lies where the
// drawing puts the mesh's rays. Five sections (an L-shaped column, a circle with 12 bars, a
// hollow square, a T of two concretes and a pretensioned T) drawn six ways, under every code
// family with a capacity reduction factor and two without, each under 24 directions of moment at
// five axial forces from 90 % of the squash load to 90 % of the tension capacity: every load
// gives the same utilisation, factor and failure point to 1e-6.

/// The five sections, their loads set by the test from their capacities.
const std::vector<Family>& CrossingFamilies()
{
    static const std::vector<Family> families = []
    {
        std::vector<Family> list;
        list.push_back(
            {"L-shaped column",
             {{Material::Concrete,
               {{-250, -250}, {250, -250}, {250, -50}, {-50, -50}, {-50, 250}, {-250, 250}},
               {{{-200, -200}, {200, -200}, 4, 20},
                {{-200, 200}, {-200, -100}, 3, 16},
                {{-100, 200}, {-100, 200}, 1, 16},
                {{200, -100}, {200, -100}, 1, 12}}}},
             {}});
        std::vector<BarGroup> ring;
        for (int k = 0; k < 12; ++k)
        {
            const double angle = 2.0 * Tests::kPi * k / 12.0;
            const Point at{240.0 * std::cos(angle), 240.0 * std::sin(angle)};
            ring.push_back({at, at, 1, k == 0 ? 24.0 : 20.0});
        }
        list.push_back({"circle with 12 bars",
                        {{Material::Concrete, RegularPolygon(48, 300, 0.0), ring}},
                        {}});
        Part hollow{Material::Concrete,
                    Box(-300, -300, 300, 300),
                    {{{-240, -240}, {240, -240}, 5, 20},
                     {{-240, 240}, {240, 240}, 4, 16},
                     {{-240, -120}, {-240, 120}, 3, 16},
                     {{240, -120}, {240, 120}, 2, 16}}};
        hollow.holes = {Box(-160, -140, 160, 160)};
        list.push_back({"hollow square", {hollow}, {}});
        list.push_back({"T of two concretes",
                        {{Material::Concrete,
                          Box(-150, -550, 150, 150),
                          {{{-100, -500}, {100, -500}, 3, 25}, {{60, -430}, {60, -430}, 1, 20}},
                          "#9"},
                         {Material::Concrete,
                          Box(-500, 150, 500, 350),
                          {{{-450, 200}, {450, 200}, 8, 12}, {{-450, 300}, {450, 300}, 8, 12}},
                          "#2"}},
                        {}});
        list.push_back({"pretensioned T",
                        {{Material::Concrete,
                          TBeam(),
                          {{{-100, -250}, {100, -250}, 3, 16},
                           {{-80, -200}, {80, -200}, 3, 12.7, true},
                           {{-300, 250}, {300, 250}, 4, 12},
                           {{-100, -150}, {-100, -150}, 1, 16}}}},
                        {}});
        return list;
    }();
    return families;
}

const char* const kCrossingCodes[] = {"AS3600_18",      "AS3600_09",  "AS3600_01",
                                      "ACI318M_19",     "ACI318M_14", "ACI318M_02",
                                      "AASHTO_LRFD_17", "EC2_GB_04",  "CSA_A23_3_14"};

/// 24 directions of a moment of `moment`, 15° apart from `offset` (degrees), at each of the
/// axial forces.
std::vector<Load> RayLoads(const std::array<double, 5>& axial, double moment, double offset)
{
    std::vector<Load> loads;
    for (const double n : axial)
    {
        for (int k = 0; k < 24; ++k)
        {
            const double angle = (offset + 15.0 * k) * Tests::kPi / 180.0;
            loads.push_back({n, moment * std::cos(angle), moment * std::sin(angle)});
        }
    }
    return loads;
}

/// Expects section `f` of the five under `code`, its loads in 24 directions from `offset`, to
/// give the same answers in every drawing.
void ExpectTheOutermostCrossing(std::size_t f, const char* code, double offset,
                                const Kavro::Tests::SanitizerShare& share)
{
    ASSERT_LT(f, CrossingFamilies().size());
    Family family = CrossingFamilies()[f];
    SCOPED_TRACE(std::string(family.name) + " under " + code);

    // The capacities that size the loads: the failure points of a huge compression, tension and
    // moment about each axis.
    family.loads = {{-1e12, 0.0, 0.0}, {1e12, 0.0, 0.0}, {0.0, 1e12, 0.0}, {0.0, 0.0, 1e12}};
    const std::vector<Answer> probes =
        Solve(code, family, kBase, nullptr, nullptr, nullptr, 100, false, true);
    ASSERT_EQ(probes.size(), 4u);
    for (const Answer& probe : probes)
        ASSERT_TRUE(probe.failurePoint);
    const double squash = probes[0].failure.fx;
    const double tension = probes[1].failure.fx;
    ASSERT_LT(squash, 0.0);
    ASSERT_GT(tension, 0.0);
    const double moment =
        0.5 * std::min(std::abs(probes[2].failure.myy), std::abs(probes[3].failure.mzz));
    family.loads =
        RayLoads({0.9 * squash, 0.45 * squash, 0.0, 0.45 * tension, 0.9 * tension}, moment, offset);

    const std::vector<Drawing> drawings = FiveRedrawings();

    const std::vector<Answer> base =
        Solve(code, family, kBase, nullptr, nullptr, nullptr, 100, false, true);
    ASSERT_EQ(base.size(), family.loads.size());
    ExpectEveryDrawingAnswersAsFirst(code, family, drawings, base, share);
}

class TheOutermostCrossing : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(TheOutermostCrossing, IsTheFailurePointInEveryDrawing)
{
    const std::size_t codes = std::size(kCrossingCodes);
    // Under a sanitizer one section and code of the 45, against one drawing, turning from run
    // to run.
    const Kavro::Tests::SanitizerShare share(CrossingFamilies().size() * codes);
    if (!share.Takes(GetParam()))
        GTEST_SKIP() << "not in this run's share: " << share.Trace();
    ExpectTheOutermostCrossing(GetParam() / codes, kCrossingCodes[GetParam() % codes], 7.5, share);
}

INSTANTIATE_TEST_SUITE_P(DrawingInvariance, TheOutermostCrossing,
                         ::testing::Range<std::size_t>(0, 5 * std::size(kCrossingCodes)),
                         [](const ::testing::TestParamInfo<std::size_t>& param)
                         {
                             const std::size_t codes = std::size(kCrossingCodes);
                             return Kavro::Tests::TestName(
                                 std::string(kCrossingCodes[param.param % codes]) + "_" +
                                 CrossingFamilies()[param.param / codes].name);
                         });

// Loads whose moment lies on the section's axes or diagonals, and between those of the test
// above, meet the surface where many planes carry one load (the tension corner: every bar
// yielded, the concrete cracked), where a triangle of the search's directions surrounds the ray
// only by a rounding, where the loads about the ray lie nearly in one plane with it, and where
// the surface meets the ray at a glancing angle. Turned a quarter turn, the L-shaped column from
// 0° gave 0.5693 against 0.5498 under ACI 318M-14, and the T of two concretes from 0° found no
// crossing (u 1.1486 against 0.9875 turned a half turn, ACI 318M-02). From 3.75° the L-shaped
// column gave 0.523768 as drawn against 0.521524 (ACI 318M-14, at 0.45 of its tension
// capacity); from 11.25° 0.920968 against 0.920935 turned (AASHTO). On the axial cap, a plane
// a little off the ray put the hollow square from 0° and the pretensioned T from 11.25° 1.2e-6
// beyond the capped force (AASHTO, at 0.45 of the squash load).
struct ShiftedDirections
{
    std::size_t family;
    double offset;
};
const ShiftedDirections kShiftedDirections[] = {{0, 0.0},   {3, 0.0}, {3, 3.75}, {0, 3.75},
                                                {0, 11.25}, {2, 0.0}, {4, 11.25}};

class TheOutermostCrossingShifted : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(TheOutermostCrossingShifted, IsTheFailurePointInEveryDrawing)
{
    const std::size_t codes = std::size(kCrossingCodes);
    const Kavro::Tests::SanitizerShare share(std::size(kShiftedDirections) * codes);
    if (!share.Takes(GetParam()))
        GTEST_SKIP() << "not in this run's share: " << share.Trace();
    const ShiftedDirections& shifted = kShiftedDirections[GetParam() / codes];
    ExpectTheOutermostCrossing(shifted.family, kCrossingCodes[GetParam() % codes], shifted.offset,
                               share);
}

INSTANTIATE_TEST_SUITE_P(
    DrawingInvariance, TheOutermostCrossingShifted,
    ::testing::Range<std::size_t>(0, std::size(kShiftedDirections) * std::size(kCrossingCodes)),
    [](const ::testing::TestParamInfo<std::size_t>& param)
    {
        const std::size_t codes = std::size(kCrossingCodes);
        const ShiftedDirections& shifted = kShiftedDirections[param.param / codes];
        return Kavro::Tests::TestName(std::string(kCrossingCodes[param.param % codes]) + "_" +
                                      CrossingFamilies()[shifted.family].name + "_from_" +
                                      std::to_string(static_cast<int>(shifted.offset * 100)));
    });

// Under ACI 318 in tension with a small moment, every bar of the section but a few has yielded
// near the failure plane, and whole families of planes carry one load.
//  - The L-shaped column at 0.45 of its tension capacity: its failure plane lies on a sliver of
//    directions, too thin for any net of them, where the loads of the planes about it lie nearly
//    in one plane with the ray. Turned a quarter turn, the search closed on nothing and the facet's
//    point stood for the failure point, u 0.7306 against 0.6587 as drawn (ACI 318M-19), 0.7519
//    against 0.6814 (ACI 318M-14). Later the search of the loads the section carries stopped
//    within the strain limits, on a family of planes that turn about one line of the section
//    and carry one load, where the family's end at the limits carries the load on the ray
//    1.4e-6 farther out: u 0.6587197 turned against 0.6587188 as drawn. With a smaller moment,
//    where a rounding beyond the family's end drops the fibre at its limit: u 0.7021736 turned
//    against 0.7021692.
//  - The same column under AS 3600, at 0.45 of its tension capacity, the same way: u 0.5678768
//    as drawn against 0.5678758 turned a quarter turn (AS 3600-2018).
//  - The T of two concretes at 0.9 of its tension capacity: the planes that carry its failure
//    point strain the bars of the flange more or less, and so take factors from 0.66 to 0.86
//    (ACI 318M-19). Turned a quarter turn, one of the low factor was met, u 0.975, or the facet's
//    point stood, u 0.716, against 0.744 as drawn. The capacity takes the largest factor. With a
//    larger moment, turned a quarter turn, neither the facet nor the net's triangles closed on
//    the ray, and the search of the loads the section carries stopped within the strain limits:
//    u 0.752094 against 0.752088 as drawn.
struct FlatLoad
{
    std::size_t family;
    const char* code;
    Load load;
};
const FlatLoad kFlatLoads[] = {
    {0, "ACI318M_19", {275030.10054000624, -14746.575280496218, 3404.5151603051022}},
    {0, "ACI318M_14", {275030.10054000432, -13362.944549920034, 7105.2036519618423}},
    {0, "ACI318M_19", {275030.10054000624, -12090.983616029816, 633.66160066375778}},
    {0, "AS3600_18", {463806.53379910986, -34243.418629177715, 16333.272842058141}},
    {0, "AS3600_01", {436555.71514283842, -32227.105216748187, 15371.540678078121}},
    {3, "ACI318M_19", {627450.5213815961, -57989.302199477061, -2025.0310550952338}},
    {3, "ACI318M_14", {606100.51135369064, -56660.281550127685, -1978.6206313495315}},
    {3, "ACI318M_02", {606100.51135369064, -56660.281550127685, -1978.6206313495315}},
    {3, "ACI318M_19", {627450.5213815961, -82044.662830888978, -29053.538885436785}}};

// The failure point of one load, with the plane given for it, in every drawing as in the first.
void ExpectOneLoadInEveryDrawing(const FlatLoad& flat)
{
    // The failure point is given with a plane, the one of the largest factor, which carries it
    // and whose own factor is the one given.
    const auto expectOwnPlane = [](const Answer& a)
    {
        ASSERT_TRUE(std::isfinite(a.failureFactor)) << "no plane given at the failure point";
        EXPECT_TRUE(Near(a.reductionFactor, a.failureFactor, 1e-9, 0.0))
            << a.reductionFactor << " given, " << a.failureFactor << " at failure";
        EXPECT_TRUE(NearLoad(a.failureCarried, a.failure, 1e-4))
            << Text(a.failureCarried) << " carried, " << Text(a.failure) << " at failure";
    };
    Family family = CrossingFamilies()[flat.family];
    SCOPED_TRACE(std::string(family.name) + " under " + flat.code + ", load " + Text(flat.load));
    family.loads = {flat.load};
    const std::vector<Answer> base =
        Solve(flat.code, family, kBase, nullptr, nullptr, nullptr, 100, false, true);
    ASSERT_EQ(base.size(), 1u);
    ASSERT_TRUE(base[0].failurePoint);
    expectOwnPlane(base[0]);
    for (const Drawing& drawing : FiveRedrawings())
    {
        SCOPED_TRACE(drawing.name);
        const std::vector<Answer> drawn =
            Solve(flat.code, family, drawing, nullptr, nullptr, nullptr, 100, false, true);
        ASSERT_EQ(drawn.size(), 1u);
        expectOwnPlane(drawn[0]);
        EXPECT_EQ(drawn[0].status, base[0].status);
        EXPECT_TRUE(Near(drawn[0].utilisation, base[0].utilisation, 1e-6, 0.0))
            << drawn[0].utilisation << " drawn, " << base[0].utilisation << " as first";
        EXPECT_TRUE(Near(drawn[0].reductionFactor, base[0].reductionFactor, 1e-6, 0.0))
            << drawn[0].reductionFactor << " drawn, " << base[0].reductionFactor << " as first";
        EXPECT_TRUE(NearLoad(drawn[0].failure, base[0].failure, 1e-6))
            << Text(drawn[0].failure) << " drawn, " << Text(base[0].failure) << " as first";
    }
}

TEST(TheOutermostCrossingOfPlanesCarryingOneLoad, IsFoundInEveryDrawing)
{
    for (const FlatLoad& flat : kFlatLoads)
        ExpectOneLoadInEveryDrawing(flat);
}

// Under AS 3600 a bar entering the stress block takes the concrete it displaces out of it: the
// surface steps, and beyond each step lies a sheet of its own. Where the bars' steps lie as close
// together as a twentieth of a degree of the planes' directions, the sheet beyond the nearest
// step crosses the ray a little farther out than the one the search first closes on, and only
// some drawings met it: the L-shaped column under a pure moment gave u 0.674425 as drawn against
// 0.674389 turned a quarter turn (AS 3600-2018), and in tension 0.750844 against 0.750743
// (AS 3600-2009).
const FlatLoad kSteppedLoads[] = {
    {0, "AS3600_18", {0.0, 69318.479007493806, 30862.57527609383}},
    {0, "AS3600_09", {218277.85757141921, 15564.686312324062, -39921.356022473119}}};

TEST(TheOutermostCrossingBeyondAStep, IsFoundInEveryDrawing)
{
    for (const FlatLoad& stepped : kSteppedLoads)
        ExpectOneLoadInEveryDrawing(stepped);
}

} // namespace Kavro::Tests::DrawingSweep
