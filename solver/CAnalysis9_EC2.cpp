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
using detail::kEpsilon;

/// "No spacing": the spacing of an extreme bar without neighbours.
constexpr double kNoSpacing = 2147483647.0;
constexpr double kFloatMax = 3.4028234663852886e+38;
/// Where a plane has no neutral axis, it lies this far away.
constexpr double kFarAway = 1e100;
const double kThirtyDegrees = std::numbers::pi / 6.0;

Vec2<double> Normalised(const Vec2<double>& v)
{
    const double length = v.norm();
    return length < kEpsilon ? Vec2<double>{0.0, 0.0} : v / length;
}

/// max(0.6 εs, εs − kt fct (1 + αe ρ) / (ρ Es)), EN 1992-1-1 (7.9); 0.6 εs without
/// reinforcement in the effective area.
double StrainDifference(double es, double kt, double fct, double alphaE, double rho, double modulus)
{
    if (std::fabs(modulus) < 1e-10)
        return 0.0;
    if (std::fabs(rho) < 1e-10)
        return 0.6 * es;
    return std::fmax(0.6 * es, es - kt * fct * (1.0 + alphaE * rho) / (rho * modulus));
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
                                     Params& params, CCrack& crack) const
{
    const auto [first, second] = ExtremeBarIndices(component, TensilePart(component, plane), plane);
    // The second bar reuses the records of the first: what it does not set stays.
    if (first != -1)
    {
        CrackWidthLocal(component, first, plane, result, params, crack);
        result.SetCrackRes(component, 0, crack);
    }
    if (second != -1)
    {
        CrackWidthLocal(component, second, plane, result, params, crack);
        result.SetCrackRes(component, 1, crack);
    }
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
    if (spacing > 5.0 * (cover + phiEq / 2.0) || std::fabs(rho) < 1e-10)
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

double CAnalysis9_EC2::Cover(const Vec2<double>& position, int component,
                             const CSecPlane& plane) const
{
    const int bar = ExtremeBarIndex(component, TensilePart(component, plane), plane);
    if (bar < 0)
        return 0.0;
    const Data::CBar& extreme = BarsOf(Component(component))[static_cast<std::size_t>(bar)];
    const NeutralAxisFrame frame(plane);
    return std::fabs(frame.Across(position) - frame.Across(extreme.Position())) -
           extreme.Diameter() / 2.0;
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
    const int extreme = ExtremeBarIndex(component, part, plane);
    if (extreme < 0)
        return kNoSpacing;
    const std::vector<Data::CBar>& bars = BarsOf(Component(component));
    const Data::CBar& bar = bars[static_cast<std::size_t>(extreme)];
    double spacing = kNoSpacing;
    for (std::size_t b = 0; b < bars.size(); ++b)
    {
        if (static_cast<int>(b) == extreme || !HoldsBar(part, bars[b]))
            continue;
        // Bars closer than two diameters act as a bundle, not as a spacing.
        const double distance = (bars[b].Position() - bar.Position()).norm();
        if (distance > 2.0 * bar.Diameter())
            spacing = std::fmin(spacing, distance);
    }
    crack.SetComp(component);
    crack.SetBar(extreme);
    return spacing;
}

double CAnalysis9_EC2::EquivalentPhi(int component, const CSecPlane& plane) const
{
    const CPolygon part = TensilePart(component, plane);
    double squares = 0.0;
    double sum = 0.0;
    for (const Data::CBar& bar : BarsOf(Component(component)))
    {
        if (!HoldsBar(part, bar))
            continue;
        squares += bar.Diameter() * bar.Diameter();
        sum += bar.Diameter();
    }
    return std::fabs(squares) < 1e-10 ? 0.0 : squares / sum;
}

double CAnalysis9_EC2::DifferenceEsmEcm(int component, const CSecPlane& plane, Params& params) const
{
    const auto [stress, modulus] =
        StressInExtremeBar(component, TensilePart(component, plane), plane);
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
    const auto [stress, modulus] = StressInBar(component, bar, plane);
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
    params.SetAreaConcrete(concrete);
    params.SetAreaSteel(steel);
    // EN 1992-1-1 7.3.2(3): ρp,eff = As / Ac,eff, Ac,eff the concrete of the effective area,
    // which holds the bars; no steel in it, or no concrete around the steel (bars centred on
    // the tension face: h − d = 0), is no bonded reinforcement, and (7.14) follows.
    return std::fabs(steel) < 1e-10 || concrete <= 0.0 ? 0.0 : steel / concrete;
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
    const double cover = MinCover(component, bar);
    const Data::Design::CConcCodeData* code = ConcreteCodeData();
    const double k3 = code != nullptr ? code->k3(cover) : 3.4;
    const double k4 = code != nullptr ? code->k4() : 0.425;
    // EN 1992-1-1 7.3.4(3): (7.14) bounds the spacing only where no bonded reinforcement lies
    // in the tension zone, here a bar with no concrete around it; a bar with concrete around
    // it, even across the face, controls its cracks by (7.11).
    if (std::fabs(rho) < 1e-10)
    {
        crack.SetCover(cover);
        params.SetPhiEq(phi);
        return SrMax(ExtremeTensionPosition(component, plane), plane);
    }
    // EN 1992-1-1 (7.11) for the bar's own effective area.
    const double s = k3 * cover + k1 * k2 * k4 * phi / rho;
    params.SetK1(k1);
    params.SetK2(k2);
    params.SetK3(k3);
    params.SetK4(k4);
    crack.SetCover(cover);
    params.SetPhiEq(phi);
    return s;
}

double CAnalysis9_EC2::MinCover(int component, int bar) const
{
    const Data::CBar& b = BarsOf(Component(component)).at(static_cast<std::size_t>(bar));
    const Vec2<double> centre = b.Position();
    const double radius = b.Diameter() / 2.0;
    double least = std::numeric_limits<double>::max();
    for (const Data::CEdge& face : ComponentFaces(component))
    {
        const Vec2<double> a = face.Start();
        const Vec2<double> side = face.End() - a;
        const double length = side.norm();
        const Vec2<double> u = length < kEpsilon ? Vec2<double>{0.0, 0.0} : side / length;
        const double t = (centre - a).dot(u);
        if (t < -0.05 * length || t > 1.05 * length)
            continue;
        const double clear = std::fabs((centre - a).cross(u)) - radius;
        if (clear < 0.0)
            continue;
        least = std::fmin(least, clear);
    }
    return least;
}

std::pair<int, double> CAnalysis9_EC2::ClosestEdge(const Vec2<double>& direction,
                                                   const Vec2<double>& tension,
                                                   const Vec2<double>& point, double width,
                                                   double reach, int component) const
{
    struct Entry
    {
        double distance;
        double alignment;
        /// How far the face looks into the tension: its outward normal along `tension`.
        double facing;
        int side;
        /// The bar lies within the concrete on this face's side: it has cover there.
        bool covered;
    };
    const std::vector<Data::CEdge> faces = ComponentFaces(component);
    std::vector<Entry> entries;
    for (std::size_t k = 0; k < faces.size(); ++k)
    {
        const Vec2<double> a = faces[k].Start();
        const double length = faces[k].Length();
        if (length < 1e-10)
            continue;
        const Vec2<double> u = (faces[k].End() - a) / length;
        const Vec2<double> v = point - a;
        const double along = v.dot(u);
        const bool alongside = -width / 2.0 < along && along < length + width / 2.0;
        // Beyond the face's ends, the distance to the nearer end, whichever way the face runs.
        const double distance = alongside ? std::fabs(v.cross(u)) : faces[k].DistanceTo(point);
        // A bar whose circle the face cuts has no cover to it, as for the cover itself: its
        // concrete lies about a face it is covered from, near enough for the area about that
        // face to reach the bar.
        const bool covered = (!alongside || distance >= width / 2.0) && distance <= reach;
        entries.push_back({distance, std::fabs(u.dot(direction)),
                           Vec2<double>{u.y, -u.x}.dot(tension), static_cast<int>(k), covered});
    }
    // A bar with no such face (one centred on a corner) keeps the nearest face, where no
    // concrete lies around it.
    if (std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.covered; }))
        std::erase_if(entries, [](const Entry& e) { return !e.covered; });
    if (entries.empty())
        return {-1, kFloatMax};
    const double least =
        std::min_element(entries.begin(), entries.end(),
                         [](const Entry& l, const Entry& r) { return l.distance < r.distance; })
            ->distance;
    // Of the faces about as near as the nearest, the one along the bending direction is
    // preferred, and of those the one that looks into the tension: so the choice is the
    // concrete's, never the order in which its outline was drawn.
    constexpr double kSame = 1e-9;
    const Entry* chosen = nullptr;
    for (const Entry& e : entries)
    {
        if (e.distance > least && e.distance >= 1.001 * least)
            continue;
        if (chosen == nullptr || e.alignment > chosen->alignment + kSame ||
            (e.alignment > chosen->alignment - kSame &&
             (e.facing > chosen->facing + kSame ||
              (e.facing > chosen->facing - kSame && e.distance < chosen->distance))))
            chosen = &e;
    }
    return {chosen->side, chosen->distance};
}

