// The crack widths of a hollow section under IRC:112-2020 do not depend on how its outline and
// hole are drawn: the box 600 x 800 with walls 150, bent about both axes, alone and as the second
// task of a long-term chain preloaded by the first, drawn with its outline started at each
// vertex, walked the other way, its hole started elsewhere, and as its mirror image.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"

#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Named apart: the test sources of a folder are compiled together.
namespace HollowSectionCrackWidth
{
namespace
{

using namespace Kavro;
using namespace Kavro::Data;

struct Point
{
    double y;
    double z;
};

/// How the rings are written: where the outline and the hole start, whether the outline runs
/// the other way, and whether the whole is mirrored (y -> -y, with Mzz turned alike).
struct Drawing
{
    const char* name;
    int outlineStart = 0;
    bool outlineReversed = false;
    int holeStart = 0;
    bool mirrored = false;
};

std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}

std::string Ring(std::vector<Point> ring, int start, bool reversed, bool mirrored)
{
    for (Point& p : ring)
        p.y = mirrored ? -p.y : p.y;
    if (reversed)
        std::reverse(ring.begin(), ring.end());
    std::rotate(ring.begin(), ring.begin() + start, ring.end());
    std::string text;
    for (std::size_t i = 0; i < ring.size(); ++i)
        text += (i == 0 ? " M(" : " L(") + Number(ring[i].y) + "|" + Number(ring[i].z) + ")";
    return text;
}

/// The largest crack widths (m) of the single case of each of the two tasks: the first alone,
/// the second preloaded by the first's case, both long-term with a creep coefficient of 2.
std::vector<double> Widths(const Drawing& drawing)
{
    PellixApp app;
    CUnit si;
    si.SetUnitSi();
    app.New(L"IRC112_2020", si);
    CPellixData& data = *app.pData();
    const std::string concrete =
        to_string(data.ConcreteMaterial(data.NumGrade(MAT_CONCRETE) / 2).Name());
    std::string bar;
    for (int g = 0; g < data.NumGrade(MAT_REINFORCEMENT) && bar.empty(); ++g)
        if (data.ReinforcementMaterial(g).Type() == 1)
            bar = to_string(data.ReinforcementMaterial(g).Label());
    const double m = drawing.mirrored ? -1.0 : 1.0;
    const std::string profile =
        "GEO P" +
        Ring({{-300, -400}, {300, -400}, {300, 400}, {-300, 400}}, drawing.outlineStart,
             drawing.outlineReversed, drawing.mirrored) +
        Ring({{-150, -250}, {150, -250}, {150, 250}, {-150, 250}}, drawing.holeStart, false,
             drawing.mirrored);
    const auto line = [&](double y1, double z1, double y2, double z2, int count)
    {
        return R"({"type": "LINE", "description": "LINE )" + Number(m * y1) + "," + Number(z1) +
               " " + Number(m * y2) + "," + Number(z2) + " " + std::to_string(count) + " \\\"" +
               bar + "\\\"20\"}";
    };
    const std::string groups = line(-250, -350, 250, -350, 5) + ", " +
                               line(-250, 350, 250, 350, 5) + ", " +
                               line(-250, -200, -250, 200, 3) + ", " + line(250, -200, 250, 200, 3);
    const std::string task = R"({"action": "LOAD", "state": "SLS", "loadTerm": "LONG",)"
                             R"( "creepCoefficients": [{"creepCoefficient": 2.0}], )";
    const std::string json =
        R"({"name": "box", "components": [{"name": "box", "material": "concrete", "grade": ")" +
        concrete + R"(", "profile": ")" + profile + R"(", "reinforcement": {"groups": [)" + groups +
        "]}}], \"tasks\": [" + task + R"("cases": [{"load": {"fx": 0, "myy": -250e3, "mzz": )" +
        Number(m * 60e3) + "}}]}, " + task +
        R"("preload": {"active": true, "taskRef": 1, "caseRef": 1}, )"
        R"("cases": [{"load": {"fx": 0, "myy": -180e3, "mzz": )" +
        Number(m * 45e3) + "}}]}]}";
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (document.HasParseError())
    {
        ADD_FAILURE() << "bad JSON: " << json;
        return {};
    }
    app.setSection(0, document);
    app.generateRebar(data.getSection(0));
    std::vector<double> widths;
    for (int t = 0; t < 2; ++t)
    {
        app.SolveTask(data.getSection(0), t);
        std::string err;
        std::vector<PellixApp::CaseSlot> slots;
        if (!app.CompileCaseResults(0, t, {0}, err, slots, OutputOptions(false, true)) ||
            slots.size() != 1)
        {
            ADD_FAILURE() << "task " << t + 1 << ": " << err;
            return {};
        }
        widths.push_back(slots[0].second.second.maxCrackWidth.value_or(-1.0));
    }
    return widths;
}

} // namespace

TEST(HollowSectionCrackWidth, IrcWidthsOfABoxDoNotDependOnHowItsRingsAreDrawn)
{
    const Drawing drawings[] = {
        {"outline from vertex 2", 1},        {"outline from vertex 3", 2},
        {"outline from vertex 4", 3},        {"outline reversed", 0, true},
        {"hole from vertex 3", 0, false, 2}, {"mirror image", 0, false, 0, true}};
    // The same section solved again: its sums are taken in another order, and the load search
    // may stop on a plane as far from the first as its tolerance lets it, whose widths lie well
    // within a thousandth; the fault moved them by 3.5 % and, in the chain, by 16 %.
    constexpr double kRounding = 1e-3;
    const std::vector<double> base = Widths({"as drawn"});
    ASSERT_EQ(base.size(), 2U);
    for (const double width : base)
        ASSERT_GT(width, 0.0);
    // Under a sanitizer, where a solve costs tens of times more, a share of the drawings,
    // turning from run to run.
    const Kavro::Tests::SanitizerShare share(3);
    SCOPED_TRACE(share.Trace());
    for (std::size_t d = 0; d < std::size(drawings); ++d)
    {
        if (!share.Takes(d))
            continue;
        const Drawing& drawing = drawings[d];
        SCOPED_TRACE(drawing.name);
        const std::vector<double> widths = Widths(drawing);
        ASSERT_EQ(widths.size(), base.size());
        EXPECT_NEAR(widths[0], base[0], kRounding * base[0]) << "alone";
        EXPECT_NEAR(widths[1], base[1], kRounding * base[1]) << "preloaded";
    }
}

} // namespace HollowSectionCrackWidth
