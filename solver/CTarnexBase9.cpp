/*
 * Answers geometric, material and strain questions about one cross-section from a private copy of
 * the solver settings. A component key leads to its polygons, bars and grade, the grade leads to a
 * curve, and the strain of a plane at a point goes through that curve to give a stress. The bar
 * queries stack: the stress change from the plane, then the prestress on top, then the choice of
 * the most stressed bars. SetTension picks the concrete copy behind the SLS curves, so it has to
 * be called before those curves are asked for.
 */
#include "solver/CTarnexBase9.h"

#include "solver/NeutralAxisFrame.h"
#include "solver/detail/CircleArea.h"
#include "solver/detail/MapAt.h"
#include "solver/detail/Shared.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace Kavro::Tarnex::Pellix9
{

using Data::CBar;
using Data::CPolygon;
using Data::CSecLimit;
using Data::CSecPlane;
using Data::Design::CMatCurveParam;
using Data::Design::CMatModel;
using Data::Pellix::SolverComponent;

namespace
{

using detail::BarsOf;
using detail::kLargest;
using detail::kTolerance;

/// Start of the extreme-strain searches: the largest single-precision value.
constexpr double kSearchStart = 3.4028234663852886e38;
// Tolerance handed to both polygons assembled here, the joined component outline and its trimmed
// part, so that the two are built alike.
constexpr double kPolygonTolerance = 0.001;

CMatCurveParam EmptyCurve()
{
    return CMatCurveParam(KavroString<wchar_t>());
}

// Marks a search that found no point. NaN compares unequal even to itself, so a caller has to test
// the coordinates with std::isnan and not with ==.
Vec2<double> NaNPoint()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
}

// Gate for the curve lookups: they ask a material for a curve in these two states and answer any
// other state with the empty curve.
bool IsUlsOrSls(Data::LoadState state)
{
    return state == Data::LOADSTATE_ULS || state == Data::LOADSTATE_SLS;
}

/// The bars of a component's concrete part; none for a component without one.
} // namespace

CTarnexBase9::CTarnexBase9() = default;

// The code data is declared before the settings and is therefore built first, which is why it
// reads the argument and not m_settings, still unbuilt at that point.
CTarnexBase9::CTarnexBase9(const SolverSettings& settings)
    : m_codeData(Data::Design::ConcCodePtr(settings.concreteCode.Code())), m_settings(settings)
{
    // Filled once, from the private copy and under the same keys, so a key found by Component is
    // found by SharedComponent too. A later change to m_settings.components would have to be
    // repeated here.
    for (const auto& [index, component] : m_settings.components)
        m_sharedComponents.emplace(index, Data::Pellix::SharedSolverComponent(component));
}

CTarnexBase9::~CTarnexBase9() = default;

// Settings --------------------------------------------------------------------------------------

const std::map<int, SolverComponent>& CTarnexBase9::Components() const
{
    return m_settings.components;
}

Data::LoadState CTarnexBase9::LoadState() const
{
    return m_settings.loadState;
}

Data::LoadTerm CTarnexBase9::LoadTerm() const
{
    return m_settings.loadTerm;
}

Data::LoadAction CTarnexBase9::LoadAction() const
{
    return m_settings.loadAction;
}

double CTarnexBase9::MqMgRatio() const
{
    return m_settings.mqMgRatio;
}

double CTarnexBase9::Phi() const
{
    return m_settings.phi;
}

bool CTarnexBase9::PreloadInclCurv() const
{
    return m_settings.preloadInclCurv;
}

Data::Design::CrackEqn CTarnexBase9::CrackEqn() const
{
    return m_settings.crackEqn;
}

double CTarnexBase9::Cnom() const
{
    return m_settings.cnom;
}

double CTarnexBase9::CoverFactor() const
{
    return m_settings.coverFactor;
}

const Data::Design::CConcCode& CTarnexBase9::ConcreteCode() const
{
    return m_settings.concreteCode;
}

// A plain pointer into data this object keeps alive through shared ownership. It is null on a
// default-constructed object, so test it before use.
const Data::Design::CConcCodeData* CTarnexBase9::ConcreteCodeData() const
{
    return m_codeData.get();
}

// Grades ----------------------------------------------------------------------------------------

