#include "SolverTestSupport.h"

#include "solver/CAnalysis9_BS5400.h"

#include "VmData/CConcCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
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

using Kavro::SolverTests::Bending;
using Kavro::SolverTests::Rebar;

constexpr int kBS5400 = 6;

CMatConc ElasticConcrete()
{
    CMatConc concrete;
    concrete.SetE(30e9);
    CMatCurveParam curve(L"linear");
    curve.AddSegment(CSegment(-1.0, 0.0, 0.0, 0.0, 0.0));
    curve.AddSegment(CSegment(0.0, 0.0035, 0.0, 30e9, 0.0));
    concrete.SetCurve(LOADSTATE_ULS, curve);
    concrete.SetCurve(LOADSTATE_SLS, curve);
    return concrete;
}

CBar BeamBar(double y, double z, double diameter = 0.02)
{
    CBar bar;
    bar.SetPosition({y, z});
    bar.SetDiameter(diameter);
    bar.SetGrade(0);
    return bar;
}

CSecComp Component(const std::vector<Vec2<double>>& outline, const std::vector<CBar>& bars)
{
    CSecComp component(MAT_CONCRETE, 0);
    component.SetPolygons({CPolygon(outline, POLY_SOLID)});
    component.SetMaterialGrade(0);
    component.SetBars(bars);
    return component;
}

/// 320 wide, 500 deep, centred; side 0 is the bottom face.
std::vector<Vec2<double>> BeamOutline()
{
    return {{-0.16, -0.25}, {0.16, -0.25}, {0.16, 0.25}, {-0.16, 0.25}};
}

std::vector<CBar> BeamBottomBars(double z = -0.2)
{
    return {BeamBar(-0.11, z), BeamBar(0.0, z), BeamBar(0.11, z)};
}

struct Options
{
    double cnom = 0.04;
    double mqMg = 0.5;
    Design::CrackEqn equation = Design::CrackEqn::BS5400_24;
};

SolverSettings Settings(const std::vector<CSecComp>& components, const Options& options)
{
    SolverSettings settings;
    settings.loadState = LOADSTATE_SLS;
    settings.loadTerm = LOADTERM_SHORT;
    settings.concreteCode = CConcCode(kBS5400);
    settings.cnom = options.cnom;
    settings.mqMgRatio = options.mqMg;
    settings.crackEqn = options.equation;
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        const int key = static_cast<int>(i);
        settings.components.emplace(key, SolverComponent(components[i], Deformation(), true));
        for (const MatTension t : {MATTENSION_CRACKED, MATTENSION_UNCRACKED})
            settings.concreteMaterials[0][key][t] = ElasticConcrete();
    }
    settings.reinforcementMaterials.emplace(0, Rebar());
    return settings;
}

SlsDeformation Uncracked(const Deformation& d)
{
    SlsDeformation sls;
    sls[1] = d;
    return sls;
}

std::map<int, std::vector<CCrack>> Cracks(const SolverSettings& settings,
                                          const Deformation& uncracked)
{
    const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
    if (dynamic_cast<CAnalysis9_BS5400*>(analyser.get()) == nullptr)
        throw std::runtime_error("not the BS 5400 analyser");
    return analyser->CrackResults(Uncracked(uncracked));
}

const CCrack* At(const std::vector<CCrack>& records, const Vec2<double>& position, int side)
{
    for (const CCrack& record : records)
        if ((record.CrackPos() - position).norm() < 1e-9 && record.Side() == side)
            return &record;
    return nullptr;
}

} // namespace

