#include "SolverTestSupport.h"

#include "solver/CAnalysis9.h"

#include "VmData/CConcCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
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
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::SlsDeformation;
using namespace Kavro::Tarnex::Pellix9;

namespace
{

using Kavro::SolverTests::Bar;
using Kavro::SolverTests::Bending;
using Kavro::SolverTests::Both;
using Kavro::SolverTests::Rebar;

constexpr int kBS8110 = 5;

/// Linear-elastic serviceability laws: the crack widths read only the geometry, the plane and
/// the tension model.
CMatConc LinearConcrete(MatModel tensionModel)
{
    CMatConc concrete;
    concrete.SetE(30e9);
    CMatCurveParam curve(L"linear");
    curve.AddSegment(CSegment(-1.0, 0.0, 0.0, 0.0, 0.0));
    curve.AddSegment(CSegment(0.0, 0.0035, 0.0, 30e9, 0.0));
    concrete.SetCurve(LOADSTATE_ULS, curve);
    concrete.SetCurve(LOADSTATE_SLS, curve);
    concrete.SetModel(LOADSTATE_SLS, LOADSIGN_TENSION, tensionModel);
    return concrete;
}

/// A counter-clockwise rectangle from (y0, z0) to (y1, z1); side 0 is the bottom face.
CPolygon Rectangle(double y0, double z0, double y1, double z1)
{
    return CPolygon({{y0, z0}, {y1, z0}, {y1, z1}, {y0, z1}}, POLY_SOLID);
}

SolverSettings Settings(const std::vector<CPolygon>& polygons, const std::vector<CBar>& bars,
                        int code = kBS8110, MatModel tensionModel = MATMODEL_NO_TENSION)
{
    CSecComp component(MAT_CONCRETE, 0);
    component.SetPolygons(polygons);
    component.SetMaterialGrade(0);
    component.SetBars(bars);
    SolverSettings settings;
    settings.loadState = LOADSTATE_SLS;
    settings.loadTerm = LOADTERM_SHORT;
    settings.concreteCode = CConcCode(code);
    settings.components.emplace(0, SolverComponent(component, Deformation(), true));
    for (const MatTension tension : {MATTENSION_CRACKED, MATTENSION_UNCRACKED})
        settings.concreteMaterials[0][0][tension] = LinearConcrete(tensionModel);
    settings.reinforcementMaterials.emplace(0, Rebar());
    return settings;
}

// The beam of most cases: 320 wide, 500 deep, centred; one layer of three 20 mm bars 50 mm
// above the bottom face, the outer ones 50 mm from the sides. Crack positions along the bottom
// face fall every 20 mm from y = -0.16, so one of them lies under the middle bar.
constexpr double kHalfWidth = 0.16;
constexpr double kHalfDepth = 0.25;
constexpr double kBarZ = -0.2;
constexpr double kDiameter = 0.02;

SolverSettings Beam(int code = kBS8110, MatModel tensionModel = MATMODEL_NO_TENSION)
{
    return Settings(
        {Rectangle(-kHalfWidth, -kHalfDepth, kHalfWidth, kHalfDepth)},
        {Bar(-0.11, kBarZ, kDiameter), Bar(0.0, kBarZ, kDiameter), Bar(0.11, kBarZ, kDiameter)},
        code, tensionModel);
}

const CCrack* FindRecord(const std::vector<CCrack>& records, const Vec2<double>& position, int side)
{
    for (const CCrack& record : records)
        if ((record.CrackPos() - position).norm() < 1e-9 && record.Side() == side)
            return &record;
    return nullptr;
}

/// Opens the protected search of the governing bar.
struct GovBarProbe : CAnalysis9_BS8110
{
    using CAnalysis9::FindGovBar;
    using CAnalysis9_BS8110::CAnalysis9_BS8110;
};

} // namespace

