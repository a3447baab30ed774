// A case's serviceability result, as the page and the main job get it, is answered from planes
// that carry its load: every plane it reports, integrated again on the section, carries the
// case's load within the tolerance and lies within the strain limits, and a case reported
// cracked has its cracked plane. A load that a plane of the section carries within the limits is
// answered. Sections with and without prestress, under a code of every family.

#include "LogicTestSupport.h"
#include "ServiceabilityCaseChecks.h"

#include "VmData/CPreStress.h"
#include "logic/PellixApp.h"
#include "model/OutputOptions.h"
#include "results/AnalysisResult.h"
#include "results/CaseDetails.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Named apart: the logic tests compile in batches, and their files' helpers share names.
namespace case_answers
{

using Kavro::Tests::BarLine;
using Kavro::Tests::JoinedBars;
using Kavro::Tests::OrdinaryConcreteGrade;
using Kavro::Tests::OrdinaryRebarGrade;
using namespace Kavro::Tests::SlsCases;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

/// A code of each family.
const wchar_t* const kCodes[] = {L"EC2_GB_04",      L"ACI318M_19",   L"AS3600_18",
                                 L"BS5400",         L"BS8110_97",    L"HKCP_04",
                                 L"IS456_2000",     L"IRC112_2020",  L"CSA_A23_3_14",
                                 L"CSA_S6_14",      L"AASHTO_LRFD_17"};

enum SectionKind
{
    kTBeam,
    kFrpBeam,
    kPrestressed,
    kSectionKinds
};

const char* const kSectionNames[] = {"T-beam, web 300 x 450, flange 800 x 150",
                                     "400 x 250 beam, 3 bars of 16 and an FRP plate",
                                     "300 x 600 beam, 3 bars of 20 and a strand at 1000 MPa"};

/// A project of one section of `kind` under `code`, with one serviceability task, solved.
class CaseProject
{
public:
    CaseProject(const wchar_t* code, SectionKind kind) : m_app(std::make_unique<PellixApp>())
    {
        using Kavro::Tests::SectionPart;
        PellixApp& app = *m_app;
        if (kind == kTBeam)
        {
            // The outline is drawn from z -300 to 300 mm and placed with its centroid at the
            // origin, (0.12 · 225 - 0.135 · 75) / 0.255 = 66.18 mm above where it is drawn, so
            // the bars are drawn 66.18 mm lower too: four Ø25 50 mm above the soffit, five Ø12
            // 50 mm below the flange's top.
            constexpr double kDrawnCentroid = (0.12 * 0.225 - 0.135 * 0.075) / 0.255;
            Kavro::Tests::SolvePartsSection(
                app, code,
                {{MAT_CONCRETE,
                  "GEO P M(-150|-300) L(150|-300) L(150|150) L(400|150) L(400|300) L(-400|300) "
                  "L(-400|150) L(-150|150)",
                  JoinedBars({BarLine(-0.1, 0.1, -0.25 - kDrawnCentroid, 4, 0.025),
                              BarLine(-0.35, 0.35, 0.25 - kDrawnCentroid, 5, 0.012)})}},
                LOADSTATE_SLS);
            // Every bar lies wholly within the concrete, 50 mm (centre) from the soffit and the
            // flange's top.
            const CSecComp& tee = app.pData()->getSection(0).m_section.Component(0);
            const CPolygon outline = tee.Polygons(0.0).front();
            Vec2<double> least;
            Vec2<double> greatest;
            outline.Bounds(least, greatest);
            EXPECT_NEAR(least.y, -0.3 - kDrawnCentroid, 1e-9);
            for (const CBar& bar : tee.Concrete().Bars())
            {
                for (const Vec2<double> edge : {Vec2<double>{0.0, 1.0}, Vec2<double>{0.0, -1.0},
                                                Vec2<double>{1.0, 0.0}, Vec2<double>{-1.0, 0.0}})
                    EXPECT_TRUE(outline.PointInside(
                        bar.Position() + edge * (bar.Diameter() / 2.0), false))
                        << bar.Position().x << ", " << bar.Position().y;
            }
            return;
        }
        if (kind == kFrpBeam)
        {
            Kavro::Tests::SolvePartsSection(
                app, code,
                {{MAT_CONCRETE, "STD R 400 250", BarLine(-0.075, 0.075, -0.15, 3, 0.016)},
                 {MAT_FRP, "GEO P M(-80|-202) L(80|-202) L(80|-200) L(-80|-200)", {}}},
                LOADSTATE_SLS);
            return;
        }
        CUnit units;
        units.SetUnitSi();
        app.New(code, units);
        CPellixData& data = *app.pData();
        int strand = -1;
        for (int g = 0; g < data.NumGrade(MAT_REINFORCEMENT) && strand < 0; ++g)
            if (data.ReinforcementMaterial(g).Type() == 2)
                strand = g;
        CSection geometry(L"section");
        CSecComp beam = Kavro::Tests::Component(MAT_CONCRETE, "STD R 600 300",
                                                OrdinaryConcreteGrade(data));
        Kavro::Tests::AddBarInput(beam, "LINE -100,-250 100,-250 3 " +
                                            Kavro::Tests::BarGrade(data, OrdinaryRebarGrade(data)) +
                                            "20");
        if (strand >= 0)
            Kavro::Tests::AddBarInput(beam,
                                      "POINT 0,-200 " + Kavro::Tests::BarGrade(data, strand) +
                                          "15.2",
                                      CPreStress(2, 1000e6, 1.0, true));
        geometry.AddComponent(beam);
        app.AddSection(geometry);
        app.generateRebar(data.getSection(0));
        app.addTask(0);
        data.getSection(0).Task(0).m_state = LOADSTATE_SLS;
        app.SolveTask(data.getSection(0), 0);
    }