const Data::Design::CMatConc& CTarnexBase9::ConcreteMaterial(int grade) const
{
    // The maps are ordered, so begin() is the entry with the least key. This overload suits
    // properties for which the component and the tension behaviour make no difference; each level
    // is checked for being empty before begin() is dereferenced.
    const auto byGrade = m_settings.concreteMaterials.find(grade);
    if (byGrade == m_settings.concreteMaterials.end())
        throw std::runtime_error("Material index not found");
    if (byGrade->second.empty())
        throw std::runtime_error("Component index not found");
    const auto& byTension = byGrade->second.begin()->second;
    if (byTension.empty())
        throw std::runtime_error("Tension type not found");
    return byTension.begin()->second;
}

const Data::Design::CMatConc& CTarnexBase9::ConcreteMaterial(int grade, int component,
                                                             Data::MatTension tension) const
{
    // Exact lookup, one level at a time, with a separate message for each level so that a failure
    // tells which key was absent. There is no fallback to another component or tension behaviour.
    const auto byGrade = m_settings.concreteMaterials.find(grade);
    if (byGrade == m_settings.concreteMaterials.end())
        throw std::runtime_error("Material index not found");
    const auto byComponent = byGrade->second.find(component);
    if (byComponent == byGrade->second.end())
        throw std::runtime_error("Component index not found");
    const auto byTension = byComponent->second.find(tension);
    if (byTension == byComponent->second.end())
        throw std::runtime_error("Tension type not found");
    return byTension->second;
}

const Data::Design::CMatRebar& CTarnexBase9::ReinforcementMaterial(int grade) const
{
    return detail::MapAt(m_settings.reinforcementMaterials, grade);
}

const Data::Design::CMatSteel& CTarnexBase9::SteelMaterial(int grade) const
{
    return detail::MapAt(m_settings.steelMaterials, grade);
}

const Data::Design::CMatFrp& CTarnexBase9::FrpMaterial(int grade) const
{
    return detail::MapAt(m_settings.frpMaterials, grade);
}

// Components ------------------------------------------------------------------------------------

void CTarnexBase9::IndexSection()
{
    // Entries already in the store survive a repeated call; resize adds empty curves at the end or
    // drops surplus ones until the size equals the component count.
    m_curves.resize(static_cast<std::size_t>(SolverComponentCount()), EmptyCurve());
}

int CTarnexBase9::SolverComponentCount() const
{
    return static_cast<int>(m_settings.components.size());
}

const SolverComponent& CTarnexBase9::Component(int component) const
{
    return detail::MapAt(m_settings.components, component);
}

const Data::Pellix::SharedSolverComponent& CTarnexBase9::SharedComponent(int component) const
{
    return detail::MapAt(m_sharedComponents, component);
}

double CTarnexBase9::ComponentZetaMin(int component) const
{
    return Component(component).Zeta();
}

// Returns a copy, which stays valid after this object is gone. Code that evaluates many points can
// use ComponentGradeCurve and avoid the copy.
CMatCurveParam CTarnexBase9::ComponentMatCurve(int component, Data::LoadState state) const
{
    return ComponentGradeCurve(component, state);
}

const CMatCurveParam& CTarnexBase9::ComponentGradeCurve(int component, Data::LoadState state) const
{
    // A reference is returned, so the empty curve needs static storage; a local one would be
    // destroyed on return. Its initialisation happens once, even with several threads arriving
    // together.
    static const CMatCurveParam empty = EmptyCurve();
    const SolverComponent& part = Component(component);
    // The component is looked up before this test and its type after it: an unknown key throws in
    // any state, while an unsupported material type throws only for ULS and SLS.
    if (!IsUlsOrSls(state))
        return empty;
    const int grade = part.MaterialGrade();
    switch (part.MaterialType())
    {
    case Kavro::MAT_STEEL:
        return SteelMaterial(grade).Curve(state);
    case Kavro::MAT_CONCRETE:
        // For ULS the first stored copy of the grade serves every component. For SLS the copy has
        // to match this component and the current tension behaviour, so the settings must hold
        // that combination or the lookup throws.
        if (state == Data::LOADSTATE_ULS)
            return ConcreteMaterial(grade).Curve(state);
        return ConcreteMaterial(grade, component, Tension()).Curve(state);
    case Kavro::MAT_FRP:
        return FrpMaterial(grade).Curve(state);
    default:
        throw std::runtime_error("invalid material type");
    }
}

