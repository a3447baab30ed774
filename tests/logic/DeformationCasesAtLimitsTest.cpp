// Strength results of deformation cases of uniform compression, up to and beyond the section's
// strain limits, on the shipped example's 300 x 500 section with its own grades, under codes
// with an axial cap (ACI 318M-19, AASHTO LRFD) and without one (EC2): a plane whose load lies
// beyond the capacity on its ray fails with its utilisation, whether or not the plane is at the
// section's limits. Checked against the capacities worked out by hand.

#include "BuildTree.h"

#include "logic/PellixApp.h"
#include "model/CPellixData.h"

#include <rapidjson/document.h>
#include <rapidjson/istreamwrapper.h>
#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

// The example's section (examples/make-rc-300x500.cpp): "STD R 500 300" (z from -0.25 to 0.25 m,
// 0.3 m wide), 3 bars of 20 mm at z = -0.2 and 2 of 12 mm at z = 0.2, grades C30/37 and B500B
// with their own design laws: the concrete parabola-rectangle to fcd = 0.85 · 30 / 1.5 = 17 MPa
// from 0.002 on (EN 1992-1-1 3.1.7 (3.17)), εcu2 = 0.0035; the bars elastic-plastic, Es = 200
// GPa, fyd = 500 / 1.15 = 434.78 MPa (yield at 0.0021739). The bars displace the concrete.
constexpr double kExampleDepth = 0.5;
constexpr double kExampleWidth = 0.3;
constexpr double kExampleFcd = 17e6;
constexpr double kExampleFyd = 500e6 / 1.15;
constexpr double kExampleEs = 200e9;

struct ExampleBars
{
    double z;
    double area;
};
const ExampleBars kExampleBars[] = {{-0.2, 3.0 * std::numbers::pi / 4.0 * 0.020 * 0.020},
                                    {0.2, 2.0 * std::numbers::pi / 4.0 * 0.012 * 0.012}};

double ExampleConcreteStress(double strain)
{
    if (strain <= 0.0)
        return 0.0;
    if (strain >= 0.002)
        return kExampleFcd;
    const double share = 1.0 - strain / 0.002;
    return kExampleFcd * (1.0 - share * share);
}

/// The compression (N, compression positive) and its moment about z = 0 (N·m) of the plane
/// whose compressive strain is `strain(z)`: the concrete summed over 20 000 strips of the depth
/// (midpoint rule, far finer than the 1e-4 of the checks), the bars at their centres.
struct ExampleForce
{
    double force = 0.0;
    double moment = 0.0;
};

template <class Strain> ExampleForce ExampleIntegrate(const Strain& strain)
{
    constexpr int kStrips = 20000;
    constexpr double kStrip = kExampleDepth / kStrips;
    ExampleForce f;
    for (int i = 0; i < kStrips; ++i)
    {
        const double z = -0.5 * kExampleDepth + (i + 0.5) * kStrip;
        const double force = ExampleConcreteStress(strain(z)) * kExampleWidth * kStrip;
        f.force += force;
        f.moment += force * z;
    }
    for (const ExampleBars& bars : kExampleBars)
    {
        const double e = strain(bars.z);
        const double stress = std::clamp(kExampleEs * e, -kExampleFyd, kExampleFyd);
        const double force = (stress - ExampleConcreteStress(e)) * bars.area;
        f.force += force;
        f.moment += force * bars.z;
    }
    return f;
}

/// Uniform compression `strain`, with As = 1.168672e-3 m² of bars in all. At 0.002: 17e6 ·
/// (0.15 - As) + 400e6 · As = 2 530 132 + 467 469 = 2 997 601 N; from 0.0021739 on the bars
/// carry fyd: 2 530 132 + 434.78e6 · As = 2 530 132 + 508 118 = 3 038 250 N. The heavier bottom
/// bars give a moment (σs - 17 MPa)(As,top - As,bottom) · 0.2 m: -54 867 N·m at 0.002, -59 850
/// N·m from yield on.
ExampleForce ExampleUniform(double strain)
{
    return ExampleIntegrate([strain](double) { return strain; });
}

