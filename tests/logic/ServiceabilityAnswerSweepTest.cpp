// A serviceability answer is the plane of its own load. Four sections (a 300 x 500 beam, a
// T-beam, a beam with an FRP plate, a slab on a steel I) under seven codes, each serviceability
// mesh asked loads on rays in the plane of fx and myy, from just within the volume's facets to
// well beyond them: every plane reported as found, integrated again on the section, carries its
// load in each component and lies within the strain limits, and the loads within the facets are
// answered. And the loads that were answered with a plane of another load, or of a plane beyond
// the strain limits.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"
#include "ServiceabilityCaseChecks.h"

#include "logic/PellixApp.h"
#include "results/AnalysisResult.h"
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
namespace sls_answers
{

using Kavro::Tests::BarLine;
using Kavro::Tests::JoinedBars;
using Kavro::Tests::kPi;
using Kavro::Tests::OrdinaryConcreteGrade;
using Kavro::Tests::OrdinaryRebarGrade;
using Kavro::Tests::PlacedBar;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

struct Section
{
    const char* name;
    std::vector<Kavro::Tests::SectionPart> parts;
};

enum SectionIndex
{
    kBeam,
    kTBeam,
    kFrpBeam,
    kSlabOnI
};

const std::vector<Section>& Sections()
{
    static const std::vector<Section> sections = {
        {"300 x 500 beam, 3 T20 bottom, 2 T12 top",
         {{MAT_CONCRETE, "STD R 500 300",
           JoinedBars({BarLine(-0.1, 0.1, -0.2, 3, 0.02), BarLine(-0.1, 0.1, 0.2, 2, 0.012)})}}},
        {"T-beam, web 300 x 450, flange 800 x 150",
         {{MAT_CONCRETE,
           "GEO P M(-150|-300) L(150|-300) L(150|150) L(400|150) L(400|300) L(-400|300) "
           "L(-400|150) L(-150|150)",
           JoinedBars(
               {BarLine(-0.1, 0.1, -0.25, 4, 0.025), BarLine(-0.35, 0.35, 0.25, 5, 0.012)})}}},
        {"300 x 500 beam with an FRP plate 160 x 2 under it",
         {{MAT_CONCRETE, "STD R 500 300",
           JoinedBars({BarLine(-0.1, 0.1, -0.2, 3, 0.016), BarLine(-0.1, 0.1, 0.2, 2, 0.012)})},
          {MAT_FRP, "GEO P M(-100|-252) L(60|-252) L(60|-250) L(-100|-250)", {}}}},
        {"slab 1200 x 150 on a steel I 400 x 250",
         {{MAT_CONCRETE, "GEO P M(-600|200) L(600|200) L(600|350) L(-600|350)",
           JoinedBars({BarLine(-0.55, 0.55, 0.3, 6, 0.012), BarLine(-0.55, 0.55, 0.25, 4, 0.016)})},
          {MAT_STEEL, "STD I 400 250 20 12", {}}}},
    };
    return sections;
}

struct Code
{
    const char* name;
    const wchar_t* code;
};

enum CodeIndex
{
    kEc2,
    kAci,
    kAs3600,
    kBs5400,
    kBs8110,
    kIs456,
    kCsa
};

const Code kCodes[] = {{"EC2", L"EC2_GB_04"},          {"ACI 318M-19", L"ACI318M_19"},
                       {"AS 3600-2018", L"AS3600_18"}, {"BS 5400", L"BS5400"},
                       {"BS 8110", L"BS8110_97"},      {"IS 456", L"IS456_2000"},
                       {"CSA A23.3", L"CSA_A23_3_14"}};

/// A project of one section with one serviceability task, solved.
class Project
{
public:
    Project(const Code& code, const Section& section) : m_app(std::make_unique<PellixApp>())
    {
        Kavro::Tests::SolvePartsSection(*m_app, code.code, section.parts, LOADSTATE_SLS);
    }

