// Strength cases of pretensioned sections whose only tension steel is strand, under AS 3600-2018,
// through the facade: the reduction factor and the failure point of bending with and without a
// slight axial compression, against the stress block and the strand law worked out by hand.

#include "PretensionedDoubleTee.h"
#include "Sanitizers.h"

#include "logic/PellixApp.h"
#include "model/CPellixData.h"
#include "results/CaseDetails.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

/// A strand group: its position, area and effective prestress sigma_pe.
struct PretensionedStrand
{
    double y;
    double depth;
    double area;
    double stress;
};

/// A section with its top at z = 0: its outline, its width at a depth (piecewise linear, with
/// `kink` the one depth where the slope may change) and its strands.
struct PretensionedSection
{
    const char* name;
    std::vector<Vec2<double>> outline;
    double (*width)(double depth);
    double kink;
    std::vector<PretensionedStrand> strands;
};

/// Slab 2400 x 50; two webs 1200 apart, 205 wide at the slab and 130 at the bottom.
double DoubleTeeWidth(double depth)
{
    return depth < 0.05 ? 2.4 : 2.0 * (0.205 - 0.1 * (depth - 0.05));
}

double RectangleWidth(double)
{
    return 0.35;
}

const PretensionedSection kPretensioned[] = {
    {"double tee 2400 x 800",
     Kavro::Tests::PretensionedDoubleTeeOutline(),
     DoubleTeeWidth,
     0.05,
     {{-0.6, 0.685, 1300e-6, 1250e6}, {0.6, 0.685, 1300e-6, 1250e6}}},
    {"beam 350 x 750",
     {{-0.175, -0.75}, {0.175, -0.75}, {0.175, 0.0}, {-0.175, 0.0}},
     RectangleWidth,
     0.05,
     {{0.0, 0.65, 1000e-6, 1200e6}}},
};

/// Area and first moment about the top of the outline within `a` of the top: Simpson's rule on
/// each linear piece of the width, exact for these integrands.
std::pair<double, double> TopBlock(const PretensionedSection& section, double a)
{
    double area = 0.0;
    double moment = 0.0;
    const auto piece = [&](double from, double to)
    {
        if (to <= from)
            return;
        const double h = to - from;
        const double mid = 0.5 * (from + to);
        // The width's value just inside each end, so that a step at the kink is not crossed.
        const double w0 = section.width(from + 1e-12);
        const double w1 = section.width(to - 1e-12);
        const double wm = section.width(mid);
        area += h / 6.0 * (w0 + 4.0 * wm + w1);
        moment += h / 6.0 * (w0 * from + 4.0 * wm * mid + w1 * to);
    };
    piece(0.0, std::min(a, section.kink));
    piece(section.kink, a);
    return {area, moment};
}

/// Ultimate bending without axial force by hand (AS 3600-2018 8.1.3): alpha2 f'c over gamma x
/// with eps_cu = 0.003 at the top; the strand of the code's grade ("1750 strand": fpb 1750 MPa,
/// fpy = 0.82 fpb, Ep 195 GPa, the strength reached at 3.5 %) elastic to fpy / Ep and straight
/// on to fpb, at its effective prestrain sigma_pe / Ep plus the plane's strain.
struct PretensionedByHand
{
    /// Neutral-axis depth and moment of ultimate bending.
    double x;
    double mu;
    /// The balanced load (tension positive): eps_cu at the top, the strand at fpy.
    double nub;
};

PretensionedByHand BendingByHand(const PretensionedSection& section)
{
    const double fc = 40.0e6;
    const double alpha2 = 0.85 - 0.0015 * 40.0;
    const double gamma = 0.97 - 0.0025 * 40.0;
    const double ecu = 0.003;
    const double ep = 195e9;
    const double fpb = 1750e6;
    const double fpy = 0.82 * fpb;
    const double epy = fpy / ep;
    const auto strandStress = [&](double strain)
    { return strain <= epy ? ep * strain : fpy + (fpb - fpy) * (strain - epy) / (0.035 - epy); };
    const auto strandForce = [&](const PretensionedStrand& s, double x)
    { return s.area * strandStress(s.stress / ep + ecu * (s.depth - x) / x); };
    const auto axial = [&](double x)
    {
        double n = alpha2 * fc * TopBlock(section, gamma * x).first;
        for (const PretensionedStrand& s : section.strands)
            n -= strandForce(s, x);
        return n;
    };
    double lo = 0.01;
    double hi = section.strands.front().depth;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (axial(mid) > 0.0 ? hi : lo) = mid;
    }
    const double x = 0.5 * (lo + hi);
    double m = -alpha2 * fc * TopBlock(section, gamma * x).second;
    for (const PretensionedStrand& s : section.strands)
        m += strandForce(s, x) * s.depth;
    const PretensionedStrand& outermost = section.strands.front();
    const double xb = ecu * outermost.depth / (ecu + epy - outermost.stress / ep);
    double nub = -alpha2 * fc * TopBlock(section, gamma * xb).first;
    for (const PretensionedStrand& s : section.strands)
        nub += s.area * fpy;
    return {x, m, nub};
}

