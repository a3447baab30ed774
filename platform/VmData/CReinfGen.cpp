/*
 * Turns the bar layers of a component's inputs into bar groups with coordinates, and its link
 * layers into link zones. `getBars` first settles what the layers share (reference point, link
 * diameter, outlines), then `PlaceInput` works through one input's layers in order. A bar layer
 * becomes a list of stations, a point and a direction, derived from the user's points or from the
 * outline moved inwards by the cover; a station is then widened into its bundle. A step that
 * cannot go on calls `Refuse`, and `getBars` turns that into one message naming the input and the
 * component.
 */
#include "VmData/CReinfGen.h"

#include "VmData/detail/DescriptionText.h"
#include "VmData/detail/Region.h"
#include "VmUtil/StringConv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace Kavro::Data::Rebar
{

namespace
{

/// Why a layer cannot be placed; `getBars` turns it into its std::runtime_error.
struct PlacementError
{
    std::string reason;
};

// Takes the place of an error return in the helpers. The text is the bare reason, since the
// helpers do not know which input they work for. `PlacementError` has no std::exception base, so a
// handler for std::exception does not catch it; `getBars` has to.
[[noreturn]] void Refuse(std::string reason)
{
    throw PlacementError{std::move(reason)};
}

bool Finite(const Vec2<double>& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

/// A bar line whose points, sides and perimeter are all finite: every length and count derived
/// from it below is then finite too.
void CheckPath(const CPolygon& path, const char* what)
{
    for (const auto& point : path.Points())
        if (!Finite(point))
            Refuse(std::string(what) + " has a point that is not finite");
    // Finite points can still lie so far apart that a side overflows, for example from -1e308 to
    // 1e308, and finite sides can sum to an infinite perimeter.
    for (int i = 0; i < path.NumPoint(); ++i)
        if (!std::isfinite(path.Edge(i).Length()))
            Refuse(std::string(what) + " has a side whose length is not finite");
    if (!std::isfinite(path.Perimeter()))
        Refuse(std::string(what) + " has a perimeter that is not finite");
}

/// A bar position and the direction along the layer there (unit vector).
struct Station
{
    Vec2<double> point;
    Vec2<double> direction{1.0, 0.0};
};

/// Point and direction at distance s along the closed path of a polygon from its first point.
Station AlongPath(const CPolygon& path, double s)
{
    const int n = path.NumPoint();
    const double perimeter = path.Perimeter();
    // Wraps s into one turn of the path, negative values included: with perimeter 2.0, 2.3 becomes
    // 0.3 and -0.5 becomes 1.5. `AroundPerimeter` relies on it, because its last stretch may run
    // past the first point of the path.
    if (perimeter > 0.0)
        s = std::fmod(std::fmod(s, perimeter) + perimeter, perimeter);
    for (int i = 0; i < n; ++i)
    {
        const CEdge edge = path.Edge(i);
        const double length = edge.Length();
        // The last side takes what is left, so rounding in the subtractions cannot run s off the
        // end. An s equal to the length still counts as this side, so the point shared by two
        // sides takes the direction of the one ending there.
        if (s <= length || i == n - 1)
        {
            const Vec2<double> d = edge.End() - edge.Start();
            return {edge.PointAt(length > 0.0 ? std::min(s / length, 1.0) : 0.0),
                    length > 0.0 ? d / length : Vec2<double>{1.0, 0.0}};
        }
        s -= length;
    }
    return {};
}

/// Positions for a count (or a pitch) along a straight stretch from a to b.
std::vector<Station> AlongLine(const Vec2<double>& a, const Vec2<double>& b, int count,
                               double pitch)
{
    std::vector<Station> stations;
    if (!Finite(a) || !Finite(b))
        Refuse("a line end is not finite");
    const double length = (b - a).norm();
    if (!std::isfinite(length))
        Refuse("the line length is not finite");
    if (count > kMaxBarPositions)
        Refuse("more than " + std::to_string(kMaxBarPositions) + " bar positions");
    const Vec2<double> direction = length > 0.0 ? (b - a) / length : Vec2<double>{1.0, 0.0};
    if (pitch > 0.0)
    {
        if (!std::isfinite(pitch))
            Refuse("the pitch is not finite");
        // The 1e-9 keeps a pitch that fits exactly from losing its last bar: 0.6 / 0.2 comes out
        // just under 3 in doubles and still gives 3 + 1 = 4 positions.
        const double fit = std::floor(length / pitch + 1e-9) + 1.0;
        // Tested on the double, before the cast, because a tiny pitch can give a value that no int
        // holds.
        if (count <= 0 && !(fit <= kMaxBarPositions))
            Refuse("the pitch fits more than " + std::to_string(kMaxBarPositions) +
                   " bar positions on the line");
        // A given count overrides the fit: the bars keep the pitch from a and may end short of b
        // or run past it. Five bars at 0.3 on a line of 1.0 end at 1.2.
        const int n = count > 0 ? count : static_cast<int>(fit);
        for (int i = 0; i < n; ++i)
            stations.push_back({a + direction * (pitch * i), direction});
        return stations;
    }
    // Without a pitch the bars divide the line evenly with both ends occupied: 5 on a length of
    // 1.0 stand at 0, 0.25, 0.5, 0.75 and 1.0. A single bar stands at a, which also keeps n - 1
    // from being zero below.
    const int n = std::max(count, 1);
    if (n == 1)
        return {{a, direction}};
    for (int i = 0; i < n; ++i)
        stations.push_back({a + (b - a) * (static_cast<double>(i) / (n - 1)), direction});
    return stations;
}

/// Corners of a closed bar line: points where the direction turns by more than 10 degrees.
std::vector<int> Corners(const CPolygon& path)
{
    std::vector<int> corners;
    const int n = path.NumPoint();
    for (int i = 0; i < n; ++i)
    {
        Vec2<double> in = path.Point(i) - path.Point((i + n - 1) % n);
        Vec2<double> out = path.Point((i + 1) % n) - path.Point(i);
        const double inLength = in.norm();
        const double outLength = out.norm();
        if (!(inLength > 0.0) || !(outLength > 0.0))
            continue;
        // Unit vectors: the products of two sides of a large outline would overflow.
        in = in / inLength;
        out = out / outLength;
        // Signed turn from the incoming to the outgoing side; its size decides, so reentrant
        // corners count too. A rectangle turns 90 degrees at its points, while a circle drawn with
        // 72 equal sides turns 5 and has no corners.
        const double turn = std::atan2(in.cross(out), in.dot(out));
        if (std::abs(turn) > std::numbers::pi / 18.0)
            corners.push_back(i);
    }
    return corners;
}

// Positions around a closed bar line, by count, else by pitch, else one for each corner. With at
// least as many bars as corners, the corners are filled first and the rest shared over the
// stretches between them; otherwise the bars are spaced evenly from the first point and may miss
// the corners. A line without corners, given neither count nor pitch, gets no positions.
std::vector<Station> AroundPerimeter(const CPolygon& path, int count, double pitch)
{
    CheckPath(path, "the bar line around the outline");
    const double perimeter = path.Perimeter();
    if (!(perimeter > 0.0))
        return {};
    std::vector<double> cumulative(static_cast<size_t>(path.NumPoint()) + 1, 0.0);
    for (int i = 0; i < path.NumPoint(); ++i)
        cumulative[static_cast<size_t>(i) + 1] =
            cumulative[static_cast<size_t>(i)] + path.Edge(i).Length();
    const std::vector<int> corners = Corners(path);
    int n = count;
    if (n <= 0)
    {
        // The limits are tested before the casts, since a value too large for an int has no
        // defined conversion. Perimeter 2.0 with pitch 0.3 gives 6.67, rounded to 7 bars, so the
        // real spacing can differ a little from the pitch.
        if (pitch > 0.0 && !(perimeter / pitch <= kMaxBarPositions))
            Refuse("the pitch fits more than " + std::to_string(kMaxBarPositions) +
                   " bar positions around the bar line");
        if (pitch <= 0.0 && corners.size() > static_cast<size_t>(kMaxBarPositions))
            Refuse("the bar line has more than " + std::to_string(kMaxBarPositions) + " corners");
        n = pitch > 0.0 ? std::max(1, static_cast<int>(std::lround(perimeter / pitch)))
                        : static_cast<int>(corners.size());
    }
    if (n > kMaxBarPositions)
        Refuse("more than " + std::to_string(kMaxBarPositions) + " bar positions");
    std::vector<double> distances;
    const size_t c = corners.size();
    if (c > 0 && static_cast<size_t>(n) >= c)
    {
        // Every corner first, then the rest over the stretches between corners in proportion
        // to their lengths (largest remainders; earlier stretches win ties).
        const int rest = n - static_cast<int>(c);
        std::vector<double> lengths(c);
        for (size_t k = 0; k < c; ++k)
        {
            const double from = cumulative[static_cast<size_t>(corners[k])];
            // The stretch after the last corner closes over the first point, hence the added
            // perimeter; with a single corner it is the whole perimeter.
            const double to = k + 1 < c ? cumulative[static_cast<size_t>(corners[k + 1])]
                                        : cumulative[static_cast<size_t>(corners[0])] + perimeter;
            lengths[k] = to - from;
        }
        // Ten bars on a 0.6 by 0.4 bar line leave 6 for the sides. The ideal shares 1.8, 1.2, 1.8
        // and 1.2 give 1 each, and the 2 still missing go to the largest remainders, the long
        // sides, which ends in 2, 1, 2 and 1 bars between the corners.
        std::vector<int> share(c);
        std::vector<std::pair<double, size_t>> remainders;
        int given = 0;
        for (size_t k = 0; k < c; ++k)
        {
            // The stretches are finite and sum to the perimeter, so the ideal share lies in
            // [0, rest]; the clamps keep rounding from giving more than `rest` in total.
            const double ideal =
                std::clamp(rest * (lengths[k] / perimeter), 0.0, static_cast<double>(rest));
            share[k] = std::min(static_cast<int>(std::floor(ideal + 1e-12)), rest - given);
            given += share[k];
            remainders.emplace_back(ideal - share[k], k);
        }
        std::stable_sort(remainders.begin(), remainders.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first + 1e-12; });
        const int missing = rest - given;
        // Rounding down costs a stretch less than one bar, so `missing` is expected within c; the
        // test guards the index into `remainders`.
        if (missing < 0 || static_cast<size_t>(missing) > c)
            Refuse("the bar positions cannot be spread over the sides");
        for (int k = 0; k < missing; ++k)
            ++share[remainders[static_cast<size_t>(k)].second];
        for (size_t k = 0; k < c; ++k)
        {
            const double start = cumulative[static_cast<size_t>(corners[k])];
            distances.push_back(start);
            // Splits the stretch into share + 1 equal gaps, so that its bars stay off the corners:
            // 2 bars on a 0.6 side stand at 0.2 and 0.4.
            for (int j = 1; j <= share[k]; ++j)
                distances.push_back(start + lengths[k] * j / (share[k] + 1));
        }
    }
    else
    {
        for (int j = 0; j < n; ++j)
            distances.push_back(perimeter * j / n);
    }
    std::vector<Station> stations;
    for (double s : distances)
        stations.push_back(AlongPath(path, s));
    return stations;
}

/// The highest (top) or lowest stretch of a bar line, from its least to its greatest y.
std::vector<Station> AlongFace(const CPolygon& path, bool top, int count, double pitch)
{
    if (path.NumPoint() == 0)
        return {};
    CheckPath(path, top ? "the bar line along the top face" : "the bar line along the bottom face");
    Vec2<double> least;
    Vec2<double> greatest;
    path.Bounds(least, greatest);
    const double level = top ? greatest.y : least.y;
    const double tolerance = 1e-9 * std::max(1.0, greatest.y - least.y);
    double yMin = std::numeric_limits<double>::max();
    double yMax = -std::numeric_limits<double>::max();
    for (const auto& point : path.Points())
        if (std::abs(point.y - level) <= tolerance)
        {
            yMin = std::min(yMin, point.x);
            yMax = std::max(yMax, point.x);
        }
    const int n = std::max(count, 1);
    // A single bar without a pitch goes to the middle of the face; `AlongLine` would put it at the
    // end.
    if (n == 1 && pitch <= 0.0)
        return {{{(yMin + yMax) / 2.0, level}, {1.0, 0.0}}};
    return AlongLine({yMin, level}, {yMax, level}, count, pitch);
}

// The most specific cover wins: the reinforcement's own top or bottom cover, then its general
// cover, then the component's cover. From the component, the two face rows take the cover of their
// side and other definitions take the greatest one, since their bars may lie near more than one
// face.
double CoverFor(const CSecComp& component, int definition)
{
    const Reinforcement* reinforcement =
        component.ConcreteExist() ? &component.Concrete().GetReinforcement() : nullptr;
    if (reinforcement != nullptr)
    {
        if (definition == kRebarTop && reinforcement->IsTopCoverSet())
            return reinforcement->TopCover();
        if (definition == kRebarBottom && reinforcement->IsBottomCoverSet())
            return reinforcement->BottomCover();
        if (reinforcement->IsCoverSet())
            return reinforcement->Cover();
    }
    if (definition == kRebarTop)
        return component.Cover().Top();
    if (definition == kRebarBottom)
        return component.Cover().Bottom();
    return component.Cover().Greatest();
}

/// Outline polygons of the component (not its holes).
std::vector<CPolygon> Outlines(const CSecComp& component)
{
    std::vector<CPolygon> outlines;
    for (const auto& polygon : component.Polygons(0.0))
        if (!polygon.IsVoid())
            outlines.push_back(polygon);
    return outlines;
}

/// The cover a layer is placed with, refused when it is not a finite length of at least 0.
double CheckedCover(const CSecComp& component, int definition)
{
    const double cover = CoverFor(component, definition);
    if (!std::isfinite(cover) || cover < 0.0)
        Refuse("the cover is not a finite length of at least 0");
    return cover;
}

/// A length in metres for a message: "0.4 m".
std::string Metres(double value)
{
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, written.ptr) + " m";
}

/// Refuses a bar or link line that lies `inset` inside every outline side when nothing of the
/// outline lies that far inside it: the line would come out inside out, its bars outside the
/// concrete or closer to its faces than the cover.
/// `parts` says what the inset is made of, `line` which line it is ("bar line", "link line").
void RequireRoom(const CPolygon& outline, double inset, const std::string& parts, const char* line)
{
    // Has to pass before the outline is offset: a line turned inside out can have finite points
    // and sides, so `CheckPath` would accept it.
    if (!detail::HasRoomInside(outline, inset))
        Refuse(parts + " put the " + line + " " + Metres(inset) +
               " inside the outline, which leaves no room inside it");
}

/// "the cover (0.04 m), the link (0.01 m) and half the bar (0.008 m)": what a bar line's inset
/// is made of.
std::string BarInset(double cover, double link, double diameter)
{
    std::string parts = "the cover (" + Metres(cover) + ")";
    if (link > 0.0)
        parts += ", the link (" + Metres(link) + ")";
    return parts + " and half the bar (" + Metres(diameter / 2.0) + ")";
}

/// "the cover (0.04 m) and half the link (0.005 m)".
std::string LinkInset(double cover, double diameter)
{
    return "the cover (" + Metres(cover) + ") and half the link (" + Metres(diameter / 2.0) + ")";
}

/// Refuses a bar whose area integrals would overflow, as an outline that far out is refused.
void RequireReach(const Vec2<double>& point, double diameter)
{
    if (!detail::BarIntegralsFinite(point, diameter))
        Refuse("a bar at (" + Metres(point.x) + ", " + Metres(point.y) +
               ") lies so far out that its area integrals overflow");
}

/// The layer's own numbers: finite points, radius and angles, a count and bundle in range.
void CheckLayer(const BarLayer& layer)
{
    for (const auto& point : layer.points)
        if (!Finite(point))
            Refuse("a position is not finite");
    if (!std::isfinite(layer.radius) || !std::isfinite(layer.startAngle) ||
        !std::isfinite(layer.sweep))
        Refuse("the radius or an angle is not finite");
    if (!std::isfinite(layer.pitch) || layer.pitch < 0.0)
        Refuse("the pitch is not a finite length of at least 0");
    if (layer.count < 0 || layer.count > kMaxBarPositions ||
        layer.points.size() > static_cast<size_t>(kMaxBarPositions))
        Refuse("more than " + std::to_string(kMaxBarPositions) + " bar positions");
    if (layer.bundle < 1 || layer.bundle > kMaxBundle)
        Refuse("a bundle of " + std::to_string(layer.bundle) + " bars");
    // The number of points that `PlaceInput` indexes without a further check: `points[0]` and
    // `points[1]` for a line, `points[0]` for an arc or a circle. Definitions that follow the
    // outline need none.
    const size_t needed = layer.definition == REBAR_LINE ? 2
                          : layer.definition == REBAR_ARC || layer.definition == REBAR_CIRCLE ||
                                  layer.definition == REBAR_POINT
                              ? 1
                              : 0;
    if (layer.points.size() < needed)
        Refuse("a position is missing");
}

} // namespace

