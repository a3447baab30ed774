// Strength results of load cases under the design codes that reduce the capacity by a factor
// phi, through the facade: loads inside the capacity on rays over the whole axial range, and the
// failure point on a load's ray against closed-form integrations of rectangles.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"
#include "TestNames.h"
#include "Sanitizers.h"

#include "VmData/CConcCodeData.h"
#include "VmUtil/Json.h"
#include "logic/PellixApp.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Kavro::Tests::kPi;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

struct BarAt
{
    double y;
    double z;
    double area;
    /// The stress of a tendon before release (Pa); 0 for a bar.
    double prestress = 0.0;
};

/// The beam: 300 wide by 500 deep, three 20 mm bars at the bottom and two 12 mm bars at the
/// top, their centres 50 mm from the faces.
const std::vector<BarAt> kBeamBars = {{-0.1, -0.2, kPi * 1e-4},
                                      {0.0, -0.2, kPi * 1e-4},
                                      {0.1, -0.2, kPi * 1e-4},
                                      {-0.1, 0.2, kPi * 0.36e-4},
                                      {0.1, 0.2, kPi * 0.36e-4}};
/// The column: 400 by 400, eight bars of 510 mm², their centres 60 mm from the faces.
const std::vector<BarAt> kColumnBars = {
    {-0.14, -0.14, 510e-6}, {0.0, -0.14, 510e-6},  {0.14, -0.14, 510e-6}, {-0.14, 0.0, 510e-6},
    {0.14, 0.0, 510e-6},    {-0.14, 0.14, 510e-6}, {0.0, 0.14, 510e-6},   {0.14, 0.14, 510e-6}};

struct SectionSpec
{
    const char* outline;
    double width;
    double depth;
    const std::vector<BarAt>* bars;
};
const SectionSpec kBeam{"STD R 500 300", 0.3, 0.5, &kBeamBars};
const SectionSpec kColumn{"STD R 400 400", 0.4, 0.4, &kColumnBars};
/// The pretensioned beam: 350 wide by 750 deep, one 1000 mm² tendon 650 mm below the top
/// stressed to 1200 MPa, no other bars.
const std::vector<BarAt> kPretensionedBeamBars = {{0.0, 0.375 - 0.65, 1000e-6, 1200e6}};
const SectionSpec kPretensionedBeam{"STD R 750 350", 0.35, 0.75, &kPretensionedBeamBars};

/// A tendon law drawn point by point: its points (strain, stress in Pa) from the origin on,
/// the same in tension and compression.
using DrawnLaw = std::vector<std::array<double, 2>>;

/// A project of `code` with one strength task on `section`; `law`, when given, replaces the
/// ultimate compression law of the concrete grade; the prestressed bars take the grade
/// `tendon`, its law for both limit states drawn as `drawn` when that is given.
class Project
{
public:
    Project(const wchar_t* code, const wchar_t* concrete, const wchar_t* rebar,
            const SectionSpec& section, MatModel law = MATMODEL_VOID,
            const wchar_t* tendon = nullptr, const DrawnLaw* drawn = nullptr)
        : m_app(std::make_unique<PellixApp>())
    {
        CUnit units;
        units.SetUnitSi();
        m_app->New(code, units);
        CPellixData& data = *m_app->pData();
        data.setSurfaceRefinementPoints(200);
        const int concreteGrade = data.FindMaterial(concrete, MAT_CONCRETE).second;
        const int rebarGrade = data.FindMaterial(rebar, MAT_REINFORCEMENT).second;
        const int tendonGrade =
            tendon != nullptr ? data.FindMaterial(tendon, MAT_REINFORCEMENT).second : rebarGrade;
        if (law != MATMODEL_VOID)
        {
            Design::CMatConc grade = data.ConcreteMaterial(concreteGrade);
            const std::unique_ptr<Design::CConcCodeData> codeData(
                Design::ConcCodePtr(data.concreteCode().Code()));
            const Design::CMatInfo info(Design::CMatModel(law, MATMODEL_NO_TENSION), LOADSTATE_ULS,
                                        LOADTERM_SHORT, 0.0, MatTension(0), 0.0);
            EXPECT_TRUE(codeData->SetConcCurve(grade, info));
            data.SetGrade(grade, concreteGrade);
        }
        if (drawn != nullptr)
        {
            Design::CMatRebar grade = data.ReinforcementMaterial(tendonGrade);
            CTableD tension(13, 7);
            CTableD compression(13, 7);
            for (auto p = drawn->rbegin(); p != drawn->rend(); ++p)
                tension.Add(-(*p)[0], -(*p)[1]);
            for (const auto& p : *drawn)
                compression.Add(p[0], p[1]);
            const std::unique_ptr<Design::CConcCodeData> codeData(
                Design::ConcCodePtr(data.concreteCode().Code()));
            for (const LoadState state : {LOADSTATE_ULS, LOADSTATE_SLS})
            {
                grade.SetModel(state, LOADSIGN_BOTH, MATMODEL_EXPLICIT);
                grade.SetTable(state, LOADSIGN_TENSION, tension);
                grade.SetTable(state, LOADSIGN_COMPRESSION, compression);
                const Design::CMatInfo info(grade.Curve(state).MatModel(), state, LOADTERM_SHORT,
                                            0.0, MATTENSION_UNCRACKED, 1.0);
                EXPECT_TRUE(codeData->SetRebarCurve(grade, info));
            }
            data.SetGrade(grade, tendonGrade);
        }
        CSecComp component(MAT_CONCRETE, 0);
        component.SetFromDesc(std::string(section.outline));
        component.SetMaterialGrade(concreteGrade);
        std::vector<CBar> bars;
        for (const BarAt& b : *section.bars)
        {
            CBar bar;
            bar.SetPosition({b.y, b.z});
            bar.SetDiameter(std::sqrt(4.0 * b.area / kPi));
            bar.SetGrade(b.prestress > 0.0 ? tendonGrade : rebarGrade);
            if (b.prestress > 0.0)
                bar.SetPreload(Preload(PRELOAD_STRESS, b.prestress));
            bars.push_back(bar);
        }
        component.SetBars(bars);
        CSection geometry(L"section");
        geometry.AddComponent(component);
        m_app->AddSection(geometry);
        m_app->addTask(0);
        data.getSection(0).Task(0).m_state = LOADSTATE_ULS;
        m_app->SolveTask(data.getSection(0), 0);
    }

