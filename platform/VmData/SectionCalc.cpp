#include "VmData/SectionCalc.h"

#include "VmData/CSecGeom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Kavro::Data::SectionCalc
{

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Coordinate across the bending axis: z for bending about y, y for bending about z.
double Across(const Vec2<double>& point, bool aboutY)
{
    return aboutY ? point.y : point.x;
}

/// Integrals of the part of the region where the across-coordinate is >= level (above) or <=.
AreaIntegrals PartIntegrals(const std::vector<CPolygon>& polygons, double level, bool aboutY,
                            bool above)
{
    const Vec2<double> point = aboutY ? Vec2<double>{0.0, level} : Vec2<double>{level, 0.0};
    Vec2<double> normal = aboutY ? Vec2<double>{0.0, 1.0} : Vec2<double>{1.0, 0.0};
    if (!above)
        normal = -normal;
    AreaIntegrals total;
    for (const auto& polygon : polygons)
        total += polygon.ClipHalfPlane(point, normal).Integrals();
    return total;
}

void Range(const std::vector<CPolygon>& polygons, bool aboutY, double& least, double& greatest)
{
    least = std::numeric_limits<double>::max();
    greatest = -std::numeric_limits<double>::max();
    for (const auto& polygon : polygons)
        for (const auto& point : polygon.Points())
        {
            least = std::min(least, Across(point, aboutY));
            greatest = std::max(greatest, Across(point, aboutY));
        }
}

/// First moment ∫ (across - level) dA of the integrals about `level`.
double FirstMomentAbout(const AreaIntegrals& part, double level, bool aboutY)
{
    return (aboutY ? part.sz : part.sy) - level * part.area;
}

bool IsRectangle(const CPolygon& polygon)
{
    if (polygon.NumPoint() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        const Vec2<double> a = polygon.Point((i + 1) % 4) - polygon.Point(i);
        const Vec2<double> b = polygon.Point((i + 2) % 4) - polygon.Point((i + 1) % 4);
        if (std::abs(a.dot(b)) > 1e-9 * a.norm() * b.norm())
            return false;
    }
    return true;
}

/// Saint-Venant's series for a b × h rectangle (b <= h).
double RectangleTorsion(double b, double h)
{
    double sum = 0.0;
    for (int n = 1; n < 200; n += 2)
        sum += std::tanh(n * std::numbers::pi * h / (2.0 * b)) / std::pow(n, 5);
    return b * b * b * h / 3.0 * (1.0 - 192.0 / std::pow(std::numbers::pi, 5) * b / h * sum);
}

double SolidTorsion(const std::vector<CPolygon>& region)
{
    const GeomProperties properties = CSecGeom::PropertiesOf(region);
    const double polar = properties.iyy + properties.izz;
    if (!(properties.area > 0.0) || !(polar > 0.0))
        return 0.0;
    if (region.size() == 1 && IsRectangle(region[0]))
    {
        const double a = region[0].Edge(0).Length();
        const double b = region[0].Edge(1).Length();
        return RectangleTorsion(std::min(a, b), std::max(a, b));
    }
    const double area = properties.area;
    const double saintVenant =
        area * area * area * area / (4.0 * std::numbers::pi * std::numbers::pi * polar);
    if (region.size() == 1)
        return saintVenant;
    double outerArea = 0.0;
    double holeArea = 0.0;
    double outerPerimeter = 0.0;
    double holePerimeter = 0.0;
    for (const auto& polygon : region)
    {
        (polygon.IsVoid() ? holeArea : outerArea) += polygon.Area();
        (polygon.IsVoid() ? holePerimeter : outerPerimeter) += polygon.Perimeter();
    }
    const double meanArea = (outerArea + holeArea) / 2.0;
    const double meanPerimeter = (outerPerimeter + holePerimeter) / 2.0;
    const double thickness = (outerArea - holeArea) / meanPerimeter;
    const double bredt = 4.0 * meanArea * meanArea * thickness / meanPerimeter;
    return std::max(saintVenant, std::min(bredt, polar));
}

} // namespace

double WidthAt(const std::vector<CPolygon>& polygons, double level, bool alongY)
{
    // Crossings of the line with every side; even-odd pairs give the material inside.
    std::vector<double> crossings;
    for (const auto& polygon : polygons)
    {
        const int n = polygon.NumPoint();
        for (int i = 0; i < n; ++i)
        {
            const Vec2<double>& a = polygon.Point(i);
            const Vec2<double>& b = polygon.Point((i + 1) % n);
            const double pa = alongY ? a.y : a.x;
            const double pb = alongY ? b.y : b.x;
            if ((pa > level) != (pb > level))
            {
                const double qa = alongY ? a.x : a.y;
                const double qb = alongY ? b.x : b.y;
                crossings.push_back(qa + (level - pa) * (qb - qa) / (pb - pa));
            }
        }
    }
    std::sort(crossings.begin(), crossings.end());
    double width = 0.0;
    for (size_t i = 0; i + 1 < crossings.size(); i += 2)
        width += crossings[i + 1] - crossings[i];
    return width;
}

