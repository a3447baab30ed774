// A crack width belongs to the section: it is the same in any order of the bars and any drawing
// of the outline, it moves about as much as a bar does except where the design code's own words
// make a step, and it agrees with the hand for bars in the middle, at a corner and near a side
// face.

#include "SanitizerShare.h"
#include "SolverTestSupport.h"
#include "ThreadSanitizer.h"

#include "solver/CAnalysis9.h"

#include "Sanitizers.h"
#include "VmData/CConcCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Named apart: the test sources of a folder are compiled together.
namespace CrackWidthSection
{
namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Design::CConcCode;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatCurveParam;
using Kavro::Data::Design::CSegment;
using Kavro::Data::Pellix::CCrack;
using Kavro::Data::Pellix::SolverComponent;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::SlsDeformation;
using Kavro::SolverTests::Bar;
using Kavro::SolverTests::LinearC30Concrete;
using Kavro::SolverTests::Bending;
using Kavro::SolverTests::Both;
using Kavro::SolverTests::kEs;
using Kavro::SolverTests::kPi;
using Kavro::SolverTests::Rebar;
using Kavro::Tarnex::Pellix9::CAnalysis9;

using Kavro::SolverTests::kEc;
using Kavro::SolverTests::kFck;
using Kavro::SolverTests::kFct;
constexpr int kLocal = 0;
constexpr int kCode = 1;

/// One of every crack-width method: the Eurocode family per bar and for the section (the
/// recommended values and two annexes), IRC 2020, the common method under BS 8110 and ACI 318,
/// CSA S6 and BS 5400.
struct Method
{
    const char* name;
    int code;
    int calc;
};

const Method kMethods[] = {
    {"EC2 LOCAL", 7, kLocal},
    {"EC2 CODE", 7, kCode},
    {"EC2 UK annex LOCAL", 43, kLocal},
    {"EC2 DE annex CODE", 38, kCode},
    {"IRC 2020 LOCAL", 29, kLocal},
    {"IRC 2020 CODE", 29, kCode},
    {"BS 8110", 5, kCode},
    {"ACI 318M", 34, kCode},
    {"CSA S6", 32, kCode},
    {"BS 5400", 6, kCode},
};

bool IsEurocodeMethod(const Method& method)
{
    return method.code == 7 || method.code == 43 || method.code == 38 || method.code == 29;
}

using Section = Kavro::SolverTests::CrackSection;

SolverSettings Settings(const Section& section, const Method& method, LoadTerm term = LOADTERM_LONG)
{
    return Kavro::SolverTests::CrackSettings(section, method.code, method.calc, term);
}

std::vector<CCrack> Records(const SolverSettings& settings, const SlsDeformation& planes)
{
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
    if (analyser == nullptr)
    {
        ADD_FAILURE() << "no analyser";
        return {};
    }
    const auto results = analyser->CrackResults(planes);
    const auto found = results.find(0);
    return found == results.end() ? std::vector<CCrack>{} : found->second;
}

/// What a method reports as the section's widths: per bar, the kept records (the largest
/// widths, largest first); otherwise the largest width over the records.
std::vector<double> Widths(const Method& method, const std::vector<CCrack>& records)
{
    std::vector<double> widths;
    if (IsEurocodeMethod(method))
    {
        for (const CCrack& record : records)
            widths.push_back(record.Width(true));
        return widths;
    }
    double largest = 0.0;
    for (const CCrack& record : records)
        largest = std::fmax(largest, record.Width(true));
    widths.push_back(largest);
    return widths;
}

/// A point given in millimetres, in metres.
Vec2<double> Mm(double y, double z)
{
    return {y / 1000.0, z / 1000.0};
}

std::vector<Vec2<double>> BoxPoints(double y0, double z0, double y1, double z1)
{
    return {Mm(y0, z0), Mm(y1, z0), Mm(y1, z1), Mm(y0, z1)};
}

/// A bar at (y, z) mm of `diameter` mm.
CBar BarMm(double y, double z, double diameter)
{
    return Bar(y / 1000.0, z / 1000.0, diameter / 1000.0);
}

void AddBarLine(std::vector<CBar>& bars, Vec2<double> from, Vec2<double> to, int count,
                double diameter)
{
    for (int i = 0; i < count; ++i)
    {
        const double t = count == 1 ? 0.0 : double(i) / (count - 1);
        const Vec2<double> at = from + (to - from) * t;
        bars.push_back(BarMm(at.x, at.y, diameter));
    }
}

// ---- The same section drawn every way --------------------------------------------------------

struct Family
{
    const char* name;
    Section section;
    /// Tension-positive (ex, kyy, kzz): strain ex + kyy z - kzz y.
    std::vector<Deformation> planes;
};

std::vector<Family> Families()
{
    const Deformation sagging = Bending(0.004, 0.1);
    const Deformation biaxial(0.0004, -0.003, 0.0009);
    const Deformation hogging(-0.0002, 0.0025, 0.001);
    std::vector<Family> families;
    {
        // 4 Ø25 with 50 mm bottom and 55 mm side cover, two Ø12 on top.
        Section beam{BoxPoints(-150, -300, 150, 300), {}};
        AddBarLine(beam.bars, {-82.5, -237.5}, {82.5, -237.5}, 4, 25);
        AddBarLine(beam.bars, {-100, 250}, {100, 250}, 2, 12);
        families.push_back(
            {"rectangle 300 x 600, 4 25 mm bars", beam, {sagging, biaxial, hogging}});
    }
    {
        // Ø32 bars whose edges lie on the outline: at the bottom corners, the bottom face, a
        // side face and a top corner.
        Section beam{BoxPoints(-200, -300, 200, 300), {}};
        AddBarLine(beam.bars, {-184, -284}, {184, -284}, 3, 32);
        AddBarLine(beam.bars, {-184, 0}, {-184, 0}, 1, 32);
        AddBarLine(beam.bars, {184, 284}, {184, 284}, 1, 32);
        AddBarLine(beam.bars, {-100, 284}, {-100, 284}, 1, 32);
        families.push_back({"rectangle 400 x 600, 32 mm bars touching the outline",
                            beam,
                            {sagging, biaxial, hogging}});
    }
    {
        Section tee{{Mm(-150, -300), Mm(150, -300), Mm(150, 150), Mm(400, 150), Mm(400, 300),
                     Mm(-400, 300), Mm(-400, 150), Mm(-150, 150)},
                    {}};
        AddBarLine(tee.bars, {-100, -250}, {100, -250}, 3, 20);
        AddBarLine(tee.bars, {-350, 260}, {350, 260}, 4, 12);
        AddBarLine(tee.bars, {-300, 190}, {300, 190}, 2, 12);
        families.push_back({"T-beam", tee, {sagging, biaxial, hogging}});
    }
    {
        Section box{BoxPoints(-300, -400, 300, 400), {}, {BoxPoints(-150, -250, 150, 250)}};
        AddBarLine(box.bars, {-250, -350}, {250, -350}, 5, 20);
        AddBarLine(box.bars, {-250, 350}, {250, 350}, 5, 16);
        AddBarLine(box.bars, {-250, -200}, {-250, 200}, 3, 16);
        AddBarLine(box.bars, {250, -200}, {250, 200}, 3, 16);
        families.push_back({"box 600 x 800, walls 150", box, {sagging, biaxial, hogging}});
    }
    return families;
}

/// A drawing of a section that changes nothing physical, and the plane drawn alike.
struct Drawing
{
    std::string name;
    std::function<Section(const Section&)> section;
    std::function<Deformation(const Deformation&)> plane;
};

Deformation Same(const Deformation& d)
{
    return d;
}

/// The whole section mapped point by point.
Section Mapped(const Section& s, const std::function<Vec2<double>(const Vec2<double>&)>& map)
{
    Section drawn = s;
    for (Vec2<double>& p : drawn.outline)
        p = map(p);
    for (std::vector<Vec2<double>>& hole : drawn.holes)
        for (Vec2<double>& p : hole)
            p = map(p);
    for (CBar& bar : drawn.bars)
        bar.SetPosition(map(bar.Position()));
    return drawn;
}

std::vector<Drawing> Drawings(const Section& section)
{
    std::vector<Drawing> drawings;
    const std::size_t bars = section.bars.size();
    for (std::size_t k = 1; k < bars; ++k)
        drawings.push_back({"bars from the " + std::to_string(k + 1) + "th",
                            [k](const Section& s)
                            {
                                Section d = s;
                                std::rotate(d.bars.begin(),
                                            d.bars.begin() + static_cast<std::ptrdiff_t>(k),
                                            d.bars.end());
                                return d;
                            },
                            Same});
    drawings.push_back({"bars in reverse order",
                        [](const Section& s)
                        {
                            Section d = s;
                            std::reverse(d.bars.begin(), d.bars.end());
                            return d;
                        },
                        Same});
    for (std::size_t ring = 0; ring <= section.holes.size(); ++ring)
    {
        const std::size_t points =
            ring == 0 ? section.outline.size() : section.holes[ring - 1].size();
        for (std::size_t start = 0; start < points; ++start)
            for (const bool reversed : {false, true})
            {
                if (start == 0 && !reversed)
                    continue;
                drawings.push_back(
                    {(ring == 0 ? std::string("outline") : "hole " + std::to_string(ring)) +
                         " from vertex " + std::to_string(start + 1) +
                         (reversed ? ", the other way" : ""),
                     [ring, start, reversed](const Section& s)
                     {
                         Section d = s;
                         std::vector<Vec2<double>>& r = ring == 0 ? d.outline : d.holes[ring - 1];
                         std::rotate(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(start),
                                     r.end());
                         if (reversed)
                             std::reverse(r.begin(), r.end());
                         return d;
                     },
                     Same});
            }
    }
    // strain = ex + g.p with g = (-kzz, kyy); a drawing p' = R p keeps it with g' = R g.
    drawings.push_back(
        {"mirrored",
         [](const Section& s) {
             return Mapped(s, [](const Vec2<double>& p) { return Vec2<double>{-p.x, p.y}; });
         },
         [](const Deformation& d) { return Deformation(d.ex, d.kyy, -d.kzz); }});
    drawings.push_back(
        {"turned a quarter",
         [](const Section& s) {
             return Mapped(s, [](const Vec2<double>& p) { return Vec2<double>{-p.y, p.x}; });
         },
         [](const Deformation& d) { return Deformation(d.ex, -d.kzz, d.kyy); }});
    drawings.push_back(
        {"turned a half",
         [](const Section& s) {
             return Mapped(s, [](const Vec2<double>& p) { return Vec2<double>{-p.x, -p.y}; });
         },
         [](const Deformation& d) { return Deformation(d.ex, -d.kyy, -d.kzz); }});
    // Moved by s: the strain at p + s is that at p when ex loses kyy s.z - kzz s.y.
    for (const Vec2<double> shift : {Vec2<double>{0.0137, -0.0291}, Vec2<double>{10.0, -10.0}})
        drawings.push_back(
            {"moved by (" + std::to_string(shift.x) + ", " + std::to_string(shift.y) + ") m",
             [shift](const Section& s)
             { return Mapped(s, [shift](const Vec2<double>& p) { return p + shift; }); },
             [shift](const Deformation& d)
             { return Deformation(d.ex - d.kyy * shift.y + d.kzz * shift.x, d.kyy, d.kzz); }});
    // Drawn in millimetres: the same metres found by another rounding.
    drawings.push_back({"in millimetres",
                        [](const Section& s)
                        {
                            return Mapped(s,
                                          [](const Vec2<double>& p)
                                          {
                                              const double y = p.x * 1000.0;
                                              const double z = p.y * 1000.0;
                                              return Vec2<double>{y * 0.001, z * 0.001};
                                          });
                        },
                        Same});
    return drawings;
}

/// The share of the drawings solved: every one, and under the address sanitizer a turning
/// seventh of them.
#if defined(PX_ADDRESS_SANITIZER)
constexpr std::size_t kDrawingStride = 7;
#else
constexpr std::size_t kDrawingStride = 1;
#endif

} // namespace

