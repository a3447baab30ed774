// The strength mesh of the 300 x 500 beam answering a load where the section's response bends
// sharply: a tension force with small moments, one top bar past yield and the concrete all but
// cracked. The search once circled there for thousands of integrations and settled on a plane
// 2.5 % off; it must answer within a budget of integrations with the plane that a root search of
// the test's own, integrating the section directly, finds.

#include "SolverTestSupport.h"

#include "bench/CountingIntegrator.h"
#include "solver/CIntegration9.h"
#include "solver/Solver.h"

#include "VmData/CSection.h"
#include "VmUtil/Unit.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{

using Kavro::SolverTests::Bar;

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::DetailedIntegrationResult;
using Kavro::Data::Pellix9::IntegrationResult;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Data::Pellix9::ResultMesh;
using Kavro::Data::Pellix9::ResultSurface;
using Kavro::Data::Pellix9::ResultVolume;
using Kavro::Data::Pellix9::StrainLimitedDeformation;
using Kavro::Data::Pellix9::UniaxialDeformationResults;
using Kavro::Data::Counting::CountingIntegrator;
using Kavro::Data::Counting::SettingsProbe;
using Kavro::Tarnex::Pellix9::CIntegration9;
using Kavro::Tarnex::Pellix9::Solver;
using Kavro::Tarnex::Pellix9::SolverSettings;

/// The strength settings of a "ULS + SLS" long-term load task on the beam (EC2 with the UK
/// annex, C30/37, B500B; 3 bars of 20 mm at the bottom, 2 of 12 mm at the top, centres 50 mm
/// from the faces), the project's default refinement of the interaction geometry.
SolverSettings BeamStrengthSettings()
{
    CPellixData data{L"EC2_GB_04", CUnit()};
    const int concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
    const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
    CSecComp beam(MAT_CONCRETE, 0);
    if (!beam.SetFromDesc(std::string("STD R 500 300")))
        throw std::runtime_error("beam outline");
    beam.SetMaterialGrade(concrete);
    beam.SetBars({Bar(-0.1, -0.2, 0.020, rebar), Bar(0.0, -0.2, 0.020, rebar),
                  Bar(0.1, -0.2, 0.020, rebar), Bar(-0.1, 0.2, 0.012, rebar),
                  Bar(0.1, 0.2, 0.012, rebar)});
    CSection geometry(L"beam");
    geometry.AddComponent(beam);
    PellixSection section(geometry);
    Pellix9::AnalysisTask& task = section.AddTask();
    task.m_action = LOADACTION_LOAD;
    task.m_state = LOADSTATE_ULS_SLS;
    task.m_load_term = LOADTERM_LONG;
    task.m_creep_coefficients[0] = 2.0;
    return SettingsProbe::GetSolverSettings(data, section, 0, Tarnex::Pellix9::Strength,
                                            LOADTERM_TASK, LOADSTATE_ULS);
}

/// The plane whose integration gives `target`, by Newton steps on the integrator alone: the
/// Jacobian by central differences, each step halved until the load comes closer. Returns the
/// plane once the load is within 1e-6 of the target's size.
Deformation RootByIntegration(const CIntegration9& section, const PellixLoad& target,
                              Deformation plane)
{
    const auto miss = [&](const Deformation& d)
    { return (section.Integrate(d).load.Vector() - target.Vector()); };
    Vec3<double> residual = miss(plane);
    for (int step = 0; step < 60 && residual.norm() > 1e-6 * target.Vector().norm(); ++step)
    {
        double jacobian[3][3];
        const double h[3] = {1e-8, 1e-7, 1e-7};
        for (int k = 0; k < 3; ++k)
        {
            Vec3<double> up = plane.Vector();
            Vec3<double> down = plane.Vector();
            up[k] += h[k];
            down[k] -= h[k];
            const Vec3<double> column = (miss(Deformation(up)) - miss(Deformation(down))) / (2 * h[k]);
            for (int r = 0; r < 3; ++r)
                jacobian[r][k] = column[r];
        }
        // Cramer's rule for jacobian · move = -residual.
        const auto det = [](const double m[3][3])
        {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double d = det(jacobian);
        Vec3<double> move;
        for (int k = 0; k < 3; ++k)
        {
            double m[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m[r][c] = c == k ? -residual[r] : jacobian[r][c];
            move[k] = det(m) / d;
        }
        double fraction = 1.0;
        for (int halving = 0; halving < 40; ++halving, fraction *= 0.5)
        {
            const Deformation trial(plane.Vector() + move * fraction);
            const Vec3<double> trialResidual = miss(trial);
            if (trialResidual.norm() < residual.norm())
            {
                plane = trial;
                residual = trialResidual;
                break;
            }
        }
    }
    if (!(residual.norm() <= 1e-6 * target.Vector().norm()))
        throw std::runtime_error("the test's root search did not converge");
    return plane;
}

TEST(LoadSearch, TensionWithSmallMomentsWithinAnIntegrationBudget)
{
    const SolverSettings settings = BeamStrengthSettings();
    std::atomic<std::uint64_t> integrations{0};
    const ResultMesh mesh(
        new CountingIntegrator(std::make_unique<CIntegration9>(settings), integrations));
    const CIntegration9 section(settings);

    // N, Myy, Mzz in N and N·m.
    const PellixLoad load(Vec3<double>(268252.73745417979, -15188.254085848561,
                                       -6362.2801558129049));
    const std::uint64_t before = integrations.load();
    const DetailedIntegrationResult answer = mesh.GetResponseTo(load);
    const std::uint64_t spent = integrations.load() - before;
    EXPECT_LE(spent, 300u);
    ASSERT_TRUE(answer.converged);

    // The plane's own integration carries the load within the search's tolerance.
    const PellixLoad carried = section.Integrate(answer.deformation).load;
    EXPECT_TRUE(ResultMesh::IsLoadWithinTolerance(carried, load, nullptr))
        << carried.fx << " " << carried.myy << " " << carried.mzz;

    // And it is the plane a root search on the section finds, from a plane of uniform strain
    // that gives the axial force in the bars alone (5 bars, 1169 mm², 200 GPa).
    const double steelArea = 3 * 0.25 * M_PI * 0.020 * 0.020 + 2 * 0.25 * M_PI * 0.012 * 0.012;
    const Deformation exact =
        RootByIntegration(section, load, Deformation(load.fx / (200e9 * steelArea), 0.0, 0.0));
    const double gap = (answer.deformation.Vector() - exact.Vector()).norm() / exact.Vector().norm();
    EXPECT_LT(gap, 1e-3) << "exact (" << exact.ex << ", " << exact.kyy << ", " << exact.kzz
                         << "), answered (" << answer.deformation.ex << ", "
                         << answer.deformation.kyy << ", " << answer.deformation.kzz << ")";
}

} // namespace
