#include "VmData/CSection.h"

#include "VmData/CRebarHelper.h"
#include "VmData/SectionCalc.h"
#include "VmUtil/StringConv.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Kavro::Data
{

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// Pieces of an overlay smaller than this (m²) are seams of the clipping, not material.
constexpr double kLeastPieceArea = 1e-12;

using Region = std::vector<CPolygon>;

Region ClipRegion(const Region& region, const Vec2<double>& point, const Vec2<double>& normal)
{
    Region result;
    for (const auto& polygon : region)
    {
        CPolygon clipped = polygon.ClipHalfPlane(point, normal);
        if (clipped.NumPoint() >= 3 && clipped.Area() > kLeastPieceArea)
            result.push_back(std::move(clipped));
    }
    return result;
}

Vec2<double> LeftNormal(const CEdge& edge)
{
    const Vec2<double> d = edge.End() - edge.Start();
    return Vec2<double>{-d.y, d.x};
}

/// The region inside a convex counter-clockwise polygon.
Region IntersectConvex(Region region, const CPolygon& convex)
{
    for (int k = 0; k < convex.NumPoint() && !region.empty(); ++k)
    {
        const CEdge edge = convex.Edge(k);
        region = ClipRegion(region, edge.Start(), LeftNormal(edge));
    }
    return region;
}

/// The region outside a convex counter-clockwise polygon: the part outside edge k and inside
/// edges 0 .. k-1, for every k; these pieces do not overlap.
Region SubtractConvex(Region region, const CPolygon& convex)
{
    Region result;
    for (int k = 0; k < convex.NumPoint() && !region.empty(); ++k)
    {
        const CEdge edge = convex.Edge(k);
        const Region outside = ClipRegion(region, edge.Start(), -LeftNormal(edge));
        result.insert(result.end(), outside.begin(), outside.end());
        region = ClipRegion(region, edge.Start(), LeftNormal(edge));
    }
    return result;
}

bool IsConvex(const CPolygon& polygon)
{
    const int n = polygon.NumPoint();
    for (int i = 0; i < n; ++i)
    {
        const Vec2<double> a = polygon.Point((i + 1) % n) - polygon.Point(i);
        const Vec2<double> b = polygon.Point((i + 2) % n) - polygon.Point((i + 1) % n);
        if (a.cross(b) < -1e-12 * a.norm() * b.norm())
            return false;
    }
    return true;
}

/// Ear-clipping triangulation of a simple counter-clockwise polygon.
std::vector<CPolygon> Triangulate(const CPolygon& polygon)
{
    std::vector<Vec2<double>> points = polygon.Points();
    std::vector<CPolygon> triangles;
    int guard = static_cast<int>(points.size()) * static_cast<int>(points.size());
    while (points.size() > 3 && guard-- > 0)
    {
        const size_t n = points.size();
        bool clipped = false;
        for (size_t i = 0; i < n && !clipped; ++i)
        {
            const Vec2<double>& a = points[(i + n - 1) % n];
            const Vec2<double>& b = points[i];
            const Vec2<double>& c = points[(i + 1) % n];
            if ((b - a).cross(c - b) <= 0.0)
                continue;
            const CPolygon ear({a, b, c}, POLY_SOLID);
            bool empty = true;
            for (size_t j = 0; j < n && empty; ++j)
            {
                if (j == i || j == (i + 1) % n || j == (i + n - 1) % n)
                    continue;
                if (ear.PointInside(points[j], true))
                    empty = false;
            }
            if (!empty)
                continue;
            triangles.push_back(ear);
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        if (!clipped)
            break;
    }
    if (points.size() == 3)
        triangles.emplace_back(points, POLY_SOLID);
    return triangles;
}

std::vector<CPolygon> ConvexParts(const CPolygon& polygon)
{
    CPolygon ccw = polygon;
    ccw.Orient(true);
    if (IsConvex(ccw))
        return {ccw};
    return Triangulate(ccw);
}

Region Subtract(Region region, const CPolygon& cutter)
{
    for (const auto& part : ConvexParts(cutter))
        region = SubtractConvex(std::move(region), part);
    return region;
}

Region Intersect(const Region& region, const CPolygon& shape)
{
    Region result;
    for (const auto& part : ConvexParts(shape))
    {
        const Region piece = IntersectConvex(region, part);
        result.insert(result.end(), piece.begin(), piece.end());
    }
    return result;
}

bool SegmentsCross(const CEdge& a, const CEdge& b)
{
    double t = 0.0;
    double u = 0.0;
    if (!a.Intersect(b, t, u))
        return false;
    return t >= -1e-12 && t <= 1 + 1e-12 && u >= -1e-12 && u <= 1 + 1e-12;
}

bool BoundariesMeet(const CPolygon& a, const Region& region)
{
    for (const auto& other : region)
        for (int i = 0; i < a.NumPoint(); ++i)
            for (int j = 0; j < other.NumPoint(); ++j)
                if (SegmentsCross(a.Edge(i), other.Edge(j)))
                    return true;
    return false;
}

bool BoxesOverlap(const CPolygon& a, const Region& region)
{
    Vec2<double> aLow;
    Vec2<double> aHigh;
    a.Bounds(aLow, aHigh);
    for (const auto& polygon : region)
    {
        Vec2<double> low;
        Vec2<double> high;
        polygon.Bounds(low, high);
        if (aLow.x <= high.x && low.x <= aHigh.x && aLow.y <= high.y && low.y <= aHigh.y)
            return true;
    }
    return false;
}

/// Region less the material of one outline of a cutting component with its holes.
Region CutBy(const Region& region, const CSecComp& target, const CPolygon& outline,
             const std::vector<CPolygon>& holes)
{
    if (region.empty() || !BoxesOverlap(outline, region))
        return region;
    if (!BoundariesMeet(outline, region))
    {
        // No crossing: the outline lies wholly inside the target's material or wholly apart.
        if (!target.IsPointInside(outline.Point(0)))
        {
            // Apart, unless the target lies inside the outline (then only holes give it back).
            bool targetInside = true;
            for (const auto& polygon : region)
                if (!polygon.IsVoid() && !outline.PointInside(polygon.Point(0), true))
                    targetInside = false;
            if (!targetInside)
                return region;
        }
        else
        {
            Region result = region;
            CPolygon hole = outline;
            hole.SetType(POLY_VOID);
            hole.Orient(false);
            result.push_back(hole);
            for (const auto& cutterHole : holes)
            {
                CPolygon fill = cutterHole;
                fill.SetType(POLY_SOLID);
                fill.Orient(true);
                result.push_back(fill);
            }
            return result;
        }
    }
    Region result = Subtract(region, outline);
    for (const auto& hole : holes)
    {
        const Region back = Intersect(region, hole);
        result.insert(result.end(), back.begin(), back.end());
    }
    return result;
}

double IntMember(const rapidjson::Value& value, const char* key, int fallback)
{
    return value.HasMember(key) && value[key].IsInt() ? value[key].GetInt() : fallback;
}

} // namespace

CSection::CSection(const rapidjson::Value& value, const CUnit& units)
{
    if (!value.IsObject())
        return;
    if (value.HasMember("name") && value["name"].IsString())
        SetName(cstr(value["name"].GetString()));
    m_memberType = static_cast<int>(IntMember(value, "memberType", 0));
    if (!value.HasMember("components") || !value["components"].IsArray())
        return;
    std::vector<const rapidjson::Value*> sources;
    for (const auto& element : value["components"].GetArray())
    {
        if (!element.IsObject())
            continue;
        m_components.push_back(CSecComp::FromJson(element, units));
        sources.push_back(&element);
    }
    ComputeCompoundGeometry();
    // Bars are written in the compound coordinates: read them again over the moved ones.
    for (size_t i = 0; i < m_components.size(); ++i)
    {
        if (!m_components[i].ConcreteExist())
            continue;
        const CSecComp bars = CSecComp::FromJson(*sources[i], units);
        if (bars.ConcreteExist())
            m_components[i].Concrete().SetBars(bars.Concrete().Bars());
    }
}

rapidjson::Value CSection::toJson(rapidjson::Document::AllocatorType& allocator, const CUnit& units,
                                  const Util::CRebarHelper& rebarHelper) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("name", rapidjson::Value(to_string(Name()).c_str(), allocator), allocator);
    object.AddMember("memberType", m_memberType, allocator);
    rapidjson::Value components(rapidjson::kArrayType);
    for (const auto& component : m_components)
        components.PushBack(component.toJson(allocator, units, rebarHelper), allocator);
    object.AddMember("components", components, allocator);
    return object;
}

