// The AS 3600 capacity reduction factor of whole sections in bending: reinforced, prestressed
// and mixed, under the 2018 and 2009 editions, against kuo and Table 2.2.2 worked out here from
// the rectangular stress block.

#include "solver/CIntegration9.h"
#include "PretensionedDoubleTee.h"
#include "SanitizerShare.h"
#include "Sanitizers.h"

#include "VmData/CConcCode.h"
#include "VmData/CConcCodeData.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Design::CConcCode;
using Kavro::Data::Design::CConcCodeData;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatCurveParam;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CSegment;
using Kavro::Data::Pellix::SolverComponent;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::DetailedIntegrationResult;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::Data::Pellix9::ResultMesh;
using namespace Kavro::Tarnex::Pellix9;

namespace
{

constexpr int kAs2009 = 23;
constexpr int kAs2018 = 37;

// A 300 x 600 rectangle of 40 MPa concrete, its centre the origin.
constexpr double kWidth = 0.3;
constexpr double kDepth = 0.6;
constexpr double kFc = 40e6;
constexpr double kEcu = 0.003; // AS 3600 8.1.3
constexpr double kEsBar = 200e9;
constexpr double kFsy = 500e6;
constexpr double kEp = 195e9;
constexpr double kFpy = 1500e6;

/// The stress block of an edition: AS 3600-2018 8.1.3 alpha2 = 0.85 - 0.0015 f'c and
/// gamma = 0.97 - 0.0025 f'c; AS 3600-2009 8.1.3 alpha2 = 1.0 - 0.003 f'c and
/// gamma = 1.05 - 0.007 f'c, both within [0.67, 0.85].
struct Block
{
    double alpha2;
    double gamma;
};

Block BlockOf(int code)
{
    const double f = kFc / 1e6;
    if (code == kAs2018)
        return {std::max(0.67, 0.85 - 0.0015 * f), std::max(0.67, 0.97 - 0.0025 * f)};
    return {std::clamp(1.0 - 0.003 * f, 0.67, 0.85), std::clamp(1.05 - 0.007 * f, 0.67, 0.85)};
}

CMatConc BlockConcrete(int code)
{
    const Block block = BlockOf(code);
    CMatConc concrete;
    concrete.SetFc(kFc);
    concrete.SetE(32.8e9);
    concrete.SetFct(3.8e6);
    concrete.SetEpsilonCax(0.0025);
    concrete.SetEpsilonCult(kEcu);
    CMatCurveParam curve(L"block");
    curve.AddSegment(CSegment(-1.0, 0.0, 0.0, 0.0, 0.0));
    const double start = (1.0 - block.gamma) * kEcu;
    curve.AddSegment(CSegment(0.0, start, 0.0, 0.0, 0.0));
    curve.AddSegment(CSegment(start, kEcu, 0.0, 0.0, block.alpha2 * kFc));
    curve.SetEpsilon(LOADSIGN_TENSION, 1.0, 1.0, 1.0);
    curve.SetEpsilon(LOADSIGN_COMPRESSION, start, start, kEcu);
    concrete.SetCurve(LOADSTATE_ULS, curve);
    concrete.SetCurve(LOADSTATE_SLS, curve);
    return concrete;
}

/// Elastic-plastic steel of either kind: `type` 1 a reinforcing bar, 2 a tendon.
CMatRebar Steel(int type, double e, double fy, double eu)
{
    const double ey = fy / e;
    CMatCurveParam curve(L"steel");
    curve.AddSegment(CSegment(-eu, -ey, 0.0, 0.0, -fy));
    curve.AddSegment(CSegment(-ey, ey, 0.0, e, 0.0));
    curve.AddSegment(CSegment(ey, eu, 0.0, 0.0, fy));
    curve.SetEpsilon(3, ey, ey, eu);
    CMatRebar steel;
    steel.SetType(type);
    steel.SetE(e);
    steel.SetFy(fy);
    steel.SetEpsilonU(eu);
    steel.SetCurve(LOADSTATE_ULS, curve);
    steel.SetCurve(LOADSTATE_SLS, curve);
    return steel;
}

double Stress(const CMatRebar& steel, double strain)
{
    return steel.Curve(LOADSTATE_ULS).Stress(strain);
}

enum Grade
{
    kClassN = 0, ///< D500N-like bars, uniform elongation 5 %
    kClassL = 1, ///< D500L-like bars, 1.5 %
    kStrand = 2, ///< strand ending at 3.5 %
};

const std::vector<CMatRebar>& Grades()
{
    static const std::vector<CMatRebar> grades = {
        Steel(1, kEsBar, kFsy, 0.05), Steel(1, kEsBar, kFsy, 0.015), Steel(2, kEp, kFpy, 0.035)};
    return grades;
}

/// A layer of bars at height z: `count` bars of one diameter and grade, with a tensile
/// prestrain (0 for none).
struct Layer
{
    double z;
    int count;
    double diameter;
    Grade grade;
    double prestrain;