CMatCurveParam CTarnexBase9::ComponentSmearMatCurve(int component, Data::LoadState state) const
{
    const SolverComponent& part = Component(component);
    if (!IsUlsOrSls(state))
        return EmptyCurve();
    return ReinforcementMaterial(part.Smeared().Mat()).Curve(state);
}

// Unlike the curve lookup, concrete takes the first stored copy of its grade in every state, and
// an unsupported type gives model 0 where the curve lookup throws.
CMatModel CTarnexBase9::ComponentMatModel(int component, Data::LoadState state) const
{
    const SolverComponent& part = Component(component);
    const int grade = part.MaterialGrade();
    switch (part.MaterialType())
    {
    case Kavro::MAT_STEEL:
        return SteelMaterial(grade).Model(state);
    case Kavro::MAT_CONCRETE:
        return ConcreteMaterial(grade).Model(state);
    case Kavro::MAT_FRP:
        return FrpMaterial(grade).Model(state);
    default:
        return CMatModel(0);
    }
}

CMatModel CTarnexBase9::ComponentSmearMatModel(int component, Data::LoadState state) const
{
    return ReinforcementMaterial(Component(component).Smeared().Rebar()).Model(state);
}

bool CTarnexBase9::ComponentEdgeInternal(int component, int polygon, int point) const
{
    const SolverComponent& part = Component(component);
    // Leaves before the polygon is fetched, so for a member other than a slab the polygon and
    // point indices are not checked at all.
    if (!part.IsSlab())
        return false;
    const CPolygon outline = part.Polygon(polygon, 0.0);
    const int n = outline.NumPoint();
    // Has to come before the neighbour is worked out, since the modulo would turn a bad index into
    // a valid-looking one. It also rejects an empty polygon: with n = 0 no index passes, and the
    // division by zero below is not reached.
    if (point < 0 || point >= n)
        throw std::out_of_range("invalid vector subscript");
    // The anticlockwise neighbour: the next point of an outline, the previous one of a hole.
    const int neighbour = part.IsClockwise(polygon) ? (point - 1 + n) % n : (point + 1) % n;
    const Vec2<double> yRange = part.EnclosingBox(0.0, Data::SECREF_SECTION).second;
    const double a = outline.Point(point).x;
    const double b = outline.Point(neighbour).x;
    // Both ends are compared with the same side of the box. An edge running from the least to the
    // greatest y touches both sides but matches neither test, so it does not count as a cut face.
    for (const double side : {yRange.x, yRange.y})
    {
        if (std::fabs(a - side) < kTolerance && std::fabs(b - side) < kTolerance)
            return true;
    }
    return false;
}

// Extreme fibres --------------------------------------------------------------------------------

Vec2<double> CTarnexBase9::Rotate(const Vec2<double>& point, double angle) const
{
    return NeutralAxisFrame(angle).Rotate(point);
}

CSecLimit CTarnexBase9::MaxPos(int component, double angle) const
{
    const SolverComponent& part = Component(component);
    // The start lies below any real coordinate, so the first point replaces it. A component
    // without outline points returns it unchanged, which lets the section-wide search pass over
    // such a result.
    CSecLimit limit(-kLargest);
    // One frame for every point: its sine and cosine are worked out once, not per point.
    const NeutralAxisFrame frame(angle);
    const std::vector<CPolygon>& polygons = part.StoredPolygons();
    for (std::size_t p = 0; p < polygons.size(); ++p)
    {
        // Void points take no part in the extremes. The index p still counts the void, so the
        // polygon index reported is the position in the stored list.
        if (polygons[p].Type() == Data::POLY_VOID)
            continue;
        const std::vector<Vec2<double>>& points = polygons[p].Points();
        for (std::size_t k = 0; k < points.size(); ++k)
        {
            const double across = frame.Across(points[k]);
            if (across > limit.Value())
                limit.Set(1, component, static_cast<int>(p), static_cast<int>(k), across);
        }
    }
    return limit;
}