// Places the inputs in order and returns one group per bar layer with a positive, finite diameter,
// even if the layer got no bars. Link layers yield no group: they change a copy of the component's
// link, which is written back after the last input has been placed, so an input that is refused
// leaves the component's link as it was.
std::vector<CBarGroup> CReinfGen::getBars(CSecComp& component) const
{
    const Vec2<double> reference =
        m_relativeToCentroid ? m_root.SectionCentroid(0.0) : m_root.UserOrigin(0.0);
    const bool hasReference = reference.isValid();
    // A root with polygons whose centroid overflows cannot place relative positions; one
    // without polygons places them from the origin.
    const bool referenceFailed = !hasReference && m_relativeToCentroid && m_root.hasPolygons();

    double linkDiameter = component.GetLink().Bar(0);
    if (!std::isfinite(linkDiameter))
        linkDiameter = 0.0;
    // The links of all inputs are scanned before a bar is placed, because a bar in the first input
    // must also clear a link that a later one defines. The largest layer diameter counts, and the
    // first link layer replaces the stored value: a stored 0.012 with layers of 0.008 and 0.010
    // gives 0.010.
    bool anyLink = false;
    for (const auto& input : m_inputs)
        for (const auto& layer : input.Layers())
            if (layer.definition == REBAR_LINK && std::isfinite(layer.diameter))
            {
                linkDiameter = anyLink ? std::max(linkDiameter, layer.diameter) : layer.diameter;
                anyLink = true;
            }

    std::vector<CBarGroup> groups;
    CLink link = component.GetLink();
    if (anyLink)
        link.ClearLinkZones();
    const std::vector<CPolygon> outlines = Outlines(component);
    for (size_t g = 0; g < m_inputs.size(); ++g)
    {
        const CBarInput& input = m_inputs[g];
        try
        {
            PlaceInput(input, static_cast<int>(g), component, outlines, reference, hasReference,
                       referenceFailed, linkDiameter, anyLink, link, groups);
        }
        catch (const PlacementError& error)
        {
            // Input and component are counted from 1 in the message, while the groups carry the
            // input's number from 0.
            const std::string name = to_string(component.Name());
            throw std::runtime_error(
                "Cannot place bar input " + std::to_string(g + 1) + " '" +
                detail::Excerpt(to_string(input.Description())) + "' of component " +
                std::to_string(m_componentIndex + 1) +
                (name.empty() ? std::string() : " '" + detail::Excerpt(name) + "'") + ": " +
                error.reason);
        }
    }
    if (anyLink)
        component.SetLink(link);
    return groups;
}

