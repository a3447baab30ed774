#include "SolverTestSupport.h"

#include "solver/CAnalysis9_CSA_S6.h"
#include "solver/CAnalysis9_EC2.h"

#include "Sanitizers.h"

#include "VmData/CConcCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Design::CConcCode;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatCurveParam;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CSegment;
using Kavro::Data::Pellix::CCrack;
using Kavro::Data::Pellix::SolverComponent;
using Kavro::Data::Pellix9::CSA_S6_CrackParameters;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::EC2_CrackParameters;
using Kavro::Data::Pellix9::SlsDeformation;
using namespace Kavro::Tarnex::Pellix9;

namespace
{

using Kavro::SolverTests::Bar;
using Kavro::SolverTests::LinearC30Concrete;
using Kavro::SolverTests::Bending;
using Kavro::SolverTests::Both;
using Kavro::SolverTests::kEs;
using Kavro::SolverTests::kPi;
using Kavro::SolverTests::Rebar;

using Kavro::SolverTests::kEc;
using Kavro::SolverTests::kFck;
using Kavro::SolverTests::kFct;
constexpr int kCode = 1;
constexpr int kLocal = 0;

double BarArea(double diameter)
{
    return kPi * diameter * diameter / 4.0;
}

using Section = Kavro::SolverTests::CrackSection;

/// The 300 x 500 beam, centred, with its bottom bars (and top bars when asked).
Section Beam(const std::vector<CBar>& bars)
{
    return {{{-0.15, -0.25}, {0.15, -0.25}, {0.15, 0.25}, {-0.15, 0.25}}, bars};
}

std::vector<CBar> BottomBars(double z = -0.2, double diameter = 0.02)
{
    return {Bar(-0.1, z, diameter), Bar(0.0, z, diameter), Bar(0.1, z, diameter)};
}

SolverSettings Settings(const Section& section, int code, int crackCalc, LoadTerm term,
                        MatModel tension = MATMODEL_INTERPOLATED)
{
    return Kavro::SolverTests::CrackSettings(section, code, crackCalc, term, tension);
}

std::vector<CCrack> Records(const SolverSettings& settings, const SlsDeformation& planes)
{
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
    if (analyser == nullptr)
        return {};
    const auto results = analyser->CrackResults(planes);
    const auto found = results.find(0);
    return found == results.end() ? std::vector<CCrack>{} : found->second;
}

/// EN 1992-1-1 Table 3.1: Ecm = 22 (fcm / 10)^0.3 GPa, fcm = fck + 8 MPa.
double Ecm(double fck)
{
    return 22e9 * std::pow((fck / 1e6 + 8.0) / 10.0, 0.3);
}

/// k3 of the code: 3.4, and under the UK annex 3.4 (25 / c)^(2/3) beyond 25 mm.
double K3(int code, double cover)
{
    return (code == 43 && cover > 0.025) ? 3.4 * std::pow(0.025 / cover, 2.0 / 3.0) : 3.4;
}

/// EN 1992-1-1 (7.9).
double StrainDifference(double es, double kt, double alphaE, double rho)
{
    return std::fmax(0.6 * es, es - kt * kFct * (1.0 + alphaE * rho) / (rho * kEs));
}

} // namespace

TEST(CrackWidthEC2, CodeModeByHand)
{
    // Bending, neutral axis 150 mm below the top: the bars at z = -0.2 are strained 0.0012.
    const double k = 0.004;
    const double naZ = 0.1;
    for (const int code : {7, 43})
        for (const LoadTerm term : {LOADTERM_LONG, LOADTERM_SHORT})
        {
            SCOPED_TRACE("code " + std::to_string(code) + " term " + std::to_string(term));
            const auto records =
                Records(Settings(Beam(BottomBars()), code, kCode, term), Both(Bending(k, naZ)));
            ASSERT_EQ(records.size(), 1U);
            const CCrack& crack = records[0];
            const EC2_CrackParameters& p = crack.EC2Parameters();

            const double h = 0.5;
            const double x = 0.25 - naZ;
            const double d = 0.45;
            // EN 1992-1-1 7.3.2(3): hc,eff = min(2.5 (h - d), (h - x) / 3, h / 2).
            const double hc = std::fmin(std::fmin(2.5 * (h - d), (h - x) / 3.0), h / 2.0);
            const double as = 3 * BarArea(0.02);
            const double ac = 0.3 * hc - as; // all three bars lie inside
            const double rho = as / ac;
            EXPECT_NEAR(p.H(), h, 1e-12);
            EXPECT_NEAR(p.X(), x, 1e-12);
            EXPECT_NEAR(p.D(), d, 1e-12);
            EXPECT_NEAR(p.HcEffective(), hc, 1e-12);
            EXPECT_NEAR(p.AreaConcrete(), ac, 1e-12);
            EXPECT_NEAR(p.AreaAreaSteel(), as, 1e-15);
            EXPECT_NEAR(p.RhoP(), rho, 1e-12);

            const double es = k * (naZ + 0.2);
            EXPECT_NEAR(p.EpsilonS(), es, 1e-15);
            const double kt = term == LOADTERM_SHORT ? 0.6 : 0.4;
            EXPECT_DOUBLE_EQ(p.Kt(), kt);
            const double difference = StrainDifference(es, kt, kEs / Ecm(kFck), rho);
            EXPECT_NEAR(p.EpsilonDifference(), difference, 1e-12);

            // EN 1992-1-1 (7.11): bars 100 mm apart, within 5 (c + φ/2) = 250 mm.
            const double c = 0.04;
            const double k3 = K3(code, c);
            EXPECT_NEAR(p.K1(), 0.8, 1e-15);
            EXPECT_NEAR(p.K2(), 0.5, 1e-15); // bending (7.13)
            EXPECT_NEAR(p.K3(), k3, 1e-12);
            EXPECT_NEAR(p.K4(), 0.425, 1e-15);
            EXPECT_NEAR(p.PhiEq(), 0.02, 1e-15);
            const double sr = k3 * c + 0.8 * 0.5 * 0.425 * 0.02 / rho;
            EXPECT_NEAR(p.SrMax(), sr, 1e-9);
            EXPECT_NEAR(crack.Cover(), c, 1e-12);
            EXPECT_NEAR(crack.Width(false), sr * difference, 1e-12);
            EXPECT_EQ(crack.Comp(), 0);
            EXPECT_EQ(crack.Bar(), 0);
            EXPECT_DOUBLE_EQ(crack.Factor(), 1.0);
        }
}

