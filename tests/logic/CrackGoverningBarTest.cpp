// The crack width of a serviceability load case whose nearest bar to the tensile face is
// compressed while other bars are in tension, through the facade under the codes of the common
// crack-width method: the crack is controlled by the nearest bar in tension, and the largest
// width of the case is the one worked out by hand.

#include "LogicTestSupport.h"

#include "logic/PellixApp.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

/// The slab: 1000 wide by 300 deep ("STD R 300 1000", z from -0.15 to 0.15), two 16 mm bars
/// at (±0.05, -0.1), two 12 mm bars at (±0.45, 0.1).
const Kavro::Tests::PlacedBar kSlabBars[] = {
    {-0.05, -0.1, 0.016}, {0.05, -0.1, 0.016}, {-0.45, 0.1, 0.012}, {0.45, 0.1, 0.012}};
constexpr double kSlabTop = 0.15;
constexpr double kSlabWidth = 1.0;
constexpr double kSlabEs = 200e9;
/// The case: N = -200 kN (compression), M_yy = -50 kN·m (tension at the bottom face).
constexpr double kSlabN = -200e3;
constexpr double kSlabM = -50e3;

struct SlabCode
{
    const char* name;
    const wchar_t* code;
    const wchar_t* concrete;
    const wchar_t* rebar;
    /// The concrete's serviceability modulus by the code's clause, for the linear law without
    /// tension of the cracked section; 0 where the code's law stiffens in tension.
    double ec;
};

const SlabCode kSlabCodes[] = {
    // ACI 318-19 19.2.2.1: Ec = 4700 √f'c = 4700 √28 = 24 870 MPa.
    {"ACI 318M-19", L"ACI318M_19", L"28 MPa", L"Grade 420", 4700e6 * std::sqrt(28.0)},
    // IS 456 6.2.3.1: Ec = 5000 √fck = 25 000 MPa.
    {"IS 456", L"IS456_2000", L"M25", L"Fe 500", 25000e6},
    // AS 3600-2018 Table 3.1.2: Ec = 30 100 MPa for 32 MPa.
    {"AS 3600-2018", L"AS3600_18", L"32 MPa", L"D500N", 30100e6},
    // CSA A23.3-14 8.6.2.3: Ec = 4500 √f'c = 4500 √30 = 24 648 MPa.
    {"CSA A23.3-14", L"CSA_A23_3_14", L"30 MPa", L"400W", 4500e6 * std::sqrt(30.0)},
    // BS 8110-2 3.8.3: the cracked plane with the tension stiffening of the concrete.
    {"BS 8110", L"BS8110_97", L"C30", L"Grade 460", 0.0},
};

/// The serviceability details of one case (N, Myy, Mzz in N and N·m) of a section of
/// `profile` with `bars` under `code`, solved as a new project's only task.
CaseSLSDetails SlsCase(const SlabCode& code, const wchar_t* name, const std::string& profile,
                       std::span<const Kavro::Tests::PlacedBar> bars,
                       const std::array<double, 3>& load)
{
    PellixApp app;
    CUnit units;
    units.SetUnitSi();
    app.New(code.code, units);
    CPellixData& data = *app.pData();
    const int concreteGrade = data.FindMaterial(code.concrete, MAT_CONCRETE).second;
    const int rebarGrade = data.FindMaterial(code.rebar, MAT_REINFORCEMENT).second;
    Kavro::Tests::AddBarredSection(app, name, profile, concreteGrade, bars, rebarGrade);
    app.addTask(0);
    data.getSection(0).Task(0).m_state = LOADSTATE_SLS;
    app.setCaseInput(0, 0, 0, {load[0], load[1], load[2]});
    app.SolveTask(data.getSection(0), 0);
    std::string err;
    std::vector<PellixApp::CaseSlot> slots;
    EXPECT_TRUE(app.CompileCaseResults(0, 0, {0}, err, slots, OutputOptions(false, true))) << err;
    EXPECT_EQ(slots.size(), 1U);
    if (slots.size() != 1)
        return {};
    return slots[0].second.second;
}

/// The serviceability details of the slab's case under `code`.
CaseSLSDetails SlabCase(const SlabCode& code)
{
    return SlsCase(code, L"slab", "STD R 300 1000", kSlabBars, {kSlabN, kSlabM, 0.0});
}

