#include "results/ResultVolume.h"

#include "VmGeom/ConvexHull.h"
#include "VmGeom/Geometry3D.h"
#include "VmGeom/Tetrahedron3DMesh.h"
#include "VmNumeric/Numeric.h"
#include "results/detail/Numbers.h"

#include <algorithm>
#include <cmath>

namespace Kavro::Data::Pellix9
{

namespace
{

using detail::kEpsilon;

/// Below this many tetrahedra a volume is not indexed: a scan of all of them costs less than
/// keeping an index up to date through insertions whose cavity is a good part of the mesh (the
/// small volumes of a load search). Measured on the rectangle fixture.
constexpr std::size_t kIndexedTetrahedra = 2048;
/// Points above this utilisation lie on the failure boundary (the boundary surface takes them).
constexpr double kOnBoundary = 0.985;


/// A face of the cavity of an insertion: its key, the place where it was seen, and the face in
/// the turn seen there.
struct CavityFace
{
    detail::FaceKey key;
    std::size_t seen;
    TriFace face;
};

inline std::array<int, 3> Sorted(const TriFace& face)
{
    int a = face.m_vertices[0];
    int b = face.m_vertices[1];
    int c = face.m_vertices[2];
    if (a > b)
        std::swap(a, b);
    if (b > c)
        std::swap(b, c);
    if (a > b)
        std::swap(a, b);
    return {a, b, c};
}

/// The text rank of a point index (FaceKey::Rank), looked up in `ranks` for the indices met so
/// far.
inline std::uint64_t TextRank(int index, std::vector<std::uint64_t>& ranks)
{
    constexpr std::size_t kKept = 1 << 16;
    const auto i = static_cast<std::size_t>(index);
    if (i >= kKept)
        return detail::FaceKey::Rank(index);
    if (i >= ranks.size())
    {
        const std::size_t from = ranks.size();
        ranks.resize(std::min(kKept, std::max(i + 1, 2 * from)));
        for (std::size_t k = from; k < ranks.size(); ++k)
            ranks[k] = detail::FaceKey::Rank(static_cast<int>(k));
    }
    return ranks[i];
}

/// A face of a cavity's boundary with its text key.
struct BoundaryFace
{
    detail::FaceKey key;
    TriFace face;
};

/// Counts how often each face of a cavity is seen, keyed by its three indices sorted and packed
/// into one word, in an open-addressed table that is reused from insertion to insertion (a
/// generation number marks the entries of the current one, so nothing is cleared).
class CavityCounter
{
public:
    /// Indices from here on do not pack.
    static constexpr int kLimit = 1 << 21;

    /// Room for `faces` faces.
    void Start(std::size_t faces)
    {
        std::size_t size = 16;
        while (size < 2 * faces)
            size *= 2;
        if (m_entries.size() < size || ++m_generation == 0)
        {
            m_entries.assign(std::max(size, m_entries.size()), Entry{});
            m_generation = 1;
        }
        m_mask = size - 1;
        m_used.clear();
    }

    void Count(const TriFace& face)
    {
        const std::array<int, 3> sorted = Sorted(face);
        const std::uint64_t key = (static_cast<std::uint64_t>(sorted[0]) << 42) |
                                  (static_cast<std::uint64_t>(sorted[1]) << 21) |
                                  static_cast<std::uint64_t>(sorted[2]);
        std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20) & m_mask;
        while (true)
        {
            Entry& e = m_entries[slot];
            if (e.generation != m_generation)
            {
                e = {key, m_generation, 1, face};
                m_used.push_back(static_cast<std::uint32_t>(slot));
                return;
            }
            if (e.key == key)
            {
                ++e.count;
                e.face = face;
                return;
            }
            slot = (slot + 1) & m_mask;
        }
    }