TEST(CrackWidthBS5400, Equations24To26ByHand)
{
    const double k = 0.004;
    const double naZ = 0.1;
    const double mqMg = 0.5;
    for (const auto equation : {Design::CrackEqn::BS5400_24, Design::CrackEqn::BS5400_26})
    {
        SCOPED_TRACE(static_cast<int>(equation));
        Options options;
        options.mqMg = mqMg;
        options.equation = equation;
        const auto cracks = Cracks(Settings({Component(BeamOutline(), BeamBottomBars())}, options),
                                   Bending(k, naZ));
        const std::vector<CCrack>& records = cracks.at(0);

        // BS 5400-4 equation 25 with the hand values of the beam.
        const double bt = 0.32; // width at the level of the tension bars
        const double h = 0.5;
        const double x = 0.25 - naZ; // depth to the neutral axis
        const double as = 3 * std::numbers::pi * 0.01 * 0.01;
        const double es = k * (naZ + 0.2); // strain at the tension bars
        const double aDash = 0.5;          // bottom face from the compression face
        const double e1 = k * (naZ + 0.25);
        const double em = e1 - 3.8 * bt * h * (aDash - x) / (es * as * (h - x)) * (1 - mqMg) * 1e-9;
        ASSERT_GT(em, 0.0);
        ASSERT_LT(em, e1);
        const double c = 0.04; // Cnom

        struct Point
        {
            const char* name;
            Vec2<double> position;
            double acr;
        };
        for (const Point& point : {Point{"under a bar", {0.0, -0.25}, 0.04},
                                   Point{"corner", {-0.16, -0.25}, std::hypot(0.05, 0.05) - 0.01}})
        {
            SCOPED_TRACE(point.name);
            const CCrack* record = At(records, point.position, 0);
            ASSERT_NE(record, nullptr);
            EXPECT_NEAR(record->Bt(), bt, 1e-12);
            EXPECT_NEAR(record->As(), as, 1e-15);
            EXPECT_NEAR(record->Eps_s(), es, 1e-15);
            EXPECT_NEAR(record->StrainE1(), e1, 1e-15);
            EXPECT_NEAR(record->H(), h, 1e-12);
            EXPECT_NEAR(record->X(), x, 1e-12);
            EXPECT_NEAR(record->Strain(), em, 1e-12);
            EXPECT_NEAR(record->Acr(), point.acr, 1e-9);
            EXPECT_NEAR(record->Cover(), c, 1e-15);
            const double w = equation == Design::CrackEqn::BS5400_24
                                 ? 3 * point.acr * em / (1 + 2 * (point.acr - c) / (h - x))
                                 : 3 * point.acr * em;
            EXPECT_NEAR(record->Width(true), w, 1e-12);
            EXPECT_DOUBLE_EQ(record->Factor(), 1.0);
        }
    }
}

TEST(CrackWidthBS5400, FacesMoveInToTheNominalCover)
{
    // Bars with 50 mm clear cover to the bottom and 40 mm to the sides; Cnom 30 mm.
    Options options;
    options.cnom = 0.03;
    const auto cracks = Cracks(Settings({Component(BeamOutline(), BeamBottomBars(-0.19))}, options),
                               Bending(0.004, 0.1));
    int bottom = 0;
    int top = 0;
    for (const CCrack& record : cracks.at(0))
    {
        if (record.Side() == 0)
        {
            ++bottom;
            // Evaluated 0.02 inside the bottom face, between the side faces moved in by 0.01.
            EXPECT_NEAR(record.CrackPos().y, -0.23, 1e-12);
            EXPECT_GE(record.CrackPos().x, -0.15 - 1e-12);
            EXPECT_LE(record.CrackPos().x, 0.15 + 1e-12);
        }
        if (record.Side() == 2)
        {
            ++top;
            // No bars near the top face: it stays; in compression the width is 0 and the
            // cover Cnom.
            EXPECT_NEAR(record.CrackPos().y, 0.25, 1e-12);
            EXPECT_EQ(record.Width(true), 0.0);
            EXPECT_DOUBLE_EQ(record.Cover(), 0.03);
            EXPECT_LE(record.Strain(), 0.0);
        }
    }
    EXPECT_GT(bottom, 10);
    EXPECT_GT(top, 10);
}

TEST(CrackWidthBS5400, WithoutLiveLoadTheStiffeningVanishes)
{
    Options options;
    options.mqMg = 1.0;
    const auto cracks = Cracks(Settings({Component(BeamOutline(), BeamBottomBars())}, options),
                               Bending(0.004, 0.1));
    for (const CCrack& record : cracks.at(0))
        EXPECT_DOUBLE_EQ(record.Strain(), record.StrainE1());
}

TEST(CrackWidthBS5400, UnsetEquationGivesNoWidth)
{
    Options options;
    options.equation = Design::CrackEqn::UNSET;
    const auto cracks = Cracks(Settings({Component(BeamOutline(), BeamBottomBars())}, options),
                               Bending(0.004, 0.1));
    ASSERT_FALSE(cracks.at(0).empty());
    for (const CCrack& record : cracks.at(0))
        EXPECT_EQ(record.Width(true), 0.0);
}