// Places one input's layers and appends their groups to `groups`. `linkDiameter` and `anyLink`
// stand for the links of all inputs, and `link` collects zones across the calls, so `getBars`
// passes the same object each time. Definitions with user points are shifted by the reference;
// those that follow the outline start from the cover. A refused layer throws `PlacementError` with
// the groups of earlier layers already appended.
void CReinfGen::PlaceInput(const CBarInput& input, int g, const CSecComp& component,
                           const std::vector<CPolygon>& outlines, const Vec2<double>& reference,
                           bool hasReference, bool referenceFailed, double linkDiameter,
                           bool anyLink, CLink& link, std::vector<CBarGroup>& groups) const
{
    for (const auto& layer : input.Layers())
    {
        const double diameter = layer.diameter;
        // A layer without a positive, finite diameter is skipped ahead of `CheckLayer`, so its
        // other values are not refused either. The negated comparison also catches NaN.
        if (!(diameter > 0.0) || !std::isfinite(diameter))
            continue;
        CheckLayer(layer);
        // A negative grade index, such as the -1 of a grade that was not found, becomes 0, the
        // first grade of the list.
        const int grade = std::max(layer.grade, 0);
        if (layer.definition == REBAR_LINK)
        {
            CLinkZone zone;
            zone.diameter = diameter;
            const double cover = CheckedCover(component, REBAR_LINK);
            // Distance to the link's centre line: cover 0.04 and a 0.010 link put it 0.045 inside
            // the outline.
            const double inset = cover + diameter / 2.0;
            if (!std::isfinite(inset))
                Refuse("the link line's distance from the outline is not finite");
            for (const auto& outline : outlines)
            {
                RequireRoom(outline, inset, LinkInset(cover, diameter), "link line");
                CLinkLoop loop;
                if (component.Shape() == SHAPE_CIRCLE)
                {
                    // A circle: two half-circle arcs through opposite points.
                    Vec2<double> least;
                    Vec2<double> greatest;
                    outline.Bounds(least, greatest);
                    const Vec2<double> centre = (least + greatest) / 2.0;
                    const double radius = (greatest.x - least.x) / 2.0 - inset;
                    if (!Finite(centre) || !std::isfinite(radius))
                        Refuse("the link circle is not finite");
                    loop.AddSegment(centre + Vec2<double>{radius, 0.0}, radius);
                    loop.AddSegment(centre - Vec2<double>{radius, 0.0}, radius);
                }
                else
                {
                    const CPolygon inner = outline.Offset(inset);
                    CheckPath(inner, "the link line");
                    for (const auto& point : inner.Points())
                        loop.AddSegment(point, 0.0);
                }
                zone.loops.push_back(loop);
            }
            // Zones add up over the link layers, while the material, bar and spiral setting are
            // those of the last one.
            link.AddLinkZone(zone);
            link.SetMat(grade);
            link.SetBar(0, diameter);
            link.SetSpiral(layer.spiral);
            continue;
        }

        std::vector<Station> stations;
        const bool relative = layer.definition == REBAR_POINT || layer.definition == REBAR_LINE ||
                              layer.definition == REBAR_ARC || layer.definition == REBAR_CIRCLE;
        // Layers that follow the outline do not use the reference, so they can still be placed
        // when the centroid overflows.
        if (relative && referenceFailed)
            Refuse("the centroid of the section is not finite");
        const Vec2<double> shift = hasReference ? reference : Vec2<double>{0.0, 0.0};
        switch (layer.definition)
        {
        case REBAR_POINT:
            for (const auto& point : layer.points)
                stations.push_back({point + shift, {1.0, 0.0}});
            break;
        case REBAR_LINE:
            stations = AlongLine(layer.points[0] + shift, layer.points[1] + shift, layer.count,
                                 layer.pitch);
            break;
        case REBAR_ARC:
        case REBAR_CIRCLE:
        {
            const bool full = layer.definition == REBAR_CIRCLE;
            if (!(layer.radius > 0.0))
                Refuse("the radius is not positive");
            const int n = std::max(layer.count, 1);
            // A full circle divides by n because its last gap closes on the first bar; an arc
            // divides by n - 1 because both its ends are occupied. Four bars step 90 degrees on a
            // circle and 30 degrees on an arc with a sweep of 90.
            const double step =
                full ? 2.0 * std::numbers::pi / n : (n > 1 ? layer.sweep / (n - 1) : 0.0);
            for (int i = 0; i < n; ++i)
            {
                const double angle = layer.startAngle + step * i;
                const Vec2<double> radial{std::cos(angle), std::sin(angle)};
                // The direction is the tangent, so a bundle spreads along the circle and not
                // towards its centre.
                stations.push_back(
                    {layer.points[0] + shift + radial * layer.radius, {-radial.y, radial.x}});
            }
            break;
        }
        case REBAR_CIRC_COL:
        {
            // Count positions at equal angles on the bar circle of the outline, the first
            // towards +y.
            if (outlines.empty())
                break;
            const double cover = CheckedCover(component, layer.definition);
            const double linkSize = anyLink || linkDiameter > 0.0 ? linkDiameter : 0.0;
            // Distance from the concrete face to the bar's centre: cover 0.04, link 0.010 and half
            // of a 0.016 bar give 0.058. An outline 0.6 wide then has a bar circle of radius 0.3 -
            // 0.058 = 0.242.
            const double inset = cover + linkSize + diameter / 2.0;
            Vec2<double> least;
            Vec2<double> greatest;
            outlines.front().Bounds(least, greatest);
            const Vec2<double> centre = (least + greatest) / 2.0;
            const double radius = (greatest.x - least.x) / 2.0 - inset;
            if (!Finite(centre) || !std::isfinite(radius))
                Refuse("the bar circle inside the outline is not finite");
            if (!(radius > 0.0))
                Refuse(BarInset(cover, linkSize, diameter) + " put the bar circle " +
                       Metres(inset) + " inside the outline, which leaves no room inside it");
            const int n = std::max(layer.count, 1);
            for (int i = 0; i < n; ++i)
            {
                const double angle = 2.0 * std::numbers::pi * i / n;
                const Vec2<double> radial{std::cos(angle), std::sin(angle)};
                stations.push_back({centre + radial * radius, {-radial.y, radial.x}});
            }
            break;
        }
        case REBAR_PERIM:
        case REBAR_CORNER:
        case REBAR_RECT_COL:
        case REBAR_BEAM:
        case REBAR_SLAB:
        case kRebarTop:
        case kRebarBottom:
        {
            if (outlines.empty())
                break;
            // A beam's or a slab's bars are its bottom row, at the bottom cover.
            const bool bottomRow = layer.definition == REBAR_BEAM ||
                                   layer.definition == REBAR_SLAB ||
                                   layer.definition == kRebarBottom;
            const int coverKind = bottomRow ? kRebarBottom : layer.definition;
            const double cover = CheckedCover(component, coverKind);
            const double linkSize = anyLink || linkDiameter > 0.0 ? linkDiameter : 0.0;
            const double inset = cover + linkSize + diameter / 2.0;
            if (!std::isfinite(inset))
                Refuse("the bar line's distance from the outline is not finite");
            // Bars follow the first outline, whereas a link layer lays a loop in every one.
            RequireRoom(outlines.front(), inset, BarInset(cover, linkSize, diameter), "bar line");
            const CPolygon path = outlines.front().Offset(inset);
            if (layer.definition == REBAR_CORNER)
            {
                CheckPath(path, "the bar line around the outline");
                // The count is the number of corners on this same path, so `AroundPerimeter` has
                // nothing left over for the sides.
                stations = AroundPerimeter(path, static_cast<int>(Corners(path).size()), 0.0);
            }
            else if (layer.definition == REBAR_PERIM || layer.definition == REBAR_RECT_COL)
                stations = AroundPerimeter(path, layer.count, layer.pitch);
            else
                stations = AlongFace(path, layer.definition == kRebarTop, layer.count, layer.pitch);
            break;
        }
        default:
            break;
        }

        if (stations.size() > static_cast<size_t>(kMaxBarPositions))
            Refuse("more than " + std::to_string(kMaxBarPositions) + " bar positions");
        for (const auto& station : stations)
        {
            if (!Finite(station.point) || !Finite(station.direction))
                Refuse("a bar position is not finite");
            RequireReach(station.point, diameter);
        }

        CBarGroup group;
        group.SetMaterial(grade);
        group.SetBar(diameter);
        // Counts stations, not bars: 4 stations with bundles of 2 are stored as 4 bundles and 8
        // coordinates.
        group.SetNumBundle(static_cast<int>(stations.size()));
        group.SetNumInBundle(layer.bundle);
        group.SetPitch(layer.pitch);
        group.SetDefinition(layer.definition);
        group.SetPreStress(input.PreStress());
        group.setGroupId(g);
        for (const auto& station : stations)
            for (int j = 0; j < layer.bundle; ++j)
            {
                // Centres the bundle on its station with neighbouring bars touching: the offsets
                // are -0.5 and +0.5 diameters for two bars, and -1, 0 and +1 for three. A bundle
                // of one stays on the station.
                const Vec2<double> point =
                    station.point + station.direction * (diameter * (j - (layer.bundle - 1) / 2.0));
                if (!Finite(point))
                    Refuse("a bar position is not finite");
                // The station itself passed this test above, but the outer bars of a bundle can
                // lie further out.
                RequireReach(point, diameter);
                group.AddBarCoor(point);
            }
        groups.push_back(group);
    }
}

} // namespace Kavro::Data::Rebar
