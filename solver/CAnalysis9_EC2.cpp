#include "solver/CAnalysis9_EC2.h"

#include "VmData/CMatConc.h"
#include "VmData/CMatRebar.h"
#include "solver/NeutralAxisFrame.h"
#include "solver/detail/CircleArea.h"
#include "solver/detail/Shared.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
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
using detail::kEpsilon;
using detail::TensileStrain;

/// "No spacing": the spacing of an extreme bar without neighbours.
constexpr double kNoSpacing = 2147483647.0;
constexpr double kFloatMax = 3.4028234663852886e+38;
/// Where a plane has no neutral axis, it lies this far away.
constexpr double kFarAway = 1e100;

Vec2<double> Normalised(const Vec2<double>& v)
{
    const double length = v.norm();
    return length < kEpsilon ? Vec2<double>{0.0, 0.0} : v / length;
}

/// max(0.6 εs, εs − kt fct (1 + αe ρ) / (ρ Es)), EN 1992-1-1 (7.9); 0.6 εs without
/// reinforcement in the effective area; its limit εs − kt fct αe / Es for an unbounded ρ (an
/// area the bar fills).
double StrainDifference(double es, double kt, double fct, double alphaE, double rho, double modulus)
{
    if (std::fabs(modulus) < 1e-10)
        return 0.0;
    if (std::fabs(rho) < 1e-10)
        return 0.6 * es;
    return std::fmax(0.6 * es, es - kt * fct * (1.0 / rho + alphaE) / modulus);
}

} // namespace

CSecPlane CAnalysis9_EC2::CrackPlane(int component, const SlsDeformation& deformation) const
{
    const Data::Design::CMatConc& concrete = ConcreteMaterial(Component(component).MaterialGrade());
    const bool interpolated =
        concrete.Model(Data::LOADSTATE_SLS).Tension() == Data::MATMODEL_INTERPOLATED;
    const auto& chosen = interpolated ? deformation[Data::Pellix9::kSlsCracked]
                                      : deformation[Data::Pellix9::kSlsUncracked];
    return chosen.cSecPlane() + ComponentStrainPlane(component);
}

void CAnalysis9_EC2::CrackWidths(const SlsDeformation& deformation, CAnalResult& result) const
{
    for (const auto& [i, component] : Components())
    {
        if (!component.IsConcrete())
            continue;
        const CSecPlane plane = CrackPlane(i, deformation);
        // A component without tension anywhere cannot crack: it gets no record.
        if (TensilePart(i, plane).Area() < 1e-12)
            continue;
        Params params;
        CCrack crack;
        if (Settings().crackCalc == 1)
            CrackWidthCode(i, plane, result, params, crack);
        else
            CrackWidthLocal(i, plane, result, params, crack);
    }
}

bool CAnalysis9_EC2::IsDeformationValidForCrackAnalysis(const SlsDeformation& deformation) const
{
    for (const auto& [i, component] : Components())
    {
        if (!component.IsConcrete())
            continue;
        const CSecPlane plane = CrackPlane(i, deformation);
        for (const Data::CBar& bar : BarsOf(component))
        {
            const Data::Design::CMatRebar& grade = ReinforcementMaterial(bar.Grade());
            if (!grade.Curve(Data::LOADSTATE_SLS).Includes(plane.StrainAt(bar.Position())))
                return false;
        }
    }
    return true;
}

CPolygon CAnalysis9_EC2::TensilePart(int component, const CSecPlane& plane) const
{
    return TrimmedPolygon(component, plane, 0.0, false);
}

void CAnalysis9_EC2::CrackWidthCode(int component, const CSecPlane& plane, CAnalResult& result,
                                    Params& params, CCrack& crack) const
{
    const double s = SrMax(component, plane, params, crack);
    const double difference = DifferenceEsmEcm(component, plane, params);
    SetDurabilityFactor(crack.Cover(), crack);
    params.SetSrMax(s);
    params.SetEpsilonDifference(difference);
    crack.SetEC2Parameters(params);
    crack.SetCrackWidth(s * difference);
    result.SetCrackRes(component, 0, crack);
}