TEST(CrackWidthEC2, WideSpacingUsesTheDepthOfTheTensionZone)
{
    // Two bars 260 mm apart: beyond 5 (c + φ/2) = 250 mm, so (7.14) 1.3 (h - x).
    const auto records = Records(
        Settings(Beam({Bar(-0.13, -0.2, 0.02), Bar(0.13, -0.2, 0.02)}), 43, kCode, LOADTERM_LONG),
        Both(Bending(0.004, 0.1)));
    ASSERT_EQ(records.size(), 1U);
    EXPECT_NEAR(records[0].EC2Parameters().SrMax(), 1.3 * (0.5 - 0.15), 1e-12);
}

TEST(CrackWidthEC2, PlainBarsHaveTheirOwnBond)
{
    std::vector<CBar> bars = BottomBars();
    for (CBar& bar : bars)
        bar.SetHighBondSurface(false);
    const auto records =
        Records(Settings(Beam(bars), 7, kCode, LOADTERM_LONG), Both(Bending(0.004, 0.1)));
    ASSERT_EQ(records.size(), 1U);
    EXPECT_DOUBLE_EQ(records[0].EC2Parameters().K1(), 1.6);
}

TEST(CrackWidthEC2, MemberFullyInTensionHasTwoFaces)
{
    // Tension everywhere: 0.0014 at the bottom, 0.0002 at the top.
    std::vector<CBar> bars = BottomBars();
    bars.push_back(Bar(-0.1, 0.2, 0.012));
    bars.push_back(Bar(0.1, 0.2, 0.012));
    const Deformation plane(0.0008, -0.0024, 0.0);
    const auto records = Records(Settings(Beam(bars), 7, kCode, LOADTERM_LONG), Both(plane));
    ASSERT_EQ(records.size(), 1U);
    const EC2_CrackParameters& p = records[0].EC2Parameters();

    const double h = 0.5;
    const double na = 0.0008 / 0.0024; // where the strain would be zero
    const double x = 0.25 - na;
    // Each face: d from the compression-side fibre to its bars, measured from that face for
    // the second; hc,eff = min(2.5 (h - d), h / 2, (h - x) / 3).
    const double d1 = 0.45;
    const double d2 = 0.5 - 0.05;
    const double hc1 = std::fmin(std::fmin(2.5 * (h - d1), h / 2), (h - x) / 3);
    const double hc2 = std::fmin(std::fmin(2.5 * (h - d2), h / 2), (h - x) / 3);
    EXPECT_NEAR(p.H(), h, 1e-12);
    EXPECT_NEAR(p.X(), x, 1e-12);
    EXPECT_NEAR(p.D(), d1, 1e-12);
    EXPECT_NEAR(p.D2(), d2, 1e-12);
    EXPECT_NEAR(p.HcEffective(), hc1, 1e-12);
    EXPECT_NEAR(p.HcEffective2(), hc2, 1e-12);
    const double as = 3 * BarArea(0.02) + 2 * BarArea(0.012);
    EXPECT_NEAR(p.AreaAreaSteel(), as, 1e-15);
    EXPECT_NEAR(p.AreaConcrete(), 0.3 * hc1 + 0.3 * hc2 - as, 1e-12);
    // k2 from the extreme strains, (ε1 + ε2) / (2 ε1), EN 1992-1-1 (7.13).
    EXPECT_NEAR(p.K2(), (0.0014 + 0.0002) / (2 * 0.0014), 1e-12);
}

TEST(CrackWidthEC2, LocalModeRectangleAroundTheExtremeBar)
{
    const double k = 0.004;
    const double naZ = 0.1;
    const auto records =
        Records(Settings(Beam(BottomBars()), 43, kLocal, LOADTERM_SHORT), Both(Bending(k, naZ)));
    // The three bars are equally stressed: the first two are the extreme ones.
    ASSERT_EQ(records.size(), 2U);
    const CCrack& crack = records[0];
    EXPECT_EQ(crack.Bar(), 0);
    const EC2_CrackParameters& p = crack.EC2Parameters();

    // Bar 0 at (-0.1, -0.2): the bottom face is 50 mm away (as is the side, which lies across
    // the bending direction), the neighbour 100 mm along it and the corner 50 mm behind.
    const double cd = 0.05;
    const double ahead = 0.05;  // half way to the next bar
    const double behind = 0.05; // to the side face
    const double h = 0.5;
    const double x = 0.25 - naZ;
    const double hc = std::fmin(h / 2, std::fmin(cd + 1.5 * cd, (h - x) / 3));
    const double as = BarArea(0.02);
    const double ac = (ahead + behind) * hc - as;
    EXPECT_NEAR(p.HcEffective(), hc, 1e-12);
    EXPECT_NEAR(p.AreaConcrete(), ac, 1e-12);
    EXPECT_NEAR(p.AreaAreaSteel(), as, 1e-15);
    EXPECT_NEAR(p.D(), 0.45, 1e-12);
    const CPolygon& area = p.EffectivePolygon();
    ASSERT_EQ(area.NumPoint(), 4);
    const std::vector<Vec2<double>> corners = {
        {-0.15, -0.25}, {-0.05, -0.25}, {-0.05, -0.2 + (hc - cd)}, {-0.15, -0.2 + (hc - cd)}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(area.Point(i).x, corners[static_cast<std::size_t>(i)].x, 1e-12);
        EXPECT_NEAR(area.Point(i).y, corners[static_cast<std::size_t>(i)].y, 1e-12);
    }

    // Local mode keeps kt 0.4 even under a short-term load, and αe = Es / E of the grade.
    const double rho = as / ac;
    const double es = k * (naZ + 0.2);
    const double difference = StrainDifference(es, 0.4, kEs / kEc, rho);
    EXPECT_DOUBLE_EQ(p.Kt(), 0.4);
    EXPECT_NEAR(p.EpsilonDifference(), difference, 1e-12);
    const double c = 0.04; // clear cover of the bar
    const double sr = K3(43, c) * c + 0.8 * 0.5 * 0.425 * 0.02 / rho;
    EXPECT_NEAR(p.SrMax(), sr, 1e-9);
    EXPECT_NEAR(crack.Width(false), sr * difference, 1e-12);
}