TEST(CrackWidthCommon, FacePointUnderABarHasAcrEqualToCover)
{
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(Beam()));
    ASSERT_NE(analyser, nullptr);
    const double k = 0.004;
    const double naZ = 0.1;
    const auto cracks = analyser->CrackResults(Both(Bending(k, naZ)));
    ASSERT_EQ(cracks.count(0), 1U);

    const CCrack* record = FindRecord(cracks.at(0), {0.0, -kHalfDepth}, 0);
    ASSERT_NE(record, nullptr);
    // The middle bar governs; its clear cover to the bottom face is the least one.
    const double cmin = (kHalfDepth + kBarZ) - kDiameter / 2; // 0.04
    const double strain = k * (naZ + kHalfDepth);             // 0.0014
    EXPECT_EQ(record->Bar(), 1);
    EXPECT_EQ(record->Comp(), 0);
    EXPECT_NEAR(record->Acr(), cmin, 1e-9);
    EXPECT_NEAR(record->Cover(), cmin, 1e-9);
    EXPECT_NEAR(record->Strain(), strain, 1e-12);
    EXPECT_NEAR(record->H(), 0.5, 1e-12);
    EXPECT_NEAR(record->X(), kHalfDepth - naZ, 1e-12);
    // BS 8110-2 3.8.3 equation 12 with a_cr = c_min: w = 3 c_min ε.
    EXPECT_NEAR(record->Width(false), 3.0 * cmin * strain, 1e-12);
    EXPECT_DOUBLE_EQ(record->Factor(), 1.0);
    EXPECT_TRUE(record->IsTension());
    EXPECT_FALSE(record->IsDiffSide());
    EXPECT_EQ(record->CoverSide(), 0);
}

TEST(CrackWidthCommon, CornerFollowsEquation12)
{
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(Beam()));
    const double k = 0.004;
    const double naZ = 0.1;
    const auto cracks = analyser->CrackResults(Both(Bending(k, naZ)));
    const Vec2<double> corner{-kHalfWidth, -kHalfDepth};

    // The corner is visited once for each side meeting there: as the start of the bottom face
    // (side 0) and as the end of the left face (side 3).
    for (const int side : {0, 3})
    {
        SCOPED_TRACE("side " + std::to_string(side));
        const CCrack* record = FindRecord(cracks.at(0), corner, side);
        ASSERT_NE(record, nullptr);
        const double acr = std::hypot(0.05, 0.05) - kDiameter / 2;
        const double cmin = 0.05 - kDiameter / 2;
        const double h = 2 * kHalfDepth;
        const double x = kHalfDepth - naZ;
        const double strain = k * (naZ + kHalfDepth);
        // BS 8110-2 3.8.3 equation 12.
        const double w = 3 * acr * strain / (1 + 2 * (acr - cmin) / (h - x));
        EXPECT_EQ(record->Bar(), 0);
        EXPECT_NEAR(record->Acr(), acr, 1e-9);
        EXPECT_NEAR(record->Cover(), cmin, 1e-9);
        EXPECT_NEAR(record->Width(false), w, 1e-12);
        // Bottom and left faces are equally near the corner bar; the crack's own face wins.
        EXPECT_EQ(record->CoverSide(), side);
    }
}

TEST(CrackWidthCommon, DeepCoverCapsTheWidth)
{
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(Beam()));
    // Neutral axis 70 mm above the bottom: (h - x) / 2 = 0.035 < c_min = 0.04.
    const double k = 0.004;
    const double naZ = -0.18;
    const auto cracks = analyser->CrackResults(Both(Bending(k, naZ)));
    const CCrack* record = FindRecord(cracks.at(0), {0.0, -kHalfDepth}, 0);
    ASSERT_NE(record, nullptr);
    const double hx = kHalfDepth + naZ;
    const double strain = k * hx;
    ASSERT_GT(3 * 0.04 * strain, 1.5 * hx * strain);
    EXPECT_NEAR(record->Width(false), 1.5 * hx * strain, 1e-12);
    EXPECT_EQ(record->Bar(), -1);
}