// Every method gives the same widths, to rounding (1e-9), for a rectangle, a rectangle whose
// bars touch its outline, a T-beam and a box, each under sagging, skew and hogging planes,
// whatever the order of the bars, the vertex each ring starts at and the way it runs, mirrored,
// turned, moved (10 m away) or drawn in millimetres. Nothing is searched: the widths are the
// same sums taken in another order, and no test of the geometry hangs on the last bit.
TEST(CrackWidthSection, EveryDrawingOfASectionGivesTheSameWidths)
{
    PX_SKIP_WITHOUT_THREADS();
    constexpr double kRounding = 1e-9;
    const auto near = [](double a, double b)
    { return std::fabs(a - b) <= kRounding * std::fmax(std::fabs(a), std::fabs(b)) + 1e-15; };
    std::size_t turn = 0;
    for (const Family& family : Families())
        for (const Method& method : kMethods)
            for (std::size_t p = 0; p < family.planes.size(); ++p)
            {
                SCOPED_TRACE(std::string(family.name) + ", " + method.name + ", plane " +
                             std::to_string(p + 1));
                const std::vector<double> base = Widths(
                    method, Records(Settings(family.section, method), Both(family.planes[p])));
                ASSERT_FALSE(base.empty());
                for (const Drawing& drawing : Drawings(family.section))
                {
                    if (turn++ % kDrawingStride != 0)
                        continue;
                    SCOPED_TRACE(drawing.name);
                    const std::vector<double> drawn =
                        Widths(method, Records(Settings(drawing.section(family.section), method),
                                               Both(drawing.plane(family.planes[p]))));
                    ASSERT_EQ(drawn.size(), base.size());
                    for (std::size_t r = 0; r < base.size(); ++r)
                        EXPECT_PRED2(near, drawn[r], base[r]) << "width " << r + 1;
                }
            }
}

// ---- Bars moved in hundredths of a millimetre ----------------------------------------------

namespace
{

/// A family of sections along a sweep: the section with its moving bars at `t` mm.
struct Sweep
{
    const char* name;
    double from; // mm
    double to;   // mm
    std::function<Section(double)> section;
};

/// The 300 x 500 beam, centred.
std::vector<Vec2<double>> Beam300x500()
{
    return BoxPoints(-150, -250, 150, 250);
}

std::vector<Sweep> Sweeps()
{
    return {
        // Three Ø16 50 mm above the bottom: the end bars from where their circles first touch
        // the side faces until they have left the concrete (158 mm), their centres crossing
        // the faces; the step as the last of them leaves is the code's own (a bar no part of
        // which lies in the concrete is no bar of the section).
        {"end bars across the side faces", 142.0, 158.5,
         [](double t) {
             return Section{Beam300x500(),
                            {BarMm(-t, -200, 16), BarMm(0, -200, 16), BarMm(t, -200, 16)}};
         }},
        // Two Ø20 50 mm above the bottom: through where the side face is as near as the
        // bottom face, which once switched the face the area was taken about.
        {"bars through the corner's bisector", 98.0, 102.0,
         [](double t) {
             return Section{Beam300x500(), {BarMm(-t, -200, 20), BarMm(t, -200, 20)}};
         }},
        // Three Ø20 100 mm apart, the middle one lifted through the 30° cones of its
        // neighbours (57.7 mm).
        {"middle bar lifted through its neighbours' cone", 56.5, 59.0,
         [](double t)
         {
             return Section{Beam300x500(),
                            {BarMm(-100, -200, 20), BarMm(0, -200 + t, 20), BarMm(100, -200, 20)}};
         }},
        // A Ø16 passing a Ø20 10 mm higher, in a row of three.
        {"a bar passing another", -22.0, -18.0,
         [](double t)
         {
             return Section{Beam300x500(),
                            {BarMm(-100, -200, 20), BarMm(-20, -190, 20), BarMm(t, -200, 16),
                             BarMm(100, -200, 20)}};
         }},
    };
}

/// Whether any of a bar's circle lies in the concrete of `section`.
bool BarInConcrete(const Section& section, const CBar& bar)
{
    const CPolygon outline(section.outline, POLY_SOLID);
    if (outline.PointInside(bar.Position(), true))
        return true;
    for (int k = 0; k < outline.NumPoint(); ++k)
        if (outline.Edge(k).DistanceTo(bar.Position()) < bar.Diameter() / 2.0)
            return true;
    return false;
}

/// The design code's own steps that a record may cross: the names of those that hold for it.
/// EN 1992-1-1 7.3.4(3) takes (7.14) where the bonded bars lie further apart than
/// 5 (c + φ/2) or where there is none in the effective area (as (7.11) was not used, k1 stays
/// unset; a bar with no concrete about it is not bonded), and (7.9) has no ρp,eff where the
/// effective area holds no steel (bars centred on the tension face leave it no depth);
/// BS 8110-2 3.8.3 and ACI 224R cap a width at 1.5 (h - x) ε where the cover exceeds half the
/// tension depth (the record's bar is then -1); CSA S6 8.12.3.2 reports no width without steel
/// in the effective area or with a negative εsm. In every method a bar counts in the tension
/// steel while its strain is tensile (the spacing of 7.3.4(3), the cover c_min of the tension
/// steel of equation 12, the steel centroid of the effective areas), and a bar no part of
/// whose circle lies in the concrete is no bar of the section.
std::string CodeSteps(const Method& method, const std::vector<CCrack>& records,
                      const Section& section, const Deformation& plane)
{
    std::string steps;
    int inTension = 0;
    int inConcrete = 0;
    for (const CBar& bar : section.bars)
    {
        inTension += plane.StrainAt(bar.Position()) > 0.0 ? 1 : 0;
        inConcrete += BarInConcrete(section, bar) ? 1 : 0;
    }
    steps += std::to_string(inTension) + " bars in tension, " + std::to_string(inConcrete) +
             " in the concrete: ";
    for (const CCrack& record : records)
    {
        if (IsEurocodeMethod(method))
        {
            steps += record.EC2Parameters().K1() == 0.0 ? "(7.14)" : "(7.11)";
            steps += record.EC2Parameters().AreaAreaSteel() == 0.0 ? " no steel " : " ";
        }
        else if (method.code == 32)
            steps += record.CSA_S6_Parameters().Remarks().empty()
                         ? "steel in area "
                         : record.CSA_S6_Parameters().Remarks().front() + " ";
    }
    if (!IsEurocodeMethod(method) && method.code != 32)
    {
        const CCrack* widest = nullptr;
        for (const CCrack& record : records)
            if (widest == nullptr || record.Width(true) > widest->Width(true))
                widest = &record;
        steps += widest != nullptr && widest->Bar() == -1 ? "capped" : "equation";
    }
    return steps;
}

/// Checks a run of sections and planes, each next to the last: no width moves by more than
/// `share` of itself from one to the next unless one of the code's own steps (`CodeSteps`) is
/// crossed between them. `at` names a step for the messages.
class StepChecker
{
public:
    /// Steps of at most `floor` (m) are not looked at.
    StepChecker(const Method& method, double share, double floor = 1e-12)
        : m_method(method), m_share(share), m_floor(floor)
    {
    }

    void Next(const Section& section, const Deformation& plane, const std::string& at)
    {
        const std::vector<CCrack> records = Records(Settings(section, m_method), Both(plane));
        const std::vector<double> widths = Widths(m_method, records);
        const std::string steps = CodeSteps(m_method, records, section, plane);
        if (m_started && widths.size() != m_previous.size())
        {
            // A record comes or goes only with a bar that joins or leaves the tension steel.
            EXPECT_NE(steps, m_previousSteps)
                << m_previous.size() << " records, then " << widths.size() << " at " << at;
        }
        else if (m_started)
        {
            for (std::size_t r = 0; r < widths.size(); ++r)
            {
                const double change = std::fabs(widths[r] - m_previous[r]);
                if (change <= m_share * std::fmax(widths[r], m_previous[r]) + m_floor)
                    continue;
                EXPECT_NE(steps, m_previousSteps)
                    << "width " << r + 1 << " from " << m_previous[r] * 1000.0 << " to "
                    << widths[r] * 1000.0 << " mm at " << at << ", no code step crossed ("
                    << steps << ")";
            }
        }
        m_previous = widths;
        m_previousSteps = steps;
        m_started = true;
    }

private:
    bool m_started = false;
    Method m_method;
    double m_share;
    double m_floor;
    std::vector<double> m_previous;
    std::string m_previousSteps;
};

/// Every step of a sweep under the sanitizers is too dear: they take a turning seventh of the
/// sweeps and methods.
#if defined(PX_ADDRESS_SANITIZER)
constexpr std::size_t kSweepStride = 7;
#else
constexpr std::size_t kSweepStride = 1;
#endif

} // namespace

// Each sweep moves bars in steps of 0.01 mm over its whole range, both bounds included, under
// every method and two planes (bending, and bending about both axes with some tension). A step
// moves a bar's effective area, its cover and its distance to a face point by 0.01 mm, some
// 1e-4 of the widths' lengths (tens of millimetres), so a width moves by far less than 2 %; a
// step above that is allowed only where one of the code's own steps (`CodeSteps`) is crossed.
TEST(CrackWidthSection, BarsMovedInHundredthsOfAMillimetreMoveTheWidthsLittle)
{
    PX_SKIP_WITHOUT_THREADS();
    constexpr double kStepShare = 0.02;
    const Deformation planes[] = {Bending(0.004, 0.1), Deformation(0.0006, -0.003, 0.0008)};
    std::size_t turn = 0;
    for (const Sweep& sweep : Sweeps())
        for (const Method& method : kMethods)
        {
            if (turn++ % kSweepStride != 0)
                continue;
            for (std::size_t p = 0; p < std::size(planes); ++p)
            {
                SCOPED_TRACE(std::string(sweep.name) + ", " + method.name + ", plane " +
                             std::to_string(p + 1));
                const int steps = static_cast<int>(std::lround((sweep.to - sweep.from) / 0.01));
                StepChecker checker(method, kStepShare);
                for (int step = 0; step <= steps; ++step)
                {
                    const double t = sweep.from + 0.01 * step;
                    checker.Next(sweep.section(t), planes[p], std::to_string(t) + " mm");
                    if (HasFatalFailure())
                        return;
                }
            }
        }
}

