// Strength of sections of several components, solved whole: a steel I-section cast into a
// concrete rectangle, and a beam strengthened by a CFRP plate on its bottom face. The failure
// loads are checked against strain compatibility worked out here: the design laws of
// EN 1992-1-1 3.1.7 (parabola-rectangle), 3.2.7 (bars) and EN 1993-1-1 6.1 (steel, gamma_M0 =
// 1.0), ACI 318-19 22.2.2 (rectangular block) and 21.2 (phi), and a linear-elastic CFRP laminate
// up to its design rupture strain that carries nothing in compression.

#include "SolverTestSupport.h"

#include "solver/Solver.h"

#include "VmData/CSection.h"
#include "VmUtil/Unit.h"
#include "model/AnalysisTask.h"
#include "model/CPositionRebar.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::DetailedIntegrationResult;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::SolverTests::Bar;
using namespace Kavro::Tarnex::Pellix9;

// Named apart: the test sources of a folder are compiled together.
namespace CompositeAndFrp
{
namespace
{

constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- Strain compatibility by hand ---------------------------------------------------------
//
// A section of axis-aligned rectangles and bars under a plane ε(z) = εt (z - (top - x)) / x
// (compression positive), x the neutral-axis depth below the compressed face `top`. Every law
// below is piecewise polynomial of degree two at most in ε, hence in z; each rectangle is cut
// where a law changes piece, and Simpson's rule is then exact for the force and the moment.

/// A stress law: stress (Pa, compression positive) at a strain, its piece boundaries, and its
/// strain limits (tension as a positive magnitude; infinity where the law does not fail).
struct Law
{
    std::function<double(double)> stress;
    std::vector<double> breaks;
    double tensionLimit = kInf;
    double compressionLimit = kInf;
};

/// Concrete of a stress block; `block` gives the stress at a compressive strain.
Law ConcreteLaw(std::function<double(double)> block, std::vector<double> breaks)
{
    return {[block](double e) { return e > 0.0 ? block(e) : 0.0; }, std::move(breaks), kInf, kInf};
}

/// Elastic-perfectly plastic steel of modulus `e` and design strength `f`, failing at `eu`.
Law SteelLaw(double e, double f, double eu)
{
    const double ey = f / e;
    return {[e, f](double s) { return std::clamp(e * s, -f, f); }, {-ey, 0.0, ey}, eu, eu};
}

/// A laminate: linear in tension up to its rupture strain `eu`, nothing in compression.
Law LaminateLaw(double e, double eu)
{
    return {[e](double s) { return s < 0.0 ? e * s : 0.0; }, {0.0}, eu, kInf};
}

struct Rect
{
    double y1, y2, z1, z2;
    const Law* law;
    double sign = 1.0; ///< -1 takes the material out (a hole)
};

struct PointArea
{
    double y, z, area;
    const Law* law;
    const Law* displaced; ///< the concrete whose place the bar takes, or null
};

/// The section in the coordinates of the bending considered: the strain varies with z.
struct Section
{
    std::vector<Rect> rects;
    std::vector<PointArea> bars;
    /// The EN 1992-1-1 6.1 (5) pivot of the concrete: the strain at the compressed face is at
    /// most εc2 + (1 - εc2/εcu2) h κ and εcu2; zero for a code without it.
    double pivotStrain = 0.0;
    double ultimateStrain = 0.0;
    double depth = 0.0; ///< h of the pivot rule