TEST(CrackWidthCommon, CnomFactorOfCode20)
{
    for (const auto& [code, cnom, factor] :
         {std::tuple{20, 0.03, 0.75}, std::tuple{20, 0.0, 1.0}, std::tuple{20, 0.05, 1.0},
          std::tuple{kBS8110, 0.03, 1.0}})
    {
        SCOPED_TRACE("code " + std::to_string(code) + " Cnom " + std::to_string(cnom));
        SolverSettings settings = Beam(code);
        settings.cnom = cnom;
        const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
        ASSERT_NE(dynamic_cast<CAnalysis9_BS8110*>(analyser.get()), nullptr);
        const auto cracks = analyser->CrackResults(Both(Bending(0.004, 0.1)));
        const CCrack* record = FindRecord(cracks.at(0), {0.0, -kHalfDepth}, 0);
        ASSERT_NE(record, nullptr);
        // PD 6687-1:2010: widths scale by Cnom / c_min (c_min = 0.04 here), at most 1.
        EXPECT_NEAR(record->Factor(), factor, 1e-12);
        EXPECT_NEAR(record->Width(true), factor * record->Width(false), 1e-15);
    }
}

TEST(CrackWidthCommon, PureCompressionGivesNoRecords)
{
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(Beam()));
    EXPECT_TRUE(analyser->CrackResults(Both(Deformation(-0.001, 0.0, 0.0))).empty());
    EXPECT_TRUE(analyser->IsDeformationValidForCrackAnalysis(Both(Deformation())));
}

TEST(CrackWidthCommon, TensionZoneWithoutABarHasNoGoverningBar)
{
    // The beam's bars all lie at the bottom. Hogging with axial compression: tension above
    // z = 0.1 only, where there is no bar; the bars are 300 mm into the compression zone.
    const double k = 0.002;
    const double naZ = 0.1;
    const Deformation hogging(-k * naZ, k, 0.0); // tension-positive strain k (z - naZ)
    const double h = 2 * kHalfDepth;
    const double x = naZ + kHalfDepth; // compression depth, from the bottom face
    const double topStrain = k * (kHalfDepth - naZ);
    for (const auto& [code, name] : {std::pair{14, "IS 456"}, std::pair{37, "AS 3600-2018"},
                                     std::pair{36, "ACI 318M-19"}, std::pair{31, "CSA A23.3-14"},
                                     std::pair{kBS8110, "BS 8110"}})
    {
        SCOPED_TRACE(name);
        const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(Beam(code)));
        ASSERT_NE(analyser, nullptr);
        const auto cracks = analyser->CrackResults(Both(hogging));
        ASSERT_EQ(cracks.count(0), 1U);
        // One record, at the first of the most strained face points (the top face is level:
        // its first point reached), with no width and no governing bar.
        ASSERT_EQ(cracks.at(0).size(), 1U);
        const CCrack& record = cracks.at(0).front();
        EXPECT_EQ(record.Width(false), 0.0);
        EXPECT_EQ(record.Bar(), -1);
        EXPECT_FALSE(record.IsTension());
        EXPECT_NEAR(record.CrackPos().y, kHalfDepth, 1e-12);
        EXPECT_NEAR(record.Strain(), topStrain, 1e-15);
        EXPECT_NEAR(record.H(), h, 1e-12);
        EXPECT_NEAR(record.X(), x, 1e-12);
        ASSERT_EQ(record.CSA_S6_Parameters().Remarks().size(), 1U);
        EXPECT_EQ(record.CSA_S6_Parameters().Remarks()[0],
                  "The crack width is reported as zero because there is no reinforcement in the "
                  "effective concrete area.");

        // The mirror image, sagging with the bars in tension: the corner follows BS 8110-2
        // 3.8.3 equation 12, the form these codes share.
        const auto sagging = analyser->CrackResults(Both(Bending(k, -naZ)));
        const CCrack* corner = FindRecord(sagging.at(0), {-kHalfWidth, -kHalfDepth}, 0);
        ASSERT_NE(corner, nullptr);
        const double acr = std::hypot(0.05, 0.05) - kDiameter / 2;
        const double cmin = 0.05 - kDiameter / 2;
        const double w = 3 * acr * topStrain / (1 + 2 * (acr - cmin) / (h - x));
        EXPECT_NEAR(corner->Width(false), w, 1e-12);
        EXPECT_EQ(corner->Bar(), 0);
        EXPECT_TRUE(corner->IsTension());
        EXPECT_NEAR(corner->X(), x, 1e-12);
        for (const CCrack& crack : sagging.at(0))
            EXPECT_TRUE(crack.CSA_S6_Parameters().Remarks().empty());
    }
}

