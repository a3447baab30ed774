// Strength results of load cases near pure compression under the codes that cap the axial
// capacity (ACI 318, AASHTO LRFD), through the facade: the failure point of every ray that meets
// the cap lies on the cap, against the capped capacity worked out by hand from the codes'
// formulas over the program's own polygons.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"

#include "logic/PellixApp.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{

using Kavro::Tests::kPi;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

constexpr double kCapPsi = 6894.757293168;
constexpr double kCapKsi = 1000.0 * kCapPsi;

struct CapPoint
{
    double y;
    double z;
};

struct CapBar
{
    CapPoint at;
    double area;
};

/// A section as the program builds it: its outline polygon (m) and its bars.
struct CapSection
{
    const char* name;
    const char* profile;
    std::vector<CapPoint> outline;
    std::vector<CapBar> bars;
};

/// "STD C 500": 72 vertices on the 250 mm circle, the first on +y; CIRCLE 0,0 190 8 of 20 mm
/// bars, the first on +y.
CapSection CapCircle()
{
    CapSection s{"500 mm circle, 8 x 20 mm bars", "STD C 500", {}, {}};
    for (int i = 0; i < 72; ++i)
    {
        const double a = 2.0 * kPi * i / 72.0;
        s.outline.push_back({0.25 * std::cos(a), 0.25 * std::sin(a)});
    }
    for (int i = 0; i < 8; ++i)
    {
        const double a = 2.0 * kPi * i / 8.0;
        s.bars.push_back({{0.19 * std::cos(a), 0.19 * std::sin(a)}, kPi * 0.01 * 0.01});
    }
    return s;
}

/// "STD R 400 400" with eight 20 mm bars, their centres 60 mm from the faces.
CapSection CapSquare()
{
    CapSection s{"400 mm square, 8 x 20 mm bars",
                 "STD R 400 400",
                 {{-0.2, -0.2}, {0.2, -0.2}, {0.2, 0.2}, {-0.2, 0.2}},
                 {}};
    for (const double y : {-0.14, 0.0, 0.14})
    {
        for (const double z : {-0.14, 0.0, 0.14})
        {
            if (y != 0.0 || z != 0.0)
                s.bars.push_back({{y, z}, kPi * 0.01 * 0.01});
        }
    }
    return s;
}

/// Shoelace area of a polygon.
double CapArea(const std::vector<CapPoint>& p)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i)
    {
        const CapPoint& a = p[i];
        const CapPoint& b = p[(i + 1) % p.size()];
        twice += a.y * b.z - b.y * a.z;
    }
    return 0.5 * twice;
}

/// The first moment of a polygon's area about the line through the origin normal to `u`: the
/// integral of (p · u) over the area.
double CapFirstMoment(const std::vector<CapPoint>& p, const CapPoint& u)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i)
    {
        const CapPoint& a = p[i];
        const CapPoint& b = p[(i + 1) % p.size()];
        const double cross = a.y * b.z - b.y * a.z;
        sum += cross * ((a.y + b.y) * u.y + (a.z + b.z) * u.z);
    }
    return sum / 6.0;
}

/// The part of a polygon where p · u >= t (a convex clip by a half-plane).
std::vector<CapPoint> CapClip(const std::vector<CapPoint>& p, const CapPoint& u, double t)
{
    std::vector<CapPoint> out;
    for (std::size_t i = 0; i < p.size(); ++i)
    {
        const CapPoint& a = p[i];
        const CapPoint& b = p[(i + 1) % p.size()];
        const double da = a.y * u.y + a.z * u.z - t;
        const double db = b.y * u.y + b.z * u.z - t;
        if (da >= 0.0)
            out.push_back(a);
        if ((da >= 0.0) != (db >= 0.0))
        {
            const double s = da / (da - db);
            out.push_back({a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)});
        }
    }
    return out;
}

/// A code's strength law for the hand sums: the rectangular stress block alpha1 f'c over
/// beta1 c (ACI 318-19 22.2.2.4, AASHTO LRFD 5.6.2.2), the extreme fibre at ecu = 0.003, the
/// bars elastic-plastic; tied columns: phi for compression-controlled sections (ACI 318-19
/// Table 21.2.2, AASHTO LRFD 5.5.4.2) and Pn,max = 0.80 P0 (ACI 318-19 Table 22.4.2.1, AASHTO
/// LRFD 5.6.4.4).
struct CapCode
{
    const char* name;
    const wchar_t* code;
    const wchar_t* concrete;
    const wchar_t* rebar;
    double fc;
    double fy;
    double es;
    double beta1;
    double phi;
};