    double Area() const { return count * std::numbers::pi * diameter * diameter / 4.0; }
};

/// A point of the section, or of the section turned a quarter turn anticlockwise:
/// (y, z) -> (-z, y).
Vec2<double> Turned(bool quarterTurn, double y, double z)
{
    return quarterTurn ? Vec2<double>{-z, y} : Vec2<double>{y, z};
}

SolverSettings Settings(int code, const std::vector<Layer>& layers, bool quarterTurn = false)
{
    std::vector<CBar> bars;
    for (const Layer& layer : layers)
        for (int i = 0; i < layer.count; ++i)
        {
            CBar bar;
            bar.SetPosition(
                Turned(quarterTurn, -0.12 + 0.24 * i / std::max(1, layer.count - 1), layer.z));
            bar.SetDiameter(layer.diameter);
            bar.SetGrade(layer.grade);
            if (layer.prestrain != 0.0)
                bar.SetPreload(Preload(PRELOAD_STRAIN, layer.prestrain));
            bars.push_back(bar);
        }
    CSecComp component(MAT_CONCRETE, 0);
    component.SetPolygons({CPolygon({Turned(quarterTurn, -kWidth / 2, -kDepth / 2),
                                     Turned(quarterTurn, kWidth / 2, -kDepth / 2),
                                     Turned(quarterTurn, kWidth / 2, kDepth / 2),
                                     Turned(quarterTurn, -kWidth / 2, kDepth / 2)},
                                    POLY_SOLID)});
    component.SetBars(bars);

    SolverSettings settings;
    settings.loadState = LOADSTATE_ULS;
    settings.concreteCode = CConcCode(code);
    settings.components.emplace(0, SolverComponent(component, Deformation(), true));
    settings.concreteMaterials[0][0][MATTENSION_CRACKED] = BlockConcrete(code);
    for (int g = 0; g < static_cast<int>(Grades().size()); ++g)
        settings.reinforcementMaterials.emplace(g, Grades()[static_cast<std::size_t>(g)]);
    return settings;
}

/// Pure bending at failure, by hand: the top fibre at eps_cu, the block alpha2 f'c over
/// gamma x, each bar at its strain plus its prestrain less the concrete it displaces; the
/// neutral-axis depth x by bisection on N = 0. kuo = x / d_o, d_o the depth of the outermost
/// layer of tensile reinforcement or tendons (AS 3600 notation).
struct Failure
{
    double x;
    double kuo;
};

/// The compression-positive axial force of the plane with eps_cu at the top and the neutral
/// axis at depth x (below the top of the block only).
double CompressionOfTopPlane(int code, const std::vector<Layer>& layers, double x)
{
    const Block block = BlockOf(code);
    const auto strainAt = [x](double z) { return kEcu * (z - (kDepth / 2 - x)) / x; };
    const auto concrete = [&](double strain)
    { return strain >= (1.0 - block.gamma) * kEcu ? block.alpha2 * kFc : 0.0; };
    double n = block.alpha2 * kFc * kWidth * block.gamma * x;
    for (const Layer& layer : layers)
    {
        const double strain = strainAt(layer.z);
        const CMatRebar& steel = Grades()[layer.grade];
        n += layer.Area() * (Stress(steel, strain - layer.prestrain) - concrete(strain));
    }
    return n;
}

Failure PureBending(int code, const std::vector<Layer>& layers)
{
    const auto strainAt = [](double x, double z) { return kEcu * (z - (kDepth / 2 - x)) / x; };
    const auto axial = [&](double x) { return CompressionOfTopPlane(code, layers, x); };
    double lo = 0.02;
    double hi = kDepth;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (axial(mid) > 0.0 ? hi : lo) = mid;
    }
    const double x = 0.5 * (lo + hi);
    double lowest = kDepth / 2;
    for (const Layer& layer : layers)
    {
        const double strain = strainAt(x, layer.z) - layer.prestrain;
        if (Stress(Grades()[layer.grade], strain) < 0.0)
            lowest = std::min(lowest, layer.z);
    }
    return {x, x / (kDepth / 2 - lowest)};
}

/// AS 3600 Table 2.2.2, bending without axial force: 1.24 - 13 kuo / 12 within [0.65, 0.85]
/// (2018), 1.19 - 13 kuo / 12 within [0.6, 0.8] (2009); a section with class L bars at most
/// 0.65 (2018) or 0.64 (2009). Tendons count as class N.
double Phi(int code, double kuo, bool classL)
{
    if (code == kAs2018)
        return std::clamp(1.24 - 13.0 * kuo / 12.0, 0.65, classL ? 0.65 : 0.85);
    return std::clamp(1.19 - 13.0 * kuo / 12.0, 0.6, classL ? 0.64 : 0.8);
}

TEST(As3600Phi, ReinforcedPrestressedAndMixedSectionsInBending)
{
    struct Case
    {
        const char* name;
        std::vector<Layer> layers;
        bool classL;
    };
    const std::vector<Case> cases = {
        {"reinforced, class N", {{-0.25, 5, 0.032, kClassN, 0.0}}, false},
        {"reinforced, class L", {{-0.25, 5, 0.032, kClassL, 0.0}}, true},
        {"prestressed strands", {{-0.2, 6, 0.0152, kStrand, 0.005}}, false},
        {"class N bars below prestressed strands at mid-depth",
         {{-0.25, 3, 0.028, kClassN, 0.0}, {0.0, 4, 0.0152, kStrand, 0.006}},
         false},
    };
    // Under a sanitizer, where a mesh costs tens of times more, a share of the sections and codes,
    // turning from run to run.
    const Kavro::Tests::SanitizerShare share(4);
    SCOPED_TRACE(share.Trace());
    const std::vector<int> codes = {kAs2018, kAs2009};
    for (std::size_t codeIndex = 0; codeIndex < codes.size(); ++codeIndex)
        for (std::size_t i = 0; i < cases.size(); ++i)
        {
            if (!share.Takes(codeIndex * cases.size() + i))
                continue;
            const int code = codes[codeIndex];
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + (code == kAs2018 ? ", 2018" : ", 2009"));
            const Failure failure = PureBending(code, c.layers);
            ASSERT_GT(failure.x, 0.05);
            ASSERT_LT(failure.x, 0.4);

            const SolverSettings settings = Settings(code, c.layers);
            auto* integrator = new CIntegration9(settings);
            // kuo of the failure plane itself: its neutral axis over d_o.
            const double k = kEcu / failure.x;
            CSecPlane plane;
            plane.SetValue(0, kEcu - k * kDepth / 2);
            plane.SetValue(4, 0.0);
            plane.SetValue(3, k);
            const DetailedIntegrationResult r = integrator->Integrate(Deformation(plane));
            EXPECT_NEAR(r.load.fx, 0.0, 1.0);
            EXPECT_NEAR(r.componentDetails.at(0).kuo, failure.kuo, 1e-9);

            // The factor the mesh applies on the pure-bending ray, with kuo from the section's
            // own failure plane in bending (the meshed surface only starts its search).
            const ResultMesh mesh(integrator);
            const DetailedIntegrationResult reduced = mesh.GetResponseTo(Deformation(plane));
            const double phi = Phi(code, failure.kuo, c.classL);
            EXPECT_NEAR(reduced.reductionFactor, phi, 1e-9) << "kuo " << failure.kuo;
            EXPECT_NEAR(reduced.load.myy, reduced.reductionFactor * r.load.myy,
                        1e-9 * std::fabs(r.load.myy));
        }
}

// Pretensioned sections whose only tension steel is strand, of the code's own 40 MPa concrete
// and 1750 strand grades. The section's top is z = 0, its depth downwards.

