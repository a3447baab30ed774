#include "solver/CIntegration9.h"

#include "VmNumeric/Numeric.h"
#include "VmUtil/MatType.h"
#include "results/ResultSurface.h"
#include "results/ResultVolume.h"
#include "solver/NeutralAxisFrame.h"
#include "solver/PhiMethod.h"
#include "solver/detail/CircleArea.h"
#include "solver/detail/Shared.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace Kavro::Tarnex::Pellix9
{

using Data::CBar;
using Data::CPolygon;
using Data::CSecLimit;
using Data::CSecPlane;
using Data::Design::CMatCurveParam;
using Data::Design::CSegment;
using Data::Pellix::SolverComponent;
using Data::Pellix9::Deformation;
using Data::Pellix9::DetailedIntegrationResult;
using Data::Pellix9::LimitingStrain;
using Data::Pellix9::PellixLoad;
using Data::Pellix9::StrainLimitedDeformation;
using Data::Pellix9::UniaxialDeformationResults;

namespace
{

using detail::BarsOf;
using detail::CircleTriangleArea;
using detail::kTolerance;

/// Half the height of the single segment that carries a uniform strain.
constexpr double kUniformReach = 10000.0;
constexpr int kMaxRescalings = 20;
/// The residual of an ultimate plane's axial force (per unit of its moment over the section's
/// reach) and of its direction of moment (radians) below which it is taken as found.
constexpr double kPlaneResidual = 1e-12;
/// The residuals at which Newton's steps that can go no further are taken as having found it.
constexpr double kPlaneStalled = 1e-10;
/// The residuals at which the searches of one variable take it as found: near a strand at
/// its law's end a rounding of the strand's strain moves the plane by more than Newton's.
constexpr double kPlaneFound = 1e-7;
/// The same for the axial force, per unit of the moment over the reach: the strand's rounding
/// moves it the more, since about the strand the axial force climbs steeply with the plane.
constexpr double kAxialFound = 1e-6;
/// The share of a law's end strain by which a bar prestrained to that end may be strained
/// beyond it.
constexpr double kLawEndShare = 1e-7;

/// The scale of a plane at which its utilisation `utilisationAt(scale)` is 1, or a rounding
/// below, from `scale`; NaN where the utilisation cannot be worked out. The utilisation of every
/// fibre grows from its prestrain's share along the plane, or falls first where the plane
/// eases a prestrain (a strand under a compression), so the section's is convex in the scale
/// and below 1 at no strain: it meets 1 at one scale, which the search keeps between a scale
/// known below and one known beyond. Secant steps close on it; where a step would leave the bracket
/// the bracket is halved, so a utilisation that falls before it grows is not stepped away from. A
/// plane a rounding beyond a law's end would drop that fibre's stress: the scale is pulled back
/// until its utilisation is at most 1, by steps that double, since where a prestrain is near the
/// end a share of the scale moves the utilisation by less than that share.
template <class U> double ScaleToLimit(U&& utilisationAt, double scale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double u = utilisationAt(scale);
    double below = 0.0;
    double uBelow = nan;
    double beyond = std::numeric_limits<double>::infinity();
    double uBeyond = nan;
    // The values the bracket's chord is drawn through: an end kept twice running has its value
    // halved (the Illinois rule), so that neither end sticks where the utilisation bends, as it
    // does where a prestrain near its law's end leaves the utilisation within a hair of 1 over
    // a long stretch of the scale.
    bool askedZero = false;
    double outerScale = nan;
    double outerU = nan;
    double chordBelow = nan;
    double chordBeyond = nan;
    int lastSide = 0;
    double previousScale = nan;
    double previousU = nan;
    for (int i = 0; i < 200; ++i)
    {
        if (!(u > 0.0) || !std::isfinite(u))
            return nan;
        if (std::fabs(u - 1.0) <= 1e-14)
            break;
        if (u < 1.0)
        {
            below = scale;
            uBelow = u;
            chordBelow = u - 1.0;
            if (lastSide < 0)
                chordBeyond *= 0.5;
            lastSide = -1;
        }
        else
        {
            outerScale = beyond;
            outerU = uBeyond;
            beyond = scale;
            uBeyond = u;
            chordBeyond = u - 1.0;
            if (lastSide > 0)
                chordBelow *= 0.5;
            lastSide = 1;
        }
        if (std::isfinite(beyond) && beyond - below <= 1e-15 * beyond)
            break;
        // A scale beyond the limit with none known below: no strain is below it. Where a
        // prestrain holds a fibre within a hair of its limit, the utilisation there is not 0 but
        // nearly 1, and a step in proportion to the utilisation would barely move.
        if (std::isfinite(beyond) && !std::isfinite(uBelow) && !(below > 0.0) && !askedZero)
        {
            // Asked once: at a prestrain on its law's end no strain is at the limit itself.
            askedZero = true;
            const double atZero = utilisationAt(0.0);
            if (atZero >= 0.0 && atZero < 1.0)
            {
                uBelow = atZero;
                chordBelow = atZero - 1.0;
            }
        }
        double next = scale / u;
        if (std::isfinite(beyond) && std::isfinite(uBelow))
            next = below - chordBelow * (beyond - below) / (chordBeyond - chordBelow);
        // Two scales beyond: the utilisation is convex in the scale, so their secant meets 1
        // between the root and the nearer of them, and a kink between the ends of the bracket
        // (a fibre taking over from a prestrained one) no longer slows the steps.
        if (std::isfinite(outerScale) && std::isfinite(outerU) && outerU > uBeyond)
        {
            const double secant =
                beyond - (uBeyond - 1.0) * (outerScale - beyond) / (outerU - uBeyond);
            if (secant > below && secant < beyond)
                next = secant;
        }
        else if (std::isfinite(previousU) && u != previousU)
        {
            const double secant = scale + (1.0 - u) * (scale - previousScale) / (u - previousU);
            if (std::isfinite(secant))
                next = secant;
        }
        // Where the utilisation does not move with the scale at all (the fibre that governs
        // lies on the plane's axis) a proportional step would creep by roundings.
        if (!std::isfinite(beyond) && u == previousU)
            next = 2.0 * std::fmax(scale, below);
        if (!(next > below && next < beyond))
            next = std::isfinite(beyond) ? 0.5 * (below + beyond) : 2.0 * std::fmax(scale, below);
        previousScale = scale;
        previousU = u;
        scale = next;
        u = utilisationAt(scale);
    }
    if (u > 1.0 && std::isfinite(uBelow) && uBelow >= 1.0 - 1e-12)
        return below;
    for (int i = 0; i < 64 && u > 1.0; ++i)
    {
        scale *= 1.0 - std::ldexp(1.0, i - 52);
        u = utilisationAt(scale);
    }
    return scale;
}

/// Reduction-factor keys: the material type whose factor they hold.
constexpr int kKeySteelComponent = 1;
constexpr int kKeyPlainConcrete = 2;
constexpr int kKeySteelBars = 6;
constexpr int kKeyFrpBars = 4608;

constexpr int kRebarTendon = 2;
constexpr int kRebarFrp = 3;

/// Net tensile strain over which an FRP bar's factor falls from `phi0` to 0.5 (ACI 440.1R
/// 7.2.1, AASHTO GFRP 2.5.5.2): phi0 up to efu / 1.4, 0.5 from efu.
double FrpFactor(double et, double efu, double phi0)
{
    const double start = efu / 1.4;
    if (et < start)
        return phi0;
    if (et > efu)
        return 0.5;
    return phi0 + (et - start) * (0.5 - phi0) / (efu - start);
}

/// The concrete that a bar displaces: the share of its area inside its component's outline and
/// out of the holes, and the centroid of that part. A bar clear of every edge is wholly in or
/// out, its centroid its centre; a bar across an edge takes the part of its area on the
/// material's side, so that the displaced concrete, and every result with it, changes
/// continuously as the bar crosses a face instead of all at once where its centre does.
std::pair<double, Vec2<double>> DisplacedShare(const SolverComponent& part,
                                               const Vec2<double>& centre, double radius)
{
    const std::vector<CPolygon>& polygons = part.StoredPolygons();
    bool across = false;
    for (const CPolygon& polygon : polygons)
        for (int k = 0; k < polygon.NumPoint() && !across; ++k)
            across = polygon.Edge(k).DistanceTo(centre) < radius;
    if (!across)
        return {part.IsPointInside(centre) ? 1.0 : 0.0, centre};
    double inside = 0.0;
    Vec2<double> moment(0.0, 0.0);
    for (const CPolygon& polygon : polygons)
    {
        double area = 0.0;
        Vec2<double> polygonMoment(0.0, 0.0);
        const int n = polygon.NumPoint();
        for (int k = 0; k < n; ++k)
        {
            const auto [a, m] = CircleTriangleArea(polygon.Point(k) - centre,
                                                   polygon.Point((k + 1) % n) - centre, radius);
            area += a;
            polygonMoment = polygonMoment + m;
        }
        // Outlines count whichever way they run; holes take their part away.
        const double sign = (polygon.IsVoid() ? -1.0 : 1.0) * (area < 0.0 ? -1.0 : 1.0);
        inside += sign * area;
        moment = moment + polygonMoment * sign;
    }
    const double share = std::clamp(inside / (std::numbers::pi * radius * radius), 0.0, 1.0);
    return {share, inside > 0.0 ? centre + moment / inside : centre};
}

/// The slope of the curve at zero strain, from its compressive side where it has one.
double SlopeAtZero(const CMatCurveParam& curve)
{
    for (const CSegment& segment : curve.Segments())
    {
        if (segment.Lower() >= 0.0 && segment.Includes(0.0))
            return segment.Slope(0.0);
    }
    for (const CSegment& segment : curve.Segments())
    {
        if (segment.Includes(0.0))
            return segment.Slope(0.0);
    }
    return 0.0;
}

/// The secant of the curve from the origin to strain e; the slope at zero when e is (nearly)
/// zero.
double Secant(const CMatCurveParam& curve, double e)
{
    return std::fabs(e) < 1e-12 ? SlopeAtZero(curve) : curve.Stress(e) / e;
}

/// Appends the segments of `curve` whose lower bound is not negative, in order.
void AddCompressivePart(CMatCurveParam& target, const CMatCurveParam& curve)
{
    for (const CSegment& segment : curve.Segments())
    {
        if (segment.Lower() >= 0.0)
            target.AddSegment(segment);
    }
}

/// The tensile stress of BS 8110-2 3.8.3 and PD 6687 (Pa, tension negative).
constexpr double kBS8110TensionStress = -550000.0;
constexpr double kPD6687TensionStress = 700000.0;

/// `value + addend` is `value`, to the bit: the addend is -0.0, or +0.0 and the value is not
/// -0.0 (which the sum would turn into +0.0).
bool AddsNothing(double value, double addend)
{
    return addend == 0.0 && (std::signbit(addend) || !std::signbit(value));
}

/// Visits a polygon's points in order, each as `place` gives it; before each point come the
/// points where the side reaching it (from the point before; the last point for the first)
/// crosses one of the heights `bounds` (ascending), in order along that side: the bounds' order
/// on a side that rises, the reverse on one that falls. Every bound splits, the upper ones too:
/// beyond the last segment a curve carries no stress, and a side reaching past it must not take
/// the last segment's law there. Nothing is stored, so an outline of many points costs no
/// memory per integration.
template <class Place, class Visit>
void ForEachSplitPoint(const std::vector<Vec2<double>>& points, const Place& place,
                       const std::vector<double>& bounds, const Visit& visit)
{
    const std::size_t n = points.size();
    if (n == 0)
        return;
    Vec2<double> p = place(points[n - 1]);
    for (std::size_t j = 0; j < n; ++j)
    {
        const Vec2<double> q = place(points[j]);
        const double low = std::fmin(p.y, q.y);
        const double high = std::fmax(p.y, q.y);
        const auto first = std::upper_bound(bounds.begin(), bounds.end(), low);
        auto last = first;
        while (last != bounds.end() && *last < high)
            ++last;
        if (q.y > p.y)
        {
            for (auto b = first; b != last; ++b)
                visit(p + (q - p) * ((*b - p.y) / (q.y - p.y)));
        }
        else
        {
            for (auto b = last; b != first;)
            {
                --b;
                visit(p + (q - p) * ((*b - p.y) / (q.y - p.y)));
            }
        }
        visit(q);
        p = q;
    }
}

/// The segments the finders below have looked at on this thread.
thread_local std::uint64_t t_segmentsLookedAt = 0;

/// Finds the segments of a stress distribution that include a height. The segments of a curve
/// rise in height down the list (the curvature normal to the neutral axis is never negative),
/// so those that include a height lie next to each other and are found by bisection: a side
/// split at every bound of a curve of many points then costs no scan of the whole curve per
/// piece. A list that does not rise is searched segment by segment. Either way the segments
/// come in list order, so that the sums they feed are the same to the bit.
class SegmentFinder
{
public:
    explicit SegmentFinder(const std::vector<CSegment>& segments) : m_segments(segments)
    {
        for (std::size_t i = 1; i < segments.size() && m_rising; ++i)
            m_rising = segments[i - 1].Lower() <= segments[i].Lower() &&
                       segments[i - 1].Upper() <= segments[i].Upper();
    }
    ~SegmentFinder() { t_segmentsLookedAt += m_lookedAt; }
    SegmentFinder(const SegmentFinder&) = delete;
    SegmentFinder& operator=(const SegmentFinder&) = delete;

    /// Calls `visit` with each segment that includes z, in list order.
    template <class Visit> void ForEachIncluding(double z, const Visit& visit) const
    {
        if (std::isnan(z))
            return;
        auto it = m_segments.begin();
        const auto end = m_segments.end();
        std::uint64_t lookedAt = 0;
        if (m_rising)
            it = std::partition_point(it, end,
                                      [z, &lookedAt](const CSegment& s)
                                      {
                                          ++lookedAt;
                                          return s.Upper() < z;
                                      });
        for (; it != end; ++it)
        {
            ++lookedAt;
            if (it->Includes(z))
                visit(*it);
            else if (m_rising && it->Lower() > z)
                break;
        }
        m_lookedAt += lookedAt;
    }

private:
    const std::vector<CSegment>& m_segments;
    bool m_rising = true;
    mutable std::uint64_t m_lookedAt = 0;
};

/// The bars of a component's concrete part; none for a component without one.
} // namespace

/// The planes kept: the values asked, bit for bit (a signed zero of a direction is a direction
/// of its own), with what the search gave, the latest first.
struct CIntegration9::PlaneMemo
{
    /// Enough for the planes of the searches a few threads run at once.
    static constexpr std::size_t kKept = 64;
    struct Entry
    {
        std::array<std::uint64_t, 6> key{};
        bool found = false;
        DetailedIntegrationResult plane;
    };
    std::mutex mutex;
    std::deque<Entry> entries;

    static std::array<std::uint64_t, 6> Key(double axial, const Vec2<double>& moment,
                                            const Deformation& start)
    {
        return {std::bit_cast<std::uint64_t>(axial),     std::bit_cast<std::uint64_t>(moment.x),
                std::bit_cast<std::uint64_t>(moment.y),  std::bit_cast<std::uint64_t>(start.ex),
                std::bit_cast<std::uint64_t>(start.kyy), std::bit_cast<std::uint64_t>(start.kzz)};
    }
};

CIntegration9::CIntegration9(const SolverSettings& settings)
    : CTarnexBase9(settings), m_planes(std::make_shared<PlaneMemo>()),
      m_matCurves(settings.components.size(), CMatCurveParam(KavroString<wchar_t>()))
{
    bool concrete = false;
    bool steel = false;
    for (const auto& [index, component] : settings.components)
    {
        concrete = concrete || component.IsConcrete();
        steel = steel || component.IsSteel();
    }
    m_composite = concrete && steel;
    m_pivotCode = IsEurocode() || IsAS() || IsIS456();
    m_aci = IsACI();
    m_aashto = IsAASHTO();
    GatherGeometry();
    if (IsAS() && LoadState() == Data::LOADSTATE_ULS)
    {
        try
        {
            m_tensionCapacity = PureTensionPlane().load.fx;
        }
        catch (const std::exception&)
        {
            // Raised again where the section is integrated; the volume's peak stands in.
            m_tensionCapacity = std::numeric_limits<double>::quiet_NaN();
        }
    }
}

DetailedIntegrationResult CIntegration9::PureTensionPlane() const
{
    // The utilisation of a uniform tension grows with it, in proportion unless a prestrain is
    // present: rescaling finds the limit, and a plane a rounding beyond it, whose failed fibre
    // would drop its stress, is pulled back.
    const double scale =
        ScaleToLimit([this](double s) { return UtilisationAt(Deformation(s, 0.0, 0.0)); }, 1.0);
    return Integrate(Deformation(std::isfinite(scale) ? scale : 1.0, 0.0, 0.0));
}

void CIntegration9::GatherGeometry()
{
    const Data::LoadState state = LoadState();
    for (const auto& [key, part] : Components())
    {
        PartGeometry geometry;
        geometry.key = key;
        geometry.prestrain = ComponentStrainPlane(key);
        if (m_pivotCode && part.MaterialType() == Kavro::MAT_CONCRETE)
        {
            try
            {
                const Data::Design::CMatConc& grade = ConcreteMaterial(part.MaterialGrade());
                geometry.epsilonCax = grade.EpsilonCax(false);
                geometry.epsilonCult = grade.EpsilonCult(true);
                geometry.pivotRatio = ConcreteCodeData()->ConcreteRatio(grade);
                geometry.pivotKnown = true;
            }
            catch (const std::exception&)
            {
                // Asked again, and raised, where the component is integrated.
                geometry.pivotKnown = false;
            }
        }
        for (const CBar& bar : BarsOf(part))
        {
            BarGeometry b;
            b.position = bar.Position();
            b.area = bar.Area();
            std::tie(b.displacedShare, b.displacedCentre) =
                DisplacedShare(part, bar.Position(), bar.Diameter() / 2.0);
            try
            {
                const Data::Design::CMatRebar& rebar = ReinforcementMaterial(bar.Grade());
                b.prestrain = BarPreStrain(bar, 1.0);
                const auto known =
                    std::find_if(m_barGrades.begin(), m_barGrades.end(),
                                 [&](const BarGrade& g) { return g.index == bar.Grade(); });
                if (known == m_barGrades.end())
                {
                    const CMatCurveParam& curve = rebar.Curve(state);
                    m_barGrades.push_back({bar.Grade(), curve, rebar.Type(), rebar.Fy(),
                                           curve.MinStrain(), curve.MaxStrain()});
                    b.grade = static_cast<int>(m_barGrades.size()) - 1;
                }
                else
                    b.grade = static_cast<int>(known - m_barGrades.begin());
            }
            catch (const std::exception&)
            {
                // Left for the integration to ask again: a section with a bar of an unknown
                // grade can be built, and fails where it is integrated.
                b.grade = -1;
            }
            geometry.bars.push_back(b);
            m_reach = std::fmax(m_reach, std::hypot(b.position.x, b.position.y));
        }
        for (const CPolygon& polygon : part.StoredPolygons())
            for (const Vec2<double>& point : polygon.Points())
                m_reach = std::fmax(m_reach, std::hypot(point.x, point.y));
        m_parts.push_back(std::move(geometry));
    }
}

const CIntegration9::PartGeometry& CIntegration9::Geometry(int component) const
{
    for (const PartGeometry& part : m_parts)
    {
        if (part.key == component)
            return part;
    }
    // Reached only with a key the settings lack, which `Component` has already refused.
    throw std::out_of_range("invalid map<K, T> key");
}

CIntegration9::~CIntegration9() = default;

std::uint64_t CIntegration9::SegmentsLookedAtOnThisThread()
{
    return t_segmentsLookedAt;
}

// Integration -----------------------------------------------------------------------------------

CIntegration9::SectionDepths& CIntegration9::Depths()
{
    // Per thread: an integration starts no other on its thread while it fills them.
    thread_local SectionDepths depths;
    return depths;
}

void CIntegration9::SectionDepths::Apply() const
{
    if (tension.empty())
        return;
    for (const Frame& f : frames)
    {
        const NeutralAxisFrame frame(f.angle);
        double zo = std::numeric_limits<double>::max();
        double force = 0.0;
        double moment = 0.0;
        for (const auto& [position, fb] : tension)
        {
            const double z = frame.Across(position);
            zo = std::fmin(zo, z);
            force += fb;
            moment += fb * z;
        }
        const double zt = moment / force;
        f.details->ku = (f.zmax - f.zna) / (f.zmax - zt);
        f.details->kuo = (f.zmax - f.zna) / (f.zmax - zo);
    }
}

DetailedIntegrationResult CIntegration9::Integrate(const Deformation& deformation) const
{
    DetailedIntegrationResult result;
    double utilisation = 0.0;
    Vec3<double> force(0.0, 0.0, 0.0);
    SectionDepths& depths = Depths();
    depths.Clear();
    // The plane is made from its values here, so its curvature and angle are theirs.
    const CSecPlane plane = deformation.cSecPlane();
    for (const auto& entry : Components())
    {
        const int key = entry.first;
        // Each record is made where the result keeps it, sharing the component.
        const auto record = result.componentDetails.emplace_hint(
            result.componentDetails.end(), std::piecewise_construct, std::forward_as_tuple(key),
            std::forward_as_tuple(0.0, 0.0, std::map<int, double>(), CMatCurveParam(),
                                  SharedComponent(key), std::array<double, 4>{}, Deformation()));
        IntegrateInto(key, plane, true, force, utilisation, false, record->second, &depths);
    }
    depths.Apply();
    result.deformation = deformation;
    // The load of the force plane (axial force, ∫σz, ∫σy), tension-positive.
    result.load = PellixLoad(Vec3<double>{-force.x, -force.y, force.z});
    result.deformationUtilisation = utilisation;
    return result;
}

double CIntegration9::UtilisationAt(const Deformation& deformation) const
{
    double utilisation = 0.0;
    Vec3<double> force(0.0, 0.0, 0.0);
    // Nothing reads the records of a utilisation: one per thread, so that the searches that ask
    // for nothing else neither allocate nor share a count of the default component's owners.
    thread_local ComponentDetails details;
    // The plane as `Integrate` makes it, the components in its order.
    const CSecPlane plane = deformation.cSecPlane();
    for (const auto& entry : Components())
        IntegrateInto(entry.first, plane, true, force, utilisation, false, details, nullptr, true);
    return utilisation;
}

CSecPlane CIntegration9::IntegrateSection(const CSecPlane& plane,
                                          std::map<int, ComponentDetails>& details,
                                          double& utilisation, bool compressionOnly) const
{
    Vec3<double> force(0.0, 0.0, 0.0);
    SectionDepths& depths = Depths();
    depths.Clear();
    for (const auto& entry : Components())
    {
        ComponentDetails& record = details[entry.first];
        record =
            ComponentDetails(0.0, 0.0, std::map<int, double>(), CMatCurveParam(),
                             SharedComponent(entry.first), std::array<double, 4>{}, Deformation());
        IntegrateInto(entry.first, plane, false, force, utilisation, compressionOnly, record,
                      &depths);
    }
    depths.Apply();
    return CSecPlane(force);
}

namespace
{

/// Working lists of one integration, kept per thread so that an integration allocates nothing
/// once a thread has integrated a section of that size. No integration starts another on the
/// same thread while it uses them.
struct IntegrationScratch
{
    std::vector<CSegment> distribution;
    std::vector<double> bounds;
};

IntegrationScratch& Scratch()
{
    thread_local IntegrationScratch scratch;
    return scratch;
}

} // namespace

CIntegration9::ComponentDetails CIntegration9::IntegrateComp(int component, const CSecPlane& plane,
                                                             Vec3<double>& force,
                                                             double& utilisation,
                                                             bool compressionOnly) const
{
    ComponentDetails details(0.0, 0.0, std::map<int, double>(), CMatCurveParam(),
                             SharedComponent(component), std::array<double, 4>{}, Deformation());
    IntegrateInto(component, plane, false, force, utilisation, compressionOnly, details);
    return details;
}

void CIntegration9::IntegrateInto(int component, const CSecPlane& plane, bool polar,
                                  Vec3<double>& force, double& utilisation, bool compressionOnly,
                                  ComponentDetails& details, SectionDepths* depths,
                                  bool utilisationOnly) const
{
    const SolverComponent& part = Component(component);
    const PartGeometry& geometry = Geometry(component);

    // Adding a zero prestrain gives the plane itself, to the bit, unless it turns a -0.0 of
    // the plane into +0.0 or the plane's angle is not the one its curvatures give.
    const CSecPlane& prestrain = geometry.prestrain;
    const Vec3<double> values = plane.Vector();
    const Vec3<double> added = prestrain.Vector();
    const bool same = polar && AddsNothing(values.x, added.x) && AddsNothing(values.y, added.y) &&
                      AddsNothing(values.z, added.z);
    const CSecPlane concretePlane = same ? plane : plane + prestrain;
    const bool barsShareThePlane = part.IsComponentPreStrainAppliedToRebars();
    details.prestrain = Deformation(prestrain);

    // Everything below is measured in the frame of the concrete plane's neutral axis, where
    // the strain is axial + k z. Its sine and cosine are taken once here: the outline and the
    // bars are turned with them.
    const NeutralAxisFrame frame(concretePlane);
    const double axial = concretePlane.Axial();
    const double k = concretePlane.Curvature();
    const Data::LoadState state = LoadState();
    const bool ultimate = state == Data::LOADSTATE_ULS;
    const int type = part.MaterialType();

    // The grade's own curve is read where the settings hold it; only a tension model that
    // depends on the plane makes a curve of its own.
    CMatCurveParam replaced;
    const CMatCurveParam* integrated = &ComponentGradeCurve(component, state);
    if (type == Kavro::MAT_CONCRETE)
    {
        const Data::MatModel tension = ComponentMatModel(component, state).Tension();
        if (tension == Data::MATMODEL_EXPLICIT_ENV || tension == Data::MATMODEL_TR59 ||
            tension == Data::MATMODEL_PD6687 || tension == Data::MATMODEL_BS8110_PT2)
        {
            replaced = ComponentCurve(component, concretePlane);
            integrated = &replaced;
        }
    }
    const CMatCurveParam& curve = *integrated;

    IntegrationScratch& scratch = Scratch();
    DistributionSegments(concretePlane, curve, scratch.distribution);
    const std::vector<CSegment>& distribution = scratch.distribution;
    DistributionBounds(distribution, scratch.bounds);

    // Extreme fibres of the whole section across this neutral axis (`MaxPosValue`,
    // `MinPosValue`), in the same frame.
    double zmax = -std::numeric_limits<double>::max();
    double zmin = std::numeric_limits<double>::max();
    for (const auto& entry : Components())
    {
        for (const CPolygon& polygon : entry.second.StoredPolygons())
        {
            if (polygon.Type() == Data::POLY_VOID)
                continue;
            for (const Vec2<double>& point : polygon.Points())
            {
                const double across = frame.Across(point);
                if (across > zmax)
                    zmax = across;
                if (across < zmin)
                    zmin = across;
            }
        }
    }

    // Compressive strain limit of the outline: for the codes with a pivot at a fixed depth
    // below the compressed face (EN 1992-1-1 6.1(5) Fig. 6.1, AS 3600 8.1.3, IS 456 38.1),
    // the strain allowed at the top fibre grows from the uniform-compression limit to the
    // ultimate one as the plane tilts.
    double compressionLimit = 0.0;
    if (m_pivotCode && type == Kavro::MAT_CONCRETE)
    {
        double cax = geometry.epsilonCax;
        double cult = geometry.epsilonCult;
        double r = geometry.pivotRatio;
        if (!geometry.pivotKnown)
        {
            const Data::Design::CMatConc& concrete = ConcreteMaterial(part.MaterialGrade());
            cax = concrete.EpsilonCax(false);
            cult = concrete.EpsilonCult(true);
            r = ConcreteCodeData()->ConcreteRatio(concrete);
        }
        const double h = zmax - zmin;
        // A grade's strains may lie beyond where its law fails (a real concrete's 0.0035 under
        // a law that fails at 0.003): the section is strained to the law's end, not past it.
        const double reach = curve.MaxStrain();
        if (reach > 0.0 && (cult > reach || cax > reach))
        {
            cax = std::fmin(cax, reach);
            cult = std::fmin(cult, reach);
            // The pivot lies where the held strains put it (ConcreteRatio: 1 - cax / cult).
            r = cult > 0.0 ? std::fmax(0.0, 1.0 - cax / cult) : 0.0;
        }
        if (axial + k * zmax >= 0.0)
            compressionLimit = std::fmin(cax + r * h * k, cult);
    }
    if (!(compressionLimit > 0.0))
        compressionLimit = curve.MaxStrain();
    const double tensionLimit = curve.MinStrain();

    const bool aci = m_aci;
    const bool aashto = m_aashto;
    const bool steelFactor =
        type == Kavro::MAT_STEEL && ultimate && !m_composite && (aci || aashto);
    const double steelYield = curve.EpsilonElas(Data::LOADSIGN_TENSION);

    // Outline: (force, ∫σz, ∫σy) in the frame. Each outline is walked turned into the frame,
    // with every side split where it crosses a bound of the distribution (as
    // `CheckPerimPoints` splits it), point by point, without a copy.
    double steelComponentFactor = -1.0;
    double f = 0.0;
    double sz = 0.0;
    double sy = 0.0;
    const SegmentFinder segments(distribution);
    const auto edge = [&](const Vec2<double>& p, const Vec2<double>& q)
    {
        if (std::fabs(p.y - q.y) < kTolerance)
            return;
        const double e = axial + k * p.y;
        utilisation = std::fmax(utilisation, e / (e < 0.0 ? tensionLimit : compressionLimit));
        if (utilisationOnly)
            return;
        const double mid = 0.5 * (p.y + q.y);
        segments.ForEachIncluding(
            mid,
            [&](const CSegment& segment)
            {
                const Vec3<double> s = IntegParaSurf(p, q, segment, compressionOnly);
                f += s.x;
                sz += s.y;
                sy += s.z;
                // The extreme tension fibre governs a steel member (ACI 318-19 21.2.2):
                // the largest factor over the edges, whatever their order.
                if (steelFactor)
                    steelComponentFactor =
                        std::fmax(steelComponentFactor, CPhiACI318::CalcPhiSteel(-e, steelYield));
            });
    };
    const auto rotate = [&frame](const Vec2<double>& point) { return frame.Rotate(point); };
    for (const CPolygon& polygon : part.StoredPolygons())
    {
        // Each point ends the side from the one before; the last side closes on the first.
        bool started = false;
        Vec2<double> first(0.0, 0.0);
        Vec2<double> previous(0.0, 0.0);
        ForEachSplitPoint(polygon.Points(), rotate, scratch.bounds,
                          [&](const Vec2<double>& point)
                          {
                              if (started)
                                  edge(previous, point);
                              else
                                  first = point;
                              started = true;
                              previous = point;
                          });
        if (started)
            edge(previous, first);
    }
    if (steelComponentFactor >= 0.0)
        details.reductionFactors[kKeySteelComponent] = steelComponentFactor;

    if (type == Kavro::MAT_CONCRETE && ultimate && !m_composite)
    {
        if (aci)
            details.reductionFactors[kKeyPlainConcrete] =
                CPhiACI318::Phi_PlainConcrete(Settings().phiMethod);
        else if (aashto)
            details.reductionFactors[kKeyPlainConcrete] = CPhiAASHTO::Phi_PlainConcrete();
    }

    // Bars, with the concrete they displace.
    double tensionForce = 0.0;
    double tensionMoment = 0.0;
    bool tensionBarFound = false;
    double zo = 0.0;
    double steelBarFactor = 0.0;
    double frpBarFactor = 0.0;
    bool steelBarFactorFound = false;
    bool frpBarFactorFound = false;
    if (type == Kavro::MAT_CONCRETE && part.ConcreteExist())
    {
        const bool spiral = part.GetLink().Spiral();
        const auto& user = Settings().userReductionFactors;
        bool prestressed = false;
        // The bar plane may lean another way than the concrete's when the component's
        // prestrain is kept off the bars: its strain is then taken in its own frame.
        const NeutralAxisFrame barFrame = barsShareThePlane ? frame : NeutralAxisFrame(plane);
        const std::vector<CBar>& bars = part.Concrete().Bars();
        for (std::size_t i = 0; i < geometry.bars.size(); ++i)
        {
            const BarGeometry& bar = geometry.bars[i];
            const Vec2<double> position = frame.Rotate(bar.position);
            const double y = position.x;
            const double z = position.y;
            const double area = bar.area;

            if (bar.displacedShare > 0.0 && !utilisationOnly)
            {
                // Taken at the centroid of the displaced part, which lies within the outline:
                // at the centre of a bar on a face, the strain of the face's limit would sit on
                // the end of the curve, where the stress drops to nothing.
                const Vec2<double> displacedAt = frame.Rotate(bar.displacedCentre);
                const double displaced =
                    curve.Stress(axial + k * displacedAt.y) * area * bar.displacedShare;
                if (!(compressionOnly && displaced <= 0.0))
                {
                    f -= displaced;
                    sz -= displaced * displacedAt.y;
                    sy -= displaced * displacedAt.x;
                }
            }

            if (bar.grade < 0)
            {
                // Asked again, to raise what it raised when the geometry was gathered.
                BarPreStrain(bars.at(i), 1.0);
                ReinforcementMaterial(bars.at(i).Grade());
                throw std::out_of_range("invalid map<K, T> key");
            }
            const BarGrade& grade = m_barGrades[static_cast<std::size_t>(bar.grade)];
            const double p = bar.prestrain;
            const double eb = barFrame.Strain(bar.position) + p;
            prestressed = prestressed || std::fabs(p) > 0.0;

            const CMatCurveParam& barCurve = grade.curve;
            double barTensionLimit = grade.minStrain;
            double barCompressionLimit = grade.maxStrain;
            // A bar prestrained to its law's end: every plane that strains it further is beyond
            // the limit however little, and the planes that turn about it (the capacity's
            // boundary, where the prestrain a hair inside the law is reached) can only be met
            // from the side within. The law is taken on by a share of its end that no
            // measurement tells apart, its end's stress held, so that the bar answers as it does
            // a hair inside.
            double lawStrain = eb;
            if (p != 0.0)
            {
                double& end = p < 0.0 ? barTensionLimit : barCompressionLimit;
                if (std::fabs(p) >= std::fabs(end) * (1.0 - kLawEndShare))
                {
                    const double law = end;
                    end *= 1.0 + kLawEndShare;
                    if ((law < 0.0 && eb < law && eb >= end) ||
                        (law > 0.0 && eb > law && eb <= end))
                        lawStrain = law;
                }
            }
            utilisation =
                std::fmax(utilisation, eb / (eb < 0.0 ? barTensionLimit : barCompressionLimit));
            if (utilisationOnly)
                continue;

            double stress = barCurve.Stress(lawStrain);
            if (PreloadInclCurv())
                stress -= barCurve.Stress(p);
            const double fb = stress * area;

            if (ultimate && (aci || aashto))
            {
                const double et = -(eb - p);
                const bool frp = grade.type == kRebarFrp;
                const double efu = barCurve.EpsilonFail(Data::LOADSIGN_TENSION);
                double factor = 0.0;
                if (aci)
                    factor = frp ? FrpFactor(et, efu, spiral ? 0.7 : 0.65)
                                 : CPhiACI318::Phi_SteelReinforcement(
                                       Settings().phiMethod, et,
                                       barCurve.EpsilonElas(Data::LOADSIGN_TENSION), spiral, user);
                else
                    factor =
                        frp ? FrpFactor(et, efu, 0.75)
                            : CPhiAASHTO::Phi_SteelReinforcement(et, grade.fy, prestressed, user);
                if (frp)
                {
                    frpBarFactor = std::fmax(frpBarFactor, factor);
                    frpBarFactorFound = true;
                }
                else
                {
                    steelBarFactor = std::fmax(steelBarFactor, factor);
                    steelBarFactorFound = true;
                }
            }

            if (!(compressionOnly && fb <= 0.0))
            {
                f += fb;
                sz += fb * z;
                sy += fb * y;
            }
            if (fb < 0.0)
            {
                if (depths != nullptr)
                    depths->tension.emplace_back(bar.position, fb);
                tensionForce += fb;
                tensionMoment += fb * z;
                // kuo is measured to the outermost layer of tensile reinforcement or tendons
                // (AS 3600 notation d_o), the one farthest from the compressive face; with
                // prestrain the most strained bar may lie higher up.
                if (!tensionBarFound || z < zo)
                {
                    zo = z;
                    tensionBarFound = true;
                }
            }
        }
    }

    if (utilisationOnly)
        return;
    if (steelBarFactorFound)
        details.reductionFactors[kKeySteelBars] = steelBarFactor;
    if (frpBarFactorFound)
        details.reductionFactors[kKeyFrpBars] = frpBarFactor;

    // Back to section coordinates: (∫σy, ∫σz) turn like a point.
    const Vec2<double> moments = frame.Unrotate({sy, sz});
    force.x += f;
    force.y += moments.y;
    force.z += moments.x;

    const double zna = std::fabs(k) >= kTolerance ? -axial / k : 0.0;
    const double zt = tensionForce < 0.0 ? tensionMoment / tensionForce : 0.0;
    details.ku = (zmax - zna) / (zmax - zt);
    details.kuo = (zmax - zna) / (zmax - zo);
    details.materialCurve = curve;
    if (depths != nullptr)
        depths->frames.push_back({&details, frame.Angle(), zmax, zna});
}

void CIntegration9::DistributionSegments(const CSecPlane& plane, const CMatCurveParam& curve,
                                         std::vector<CSegment>& segments)
{
    segments.clear();
    const double e0 = plane.Axial();
    const double k = plane.Curvature();
    if (std::fabs(k) < kTolerance)
    {
        segments.emplace_back(-kUniformReach, kUniformReach, 0.0, 0.0, curve.Stress(e0));
        return;
    }
    // Stress at height z is that of the strain k (z + z0).
    const double z0 = Data::RefToNA(-e0, k);
    const double zk = z0 * k;
    for (const CSegment& s : curve.Segments())
    {
        segments.emplace_back(s.Lower() / k - z0, s.Upper() / k - z0, s.A() * k * k,
                              2.0 * s.A() * z0 * k * k + s.B() * k,
                              s.A() * zk * zk + s.B() * zk + s.C());
    }
}

void CIntegration9::DistributionBounds(const std::vector<CSegment>& distribution,
                                       std::vector<double>& bounds)
{
    bounds.clear();
    for (const CSegment& segment : distribution)
    {
        bounds.push_back(segment.Lower());
        bounds.push_back(segment.Upper());
    }
    // A curve's bounds come in order already.
    if (!std::is_sorted(bounds.begin(), bounds.end()))
        std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
}

CMatCurveParam CIntegration9::StrsDistCurve(const CSecPlane& plane, const CMatCurveParam& curve)
{
    std::vector<CSegment> segments;
    DistributionSegments(plane, curve, segments);
    CMatCurveParam distribution;
    distribution.SetSegments(std::move(segments));
    return distribution;
}

void CIntegration9::CheckPerimPoints(std::vector<CPolygon>& polygons,
                                     const CMatCurveParam& distribution)
{
    std::vector<double> bounds;
    DistributionBounds(distribution.Segments(), bounds);
    const auto same = [](const Vec2<double>& point) { return point; };
    for (CPolygon& polygon : polygons)
    {
        CPolygon split(polygon.Tolerance(), polygon.Type());
        ForEachSplitPoint(polygon.Points(), same, bounds,
                          [&split](const Vec2<double>& point) { split.AddPoint(point); });
        polygon = std::move(split);
    }
}

Vec3<double> CIntegration9::IntegParaSurf(const Vec2<double>& p, const Vec2<double>& q,
                                          const CSegment& segment, bool compressionOnly)
{
    const double y1 = p.x;
    const double z1 = p.y;
    const double y2 = q.x;
    const double z2 = q.y;
    const double a = segment.A();
    const double b = segment.B();
    const double c = segment.C();
    const double d = z2 - z1;

    const double z11 = z1 * z1;
    const double z12 = z1 * z2;
    const double z22 = z2 * z2;
    // ∫ y z^n dz along the edge, y linear in z, times the common denominators.
    const double m0 = (y1 + y2) / 2.0;
    const double m1 = (y1 * (2.0 * z1 + z2) + y2 * (z1 + 2.0 * z2)) / 6.0;
    const double m2 =
        (y1 * (3.0 * z11 + 2.0 * z12 + z22) + y2 * (z11 + 2.0 * z12 + 3.0 * z22)) / 12.0;
    const double m3 = (y1 * (4.0 * z11 * z1 + 3.0 * z11 * z2 + 2.0 * z1 * z22 + z22 * z2) +
                       y2 * (z11 * z1 + 2.0 * z11 * z2 + 3.0 * z1 * z22 + 4.0 * z22 * z2)) /
                      20.0;
    const double force = d * (c * m0 + b * m1 + a * m2);
    if (compressionOnly && force <= 0.0)
        return {0.0, 0.0, 0.0};
    const double momentZ = d * (c * m1 + b * m2 + a * m3);

    const double yy1 = y1 * y1;
    const double yy12 = y1 * y2;
    const double yy2 = y2 * y2;
    const double momentY =
        d * (c * (yy1 + yy12 + yy2) / 6.0 +
             b * (yy1 * (3.0 * z1 + z2) + 2.0 * yy12 * (z1 + z2) + yy2 * (z1 + 3.0 * z2)) / 24.0 +
             a *
                 (yy1 * (6.0 * z11 + 3.0 * z12 + z22) + yy12 * (3.0 * z11 + 4.0 * z12 + 3.0 * z22) +
                  yy2 * (z11 + 3.0 * z12 + 6.0 * z22)) /
                 60.0);
    return {force, momentZ, momentY};
}

CSecLimit CIntegration9::MinConcStrn(const std::vector<CPolygon>& polygons, const CSecPlane& plane)
{
    CSecLimit limit(0, -1, -1, -1, 0.0);
    limit.SetValue(std::numeric_limits<double>::max());
    for (std::size_t p = 0; p < polygons.size(); ++p)
    {
        const CPolygon& polygon = polygons[p];
        for (int j = 0; j < polygon.NumPoint(); ++j)
        {
            const double strain = plane.Value(0) + plane.Value(3) * polygon.Point(j).y;
            if (strain < limit.Value())
                limit.Set(limit.Type(), -1, static_cast<int>(p), j, strain);
        }
    }
    return limit;
}

// Tension curves ----------------------------------------------------------------------------------

CMatCurveParam CIntegration9::ComponentCurve(int component, const CSecPlane& plane) const
{
    const Data::LoadState state = LoadState();
    CMatCurveParam curve = ComponentMatCurve(component, state);
    if (Component(component).MaterialType() != Kavro::MAT_CONCRETE)
        return curve;
    switch (ComponentMatModel(component, state).Tension())
    {
    case Data::MATMODEL_EXPLICIT_ENV:
        return CurveExpEnv(component, plane, curve);
    case Data::MATMODEL_TR59:
        return CurveTR59(component, plane, curve);
    case Data::MATMODEL_PD6687:
        return CurvePD6687(component, plane, curve);
    case Data::MATMODEL_BS8110_PT2:
        return CurveBS8110Pt2(component, plane, curve);
    default:
        return curve;
    }
}

double CIntegration9::EffectiveModulus(int component) const
{
    const double creep =
        LoadTerm() == Data::LOADTERM_SHORT ? 0.0 : Settings().CreepCoefficient(component);
    return ConcreteMaterial(Component(component).MaterialGrade()).E() / (1.0 + creep);
}

std::pair<double, Vec2<double>> CIntegration9::MostTensilePoint(int component,
                                                                const CSecPlane& plane) const
{
    double least = std::numeric_limits<double>::max();
    Vec2<double> where(0.0, 0.0);
    for (const CPolygon& polygon : Component(component).StoredPolygons())
    {
        for (const Vec2<double>& point : polygon.Points())
        {
            const double strain = plane.StrainAt(point);
            if (strain < least)
            {
                least = strain;
                where = point;
            }
        }
    }
    return {least, where};
}

CMatCurveParam CIntegration9::CurveExpEnv(int component, const CSecPlane& plane,
                                          const CMatCurveParam& curve) const
{
    const double eMin = MostTensilePoint(component, plane).first;
    CMatCurveParam result;
    result.AddSegment(CSegment(-1.0, 0.0, 0.0, Secant(curve, eMin), 0.0));
    AddCompressivePart(result, curve);
    return result;
}

CMatCurveParam CIntegration9::CurveTR59(int component, const CSecPlane& plane,
                                        const CMatCurveParam& curve) const
{
    const auto [eMin, point] = MostTensilePoint(component, plane);
    double e = Secant(curve, eMin);
    // The prestrain at that point, in the prestrain plane's own direction.
    const double p = ComponentStrainPlane(component).StrainAt(point);
    if (std::fabs(p) >= kTolerance)
        e = std::fmin(curve.Stress(p) / p, e);
    CMatCurveParam result;
    result.AddSegment(CSegment(-1.0, 0.0, 0.0, e, 0.0));
    AddCompressivePart(result, curve);
    result.SetEpsilon(curve.EpsilonElas(Data::LOADSIGN_TENSION),
                      curve.EpsilonPlas(Data::LOADSIGN_TENSION),
                      curve.EpsilonFail(Data::LOADSIGN_TENSION));
    return result;
}

CMatCurveParam CIntegration9::CurvePD6687(int component, const CSecPlane& plane,
                                          const CMatCurveParam& curve) const
{
    if (Component(component).MaterialType() != Kavro::MAT_CONCRETE)
        return curve;
    const double ei = MostTensilePoint(component, plane).first;
    double eAll = ei;
    for (const auto& [index, part] : Components())
    {
        if (part.MaterialType() == Kavro::MAT_CONCRETE)
            eAll = std::fmin(eAll, MostTensilePoint(index, plane).first);
    }
    double ratio = 1.0;
    if (eAll <= 0.0 && std::fabs(eAll) >= 1e-12)
        ratio = std::fmax(0.0, ei / eAll);
    const double et = ei > 0.0 ? 0.0 : -ei;
    const double eeff = EffectiveModulus(component);
    const double slope = et > 0.0 ? std::fmin(ratio * kPD6687TensionStress / et, eeff) : eeff;

    CMatCurveParam result;
    result.SetMatModel(Data::Design::CMatModel(Data::MATMODEL_LINEAR, Data::MATMODEL_PD6687));
    result.AddSegment(CSegment(-1.0, 0.0, 0.0, slope, 0.0));
    result.AddSegment(CSegment(0.0, curve.EpsilonFail(Data::LOADSIGN_COMPRESSION), 0.0, eeff, 0.0));
    result.SetEpsilon(Data::LOADSIGN_COMPRESSION, curve.EpsilonElas(Data::LOADSIGN_COMPRESSION),
                      curve.EpsilonPlas(Data::LOADSIGN_COMPRESSION),
                      curve.EpsilonFail(Data::LOADSIGN_COMPRESSION));
    result.SetEpsilon(Data::LOADSIGN_TENSION, curve.EpsilonElas(Data::LOADSIGN_TENSION),
                      curve.EpsilonPlas(Data::LOADSIGN_TENSION), -1.0);
    return result;
}

CMatCurveParam CIntegration9::CurveBS8110Pt2(int component, const CSecPlane& plane,
                                             const CMatCurveParam& curve) const
{
    if (Tension() == Data::MATTENSION_UNCRACKED)
        return curve;
    CMatCurveParam result = curve;
    result.Clear();
    result.SetEpsilon(-1.0, -1.0, -1.0);

    const double eeff = EffectiveModulus(component);
    Vec2<double> centroid;
    double a = 0.0;
    double area = 0.0;
    if (CentroidOfReinforcementInTension(centroid, a, area, plane, component))
    {
        // Bars in tension have a tensile strain; were it not, no line through 0.55 N/mm² at
        // their centroid exists and the elastic line is kept.
        const double slope = a < 0.0 ? std::fmin(eeff, kBS8110TensionStress / a) : eeff;
        CSegment line;
        line.SetLower(-1.0);
        line.SetCoefficients(0.0, slope, 0.0);
        result.AddSegment(line);
    }
    else if (curve.NumSegment() > 0)
    {
        const double crack = kBS8110TensionStress / eeff;
        CSegment constant = curve.Segment(0);
        constant.SetRange(-1.0, crack);
        constant.SetCoefficients(0.0, 0.0, kBS8110TensionStress);
        CSegment elastic = curve.Segment(0);
        elastic.SetLower(crack);
        elastic.SetCoefficients(0.0, eeff, 0.0);
        result.AddSegment(constant);
        result.AddSegment(elastic);
    }
    AddCompressivePart(result, curve);
    result.SetEpsilon(curve.EpsilonElas(Data::LOADSIGN_TENSION),
                      curve.EpsilonPlas(Data::LOADSIGN_TENSION),
                      curve.EpsilonFail(Data::LOADSIGN_TENSION));
    return result;
}

CMatCurveParam CIntegration9::CurveEC2Interp(int component, bool uncracked) const
{
    CMatCurveParam result =
        ConcreteMaterial(Component(component).MaterialGrade()).Curve(Data::LOADSTATE_SLS);
    if (result.NumSegment() > 0)
    {
        std::vector<CSegment> segments = result.Segments();
        segments.front().SetLower(-1.0);
        segments.front().SetCoefficients(0.0, uncracked ? EffectiveModulus(component) : 0.0, 0.0);
        result.SetSegments(std::move(segments));
    }
    return result;
}

// Interface -------------------------------------------------------------------------------------

int CIntegration9::surfaceRefinementPoints() const
{
    return Settings().surfaceRefinementPoints;
}

bool CIntegration9::CanCrack() const
{
    if (LoadState() != Data::LOADSTATE_SLS)
        return false;
    return std::any_of(Components().begin(), Components().end(),
                       [](const auto& entry)
                       { return entry.second.MaterialType() == Kavro::MAT_CONCRETE; });
}

bool CIntegration9::CanYield() const
{
    return std::any_of(Components().begin(), Components().end(),
                       [](const auto& entry)
                       {
                           const SolverComponent& part = entry.second;
                           return part.MaterialType() == Kavro::MAT_STEEL ||
                                  (part.ConcreteExist() && !part.Concrete().Bars().empty());
                       });
}

void CIntegration9::ApplyReductionFactors(
    const Data::Pellix9::ResultVolume& volume,
    const std::map<Data::Pellix9::ResultSurface::Type, Data::Pellix9::ResultSurface>& surfaces)
    const
{
    if (LoadState() != Data::LOADSTATE_ULS)
        return;
    // The points of whole surfaces take the quicker AS rule, as the volume's do.
    for (const auto& [type, surface] : surfaces)
    {
        for (const auto& point : surface.Points())
        {
            if (IsAS())
                ApplyReductionFactorsAS(point.second, volume, false);
            else if (IsACI() || IsAASHTO())
                ApplyReductionFactorsACI(point.second);
        }
    }
}

void CIntegration9::ApplyReductionFactors(const Data::Pellix9::ResultVolume& volume) const
{
    if (LoadState() != Data::LOADSTATE_ULS)
        return;
    if (IsAS())
    {
        // The rule reads capacities of the volume while its results are being reduced.
        const Data::Pellix9::ResultVolume unreduced = volume;
        for (const auto& result : volume.Results())
            ApplyReductionFactorsAS(result, unreduced, false);
    }
    else if (IsACI() || IsAASHTO())
    {
        for (const auto& result : volume.Results())
            ApplyReductionFactorsACI(result);
    }
}

void CIntegration9::ApplyReductionFactor(const Data::Pellix9::IntegrationResult& result,
                                         const Data::Pellix9::ResultVolume& volume) const
{
    if (LoadState() != Data::LOADSTATE_ULS)
        return;
    if (IsAS())
        ApplyReductionFactorsAS(result, volume);
    else if (IsACI() || IsAASHTO())
        ApplyReductionFactorsACI(result);
}

bool CIntegration9::FactorFollowsStrains() const
{
    return LoadState() == Data::LOADSTATE_ULS && (IsACI() || IsAASHTO());
}

bool CIntegration9::HasQuickReductionFactor() const
{
    return LoadState() == Data::LOADSTATE_ULS && IsAS();
}

void CIntegration9::ApplyQuickReductionFactor(const Data::Pellix9::IntegrationResult& result,
                                              const Data::Pellix9::ResultVolume& volume) const
{
    if (HasQuickReductionFactor())
        ApplyReductionFactorsAS(result, volume, false);
    else
        ApplyReductionFactor(result, volume);
}

void CIntegration9::ApplyReductionFactorsACI(const Data::Pellix9::IntegrationResult& result) const
{
    const DetailedIntegrationResult details = Integrate(result.deformation);
    // Bars govern where there are any: an FRP-reinforced section takes its bars' factor, not
    // that of plain concrete.
    static const std::vector<std::vector<int>> groups = {
        {kKeySteelBars, kKeyFrpBars}, {kKeySteelComponent}, {kKeyPlainConcrete}};
    double phi = 1.0;
    bool found = false;
    for (const std::vector<int>& keys : groups)
    {
        for (const auto& [index, component] : details.componentDetails)
        {
            for (const int key : keys)
            {
                const auto factor = component.reductionFactors.find(key);
                if (factor == component.reductionFactors.end())
                    continue;
                phi = std::fmin(phi, factor->second);
                found = true;
            }
        }
        if (found)
            break;
    }
    if (!found || std::fabs(phi) < kTolerance)
        phi = 1.0;
    result.ApplyReductionFactor(phi);
}

void CIntegration9::ApplyReductionFactorsAS(const Data::Pellix9::IntegrationResult& result,
                                            const Data::Pellix9::ResultVolume& volume,
                                            bool exact) const
{
    const PellixLoad load = result.load;
    if (std::sqrt(load.fx * load.fx + load.myy * load.myy + load.mzz * load.mzz) < kTolerance)
        return;
    const double n = load.fx;
    const double m = std::hypot(load.myy, load.mzz);
    // The direction of the moment (myy, mzz): the interaction plane of the peak axial loads
    // holds (cos, sin) of it, and the limiting plane at that angle bends the section the way
    // the moment does (kyy, kzz along (cos, sin)). With the angle of (myy, -mzz) both would
    // look at the section mirrored in y, so a section turned by a quarter turn would be given
    // the balanced load of its opposite face.
    const double angle = Kavro::FormatAngle(std::atan2(load.mzz, load.myy));

    Kavro::Tarnex::CPhiAS3600 rule;
    rule.SetNu(n);
    // AS 3600's Nuot is the section's strength in pure tension: that of its plane of uniform
    // strain at the limits. The peak of the volume's section at the load's angle only comes near
    // it, by a facet that lies where the mesh's rays, fixed in the drawing's axes, put it, and
    // where the pure tension acts off the centroid (bars placed unsymmetrically) the section at
    // most angles misses it.
    rule.SetNu0t(std::isfinite(m_tensionCapacity) ? m_tensionCapacity
                                                  : volume.GetPeakAxialResponse(angle).second.fx);
    // The balanced point has the outermost tension reinforcement at yield, tendons included
    // (their yield strain counts their prestrain): with the tendons at their breaking strain a
    // pretensioned section's balanced load would be a tension, and every compression,
    // however slight, would drop to the compression-controlled factor.
    const double balancedAxial =
        Integrate(StrainLimits(true, true).LimitingDeformation(angle)).load.fx;
    rule.SetNub(balancedAxial);

    const auto boundary = [&volume](const PellixLoad& target, bool constantAxial)
    {
        return volume.IsInBoundary(target, constantAxial)
                   ? volume.GetBoundaryCondition(target, constantAxial)
                   : Data::Pellix9::IntegrationResult();
    };
    // The ultimate plane of the section at the axial force `axial` with the load's direction
    // of moment. The meshed volume's facets only come near it, and they lie where the mesh's
    // rays, fixed in the drawing's axes, put them: a section turned or redrawn would take
    // another plane, and kuo and phi with it. The facet is where the search starts.
    const Vec2<double> direction(load.myy, load.mzz);
    const auto ultimate = [&](double axial)
    {
        const PellixLoad target(Vec3<double>(axial, load.myy, load.mzz));
        const Data::Pellix9::IntegrationResult near = boundary(target, std::fabs(axial) > 0.0);
        DetailedIntegrationResult found;
        if (!exact || !UltimatePlaneAt(axial, direction, near.deformation, found))
            found = Integrate(near.deformation);
        return found;
    };

    const double userPhi = Settings().phi;
    // Worked out once for all components: kuo of each is read from the same plane.
    std::optional<DetailedIntegrationResult> bending;
    std::optional<DetailedIntegrationResult> atAxial;
    double phi = 1.0;
    for (const auto& [index, part] : Components())
    {
        if (!part.ConcreteExist())
            continue;
        const std::vector<CBar>& bars = part.Concrete().Bars();
        // Tendons rank with class N reinforcement (AS 3600 Table 2.2.2): only the uniform
        // elongation of reinforcing bars makes a section ductility class L.
        bool classL = false;
        for (const CBar& bar : bars)
        {
            const Data::Design::CMatRebar& rebar = ReinforcementMaterial(bar.Grade());
            const bool tendon =
                rebar.Type() == kRebarTendon || std::fabs(BarPreStrain(bar, 1.0)) > 0.0;
            classL = classL || (!tendon && rebar.EpsilonU() < 0.0499);
        }
        rule.SetPlain(bars.empty());
        rule.SetClassL(classL);

        double phiComponent = 0.0;
        if (m < kTolerance || m < 1e-6 ||
            !UsesBendingPlane(userPhi, n, balancedAxial, classL, bars.empty()))
        {
            // The rule gives its factor without the depth ratio: the ultimate planes are not
            // sought.
            if (IsAS3600_01())
                phiComponent = rule.Phi01(userPhi, n, m, 0.0);
            else if (IsAS3600_18())
                phiComponent = rule.Phi18(userPhi, n, m, 0.0);
            else
                phiComponent = rule.Phi09(userPhi, n, m, 0.0);
        }
        else
        {
            if (!bending)
                bending = ultimate(0.0);
            const auto& details = bending->componentDetails.at(index);
            if (IsAS3600_01())
            {
                if (!atAxial)
                    atAxial = ultimate(n);
                rule.SetMud(std::hypot(atAxial->load.myy, atAxial->load.mzz));
                rule.SetMu0(std::hypot(bending->load.myy, bending->load.mzz));
                phiComponent = rule.Phi01(userPhi, n, m, details.ku);
            }
            else if (IsAS3600_18())
                phiComponent = rule.Phi18(userPhi, n, m, details.kuo);
            else
                phiComponent = rule.Phi09(userPhi, n, m, details.kuo);
        }
        phi = std::fmin(phi, phiComponent);
    }
    result.ApplyReductionFactor(phi);
}

bool CIntegration9::UsesBendingPlane(double userPhi, double n, double nub, bool classL,
                                     bool plain) const
{
    // AS 3600 Table 2.2.2: a factor the user gives, plain concrete, a compression beyond the
    // balanced load (0.6, or 0.65 under the 2018 edition) and class L reinforcement in tension
    // (0.64) do not depend on ku or kuo.
    if (std::fabs(userPhi) >= 1e-10 || plain)
        return false;
    if (n < -1e-6)
    {
        const bool between = (IsAS3600_01() ? nub < n : nub <= n) && std::fabs(nub) >= 1e-10;
        return between;
    }
    if (n > 1e-6 && classL && !IsAS3600_01())
        return false;
    return true;
}

double CIntegration9::FindMinTargetKuoAS() const
{
    double target = std::numeric_limits<double>::infinity();
    for (const auto& [index, part] : Components())
    {
        if (part.MaterialType() != Kavro::MAT_CONCRETE || !part.ConcreteExist() ||
            part.Concrete().Bars().empty())
            continue;
        const Data::Design::CMatRebar* weakest = nullptr;
        for (const CBar& bar : part.Concrete().Bars())
        {
            const Data::Design::CMatRebar& rebar = ReinforcementMaterial(bar.Grade());
            if (weakest == nullptr || rebar.Fy() < weakest->Fy())
                weakest = &rebar;
        }
        target = std::fmin(target, 0.003 / (weakest->Fy() / weakest->E() + 0.003));
    }
    return target;
}

bool CIntegration9::ShouldApplyReductionFactors() const
{
    return LoadState() == Data::LOADSTATE_ULS && ConcreteCode().IsStrengthReduction();
}

std::pair<bool, double> CIntegration9::ReduceAxialCapacity() const
{
    return {Settings().isReducedAxial, Settings().reducedAxialFactor};
}

bool CIntegration9::IsACI() const
{
    return ConcreteCode().IsACI();
}

bool CIntegration9::IsAS() const
{
    return ConcreteCode().IsAS();
}

bool CIntegration9::IsEurocode() const
{
    return ConcreteCode().IsEurocode();
}

bool CIntegration9::IsAS3600_01() const
{
    return ConcreteCode().IsAS3600_01();
}

bool CIntegration9::IsAS3600_09() const
{
    return ConcreteCode().IsAS3600_09();
}

bool CIntegration9::IsAS3600_18() const
{
    return ConcreteCode().IsAS3600_18();
}

bool CIntegration9::IsAASHTO() const
{
    return ConcreteCode().IsAASHTO();
}

bool CIntegration9::IsIS456() const
{
    return ConcreteCode().IsIS456();
}

Vec2<double> CIntegration9::SectionForceCentroid() const
{
    const double u1 = Integrate(Deformation(1.0, 0.0, 0.0)).deformationUtilisation;
    const double u2 = Integrate(Deformation(-1.0, 0.0, 0.0)).deformationUtilisation;
    const PellixLoad r1 = Integrate(Deformation(0.99 / u1, 0.0, 0.0)).load;
    const PellixLoad r2 = Integrate(Deformation(-0.99 / u2, 0.0, 0.0)).load;
    const double n = r1.fx + r2.fx;
    if (std::fabs(n) < kTolerance)
        return {0.0, 0.0};
    // A force fx at (y, z) has myy = fx z and mzz = -fx y.
    return {-(r1.mzz + r2.mzz) / n, (r1.myy + r2.myy) / n};
}

// Strain limits ---------------------------------------------------------------------------------

StrainLimitedDeformation CIntegration9::StrainLimits(bool balancedYield, bool tendonsYield) const
{
    StrainLimitedDeformation limits;
    for (const auto& [index, part] : Components())
    {
        const CMatCurveParam curve = ComponentMatCurve(index, LoadState());
        const bool yield = balancedYield && part.MaterialType() == Kavro::MAT_STEEL;
        const double t = yield ? curve.EpsilonElas(Data::LOADSIGN_TENSION)
                               : curve.EpsilonFail(Data::LOADSIGN_TENSION);
        const double c = yield ? curve.EpsilonElas(Data::LOADSIGN_COMPRESSION)
                               : curve.EpsilonFail(Data::LOADSIGN_COMPRESSION);
        for (const CPolygon& polygon : part.StoredPolygons())
        {
            for (const Vec2<double>& point : polygon.Points())
                limits.Add(LimitingStrain{t, -c}, point);
        }
        if (part.MaterialType() != Kavro::MAT_CONCRETE)
            continue;
        for (const CBar& bar : BarsOf(part))
        {
            const double p = BarPreStrain(bar, 1.0);
            const Data::Design::CMatRebar& rebar = ReinforcementMaterial(bar.Grade());
            const CMatCurveParam& barCurve = rebar.Curve(Data::LOADSTATE_ULS);
            const bool barYield = balancedYield && (rebar.Type() == 1 ||
                                                    (tendonsYield && rebar.Type() == kRebarTendon));
            const double tb = barYield ? barCurve.EpsilonElas(Data::LOADSIGN_TENSION)
                                       : barCurve.EpsilonFail(Data::LOADSIGN_TENSION);
            const double cb =
                std::fmax(c, barYield ? barCurve.EpsilonElas(Data::LOADSIGN_COMPRESSION)
                                      : barCurve.EpsilonFail(Data::LOADSIGN_COMPRESSION));
            limits.Add(LimitingStrain{tb + p, -cb}, bar.Position());
        }
    }
    return limits;
}

StrainLimitedDeformation CIntegration9::UltimateStrainLimits() const
{
    return StrainLimits(false);
}

StrainLimitedDeformation CIntegration9::NoTensionLimits() const
{
    StrainLimitedDeformation limits = UltimateStrainLimits();
    limits.SetNoTension();
    return limits;
}

StrainLimitedDeformation CIntegration9::BalancedYieldStrainLimits() const
{
    return StrainLimits(true);
}

StrainLimitedDeformation CIntegration9::UltimateCrackingLimits() const
{
    StrainLimitedDeformation limits = UltimateStrainLimits();
    for (const auto& [index, part] : Components())
    {
        if (part.MaterialType() != Kavro::MAT_CONCRETE)
            continue;
        const double ec =
            ConcreteCodeData()->CrackingStrain(ConcreteMaterial(part.MaterialGrade()));
        for (const CPolygon& polygon : part.StoredPolygons())
        {
            for (const Vec2<double>& point : polygon.Points())
                limits.Add(LimitingStrain{-ec, -1.0}, point);
        }
    }
    return limits;
}

StrainLimitedDeformation CIntegration9::NoCompressionLimits() const
{
    StrainLimitedDeformation limits = UltimateStrainLimits();
    limits.SetNoCompression();
    return limits;
}

Vec3<double> CIntegration9::GetDeformationLimits() const
{
    const double u1 = Integrate(Deformation(1.0, 0.0, 0.0)).deformationUtilisation;
    const double u2 = Integrate(Deformation(-1.0, 0.0, 0.0)).deformationUtilisation;
    const double e = 1.0 / std::fmin(u1, u2);
    double ymax = 0.0;
    double zmax = 0.0;
    const auto extend = [&](const Vec2<double>& point)
    {
        ymax = std::fmax(ymax, std::fabs(point.x));
        zmax = std::fmax(zmax, std::fabs(point.y));
    };
    for (const auto& [index, part] : Components())
    {
        for (const CPolygon& polygon : part.StoredPolygons())
        {
            for (const Vec2<double>& point : polygon.Points())
                extend(point);
        }
        for (const CBar& bar : BarsOf(part))
            extend(bar.Position());
    }
    return {e, e / zmax, e / ymax};
}

DetailedIntegrationResult CIntegration9::FailureDeformationResult(Deformation deformation) const
{
    DetailedIntegrationResult result = Integrate(deformation);
    for (int i = 0; i < kMaxRescalings; ++i)
    {
        const double u = result.deformationUtilisation;
        if (!(u > 1.0 || u < 0.99))
            break;
        deformation = deformation * (0.999 / u);
        result = Integrate(deformation);
    }
    return result;
}

namespace
{
/// How `SignChange` looks for a change of sign.
struct Bracketing
{
    /// The first step, where no slope is known.
    double step = 0.0;
    /// No farther than [lo, hi].
    double lo = 0.0;
    double hi = 0.0;
    /// The bracket's width at which the search ends.
    double width = 0.0;
    /// A value this small is the root.
    double enough = 0.0;
    /// A value this small is the root once the narrowing stops gaining on it: where the
    /// function carries roundings larger than `enough`.
    double settle = 0.0;
    /// A guess of the function's slope (positive), NaN where none is known: the first step then
    /// goes where the guess puts the root, a little beyond.
    double slope = std::numeric_limits<double>::quiet_NaN();
};

/// Where a function of one variable changes sign, narrowed by the Illinois rule (regula falsi
/// that halves the weight of an end kept twice) until the bracket is `how.width` wide or a value
/// is within `how.enough` of zero. `f` gives NaN where it cannot be evaluated. Starts from `x0`,
/// stepping against the sign of its value, doubling, within [lo, hi]. Where the narrowing stops
/// gaining (a function that bends sharply, or steps) the bracket is halved instead; where it has
/// come within `how.settle` and gains no more (roundings), it ends there. It ends on the end
/// nearer zero.
template <class F> std::optional<double> SignChange(F&& f, double x0, const Bracketing& how)
{
    double a = std::clamp(x0, how.lo, how.hi);
    double fa = f(a);
    if (!std::isfinite(fa))
        return std::nullopt;
    if (std::fabs(fa) <= how.enough)
        return a;
    // Bracketing: f is taken to grow with x. From a known slope the first step goes a quarter
    // beyond where it puts the root, so that a slope that holds brackets the root at once.
    double step = how.step;
    if (how.slope > 0.0 && std::isfinite(how.slope))
        step = std::fmax(1.25 * std::fabs(fa) / how.slope, how.width);
    double b = a;
    double fb = fa;
    for (int i = 0; i < 64; ++i)
    {
        const double next = std::clamp(b + (fb > 0.0 ? -step : step), how.lo, how.hi);
        if (next == b)
            return std::nullopt;
        a = b;
        fa = fb;
        b = next;
        fb = f(b);
        if (!std::isfinite(fb))
            return std::nullopt;
        if (std::fabs(fb) <= how.enough)
            return b;
        if ((fa < 0.0) != (fb < 0.0))
            break;
        step *= 2.0;
    }
    if ((fa < 0.0) == (fb < 0.0))
        return std::nullopt;
    int kept = 0;
    // The least value so far, and the narrowings since it last fell by half.
    double least = std::fmin(std::fabs(fa), std::fabs(fb));
    int idle = 0;
    for (int i = 0; i < 200 && std::fabs(b - a) > how.width; ++i)
    {
        if (idle >= 4 && least <= how.settle)
            break;
        double x = (a * fb - b * fa) / (fb - fa);
        // A rounding that puts the estimate on or beyond an end, or steps that no longer
        // gain, take the middle instead.
        if (!(x > std::fmin(a, b) && x < std::fmax(a, b)) || idle >= 3)
            x = 0.5 * (a + b);
        const double fx = f(x);
        if (!std::isfinite(fx))
            return std::nullopt;
        if (std::fabs(fx) <= how.enough)
            return x;
        if (std::fabs(fx) <= 0.5 * least)
        {
            least = std::fabs(fx);
            idle = 0;
        }
        else
            ++idle;
        if ((fx < 0.0) == (fb < 0.0))
        {
            b = x;
            fb = fx;
            if (kept++ > 0)
                fa *= 0.5;
        }
        else
        {
            a = b;
            fa = fb;
            b = x;
            fb = fx;
            kept = 0;
        }
    }
    return std::fabs(fa) < std::fabs(fb) ? a : b;
}
} // namespace

void CIntegration9::SetTension(Data::MatTension tension)
{
    CTarnexBase9::SetTension(tension);
    // The planes found under the behaviour before are not this integrator's; a copy that
    // keeps that behaviour keeps them.
    m_planes = std::make_shared<PlaneMemo>();
}

bool CIntegration9::UltimatePlaneAt(double axial, const Vec2<double>& moment,
                                    const Deformation& start,
                                    DetailedIntegrationResult& found) const
{
    const std::array<std::uint64_t, 6> key = PlaneMemo::Key(axial, moment, start);
    PlaneMemo& memo = *m_planes;
    {
        const std::lock_guard<std::mutex> lock(memo.mutex);
        for (const PlaneMemo::Entry& entry : memo.entries)
        {
            if (entry.key != key)
                continue;
            if (entry.found)
                found = entry.plane;
            return entry.found;
        }
    }
    PlaneMemo::Entry entry;
    entry.key = key;
    entry.found = SearchUltimatePlane(axial, moment, start, entry.plane);
    if (entry.found)
        found = entry.plane;
    const bool result = entry.found;
    const std::lock_guard<std::mutex> lock(memo.mutex);
    memo.entries.push_front(std::move(entry));
    if (memo.entries.size() > PlaneMemo::kKept)
        memo.entries.pop_back();
    return result;
}

bool CIntegration9::SearchUltimatePlane(double axial, const Vec2<double>& moment,
                                        const Deformation& start,
                                        DetailedIntegrationResult& found) const
{
    const double reach = m_reach;
    if (!(reach > 0.0) || !(std::hypot(moment.x, moment.y) > 0.0))
        return false;
    const double wanted = std::atan2(moment.y, moment.x);

    // A plane is taken as (a, cos t, sin t), ex per unit curvature a (a length) and the
    // curvature's direction t, scaled out to the strain limits. The scale of the last plane
    // starts the next: with limits proportional to the plane, it is then found in two steps.
    const double startCurvature = std::hypot(start.kyy, start.kzz);
    double scale = std::isfinite(startCurvature) && startCurvature > 0.0 ? startCurvature : 1.0;
    // The scale is sought on the strain limits alone; the plane found is integrated once.
    const auto atLimit = [&](double t, double a)
    {
        const Deformation unit(a, std::cos(t), std::sin(t));
        const double at = ScaleToLimit([&](double s) { return UtilisationAt(unit * s); }, scale);
        if (!std::isfinite(at))
            return std::optional<DetailedIntegrationResult>();
        scale = at;
        return std::optional<DetailedIntegrationResult>(Integrate(unit * scale));
    };

    // For a direction t: a, and the plane, at which the axial force is the one wanted. With
    // a beyond the reach every fibre is strained alike in sign.
    const double bound = 1.01 * reach;
    double a = std::isfinite(start.ex) && std::hypot(start.kyy, start.kzz) > 0.0
                   ? std::clamp(start.ex / std::hypot(start.kyy, start.kzz), -bound, bound)
                   : 0.0;
    std::optional<DetailedIntegrationResult> plane;
    // The axial force's residual is measured against the moment's size over the reach.
    const double force = std::hypot(moment.x, moment.y) / reach;
    // The direction of the last plane sought at the axial force wanted. Its a moves with the
    // direction by about the reach per radian: the next search steps by that from it. (The
    // axial force is no guide: where a strand at its law's end governs, it keeps two levels,
    // the concrete's and the strand's, with a steep step between them about the strand.)
    double lastT = std::numeric_limits<double>::quiet_NaN();
    const auto atAxial = [&](double t) -> std::optional<DetailedIntegrationResult>
    {
        // The plane nearest the axial force wanted, kept so that the root found is not
        // worked out again.
        std::optional<DetailedIntegrationResult> best;
        double bestX = std::numeric_limits<double>::quiet_NaN();
        double bestScale = scale;
        double bestExcess = std::numeric_limits<double>::infinity();
        const auto excess = [&](double x)
        {
            std::optional<DetailedIntegrationResult> r = atLimit(t, x);
            if (!r)
                return std::numeric_limits<double>::quiet_NaN();
            const double value = r->load.fx - axial;
            if (std::fabs(value) < bestExcess)
            {
                bestExcess = std::fabs(value);
                bestX = x;
                bestScale = scale;
                best = std::move(r);
            }
            return value;
        };
        Bracketing how;
        how.step = std::isfinite(lastT)
                       ? std::clamp(std::fabs(t - lastT) * reach, 1e-9 * reach, 0.02 * reach)
                       : 0.02 * reach;
        how.lo = -bound;
        how.hi = bound;
        how.width = 1e-12 * reach;
        how.enough = 0.1 * kPlaneResidual * force;
        how.settle = kAxialFound * force;
        lastT = t;
        const std::optional<double> root = SignChange(excess, a, how);
        if (!root)
            return std::nullopt;
        // Where roundings end the search, an end of the bracket may lie farther from the force
        // wanted than a plane tried before it.
        if (best && (bestX == *root || bestExcess <= how.settle))
        {
            a = bestX;
            scale = bestScale;
            return best;
        }
        a = *root;
        return atLimit(t, a);
    };
    // The difference of a plane's direction of moment from the one wanted, in (-pi, pi]. A
    // plane that carries no moment has no direction: not a rounding's worth of the one wanted
    // (the signed zeros of a plane whose fibres have all failed give atan2 any of them).
    const double least = 1e-9 * std::hypot(moment.x, moment.y);
    const auto turnOf = [&](const DetailedIntegrationResult& r)
    {
        if (!(std::hypot(r.load.myy, r.load.mzz) > least))
            return std::numeric_limits<double>::quiet_NaN();
        return std::remainder(std::atan2(r.load.mzz, r.load.myy) - wanted, 2.0 * std::numbers::pi);
    };
    // The plane at the axial force wanted nearest the direction wanted so far.
    std::optional<DetailedIntegrationResult> closest;
    double closestTurn = std::numeric_limits<double>::infinity();
    // The same for the plane at the axial force wanted in the direction t.
    const auto turn = [&](double t)
    {
        plane = atAxial(t);
        const double value = plane ? turnOf(*plane) : std::numeric_limits<double>::quiet_NaN();
        // Where the axial force steps across the value wanted, the search in a ends beside the
        // step, on a plane that is not at it.
        if (std::fabs(value) < closestTurn &&
            std::fabs(plane->load.fx - axial) <= kAxialFound * force)
        {
            closestTurn = std::fabs(value);
            closest = plane;
        }
        return value;
    };
    const double t0 =
        std::hypot(start.kyy, start.kzz) > 0.0 ? std::atan2(start.kzz, start.kyy) : wanted;
    double nearest = t0;

    // Newton's steps on (t, a) from (t, x), with differences for derivatives: a few steps
    // where the surface is smooth about the plane. Where they stall (a kink, where the
    // governing limit passes from one fibre to another) the two searches of one variable
    // below find it.
    const auto newton = [&](double tStart, double xStart)
    {
        const auto residual = [&](double t, double x, DetailedIntegrationResult* r)
        {
            const auto at = atLimit(t, x);
            if (!at)
                return Vec2<double>(std::numeric_limits<double>::quiet_NaN(), 0.0);
            if (r != nullptr)
                *r = *at;
            return Vec2<double>((at->load.fx - axial) / force, turnOf(*at));
        };
        double t = tStart;
        double x = xStart;
        DetailedIntegrationResult current;
        Vec2<double> r = residual(t, x, &current);
        const double ht = 1e-7;
        const double hx = 1e-7 * reach;
        // A plane whose axial force and direction of moment are the ones wanted to a few
        // roundings is the plane: no step can then improve on it, and where the surface has a
        // kink at it none would be found.
        const auto reached = [](const Vec2<double>& v)
        { return std::fabs(v.x) <= kPlaneResidual && std::fabs(v.y) <= kPlaneResidual; };
        // The derivatives by differences at the start, then Broyden's updates along the steps
        // taken; taken afresh where the updated ones stop helping.
        double j00 = 0.0;
        double j01 = 0.0;
        double j10 = 0.0;
        double j11 = 0.0;
        bool fresh = false;
        const auto differences = [&]
        {
            const Vec2<double> rt = residual(t + ht, x, nullptr);
            const Vec2<double> rx = residual(t, x + hx, nullptr);
            j00 = (rt.x - r.x) / ht;
            j10 = (rt.y - r.y) / ht;
            j01 = (rx.x - r.x) / hx;
            j11 = (rx.y - r.y) / hx;
            fresh = true;
            return std::isfinite(j00 + j01 + j10 + j11);
        };
        if (std::isfinite(r.x) && std::isfinite(r.y) && reached(r))
        {
            found = current;
            return true;
        }
        bool model = std::isfinite(r.x) && std::isfinite(r.y) && differences();
        for (int i = 0; i < 24 && model; ++i)
        {
            if (reached(r))
            {
                found = current;
                return true;
            }
            const double det = j00 * j11 - j01 * j10;
            const double dt = -(j11 * r.x - j01 * r.y) / det;
            const double dx = -(j00 * r.y - j10 * r.x) / det;
            bool improved = false;
            for (double fraction = 1.0;
                 std::isfinite(dt) && std::isfinite(dx) && fraction > 1.0 / 32.0; fraction *= 0.5)
            {
                DetailedIntegrationResult next;
                const double st = fraction * dt;
                const double sx = fraction * dx;
                // Beyond the bound every fibre is strained alike in sign: nothing is gained.
                if (std::fabs(x + sx) > bound)
                    continue;
                const Vec2<double> nr = residual(t + st, x + sx, &next);
                if (!(std::hypot(nr.x, nr.y) < std::hypot(r.x, r.y)))
                    continue;
                // Broyden's update along the step, in (t, a / reach), which weigh alike.
                const double ut = st;
                const double ux = sx / reach;
                const double squared = ut * ut + ux * ux;
                const double mx = nr.x - r.x - (j00 * st + j01 * sx);
                const double my = nr.y - r.y - (j10 * st + j11 * sx);
                if (squared > 0.0)
                {
                    j00 += mx * ut / squared;
                    j01 += mx * ux / squared / reach;
                    j10 += my * ut / squared;
                    j11 += my * ux / squared / reach;
                }
                t += st;
                x += sx;
                r = nr;
                current = next;
                improved = true;
                fresh = false;
                break;
            }
            if (improved)
            {
                if (reached(r) || (std::fabs(dt) <= 1e-13 && std::fabs(dx) <= 1e-13 * reach))
                {
                    found = current;
                    return true;
                }
                continue;
            }
            if (fresh)
                break;
            model = differences();
        }
        // Steps that stall within a few hundred roundings of the plane, where the strain limit
        // passes from a prestrained fibre to another about it, have found it as nearly as the
        // search of one variable below would accept.
        if (std::isfinite(r.x) && std::isfinite(r.y) && std::fabs(r.x) <= kPlaneStalled &&
            std::fabs(r.y) <= kPlaneStalled)
        {
            found = current;
            return true;
        }
        // The searches below start where the steps got to.
        if (std::isfinite(t) && std::isfinite(x) && std::isfinite(r.x) && std::isfinite(r.y))
        {
            nearest = t;
            a = std::clamp(x, -bound, bound);
        }
        return false;
    };
    const double startA = a;
    if (newton(t0, startA))
        return true;
    // A start across a kink from the plane sought (a facet of planes straining the whole
    // section in tension, where the bending plane sought compresses a part of it) sends the
    // steps the wrong way. They start again from the plane at the axial force sought in the
    // start's direction, found by the search of one variable, which holds to its bracket.
    a = startA;
    if (atAxial(t0) && newton(t0, a))
        return true;

    // The direction of moment turns with the plane's about as fast: a first step of the turn
    // left brackets the direction wanted at once.
    Bracketing how;
    how.step = 1e-4;
    how.lo = t0 - std::numbers::pi / 2.0;
    how.hi = t0 + std::numbers::pi / 2.0;
    how.width = 1e-12;
    how.enough = 0.1 * kPlaneResidual;
    how.settle = kPlaneFound;
    how.slope = 1.0;
    const std::optional<double> t = SignChange(turn, nearest, how);
    if (!t || !closest || !(closestTurn <= kPlaneFound))
        return false;
    found = *closest;
    return true;
}

UniaxialDeformationResults CIntegration9::GetUniaxialDeformationResults() const
{
    const Deformation directions[6] = {
        {-1.0, 0.0, 0.0}, {1.0, 0.0, 0.0},  {0.0, -1.0, 0.0},
        {0.0, 1.0, 0.0},  {0.0, 0.0, -1.0}, {0.0, 0.0, 1.0},
    };
    UniaxialDeformationResults results;
    for (std::size_t i = 0; i < 6; ++i)
        results[i] = FailureDeformationResult(directions[i]);
    return results;
}

DetailedIntegrationResult CIntegration9::GetBalancedYieldResponse(double angle) const
{
    return Integrate(BalancedYieldStrainLimits().LimitingDeformation(angle));
}

} // namespace Kavro::Tarnex::Pellix9
