/*
 * Estimates crack widths at points along the concrete outline of a section in serviceability, and
 * picks the design-code variant of the analysis that does so. For each reinforced concrete
 * component it builds a strain plane, walks the outline's sides and pairs each face point in
 * tension with the nearest bar in tension. The distance to that bar, the least cover of the
 * tension steel and the neutral axis depth then give a width, stored in the caller's result
 * object. Bar and cover searches report through reference arguments, whose starting values matter.
 */
#include "solver/CAnalysis9.h"

#include "VmData/CPolygon.h"
#include "model/Deformation.h"
#include "solver/CAnalysis9_BS5400.h"
#include "solver/CAnalysis9_CSA_S6.h"
#include "solver/CAnalysis9_EC2.h"
#include "solver/detail/Shared.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace Kavro::Tarnex::Pellix9
{

using Data::CPolygon;
using Data::CSecLimit;
using Data::CSecPlane;
using Data::Pellix::CAnalResult;
using Data::Pellix::CCrack;
using Data::Pellix9::Deformation;
using Data::Pellix9::SlsDeformation;

namespace
{

using detail::BarsOf;
using detail::kLargest;

/// Distances within this are ties, m.
constexpr double kTie = 1e-6;

/// Where the perpendicular from `point` meets the line through a and b; sides parallel to an
/// axis are treated exactly.
Vec2<double> FootOfPerpendicular(const Vec2<double>& a, const Vec2<double>& b,
                                 const Vec2<double>& point)
{
    // A side of zero length also ends here, which keeps the division by d.dot(d) below away from
    // zero.
    if (std::fabs(b.x - a.x) < 1e-10)
        return {a.x, point.y};
    if (std::fabs(b.y - a.y) < 1e-10)
        return {point.x, a.y};
    const Vec2<double> d = b - a;
    // t is not clamped to 0..1, so the foot may lie beyond either end; OutsideSideBox makes that
    // check. For a = (0,0), b = (4,4) and point (4,0), t = 16/32 = 0.5 and the foot is (2,2).
    const double t = (point - a).dot(d) / d.dot(d);
    return a + d * t;
}

/// Whether the foot lies beyond the side's end points in x or in y.
bool OutsideSideBox(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& foot)
{
    // Without the slack, rounding could reject a foot that falls exactly on an end point, or on a
    // side parallel to an axis, where the box has no width.
    constexpr double slack = 1e-10;
    return foot.x < std::fmin(a.x, b.x) - slack || foot.x > std::fmax(a.x, b.x) + slack ||
           foot.y < std::fmin(a.y, b.y) - slack || foot.y > std::fmax(a.y, b.y) + slack;
}

} // namespace

CAnalysis9::CAnalysis9(const SolverSettings& settings) : CTarnexBase9(settings) {}

CAnalysis9::CAnalysis9(const CAnalysis9& other) = default;

CAnalysis9& CAnalysis9::operator=(const CAnalysis9& other) = default;

CAnalysis9::~CAnalysis9() = default;

const char* CAnalysis9::NoReinforcementRemark()
{
    return "The crack width is reported as zero because there is no reinforcement in the "
           "effective concrete area.";
}

bool CAnalysis9::IsSmall(const double& value)
{
    return std::fabs(value) < Small();
}

bool CAnalysis9::UsesBs5400CrackWidths(const Data::Design::CConcCode& code)
{
    // The three codes excluded first stay excluded even if one of the later tests also holds, so
    // this agrees with the order of tests in CreateAnalysis.
    return !(code.IsBS8110() || code.IsHKCP() || code.IsPD6687()) &&
           (code.IsBS5400() || code.Code(13) || code.Code(27));
}

// The first matching test wins, so the order decides for any code that satisfies more than one.
// The object is created with new and passes to the caller, who must delete it. A code that matches
// no test gives nullptr, so check the return value before use.
CAnalysis9* CAnalysis9::CreateAnalysis(const SolverSettings& settings)
{
    const Data::Design::CConcCode code = settings.concreteCode;
    if (code.IsBS8110() || code.IsHKCP() || code.IsPD6687())
        return new CAnalysis9_BS8110(settings);
    if (UsesBs5400CrackWidths(code))
        return new CAnalysis9_BS5400(settings);
    if (code.IsEurocode() || code.Code(60) || code.Code(28))
        return new CAnalysis9_EC2(settings);
    if (code.Code(29))
        return new AnalysisIRC2020(settings);
    if (code.IsACI() || code.IsAASHTO())
        return new CAnalysis9_ACI318(settings);
    if (code.IsAS())
        return new CAnalysis9_AS3600(settings);
    if (code.Code(14))
        return new CAnalysis9_IS456(settings);
    if (code.IsCSA_A23())
        return new CAnalysis9_CSA_A23(settings);
    if (code.IsCSA_S6())
        return new CAnalysis9_CSA_S6(settings);
    return nullptr;
}

const std::map<int, std::vector<CCrack>>
CAnalysis9::CrackResults(const SlsDeformation& deformation) const
{
    // Starts from a fresh result, so creep held in any result object of the caller has no part in
    // these widths.
    CAnalResult result;
    CrackWidths(deformation, result);
    return result.CrackResults();
}

bool CAnalysis9::IsDeformationValidForCrackAnalysis(const SlsDeformation& /*deformation*/) const
{
    // Accepts whatever deformation it is given, without looking at it.
    return true;
}

// Gives the strain plane used for one component's cracks. The cracked solution is taken only when
// the component's serviceability model uses the BS 8110 Part 2 tension model; otherwise the
// uncracked one is. The component's own strain plane is added and its creep, if the result holds
// any, taken off, so two components can have different strains at the same point.
CSecPlane CAnalysis9::ComponentCrackPlane(int component, const SlsDeformation& deformation,
                                          const CAnalResult& result) const
{
    const Data::Design::CMatModel model = ComponentMatModel(component, Data::LOADSTATE_SLS);
    const Deformation& chosen = model.Tension() == Data::MATMODEL_BS8110_PT2
                                    ? deformation[Data::Pellix9::kSlsCracked]
                                    : deformation[Data::Pellix9::kSlsUncracked];
    CSecPlane plane = chosen.cSecPlane() + ComponentStrainPlane(component);
    if (result.CreepExist(component))
        plane -= result.Creep(component);
    return plane;
}

// Adds records to the result and clears none, so calling it twice with the same result object adds
// them again. Only face points with a strain above zero are recorded.
void CAnalysis9::CrackWidths(const SlsDeformation& deformation, CAnalResult& result) const
{
    const bool cnomFactor = ConcreteCode().Code(20);
    for (const auto& [i, component] : Components())
    {
        if (component.MaterialType() != Kavro::MAT_CONCRETE)
            continue;
        // A concrete component without bars of its own gets no record, although bars of other
        // components are considered for those that have some.
        if (BarsOf(component).empty())
            continue;

        const CSecPlane plane = ComponentCrackPlane(i, deformation, result);
        const Deformation strains(plane);
        const double angle = plane.Value(4);
        const double top = MaxPosValue(angle);
        const double bottom = MinPosValue(angle, SECOPT_POINTS);
        // x runs from the extreme position at this angle to the neutral axis and h is the whole
        // depth in the same direction, so h - x is the depth on the far side of the axis.
        const double x = top - Data::RefToNA(plane);
        const double h = top - bottom;
        // A NaN depth means there is no neutral axis to measure to. The flag keeps that NaN out of
        // the division in the width formula.
        const bool hasAxis = !std::isnan(x);

        // A crack is controlled by the steel in tension that crosses it: a compressed bar
        // controls none, however near, and a face point's governing bar is its nearest bar in
        // tension. When no bar is in tension the component gets one record, at its most
        // strained face point, with no width.
        bool tensionSteel = false;
        // Bars of all components count, each judged by this component's plane. A strain of exactly
        // zero is not tension.
        for (const auto& [index, part] : Components())
            if (part.ConcreteExist())
                for (const Data::CBar& bar : part.Concrete().Bars())
                    tensionSteel = tensionSteel || strains.StrainAt(bar.Position()) > 0.0;
        std::optional<CCrack> mostStrained;
        // Found once here because it depends on the strain plane and not on the face point.
        const double steelCover = tensionSteel ? TensionSteelCover(strains) : 0.0;

        const std::vector<CPolygon> polygons = component.Polygons(0.0);
        for (int p = 0; p < static_cast<int>(polygons.size()); ++p)
        {
            const CPolygon& polygon = polygons[static_cast<std::size_t>(p)];
            const int n = polygon.NumPoint();
            for (int s = 0; s < n; ++s)
            {
                const Vec2<double> start = polygon.Point(s);
                const Vec2<double> end = polygon.Point((s + 1) % n);
                for (const Vec2<double>& position : detail::FacePositions(start, end))
                {
                    const double strain = strains.StrainAt(position);
                    if (strain > 0.0 && !tensionSteel)
                    {
                        // The strict comparison keeps the first of several equally strained
                        // points. The record carries zero width and bar index -1.
                        if (!mostStrained || strain > mostStrained->Strain())
                            mostStrained =
                                CCrack(position, p, s, 0.0, strain, 1.0, i, -1, 0.0,
                                       CCrack::COVER_DEFAULT, 0, 0, 0, 0.0, h, x, false, false,
                                       false, false, 0.0, {0.0, 0.0}, 0.0, 0.0, 0.0, 0.0);
                    }
                    else if (strain > 0.0)
                    {
                        Vec2<double> barPosition;
                        int barComponent = 0;
                        int bar = -1;
                        FindGovTensionBar(position, strains, barPosition, barComponent, bar,
                                          start, end);
                        if (bar >= 0)
                        {
                            const bool barInTension = strains.StrainAt(barPosition) > 0.0;
                            // MinCovToBarCentre only accepts a face that improves on the cover
                            // passed in, give or take a tie, so the search must start from the
                            // largest value. What is used from this call is which face lies
                            // nearest the bar; the cover in the width formula is steelCover.
                            double cover = kLargest;
                            Vec2<double> facePoint = position;
                            int coverComponent = 0;
                            int coverPolygon = 0;
                            int coverSide = 0;
                            int faceCount = 0;
                            MinCovToBarCentre(barPosition, cover, facePoint, coverComponent,
                                              CCrack::COVER_DEFAULT, coverPolygon, coverSide,
                                              faceCount, s, p, i);

                            bool diffSide = false;
                            bool reEntrant = false;
                            bool remote = false;
                            if (coverSide != s)
                            {
                                diffSide = true;
                                // Sides are numbered round a closed outline, so the first and last
                                // are neighbours too: with n = 4, sides 0 and 3 have a gap of 3,
                                // which is n - 1.
                                const int gap = std::abs(coverSide - s);
                                // A face of another component (a steel section the bar lies
                                // next to) is never this outline's neighbouring side: its
                                // indices count that component's points.
                                if (coverComponent != i || coverPolygon != p)
                                {
                                    remote = true;
                                }
                                else if (gap == 1 || gap >= n - 1)
                                {
                                    const CPolygon& coverShape =
                                        polygons[static_cast<std::size_t>(coverPolygon)];
                                    const int m = coverShape.NumPoint();
                                    const Vec2<double> a = coverShape.Point(coverSide);
                                    const Vec2<double> b = coverShape.Point((coverSide + 1) % m);
                                    // A crack point at an end of the cover side touches that side
                                    // anyway, and would be mistaken for one whose line to the bar
                                    // crosses it.
                                    if ((position - a).norm() > kTie &&
                                        (position - b).norm() > kTie)
                                    {
                                        double alongCover = 0.0;
                                        double alongRay = 0.0;
                                        // The line from the bar to the crack point meeting the
                                        // adjacent cover side means that the line leaves the
                                        // concrete, as happens at a re-entrant corner.
                                        if (Data::CEdge(a, b).Intersect(
                                                Data::CEdge(barPosition, position), alongCover,
                                                alongRay) &&
                                            alongCover >= 0.0 && alongCover <= 1.0 &&
                                            alongRay > 0.0)
                                            reEntrant = true;
                                    }
                                }
                                else
                                {
                                    remote = true;
                                }
                            }

                            // The bar index was counted along Concrete().Bars() in FindNearestBar,
                            // so BarsOf must list the same bars in the same order.
                            const double diameter =
                                BarsOf(Component(barComponent))[static_cast<std::size_t>(bar)]
                                    .Diameter();
                            // Measured to the bar's surface: with 0.05 m between centre and face
                            // point and a 0.02 m bar, acr is 0.04 m.
                            const double acr = (position - barPosition).norm() - diameter / 2.0;
                            // BS 8110-2 3.8.3 and ACI 224R: c_min is the minimum cover of the
                            // tension steel, the section's, not that of the bar nearest here.
                            const double cmin = steelCover;

                            // BS 8110-2 3.8.3 equation 12.
                            double width = 3.0 * acr * strain;
                            // With acr = 0.08, cmin = 0.03, h = 0.5, x = 0.2 and strain 0.001, the
                            // width is 0.00024 / (1 + 0.1/0.3) = 0.00018 m. Without a neutral axis
                            // the undivided 3 acr strain stands.
                            if (hasAxis)
                                width /= 1.0 + 2.0 * (acr - cmin) / (h - x);
                            int governingBar = bar;
                            // As acr grows the formula tends to 1.5 (h - x) strain, and it
                            // approaches from above once cmin exceeds half the tension depth, so
                            // that limit caps it. With h - x = 0.05, cmin = 0.03, acr = 0.05 and
                            // strain 0.001, the formula gives 0.000083 m and the cap 0.000075 m. A
                            // NaN x makes the test false and leaves the width alone.
                            if (cmin > (h - x) / 2.0 && width > 1.5 * (h - x) * strain)
                            {
                                width = 1.5 * (h - x) * strain;
                                // The depth of the tension zone now sets the width rather than a
                                // bar, which the index -1 records.
                                governingBar = -1;
                            }

                            double factor = 1.0;
                            // Cover beyond the nominal value lowers the factor: Cnom() = 0.03 and
                            // cmin = 0.04 give 0.75. It is stored beside the width, which is not
                            // multiplied by it here.
                            if (cnomFactor && cmin > Cnom() && cmin > 0.0)
                                factor = std::fmin(Cnom() / cmin, 1.0);
                            // A nominal cover of zero would give a factor of zero; it is replaced
                            // by 1.
                            if (std::fabs(factor) < 1e-10)
                                factor = 1.0;

                            // The recorded cover is the least over the tension steel, while the
                            // cover polygon, side and face count describe the face nearest the
                            // governing bar.
                            result.AddCrackRes(i, CCrack(position, p, s, width, strain, factor,
                                                         barComponent, governingBar, cmin,
                                                         CCrack::COVER_DEFAULT, coverPolygon,
                                                         coverSide, faceCount, acr, h, x, diffSide,
                                                         reEntrant, remote, barInTension, 0.0,
                                                         {0.0, 0.0}, 0.0, 0.0, 0.0, 0.0));
                        }
                    }
                }
            }
        }
        // Set only when no bar is in tension, so a component never has both this record and
        // computed widths. If no face point is in tension either, it has no record at all.
        if (mostStrained)
        {
            Data::Pellix9::CSA_S6_CrackParameters remarks;
            remarks.AddRemark(NoReinforcementRemark());
            mostStrained->SetCSA_S6_Parameters(remarks);
            result.AddCrackRes(i, *mostStrained);
        }
    }
}

void CAnalysis9::FindGovBar(const Vec2<double>& position, Vec2<double>& barPosition, int& component,
                            int& bar, Vec2<double> faceStart, Vec2<double> faceEnd) const
{
    // The null strains switch off the tension filter, so compressed bars compete as well.
    FindNearestBar(position, nullptr, barPosition, component, bar, faceStart, faceEnd);
}

void CAnalysis9::FindGovTensionBar(const Vec2<double>& position, const Deformation& strains,
                                   Vec2<double>& barPosition, int& component, int& bar,
                                   Vec2<double> faceStart, Vec2<double> faceEnd) const
{
    FindNearestBar(position, &strains, barPosition, component, bar, faceStart, faceEnd);
}

void CAnalysis9::FindNearestBar(const Vec2<double>& position, const Deformation* strains,
                                Vec2<double>& barPosition, int& component, int& bar,
                                const Vec2<double>& faceStart, const Vec2<double>& faceEnd) const
{
    // Only the index is reset. When no bar qualifies, barPosition and component keep the caller's
    // values, so test bar >= 0 before using them.
    bar = -1;
    double best = kLargest;
    double bestMean = kLargest;
    for (const auto& [index, part] : Components())
    {
        if (!part.ConcreteExist())
            continue;
        const std::vector<Data::CBar>& bars = part.Concrete().Bars();
        for (std::size_t b = 0; b < bars.size(); ++b)
        {
            const Vec2<double> candidate = bars[b].Position();
            // Written as a negation so that a NaN strain also rules the bar out.
            if (strains != nullptr && !(strains->StrainAt(candidate) > 0.0))
                continue;
            // a_cr runs to the bar's surface: the nearest bar is the one whose surface is nearest.
            const double distance = (candidate - position).norm() - bars[b].Diameter() / 2.0;
            // Mean distance from the bar's centre to the two ends of the face, used only to
            // separate bars that are equally near.
            const double mean =
                ((candidate - faceStart).norm() + (candidate - faceEnd).norm()) / 2.0;
            bool take = false;
            // A bar must be nearer by more than kTie to win outright. Distances of 0.05 and
            // 0.0500005 m count as equal, and the smaller mean decides; if the means match too,
            // the bar met first stays.
            if (best - kTie > distance)
                take = true;
            else if (best > distance - kTie)
                take = mean < bestMean;
            if (!take)
                continue;
            best = distance;
            bestMean = mean;
            barPosition = candidate;
            component = index;
            bar = static_cast<int>(b);
        }
    }
}

// Takes the minimum over the tension bars of all components, measured to the bar's surface.
// Finding no such bar gives 0, and a negative cover is raised to 0.
double CAnalysis9::TensionSteelCover(const Deformation& strains) const
{
    double least = kLargest;
    for (const auto& [index, part] : Components())
    {
        if (!part.ConcreteExist())
            continue;
        for (const Data::CBar& bar : part.Concrete().Bars())
        {
            if (!(strains.StrainAt(bar.Position()) > 0.0))
                continue;
            // Must be reset for each bar, or the previous bar's cover would limit the search for
            // this one.
            double cover = kLargest;
            Vec2<double> facePoint = bar.Position();
            int component = 0;
            int polygon = 0;
            int side = 0;
            int faceCount = 0;
            // The -1 indices match no polygon or side, so ties between faces are not steered
            // towards a cracked side.
            MinCovToBarCentre(bar.Position(), cover, facePoint, component, CCrack::COVER_DEFAULT,
                              polygon, side, faceCount, -1, -1, -1);
            least = std::fmin(least, cover - bar.Diameter() / 2.0);
        }
    }
    // A bar through the face has no cover.
    return least == kLargest ? 0.0 : std::fmax(least, 0.0);
}

// Finds the outline face nearest a bar's centre, over the polygons of all components. The cover
// argument is both input and output: it holds the distance to beat on entry and the distance to
// the centre, not the surface, on return. The last three arguments name the side where the crack
// lies, which is preferred when faces are equally near.
void CAnalysis9::MinCovToBarCentre(const Vec2<double>& barPosition, double& cover,
                                   Vec2<double>& facePoint, int& component,
                                   CCrack::CoverOp /*coverOp*/, int& polygon, int& side,
                                   int& faceCount, int crackSide, int crackPolygon,
                                   int crackComponent) const
{
    bool ownSideSeen = false;
    for (const auto& [index, part] : Components())
    {
        const std::vector<CPolygon> polygons = part.Polygons(0.0);
        // Numbers the faces that are not internal, running on through all polygons of a component
        // and restarting with the next component.
        int counter = 0;
        for (int q = 0; q < static_cast<int>(polygons.size()); ++q)
        {
            const CPolygon& shape = polygons[static_cast<std::size_t>(q)];
            const int n = shape.NumPoint();
            for (int k = 0; k < n; ++k)
            {
                const Vec2<double> a = shape.Point(k);
                const Vec2<double> b = shape.Point((k + 1) % n);

                // Corners are measured as well because a bar near a projecting corner of the
                // concrete outline may have no perpendicular foot within either adjoining side.
                // Each corner is credited to the side that starts there.
                const double toCorner = (a - barPosition).norm();
                if (cover > toCorner)
                {
                    // The corner's polygon and side count the points of this component, so it
                    // becomes the cover's component too.
                    cover = toCorner;
                    component = index;
                    polygon = q;
                    side = k;
                    faceCount = counter;
                }

                const Vec2<double> foot = FootOfPerpendicular(a, b, barPosition);
                if (part.IsInternalFace(q, k))
                    continue;
                if (OutsideSideBox(a, b, foot))
                {
                    // A side that the perpendicular misses still takes a number, so the face
                    // numbering does not depend on where the bar is.
                    ++counter;
                    continue;
                }

                const double distance = (foot - barPosition).norm();
                const bool ownComponentPolygon = index == crackComponent && q == crackPolygon;
                const bool ownSide = ownComponentPolygon && k == crackSide;
                bool take = false;
                // Nearer by more than the tie distance: this face wins, whichever component it
                // belongs to.
                if (cover - kTie > distance)
                {
                    take = true;
                    if (ownSide)
                        ownSideSeen = true;
                }
                else if (cover > distance - kTie && ownComponentPolygon)
                {
                    // On a tie the cracked side wins, and a side next to it wins only if the
                    // cracked side has not been taken yet. Take a rectangle with a bar 0.05 m from
                    // both side 0 and side 3. For a crack on side 3, side 0 is taken first and
                    // side 3 then replaces it; for a crack on side 0, side 3 is refused. Either
                    // way the cover side equals the crack side, and CrackWidths does not flag a
                    // different side.
                    const int gap = std::abs(k - crackSide);
                    if (k == crackSide)
                    {
                        take = true;
                        ownSideSeen = true;
                    }
                    else if (!ownSideSeen && (gap == 1 || gap == n - 1))
                    {
                        take = true;
                    }
                }
                if (take)
                {
                    cover = distance;
                    facePoint = foot;
                    component = index;
                    polygon = q;
                    side = k;
                    faceCount = counter;
                }
                ++counter;
            }
        }
    }
}

// Only type 1 looks up the component, whose material then decides; materials other than steel and
// FRP count as concrete. Types other than 1 and 3 are all reported as reinforcement.
Data::Pellix::GovState CAnalysis9::GoverningState(const CSecLimit& limit) const
{
    if (limit.Type() == 1)
    {
        switch (Component(limit.Comp()).MaterialType())
        {
        case Kavro::MAT_STEEL:
            return Data::Pellix::GOV_STEEL;
        case Kavro::MAT_FRP:
            return Data::Pellix::GOV_FRP;
        default:
            return Data::Pellix::GOV_CONC;
        }
    }
    if (limit.Type() == 3)
        return Data::Pellix::GOV_COMP;
    return Data::Pellix::GOV_REBAR;
}

} // namespace Kavro::Tarnex::Pellix9