    double Top() const
    {
        double top = -kInf;
        for (const Rect& r : rects)
            top = std::max(top, r.z2);
        return top;
    }
};

/// The load (tension-positive N, moment about y tension-positive at +z as the program gives
/// it) of the plane with strain `et` at `top` and neutral-axis depth x (infinite: uniform).
std::pair<double, double> Load(const Section& s, double top, double et, double x)
{
    const auto strain = [&](double z) { return std::isinf(x) ? et : et * (z - (top - x)) / x; };
    double force = 0.0;  // ∫σ dA, compression positive
    double moment = 0.0; // ∫σ z dA
    for (const Rect& r : s.rects)
    {
        std::vector<double> cuts = {r.z1, r.z2};
        if (!std::isinf(x))
            for (const double b : r.law->breaks)
            {
                const double z = top - x + b * x / et;
                if (z > r.z1 && z < r.z2)
                    cuts.push_back(z);
            }
        std::sort(cuts.begin(), cuts.end());
        const double width = (r.y2 - r.y1) * r.sign;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        {
            const double a = cuts[i];
            const double b = cuts[i + 1];
            const double m = 0.5 * (a + b);
            // A law may step where a piece ends (a stress block): each end of a piece takes
            // the stress of the piece, from just inside it.
            const auto f = [&](double z)
            { return r.law->stress(strain(z) + 1e-9 * (strain(m) - strain(z))); };
            force += width * (b - a) / 6.0 * (f(a) + 4.0 * f(m) + f(b));
            moment += width * (b - a) / 6.0 * (f(a) * a + 4.0 * f(m) * m + f(b) * b);
        }
    }
    for (const PointArea& bar : s.bars)
    {
        const double e = strain(bar.z);
        double stress = bar.law->stress(e);
        if (bar.displaced != nullptr)
            stress -= bar.displaced->stress(e);
        force += bar.area * stress;
        moment += bar.area * stress * bar.z;
    }
    return {-force, -moment};
}

/// The strain at the compressed face of the limit plane of neutral-axis depth x: the largest
/// that keeps every fibre within its law's limits (and the concrete within the pivot rule).
double FaceStrain(const Section& s, double top, double x)
{
    double et = s.ultimateStrain;
    if (std::isinf(x))
        return s.pivotStrain;
    const double r = 1.0 - s.pivotStrain / s.ultimateStrain;
    if (s.pivotStrain > 0.0 && r * s.depth / x < 1.0)
        et = std::min(et, s.pivotStrain / (1.0 - r * s.depth / x));
    const auto limit = [&](double z, const Law& law)
    {
        const double d = top - z;
        if (d > x)
            et = std::min(et, law.tensionLimit * x / (d - x));
        else if (d < x)
            et = std::min(et, law.compressionLimit * x / (x - d));
    };
    for (const Rect& rect : s.rects)
        if (rect.sign > 0.0)
        {
            limit(rect.z1, *rect.law);
            limit(rect.z2, *rect.law);
        }
    for (const PointArea& bar : s.bars)
        limit(bar.z, *bar.law);
    return et;
}

std::pair<double, double> LimitLoad(const Section& s, double x)
{
    const double top = s.Top();
    return Load(s, top, FaceStrain(s, top, x), x);
}

/// The failure point on the ray of (n, m): the limit plane whose load points along the ray.
/// The load turns with the neutral-axis depth; the depth is bracketed on a fine scale where
/// the load crosses the ray (not its opposite) and then found by bisection.
std::pair<double, double> FailureOnRay(const Section& s, double n, double m)
{
    if (m == 0.0)
        return LimitLoad(s, n < 0.0 ? kInf : 1e-12);
    const auto side = [&](double x)
    {
        const auto [fn, fm] = LimitLoad(s, x);
        return n * fm - m * fn;
    };
    const auto along = [&](double x)
    {
        const auto [fn, fm] = LimitLoad(s, x);
        return n * fn + m * fm > 0.0;
    };
    double lo = 0.0;
    double hi = 0.0;
    const int steps = 4000;
    for (int i = 0; i < steps && hi == 0.0; ++i)
    {
        const double a = 1e-6 * std::pow(1e9, double(i) / steps);
        const double b = 1e-6 * std::pow(1e9, double(i + 1) / steps);
        if ((side(a) > 0.0) != (side(b) > 0.0) && along(a) && along(b))
        {
            lo = a;
            hi = b;
        }
    }
    if (hi == 0.0)
        return {kInf, kInf};
    const bool sideLo = side(lo) > 0.0;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if ((side(mid) > 0.0) == sideLo)
            lo = mid;
        else
            hi = mid;
    }
    return LimitLoad(s, 0.5 * (lo + hi));
}

// ---- The projects --------------------------------------------------------------------------

struct Project
{
    CPellixData data;
    PellixSection section;

    explicit Project(const wchar_t* code) : data(code, CUnit()) {}

    int Grade(const wchar_t* name, MatType type) { return data.FindMaterial(name, type).second; }

    void Solve(const CSection& geometry, const std::vector<int>& disabled = {})
    {
        section = PellixSection(geometry);
        AnalysisTask& task = section.AddTask();
        task.m_state = LOADSTATE_ULS;
        task.m_load_term = LOADTERM_SHORT;
        for (const int i : disabled)
            task.m_component_active_states[i] = false;
        Solver::SolveTask(data, section, 0);
    }