TEST(CrackWidthCommon, ModelTwentyReadsTheCrackedPlane)
{
    for (const auto& [model, slotStrain] :
         {std::pair{MATMODEL_BS8110_PT2, 0.002}, std::pair{MATMODEL_NO_TENSION, 0.001}})
    {
        SCOPED_TRACE(static_cast<int>(model));
        const std::unique_ptr<CAnalysis9> analyser(
            CAnalysis9::CreateAnalysis(Beam(kBS8110, model)));
        SlsDeformation sls;
        sls[0] = Deformation(0.002, 0.0, 0.0); // cracked
        sls[1] = Deformation(0.001, 0.0, 0.0); // uncracked
        const auto cracks = analyser->CrackResults(sls);
        ASSERT_FALSE(cracks.at(0).empty());
        EXPECT_NEAR(cracks.at(0).front().Strain(), slotStrain, 1e-15);
        // A plane without a neutral axis: x undefined, no depth correction, no cap.
        EXPECT_TRUE(std::isnan(cracks.at(0).front().X()));
        const CCrack& first = cracks.at(0).front();
        EXPECT_NEAR(first.Width(false), 3 * first.Acr() * slotStrain, 1e-15);
    }
}

TEST(CrackWidthCommon, ShortSideIsVisitedAtBothEnds)
{
    const SolverSettings settings =
        Settings({Rectangle(0.0, -kHalfDepth, 0.015, kHalfDepth)}, {Bar(0.0075, kBarZ, 0.005)});
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
    const auto cracks = analyser->CrackResults(Both(Bending(0.004, 0.1)));
    std::vector<Vec2<double>> bottom;
    for (const CCrack& record : cracks.at(0))
        if (record.Side() == 0)
            bottom.push_back(record.CrackPos());
    ASSERT_EQ(bottom.size(), 2U);
    EXPECT_NEAR((bottom[0] - Vec2<double>{0.0, -kHalfDepth}).norm(), 0.0, 1e-12);
    EXPECT_NEAR((bottom[1] - Vec2<double>{0.015, -kHalfDepth}).norm(), 0.0, 1e-12);
}

TEST(CrackWidthCommon, GoverningBarTieRule)
{
    // Two bars 0.03 either side of the position: equally near it.
    const Vec2<double> position{0.0, -kHalfDepth};
    struct Case
    {
        double secondY;
        Vec2<double> start;
        Vec2<double> end;
        int expected;
    };
    for (const Case& c : {
             // Face ends nearer on average to the first bar.
             Case{0.03, {-0.16, -kHalfDepth}, {0.04, -kHalfDepth}, 0},
             // ... or to the second one.
             Case{0.03, {-0.04, -kHalfDepth}, {0.16, -kHalfDepth}, 1},
             // Equal means keep the earlier bar.
             Case{0.03, {-0.16, -kHalfDepth}, {0.16, -kHalfDepth}, 0},
             // Within 1e-6 is still a tie.
             Case{0.0300004, {-0.04, -kHalfDepth}, {0.16, -kHalfDepth}, 1},
             // Beyond it the nearer bar governs whatever the face.
             Case{0.0299, {-0.16, -kHalfDepth}, {0.04, -kHalfDepth}, 1},
         })
    {
        SCOPED_TRACE(c.expected);
        const GovBarProbe probe(
            Settings({Rectangle(-kHalfWidth, -kHalfDepth, kHalfWidth, kHalfDepth)},
                     {Bar(-0.03, kBarZ, kDiameter), Bar(c.secondY, kBarZ, kDiameter)}));
        Vec2<double> barPosition;
        int component = -7;
        int bar = -7;
        probe.FindGovBar(position, barPosition, component, bar, c.start, c.end);
        EXPECT_EQ(bar, c.expected);
        EXPECT_EQ(component, 0);
        EXPECT_DOUBLE_EQ(barPosition.x, c.expected == 0 ? -0.03 : c.secondY);
    }
}

