// The cracked serviceability plane of a tension-stiffened section, and its crack width, by hand,
// in every drawing of the section. Under BS 8110 the concrete in tension of a cracked section
// carries a stress that falls linearly from the neutral axis through 0.55 N/mm² at the centroid
// of the tension steel (BS 8110-2 3.8.3, Fig. 3.1): a section whose bars yield then bends
// sharply, and the load it answers lay beyond the interaction volume's facets in one drawing
// and inside them in another, so that a turned section had no cracked plane.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"

#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Named apart: the test sources of a folder are compiled together.
namespace TensionStiffenedPlane
{
namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Tests;

struct Point
{
    double y;
    double z;
};

/// A 300 wide, 500 deep rectangle (mm, y across, z up): three 20 mm bars at z = -200, two 12 mm
/// bars at z = +200 and one 16 mm bar at (0, -140), on the axis of symmetry so that the plane
/// stays level.
const std::vector<Point> kOutline{{-150, -250}, {150, -250}, {150, 250}, {-150, 250}};

struct Group
{
    Point from;
    Point to;
    int count;
    double diameter; // mm
};

const std::vector<Group> kGroups{{{-100, -200}, {100, -200}, 3, 20},
                                 {{-100, 200}, {100, 200}, 2, 12},
                                 {{0, -140}, {0, -140}, 1, 16}};

/// How the section is written: its points placed (a turn), its outline started at another
/// vertex and walked the other way, its texts in another length unit. The load (N, Myy, Mzz)
/// turns with the points; a plane read back is turned back by `unturn`.
struct Drawing
{
    const char* name;
    std::function<Point(Point)> place;
    std::function<Vec3<double>(Vec3<double>)> turn;
    std::function<Vec3<double>(Vec3<double>)> unturn;
    int shift = 0;
    bool reversed = false;
    double metresPerUnit = 0.001;
    const char* unit = "";
};

Vec3<double> Same(Vec3<double> v)
{
    return v;
}
// A quarter turn anticlockwise, (y, z) -> (-z, y); a moment vector (myy, mzz), and a plane's
// curvatures (kyy, kzz), turn alike.
Point Quarter(Point p)
{
    return {-p.z, p.y};
}
Vec3<double> QuarterTurn(Vec3<double> v)
{
    return {v.x, -v.z, v.y};
}
Vec3<double> QuarterBack(Vec3<double> v)
{
    return {v.x, v.z, -v.y};
}

std::vector<Drawing> Drawings()
{
    std::vector<Drawing> drawings;
    drawings.push_back({"as drawn", [](Point p) { return p; }, Same, Same});
    drawings.push_back({"turned a quarter turn", Quarter, QuarterTurn, QuarterBack});
    Drawing all{"turned, started elsewhere, reversed, in metres", Quarter, QuarterTurn,
                QuarterBack};
    all.shift = 1;
    all.reversed = true;
    all.metresPerUnit = 1.0;
    all.unit = "(m) ";
    drawings.push_back(all);
    return drawings;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}

std::string Profile(const Drawing& drawing)
{
    std::vector<Point> outline = kOutline;
    if (drawing.reversed)
        std::reverse(outline.begin(), outline.end());
    std::rotate(outline.begin(), outline.begin() + drawing.shift, outline.end());
    const double scale = 0.001 / drawing.metresPerUnit;
    std::string text = std::string("GEO P ") + drawing.unit;
    for (std::size_t i = 0; i < outline.size(); ++i)
    {
        const Point p = drawing.place(outline[i]);
        text += (i == 0 ? "M(" : " L(") + Number(p.y * scale) + "|" + Number(p.z * scale) + ")";
    }
    return text;
}

std::string Bars(const Drawing& drawing, const Group& group, const std::string& grade)
{
    const double scale = 0.001 / drawing.metresPerUnit;
    const Point a = drawing.place(group.from);
    const Point b = drawing.place(group.to);
    const std::string tail = " " + grade + Number(group.diameter * scale);
    const std::string from = Number(a.y * scale) + "," + Number(a.z * scale);
    if (group.count == 1)
        return std::string("POINT ") + drawing.unit + from + tail;
    return std::string("LINE ") + drawing.unit + from + " " + Number(b.y * scale) + "," +
           Number(b.z * scale) + " " + std::to_string(group.count) + tail;
}

/// What the case reports of its cracked serviceability state, in the first drawing's axes.
struct Cracked
{
    bool found = false;
    Vec3<double> plane; // (ex, kyy, kzz), tension positive
    double crackWidth = 0.0;
};

double Member(const rapidjson::Value& object, const char* key)
{
    return object.HasMember(key) && object[key].IsNumber() ? object[key].GetDouble() : 0.0;
}

/// The beam in C55 with Grade 250 bars under BS 8110, drawn as `drawing`, with one ULS + SLS
/// case of Myy = `moment` (N·m; positive puts the top face in tension), solved.
Cracked Solve(const Drawing& drawing, double moment)
{
    PellixApp app;
    CUnit units;
    units.SetUnitSi();
    app.New(L"BS8110_97", units);
    CPellixData& data = *app.pData();
    const int concrete = data.FindMaterial(L"C55", MAT_CONCRETE).second;
    const int rebar = data.FindMaterial(L"Grade 250", MAT_REINFORCEMENT).second;
    EXPECT_GE(concrete, 0);
    EXPECT_GE(rebar, 0);
    CSecComp beam = Component(MAT_CONCRETE, Profile(drawing), concrete);
    for (const Group& group : kGroups)
        AddBarInput(beam, Bars(drawing, group, BarGrade(data, rebar)));
    CSection geometry(L"tension-stiffened beam");
    geometry.AddComponent(beam);
    app.AddSection(geometry);
    app.generateRebar(data.getSection(0));
    app.addTask(0);
    data.getSection(0).Task(0).m_state = LOADSTATE_ULS_SLS;
    app.setCaseInput(0, 0, 0, drawing.turn({0.0, moment, 0.0}));
    app.SolveTask(data.getSection(0), 0);

    rapidjson::Document doc;
    doc.SetObject();
    std::string err;
    Cracked cracked;
    if (!app.GetCaseResults(0, 0, {0}, doc, err, false))
    {
        ADD_FAILURE() << err;
        return cracked;
    }
    const rapidjson::Value& result = doc["results"][0];
    if (result.HasMember("deformationsCracked") && result["deformationsCracked"].IsObject())
    {
        const rapidjson::Value& plane = result["deformationsCracked"];
        cracked.plane =
            drawing.unturn({Member(plane, "ex"), Member(plane, "kyy"), Member(plane, "kzz")});
        cracked.found = plane.HasMember("ex") && plane["ex"].IsNumber();
    }
    cracked.crackWidth = Member(result, "crackWidth");
    return cracked;
}

// The hand calculation, in N and m, tension positive. The plane is level, its strain
// e(z) = k (z - zn) with the neutral axis at height zn and the top face in tension. Laws of the
// serviceability state: concrete E = 31 GPa in compression up to 0.0035, where its law ends
// (the bottom face stays below it), bars E_s = 200 GPa up to f_y = 250 N/mm². In
// tension the concrete carries 0.55 N/mm² (z - zn) / (za - zn), za the height of the centroid
// of the tension bars' forces: at a given zn it does not grow with k.
constexpr double kE = 31e9;
constexpr double kEs = 200e9;
constexpr double kFy = 250e6;
constexpr double kStiffening = 0.55e6;
constexpr double kWidth = 0.3;
constexpr double kTop = 0.25;
constexpr double kBottom = -0.25;

struct HandBar
{
    double y;
    double z;
    double diameter;
};

const HandBar kBars[] = {{-0.1, -0.2, 0.02}, {0.0, -0.2, 0.02}, {0.1, -0.2, 0.02},
                         {-0.1, 0.2, 0.012}, {0.1, 0.2, 0.012}, {0.0, -0.14, 0.016}};

struct HandSection
{
    double n;  // axial force
    double m;  // Myy
    double za; // centroid of the tension bars' forces
};

HandSection Integrate(double zn, double k)
{
    double tension = 0.0;
    double tensionMoment = 0.0;
    for (const HandBar& bar : kBars)
    {
        const double stress = std::clamp(kEs * k * (bar.z - zn), -kFy, kFy);
        if (stress > 0.0)
        {
            const double area = kPi * bar.diameter * bar.diameter / 4.0;
            tension += stress * area;
            tensionMoment += stress * area * bar.z;
        }
    }
    const double za = tensionMoment / tension;
    const auto concrete = [&](double z)
    { return z < zn ? kE * k * (z - zn) : kStiffening * (z - zn) / (za - zn); };
    // The compressed triangle below zn and the stiffening triangle above it.
    const double c = zn - kBottom;
    const double t = kTop - zn;
    const double fc = -kE * k * kWidth * c * c / 2.0;
    const double ft = kStiffening * kWidth * t * t / (2.0 * (za - zn));
    HandSection section{fc + ft, fc * (kBottom + c / 3.0) + ft * (zn + 2.0 * t / 3.0), za};
    // Each bar carries its own stress in the place of the concrete's.
    for (const HandBar& bar : kBars)
    {
        const double area = kPi * bar.diameter * bar.diameter / 4.0;
        const double stress = std::clamp(kEs * k * (bar.z - zn), -kFy, kFy);
        section.n += (stress - concrete(bar.z)) * area;
        section.m += (stress - concrete(bar.z)) * area * bar.z;
    }
    return section;
}

/// The neutral axis at which the plane of curvature k carries no axial force: the force falls
/// as the axis rises (more concrete in compression).
double NeutralAxis(double k)
{
    double low = kBottom + 1e-3;
    double high = 0.0;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (low + high);
        (Integrate(mid, k).n > 0.0 ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

/// The plane of Myy = `moment` by hand: k by bisection where the moment reaches it. The moment
/// rises with k up to k = 0.09 /m, where every bar has yielded and it peaks at 105 kN·m.
Vec3<double> HandPlane(double moment)
{
    double low = 0.01;
    double high = 0.09;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (low + high);
        (Integrate(NeutralAxis(mid), mid).m < moment ? low : high) = mid;
    }
    const double k = 0.5 * (low + high);
    return {-k * NeutralAxis(k), k, 0.0};
}

/// The widest crack by hand, BS 8110-2 (12): w = 3 a_cr e / (1 + 2 (a_cr - c_min) / (h - x)),
/// at the points of the faces 20 mm apart from a corner. The widest is on the tension face 10 mm
/// from its middle, where the nearest bar is a 12 mm bar 90 mm across and 50 mm down:
/// a_cr = sqrt(0.09² + 0.05²) - 0.006, e = ex + 0.25 k and h - x = 0.5 - (zn + 0.25) with
/// zn = -ex / k. c_min is the minimum cover of the tension steel (3.8.3): the neutral axis lies
/// below the 20 mm bars at z = -0.2, so they are tension steel too, with 50 - 10 = 40 mm of
/// cover to the bottom and side faces, less than the 44 mm of the 12 mm bars.
double HandCrackWidth(const Vec3<double>& plane)
{
    const double acr = std::hypot(0.09, 0.05) - 0.006;
    const double cmin = 0.05 - 0.01;
    const double strain = plane.x + kTop * plane.y;
    const double zn = -plane.x / plane.y;
    EXPECT_LT(zn, -0.2);
    const double depth = (kTop - kBottom) - (zn - kBottom);
    return 3.0 * acr * strain / (1.0 + 2.0 * (acr - cmin) / depth);
}

struct Case
{
    const char* name;
    double moment;
    // The hand's results, to the digits given, as a check of the hand calculation itself.
    double k;
    double zn;
    double crackWidth;
};

// By hand the bottom fibre stays below 0.0035 and the bottom bars below yield in each case (at
// 100 kN·m: 0.0030, and 223 N/mm²). Under no axial force the section carries at most 105 kN·m
// (k = 0.09 /m), and 104 kN·m where the bottom fibre reaches 0.0035.
const Case kCases[] = {
    // The tension bars' centroid at -0.085 m, its strain 0.0067: the tension face carries
    // 2.0 N/mm².
    {"80 kN·m", 80e3, 0.05281, -0.21165, 0.005688},
    // Beyond the volume's facets when the section is turned a quarter turn, within them as
    // first drawn.
    {"93.5 kN·m", 93.5e3, 0.07226, -0.21312, 0.007812},
    // Beyond the facets in every drawing.
    {"100 kN·m", 100e3, 0.08196, -0.21362, 0.008872},
};

} // namespace

TEST(TensionStiffenedPlane, EveryDrawingGivesTheHandPlaneAndCrackWidth)
{
    // Under a sanitizer, where a solve costs tens of times more, half the drawings of each
    // moment are solved, turning from moment to moment and from run to run.
    const Kavro::Tests::SanitizerShare share(2);
    SCOPED_TRACE(share.Trace());
    for (std::size_t m = 0; m < std::size(kCases); ++m)
    {
        const Case& c = kCases[m];
        SCOPED_TRACE(c.name);
        const Vec3<double> hand = HandPlane(c.moment);
        const double width = HandCrackWidth(hand);
        ASSERT_NEAR(hand.y, c.k, 1e-5);
        ASSERT_NEAR(-hand.x / hand.y, c.zn, 1e-5);
        ASSERT_NEAR(width, c.crackWidth, 1e-6);
        const std::vector<Drawing> drawings = Drawings();
        for (std::size_t d = 0; d < drawings.size(); ++d)
        {
            if (!share.Takes(m + d))
                continue;
            const Drawing& drawing = drawings[d];
            SCOPED_TRACE(drawing.name);
            const Cracked cracked = Solve(drawing, c.moment);
            ASSERT_TRUE(cracked.found) << "no cracked plane";
            // The search closes the plane on the load; the hand's bisections are exact to far
            // less.
            EXPECT_NEAR(cracked.plane.x, hand.x, 1e-5 * hand.x);
            EXPECT_NEAR(cracked.plane.y, hand.y, 1e-5 * hand.y);
            EXPECT_NEAR(cracked.plane.z, 0.0, 1e-5 * hand.y);
            EXPECT_NEAR(cracked.crackWidth, width, 1e-5 * width);
        }
    }
}

// Beyond the section's own capacity a load has no cracked plane in any drawing.
TEST(TensionStiffenedPlane, ALoadBeyondTheCapacityHasNoPlane)
{
    for (const Drawing& drawing : Drawings())
    {
        SCOPED_TRACE(drawing.name);
        EXPECT_FALSE(Solve(drawing, 120e3).found);
    }
}

} // namespace TensionStiffenedPlane