CSecLimit CTarnexBase9::MaxPos(double angle) const
{
    CSecLimit limit(-kLargest);
    for (const auto& [index, part] : Components())
    {
        if (!part.hasPolygons())
            continue;
        const CSecLimit candidate = MaxPos(index, angle);
        // The strict comparison keeps the component with the lower key when two reach equally far.
        if (candidate.Value() > limit.Value())
            limit = candidate;
    }
    return limit;
}

CSecLimit CTarnexBase9::MinPos(int component, double angle, SecOpt option) const
{
    const SolverComponent& part = Component(component);
    CSecLimit limit(kLargest);
    if ((option & SECOPT_POINTS) != 0)
    {
        const NeutralAxisFrame frame(angle);
        const std::vector<CPolygon>& polygons = part.StoredPolygons();
        // Counts only the polygons that are not voids, so the index reported here is a number
        // among the outlines and not a position in the stored list as in MaxPos.
        int outline = 0;
        for (const CPolygon& polygon : polygons)
        {
            if (polygon.Type() == Data::POLY_VOID)
                continue;
            const std::vector<Vec2<double>>& points = polygon.Points();
            for (std::size_t k = 0; k < points.size(); ++k)
            {
                const double across = frame.Across(points[k]);
                if (across < limit.Value())
                    limit.Set(1, component, outline, static_cast<int>(k), across);
            }
            ++outline;
        }
    }
    else if ((option & SECOPT_BARS) != 0)
    {
        // The bars' own z, as every caller passes the points option.
        const std::vector<CBar>& bars = BarsOf(part);
        for (std::size_t k = 0; k < bars.size(); ++k)
        {
            // Vec2 holds (y, z), so its member y is the section's z. The angle has no influence in
            // this branch.
            const double z = bars[k].Position().y;
            if (z < limit.Value())
                limit.Set(2, component, 0, static_cast<int>(k), z);
        }
    }
    return limit;
}

CSecLimit CTarnexBase9::MinPos(double angle, SecOpt option) const
{
    CSecLimit limit(kLargest);
    for (const auto& [index, part] : Components())
    {
        // Components without polygons need no test here: their search start is not less than
        // itself, so it cannot replace the limit.
        const CSecLimit candidate = MinPos(index, angle, option);
        if (candidate.Value() < limit.Value())
            limit = candidate;
    }
    // The component, point and value found are kept and only the polygon index is set to 0. A
    // caller who needs the outline as well has to ask the overload for a single component.
    if (limit.Type() == 1)
        limit.Set(1, limit.Comp(), 0, limit.Point(), limit.Value());
    return limit;
}

int CTarnexBase9::MaxPosComp(double angle) const
{
    return MaxPos(angle).Comp();
}

double CTarnexBase9::MaxPosValue(double angle) const
{
    return MaxPos(angle).Value();
}

double CTarnexBase9::MinPosValue(double angle, SecOpt option) const
{
    return MinPos(angle, option).Value();
}

// Needs a section with outline points. Otherwise both terms are still the starts of their searches
// and the difference is no depth. For extremes of 0.3 and -0.2 across the axis the result is 0.5.
double CTarnexBase9::Depth(double angle) const
{
    return MaxPosValue(angle) - MinPosValue(angle, SECOPT_POINTS);
}

double CTarnexBase9::MinBarY(int component, double /*angle*/) const
{
    double least = kLargest;
    for (const CBar& bar : BarsOf(Component(component)))
        least = std::fmin(least, bar.Position().y);
    return least;
}

// Strains and bars ------------------------------------------------------------------------------

CSecPlane CTarnexBase9::ComponentStrainPlane(int component) const
{
    return Component(component).PreStrain().cSecPlane();
}

double CTarnexBase9::ComponentMaxStrain(int component, const CSecPlane& plane,
                                        Data::LoadSign sign) const
{
    const SolverComponent& part = Component(component);
    if (sign != Data::LOADSIGN_TENSION && sign != Data::LOADSIGN_COMPRESSION)
        return 0.0;
    // Starting from 0 bounds the answer to one sign: strains of 0.001 and 0.002 give 0 for tension
    // and 0.002 for compression. Zero therefore also means that no point is strained in the
    // direction asked for.
    double extreme = 0.0;
    for (const CPolygon& polygon : part.StoredPolygons())
    {
        for (const auto& point : polygon.Points())
        {
            const double strain = plane.StrainAt(point);
            extreme = sign == Data::LOADSIGN_TENSION ? std::fmin(extreme, strain)
                                                     : std::fmax(extreme, strain);
        }
    }
    return extreme;
}

