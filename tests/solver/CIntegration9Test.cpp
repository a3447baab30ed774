#include "SolverTestSupport.h"

#include "solver/CIntegration9.h"

#include "VmData/CConcCode.h"
#include "VmData/CConcCodeData.h"
#include "results/ResultVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Design::CConcCode;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatCurveParam;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CMatSteel;
using Kavro::Data::Design::CSegment;
using Kavro::Data::Pellix::SolverComponent;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::DetailedIntegrationResult;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::Data::Pellix9::StrainLimitedDeformation;
using namespace Kavro::Tarnex::Pellix9;

namespace
{

using Kavro::SolverTests::kB;
using Kavro::SolverTests::kCover;
using Kavro::SolverTests::kEc2Strain;
using Kavro::SolverTests::kEcu2;
using Kavro::SolverTests::kEs;
using Kavro::SolverTests::kEyd;
using Kavro::SolverTests::kFcd;
using Kavro::SolverTests::kFyd;
using Kavro::SolverTests::kH;
using Kavro::SolverTests::kPi;
using Kavro::SolverTests::Rectangle;

constexpr int kEc2 = 43;

// Materials of the closed forms (EN 1992-1-1 3.1.7 and 3.2.7, design values in
// SolverTestSupport.h): parabola-rectangle concrete with n = 2, and bars elastic-perfectly
// plastic up to their design failure strain.
constexpr double kEud = 0.0225;
// A curved tension branch of concrete: σ = A e² + B e for e in [-0.001, 0].
constexpr double kTensionA = 1e13;
constexpr double kTensionB = 30e9;

double ConcreteStress(double e)
{
    if (e < 0.0 || e > kEcu2)
        return 0.0;
    if (e > kEc2Strain)
        return kFcd;
    const double r = 1.0 - e / kEc2Strain;
    return kFcd * (1.0 - r * r);
}

double BarStress(double e)
{
    if (std::fabs(e) > kEud)
        return 0.0;
    return std::clamp(kEs * e, -kFyd, kFyd);
}

CMatConc ParabolaConcrete()
{
    CMatConc concrete;
    concrete.SetE(32.8e9);
    concrete.SetFct(2.9e6);
    concrete.SetEpsilonCax(kEc2Strain);
    concrete.SetEpsilonCult(kEcu2);
    CMatCurveParam curve(L"parabola-rectangle");
    curve.AddSegment(CSegment(-1.0, 0.0, 0.0, 0.0, 0.0));
    curve.AddSegment(
        CSegment(0.0, kEc2Strain, -kFcd / (kEc2Strain * kEc2Strain), 2.0 * kFcd / kEc2Strain, 0.0));
    curve.AddSegment(CSegment(kEc2Strain, kEcu2, 0.0, 0.0, kFcd));
    curve.SetEpsilon(LOADSIGN_TENSION, 0.0, 0.0, 1.0);
    curve.SetEpsilon(LOADSIGN_COMPRESSION, kEc2Strain, kEc2Strain, kEcu2);
    concrete.SetCurve(LOADSTATE_ULS, curve);
    concrete.SetCurve(LOADSTATE_SLS, curve);
    return concrete;
}

CMatCurveParam BarCurve()
{
    CMatCurveParam curve(L"bar");
    curve.AddSegment(CSegment(-kEud, -kEyd, 0.0, 0.0, -kFyd));
    curve.AddSegment(CSegment(-kEyd, kEyd, 0.0, kEs, 0.0));
    curve.AddSegment(CSegment(kEyd, kEud, 0.0, 0.0, kFyd));
    curve.SetEpsilon(3, kEyd, kEyd, kEud);
    return curve;
}

CMatRebar DesignRebar()
{
    CMatRebar rebar;
    rebar.SetType(1);
    rebar.SetE(kEs);
    rebar.SetFy(500e6);
    rebar.SetCurve(LOADSTATE_ULS, BarCurve());
    rebar.SetCurve(LOADSTATE_SLS, BarCurve());
    return rebar;
}

CMatSteel Steel(const CMatCurveParam& curve)
{
    CMatSteel steel;
    steel.SetE(kEs);
    steel.SetCurve(LOADSTATE_ULS, curve);
    steel.SetCurve(LOADSTATE_SLS, curve);
    return steel;
}

CPolygon Polygon(const std::vector<Vec2<double>>& points)
{
    return CPolygon(points, POLY_SOLID);
}

CBar PrestrainedBar(double y, double z, double diameter, double prestrain = 0.0)
{
    CBar bar;
    bar.SetPosition({y, z});
    bar.SetDiameter(diameter);
    bar.SetGrade(0);
    if (prestrain != 0.0)
        bar.SetPreload(Preload(PRELOAD_STRAIN, prestrain));
    return bar;
}

CSecComp Component(const std::vector<CPolygon>& polygons, int type,
                   const std::vector<CBar>& bars = {})
{
    CSecComp component(type, 0);
    component.SetPolygons(polygons);
    if (type == MAT_CONCRETE)
        component.SetBars(bars);
    return component;
}

/// Settings of one component under EC2 at the ultimate state with the materials above.
SolverSettings Settings(const CSecComp& component, int code = kEc2)
{
    SolverSettings settings;
    settings.loadState = LOADSTATE_ULS;
    settings.concreteCode = CConcCode(code);
    settings.components.emplace(0, SolverComponent(component, Deformation(), true));
    settings.concreteMaterials[0][0][MATTENSION_CRACKED] = ParabolaConcrete();
    settings.reinforcementMaterials.emplace(0, DesignRebar());
    return settings;
}

/// The plane with compressive strain axial + k (z cos a - y sin a), as a deformation.
Deformation Plane(double axial, double k, double angle = 0.0)
{
    CSecPlane plane;
    plane.SetValue(0, axial);
    plane.SetValue(4, angle);
    plane.SetValue(3, k);
    return Deformation(plane);
}

void ExpectRelative(double actual, double expected, double scale, double tolerance,
                    const char* what)
{
    EXPECT_NEAR(actual, expected, tolerance * scale) << what;
}

/// Exposes the protected steps.
class Probe : public CIntegration9
{
public:
    using CIntegration9::CheckPerimPoints;
    using CIntegration9::CIntegration9;
    using CIntegration9::CurveBS8110Pt2;
    using CIntegration9::CurveExpEnv;
    using CIntegration9::CurvePD6687;
    using CIntegration9::CurveTR59;
    using CIntegration9::IntegParaSurf;
    using CIntegration9::IntegrateSection;
    using CIntegration9::MinConcStrn;
    using CIntegration9::StrsDistCurve;
};

// Oracle ----------------------------------------------------------------------------------------

/// A piecewise-quadratic law, zero outside its segments.
struct Law
{
    std::vector<CSegment> segments;
    double Stress(double e) const
    {
        for (const CSegment& s : segments)
            if (s.Includes(e))
                return s.Stress(e);
        return 0.0;
    }
};

/// (∫σ, ∫σz, ∫σy, ∫|σ|) over the polygons (outline counter-clockwise, holes clockwise) by
/// Gauss-Legendre quadrature in slabs across the neutral axis: the slabs are cut at every
/// vertex height and every height where the law changes segment, so that in each slab the
/// chords are linear and the stress polynomial, and five points across by two along are exact.
std::array<double, 4> Quadrature(const std::vector<CPolygon>& polygons, const Law& law,
                                 double axial, double k, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    std::vector<std::vector<Vec2<double>>> rotated;
    std::vector<double> cuts;
    for (const CPolygon& polygon : polygons)
    {
        rotated.emplace_back();
        for (const auto& p : polygon.Points())
        {
            rotated.back().push_back({p.x * c + p.y * s, p.y * c - p.x * s});
            cuts.push_back(rotated.back().back().y);
        }
    }
    const double low = *std::min_element(cuts.begin(), cuts.end());
    const double high = *std::max_element(cuts.begin(), cuts.end());
    for (const CSegment& segment : law.segments)
        for (const double e : {segment.Lower(), segment.Upper()})
        {
            const double z = (e - axial) / k;
            if (z > low && z < high)
                cuts.push_back(z);
        }
    std::sort(cuts.begin(), cuts.end());

    const double g5[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                          0.9061798459386640};
    const double w5[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                          0.4786286704993665, 0.2369268850561891};
    const double g2 = 1.0 / std::sqrt(3.0);
    std::array<double, 4> sums{};
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
    {
        const double za = cuts[i];
        const double zb = cuts[i + 1];
        if (zb - za < 1e-14)
            continue;
        for (int g = 0; g < 5; ++g)
        {
            const double z = 0.5 * (za + zb) + 0.5 * (zb - za) * g5[g];
            const double wz = 0.5 * (zb - za) * w5[g];
            const double sigma = law.Stress(axial + k * z);
            std::vector<double> ys;
            for (const auto& ring : rotated)
                for (std::size_t j = 0; j < ring.size(); ++j)
                {
                    const Vec2<double>& p = ring[j];
                    const Vec2<double>& q = ring[(j + 1) % ring.size()];
                    if ((p.y <= z) != (q.y <= z))
                        ys.push_back(p.x + (q.x - p.x) * (z - p.y) / (q.y - p.y));
                }
            std::sort(ys.begin(), ys.end());
            for (std::size_t j = 0; j + 1 < ys.size(); j += 2)
                for (const double t : {-g2, g2})
                {
                    const double yr = 0.5 * (ys[j] + ys[j + 1]) + 0.5 * (ys[j + 1] - ys[j]) * t;
                    const double w = wz * 0.5 * (ys[j + 1] - ys[j]);
                    // Back to section coordinates.
                    const double y = yr * c - z * s;
                    const double zs = yr * s + z * c;
                    sums[0] += w * sigma;
                    sums[1] += w * sigma * zs;
                    sums[2] += w * sigma * y;
                    sums[3] += w * std::fabs(sigma);
                }
        }
    }
    return sums;
}

std::vector<Vec2<double>> Star(std::mt19937& rng, Vec2<double> centre, double rMin, double rMax,
                               int n, bool clockwise)
{
    std::uniform_real_distribution<double> radius(rMin, rMax);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<Vec2<double>> points;
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * kPi * (i + 0.5 + jitter(rng)) / n;
        const double r = radius(rng);
        points.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    if (clockwise)
        std::reverse(points.begin(), points.end());
    return points;
}

struct RandomCase
{
    std::vector<CPolygon> polygons;
    Law law;
    double axial;
    double k;
    double angle;
};

RandomCase MakeCase(std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> count(5, 12);
    RandomCase c;
    const Vec2<double> centre(unit(rng) * 0.4 - 0.2, unit(rng) * 0.4 - 0.2);
    c.polygons.push_back(Polygon(Star(rng, centre, 0.15, 0.3, count(rng), false)));
    const int holes = std::uniform_int_distribution<int>(0, 2)(rng);
    for (int h = 0; h < holes; ++h)
    {
        const Vec2<double> at(centre.x + (h == 0 ? 0.075 : -0.075), centre.y);
        c.polygons.push_back(Polygon(Star(rng, at, 0.02, 0.055, count(rng), true)));
    }
    double e = -0.004 + 0.0035 * unit(rng);
    const int segments = std::uniform_int_distribution<int>(2, 5)(rng);
    for (int i = 0; i < segments; ++i)
    {
        const double next = e + 0.0005 + 0.0015 * unit(rng);
        c.law.segments.emplace_back(e, next, (unit(rng) - 0.5) * 2e13, (unit(rng) - 0.5) * 2e10,
                                    (unit(rng) - 0.5) * 4e7);
        e = next;
    }
    // The strain at the outline's centre lies within the law, and the plane reaches past it.
    c.angle = (unit(rng) * 2.0 - 1.0) * kPi;
    c.k = 0.004 + 0.03 * unit(rng);
    const double first = c.law.segments.front().Lower();
    const double atCentre = first + (e - first) * unit(rng);
    c.axial = atCentre - c.k * (centre.y * std::cos(c.angle) - centre.x * std::sin(c.angle));
    return c;
}

PellixLoad IntegrateCase(const std::vector<CPolygon>& polygons, const Law& law, double axial,
                         double k, double angle)
{
    CMatCurveParam curve(L"random");
    for (const CSegment& s : law.segments)
        curve.AddSegment(s);
    SolverSettings settings = Settings(Component(polygons, MAT_STEEL));
    settings.steelMaterials.emplace(0, Steel(curve));
    return CIntegration9(settings).Integrate(Plane(axial, k, angle)).load;
}

} // namespace