    DetailedIntegrationResult Response(double n, double myy, double mzz) const
    {
        return section.Tasks()[0].m_result->m_uls->GetStrengthResponseTo(
            PellixLoad(Vec3<double>{n, myy, mzz}));
    }
};

CSecComp Component(MatType type, int grade, const std::string& profile)
{
    CSecComp component(type, 0);
    component.SetFromDesc(profile);
    component.SetMaterialGrade(grade);
    return component;
}

/// The failure load of the ray through (n, myy, mzz) and its utilisation agree with the hand
/// failure point (hn, hm) of that ray, a moment about y or about z as `aboutZ` says.
void ExpectFailure(const DetailedIntegrationResult& r, double n, double myy, double mzz,
                   std::pair<double, double> hand, bool aboutZ, double tolerance)
{
    const double moment = aboutZ ? r.loadAtFailure.mzz : r.loadAtFailure.myy;
    EXPECT_NEAR(r.loadAtFailure.fx, hand.first, tolerance * std::abs(hand.first) + 1.0);
    EXPECT_NEAR(std::abs(moment), std::abs(hand.second), tolerance * std::abs(hand.second) + 1.0);
    const double length = std::sqrt(n * n + myy * myy + mzz * mzz);
    EXPECT_NEAR(r.utilisation, length / std::hypot(hand.first, hand.second), tolerance);
}

// EN 1992-1-1 3.1.7 parabola-rectangle for C30/37 (UK annex, alpha_cc 0.85, gamma_c 1.5).
double ParabolaRectangle(double e)
{
    using Kavro::SolverTests::kEc2Strain;
    using Kavro::SolverTests::kFcd;
    if (e >= kEc2Strain)
        return kFcd;
    const double r = 1.0 - e / kEc2Strain;
    return kFcd * (1.0 - r * r);
}

Law Ec2Concrete()
{
    using Kavro::SolverTests::kEc2Strain;
    return ConcreteLaw(ParabolaRectangle, {0.0, kEc2Strain});
}

// ---- The composite section -----------------------------------------------------------------
//
// C30/37, 400 wide by 500 deep, with an S355 I-section 300 deep, 200 wide, flanges 15 and web
// 10 thick, both centred. The concrete is there only where the steel is not.

constexpr double kFySteel = 355e6; // EN 1993-1-1 6.1, gamma_M0 = 1.0 (UK annex)
constexpr double kEsSteel = 210e9;

Section CompositeByHand(bool aboutZ, const Law& concrete, const Law& steel)
{
    // The parts as (half-width along y, z-range), turned for bending about z.
    struct Part
    {
        double y1, y2, z1, z2;
    };
    const std::vector<Part> ishape = {{-0.1, 0.1, 0.135, 0.15},
                                      {-0.1, 0.1, -0.15, -0.135},
                                      {-0.005, 0.005, -0.135, 0.135}};
    Section s;
    const auto add = [&](Part p, const Law* law, double sign)
    {
        if (aboutZ)
            s.rects.push_back({p.z1, p.z2, p.y1, p.y2, law, sign});
        else
            s.rects.push_back({p.y1, p.y2, p.z1, p.z2, law, sign});
    };
    add({-0.2, 0.2, -0.25, 0.25}, &concrete, 1.0);
    for (const Part& p : ishape)
    {
        add(p, &concrete, -1.0);
        add(p, &steel, 1.0);
    }
    s.pivotStrain = Kavro::SolverTests::kEc2Strain;
    s.ultimateStrain = Kavro::SolverTests::kEcu2;
    s.depth = aboutZ ? 0.4 : 0.5;
    return s;
}

} // namespace