TEST(CrackWidthEC2, IrcCapsTheCoverInCodeModeOnly)
{
    // Bars 80 mm above the bottom, 100 mm or more from the sides: 70 mm clear cover.
    const Section deep =
        Beam({Bar(-0.05, -0.17, 0.02), Bar(0.0, -0.17, 0.02), Bar(0.05, -0.17, 0.02)});
    const SlsDeformation planes = Both(Bending(0.004, 0.1));
    const auto irc = Records(Settings(deep, 29, kCode, LOADTERM_LONG), planes);
    const auto ec2 = Records(Settings(deep, 28, kCode, LOADTERM_LONG), planes);
    ASSERT_EQ(irc.size(), 1U);
    ASSERT_EQ(ec2.size(), 1U);
    EXPECT_NEAR(irc[0].Cover(), 0.05, 1e-12);
    EXPECT_NEAR(ec2[0].Cover(), 0.07, 1e-12);

    const auto ircLocal = Records(Settings(deep, 29, kLocal, LOADTERM_LONG), planes);
    const auto ec2Local = Records(Settings(deep, 28, kLocal, LOADTERM_LONG), planes);
    ASSERT_EQ(ircLocal.size(), 2U);
    ASSERT_EQ(ec2Local.size(), 2U);
    EXPECT_NEAR(ircLocal[0].Cover(), 0.07, 1e-12);
    EXPECT_DOUBLE_EQ(ircLocal[0].Width(true), ec2Local[0].Width(true));

    // With Cnom 0.03 and a cover of 0.04 the width is scaled by 0.75.
    SolverSettings settings = Settings(Beam(BottomBars()), 29, kCode, LOADTERM_LONG);
    settings.cnom = 0.03;
    const auto scaled = Records(settings, planes);
    ASSERT_EQ(scaled.size(), 1U);
    EXPECT_NEAR(scaled[0].Factor(), 0.75, 1e-12);
}

TEST(CrackWidthEC2, SkewBendingOfAnLSection)
{
    // An L of two 100 mm legs, 400 mm long, the corner at the origin; one 10 mm bar near the
    // corner, two more at the leg ends. Tension falls with y + z and is zero on y + z = 0.2.
    const Section l{{{0.0, 0.0}, {0.4, 0.0}, {0.4, 0.1}, {0.1, 0.1}, {0.1, 0.4}, {0.0, 0.4}},
                    {Bar(0.03, 0.03, 0.01), Bar(0.3, 0.05, 0.01), Bar(0.05, 0.3, 0.01)}};
    const double a = 0.005;
    const Deformation plane(0.2 * a, -a, a); // strain = 0.2a - a y - a z
    const auto records = Records(Settings(l, 7, kCode, LOADTERM_LONG), Both(plane));
    ASSERT_EQ(records.size(), 1U);
    const EC2_CrackParameters& p = records[0].EC2Parameters();

    // Across the neutral axis distances are (y + z) / √2; the most compressed corners lie on
    // y + z = 0.5, the most tensile one at the origin.
    const double s2 = std::sqrt(2.0);
    const double h = 0.5 / s2;
    const double x = (0.5 - 0.2) / s2;
    const double d = (0.5 - 0.06) / s2;
    EXPECT_NEAR(p.H(), h, 1e-12);
    EXPECT_NEAR(p.X(), x, 1e-12);
    EXPECT_NEAR(p.D(), d, 1e-12);
    const double hc = std::fmin(std::fmin(2.5 * (h - d), (h - x) / 3), h / 2);
    EXPECT_NEAR(p.HcEffective(), hc, 1e-12);
    // The effective area is the corner triangle y + z <= √2 hc, wholly in tension, holding the
    // corner bar only. Its concrete is the triangle less the bar, whose centre lies
    // delta = hc - 0.06 / √2 inside the hypotenuse: a segment of height r - delta lies beyond
    // it and takes no concrete's place (EN 1992-1-1 7.3.2(3): Ac,eff is concrete).
    const double leg = s2 * hc;
    ASSERT_LT(leg, 0.2);
    const double r = 0.005;
    const double delta = hc - 0.06 / s2;
    ASSERT_GT(delta, 0.0);
    ASSERT_LT(delta, r);
    const double beyond = r * r * std::acos(delta / r) - delta * std::sqrt(r * r - delta * delta);
    // The steel is the part of the bar within the area, As = the bar less that segment: a bar
    // enters the effective area as it crosses the area's edge.
    EXPECT_NEAR(p.AreaAreaSteel(), BarArea(0.01) - beyond, 1e-15);
    EXPECT_NEAR(p.AreaConcrete(), leg * leg / 2 - (BarArea(0.01) - beyond), 1e-12);
}

TEST(CrackWidthEC2, BarStrainOutsideItsLawInvalidatesTheDeformation)
{
    SolverSettings settings = Settings(Beam(BottomBars()), 43, kCode, LOADTERM_LONG);
    settings.reinforcementMaterials.at(0) = Rebar(0.0015);
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
    // Bars at 0.0012 lie on the law; at 0.0018 one leaves it.
    EXPECT_TRUE(analyser->IsDeformationValidForCrackAnalysis(Both(Bending(0.004, 0.1))));
    EXPECT_FALSE(analyser->IsDeformationValidForCrackAnalysis(Both(Bending(0.006, 0.1))));
    // Pure compression gives no record.
    EXPECT_TRUE(analyser->CrackResults(Both(Deformation(-0.0005, 0.0, 0.0))).empty());
}

// ---- Bars across a side face ----------------------------------------------------------------