TEST(CIntegration9, ExactAgainstGaussQuadratureOnRandomSections)
{
    std::mt19937 rng(20240522);
    for (int trial = 0; trial < 60; ++trial)
    {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const RandomCase c = MakeCase(rng);
        const std::array<double, 4> q = Quadrature(c.polygons, c.law, c.axial, c.k, c.angle);
        const PellixLoad load = IntegrateCase(c.polygons, c.law, c.axial, c.k, c.angle);
        const double scale = q[3];
        ASSERT_GT(scale, 0.0);
        // Loads are tension-positive: fx = -∫σ, myy = -∫σz, mzz = ∫σy.
        ExpectRelative(load.fx, -q[0], scale, 1e-10, "fx");
        ExpectRelative(load.myy, -q[1], scale, 1e-10, "myy");
        ExpectRelative(load.mzz, q[2], scale, 1e-10, "mzz");
    }
}

TEST(CIntegration9, TranslationRotationAndVertexOrderLeaveTheResultAlone)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20; ++trial)
    {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const RandomCase c = MakeCase(rng);
        const PellixLoad base = IntegrateCase(c.polygons, c.law, c.axial, c.k, c.angle);
        const double scale = Quadrature(c.polygons, c.law, c.axial, c.k, c.angle)[3];

        // Section and plane moved together by t: the force stays, the moments gain N t.
        const Vec2<double> t(0.7, -0.4);
        std::vector<CPolygon> moved = c.polygons;
        for (CPolygon& p : moved)
            p.Translate(t);
        const double across = t.y * std::cos(c.angle) - t.x * std::sin(c.angle);
        const PellixLoad shifted =
            IntegrateCase(moved, c.law, c.axial - c.k * across, c.k, c.angle);
        ExpectRelative(shifted.fx, base.fx, scale, 1e-10, "moved fx");
        ExpectRelative(shifted.myy, base.myy + base.fx * t.y, scale, 1e-10, "moved myy");
        ExpectRelative(shifted.mzz, base.mzz - base.fx * t.x, scale, 1e-10, "moved mzz");

        // Section and neutral axis turned together by b: the moment vector turns with them.
        const double b = 1.1;
        std::vector<CPolygon> turned = c.polygons;
        for (CPolygon& p : turned)
            p.RotateBy(b);
        const PellixLoad rotated = IntegrateCase(turned, c.law, c.axial, c.k, c.angle + b);
        // (∫σy, ∫σz) = (mzz, -myy) turns like a point.
        const double sy = base.mzz;
        const double sz = -base.myy;
        ExpectRelative(rotated.fx, base.fx, scale, 1e-10, "turned fx");
        ExpectRelative(rotated.mzz, sy * std::cos(b) - sz * std::sin(b), scale, 1e-10,
                       "turned mzz");
        ExpectRelative(-rotated.myy, sy * std::sin(b) + sz * std::cos(b), scale, 1e-10,
                       "turned myy");

        // Every ring started at another vertex.
        std::vector<CPolygon> shiftedStart;
        for (const CPolygon& p : c.polygons)
        {
            std::vector<Vec2<double>> points = p.Points();
            std::rotate(points.begin(), points.begin() + 2, points.end());
            shiftedStart.push_back(Polygon(points));
        }
        const PellixLoad reordered = IntegrateCase(shiftedStart, c.law, c.axial, c.k, c.angle);
        ExpectRelative(reordered.fx, base.fx, scale, 1e-10, "reordered fx");
        ExpectRelative(reordered.myy, base.myy, scale, 1e-10, "reordered myy");
        ExpectRelative(reordered.mzz, base.mzz, scale, 1e-10, "reordered mzz");
    }
}

// Closed forms ----------------------------------------------------------------------------------

namespace
{

std::vector<CBar> BeamBars()
{
    return {
        PrestrainedBar(-0.1, -kH / 2 + kCover, 0.020), PrestrainedBar(0.0, -kH / 2 + kCover, 0.020),
        PrestrainedBar(0.1, -kH / 2 + kCover, 0.020), PrestrainedBar(-0.1, kH / 2 - kCover, 0.012),
        PrestrainedBar(0.1, kH / 2 - kCover, 0.012)};
}

/// ∫σ de and ∫σ e de of the parabola-rectangle from 0 to e (e within [0, εcu2]).
double StressArea(double e)
{
    if (e <= 0.0)
        return 0.0;
    const double p = std::fmin(e, kEc2Strain);
    double g = kFcd * (p * p / kEc2Strain - p * p * p / (3.0 * kEc2Strain * kEc2Strain));
    if (e > kEc2Strain)
        g += kFcd * (e - kEc2Strain);
    return g;
}
double StressMoment(double e)
{
    if (e <= 0.0)
        return 0.0;
    const double p = std::fmin(e, kEc2Strain);
    double g = kFcd * (2.0 * p * p * p / (3.0 * kEc2Strain) -
                       p * p * p * p / (4.0 * kEc2Strain * kEc2Strain));
    if (e > kEc2Strain)
        g += kFcd * (e * e - kEc2Strain * kEc2Strain) / 2.0;
    return g;
}

/// (N, M about the centroid) of the beam by hand, compression positive, for εcu2 at the top
/// and the neutral axis at depth x.
std::pair<double, double> BeamByHand(double x, const std::vector<CBar>& bars)
{
    const double top = kH / 2;
    double n = 0.0;
    double m = 0.0;
    if (x <= kH)
    {
        // The whole parabola-rectangle block: C = 17/21 fcd b x at 99/238 x below the top.
        const double c = 17.0 / 21.0 * kFcd * kB * x;
        n += c;
        m += c * (top - 99.0 / 238.0 * x);
    }
    else
    {
        // The block cut at the bottom face: integrate over the strains between the faces.
        const double k = kEcu2 / x;
        const double bottom = kEcu2 - k * kH;
        const double c = kB / k * (StressArea(kEcu2) - StressArea(bottom));
        // Distance above the neutral axis s = e / k; the moment about it, then about the
        // centroid, which lies x - h/2 above the neutral axis.
        const double about = kB / (k * k) * (StressMoment(kEcu2) - StressMoment(bottom));
        n += c;
        m += about - c * (x - top);
    }
    for (const CBar& bar : bars)
    {
        const double z = bar.Position().y;
        const double e = kEcu2 * (z - (top - x)) / x;
        const double f = (BarStress(e) - ConcreteStress(e)) * bar.Area();
        n += f;
        m += f * z;
    }
    return {n, m};
}

} // namespace

TEST(CIntegration9, RectangleWithBarsMatchesTheParabolaRectangleClosedForm)
{
    const std::vector<CBar> bars = BeamBars();
    const CIntegration9 integrator(Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, bars)));
    const double d = kH - kCover;
    const double balanced = kEcu2 / (kEcu2 + kEyd) * d;
    for (const double x : {0.1 * kH, 0.3 * kH, balanced, kH, 1.2 * kH})
    {
        SCOPED_TRACE("x = " + std::to_string(x));
        const double k = kEcu2 / x;
        const double axial = kEcu2 - k * kH / 2;
        const DetailedIntegrationResult r = integrator.Integrate(Plane(axial, k));
        const auto [n, m] = BeamByHand(x, bars);
        EXPECT_NEAR(r.load.fx, -n, 1e-9 * std::fabs(n));
        EXPECT_NEAR(r.load.myy, -m, 1e-9 * std::fabs(m));
        EXPECT_NEAR(r.load.mzz, 0.0, 1e-9 * std::fabs(m));
        EXPECT_EQ(r.deformation.ex, Plane(axial, k).ex);
        EXPECT_TRUE(std::isnan(r.utilisation));
        EXPECT_EQ(r.reductionFactor, 1.0);
        ASSERT_EQ(r.componentDetails.size(), 1u);
        EXPECT_EQ(r.componentDetails.at(0).component->Concrete().Bars().size(), bars.size());
    }
}