const CSecComp& CSection::Component(int i) const
{
    if (!ComponentExist(i))
        throw std::out_of_range("Component index out of range");
    return m_components[static_cast<size_t>(i)];
}

CSecComp& CSection::Component(int i)
{
    if (!ComponentExist(i))
        throw std::out_of_range("Component index out of range");
    return m_components[static_cast<size_t>(i)];
}

void CSection::SetComponent(int i, const CSecComp& component)
{
    if (i < 0)
        throw std::out_of_range("Component index out of range");
    if (static_cast<size_t>(i) >= m_components.size())
        m_components.resize(static_cast<size_t>(i) + 1);
    m_components[static_cast<size_t>(i)] = component;
}

void CSection::DeleteComponent(int i)
{
    if (ComponentExist(i))
        m_components.erase(m_components.begin() + i);
}

void CSection::ComputeCompoundGeometry()
{
    std::vector<CPolygon> all;
    for (auto& component : m_components)
    {
        component.SetOffset(-component.UserOrigin(0.0));
        const auto polygons = component.Polygons(0.0);
        all.insert(all.end(), polygons.begin(), polygons.end());
    }
    const Vec2<double> centroid = CSecGeom::PropertiesOf(all).centroid;
    if (!centroid.isValid())
        return;
    for (auto& component : m_components)
        component.SetOffset(-centroid);
}