void CAnalysis9_EC2::CrackWidthLocal(int component, const CSecPlane& plane, CAnalResult& result,
                                     Params& /*params*/, CCrack& /*crack*/) const
{
    // Every bar in tension is assessed: the component's width is the largest over its bars,
    // so neither the order of the bars nor a hair of stress decides which are looked at. The
    // records kept are the two largest widths, each computed afresh.
    const CPolygon part = TensilePart(component, plane);
    const std::vector<Data::CBar>& bars = BarsOf(Component(component));
    struct Assessed
    {
        CCrack crack;
        double stress;
        int bar;
    };
    std::vector<Assessed> assessed;
    std::vector<Assessed> covered;
    for (std::size_t b = 0; b < bars.size(); ++b)
    {
        if (!ReinforcesPart(part, plane, bars[b]))
            continue;
        const int index = static_cast<int>(b);
        const double stress = std::fabs(StressChangeInBar(component, index, plane).first);
        if (!(stress > 0.0))
            continue;
        Params own;
        CCrack record;
        CrackWidthLocal(component, index, plane, result, own, record);
        // A bar whose concrete a bar nearer the face cuts off from it (an inner layer) lies
        // within that bar's area: the crack at the face is that bar's, not one of its own
        // reckoned with the cover of the bar before it.
        (LocalArea(component, index, plane).reachesFace ? assessed : covered)
            .push_back({record, stress, index});
    }
    if (assessed.empty())
        assessed = covered;
    std::stable_sort(assessed.begin(), assessed.end(),
                     [](const Assessed& a, const Assessed& b)
                     {
                         const double wa = a.crack.Width(true);
                         const double wb = b.crack.Width(true);
                         if (wa != wb)
                             return wa > wb;
                         return a.stress > b.stress;
                     });
    for (std::size_t r = 0; r < assessed.size() && r < 2; ++r)
        result.SetCrackRes(component, static_cast<int>(r), assessed[r].crack);
}

void CAnalysis9_EC2::CrackWidthLocal(int component, int bar, const CSecPlane& plane,
                                     CAnalResult& /*result*/, Params& params, CCrack& crack) const
{
    const double s = SrMaxLocal(component, bar, plane, params, crack);
    const double difference = DifferenceEsmEcmLocal(component, bar, plane, params);
    SetDurabilityFactor(crack.Cover(), crack);
    params.SetSrMax(s);
    params.SetEpsilonDifference(difference);
    crack.SetEC2Parameters(params);
    crack.SetCrackWidth(s * difference);
    crack.SetComp(component);
    crack.SetBar(bar);
}

void CAnalysis9_EC2::SetDurabilityFactor(double cover, CCrack& crack) const
{
    double factor = 1.0;
    if (cover > Cnom() && cover > 0.0)
        factor = std::fmin(Cnom() / cover, 1.0);
    if (std::fabs(factor) < 1e-10)
        factor = 1.0;
    crack.SetFactor(factor);
}

std::pair<double, double> CAnalysis9_EC2::ExtremeStrains(int component,
                                                         const CSecPlane& plane) const
{
    const CPolygon outline = ComponentPolygon(component);
    const double tension =
        std::fmax(TensileStrain(plane, ExtremeTensionPosition(plane, outline)), 0.0);
    const double compression = TensileStrain(plane, ExtremeCompressionPosition(plane, outline));
    return {std::fmax(tension, compression), std::fmin(tension, compression)};
}

std::pair<double, double> CAnalysis9_EC2::BondAndDistribution(int component, double e1,
                                                              double e2) const
{
    const Data::Design::CConcCodeData* code = ConcreteCodeData();
    double k1 = code != nullptr ? code->k1() : -1.0;
    if (k1 < 0.0)
        k1 = K1(component);
    double k2 = code != nullptr ? code->k2() : -1.0;
    if (k2 < 0.0)
        k2 = std::clamp((e1 + e2) / (2.0 * e1), 0.5, 1.0);
    return {k1, k2};
}

double CAnalysis9_EC2::SrMax(int component, const CSecPlane& plane, Params& params,
                             CCrack& crack) const
{
    const Vec2<double> tension = ExtremeTensionPosition(plane, ComponentPolygon(component));
    const auto [e1, e2] = ExtremeStrains(component, plane);
    const double spacing = SpacingOfExtremeBars(component, plane, crack);
    const double cover = Cover(tension, component, plane);
    const double phiEq = EquivalentPhi(component, plane);
    const double rho = RhoPEffective(component, plane, params);

    double s = 0.0;
    if (spacing > 5.0 * (cover + phiEq / 2.0) || std::fabs(rho) < 1e-10 || std::isinf(rho))
    {
        // EN 1992-1-1 (7.14).
        s = SrMax(tension, plane);
    }
    else
    {
        // EN 1992-1-1 (7.11).
        const auto [k1, k2] = BondAndDistribution(component, e1, e2);
        const Data::Design::CConcCodeData* code = ConcreteCodeData();
        const double k3 = code != nullptr ? code->k3(cover) : 3.4;
        const double k4 = code != nullptr ? code->k4() : 0.425;
        s = k3 * cover + k1 * k2 * k4 * phiEq / rho;
        params.SetK1(k1);
        params.SetK2(k2);
        params.SetK3(k3);
        params.SetK4(k4);
    }
    crack.SetCover(cover);
    params.SetPhiEq(phiEq);
    return s;
}