// The slab of a compressed bar nearer a tensile face than the bars in tension: 1000 wide by
// 300 deep, two 16 mm bars at (±0.05, -0.1) and two 12 mm bars at (±0.45, 0.1), under a plane
// with its neutral axis at z = 0.09 (x = 0.06) and curvature 0.0068 1/m, as a cracked section
// under N -200 kN and M -50 kN·m has: the 12 mm bars lie 0.01 into the compression zone
// (strain -0.000068), the 16 mm bars are in tension (0.001292). The bottom corner (0.5, -0.15)
// is 0.255 from a 12 mm bar and 0.453 from a 16 mm one: the crack there is controlled by the
// 16 mm bar, the nearest bar in tension.
//
// By hand (BS 8110-2 3.8.3 equation 12, the form the five codes share), at the corner:
// ε = 0.0068 · 0.24 = 0.001632; a_cr = hypot(0.45, 0.05) - 0.008 = 0.444769; c_min = 0.05 -
// 0.008 = 0.042 (the 16 mm bar's clear cover to the bottom face); h - x = 0.24;
// w = 3 · 0.444769 · 0.001632 / (1 + 2 · 0.402769 / 0.24) = 0.00217759 / 4.356411 = 0.49986 mm,
// the largest of the section (a_cr and ε both greatest there). The compressed 12 mm bar would
// give a_cr = 0.254951 - 0.006 = 0.248951, c_min = 0.044 and 0.45011 mm, 10 % less.
TEST(CrackWidthCommon, GoverningBarIsTheNearestBarInTension)
{
    const SolverSettings base =
        Settings({Rectangle(-0.5, -0.15, 0.5, 0.15)},
                 {Bar(-0.05, -0.1, 0.016), Bar(0.05, -0.1, 0.016), Bar(-0.45, 0.1, 0.012),
                  Bar(0.45, 0.1, 0.012)});
    const Deformation plane = Bending(0.0068, 0.09);
    const double strain = 0.0068 * 0.24;
    const double acr = std::hypot(0.45, 0.05) - 0.008;
    const double cmin = 0.05 - 0.008;
    const double hand = 3.0 * acr * strain / (1.0 + 2.0 * (acr - cmin) / 0.24);
    for (const auto& [code, name] : {std::pair{36, "ACI 318M-19"}, std::pair{kBS8110, "BS 8110"},
                                     std::pair{14, "IS 456"}, std::pair{37, "AS 3600-2018"},
                                     std::pair{31, "CSA A23.3-14"}})
    {
        SCOPED_TRACE(name);
        SolverSettings settings = base;
        settings.concreteCode = CConcCode(code);
        const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
        ASSERT_NE(analyser, nullptr);
        const auto cracks = analyser->CrackResults(Both(plane));
        ASSERT_EQ(cracks.count(0), 1U);
        double largest = 0.0;
        for (const CCrack& record : cracks.at(0))
        {
            // Every crack is controlled by a 16 mm bar, in tension.
            EXPECT_TRUE(record.IsTension());
            EXPECT_TRUE(record.Bar() == 0 || record.Bar() == 1) << record.Bar();
            largest = std::fmax(largest, record.Width(true));
        }
        for (const int side : {0, 1})
        {
            SCOPED_TRACE(side);
            const CCrack* corner = FindRecord(cracks.at(0), {0.5, -0.15}, side);
            ASSERT_NE(corner, nullptr);
            EXPECT_EQ(corner->Bar(), 1);
            EXPECT_NEAR(corner->Acr(), acr, 1e-12);
            EXPECT_NEAR(corner->Cover(), cmin, 1e-12);
            EXPECT_NEAR(corner->Strain(), strain, 1e-15);
            EXPECT_NEAR(corner->Width(false), hand, 1e-12);
        }
        EXPECT_NEAR(largest, hand, 1e-12);
        EXPECT_NEAR(hand, 0.49986e-3, 1e-8);
    }
}