bool CTarnexBase9::CentroidOfReinforcementInTension(Vec2<double>& centroid, double& strain,
                                                    double& area, const CSecPlane& plane,
                                                    int component) const
{
    centroid = Vec2<double>(0.0, 0.0);
    strain = 0.0;
    area = 0.0;
    double force = 0.0;
    double momentY = 0.0;
    double momentZ = 0.0;
    // Taking off the prestrain of the reference component leaves a plane common to all components;
    // each then gets its own prestrain back in the loop. With an axial strain of -0.001, a
    // reference prestrain of 0.0002 and another component's 0.0005, that component sees -0.0007,
    // while the reference component sees the plane as given.
    const CSecPlane relative = plane - ComponentStrainPlane(component);
    // A uniformly compressed section has no bar in tension.
    if (std::hypot(plane.Value(1), plane.Value(2)) < kTolerance && plane.Value(0) > 0.0)
        return false;
    for (const auto& [index, part] : Components())
    {
        if (!part.ConcreteExist())
            continue;
        const CSecPlane total = relative + ComponentStrainPlane(index);
        for (const CBar& bar : part.Concrete().Bars())
        {
            // Two separate filters: the given plane decides whether the bar lies on the tension
            // side, and the stress from the component's own total plane decides whether it really
            // pulls. A prestrain can make the two disagree, and then the bar is left out.
            if (plane.StrainAt(bar.Position()) > 0.0)
                continue;
            const double stress = ReinforcementMaterial(bar.Grade())
                                      .Curve(Data::LOADSTATE_SLS)
                                      .Stress(total.StrainAt(bar.Position()));
            if (stress > 0.0)
                continue;
            area += bar.Area();
            const double f = bar.Area() * stress;
            force += f;
            momentY += f * bar.Position().x;
            momentZ += f * bar.Position().y;
        }
    }
    // Each stress added is zero or negative, so the forces cannot cancel; a zero sum means that no
    // bar carries tension. Returning here also prevents the division by zero below.
    if (force == 0.0)
        return false;
    centroid = Vec2<double>(momentY / force, momentZ / force);
    // The second plane value multiplies z and the third multiplies y, which is why the centroid's
    // members appear in crossed order.
    strain = plane.Value(0) + plane.Value(1) * centroid.y + plane.Value(2) * centroid.x;
    return true;
}

double CTarnexBase9::BarPreStrain(const CBar& bar, Data::LoadState state, double factor) const
{
    const CMatCurveParam& curve = ReinforcementMaterial(bar.Grade()).Curve(state);
    const Data::Preload& preload = bar.GetPreload();
    // The preload is given tension-positive; curves are compression-positive.
    const double value = -preload.value * factor;
    switch (preload.kind)
    {
    case Data::PRELOAD_STRESS:
        return curve.Strain(value);
    case Data::PRELOAD_FORCE:
        return curve.Strain(value / bar.Area());
    case Data::PRELOAD_STRAIN:
        return value;
    default:
        return 0.0;
    }
}

double CTarnexBase9::BarPreStrain(const CBar& bar, double factor) const
{
    return BarPreStrain(bar, LoadState(), factor);
}

// The preload is turned into a strain and back into a stress on the same curve, so a prestress
// given as a strain, a force or a stress ends up on the curve in the same way.
double CTarnexBase9::BarPreStress(const CBar& bar, Data::LoadState state, double factor) const
{
    const double prestrain = BarPreStrain(bar, state, factor);
    return ReinforcementMaterial(bar.Grade()).Curve(state).Stress(prestrain);
}

double CTarnexBase9::BarPreStress(const CBar& bar, double factor) const
{
    return BarPreStress(bar, LoadState(), factor);
}

bool CTarnexBase9::HoldsBar(const CPolygon& part, const CBar& bar)
{
    return part.PointInside(bar.Position(), true);
}