TEST(CompositeSection, SteelTakesTheConcretesPlaceWhateverTheOtherComponents)
{
    const Law concrete = Ec2Concrete();
    const Law steel = SteelLaw(kEsSteel, kFySteel, 0.05);
    const Section aboutY = CompositeByHand(false, concrete, steel);
    const Section aboutZ = CompositeByHand(true, concrete, steel);

    // Pure compression by hand: 17 MPa over the net concrete and 355 MPa over the steel.
    const double steelArea = 2 * 0.2 * 0.015 + 0.27 * 0.01;
    const double squash = (0.4 * 0.5 - steelArea) * Kavro::SolverTests::kFcd + steelArea * kFySteel;
    ASSERT_NEAR(squash, 6340.6e3, 0.1e3);
    ASSERT_NEAR(LimitLoad(aboutY, kInf).first, -squash, 1e-6 * squash);

    struct Ray
    {
        const char* name;
        double n, myy, mzz;
    };
    const Ray rays[] = {
        {"pure compression", -1e6, 0.0, 0.0},
        {"bending about y", 0.0, 100e3, 0.0},
        {"bending about y, the other way", 0.0, -100e3, 0.0},
        {"bending about z", 0.0, 0.0, 100e3},
        {"compression and bending about y", -2000e3, 300e3, 0.0},
        {"compression and bending about z", -3000e3, 0.0, -200e3},
    };
    for (const bool withFarComponent : {false, true})
    {
        Project project(L"EC2_GB_04");
        const int c = project.Grade(L"C30/37", MAT_CONCRETE);
        const int g = project.Grade(L"S355", MAT_STEEL);
        CSection geometry(L"composite");
        geometry.AddComponent(Component(MAT_CONCRETE, c, "STD R 500 400"));
        geometry.AddComponent(Component(MAT_STEEL, g, "STD I 300 200 15 10"));
        std::vector<int> disabled;
        if (withFarComponent)
        {
            // A plate far away that the task leaves out: it changes nothing.
            geometry.AddComponent(Component(MAT_STEEL, g, "STD R 100 100 [T(3000|0)]"));
            disabled.push_back(2);
        }
        geometry.ComputeCompoundGeometry();
        project.Solve(geometry, disabled);
        for (const Ray& ray : rays)
        {
            SCOPED_TRACE(std::string(ray.name) + (withFarComponent ? ", far plate left out" : ""));
            const bool z = ray.mzz != 0.0;
            // The section is symmetric: by hand its compressed face is on top, where the
            // moment of the failure point is negative.
            const auto hand =
                FailureOnRay(z ? aboutZ : aboutY, ray.n, -std::abs(z ? ray.mzz : ray.myy));
            ASSERT_TRUE(std::isfinite(hand.first) && std::isfinite(hand.second));
            ExpectFailure(project.Response(ray.n, ray.myy, ray.mzz), ray.n, ray.myy, ray.mzz, hand,
                          z, 1e-3);
        }
    }
}

// ---- The beam with a CFRP plate ------------------------------------------------------------
//
// 300 wide by 500 deep, bars at 50 mm above the bottom face, and a CFRP laminate 50 wide by
// 1.2 thick bonded to the bottom face. Sagging stretches the bars and the plate; hogging
// presses the bottom, where the plate carries nothing and the bars lie just above the neutral
// axis.

struct BeamCase
{
    const char* name;
    const wchar_t* code;
    const wchar_t* concrete;
    const wchar_t* rebar;
    int bars;
    double diameter;
};