// ---- The load turned through the corners, bars moved onto the tension face -----------------

namespace
{

/// A plane whose tension grows along the direction `degrees` (from +y towards +z), its neutral
/// axis `share` of the section's depth across that direction from the extreme tension fibre
/// and a tensile strain of 0.0015 there.
Deformation TurnedPlane(const Section& section, double degrees, double share)
{
    const double angle = degrees * kPi / 180.0;
    const Vec2<double> t{std::cos(angle), std::sin(angle)};
    double most = -1e300;
    double least = 1e300;
    for (const Vec2<double>& p : section.outline)
    {
        most = std::fmax(most, t.dot(p));
        least = std::fmin(least, t.dot(p));
    }
    const double k = 0.0015 / (share * (most - least));
    const double offset = most - share * (most - least);
    // strain = ex + kyy z - kzz y = k (t.p - offset)
    return Deformation(-k * offset, k * t.y, -k * t.x);
}

/// The directions of `outline`'s corners: where the tension grows straight out of a face (the
/// extreme fibre passes from one end of the face to the other) and where it grows out of two
/// neighbouring faces alike (the bisector of their normals), degrees.
std::vector<double> CornerDirections(const std::vector<Vec2<double>>& outline)
{
    std::vector<double> directions;
    const std::size_t n = outline.size();
    const auto normal = [&](std::size_t k)
    {
        const Vec2<double> d = outline[(k + 1) % n] - outline[k];
        return std::atan2(-d.x, d.y) * 180.0 / kPi; // outward of an anticlockwise outline
    };
    const auto add = [&](double a)
    {
        a = std::remainder(a, 360.0);
        for (const double known : directions)
            if (std::fabs(std::remainder(a - known, 360.0)) < 1e-6)
                return;
        directions.push_back(a);
    };
    for (std::size_t k = 0; k < n; ++k)
    {
        const double a = normal(k);
        const double b = normal((k + 1) % n);
        add(a);
        add(a + std::remainder(b - a, 360.0) / 2.0);
    }
    return directions;
}

std::vector<Vec2<double>> CirclePoints(double radius, int sides)
{
    std::vector<Vec2<double>> points;
    for (int i = 0; i < sides; ++i)
    {
        const double a = 2.0 * kPi * i / sides;
        points.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return points;
}

/// A 600 mm circle of 32 sides (a corner at the bottom) with a ring of nine Ø20 whose centres
/// lie 240 mm from its centre, the first at the bottom.
Section RingedCircle()
{
    Section circle{CirclePoints(0.3, 32), {}};
    for (int i = 0; i < 9; ++i)
    {
        const double a = 2.0 * kPi * i / 9 - kPi / 2.0;
        circle.bars.push_back(Bar(0.24 * std::cos(a), 0.24 * std::sin(a), 0.02));
    }
    return circle;
}

struct TurnedSection
{
    const char* name;
    Section section;
};

std::vector<TurnedSection> TurnedSections()
{
    std::vector<TurnedSection> sections;
    sections.push_back({"300 x 500, two Ø20 with 40 mm bottom and 25 mm side cover",
                        {Beam300x500(), {BarMm(-115, -200, 20), BarMm(115, -200, 20)}}});
    // A third bar between them: 115 mm apart, (7.11) on both sides of a corner's diagonal,
    // where the face looking most into the tension once flipped the corner bars' cover between
    // 40 and 25 mm.
    sections.push_back({"300 x 500, three Ø20 with 40 mm bottom and 25 mm side cover",
                        {Beam300x500(),
                         {BarMm(-115, -200, 20), BarMm(0, -200, 20), BarMm(115, -200, 20)}}});
    for (const Family& family : Families())
        if (std::string(family.name) == "T-beam")
            sections.push_back({"T-beam", family.section});
    sections.push_back({"600 circle of 32 sides, nine Ø20", RingedCircle()});
    return sections;
}

/// The share of the work taken under the address sanitizer: a turning seventh.
#if defined(PX_ADDRESS_SANITIZER)
constexpr std::size_t kTurnStride = 7;
#else
constexpr std::size_t kTurnStride = 1;
#endif

} // namespace

// The tension's direction turned in steps of 0.01° through a window of ±0.1° about each corner
// direction of a rectangle, a T-beam and a circle of 32 sides (where the tension grows out of
// a face, and where it grows out of two faces alike), with the neutral axis at 35 % and 65 % of
// the depth, under every method. A turn of 0.01° moves the plane's strains by some 2e-4 of
// themselves and the effective areas and covers by less than that, so no width may move by
// 2 %; a step is allowed only where the code's own words make it (`CodeSteps`): a bar that
// joins the tension steel as the neutral axis passes it ((7.14) for one bar, without a
// spacing, to (7.11) for two), the cap of equation 12, (7.14) where the spacing passes
// 5 (c + φ/2).
TEST(CrackWidthSection, TurningTheLoadThroughTheCornersMovesTheWidthsLittle)
{
    PX_SKIP_WITHOUT_THREADS();
    constexpr double kStepShare = 0.02;
    std::size_t turn = 0;
    for (const TurnedSection& turned : TurnedSections())
        for (const double corner : CornerDirections(turned.section.outline))
            for (const double share : {0.35, 0.65})
                for (const Method& method : kMethods)
                {
                    if (turn++ % kTurnStride != 0)
                        continue;
                    SCOPED_TRACE(std::string(turned.name) + ", " + method.name + ", corner " +
                                 std::to_string(corner) + "°, neutral axis at " +
                                 std::to_string(share));
                    StepChecker checker(method, kStepShare);
                    for (int step = -10; step <= 10; ++step)
                    {
                        const double degrees = corner + 0.01 * step;
                        checker.Next(turned.section,
                                     TurnedPlane(turned.section, degrees, share),
                                     std::to_string(degrees) + "°");
                        if (HasFatalFailure())
                            return;
                    }
                }
}

// Bars moved onto the tension face in steps of 0.01 mm, from 12 mm (centre) away until their
// centres lie on it, both bounds included: through where their circles touch the face and on
// until the concrete left about them is round-off. A lone Ø20 in the middle of the 300 x 500
// beam, a row of three 100 mm apart under a skew plane, and one bar of the ring of the 32-sided
// circle moved onto the corner below it. As a bar nears the face its effective area shrinks
// continuously to nothing, so its width tends to one value; the code's own steps (`CodeSteps`)
// are where the concrete about a bar is gone (it is no longer bonded, (7.14)) and where a
// row's effective area loses its depth with the bars' centres on the face (no steel in it).
TEST(CrackWidthSection, BarsMovedOntoTheTensionFaceMoveTheWidthsLittle)
{
    PX_SKIP_WITHOUT_THREADS();
    constexpr double kStepShare = 0.02;
    struct Approach
    {
        const char* name;
        std::function<Section(double)> section; // the bars' centres `t` mm from the face
        Deformation plane;
    };
    const Approach approaches[] = {
        {"a lone Ø20 in the middle",
         [](double t) { return Section{Beam300x500(), {BarMm(0, -250 + t, 20)}}; },
         Bending(0.004, 0.1)},
        {"a row of three Ø20 under a skew plane",
         [](double t)
         {
             return Section{Beam300x500(),
                            {BarMm(-100, -250 + t, 20), BarMm(0, -250 + t, 20),
                             BarMm(100, -250 + t, 20)}};
         },
         Deformation(0.0006, -0.003, 0.0008)},
        {"a bar of the ring onto the circle's bottom corner",
         [](double t)
         {
             Section circle = RingedCircle();
             circle.bars.front() = BarMm(0, -300 + t, 20);
             return circle;
         },
         Bending(0.003, 0.05)},
    };
    std::size_t turn = 0;
    for (const Approach& approach : approaches)
        for (const Method& method : kMethods)
        {
            if (turn++ % kTurnStride != 0)
                continue;
            SCOPED_TRACE(std::string(approach.name) + ", " + method.name);
            StepChecker checker(method, kStepShare);
            for (int step = 1200; step >= 0; --step)
            {
                const double t = 0.01 * step;
                checker.Next(approach.section(t), approach.plane,
                             std::to_string(t) + " mm from the face");
                if (HasFatalFailure())
                    return;
            }
        }
}

// ---- The governing bar of a face point --------------------------------------------------------

// Under equation 12 (BS 8110, HKCP, ACI 318, AASHTO, AS 3600, IS 456, CSA A23.3) and BS 5400, a
// crack at a face point is controlled by the steel in tension that crosses it: every record of
// a face point in tension is governed by the bar in tension whose surface is nearest
// (a_cr is that distance), whichever face the point lies on, never by a compressed bar, however
// near. Generated: a beam with bars on all four faces and a box with bars in all four walls,
// under bending about both axes turned every 15° with the neutral axis at 30, 50 and 70 % of
// the depth, so that the neutral axis crosses the side faces between side bars.
TEST(CrackWidthSection, EveryFacePointInTensionIsGovernedByTheNearestBarInTension)
{
    PX_SKIP_WITHOUT_THREADS();
    const Method methods[] = {{"BS 8110", 5, kCode},    {"HKCP 2004", 12, kCode},
                              {"ACI 318M", 34, kCode},  {"AASHTO", 26, kCode},
                              {"AS 3600", 37, kCode},   {"IS 456", 14, kCode},
                              {"CSA A23.3", 31, kCode}, {"BS 5400", 6, kCode}};
    std::vector<TurnedSection> sections;
    {
        Section beam{Beam300x500(), {}};
        AddBarLine(beam.bars, {-100, -200}, {100, -200}, 3, 20);
        AddBarLine(beam.bars, {-100, 200}, {100, 200}, 2, 16);
        AddBarLine(beam.bars, {-100, -100}, {-100, 100}, 3, 12);
        AddBarLine(beam.bars, {100, -100}, {100, 100}, 3, 12);
        sections.push_back({"300 x 500 with bars on every face", beam});
    }
    for (const Family& family : Families())
        if (std::string(family.name).rfind("box", 0) == 0)
            sections.push_back({family.name, family.section});
    std::size_t checked = 0;
    std::size_t turn = 0;
    for (const TurnedSection& turned : sections)
        for (const Method& method : methods)
            for (double degrees = -180.0; degrees < 180.0; degrees += 15.0)
                for (const double share : {0.3, 0.5, 0.7})
                {
                    if (turn++ % kTurnStride != 0)
                        continue;
                    SCOPED_TRACE(std::string(turned.name) + ", " + method.name + ", " +
                                 std::to_string(degrees) + "°, neutral axis at " +
                                 std::to_string(share));
                    const Deformation plane = TurnedPlane(turned.section, degrees, share);
                    const std::vector<CCrack> records =
                        Records(Settings(turned.section, method), Both(plane));
                    for (const CCrack& record : records)
                    {
                        if (!(record.Strain() > 0.0))
                            continue;
                        double nearest = std::numeric_limits<double>::max();
                        for (const CBar& bar : turned.section.bars)
                            if (plane.StrainAt(bar.Position()) > 0.0)
                                nearest =
                                    std::fmin(nearest, (bar.Position() - record.CrackPos()).norm() -
                                                           bar.Diameter() / 2.0);
                        if (nearest == std::numeric_limits<double>::max())
                            continue;
                        ++checked;
                        const std::string at = "at (" + std::to_string(record.CrackPos().x) + ", " +
                                               std::to_string(record.CrackPos().y) + ")";
                        // BS 5400's records leave the flags unset.
                        if (method.code != 6)
                        {
                            EXPECT_TRUE(record.IsTension()) << at;
                        }
                        EXPECT_NEAR(record.Acr(), nearest, 1e-9) << at;
                        if (record.Bar() >= 0)
                        {
                            const CBar& governing =
                                turned.section.bars.at(static_cast<std::size_t>(record.Bar()));
                            EXPECT_GT(plane.StrainAt(governing.Position()), 0.0) << at;
                        }
                    }
                }
    EXPECT_GT(checked, 0U);
}

// ---- Hand values -----------------------------------------------------------------------------

namespace
{

/// EN 1992-1-1 Table 3.1: Ecm = 22 (fcm / 10)^0.3 GPa, fcm = fck + 8 MPa.
double Ecm(double fck)
{
    return 22e9 * std::pow((fck / 1e6 + 8.0) / 10.0, 0.3);
}

double Area(double diameter)
{
    return kPi * diameter * diameter / 4.0;
}

/// EN 1992-1-1 (7.9).
double StrainDifference(double es, double kt, double alphaE, double rho)
{
    return std::fmax(0.6 * es, es - kt * kFct * (1.0 + alphaE * rho) / (rho * kEs));
}

/// BS 8110-2 3.8.3 equation 12: w = 3 a_cr ε / (1 + 2 (a_cr - c_min) / (h - x)).
double Equation12(double acr, double strain, double cmin, double tensionDepth)
{
    return 3.0 * acr * strain / (1.0 + 2.0 * (acr - cmin) / tensionDepth);
}

const CCrack* RecordAt(const std::vector<CCrack>& records, const Vec2<double>& position, int side)
{
    for (const CCrack& record : records)
        if ((record.CrackPos() - position).norm() < 1e-9 && record.Side() == side)
            return &record;
    return nullptr;
}

/// Three sections of the hand values, each under bending with the neutral axis at z = 0.1 m
/// (k = 0.004 / m): the strain at z is 0.004 (0.1 - z).
/// Middle: the 300 x 500 beam, three Ø20 at y = -100, 0, 100 mm, 50 mm above the bottom.
Section MiddleBars()
{
    return {Beam300x500(), {BarMm(-100, -200, 20), BarMm(0, -200, 20), BarMm(100, -200, 20)}};
}

/// Corner: 300 x 600, four Ø25 with 50 mm clear bottom and 55 mm clear side cover, 55 mm apart.
Section CornerBars()
{
    Section beam{BoxPoints(-150, -300, 150, 300), {}};
    AddBarLine(beam.bars, {-82.5, -237.5}, {82.5, -237.5}, 4, 25);
    return beam;
}

/// Near a side face: the 300 x 500 beam, two Ø20 with 40 mm clear bottom and 10 mm clear side
/// cover, 260 mm apart.
Section NearSideBars()
{
    return {Beam300x500(), {BarMm(-130, -200, 20), BarMm(130, -200, 20)}};
}

} // namespace

// EN 1992-1-1 7.3.4 per bar ("LOCAL") and for the section ("CODE"), with k1 = 0.8, k2 = 0.5
// (bending), k3 = 3.4, k4 = 0.425 (recommended values), kt = 0.4 (long term).
TEST(CrackWidthSection, EurocodeWidthsByHand)
{
    const SlsDeformation plane = Both(Bending(0.004, 0.1));
    const double alphaLocal = kEs / kEc; // per bar: the grade's modulus
    const double k = 0.8 * 0.5 * 0.425;

    // Middle. Every bar: its face is the bottom, 50 mm below its centre (c = 40 mm); the
    // effective depth min(2.5 · 50, (h - x) / 3, h / 2) = 350 / 3 = 116.7 mm; along the face
    // half way to its neighbours (or to the side face, 50 mm), 100 mm: Ac = 100 hc - As.
    // Spacing 100 mm < 5 (c + φ/2) = 250 mm: (7.11). εs = 0.004 · 0.3 = 0.0012.
    {
        const double hc = 0.35 / 3.0;
        const double rho = Area(0.02) / (0.1 * hc - Area(0.02));
        const double sr = 3.4 * 0.04 + k * 0.02 / rho;
        const double width = sr * StrainDifference(0.0012, 0.4, alphaLocal, rho);
        const auto records = Records(Settings(MiddleBars(), {"", 7, kLocal}), plane);
        ASSERT_EQ(records.size(), 2U);
        EXPECT_NEAR(records[0].Width(true), width, 1e-9 * width);
        EXPECT_NEAR(records[0].EC2Parameters().SrMax(), sr, 1e-9 * sr);
    }
    // Corner. Each bar's face is the bottom, 62.5 mm below its centre (c = 50 mm); depth
    // min(2.5 · 62.5, (600 - 200) / 3, 300) = 133.3 mm. A corner bar's area runs from the side
    // face (67.5 mm) to half way to its neighbour (27.5 mm): 95 mm; an inner bar's 27.5 mm each
    // way: 55 mm. Spacing 55 mm < 5 (50 + 12.5) mm: (7.11). εs = 0.004 · 0.3375 = 0.00135. The
    // section's width is the larger, and the records keep the two largest.
    {
        const double hc = 0.4 / 3.0;
        const double es = 0.004 * 0.3375;
        const auto widthOf = [&](double along)
        {
            const double rho = Area(0.025) / (along * hc - Area(0.025));
            return (3.4 * 0.05 + k * 0.025 / rho) * StrainDifference(es, 0.4, alphaLocal, rho);
        };
        const double corner = widthOf(0.095);
        const double inner = widthOf(0.055);
        const auto records = Records(Settings(CornerBars(), {"", 7, kLocal}), plane);
        ASSERT_EQ(records.size(), 2U);
        const double largest = std::fmax(corner, inner);
        EXPECT_NEAR(records[0].Width(true), largest, 1e-9 * largest);
        EXPECT_NEAR(records[1].Width(true), largest, 1e-9 * largest); // the other corner or inner
        EXPECT_NEAR(records[0].Cover(), 0.05, 1e-12);
    }
    // Near a side face. Each bar is measured at the bottom face (c = 40 mm, 50 mm to the
    // centre), not at the side face 10 mm away; its area is 2.5 · 50 = 125 mm towards the other
    // bar and 20 mm to the side face, 145 mm, 116.7 mm deep. The bars lie 260 mm apart, more
    // than 5 (c + φ/2) = 250 mm: 7.3.4(3) gives (7.14), s_r,max = 1.3 (h - x) = 455 mm, per
    // bar and for the section. The section ("CODE"): the band 116.7 mm deep over 300 mm holds
    // both bars; αe = Es / Ecm.
    {
        const double hc = 0.35 / 3.0;
        const double sr = 1.3 * 0.35;
        const double localRho = Area(0.02) / (0.145 * hc - Area(0.02));
        const double local = sr * StrainDifference(0.0012, 0.4, alphaLocal, localRho);
        const auto records = Records(Settings(NearSideBars(), {"", 7, kLocal}), plane);
        ASSERT_EQ(records.size(), 2U);
        EXPECT_NEAR(records[0].Width(true), local, 1e-9 * local);
        EXPECT_NEAR(records[0].Cover(), 0.04, 1e-12);
        EXPECT_NEAR(records[0].EC2Parameters().AreaConcrete(), 0.145 * hc - Area(0.02), 1e-12);

        const double rho = 2.0 * Area(0.02) / (0.3 * hc - 2.0 * Area(0.02));
        const double code = sr * StrainDifference(0.0012, 0.4, kEs / Ecm(kFck), rho);
        const auto section = Records(Settings(NearSideBars(), {"", 7, kCode}), plane);
        ASSERT_EQ(section.size(), 1U);
        EXPECT_NEAR(section[0].Width(true), code, 1e-9 * code);
    }
}

// BS 8110-2 3.8.3 equation 12 (the same under ACI 318, the common method), with c_min the
// minimum cover of the tension steel. Face points: the bottom face is divided into equal steps
// of at most 20 mm from corner to corner. h - x = 350 mm (400 mm for the 600 deep beam).
TEST(CrackWidthSection, Equation12ByHand)
{
    const SlsDeformation plane = Both(Bending(0.004, 0.1));
    for (const Method& method : {Method{"BS 8110", 5, kCode}, Method{"ACI 318M", 34, kCode}})
    {
        SCOPED_TRACE(method.name);
        // Middle: c_min = 40 mm (bottom and sides alike). At y = 10 mm on the bottom face
        // (ε = 0.0014) the nearest bar surface is the middle bar's, √(10² + 50²) - 10 mm.
        {
            const auto records = Records(Settings(MiddleBars(), method), plane);
            const CCrack* record = RecordAt(records, {0.01, -0.25}, 0);
            ASSERT_NE(record, nullptr);
            const double acr = std::hypot(0.01, 0.05) - 0.01;
            const double width = Equation12(acr, 0.0014, 0.04, 0.35);
            EXPECT_NEAR(record->Width(true), width, 1e-9 * width);
        }
        // Corner: c_min = 50 mm (bottom; the sides have 55). At the bottom corner (ε =
        // 0.004 · 0.4 = 0.0016) the corner bar's surface is √(67.5² + 62.5²) - 12.5 mm away.
        {
            const auto records = Records(Settings(CornerBars(), method), plane);
            const CCrack* record = RecordAt(records, {-0.15, -0.3}, 0);
            ASSERT_NE(record, nullptr);
            const double acr = std::hypot(0.0675, 0.0625) - 0.0125;
            const double width = Equation12(acr, 0.0016, 0.05, 0.4);
            EXPECT_NEAR(record->Width(true), width, 1e-9 * width);
        }
        // Near a side face: c_min = 10 mm, the side cover of the tension steel, at every face
        // point. At the corner the bar is √(20² + 50²) - 10 mm away; at y = 10 mm, the bar at
        // y = 130 mm, √(120² + 50²) - 10 = 120 mm.
        {
            const auto records = Records(Settings(NearSideBars(), method), plane);
            const CCrack* corner = RecordAt(records, {-0.15, -0.25}, 0);
            const CCrack* inner = RecordAt(records, {0.01, -0.25}, 0);
            ASSERT_NE(corner, nullptr);
            ASSERT_NE(inner, nullptr);
            const double atCorner = Equation12(std::hypot(0.02, 0.05) - 0.01, 0.0014, 0.01, 0.35);
            const double atInner = Equation12(0.12, 0.0014, 0.01, 0.35);
            EXPECT_NEAR(corner->Width(true), atCorner, 1e-9 * atCorner);
            EXPECT_NEAR(inner->Width(true), atInner, 1e-9 * atInner);
            EXPECT_NEAR(inner->Cover(), 0.01, 1e-12);
        }
        // Mixed: one bar 10 mm from a side face, the others with 40 mm. c_min is the side bar's
        // 10 mm at every face point, also at y = 10 mm where the nearest bar is the middle one
        // (√(10² + 50²) - 10 mm), whose own cover is 40 mm.
        {
            const Section mixed{Beam300x500(),
                                {BarMm(-130, -200, 20), BarMm(0, -200, 20), BarMm(100, -200, 20)}};
            const auto records = Records(Settings(mixed, method), plane);
            const CCrack* record = RecordAt(records, {0.01, -0.25}, 0);
            ASSERT_NE(record, nullptr);
            const double width = Equation12(std::hypot(0.01, 0.05) - 0.01, 0.0014, 0.01, 0.35);
            EXPECT_NEAR(record->Width(true), width, 1e-9 * width);
        }
    }
}

// CSA S6 8.12.3.2: w = βc kb srm εsm, srm = 0.05 + 0.25 kc db / ρc, the effective area the band
// min(hb / 3, 2.5 ht) deep from the tension face over the whole width, βc = 1.7 (loads), kb = 1,
// kc = 0.5 (the compression fibre compressed), εsm = (1 - (fcr / f1)²) σs / Es with f1 the
// uncracked stress at the tension fibre.
TEST(CrackWidthSection, CsaS6WidthsByHand)
{
    SlsDeformation planes;
    planes[0] = Bending(0.004, 0.1);
    planes[1] = Bending(0.0004, 0.1);
    planes[2] = planes[0];
    planes[3] = planes[1];
    const Method s6{"CSA S6", 32, kCode};
    const auto width = [](double ht, double hb, double breadth, double as, double db,
                          double barStrain, double fibreStrain)
    {
        const double depth = std::fmin(hb / 3.0, 2.5 * ht);
        const double rho = as / (breadth * depth - as);
        const double srm = 0.05 + 0.25 * 0.5 * db / rho;
        const double f1 = kEc * fibreStrain;
        const double esm = (1.0 - (kFct / f1) * (kFct / f1)) * barStrain;
        return 1.7 * srm * esm;
    };
    struct Row
    {
        const char* name;
        Section section;
        double expected;
    };
    const Row rows[] = {
        {"middle", MiddleBars(), width(0.05, 0.35, 0.3, 3 * Area(0.02), 0.02, 0.0012, 0.00014)},
        {"corner", CornerBars(),
         width(0.0625, 0.4, 0.3, 4 * Area(0.025), 0.025, 0.004 * 0.3375, 0.00016)},
        {"near a side face", NearSideBars(),
         width(0.05, 0.35, 0.3, 2 * Area(0.02), 0.02, 0.0012, 0.00014)},
        // Centred on the side faces: the halves inside are the steel of the effective area and
        // take the place of its concrete; ht is still 50 mm to the bars' centres.
        {"centred on the side faces",
         Section{Beam300x500(), {BarMm(-150, -200, 20), BarMm(150, -200, 20)}},
         width(0.05, 0.35, 0.3, Area(0.02), 0.02, 0.0012, 0.00014)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SolverSettings settings = Settings(row.section, s6, LOADTERM_SHORT);
        const auto records = Records(settings, planes);
        ASSERT_EQ(records.size(), 1U);
        EXPECT_NEAR(records[0].Width(true), row.expected, 1e-9 * row.expected);
    }
}

// ---- Pretensioned beams ----------------------------------------------------------------------

namespace
{

/// The pretensioned beam: 400 x 900 (z from -450 to 450 mm), one row 50 mm above the soffit of
/// six strands of 140 mm² (Ø 13.35 mm) 40 mm apart at y = ±20, ±60, ±100 mm, each prestrained
/// 0.005 (1000 MPa), and two Ø16 at y = ±160 mm (40 mm from the side faces); without
/// prestress, the same bars.
constexpr double kStrandDiameter = 0.0133508;
constexpr double kStrandPrestrain = 0.005;
constexpr double kRowZ = -0.4;

Section PretensionedBeam(bool prestressed)
{
    Section beam{BoxPoints(-200, -450, 200, 450), {}};
    for (const double y : {-100.0, -60.0, -20.0, 20.0, 60.0, 100.0})
    {
        CBar strand = BarMm(y, -400, kStrandDiameter * 1000.0);
        if (prestressed)
            strand.SetPreload(Preload(PRELOAD_STRAIN, kStrandPrestrain));
        beam.bars.push_back(strand);
    }
    beam.bars.push_back(BarMm(-160, -400, 16));
    beam.bars.push_back(BarMm(160, -400, 16));
    return beam;
}

/// The planes of the beam under a sagging moment `moment` (N = 0), by hand: concrete linear
/// with Ec, without tension (cracked) or with it (uncracked); bars elastic with Es, strands
/// with their prestrain. Tension-positive strain e(z) = e0 - k z.
struct BeamPlanes
{
    Deformation cracked;
    Deformation uncracked;
};

BeamPlanes PretensionedBeamPlanes(const Section& beam, double moment)
{
    constexpr double b = 0.4;
    constexpr double top = 0.45;
    constexpr double bottom = -0.45;
    // Σ Es A, Σ Es A z, Σ Es A z², P = Σ Es A εp, Σ Es A εp z.
    double ea = 0.0;
    double eaz = 0.0;
    double eazz = 0.0;
    double p = 0.0;
    double pz = 0.0;
    for (const CBar& bar : beam.bars)
    {
        const double area = Area(bar.Diameter());
        const double z = bar.Position().y;
        const double prestrain =
            bar.GetPreload().kind == PRELOAD_STRAIN ? bar.GetPreload().value : 0.0;
        ea += kEs * area;
        eaz += kEs * area * z;
        eazz += kEs * area * z * z;
        p += kEs * area * prestrain;
        pz += kEs * area * prestrain * z;
    }
    // Uncracked: N = e0 EA - k ES + P = 0 and M = -(e0 ES - k EI + Pz), EA = Ec b h + Σ Es A,
    // ES = Ec b (top² - bottom²) / 2 + Σ Es A z, EI = Ec b (top³ - bottom³) / 3 + Σ Es A z².
    const double EA = kEc * b * (top - bottom) + ea;
    const double ES = kEc * b * (top * top - bottom * bottom) / 2.0 + eaz;
    const double EI = kEc * b * (top * top * top - bottom * bottom * bottom) / 3.0 + eazz;
    const double det = -EA * EI + ES * ES;
    const double e0 = (p * EI - ES * (moment + pz)) / det;
    const double k = (-EA * (moment + pz) + ES * p) / det;
    BeamPlanes planes{Deformation(e0, -k, 0.0), Deformation(e0, -k, 0.0)};
    if (e0 - k * bottom <= 0.0)
        return planes; // no tension in the concrete: cracked and uncracked alike

    // Cracked: e(z) = k (zn - z), concrete compressed above zn. For a neutral axis zn the force
    // balance C = Σ T gives k D(zn) = P, D = Ec b (top - zn)² / 2 - Σ Es A (zn - z); the moment
    // is k (Ec b I1(zn) - Σ Es A (zn - z) z) - Pz, I1 = ∫ (z - zn) z dz over zn..top. With
    // prestress zn is found by bisection below the root of D (where k runs to infinity)
    // between the soffit and that root; without it zn is the root and k follows from M.
    const auto D = [&](double zn)
    { return kEc * b * (top - zn) * (top - zn) / 2.0 - (ea * zn - eaz); };
    const auto lever = [&](double zn)
    {
        const double i1 = (top * top * top - zn * zn * zn) / 3.0 - zn * (top * top - zn * zn) / 2.0;
        return kEc * b * i1 - (eaz * zn - eazz);
    };
    double lo = bottom;
    double hi = top;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (D(mid) > 0.0 ? lo : hi) = mid;
    }
    double zn = lo;
    double kc = 0.0;
    if (p == 0.0)
    {
        kc = moment / lever(zn);
    }
    else
    {
        double from = bottom;
        double to = zn;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (from + to);
            const double kMid = p / D(mid);
            (kMid * lever(mid) - pz < moment ? from : to) = mid;
        }
        zn = from;
        kc = p / D(zn);
    }
    planes.cracked = Deformation(kc * zn, -kc, 0.0);
    return planes;
}

/// EN 1992-1-1 (7.9) with ρ unbounded allowed: max(0.6 εs, εs - kt fct (1/ρ + αe) / Es).
double StrainDifferenceOf(double es, double kt, double alphaE, double rho)
{
    return std::fmax(0.6 * es, es - kt * kFct * (1.0 / rho + alphaE) / kEs);
}

/// The widths of the pretensioned beam by hand under the cracked plane (and, for CSA S6, the
/// uncracked one). Every bar lies in the one row; its strain is the plane's there, the change
/// from zero concrete strain at its level, EN 1992-1-1 7.3.4(2) (Δσp of a bonded tendon; CSA S6
/// 8.12.3.2 likewise takes the steel stress of the cracked section). No bar in tension, no
/// width.
struct HandWidths
{
    double local;   // EC2 and IRC 2020 per bar: the largest
    double ec2Code; // EC2 for the section
    double ircCode; // IRC 2020 for the section
    double csaS6;
};

HandWidths PretensionedBeamHandWidths(const Section& beam, const BeamPlanes& planes)
{
    const Deformation& plane = planes.cracked;
    const double es = plane.ex + plane.kyy * kRowZ;
    if (!(es > 0.0))
        return {0.0, 0.0, 0.0, 0.0};
    // h - x: from the soffit to the neutral axis.
    const double tensionDepth = -plane.ex / plane.kyy + 0.45;
    const double k = 0.8 * 0.5 * 0.425; // k1 (high bond) k2 (bending) k4
    // Every bar's centre is 50 mm above the soffit.
    const double cd = 0.05;
    const double hc = std::fmin(0.45, std::fmin(2.5 * cd, tensionDepth / 3.0));

    // Per bar: the band hc deep along the soffit, to half way to each neighbour (40 mm apart
    // for the strands, 60 mm from a Ø16 to the outer strand) or to the side face, at most
    // 2.5 cd to either side; c = cd - φ/2; the neighbours lie within 5 (c + φ/2) = 250 mm:
    // (7.11). αe = Es / Ec; kt = 0.4.
    std::vector<double> ys;
    for (const CBar& bar : beam.bars)
        ys.push_back(bar.Position().x);
    double local = 0.0;
    for (std::size_t j = 0; j < beam.bars.size(); ++j)
    {
        const double y = ys[j];
        const double phi = beam.bars[j].Diameter();
        double left = std::fmax(-0.2, y - 2.5 * cd);
        double right = std::fmin(0.2, y + 2.5 * cd);
        for (std::size_t i = 0; i < ys.size(); ++i)
        {
            if (i == j)
                continue;
            if (ys[i] < y)
                left = std::fmax(left, (ys[i] + y) / 2.0);
            else
                right = std::fmin(right, (ys[i] + y) / 2.0);
        }
        const double rho = Area(phi) / ((right - left) * hc - Area(phi));
        const double sr = 3.4 * (cd - phi / 2.0) + k * phi / rho;
        local = std::fmax(local, sr * StrainDifferenceOf(es, 0.4, kEs / kEc, rho));
    }

    // The section: c = 50 - 8 mm (the Ø16, the least cover of the equally strained bars); the
    // effective area the band min(2.5 (h - d), (h - x) / 3, h / 2) deep over the whole width,
    // holding every bar; φeq = Σφ² / Σφ; αe = Es / Ecm.
    double steel = 0.0;
    double squares = 0.0;
    double sum = 0.0;
    for (const CBar& bar : beam.bars)
    {
        steel += Area(bar.Diameter());
        squares += bar.Diameter() * bar.Diameter();
        sum += bar.Diameter();
    }
    const double phiEq = squares / sum;
    const double rho = steel / (0.4 * hc - steel);
    const double cover = 0.05 - 0.008;
    const double sr = 3.4 * cover + k * phiEq / rho;
    // EN 1992-1-1 Table 3.1: Ecm = 22 (fcm / 10)^0.3 GPa, fcm = fck + 8 MPa; IRC:112 Table 6.5:
    // Ecm = 22 (fcm / 12.5)^0.3 GPa, fcm = fck + 10 MPa.
    const double ircEcm = 22e9 * std::pow((kFck / 1e6 + 10.0) / 12.5, 0.3);
    const double ec2Code = sr * StrainDifferenceOf(es, 0.4, kEs / Ecm(kFck), rho);
    const double ircCode = sr * StrainDifferenceOf(es, 0.4, kEs / ircEcm, rho);

    // CSA S6 8.12.3.2: the band min(hb / 3, 2.5 ht) = hc deep (ht 50 mm, hb = h - x) over the
    // width, kc = 0.5, db the mean diameter, βc = 1.7, εsm = (1 - (fcr / f1)²) σs / Es with f1
    // the uncracked stress at the soffit (short term: Ec); no width where εsm < 0.
    const double f1 = kEc * (planes.uncracked.ex - planes.uncracked.kyy * 0.45);
    const double esm = (1.0 - (kFct / f1) * (kFct / f1)) * es;
    const double srm = 0.05 + 0.25 * 0.5 * (sum / static_cast<double>(beam.bars.size())) / rho;
    const double csaS6 = esm < 0.0 ? 0.0 : 1.7 * srm * esm;
    return {local, ec2Code, ircCode, csaS6};
}

double LargestWidth(const std::vector<CCrack>& records)
{
    double largest = 0.0;
    for (const CCrack& record : records)
        largest = std::fmax(largest, record.Width(true));
    return largest;
}

} // namespace