// Every record of an integration held a copy of the component, outline and bars, and a mesh
// build keeps thousands of records at once: they share the integrator's one copy instead.
TEST(CIntegration9, RecordsOfEveryIntegrationShareOneComponent)
{
    const CIntegration9 integrator(
        Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars())));
    const DetailedIntegrationResult a = integrator.Integrate(Plane(0.001, 0.01));
    const DetailedIntegrationResult b = integrator.Integrate(Plane(-0.002, 0.03));
    const DetailedIntegrationResult copy = a;
    const Kavro::Data::Pellix::SolverComponent& shared = a.componentDetails.at(0).component.get();
    EXPECT_EQ(&b.componentDetails.at(0).component.get(), &shared);
    EXPECT_EQ(&copy.componentDetails.at(0).component.get(), &shared);
    EXPECT_EQ(shared.Concrete().Bars().size(), BeamBars().size());
}

TEST(CIntegration9, UniformCompressionAtTheParabolaPeak)
{
    const std::vector<CBar> bars = BeamBars();
    const CIntegration9 integrator(Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, bars)));
    double n = kFcd * kB * kH;
    double m = 0.0;
    for (const CBar& bar : bars)
    {
        const double f = (kEs * kEc2Strain - kFcd) * bar.Area();
        n += f;
        m += f * bar.Position().y;
    }
    const DetailedIntegrationResult r = integrator.Integrate(Deformation(-kEc2Strain, 0, 0));
    EXPECT_NEAR(r.load.fx, -n, 1e-9 * n);
    EXPECT_NEAR(r.load.myy, -m, 1e-9 * n * kH);
    EXPECT_NEAR(r.load.mzz, 0.0, 1e-9 * n * kH);
    // Uniform compression: the limit is εc2 (EN 1992-1-1 6.1(5)).
    EXPECT_NEAR(r.deformationUtilisation, 1.0, 1e-12);
}

TEST(CIntegration9, SquareUnderTurnedPlanesGivesTheTurnedMoments)
{
    const double a = 0.4;
    const double c = 0.15;
    const std::vector<CBar> bars = {PrestrainedBar(-c, -c, 0.02), PrestrainedBar(c, -c, 0.02),
                                    PrestrainedBar(c, c, 0.02), PrestrainedBar(-c, c, 0.02)};
    const double x = 0.25;
    const double k = kEcu2 / x;
    const double axial = kEcu2 - k * a / 2;
    // By hand about the y axis: the block in the square, the bars less the concrete they take.
    const double cForce = 17.0 / 21.0 * kFcd * a * x;
    double n = cForce;
    double m = cForce * (a / 2 - 99.0 / 238.0 * x);
    for (const CBar& bar : bars)
    {
        const double e = axial + k * bar.Position().y;
        const double f = (BarStress(e) - ConcreteStress(e)) * bar.Area();
        n += f;
        m += f * bar.Position().y;
    }
    for (const double degrees : {30.0, 90.0})
    {
        SCOPED_TRACE(std::to_string(degrees) + " degrees");
        const double b = degrees * kPi / 180.0;
        CSecComp square = Component({Rectangle(a, a)}, MAT_CONCRETE, bars);
        square.RotateBy(b);
        const CIntegration9 integrator(Settings(square));
        const DetailedIntegrationResult r = integrator.Integrate(Plane(axial, k, b));
        // (∫σy, ∫σz) = (0, m) turned by b.
        EXPECT_NEAR(r.load.fx, -n, 1e-9 * n);
        EXPECT_NEAR(r.load.mzz, -m * std::sin(b), 1e-9 * std::fabs(m));
        EXPECT_NEAR(-r.load.myy, m * std::cos(b), 1e-9 * std::fabs(m));
    }
}

TEST(CIntegration9, StrainBeyondTheCurveCarriesNoStress)
{
    // The top fibre at 5‰, past εcu2: above the 3.5‰ line the concrete carries nothing, also
    // where one edge runs from inside the curve to beyond it.
    const CIntegration9 integrator(Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE)));
    const double top = 0.005;
    const double k = top / kH;
    const double axial = top - k * kH / 2;
    const double c = kB / k * StressArea(kEcu2);
    const double about = kB / (k * k) * StressMoment(kEcu2); // about the bottom face
    const DetailedIntegrationResult r = integrator.Integrate(Plane(axial, k));
    EXPECT_NEAR(r.load.fx, -c, 1e-10 * c);
    EXPECT_NEAR(r.load.myy, -(about - c * kH / 2), 1e-10 * c * kH);
}

// A curve typed as many points is many segments, and a side of the outline is split at every
// one of their bounds: each piece must find its own segment without a scan of the whole curve,
// or one integration of a pasted curve of 100 000 points takes minutes. Counted, not timed:
// with N segments a side has about N pieces and each looks at about log2 N segments, so four
// times the segments cost a little over four times the looks (4 x 17 / 15 at 25 000 and
// 100 000); a scan costs N looks a piece, sixteen times as many. The numbers are those of the
// unsplit parabola-rectangle (EN 1992-1-1 3.1.7) by hand, whichever face the plane compresses.
TEST(CIntegration9, CurveOfManySegmentsIntegratesAsTheCurveItSamples)
{
    const double x = 0.4 * kH;
    const double k = kEcu2 / x;
    const auto [n, m] = BeamByHand(x, {});
    std::vector<std::uint64_t> looks;
    for (const int pieces : {25000, 100000})
    {
        SCOPED_TRACE("pieces = " + std::to_string(pieces));
        const CMatCurveParam smooth = ParabolaConcrete().Curve(LOADSTATE_ULS);
        CMatCurveParam fine(L"parabola-rectangle in many pieces");
        for (const CSegment& s : smooth.Segments())
        {
            const int parts = s.Lower() < 0.0 ? 1 : pieces / 2;
            for (int i = 0; i < parts; ++i)
                fine.AddSegment(
                    CSegment(s.Lower() + s.Length() * i / parts,
                             i + 1 == parts ? s.Upper() : s.Lower() + s.Length() * (i + 1) / parts,
                             s.A(), s.B(), s.C()));
        }
        SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE));
        CMatConc& concrete = settings.concreteMaterials[0][0][MATTENSION_CRACKED];
        concrete.SetCurve(LOADSTATE_ULS, fine);
        const CIntegration9 integrator(settings);

        const std::uint64_t before = CIntegration9::SegmentsLookedAtOnThisThread();
        for (const double angle : {0.0, kPi})
        {
            SCOPED_TRACE("angle = " + std::to_string(angle));
            // Turned by pi the plane compresses the bottom face: the same force, the moment
            // reversed.
            const double sign = angle == 0.0 ? 1.0 : -1.0;
            const DetailedIntegrationResult r =
                integrator.Integrate(Plane(kEcu2 - k * kH / 2, k, angle));
            EXPECT_NEAR(r.load.fx, -n, 1e-9 * n);
            EXPECT_NEAR(r.load.myy, -sign * m, 1e-9 * n * kH);
            EXPECT_NEAR(r.load.mzz, 0.0, 1e-9 * n * kH);
        }
        looks.push_back(CIntegration9::SegmentsLookedAtOnThisThread() - before);
        // Each of the two integrations looks at least once for every piece of a side.
        EXPECT_GE(looks.back(), 2u * static_cast<std::uint64_t>(pieces));
    }
    EXPECT_LT(looks[1], 8 * looks[0]) << looks[0] << " looks at 25 000 segments, " << looks[1]
                                      << " at 100 000";
}

TEST(CIntegration9, NegligibleCurvatureIntegratesAsUniformStrain)
{
    // A triangle off the origin: force σ A and moments σ times its first moments of area.
    const CPolygon triangle = Polygon({{0.1, 0.2}, {0.5, 0.25}, {0.2, 0.6}});
    const CIntegration9 integrator(Settings(Component({triangle}, MAT_CONCRETE)));
    const double e = 0.0013;
    const double sigma = ConcreteStress(e);
    const AreaIntegrals area = triangle.Integrals();
    for (const double k : {0.0, 5e-11, -5e-11})
    {
        SCOPED_TRACE(k);
        CSecPlane plane(e, Vec2<double>(k, 0.0));
        const DetailedIntegrationResult r = integrator.Integrate(Deformation(plane));
        EXPECT_NEAR(r.load.fx, -sigma * area.area, 1e-10 * sigma * area.area);
        EXPECT_NEAR(r.load.myy, -sigma * area.sz, 1e-10 * sigma * area.area);
        EXPECT_NEAR(r.load.mzz, sigma * area.sy, 1e-10 * sigma * area.area);
        EXPECT_NEAR(r.componentDetails.at(0).ku, 1.0, 1e-12); // zmax / zmax: axis at 0
    }
}

TEST(CIntegration9, BarsDisplaceConcreteOnlyInsideTheOutline)
{
    const double e = 0.0015;
    const double sigmaC = ConcreteStress(e);
    const double sigmaS = kEs * e;
    const CBar inside = PrestrainedBar(0.0, 0.1, 0.025);
    const CBar outside = PrestrainedBar(0.5, 0.1, 0.025);
    struct Case
    {
        const char* name;
        CBar bar;
        double expected;
    };
    const Case cases[] = {
        {"inside", inside, sigmaC * kB * kH + (sigmaS - sigmaC) * inside.Area()},
        {"outside", outside, sigmaC * kB * kH + sigmaS * outside.Area()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CIntegration9 integrator(
            Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, {c.bar})));
        const DetailedIntegrationResult r = integrator.Integrate(Deformation(-e, 0, 0));
        EXPECT_NEAR(r.load.fx, -c.expected, 1e-10 * c.expected);
    }
}

TEST(CIntegration9, PreloadIncludedInTheCurveLeavesOnlyTheStressOfTheDeformation)
{
    // A tendon-like bar preloaded by a tensile strain of 3‰ under a compression of 1‰.
    const double preload = 0.003;
    const double e = 0.001;
    const CBar bar = PrestrainedBar(0.0, 0.0, 0.02, preload);
    for (const bool included : {false, true})
    {
        SCOPED_TRACE(included);
        SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, {bar}));
        settings.preloadInclCurv = included;
        const CIntegration9 integrator(settings);
        const DetailedIntegrationResult r = integrator.Integrate(Deformation(-e, 0, 0));
        const double barStress =
            included ? BarStress(e - preload) - BarStress(-preload) : BarStress(e - preload);
        const double expected = ConcreteStress(e) * (kB * kH - bar.Area()) + barStress * bar.Area();
        EXPECT_NEAR(r.load.fx, -expected, 1e-10 * std::fabs(expected));
    }
}