namespace
{

/// The 300 x 500 beam with three 16 mm bars 50 mm above its bottom (42 mm clear cover), the
/// outer two `reach` (m) either side of the middle one.
Section BarsReachingTheSides(double reach)
{
    return Beam({Bar(-reach, -0.2, 0.016), Bar(0.0, -0.2, 0.016), Bar(reach, -0.2, 0.016)});
}

/// The record of bar `bar` among `records`, or null.
const CCrack* RecordOf(const std::vector<CCrack>& records, int bar)
{
    for (const CCrack& record : records)
        if (record.Bar() == bar)
            return &record;
    return nullptr;
}

} // namespace

// The outer bars centred on the side faces, under bending with 0.0012 at the bars (240 MPa):
// each is bonded and lies within the effective area, 150 mm from the middle bar, under
// 5 (c + φ/2) = 250 mm, so (7.11) holds, per bar and for the section (EN 1992-1-1 7.3.4(3)).
TEST(CrackWidthEC2, BarCentredOnASideFaceByHand)
{
    const double k = 0.004;
    const double naZ = 0.1;
    const double h = 0.5;
    const double x = 0.25 - naZ;
    const double es = k * (naZ + 0.2);
    const double bar = BarArea(0.016);
    const double c = 0.042;
    const double sr0 = K3(43, c) * c;
    const SlsDeformation planes = Both(Bending(k, naZ));

    // Per bar: bar 0 has no cover to the side face its circle crosses; its area lies about the
    // bottom face, cd = 50 mm below its centre. Depth min(cd + 1.5 cd, (h - x) / 3, h / 2) =
    // (h - x) / 3 = 116.7 mm; along the face half way to the middle bar (75 mm) one way and
    // up to the side face the other, where the concrete ends with the bar's centre: 75 mm
    // wide, less the half of the bar inside, which is the steel of the area (its other half lies
    // outside the concrete, as in the section's area below). k2 = 0.5 in bending, kt 0.4,
    // αe = Es / E.
    {
        const auto records =
            Records(Settings(BarsReachingTheSides(0.15), 43, kLocal, LOADTERM_LONG), planes);
        const CCrack* crack = RecordOf(records, 0);
        ASSERT_NE(crack, nullptr);
        const EC2_CrackParameters& p = crack->EC2Parameters();
        const double hc = (h - x) / 3.0;
        ASSERT_LT(hc, 0.125);
        const double ac = 0.075 * hc - bar / 2.0;
        const double rho = (bar / 2.0) / ac;
        EXPECT_NEAR(p.HcEffective(), hc, 1e-12);
        EXPECT_NEAR(p.AreaConcrete(), ac, 1e-12);
        EXPECT_NEAR(p.AreaAreaSteel(), bar / 2.0, 1e-15);
        EXPECT_NEAR(crack->Cover(), c, 1e-12);
        // The area reported is the concrete's: it ends at the side face.
        EXPECT_NEAR(p.EffectivePolygon().Area(), 0.075 * hc, 1e-12);
        for (const Vec2<double>& corner : p.EffectivePolygon().Points())
            EXPECT_GE(corner.x, -0.15 - 1e-12);
        const double sr = sr0 + 0.8 * 0.5 * 0.425 * 0.016 / rho;
        EXPECT_NEAR(p.SrMax(), sr, 1e-9);
        const double difference = StrainDifference(es, 0.4, kEs / kEc, rho);
        EXPECT_NEAR(crack->Width(false), sr * difference, 1e-12);
    }
    // The section: the band min(2.5 (h - d), (h - x) / 3, h / 2) = 116.7 mm deep over the full
    // width holds the middle bar and the halves of the outer bars inside the outline: the steel
    // within it (7.10) is the middle bar and those two halves, 2 bars, and they take the place
    // of as much concrete.
    {
        const auto records =
            Records(Settings(BarsReachingTheSides(0.15), 43, kCode, LOADTERM_LONG), planes);
        ASSERT_EQ(records.size(), 1U);
        const EC2_CrackParameters& p = records[0].EC2Parameters();
        const double hc = (h - x) / 3.0;
        const double ac = 0.3 * hc - 2.0 * bar;
        const double rho = 2.0 * bar / ac;
        EXPECT_NEAR(p.AreaConcrete(), ac, 1e-12);
        EXPECT_NEAR(p.AreaAreaSteel(), 2.0 * bar, 1e-15);
        EXPECT_NEAR(records[0].Cover(), c, 1e-12);
        const double sr = sr0 + 0.8 * 0.5 * 0.425 * 0.016 / rho;
        EXPECT_NEAR(p.SrMax(), sr, 1e-9);
        const double difference = StrainDifference(es, 0.4, kEs / Ecm(kFck), rho);
        EXPECT_NEAR(records[0].Width(false), sr * difference, 1e-12);
    }
}

// The outer bars moved across the side faces in steps of 0.01 mm, from where their circles
// first touch the faces (8 mm inside) to a millimetre beyond them, both bounds included, where a
// bar still belongs to the tension zone by the part of it inside. A step moves the edge of a
// bar's effective area half way to its neighbour by 0.005 mm and the cut of its circle by the
// face by 0.01 mm: the concrete changes by at most (hc / 2 + φ) 0.01 mm ≈ 0.75 mm² of some
// 8 600 mm², 9e-5 of it. The steel, of the section and of a bar's own area alike, is what lies
// inside the concrete: a step moves at most a chord φ long by 0.01 mm out of it, 0.16 mm² of
// 603 mm² for the section, 2.7e-4 of it, and of 201 mm² for one bar, 8e-4 of it. s_r,max (7.11)
// follows ρ by at most that share, and ε_sm − ε_cm (7.9) by a quarter of it (kt fct / (ρ Es)
// is some 2.3e-4 beside ε_sm − ε_cm near 9.5e-4). The strain at a bar moves by less on a skew
// plane. So a step moves a width by under 1.1e-3 of itself; 2e-3 bounds it, where the jumps
// once seen (0.143 to 0.326 mm, or a width up by 53 % as an end bar's centre passed a
// millimetre beyond the face) are a hundred times more.
TEST(CrackWidthEC2, BarsMovedAcrossASideFaceChangeTheWidthSmoothly)
{
    const Deformation planes[] = {Bending(0.004, 0.1),
                                  // Bending about both axes with some tension.
                                  Deformation(0.0006, -0.003, 0.0008),
                                  // Tension with the bars just above a compressed bottom strip, as
                                  // a cracked section under a tension close to the bars' line.
                                  Deformation(0.01, 0.043, 0.0016)};
    constexpr double kStepShare = 2e-3;
    // Under the address sanitizer a turning quarter of the modes and planes.
#if defined(PX_ADDRESS_SANITIZER)
    constexpr std::size_t kStride = 4;
#else
    constexpr std::size_t kStride = 1;
#endif
    std::size_t turn = 0;
    for (const int calc : {kLocal, kCode})
        for (std::size_t p = 0; p < std::size(planes); ++p)
        {
            if (turn++ % kStride != 0)
                continue;
            SCOPED_TRACE(std::string(calc == kLocal ? "LOCAL" : "CODE") + ", plane " +
                         std::to_string(p + 1));
            std::vector<double> previous;
            for (int step = 0; step <= 900; ++step)
            {
                const double reach = (142.0 + 0.01 * step) / 1000.0;
                const auto records =
                    Records(Settings(BarsReachingTheSides(reach), 43, calc, LOADTERM_LONG),
                            Both(planes[p]));
                std::vector<double> widths;
                for (const CCrack& record : records)
                {
                    EXPECT_GT(record.EC2Parameters().AreaConcrete(), 0.0);
                    widths.push_back(record.Width(true));
                }
                if (!previous.empty())
                {
                    ASSERT_EQ(widths.size(), previous.size()) << "at " << reach;
                    for (std::size_t r = 0; r < widths.size(); ++r)
                        EXPECT_NEAR(widths[r], previous[r], kStepShare * previous[r])
                            << "record " << r << ", bars at ±" << reach * 1000.0 << " mm";
                }
                previous = widths;
            }
        }
}