// Where the nearest bar to every tensile face point is in tension, the governing bar is that
// bar, as before: the beam with two 12 mm bars at the top, compressed under sagging, far from
// the tension face.
TEST(CrackWidthCommon, NearestBarInTensionKeepsTheWidths)
{
    const SolverSettings settings =
        Settings({Rectangle(-kHalfWidth, -kHalfDepth, kHalfWidth, kHalfDepth)},
                 {Bar(-0.11, kBarZ, kDiameter), Bar(0.0, kBarZ, kDiameter),
                  Bar(0.11, kBarZ, kDiameter), Bar(-0.11, 0.2, 0.012), Bar(0.11, 0.2, 0.012)});
    const GovBarProbe probe(settings);
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
    const double k = 0.004;
    const double naZ = 0.1;
    const auto cracks = analyser->CrackResults(Both(Bending(k, naZ)));
    ASSERT_EQ(cracks.count(0), 1U);
    ASSERT_FALSE(cracks.at(0).empty());
    for (const CCrack& record : cracks.at(0))
    {
        Vec2<double> barPosition;
        int component = -1;
        int nearest = -1;
        const Vec2<double> start{-kHalfWidth, -kHalfDepth};
        const Vec2<double> end{kHalfWidth, -kHalfDepth};
        if (record.Side() != 0)
            continue;
        probe.FindGovBar(record.CrackPos(), barPosition, component, nearest, start, end);
        EXPECT_EQ(record.Bar(), nearest);
        EXPECT_TRUE(record.IsTension());
    }
    // The face point under the middle bar: w = 3 c_min ε (a_cr = c_min = 0.04, ε = 0.0014).
    const CCrack* under = FindRecord(cracks.at(0), {0.0, -kHalfDepth}, 0);
    ASSERT_NE(under, nullptr);
    EXPECT_NEAR(under->Width(false), 3.0 * 0.04 * k * (naZ + kHalfDepth), 1e-12);
}

TEST(CrackWidthCommon, FamiliesOfTheFactory)
{
    struct Family
    {
        int code;
        const char* name;
    };
    const auto kind = [](const CAnalysis9* a) -> std::string
    {
        if (a == nullptr)
            return "none";
        if (dynamic_cast<const CAnalysis9_BS8110*>(a))
            return "BS8110";
        if (dynamic_cast<const CAnalysis9_ACI318*>(a))
            return "ACI318";
        if (dynamic_cast<const CAnalysis9_AS3600*>(a))
            return "AS3600";
        if (dynamic_cast<const CAnalysis9_IS456*>(a))
            return "IS456";
        if (dynamic_cast<const CAnalysis9_CSA_A23*>(a))
            return "CSA_A23";
        return "other";
    };
    for (const Family& f :
         {Family{5, "BS8110"}, Family{8, "BS8110"}, Family{19, "BS8110"}, Family{20, "BS8110"},
          Family{3, "ACI318"}, Family{26, "ACI318"}, Family{37, "AS3600"}, Family{14, "IS456"},
          Family{30, "CSA_A23"}, Family{31, "CSA_A23"}, Family{0, "none"}})
    {
        SCOPED_TRACE(f.code);
        SolverSettings settings = Beam(f.code);
        const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
        EXPECT_EQ(kind(analyser.get()), f.name);
    }
}