TEST(CrackWidthBS5400, TeeWithFlangeInCompressionUsesTheWebWidth)
{
    const std::vector<Vec2<double>> tee = {{-0.1, -0.25}, {0.1, -0.25}, {0.1, 0.15},  {0.3, 0.15},
                                           {0.3, 0.25},   {-0.3, 0.25}, {-0.3, 0.15}, {-0.1, 0.15}};
    const auto cracks =
        Cracks(Settings({Component(tee, {BeamBar(-0.05, -0.2), BeamBar(0.05, -0.2)})}, Options()),
               Bending(0.004, 0.1));
    ASSERT_FALSE(cracks.at(0).empty());
    EXPECT_NEAR(cracks.at(0).front().Bt(), 0.2, 1e-12);
}

TEST(CrackWidthBS5400, ComponentWithoutTensionSteelDoesNotStopTheOthers)
{
    // Two beams side by side, bent so that the left one's bar is compressed and the right one's
    // stretched. The left one carries a large tensile prestrain: measured from it, the right
    // bar is compressed, so it finds no reinforcement in tension. It gets no records; the right
    // one is still analysed.
    const std::vector<Vec2<double>> left = {
        {-0.5, -0.25}, {-0.2, -0.25}, {-0.2, 0.25}, {-0.5, 0.25}};
    const std::vector<Vec2<double>> right = {{0.2, -0.25}, {0.5, -0.25}, {0.5, 0.25}, {0.2, 0.25}};
    SolverSettings settings =
        Settings({Component(left, {BeamBar(-0.35, -0.2)}), Component(right, {BeamBar(0.35, -0.2)})},
                 Options());
    settings.components.at(0) =
        SolverComponent(settings.components.at(0), Deformation(0.005, 0.0, 0.0), true);
    const auto cracks = Cracks(settings, Deformation(0.0, 0.0, -0.004));
    EXPECT_EQ(cracks.count(0), 0U);
    ASSERT_EQ(cracks.count(1), 1U);
    EXPECT_FALSE(cracks.at(1).empty());
}

// A compressed bar nearer a tensile face than the bars in tension controls no crack: the slab
// 1000 wide by 300 deep with two 16 mm bars at (±0.05, -0.1) in tension and two 12 mm bars at
// (±0.45, 0.1) just inside the compression zone (neutral axis at z = 0.09). Near the bottom
// corners the 12 mm bars are the nearest (0.255 from the corner, the 16 mm ones 0.453); every
// crack with a width is still controlled by a 16 mm bar.
TEST(CrackWidthBS5400, GoverningBarIsTheNearestBarInTension)
{
    const std::vector<Vec2<double>> slab{{-0.5, -0.15}, {0.5, -0.15}, {0.5, 0.15}, {-0.5, 0.15}};
    const auto cracks =
        Cracks(Settings({Component(slab, {BeamBar(-0.05, -0.1, 0.016), BeamBar(0.05, -0.1, 0.016),
                                          BeamBar(-0.45, 0.1, 0.012), BeamBar(0.45, 0.1, 0.012)})},
                        Options()),
               Bending(0.0068, 0.09));
    ASSERT_EQ(cracks.count(0), 1U);
    int withWidth = 0;
    for (const CCrack& record : cracks.at(0))
    {
        if (!(record.Width(false) > 0.0))
            continue;
        ++withWidth;
        EXPECT_TRUE(record.Bar() == 0 || record.Bar() == 1 || record.Bar() == -1)
            << record.Bar() << " at (" << record.CrackPos().x << ", " << record.CrackPos().y
            << ")";
        // a_cr from the 16 mm bars: at least the distance of the bottom corners' working
        // points, far more than the 0.255 - 0.006 of a 12 mm bar near a corner.
        if (record.CrackPos().y < -0.1 && std::fabs(record.CrackPos().x) > 0.4)
        {
            EXPECT_GT(record.Acr(), 0.3);
        }
    }
    EXPECT_GT(withWidth, 0);
}

TEST(CrackWidthBS5400, FamilyOfTheFactory)
{
    for (const int code : {6, 13, 15, 27})
    {
        SCOPED_TRACE(code);
        SolverSettings settings = Settings({Component(BeamOutline(), BeamBottomBars())}, Options());
        settings.concreteCode = CConcCode(code);
        const std::unique_ptr<CAnalysis9> analyser(CAnalysis9::CreateAnalysis(settings));
        EXPECT_NE(dynamic_cast<CAnalysis9_BS5400*>(analyser.get()), nullptr);
    }
}