    /// Appends the faces seen an odd number of times, in the turn last seen.
    void Odd(std::vector<BoundaryFace>& faces, std::vector<std::uint64_t>& ranks) const
    {
        for (const std::uint32_t slot : m_used)
        {
            const Entry& e = m_entries[slot];
            if (e.count % 2 != 0)
            {
                const std::array<int, 3> v = Sorted(e.face);
                faces.push_back(
                    {detail::FaceKey::FromRanks(TextRank(v[0], ranks), TextRank(v[1], ranks),
                                                TextRank(v[2], ranks)),
                     e.face});
            }
        }
    }

private:
    struct Entry
    {
        std::uint64_t key = 0;
        std::uint32_t generation = 0;
        std::uint32_t count = 0;
        TriFace face;
    };
    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_used;
    std::size_t m_mask = 0;
    std::uint32_t m_generation = 0;
};

/// The buffers of an insertion, kept per thread (an insertion is the inner step of every load
/// search, and nothing in it runs on the pool, so no other insertion takes them meanwhile).
/// Reached once per insertion, through a function that is never inlined: the compiler would
/// otherwise work out the thread-local's address, a call in a shared library, at every use.
struct InsertionBuffers
{
    std::vector<unsigned char> keep;
    std::vector<std::uint32_t> bad;
    std::vector<TetraFace> added;
    CavityCounter counter;
    std::vector<BoundaryFace> boundary;
    std::vector<std::uint64_t> ranks;
    std::vector<CavityFace> cavity;
    std::vector<std::array<int, 3>> sortedFaces;
};

[[gnu::noinline]] InsertionBuffers& Buffers()
{
    thread_local InsertionBuffers buffers;
    return buffers;
}

Vec3<double> Divide(const Vec3<double>& a, const Vec3<double>& b)
{
    return {a.x / b.x, a.y / b.y, a.z / b.z};
}

/// A point below the failure boundary whose plane lies outside the deformation-limit ellipsoid
/// is marked as failing. A point on the boundary keeps its utilisation wherever its plane
/// lies: the ellipsoid is sized by the strains at which the section fails under a uniform
/// strain, and a section bent can reach its limits far beyond it (a laminate that ruptures
/// early sets the size, while bending that presses the laminate stretches an unreinforced
/// face), a capacity that must stay in the boundary.
bool BeyondDeformationLimits(const IntegrationResult& result, const Vec3<double>& limits)
{
    return result.deformationUtilisation <= kOnBoundary &&
           Divide(result.deformation.Vector(), limits).squaredNorm() > 1.0;
}

Vec3<double> Multiply(const Vec3<double>& a, const Vec3<double>& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

} // namespace

ResultVolume::ResultVolume(Vec3<double> deformationLimits,
                           const UniaxialDeformationResults& uniaxialResults)
    : m_deformationLimits(deformationLimits),
      m_uniaxialResults(std::make_shared<const UniaxialDeformationResults>(uniaxialResults))
{
}

void ResultVolume::Reset(const ResultVolume& like)
{
    m_results.clear();
    m_tetrahedra.clear();
    m_boundaryFaces.clear();
    m_originFaces.clear();
    m_normalisationFactors = {1.0, 1.0, 1.0};
    m_deformationLimits = like.m_deformationLimits;
    m_outputMax = {1.0, 1.0, 1.0};
    m_outputMin = {-1.0, -1.0, -1.0};
    m_uniaxialResults = like.m_uniaxialResults;
    m_tetraIndex.Clear();
    m_faceIndex.Clear();
    m_faceIndexCount = 0;
}

void ResultVolume::AddResult(IntegrationResult result, const std::pair<bool, double>& axialCap)
{
    double& u = result.deformationUtilisation;
    if (u > 1.000001)
        return;
    const double fx = result.load.fx;
    if (axialCap.first && fx < 0.0)
    {
        const double cap = (*m_uniaxialResults)[0].load.fx * axialCap.second;
        if (fx < cap)
            return;
        if (fx < 0.99875 * cap)
            u = 1.0;
        if (fx == cap || std::abs(fx - cap) < std::abs(0.002 * fx))
            u = 1.0;
    }
    if (BeyondDeformationLimits(result, m_deformationLimits))
        u = 10.0;
    if (result.load.fx == 0.0 && result.load.myy == 0.0 && result.load.mzz == 0.0 && u > 0.0)
        return;
    checkRange(result);
    m_results.push_back(result);
}

void ResultVolume::Add(IntegrationResult result)
{
    const Vec3<double> q = Divide(result.deformation.Vector(), m_deformationLimits);
    if (BeyondDeformationLimits(result, m_deformationLimits))
        result.deformationUtilisation = 10.0;
    checkRange(result);
    m_results.push_back(result);
    const int p = static_cast<int>(m_results.size()) - 1;

    InsertionBuffers& buffers = Buffers();
    std::vector<unsigned char>& keep = buffers.keep;
    std::vector<std::uint32_t>& bad = buffers.bad;
    std::vector<TetraFace>& added = buffers.added;
    keep.assign(m_tetrahedra.size(), 1);
    bad.clear();
    added.clear();
    bool small = true;
    for (std::size_t i = 0; i < m_tetrahedra.size(); ++i)
    {
        const TetraFace& t = m_tetrahedra[i];
        const bool isBad = t.m_radius * t.m_radius > (t.m_centre - q).squaredNorm() ||
                           !std::isfinite(t.m_radius) || t.m_radius > 10.0;
        if (!isBad)
            continue;
        keep[i] = 0;
        bad.push_back(static_cast<std::uint32_t>(i));
        for (const int v : t.m_vertices)
            small = small && v >= 0 && v < CavityCounter::kLimit;
    }
    if (bad.empty())
        return;

    // The cavity's boundary: the faces of the bad tetrahedra seen an odd number of times (a face
    // shared by two bad tetrahedra lies inside the cavity); of a face seen more often, the last
    // turn seen is kept. The new tetrahedra follow in the order of the faces' text keys "a+b+c"
    // (indices sorted, compared as strings), the order in which they have always been stored:
    // the first tetrahedron found to contain a load depends on it.
    if (small)
    {
        CavityCounter& counter = buffers.counter;
        std::vector<BoundaryFace>& boundary = buffers.boundary;
        counter.Start(4 * bad.size());
        for (const std::uint32_t i : bad)
        {
            for (int f = 0; f < 4; ++f)
                counter.Count(m_tetrahedra[i].Face(f));
        }
        boundary.clear();
        counter.Odd(boundary, buffers.ranks);
        std::sort(boundary.begin(), boundary.end(),
                  [](const BoundaryFace& a, const BoundaryFace& b) { return a.key < b.key; });
        for (const BoundaryFace& face : boundary)
        {
            TetraFace t(face.face, p);
            Circumsphere(t);
            added.push_back(t);
        }
    }
    else
    {
        // Indices beyond the packed keys (or negative): the same order, compared number by
        // number after a sort of every face seen.
        std::vector<CavityFace>& cavity = buffers.cavity;
        std::vector<std::array<int, 3>>& sortedFaces = buffers.sortedFaces;
        cavity.clear();
        sortedFaces.clear();
        for (const std::uint32_t i : bad)
        {
            for (int f = 0; f < 4; ++f)
            {
                const TriFace face = m_tetrahedra[i].Face(f);
                cavity.push_back({detail::FaceKey{}, cavity.size(), face});
                sortedFaces.push_back(Sorted(face));
            }
        }
        std::sort(cavity.begin(), cavity.end(),
                  [&](const CavityFace& a, const CavityFace& b)
                  {
                      const auto& x = sortedFaces[a.seen];
                      const auto& y = sortedFaces[b.seen];
                      return x == y ? a.seen < b.seen : detail::FaceTextLess(x, y);
                  });
        const auto same = [&](const CavityFace& a, const CavityFace& b)
        { return sortedFaces[a.seen] == sortedFaces[b.seen]; };
        for (std::size_t first = 0; first < cavity.size();)
        {
            std::size_t last = first;
            while (last + 1 < cavity.size() && same(cavity[last + 1], cavity[first]))
                ++last;
            if ((last - first + 1) % 2 != 0)
            {
                TetraFace t(cavity[last].face, p);
                Circumsphere(t);
                added.push_back(t);
            }
            first = last + 1;
        }
    }

    const bool indexed = tetraIndexCurrent();
    // The kept tetrahedra before the first bad one stay where they are.
    std::size_t out = bad.front();
    for (std::size_t i = bad.front(); i < m_tetrahedra.size(); ++i)
    {
        if (keep[i] != 0)
            m_tetrahedra[out++] = m_tetrahedra[i];
    }
    m_tetrahedra.resize(out);
    m_tetrahedra.insert(m_tetrahedra.end(), added.begin(), added.end());
    if (indexed)
        m_tetraIndex.Replace(keep, added, m_results);
    else if (m_tetrahedra.size() >= kIndexedTetrahedra)
        m_tetraIndex.Build(m_tetrahedra, m_results);
    else
        m_tetraIndex.Clear();
}

void ResultVolume::AddFace(const TetraFace& face)
{
    const bool indexed = tetraIndexCurrent();
    m_tetrahedra.push_back(face);
    if (indexed)
        m_tetraIndex.Append(face, m_results);
    else if (m_tetrahedra.size() >= kIndexedTetrahedra)
        m_tetraIndex.Build(m_tetrahedra, m_results);
    else
        m_tetraIndex.Clear();
}

void ResultVolume::GenerateBoundarySurface()
{
    m_boundaryFaces.clear();
    const Vec3<double> centre =
        ((*m_uniaxialResults)[0].load.Vector() + (*m_uniaxialResults)[1].load.Vector()) * 0.5;
    std::vector<int> candidates;
    std::vector<Vec3<double>> directions;
    for (std::size_t i = 0; i < m_results.size(); ++i)
    {
        const double u = m_results[i].deformationUtilisation;
        if (!(u > kOnBoundary && u <= 1.0))
            continue;
        const Vec3<double> d =
            Multiply(m_results[i].load.Vector() - centre, m_normalisationFactors);
        const double length = d.norm();
        candidates.push_back(static_cast<int>(i));
        directions.push_back(length < kEpsilon ? Vec3<double>(0.0, 0.0, 0.0) : d / length);
    }
    const Kavro::Util::CConvexHull hull(directions);
    m_boundaryFaces.reserve(hull.getHullTriangles().size());
    for (const auto& t : hull.getHullTriangles())
        m_boundaryFaces.emplace_back(
            std::array<int, 3>{candidates[t[0]], candidates[t[1]], candidates[t[2]]});
    GenerateOriginFaces(candidates);
    m_faceIndex.Build(m_boundaryFaces, m_results);
    m_faceIndexCount = m_boundaryFaces.size();
}

void ResultVolume::GenerateOriginFaces(const std::vector<int>& candidates)
{
    // The surface above is star-shaped about the middle of the uniaxial points, and a failure
    // point well inside the others (a law that softens past its peak, a point at the axial cap)
    // folds it; a fold between that middle and the origin leaves rays from the origin that
    // meet no face. Seen from the origin instead, the hull of the points' directions is a
    // triangulation of the sphere of directions whenever the points surround the origin, and
    // each of its triangles, carried out to its points' loads, covers the directions it
    // covered: every ray from the origin meets one. The capacity reduction scales each point's
    // load along its own ray, and moving the reference point maps the loads linearly: neither
    // changes what the triangles cover, so they are built once.
    m_originFaces.clear();
    std::vector<int> corners;
    std::vector<Vec3<double>> directions;
    for (const int i : candidates)
    {
        const Vec3<double> d = Multiply(m_results[i].load.Vector(), m_normalisationFactors);
        const double length = d.norm();
        if (!(length >= kEpsilon) || !std::isfinite(length))
            continue;
        corners.push_back(i);
        directions.push_back(d / length);
    }
    try
    {
        const Kavro::Util::CConvexHull hull(directions);
        m_originFaces.reserve(hull.getHullTriangles().size());
        for (const auto& t : hull.getHullTriangles())
            m_originFaces.emplace_back(
                std::array<int, 3>{corners[t[0]], corners[t[1]], corners[t[2]]});
    }
    catch (const std::runtime_error&)
    {
        // The points lie on one great circle seen from the origin (or fewer than four): they
        // bound no direction beyond the boundary faces' own.
        m_originFaces.clear();
    }
}

void ResultVolume::GenerateMesh()
{
    m_tetrahedra.clear();
    std::vector<Vec3<double>> loads;
    loads.reserve(m_results.size());
    for (const auto& r : m_results)
        loads.push_back(r.load.Vector());
    const auto tetrahedra =
        Kavro::Util::Mesh::CTetrahedron3DMesh(std::move(loads)).getTetrahedronMesh();
    m_tetrahedra.reserve(tetrahedra.size());
    for (const auto& t : tetrahedra)
    {
        TetraFace face(t[0], t[1], t[2], t[3]);
        Circumsphere(face);
        m_tetrahedra.push_back(face);
    }
    if (m_tetrahedra.size() >= kIndexedTetrahedra)
        m_tetraIndex.Build(m_tetrahedra, m_results);
    else
        m_tetraIndex.Clear();
}

void ResultVolume::Complete()
{
    // The loads are those the mesh and the boundary were built on: their indices stand.
    RecomputeRange();
    RecalculateForceNormalisationFactors();
}

void ResultVolume::RecalculateOutputRange() const
{
    RecomputeRange();
    RebuildIndices();
}

void ResultVolume::RecomputeRange() const
{
    m_outputMax = {0.0, 0.0, 0.0};
    m_outputMin = {0.0, 0.0, 0.0};
    for (const auto& r : m_results)
    {
        const Vec3<double> v = r.load.Vector();
        for (int k = 0; k < 3; ++k)
        {
            m_outputMax[k] = std::max(m_outputMax[k], v[k]);
            m_outputMin[k] = std::min(m_outputMin[k], v[k]);
        }
    }
}

void ResultVolume::RebuildIndices() const
{
    if (m_tetrahedra.size() >= kIndexedTetrahedra)
        m_tetraIndex.Build(m_tetrahedra, m_results);
    else
        m_tetraIndex.Clear();
    m_faceIndex.Build(m_boundaryFaces, m_results);
    m_faceIndexCount = m_boundaryFaces.size();
}

bool ResultVolume::tetraIndexCurrent() const
{
    return m_tetraIndex.Built() && m_tetraIndex.Size() == m_tetrahedra.size();
}

bool ResultVolume::faceIndexCurrent() const
{
    return m_faceIndex.Built() && m_faceIndexCount == m_boundaryFaces.size();
}

void ResultVolume::RecalculateForceNormalisationFactors()
{
    for (int k = 0; k < 3; ++k)
        m_normalisationFactors[k] =
            1.0 / std::max(std::abs(m_outputMin[k]), std::abs(m_outputMax[k]));
}

void ResultVolume::MoveReferencePointBy(const Vec2<double>& offset)
{
    for (auto& r : m_results)
        r.MoveReferencePointBy(offset);
    Complete();
    // The loads moved: the indices follow them.
    RebuildIndices();
}

void ResultVolume::checkRange(IntegrationResult& result)
{
    const Vec3<double> v = result.load.Vector();
    bool changed = false;
    for (int k = 0; k < 3; ++k)
    {
        if (v[k] > 0.0 && v[k] > m_outputMax[k])
        {
            m_outputMax[k] = v[k];
            changed = true;
        }
        else if (v[k] < 0.0 && v[k] < m_outputMin[k])
        {
            m_outputMin[k] = v[k];
            changed = true;
        }
    }
    if (!changed)
        return;
    for (int k = 0; k < 3; ++k)
    {
        const double factor = 1.0 / std::max(std::abs(m_outputMin[k]), std::abs(m_outputMax[k]));
        if (m_normalisationFactors[k] > factor)
            m_normalisationFactors[k] = factor;
    }
}

void ResultVolume::Circumsphere(TetraFace& face)
{
    const auto& v = face.m_vertices;
    const Vec3<double> p0 = NormalisedDeformation(v[0]);
    // Four coplanar points have no sphere: the centre is then infinite, and so is the radius,
    // which the next insertion removes.
    Kavro::SphereCentre(p0, NormalisedDeformation(v[1]), NormalisedDeformation(v[2]),
                        NormalisedDeformation(v[3]), face.m_centre);
    face.m_radius = (face.m_centre - p0).norm();
}

Vec3<double> ResultVolume::NormalisedDeformation(int i) const
{
    return Divide(m_results[i].deformation.Vector(), m_deformationLimits);
}

Vec3<double> ResultVolume::NormalisedLoad(int i) const
{
    return Multiply(LoadOf(i), m_normalisationFactors);
}

double ResultVolume::facePerimeter(TetraFace& face)
{
    const auto& v = face.m_vertices;
    double perimeter = 0.0;
    for (int a = 0; a < 4; ++a)
    {
        for (int b = a + 1; b < 4; ++b)
            perimeter += (NormalisedLoad(v[b]) - NormalisedLoad(v[a])).norm();
    }
    return perimeter;
}

double ResultVolume::facePerimeter(TriFace& face)
{
    const auto& v = face.m_vertices;
    return (NormalisedLoad(v[1]) - NormalisedLoad(v[0])).norm() +
           (NormalisedLoad(v[2]) - NormalisedLoad(v[1])).norm() +
           (NormalisedLoad(v[0]) - NormalisedLoad(v[2])).norm();
}

double ResultVolume::faceArea(TriFace& face) const
{
    const auto& v = face.m_vertices;
    const Vec3<double> p0 = LoadOf(v[0]);
    return 0.5 * (LoadOf(v[1]) - p0).cross(LoadOf(v[2]) - p0).norm();
}

double ResultVolume::tetraVolume(TetraFace& face) const
{
    const auto& v = face.m_vertices;
    const Vec3<double> p0 = LoadOf(v[0]);
    return (LoadOf(v[1]) - p0).cross(LoadOf(v[2]) - p0).dot(LoadOf(v[3]) - p0) *
           0.16666666666666666;
}

double ResultVolume::faceVolume(TetraFace& face)
{
    const auto& v = face.m_vertices;
    const Vec3<double> p0 = LoadOf(v[0]);
    const Vec3<double> p1 = LoadOf(v[1]);
    const Vec3<double> p2 = LoadOf(v[2]);
    const Vec3<double> p3 = LoadOf(v[3]);
    return Kavro::TetrahedronVolume(p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, p3.x,
                                    p3.y, p3.z);
}

double ResultVolume::faceFlatness(TetraFace& face)
{
    std::array<std::array<double, 4>, 4> matrix{};
    for (int i = 0; i < 4; ++i)
    {
        const Vec3<double> p = NormalisedLoad(face.m_vertices[i]);
        matrix[i] = {p.x, p.y, p.z, 1.0};
    }
    return Kavro::Util::SmallestSingularValue(matrix);
}

namespace
{

template <std::size_t N>
bool HasApproxEqualPoints(const std::array<int, N>& vertices,
                          const std::vector<IntegrationResult>& results)
{
    for (std::size_t a = 0; a < N; ++a)
    {
        for (std::size_t b = a + 1; b < N; ++b)
        {
            const PellixLoad& p = results[vertices[a]].load;
            const PellixLoad& q = results[vertices[b]].load;
            if (std::abs(p.fx - q.fx) < 1e-10 && std::abs(p.myy - q.myy) < 1e-10 &&
                std::abs(p.mzz - q.mzz) < 1e-10)
                return true;
        }
    }
    return false;
}

} // namespace

bool ResultVolume::faceHasApproxEqualPoints(TriFace& face) const
{
    return HasApproxEqualPoints(face.m_vertices, m_results);
}

bool ResultVolume::faceHasApproxEqualPoints(TetraFace& face) const
{
    return HasApproxEqualPoints(face.m_vertices, m_results);
}

bool ResultVolume::faceHasApproxZeroArea(TriFace& face, double tolerance) const
{
    return tolerance > std::abs(faceArea(face));
}

bool ResultVolume::faceHasApproxZeroVolume(TetraFace& face, double tolerance) const
{
    return tolerance > std::abs(tetraVolume(face));
}

} // namespace Kavro::Data::Pellix9