TEST(CIntegration9, StrainUtilisationFollowsTheEc2Pivots)
{
    // EN 1992-1-1 6.1(5) Fig. 6.1: the top fibre may reach c_lim = min(εc2 + r h k, εcu2)
    // with r = 1 - εc2/εcu2 = 3/7 for fck up to 50 MPa; the bars their εud.
    const std::vector<CBar> bars = BeamBars();
    const CIntegration9 integrator(Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, bars)));
    ASSERT_TRUE(integrator.IsEurocode());
    const double r = 3.0 / 7.0;
    const double bottomBar = -kH / 2 + kCover;
    struct Case
    {
        double top; // strain at the top fibre
        double x;   // neutral-axis depth
    };
    const Case cases[] = {
        {0.0035, 0.1 * kH}, {0.002, 0.05},      {0.0035, 0.3 * kH},
        {0.0034, 1.2 * kH}, {0.0025, 2.0 * kH}, {0.0030, 0.9 * kH},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("top " + std::to_string(c.top) + ", x " + std::to_string(c.x));
        const double k = c.top / c.x;
        const double axial = c.top - k * kH / 2;
        const double cLim = std::fmin(kEc2Strain + r * kH * k, kEcu2);
        const double es = axial + k * bottomBar;
        const double expected = std::fmax(c.top / cLim, std::fabs(es) / kEud);
        EXPECT_NEAR(integrator.Integrate(Plane(axial, k)).deformationUtilisation, expected,
                    1e-12 * expected);
    }
    // Wholly in tension: the bars' limit, the concrete's unlimited marker of 1.0 aside.
    const double axial = -0.01;
    const double k = 0.01;
    const double es = axial + k * bottomBar;
    EXPECT_NEAR(integrator.Integrate(Plane(axial, k)).deformationUtilisation, std::fabs(es) / kEud,
                1e-12);
}

TEST(CIntegration9, SkewBendingOfAnLSectionMeasuresInTheTurnedFrame)
{
    // An L: the long leg along y, 400 by 100 mm, the short leg up the left side to 300 mm; two
    // bars in the long leg. Neutral axis at 30 degrees: in its frame z' = z cos 30 - y sin 30,
    // the top fibre is the corner (0, 300) and the bottom one the corner (400, 0).
    const CPolygon l = Polygon({{0, 0}, {0.4, 0}, {0.4, 0.1}, {0.1, 0.1}, {0.1, 0.3}, {0, 0.3}});
    const std::vector<CBar> bars = {PrestrainedBar(0.05, 0.05, 0.016),
                                    PrestrainedBar(0.35, 0.05, 0.016)};
    const CIntegration9 integrator(Settings(Component({l}, MAT_CONCRETE, bars)));
    const double angle = kPi / 6.0;
    const double c30 = std::sqrt(3.0) / 2.0;
    const double s30 = 0.5;
    const double zmax = 0.3 * c30;
    const double h = zmax - (-0.4 * s30);
    const double r = 3.0 / 7.0;

    // A plane whose top fibre governs with c_lim below εcu2.
    {
        const double k = 0.005;
        const double top = 0.003;
        const double cLim = kEc2Strain + r * h * k;
        ASSERT_LT(cLim, kEcu2);
        const DetailedIntegrationResult res = integrator.Integrate(Plane(top - k * zmax, k, angle));
        EXPECT_NEAR(res.deformationUtilisation, top / cLim, 1e-12);
    }
    // A plane with both bars in tension: ku and kuo from the turned positions.
    {
        const double k = 0.02;
        const double axial = kEcu2 - k * zmax;
        const double zna = -axial / k;
        double t = 0.0;
        double tz = 0.0;
        double least = 0.0;
        double zo = 0.0;
        for (const CBar& bar : bars)
        {
            const Vec2<double> p = bar.Position();
            const double z = p.y * c30 - p.x * s30;
            const double e = axial + k * z;
            ASSERT_LT(e, 0.0);
            const double f = BarStress(e) * bar.Area();
            t += f;
            tz += f * z;
            if (e < least)
            {
                least = e;
                zo = z;
            }
        }
        const double zt = tz / t;
        const DetailedIntegrationResult res = integrator.Integrate(Plane(axial, k, angle));
        const auto& details = res.componentDetails.at(0);
        EXPECT_NEAR(details.ku, (zmax - zna) / (zmax - zt), 1e-12);
        EXPECT_NEAR(details.kuo, (zmax - zna) / (zmax - zo), 1e-12);
        EXPECT_NEAR(res.deformationUtilisation, std::fmax(1.0, -least / kEud), 1e-12);
    }
}

TEST(CIntegration9, BarsKeepTheirOwnPlaneWhenTheComponentPrestrainIsKeptOffThem)
{
    // The component is prestrained by a curvature about z that its bars do not take; the
    // section plane bends about y. A bar's strain is that of the section plane alone.
    const CBar bar = PrestrainedBar(0.1, 0.15, 0.02);
    CSecComp component = Component({Rectangle(kB, kH)}, MAT_CONCRETE, {bar});
    SolverSettings settings = Settings(component);
    settings.components.clear();
    settings.components.emplace(0, SolverComponent(component, Deformation(0.0, 0.0, 0.004), false));
    const CIntegration9 integrator(settings);
    const double axial = 0.0005;
    const double k = 0.002;
    const Deformation d(-axial, -k, 0.0);
    const DetailedIntegrationResult r = integrator.Integrate(d);
    // Concrete plane: 0.0005 + 0.002 z + 0.004 y (compression positive; kzz enters as y).
    const auto concreteStrain = [&](double y, double z) { return axial + k * z + 0.004 * y; };
    // The concrete block by quadrature-free hand: stress is linear-quadratic in the plane,
    // so take its integral from the oracle's rule on the rectangle.
    Law law;
    const CMatConc concrete = ParabolaConcrete();
    for (const CSegment& s : concrete.Curve(LOADSTATE_ULS).Segments())
        law.segments.push_back(s);
    const CSecPlane concretePlane(axial, Vec2<double>(k, 0.004));
    const std::array<double, 4> block =
        Quadrature({Rectangle(kB, kH)}, law, axial, concretePlane.Value(3), concretePlane.Value(4));
    const double es = axial + k * bar.Position().y;
    const double displaced =
        ConcreteStress(concreteStrain(bar.Position().x, bar.Position().y)) * bar.Area();
    const double expected = block[0] + BarStress(es) * bar.Area() - displaced;
    EXPECT_NEAR(r.load.fx, -expected, 1e-10 * block[3]);
}

// Reduction keys ----------------------------------------------------------------------------------

TEST(CIntegration9, SteelMemberFactorIsThatOfItsMostTensileFibre)
{
    // ACI 318-19 (code 36) at the ultimate state: a steel rectangle bent about y. Whatever
    // the order of its vertices, the factor is that of the extreme tension fibre.
    const double ey = kEyd;
    const double et = 1.5 * ey; // at the bottom fibre
    const double k = 0.004;
    const double axial = -et + k * kH / 2;
    const double expected = 0.75 + (et - ey) * 0.15 / ey;
    for (int start = 0; start < 4; ++start)
    {
        SCOPED_TRACE(start);
        std::vector<Vec2<double>> points = Rectangle(kB, kH).Points();
        std::rotate(points.begin(), points.begin() + start, points.end());
        SolverSettings settings = Settings(Component({Polygon(points)}, MAT_STEEL), 36);
        settings.steelMaterials.emplace(0, Steel(BarCurve()));
        settings.phiMethod = Kavro::Tarnex::PhiMethod::PHI_ACI318_19;
        const CIntegration9 integrator(settings);
        const auto r = integrator.Integrate(Plane(axial, k));
        const auto& factors = r.componentDetails.at(0).reductionFactors;
        ASSERT_EQ(factors.count(1), 1u);
        EXPECT_NEAR(factors.at(1), expected, 1e-12);
        EXPECT_EQ(factors.size(), 1u);
    }
}

TEST(CIntegration9, ConcreteFactorsUnderAci318)
{
    // ACI 318-19 21.2.2: tied section, phi from 0.65 at εty to 0.9 at εty + 0.003 in the
    // extreme tension steel; plain concrete 0.6 (21.2.1).
    SolverSettings settings =
        Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars()), 36);
    settings.phiMethod = Kavro::Tarnex::PhiMethod::PHI_ACI318_19;
    const CIntegration9 integrator(settings);
    const double x = 0.2;
    const double k = 0.003 / x;
    const double axial = 0.003 - k * kH / 2;
    const double et = -(axial + k * (-kH / 2 + kCover));
    const auto r = integrator.Integrate(Plane(axial, k));
    const auto& factors = r.componentDetails.at(0).reductionFactors;
    EXPECT_NEAR(factors.at(6), 0.65 + (et - kEyd) * 0.25 / 0.003, 1e-12);
    EXPECT_NEAR(factors.at(2), 0.6, 1e-15);
    EXPECT_EQ(factors.count(1), 0u);

    // The serviceability state records none.
    settings.loadState = LOADSTATE_SLS;
    settings.concreteMaterials[0][0][MATTENSION_CRACKED] = ParabolaConcrete();
    EXPECT_TRUE(CIntegration9(settings)
                    .Integrate(Plane(axial, k))
                    .componentDetails.at(0)
                    .reductionFactors.empty());
}