// ---- Sections with holes, drawn every way --------------------------------------------------

namespace
{

/// A point given in millimetres, in metres.
Vec2<double> Mm(double y, double z)
{
    return {y / 1000.0, z / 1000.0};
}

/// `count` bars of `diameter` (mm) evenly from `from` to `to` (mm).
void AddBarLine(std::vector<CBar>& bars, Vec2<double> from, Vec2<double> to, int count,
                double diameter)
{
    for (int i = 0; i < count; ++i)
    {
        const double t = count == 1 ? 0.0 : double(i) / (count - 1);
        const Vec2<double> at = from + (to - from) * t;
        bars.push_back(Bar(at.x / 1000.0, at.y / 1000.0, diameter / 1000.0));
    }
}

std::vector<Vec2<double>> BoxPoints(double y0, double z0, double y1, double z1)
{
    return {Mm(y0, z0), Mm(y1, z0), Mm(y1, z1), Mm(y0, z1)};
}

struct DrawnSection
{
    const char* name;
    Section section;
};

/// Hollow sections with bars near their outer faces and near their holes, an L with a bar half
/// way between the faces of its leg, and a beam with bars on its corner and side face; none is
/// symmetric in the bars' stresses under the planes below, so that no tie of stresses decides
/// a record.
std::vector<DrawnSection> DrawnSections()
{
    std::vector<DrawnSection> sections;
    {
        // The box 600 x 800 with walls 150.
        Section box{BoxPoints(-300, -400, 300, 400), {}, {BoxPoints(-150, -250, 150, 250)}};
        AddBarLine(box.bars, {-250, -350}, {250, -350}, 5, 20);
        AddBarLine(box.bars, {-250, 350}, {250, 350}, 5, 16);
        AddBarLine(box.bars, {-250, -200}, {-250, 200}, 3, 16);
        AddBarLine(box.bars, {250, -200}, {250, 200}, 3, 16);
        AddBarLine(box.bars, {-100, -280}, {100, -280}, 3, 12);
        sections.push_back({"box 600 x 800, walls 150", box});
    }
    {
        Section offCentre{BoxPoints(-250, -350, 250, 350), {}, {BoxPoints(-50, -150, 150, 200)}};
        AddBarLine(offCentre.bars, {-200, -300}, {200, -300}, 4, 20);
        AddBarLine(offCentre.bars, {-200, 300}, {200, 300}, 3, 12);
        AddBarLine(offCentre.bars, {200, -180}, {200, -180}, 1, 16);
        AddBarLine(offCentre.bars, {-100, -200}, {-100, -200}, 1, 16);
        sections.push_back({"box with an off-centre hole", offCentre});
    }
    {
        Section twin{BoxPoints(-450, -300, 450, 300),
                     {},
                     {BoxPoints(-350, -200, -50, 200), BoxPoints(50, -200, 350, 200)}};
        AddBarLine(twin.bars, {-400, -250}, {400, -250}, 9, 16);
        AddBarLine(twin.bars, {-400, 250}, {400, 250}, 5, 12);
        AddBarLine(twin.bars, {0, -150}, {0, 150}, 3, 12);
        sections.push_back({"twin-cell box", twin});
    }
    {
        std::vector<Vec2<double>> octagon;
        for (int i = 0; i < 8; ++i)
        {
            const double angle = kPi / 8.0 + i * kPi / 4.0;
            octagon.push_back(Mm(180.0 * std::cos(angle), 180.0 * std::sin(angle)));
        }
        Section pier{BoxPoints(-300, -300, 300, 300), {}, {octagon}};
        AddBarLine(pier.bars, {-240, -240}, {240, -240}, 2, 25);
        AddBarLine(pier.bars, {-240, 240}, {240, 240}, 2, 25);
        AddBarLine(pier.bars, {0, -250}, {0, -250}, 1, 20);
        AddBarLine(pier.bars, {0, 250}, {0, 250}, 1, 20);
        AddBarLine(pier.bars, {-250, 0}, {-250, 0}, 1, 20);
        AddBarLine(pier.bars, {250, 30}, {250, 30}, 1, 20);
        sections.push_back({"square with an octagonal hole", pier});
    }
    {
        // The bar in the leg lies as near its left face as its right one; only the concrete
        // beyond them (the foot of the L below the right one) tells them apart.
        Section l{{Mm(-200, -200), Mm(200, -200), Mm(200, -100), Mm(-100, -100), Mm(-100, 200),
                   Mm(-200, 200)},
                  {}};
        AddBarLine(l.bars, {-150, -50}, {-150, -50}, 1, 12);
        AddBarLine(l.bars, {-150, 150}, {-150, 150}, 1, 12);
        AddBarLine(l.bars, {100, -150}, {100, -150}, 1, 12);
        sections.push_back({"L with a bar centred in its leg", l});
    }
    {
        // Bars centred on a corner and on a side face: the first has no face it is covered
        // from within reach, the second takes the bottom face.
        Section beam{BoxPoints(-150, -250, 150, 250), {}};
        AddBarLine(beam.bars, {-150, -250}, {-150, -250}, 1, 16);
        AddBarLine(beam.bars, {-150, -200}, {-150, -200}, 1, 16);
        AddBarLine(beam.bars, {0, -200}, {100, -200}, 2, 16);
        AddBarLine(beam.bars, {-100, 200}, {100, 200}, 2, 12);
        sections.push_back({"beam with bars centred on a corner and a side face", beam});
    }
    return sections;
}

/// How a section's rings are drawn: which ring (0 the outline, then the holes) starts at which
/// of its vertices and runs which way, whether the whole is drawn as its mirror image, and
/// where it is drawn (shifted by `shift`, m, after the mirror).
struct RingDrawing
{
    std::string name;
    int ring = 0;
    int start = 0;
    bool reversed = false;
    bool mirrored = false;
    Vec2<double> shift{0.0, 0.0};
};

std::vector<RingDrawing> RingDrawings(const Section& section)
{
    std::vector<RingDrawing> drawings;
    for (std::size_t ring = 0; ring <= section.holes.size(); ++ring)
    {
        const std::size_t points =
            ring == 0 ? section.outline.size() : section.holes[ring - 1].size();
        for (std::size_t start = 0; start < points; ++start)
            for (const bool reversed : {false, true})
                drawings.push_back({(ring == 0 ? std::string("outline") :
                                                 "hole " + std::to_string(ring)) +
                                        " from vertex " + std::to_string(start + 1) +
                                        (reversed ? ", reversed" : ""),
                                    static_cast<int>(ring), static_cast<int>(start), reversed,
                                    false});
    }
    drawings.push_back({"mirror image", 0, 0, false, true});
    drawings.push_back({"mirror image, outline from vertex 2", 0, 1, false, true});
    // Elsewhere, so that every coordinate rounds otherwise.
    drawings.push_back({"shifted", 0, 0, false, false, {0.0137, -0.0291}});
    drawings.push_back({"shifted far", 0, 0, false, false, {-0.25, 0.4}});
    drawings.push_back({"mirror image, shifted", 0, 0, false, true, {0.0311, 0.0173}});
    return drawings;
}

Vec2<double> MirrorPoint(const Vec2<double>& p)
{
    return {-p.x, p.y};
}

Section Drawn(const Section& section, const RingDrawing& drawing)
{
    Section drawn = section;
    std::vector<Vec2<double>>& ring =
        drawing.ring == 0 ? drawn.outline : drawn.holes[static_cast<std::size_t>(drawing.ring - 1)];
    std::rotate(ring.begin(), ring.begin() + drawing.start, ring.end());
    if (drawing.reversed)
        std::reverse(ring.begin(), ring.end());
    if (drawing.mirrored)
    {
        for (Vec2<double>& p : drawn.outline)
            p = MirrorPoint(p);
        for (std::vector<Vec2<double>>& hole : drawn.holes)
            for (Vec2<double>& p : hole)
                p = MirrorPoint(p);
        for (CBar& bar : drawn.bars)
            bar.SetPosition(MirrorPoint(bar.Position()));
    }
    for (Vec2<double>& p : drawn.outline)
        p = p + drawing.shift;
    for (std::vector<Vec2<double>>& hole : drawn.holes)
        for (Vec2<double>& p : hole)
            p = p + drawing.shift;
    for (CBar& bar : drawn.bars)
        bar.SetPosition(bar.Position() + drawing.shift);
    return drawn;
}

/// The plane of the drawing: strain ex - kzz y + kyy z at (-y, z) is that at (y, z) when kzz
/// turns; at a point shifted by s it is that at the point itself when ex grows by
/// kzz s.y - kyy s.z.
Deformation DrawnPlane(const Deformation& plane, const RingDrawing& drawing)
{
    const double kzz = drawing.mirrored ? -plane.kzz : plane.kzz;
    return Deformation(plane.ex + kzz * drawing.shift.x - plane.kyy * drawing.shift.y, plane.kyy,
                       kzz);
}

} // namespace