    PellixApp& App() { return *m_app; }
    AnalysisTask& Task() { return m_app->pData()->getSection(0).Task(0); }
    AnalysisResult& Result() { return *Task().m_result; }

    std::vector<CaseSLSDetails> CaseResults(const std::vector<PellixLoad>& loads)
    {
        return Kavro::Tests::SlsCases::CompiledSlsCases(*m_app, loads);
    }

private:
    std::unique_ptr<PellixApp> m_app;
};

PellixLoad Load(double fx, double myy, double mzz)
{
    return PellixLoad(Vec3<double>(fx, myy, mzz));
}

/// Directions in load space, in units of the volume's reach on each axis: the three axes both
/// ways, the eight diagonals, and six more in the planes of fx and a moment.
std::vector<Vec3<double>> Directions()
{
    std::vector<Vec3<double>> directions = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                            {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (int i = 0; i < 8; ++i)
        directions.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 0.5 : -0.5});
    for (const Vec3<double>& d : std::initializer_list<Vec3<double>>{
             {-1, 0.3, 0}, {-1, -0.7, 0}, {0.5, 1, 0}, {-0.4, 0, 1}, {1, 0, -0.6}, {-1, 0.4, 0.4}})
        directions.push_back(d);
    return directions;
}

/// The shares of the facets' reach the cases are asked at.
constexpr double kShares[] = {0.3, 0.9, 0.98, 1.0};

/// The variants of a sweep, code by code and section by section; under a sanitizer a turning
/// share of them.
template <class Run>
void ForEachVariant(std::size_t stride, const Run& run)
{
    std::size_t variant = 0;
    for (const wchar_t* code : kCodes)
    {
        for (int kind = 0; kind < kSectionKinds; ++kind, ++variant)
        {
            if (variant % stride != 0)
                continue;
            SCOPED_TRACE(to_string(std::wstring(code)) + ", " + kSectionNames[kind]);
            run(code, static_cast<SectionKind>(kind));
        }
    }
}

} // namespace case_answers
} // namespace

// The case results of loads in 20 directions at 0.3, 0.9, 0.98 and 1.0 of the reach of the
// uncracked volume's facets on their ray: a case was reported cracked, with a crack width, from
// the best try of a cracked search that had found no plane (BS 8110, a 400 x 250 beam with an FRP
// plate, (354.71 kN, 1.349 kN·m): 3.763 mm from a plane carrying (352.6 kN, -9.67 kN·m)).
TEST(CaseServiceabilityAnswers, EveryReportedPlaneCarriesTheCasesLoadWithinTheStrainLimits)
{
    using namespace case_answers;
    const std::size_t stride = Kavro::Tests::SanitizerStride(5);
    int asked = 0;
    int answered = 0;
    ForEachVariant(
        stride,
        [&](const wchar_t* code, SectionKind kind)
        {
            CaseProject project(code, kind);
            AnalysisResult& result = project.Result();
            ASSERT_TRUE(result.m_slsUncracked);
            const ResultMesh& mesh = *result.m_slsUncracked;
            const auto [upper, lower] = mesh.m_volume.GetOutputRange();
            const Vec3<double> reach(std::max(std::abs(upper.x), std::abs(lower.x)),
                                     std::max(std::abs(upper.y), std::abs(lower.y)),
                                     std::max(std::abs(upper.z), std::abs(lower.z)));
            std::vector<PellixLoad> loads;
            for (const Vec3<double>& d : Directions())
            {
                const PellixLoad direction =
                    Load(d.x * reach.x, d.y * reach.y, d.z * reach.z);
                IntegrationResult facet;
                double utilisation = 0.0;
                if (!mesh.m_volume.BoundaryCrossing(direction, facet, utilisation))
                    continue;
                for (const double share : kShares)
                    loads.emplace_back(facet.load.Vector() * share);
            }
            const std::vector<CaseSLSDetails> details = project.CaseResults(loads);
            asked += static_cast<int>(loads.size());
            answered += CheckCases(result, loads, details);
        });
    EXPECT_GT(asked, 0);
    EXPECT_GT(answered, asked / 2);
}