TEST(CIntegration9, BarFactorFollowsAci318_19Table)
{
    // ACI 318-19 Table 21.2.2 (tied): εcu = 0.003 at the top, the tension bars at εt;
    // φ = 0.65 + 0.25 (εt - εty)/0.003 within [0.65, 0.9], εty = fy/Es of the bar.
    SolverSettings settings =
        Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars()), 36);
    settings.phiMethod = Kavro::Tarnex::PhiMethod::PHI_ACI318_19;
    const CIntegration9 integrator(settings);
    const double ety = kFyd / kEs;
    const double zb = -kH / 2 + kCover;
    for (const double et : {0.0005, ety, ety + 0.0015, ety + 0.003, ety + 0.006})
    {
        SCOPED_TRACE(et);
        const double k = (0.003 + et) / (kH / 2 - zb);
        const double axial = 0.003 - k * kH / 2;
        const double expected = std::clamp(0.65 + 0.25 * (et - ety) / 0.003, 0.65, 0.9);
        const auto r = integrator.Integrate(Plane(axial, k));
        EXPECT_NEAR(r.componentDetails.at(0).reductionFactors.at(6), expected, 1e-12);

        // The single-load query scales the load by that factor.
        const Data::Pellix9::IntegrationResult single = r;
        integrator.ApplyReductionFactorsACI(single);
        EXPECT_NEAR(single.reductionFactor, expected, 1e-12);
        EXPECT_NEAR(single.load.myy, expected * r.load.myy, 1e-9 * std::fabs(r.load.myy));
        EXPECT_NEAR(single.load.fx, expected * r.load.fx, 1e-9 * std::fabs(r.load.myy));
    }
    EXPECT_TRUE(integrator.ShouldApplyReductionFactors());
}

TEST(CIntegration9, VolumeResultsEachTakeTheirOwnFactor)
{
    SolverSettings settings =
        Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars()), 36);
    settings.phiMethod = Kavro::Tarnex::PhiMethod::PHI_ACI318_19;
    const CIntegration9 integrator(settings);
    Data::Pellix9::ResultVolume volume(integrator.GetDeformationLimits(),
                                       integrator.GetUniaxialDeformationResults());
    const double ety = kFyd / kEs;
    const double zb = -kH / 2 + kCover;
    std::vector<double> expected;
    std::vector<PellixLoad> unreduced;
    for (const double et : {0.001, ety + 0.001, ety + 0.002, 0.01})
    {
        const double k = (0.003 + et) / (kH / 2 - zb);
        const auto r = integrator.Integrate(Plane(0.003 - k * kH / 2, k));
        volume.Add(r);
        unreduced.push_back(r.load);
        expected.push_back(std::clamp(0.65 + 0.25 * (et - ety) / 0.003, 0.65, 0.9));
    }
    integrator.ApplyReductionFactors(volume);
    ASSERT_EQ(volume.Results().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& r = volume.Results()[i];
        EXPECT_NEAR(r.reductionFactor, expected[i], 1e-12);
        EXPECT_NEAR(r.load.myy, expected[i] * unreduced[i].myy, 1e-9 * std::fabs(unreduced[i].myy));
    }

    // Outside the ultimate state nothing is reduced.
    settings.loadState = LOADSTATE_SLS;
    const CIntegration9 service(settings);
    EXPECT_FALSE(service.ShouldApplyReductionFactors());
    const Data::Pellix9::IntegrationResult r = integrator.Integrate(Plane(0.001, 0.01));
    const PellixLoad before = r.load;
    service.ApplyReductionFactor(r, volume);
    EXPECT_EQ(r.load.myy, before.myy);
    EXPECT_EQ(r.reductionFactor, 1.0);
    // Nor under a code without strength reduction.
    EXPECT_FALSE(CIntegration9(Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars())))
                     .ShouldApplyReductionFactors());
}

TEST(CIntegration9, BarFactorsWinOverPlainConcreteOfOtherComponents)
{
    // ACI 318-19: a plain concrete flange (0.6, 21.2.1) over a reinforced web whose bars are
    // tension-controlled (0.9): the bars govern.
    SolverSettings settings =
        Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars()), 36);
    settings.phiMethod = Kavro::Tarnex::PhiMethod::PHI_ACI318_19;
    settings.components.emplace(
        1, SolverComponent(
               Component(
                   {Polygon(
                       {{-0.5, kH / 2}, {0.5, kH / 2}, {0.5, kH / 2 + 0.1}, {-0.5, kH / 2 + 0.1}})},
                   MAT_CONCRETE),
               Deformation(), true));
    const CIntegration9 integrator(settings);
    const double k = 0.04;
    const auto r = integrator.Integrate(Plane(0.003 - k * (kH / 2 + 0.1), k));
    EXPECT_EQ(r.componentDetails.at(1).reductionFactors.at(2), 0.6);
    EXPECT_EQ(r.componentDetails.at(0).reductionFactors.at(6), 0.9);
    const Data::Pellix9::IntegrationResult single = r;
    integrator.ApplyReductionFactorsACI(single);
    EXPECT_EQ(single.reductionFactor, 0.9);
}

TEST(CIntegration9, FrpBarsGovernOverPlainConcrete)
{
    // ACI 440.1R-15 7.2.1 shape: 0.65 (tied) up to εfu/1.4, 0.5 at εfu. An FRP-reinforced
    // section takes its bars' factor, not the plain-concrete 0.6 of ACI 318-19 21.2.1.
    const double efu = 0.014;
    const double ef = 50e9;
    CMatCurveParam frpCurve(L"frp");
    frpCurve.AddSegment(CSegment(-efu, 0.0, 0.0, ef, 0.0));
    frpCurve.SetEpsilon(LOADSIGN_TENSION, efu, efu, efu);
    frpCurve.SetEpsilon(LOADSIGN_COMPRESSION, 0.0, 0.0, 0.0);
    CMatRebar frp;
    frp.SetType(3);
    frp.SetE(ef);
    frp.SetFy(ef * efu);
    frp.SetCurve(LOADSTATE_ULS, frpCurve);
    frp.SetCurve(LOADSTATE_SLS, frpCurve);

    const double zb = -kH / 2 + kCover;
    CBar bar = PrestrainedBar(0.0, zb, 0.02);
    bar.SetGrade(1);
    SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, {bar}), 36);
    settings.phiMethod = Kavro::Tarnex::PhiMethod::PHI_ACI318_19;
    settings.reinforcementMaterials.emplace(1, frp);
    const CIntegration9 integrator(settings);
    const double et = 0.012;
    const double k = (0.003 + et) / (kH / 2 - zb);
    const auto r = integrator.Integrate(Plane(0.003 - k * kH / 2, k));
    const double expected = 0.65 + (et - efu / 1.4) * (0.5 - 0.65) / (efu - efu / 1.4);
    EXPECT_NEAR(r.componentDetails.at(0).reductionFactors.at(4608), expected, 1e-12);
    const Data::Pellix9::IntegrationResult single = r;
    integrator.ApplyReductionFactorsACI(single);
    EXPECT_NEAR(single.reductionFactor, expected, 1e-12);

    // With steel bars too, the smaller of the two bar factors governs.
    SolverSettings mixed = settings;
    CSecComp both =
        Component({Rectangle(kB, kH)}, MAT_CONCRETE, {bar, PrestrainedBar(0.05, zb, 0.02)});
    mixed.components.clear();
    mixed.components.emplace(0, SolverComponent(both, Deformation(), true));
    const CIntegration9 mixedIntegrator(mixed);
    const auto rm = mixedIntegrator.Integrate(Plane(0.003 - k * kH / 2, k));
    EXPECT_EQ(rm.componentDetails.at(0).reductionFactors.at(6), 0.9);
    const Data::Pellix9::IntegrationResult mixedSingle = rm;
    mixedIntegrator.ApplyReductionFactorsACI(mixedSingle);
    EXPECT_NEAR(mixedSingle.reductionFactor, expected, 1e-12);
}

TEST(CIntegration9, MinimumTargetKuoOfTheWeakestBar)
{
    // AS 3600 8.1.5: kuo at which the bar yields when the concrete reaches 0.003.
    CMatRebar weak = DesignRebar();
    weak.SetFy(250e6);
    weak.SetE(200e9);
    CBar weakBar = PrestrainedBar(0.0, 0.0, 0.02);
    weakBar.SetGrade(1);
    std::vector<CBar> bars = BeamBars();
    bars.push_back(weakBar);
    SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, bars), 23);
    settings.reinforcementMaterials.emplace(1, weak);
    EXPECT_NEAR(CIntegration9(settings).FindMinTargetKuoAS(), 0.003 / (250e6 / 200e9 + 0.003),
                1e-15);
    const SolverSettings only =
        Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars()), 23);
    EXPECT_NEAR(CIntegration9(only).FindMinTargetKuoAS(), 0.003 / (500e6 / kEs + 0.003), 1e-15);
    EXPECT_EQ(CIntegration9(Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE), 23))
                  .FindMinTargetKuoAS(),
              std::numeric_limits<double>::infinity());
    settings.reinforcementMaterials.erase(1);
    EXPECT_THROW(CIntegration9(settings).FindMinTargetKuoAS(), std::out_of_range);
}

TEST(CIntegration9, AsRuleUsesTheUserFactorAndLeavesZeroLoads)
{
    // AS 3600-2009 2.2.2: a task factor replaces the table; the applied factor is at most 1.
    // Bars placed symmetrically, so that uniform tension gives no moment.
    const std::vector<CBar> bars = {PrestrainedBar(-0.1, -0.2, 0.02),
                                    PrestrainedBar(0.1, -0.2, 0.02), PrestrainedBar(0.1, 0.2, 0.02),
                                    PrestrainedBar(-0.1, 0.2, 0.02)};
    SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, bars), 23);
    settings.phi = 0.7;
    const CIntegration9 integrator(settings);
    Data::Pellix9::ResultVolume volume(integrator.GetDeformationLimits(),
                                       integrator.GetUniaxialDeformationResults());
    const Data::Pellix9::IntegrationResult r = integrator.Integrate(Plane(-0.002, 0.0));
    const PellixLoad before = r.load;
    integrator.ApplyReductionFactor(r, volume);
    EXPECT_EQ(r.reductionFactor, 0.7);
    EXPECT_NEAR(r.load.fx, 0.7 * before.fx, 1e-9 * std::fabs(before.fx));

    // Pure tension under the table itself: 0.8 for class N bars, 0.64 for class L (uniform
    // elongation below 5 %).
    settings.phi = 0.0;
    for (const double eu : {0.05, 0.025})
    {
        SCOPED_TRACE(eu);
        settings.reinforcementMaterials.at(0).SetEpsilonU(eu);
        const CIntegration9 table(settings);
        const Data::Pellix9::IntegrationResult t = table.Integrate(Plane(-0.002, 0.0));
        table.ApplyReductionFactor(t, volume);
        EXPECT_EQ(t.reductionFactor, eu > 0.0499 ? 0.8 : 0.64);
    }

    const Data::Pellix9::IntegrationResult zero = integrator.Integrate(Plane(0.0, 0.0));
    integrator.ApplyReductionFactor(zero, volume);
    EXPECT_EQ(zero.reductionFactor, 1.0);
}