bool CTarnexBase9::ReinforcesPart(const CPolygon& part, const CSecPlane& plane,
                                  const CBar& bar) const
{
    if (HoldsBar(part, bar))
        return true;
    // The circle test is reached only when the centre lies outside the part. The strain condition
    // limits it to bars at zero strain or in tension, and the relative threshold of 1e-9 of the
    // circle keeps round-off at a mere touch from counting as overlap.
    const double radius = bar.Diameter() / 2.0;
    return -plane.StrainAt(bar.Position()) >= 0.0 &&
           detail::CircleAreaWithin(part, bar.Position(), radius) >
               1e-9 * std::numbers::pi * radius * radius;
}

std::pair<double, double> CTarnexBase9::ConcreteAndSteelIn(int component,
                                                           const CPolygon& area) const
{
    double concrete = area.Area();
    double steel = 0.0;
    for (const CBar& bar : BarsOf(Component(component)))
    {
        // The part of each bar's circle within the area is steel in place of concrete there: a
        // bar enters the area as it crosses the area's edge, not all at once with its centre.
        const double radius = bar.Diameter() / 2.0;
        const double circle = std::numbers::pi * radius * radius;
        // Written as a negation so that a NaN diameter is skipped along with a zero one; either
        // would spoil the ratio within / circle.
        if (!(circle > 0.0))
            continue;
        const double within = detail::CircleAreaWithin(area, bar.Position(), radius);
        // What a circle apart from the area gives is round-off.
        if (within <= 1e-9 * circle)
            continue;
        // Steel grows by the bar's stated area in proportion to the overlap, while concrete
        // shrinks by the geometric overlap itself. A bar of area 0.0003 with half its circle
        // inside adds 0.00015 of steel. The cap at 1 stops round-off from counting more than the
        // whole bar.
        steel += bar.Area() * std::fmin(within / circle, 1.0);
        concrete -= within;
    }
    // Overlapping or closely packed circles can take away more than the area holds, so the
    // concrete is held at zero.
    return {std::fmax(concrete, 0.0), steel};
}

int CTarnexBase9::ExtremeBarIndex(int component, const CPolygon& polygon,
                                  const CSecPlane& plane) const
{
    return ExtremeBarIndices(component, polygon, plane).first;
}

std::pair<int, int> CTarnexBase9::ExtremeBarIndices(int component, const CPolygon& polygon,
                                                    const CSecPlane& plane) const
{
    int first = -1;
    int second = -1;
    double largest = 0.0;
    double nextLargest = 0.0;
    const std::vector<CBar>& bars = BarsOf(Component(component));
    for (std::size_t b = 0; b < bars.size(); ++b)
    {
        if (!HoldsBar(polygon, bars[b]))
            continue;
        // This stress includes the prestress, so a tendon can rank first even where the plane
        // hardly strains it. Magnitudes are compared, which puts compression and tension on equal
        // terms.
        const double s = std::fabs(StressInBar(component, static_cast<int>(b), plane).first);
        if (s > largest)
        {
            // The former leader has to move to second place before it is overwritten. For stresses
            // 100, 300 and 200 in bars 0, 1 and 2, bar 1 displaces bar 0 into second place, then
            // bar 2 replaces bar 0, giving (1, 2).
            second = first;
            nextLargest = largest;
            first = static_cast<int>(b);
            largest = s;
        }
        else if (s > nextLargest)
        {
            second = static_cast<int>(b);
            nextLargest = s;
        }
    }
    return {first, second};
}

double CTarnexBase9::NeutralAxisOffset(const CSecPlane& plane) const
{
    return NeutralAxisFrame(plane).NeutralAxis();
}

Vec2<double> CTarnexBase9::ExtremeTensionPosition(const CSecPlane& plane,
                                                  const CPolygon& polygon) const
{
    // Tension is the least strain, so the search starts high and moves down. A point whose strain
    // is NaN fails the comparison and is not chosen.
    double least = kSearchStart;
    Vec2<double> position = NaNPoint();
    for (const auto& point : polygon.Points())
    {
        const double strain = plane.StrainAt(point);
        if (strain < least)
        {
            least = strain;
            position = point;
        }
    }
    return position;
}

