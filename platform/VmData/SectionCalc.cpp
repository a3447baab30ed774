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
/// Most quadrature intervals of the shear factor.
constexpr size_t kMaxLevels = 200;
/// Grid cells along the longer side of an outline for the torsion stress function.
constexpr int kTorsionCells = 100;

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

/// Prandtl's stress function of a simply connected outline by finite differences: the
/// Laplacian of phi is -2 inside and phi is 0 on the outline; J = 2 ∫ phi dA. Nodes next to the
/// outline use the Shortley-Weller stencil with the exact distance to the outline along the grid
/// line, so the error falls with the square of the spacing whatever the outline's direction.
double PrandtlTorsion(const CPolygon& outline, int cells)
{
    Vec2<double> low;
    Vec2<double> high;
    outline.Bounds(low, high);
    const double width = high.x - low.x;
    const double depth = high.y - low.y;
    if (!(width > 0.0) || !(depth > 0.0))
        return 0.0;
    const double h = std::max(width, depth) / cells;
    const int nx = static_cast<int>(std::ceil(width / h)) + 1;
    const int ny = static_cast<int>(std::ceil(depth / h)) + 1;
    // Centre the grid on the box so that both margins are alike.
    const Vec2<double> origin{low.x - (nx * h - width) / 2.0, low.y - (ny * h - depth) / 2.0};
    auto at = [&](int i, int j) { return origin + Vec2<double>{i * h, j * h}; };
    const size_t count = static_cast<size_t>(nx + 1) * static_cast<size_t>(ny + 1);
    auto index = [&](int i, int j) { return static_cast<size_t>(j) * (nx + 1) + i; };
    std::vector<char> inside(count, 0);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            inside[index(i, j)] = outline.PointInside(at(i, j), false) ? 1 : 0;

    struct Node
    {
        size_t self;
        size_t neighbour[4]; ///< count when the arm ends on the outline
        double weight[4];
        double centre;
    };
    std::vector<Node> nodes;
    const int di[4] = {1, -1, 0, 0};
    const int dj[4] = {0, 0, 1, -1};
    for (int j = 0; j <= ny; ++j)
    {
        for (int i = 0; i <= nx; ++i)
        {
            if (!inside[index(i, j)])
                continue;
            double arm[4];
            Node node{index(i, j), {}, {}, 0.0};
            for (int k = 0; k < 4; ++k)
            {
                const int ni = i + di[k];
                const int nj = j + dj[k];
                const bool neighbourInside =
                    ni >= 0 && ni <= nx && nj >= 0 && nj <= ny && inside[index(ni, nj)];
                arm[k] = h;
                node.neighbour[k] = neighbourInside ? index(ni, nj) : count;
                if (neighbourInside)
                    continue;
                // Distance along the grid line to the first crossing of the outline.
                const CEdge line(at(i, j), at(i, j) + Vec2<double>{di[k] * h, dj[k] * h});
                double nearest = 1.0;
                for (int e = 0; e < outline.NumPoint(); ++e)
                {
                    double t = 0.0;
                    double u = 0.0;
                    if (line.Intersect(outline.Edge(e), t, u) && t >= 0.0 && t <= 1.0 && u >= 0.0 &&
                        u <= 1.0)
                        nearest = std::min(nearest, t);
                }
                arm[k] = std::max(nearest, 1e-6) * h;
            }
            // Shortley-Weller: 2/(a+b) [ (phiA - phi)/a + (phiB - phi)/b ] per direction.
            for (int k = 0; k < 4; ++k)
            {
                const double opposite = arm[k ^ 1];
                node.weight[k] = 2.0 / (arm[k] * (arm[k] + opposite));
                node.centre += node.weight[k];
            }
            nodes.push_back(node);
        }
    }
    std::vector<double> phi(count + 1, 0.0); // the last slot is the outline's 0
    const double omega = 2.0 / (1.0 + std::sin(std::numbers::pi / cells));
    for (int iteration = 0; iteration < 20000; ++iteration)
    {
        double change = 0.0;
        double largest = 0.0;
        for (const Node& node : nodes)
        {
            double sum = 2.0;
            for (int k = 0; k < 4; ++k)
                sum += node.weight[k] * phi[node.neighbour[k]];
            const double updated = sum / node.centre;
            const double next = phi[node.self] + omega * (updated - phi[node.self]);
            change = std::max(change, std::abs(next - phi[node.self]));
            largest = std::max(largest, std::abs(next));
            phi[node.self] = next;
        }
        if (change <= 1e-10 * largest)
            break;
    }
    double integral = 0.0;
    for (const Node& node : nodes)
        integral += phi[node.self];
    return 2.0 * integral * h * h;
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
        return PrandtlTorsion(region[0], kTorsionCells);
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
    // Outlines of thousands of points (imported drawings) would make the quadrature cost grow
    // with the square of their size: above kMaxLevels even levels take the vertices' place.
    int parts = 8;
    if (levels.size() > kMaxLevels)
    {
        parts = 2;
        const double low = levels.front();
        const double high = levels.back();
        levels.resize(kMaxLevels);
        for (size_t i = 0; i < kMaxLevels; ++i)
            levels[i] = low + (high - low) * static_cast<double>(i) / (kMaxLevels - 1);
    }

    // 8-point Gauss-Legendre on each of 8 parts of every interval between vertex levels: Q is a
    // cubic and b linear there, so Q² / b is smooth and the rule converges fast.
    static const double kNodes[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                     -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                     0.7966664774136267,  0.9602898564975363};
    static const double kWeights[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                       0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                       0.2223810344533745, 0.1012285362903763};
    double integral = 0.0;
    for (size_t i = 0; i + 1 < levels.size(); ++i)
    {
        const double step = (levels[i + 1] - levels[i]) / parts;
        for (int part = 0; part < parts; ++part)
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