// Tension curves ----------------------------------------------------------------------------------

/// The parabola-rectangle concrete with a curved tension branch and the given tension model.
CMatConc TensionConcrete(MatModel tension)
{
    CMatConc concrete = ParabolaConcrete();
    CMatCurveParam curve(L"tension");
    curve.AddSegment(CSegment(-0.001, 0.0, kTensionA, kTensionB, 0.0));
    const CMatCurveParam base = concrete.Curve(LOADSTATE_ULS);
    for (const CSegment& segment : base.Segments())
        if (segment.Lower() >= 0.0)
            curve.AddSegment(segment);
    curve.SetEpsilon(LOADSIGN_TENSION, 0.0001, 0.0002, 0.001);
    curve.SetEpsilon(LOADSIGN_COMPRESSION, kEc2Strain, kEc2Strain, kEcu2);
    curve.SetMatModel(Design::CMatModel(MATMODEL_RECT_PARABOLA, tension));
    concrete.SetCurve(LOADSTATE_ULS, curve);
    concrete.SetCurve(LOADSTATE_SLS, curve);
    return concrete;
}

double TensionStress(double e)
{
    return (kTensionA * e + kTensionB) * e;
}

TEST(CIntegration9, EnvelopeTensionLineThroughTheMostTensilePoint)
{
    SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE));
    settings.concreteMaterials[0][0][MATTENSION_CRACKED] = TensionConcrete(MATMODEL_EXPLICIT_ENV);
    const Probe probe(settings);
    const CMatCurveParam curve =
        settings.concreteMaterials[0][0][MATTENSION_CRACKED].Curve(LOADSTATE_ULS);

    // Bent with tension at the bottom: the line through the curve at the bottom fibre.
    const double k = 0.002;
    const double axial = 0.0002;
    const double eMin = axial - k * kH / 2;
    CMatCurveParam env = probe.CurveExpEnv(0, Plane(axial, k).cSecPlane(), curve);
    ASSERT_EQ(env.NumSegment(), 3);
    EXPECT_EQ(env.Segment(0).Lower(), -1.0);
    EXPECT_NEAR(env.Stress(eMin), TensionStress(eMin), 1e-6);
    EXPECT_NEAR(env.Stress(0.001), ConcreteStress(0.001), 1e-6);
    EXPECT_TRUE(env.Name().empty());

    // Wholly in compression: the compressive secant at the least compressed point.
    const double eLeast = 0.0015 - 0.001 * kH / 2;
    env = probe.CurveExpEnv(0, Plane(0.0015, 0.001).cSecPlane(), curve);
    EXPECT_NEAR(env.Segment(0).B(), ConcreteStress(eLeast) / eLeast, 1e-3);

    // No strain at the least strained point: the slope at zero, never NaN.
    env = probe.CurveExpEnv(0, Plane(0.001, 0.004).cSecPlane(), curve);
    EXPECT_NEAR(env.Segment(0).B(), 2.0 * kFcd / kEc2Strain, 1e-3);

    // The integration uses it.
    const auto r = probe.Integrate(Plane(axial, k));
    EXPECT_NEAR(r.componentDetails.at(0).materialCurve.Stress(eMin), TensionStress(eMin), 1e-6);
}

TEST(CIntegration9, TR59LineNoStifferThanThePrestrainSecant)
{
    SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE));
    settings.concreteMaterials[0][0][MATTENSION_CRACKED] = TensionConcrete(MATMODEL_TR59);
    const CMatCurveParam curve =
        settings.concreteMaterials[0][0][MATTENSION_CRACKED].Curve(LOADSTATE_ULS);
    const double k = 0.002;
    const double axial = 0.0002;
    const double eMin = axial - k * kH / 2;
    {
        // Without prestrain: the secant at the most tensile point.
        const Probe probe(settings);
        const CMatCurveParam tr59 = probe.CurveTR59(0, Plane(axial, k).cSecPlane(), curve);
        EXPECT_NEAR(tr59.Segment(0).B(), TensionStress(eMin) / eMin, 1e-3);
        EXPECT_EQ(tr59.EpsilonElas(LOADSIGN_TENSION), 0.0001);
        EXPECT_EQ(tr59.EpsilonFail(LOADSIGN_TENSION), 0.001);
        // No strain there: the slope at zero.
        EXPECT_NEAR(probe.CurveTR59(0, Plane(0.001, 0.004).cSecPlane(), curve).Segment(0).B(),
                    2.0 * kFcd / kEc2Strain, 1e-3);
    }
    // A tensile prestrain of 0.0004: the secant there is the softer one.
    const double p = -0.0004;
    settings.components.at(0) =
        SolverComponent(Component({Rectangle(kB, kH)}, MAT_CONCRETE), Plane(p, 0.0), true);
    const Probe probe(settings);
    // The section plane compresses the bottom fibre a little, leaving it at -0.0003.
    const double axialP = 0.0006;
    const double eMinP = axialP - k * kH / 2 + p;
    const CSecPlane concretePlane = Plane(axialP + p, k).cSecPlane();
    const double e1 = TensionStress(eMinP) / eMinP;
    const double ep = TensionStress(p) / p;
    ASSERT_LT(ep, e1);
    EXPECT_NEAR(probe.CurveTR59(0, concretePlane, curve).Segment(0).B(), ep, 1e-3);
}

TEST(CIntegration9, PD6687TensionStiffening)
{
    // PD 6687: 0.7 N/mm² at the most tensile concrete point, proportionally less elsewhere.
    const double creep = 2.0;
    SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE));
    settings.components.emplace(1, SolverComponent(Component({Polygon({{-kB / 2, kH / 2},
                                                                       {kB / 2, kH / 2},
                                                                       {kB / 2, kH / 2 + 0.1},
                                                                       {-kB / 2, kH / 2 + 0.1}})},
                                                             MAT_CONCRETE),
                                                   Deformation(), true));
    settings.concreteMaterials[0][0][MATTENSION_CRACKED] = TensionConcrete(MATMODEL_PD6687);
    settings.loadTerm = LOADTERM_LONG;
    settings.creepCoefficients[0] = creep;
    settings.creepCoefficients[1] = creep;
    const CMatCurveParam curve =
        settings.concreteMaterials[0][0][MATTENSION_CRACKED].Curve(LOADSTATE_ULS);
    const double eeff = 32.8e9 / (1.0 + creep);
    // Tension growing upwards: the flange (component 1) holds the most tensile point.
    const double axial = -0.0002;
    const double k = -0.0004;
    const double eFlange = axial + k * (kH / 2 + 0.1);
    const Probe probe(settings);
    const CSecPlane plane = Plane(axial, k).cSecPlane();
    const CMatCurveParam flange = probe.CurvePD6687(1, plane, curve);
    EXPECT_NEAR(flange.Stress(eFlange), -700000.0, 1e-6);
    const CMatCurveParam web = probe.CurvePD6687(0, plane, curve);
    const double eWebTop = axial + k * kH / 2;
    EXPECT_NEAR(web.Stress(eWebTop), -700000.0 * eWebTop / eFlange, 1e-6);
    // Compression on the effective modulus, up to the failure strain.
    EXPECT_NEAR(web.Segment(1).B(), eeff, 1e-3);
    EXPECT_EQ(web.Segment(1).Upper(), kEcu2);
    EXPECT_EQ(web.MatModel().Tension(), MATMODEL_PD6687);
    EXPECT_EQ(web.MatModel().Compression(), MATMODEL_LINEAR);
    EXPECT_EQ(web.EpsilonFail(LOADSIGN_TENSION), -1.0);
    EXPECT_EQ(web.EpsilonElas(LOADSIGN_TENSION), 0.0001);
    EXPECT_EQ(web.EpsilonFail(LOADSIGN_COMPRESSION), kEcu2);

    // A tiny tensile strain would need more than Eeff: Eeff is the cap.
    const CMatCurveParam capped = probe.CurvePD6687(0, Plane(-1e-6, 0.0).cSecPlane(), curve);
    EXPECT_NEAR(capped.Segment(0).B(), eeff, 1e-3);
    // No tensile strain at all: Eeff, never a division by zero.
    for (const double e : {0.0, 0.001})
    {
        SCOPED_TRACE(e);
        const CMatCurveParam none = probe.CurvePD6687(0, Plane(e, 0.0).cSecPlane(), curve);
        EXPECT_NEAR(none.Segment(0).B(), eeff, 1e-3);
    }
}

TEST(CIntegration9, BS8110Part2TensionStiffening)
{
    // BS 8110-2 3.8.3: 0.55 N/mm² in tension, on Eeff = E/(1 + φ) for long-term loads.
    SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE));
    settings.concreteMaterials[0][0][MATTENSION_CRACKED] = TensionConcrete(MATMODEL_BS8110_PT2);
    settings.creepCoefficients[0] = 2.0;
    const CMatCurveParam curve =
        settings.concreteMaterials[0][0][MATTENSION_CRACKED].Curve(LOADSTATE_ULS);
    const CSecPlane plane = Plane(0.0002, 0.002).cSecPlane();
    for (const LoadTerm term : {LOADTERM_SHORT, LOADTERM_LONG})
    {
        SCOPED_TRACE(static_cast<int>(term));
        settings.loadTerm = term;
        const double eeff = term == LOADTERM_SHORT ? 32.8e9 : 32.8e9 / 3.0;
        const Probe probe(settings);
        // Plain concrete: the elastic line up to -0.55 MPa / Eeff, then a constant 0.55 MPa.
        const CMatCurveParam plain = probe.CurveBS8110Pt2(0, plane, curve);
        const double crack = -550000.0 / eeff;
        EXPECT_NEAR(plain.Stress(0.5 * crack), 0.5 * -550000.0, 1e-6);
        EXPECT_NEAR(plain.Stress(2.0 * crack), -550000.0, 1e-6);
        EXPECT_NEAR(plain.Stress(-0.5), -550000.0, 1e-6);
        EXPECT_NEAR(plain.Stress(0.001), ConcreteStress(0.001), 1e-6);
        EXPECT_EQ(plain.EpsilonFail(LOADSIGN_TENSION), 0.001);
    }

    // Bars in tension: the line reaches 0.55 MPa at the strain of their centroid.
    settings.loadTerm = LOADTERM_SHORT;
    settings.components.at(0) = SolverComponent(
        Component({Rectangle(kB, kH)}, MAT_CONCRETE, {PrestrainedBar(0.0, -0.2, 0.02)}),
        Deformation(), true);
    Probe probe(settings);
    const double a = 0.0002 - 0.002 * 0.2;
    const CMatCurveParam line = probe.CurveBS8110Pt2(0, plane, curve);
    EXPECT_NEAR(line.Stress(a), -550000.0, 1e-6);
    EXPECT_EQ(line.Segment(0).Lower(), -1.0);

    // Uncracked analyses keep the curve.
    probe.SetTension(MATTENSION_UNCRACKED);
    settings.concreteMaterials[0][0][MATTENSION_UNCRACKED] = TensionConcrete(MATMODEL_BS8110_PT2);
    EXPECT_EQ(probe.CurveBS8110Pt2(0, plane, curve), curve);
}