double CAnalysis9_EC2::SrMax(const Vec2<double>& position, const CSecPlane& plane) const
{
    const NeutralAxisFrame frame(plane);
    double n = NeutralAxisOffset(plane);
    if (std::isnan(n))
        n = kFarAway;
    const double y = frame.Across(position);
    return 1.3 * std::fmin(std::fabs(n - y), Depth(plane.Angle()));
}

std::vector<int> CAnalysis9_EC2::ExtremeBars(int component, const CPolygon& part,
                                             const CSecPlane& plane) const
{
    const std::vector<Data::CBar>& bars = BarsOf(Component(component));
    std::vector<double> stresses(bars.size(), 0.0);
    double most = 0.0;
    for (std::size_t b = 0; b < bars.size(); ++b)
    {
        if (!ReinforcesPart(part, plane, bars[b]))
            continue;
        stresses[b] = std::fabs(StressChangeInBar(component, static_cast<int>(b), plane).first);
        most = std::fmax(most, stresses[b]);
    }
    std::vector<int> extremes;
    if (!(most > 0.0))
        return extremes;
    for (std::size_t b = 0; b < bars.size(); ++b)
        if (stresses[b] >= most * (1.0 - 1e-9))
            extremes.push_back(static_cast<int>(b));
    return extremes;
}

double CAnalysis9_EC2::Cover(const Vec2<double>& position, int component,
                             const CSecPlane& plane) const
{
    // Of bars equally stressed, the one nearest the face: the cover of the tension steel.
    const std::vector<int> extremes = ExtremeBars(component, TensilePart(component, plane), plane);
    if (extremes.empty())
        return 0.0;
    const NeutralAxisFrame frame(plane);
    double least = std::numeric_limits<double>::max();
    for (const int bar : extremes)
    {
        const Data::CBar& extreme = BarsOf(Component(component))[static_cast<std::size_t>(bar)];
        least =
            std::fmin(least, std::fabs(frame.Across(position) - frame.Across(extreme.Position())) -
                                 extreme.Diameter() / 2.0);
    }
    return least;
}

double AnalysisIRC2020::Cover(const Vec2<double>& position, int component,
                              const CSecPlane& plane) const
{
    return std::fmin(CAnalysis9_EC2::Cover(position, component, plane), 0.05);
}

double CAnalysis9_EC2::K1(int component) const
{
    for (const Data::CBar& bar : BarsOf(Component(component)))
        if (bar.IsHighBondSurface())
            return 0.8;
    return 1.6;
}

double CAnalysis9_EC2::SpacingOfExtremeBars(int component, const CSecPlane& plane,
                                            CCrack& crack) const
{
    const CPolygon part = TensilePart(component, plane);
    const std::vector<int> extremes = ExtremeBars(component, part, plane);
    if (extremes.empty())
        return kNoSpacing;
    const std::vector<Data::CBar>& bars = BarsOf(Component(component));
    // Every bar as stressed as the extreme one is an extreme bar: the widest spacing among them
    // decides, so that the order in which equal bars are listed does not.
    double widest = -1.0;
    int chosen = extremes.front();
    for (const int index : extremes)
    {
        const std::size_t e = static_cast<std::size_t>(index);
        const Data::CBar& bar = bars[e];
        double spacing = kNoSpacing;
        for (std::size_t b = 0; b < bars.size(); ++b)
        {
            if (b == e || !ReinforcesPart(part, plane, bars[b]))
                continue;
            // Bars closer than two diameters act as a bundle, not as a spacing.
            const double distance = (bars[b].Position() - bar.Position()).norm();
            if (distance > 2.0 * bar.Diameter())
                spacing = std::fmin(spacing, distance);
        }
        if (spacing > widest || (spacing == widest && index < chosen))
        {
            widest = spacing;
            chosen = index;
        }
    }
    crack.SetComp(component);
    crack.SetBar(chosen);
    return widest;
}

double CAnalysis9_EC2::EquivalentPhi(int component, const CSecPlane& plane) const
{
    const CPolygon part = TensilePart(component, plane);
    double squares = 0.0;
    double sum = 0.0;
    for (const Data::CBar& bar : BarsOf(Component(component)))
    {
        if (!ReinforcesPart(part, plane, bar))
            continue;
        squares += bar.Diameter() * bar.Diameter();
        sum += bar.Diameter();
    }
    return std::fabs(squares) < 1e-10 ? 0.0 : squares / sum;
}