// A pretensioned beam's crack widths take each strand's stress change from the state of zero
// concrete strain at its level, EN 1992-1-1 7.3.4(2) (the plane's strain there, without its
// prestrain); its prestress no longer widens the cracks. Under M = 300 kN·m the beam is
// compressed throughout (before decompression: no width); under 600 and 650 kN·m it is cracked
// (the strands' stress change is 35 and 64 MPa; CSA S6 gives no width at 600 kN·m, where the
// uncracked stress at the soffit, 2.4 MPa, is below fcr). Each width is the hand's within 1 %
// and never above the same beam's without prestress under the same moment (then 607 and
// 657 MPa in the bars). The planes are solved by hand for the moment (`PretensionedBeamPlanes`).
TEST(CrackWidthSection, PretensionedBeamsByHand)
{
    struct Row
    {
        const char* name;
        int code;
        int calc;
        LoadTerm term;
        double HandWidths::*hand;
    };
    const Row rows[] = {
        {"EC2 LOCAL", 7, kLocal, LOADTERM_LONG, &HandWidths::local},
        {"EC2 CODE", 7, kCode, LOADTERM_LONG, &HandWidths::ec2Code},
        {"IRC 2020 LOCAL", 29, kLocal, LOADTERM_LONG, &HandWidths::local},
        {"IRC 2020 CODE", 29, kCode, LOADTERM_LONG, &HandWidths::ircCode},
        {"CSA S6", 32, kCode, LOADTERM_SHORT, &HandWidths::csaS6},
    };
    for (const double moment : {300e3, 600e3, 650e3})
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(row.name) + ", M = " + std::to_string(moment / 1e3) + " kN·m");
            double widths[2] = {};
            for (const bool prestressed : {true, false})
            {
                const Section beam = PretensionedBeam(prestressed);
                const BeamPlanes planes = PretensionedBeamPlanes(beam, moment);
                SlsDeformation sls;
                sls[0] = planes.cracked;
                sls[1] = planes.uncracked;
                sls[2] = planes.cracked;
                sls[3] = planes.uncracked;
                const double hand = PretensionedBeamHandWidths(beam, planes).*row.hand;
                const double width = LargestWidth(Records(
                    Kavro::SolverTests::CrackSettings(beam, row.code, row.calc, row.term), sls));
                EXPECT_NEAR(width, hand, 0.01 * hand + 1e-12)
                    << (prestressed ? "prestressed" : "without prestress");
                widths[prestressed ? 0 : 1] = width;
            }
            EXPECT_LE(widths[0], widths[1]);
            if (moment > 300e3)
            {
                EXPECT_GT(widths[1], 0.0);
            }
        }
}