// A section's crack widths do not depend on how its rings are drawn: where each ring starts,
// which way it runs, a mirror image, or where the section lies, its plane drawn alike. The
// solver joins each hole to the outline by a cut from the outline's first vertex; that cut is
// no face of the concrete, and a bar near it has no cover to it. A bar as near one face as
// another takes its area about the one the tension grows towards, whatever the rounding of
// its distances.
TEST(CrackWidthEC2, WidthsDoNotDependOnHowTheRingsAreDrawn)
{
    // Tension-positive (ex, kyy, kzz): bending about both axes with a little tension, with
    // more tension, and with the top corner in tension.
    const Deformation planes[] = {Deformation(0.0001, -0.002, 0.0006),
                                  Deformation(0.0006, -0.0015, -0.0008),
                                  Deformation(-0.0002, 0.0025, 0.001)};
    // IRC:112-2020, IRC:112-2011 and the UK annex of EN 1992-1-1.
    const int codes[] = {29, 28, 43};
    // Nothing is searched: the widths are the same sums in another order.
    constexpr double kRounding = 1e-9;
    // Equal values are near, also the unbounded ρp,eff of a bar with no concrete about it.
    const auto near = [](double a, double b)
    {
        return a == b ||
               std::fabs(a - b) <= kRounding * std::fmax(std::fabs(a), std::fabs(b)) + 1e-15;
    };
    for (const DrawnSection& drawnSection : DrawnSections())
        for (const int code : codes)
            for (const int calc : {kLocal, kCode})
                for (std::size_t p = 0; p < std::size(planes); ++p)
                {
                    SCOPED_TRACE(std::string(drawnSection.name) + ", code " + std::to_string(code) +
                                 (calc == kLocal ? " LOCAL" : " CODE") + ", plane " +
                                 std::to_string(p + 1));
                    const auto base = Records(
                        Settings(drawnSection.section, code, calc, LOADTERM_LONG), Both(planes[p]));
                    ASSERT_FALSE(base.empty());
                    for (const RingDrawing& drawing : RingDrawings(drawnSection.section))
                    {
                        SCOPED_TRACE(drawing.name);
                        const Deformation plane = DrawnPlane(planes[p], drawing);
                        const auto drawn = Records(Settings(Drawn(drawnSection.section, drawing),
                                                            code, calc, LOADTERM_LONG),
                                                   Both(plane));
                        ASSERT_EQ(drawn.size(), base.size());
                        for (std::size_t r = 0; r < base.size(); ++r)
                        {
                            SCOPED_TRACE("record " + std::to_string(r));
                            const CCrack& a = base[r];
                            const CCrack& b = drawn[r];
                            const EC2_CrackParameters& pa = a.EC2Parameters();
                            const EC2_CrackParameters& pb = b.EC2Parameters();
                            EXPECT_EQ(b.Bar(), a.Bar());
                            EXPECT_PRED2(near, b.Width(true), a.Width(true));
                            EXPECT_PRED2(near, b.Cover(), a.Cover());
                            EXPECT_PRED2(near, pb.SrMax(), pa.SrMax());
                            EXPECT_PRED2(near, pb.RhoP(), pa.RhoP());
                            EXPECT_PRED2(near, pb.AreaConcrete(), pa.AreaConcrete());
                            EXPECT_PRED2(near, pb.HcEffective(), pa.HcEffective());
                        }
                    }
                }
}

