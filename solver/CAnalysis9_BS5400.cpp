/*
 * Finds serviceability crack widths for the concrete components of a section by BS 5400-4 equation
 * 24 or 26. CrackWidths settles the values common to a component (tension steel centroid, neutral
 * axis depth, section depth, width from CalcBt), then walks the sides of its polygons.
 * FindMinSideCov measures the cover of the bars near a side, and a side whose bars lie deeper than
 * the nominal cover is moved inward before crack positions are taken on it. The strain at each
 * position and its distance to the governing bar give a width, which is added to the caller's
 * result. The range check on bar strains is separate: CrackWidths does not call it.
 */
#include "solver/CAnalysis9_BS5400.h"

#include "VmData/CMatRebar.h"
#include "VmData/CPolygon.h"
#include "model/Deformation.h"
#include "solver/NeutralAxisFrame.h"
#include "solver/detail/Shared.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace Kavro::Tarnex::Pellix9
{

using Data::CPolygon;
using Data::CSecPlane;
using Data::Pellix::CAnalResult;
using Data::Pellix::CCrack;
using Data::Pellix9::Deformation;
using Data::Pellix9::SlsDeformation;

namespace
{

using detail::BarsOf;
using detail::kEpsilon;
using detail::kLargest;

// A vector shorter than kEpsilon gives the zero vector instead of a division by almost nothing, so
// a degenerate side has no direction and is not shifted along its normal.
Vec2<double> UnitOf(const Vec2<double>& v)
{
    const double length = v.norm();
    return length < kEpsilon ? Vec2<double>{0.0, 0.0} : v / length;
}

/// The crossing of the line through `a` along `d` with the line through b and c.
bool LineIntersect(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c,
                   const Vec2<double>& d, Vec2<double>& crossing)
{
    const Vec2<double> e = c - b;
    // Crossing a + t d = b + s e with e removes s, which leaves t = (b - a) x e / (d x e). A
    // denominator near zero means parallel lines or a side without length.
    const double denominator = d.cross(e);
    // The tolerance scales with both lengths, so the test does not depend on the size of the
    // section. On failure `crossing` is left untouched and callers keep their own end point.
    if (std::fabs(denominator) < 1e-14 * std::fmax(d.norm() * e.norm(), kEpsilon))
        return false;
    const double t = (b - a).cross(e) / denominator;
    crossing = a + d * t;
    return true;
}

/// One side of a polygon with its ends moved in to the nominal cover.
struct WorkingSide
{
    Vec2<double> start;
    Vec2<double> end;
    // Set when FindMinSideCov accepts at least one bar for the side; a corner is recomputed only
    // where both sides that meet there have it set.
    bool hasBars = false;
};

} // namespace

// Requires the strain at every bar of the concrete components, from the uncracked plane plus the
// component's own strain plane, to lie within the serviceability curve of the bar's material. One
// bar outside it rejects the whole deformation; a component without bars passes.
bool CAnalysis9_BS5400::IsDeformationValidForCrackAnalysis(const SlsDeformation& deformation) const
{
    for (const auto& [i, component] : Components())
    {
        if (!component.IsConcrete())
            continue;
        const CSecPlane plane =
            deformation[Data::Pellix9::kSlsUncracked].cSecPlane() + ComponentStrainPlane(i);
        for (const Data::CBar& bar : BarsOf(component))
        {
            if (!ReinforcementMaterial(bar.Grade())
                     .Curve(Data::LOADSTATE_SLS)
                     .Includes(plane.StrainAt(bar.Position())))
                return false;
        }
    }
    return true;
}

// Gives the least clear cover from the side to the bars that count as near it. For an
// anticlockwise side from (0, 0) to (1, 0) and a 0.02 bar at (0.5, 0.05), the cross product gives
// 0.05 to the centre and 0.04 to the surface. Without a near bar it returns false with a cover of
// 0, which the caller reads as no shift.
bool CAnalysis9_BS5400::FindMinSideCov(int side, int polygon, int component, double nominalCover,
                                       double& cover) const
{
    cover = kLargest;
    const Data::CSecComp& part = Component(component);
    const CPolygon shape = part.Polygon(polygon, 0.0);
    const int n = shape.NumPoint();
    const Vec2<double> a = shape.Point(side);
    const Vec2<double> b = shape.Point((side + 1) % n);
    const Vec2<double> u = UnitOf(b - a);
    const double length = (b - a).norm();
    const bool clockwise = part.IsClockwise(polygon);
    bool found = false;
    for (const Data::CBar& bar : BarsOf(part))
    {
        const Vec2<double> d = bar.Position() - a;
        const double inside = clockwise ? -u.cross(d) : u.cross(d);
        const double clear = inside - bar.Diameter() / 2.0;
        const double along = d.dot(u);
        // A bar counts if it lies wholly on the inner side, no deeper than the factored nominal
        // cover, and at most twice that nominal cover past either end. With 0.03 nominal, the
        // reach past each end is 0.06.
        if (inside < 0.0 || clear < 0.0 || clear > nominalCover * CoverFactor() ||
            along < -2.0 * nominalCover || along > length + 2.0 * nominalCover)
            continue;
        cover = std::fmin(cover, clear);
        found = true;
    }
    if (!found)
        cover = 0.0;
    return found;
}

// Measures the width at the level of the steel centroid: outlines are moved to the centroid and
// rotated, then cut by the line y = 0. Only polygon 0 of each component is cut, and the result
// runs from the leftmost to the rightmost crossing, gaps included. Since both limits start at 0,
// the centroid itself is always within the span.
double CAnalysis9_BS5400::CalcBt(Vec2<double> centroid, double angle) const
{
    double low = 0.0;
    double high = 0.0;
    for (const auto& [index, part] : Components())
    {
        if (part.NumPolygon() == 0)
            continue;
        const CPolygon outline = part.Polygon(0, 0.0);
        const int n = outline.NumPoint();
        for (int k = 0; k < n; ++k)
        {
            const Vec2<double> p = Rotate(outline.Point(k) - centroid, angle);
            const Vec2<double> q = Rotate(outline.Point((k + 1) % n) - centroid, angle);
            if ((p.y > 0.0 && q.y > 0.0) || (p.y < 0.0 && q.y < 0.0))
                continue;
            double crossing = 0.0;
            // Edges of constant x need no interpolation, and an edge lying along the cut is
            // skipped because its neighbours supply its ends. Otherwise, (0, -0.1) to (0.2, 0.3)
            // crosses at 0 + 0.1 * 0.2 / 0.4 = 0.05.
            if (std::fabs(q.x - p.x) < 1e-10)
                crossing = p.x;
            else if (std::fabs(q.y - p.y) < 1e-10)
                continue;
            else
                crossing = p.x - p.y * (q.x - p.x) / (q.y - p.y);
            if ((crossing > p.x && crossing > q.x) || (crossing < p.x && crossing < q.x))
                continue;
            if (crossing < 0.0)
                low = std::fmin(low, crossing);
            else
                high = std::fmax(high, crossing);
        }
    }
    return high - low;
}

void CAnalysis9_BS5400::CrackWidths(const SlsDeformation& deformation, CAnalResult& result) const
{
    const Deformation& uncracked = deformation[Data::Pellix9::kSlsUncracked];
    const int equation = static_cast<int>(CrackEqn());
    const double cnom = Cnom();
    for (const auto& [i, component] : Components())
    {
        if (component.MaterialType() != Kavro::MAT_CONCRETE)
            continue;

        Vec2<double> centroid;
        double centroidStrain = 0.0;
        double steelArea = 0.0;
        if (!CentroidOfReinforcementInTension(centroid, centroidStrain, steelArea,
                                              uncracked.cSecPlane(), i))
        {
            // Without reinforcement in tension the component has no crack widths; the other
            // components are still analysed.
            result.SetCrackStat(result.CrackStat() | 7U);
            continue;
        }
        const double steelStrain = -centroidStrain;

        const CSecPlane plane = uncracked.cSecPlane() + ComponentStrainPlane(i);
        const Deformation strains(plane);
        const double angle = plane.Value(4);
        const double top = MaxPosValue(angle);
        const double bottom = MinPosValue(angle, SECOPT_POINTS);
        // Depths run down from the top of the section in the rotated frame. With top 0.25, bottom
        // -0.25 and the neutral axis at 0.10, x is 0.15, h is 0.50 and the tension zone h - x is
        // 0.35.
        const double x = top - Data::RefToNA(plane);
        const double h = top - bottom;
        const double bt = CalcBt(centroid, angle);
        const double steelCover = TensionSteelCover(strains);

        const std::vector<CPolygon> polygons = component.Polygons(0.0);
        for (int p = 0; p < static_cast<int>(polygons.size()); ++p)
        {
            const CPolygon& shape = polygons[static_cast<std::size_t>(p)];
            const int n = shape.NumPoint();
            const bool clockwise = component.IsClockwise(p);
            // Inward: to the left of an anticlockwise outline or a clockwise void.
            const bool leftInside = (p == 0) != clockwise;
            const auto working = [&](int side)
            {
                WorkingSide w{shape.Point(side), shape.Point((side + 1) % n), false};
                double cover = 0.0;
                w.hasBars = FindMinSideCov(side, p, i, cnom, cover);
                // Only the excess over the nominal cover is moved: bars at 0.04 with 0.03 nominal
                // shift the side inward by 0.01. Shallower bars leave it on the outline.
                if (cover > cnom)
                {
                    const Vec2<double> u = UnitOf(w.end - w.start);
                    const Vec2<double> normal =
                        leftInside ? Vec2<double>{-u.y, u.x} : Vec2<double>{u.y, -u.x};
                    w.start += normal * (cover - cnom);
                    w.end += normal * (cover - cnom);
                }
                return w;
            };

            for (int s = 0; s < n; ++s)
            {
                if (ComponentEdgeInternal(i, p, s))
                    continue;
                const WorkingSide previous = working((s - 1 + n) % n);
                const WorkingSide current = working(s);
                const WorkingSide next = working((s + 1) % n);
                const Vec2<double> along = current.end - current.start;

                // Shifted sides no longer meet at the polygon's corner, so the ends are taken
                // where neighbouring working sides cross. If either side has no near bars, or the
                // two are parallel, the side's own end stays.
                Vec2<double> start = current.start;
                Vec2<double> crossing;
                if (previous.hasBars && current.hasBars &&
                    LineIntersect(current.start, previous.start, previous.end, along, crossing))
                    start = crossing;
                Vec2<double> end = current.end;
                if (current.hasBars && next.hasBars &&
                    LineIntersect(current.start, next.start, next.end, along, crossing))
                    end = crossing;

                for (const Vec2<double>& position : detail::FacePositions(start, end))
                {
                    const double e1 = strains.StrainAt(position);
                    const double depth = top - Rotate(position, angle).y;
                    // BS 5400-4 equation 25.
                    const double stiffening = 3.8 * bt * h * (depth - x) /
                                              (steelStrain * steelArea * (h - x)) *
                                              (1.0 - MqMgRatio()) * 1e-9;
                    // Stiffening may only lower the strain. Where the term turns negative, as for
                    // a depth above the neutral axis with the other factors positive, the surface
                    // strain e1 is kept.
                    const double em = std::fmin(e1 - stiffening, e1);

                    // These defaults go into the record when the position is not in tension, so a
                    // zero width still yields a record.
                    double width = 0.0;
                    double acr = 0.0;
                    double coverUsed = cnom;
                    int barComponent = 0;
                    int bar = 0;
                    int coverPolygon = 0;
                    int coverSide = 0;
                    int faceCount = 0;
                    Vec2<double> barPosition;
                    // The crack is controlled by the nearest bar in tension; a compressed bar,
                    // however near, controls none.
                    if (em > 0.0)
                        FindGovTensionBar(position, strains, barPosition, barComponent, bar, start,
                                          end);
                    if (em > 0.0 && bar >= 0)
                    {
                        double cover = kLargest;
                        Vec2<double> facePoint = position;
                        int coverComponent = 0;
                        // Supplies the polygon, side and face count for the record; the widths
                        // below use the cover of the tension steel instead.
                        MinCovToBarCentre(barPosition, cover, facePoint, coverComponent,
                                          CCrack::COVER_DEFAULT, coverPolygon, coverSide, faceCount,
                                          s, p, i);
                        const double diameter = BarsOf(Component(barComponent))
                                                    .at(static_cast<std::size_t>(bar))
                                                    .Diameter();
                        // Measured to the bar's surface: 0.06 to the centre of a 0.02 bar gives
                        // 0.05.
                        acr = (position - barPosition).norm() - diameter / 2.0;
                        // The minimum cover of the tension steel, the section's.
                        const double cmin = steelCover;
                        // A nominal cover of practically zero counts as not given, and the minimum
                        // cover of the tension steel takes its place.
                        coverUsed = std::fabs(cnom) >= 1e-10 ? cnom : cmin;
                        // With acr 0.05, em 0.001, cover 0.03 and h - x 0.35, equation 24 gives
                        // 0.00015 / 1.114 = 0.000135, and equation 26 gives 0.00015. For another
                        // equation the width stays 0.
                        if (equation == Data::Design::CrackEqn::BS5400_24)
                            width = 3.0 * acr * em / (1.0 + 2.0 * (acr - coverUsed) / (h - x));
                        else if (equation == Data::Design::CrackEqn::BS5400_26)
                            width = 3.0 * acr * em;
                        width = std::fmax(width, 0.0);
                        // Where the cover exceeds half the tension zone, the width is capped at
                        // 1.5 (h - x) em. With h - x 0.08, cover 0.05 and em 0.001, a width of
                        // 0.00015 drops to 0.00012. Bar -1 then records that no bar governs.
                        if (cmin > (h - x) / 2.0 && width > 1.5 * (h - x) * em)
                        {
                            width = 1.5 * (h - x) * em;
                            bar = -1;
                        }
                    }

                    result.AddCrackRes(i, CCrack(position, p, s, std::fabs(width), em, 1.0,
                                                 barComponent, bar, coverUsed,
                                                 CCrack::COVER_DEFAULT, coverPolygon, coverSide,
                                                 faceCount, acr, h, x, false, false, false, false,
                                                 e1, {0.0, 0.0}, bt, 0.0, steelStrain, steelArea));
                }
            }
        }
    }
}

} // namespace Kavro::Tarnex::Pellix9