// ---- Flanged and hollow sections: a bar's own face and band ----------------------------------

namespace
{

/// The design codes and modes of the flanged and hollow sections: EN 1992-1-1 with its
/// recommended values and with the UK annex, and IRC:112-2020, each per bar and for the section.
const Method kFacedMethods[] = {
    {"EC2 LOCAL", 7, kLocal},           {"EC2 CODE", 7, kCode},
    {"EC2 UK annex LOCAL", 43, kLocal}, {"EC2 UK annex CODE", 43, kCode},
    {"IRC 2020 LOCAL", 29, kLocal},     {"IRC 2020 CODE", 29, kCode},
};

/// A section whose bars lie in a row `barHeight` above its tension face z = `face` (all in
/// metres), the face governing every bar of the row while the tension grows straight down; the
/// bars of the row lie between `from` and `to` along it.
struct FacedSection
{
    std::string name;
    Section section; // without bars
    double face;
    double top;
    double barHeight;
    double from;
    double to;
    /// Whether rows of two bars and more fit on the face (else a bar alone, or `rows` as given).
    std::vector<std::vector<double>> rows;
};

/// A regular polygon of `sides` about the origin with a side at the bottom, anticlockwise, mm.
std::vector<Vec2<double>> FacetedCircle(double radius, int sides)
{
    std::vector<Vec2<double>> points;
    for (int i = 0; i < sides; ++i)
    {
        const double a = -kPi / 2.0 + kPi / sides + 2.0 * kPi * i / sides;
        points.push_back({radius * std::cos(a) / 1000.0, radius * std::sin(a) / 1000.0});
    }
    return points;
}

/// Evenly spaced positions from `from` to `to`, `count` of them.
std::vector<double> Row(double from, double to, int count)
{
    std::vector<double> ys;
    for (int i = 0; i < count; ++i)
        ys.push_back(count == 1 ? (from + to) / 2.0 : from + (to - from) * i / (count - 1));
    return ys;
}

std::vector<FacedSection> FacedSections()
{
    std::vector<FacedSection> sections;
    {
        // The I-beam of the issue: top flange 600 x 150, web 150, bottom flange 400 x 200, 950
        // deep; the bars 50 mm above the soffit, those beyond y = ±75 mm under the top flange,
        // whose underside looks into the tension as the soffit does.
        FacedSection beam{"I-beam 600 / 150 / 400, 950 deep",
                          {{Mm(-200, -475), Mm(200, -475), Mm(200, -275), Mm(75, -275), Mm(75, 325),
                            Mm(300, 325), Mm(300, 475), Mm(-300, 475), Mm(-300, 325), Mm(-75, 325),
                            Mm(-75, -275), Mm(-200, -275)},
                           {}},
                          -0.475,
                          0.475,
                          0.05,
                          -0.18,
                          0.18,
                          {}};
        for (int n = 2; n <= 6; ++n)
            beam.rows.push_back(Row(-0.15, 0.15, n));
        sections.push_back(beam);
    }
    {
        // A T-beam: flange 800 x 150 over a web 300 wide, 600 deep; the bars in the web.
        FacedSection tee{"T-beam 800 / 300, 600 deep",
                         {{Mm(-150, -300), Mm(150, -300), Mm(150, 150), Mm(400, 150), Mm(400, 300),
                           Mm(-400, 300), Mm(-400, 150), Mm(-150, 150)},
                          {}},
                         -0.3,
                         0.3,
                         0.05,
                         -0.13,
                         0.13,
                         {}};
        for (int n = 2; n <= 4; ++n)
            tee.rows.push_back(Row(-0.1, 0.1, n));
        sections.push_back(tee);
    }
    {
        // A box 800 x 600 with walls 150: the bars in the bottom wall, the hole's underside of
        // the top wall looking into the tension above them.
        FacedSection box{"box 800 x 600, walls 150",
                         {BoxPoints(-400, -300, 400, 300), {}, {BoxPoints(-250, -150, 250, 150)}},
                         -0.3,
                         0.3,
                         0.05,
                         -0.38,
                         0.38,
                         {}};
        for (int n = 2; n <= 8; ++n)
            box.rows.push_back(Row(-0.35, 0.35, n));
        sections.push_back(box);
    }
    for (const int sides : {16, 32, 64})
    {
        // Hollow circles 600 / 300 with a side at the bottom and the bars 60 mm above it, on
        // the bottom side's part of the face: the hole's sides above them look into the
        // tension.
        const double face = -0.3 * std::cos(kPi / sides);
        const double half = 0.3 * std::sin(kPi / sides);
        FacedSection circle{"hollow circle 600 / 300 of " + std::to_string(sides) + " sides",
                            {FacetedCircle(300.0, sides), {}, {FacetedCircle(150.0, sides)}},
                            face,
                            0.3 * std::cos(kPi / sides),
                            0.06,
                            -(half - 0.001),
                            half - 0.001,
                            {}};
        if (half - 0.01 > 0.021)
            circle.rows.push_back({-(half - 0.01), half - 0.01});
        sections.push_back(circle);
    }
    return sections;
}

/// The intervals along y at height z where `ring` is (even-odd crossings of its sides).
std::vector<std::pair<double, double>> Chords(const std::vector<Vec2<double>>& ring, double z)
{
    std::vector<double> crossings;
    const std::size_t n = ring.size();
    for (std::size_t k = 0; k < n; ++k)
    {
        const Vec2<double>& a = ring[k];
        const Vec2<double>& b = ring[(k + 1) % n];
        if ((a.y <= z) != (b.y <= z))
            crossings.push_back(a.x + (z - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    std::sort(crossings.begin(), crossings.end());
    std::vector<std::pair<double, double>> chords;
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
        chords.push_back({crossings[k], crossings[k + 1]});
    return chords;
}

/// The length of [lo, hi] within the concrete of `section` at height z.
double ConcreteAlong(const Section& section, double z, double lo, double hi)
{
    const auto within = [&](const std::vector<Vec2<double>>& ring)
    {
        double length = 0.0;
        for (const auto& [a, b] : Chords(ring, z))
            length += std::fmax(0.0, std::fmin(hi, b) - std::fmax(lo, a));
        return length;
    };
    double length = within(section.outline);
    for (const std::vector<Vec2<double>>& hole : section.holes)
        length -= within(hole);
    return length;
}

/// The concrete of `section` between heights z0 and z1 and between lo and hi along y, by the
/// midpoint rule on 400 strips: the widths are piecewise linear in z, so the sum is exact but
/// for the strips a corner falls in, within 1e-6 of the area.
double ConcreteIn(const Section& section, double z0, double z1, double lo, double hi)
{
    constexpr int kStrips = 400;
    const double dz = (z1 - z0) / kStrips;
    double area = 0.0;
    for (int i = 0; i < kStrips; ++i)
        area += ConcreteAlong(section, z0 + (i + 0.5) * dz, lo, hi) * dz;
    return area;
}

/// The part of a circle of radius r below a line `above` over its centre.
double CircleBelow(double r, double above)
{
    if (above >= r)
        return kPi * r * r;
    if (above <= -r)
        return 0.0;
    // The segment above the line: r² acos(a / r) - a √(r² - a²).
    return kPi * r * r - (r * r * std::acos(above / r) - above * std::sqrt(r * r - above * above));
}

/// EN 1992-1-1 (7.11) k3: 3.4, and under the UK annex 3.4 (25 / c)^(2/3) beyond 25 mm.
double K3Of(int code, double cover)
{
    return (code == 43 && cover > 0.025) ? 3.4 * std::pow(0.025 / cover, 2.0 / 3.0) : 3.4;
}

/// Ecm of the code: EN 1992-1-1 Table 3.1, IRC:112 Table 6.5.
double EcmOf(int code)
{
    return code == 29 ? 22e9 * std::pow((kFck / 1e6 + 10.0) / 12.5, 0.3) : Ecm(kFck);
}

/// A faced section's widths by hand, the tension growing straight down under `plane` (neutral
/// axis level): per bar (each bar of the row: its width and cover), and for the section.
struct FacedHand
{
    std::vector<double> widths;
    std::vector<double> covers;
    double section = 0.0;
};

FacedHand FacedWidthsByHand(const FacedSection& faced, const std::vector<double>& ys, double phi,
                            const Deformation& plane, int code)
{
    FacedHand hand;
    const double h = faced.top - faced.face;
    // The plane's strain is zero at z = ex / kyy (it is ex + kyy z): h - x is the depth of the
    // tension below it.
    const double neutral = -plane.ex / plane.kyy;
    const double tension = neutral - faced.face;
    const double cd = faced.barHeight;
    const double z = faced.face + cd;
    const double es = plane.StrainAt({0.0, z});
    const double r = phi / 2.0;
    const double c = cd - r;
    const double k = 0.8 * 0.5 * 0.425; // k1 (high bond), k2 (bending), k4
    // EN 1992-1-1 7.3.2(3): hc,eff = min(2.5 (h - d), (h - x) / 3, h / 2), h - d = cd for the
    // bar and for the row alike.
    const double depth = std::fmin(h / 2.0, std::fmin(2.5 * cd, tension / 3.0));
    const double steel = CircleBelow(r, depth - cd);
    const double bound = 1.3 * tension; // (7.14)
    // EN 1992-1-1 7.3.4(3): the spacing of a bar is that to its nearest neighbour more than
    // 2 φ away (nearer ones act with it as a bundle); (7.14) beyond 5 (c + φ/2).
    const auto spacingOf = [&](std::size_t j)
    {
        double spacing = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < ys.size(); ++i)
            if (i != j && std::fabs(ys[i] - ys[j]) > 2.0 * phi)
                spacing = std::fmin(spacing, std::fabs(ys[i] - ys[j]));
        return spacing;
    };
    // Per bar: the band hc,eff deep along the face, 2.5 cd to either side at most and half way
    // to each neighbour, within the concrete; αe = Es / Ec; kt 0.4; (7.14) bounds (7.11).
    for (std::size_t j = 0; j < ys.size(); ++j)
    {
        double lo = ys[j] - 2.5 * cd;
        double hi = ys[j] + 2.5 * cd;
        for (std::size_t i = 0; i < ys.size(); ++i)
        {
            if (i == j)
                continue;
            if (ys[i] < ys[j])
                lo = std::fmax(lo, (ys[i] + ys[j]) / 2.0);
            else
                hi = std::fmin(hi, (ys[i] + ys[j]) / 2.0);
        }
        const double concrete =
            ConcreteIn(faced.section, faced.face, faced.face + depth, lo, hi) - steel;
        const double rho = steel / concrete;
        double sr = bound;
        if (spacingOf(j) <= 5.0 * (c + r))
            sr = std::fmin(K3Of(code, c) * c + k * phi / rho, bound);
        hand.widths.push_back(sr * StrainDifferenceOf(es, 0.4, kEs / kEc, rho));
        hand.covers.push_back(c);
    }
    // The section: the band over the whole face, c the cover of the row (capped at 50 mm under
    // IRC 2020), φeq = φ, αe = Es / Ecm, kt 0.4 (long term); (7.11) unbounded.
    const double cover = code == 29 ? std::fmin(c, 0.05) : c;
    double widest = 0.0;
    for (std::size_t j = 0; j < ys.size(); ++j)
        widest = std::fmax(widest, spacingOf(j));
    const double allSteel = steel * static_cast<double>(ys.size());
    const double rho =
        allSteel /
        (ConcreteIn(faced.section, faced.face, faced.face + depth, -1.0, 1.0) - allSteel);
    const double sr =
        widest > 5.0 * (cover + r) ? bound : K3Of(code, cover) * cover + k * phi / rho;
    hand.section = sr * StrainDifferenceOf(es, 0.4, kEs / EcmOf(code), rho);
    return hand;
}

/// The least clear distance from a bar to the lines of the faces that look into the tension
/// `t` ahead of it (its centre on their concrete's side): a face the bar lies beyond, between
/// it and the tension, is not among them; its cover can be no less.
double LeastCoverAhead(const Section& section, const CBar& bar, const Vec2<double>& t)
{
    double least = std::numeric_limits<double>::max();
    const auto walk = [&](const std::vector<Vec2<double>>& ring, bool hole)
    {
        const std::size_t n = ring.size();
        // The outline runs anticlockwise (concrete on the left), the holes too (concrete on
        // the right).
        for (std::size_t k = 0; k < n; ++k)
        {
            const Vec2<double> a = ring[k];
            const Vec2<double> d = ring[(k + 1) % n] - a;
            const double length = d.norm();
            Vec2<double> outward = Vec2<double>{d.y, -d.x} / length;
            if (hole)
                outward = outward * -1.0;
            if (outward.dot(t) <= 1e-9)
                continue;
            const double beyond = (bar.Position() - a).dot(outward);
            if (beyond <= 0.0)
                least = std::fmin(least, -beyond - bar.Diameter() / 2.0);
        }
    };
    walk(section.outline, false);
    for (const std::vector<Vec2<double>>& hole : section.holes)
        walk(hole, true);
    return least;
}

} // namespace

// The per-bar and the section's widths of flanged and hollow sections, the tension growing
// straight down with the neutral axis at 35 % and 60 % of the depth above the tension face,
// beside the hand (EN 1992-1-1 7.3.2 and 7.3.4 with the bar's own cover and band). The sections:
// an I-beam whose top flange lies above the outer bars, a T-beam, a box and hollow circles of
// 16, 32 and 64 sides whose holes lie above the bars; the bars: one alone at every 10 mm (every
// fifth of the bottom side of a circle) along the face, and rows of two and more. Every face
// above a bar that looks into the tension lies beyond the bar: a bar's cover is to the face
// below it, whatever looks into the tension behind it.
TEST(CrackWidthSection, FlangedAndHollowSectionsByHand)
{
    constexpr double kPhi = 0.02;
    const Kavro::Tests::SanitizerShare share(4);
    SCOPED_TRACE(share.Trace());
    std::size_t turn = 0;
    std::size_t checked = 0;
    for (const FacedSection& faced : FacedSections())
    {
        std::vector<std::vector<double>> layouts;
        const double step =
            faced.name.rfind("hollow", 0) == 0 ? (faced.to - faced.from) / 10.0 : 0.01;
        for (double y = faced.from; y <= faced.to + 1e-9; y += step)
            layouts.push_back({y});
        for (const std::vector<double>& row : faced.rows)
            layouts.push_back(row);
        for (const double depthShare : {0.35, 0.6})
            for (const std::vector<double>& ys : layouts)
            {
                if (!share.Takes(turn++))
                    continue;
                Section section = faced.section;
                for (const double y : ys)
                    section.bars.push_back(Bar(y, faced.face + faced.barHeight, kPhi));
                const Deformation plane = TurnedPlane(section, -90.0, depthShare);
                for (const Method& method : kFacedMethods)
                {
                    SCOPED_TRACE(faced.name + ", " + method.name + ", neutral axis at " +
                                 std::to_string(depthShare) + ", " + std::to_string(ys.size()) +
                                 " bars from y = " + std::to_string(ys.front() * 1000.0) + " mm");
                    const FacedHand hand = FacedWidthsByHand(faced, ys, kPhi, plane, method.code);
                    const std::vector<CCrack> records =
                        Records(Settings(section, method), Both(plane));
                    ASSERT_FALSE(records.empty());
                    ++checked;
                    if (method.calc == kCode)
                    {
                        ASSERT_EQ(records.size(), 1U);
                        EXPECT_NEAR(records[0].Width(true), hand.section, 0.02 * hand.section);
                        continue;
                    }
                    ASSERT_EQ(records.size(), std::min<std::size_t>(2, ys.size()));
                    const double largest =
                        *std::max_element(hand.widths.begin(), hand.widths.end());
                    EXPECT_NEAR(records[0].Width(true), largest, 0.02 * largest);
                    for (const CCrack& record : records)
                    {
                        ASSERT_GE(record.Bar(), 0);
                        const std::size_t b = static_cast<std::size_t>(record.Bar());
                        ASSERT_LT(b, ys.size());
                        EXPECT_NEAR(record.Width(true), hand.widths[b], 0.02 * hand.widths[b])
                            << "bar at y = " << ys[b] * 1000.0 << " mm";
                        EXPECT_NEAR(record.Cover(), hand.covers[b], 1e-9)
                            << "bar at y = " << ys[b] * 1000.0 << " mm";
                    }
                }
            }
    }
    EXPECT_GT(checked, 0U);
}

namespace
{

/// The faced sections with the bars the turning sweeps take: a row along the face, its bars some
/// 100 mm apart, where one fits (the I-beam's four under and beside the top flange, the box's
/// eight), else the bar alone on the bottom side.
struct TurnedFaced
{
    FacedSection faced;
    Section section;
};

std::vector<TurnedFaced> TurnedFacedSections()
{
    std::vector<TurnedFaced> turned;
    for (const FacedSection& faced : FacedSections())
    {
        Section section = faced.section;
        // Of the rows, the one whose bars lie nearest 100 mm apart.
        std::vector<double> ys = {(faced.from + faced.to) / 2.0};
        for (const std::vector<double>& row : faced.rows)
            if (ys.size() == 1 || std::fabs(row[1] - row[0] - 0.1) < std::fabs(ys[1] - ys[0] - 0.1))
                ys = row;
        for (const double y : ys)
            section.bars.push_back(Bar(y, faced.face + faced.barHeight, 0.02));
        turned.push_back({faced, section});
    }
    return turned;
}

/// The directions (degrees) the sweeps turn the load through: every corner of the outline and of
/// the holes (where the tension grows straight out of a face, and out of two faces alike) at
/// which a bar of the section is in tension.
std::vector<double> TensionCorners(const Section& section, double share)
{
    std::vector<double> corners = CornerDirections(section.outline);
    for (const std::vector<Vec2<double>>& hole : section.holes)
        for (const double d : CornerDirections(hole))
            corners.push_back(std::remainder(d + 180.0, 360.0));
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end(),
                              [](double a, double b) { return std::fabs(a - b) < 1e-6; }),
                  corners.end());
    std::vector<double> taken;
    for (const double corner : corners)
    {
        const Deformation plane = TurnedPlane(section, corner, share);
        for (const CBar& bar : section.bars)
            if (plane.StrainAt(bar.Position()) > 0.0)
            {
                taken.push_back(corner);
                break;
            }
    }
    return taken;
}

} // namespace