const CapCode kCapCodes[] = {
    {"ACI 318M-19", L"ACI318M_19", L"28 MPa", L"Grade 420", 28e6, 420e6, 200e9, 0.85, 0.65},
    // f'c = 5 ksi: beta1 = 0.85 - 0.05 (5 - 4) = 0.80.
    {"AASHTO LRFD 2017", L"AASHTO_LRFD_17", L"5000 psi", L"Grade 60", 5000.0 * kCapPsi,
     60.0 * kCapKsi, 29000.0 * kCapKsi, 0.80, 0.75},
};

/// The hand sums of one section under one code.
struct CapHand
{
    const CapSection& section;
    const CapCode& code;

    double SteelArea() const
    {
        return std::accumulate(section.bars.begin(), section.bars.end(), 0.0,
                               [](double s, const CapBar& b) { return s + b.area; });
    }
    /// P0 = 0.85 f'c (Ag - Ast) + fy Ast, compression positive.
    double P0() const
    {
        const double ast = SteelArea();
        return 0.85 * code.fc * (CapArea(section.outline) - ast) + code.fy * ast;
    }
    /// The capped design axial strength phi 0.80 P0, compression positive.
    double Capped() const { return code.phi * 0.80 * P0(); }

    struct Plane
    {
        double force = 0.0;  // compression positive
        double moment = 0.0; // about the centroid, towards u
        double tension = 0.0; // strain of the extreme tension bar, tension positive
    };

    /// The strength at the neutral-axis depth `x` from the extreme fibre on the side `u`.
    Plane At(const CapPoint& u, double x) const
    {
        double top = -1e300;
        for (const CapPoint& p : section.outline)
            top = std::max(top, p.y * u.y + p.z * u.z);
        const double block = 0.85 * code.fc;
        const std::vector<CapPoint> zone = CapClip(section.outline, u, top - code.beta1 * x);
        Plane plane;
        plane.force = block * CapArea(zone);
        plane.moment = block * CapFirstMoment(zone, u);
        plane.tension = -1e300;
        for (const CapBar& bar : section.bars)
        {
            const double depth = top - (bar.at.y * u.y + bar.at.z * u.z);
            const double strain = 0.003 * (1.0 - depth / x);
            const double displaced = depth <= code.beta1 * x ? block : 0.0;
            const double stress = std::clamp(code.es * strain, -code.fy, code.fy) - displaced;
            plane.force += bar.area * stress;
            plane.moment += bar.area * stress * (bar.at.y * u.y + bar.at.z * u.z);
            plane.tension = std::max(plane.tension, -strain);
        }
        return plane;
    }

    /// The plane at the strain limits whose force is 0.80 P0, bending towards `u`: the corner
    /// of the cap (by bisection on the neutral-axis depth).
    Plane CapCorner(const CapPoint& u) const
    {
        const double target = 0.80 * P0();
        double lo = 0.01;
        double hi = 10.0;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (At(u, mid).force < target ? lo : hi) = mid;
        }
        return At(u, 0.5 * (lo + hi));
    }
};

/// A project of `code` with one strength task on `section`.
class CapProject
{
public:
    CapProject(const CapCode& code, const CapSection& section)
        : m_app(std::make_unique<PellixApp>())
    {
        CUnit units;
        units.SetUnitSi();
        m_app->New(code.code, units);
        CPellixData& data = *m_app->pData();
        const int concreteGrade = data.FindMaterial(code.concrete, MAT_CONCRETE).second;
        const int rebarGrade = data.FindMaterial(code.rebar, MAT_REINFORCEMENT).second;
        std::vector<Kavro::Tests::PlacedBar> bars;
        for (const CapBar& b : section.bars)
            bars.push_back({b.at.y, b.at.z, std::sqrt(4.0 * b.area / kPi)});
        Kavro::Tests::AddBarredSection(*m_app, L"section", section.profile, concreteGrade, bars,
                                       rebarGrade);
        m_app->addTask(0);
        data.getSection(0).Task(0).m_state = LOADSTATE_ULS;
        m_app->SolveTask(data.getSection(0), 0);
    }

    /// The strength details of `loads`, worked out together as the page's cases are.
    std::vector<CaseULSDetails> Cases(const std::vector<Vec3<double>>& loads)
    {
        return Kavro::Tests::StrengthDetailsOfCases(*m_app, m_next, loads);
    }

    const ResultMesh& Mesh() const
    {
        return *m_app->pData()->getSection(0).Task(0).m_result->m_uls;
    }

private:
    std::unique_ptr<PellixApp> m_app;
    int m_next = 0;
};

} // namespace