/// The grade of `name` among the standard grades of AS 3600-2018.
template <typename Grade, typename Get> Grade StandardGrade(const wchar_t* name, int count, Get get)
{
    for (int i = 0; i < count; ++i)
        if (get(i).Name() == name)
            return get(i);
    ADD_FAILURE() << "no standard grade of that name";
    return Grade();
}

/// One strand group: its position, area and effective prestress sigma_pe.
struct Strand
{
    double y;
    double depth;
    double area;
    double stress;
};

struct TendonSection
{
    const char* name;
    std::vector<Vec2<double>> outline;
    /// Area of the outline within `a` of the top.
    double (*topArea)(double a);
    std::vector<Strand> strands;
};

/// A double tee: slab 2400 x 50, two webs 1200 apart, 205 wide at the slab and 130 at the
/// bottom, 800 deep; a 1300 mm2 strand group per web at 685 below the top, sigma_pe 1250 MPa.
double DoubleTeeTopArea(double a)
{
    if (a <= 0.05)
        return 2.4 * a;
    const auto web = [](double depth) { return 0.205 - 0.1 * (depth - 0.05); };
    return 2.4 * 0.05 + 2.0 * (a - 0.05) * (web(0.05) + web(a)) / 2.0;
}

double BeamTopArea(double a)
{
    return 0.35 * a;
}

const std::vector<TendonSection>& TendonSections()
{
    static const std::vector<TendonSection> sections = {
        {"double tee",
         Kavro::Tests::PretensionedDoubleTeeOutline(),
         DoubleTeeTopArea,
         {{-0.6, 0.685, 1300e-6, 1250e6}, {0.6, 0.685, 1300e-6, 1250e6}}},
        {"350 x 750 beam",
         {{-0.175, -0.75}, {0.175, -0.75}, {0.175, 0.0}, {-0.175, 0.0}},
         BeamTopArea,
         {{0.0, 0.65, 1000e-6, 1200e6}}},
    };
    return sections;
}

struct TendonModel
{
    CMatConc concrete;
    CMatRebar strand;
    /// The same strand with its law drawn point by point for both limit states: elastic to
    /// f_py / E_p, straight on to f_pb at its characteristic elongation.
    CMatRebar drawnStrand;
};

const TendonModel& Tendon2018Grades()
{
    static const TendonModel model = []
    {
        const std::unique_ptr<CConcCodeData> code(Kavro::Data::Design::ConcCodePtr(kAs2018));
        TendonModel m;
        m.concrete = StandardGrade<CMatConc>(L"40 MPa", code->NumConcGrades(),
                                             [&](int i) { return code->ConcGrade(i); });
        m.strand = StandardGrade<CMatRebar>(L"1750 strand", code->NumRebarGrades(),
                                            [&](int i) { return code->RebarGrade(i); });
        m.drawnStrand = m.strand;
        const double points[][2] = {{0.0, 0.0},
                                    {m.strand.Fy() / m.strand.E(), m.strand.Fy()},
                                    {m.strand.EpsilonUk(), m.strand.Fu()}};
        Kavro::Data::CTableD compression(13, 7);
        Kavro::Data::CTableD tension(13, 7);
        for (int i = 2; i >= 0; --i)
            tension.Add(-points[i][0], -points[i][1]);
        for (const auto& p : points)
            compression.Add(p[0], p[1]);
        for (const LoadState state : {LOADSTATE_ULS, LOADSTATE_SLS})
        {
            m.drawnStrand.SetModel(state, LOADSIGN_BOTH, MATMODEL_EXPLICIT);
            m.drawnStrand.SetTable(state, LOADSIGN_TENSION, tension);
            m.drawnStrand.SetTable(state, LOADSIGN_COMPRESSION, compression);
            const Kavro::Data::Design::CMatInfo info(m.drawnStrand.Curve(state).MatModel(), state,
                                                     LOADTERM_SHORT, 0.0, MATTENSION_UNCRACKED,
                                                     1.0);
            EXPECT_TRUE(code->SetRebarCurve(m.drawnStrand, info));
        }
        return m;
    }();
    return model;
}

SolverSettings TendonSettings(const TendonSection& section, const CMatRebar& strandGrade)
{
    std::vector<CBar> bars;
    for (const Strand& strand : section.strands)
    {
        CBar bar;
        bar.SetPosition({strand.y, -strand.depth});
        bar.SetDiameter(std::sqrt(4.0 * strand.area / std::numbers::pi));
        bar.SetGrade(0);
        bar.SetPreload(Preload(PRELOAD_STRESS, strand.stress));
        bars.push_back(bar);
    }
    CSecComp component(MAT_CONCRETE, 0);
    component.SetPolygons({CPolygon(section.outline, POLY_SOLID)});
    component.SetBars(bars);

    SolverSettings settings;
    settings.loadState = LOADSTATE_ULS;
    settings.concreteCode = CConcCode(kAs2018);
    settings.components.emplace(0, SolverComponent(component, Deformation(), true));
    settings.concreteMaterials[0][0][MATTENSION_CRACKED] = Tendon2018Grades().concrete;
    settings.reinforcementMaterials.emplace(0, strandGrade);
    return settings;
}

/// The strand by hand: elastic to fpy / Ep, then a straight line to fpb at the grade's
/// characteristic elongation.
double StrandStress(double strain)
{
    const CMatRebar& strand = Tendon2018Grades().strand;
    const double fpy = strand.Fy();
    const double epy = fpy / strand.E();
    if (strain <= epy)
        return strand.E() * strain;
    return fpy + (strand.Fu() - fpy) * (strain - epy) / (strand.EpsilonUk() - epy);
}

/// The section at the plane with eps_cu at the top and the neutral axis at depth x, by hand
/// (AS 3600-2018 8.1.3: alpha2 f'c over gamma x): compression positive.
double TendonSectionForce(const TendonSection& section, double x)
{
    const Block block = BlockOf(kAs2018);
    double n = block.alpha2 * kFc * section.topArea(block.gamma * x);
    for (const Strand& strand : section.strands)
    {
        const double strain = kEcu * (strand.depth - x) / x + strand.stress / kEp;
        n -= strand.area * StrandStress(strain);
    }
    return n;
}

/// The compression-positive strain plane with eps_cu at the top and the neutral axis at
/// depth x, sagging.
Deformation TopPlane(double x)
{
    CSecPlane plane;
    plane.SetValue(0, kEcu);
    plane.SetValue(4, 0.0);
    plane.SetValue(3, kEcu / x);
    return Deformation(plane);
}

