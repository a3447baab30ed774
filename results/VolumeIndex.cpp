#include "results/VolumeIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace Kavro::Data::Pellix9::detail
{

namespace
{

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

/// Tetrahedra whose corner edges span a volume this many times smaller than the product of their
/// lengths are kept off the grid: for them the rounding of the containment weights could reach
/// past the widened box.
constexpr double kFlatTetrahedron = 1e6;
/// Widening of a tetrahedron's box, relative to its extent: the containment test admits weights
/// down to -1e-9, which reaches at most 3e-9 of the extent outside, and rounding adds far less
/// than the rest.
constexpr double kBoxWidening = 1e-6;
/// Absolute widening, relative to the size of the coordinates: the rounding of the difference
/// between the load and a corner.
constexpr double kCoordinateWidening = 1e-12;
/// A box over more cells than this goes to the list every query visits: a search's working
/// volume holds tetrahedra that reach from the load to far probes, and each such tetrahedron,
/// listed in every cell of its box, cost thousands of list entries at every insertion and every
/// new grid, far more than the box test each query then makes for it.
constexpr std::size_t kMostCellsPerBox = 64;

int Digits(int n)
{
    int digits = 1;
    while (n >= 10)
    {
        n /= 10;
        ++digits;
    }
    return digits;
}

bool Finite(const Vec3<double>& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double Angle(const Vec3<double>& a, const Vec3<double>& b)
{
    return std::acos(std::clamp(a.dot(b), -1.0, 1.0));
}

/// Merges two ascending lists of stamps into `out` (no stamp is in both).
void MergeInto(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
               std::vector<std::uint32_t>& out)
{
    out.clear();
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
}

} // namespace

bool DecimalTextLess(int a, int b)
{
    if (a < 0 || b < 0)
        return std::to_string(a) < std::to_string(b);
    const int da = Digits(a);
    const int db = Digits(b);
    if (da == db)
        return a < b;
    // Bring the shorter number to the longer one's length: a number whose text begins the
    // other's compares equal there and then sorts first.
    long long x = a;
    long long y = b;
    for (int i = da; i < db; ++i)
        x *= 10;
    for (int i = db; i < da; ++i)
        y *= 10;
    if (x != y)
        return x < y;
    return da < db;
}

bool FaceTextLess(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    for (int k = 0; k < 3; ++k)
    {
        if (a[k] != b[k])
            return DecimalTextLess(a[k], b[k]);
    }
    return false;
}

// ---- tetrahedra ----

void TetraIndex::Clear()
{
    m_count = {0, 0, 0};
    m_cells.clear();
    m_everywhere.clear();
    m_stampBoxes.clear();
    m_stampIndex.clear();
    m_stamps.clear();
    m_gone = 0;
}

TetraIndex::Box TetraIndex::BoxOf(const TetraFace& t, const std::vector<IntegrationResult>& points)
{
    Box box;
    const PellixLoad& p0 = points[t.m_vertices[0]].load;
    const PellixLoad& p1 = points[t.m_vertices[1]].load;
    const PellixLoad& p2 = points[t.m_vertices[2]].load;
    const PellixLoad& p3 = points[t.m_vertices[3]].load;
    const Vec3<double> a(p1.fx - p0.fx, p1.myy - p0.myy, p1.mzz - p0.mzz);
    const Vec3<double> b(p2.fx - p0.fx, p2.myy - p0.myy, p2.mzz - p0.mzz);
    const Vec3<double> c(p3.fx - p0.fx, p3.myy - p0.myy, p3.mzz - p0.mzz);
    // Squared: the same bound without roots. A corner that is not finite fails it as well.
    const double det = a.cross(b).dot(c);
    if (!(det * det * (kFlatTetrahedron * kFlatTetrahedron) >
          a.squaredNorm() * b.squaredNorm() * c.squaredNorm()))
    {
        box.everywhere = true;
        return box;
    }
    const double x[4][3] = {{p0.fx, p0.myy, p0.mzz},
                            {p1.fx, p1.myy, p1.mzz},
                            {p2.fx, p2.myy, p2.mzz},
                            {p3.fx, p3.myy, p3.mzz}};
    for (int k = 0; k < 3; ++k)
    {
        const double lo = std::min(std::min(x[0][k], x[1][k]), std::min(x[2][k], x[3][k]));
        const double hi = std::max(std::max(x[0][k], x[1][k]), std::max(x[2][k], x[3][k]));
        const double size = std::max(std::abs(lo), std::abs(hi));
        const double widening = kBoxWidening * (hi - lo) + kCoordinateWidening * size +
                                std::numeric_limits<double>::min();
        box.lo[k] = lo - widening;
        box.hi[k] = hi + widening;
        if (!std::isfinite(widening))
            box.everywhere = true;
    }
    return box;
}

void TetraIndex::Build(const std::vector<TetraFace>& tetrahedra,
                       const std::vector<IntegrationResult>& points)
{
    std::vector<Box> boxes;
    boxes.reserve(tetrahedra.size());
    for (const TetraFace& t : tetrahedra)
        boxes.push_back(BoxOf(t, points));
    LayGrid(boxes, points);
}

void TetraIndex::LayGrid(const std::vector<Box>& boxes,
                         const std::vector<IntegrationResult>& points)
{
    Vec3<double> lo(std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max());
    Vec3<double> hi = lo * -1.0;
    for (const IntegrationResult& p : points)
    {
        const Vec3<double> v = p.load.Vector();
        if (!Finite(v))
            continue;
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    // About two tetrahedra per cell.
    const double cells = std::max(1.0, static_cast<double>(boxes.size()) / 2.0);
    const int perAxis = std::clamp(static_cast<int>(std::cbrt(cells)), 1, 40);
    for (int k = 0; k < 3; ++k)
    {
        const double extent = hi[k] - lo[k];
        m_count[k] = extent > 0.0 && std::isfinite(extent) ? perAxis : 1;
        m_origin[k] = lo[k] <= hi[k] ? lo[k] : 0.0;
        m_inverseSize[k] = m_count[k] > 1 ? m_count[k] / extent : 0.0;
    }
    m_cells.assign(static_cast<std::size_t>(m_count[0]) * m_count[1] * m_count[2], {});
    m_everywhere.clear();
    m_stampBoxes.clear();
    m_stampIndex.clear();
    m_stamps.clear();
    m_gone = 0;
    m_stampBoxes.reserve(boxes.size());
    m_stampIndex.reserve(boxes.size());
    m_stamps.reserve(boxes.size());
    for (const Box& box : boxes)
        AppendToGrid(box);
}

std::array<int, 3> TetraIndex::CellOf(const Vec3<double>& p) const
{
    std::array<int, 3> cell{};
    for (int k = 0; k < 3; ++k)
    {
        // Monotone in the coordinate (rounding keeps order), so a point in a box lands in a cell
        // of the box's range; beyond the grid the border cells take over.
        const double f = (p[k] - m_origin[k]) * m_inverseSize[k];
        cell[k] = f > 0.0 ? static_cast<int>(std::min(f, static_cast<double>(m_count[k] - 1))) : 0;
    }
    return cell;
}

TetraIndex::Cells TetraIndex::CellsOf(const Box& box) const
{
    Cells cells;
    if (box.everywhere)
    {
        cells.everywhere = true;
        return cells;
    }
    const auto first = CellOf(Vec3<double>(box.lo[0], box.lo[1], box.lo[2]));
    const auto last = CellOf(Vec3<double>(box.hi[0], box.hi[1], box.hi[2]));
    for (int k = 0; k < 3; ++k)
    {
        cells.lo[k] = static_cast<std::uint16_t>(first[k]);
        cells.hi[k] = static_cast<std::uint16_t>(last[k]);
    }
    return cells;
}

void TetraIndex::Insert(std::uint32_t stamp, const Cells& cells)
{
    std::size_t covered = 1;
    for (int k = 0; k < 3; ++k)
        covered *= static_cast<std::size_t>(cells.hi[k] - cells.lo[k] + 1);
    if (cells.everywhere || covered > kMostCellsPerBox)
    {
        m_everywhere.push_back(stamp);
        return;
    }
    for (int i = cells.lo[0]; i <= cells.hi[0]; ++i)
        for (int j = cells.lo[1]; j <= cells.hi[1]; ++j)
            for (int k = cells.lo[2]; k <= cells.hi[2]; ++k)
                m_cells[CellIndex(i, j, k)].push_back(stamp);
}

void TetraIndex::AppendToGrid(const Box& box)
{
    const auto stamp = static_cast<std::uint32_t>(m_stampBoxes.size());
    m_stampBoxes.push_back(box);
    m_stampIndex.push_back(static_cast<std::uint32_t>(m_stamps.size()));
    m_stamps.push_back(stamp);
    Insert(stamp, CellsOf(box));
}

void TetraIndex::Append(const TetraFace& tetrahedron, const std::vector<IntegrationResult>& points)
{
    AppendToGrid(BoxOf(tetrahedron, points));
}

void TetraIndex::Replace(const std::vector<unsigned char>& keep,
                         const std::vector<TetraFace>& added,
                         const std::vector<IntegrationResult>& points)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < m_stamps.size(); ++i)
    {
        const std::uint32_t stamp = m_stamps[i];
        if (keep[i] != 0)
        {
            m_stampIndex[stamp] = static_cast<std::uint32_t>(out);
            m_stamps[out++] = stamp;
            continue;
        }
        m_stampIndex[stamp] = kNone;
        ++m_gone;
    }
    m_stamps.resize(out);
    if (m_gone > m_stamps.size())
    {
        // More gone than left: the grid is laid anew from the tetrahedra that are left, in
        // their stored order, followed by the new ones.
        std::vector<Box> boxes;
        boxes.reserve(m_stamps.size() + added.size());
        for (const std::uint32_t stamp : m_stamps)
            boxes.push_back(m_stampBoxes[stamp]);
        for (const TetraFace& t : added)
            boxes.push_back(BoxOf(t, points));
        LayGrid(boxes, points);
        return;
    }
    for (const TetraFace& t : added)
        AppendToGrid(BoxOf(t, points));
}

void TetraIndex::Candidates(const Vec3<double>& load, std::vector<std::uint32_t>& indices) const
{
    indices.clear();
    if (!Finite(load) || m_cells.empty())
        return;
    const auto cell = CellOf(load);
    thread_local std::vector<std::uint32_t> stamps;
    stamps.clear();
    const auto& listed = m_cells[CellIndex(cell[0], cell[1], cell[2])];
    // The cell's stamps and those visited everywhere, merged in ascending order, each kept when
    // it is not gone and its box holds the load.
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < listed.size() || b < m_everywhere.size())
    {
        const bool fromCell =
            b == m_everywhere.size() || (a < listed.size() && listed[a] < m_everywhere[b]);
        const std::uint32_t stamp = fromCell ? listed[a++] : m_everywhere[b++];
        const std::uint32_t index = m_stampIndex[stamp];
        if (index != kNone && m_stampBoxes[stamp].Holds(load))
            indices.push_back(index);
    }
}