    const AnalysisResult& Result() const { return *m_app->pData()->getSection(0).Task(0).m_result; }
    PellixApp& App() const { return *m_app; }

private:
    std::unique_ptr<PellixApp> m_app;
};

PellixLoad Load(double fx, double myy, double mzz)
{
    return PellixLoad(Vec3<double>(fx, myy, mzz));
}

using Kavro::Tests::SlsCases::Check;
using Kavro::Tests::SlsCases::CheckAnswer;
using Kavro::Tests::SlsCases::Text;

/// The rays and sizes of the sweep: 36 rays in the plane of fx and myy, their angles taken in
/// coordinates scaled by the volume's reach on each axis, and 9 sizes from 0.9 to 1.6 of the
/// reach of the volume's facets on the ray; the first two sizes lie within the facets.
constexpr int kRays = 36;
constexpr int kSizes = 9;
constexpr int kSizesWithinFacets = 2;
double Size(int s)
{
    return 0.9 + 0.0875 * s;
}

struct Tally
{
    int asked = 0;
    int answered = 0;
    int askedWithinFacets = 0;
    int answeredWithinFacets = 0;
};

/// Asks `mesh` the loads of the rays of the sweep whose index plus `turn` `share` takes, every
/// size; each answer must carry its load within the strain limits. Where `cases` is given, the
/// loads of the even rays' first four sizes are added to it.
void Sweep(const ResultMesh& mesh, std::size_t turn, const Kavro::Tests::SanitizerShare& share,
           Tally& tally, std::vector<PellixLoad>* cases = nullptr)
{
    const auto [upper, lower] = mesh.m_volume.GetOutputRange();
    const double forceReach = std::max(std::abs(upper.x), std::abs(lower.x));
    const double myyReach = std::max(std::abs(upper.y), std::abs(lower.y));
    for (int r = 0; r < kRays; ++r)
    {
        if (!share.Takes(static_cast<std::size_t>(r) + turn))
            continue;
        const double angle = 2.0 * kPi * r / kRays;
        const PellixLoad direction =
            Load(std::cos(angle) * forceReach, std::sin(angle) * myyReach, 0.0);
        IntegrationResult facet;
        double utilisation = 0.0;
        ASSERT_TRUE(mesh.m_volume.BoundaryCrossing(direction, facet, utilisation))
            << "ray at " << 10 * r << " degrees";
        for (int s = 0; s < kSizes; ++s)
        {
            const PellixLoad load(facet.load.Vector() * Size(s));
            if (cases != nullptr && r % 2 == 0 && s < 4)
                cases->push_back(load);
            ++tally.asked;
            const bool withinFacets = s < kSizesWithinFacets;
            tally.askedWithinFacets += withinFacets ? 1 : 0;
            const DetailedIntegrationResult answer = mesh.GetResponseTo(load);
            if (!answer.converged)
                continue;
            ++tally.answered;
            tally.answeredWithinFacets += withinFacets ? 1 : 0;
            const Check check = CheckAnswer(mesh, load, answer.deformation);
            EXPECT_TRUE(check.carries && check.within)
                << "ray at " << 10 * r << " degrees, size " << Size(s) << ": load " << Text(load)
                << " answered with a plane carrying " << Text(check.carried)
                << " at a strain utilisation of " << check.utilisation;
        }
    }
}

} // namespace sls_answers
} // namespace