// The strand's law given by the code or drawn point by point is one law: the same factors, the
// balanced load with the strand at f_py / E_p either way.
TEST(As3600Phi, TendonsAreTheTensionReinforcementOfKuoAndTheBalancedLoad)
{
    ASSERT_NEAR(Tendon2018Grades().strand.E(), kEp, 1.0) << "AS 3600 3.3.2";
    struct Case
    {
        const char* form;
        const CMatRebar* grade;
        const TendonSection* section;
    };
    std::vector<Case> cases;
    for (const TendonSection& section : TendonSections())
    {
        cases.push_back({"the code's strand law", &Tendon2018Grades().strand, &section});
        cases.push_back({"the strand law drawn", &Tendon2018Grades().drawnStrand, &section});
    }
    // Under a sanitizer, where a mesh costs tens of times more, one section and law in four,
    // turning from run to run.
    const Kavro::Tests::SanitizerShare share(4);
    SCOPED_TRACE(share.Trace());
    for (std::size_t caseIndex = 0; caseIndex < cases.size(); ++caseIndex)
    {
        if (!share.Takes(caseIndex))
            continue;
        const Case& c = cases[caseIndex];
        const TendonSection& section = *c.section;
        SCOPED_TRACE(c.form);
        SCOPED_TRACE(section.name);
        const double d = section.strands.front().depth;
        // Pure bending at failure: N = 0 by bisection on x.
        double lo = 0.01;
        double hi = d;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (TendonSectionForce(section, mid) > 0.0 ? hi : lo) = mid;
        }
        const double x = 0.5 * (lo + hi);
        const double kuo = x / d;
        // AS 3600-2018 Table 2.2.2, bending: 1.24 - 13 kuo / 12 within [0.65, 0.85].
        const double phiBending = std::clamp(1.24 - 13.0 * kuo / 12.0, 0.65, 0.85);
        ASSERT_LT(kuo, 0.3);
        EXPECT_DOUBLE_EQ(phiBending, 0.85);

        // The balanced load: eps_cu at the top, the strand at its yield strain fpy / Ep with its
        // effective prestrain counted; tension positive.
        const CMatRebar& strand = Tendon2018Grades().strand;
        const double xb =
            kEcu * d / (kEcu + strand.Fy() / kEp - section.strands.front().stress / kEp);
        const Block block = BlockOf(kAs2018);
        double nub = -block.alpha2 * kFc * section.topArea(block.gamma * xb);
        for (const Strand& s : section.strands)
            nub += s.area * strand.Fy();
        ASSERT_LT(block.gamma * xb, d);
        ASSERT_LT(nub, -1e6);

        auto* integrator = new CIntegration9(TendonSettings(section, *c.grade));
        const DetailedIntegrationResult failure = integrator->Integrate(TopPlane(x));
        EXPECT_NEAR(failure.load.fx, 0.0, 1.0);
        EXPECT_NEAR(failure.componentDetails.at(0).kuo, kuo, 1e-9);
        const DetailedIntegrationResult balanced = integrator->Integrate(TopPlane(xb));
        EXPECT_NEAR(balanced.load.fx, nub, 1e-6 * std::fabs(nub));

        const ResultMesh mesh(integrator);
        EXPECT_NEAR(mesh.GetResponseTo(TopPlane(x)).reductionFactor, phiBending, 1e-6);

        // Planes just either side of N = 0 (the neutral axis moved by a millionth and by a
        // hundred-millionth of its depth): the rule is continuous there, 0.65 + (phi - 0.65)
        // (1 - N / Nub) in compression.
        const auto phiByHand = [&](double n)
        { return n > 0.0 ? phiBending : 0.65 + (phiBending - 0.65) * (1.0 - n / nub); };
        for (const double shift : {1e-6, -1e-6, 1e-8, -1e-8})
        {
            SCOPED_TRACE(shift);
            const Deformation near = TopPlane(x * (1.0 + shift));
            const double n = integrator->Integrate(near).load.fx;
            EXPECT_EQ(n<0.0, shift> 0.0) << n;
            EXPECT_GT(std::fabs(n), 1e-3);
            EXPECT_NEAR(mesh.GetResponseTo(near).reductionFactor, phiByHand(n), 1e-9);
        }

        // Between pure bending and the balanced point the factor runs down to 0.65 with N / Nub.
        const DetailedIntegrationResult between = integrator->Integrate(TopPlane(0.5 * (x + xb)));
        ASSERT_LT(between.load.fx, 0.0);
        ASSERT_GT(between.load.fx, nub);
        EXPECT_NEAR(mesh.GetResponseTo(TopPlane(0.5 * (x + xb))).reductionFactor,
                    phiByHand(between.load.fx), 1e-6);
    }
}