// Works on the joined polygon, so corners of holes are candidates too.
Vec2<double> CTarnexBase9::ExtremeTensionPosition(int component, const CSecPlane& plane) const
{
    return ExtremeTensionPosition(plane, ComponentPolygon(component));
}

Vec2<double> CTarnexBase9::ExtremeCompressionPosition(const CSecPlane& plane,
                                                      const CPolygon& polygon) const
{
    double greatest = -kSearchStart;
    Vec2<double> position = NaNPoint();
    for (const auto& point : polygon.Points())
    {
        const double strain = plane.StrainAt(point);
        if (strain > greatest)
        {
            greatest = strain;
            position = point;
        }
    }
    return position;
}

Vec2<double> CTarnexBase9::ExtremeCompressionPosition(int component, const CSecPlane& plane) const
{
    return ExtremeCompressionPosition(plane, ComponentPolygon(component));
}

// For callers that cannot go on without tension steel. Those that can should take
// SteelForceCentroid, which reports the same case as an empty optional.
Vec2<double> CTarnexBase9::EffectiveSteelPosition(int component, const CPolygon& polygon,
                                                  const CSecPlane& plane) const
{
    const std::optional<Vec2<double>> position = SteelForceCentroid(component, polygon, plane);
    if (!position)
        throw NoTensionSteelError();
    return *position;
}

std::optional<Vec2<double>> CTarnexBase9::SteelForceCentroid(int component,
                                                             const CPolygon& polygon,
                                                             const CSecPlane& plane) const
{
    double force = 0.0;
    double sumY = 0.0;
    double sumZ = 0.0;
    for (const CBar& bar : BarsOf(Component(component)))
    {
        if (!ReinforcesPart(polygon, plane, bar))
            continue;
        // The stress change from zero concrete strain at the bar, as the crack widths take it.
        const double f = bar.Area() * ReinforcementMaterial(bar.Grade())
                                          .Curve(Data::LOADSTATE_SLS)
                                          .Stress(plane.StrainAt(bar.Position()));
        // Forces keep their sign, so bars in compression work against those in tension. Forces of
        // -2 at z = 0.1 and -6 at z = 0.3 sum to -8 with a moment of -2, which puts the centroid
        // at z = 0.25.
        force += f;
        sumY += f * bar.Position().x;
        sumZ += f * bar.Position().y;
    }
    // A near-zero sum arises without bars but also when tension and compression balance; in both
    // cases the quotient would have no meaning as a position.
    if (std::fabs(force) < kTolerance)
        return std::nullopt;
    return Vec2<double>{sumY / force, sumZ / force};
}

// Polygons --------------------------------------------------------------------------------------

CPolygon CTarnexBase9::ComponentPolygon(int component) const
{
    // Treats the first stored polygon as the outline and every later one as a hole. A component
    // without polygons, or with an empty outline, gives an empty polygon, because there is no
    // first point from which to cut to the holes.
    CPolygon result(kPolygonTolerance);
    const std::vector<CPolygon>& polygons = Component(component).StoredPolygons();
    if (polygons.empty())
        return result;
    const CPolygon& outline = polygons.front();
    for (const auto& point : outline.Points())
        result.AddPoint(point);
    if (outline.NumPoint() == 0)
        return result;
    // Holes are stored clockwise, against the outline: walked in stored order from a cut at the
    // outline's first point, each adds its own (negative) area, so the result has the net area.
    for (std::size_t j = 1; j < polygons.size(); ++j)
    {
        const CPolygon& hole = polygons[j];
        if (hole.NumPoint() == 0)
            continue;
        // The cut runs out from the outline's first point to the hole's first point and back along
        // the same line, so it encloses no area. The way back is made by the next hole's opening
        // point or by the closing side of the polygon.
        result.AddPoint(outline.Point(0));
        for (const auto& point : hole.Points())
            result.AddPoint(point);
        result.AddPoint(hole.Point(0));
    }
    return result;
}

std::vector<Data::CEdge> CTarnexBase9::ComponentFaces(int component) const
{
    std::vector<Data::CEdge> faces;
    for (const CPolygon& ring : Component(component).StoredPolygons())
    {
        // The rings are read directly and not through the joined polygon, whose cuts would appear
        // here as faces inside the material.
        const int n = ring.NumPoint();
        // The material lies left of an anticlockwise outline and of a clockwise hole.
        const bool backwards = ring.IsVoid() != ring.IsClockwise();
        for (int k = 0; k < n; ++k)
        {
            const Data::CEdge side = ring.Edge(k);
            faces.push_back(backwards ? Data::CEdge(side.End(), side.Start()) : side);
        }
    }
    return faces;
}