// The load turned through 360° in steps of 1° about the flanged and hollow sections, with the
// neutral axis at 35 % and 65 % of the depth, under EN 1992-1-1 (two annexes) and IRC 2020 in
// both modes. Every bar's cover is to a face ahead of it, looking into the tension with the bar
// on its concrete's side: never less than its clear distance to the nearest such face's line
// (`LeastCoverAhead`), so never 0 for a bar inside the concrete under a flange or a hole. Per
// bar, (7.14) bounds the spacing and ε_sm − ε_cm is at most ε_s, so no width exceeds
// 1.3 (h − x) ε_s of its bar (|ε_s| for a bar held by the tensile part's edge a hair beyond the
// neutral axis).
TEST(CrackWidthSection, FlangedAndHollowSectionsTurnedRoundKeepTheirBarsOwnFaces)
{
    PX_SKIP_WITHOUT_THREADS();
    const Kavro::Tests::SanitizerShare share(7);
    SCOPED_TRACE(share.Trace());
    std::size_t turn = 0;
    std::size_t checked = 0;
    for (const TurnedFaced& turned : TurnedFacedSections())
        for (const double depthShare : {0.35, 0.65})
            for (const Method& method : kFacedMethods)
            {
                if (!share.Takes(turn++))
                    continue;
                for (int degrees = -180; degrees < 180; ++degrees)
                {
                    SCOPED_TRACE(turned.faced.name + ", " + method.name + ", neutral axis at " +
                                 std::to_string(depthShare) + ", " + std::to_string(degrees) + "°");
                    const Deformation plane = TurnedPlane(turned.section, degrees, depthShare);
                    const double angle = degrees * kPi / 180.0;
                    const Vec2<double> t{std::cos(angle), std::sin(angle)};
                    double most = -1e300;
                    double least = 1e300;
                    for (const Vec2<double>& p : turned.section.outline)
                    {
                        most = std::fmax(most, t.dot(p));
                        least = std::fmin(least, t.dot(p));
                    }
                    const double tension = depthShare * (most - least);
                    for (const CCrack& record :
                         Records(Settings(turned.section, method), Both(plane)))
                    {
                        ++checked;
                        const double width = record.Width(true);
                        EXPECT_TRUE(std::isfinite(width) && width >= 0.0) << width;
                        if (method.calc != kLocal)
                            continue;
                        ASSERT_GE(record.Bar(), 0);
                        const CBar& bar =
                            turned.section.bars.at(static_cast<std::size_t>(record.Bar()));
                        EXPECT_GE(record.Cover(), LeastCoverAhead(turned.section, bar, t) - 1e-9)
                            << "bar at (" << bar.Position().x * 1000.0 << ", "
                            << bar.Position().y * 1000.0 << ") mm";
                        EXPECT_LE(width, 1.3 * tension * std::fabs(plane.StrainAt(bar.Position())) *
                                             (1.0 + 1e-9))
                            << "bar at (" << bar.Position().x * 1000.0 << ", "
                            << bar.Position().y * 1000.0 << ") mm";
                    }
                    if (HasFatalFailure())
                        return;
                }
            }
    EXPECT_GT(checked, 0U);
}