// The factor's inputs follow the section, not the axes it is drawn in: the same beam drawn
// along z and turned a quarter turn (with its load turned) has the moment's direction, the
// balanced load and the peak tension of that direction and the kuo of its pure bending all
// turned with it, so the same factor. The bars are not symmetric about the beam's middle, so a
// balanced load or a kuo taken on the opposite face would show.
TEST(As3600Phi, TheFactorDoesNotDependOnTheAxesTheSectionIsDrawnIn)
{
    const std::vector<Layer> layers = {{-0.25, 4, 0.028, kClassN, 0.0},
                                       {0.25, 2, 0.016, kClassN, 0.0}};
    const Block block = BlockOf(kAs2018);

    // Pure bending, top face compressed: kuo = x / d_o with d_o = 0.55 (the lower layer).
    const Failure failure = PureBending(kAs2018, layers);
    ASSERT_GT(failure.x, 0.05);
    ASSERT_LT(failure.x, 0.25);
    const double phiBending = Phi(kAs2018, failure.kuo, false);
    ASSERT_GT(phiBending, 0.7);
    // The balanced point (AS 3600-2018 2.2.2): eps_cu = 0.003 at the top and the lower layer
    // at its yield strain 500 / 200 000 = 0.0025: x_b = 0.003 d_o / (0.003 + 0.0025) = 0.3,
    // within the depth, the upper layer then at 0.003 (0.3 - 0.05) / 0.3 = 0.0025, yielding in
    // compression. Tension positive.
    const double xb = kEcu * 0.55 / (kEcu + kFsy / kEsBar);
    ASSERT_NEAR(xb, 0.3, 1e-12);
    const double nub = -CompressionOfTopPlane(kAs2018, layers, xb);
    // 0.79 · 40 MPa · 0.3 · 0.87 · 0.3 m = 2 474 kN of concrete, 402 mm² of upper bars at
    // 500 MPa less the concrete they displace, 2 463 mm² of lower bars at -500 MPa.
    const double upper = 2 * std::numbers::pi * 0.016 * 0.016 / 4.0;
    const double lower = 4 * std::numbers::pi * 0.028 * 0.028 / 4.0;
    EXPECT_NEAR(nub,
                -(block.alpha2 * kFc * kWidth * block.gamma * xb +
                  upper * (kFsy - block.alpha2 * kFc) - lower * kFsy),
                1e-6);
    // The peak tension: every bar at f_sy, the concrete cracked.
    const double nu0t = (upper + lower) * kFsy;

    // A compressed plane between pure bending and the balanced point, and a plane in tension
    // with the top face still compressed: AS 3600-2018 Table 2.2.2, 0.65 + (phi - 0.65)
    // (1 - N / Nub) in compression and phi + (0.85 - phi) N / Nuot in tension.
    struct Point
    {
        const char* name;
        double x;
    };
    // Under a sanitizer, where a mesh costs tens of times more, half of the planes and drawings,
    // turning from run to run and from plane to plane, so that each run sees both drawings.
    const Kavro::Tests::SanitizerShare share(2);
    SCOPED_TRACE(share.Trace());
    std::size_t pointIndex = 0;
    for (const Point& point :
         {Point{"compression", 0.5 * (failure.x + xb)}, Point{"tension", 0.6 * failure.x}})
    {
        SCOPED_TRACE(point.name);
        const double n = -CompressionOfTopPlane(kAs2018, layers, point.x);
        const double phi = n < 0.0 ? 0.65 + (phiBending - 0.65) * (1.0 - n / nub)
                                   : phiBending + (0.85 - phiBending) * n / nu0t;
        const bool compressed = n < 0.0;
        ASSERT_EQ(compressed, point.x > failure.x);
        for (const bool quarterTurn : {false, true})
        {
            if (!share.Takes(pointIndex + (quarterTurn ? 1 : 0)))
                continue;
            SCOPED_TRACE(quarterTurn ? "turned a quarter turn" : "drawn along z");
            auto* integrator = new CIntegration9(Settings(kAs2018, layers, quarterTurn));
            const ResultMesh mesh(integrator);
            // Tension positive: the strain -eps_cu (z - (h/2 - x)) / x, as ex - kzz y + kyy z;
            // turned, the same plane of the turned point (-z, y).
            const double kyy = -kEcu / point.x;
            const double ex = kEcu * (kDepth / 2 - point.x) / point.x;
            const Deformation plane =
                quarterTurn ? Deformation(ex, 0.0, kyy) : Deformation(ex, kyy, 0.0);
            const DetailedIntegrationResult reduced = mesh.GetResponseTo(plane);
            const DetailedIntegrationResult full = integrator->Integrate(plane);
            EXPECT_NEAR(full.load.fx, n, 1e-6 * std::fabs(nub));
            // kuo and Nuot come from the section's own failure planes, which turn with it.
            EXPECT_NEAR(reduced.reductionFactor, phi, 1e-9);
        }
        ++pointIndex;
    }
}

// A T of two concrete parts under AS 3600-2018, bent about its web's axis: the web 300 x 700 of
// 50 MPa with 3 N25 and an N20 near its foot, the flange 1000 x 200 of 32 MPa with two rows of
// 8 N12. The moment Mzz > 0 compresses the flange's tip at y = 0.5; the web's bars off the axis
// of bending tilt the neutral axis, so the hand works across it in both directions.

/// The rectangular stress block of AS 3600-2018 8.1.3 for f'c (MPa): alpha2 = 0.85 - 0.0015 f'c,
/// gamma = 0.97 - 0.0025 f'c, both at least 0.67.
Block Block2018(double fc)
{
    return {std::max(0.67, 0.85 - 0.0015 * fc), std::max(0.67, 0.97 - 0.0025 * fc)};
}

/// A block law of `fc` MPa (compression positive), none in tension.
CMatConc BlockConcreteOf(double fc)
{
    const Block block = Block2018(fc);
    CMatConc concrete;
    concrete.SetFc(fc * 1e6);
    concrete.SetE(32e9);
    concrete.SetFct(3.5e6);
    concrete.SetEpsilonCax(0.0025);
    concrete.SetEpsilonCult(kEcu);
    CMatCurveParam curve(L"block");
    curve.AddSegment(CSegment(-1.0, 0.0, 0.0, 0.0, 0.0));
    const double start = (1.0 - block.gamma) * kEcu;
    curve.AddSegment(CSegment(0.0, start, 0.0, 0.0, 0.0));
    curve.AddSegment(CSegment(start, kEcu, 0.0, 0.0, block.alpha2 * fc * 1e6));
    curve.SetEpsilon(LOADSIGN_TENSION, 1.0, 1.0, 1.0);
    curve.SetEpsilon(LOADSIGN_COMPRESSION, start, start, kEcu);
    concrete.SetCurve(LOADSTATE_ULS, curve);
    concrete.SetCurve(LOADSTATE_SLS, curve);
    return concrete;
}

struct TPart
{
    std::vector<Vec2<double>> outline;
    double fc;
    std::vector<Vec2<double>> bars;
    double diameter;
    std::vector<Vec2<double>> moreBars;
    double moreDiameter;
};

/// The T as drawn: the web y in [-0.15, 0.15], z in [-0.55, 0.15]; the flange on it.
std::vector<TPart> TwoPartT()
{
    TPart web{{{-0.15, -0.55}, {0.15, -0.55}, {0.15, 0.15}, {-0.15, 0.15}},
              50.0,
              {{-0.1, -0.5}, {0.0, -0.5}, {0.1, -0.5}},
              0.025,
              {{0.06, -0.43}},
              0.020};
    TPart flange{{{-0.5, 0.15}, {0.5, 0.15}, {0.5, 0.35}, {-0.5, 0.35}}, 32.0, {}, 0.012, {}, 0.0};
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 8; ++i)
            flange.bars.push_back({-0.45 + 0.9 * i / 7.0, row == 0 ? 0.2 : 0.3});
    return {web, flange};
}

