/*
 * Checks how an uncracked and a cracked strain plane are blended into one by the weight zeta, and
 * the cracking utilisation that this weight depends on. Most tests hand in an SlsResponse with
 * planes chosen beforehand, so zeta can be worked out by hand and the meshes matter only by being
 * present or null. The last test passes only a load, lets the planes be found from real meshes,
 * and compares the outcome with closed-form beam theory. Deformations are tension-positive with z
 * measured up from mid-height, whereas the material curves built here have tension on their
 * negative side.
 */
#include "SolverTestSupport.h"

#include "solver/CInterpolateStrain.h"

#include "VmData/CConcCode.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "results/SlsDeformation.h"
#include "solver/CIntegration9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatCurveParam;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CSegment;
using Kavro::Data::Pellix::SolverComponent;
using Kavro::Data::Pellix9::AnalysisResult;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::DetailedIntegrationResult;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Data::Pellix9::ResultMesh;
using Kavro::Data::Pellix9::SlsResponse;
using Kavro::Tarnex::CrackingUtilisation;
using Kavro::Tarnex::Pellix9::CIntegration9;
using Kavro::Tarnex::Pellix9::SolverSettings;

namespace
{

using Kavro::SolverTests::kB;
using Kavro::SolverTests::kH;
using Kavro::SolverTests::Rectangle;

CSecComp ConcreteComponent(const std::vector<CBar>& bars = {})
{
    CSecComp component(MAT_CONCRETE, 0);
    component.SetPolygons({Rectangle(kB, kH)});
    component.SetBars(bars);
    return component;
}

// The prestrain goes only into the details field, while the SolverComponent itself gets a zero
// Deformation. A test can therefore change the field afterwards and see its effect alone.
DetailedIntegrationResult::ComponentDetails Details(const CSecComp& component,
                                                    Deformation prestrain = Deformation())
{
    DetailedIntegrationResult::ComponentDetails details;
    details.component = SolverComponent(component, Deformation(), true);
    details.prestrain = prestrain;
    return details;
}

/// Cracking strain of grade 0 of the document (negative, -fct/E).
double CrackStrain(const CPellixData& data)
{
    return -data.ConcreteMaterial(0).Fct() / data.ConcreteMaterial(0).E();
}

TEST(CrackingUtilisation, TensionOverTheCrackingStrain)
{
    const CPellixData data; // EN 1992-1-1 (UK NA), grade 0
    const double ecr = CrackStrain(data);
    // With a cracking strain of zero, t below would be zero too and the expected ratios would mean
    // nothing, so the test stops here instead of carrying on.
    ASSERT_LT(ecr, 0.0);
    std::map<int, DetailedIntegrationResult::ComponentDetails> details;
    details.emplace(0, Details(ConcreteComponent()));

    // Tension-positive strain t at the top fibre (kyy z with z = h/2).
    const double t = -2.0 * ecr;
    // The strain at z = h/2 is kyy times h/2, which gives back t, twice the cracking strain, hence
    // 2.0. Fibres lower down are strained less, so the top fibre governs.
    EXPECT_NEAR(CrackingUtilisation(data, Deformation(0.0, t / (kH / 2), 0.0), details), 2.0,
                1e-12);
    // The component's own prestrain adds.
    details.at(0).prestrain = Deformation(-0.5 * t, 0.0, 0.0);
    // The uniform prestrain of -0.5 t leaves t - 0.5 t = 0.5 t at the top, which is exactly one
    // cracking strain.
    EXPECT_NEAR(CrackingUtilisation(data, Deformation(0.0, t / (kH / 2), 0.0), details), 1.0,
                1e-12);
    details.at(0).prestrain = Deformation();

    // Compression never raises it.
    EXPECT_EQ(CrackingUtilisation(data, Deformation(-0.001, 0.0, 0.0), details), 0.0);
    // Bending cancels the compression exactly at the top fibre, -0.001 + 0.001 = 0, and the rest
    // of the depth stays compressed. Rounding can leave a tiny remainder, so this is a near check
    // where the previous one is exact.
    EXPECT_NEAR(CrackingUtilisation(data, Deformation(-0.001, 0.001 / (kH / 2), 0.0), details), 0.0,
                1e-12);

    // Only concrete counts.
    std::map<int, DetailedIntegrationResult::ComponentDetails> steel;
    CSecComp member(MAT_STEEL, 0);
    member.SetPolygons({Rectangle(kB, kH)});
    steel.emplace(0, Details(member));
    // One per cent of pure tension over a steel member still gives zero, because no concrete
    // component is there to crack.
    EXPECT_EQ(CrackingUtilisation(data, Deformation(0.01, 0.0, 0.0), steel), 0.0);
}

// Interpolation ---------------------------------------------------------------------------------

/// A linear-elastic reinforced rectangle at the serviceability state: concrete of modulus
/// `ec` in compression and, uncracked, in tension; bars of modulus `es`.
struct LinearSection
{
    double ec;
    double es = 200e9;
    // Total steel area in square metres, equal to three bars of 20 mm diameter.
    double as = 3 * 0.000314159;
    double d = 0.45; // depth of the bars below the top