void TetraIndex::CandidatesAround(const std::array<Vec3<double>, 4>& corners,
                                  std::vector<std::uint32_t>& indices) const
{
    indices.clear();
    if (m_cells.empty())
        return;
    const auto holdsACorner = [&](const Box& box)
    {
        for (const Vec3<double>& corner : corners)
        {
            if (Finite(corner) && box.Holds(corner))
                return true;
        }
        return box.everywhere;
    };
    // Only the few whose box holds a corner are sorted, not every stamp of the cells.
    const auto consider = [&](std::uint32_t stamp)
    {
        const std::uint32_t index = m_stampIndex[stamp];
        if (index != kNone && holdsACorner(m_stampBoxes[stamp]))
            indices.push_back(index);
    };
    for (const std::uint32_t stamp : m_everywhere)
        consider(stamp);
    for (const Vec3<double>& corner : corners)
    {
        if (!Finite(corner))
            continue;
        const auto cell = CellOf(corner);
        for (const std::uint32_t stamp : m_cells[CellIndex(cell[0], cell[1], cell[2])])
            consider(stamp);
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}

// ---- boundary faces ----

namespace
{

/// Centre direction and angular radius of every cell of the cube map.
struct CubeCells
{
    std::vector<Vec3<double>> centres;
    std::vector<double> radii;
    double largestRadius = 0.0;
};

Vec3<double> CubeDirection(int face, double u, double v)
{
    const int axis = face / 2;
    const double sign = face % 2 == 0 ? 1.0 : -1.0;
    Vec3<double> d;
    d[axis] = sign;
    d[(axis + 1) % 3] = u;
    d[(axis + 2) % 3] = v;
    return d / d.norm();
}

} // namespace

std::size_t RayFaceIndex::CellOf(const Vec3<double>& d)
{
    int axis = 0;
    for (int k = 1; k < 3; ++k)
    {
        if (std::abs(d[k]) > std::abs(d[axis]))
            axis = k;
    }
    const double major = std::abs(d[axis]);
    const int face = 2 * axis + (d[axis] < 0.0 ? 1 : 0);
    const auto at = [&](double c)
    {
        const double f = (c / major + 1.0) * 0.5 * kGrid;
        return f > 0.0 ? static_cast<int>(std::min(f, static_cast<double>(kGrid - 1))) : 0;
    };
    const int i = at(d[(axis + 1) % 3]);
    const int j = at(d[(axis + 2) % 3]);
    return (static_cast<std::size_t>(face) * kGrid + i) * kGrid + j;
}

void RayFaceIndex::Build(const std::vector<TriFace>& faces,
                         const std::vector<IntegrationResult>& points)
{
    static const CubeCells cube = []
    {
        CubeCells c;
        const double step = 2.0 / kGrid;
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < kGrid; ++i)
                for (int j = 0; j < kGrid; ++j)
                {
                    const double u0 = -1.0 + i * step;
                    const double v0 = -1.0 + j * step;
                    const Vec3<double> centre =
                        CubeDirection(face, u0 + 0.5 * step, v0 + 0.5 * step);
                    double radius = 0.0;
                    for (const double u : {u0, u0 + step})
                        for (const double v : {v0, v0 + step})
                            radius = std::max(radius, Angle(centre, CubeDirection(face, u, v)));
                    c.centres.push_back(centre);
                    c.radii.push_back(radius);
                    c.largestRadius = std::max(c.largestRadius, radius);
                }
        return c;
    }();

    m_cells.assign(cube.centres.size(), {});
    m_everywhere.clear();
    for (std::size_t f = 0; f < faces.size(); ++f)
    {
        const auto index = static_cast<std::uint32_t>(f);
        std::array<Vec3<double>, 3> v;
        bool finite = true;
        for (int k = 0; k < 3; ++k)
        {
            v[k] = points[faces[f].m_vertices[k]].load.Vector();
            finite = finite && Finite(v[k]);
        }
        if (!finite)
        {
            m_everywhere.push_back(index);
            continue;
        }
        const Vec3<double> normal = (v[1] - v[0]).cross(v[2] - v[0]);
        const double normalLength = normal.norm();
        const double longest = std::max({(v[1] - v[0]).squaredNorm(), (v[2] - v[1]).squaredNorm(),
                                         (v[0] - v[2]).squaredNorm()});
        const double reach = std::max({v[0].norm(), v[1].norm(), v[2].norm()});
        const double height = normalLength > 0.0 ? std::abs(normal.dot(v[0])) / normalLength : 0.0;
        // Thin triangles (their crossing weights round badly), planes through or near the origin
        // (grazing rays) and wide cones are tested for every ray.
        if (!(normalLength > 1e-5 * longest) || !(height > 1e-3 * reach))
        {
            m_everywhere.push_back(index);
            continue;
        }
        std::array<Vec3<double>, 3> n;
        for (int k = 0; k < 3; ++k)
            n[k] = v[k] / v[k].norm();
        const Vec3<double> sum = n[0] + n[1] + n[2];
        const Vec3<double> axis = sum / sum.norm();
        // The crossing tolerance lets a ray pass at most about 3e-9 of the corners' distance
        // outside the triangle, seen from the origin at least `height` away.
        const double widening = 1e-6 + 1e-7 * reach / height;
        const double cone =
            std::max({Angle(axis, n[0]), Angle(axis, n[1]), Angle(axis, n[2])}) + widening;
        if (!(cone < 1.2))
        {
            m_everywhere.push_back(index);
            continue;
        }
        const double nearest = std::cos(std::min(std::numbers::pi, cone + cube.largestRadius));
        for (std::size_t c = 0; c < cube.centres.size(); ++c)
        {
            const double cosine = axis.dot(cube.centres[c]);
            if (cosine < nearest - 1e-12)
                continue;
            if (Angle(axis, cube.centres[c]) <= cone + cube.radii[c])
                m_cells[c].push_back(index);
        }
    }
}

void RayFaceIndex::Clear()
{
    m_cells.clear();
    m_everywhere.clear();
}

void RayFaceIndex::Candidates(const Vec3<double>& through,
                              std::vector<std::uint32_t>& indices) const
{
    indices.clear();
    if (m_cells.empty())
        return;
    if (!Finite(through) || !(through.norm() > 0.0))
        return;
    MergeInto(m_cells[CellOf(through)], m_everywhere, indices);
}

} // namespace Kavro::Data::Pellix9::detail