/// The part of a convex polygon where n . p >= s0: (area, first moments (y, z)), exactly.
std::array<double, 3> ClippedArea(const std::vector<Vec2<double>>& outline, Vec2<double> n,
                                  double s0)
{
    std::vector<Vec2<double>> kept;
    for (std::size_t i = 0; i < outline.size(); ++i)
    {
        const Vec2<double> p = outline[i];
        const Vec2<double> q = outline[(i + 1) % outline.size()];
        const double sp = n.x * p.x + n.y * p.y - s0;
        const double sq = n.x * q.x + n.y * q.y - s0;
        if (sp >= 0.0)
            kept.push_back(p);
        if ((sp >= 0.0) != (sq >= 0.0))
        {
            const double t = sp / (sp - sq);
            kept.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    double a = 0.0;
    double sy = 0.0;
    double sz = 0.0;
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        const Vec2<double> p = kept[i];
        const Vec2<double> q = kept[(i + 1) % kept.size()];
        const double c = p.x * q.y - q.x * p.y;
        a += c / 2.0;
        sy += (p.x + q.x) * c / 6.0;
        sz += (p.y + q.y) * c / 6.0;
    }
    return {a, sy, sz};
}

/// The T's failure plane in bending by hand: eps_cu at the extreme compressed fibre, across
/// the neutral axis whose normal (towards compression) is (cos t, sin t), the axis at depth c
/// below that fibre. Each part carries its own block alpha2 f'c down to gamma c; each bar its
/// steel stress less the block it displaces. c gives N = 0 by bisection, t the moment's
/// direction by bisection (Myy = 0, Mzz > 0). kuo = c / d_o, d_o the depth across the axis
/// of the outermost bar in tension (AS 3600-2018 2.2.2).
struct TFailure
{
    double t;
    double c;
    double top;
    double kuo;
};

TFailure TByHand(const std::vector<TPart>& parts, double direction, double normal)
{
    const CMatRebar& steel = Grades()[kClassN];
    const auto extreme = [&](Vec2<double> n)
    {
        double top = -1e9;
        for (const TPart& part : parts)
            for (const Vec2<double>& p : part.outline)
                top = std::max(top, n.x * p.x + n.y * p.y);
        return top;
    };
    // (N, Myy, Mzz), compression positive N; Myy = -sum F z, Mzz = sum F y (tension-positive
    // moments of the program).
    const auto forces = [&](double t, double c, double* lowest)
    {
        const Vec2<double> n{std::cos(t), std::sin(t)};
        const double top = extreme(n);
        std::array<double, 3> r{0.0, 0.0, 0.0};
        if (lowest != nullptr)
            *lowest = 1e9;
        for (const TPart& part : parts)
        {
            const Block block = Block2018(part.fc);
            const double stress = block.alpha2 * part.fc * 1e6;
            const double s0 = top - block.gamma * c;
            const std::array<double, 3> a = ClippedArea(part.outline, n, s0);
            r[0] += stress * a[0];
            r[1] -= stress * a[2];
            r[2] += stress * a[1];
            const auto bar = [&](const Vec2<double>& p, double diameter)
            {
                const double s = n.x * p.x + n.y * p.y;
                const double strain = kEcu * (1.0 - (top - s) / c);
                const double area = std::numbers::pi * diameter * diameter / 4.0;
                const double f = area * (Stress(steel, strain) - (s >= s0 ? stress : 0.0));
                r[0] += f;
                r[1] -= f * p.y;
                r[2] += f * p.x;
                if (lowest != nullptr && strain < 0.0)
                    *lowest = std::min(*lowest, s);
            };
            for (const Vec2<double>& p : part.bars)
                bar(p, part.diameter);
            for (const Vec2<double>& p : part.moreBars)
                bar(p, part.moreDiameter);
        }
        return r;
    };
    const auto depth = [&](double t)
    {
        double lo = 0.01;
        double hi = 1.0;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (forces(t, mid, nullptr)[0] > 0.0 ? hi : lo) = mid;
        }
        return 0.5 * (lo + hi);
    };
    // The moment's turn from the wanted direction, (cos b, sin b) of (Myy, Mzz).
    const auto off = [&](double t)
    {
        const std::array<double, 3> r = forces(t, depth(t), nullptr);
        return std::cos(direction) * r[2] - std::sin(direction) * r[1];
    };
    double lo = normal - 0.5;
    double hi = normal + 0.5;
    const bool rising = off(hi) > off(lo);
    for (int i = 0; i < 100; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        ((off(mid) > 0.0) == rising ? hi : lo) = mid;
    }
    const double t = 0.5 * (lo + hi);
    const double c = depth(t);
    double lowest = 0.0;
    const std::array<double, 3> r = forces(t, c, &lowest);
    EXPECT_GT(r[2], 0.0);
    const double top = extreme({std::cos(t), std::sin(t)});
    return {t, c, top, c / (top - lowest)};
}

/// The settings of the T with its points placed by `place`.
SolverSettings TSettings(const std::vector<TPart>& parts, Vec2<double> (*place)(Vec2<double>))
{
    SolverSettings settings;
    settings.loadState = LOADSTATE_ULS;
    settings.concreteCode = CConcCode(kAs2018);
    for (int g = 0; g < static_cast<int>(Grades().size()); ++g)
        settings.reinforcementMaterials.emplace(g, Grades()[static_cast<std::size_t>(g)]);
    for (int i = 0; i < static_cast<int>(parts.size()); ++i)
    {
        const TPart& part = parts[static_cast<std::size_t>(i)];
        std::vector<Vec2<double>> outline;
        for (const Vec2<double>& p : part.outline)
            outline.push_back(place(p));
        CSecComp component(MAT_CONCRETE, i);
        component.SetPolygons({CPolygon(outline, POLY_SOLID)});
        component.SetMaterialGrade(i);
        std::vector<CBar> bars;
        const auto add = [&](const Vec2<double>& p, double diameter)
        {
            CBar bar;
            bar.SetPosition(place(p));
            bar.SetDiameter(diameter);
            bar.SetGrade(kClassN);
            bars.push_back(bar);
        };
        for (const Vec2<double>& p : part.bars)
            add(p, part.diameter);
        for (const Vec2<double>& p : part.moreBars)
            add(p, part.moreDiameter);
        component.SetBars(bars);
        settings.components.emplace(i, SolverComponent(component, Deformation(), true));
        settings.concreteMaterials[i][i][MATTENSION_CRACKED] = BlockConcreteOf(part.fc);
    }
    return settings;
}