    // Builds the same rectangle with both concrete variants, so one settings object serves cracked
    // and uncracked analysis. The curves are straight lines, which lets the results be compared
    // with elastic formulas.
    SolverSettings Settings(int code) const
    {
        SolverSettings settings;
        settings.loadState = LOADSTATE_SLS;
        settings.concreteCode = Design::CConcCode(code);
        CBar bar;
        // Converts the depth below the top into a height above mid-height: a bar deeper than h/2
        // gets a negative z. It sits at y = 0, so the section stays symmetric about the vertical
        // axis.
        bar.SetPosition({0.0, kH / 2 - d});
        // A single bar carries the whole steel area. Inverting A = pi d²/4 for 0.000942 m² gives a
        // diameter of about 34.6 mm.
        bar.SetDiameter(std::sqrt(4.0 * as / std::numbers::pi));
        bar.SetGrade(0);
        settings.components.emplace(0,
                                    SolverComponent(ConcreteComponent({bar}), Deformation(), true));
        CMatConc cracked;
        cracked.SetE(ec);
        CMatConc uncracked = cracked;
        CMatCurveParam crackedCurve(L"cracked");
        // Zero stress over the whole tension side is what makes this variant cracked. The next
        // segment gives ec times strain in compression, for example 30 MPa at 0.001 with ec =
        // 30e9.
        crackedCurve.AddSegment(CSegment(-0.01, 0.0, 0.0, 0.0, 0.0));
        crackedCurve.AddSegment(CSegment(0.0, 0.0035, 0.0, ec, 0.0));
        crackedCurve.SetEpsilon(LOADSIGN_TENSION, 0.01, 0.01, 0.01);
        crackedCurve.SetEpsilon(LOADSIGN_COMPRESSION, 0.0035, 0.0035, 0.0035);
        // Starts as a copy to keep the strain limits. Only the segments are replaced, so that the
        // slope ec carries on through zero into tension.
        CMatCurveParam uncrackedCurve = crackedCurve;
        uncrackedCurve.SetSegments(
            {CSegment(-0.01, 0.0, 0.0, ec, 0.0), CSegment(0.0, 0.0035, 0.0, ec, 0.0)});
        // Both load states receive the same curve, so the stiffness does not depend on which of
        // the two is looked up.
        cracked.SetCurve(LOADSTATE_SLS, crackedCurve);
        cracked.SetCurve(LOADSTATE_ULS, crackedCurve);
        uncracked.SetCurve(LOADSTATE_SLS, uncrackedCurve);
        uncracked.SetCurve(LOADSTATE_ULS, uncrackedCurve);
        settings.concreteMaterials[0][0][MATTENSION_CRACKED] = cracked;
        settings.concreteMaterials[0][0][MATTENSION_UNCRACKED] = uncracked;
        CMatRebar rebar;
        rebar.SetType(1);
        rebar.SetE(es);
        rebar.SetFy(500e6);
        CMatCurveParam barCurve(L"bar");
        barCurve.AddSegment(CSegment(-0.01, 0.01, 0.0, es, 0.0));
        barCurve.SetEpsilon(3, 0.01, 0.01, 0.01);
        rebar.SetCurve(LOADSTATE_SLS, barCurve);
        rebar.SetCurve(LOADSTATE_ULS, barCurve);
        settings.reinforcementMaterials.emplace(0, rebar);
        return settings;
    }