TEST(CrackWidthEC2, FamiliesOfTheFactory)
{
    for (const int code : {7, 19, 20, 28, 29, 32, 43, 60})
    {
        SCOPED_TRACE(code);
        const std::unique_ptr<CAnalysis9> analyser(
            CAnalysis9::CreateAnalysis(Settings(Beam(BottomBars()), code, kCode, LOADTERM_LONG)));
        ASSERT_NE(analyser, nullptr);
        const bool irc = dynamic_cast<AnalysisIRC2020*>(analyser.get()) != nullptr;
        const bool ec2 = dynamic_cast<CAnalysis9_EC2*>(analyser.get()) != nullptr;
        const bool s6 = dynamic_cast<CAnalysis9_CSA_S6*>(analyser.get()) != nullptr;
        EXPECT_EQ(irc, code == 29);
        EXPECT_EQ(ec2, code == 7 || code == 28 || code == 29 || code == 43 || code == 60);
        EXPECT_EQ(s6, code == 32);
    }
}

// ---- CSA S6 -----------------------------------------------------------------------------

namespace
{

struct S6Case
{
    Section section = Beam(BottomBars());
    LoadAction action = LOADACTION_LOAD;
    Deformation cracked = Bending(0.004, 0.1);
    Deformation uncracked = Bending(0.0004, 0.1); // 0.00014 at the bottom
};

CCrack S6Record(const S6Case& c)
{
    SolverSettings settings = Settings(c.section, 32, kCode, LOADTERM_SHORT);
    settings.loadAction = c.action;
    SlsDeformation planes;
    planes[0] = c.cracked;
    planes[1] = c.uncracked;
    planes[2] = c.cracked;
    planes[3] = c.uncracked;
    const auto records = Records(settings, planes);
    EXPECT_EQ(records.size(), 1U);
    return records.empty() ? CCrack() : records[0];
}

} // namespace

TEST(CrackWidthCSAS6, ByHand)
{
    const S6Case c;
    const CCrack crack = S6Record(c);
    const CSA_S6_CrackParameters& p = crack.CSA_S6_Parameters();

    // Effective area: 2.5 × (50 mm to the bar centroid), at most a third of the 350 mm to the
    // neutral axis.
    const double ht = 0.05;
    const double hb = 0.35;
    const double depth = std::fmin(hb / 3, 2.5 * ht);
    const double as = 3 * BarArea(0.02);
    const double ac = 0.3 * depth - as;
    const double rho = as / ac;
    EXPECT_NEAR(p.Ht(), ht, 1e-12);
    EXPECT_NEAR(p.Hb(), hb, 1e-12);
    EXPECT_NEAR(p.AreaAreaSteel(), as, 1e-15);
    EXPECT_NEAR(p.AreaConcrete(), ac, 1e-12);
    EXPECT_NEAR(p.RhoC(), rho, 1e-12);
    EXPECT_DOUBLE_EQ(p.Kc(), 0.5); // compression at the top fibre
    EXPECT_DOUBLE_EQ(p.Db(), 0.02);
    // CSA S6 8.12.3.2: srm = 0.05 + 0.25 kc db / ρc.
    const double srm = 0.05 + 0.25 * 0.5 * 0.02 / rho;
    EXPECT_NEAR(p.Srm(), srm, 1e-9);
    // εsm = (1 - (fcr / f1)²) |σs| / Es, f1 the uncracked stress at the tension fibre.
    const double f1 = kEc * 0.0004 * 0.35;
    const double sigma = kEs * 0.004 * 0.3;
    const double esm = (1 - (kFct / f1) * (kFct / f1)) * sigma / kEs;
    EXPECT_NEAR(p.EpslonSm(), esm, 1e-12);
    EXPECT_DOUBLE_EQ(p.BetaC(), 1.7);
    EXPECT_DOUBLE_EQ(p.Kb(), 1.0);
    EXPECT_NEAR(crack.Width(false), 1.7 * 1.0 * srm * esm, 1e-12);
    EXPECT_TRUE(p.Remarks().empty());
}