double CAnalysis9_EC2::DifferenceEsmEcm(int component, const CSecPlane& plane, Params& params) const
{
    const std::vector<int> extremes = ExtremeBars(component, TensilePart(component, plane), plane);
    const auto [stress, modulus] = extremes.empty()
                                       ? std::pair<double, double>{0.0, 0.0}
                                       : StressChangeInBar(component, extremes.front(), plane);
    const double es = modulus > 0.0 ? std::fabs(stress) / modulus : 0.0;
    params.SetEpsilonS(es);
    const Data::Design::CMatConc& concrete = ConcreteMaterial(Component(component).MaterialGrade());
    const Data::Design::CConcCodeData* code = ConcreteCodeData();
    const double ecm = code != nullptr ? code->Ecm(concrete.Fc()) : concrete.E();
    const double alphaE = modulus / ecm;
    const double kt = LoadTerm() == Data::LOADTERM_SHORT ? 0.6 : 0.4;
    const double rho = RhoPEffective(component, plane, params);
    params.SetKt(kt);
    params.SetRhoP(rho);
    return StrainDifference(es, kt, concrete.Fct(), alphaE, rho, modulus);
}

double CAnalysis9_EC2::DifferenceEsmEcmLocal(int component, int bar, const CSecPlane& plane,
                                             Params& params) const
{
    const double rho = RhoPLocal(component, bar, plane, params);
    params.SetRhoP(rho);
    const auto [stress, modulus] = StressChangeInBar(component, bar, plane);
    const double es = modulus > 0.0 ? std::fabs(stress) / modulus : 0.0;
    params.SetEpsilonS(es);
    const Data::Design::CMatConc& concrete = ConcreteMaterial(Component(component).MaterialGrade());
    const double alphaE = modulus / concrete.E();
    const double kt = 0.4;
    params.SetKt(kt);
    return StrainDifference(es, kt, concrete.Fct(), alphaE, rho, modulus);
}

bool CAnalysis9_EC2::IsComponentFullInTension(int component, const CSecPlane& plane) const
{
    const double a = TensilePart(component, plane).Area();
    const double whole = ComponentPolygon(component).Area();
    return a == whole ||
           std::fabs(a - whole) < std::fmax(1e-6, (std::fabs(a) + std::fabs(whole)) * 0.01 / 200.0);
}

std::pair<double, double> CAnalysis9_EC2::EffectiveAreas(const Vec2<double>& position,
                                                         int component, const CSecPlane& plane,
                                                         bool secondSide) const
{
    return ConcreteAndSteelIn(
        component, TrimmedPolygon(component, plane, plane.StrainAt(position), secondSide));
}

double CAnalysis9_EC2::RhoPEffective(int component, const CSecPlane& plane, Params& params) const
{
    double concrete = 0.0;
    double steel = 0.0;
    if (IsComponentFullInTension(component, plane))
    {
        const auto [first, second] = EffectiveConcretePositions(component, plane, params);
        const auto a = EffectiveAreas(first, component, plane, false);
        const auto b = EffectiveAreas(second, component, plane, true);
        concrete = a.first + b.first;
        steel = a.second + b.second;
    }
    else
    {
        const Vec2<double> position = EffectiveConcretePosition(component, plane, params);
        std::tie(concrete, steel) = EffectiveAreas(position, component, plane, false);
    }
    // EN 1992-1-1 7.3.2(3): ρp,eff = As / Ac,eff, Ac,eff the concrete of the effective area,
    // which holds the bars; no steel in it (bars centred on the tension face: h − d = 0) is no
    // bonded reinforcement, and (7.14) follows. Steel with no concrete about it, to round-off
    // of the section's size, is unbounded ρp,eff, not a quotient of round-off, and no bond.
    const double size = ComponentSize(component);
    const bool noConcrete = concrete <= 1e-12 * size * size;
    params.SetAreaConcrete(noConcrete ? 0.0 : concrete);
    params.SetAreaSteel(steel);
    if (std::fabs(steel) < 1e-10)
        return 0.0;
    return noConcrete ? std::numeric_limits<double>::infinity() : steel / concrete;
}

double CAnalysis9_EC2::EffectiveConcreteDepth(int component, const CSecPlane& plane,
                                              const CPolygon& part, double compressionFace,
                                              double h, const std::optional<double>& x,
                                              bool secondFace, double& d) const
{
    const NeutralAxisFrame frame(plane);
    const std::optional<Vec2<double>> steel = SteelForceCentroid(component, part, plane);
    if (!steel)
    {
        // A face without tension steel has no effective tension area around it.
        d = std::numeric_limits<double>::quiet_NaN();
        return 0.0;
    }
    d = compressionFace - frame.Across(*steel);
    if (secondFace)
        d = h - d;
    double depth = std::fmin(2.5 * (h - d), h / 2.0);
    if (x)
        depth = std::fmin(depth, (h - *x) / 3.0);
    return depth;
}