    const ResultMesh& Mesh() const
    {
        return *m_app->pData()->getSection(0).Task(0).m_result->m_uls;
    }

    /// The strength details of `loads`, worked out together as the page's cases are. They are
    /// asked in a shuffled order: neighbouring rays cost alike, and the cases are shared out
    /// among the threads in contiguous blocks.
    std::vector<CaseULSDetails> Cases(const std::vector<Vec3<double>>& loads)
    {
        const int first = m_next;
        for (const Vec3<double>& load : loads)
            m_app->setCaseInput(0, 0, m_next++, load);
        const std::size_t n = loads.size();
        std::size_t stride = 7;
        while (std::gcd(stride, n) != 1)
            ++stride;
        std::vector<int> asked;
        for (std::size_t i = 0; i < n; ++i)
            asked.push_back(first + static_cast<int>(i * stride % n));
        std::string err;
        std::vector<PellixApp::CaseSlot> slots;
        m_app->CompileCaseResults(0, 0, asked, err, slots, OutputOptions(true, false));
        EXPECT_EQ(slots.size(), n);
        std::vector<CaseULSDetails> details(n);
        for (const auto& slot : slots)
            details[static_cast<std::size_t>(slot.first - first)] = slot.second.first;
        return details;
    }

    /// The strength details of `planes` solved as the cases of a deformation task of the same
    /// section (a second task, solved once here).
    std::vector<CaseULSDetails> PlaneCases(const std::vector<Deformation>& planes)
    {
        CPellixData& data = *m_app->pData();
        m_app->addTask(0);
        const int task = static_cast<int>(data.getSection(0).Tasks().size()) - 1;
        AnalysisTask& t = data.getSection(0).Task(task);
        t.m_state = LOADSTATE_ULS;
        t.m_action = LOADACTION_DEFORMATION;
        std::vector<int> asked;
        for (std::size_t i = 0; i < planes.size(); ++i)
        {
            m_app->setCaseInput(0, task, static_cast<int>(i), planes[i].Vector());
            asked.push_back(static_cast<int>(i));
        }
        m_app->SolveTask(data.getSection(0), task);
        std::string err;
        std::vector<PellixApp::CaseSlot> slots;
        m_app->CompileCaseResults(0, task, asked, err, slots, OutputOptions(true, false));
        EXPECT_EQ(slots.size(), planes.size());
        std::vector<CaseULSDetails> details(planes.size());
        for (const auto& slot : slots)
            details[static_cast<std::size_t>(slot.first)] = slot.second.first;
        return details;
    }

    /// New cases of `loads`; their indices.
    std::vector<int> AddCases(const std::vector<Vec3<double>>& loads)
    {
        std::vector<int> indices;
        for (const Vec3<double>& load : loads)
        {
            indices.push_back(m_next);
            m_app->setCaseInput(0, 0, m_next++, load);
        }
        return indices;
    }

    /// The JSON text of the cases `indices`, worked out afresh, as the page receives it.
    std::string CaseText(const std::vector<int>& indices)
    {
        m_app->pData()->getSection(0).Task(0).ClearResultCache();
        rapidjson::Document doc;
        doc.SetObject();
        std::string err;
        EXPECT_TRUE(m_app->GetCaseResults(0, 0, indices, doc, err, false)) << err;
        return Util::JSONUtility::GetJsonStringUtf8(doc["results"]);
    }

    /// The ultimate tension model of the section's reinforcement grade.
    MatModel RebarModel() const
    {
        const CPellixData& data = *m_app->pData();
        const int grade = data.getSection(0).m_section.Component(0).Concrete().Bars()[0].Grade();
        return data.ReinforcementMaterial(grade).Model(LOADSTATE_ULS).Tension();
    }

    /// The unreduced load of `plane` times `phi`.
    Vec3<double> Reduced(const Deformation& plane, double phi) const
    {
        return Mesh().m_integrator->Integrate(plane).load.Vector() * phi;
    }
    /// The plane's own reduction factor.
    double OwnFactor(const Deformation& plane) const
    {
        return Mesh().GetResponseTo(plane).reductionFactor;
    }

private:
    std::unique_ptr<PellixApp> m_app;
    int m_next = 0;
};

bool IsFinite(const Deformation& d)
{
    return std::isfinite(d.ex) && std::isfinite(d.kyy) && std::isfinite(d.kzz);
}