/// The cracked elastic section by hand: concrete linear with modulus `ec` and no tension, bars
/// elastic (displacing the concrete where it is compressed); the tension-positive strain is
/// b (zn - z). The axial force and the moment both scale with b, so the neutral axis zn is where
/// M / N is that of the load, 0.25 m (bisection between the bottom face and z = 0.1, where
/// M / N rises from 0.05 to 0.38 here), and b = N / N(b = 1).
Deformation SlabCrackedPlane(double ec)
{
    const auto forces = [ec](double zn)
    {
        const double depth = kSlabTop - zn;
        // ∫ σ dA and ∫ σ z dA of σ = -ec (z - zn) over zn..top.
        double n = -ec * kSlabWidth * depth * depth / 2.0;
        double m = -ec * kSlabWidth * (depth * depth * depth / 3.0 + zn * depth * depth / 2.0);
        for (const Kavro::Tests::PlacedBar& b : kSlabBars)
        {
            const double area = std::numbers::pi / 4.0 * b.diameter * b.diameter;
            const double strain = zn - b.z;
            const double stress = kSlabEs * strain - (strain < 0.0 ? ec * strain : 0.0);
            n += stress * area;
            m += stress * area * b.z;
        }
        return std::array<double, 2>{n, m};
    };
    const double eccentricity = kSlabM / kSlabN;
    double lo = -kSlabTop;
    double hi = 0.1;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const auto [n, m] = forces(mid);
        (m / n < eccentricity ? lo : hi) = mid;
    }
    const double zn = 0.5 * (lo + hi);
    const double b = kSlabN / forces(zn)[0];
    return Deformation(b * zn, -b, 0.0);
}

/// BS 8110-2 3.8.3 equation 12 at the bottom corner (0.5, -0.15) under `plane`, controlled by
/// the 16 mm bar at (0.05, -0.1), the nearest bar in tension: a_cr = hypot(0.45, 0.05) - 0.008
/// = 0.444769, c_min = 0.05 - 0.008 = 0.042 (its cover to the bottom face), ε the plane's strain
/// at the corner, h - x the depth of the tension zone.
double SlabCornerWidth(const Deformation& plane)
{
    const double strain = plane.ex - plane.kyy * kSlabTop;
    const double tensionDepth = 2.0 * kSlabTop - (kSlabTop + plane.ex / plane.kyy);
    const double acr = std::hypot(0.45, 0.05) - 0.008;
    const double cmin = 0.05 - 0.008;
    return 3.0 * acr * strain / (1.0 + 2.0 * (acr - cmin) / tensionDepth);
}

} // namespace

// The slab under N -200 kN and M -50 kN·m. The cracked section has its neutral axis about 0.09
// above the centre, so the 12 mm bars (0.1 above it) are slightly compressed; the bottom
// corners lie 0.255 from a 12 mm bar and 0.453 from a 16 mm one. The largest width is at a
// bottom corner (a_cr and ε both greatest there), controlled by a 16 mm bar. ACI 318M-19 by
// hand: zn = 0.0904, b = 0.006827 1/m, corner strain 0.001641, h - x = 0.2404: w = 3 · 0.444769
// · 0.001641 / (1 + 2 · 0.402769 / 0.2404) = 0.5032 mm (the compressed 12 mm bar, a_cr =
// 0.248951, c_min = 0.044, would give 0.4530 mm). IS 456 0.5031, AS 3600 0.4978, CSA A23.3
// 0.5035 mm by their own Ec. BS 8110 from the plane the program reports, as its tension
// stiffening is not a hand sum.
TEST(CrackGoverningBar, SlabWithACompressedBarNearTheTensileFace)
{
    // The serviceability search accepts a plane whose load is within 1 % of the case's load.
    constexpr double kSearchTolerance = 0.01;
    for (const SlabCode& code : kSlabCodes)
    {
        SCOPED_TRACE(code.name);
        const CaseSLSDetails sls = SlabCase(code);
        ASSERT_TRUE(sls.maxCrackWidth.has_value());
        const bool stiffened = code.ec == 0.0;
        const Deformation& reported = sls.responseDeformations[stiffened ? 0 : 1];
        const Deformation plane = stiffened ? reported : SlabCrackedPlane(code.ec);
        if (!stiffened)
        {
            EXPECT_NEAR(reported.ex, plane.ex, kSearchTolerance * std::abs(plane.ex));
            EXPECT_NEAR(reported.kyy, plane.kyy, kSearchTolerance * std::abs(plane.kyy));
        }
        const double hand = SlabCornerWidth(plane);
        EXPECT_NEAR(*sls.maxCrackWidth, hand, (stiffened ? 1e-9 : 2.0 * kSearchTolerance) * hand);

        const Data::Pellix::CCrack* widest = nullptr;
        for (const auto& [component, records] : sls.crackResults)
        {
            for (const Data::Pellix::CCrack& record : records)
            {
                EXPECT_TRUE(record.IsTension());
                EXPECT_TRUE(record.Bar() == 0 || record.Bar() == 1) << record.Bar();
                if (widest == nullptr || record.Width(true) > widest->Width(true))
                    widest = &record;
            }
        }
        ASSERT_NE(widest, nullptr);
        EXPECT_NEAR(std::abs(widest->CrackPos().x), 0.5, 1e-9);
        EXPECT_NEAR(widest->CrackPos().y, -kSlabTop, 1e-9);
        EXPECT_NEAR(widest->Acr(), std::hypot(0.45, 0.05) - 0.008, 1e-9);
    }
}