void CSection::OverlayComponents()
{
    for (size_t j = 1; j < m_components.size(); ++j)
    {
        const std::vector<CPolygon> cutter = m_components[j].Polygons(0.0);
        for (size_t i = 0; i < j; ++i)
        {
            CSecComp& target = m_components[i];
            Region region = target.Polygons(0.0);
            if (region.empty())
                continue;
            for (size_t k = 0; k < cutter.size(); ++k)
            {
                if (cutter[k].IsVoid())
                    continue;
                std::vector<CPolygon> holes;
                for (size_t h = k + 1; h < cutter.size() && cutter[h].IsVoid(); ++h)
                    holes.push_back(cutter[h]);
                CSecComp current = target;
                current.SetPolygons(region);
                region = CutBy(region, current, cutter[k], holes);
            }
            // Outlines first, each hole after them, as the polygon list expects.
            std::stable_partition(region.begin(), region.end(),
                                  [](const CPolygon& polygon) { return !polygon.IsVoid(); });
            target.SetPolygons(region);
        }
    }
    SetInternalFaces();
}

void CSection::SetInternalFaces()
{
    constexpr double kTouch = 1e-6;
    for (size_t i = 0; i < m_components.size(); ++i)
    {
        const std::vector<CPolygon> polygons = m_components[i].Polygons(0.0);
        std::vector<std::vector<bool>> flags;
        for (const auto& polygon : polygons)
        {
            std::vector<bool> sides(static_cast<size_t>(polygon.NumPoint()), false);
            for (int s = 0; s < polygon.NumPoint(); ++s)
            {
                const CEdge edge = polygon.Edge(s);
                const Vec2<double> middle = edge.PointAt(0.5);
                for (size_t j = 0; j < m_components.size() && !sides[static_cast<size_t>(s)]; ++j)
                {
                    if (j == i)
                        continue;
                    for (const auto& other : m_components[j].Polygons(0.0))
                    {
                        for (int t = 0; t < other.NumPoint(); ++t)
                        {
                            const CEdge otherEdge = other.Edge(t);
                            if (otherEdge.DistanceTo(middle) <= kTouch &&
                                std::abs((edge.End() - edge.Start())
                                             .cross(otherEdge.End() - otherEdge.Start())) <=
                                    1e-9 * edge.Length() * otherEdge.Length())
                            {
                                sides[static_cast<size_t>(s)] = true;
                                break;
                            }
                        }
                        if (sides[static_cast<size_t>(s)])
                            break;
                    }
                }
            }
            flags.push_back(std::move(sides));
        }
        m_components[i].SetInternalFaces(std::move(flags));
    }
}