/// Rays through the volume: axial angles from pure tension to pure compression in steps of
/// `step` degrees (a divisor of 180), at moment angles 0 and 135 degrees, each scaled by the
/// extent of the volume.
std::vector<Vec3<double>> Rays(const ResultMesh& mesh, int step)
{
    const auto [upper, lower] = mesh.m_volume.GetOutputRange();
    const double axial = std::max(upper.x, -lower.x);
    const double moment = std::max({upper.y, -lower.y, upper.z, -lower.z});
    std::vector<Vec3<double>> rays;
    for (const double momentAngle : {0.0, 135.0})
    {
        for (int angle = 90; angle >= -90; angle -= step)
        {
            const double beta = angle * kPi / 180.0;
            const double m = moment * std::cos(beta);
            if (momentAngle != 0.0 && std::abs(m) < 1e-9 * moment)
                continue;
            const double a = momentAngle * kPi / 180.0;
            rays.emplace_back(axial * std::sin(beta), m * std::cos(a), m * std::sin(a));
        }
    }
    return rays;
}

struct RayCode
{
    const char* name;
    const wchar_t* code;
    const wchar_t* concrete;
    const wchar_t* rebar;
    const SectionSpec* section;
};

// Every code family the program reduces by phi, each phi rule once: ACI 318 Fig. R9.3.2
// (318-02 to -11), 318-14 and 318-19 (ey + 0.003), AASHTO LRFD 5.5.4.2 and AS 3600-2001,
// -2009 and -2018.
const RayCode kRayCodes[] = {
    {"ACI 318M-02", L"ACI318M_02", L"28 MPa", L"Grade 420", &kColumn},
    {"ACI 318M-14", L"ACI318M_14", L"28 MPa", L"Grade 420", &kColumn},
    {"ACI 318M-19", L"ACI318M_19", L"28 MPa", L"Grade 420", &kColumn},
    {"AASHTO LRFD 2017", L"AASHTO_LRFD_17", L"4000 psi", L"Grade 60", &kColumn},
    {"AS 3600-2001", L"AS3600_01", L"32 MPa", L"D500N", &kBeam},
    {"AS 3600-2009", L"AS3600_09", L"32 MPa", L"D500N", &kBeam},
    {"AS 3600-2018", L"AS3600_18", L"32 MPa", L"D500N", &kBeam},
};

// The sanitizers' builds, many times slower, solve a third of the codes, turning from run to
// run: the thread sanitizer is there for the races of the solve, which every code shares.
constexpr std::size_t kRayCodeStride = 3;

/// The cases of each of `rays` taken three times out, beyond the capacity, and of half the
/// failure load each of them finds.
std::pair<std::vector<CaseULSDetails>, std::vector<CaseULSDetails>>
FarAndHalfCases(Project& project, const std::vector<Vec3<double>>& rays)
{
    std::vector<Vec3<double>> beyond;
    for (const Vec3<double>& ray : rays)
        beyond.push_back(ray * 3.0);
    std::vector<CaseULSDetails> far = project.Cases(beyond);
    std::vector<Vec3<double>> halves;
    for (const CaseULSDetails& d : far)
        halves.push_back(d.loadAtFailure.Vector() * 0.5);
    std::vector<CaseULSDetails> half = project.Cases(halves);
    return {std::move(far), std::move(half)};
}

/// Half the failure load of every ray: inside the capacity, so it holds, at utilisation 0.5;
/// with `planeAlways` its plane, integrated and reduced by its factor, gives the load.
void CheckHalfLoads(Project& project, bool planeAlways, int step)
{
    const std::vector<Vec3<double>> rays = Rays(project.Mesh(), step);
    const auto [far, half] = FarAndHalfCases(project, rays);
    ASSERT_EQ(half.size(), rays.size());
    for (std::size_t i = 0; i < rays.size(); ++i)
    {
        SCOPED_TRACE(::testing::Message()
                     << "ray (" << rays[i].x << ", " << rays[i].y << ", " << rays[i].z << ")");
        EXPECT_FALSE(far[i].status);
        ASSERT_GT(far[i].loadAtFailure.Vector().norm(), 0.0);
        const CaseULSDetails& d = half[i];
        EXPECT_TRUE(d.status);
        EXPECT_NEAR(d.utilisation, 0.5, 1e-4);
        EXPECT_GT(d.phiFactor, 0.0);
        if (!planeAlways && !IsFinite(d.deformation))
            continue;
        ASSERT_TRUE(IsFinite(d.deformation));
        // The factor given is the one that reduced the capacity on the ray; the plane carries
        // the load reduced by its own.
        const PellixLoad back(project.Reduced(d.deformation, project.OwnFactor(d.deformation)));
        const Vec3<double> halfLoad = far[i].loadAtFailure.Vector() * 0.5;
        double distance = 0.0;
        const bool within =
            ResultMesh::IsLoadWithinTolerance(back, PellixLoad(halfLoad), &distance);
        // Where the law steps the search may settle for a plane within its acceptance of
        // 2.5 % of the load (500 N at least) after a long refinement.
        const double acceptance = std::max(0.025 * halfLoad.norm(), 500.0);
        EXPECT_TRUE(planeAlways ? within : within || distance < acceptance)
            << back.fx << " " << back.myy << " " << back.mzz << " against " << halfLoad.x << " "
            << halfLoad.y << " " << halfLoad.z;
    }
}

// ---- Closed-form failure loads of a rectangle bent about y ----------------------------------

/// A compression law of concrete (compression positive, nothing in tension) with its integrals
/// from strain 0 to e: of the stress, and of the stress times the strain.
struct ConcreteLaw
{
    std::function<double(double)> stress;
    std::function<double(double)> integral;
    std::function<double(double)> firstMoment;
};