TEST(FrpStrengthenedBeam, SaggingAndHoggingCapacities)
{
    const BeamCase cases[] = {
        {"EC2, 2 bars of 12", L"EC2_GB_04", L"C30/37", L"B500B", 2, 0.012},
        {"EC2, 3 bars of 20", L"EC2_GB_04", L"C30/37", L"B500B", 3, 0.020},
        {"ACI, 2 bars of 12", L"ACI318M_19", L"28 MPa", L"Grade 420", 2, 0.012},
    };
    for (const BeamCase& beamCase : cases)
    {
        SCOPED_TRACE(beamCase.name);
        Project project(beamCase.code);
        const int c = project.Grade(beamCase.concrete, MAT_CONCRETE);
        const int r = project.Grade(beamCase.rebar, MAT_REINFORCEMENT);
        const int f = project.Grade(L"CFRP E165", MAT_FRP);
        const bool aci = std::wstring(beamCase.code).starts_with(L"ACI");

        CSecComp beam = Component(MAT_CONCRETE, c, "STD R 500 300");
        std::vector<CBar> bars;
        for (int i = 0; i < beamCase.bars; ++i)
            bars.push_back(
                Bar(-0.1 + 0.2 * i / (beamCase.bars - 1), -0.2, beamCase.diameter, r));
        beam.SetBars(bars);
        CSection geometry(L"strengthened");
        geometry.AddComponent(beam);
        geometry.AddComponent(Component(MAT_FRP, f, "STD R 1.2 50 [T(0|-250.6)]"));
        geometry.ComputeCompoundGeometry();
        project.Solve(geometry);

        // The laws by hand, from the grades' basic properties.
        const auto& frp = project.data.FrpMaterial(f);
        const double ce = frp.Ce() > 0.0 ? frp.Ce() : 1.0;
        const double rupture = ce * frp.Strength() / frp.Gamma().F(LOADSTATE_ULS) / frp.E();
        const Law laminate = LaminateLaw(frp.E(), rupture);
        const double fc = project.data.ConcreteMaterial(c).Fc();
        Law concrete;
        Law steel;
        Section hand;
        if (aci)
        {
            // ACI 318-19 22.2.2: 0.85 f'c over beta1 c, beta1 = 0.85 up to 28 MPa; eps_cu 0.003;
            // Grade 420 bars elastic-plastic, the strain limit of the grade's law.
            const double start = (1.0 - 0.85) * 0.003;
            concrete = ConcreteLaw([fc, start](double e) { return e >= start ? 0.85 * fc : 0.0; },
                                   {0.0, start});
            steel = SteelLaw(200e9, 420e6, 0.05);
            hand.ultimateStrain = 0.003;
        }
        else
        {
            concrete = Ec2Concrete();
            steel = SteelLaw(Kavro::SolverTests::kEs, Kavro::SolverTests::kFyd, 0.045);
            hand.pivotStrain = Kavro::SolverTests::kEc2Strain;
            hand.ultimateStrain = Kavro::SolverTests::kEcu2;
        }
        hand.depth = 0.5012;
        const double barArea = std::numbers::pi * beamCase.diameter * beamCase.diameter / 4.0;

        // Sagging (top compressed) and hogging (bottom compressed, the section turned over so
        // that the compressed face is on top, at z = 0.25).
        for (const bool hogging : {false, true})
        {
            SCOPED_TRACE(hogging ? "hogging" : "sagging");
            const double plate = hogging ? 0.2506 : -0.2506;
            Section s = hand;
            s.rects = {{-0.15, 0.15, -0.25, 0.25, &concrete},
                       {-0.025, 0.025, plate - 0.0006, plate + 0.0006, &laminate}};
            const double barZ = hogging ? 0.2 : -0.2;
            for (int i = 0; i < beamCase.bars; ++i)
                s.bars.push_back({0.0, barZ, barArea, &steel, &concrete});

            // Pure bending: the neutral-axis depth below the concrete's compressed face at
            // which the limit plane carries no axial force.
            const auto plane = [&](double x)
            {
                const double et = FaceStrain(s, 0.25, x);
                return std::make_pair(et, Load(s, 0.25, et, x));
            };
            double lo = 1e-5;
            double hi = 0.5;
            for (int i = 0; i < 200; ++i)
            {
                const double mid = 0.5 * (lo + hi);
                if (plane(mid).second.first > 0.0)
                    lo = mid;
                else
                    hi = mid;
            }
            const double x = 0.5 * (lo + hi);
            const auto [et, load] = plane(x);
            ASSERT_NEAR(load.first, 0.0, 1e-3);
            // Turned over, the hand moment of hogging has the sign of sagging: the program
            // signs bending about y so that hogging, which stretches the top, is positive.
            const double moment = hogging ? -load.second : load.second;
            double phi = 1.0;
            if (aci)
            {
                // ACI 318-19 21.2.2: phi from the net tensile strain of the bars, 0.65 up to
                // the yield strain, 0.9 from 0.003 beyond it.
                const double barStrain = et * (0.25 - barZ - x) / x;
                const double ey = 420e6 / 200e9;
                phi = std::clamp(0.65 + 0.25 * (barStrain - ey) / 0.003, 0.65, 0.9);
            }
            const double capacity = phi * moment;
            if (beamCase.bars == 2 && !aci && hogging)
            {
                EXPECT_NEAR(capacity, 3943.0, 1.0); // the value of the plain beam
            }
            for (const double fraction : {0.5, 0.025, 1.005})
            {
                SCOPED_TRACE(fraction);
                const DetailedIntegrationResult response =
                    project.Response(0.0, fraction * capacity, 0.0);
                EXPECT_NEAR(response.utilisation, fraction, 1e-3 * fraction);
                EXPECT_NEAR(response.loadAtFailure.myy, capacity, 1e-3 * std::abs(capacity));
                EXPECT_EQ(response.converged, fraction < 1.0);
            }
        }
    }
}