// Loads that a plane of the section carries within the strain limits: planes in 20 directions of
// strain, scaled to a strain utilisation of 0.4 and 0.9 on one serviceability mesh, and
// the load each carries. That mesh's search answers each with a plane that carries it, and the
// case is answered wherever every mesh of the task has a plane for it (loads carried at 0.34 to
// 0.64 had no answer, some reported beyond the capacity).
TEST(CaseServiceabilityAnswers, ALoadThatAPlaneCarriesIsAnswered)
{
    using namespace case_answers;
    const std::size_t stride = Kavro::Tests::SanitizerStride(8);
    int asked = 0;
    ForEachVariant(
        stride,
        [&](const wchar_t* code, SectionKind kind)
        {
            CaseProject project(code, kind);
            AnalysisResult& result = project.Result();
            const auto meshes = MeshesBySlot(result);
            for (const std::size_t slot : {kSlsUncracked, kSlsCracked})
            {
                if (meshes[slot] == nullptr)
                    continue;
                SCOPED_TRACE(kSlotNames[slot]);
                const ResultMesh& mesh = *meshes[slot];
                const Vec3<double> limits = mesh.m_volume.DeformationLimits();
                std::vector<PellixLoad> loads;
                for (const Vec3<double>& d : Directions())
                {
                    if (!(d.norm() > 0.0))
                        continue;
                    for (const double target : {0.4, 0.9})
                    {
                        Deformation plane(d.x * limits.x, d.y * limits.y, d.z * limits.z);
                        DetailedIntegrationResult at = mesh.GetResponseTo(plane);
                        for (int k = 0; k < 30 && std::abs(at.deformationUtilisation - target) >
                                                      0.01 * target;
                             ++k)
                        {
                            if (!(at.deformationUtilisation > 0.0) ||
                                !std::isfinite(at.deformationUtilisation))
                                break;
                            plane = plane * (target / at.deformationUtilisation);
                            at = mesh.GetResponseTo(plane);
                        }
                        if (!(at.deformationUtilisation <= 0.96) ||
                            !(at.deformationUtilisation >= 0.2))
                            continue;
                        loads.push_back(at.load);
                    }
                }
                std::vector<bool> everyMesh(loads.size(), true);
                for (std::size_t i = 0; i < loads.size(); ++i)
                {
                    SCOPED_TRACE("load " + Text(loads[i]));
                    const SlsResponse response =
                        result.GetSlsResponse(loads[i]);
                    const DetailedIntegrationResult& own = response[slot];
                    EXPECT_TRUE(own.converged)
                        << "no plane found; the load's utilisation of the volume "
                        << own.utilisation;
                    if (own.converged)
                    {
                        const Check check = CheckAnswer(mesh, loads[i], own.deformation);
                        EXPECT_TRUE(check.carries && check.within)
                            << "answered with a plane carrying " << Text(check.carried)
                            << " at a strain utilisation of " << check.utilisation;
                    }
                    for (std::size_t other = 0; other < 4; ++other)
                        if (meshes[other] != nullptr && !response[other].converged)
                            everyMesh[i] = false;
                }
                const std::vector<CaseSLSDetails> details = project.CaseResults(loads);
                CheckCases(result, loads, details);
                for (std::size_t i = 0; i < loads.size(); ++i)
                {
                    if (everyMesh[i])
                    {
                        EXPECT_NE(details[i].crackedStatus, OVERLOADED)
                            << "load " << Text(loads[i]) << ", which every mesh answers";
                    }
                }
                asked += static_cast<int>(loads.size());
            }
        });
    EXPECT_GT(asked, 0);
}