double ElasticModulus(const std::vector<CPolygon>& polygons, bool aboutY, bool principal)
{
    const GeomProperties properties = CSecGeom::PropertiesOf(polygons);
    if (!(properties.area != 0.0))
        return kNaN;
    double inertia = aboutY ? properties.iyy : properties.izz;
    // Distance from the axis: for the u axis at angle a, the distance of (dy, dz) is
    // -dy sin a + dz cos a; for the v axis dy cos a + dz sin a.
    const double a = principal ? properties.angle : 0.0;
    if (principal)
        inertia = aboutY ? properties.iuu : properties.ivv;
    double distance = 0.0;
    for (const auto& polygon : polygons)
        for (const auto& point : polygon.Points())
        {
            const Vec2<double> d = point - properties.centroid;
            const double across = aboutY ? -d.x * std::sin(a) + d.y * std::cos(a)
                                         : d.x * std::cos(a) + d.y * std::sin(a);
            distance = std::max(distance, std::abs(across));
        }
    return distance > 0.0 ? inertia / distance : kNaN;
}

double RadiusOfGyration(const std::vector<CPolygon>& polygons, bool aboutY, bool principal)
{
    const GeomProperties properties = CSecGeom::PropertiesOf(polygons);
    if (!(properties.area > 0.0))
        return kNaN;
    const double inertia = principal ? (aboutY ? properties.iuu : properties.ivv)
                                     : (aboutY ? properties.iyy : properties.izz);
    return std::sqrt(inertia / properties.area);
}

double EqualAreaAxis(const std::vector<CPolygon>& polygons, bool aboutY)
{
    const GeomProperties properties = CSecGeom::PropertiesOf(polygons);
    if (!(properties.area > 0.0))
        return kNaN;
    double low = 0.0;
    double high = 0.0;
    Range(polygons, aboutY, low, high);
    const double half = properties.area / 2.0;
    for (int i = 0; i < 200 && high - low > 0.0; ++i)
    {
        const double middle = 0.5 * (low + high);
        if (middle <= low || middle >= high)
            break;
        if (PartIntegrals(polygons, middle, aboutY, false).area < half)
            low = middle;
        else
            high = middle;
    }
    return 0.5 * (low + high);
}

double PlasticModulus(const std::vector<CPolygon>& polygons, bool aboutY)
{
    const double axis = EqualAreaAxis(polygons, aboutY);
    if (!std::isfinite(axis))
        return kNaN;
    const double above =
        FirstMomentAbout(PartIntegrals(polygons, axis, aboutY, true), axis, aboutY);
    const double below =
        FirstMomentAbout(PartIntegrals(polygons, axis, aboutY, false), axis, aboutY);
    return above - below;
}

double ShearFactor(const std::vector<CPolygon>& polygons, bool aboutY)
{
    const GeomProperties properties = CSecGeom::PropertiesOf(polygons);
    if (!(properties.area > 0.0))
        return kNaN;
    const double inertia = aboutY ? properties.iyy : properties.izz;
    const double centre = Across(properties.centroid, aboutY);
    std::vector<double> levels;
    for (const auto& polygon : polygons)
        for (const auto& point : polygon.Points())
            levels.push_back(Across(point, aboutY));
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());

    // 8-point Gauss-Legendre on each of 8 parts of every interval between vertex levels: Q is a
    // cubic and b linear there, so Q² / b is smooth and the rule converges fast.
    static const double kNodes[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                     -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                     0.7966664774136267,  0.9602898564975363};
    static const double kWeights[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                       0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                       0.2223810344533745, 0.1012285362903763};
    constexpr int kParts = 8;
    double integral = 0.0;
    for (size_t i = 0; i + 1 < levels.size(); ++i)
    {
        const double step = (levels[i + 1] - levels[i]) / kParts;
        for (int part = 0; part < kParts; ++part)
        {
            const double middle = levels[i] + (part + 0.5) * step;
            for (int k = 0; k < 8; ++k)
            {
                const double level = middle + 0.5 * step * kNodes[k];
                const double width = WidthAt(polygons, level, aboutY);
                if (!(width > 0.0))
                    continue;
                const double q =
                    FirstMomentAbout(PartIntegrals(polygons, level, aboutY, true), centre, aboutY);
                integral += 0.5 * step * kWeights[k] * q * q / width;
            }
        }
    }
    if (!(integral > 0.0))
        return kNaN;
    return inertia * inertia / (properties.area * integral);
}

double TorsionConstant(const std::vector<CPolygon>& polygons)
{
    // Each outline with the holes that follow it is one region.
    double total = 0.0;
    std::vector<CPolygon> region;
    for (const auto& polygon : polygons)
    {
        if (!polygon.IsVoid() && !region.empty())
        {
            total += SolidTorsion(region);
            region.clear();
        }
        region.push_back(polygon);
    }
    if (!region.empty())
        total += SolidTorsion(region);
    return total;
}

} // namespace Kavro::Data::SectionCalc