/// A rectangular stress block: `intensity` from strain `start` on.
ConcreteLaw StressBlock(double intensity, double start)
{
    return {[=](double e) { return e >= start ? intensity : 0.0; },
            [=](double e) { return e > start ? intensity * (e - start) : 0.0; },
            [=](double e) { return e > start ? intensity * (e * e - start * start) / 2.0 : 0.0; }};
}

/// EN 1992-1-1 3.1.7(1), n = 2: fd (1 - (1 - e / ec2)^2) up to ec2, fd beyond.
ConcreteLaw ParabolaRectangle(double fd, double ec2)
{
    const auto integral = [=](double e)
    {
        const double p = std::clamp(e, 0.0, ec2);
        return fd * (p * p / ec2 - p * p * p / (3.0 * ec2 * ec2)) + fd * std::max(0.0, e - ec2);
    };
    const auto firstMoment = [=](double e)
    {
        const double p = std::clamp(e, 0.0, ec2);
        return fd * (2.0 * p * p * p / (3.0 * ec2) - p * p * p * p / (4.0 * ec2 * ec2)) +
               (e > ec2 ? fd * (e * e - ec2 * ec2) / 2.0 : 0.0);
    };
    const auto stress = [=](double e)
    {
        if (e <= 0.0)
            return 0.0;
        const double r = 1.0 - std::min(e, ec2) / ec2;
        return fd * (1.0 - r * r);
    };
    return {stress, integral, firstMoment};
}

/// A rectangle b x h (m) centred on the reference point with bars: the concrete by `law`, the
/// bars elastic-plastic. Failure: the compression face at `ecu` or the most tensile bar at
/// `esu`, whichever comes first.
struct Rectangle
{
    double b;
    double h;
    std::vector<BarAt> bars;
    ConcreteLaw concrete;
    double ecu;
    double fy;
    double es;
    double esu;

    struct Failure
    {
        double fx = 0.0;            // N, tension positive
        double myy = 0.0;           // N m
        double tensileStrain = 0.0; // of the most tensile bar, tension positive
    };

    /// The failure with the neutral axis `x` (m) from the compression face, the top face
    /// (z = h / 2) for `face` +1, the bottom one for -1.
    Failure At(double x, int face) const
    {
        double deepest = 0.0;
        for (const BarAt& bar : bars)
            deepest = std::max(deepest, h / 2.0 - face * bar.z);
        const double k = deepest > x ? std::min(ecu / x, esu / (deepest - x)) : ecu / x;
        // Compression-positive forces; moments about y of forces at heights z.
        const double top = k * x;
        const double bottom = std::max(0.0, k * (x - h));
        const double force0 = b / k * (concrete.integral(top) - concrete.integral(bottom));
        // About the compression face: the force at depth t = x - e / k.
        const double aboutFace = b / k *
                                 (x * (concrete.integral(top) - concrete.integral(bottom)) -
                                  (concrete.firstMoment(top) - concrete.firstMoment(bottom)) / k);
        double force = force0;
        double moment = face * (h / 2.0 * force0 - aboutFace);
        Failure failure;
        for (const BarAt& bar : bars)
        {
            const double strain = k * (x - (h / 2.0 - face * bar.z));
            // A bar in the compression zone takes the place of the concrete it displaces.
            const double stress = std::clamp(es * strain, -fy, fy) - concrete.stress(strain);
            force += bar.area * stress;
            moment += bar.area * stress * bar.z;
            failure.tensileStrain = std::max(failure.tensileStrain, -strain);
        }
        failure.fx = -force;
        failure.myy = -moment;
        return failure;
    }
};

/// The reduced failure load on the ray (n, m) in the (fx, myy) plane: the neutral-axis depth
/// at which the reduced failure load points along the ray, by bisection.
Vec3<double> ExactOnRay(const Rectangle& section, int face,
                        const std::function<double(const Rectangle::Failure&)>& phi, double n,
                        double m)
{
    const auto reduced = [&](double x)
    {
        const Rectangle::Failure f = section.At(x, face);
        const double factor = phi(f);
        return Vec3<double>(factor * f.fx, factor * f.myy, 0.0);
    };
    // Across the ray (the sign of the cross product), and along it.
    const auto across = [&](const Vec3<double>& p) { return p.x * m - p.y * n; };
    const auto along = [&](const Vec3<double>& p) { return p.x * n + p.y * m; };
    constexpr int kSteps = 400;
    for (int i = 0; i < kSteps; ++i)
    {
        double lo = section.h * (i + 1) / kSteps;
        double hi = section.h * (i + 2) / kSteps;
        Vec3<double> a = reduced(lo);
        const Vec3<double> c = reduced(hi);
        if (across(a) * across(c) > 0.0 || along(a) <= 0.0)
            continue;
        for (int k = 0; k < 200; ++k)
        {
            const double mid = 0.5 * (lo + hi);
            const Vec3<double> p = reduced(mid);
            if (across(p) * across(a) > 0.0)
            {
                lo = mid;
                a = p;
            }
            else
                hi = mid;
        }
        return reduced(0.5 * (lo + hi));
    }
    ADD_FAILURE() << "no failure point on the ray";
    return {0.0, 0.0, 0.0};
}

/// Loads at 0.9 and 1.3 of `exact` report that failure point to 0.1 % and their utilisations.
void CheckFailurePoint(Project& project, const Vec3<double>& exact)
{
    const std::vector<CaseULSDetails> d = project.Cases({exact * 0.9, exact * 1.3});
    ASSERT_EQ(d.size(), 2U);
    for (const CaseULSDetails& c : d)
    {
        const Vec3<double> failure = c.loadAtFailure.Vector();
        EXPECT_LT((failure - exact).norm(), 1e-3 * exact.norm())
            << "(" << failure.x << ", " << failure.y << ", " << failure.z << ") against ("
            << exact.x << ", " << exact.y << ", " << exact.z << ")";
    }
    EXPECT_TRUE(d[0].status);
    EXPECT_NEAR(d[0].utilisation, 0.9, 1e-3);
    EXPECT_FALSE(d[1].status);
    EXPECT_NEAR(d[1].utilisation, 1.3, 1.3e-3);
}

} // namespace