std::pair<Vec2<double>, Vec2<double>>
CAnalysis9_EC2::EffectiveConcretePositions(int component, const CSecPlane& plane,
                                           Params& params) const
{
    const NeutralAxisFrame frame(plane);
    const Vec2<double> tension = ExtremeTensionPosition(component, plane);
    const double yt = frame.Across(tension);
    const double yc = frame.Across(ExtremeCompressionPosition(component, plane));
    const double h = yc - yt;
    const double n = NeutralAxisOffset(plane);
    std::optional<double> x;
    if (!std::isnan(n))
        x = yc - n;

    // The two faces are split where the strain is that of the component's centroid.
    const double split = plane.StrainAt(ComponentPolygon(component).Centroid());
    const CPolygon first = TrimmedPolygon(component, plane, split, false);
    const CPolygon second = TrimmedPolygon(component, plane, split, true);
    double d1 = 0.0;
    double d2 = 0.0;
    const double hc1 = EffectiveConcreteDepth(component, plane, first, yc, h, x, false, d1);
    const double hc2 = EffectiveConcreteDepth(component, plane, second, yc, h, x, true, d2);

    params.SetH(h);
    if (x)
        params.SetX(*x);
    params.SetHcEffective(hc1);
    params.SetHcEffective2(hc2);
    params.SetD(d1);
    params.SetD2(d2);
    const Vec2<double> u = frame.Direction();
    return {tension + u * hc1, tension + u * (h - hc2)};
}

Vec2<double> CAnalysis9_EC2::EffectiveConcretePosition(int component, const CSecPlane& plane,
                                                       Params& params) const
{
    const NeutralAxisFrame frame(plane);
    const Vec2<double> tension = ExtremeTensionPosition(component, plane);
    const double yt = frame.Across(tension);
    const double yc = frame.Across(ExtremeCompressionPosition(component, plane));
    const double n = NeutralAxisOffset(plane);
    const double h = yc - yt;
    const double x = yc - n;
    // A tension zone without a bar in it (a compressed section with a small tension zone) has
    // no steel depth: its effective area then holds no steel and the width is nil.
    const std::optional<Vec2<double>> steel =
        SteelForceCentroid(component, TensilePart(component, plane), plane);
    const double d = steel ? yc - frame.Across(*steel) : std::numeric_limits<double>::quiet_NaN();
    // EN 1992-1-1 7.3.2(3): the least of 2.5 (h − d), (h − x) / 3 and h / 2.
    double depth = steel ? 2.5 * (h - d) : h / 2.0;
    if ((h - x) / 3.0 < depth)
        depth = (h - x) / 3.0;
    if (h / 2.0 < depth)
        depth = h / 2.0;
    params.SetH(h);
    params.SetX(x);
    params.SetD(d);
    params.SetHcEffective(depth);
    return tension + frame.Direction() * depth;
}

double CAnalysis9_EC2::SrMaxLocal(int component, int bar, const CSecPlane& plane, Params& params,
                                  CCrack& crack) const
{
    const auto [e1, e2] = ExtremeStrains(component, plane);
    const double phi = BarsOf(Component(component)).at(static_cast<std::size_t>(bar)).Diameter();
    const double rho = RhoPLocal(component, bar, plane, params);
    const auto [k1, k2] = BondAndDistribution(component, e1, e2);
    const double cover = MinCover(component, bar, plane);
    const Data::Design::CConcCodeData* code = ConcreteCodeData();
    const double k3 = code != nullptr ? code->k3(cover) : 3.4;
    const double k4 = code != nullptr ? code->k4() : 0.425;
    // EN 1992-1-1 7.3.4(3): (7.14) bounds the spacing where the bonded reinforcement lies
    // further apart than 5 (c + φ/2), and where there is none in the tension zone: a bar with
    // no concrete about it (ρp,eff unbounded), or one beyond the effective area of its face. A bar
    // with concrete around it, even across the face, and neighbours near enough controls its
    // cracks by (7.11).
    const std::vector<Data::CBar>& bars = BarsOf(Component(component));
    const Data::CBar& own = bars.at(static_cast<std::size_t>(bar));
    const CPolygon part = TensilePart(component, plane);
    double spacing = kNoSpacing;
    for (std::size_t b = 0; b < bars.size(); ++b)
    {
        if (static_cast<int>(b) == bar || !ReinforcesPart(part, plane, bars[b]))
            continue;
        // Bars closer than two diameters act as a bundle, not as a spacing.
        const double distance = (bars[b].Position() - own.Position()).norm();
        if (distance > 2.0 * phi)
            spacing = std::fmin(spacing, distance);
    }
    const double bound = SrMax(ExtremeTensionPosition(component, plane), plane);
    // EN 1992-1-1 (7.11) for the bar's own effective area.
    const double s = k3 * cover + k1 * k2 * k4 * phi / rho;
    // (7.14) is the spacing of cracks with no bonded bar to hold them closer, so it bounds
    // (7.11) too: a bar with only a sliver of its circle in its area (ρp,eff tending to 0)
    // passes to (7.14) as the sliver goes, instead of through spacings without bound.
    if (std::fabs(rho) < 1e-10 || std::isinf(rho) || spacing > 5.0 * (cover + phi / 2.0) ||
        !(s < bound))
    {
        crack.SetCover(cover);
        params.SetPhiEq(phi);
        return bound;
    }
    params.SetK1(k1);
    params.SetK2(k2);
    params.SetK3(k3);
    params.SetK4(k4);
    crack.SetCover(cover);
    params.SetPhiEq(phi);
    return s;
}