// ---- The plated beam in either order of its components -------------------------------------
//
// C30/37, 250 wide by 400 deep, three bars of 16 (B500B) placed by a bar group 50 mm above the
// bottom face, and a CFRP E165 laminate 200 wide by 1.4 thick on the bottom face, under
// N = -50 kN and Myy = -90 kN·m (sagging). Which component comes first changes nothing: the
// bars stay where their group puts them in the beam and each material keeps its own place.

TEST(FrpStrengthenedBeam, UtilisationOnTheLoadsRayIsTheHandValueInEitherComponentOrder)
{
    const double n = -50e3;
    const double myy = -90e3;
    for (const bool plateFirst : {false, true})
    {
        SCOPED_TRACE(plateFirst ? "plate first" : "beam first");
        Project project(L"EC2_GB_04");
        const int c = project.Grade(L"C30/37", MAT_CONCRETE);
        const int r = project.Grade(L"B500B", MAT_REINFORCEMENT);
        const int f = project.Grade(L"CFRP E165", MAT_FRP);

        CSecComp beam = Component(MAT_CONCRETE, c, "STD R 400 250 (mm)");
        const std::wstring grade = project.data.ReinforcementMaterial(r).Label();
        beam.Concrete().GetReinforcement().AddBarInput(
            CBarInput(L"LINE -80,-150 80,-150 3 \"" + grade + L"\"16"));
        const CSecComp plate = Component(MAT_FRP, f, "STD R 1.4 200 (mm) [T(0|-200.7)]");
        CSection geometry(L"plated");
        geometry.AddComponent(plateFirst ? plate : beam);
        geometry.AddComponent(plateFirst ? beam : plate);
        geometry.ComputeCompoundGeometry();
        const Kavro::Pellix::CPositionRebar positioner(
            project.data.GenerateRebarHelper(), project.data.GenerateBarHelper(),
            Design::CConcCode(static_cast<int>(project.data.CodePointer()->CodeID()), -1),
            project.data.Units());
        positioner.GenerateRebar(geometry);
        project.Solve(geometry);

        // By hand: the laws of EN 1992-1-1 3.1.7 (parabola-rectangle) and 3.2.7 (B500B, a
        // horizontal top branch to eud = 0.045), and the laminate linear up to its design
        // rupture strain ce ffu / gamma_f / Ef (nothing in compression). The pivot rule of
        // 6.1 (5) takes h over the whole section, 401.4 mm deep.
        const auto& frp = project.data.FrpMaterial(f);
        const double ce = frp.Ce() > 0.0 ? frp.Ce() : 1.0;
        const double rupture = ce * frp.Strength() / frp.Gamma().F(LOADSTATE_ULS) / frp.E();
        const Law laminate = LaminateLaw(frp.E(), rupture);
        const Law concrete = Ec2Concrete();
        const Law steel = SteelLaw(Kavro::SolverTests::kEs, Kavro::SolverTests::kFyd, 0.045);
        Section hand;
        hand.pivotStrain = Kavro::SolverTests::kEc2Strain;
        hand.ultimateStrain = Kavro::SolverTests::kEcu2;
        hand.depth = 0.4014;
        hand.rects = {{-0.125, 0.125, -0.2, 0.2, &concrete},
                      {-0.1, 0.1, -0.2014, -0.2, &laminate}};
        const double barArea = std::numbers::pi * 0.016 * 0.016 / 4.0;
        for (const double y : {-0.08, 0.0, 0.08})
            hand.bars.push_back({y, -0.15, barArea, &steel, &concrete});
        const auto failure = FailureOnRay(hand, n, myy);
        ASSERT_TRUE(std::isfinite(failure.first) && std::isfinite(failure.second));
        const double utilisation = std::hypot(n, myy) / std::hypot(failure.first, failure.second);
        // The value the beam-first order gave in the report of the fault.
        EXPECT_NEAR(utilisation, 0.5636, 5e-4);

        ExpectFailure(project.Response(n, myy, 0.0), n, myy, 0.0, failure, false, 1e-3);
    }
}

} // namespace CompositeAndFrp