CPolygon CTarnexBase9::TrimmedPolygon(int component, const CSecPlane& plane, double strain,
                                      bool above) const
{
    const CPolygon whole = ComponentPolygon(component);
    // Walks the boundary side by side: each corner on the wanted side of the limit is kept, and a
    // crossing point is inserted wherever a side passes through the limit. Stored order is
    // preserved, so the orientation stays that of the joined polygon.
    const NeutralAxisFrame frame(plane);
    CPolygon trimmed(kPolygonTolerance);
    const int n = whole.NumPoint();
    for (int i = 0; i < n; ++i)
    {
        const Vec2<double>& p = whole.Point(i);
        const double s = frame.Strain(p);
        // A corner on the limit belongs to the result for either value of above. The rest of the
        // step is skipped because a side starting on the limit has no further crossing to add.
        if (std::fabs(s - strain) < kTolerance)
        {
            trimmed.AddPoint(p);
            continue;
        }
        if ((above && s >= strain) || (!above && s <= strain))
            trimmed.AddPoint(p);
        const Vec2<double>& q = whole.Point((i + 1) % n);
        const double t = frame.Strain(q);
        // No crossing is added when the far end lies on the limit, since that corner is added on
        // its own turn and would otherwise appear twice, nor when both ends lie on the same side.
        if (std::fabs(t - strain) < kTolerance || (s < strain && t < strain) ||
            (s > strain && t > strain))
            continue;
        const double ds = t - s;
        const Vec2<double> d = q - p;
        if ((d * ds).norm() < kTolerance)
            continue;
        // Linear interpolation along the side, exact because the strain is a plane. From a strain
        // of -1 to 3 with the limit at 0, ds is 4 and the point lies a quarter of the way from p
        // to q.
        trimmed.AddPoint(p + d * ((strain - s) / ds));
    }
    return trimmed;
}

std::pair<double, double> CTarnexBase9::StressInExtremeBar(int component, const CPolygon& polygon,
                                                           const CSecPlane& plane) const
{
    const int bar = ExtremeBarIndex(component, polygon, plane);
    if (bar < 0)
        return {0.0, 0.0};
    return StressInBar(component, bar, plane);
}

std::pair<double, double> CTarnexBase9::StressInBar(int component, int bar,
                                                    const CSecPlane& plane) const
{
    // Has to stay the first step: this call rejects a bar index out of range, and the subscript on
    // the following line does no check of its own.
    const auto [change, modulus] = StressChangeInBar(component, bar, plane);
    const CBar& b = BarsOf(Component(component))[static_cast<std::size_t>(bar)];
    // The stress change comes from the SLS curve, the prestress from the curve of the settings'
    // load state at full preload.
    return {change + BarPreStress(b, LoadState(), 1.0), modulus};
}

std::pair<double, double> CTarnexBase9::StressChangeInBar(int component, int bar,
                                                          const CSecPlane& plane) const
{
    const std::vector<CBar>& bars = BarsOf(Component(component));
    if (bar < 0 || static_cast<std::size_t>(bar) >= bars.size())
        throw std::out_of_range("invalid vector subscript");
    const CBar& b = bars[static_cast<std::size_t>(bar)];
    const Data::Design::CMatRebar& grade = ReinforcementMaterial(b.Grade());
    return {grade.Curve(Data::LOADSTATE_SLS).Stress(plane.StrainAt(b.Position())), grade.E()};
}

// Tension behaviour -----------------------------------------------------------------------------

void CTarnexBase9::SetTension(Data::MatTension tension)
{
    m_tension = tension;
}

Data::MatTension CTarnexBase9::Tension() const
{
    return m_tension;
}

// Asks through the virtual Tension, so a derived class that overrides it also changes this answer.
bool CTarnexBase9::IsCracked() const
{
    return Tension() != Data::MATTENSION_UNCRACKED;
}

} // namespace Kavro::Tarnex::Pellix9