double CAnalysis9_EC2::MinCover(int component, int bar, const CSecPlane& plane) const
{
    const Data::CBar& b = BarsOf(Component(component)).at(static_cast<std::size_t>(bar));
    const Vec2<double> centre = b.Position();
    const double distance =
        GoverningTensionFace(component, centre, TensionDirection(component, plane, centre),
                             b.Diameter() / 2.0)
            .distance;
    return std::fmax(distance - b.Diameter() / 2.0, 0.0);
}

double CAnalysis9_EC2::ComponentSize(int component) const
{
    Vec2<double> least;
    Vec2<double> greatest;
    ComponentPolygon(component).Bounds(least, greatest);
    const double size = (greatest - least).norm();
    return std::isfinite(size) && size > 0.0 ? size : 1.0;
}

Vec2<double> CAnalysis9_EC2::TensionDirection(int component, const CSecPlane& plane,
                                              const Vec2<double>& point) const
{
    const Vec2<double> gradient{TensileStrain(plane, {1.0, 0.0}) - TensileStrain(plane, {0.0, 0.0}),
                                TensileStrain(plane, {0.0, 1.0}) -
                                    TensileStrain(plane, {0.0, 0.0})};
    // A curvature that changes the strain across the whole component by less than this is none:
    // the strain is uniform and every face is equally in tension.
    if (gradient.norm() * ComponentSize(component) > 1e-12)
        return Normalised(gradient);
    double nearest = std::numeric_limits<double>::max();
    Vec2<double> outward{0.0, -1.0};
    for (const Data::CEdge& face : ComponentFaces(component))
    {
        const double distance = face.DistanceTo(point);
        const Vec2<double> u = Normalised(face.End() - face.Start());
        if (face.Length() > 0.0 && distance < nearest)
        {
            nearest = distance;
            outward = Vec2<double>{u.y, -u.x};
        }
    }
    return outward;
}