// EN 1992-1-1 3.1.7, 3.2.7 (UK NA): C30/37 parabola-rectangle, fcd = 0.85 x 30 / 1.5, ec2 0.002,
// ecu2 0.0035; B500B at fyd = 500 / 1.15 to eud = 0.9 euk = 0.045, with the inclined branch to
// k fyk / gammas at euk = 0.05 when the grade has it. At M = 0 the most tension the beam takes
// bends it: the top bars at eud, the bottom face at ecu2, its concrete in compression
// balancing the moment of the bars.
TEST(CapacityOnRays, PureTensionUnderEC2)
{
    Project project(L"EC2_GB_04", L"C30/37", L"B500B", kBeam);
    ASSERT_EQ(project.RebarModel(), MATMODEL_ELAS_PLAS) << "the hand law below is elastic-plastic";
    const Rectangle section{0.3,    0.5,          kBeamBars, ParabolaRectangle(17e6, 0.002),
                            0.0035, 500e6 / 1.15, 200e9,     0.045};
    const auto unreduced = [](const Rectangle::Failure&) { return 1.0; };
    const Vec3<double> exact = ExactOnRay(section, -1, unreduced, 1.0, 0.0);
    // Not the bars alone: with the moment balanced by the bars only (the bottom ones elastic)
    // the beam would take 2 At fyd.
    EXPECT_GT(exact.x, 2.0 * 2.0 * kPi * 0.36e-4 * 500e6 / 1.15 * 1.1);
    CheckFailurePoint(project, exact);
}

// AS 3600-2018 8.1.3: 32 MPa, alpha2 = 0.85 - 0.0015 f'c = 0.802 and gamma = 0.97 - 0.0025 f'c
// = 0.89 over a block from (1 - gamma) 0.003; D500N at 500 MPa, Es 200 GPa, eu 0.05. Where the
// section bends with no axial compression, kuo is small and Table 2.2.2 gives phi = 0.85.
TEST(CapacityOnRays, BendingUnderAS3600TakesThePhiPlateauExactly)
{
    Project project(L"AS3600_18", L"32 MPa", L"D500N", kBeam);
    const double fc = 32e6;
    const double alpha2 = 0.85 - 0.0015 * 32.0;
    const double gamma = 0.97 - 0.0025 * 32.0;
    const Rectangle section{
        0.3,   0.5,   kBeamBars, StressBlock(alpha2 * fc, (1.0 - gamma) * 0.003),
        0.003, 500e6, 200e9,     0.05};
    const auto phi = [](const Rectangle::Failure&) { return 0.85; };
    const struct
    {
        const char* name;
        int face;
        double n;
        double m;
    } rays[] = {
        {"sagging", +1, 0.0, -1.0},
        {"sagging with tension 100 kN per 150 kNm", +1, 100e3, -150e3},
        {"hogging", -1, 0.0, 1.0},
    };
    for (const auto& ray : rays)
    {
        SCOPED_TRACE(ray.name);
        CheckFailurePoint(project, ExactOnRay(section, ray.face, phi, ray.n, ray.m));
    }
}

// ACI 318M-19 22.2.2: 28 MPa, 0.85 f'c over beta1 c = 0.85 c, ecu 0.003; Grade 420, Es 200 GPa.
// Table 21.2.2: phi from 0.65 at et = ety to 0.90 at ety + 0.003, here at a quarter, half and
// three quarters of the way, et being the strain of the extreme tension bars.
TEST(CapacityOnRays, ACIFailurePointsThroughThePhiTransition)
{
    Project project(L"ACI318M_19", L"28 MPa", L"Grade 420", kColumn);
    const double ety = 420e6 / 200e9;
    const Rectangle section{0.4,   0.4,   kColumnBars, StressBlock(0.85 * 28e6, 0.15 * 0.003),
                            0.003, 420e6, 200e9,       0.05};
    const auto phi = [ety](const Rectangle::Failure& f)
    { return 0.65 + 0.25 * std::clamp((f.tensileStrain - ety) / 0.003, 0.0, 1.0); };
    for (const double share : {0.25, 0.5, 0.75})
    {
        SCOPED_TRACE(share);
        // The ray through the reduced failure load whose extreme bars are at that strain.
        const double et = ety + share * 0.003;
        const double d = 0.2 + 0.14;
        const Rectangle::Failure f = section.At(0.003 * d / (0.003 + et), +1);
        ASSERT_NEAR(f.tensileStrain, et, 1e-12);
        const double factor = phi(f);
        const Vec3<double> exact = ExactOnRay(section, +1, phi, factor * f.fx, factor * f.myy);
        EXPECT_NEAR(exact.x, factor * f.fx, 1e-6 * std::abs(exact.y));
        CheckFailurePoint(project, exact);
    }
}