/// EN 1992-1-1 6.1(5), Fig. 6.1: a section wholly in compression fails where the strain is
/// εc2 = 0.002 at 3/7 of the depth from the more compressed face (εc2 / εcu2 = 4/7); here the
/// plane pivots there with the bottom face more compressed by `curvature` (1/m).
ExampleForce ExampleEc2Pivot(double curvature)
{
    const double pivot = -0.5 * kExampleDepth + 3.0 / 7.0 * kExampleDepth;
    return ExampleIntegrate([=](double z) { return 0.002 - curvature * (z - pivot); });
}

/// The EC2 failure point on the ray of `load`: the pivoting plane whose moment over force is
/// that of the load (bisection on the curvature; the bottom face reaches εcu2 = 0.0035 at
/// 0.0015 / 0.2143 = 0.007 1/m).
ExampleForce ExampleEc2FailureOnRay(const ExampleForce& load)
{
    const double eccentricity = load.moment / load.force;
    double lo = 0.0;
    double hi = 0.007;
    for (int i = 0; i < 60; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const ExampleForce f = ExampleEc2Pivot(mid);
        (f.moment / f.force > eccentricity ? lo : hi) = mid;
    }
    return ExampleEc2Pivot(0.5 * (lo + hi));
}

struct AtLimitsCode
{
    const char* name;
    const char* code;
    /// Strength reduction factor of compression-controlled sections, 1 without one.
    double phi;
    /// The share of P0 that caps the axial strength, 0 without a cap.
    double cap;
    /// The uniform compression strain at the section's limits.
    double limit;
};

const AtLimitsCode kAtLimitsCodes[] = {
    // ACI 318-19 Table 21.2.2 (tied, compression-controlled) and Table 22.4.2.1 (tied:
    // Pn,max = 0.80 P0); the uniform limit is where the code's law ends, εcu = 0.003 (22.2.2.1):
    // the grade's own 0.0035 is held to it.
    {"ACI 318M-19", "ACI318M_19", 0.65, 0.80, 0.003},
    // AASHTO LRFD 5.5.4.2 (compression-controlled, 0.75) and 5.6.4.4 (tied: 0.80 P0); εcu =
    // 0.003 (5.6.2.1).
    {"AASHTO LRFD 2017", "AASHTO_LRFD_17", 0.75, 0.80, 0.003},
    // EN 1992-1-1 6.1(5): a section in uniform compression is limited to εc2 = 0.002; no cap,
    // no reduction factor.
    {"EC2 (UK annex)", "EC2_GB_04", 1.0, 0.0, 0.002},
};

/// The example project with its code set to `code` and one strength task of deformation cases
/// of uniform compression `strains` (negative, tension positive), written to `path`.
void WriteExampleAtLimits(const std::filesystem::path& path, const char* code,
                          const std::vector<double>& strains)
{
    std::ifstream in(Tests::InSourceTree("examples/rc-300x500.pxs"));
    ASSERT_TRUE(in.good());
    rapidjson::IStreamWrapper input(in);
    rapidjson::Document project;
    project.ParseStream(input);
    ASSERT_FALSE(project.HasParseError());
    auto& allocator = project.GetAllocator();
    project["codes"]["concrete"].SetString(code, allocator);
    rapidjson::Value& tasks = project["sections"][0]["tasks"];
    rapidjson::Value task(tasks[1], allocator);
    ASSERT_STREQ(task["action"].GetString(), "DEFORMATION");
    rapidjson::Value cases(rapidjson::kArrayType);
    for (const double strain : strains)
    {
        rapidjson::Value plane(rapidjson::kObjectType);
        plane.AddMember("ex", strain, allocator);
        plane.AddMember("kyy", 0.0, allocator);
        plane.AddMember("kzz", 0.0, allocator);
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("deformation", plane, allocator);
        cases.PushBack(entry, allocator);
    }
    task["cases"] = cases;
    tasks.SetArray();
    tasks.PushBack(task, allocator);
    std::ofstream out(path);
    rapidjson::OStreamWrapper output(out);
    rapidjson::Writer<rapidjson::OStreamWrapper> writer(output);
    project.Accept(writer);
}

} // namespace