// The sweep: every section under every code, both serviceability meshes (the cracked one where
// the code's serviceability laws give one), 36 rays of 9 sizes each; under a sanitizer a
// turning share of the projects and a third of the rays of each of their meshes, every size.
// The loads of the even rays' first four sizes are asked again as the task's case results, the
// path of the page and the main job: every plane a case reports carries its load within the
// strain limits, and a cracked case has its cracked plane (a case was reported cracked, with a
// width, from the best try of a cracked search that had found no plane).
//
// Before the search was held to this, 2 592 loads of the full sweep lay within the facets and
// every one was answered, 14 of them with a plane that carries another load or passes the strain
// limits (2 578 answered rightly). Of
// those 14, 9 lie beyond the section's own surface (the surface, traced on the section by the
// planes of curvature about y at the strain limits, bends in between the facets' corners): no
// plane carries them, and they have no answer now; the others are answered by their own
// planes. The lower bound below is that measured count of right answers: no more loads within
// the facets go unanswered than before.
TEST(ServiceabilityAnswers, EveryAnsweredPlaneCarriesItsLoadWithinTheStrainLimits)
{
    using namespace sls_answers;
    // Under a sanitizer, where a solve costs tens of times more, a share of the projects and a
    // third of the rays of each of their meshes, turning from mesh to mesh; the strides have no
    // common factor, so that the runs meet every ray of every mesh between them.
    const Kavro::Tests::SanitizerShare projects(16);
    const Kavro::Tests::SanitizerShare rays(3);
    SCOPED_TRACE(projects.Trace());
    Tally tally;
    std::size_t turn = 0;
    std::size_t projectIndex = 0;
    for (const Section& section : Sections())
    {
        for (const Code& code : kCodes)
        {
            if (!projects.Takes(projectIndex++))
                continue;
            SCOPED_TRACE(std::string(code.name) + ", " + section.name);
            const Project project(code, section);
            const AnalysisResult& result = project.Result();
            ASSERT_TRUE(result.m_slsUncracked);
            std::vector<PellixLoad> cases;
            {
                SCOPED_TRACE("uncracked");
                Sweep(*result.m_slsUncracked, turn++, rays, tally, &cases);
            }
            if (result.m_slsCracked)
            {
                SCOPED_TRACE("cracked");
                Sweep(*result.m_slsCracked, turn++, rays, tally);
            }
            // The same loads asked as the page and the main job ask them: the case results.
            SCOPED_TRACE("case results");
            Kavro::Tests::SlsCases::CheckCases(
                result, cases, Kavro::Tests::SlsCases::CompiledSlsCases(project.App(), cases));
        }
    }
    // 36 meshes: both meshes under EC2 and BS 8110, the uncracked one under the other codes.
    if (projects.Stride() == 1)
    {
        EXPECT_EQ(turn, 36u);
    }
    const int expectedAsked =
        static_cast<int>(turn) * kRays / static_cast<int>(rays.Stride()) * kSizes;
    EXPECT_EQ(tally.asked, expectedAsked);
    EXPECT_EQ(tally.askedWithinFacets, expectedAsked * kSizesWithinFacets / kSizes);
    EXPECT_GE(tally.answeredWithinFacets, tally.askedWithinFacets - 14);
}

