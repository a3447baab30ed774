#include "VmData/CReinfGen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Kavro::Data::Rebar
{

namespace
{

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
    if (perimeter > 0.0)
        s = std::fmod(std::fmod(s, perimeter) + perimeter, perimeter);
    for (int i = 0; i < n; ++i)
    {
        const CEdge edge = path.Edge(i);
        const double length = edge.Length();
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
    const double length = (b - a).norm();
    const Vec2<double> direction = length > 0.0 ? (b - a) / length : Vec2<double>{1.0, 0.0};
    if (pitch > 0.0)
    {
        const double fit = std::floor(length / pitch + 1e-9) + 1.0;
        if (count <= 0 && !(fit <= kMaxBarPositions))
            return stations;
        const int n = count > 0 ? count : static_cast<int>(fit);
        for (int i = 0; i < n; ++i)
            stations.push_back({a + direction * (pitch * i), direction});
        return stations;
    }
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
        const Vec2<double> in = path.Point(i) - path.Point((i + n - 1) % n);
        const Vec2<double> out = path.Point((i + 1) % n) - path.Point(i);
        const double turn = std::atan2(in.cross(out), in.dot(out));
        if (std::abs(turn) > std::numbers::pi / 18.0)
            corners.push_back(i);
    }
    return corners;
}

std::vector<Station> AroundPerimeter(const CPolygon& path, int count, double pitch)
{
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
        if (pitch > 0.0 && !(perimeter / pitch <= kMaxBarPositions))
            return {};
        n = pitch > 0.0 ? std::max(1, static_cast<int>(std::lround(perimeter / pitch)))
                        : static_cast<int>(corners.size());
    }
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
            const double to = k + 1 < c ? cumulative[static_cast<size_t>(corners[k + 1])]
                                        : cumulative[static_cast<size_t>(corners[0])] + perimeter;
            lengths[k] = to - from;
        }
        std::vector<int> share(c);
        std::vector<std::pair<double, size_t>> remainders;
        int given = 0;
        for (size_t k = 0; k < c; ++k)
        {
            const double ideal = rest * lengths[k] / perimeter;
            share[k] = static_cast<int>(std::floor(ideal + 1e-12));
            given += share[k];
            remainders.emplace_back(ideal - share[k], k);
        }
        std::stable_sort(remainders.begin(), remainders.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first + 1e-12; });
        for (int k = 0; k < rest - given; ++k)
            ++share[remainders[static_cast<size_t>(k)].second];
        for (size_t k = 0; k < c; ++k)
        {
            const double start = cumulative[static_cast<size_t>(corners[k])];
            distances.push_back(start);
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
    if (n == 1 && pitch <= 0.0)
        return {{{(yMin + yMax) / 2.0, level}, {1.0, 0.0}}};
    return AlongLine({yMin, level}, {yMax, level}, count, pitch);
}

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

} // namespace

std::vector<CBarGroup> CReinfGen::getBars(CSecComp& component) const
{
    const Vec2<double> reference =
        m_relativeToCentroid ? m_root.SectionCentroid(0.0) : m_root.UserOrigin(0.0);
    const bool hasReference = reference.isValid();

    double linkDiameter = component.GetLink().Bar(0);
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
        for (const auto& layer : input.Layers())
        {
            const double diameter = layer.diameter;
            if (!(diameter > 0.0) || !std::isfinite(diameter))
                continue;
            const int grade = std::max(layer.grade, 0);
            if (layer.definition == REBAR_LINK)
            {
                CLinkZone zone;
                zone.diameter = diameter;
                const double inset = CoverFor(component, REBAR_LINK) + diameter / 2.0;
                for (const auto& outline : outlines)
                {
                    CLinkLoop loop;
                    if (component.Shape() == SHAPE_CIRCLE)
                    {
                        // A circle: two half-circle arcs through opposite points.
                        Vec2<double> least;
                        Vec2<double> greatest;
                        outline.Bounds(least, greatest);
                        const Vec2<double> centre = (least + greatest) / 2.0;
                        const double radius = (greatest.x - least.x) / 2.0 - inset;
                        loop.AddSegment(centre + Vec2<double>{radius, 0.0}, radius);
                        loop.AddSegment(centre - Vec2<double>{radius, 0.0}, radius);
                    }
                    else
                    {
                        const CPolygon inner = outline.Offset(inset);
                        for (const auto& point : inner.Points())
                            loop.AddSegment(point, 0.0);
                    }
                    zone.loops.push_back(loop);
                }
                link.AddLinkZone(zone);
                link.SetMat(grade);
                link.SetBar(0, diameter);
                link.SetSpiral(layer.spiral);
                continue;
            }

            std::vector<Station> stations;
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
                const int n = std::max(layer.count, 1);
                const double step =
                    full ? 2.0 * std::numbers::pi / n : (n > 1 ? layer.sweep / (n - 1) : 0.0);
                for (int i = 0; i < n; ++i)
                {
                    const double angle = layer.startAngle + step * i;
                    const Vec2<double> radial{std::cos(angle), std::sin(angle)};
                    stations.push_back(
                        {layer.points[0] + shift + radial * layer.radius, {-radial.y, radial.x}});
                }
                break;
            }
            case REBAR_PERIM:
            case kRebarTop:
            case kRebarBottom:
            {
                if (outlines.empty())
                    break;
                const double inset = CoverFor(component, layer.definition) +
                                     (anyLink || linkDiameter > 0.0 ? linkDiameter : 0.0) +
                                     diameter / 2.0;
                const CPolygon path = outlines.front().Offset(inset);
                stations =
                    layer.definition == REBAR_PERIM
                        ? AroundPerimeter(path, layer.count, layer.pitch)
                        : AlongFace(path, layer.definition == kRebarTop, layer.count, layer.pitch);
                break;
            }
            default:
                break;
            }

            CBarGroup group;
            group.SetMaterial(grade);
            group.SetBar(diameter);
            group.SetNumBundle(static_cast<int>(stations.size()));
            group.SetNumInBundle(layer.bundle);
            group.SetPitch(layer.pitch);
            group.SetDefinition(layer.definition);
            group.SetPreStress(input.PreStress());
            group.setGroupId(static_cast<int>(g));
            for (const auto& station : stations)
                for (int j = 0; j < layer.bundle; ++j)
                    group.AddBarCoor(station.point +
                                     station.direction *
                                         (diameter * (j - (layer.bundle - 1) / 2.0)));
            groups.push_back(group);
        }
    }
    if (anyLink)
        component.SetLink(link);
    return groups;
}

} // namespace Kavro::Data::Rebar