CAnalysis9_EC2::TensionFace CAnalysis9_EC2::GoverningTensionFace(int component,
                                                                 const Vec2<double>& point,
                                                                 const Vec2<double>& tension,
                                                                 double reach) const
{
    const double tolerance = 1e-9 * ComponentSize(component);
    struct Candidate
    {
        double distance;
        bool inside;
        double lateral;
        double facing;
    };
    std::vector<Candidate> candidates;
    for (const Data::CEdge& edge : ComponentFaces(component))
    {
        const double length = edge.Length();
        if (!(length > 0.0))
            continue;
        const Vec2<double> u = (edge.End() - edge.Start()) / length;
        const Vec2<double> outward{u.y, -u.x};
        const double facing = outward.dot(tension);
        if (facing <= 1e-9)
            continue;
        const Vec2<double> v = point - edge.Start();
        const double along = v.dot(u);
        const double beyond = v.dot(outward);
        // A face whose line lies behind the bar, against the tension, further than the bar
        // reaches (the underside of a flange above a bottom bar, the edge of a hole or void
        // over it) is one the bar lies between and the tension: the tension grows away from
        // it, and the concrete between it and the bar covers nothing. Only a face the bar's
        // own circle crosses (a bar through its tension face) is the bar's from behind.
        if (beyond > reach + tolerance)
            continue;
        const double lateral = along < 0.0 ? -along : (along > length ? along - length : 0.0);
        candidates.push_back({std::fmax(-beyond, 0.0), beyond <= tolerance, lateral, facing});
    }
    // The area is laid out across the tension, as the section's own effective area is, at the
    // governing distance along it; so it turns with the load and never flips with a face.
    const Vec2<double> across{-tension.y, tension.x};
    const auto at = [&](double distance) -> TensionFace
    { return {point + tension * distance, across, tension, distance}; };
    if (candidates.empty())
        return at(0.0);

    // The faces looking most into the tension govern: a side face, which looks less into the
    // tension than the face below the bar, does not. Where faces look into it almost alike (the
    // load turned near a corner's diagonal, or the facets of a curved outline) they compete,
    // each by its distance from the bar divided by a weight that falls from 1 to 0 as the face
    // looks less into the tension than the most looking one by up to kFacingWindow; so the
    // governing distance slides from one face's to the next as the load turns, where the most
    // looking face alone would jump between their covers. A face's distance is that to the
    // face itself (to its nearer end for a bar beside it); a face whose line the bar's centre
    // lies beyond gives no cover alongside it and is not the bar's beside it.
    constexpr double kFacingWindow = 0.1;
    double most = 0.0;
    for (const Candidate& c : candidates)
        most = std::fmax(most, c.facing);
    std::optional<double> governing;
    for (const Candidate& c : candidates)
    {
        const bool alongside = c.lateral <= tolerance;
        if (!c.inside && !alongside)
            continue;
        const double weight = std::clamp(1.0 - (most - c.facing) / kFacingWindow, 0.0, 1.0);
        if (!(weight > 0.0))
            continue;
        const double distance = (c.inside ? std::hypot(c.distance, c.lateral) : 0.0) / weight;
        if (!governing || distance < *governing)
            governing = distance;
    }
    if (governing)
        return at(*governing);

    // A bar beyond every face near the most looking one (a centre past a corner): of the faces
    // the tension grows out through, the one that looks most into the tension; of faces alike,
    // one it lies within, then one it lies alongside (else the nearest beside it), then the
    // nearest.
    const auto better = [tolerance](const Candidate& a, const Candidate& b)
    {
        if (std::fabs(a.facing - b.facing) > 1e-9)
            return a.facing > b.facing;
        if (a.inside != b.inside)
            return a.inside;
        if (std::fabs(a.lateral - b.lateral) > tolerance)
            return a.lateral < b.lateral;
        return a.distance < b.distance;
    };
    const Candidate* best = &candidates.front();
    for (const Candidate& c : candidates)
        if (better(c, *best))
            best = &c;
    return at(best->distance);
}

CAnalysis9_EC2::BarArea CAnalysis9_EC2::LocalArea(int component, int bar,
                                                  const CSecPlane& plane) const
{
    const std::vector<Data::CBar>& bars = BarsOf(Component(component));
    const Data::CBar& own = bars.at(static_cast<std::size_t>(bar));
    const Vec2<double> centre = own.Position();
    const double phi = own.Diameter();
    BarArea area;
    area.face = GoverningTensionFace(component, centre, TensionDirection(component, plane, centre),
                                     phi / 2.0);
    // The area is laid out along the face (`aside`) and inward from it (against `tension`).
    const Vec2<double> aside = area.face.along;
    const Vec2<double> tension = area.face.outward;

    const NeutralAxisFrame frame(plane);
    const double yt = frame.Across(ExtremeTensionPosition(component, plane));
    const double yc = frame.Across(ExtremeCompressionPosition(component, plane));
    double na = NeutralAxisOffset(plane);
    if (std::isnan(na))
        na = kFarAway;
    area.h = yc - yt;
    area.x = yc - na;
    area.d = yc - frame.Across(centre);

    // EN 1992-1-1 7.3.2(3) for the one bar, at the face in tension that governs it: h - d is
    // the distance of its centre from that face, measured where the tension grows, so a side
    // face beside the bar neither shortens its cover nor shrinks its area.
    const double cd = area.face.distance;
    area.depth = std::fmin(area.h / 2.0, std::fmin(2.5 * cd, (area.h - area.x) / 3.0));

    // The concrete about the bar: the band hc,eff deep from the face, at most 2.5 (h - d) to
    // either side, nearer this bar than any other (half way to each neighbour, whichever way it
    // lies), cut back to the component.
    CPolygon held = ComponentPolygon(component);
    held = held.ClipHalfPlane(centre - aside * (2.5 * cd), aside);
    held = held.ClipHalfPlane(centre + aside * (2.5 * cd), aside * -1.0);
    held = held.ClipHalfPlane(centre + tension * cd, tension * -1.0);
    held = held.ClipHalfPlane(centre + tension * (cd - area.depth), tension);
    for (std::size_t j = 0; j < bars.size() && held.NumPoint() > 0; ++j)
    {
        if (static_cast<int>(j) == bar)
            continue;
        const Vec2<double> offset = bars[j].Position() - centre;
        if (offset.norm() < kEpsilon)
            continue;
        held = held.ClipHalfPlane(centre + offset * 0.5, offset * -1.0);
    }
    area.held = held;

    // The bar controls the cracks of a face its concrete reaches; one whose concrete another
    // bar nearer the face cuts off (a bar of an inner layer, one beside the bar nearest a side
    // face the tension grows out of) lies in that bar's area, and its cracks are that bar's.
    const double tolerance = 1e-9 * ComponentSize(component);
    area.reachesFace = cd <= tolerance;
    if (!area.reachesFace && held.NumPoint() > 0)
    {
        for (const Data::CEdge& edge : ComponentFaces(component))
        {
            const double length = edge.Length();
            if (!(length > 0.0))
                continue;
            const Vec2<double> u = (edge.End() - edge.Start()) / length;
            if (Vec2<double>{u.y, -u.x}.dot(tension) <= 1e-9)
                continue;
            for (const Vec2<double>& p : held.Points())
                if (edge.DistanceTo(p) <= tolerance)
                {
                    area.reachesFace = true;
                    break;
                }
            if (area.reachesFace)
                break;
        }
    }

    // The part of the bar's circle within the area is its steel there, in place of concrete,
    // as in the whole section's effective area: a bar enters its area as its circle crosses
    // the area's edge, not all at once with its centre.
    const double circle = std::numbers::pi * phi * phi / 4.0;
    const double within = held.NumPoint() > 0
                              ? std::fmin(detail::CircleAreaWithin(held, centre, phi / 2.0), circle)
                              : 0.0;
    // What a circle apart from the area gives, or what it lacks of the whole bar, is round-off.
    area.steel =
        within <= 1e-9 * circle ? 0.0 : (within >= circle * (1.0 - 1e-12) ? circle : within);
    area.concrete = held.NumPoint() > 0 ? std::fmax(held.Area() - area.steel, 0.0) : 0.0;
    return area;
}

