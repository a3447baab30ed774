/*
 * Computes one crack width for each concrete component as the product of four factors: load type
 * and size, bar coating, crack spacing and mean steel strain. The spacing comes from a chain of
 * calls that finds the depth of the effective tension area, trims the component to it and takes
 * the steel ratio inside. Those steps also write their intermediate values and remarks into one
 * parameter object, which is stored with the width. Spacing and steel stress use the cracked
 * strain plane; only the concrete stress that reduces the steel strain uses the uncracked one.
 */
#include "solver/CAnalysis9_CSA_S6.h"

#include "VmData/CMatConc.h"
#include "model/Materials.h"
#include "solver/NeutralAxisFrame.h"
#include "solver/detail/Shared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace Kavro::Tarnex::Pellix9
{

using Data::CPolygon;
using Data::CSecPlane;
using Data::Pellix::CAnalResult;
using Data::Pellix::CCrack;
using Data::Pellix9::SlsDeformation;

namespace
{

using detail::BarsOf;
using detail::TensileStrain;

} // namespace

const char* CAnalysis9_CSA_S6::NegativeStrainRemark()
{
    return "The crack width is reported as zero because calculated 'epsilon SM' is negative.";
}

void CAnalysis9_CSA_S6::CrackWidths(const SlsDeformation& deformation, CAnalResult& result) const
{
    for (const auto& [i, component] : Components())
    {
        if (component.IsConcrete())
            CrackWidthCode(i, deformation, result);
    }
}

void CAnalysis9_CSA_S6::CrackWidthCode(int component, const SlsDeformation& deformation,
                                       CAnalResult& result) const
{
    // The component's own strain plane is added to both section planes, so every strain read below
    // is that of this component and not of the section as a whole.
    const CSecPlane cracked =
        deformation[Data::Pellix9::kSlsCracked].cSecPlane() + ComponentStrainPlane(component);
    const CSecPlane uncracked =
        deformation[Data::Pellix9::kSlsUncracked].cSecPlane() + ComponentStrainPlane(component);

    Params params;
    const double kb = KB(component);
    const double betaC = BetaC(component);
    const double srm = SRM(component, cracked, params);
    const double esm = EpslonSM(component, cracked, uncracked);
    // CSA S6 8.12.3.2.
    double width = betaC * kb * srm * esm;
    // The strain is negative when the concrete stress at the tension face is below the cracking
    // stress: with fcr = 2 and f1 = 1.6 the factor is 1 - 1.25² = -0.5625. Only the width is set
    // to zero; the recorded strain keeps its negative value beside the remark.
    if (esm < 0.0)
    {
        params.AddRemark(NegativeStrainRemark());
        width = 0.0;
    }
    params.SetKb(kb);
    params.SetBetaC(betaC);
    params.SetSrm(srm);
    params.SetEpslonSm(esm);
    CCrack crack;
    crack.SetCSA_S6_Parameters(params);
    crack.SetCrackWidth(width);
    result.SetCrackRes(component, 0, crack);
}

double CAnalysis9_CSA_S6::SRM(int component, const CSecPlane& plane, Params& params) const
{
    const double kc = KC(component, plane);
    const double db = AvarageBarDiameter(component);
    const double rho = RhoC(component, plane, params);
    params.SetKc(kc);
    params.SetDb(db);
    params.SetRhoC(rho);
    // Without steel in the effective area the ratio is zero. Returning a zero spacing avoids the
    // division and makes the width zero as well.
    if (std::fabs(rho) < 1e-10)
        return 0.0;
    // For kc = 0.5, db = 0.02 and rho = 0.02 this gives 0.05 + 0.125 = 0.175.
    return 0.05 + 0.25 * kc * db / rho;
}

// A single epoxy-coated bar raises the factor for the whole component, wherever that bar lies.
double CAnalysis9_CSA_S6::KB(int component) const
{
    for (const Data::CBar& bar : BarsOf(Component(component)))
        if (bar.IsEpoxyCoated())
            return 1.2;
    return 1.0;
}

// Only imposed deformation depends on size, through the smaller side of the enclosing box. The
// straight line meets both limits without a jump: 1.3 at 0.3, 1.46 at 0.5 and 1.7 at 0.8.
double CAnalysis9_CSA_S6::BetaC(int component) const
{
    if (LoadAction() != Data::LOADACTION_DEFORMATION)
        return 1.7;
    const auto [z, y] = Component(component).EnclosingBox(0.0, 3);
    const double d = std::fmin(z.y - z.x, y.y - y.x);
    if (d < 0.3)
        return 1.3;
    if (d > 0.8)
        return 1.7;
    return 1.3 + 0.8 * (d - 0.3);
}

double CAnalysis9_CSA_S6::KC(int component, const CSecPlane& plane) const
{
    const double et = TensileStrain(plane, ExtremeTensionPosition(component, plane));
    const double ec =
        TensileStrain(plane, ExtremeCompressionPosition(plane, ComponentPolygon(component)));
    const double e1 = std::fmax(et, ec);
    const double e2 = std::fmin(et, ec);
    // A compressive e2 adds nothing to the numerator, but its magnitude can still govern the
    // denominator. Strains of 0.001 and 0.0005 give 0.75; 0.001 and -0.002 give 0.25, which the
    // clamp lifts to 0.5.
    const double kc = (e1 + std::fmax(e2, 0.0)) / (2.0 * std::fmax(std::fabs(e1), std::fabs(e2)));
    return std::clamp(kc, 0.5, 1.0);
}

// The mean is taken over all bars of the component, including those outside the tension zone. The
// zero sum returned early also covers a component without bars, which would otherwise divide by
// zero.
double CAnalysis9_CSA_S6::AvarageBarDiameter(int component) const
{
    const std::vector<Data::CBar>& bars = BarsOf(Component(component));
    double sum = 0.0;
    for (const Data::CBar& bar : bars)
        sum += bar.Diameter();
    if (std::fabs(sum) < 1e-10)
        return 0.0;
    return sum / static_cast<double>(bars.size());
}

double CAnalysis9_CSA_S6::RhoC(int component, const CSecPlane& plane, Params& params) const
{
    double concrete = 0.0;
    double steel = 0.0;
    if (const std::optional<Vec2<double>> position =
            EffectiveConcretePosition(component, plane, params))
    {
        // The cut follows the line of equal strain through the position found, so the area kept is
        // the strip between that line and the tension face.
        std::tie(concrete, steel) = ConcreteAndSteelIn(
            component, TrimmedPolygon(component, plane, plane.StrainAt(*position), false));
    }
    params.SetAreaSteel(steel);
    params.SetAreaConcrete(concrete);
    if (std::fabs(steel) < 1e-10)
    {
        params.AddRemark(NoReinforcementRemark());
        return 0.0;
    }
    return steel / concrete;
}

std::optional<Vec2<double>>
CAnalysis9_CSA_S6::EffectiveConcretePosition(int component, const CSecPlane& plane,
                                             Params& params) const
{
    const NeutralAxisFrame frame(plane);
    const Vec2<double> tension = ExtremeTensionPosition(component, plane);
    const double yt = frame.Across(tension);
    const double n = NeutralAxisOffset(plane);
    // A NaN offset means the plane has no neutral axis. The huge value then keeps Hb / 3 from
    // governing the depth below, which leaves 2.5 Ht to decide.
    params.SetHb(std::isnan(n) ? std::numeric_limits<double>::max() : std::fabs(n - yt));
    // A compressed component, or one whose small tension zone holds no bar, has no tension
    // steel to centre an effective area on, and so no crack width.
    const CPolygon tensile = TrimmedPolygon(component, plane, 0.0, false);
    const std::optional<Vec2<double>> steel = SteelForceCentroid(component, tensile, plane);
    if (!steel)
        return std::nullopt;
    const double ys = frame.Across(*steel);
    params.SetHt(std::fabs(yt - ys));
    // With Hb = 0.3 and Ht = 0.05 the depth is the lesser of 0.1 and 0.125, so 0.1, measured
    // inward from the extreme tension point.
    const double depth = std::fmin(params.Hb() / 3.0, 2.5 * params.Ht());
    return tension + frame.Direction() * depth;
}

double CAnalysis9_CSA_S6::EpslonSM(int component, const CSecPlane& cracked,
                                   const CSecPlane& uncracked) const
{
    // The most stressed bar of the tensile part, a bar across the outline counting while part
    // of it is inside, so that the steel's stress does not leave with a bar's centre.
    const CPolygon tensile = TrimmedPolygon(component, cracked, 0.0, false);
    const std::vector<Data::CBar>& bars = BarsOf(Component(component));
    std::pair<double, double> extreme{0.0, 0.0};
    for (std::size_t b = 0; b < bars.size(); ++b)
    {
        if (!ReinforcesPart(tensile, cracked, bars[b]))
            continue;
        const std::pair<double, double> s =
            StressChangeInBar(component, static_cast<int>(b), cracked);
        // Magnitudes are compared, and the pair is replaced whole so that the modulus stays that
        // of the governing bar. If no bar qualifies both remain zero, and the modulus test below
        // returns a zero strain.
        if (std::fabs(s.first) > std::fabs(extreme.first))
            extreme = s;
    }
    const auto [stress, modulus] = extreme;
    const double f1 = ConcreteStressAtExtremeTension(component, uncracked);
    const double fcr = ConcreteMaterial(Component(component).MaterialGrade()).Fct();
    if (std::fabs(modulus) < 1e-10 || std::fabs(f1) < 1e-10)
        return 0.0;
    const double ratio = fcr / f1;
    // The bracket takes off the part of the steel strain that the concrete between cracks
    // relieves: fcr / f1 = 0.5 leaves 75 % of it. The result is negative once f1 is smaller in
    // magnitude than fcr, which the caller handles.
    return (1.0 - ratio * ratio) * std::fabs(stress) / modulus;
}

double CAnalysis9_CSA_S6::ConcreteStressAtExtremeTension(int component,
                                                         const CSecPlane& plane) const
{
    // Creep is left out for short-term loading; otherwise the component's coefficient shapes the
    // stress-strain curve from which the stress is read.
    const double creep =
        LoadTerm() == Data::LOADTERM_SHORT ? 0.0 : Settings().CreepCoefficient(component);
    const Data::Design::CMatConc& grade = ConcreteMaterial(Component(component).MaterialGrade());
    const Data::Design::CMatCurveParam curve = Data::Pellix9::CreepCurve::Curve(
        ConcreteCodeData(), grade, LoadTerm(), Data::MATTENSION_UNCRACKED, creep, MqMgRatio());
    return curve.Stress(plane.StrainAt(ExtremeTensionPosition(component, plane)));
}

} // namespace Kavro::Tarnex::Pellix9