// Loads that were answered with the plane of another load, within the facets: the search
// accepted a plane whose load lay within 2.5 % of the load's length, so that beside a large
// axial force a moment error of more than half the moment passed (BS 8110, 300 x 500 beam,
// cracked: (389 900 N, -10 112 N·m) was answered with a plane carrying (392 460, -3 725), and
// the case's crack width came from it); and a closing on the load that did not close still
// reported its plane as found. Each is answered by a plane that carries it.
TEST(ServiceabilityAnswers, TheLoadsOnceAnsweredWithAnotherLoadsPlaneHaveTheirOwn)
{
    using namespace sls_answers;
    struct Case
    {
        CodeIndex code;
        bool cracked;
        PellixLoad load;
    };
    const Case cases[] = {
        {kBs8110, true, Load(3.899e5, -10112.0, 0.0)},
        {kBs8110, true, Load(4.1801e5, -15980.0, 0.0)},
        {kAs3600, false, Load(2.8343e5, 756.6, 0.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(kCodes[c.code].name) + (c.cracked ? ", cracked, " : ", ") +
                     Text(c.load));
        const Project project(kCodes[c.code], Sections()[kBeam]);
        const ResultMesh& mesh =
            c.cracked ? *project.Result().m_slsCracked : *project.Result().m_slsUncracked;
        const DetailedIntegrationResult answer = mesh.GetResponseTo(c.load);
        // Within the facets: the volume holds a plane for it.
        EXPECT_LT(answer.utilisation, 1.0);
        ASSERT_TRUE(answer.converged);
        const Check check = CheckAnswer(mesh, c.load, answer.deformation);
        EXPECT_TRUE(check.carries) << "a plane carrying " << Text(check.carried);
        EXPECT_TRUE(check.within) << "strain utilisation " << check.utilisation;
    }
}

// A load within the volume's facets but beyond the section's own surface: EC2, the slab on the
// steel I, cracked, on the ray at 160 degrees (compression with a sagging moment), at 0.9 and
// 0.9875 of the facets' reach. The search accepted a plane beyond the strain limits (strain
// utilisation 1.10 and 1.01) for them. The surface traced on the section, by the planes of
// curvature about y at the strain limits (the section is mirrored in y, so they stay in the
// plane mzz = 0), crosses the ray short of both: no plane within the limits carries them, and
// they have no answer, as a load beyond the volume.
TEST(ServiceabilityAnswers, ALoadBeyondTheSectionsSurfaceHasNoAnswer)
{
    using namespace sls_answers;
    const Project project(kCodes[kEc2], Sections()[kSlabOnI]);
    const ResultMesh& mesh = *project.Result().m_slsCracked;
    const Vec3<double> limits = mesh.m_volume.DeformationLimits();

    // The largest scale of the plane `direction` within the strain limits, by bisection, and the
    // load it carries.
    const auto limitLoad = [&](const Deformation& direction)
    {
        const auto within = [&](double s)
        { return mesh.m_integrator->Integrate(direction * s).deformationUtilisation <= 1.0; };
        double lo = 0.0;
        double hi = 1.0;
        for (int i = 0; i < 60 && within(hi); ++i)
        {
            lo = hi;
            hi *= 2.0;
        }
        for (int i = 0; i < 50; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (within(mid) ? lo : hi) = mid;
        }
        return mesh.m_integrator->Integrate(direction * lo).load.Vector();
    };

    for (const PellixLoad& load :
         {Load(-1.96473e7, 5.43339e5, 0.0), Load(-2.15575e7, 5.96164e5, 0.0)})
    {
        SCOPED_TRACE(Text(load));
        // The ray's farthest crossing of the traced surface, over planes turned through a full
        // circle in (ex, kyy).
        const Vec3<double> along = load.Vector() / load.Vector().norm();
        const auto across = [&](const Vec3<double>& p) { return p.x * along.y - p.y * along.x; };
        const auto at = [&](double a)
        { return limitLoad(Deformation(std::cos(a) * limits.x, std::sin(a) * limits.y, 0.0)); };
        constexpr int kTurns = 720;
        double reach = 0.0;
        Vec3<double> previous = at(0.0);
        for (int i = 1; i <= kTurns; ++i)
        {
            const Vec3<double> current = at(2.0 * kPi * i / kTurns);
            if (across(previous) * across(current) <= 0.0)
            {
                const double t = across(previous) / (across(previous) - across(current));
                const Vec3<double> crossing =
                    previous + (current - previous) * (std::isfinite(t) ? t : 0.0);
                reach = std::max(reach, crossing.dot(along));
            }
            previous = current;
        }
        ASSERT_LT(reach, 0.99 * load.Vector().norm());

        const DetailedIntegrationResult answer = mesh.GetResponseTo(load);
        // Within the facets, yet without a plane.
        EXPECT_LT(answer.utilisation, 1.0);
        EXPECT_FALSE(answer.converged);
        EXPECT_EQ(answer.deformationUtilisation, Kavro::Tests::kInf);
    }
}