    std::shared_ptr<ResultMesh> Mesh(int code, MatTension tension) const
    {
        auto* integrator = new CIntegration9(Settings(code));
        // Selects between the two concretes that Settings stores under the MatTension keys. It is
        // set before the mesh receives the integrator, so the mesh never sees another mode.
        integrator->SetTension(tension);
        return std::make_shared<ResultMesh>(integrator);
    }
};

/// A section with one task whose result holds the given meshes (uncracked, cracked, third,
/// fourth).
PellixSection SectionWithMeshes(std::shared_ptr<ResultMesh> uncracked,
                                std::shared_ptr<ResultMesh> cracked,
                                std::shared_ptr<ResultMesh> third,
                                std::shared_ptr<ResultMesh> fourth)
{
    PellixSection section;
    auto& task = section.AddTask();
    // The result object has to exist before its mesh members are assigned. A null argument leaves
    // that mesh absent, which the tests use on purpose.
    task.m_result = std::make_shared<AnalysisResult>();
    task.m_result->m_slsUncracked = std::move(uncracked);
    task.m_result->m_slsCracked = std::move(cracked);
    task.m_result->m_slsShortTermUncracked = std::move(third);
    task.m_result->m_slsShortTermCracked = std::move(fourth);
    return section;
}

/// Responses whose third-mesh plane gives the cracking utilisation `u` at the top fibre.
SlsResponse Response(const CPellixData& data, double u)
{
    SlsResponse response;
    std::map<int, DetailedIntegrationResult::ComponentDetails> details;
    details.emplace(0, Details(ConcreteComponent()));
    // The cracking strain is negative, so the minus sign makes t tensile for positive u.
    const double t = -u * CrackStrain(data);
    // All four slots start as converged and carry the same concrete component, so a test only has
    // to change the one thing it is about.
    for (std::size_t slot = 0; slot < 4; ++slot)
    {
        response[slot].converged = true;
        response[slot].deformationUtilisation = 0.5;
        response[slot].componentDetails = details;
    }
    // The cracked planes differ from the uncracked ones in both ex and kyy, so a wrong weight
    // shows up in the blended strain.
    response[Pellix9::kSlsCracked].deformation = Deformation(0.001, 0.004, 0.0);
    response[Pellix9::kSlsShortTermCracked].deformation = Deformation(0.001, 0.004, 0.0);
    response[Pellix9::kSlsUncracked].deformation = Deformation(0.0, t / (kH / 2), 0.0);
    response[Pellix9::kSlsShortTermUncracked].deformation = Deformation(0.0, t / (kH / 2), 0.0);
    return response;
}

void ExpectDeformation(const Deformation& actual, const Deformation& expected)
{
    // The tolerance is absolute and suits strains of around 1e-3, where neighbouring doubles lie
    // less than 1e-18 apart. It allows for rounding in the blend but not for a different weight.
    EXPECT_NEAR(actual.ex, expected.ex, 1e-15);
    EXPECT_NEAR(actual.kyy, expected.kyy, 1e-15);
    EXPECT_NEAR(actual.kzz, expected.kzz, 1e-15);
}

// Shares one uncracked mesh among the tests of the suite, built once and released at the end. The
// same mesh can fill several slots because the planes come from the prepared response.
class Interpolation : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_mesh = LinearSection{30e9}.Mesh(43, MATTENSION_UNCRACKED); }
    static void TearDownTestSuite() { s_mesh.reset(); }
    static std::shared_ptr<ResultMesh> s_mesh;
};

std::shared_ptr<ResultMesh> Interpolation::s_mesh;