double CAnalysis9_EC2::RhoPLocal(int component, int bar, const CSecPlane& plane,
                                 Params& params) const
{
    const std::vector<Data::CBar>& bars = BarsOf(Component(component));
    const Data::CBar& own = bars.at(static_cast<std::size_t>(bar));
    const Vec2<double> centre = own.Position();
    const double phi = own.Diameter();
    const Vec2<double> curvature = Normalised(plane.Curv());
    // The direction in which the tensile strain grows.
    const Vec2<double> tension = Normalised(
        Vec2<double>{TensileStrain(plane, {1.0, 0.0}) - TensileStrain(plane, {0.0, 0.0}),
                     TensileStrain(plane, {0.0, 1.0}) - TensileStrain(plane, {0.0, 0.0})});

    const NeutralAxisFrame frame(plane);
    const double yt = frame.Across(ExtremeTensionPosition(component, plane));
    const double yc = frame.Across(ExtremeCompressionPosition(component, plane));
    double na = NeutralAxisOffset(plane);
    if (std::isnan(na))
        na = kFarAway;
    const double h = yc - yt;
    const double x = yc - na;

    const auto [side, cd] =
        ClosestEdge(curvature, tension, centre, phi, std::fmin(h / 2.0, (h - x) / 3.0), component);
    if (side < 0)
        return 0.0;
    const std::vector<Data::CEdge> faces = ComponentFaces(component);
    const Data::CEdge& face = faces[static_cast<std::size_t>(side)];
    const Vec2<double> u = Normalised(face.End() - face.Start());
    const Vec2<double> normal = Normalised(Vec2<double>{u.y, -u.x});

    // Widths along the face: to the outline and half way to the neighbouring bars. A face the
    // bar lies beyond (a bar across the outline) bounds nothing on the bar's side of it: the
    // area is cut back to the concrete below.
    double ahead = kFloatMax;
    double behind = kFloatMax;
    const Data::CEdge line(centre, centre + u);
    for (std::size_t k = 0; k < faces.size(); ++k)
    {
        if (static_cast<int>(k) == side)
            continue;
        const Vec2<double> along = faces[k].End() - faces[k].Start();
        if ((centre - faces[k].Start()).dot(Vec2<double>{along.y, -along.x}) > 0.0)
            continue;
        double t = 0.0;
        double s = 0.0;
        if (!line.Intersect(faces[k], t, s))
            continue;
        if (s < 0.0 || s > 1.0)
            continue;
        if (t > 0.0)
            ahead = std::fmin(ahead, t);
        else if (t < 0.0)
            behind = std::fmin(behind, -t);
    }
    double inward = kFloatMax;
    for (std::size_t j = 0; j < bars.size(); ++j)
    {
        if (static_cast<int>(j) == bar)
            continue;
        const Vec2<double> offset = bars[j].Position() - centre;
        const double length = offset.norm();
        if (length < kEpsilon)
            continue;
        const Vec2<double> unit = offset / length;
        const double angle = std::acos(std::clamp(unit.dot(u), -1.0, 1.0));
        if (angle < kThirtyDegrees)
            ahead = std::fmin(ahead, 0.5 * offset.dot(u));
        else if (angle > std::numbers::pi - kThirtyDegrees)
            behind = std::fmin(behind, -0.5 * offset.dot(u));
        const double sine = normal.y * unit.x - normal.x * unit.y;
        if (std::fabs(std::asin(std::clamp(sine, -1.0, 1.0))) < kThirtyDegrees &&
            offset.dot(normal) < 0.0)
            inward = std::fmin(inward, -offset.dot(normal));
    }

    const double depth =
        std::fmin(h / 2.0, std::fmin(cd + std::fmin(1.5 * cd, inward / 2.0), (h - x) / 3.0));

    ahead = std::fmin(ahead, 2.5 * cd);
    behind = std::fmin(behind, 2.5 * cd);
    CPolygon area(0.001);
    area.AddPoint(centre - u * behind + normal * cd);
    area.AddPoint(centre + u * ahead + normal * cd);
    area.AddPoint(centre + u * ahead - normal * (depth - cd));
    area.AddPoint(centre - u * behind - normal * (depth - cd));

    // EN 1992-1-1 7.3.2(3) and (7.10): ρp,eff = As / Ac,eff, As the bar, Ac,eff the concrete
    // of its effective area: the rectangle cut back to the component, less the part of the
    // bar within it. A bar across the face thus keeps the concrete beside it, and the area
    // changes as little as the bar moves.
    CPolygon held = ComponentPolygon(component);
    held = held.ClipHalfPlane(centre - u * behind, u);
    held = held.ClipHalfPlane(centre + u * ahead, u * -1.0);
    held = held.ClipHalfPlane(centre + normal * cd, normal * -1.0);
    held = held.ClipHalfPlane(centre - normal * (depth - cd), normal);
    const double steel = std::numbers::pi * phi * phi / 4.0;
    const double concrete =
        std::fmax(held.Area() - detail::CircleAreaWithin(held, centre, phi / 2.0), 0.0);

    // Where the rectangle reaches beyond the concrete, the area is what is left of it.
    const bool cut = std::fabs(held.Area() - area.Area()) > 1e-9 * area.Area();
    params.SetEffectivePolygon(cut ? held : area);
    params.SetH(h);
    params.SetX(x);
    params.SetD(yc - frame.Across(centre));
    params.SetHcEffective(depth);
    params.SetAreaConcrete(concrete);
    params.SetAreaSteel(steel);
    // No concrete around the bar: it is not bonded, and the spacing falls to (7.14).
    return concrete <= 0.0 ? 0.0 : steel / concrete;
}

} // namespace Kavro::Tarnex::Pellix9