// Steps -------------------------------------------------------------------------------------------

TEST(CIntegration9, DistributionCurveAndEdgeSplits)
{
    const CMatCurveParam curve = ParabolaConcrete().Curve(LOADSTATE_ULS);
    const double axial = 0.001;
    const double k = 0.01;
    const CSecPlane plane(axial, Vec2<double>(k, 0.0));
    const CMatCurveParam distribution = Probe::StrsDistCurve(plane, curve);
    ASSERT_EQ(distribution.NumSegment(), 3);
    for (const double z : {-0.05, 0.03, 0.2})
    {
        SCOPED_TRACE(z);
        const double e = axial + k * z;
        double stress = 0.0;
        for (const CSegment& s : distribution.Segments())
            if (s.Includes(z))
                stress = s.Stress(z);
        EXPECT_NEAR(stress, ConcreteStress(e), 1e-6);
    }
    EXPECT_NEAR(distribution.Segment(2).Upper(), (kEcu2 - axial) / k, 1e-15);

    // An edge from z = -0.2 to 0.4 is cut at every bound it crosses: the lower and upper ends
    // of the curve's reach and the parabola's end.
    std::vector<CPolygon> polygons = {Polygon({{0.0, -0.2}, {0.0, 0.4}, {-0.1, 0.4}})};
    Probe::CheckPerimPoints(polygons, distribution);
    std::vector<double> heights;
    for (const auto& p : polygons[0].Points())
        heights.push_back(p.y);
    const std::vector<double> expected = {0.25, 0.1, -0.1, -0.2, -0.1, 0.1, 0.25, 0.4, 0.4};
    ASSERT_EQ(heights.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(heights[i], expected[i], 1e-14) << i;

    const CSecLimit least = Probe::MinConcStrn(polygons, plane);
    EXPECT_NEAR(least.Value(), axial - 0.2 * k, 1e-15);
    EXPECT_EQ(least.Point(), 3);
    EXPECT_EQ(least.Comp(), -1);

    // An edge parallel to the axis adds nothing.
    const Vec3<double> flat =
        Probe::IntegParaSurf({0.0, 0.1}, {0.3, 0.1}, CSegment(-1, 1, 1e9, 2e8, 3e7), false);
    EXPECT_EQ(flat.x, 0.0);
    EXPECT_EQ(flat.y, 0.0);
    EXPECT_EQ(flat.z, 0.0);
}

TEST(CIntegration9, CrackingAndYieldingSections)
{
    const CSecComp plain = Component({Rectangle(kB, kH)}, MAT_CONCRETE);
    const CSecComp reinforced = Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars());
    SolverSettings steel = Settings(Component({Rectangle(kB, kH)}, MAT_STEEL));
    steel.steelMaterials.emplace(0, Steel(BarCurve()));
    struct Case
    {
        const char* name;
        SolverSettings settings;
        LoadState state;
        bool crack;
        bool yield;
    };
    const Case cases[] = {
        {"plain ULS", Settings(plain), LOADSTATE_ULS, false, false},
        {"plain SLS", Settings(plain), LOADSTATE_SLS, true, false},
        {"reinforced SLS", Settings(reinforced), LOADSTATE_SLS, true, true},
        {"steel SLS", steel, LOADSTATE_SLS, false, true},
        {"empty", SolverSettings(), LOADSTATE_SLS, false, false},
    };
    for (Case c : cases)
    {
        SCOPED_TRACE(c.name);
        c.settings.loadState = c.state;
        const CIntegration9 integrator(c.settings);
        EXPECT_EQ(integrator.CanCrack(), c.crack);
        EXPECT_EQ(integrator.CanYield(), c.yield);
        EXPECT_FALSE(integrator.ShouldApplyReductionFactors());
    }
}

TEST(CIntegration9, MissingBarGradeIsAnOutOfRangeError)
{
    SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars()));
    settings.reinforcementMaterials.clear();
    const CIntegration9 integrator(settings);
    EXPECT_THROW(integrator.Integrate(Deformation(-0.001, 0, 0)), std::out_of_range);
    EXPECT_THROW(integrator.UltimateStrainLimits(), std::out_of_range);
    EXPECT_THROW(integrator.GetBalancedYieldResponse(0.0), std::out_of_range);
}

// Limits ------------------------------------------------------------------------------------------

namespace
{

struct Expected
{
    double tension;
    double compression;
    Vec2<double> at;
};

void ExpectEntries(const StrainLimitedDeformation& limits, const std::vector<Expected>& expected)
{
    const auto& entries = limits.Entries();
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_NEAR(entries[i].first.tension, expected[i].tension, 1e-15);
        EXPECT_NEAR(entries[i].first.compression, expected[i].compression, 1e-15);
        EXPECT_EQ(entries[i].second.x, expected[i].at.x);
        EXPECT_EQ(entries[i].second.y, expected[i].at.y);
    }
}

} // namespace

TEST(CIntegration9, StrainLimitsOfARectangleWithAPrestressedBar)
{
    const double preload = 0.001; // tensile
    const CBar plainBar = PrestrainedBar(-0.1, -0.2, 0.02);
    const CBar tendon = PrestrainedBar(0.1, -0.2, 0.02, preload);
    const CIntegration9 integrator(
        Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, {plainBar, tendon})));
    const std::vector<Vec2<double>> corners = Rectangle(kB, kH).Points();

    std::vector<Expected> ultimate;
    for (const auto& p : corners)
        ultimate.push_back({1.0, -kEcu2, p});
    ultimate.push_back({kEud, -kEud, plainBar.Position()});
    ultimate.push_back({kEud - preload, -kEud, tendon.Position()});
    ExpectEntries(integrator.UltimateStrainLimits(), ultimate);

    std::vector<Expected> noTension = ultimate;
    for (auto& e : noTension)
        e.tension = 0.0;
    ExpectEntries(integrator.NoTensionLimits(), noTension);
    std::vector<Expected> noCompression = ultimate;
    for (auto& e : noCompression)
        e.compression = 0.0;
    ExpectEntries(integrator.NoCompressionLimits(), noCompression);

    // Balanced yield: concrete keeps its failure strains, the bars take their elastic ones and
    // at least the concrete's in compression.
    std::vector<Expected> balanced;
    for (const auto& p : corners)
        balanced.push_back({1.0, -kEcu2, p});
    balanced.push_back({kEyd, -kEcu2, plainBar.Position()});
    balanced.push_back({kEyd - preload, -kEcu2, tendon.Position()});
    ExpectEntries(integrator.BalancedYieldStrainLimits(), balanced);

    // Cracking at fctm / Ecm (EN 1992-1-1 Table 3.1), here 2.9 MPa over 32.8 GPa.
    std::vector<Expected> cracking = ultimate;
    for (const auto& p : corners)
        cracking.push_back({2.9e6 / 32.8e9, -1.0, p});
    ExpectEntries(integrator.UltimateCrackingLimits(), cracking);

    // Balanced yield response: the integration of the limiting plane at that angle.
    const DetailedIntegrationResult balancedResponse = integrator.GetBalancedYieldResponse(0.3);
    const Deformation d = integrator.BalancedYieldStrainLimits().LimitingDeformation(0.3);
    EXPECT_EQ(balancedResponse.deformation.ex, d.ex);
    EXPECT_EQ(balancedResponse.load.fx, integrator.Integrate(d).load.fx);
}

// A bar grade drawn point by point as elastic-plastic with hardening yields at f_y / E, where its
// elastic line ends: ACI 318-19 Table 21.2.2 measures its tension strain from there, and the
// balanced-yield limits put the bars there.
TEST(CIntegration9, ABarDrawnWithHardeningYieldsWhereItsElasticLineEnds)
{
    const std::unique_ptr<Kavro::Data::Design::CConcCodeData> code(
        Kavro::Data::Design::ConcCodePtr(36));
    CMatRebar drawn = DesignRebar();
    const double points[][2] = {{0.0, 0.0}, {kEyd, kFyd}, {kEud, 1.08 * kFyd}};
    Kavro::Data::CTableD tension(13, 7);
    Kavro::Data::CTableD compression(13, 7);
    for (int i = 2; i >= 0; --i)
        tension.Add(-points[i][0], -points[i][1]);
    for (const auto& p : points)
        compression.Add(p[0], p[1]);
    for (const LoadState state : {LOADSTATE_ULS, LOADSTATE_SLS})
    {
        drawn.SetModel(state, LOADSIGN_BOTH, MATMODEL_EXPLICIT);
        drawn.SetTable(state, LOADSIGN_TENSION, tension);
        drawn.SetTable(state, LOADSIGN_COMPRESSION, compression);
        const Kavro::Data::Design::CMatInfo info(drawn.Curve(state).MatModel(), state,
                                                 LOADTERM_SHORT, 0.0, MATTENSION_UNCRACKED, 1.0);
        ASSERT_TRUE(code->SetRebarCurve(drawn, info));
    }
    // The drawn law is the one integrated: the hardening line between the two last points.
    ASSERT_NEAR(drawn.Curve(LOADSTATE_ULS).Stress(-0.5 * (kEyd + kEud)), -1.04 * kFyd, 1e-3);

    const std::vector<CBar> bars = BeamBars();
    SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, bars), 36);
    settings.phiMethod = Kavro::Tarnex::PhiMethod::PHI_ACI318_19;
    settings.reinforcementMaterials.at(0) = drawn;
    const CIntegration9 integrator(settings);

    const double zb = -kH / 2 + kCover;
    for (const double et : {0.0005, kEyd, kEyd + 0.0015, kEyd + 0.003, kEyd + 0.006})
    {
        SCOPED_TRACE(et);
        const double k = (0.003 + et) / (kH / 2 - zb);
        const double expected = std::clamp(0.65 + 0.25 * (et - kEyd) / 0.003, 0.65, 0.9);
        const auto r = integrator.Integrate(Plane(0.003 - k * kH / 2, k));
        EXPECT_NEAR(r.componentDetails.at(0).reductionFactors.at(6), expected, 1e-12);
    }

    // Concrete keeps its failure strains; the bars take f_y / E, at least eps_cu2 in compression.
    std::vector<Expected> balanced;
    const std::vector<Vec2<double>> corners = Rectangle(kB, kH).Points();
    for (const auto& p : corners)
        balanced.push_back({1.0, -kEcu2, p});
    for (const CBar& bar : bars)
        balanced.push_back({kEyd, -kEcu2, bar.Position()});
    ExpectEntries(integrator.BalancedYieldStrainLimits(), balanced);
}