// Uniform compression planes ex = -0.002, -0.0029, -0.003 and the grade's limit -0.0035; each
// case's load lies on its own ray (fx, myy), its utilisation the load over the capacity on that
// ray.
//
// Hand values, N(ε) the compression of the uniform plane (ExampleUniform):
// - ACI 318M-19 and AASHTO: the pure compression strength at the uniform limit is P0 = N(0.003)
//   = 3 038 250 N (the bars yielded); the cap 0.80 P0 = 2 430 600 N (ACI: φ 0.80 P0 = 0.65 ·
//   2 430 600 = 1 579 890 N; AASHTO: 0.75 · 2 430 600 = 1 822 950 N) is flat, so every ray near
//   the axis fails on it. The plane's reduced load and the cap share φ: the utilisation is
//   N(ε) / (0.80 P0) = 2 997 601 / 2 430 600 = 1.2333 at -0.002 and 3 038 250 / 2 430 600 = 1.25
//   beyond yield: every case fails, although -0.003 is at the limits. The laws these codes build
//   for the grade end at εcu = 0.003; -0.0035 lies beyond them, and fails.
// - EC2: no cap. The plane at -0.002 is at the limit and its load is its ray's failure point
//   (utilisation 1, holds). The others are beyond the strain limit (0.0029 / 0.002 = 1.45,
//   1.5, 1.75); their ray (3 038 250 N, -59 850 N·m) meets the surface at the plane pivoting
//   about εc2 with curvature 4.7258e-4 1/m, which carries 3 004 995 N: utilisation 3 038 250 /
//   3 004 995 = 1.01107; they fail.
TEST(DeformationCasesAtLimits, UniformCompressionOfTheExampleAgainstTheCapacityOnItsRay)
{
    // The failure point of a ray is found to about 1e-5 of its load; the hand sums are exact to
    // far less.
    constexpr double kRayTolerance = 1e-4;
    const std::vector<double> strains{-0.002, -0.0029, -0.003, -0.0035};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("pellix-at-limits-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const AtLimitsCode& code : kAtLimitsCodes)
    {
        SCOPED_TRACE(code.name);
        const std::filesystem::path path = folder / (std::string(code.code) + ".pxs");
        WriteExampleAtLimits(path, code.code, strains);
        PellixApp app;
        std::string err;
        app.Open(path, err);
        ASSERT_TRUE(err.empty()) << err;
        ASSERT_EQ(app.pData()->getSection(0).Tasks().size(), 1u);
        app.SolveTask(app.pData()->getSection(0), 0);
        std::vector<PellixApp::CaseSlot> slots;
        ASSERT_TRUE(
            app.CompileCaseResults(0, 0, {0, 1, 2, 3}, err, slots, OutputOptions(true, false)))
            << err;
        ASSERT_EQ(slots.size(), strains.size());

        const double p0 = ExampleUniform(code.limit).force;
        for (std::size_t k = 0; k < strains.size(); ++k)
        {
            const double strain = -strains[k];
            SCOPED_TRACE(::testing::Message() << "ex = " << strains[k]);
            const CaseULSDetails& uls = slots[k].second.first;
            if (strain > code.limit + 1e-12 && code.cap > 0.0)
            {
                // Beyond where the code's law ends: the concrete carries nothing there, and the
                // plane is beyond the section's limits.
                EXPECT_NEAR(uls.deformationUtilisation, strain / code.limit, 1e-9);
                EXPECT_FALSE(uls.status);
                continue;
            }
            const ExampleForce carried = ExampleUniform(strain);
            EXPECT_NEAR(uls.load.fx, -code.phi * carried.force, 1e-6 * carried.force);
            EXPECT_NEAR(std::abs(uls.load.myy), code.phi * std::abs(carried.moment),
                        1e-6 * carried.force);
            const double capacity = code.cap > 0.0 ? code.cap * p0
                                                   : ExampleEc2FailureOnRay(carried).force;
            const double utilisation = carried.force / capacity;
            EXPECT_NEAR(uls.utilisation, utilisation, kRayTolerance * utilisation);
            EXPECT_NEAR(uls.loadAtFailure.fx, -code.phi * capacity, kRayTolerance * capacity);
            EXPECT_NEAR(uls.deformationUtilisation, strain / code.limit, 1e-9);
            const bool holds = utilisation < 1.0 + kRayTolerance && strain <= code.limit;
            EXPECT_EQ(uls.status, holds);
        }
    }
    std::filesystem::remove_all(folder);
}