TEST_F(Interpolation, Ec2SimplifiedZeta)
{
    // EN 1992-1-1 7.4.3(3) (7.19) with β = 0.5: ζ = 1 - 0.5 (σsr/σs)² = 1 - 0.5 / u².
    const CPellixData data; // EC2 (UK NA)
    const PellixSection section = SectionWithMeshes(s_mesh, s_mesh, nullptr, nullptr);
    const PellixLoad load(Vec3<double>(0.0, 1000.0, 0.0));
    for (const double u : {0.5, 1.0, 2.0, 4.0})
    {
        SCOPED_TRACE(u);
        const SlsResponse response = Response(data, u);
        const Data::CInterpolateStrain interpolation(load, response, data, section, 0, false);
        // At u = 1 the section still counts as uncracked, although the formula would give 0.5
        // there, so zeta jumps once the limit is passed. For u = 4 it is 1 - 0.5/16 = 0.96875.
        const double zeta = u > 1.0 ? 1.0 - 0.5 / (u * u) : 0.0;
        EXPECT_NEAR(interpolation.Zeta(), zeta, 1e-12);
        EXPECT_EQ(interpolation.IsCracked(), u > 1.0);
        EXPECT_TRUE(interpolation.Converged());
        // Slot 0 holds the cracked plane and slot 1 the uncracked one, the reverse of the argument
        // order in SectionWithMeshes.
        ExpectDeformation(interpolation.InterpolatedStrain(),
                          response[0].deformation * zeta + response[1].deformation * (1.0 - zeta));
    }
    EXPECT_NEAR(Data::CInterpolateStrain(load, Response(data, 2.0), data, section, 0, false).Zeta(),
                0.875, 1e-12);
}

TEST_F(Interpolation, WithoutCrackedMeshOrRuleTheUncrackedPlaneStands)
{
    CPellixData data;
    const PellixLoad load(Vec3<double>(0.0, 1000.0, 0.0));
    const SlsResponse response = Response(data, 2.0);
    // No cracked mesh: ζ = 0 and the uncracked plane.
    const Data::CInterpolateStrain uncracked(
        load, response, data, SectionWithMeshes(s_mesh, nullptr, nullptr, nullptr), 0, true);
    // The flag is true here and still has no effect: without a cracked mesh there is no cracked
    // plane to take.
    EXPECT_EQ(uncracked.Zeta(), 0.0);
    ExpectDeformation(uncracked.InterpolatedStrain(), response[1].deformation);

    // BS 8110 has no rule: the flag takes the cracked plane alone.
    data.SetConcreteCode(static_cast<ConcCode>(5));
    const PellixSection section = SectionWithMeshes(s_mesh, s_mesh, nullptr, nullptr);
    const Data::CInterpolateStrain flagged(load, response, data, section, 0, true);
    EXPECT_EQ(flagged.Zeta(), 1.0);
    ExpectDeformation(flagged.InterpolatedStrain(), response[0].deformation);
    // With the flag off and no rule to give a weight, the same input falls back to the uncracked
    // plane.
    EXPECT_EQ(Data::CInterpolateStrain(load, response, data, section, 0, false).Zeta(), 0.0);
}

TEST_F(Interpolation, ConvergedOnlyWhenEveryPresentMeshFoundItsResponse)
{
    const CPellixData data;
    const PellixLoad load(Vec3<double>(0.0, 1000.0, 0.0));
    const PellixSection all = SectionWithMeshes(s_mesh, s_mesh, s_mesh, s_mesh);
    EXPECT_TRUE(
        Data::CInterpolateStrain(load, Response(data, 2.0), data, all, 0, false).Converged());
    for (std::size_t slot = 0; slot < 4; ++slot)
    {
        SCOPED_TRACE(slot);
        // A fresh response for each slot keeps an earlier failure from carrying over, so each slot
        // is shown to be enough on its own to spoil convergence.
        SlsResponse response = Response(data, 2.0);
        response[slot].converged = false;
        EXPECT_FALSE(Data::CInterpolateStrain(load, response, data, all, 0, false).Converged());
    }
    // An absent mesh is not asked.
    SlsResponse response = Response(data, 2.0);
    response[Pellix9::kSlsShortTermCracked].converged = false;
    EXPECT_TRUE(Data::CInterpolateStrain(load, response, data,
                                         SectionWithMeshes(s_mesh, s_mesh, s_mesh, nullptr), 0,
                                         false)
                    .Converged());
}

