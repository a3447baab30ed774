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
    m_stampCells.clear();
    m_stampIndex.clear();
    m_stamps.clear();
}

void TetraIndex::Build(const std::vector<TetraFace>& tetrahedra,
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
    const double cells = std::max(1.0, static_cast<double>(tetrahedra.size()) / 2.0);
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
    m_stampCells.clear();
    m_stampIndex.clear();
    m_stamps.clear();
    m_stampCells.reserve(tetrahedra.size());
    m_stampIndex.reserve(tetrahedra.size());
    m_stamps.reserve(tetrahedra.size());
    for (const TetraFace& t : tetrahedra)
        Append(t, points);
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

TetraIndex::Cells TetraIndex::CellsOf(const TetraFace& t,
                                      const std::vector<IntegrationResult>& points) const
{
    Cells cells;
    std::array<Vec3<double>, 4> p;
    for (int i = 0; i < 4; ++i)
    {
        p[i] = points[t.m_vertices[i]].load.Vector();
        if (!Finite(p[i]))
        {
            cells.everywhere = true;
            return cells;
        }
    }
    const Vec3<double> a = p[1] - p[0];
    const Vec3<double> b = p[2] - p[0];
    const Vec3<double> c = p[3] - p[0];
    const double det = std::abs(a.cross(b).dot(c));
    if (!(det * kFlatTetrahedron > a.norm() * b.norm() * c.norm()))
    {
        cells.everywhere = true;
        return cells;
    }
    Vec3<double> lo = p[0];
    Vec3<double> hi = p[0];
    for (int i = 1; i < 4; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], p[i][k]);
            hi[k] = std::max(hi[k], p[i][k]);
        }
    }
    for (int k = 0; k < 3; ++k)
    {
        const double size = std::max(std::abs(lo[k]), std::abs(hi[k]));
        const double widening = kBoxWidening * (hi[k] - lo[k]) + kCoordinateWidening * size +
                                std::numeric_limits<double>::min();
        lo[k] -= widening;
        hi[k] += widening;
    }
    const auto first = CellOf(lo);
    const auto last = CellOf(hi);
    for (int k = 0; k < 3; ++k)
    {
        cells.lo[k] = static_cast<std::uint16_t>(first[k]);
        cells.hi[k] = static_cast<std::uint16_t>(last[k]);
    }
    return cells;
}

void TetraIndex::Insert(std::uint32_t stamp, const Cells& cells)
{
    if (cells.everywhere)
    {
        m_everywhere.push_back(stamp);
        return;
    }
    for (int i = cells.lo[0]; i <= cells.hi[0]; ++i)
        for (int j = cells.lo[1]; j <= cells.hi[1]; ++j)
            for (int k = cells.lo[2]; k <= cells.hi[2]; ++k)
                m_cells[CellIndex(i, j, k)].push_back(stamp);
}

void TetraIndex::Erase(std::uint32_t stamp, const Cells& cells)
{
    const auto remove = [stamp](std::vector<std::uint32_t>& list)
    {
        const auto at = std::lower_bound(list.begin(), list.end(), stamp);
        if (at != list.end() && *at == stamp)
            list.erase(at);
    };
    if (cells.everywhere)
    {
        remove(m_everywhere);
        return;
    }
    for (int i = cells.lo[0]; i <= cells.hi[0]; ++i)
        for (int j = cells.lo[1]; j <= cells.hi[1]; ++j)
            for (int k = cells.lo[2]; k <= cells.hi[2]; ++k)
                remove(m_cells[CellIndex(i, j, k)]);
}

void TetraIndex::Append(const TetraFace& tetrahedron, const std::vector<IntegrationResult>& points)
{
    const auto stamp = static_cast<std::uint32_t>(m_stampCells.size());
    const Cells cells = CellsOf(tetrahedron, points);
    m_stampCells.push_back(cells);
    m_stampIndex.push_back(static_cast<std::uint32_t>(m_stamps.size()));
    m_stamps.push_back(stamp);
    Insert(stamp, cells);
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
        Erase(stamp, m_stampCells[stamp]);
        m_stampIndex[stamp] = kNone;
    }
    m_stamps.resize(out);
    for (const TetraFace& t : added)
        Append(t, points);
}

void TetraIndex::Collect(std::vector<std::uint32_t>& stamps,
                         std::vector<std::uint32_t>& indices) const
{
    // Stamps grow in stored order, so ascending stamps give ascending indices.
    indices.clear();
    for (const std::uint32_t stamp : stamps)
        indices.push_back(m_stampIndex[stamp]);
}

void TetraIndex::Candidates(const Vec3<double>& load, std::vector<std::uint32_t>& indices) const
{
    indices.clear();
    if (!Finite(load) || m_cells.empty())
        return;
    const auto cell = CellOf(load);
    thread_local std::vector<std::uint32_t> stamps;
    MergeInto(m_cells[CellIndex(cell[0], cell[1], cell[2])], m_everywhere, stamps);
    Collect(stamps, indices);
}

void TetraIndex::CandidatesAround(const std::array<Vec3<double>, 4>& corners,
                                  std::vector<std::uint32_t>& indices) const
{
    indices.clear();
    if (m_cells.empty())
        return;
    thread_local std::vector<std::uint32_t> stamps;
    stamps.assign(m_everywhere.begin(), m_everywhere.end());
    for (const Vec3<double>& corner : corners)
    {
        if (!Finite(corner))
            continue;
        const auto cell = CellOf(corner);
        const auto& list = m_cells[CellIndex(cell[0], cell[1], cell[2])];
        stamps.insert(stamps.end(), list.begin(), list.end());
    }
    std::sort(stamps.begin(), stamps.end());
    stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
    Collect(stamps, indices);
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