double CSection::RebarPercentage() const
{
    double concrete = 0.0;
    double bars = 0.0;
    for (const auto& component : m_components)
    {
        if (!component.IsConcrete() || !component.ConcreteExist())
            continue;
        const double area = component.Properties(0.0).area;
        if (std::isfinite(area))
            concrete += area;
        bars += component.Concrete().BarArea();
    }
    return concrete > 0.0 ? 100.0 * bars / concrete : 0.0;
}

bool CSection::HasAnyComponentBarPreLoaded() const
{
    for (const auto& component : m_components)
        if (component.ConcreteExist())
            for (const auto& bar : component.Concrete().Bars())
                if (bar.IsPreloaded())
                    return true;
    return false;
}

std::pair<Vec2<double>, Vec2<double>> CSection::EnclosingBox(double offset, int reference) const
{
    CSecGeom all;
    all.SetPolygons(MeasuredPolygons(offset, -1));
    auto box = all.EnclosingBox(0.0, SECREF_SECTION);
    Vec2<double> shift{0.0, 0.0};
    if (reference == SECREF_USER && !m_components.empty())
        shift = m_components.front().UserOrigin(0.0);
    else if (reference == SECREF_CENTROID)
        shift = GeometricCentroid(offset, -1);
    box.first = box.first - Vec2<double>{shift.y, shift.y};
    box.second = box.second - Vec2<double>{shift.x, shift.x};
    return box;
}

std::vector<CPolygon> CSection::MeasuredPolygons(double offset, int component) const
{
    if (component == -1)
    {
        std::vector<CPolygon> all;
        for (const auto& item : m_components)
        {
            const auto polygons = item.Polygons(offset);
            all.insert(all.end(), polygons.begin(), polygons.end());
        }
        return all;
    }
    if (!ComponentExist(component))
        return {};
    return m_components[static_cast<size_t>(component)].Polygons(offset);
}

namespace
{
GeomProperties Measure(const std::vector<CPolygon>& polygons)
{
    if (polygons.empty())
    {
        GeomProperties none;
        none.area = kNaN;
        none.iyy = none.izz = none.iyz = none.iuu = none.ivv = none.angle = none.perimeter = kNaN;
        return none;
    }
    return CSecGeom::PropertiesOf(polygons);
}
} // namespace

double CSection::A(double offset, int c) const
{
    return Measure(MeasuredPolygons(offset, c)).area;
}
double CSection::Iyy(double offset, int c) const
{
    return Measure(MeasuredPolygons(offset, c)).iyy;
}
double CSection::Izz(double offset, int c) const
{
    return Measure(MeasuredPolygons(offset, c)).izz;
}
double CSection::Iyz(double offset, int c) const
{
    return Measure(MeasuredPolygons(offset, c)).iyz;
}
double CSection::Iuu(double offset, int c) const
{
    return Measure(MeasuredPolygons(offset, c)).iuu;
}
double CSection::Ivv(double offset, int c) const
{
    return Measure(MeasuredPolygons(offset, c)).ivv;
}
double CSection::Angle(double offset, int c) const
{
    return Measure(MeasuredPolygons(offset, c)).angle;
}
double CSection::SurfAreaPerL(double offset, int c) const
{
    return Measure(MeasuredPolygons(offset, c)).perimeter;
}
Vec2<double> CSection::GeometricCentroid(double offset, int c) const
{
    return Measure(MeasuredPolygons(offset, c)).centroid;
}

double CSection::Kyy(double offset, int c) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::ShearFactor(polygons, true);
}
double CSection::Kzz(double offset, int c) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::ShearFactor(polygons, false);
}
double CSection::J(double offset, int c) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::TorsionConstant(polygons);
}
double CSection::Zyy(double offset, int c, bool principal) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::ElasticModulus(polygons, true, principal);
}
double CSection::Zzz(double offset, int c, bool principal) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::ElasticModulus(polygons, false, principal);
}
double CSection::Zpy(double offset, int c) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::PlasticModulus(polygons, true);
}
double CSection::Zpz(double offset, int c) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::PlasticModulus(polygons, false);
}
double CSection::Ry(double offset, int c, bool principal) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::RadiusOfGyration(polygons, true, principal);
}
double CSection::Rz(double offset, int c, bool principal) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::RadiusOfGyration(polygons, false, principal);
}

} // namespace Kavro::Data