Vec2<double> AsDrawn(Vec2<double> p)
{
    return p;
}
// A quarter turn anticlockwise, (y, z) -> (-z, y).
Vec2<double> QuarterTurned(Vec2<double> p)
{
    return {-p.y, p.x};
}
// Mirrored in z: (y, z) -> (y, -z).
Vec2<double> MirroredInZ(Vec2<double> p)
{
    return {p.x, -p.y};
}

TEST(As3600Phi, TheTOfTwoGradesTakesKuoAcrossItsTiltedNeutralAxis)
{
    const std::vector<TPart> parts = TwoPartT();
    // Mzz > 0, as the failure plane's moment, the flange's tip at y = 0.5 compressed.
    const TFailure hand = TByHand(parts, std::numbers::pi / 2, 0.0);
    // The web's bars pull at z = -0.5, the compressed tip of the flange lies at z = 0.25: the
    // axis tilts by about 21 degrees to bring Myy to 0, its normal at t = -0.374. c = 0.17 m
    // below the tip's lower corner, d_o = 0.94 m to the flange's outer bar in tension
    // (at y = -0.45, z = 0.3): kuo = 0.183, and phi = 1.24 - 13 kuo / 12 = 1.04, at most 0.85
    // (AS 3600-2018 Table 2.2.2).
    EXPECT_NEAR(hand.t, -0.374, 0.001);
    EXPECT_NEAR(hand.kuo, 0.183, 0.001);
    const double phi = Phi(kAs2018, hand.kuo, false);
    EXPECT_EQ(phi, 0.85);

    struct Drawn
    {
        const char* name;
        Vec2<double> (*place)(Vec2<double>);
        // The normal of the neutral axis, and the direction of the moment (Myy, Mzz), as
        // placed: a quarter turn takes (Myy, Mzz) to (-Mzz, Myy), a mirror in z negates Myy.
        double t;
        Vec2<double> moment;
    };
    const Drawn drawings[] = {
        {"as drawn", AsDrawn, hand.t, {0.0, 1.0}},
        {"turned a quarter turn", QuarterTurned, hand.t + std::numbers::pi / 2, {-1.0, 0.0}},
        {"mirrored", MirroredInZ, -hand.t, {0.0, 1.0}}};
    // Under a sanitizer the drawing as given only: each drawing meshes the section.
#if defined(PX_THREAD_SANITIZER) || defined(PX_ADDRESS_SANITIZER)
    const std::size_t count = 1;
#else
    const std::size_t count = std::size(drawings);
#endif
    for (std::size_t d = 0; d < count; ++d)
    {
        const Drawn& drawn = drawings[d];
        SCOPED_TRACE(drawn.name);
        auto* integrator = new CIntegration9(TSettings(parts, drawn.place));
        // Compression positive: eps_cu (1 - (top - n . p) / c) = axial + Kzz y + Kyy z.
        const double k = kEcu / hand.c;
        const CSecPlane plane(kEcu * (1.0 - hand.top / hand.c),
                              Vec2<double>(k * std::sin(drawn.t), k * std::cos(drawn.t)));
        const DetailedIntegrationResult full = integrator->Integrate(Deformation(plane));
        EXPECT_NEAR(full.load.fx, 0.0, 1.0);
        // The plane's moment lies along the drawing's (Myy, Mzz).
        EXPECT_NEAR(drawn.moment.x * full.load.mzz - drawn.moment.y * full.load.myy, 0.0, 1e-3)
            << full.load.myy << ", " << full.load.mzz;
        EXPECT_GT(drawn.moment.x * full.load.myy + drawn.moment.y * full.load.mzz, 0.0);
        // kuo of each part read across the same axis, to the outermost bar in tension.
        EXPECT_NEAR(full.componentDetails.at(0).kuo, hand.kuo, 1e-9);
        EXPECT_NEAR(full.componentDetails.at(1).kuo, hand.kuo, 1e-9);

        const ResultMesh mesh(integrator);
        const DetailedIntegrationResult reduced = mesh.GetResponseTo(Deformation(plane));
        EXPECT_NEAR(reduced.reductionFactor, phi, 1e-9) << "kuo " << hand.kuo;
    }
}

// Strands prestrained near the end of their law: a hair more strain breaks them, so the planes
// at the strain limits turn about the strand, and a plane a rounding past its end would drop
// its force. The rectangle with one layer of strand (elastic-plastic, ending at 3.5 %) under
// AS 3600-2018, by hand: in pure tension the strand at its end carries f_py, the concrete
// cracked; in pure bending the strand at its end balances the block.
class LimitPlanes : public CIntegration9
{
public:
    using CIntegration9::CIntegration9;
    using CIntegration9::PureTensionPlane;
    using CIntegration9::UltimatePlaneAt;
};