// The ACI 318M-19 case of the slab, its width against the one of the plane solved by hand for
// the case's load (`SlabCrackedPlane`): the neutral axis by bisection at zn = 0.090366 m, where
// M / N of the cracked section is 0.25 m, and b = N / N(b = 1) = 0.0068274 1/m; the tension zone
// runs from zn down to the bottom face, h - x = zn + 0.15 = 0.24037 m, and the strain at the
// bottom corner is b (h - x) = 0.0016411; so, by BS 8110-2 3.8.3 equation 12 as above,
// w = 3 · 0.444769 · 0.0016411 / (1 + 2 · 0.402769 / 0.24037) = 0.50322 mm. The case's plane
// is closed on its load to a billionth and the laws are linear, so the widths agree to far less
// than a millionth.
TEST(CrackGoverningBar, AciSlabWidthFromThePlaneOfItsLoad)
{
    const SlabCode& aci = kSlabCodes[0];
    const double hand = SlabCornerWidth(SlabCrackedPlane(aci.ec));
    EXPECT_NEAR(hand, 0.50322e-3, 0.000005e-3);
    const CaseSLSDetails sls = SlabCase(aci);
    ASSERT_TRUE(sls.maxCrackWidth.has_value());
    EXPECT_NEAR(*sls.maxCrackWidth, hand, 1e-6 * hand);
}

namespace
{

/// A 300 x 500 beam ("STD R 500 300") with bars on every face: three Ø20 50 mm above the
/// soffit, two Ø12 50 mm below the top and three Ø12 on each side 50 mm from the side faces.
const Kavro::Tests::PlacedBar kFacedBeamBars[] = {
    {-0.1, -0.2, 0.02}, {0.0, -0.2, 0.02},   {0.1, -0.2, 0.02},  {-0.1, 0.2, 0.012},
    {0.1, 0.2, 0.012},  {-0.1, -0.1, 0.012}, {0.1, -0.1, 0.012}, {-0.1, 0.0, 0.012},
    {0.1, 0.0, 0.012},  {-0.1, 0.1, 0.012},  {0.1, 0.1, 0.012}};

} // namespace

// The beam with bars on every face under M -110 kN·m and under (-300 kN, -120, -40 kN·m), whose
// neutral axes cross the side faces between the side bars, through the facade under the codes
// of the common method: every record of a face point in tension is governed by the bar in
// tension (under the plane its width is worked out from: BS 8110's tension-stiffened cracked
// plane, the others' serviceability plane) whose surface is nearest, a_cr being that distance,
// whatever face the point lies on.
TEST(CrackGoverningBar, FacePointsOfABeamWithBarsOnEveryFaceTakeTheNearestBarInTension)
{
    for (const SlabCode& code : kSlabCodes)
        for (const std::array<double, 3>& load : {std::array<double, 3>{0.0, -110e3, 0.0},
                                                  std::array<double, 3>{-300e3, -120e3, -40e3}})
        {
            SCOPED_TRACE(std::string(code.name) + ", load " + std::to_string(load[0]) + ", " +
                         std::to_string(load[1]) + ", " + std::to_string(load[2]));
            const CaseSLSDetails sls =
                SlsCase(code, L"beam", "STD R 500 300", kFacedBeamBars, load);
            if (HasFailure())
                return;
            const bool stiffened = code.ec == 0.0;
            const Deformation& plane = sls.responseDeformations[stiffened ? 0 : 1];
            std::size_t checked = 0;
            for (const auto& [component, records] : sls.crackResults)
                for (const Data::Pellix::CCrack& record : records)
                {
                    if (!(record.Strain() > 0.0))
                        continue;
                    double nearest = std::numeric_limits<double>::max();
                    for (const Kavro::Tests::PlacedBar& bar : kFacedBeamBars)
                    {
                        const Vec2<double> centre{bar.y, bar.z};
                        if (plane.StrainAt(centre) > 0.0)
                            nearest = std::fmin(nearest, (centre - record.CrackPos()).norm() -
                                                             bar.diameter / 2.0);
                    }
                    ++checked;
                    const std::string at = "at (" + std::to_string(record.CrackPos().x) + ", " +
                                           std::to_string(record.CrackPos().y) + ")";
                    EXPECT_TRUE(record.IsTension()) << at;
                    EXPECT_NEAR(record.Acr(), nearest, 1e-9) << at;
                    if (record.Bar() >= 0)
                    {
                        const Kavro::Tests::PlacedBar& bar =
                            kFacedBeamBars[static_cast<std::size_t>(record.Bar())];
                        EXPECT_GT(plane.StrainAt({bar.y, bar.z}), 0.0) << at;
                    }
                }
            EXPECT_GT(checked, 0U);
        }
}