TEST(CIntegration9, DeformationScalesAndUniaxialFailures)
{
    const double preload = 0.001;
    const CBar plainBar = PrestrainedBar(-0.1, -0.2, 0.02);
    const CBar tendon = PrestrainedBar(0.1, -0.2, 0.02, preload);
    const CIntegration9 integrator(
        Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, {plainBar, tendon})));

    // Unit tension: the tendon, already stretched by its preload, fails first; unit
    // compression: the concrete at εc2.
    const double u1 = (1.0 + preload) / kEud;
    const double u2 = 1.0 / kEc2Strain;
    const double e = 1.0 / std::fmin(u1, u2);
    const Vec3<double> limits = integrator.GetDeformationLimits();
    EXPECT_NEAR(limits.x, e, 1e-15);
    EXPECT_NEAR(limits.y, e / (kH / 2), 1e-15);
    EXPECT_NEAR(limits.z, e / (kB / 2), 1e-15);

    const auto results = integrator.GetUniaxialDeformationResults();
    const Deformation directions[6] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                       {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
    for (std::size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const DetailedIntegrationResult& r = results[i];
        EXPECT_GE(r.deformationUtilisation, 0.99);
        EXPECT_LE(r.deformationUtilisation, 1.0);
        // Along its own direction.
        const Vec3<double> v = r.deformation.Vector();
        const Vec3<double> u = directions[i].Vector();
        EXPECT_NEAR(v.x * u.y - v.y * u.x, 0.0, 1e-15);
        EXPECT_NEAR(v.x * u.z - v.z * u.x, 0.0, 1e-15);
        EXPECT_GT(v.x * u.x + v.y * u.y + v.z * u.z, 0.0);
    }
    // Pure compression at 0.999 εc2: the concrete and both bars, less what they displace.
    const double ec = 0.999 * kEc2Strain;
    const double n = ConcreteStress(ec) * kB * kH +
                     (BarStress(ec) - ConcreteStress(ec)) * plainBar.Area() +
                     (BarStress(ec - preload) - ConcreteStress(ec)) * tendon.Area();
    EXPECT_NEAR(results[0].load.fx, -n, 1e-9 * n);
}

TEST(CIntegration9, ForceCentroidOfUniformCapacities)
{
    // Bars off both axes: at 0.99 of the uniform limits the concrete is symmetric about the
    // origin, so the centroid is where the bar forces put it.
    const std::vector<CBar> bars = {PrestrainedBar(-0.1, -0.2, 0.02),
                                    PrestrainedBar(0.05, -0.2, 0.02),
                                    PrestrainedBar(0.1, 0.2, 0.02)};
    const CIntegration9 integrator(Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, bars)));
    const double compression = 0.99 * kEc2Strain;
    const double tension = -0.99 * kEud;
    double n = ConcreteStress(compression) * kB * kH;
    double my = 0.0;
    double mz = 0.0;
    for (const CBar& bar : bars)
    {
        const double f =
            (BarStress(compression) - ConcreteStress(compression) + BarStress(tension)) *
            bar.Area();
        n += f;
        my += f * bar.Position().x;
        mz += f * bar.Position().y;
    }
    ASSERT_GT(std::fabs(my / n), 1e-4);
    const Vec2<double> centroid = integrator.SectionForceCentroid();
    EXPECT_NEAR(centroid.x, my / n, 1e-12);
    EXPECT_NEAR(centroid.y, mz / n, 1e-12);
}

TEST(CIntegration9, ACopyIntegratesAsTheOriginalOnceTheOriginalIsGone)
{
    auto original = std::make_unique<CIntegration9>(
        Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars())));
    const Deformation d = Plane(0.0012, 0.009, 0.4);
    const DetailedIntegrationResult expected = original->Integrate(d);
    const CIntegration9 copy(*original);
    CIntegration9 assigned(Settings(Component({Rectangle(0.1, 0.1)}, MAT_CONCRETE)));
    assigned = *original;
    original.reset();
    for (const CIntegration9* integrator : {&copy, static_cast<const CIntegration9*>(&assigned)})
    {
        const DetailedIntegrationResult r = integrator->Integrate(d);
        EXPECT_EQ(r.load.Vector(), expected.load.Vector());
        EXPECT_EQ(r.deformationUtilisation, expected.deformationUtilisation);
        EXPECT_EQ(r.componentDetails.at(0).ku, expected.componentDetails.at(0).ku);
    }
}

TEST(CIntegration9, AZeroPrestrainAddsNothingToThePlaneNegativeZerosIncluded)
{
    // The section integration adds the component's prestrain to every plane it is given; an
    // integration of a deformation must give the same numbers, to the bit, whatever signs the
    // zeros of the plane and of the prestrain have. With the plane's kzz at -0.0 and kyy
    // negative, adding +0.0 turns the neutral-axis angle from +π to -π.
    const CSecComp component = Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars());
    const Deformation prestrains[] = {Deformation(), Deformation(-0.0, -0.0, 0.0),
                                      Deformation(0.0, -0.0, -0.0)};
    const Deformation planes[] = {
        Deformation(-0.0005, 0.004, -0.0), Deformation(-0.0005, 0.004, 0.0),
        Deformation(-0.0005, -0.004, -0.0), Deformation(-0.0, 0.004, 0.003),
        Deformation(0.0, -0.0, 0.003), Deformation(-0.0012, 0.0, 0.0),
        Deformation(-0.0012, -0.0, -0.0), Plane(0.001, 0.006, 2.0)};
    for (const Deformation& prestrain : prestrains)
    {
        SolverSettings settings = Settings(component);
        settings.components.clear();
        settings.components.emplace(0, SolverComponent(component, prestrain, true));
        const Probe probe(settings);
        for (const Deformation& d : planes)
        {
            SCOPED_TRACE(::testing::Message() << prestrain.ex << " " << prestrain.kyy << " "
                                              << prestrain.kzz << " / " << d.ex << " " << d.kyy
                                              << " " << d.kzz);
            const DetailedIntegrationResult r = probe.Integrate(d);
            std::map<int, CIntegration9::ComponentDetails> details;
            double utilisation = 0.0;
            const PellixLoad added(probe.IntegrateSection(d.cSecPlane(), details, utilisation, false));
            EXPECT_EQ(r.load.Vector(), added.Vector());
            EXPECT_EQ(r.deformationUtilisation, utilisation);
            EXPECT_EQ(r.componentDetails.at(0).ku, details.at(0).ku);
            EXPECT_EQ(r.componentDetails.at(0).kuo, details.at(0).kuo);
        }
    }
}

TEST(CIntegration9, TheTensionBehaviourSetAfterConstructionIsTheOneIntegrated)
{
    // A serviceability section whose uncracked concrete carries tension on E and whose cracked
    // concrete carries none: a uniform tensile strain gives E e A only while uncracked.
    constexpr double kTensionModulus = 32.8e9;
    SolverSettings settings = Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE));
    settings.loadState = LOADSTATE_SLS;
    CMatConc uncracked = ParabolaConcrete();
    CMatCurveParam curve = uncracked.Curve(LOADSTATE_SLS);
    std::vector<CSegment> segments = curve.Segments();
    segments.front() = CSegment(-0.001, 0.0, 0.0, kTensionModulus, 0.0);
    curve.SetSegments(segments);
    uncracked.SetCurve(LOADSTATE_SLS, curve);
    settings.concreteMaterials[0][0][MATTENSION_UNCRACKED] = uncracked;

    CIntegration9 integrator(settings);
    const double e = 0.0001;
    const Deformation d(e, 0.0, 0.0);
    EXPECT_EQ(integrator.Integrate(d).load.fx, 0.0);
    integrator.SetTension(MATTENSION_UNCRACKED);
    EXPECT_NEAR(integrator.Integrate(d).load.fx, kTensionModulus * e * kB * kH,
                1e-10 * kTensionModulus * e * kB * kH);
    integrator.SetTension(MATTENSION_CRACKED);
    EXPECT_EQ(integrator.Integrate(d).load.fx, 0.0);
}

TEST(CIntegration9, ConcurrentIntegrationsAgreeWithSerialOnes)
{
    const CIntegration9 integrator(
        Settings(Component({Rectangle(kB, kH)}, MAT_CONCRETE, BeamBars())));
    std::vector<Deformation> planes;
    for (int i = 0; i < 64; ++i)
        planes.push_back(Plane(0.001 - 0.0001 * i, 0.002 + 0.0005 * i, 0.1 * i));
    std::vector<PellixLoad> serial;
    for (const Deformation& d : planes)
        serial.push_back(integrator.Integrate(d).load);

    std::vector<PellixLoad> parallel(planes.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (std::size_t i = t; i < planes.size(); i += 4)
                    parallel[i] = integrator.Integrate(planes[i]).load;
            });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < planes.size(); ++i)
    {
        EXPECT_EQ(parallel[i].fx, serial[i].fx) << i;
        EXPECT_EQ(parallel[i].myy, serial[i].myy) << i;
        EXPECT_EQ(parallel[i].mzz, serial[i].mzz) << i;
    }
}