namespace
{

/// Turns the load in steps of 0.01° through ±`window` hundredths of a degree about every corner
/// direction (`TensionCorners`) of the turned faced sections `which` takes, under every faced
/// method, with the neutral axis at 35 % and 65 % of the depth, checking each run with
/// `StepChecker` (steps of at most `floor` not looked at); under the sanitizers a turning one
/// in `stride` of the runs.
void TurnThroughEveryCorner(const std::function<bool(const TurnedFaced&)>& which, int window,
                            double floor, std::size_t stride)
{
    constexpr double kStepShare = 0.02;
    const Kavro::Tests::SanitizerShare share(stride);
    SCOPED_TRACE(share.Trace());
    std::size_t turn = 0;
    for (const TurnedFaced& turned : TurnedFacedSections())
    {
        if (!which(turned))
            continue;
        for (const double depthShare : {0.35, 0.65})
            for (const double corner : TensionCorners(turned.section, depthShare))
                for (const Method& method : kFacedMethods)
                {
                    if (!share.Takes(turn++))
                        continue;
                    SCOPED_TRACE(turned.faced.name + ", " + method.name + ", corner " +
                                 std::to_string(corner) + "°, neutral axis at " +
                                 std::to_string(depthShare));
                    StepChecker checker(method, kStepShare, floor);
                    for (int step = -window; step <= window; ++step)
                    {
                        const double degrees = corner + 0.01 * step;
                        checker.Next(turned.section,
                                     TurnedPlane(turned.section, degrees, depthShare),
                                     std::to_string(degrees) + "°");
                        if (::testing::Test::HasFatalFailure())
                            return;
                    }
                }
    }
}

bool IsFacetedCircle(const TurnedFaced& turned)
{
    return turned.faced.name.rfind("hollow circle", 0) == 0;
}

/// A bar the neutral axis nears has a width in proportion to its strain, which a turn moves by a
/// share without bound as it nears zero: steps of at most 0.0001 mm, the last digit a width is
/// given to, are not looked at.
constexpr double kShownWidth = 1e-7;

} // namespace