std::vector<CaseULSDetails> SolvePretensioned(const PretensionedSection& section,
                                              const std::vector<Vec3<double>>& loads)
{
    auto app = std::make_unique<PellixApp>();
    CUnit units;
    units.SetUnitSi();
    app->New(L"AS3600_18", units);
    CPellixData& data = *app->pData();
    data.setSurfaceRefinementPoints(200);
    const int concrete = data.FindMaterial(L"40 MPa", MAT_CONCRETE).second;
    const int strand = data.FindMaterial(L"1750 strand", MAT_REINFORCEMENT).second;
    CSecComp component(MAT_CONCRETE, 0);
    component.SetPolygons({CPolygon(section.outline, POLY_SOLID)});
    component.SetMaterialGrade(concrete);
    std::vector<CBar> bars;
    for (const PretensionedStrand& s : section.strands)
    {
        CBar bar;
        bar.SetPosition({s.y, -s.depth});
        bar.SetDiameter(std::sqrt(4.0 * s.area / std::numbers::pi));
        bar.SetGrade(strand);
        bar.SetPreload(Preload(PRELOAD_STRESS, s.stress));
        bars.push_back(bar);
    }
    component.SetBars(bars);
    CSection geometry(L"pretensioned");
    geometry.AddComponent(component);
    app->AddSection(geometry);
    app->addTask(0);
    data.getSection(0).Task(0).m_state = LOADSTATE_ULS;
    for (std::size_t i = 0; i < loads.size(); ++i)
        app->setCaseInput(0, 0, static_cast<int>(i), loads[i]);
    app->SolveTask(data.getSection(0), 0);
    std::vector<int> cases(loads.size());
    for (std::size_t i = 0; i < loads.size(); ++i)
        cases[i] = static_cast<int>(i);
    std::string err;
    std::vector<PellixApp::CaseSlot> slots;
    app->CompileCaseResults(0, 0, cases, err, slots, OutputOptions(true, false));
    std::vector<CaseULSDetails> details(loads.size());
    EXPECT_EQ(slots.size(), loads.size()) << err;
    for (const auto& slot : slots)
        details.at(static_cast<std::size_t>(slot.first)) = slot.second.first;
    return details;
}

// AS 3600-2018 Table 2.2.2: bending 1.24 - 13 kuo / 12 within [0.65, 0.85], kuo to the outermost
// tendons; with axial compression 0.65 + (phi - 0.65)(1 - N / Nub), continuous at N = 0.
TEST(As3600Tendons, PretensionedSectionsInBendingTakeTheirBendingFactor)
{
    for (const PretensionedSection& section : kPretensioned)
    {
        SCOPED_TRACE(section.name);
        const auto [x, mu, nub] = BendingByHand(section);
        const double kuo = x / section.strands.front().depth;
        const double phi = std::clamp(1.24 - 13.0 * kuo / 12.0, 0.65, 0.85);
        ASSERT_LT(kuo, 0.36);
        ASSERT_DOUBLE_EQ(phi, 0.85);

        // Half the design moment (sagging: compression at the top), without and with an axial
        // compression of a kilonewton.
        const double half = -0.5 * phi * mu;
        const std::vector<CaseULSDetails> details =
            SolvePretensioned(section, {{0.0, half, 0.0}, {-1e3, half, 0.0}});
        ASSERT_EQ(details.size(), 2u);
        EXPECT_NEAR(details[0].phiFactor, phi, 1e-6);
        EXPECT_NEAR(details[0].loadAtFailure.myy, -phi * mu, 1e-3 * phi * mu);
        EXPECT_NEAR(details[0].utilisation, 0.5, 1e-3);
        EXPECT_TRUE(details[0].status);
        // The failure point of the second ray carries about 2.4 kN of compression (unreduced):
        // phi falls from the bending factor by its share of the balanced load.
        ASSERT_LT(nub, -1e6);
        const double reported = details[1].phiFactor;
        const double n = details[1].loadAtFailure.fx / reported;
        EXPECT_LT(n, -1e3);
        EXPECT_NEAR(reported, 0.65 + (phi - 0.65) * (1.0 - n / nub), 1e-7);
        EXPECT_NEAR(details[1].utilisation, 0.5, 1e-3);
    }
}

} // namespace