TEST(InterpolationBranson, AciReproducesTheEffectiveMomentOfInertia)
{
    // ACI 318-19 24.2.3.5 (Branson): Ie = (Mcr/Ma)³ Ig + (1 - (Mcr/Ma)³) Icr, κ = Ma/(Ec Ie),
    // on a linear-elastic rectangle with one bar layer, Ig and Icr of the transformed section.
    CPellixData data;
    // The code is switched before E and fct are read, so the hand calculation and the material
    // data use the same values. The meshes then take this same ec through LinearSection.
    data.SetCodes(L"ACI318M_19");
    ASSERT_TRUE(data.concreteCode().IsACI());
    const double ec = data.ConcreteMaterial(0).E();
    const double fr = data.ConcreteMaterial(0).Fct();
    const LinearSection linear{ec};
    const double n = linear.es / ec;
    const double as = linear.as;
    const double d = linear.d;

    // Uncracked transformed section (the bar replaces the concrete it sits in).
    const double area = kB * kH + (n - 1.0) * as;
    // Depth of the centroid below the top. The deep bars pull it below h/2 when n is greater than
    // 1.
    const double ybar = (kB * kH * kH / 2.0 + (n - 1.0) * as * d) / area;
    const double ig = kB * kH * kH * kH / 12.0 + kB * kH * (kH / 2.0 - ybar) * (kH / 2.0 - ybar) +
                      (n - 1.0) * as * (d - ybar) * (d - ybar);
    // The bottom fibre, at h - ybar from the centroid, is on the tension side with the bars and
    // cracks first.
    const double mcr = fr * ig / (kH - ybar);
    // Cracked: b x²/2 = n As (d - x).
    const double x = (-n * as + std::sqrt(n * as * n * as + 2.0 * kB * n * as * d)) / kB;
    const double icr = kB * x * x * x / 3.0 + n * as * (d - x) * (d - x);

    const auto uncracked = linear.Mesh(36, MATTENSION_UNCRACKED);
    const auto cracked = linear.Mesh(36, MATTENSION_CRACKED);
    const PellixSection section = SectionWithMeshes(uncracked, cracked, uncracked, cracked);

    // The sign of a moment that puts the bars in tension.
    const CIntegration9 probe(linear.Settings(36));
    // Negative kyy compresses the top and stretches the bottom. Only the sign of the resulting
    // moment is used, so the size of the curvature does not matter.
    const double sign = probe.Integrate(Deformation(0.0, -1e-4, 0.0)).load.myy > 0.0 ? 1.0 : -1.0;

    for (const double ratio : {2.0, 3.0})
    {
        SCOPED_TRACE(ratio);
        const double ma = ratio * mcr;
        const double a = 1.0 / (ratio * ratio * ratio);
        const double ie = a * ig + (1.0 - a) * icr;
        const PellixLoad load(Vec3<double>(0.0, sign * ma, 0.0));
        // No response is passed, so the planes have to be found from the meshes for this load.
        const Data::CInterpolateStrain interpolation(load, data, section, 0, false);
        ASSERT_TRUE(interpolation.Converged());
        EXPECT_TRUE(interpolation.IsCracked());
        const double u3 = ratio * ratio * ratio;
        // Follows from blending curvatures, 1/Ie = zeta/Icr + (1 - zeta)/Ig, with Branson's Ie put
        // in. If Ig/Icr were 4, a ratio of 2 would give 7/(4 + 7) = 0.636.
        EXPECT_NEAR(interpolation.Zeta(), (u3 - 1.0) / (ig / icr + u3 - 1.0), 1e-4);
        const double kappa = ma / (ec * ie);
        // The magnitude is compared because the sign of kyy follows the sign of the moment. The
        // tolerance is relative to kappa, as the planes are solved numerically.
        EXPECT_NEAR(std::fabs(interpolation.InterpolatedStrain().kyy), kappa, 1e-4 * kappa);
        EXPECT_NEAR(interpolation.InterpolatedStrain().kzz, 0.0, 1e-4 * kappa);
    }
}

} // namespace