// A concrete column encasing a steel I: a bar can lie nearer a face of the I than any face of
// the concrete, and the I's polygon has more points than the concrete's outline. The face that
// gives the cover is then the I's, counted in the I's points; it is remote from the crack's own
// face, and no side of the concrete outline is looked up by the I's side index (which lies past
// the outline's points). A hogging plane puts the top face in tension; the codes of the common
// method all walk it.
TEST(CrackWidthCommon, CoverToAnotherComponentsFaceIsRemote)
{
    // 500 x 500 concrete; the I 200 wide and 300 deep, flanges 15 thick, web 10, drawn
    // anticlockwise from its bottom left corner: side 6 is its top face, point 6 its top right
    // corner (0.1, 0.15).
    const CPolygon steelI({{-0.1, -0.15},
                           {0.1, -0.15},
                           {0.1, -0.135},
                           {0.005, -0.135},
                           {0.005, 0.135},
                           {0.1, 0.135},
                           {0.1, 0.15},
                           {-0.1, 0.15},
                           {-0.1, 0.135},
                           {-0.005, 0.135},
                           {-0.005, -0.135},
                           {-0.1, -0.135}},
                          POLY_SOLID);
    const double k = 0.002;
    const double naZ = 0.0;
    const Deformation hogging(-k * naZ, k, 0.0); // tension-positive strain k (z - naZ)
    const double topStrain = k * (0.25 - naZ);
    struct Case
    {
        const char* name;
        CBar bar;
        Vec2<double> facePoint; // the crack position on the top face nearest the bar
        double cover;           // distance from the bar's centre to the I
    };
    const Case cases[] = {
        // 40 mm above the I's top face, 60 mm below the concrete's (crack positions along
        // the top face fall every 20 mm from y = 0.25).
        {"over the I's top face", Bar(0.01, 0.19, kDiameter), {0.01, 0.25}, 0.04},
        // Off the flange's tip: the I's top right corner, 30√2 = 42.4 mm away, is nearer
        // than the concrete's top face, 70 mm away.
        {"off the I's flange tip",
         Bar(0.13, 0.18, kDiameter),
         {0.13, 0.25},
         std::hypot(0.03, 0.03)},
    };
    for (const auto& [code, name] :
         {std::pair{14, "IS 456"}, std::pair{37, "AS 3600-2018"}, std::pair{36, "ACI 318M-19"},
          std::pair{31, "CSA A23.3-14"}, std::pair{kBS8110, "BS 8110"}})
    {
        SCOPED_TRACE(name);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SolverSettings settings = Settings({Rectangle(-0.25, -0.25, 0.25, 0.25)},
                                               {c.bar, Bar(0.0, -0.2, kDiameter)}, code);
            CSecComp steel(MAT_STEEL, 0);
            steel.SetPolygons({steelI});
            settings.components.emplace(1, SolverComponent(steel, Deformation(), true));
            const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
            ASSERT_NE(analyser, nullptr);
            const auto cracks = analyser->CrackResults(Both(hogging));
            ASSERT_EQ(cracks.count(0), 1U);
            const CCrack* record = FindRecord(cracks.at(0), c.facePoint, 2);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->Bar(), 0);
            EXPECT_EQ(record->CoverSide(), 6);
            EXPECT_TRUE(record->IsDiffSide());
            EXPECT_TRUE(record->IsRemote());
            EXPECT_FALSE(record->IsReEnt());
            // BS 8110-2 3.8.3 equation 12: a_cr from the face point to the bar's surface,
            // c_min from the nearest face to it.
            const double acr = (c.facePoint - c.bar.Position()).norm() - kDiameter / 2;
            const double cmin = c.cover - kDiameter / 2;
            EXPECT_NEAR(record->Acr(), acr, 1e-12);
            EXPECT_NEAR(record->Cover(), cmin, 1e-12);
            EXPECT_NEAR(record->Strain(), topStrain, 1e-15);
            const double h = record->H();
            const double x = record->X();
            EXPECT_NEAR(h, 0.5, 1e-12);
            EXPECT_NEAR(record->Width(false),
                        3 * acr * topStrain / (1 + 2 * (acr - cmin) / (h - x)), 1e-12);
        }
    }
}