double CAnalysis9_EC2::RhoPLocal(int component, int bar, const CSecPlane& plane,
                                 Params& params) const
{
    const BarArea local = LocalArea(component, bar, plane);
    const CPolygon& held = local.held;
    const Vec2<double> centre =
        BarsOf(Component(component)).at(static_cast<std::size_t>(bar)).Position();
    const Vec2<double> aside = local.face.along;
    const Vec2<double> tension = local.face.outward;
    const double cd = local.face.distance;

    // The area reported: the rectangle the concrete fills, or the concrete itself where it
    // fills none.
    CPolygon area(0.001);
    if (held.NumPoint() > 0)
    {
        double behind = kFloatMax;
        double ahead = -kFloatMax;
        double inward = -kFloatMax;
        for (const Vec2<double>& p : held.Points())
        {
            behind = std::fmin(behind, (p - centre).dot(aside));
            ahead = std::fmax(ahead, (p - centre).dot(aside));
            inward = std::fmax(inward, -(p - centre).dot(tension) + cd);
        }
        area.AddPoint(centre + aside * behind + tension * cd);
        area.AddPoint(centre + aside * ahead + tension * cd);
        area.AddPoint(centre + aside * ahead - tension * (inward - cd));
        area.AddPoint(centre + aside * behind - tension * (inward - cd));
    }
    const bool filled = std::fabs(held.Area() - area.Area()) <= 1e-9 * area.Area();
    params.SetEffectivePolygon(filled ? area : held);

    params.SetH(local.h);
    params.SetX(local.x);
    params.SetD(local.d);
    params.SetHcEffective(local.depth);
    // The steel is the part of the bar within the area; a bar whose circle lies wholly beyond
    // it is no bonded reinforcement of its face, and (7.14) bounds its spacing.
    const double steel = local.steel;
    if (!(steel > 0.0))
    {
        params.SetAreaConcrete(local.concrete);
        params.SetAreaSteel(0.0);
        return 0.0;
    }
    // A bar through the face fills its area as it nears the face: the concrete left shrinks
    // to nothing and ρp,eff grows without bound, (7.9) tending to εs - kt fct αe / Es. Where
    // the concrete is gone, to round-off of the section's size, ρp,eff is unbounded, not a
    // quotient of round-off: the bar has no concrete to bond to, and (7.14) bounds its
    // spacing.
    const double size = ComponentSize(component);
    const bool noConcrete = local.concrete <= 1e-12 * size * size;
    params.SetAreaConcrete(noConcrete ? 0.0 : local.concrete);
    params.SetAreaSteel(steel);
    return noConcrete ? std::numeric_limits<double>::infinity() : steel / local.concrete;
}

} // namespace Kavro::Tarnex::Pellix9