// The column. ACI 318M-19 22.4.2.1 and 21.2.2: tied, Pn,max = 0.80 P0 with phi = 0.65, P0 =
// 0.85 f'c (Ag - Ast) + fy Ast. AS 3600-2018 10.6.2.2 as the grade's law gives it (alpha2 f'c
// over the concrete, the bars at 0.0025 Es = fy) with phi = 0.65 (Table 2.2.2). At 0.38 of that the
// load lies in the band no plane reaches: a uniform strain below (1 - beta) ecu leaves the
// concrete without stress, one above it puts the whole block on; a curved plane puts part of
// the block on one side and bends the section.
TEST(CapacityOnRays, PureCompressionNoPlaneCarriesHolds)
{
    const struct
    {
        const char* name;
        const wchar_t* code;
        const wchar_t* concrete;
        const wchar_t* rebar;
        const SectionSpec* section;
        double blockStress;
        double blockStart;
        double capacity;
    } cases[] = {
        {"ACI 318M-19", L"ACI318M_19", L"28 MPa", L"Grade 420", &kColumn, 0.85 * 28e6, 0.15 * 0.003,
         0.65 * 0.80 * (0.85 * 28e6 * (0.16 - 8 * 510e-6) + 420e6 * 8 * 510e-6)},
        {"AS 3600-2018", L"AS3600_18", L"32 MPa", L"D500N", &kColumn, (0.85 - 0.0015 * 32) * 32e6,
         (1.0 - (0.97 - 0.0025 * 32)) * 0.003,
         0.65 * ((0.85 - 0.0015 * 32) * 32e6 * (0.16 - 8 * 510e-6) + 500e6 * 8 * 510e-6)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Project project(c.code, c.concrete, c.rebar, *c.section);
        double steel = 0.0;
        for (const BarAt& bar : *c.section->bars)
            steel += bar.area;
        const double concrete = c.section->width * c.section->depth - steel;
        const double load = 0.38 * c.capacity;
        ASSERT_GT(load, 0.65 * steel * 200e9 * c.blockStart);
        ASSERT_LT(load, 0.65 * (c.blockStress * concrete + steel * 200e9 * c.blockStart));

        const CaseULSDetails d = project.Cases({{-load, 0.0, 0.0}})[0];
        EXPECT_TRUE(d.status);
        EXPECT_NEAR(d.utilisation, 0.38, 1e-4);
        EXPECT_NEAR(d.loadAtFailure.fx, -c.capacity, 1e-3 * c.capacity);
        EXPECT_NEAR(d.phiFactor, 0.65, 1e-9);
        EXPECT_TRUE(std::isnan(d.deformation.ex));
        EXPECT_TRUE(d.barResults.empty());
        EXPECT_FALSE(d.stressStrainSummary.HasConcrete());

        rapidjson::Document doc;
        doc.Parse(project.CaseText(project.AddCases({{-load, 0.0, 0.0}})).c_str());
        ASSERT_TRUE(doc.IsArray());
        const rapidjson::Value& result = doc[0];
        EXPECT_TRUE(result["status"].GetBool());
        EXPECT_STREQ(result["deformation"]["ex"].GetString(), "-");
        EXPECT_NEAR(result["reductionFactor"].GetDouble(), 0.65, 1e-9);
        EXPECT_FALSE(result.HasMember("deformationUtilisation"));
        EXPECT_FALSE(result.HasMember("stressStrainSummary"));
    }
}

// A load beyond the boundary facet its ray crosses but within the section's capacity (the
// EC2 pure tension failure point lies about 1 % beyond its facet) is searched and carried.
TEST(CapacityOnRays, ALoadBetweenAFacetAndTheSurfaceIsCarried)
{
    Project project(L"EC2_GB_04", L"C30/37", L"B500B", kBeam);
    const Rectangle section{0.3,    0.5,          kBeamBars, ParabolaRectangle(17e6, 0.002),
                            0.0035, 500e6 / 1.15, 200e9,     0.045};
    const Vec3<double> exact = ExactOnRay(
        section, -1, [](const Rectangle::Failure&) { return 1.0; }, 1.0, 0.0);
    const Vec3<double> load = exact * 0.998;
    ASSERT_GT(project.Mesh().m_volume.GetUtilisation(PellixLoad(load)), 1.0)
        << "the load lies beyond the facet";
    const CaseULSDetails d = project.Cases({load})[0];
    EXPECT_TRUE(d.status);
    EXPECT_NEAR(d.utilisation, 0.998, 1e-4);
    ASSERT_TRUE(IsFinite(d.deformation));
    EXPECT_TRUE(ResultMesh::IsLoadWithinTolerance(PellixLoad(project.Reduced(d.deformation, 1.0)),
                                                  PellixLoad(load), nullptr));
}

TEST(CapacityOnRays, OneTwoAndEightThreadsGiveTheSameText)
{
    Project project(L"ACI318M_19", L"28 MPa", L"Grade 420", kColumn);
    // A load no plane carries, one in bending, one near the surface and one beyond it.
    const std::vector<int> cases = project.AddCases(
        {{-1.0e6, 0.0, 0.0}, {-0.3e6, 120e3, 40e3}, {0.5e6, 60e3, -30e3}, {-4e6, 300e3, 0.0}});
    std::vector<std::string> texts;
    for (const std::size_t threads : {1, 2, 8})
    {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        texts.push_back(project.CaseText(cases));
    }
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(texts[0], texts[2]);
}

// A law without a step (Mander's, offered by all these codes) has a plane for every load
// inside the volume.
TEST(CapacityOnRays, HalfTheFailureLoadHoldsWithItsPlaneUnderAContinuousLaw)
{
    const Kavro::Tests::SanitizerShare share(kRayCodeStride);
    SCOPED_TRACE(share.Trace());
    for (std::size_t i = 0; i < std::size(kRayCodes); ++i)
    {
        if (!share.Takes(i))
            continue;
        const RayCode& c = kRayCodes[i];
        SCOPED_TRACE(c.name);
        Project project(c.code, c.concrete, c.rebar, *c.section, MATMODEL_MANDER_CONFINED);
        CheckHalfLoads(project, true, 15);
    }
}

// The codes' own stress block carries nothing below (1 - beta) ecu and its whole stress above:
// a band of loads inside the volume (pure compression between what the bars carry alone and
// what the full block adds) is carried by no plane. Those loads hold all the same.
TEST(CapacityOnRays, HalfTheFailureLoadHoldsUnderTheStressBlock)
{
    // A code's band alone costs the sanitizers' builds most of a minute: one code a run there.
    const Kavro::Tests::SanitizerShare share(std::size(kRayCodes));
    SCOPED_TRACE(share.Trace());
    for (std::size_t i = 0; i < std::size(kRayCodes); ++i)
    {
        if (!share.Takes(i))
            continue;
        const RayCode& c = kRayCodes[i];
        SCOPED_TRACE(c.name);
        Project project(c.code, c.concrete, c.rebar, *c.section);
        // Coarser: a load in the band costs the search its whole budget.
        CheckHalfLoads(project, false, 30);
    }
}

namespace
{

/// Rays around the whole plane of the axial force and a moment, every `step` degrees (a divisor
/// of 360), for the moment about y and the moment at 135 degrees between the axes, each scaled
/// by the extent of the volume.
std::vector<Vec3<double>> RaysAround(const ResultMesh& mesh, int step)
{
    const auto [upper, lower] = mesh.m_volume.GetOutputRange();
    const double axial = std::max(upper.x, -lower.x);
    const double moment = std::max({upper.y, -lower.y, upper.z, -lower.z});
    std::vector<Vec3<double>> rays;
    for (const double momentAngle : {0.0, 135.0})
    {
        for (int angle = 0; angle < 360; angle += step)
        {
            // The pure axial rays once.
            if (momentAngle != 0.0 && (angle == 90 || angle == 270))
                continue;
            const double beta = angle * kPi / 180.0;
            const double m = moment * std::cos(beta);
            const double a = momentAngle * kPi / 180.0;
            rays.emplace_back(axial * std::sin(beta), m * std::cos(a), m * std::sin(a));
        }
    }
    return rays;
}

/// The axial cap of a reinforced section under the codes' rectangular stress block of
/// 0.85 f'c from (1 - beta1) 0.003 (ACI 318M-19 22.2.2.4, AASHTO LRFD 5.6.2.2 with beta1 = 0.85
/// for f'c up to 28 MPa): phi times 0.80 P0, P0 = 0.85 f'c (Ag - As) + fy As (ACI 318M-19
/// 22.4.2.1, AASHTO LRFD 5.6.4.4, tied).
struct CapFace
{
    double phi;
    double fc;
    double fy;
    double es;

    /// The capped compression force (N, negative).
    double Force(const SectionSpec& section) const
    {
        const double steel = SteelArea(section);
        const double area = section.width * section.depth;
        return -phi * 0.80 * (0.85 * fc * (area - steel) + fy * steel);
    }

    /// Whether no uniform strain puts the section on the cap: below the block's start strain the
    /// bars carry the load alone (far less), above it the whole block comes on and, with the
    /// bars, carries more than 0.80 P0. Near pure compression the cap is then reached by no
    /// plane at all.
    bool BlockStepsOverTheCap(const SectionSpec& section) const
    {
        const double steel = SteelArea(section);
        const double area = section.width * section.depth;
        const double start = 0.15 * 0.003;
        const double blockOn = 0.85 * fc * (area - steel) + es * start * steel;
        return blockOn > -Force(section) / phi;
    }

    static double SteelArea(const SectionSpec& section)
    {
        double steel = 0.0;
        for (const BarAt& bar : *section.bars)
            steel += bar.area;
        return steel;
    }
};

struct FactorRange
{
    const char* name;
    const wchar_t* code;
    const wchar_t* concrete;
    const wchar_t* rebar;
    const wchar_t* tendon;
    const SectionSpec* section;
    double lowest;
    double highest;
    /// The axial cap, for the codes that have one.
    std::optional<CapFace> cap;
    /// The tendon's law drawn point by point, where it is.
    const DrawnLaw* drawnTendon = nullptr;
};

/// A strand drawn elastic (E_p 195 GPa) to 1770 MPa, then straight to 1910 MPa at 3.5 %.
const DrawnLaw kDrawnStrand = {{0.0, 0.0}, {1770e6 / 195e9, 1770e6}, {0.035, 1910e6}};

constexpr double kKsiInPa = 6.894757293168361e6;

// ACI 318M-19 Table 21.2.2: 0.65 (tied, compression-controlled) to 0.90 (tension-controlled).
// AASHTO LRFD 2017 5.5.4.2: 0.75 to 0.90 for reinforced sections. AS 3600-2018 Table 2.2.2:
// 0.65 to 0.85.
const FactorRange kFactorRanges[] = {
    {"ACI 318M-19 column", L"ACI318M_19", L"28 MPa", L"Grade 420", nullptr, &kColumn, 0.65, 0.90,
     CapFace{0.65, 28e6, 420e6, 200e9}},
    {"ACI 318M-19 beam", L"ACI318M_19", L"28 MPa", L"Grade 420", nullptr, &kBeam, 0.65, 0.90,
     CapFace{0.65, 28e6, 420e6, 200e9}},
    {"AASHTO LRFD 2017 column", L"AASHTO_LRFD_17", L"4000 psi", L"Grade 60", nullptr, &kColumn,
     0.75, 0.90, CapFace{0.75, 4.0 * kKsiInPa, 60.0 * kKsiInPa, 29000.0 * kKsiInPa}},
    {"AASHTO LRFD 2017 beam", L"AASHTO_LRFD_17", L"4000 psi", L"Grade 60", nullptr, &kBeam, 0.75,
     0.90, CapFace{0.75, 4.0 * kKsiInPa, 60.0 * kKsiInPa, 29000.0 * kKsiInPa}},
    {"AS 3600-2018 pretensioned beam", L"AS3600_18", L"40 MPa", L"D500N", L"1750 strand",
     &kPretensionedBeam, 0.65, 0.85, std::nullopt},
    {"AS 3600-2018 pretensioned beam, strand drawn", L"AS3600_18", L"40 MPa", L"D500N",
     L"1750 strand", &kPretensionedBeam, 0.65, 0.85, std::nullopt, &kDrawnStrand},
};

} // namespace

// The sanitizers' builds, many times slower, take the rays around the diagram more coarsely.
#if defined(PX_ADDRESS_SANITIZER) || defined(PX_THREAD_SANITIZER)
constexpr int kRayAroundStep = 30;
#else
constexpr int kRayAroundStep = 10;
#endif

// Around the whole interaction diagram: half the failure load of every ray holds with a factor
// the code can give (the factor of its own plane or, where no plane carries it, that of its
// failure point), and the plane reported at failure, solved as a deformation case, holds (it is
// at the section's limit, not beyond) and carries the failure load. The one place without a failure
// plane is the cap face where the block steps over the cap (see CapFace). One test for each
// code and section; the sanitizers' builds solve a share of them.
class FactorsOnEveryRay : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(FactorsOnEveryRay, WithinTheCodesRangeAndFailurePlanesOnEveryRay)
{
    const Kavro::Tests::SanitizerShare share(kRayCodeStride);
    SCOPED_TRACE(share.Trace());
    const std::size_t i = GetParam();
    if (!share.Takes(i))
        GTEST_SKIP() << "not in this run's share: " << share.Trace();
    const FactorRange& c = kFactorRanges[i];
    SCOPED_TRACE(c.name);
    Project project(c.code, c.concrete, c.rebar, *c.section, MATMODEL_VOID, c.tendon,
                    c.drawnTendon);
    const std::vector<Vec3<double>> rays = RaysAround(project.Mesh(), kRayAroundStep);
    const auto [far, half] = FarAndHalfCases(project, rays);
    std::vector<Deformation> planes;
    // A failure point without a plane is given the zero plane, which nothing reads.
    for (const CaseULSDetails& d : half)
        planes.push_back(IsFinite(d.deformationAtFailure) ? d.deformationAtFailure
                                                          : Deformation());
    const std::vector<CaseULSDetails> solved = project.PlaneCases(planes);
    ASSERT_EQ(half.size(), rays.size());
    ASSERT_EQ(solved.size(), rays.size());
    int withoutPlane = 0;
    for (std::size_t k = 0; k < rays.size(); ++k)
    {
        SCOPED_TRACE(::testing::Message()
                     << "ray (" << rays[k].x << ", " << rays[k].y << ", " << rays[k].z << ")");
        const CaseULSDetails& d = half[k];
        ASSERT_GT(far[k].loadAtFailure.Vector().norm(), 0.0);
        EXPECT_FALSE(far[k].status);
        EXPECT_TRUE(d.status);
        EXPECT_NEAR(d.utilisation, 0.5, 1e-4);
        EXPECT_GE(d.phiFactor, c.lowest);
        EXPECT_LE(d.phiFactor, c.highest);

        const Vec3<double> failure = d.loadAtFailure.Vector();
        EXPECT_LT((failure - far[k].loadAtFailure.Vector()).norm(), 1e-9 * failure.norm());
        EXPECT_TRUE(IsFinite(far[k].deformationAtFailure) == IsFinite(d.deformationAtFailure));
        if (!IsFinite(d.deformationAtFailure))
        {
            ++withoutPlane;
            ASSERT_TRUE(c.cap.has_value());
            EXPECT_TRUE(c.cap->BlockStepsOverTheCap(*c.section));
            // On the cap face (how closely the point is found there is another matter).
            const double cap = c.cap->Force(*c.section);
            EXPECT_NEAR(failure.x, cap, 5e-3 * std::abs(cap));
            continue;
        }
        // The plane is at the section's limit, so within it.
        EXPECT_TRUE(solved[k].status);
        EXPECT_LE(solved[k].deformationUtilisation, 1.0 + kLimitRounding);
        const Vec3<double> carried = solved[k].load.Vector();
        EXPECT_LT((carried - failure).norm(), 1e-4 * failure.norm())
            << "(" << carried.x << ", " << carried.y << ", " << carried.z << ") against ("
            << failure.x << ", " << failure.y << ", " << failure.z << ")";
    }
    // Only the rays near pure compression meet the cap where no plane reaches it.
    EXPECT_LE(withoutPlane, 6);
    if (!c.cap || !c.cap->BlockStepsOverTheCap(*c.section))
    {
        EXPECT_EQ(withoutPlane, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(CapacityOnRays, FactorsOnEveryRay,
                         ::testing::Range<std::size_t>(0, std::size(kFactorRanges)),
                         [](const ::testing::TestParamInfo<std::size_t>& param)
                         {
                             return Kavro::Tests::TestName(kFactorRanges[param.param].name);
                         });