TEST(As3600Phi, StrandsPrestrainedNearTheirLawsEndHoldTheirForceAtTheLimits)
{
    const Block block = BlockOf(kAs2018);
    const double eu = 0.035;
    // Below this strain the block carries nothing (AS 3600-2018 8.1.3: alpha2 f'c over gamma x).
    const double blockStart = (1.0 - block.gamma) * kEcu;
    const double d = kDepth / 2 + 0.25;
    for (const double share : {0.98, 0.99, 0.999, 0.9999})
    {
        SCOPED_TRACE(share);
        const std::vector<Layer> layers = {{-0.25, 2, 0.0127, kStrand, share * eu}};
        const double force = layers.front().Area() * kFpy;
        const double delta = (1.0 - share) * eu;
        // The strand at its end: the top at delta x / (d - x), the block over the depth whose
        // strain is beyond blockStart; N = 0 by bisection on x.
        const auto compression = [&](double x)
        {
            const double top = delta * x / (d - x);
            return block.alpha2 * kFc * kWidth * x * std::fmax(0.0, 1.0 - blockStart / top);
        };
        double lo = 0.0;
        double hi = d;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (compression(mid) > force ? hi : lo) = mid;
        }
        const double x = 0.5 * (lo + hi);
        const double top = delta * x / (d - x);
        ASSERT_GT(top, blockStart);
        ASSERT_LT(top, kEcu) << "the strand, not the concrete, reaches its limit";
        const double kuo = x / d;

        LimitPlanes probe(Settings(kAs2018, layers));
        EXPECT_NEAR(probe.PureTensionPlane().load.fx, force, 1e-9 * force);

        // Tension positive: the strain -top (z - (h/2 - x)) / x.
        const Deformation bending(top * (kDepth / 2 - x) / x, -top / x, 0.0);
        const DetailedIntegrationResult byHand = probe.Integrate(bending);
        ASSERT_NEAR(byHand.load.fx, 0.0, 1e-9 * force);
        ASSERT_NEAR(byHand.deformationUtilisation, 1.0, 1e-9);
        // The moment about the centre: the block from the top down to where the strain falls to
        // blockStart, the strand's force 0.25 below the centre.
        const double blockDepth = x * (1.0 - blockStart / top);
        const double moment =
            block.alpha2 * kFc * kWidth * blockDepth * (kDepth / 2 - blockDepth / 2) + force * 0.25;
        ASSERT_NEAR(std::fabs(byHand.load.myy), moment, 1e-9 * moment);
        ASSERT_NEAR(byHand.load.mzz, 0.0, 1e-9 * moment);
        const Vec2<double> direction(byHand.load.myy, byHand.load.mzz);
        // Starts: the plane itself, none, and a plane straining the whole section in tension
        // (a facet across the strand's kink from the plane sought).
        for (const Deformation& start : {bending, Deformation(), Deformation(3e-4, -5e-4, 0.0)})
        {
            SCOPED_TRACE(start.ex);
            DetailedIntegrationResult found;
            ASSERT_TRUE(probe.UltimatePlaneAt(0.0, direction, start, found));
            // To the search's precision: near the law's end the neutral axis lies a hair above
            // the strand, and a rounding of its strain moves the plane more.
            EXPECT_NEAR(found.load.fx, 0.0, 1e-6 * force);
            EXPECT_NEAR(std::fabs(found.load.myy), moment, 1e-8 * moment);
            EXPECT_NEAR(found.load.mzz, 0.0, 1e-9 * moment);
            EXPECT_NEAR(found.componentDetails.at(0).kuo, kuo, 1e-11);
        }

        // The factor of pure bending: at 0.98 kuo puts it on Table 2.2.2's slope.
        if (share == 0.98)
        {
            const double phi = Phi(kAs2018, kuo, false);
            ASSERT_GT(phi, 0.66);
            ASSERT_LT(phi, 0.84);
            const ResultMesh mesh(new CIntegration9(Settings(kAs2018, layers)));
            EXPECT_NEAR(mesh.GetResponseTo(bending).reductionFactor, phi, 1e-9);
        }
    }
}

// The bending plane is sought anew for every load whose factor it decides, and a search ending
// integrates its plane twice over: the same values asked again give the plane found, to the
// bit, with no integration; a copy of the integrator answers alike, and a tension behaviour set
// afterwards has the plane sought again. The strands lie a share of 1e-7 inside their law's
// end, as in the beams whose searches cost the most.
TEST(As3600Phi, AnUltimatePlaneAskedAgainIsNotSoughtAgain)
{
    const std::vector<Layer> layers = {{-0.25, 2, 0.0127, kStrand, 0.9999999 * 0.035}};
    LimitPlanes probe(Settings(kAs2018, layers));
    // Sagging, the top compressed: the direction of its moment.
    const DetailedIntegrationResult bent = probe.Integrate(Deformation(1e-3, -5e-3, 0.0));
    const Vec2<double> direction(bent.load.myy, bent.load.mzz);
    const auto searched = [&](const LimitPlanes& integrator, DetailedIntegrationResult& found)
    {
        const std::uint64_t before = CIntegration9::SegmentsLookedAtOnThisThread();
        EXPECT_TRUE(integrator.UltimatePlaneAt(0.0, direction, Deformation(), found));
        return CIntegration9::SegmentsLookedAtOnThisThread() - before;
    };
    const auto same = [](const DetailedIntegrationResult& a, const DetailedIntegrationResult& b)
    {
        const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
        EXPECT_EQ(bits(a.deformation.ex), bits(b.deformation.ex));
        EXPECT_EQ(bits(a.deformation.kyy), bits(b.deformation.kyy));
        EXPECT_EQ(bits(a.deformation.kzz), bits(b.deformation.kzz));
        EXPECT_EQ(bits(a.componentDetails.at(0).kuo), bits(b.componentDetails.at(0).kuo));
    };

    DetailedIntegrationResult first;
    EXPECT_GT(searched(probe, first), 0u);
    // The plane of pure bending: no axial force, the moment in the direction asked.
    const double moment = std::hypot(first.load.myy, first.load.mzz);
    EXPECT_NEAR(first.load.fx, 0.0, 1e-6 * moment / kDepth);
    EXPECT_NEAR(std::remainder(std::atan2(first.load.mzz, first.load.myy) -
                                   std::atan2(direction.y, direction.x),
                               2.0 * std::numbers::pi),
                0.0, 1e-7);

    DetailedIntegrationResult again;
    EXPECT_EQ(searched(probe, again), 0u);
    same(first, again);

    const LimitPlanes copy(probe);
    DetailedIntegrationResult copied;
    EXPECT_EQ(searched(copy, copied), 0u);
    same(first, copied);

    probe.SetTension(probe.Tension());
    DetailedIntegrationResult anew;
    EXPECT_GT(searched(probe, anew), 0u);
    same(first, anew);

    // Threads asking at once, the same values and others, each get the plane searched alone.
    const Vec2<double> hogging(-direction.x, -direction.y);
    DetailedIntegrationResult alone;
    ASSERT_TRUE(LimitPlanes(probe).UltimatePlaneAt(0.0, hogging, Deformation(), alone));
    std::vector<DetailedIntegrationResult> planes(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < planes.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                // Searches from another start, then the two kept ones.
                const Vec2<double> asked = i % 2 == 0 ? direction : hogging;
                DetailedIntegrationResult other;
                probe.UltimatePlaneAt(0.0, asked, Deformation(1e-4, 0.0, 0.0), other);
                probe.UltimatePlaneAt(0.0, asked, Deformation(), planes[i]);
            });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < planes.size(); ++i)
        same(i % 2 == 0 ? first : alone, planes[i]);
}

} // namespace