// The load turned in steps of 0.01° through every corner of the flanged sections and the box
// (outline and hole, where a bar is in tension), ±0.5° about each corner direction, with the
// neutral axis at 35 % and 65 % of the depth, under EN 1992-1-1 (two annexes) and IRC 2020 in
// both modes. No width moves by more than 2 % in a step but where the code's own words make it
// (`CodeSteps`): a bar that joins or leaves the tension steel as its strain changes sign, and
// the spacing switch of 7.3.4(3) between (7.11) and (7.14) ((7.14) bounding (7.11) per bar is no
// step: the two meet there). The faces above the bars (the top flange's underside, the hole's
// sides) look into the tension as the load turns: they never become a bar's face.
TEST(CrackWidthSection, FlangedSectionsTurnedThroughEveryCornerMoveTheWidthsLittle)
{
    PX_SKIP_WITHOUT_THREADS();
    TurnThroughEveryCorner([](const TurnedFaced& turned) { return !IsFacetedCircle(turned); }, 50,
                           kShownWidth, 7);
}

// The same through every corner of the hollow circles of 16, 32 and 64 sides (of the outline
// and the hole; 2.8° apart on 64 sides), ±0.2° about each.
TEST(CrackWidthSection, HollowCirclesTurnedThroughEveryCornerMoveTheWidthsLittle)
{
    PX_SKIP_WITHOUT_THREADS();
    TurnThroughEveryCorner(IsFacetedCircle, 20, kShownWidth, 14);
}

// The bars of the flanged and hollow sections lifted in steps of 0.05 mm from 40 to 80 mm above
// their face, the tension growing straight down and 20° aside with (h − x) / 3 = 60 mm, per bar
// under EN 1992-1-1 (two annexes) and IRC 2020: each bar's circle leaves its own effective area
// (h − x) / 3 deep as its centre passes from 50 to 70 mm. Its steel in its area is the part of its
// circle inside it, as the section's is, and (7.14) bounds (7.11) as that part goes, so a step
// moves a width little (a bar counted wholly or not at all as its centre crossed the area's edge
// once moved a width by a fifth); the code's own steps (`CodeSteps`) as before.
TEST(CrackWidthSection, BarsLeavingTheirEffectiveAreaMoveTheWidthsLittle)
{
    PX_SKIP_WITHOUT_THREADS();
    constexpr double kStepShare = 0.02;
    const Kavro::Tests::SanitizerShare share(14);
    SCOPED_TRACE(share.Trace());
    std::size_t turn = 0;
    for (const TurnedFaced& turned : TurnedFacedSections())
        for (const double degrees : {-90.0, -70.0})
            for (const Method& method : kFacedMethods)
            {
                if (method.calc != kLocal || !share.Takes(turn++))
                    continue;
                SCOPED_TRACE(turned.faced.name + ", " + method.name + ", tension towards " +
                             std::to_string(degrees) + "°");
                // (h − x) / 3 = 60 mm across the tension's direction.
                const double angle = degrees * kPi / 180.0;
                const Vec2<double> t{std::cos(angle), std::sin(angle)};
                double most = -1e300;
                double least = 1e300;
                for (const Vec2<double>& p : turned.section.outline)
                {
                    most = std::fmax(most, t.dot(p));
                    least = std::fmin(least, t.dot(p));
                }
                const double depthShare = 0.18 / (most - least);
                const Deformation plane = TurnedPlane(turned.section, degrees, depthShare);
                StepChecker checker(method, kStepShare, kShownWidth);
                for (int step = 0; step <= 800; ++step)
                {
                    const double height = 0.04 + 0.00005 * step;
                    Section section = turned.section;
                    for (CBar& bar : section.bars)
                        bar.SetPosition({bar.Position().x, turned.faced.face + height});
                    checker.Next(section, plane,
                                 std::to_string(height * 1000.0) + " mm above the face");
                    if (HasFatalFailure())
                        return;
                }
            }
}

} // namespace CrackWidthSection