// Bars centred on the side faces: each takes the place of the concrete of its half inside the
// outline only, and only that half is steel of the effective area, so a bar enters the area by
// the part of it inside.
TEST(CrackWidthCSAS6, BarsCentredOnTheSideFacesTakeThePlaceOfTheirHalvesInside)
{
    S6Case c;
    c.section = Beam({Bar(-0.15, -0.2, 0.02), Bar(0.15, -0.2, 0.02)});
    const CCrack crack = S6Record(c);
    const CSA_S6_CrackParameters& p = crack.CSA_S6_Parameters();
    // As in the case by hand: a third of the 350 mm to the neutral axis, under 2.5 × 50 mm.
    // The steel in the effective area is what of the bars lies in it, their halves inside
    // (CSA S6 8.12.3.2: ρc = As / Ac of the effective tension area).
    const double depth = 0.35 / 3;
    const double inside = BarArea(0.02);
    EXPECT_NEAR(p.AreaAreaSteel(), inside, 1e-15);
    EXPECT_NEAR(p.AreaConcrete(), 0.3 * depth - inside, 1e-12);
    EXPECT_NEAR(p.RhoC(), inside / (0.3 * depth - inside), 1e-12);
}

TEST(CrackWidthCSAS6, Variants)
{
    const double plain = S6Record(S6Case()).Width(false);
    ASSERT_GT(plain, 0.0);

    S6Case epoxy;
    for (CBar& bar : epoxy.section.bars)
        bar.SetEpoxyCoated(true);
    EXPECT_NEAR(S6Record(epoxy).Width(false), 1.2 * plain, 1e-12);

    // A deformation task on a 0.55 deep, 1.0 wide component: βc = 1.3 + 0.8 (0.55 - 0.3).
    S6Case deformation;
    deformation.action = LOADACTION_DEFORMATION;
    deformation.section.outline = {{-0.5, -0.275}, {0.5, -0.275}, {0.5, 0.275}, {-0.5, 0.275}};
    EXPECT_NEAR(S6Record(deformation).CSA_S6_Parameters().BetaC(), 1.5, 1e-12);

    // Equal tension at both fibres: kc = 1.
    S6Case uniform;
    uniform.cracked = Deformation(0.001, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(S6Record(uniform).CSA_S6_Parameters().Kc(), 1.0);

    // Bars in tension but above the effective area: width 0 and the remark.
    S6Case high;
    high.section.bars = BottomBars(0.0);
    const CCrack none = S6Record(high);
    EXPECT_EQ(none.Width(false), 0.0);
    EXPECT_EQ(none.CSA_S6_Parameters().AreaAreaSteel(), 0.0);
    ASSERT_EQ(none.CSA_S6_Parameters().Remarks().size(), 1U);
    EXPECT_EQ(none.CSA_S6_Parameters().Remarks()[0],
              "The crack width is reported as zero because there is no reinforcement in the "
              "effective concrete area.");

    // f1 = fcr: εsm = 0.
    S6Case atCracking;
    atCracking.uncracked = Deformation(kFct / kEc, 0.0, 0.0);
    const CCrack zero = S6Record(atCracking);
    EXPECT_NEAR(zero.CSA_S6_Parameters().EpslonSm(), 0.0, 1e-15);
    EXPECT_NEAR(zero.Width(false), 0.0, 1e-15);

    // f1 below fcr: εsm negative, width 0 and the other remark.
    S6Case below;
    below.uncracked = Deformation(0.5 * kFct / kEc, 0.0, 0.0);
    const CCrack negative = S6Record(below);
    EXPECT_EQ(negative.Width(false), 0.0);
    ASSERT_EQ(negative.CSA_S6_Parameters().Remarks().size(), 1U);
    EXPECT_EQ(negative.CSA_S6_Parameters().Remarks()[0],
              "The crack width is reported as zero because calculated 'epsilon SM' is "
              "negative.");
}

TEST(CrackWidthCSAS6, NoTensionSteelGivesNoWidthAndTheRemark)
{
    // Hogging with axial compression: tension above z = 0.1, the bars 300 mm below it.
    const Deformation hogging(-0.002 * 0.1, 0.002, 0.0);
    const Deformation hoggingUncracked(-0.0004 * 0.1, 0.0004, 0.0);
    const struct
    {
        const char* name;
        Deformation cracked;
        Deformation uncracked;
        std::vector<CBar> bars;
        double hb; // extreme tension fibre to the neutral axis
    } cases[] = {
        {"small tension zone without a bar", hogging, hoggingUncracked, BottomBars(), 0.15},
        {"whole section compressed", Deformation(-0.001, 0.0, 0.0),
         Deformation(-0.0002, 0.0, 0.0), BottomBars(), std::numeric_limits<double>::max()},
        {"no bars at all", Bending(0.004, 0.1), Bending(0.0004, 0.1), {}, 0.35},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        S6Case s6;
        s6.section.bars = c.bars;
        s6.cracked = c.cracked;
        s6.uncracked = c.uncracked;
        const CCrack crack = S6Record(s6);
        const CSA_S6_CrackParameters& p = crack.CSA_S6_Parameters();
        EXPECT_EQ(crack.Width(false), 0.0);
        EXPECT_EQ(p.AreaAreaSteel(), 0.0);
        EXPECT_EQ(p.RhoC(), 0.0);
        EXPECT_EQ(p.Srm(), 0.0);
        EXPECT_EQ(p.EpslonSm(), 0.0);
        EXPECT_EQ(p.Ht(), 0.0);
        EXPECT_NEAR(p.Hb(), c.hb, 1e-12);
        EXPECT_DOUBLE_EQ(p.BetaC(), 1.7);
        ASSERT_EQ(p.Remarks().size(), 1U);
        EXPECT_EQ(p.Remarks()[0],
                  "The crack width is reported as zero because there is no reinforcement in the "
                  "effective concrete area.");
    }
}

TEST(CrackWidthCSAS6, SwitchedOffComponentLeavesAGapInTheKeys)
{
    // The task leaves out component 0: the analyser holds component 1 only.
    SolverSettings settings = Settings(Beam(BottomBars()), 32, kCode, LOADTERM_SHORT);
    auto component = settings.components.extract(0);
    component.key() = 1;
    settings.components.insert(std::move(component));
    settings.concreteMaterials[0][1] = settings.concreteMaterials[0][0];
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
    SlsDeformation planes = Both(Bending(0.004, 0.1));
    planes[1] = Bending(0.0004, 0.1);
    const auto results = analyser->CrackResults(planes);
    ASSERT_EQ(results.size(), 1U);
    ASSERT_EQ(results.count(1), 1U);
    EXPECT_GT(results.at(1).at(0).Width(false), 0.0);
}