// Rays at and near pure compression, each with its failure load on the cap (fx = -phi 0.80 P0)
// at the eccentricity e = M / N: pure compression, eccentricities too small to bend the section
// (1e-7 of the cap's reach), and from 0.01 to 0.95 of the reach of the cap (the moment of the
// plane at the strain limits whose force is 0.80 P0, over that force), bending about y and about
// the diagonal, both ways. Nearly uniform compression puts the whole stress block on at once,
// so that up to about half the reach no plane gives a load on the cap: there no failure plane
// is given (the uniform plane that puts the whole block on carries more than the cap), and
// every failure plane that is given carries its failure load. A load at three times the
// failure load fails there, a half load holds at 0.5.
TEST(CapacityAtAxialCap, RaysThatMeetTheCapFailOnIt)
{
    // The cap is flat: the failure point is found on it to the search's own precision, far
    // within the 1e-3 asked of a failure load; a crossing of the volume's facets, whose cap
    // points are admitted within 0.2 % of the cap, would not do.
    constexpr double kCapTolerance = 1e-5;
    // A failure plane's load lies on the ray as closely as the search places it there.
    constexpr double kPlaneTolerance = 1e-4;
    const CapSection sections[] = {CapCircle(), CapSquare()};
    // Under a sanitizer, where a solve costs tens of times more, one section under one code,
    // turning from run to run.
    const Kavro::Tests::SanitizerShare sanitizerShare(4);
    SCOPED_TRACE(sanitizerShare.Trace());
    std::size_t variant = 0;
    for (const CapCode& code : kCapCodes)
    {
        for (const CapSection& section : sections)
        {
            if (!sanitizerShare.Takes(variant++))
                continue;
            SCOPED_TRACE(::testing::Message() << code.name << ", " << section.name);
            const CapHand hand{section, code};
            const double capped = hand.Capped();
            CapProject project(code, section);

            std::vector<Vec3<double>> exact;
            exact.emplace_back(-capped, 0.0, 0.0);
            for (const double angle : {0.0, 135.0})
            {
                const double a = angle * kPi / 180.0;
                const CapPoint u{std::cos(a), std::sin(a)};
                const CapHand::Plane corner = hand.CapCorner(u);
                // The cap is compression-controlled all over: phi is that of the code's
                // compression-controlled sections, the strain of the extreme tension bar stays
                // below yield.
                ASSERT_LT(corner.tension, code.fy / code.es);
                const double reach = corner.moment / corner.force;
                ASSERT_GT(reach, 0.01);
                std::vector<double> shares{1e-7, 0.01};
                for (int k = 1; k < 20; ++k)
                    shares.push_back(0.05 * k);
                for (const double share : shares)
                {
                    const double m = share * reach * capped;
                    exact.emplace_back(-capped, m * std::cos(a), m * std::sin(a));
                    exact.emplace_back(-capped, -m * std::cos(a), -m * std::sin(a));
                }
            }

            std::vector<Vec3<double>> loads;
            for (const Vec3<double>& e : exact)
            {
                loads.push_back(e * 3.0);
                loads.push_back(e * 0.5);
            }
            const std::vector<CaseULSDetails> d = project.Cases(loads);
            ASSERT_EQ(d.size(), loads.size());
            int planes = 0;
            for (std::size_t i = 0; i < exact.size(); ++i)
            {
                const Vec3<double>& e = exact[i];
                SCOPED_TRACE(::testing::Message()
                             << "ray (" << e.x << ", " << e.y << ", " << e.z << ")");
                const CaseULSDetails& far = d[2 * i];
                const CaseULSDetails& half = d[2 * i + 1];
                for (const CaseULSDetails* c : {&far, &half})
                {
                    const Vec3<double> failure = c->loadAtFailure.Vector();
                    EXPECT_LT((failure - e).norm(), kCapTolerance * e.norm())
                        << "failure point (" << failure.x << ", " << failure.y << ", "
                        << failure.z << ")";
                    // A failure plane given carries the failure point: integrated and reduced
                    // by the factor of compression-controlled sections, it gives the load.
                    const Deformation& plane = c->deformationAtFailure;
                    if (!std::isfinite(plane.ex) || !std::isfinite(plane.kyy) ||
                        !std::isfinite(plane.kzz))
                        continue;
                    ++planes;
                    const Vec3<double> carried =
                        project.Mesh().m_integrator->Integrate(plane).load.Vector() * code.phi;
                    EXPECT_LT((carried - e).norm(), kPlaneTolerance * e.norm())
                        << "plane (" << plane.ex << ", " << plane.kyy << ", " << plane.kzz
                        << ") carries (" << carried.x << ", " << carried.y << ", " << carried.z
                        << ")";
                }
                EXPECT_FALSE(far.status);
                EXPECT_NEAR(far.utilisation, 3.0, 3.0 * kCapTolerance);
                EXPECT_TRUE(half.status);
                EXPECT_NEAR(half.utilisation, 0.5, 0.5 * kCapTolerance);
            }
            // Far from the axis planes reach the cap.
            EXPECT_GT(planes, 0);
        }
    }
}

