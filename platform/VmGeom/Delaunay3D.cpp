#include "Delaunay3D.h"

#include "Predicates.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace Kavro::Util::detail
{

namespace
{

using Geom::InSphere;
using Geom::Orient3D;

/// The vertex at infinity: every hull facet has a tetrahedron with it, outside the hull. It is
/// always the fourth vertex of its tetrahedra.
constexpr int kInfinite = -1;
constexpr int kNone = -2;

/// The face opposite vertex i of a tetrahedron, turned so that vertex i lies on its positive
/// side (Orient3D of the face and vertex i positive when the tetrahedron is).
constexpr int kFace[4][3] = {{2, 1, 3}, {0, 2, 3}, {1, 0, 3}, {0, 1, 2}};

struct Tetrahedron
{
    std::array<int, 4> v;
    /// The neighbour across the face opposite each vertex.
    std::array<int, 4> n;
};

/// A face of a new tetrahedron that holds the inserted vertex, to be linked with the new
/// tetrahedron on its other side: keyed by its other two vertices.
struct OpenFace
{
    std::uint64_t key;
    int tetrahedron;
    int slot;
};

std::uint64_t EdgeKey(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
           static_cast<std::uint32_t>(b);
}

class Triangulation
{
public:
    explicit Triangulation(const std::vector<Vec3<double>>& points)
    {
        m_points.reserve(points.size());
        for (const Vec3<double>& p : points)
            m_points.push_back({p.x, p.y, p.z});
    }

    bool Run(std::vector<std::array<int, 4>>& out)
    {
        const int n = static_cast<int>(m_points.size());
        // Equal points: each index after the first of its coordinates is left out.
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            order[static_cast<std::size_t>(i)] = i;
        std::sort(order.begin(), order.end(),
                  [&](int a, int b)
                  {
                      const auto& pa = m_points[static_cast<std::size_t>(a)];
                      const auto& pb = m_points[static_cast<std::size_t>(b)];
                      return pa != pb ? pa < pb : a < b;
                  });
        std::vector<char> duplicate(static_cast<std::size_t>(n), 0);
        for (std::size_t k = 1; k < order.size(); ++k)
        {
            if (m_points[static_cast<std::size_t>(order[k])] ==
                m_points[static_cast<std::size_t>(order[k - 1])])
                duplicate[static_cast<std::size_t>(order[k])] = 1;
        }

        std::array<int, 4> seed{};
        if (!Seed(duplicate, seed))
            return false;
        Start(seed);
        for (const int i : InsertionOrder())
        {
            if (duplicate[static_cast<std::size_t>(i)] != 0 ||
                std::find(seed.begin(), seed.end(), i) != seed.end())
                continue;
            Insert(i);
        }
        for (std::size_t t = 0; t < m_tetrahedra.size(); ++t)
        {
            if (m_alive[t] != 0 && m_tetrahedra[t].v[3] != kInfinite)
                out.push_back(m_tetrahedra[t].v);
        }
        return true;
    }

private:
    /// The points in the order of a space-filling curve (Morton order on their box), so that
    /// each walk to the next point starts near it; a few points go in input order.
    std::vector<int> InsertionOrder() const
    {
        const int n = static_cast<int>(m_points.size());
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            order[static_cast<std::size_t>(i)] = i;
        if (n <= 64)
            return order;
        std::array<double, 3> lo = m_points[0];
        std::array<double, 3> hi = m_points[0];
        for (const auto& p : m_points)
        {
            for (std::size_t k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        std::vector<std::uint64_t> code(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            std::uint64_t c = 0;
            const auto& p = m_points[static_cast<std::size_t>(i)];
            for (std::size_t k = 0; k < 3; ++k)
            {
                const double extent = hi[k] - lo[k];
                const double f = extent > 0.0 ? (p[k] - lo[k]) / extent : 0.0;
                const auto q = static_cast<std::uint64_t>(std::clamp(f, 0.0, 1.0) * 2097151.0);
                for (std::size_t bit = 0; bit < 21; ++bit)
                    c |= ((q >> bit) & 1u) << (3 * bit + k);
            }
            code[static_cast<std::size_t>(i)] = c;
        }
        std::sort(order.begin(), order.end(),
                  [&](int a, int b)
                  {
                      const auto ca = code[static_cast<std::size_t>(a)];
                      const auto cb = code[static_cast<std::size_t>(b)];
                      return ca != cb ? ca < cb : a < b;
                  });
        return order;
    }

    const double* P(int i) const { return m_points[static_cast<std::size_t>(i)].data(); }

    /// Four points spread as far as they go: the first point, the one farthest from it, the one
    /// farthest from their line and the one farthest from the plane of the three. False when the
    /// points span no volume: when they are coplanar, or so nearly that the thickness of the set
    /// is lost in the rounding of its coordinates (below 1e-12 of the largest of them), where a
    /// triangulation would be slivers that no later computation in doubles can use.
    bool Seed(const std::vector<char>& duplicate, std::array<int, 4>& seed) const
    {
        const int n = static_cast<int>(m_points.size());
        const auto vec = [&](int i) { return Vec3<double>(P(i)[0], P(i)[1], P(i)[2]); };
        double largest = 0.0;
        int first = kNone;
        for (int i = 0; i < n; ++i)
        {
            for (int k = 0; k < 3; ++k)
                largest = std::max(largest, std::abs(P(i)[k]));
            if (first == kNone && duplicate[static_cast<std::size_t>(i)] == 0)
                first = i;
        }
        if (first == kNone)
            return false;
        const Vec3<double> p0 = vec(first);
        // The farthest from p0, then from the line, then from the plane: each the first of
        // equal measures in input order.
        const auto farthest = [&](const auto& measure)
        {
            int best = kNone;
            double bestValue = 0.0;
            for (int i = 0; i < n; ++i)
            {
                if (duplicate[static_cast<std::size_t>(i)] != 0)
                    continue;
                const double value = measure(vec(i));
                if (value > bestValue)
                {
                    best = i;
                    bestValue = value;
                }
            }
            return std::pair<int, double>(best, bestValue);
        };
        const auto [second, length] =
            farthest([&](const Vec3<double>& p) { return (p - p0).norm(); });
        if (second == kNone)
            return false;
        const Vec3<double> axis = vec(second) - p0;
        const auto [third, area] =
            farthest([&](const Vec3<double>& p) { return axis.cross(p - p0).norm(); });
        if (third == kNone)
            return false;
        const Vec3<double> normal = axis.cross(vec(third) - p0);
        const auto [fourth, volume] =
            farthest([&](const Vec3<double>& p) { return std::abs(normal.dot(p - p0)); });
        if (fourth == kNone)
            return false;
        const double thickness = volume / normal.norm();
        if (!(thickness > 1e-12 * largest))
            return false;
        seed = {first, second, third, fourth};
        return Orient3D(P(first), P(second), P(third), P(fourth)) != 0.0;
    }

    int NewTetrahedron(const std::array<int, 4>& v)
    {
        const Tetrahedron t{v, {kNone, kNone, kNone, kNone}};
        if (!m_free.empty())
        {
            const int id = m_free.back();
            m_free.pop_back();
            m_tetrahedra[static_cast<std::size_t>(id)] = t;
            m_alive[static_cast<std::size_t>(id)] = 1;
            return id;
        }
        m_tetrahedra.push_back(t);
        m_alive.push_back(1);
        m_mark.push_back(0);
        return static_cast<int>(m_tetrahedra.size()) - 1;
    }

    Tetrahedron& At(int id) { return m_tetrahedra[static_cast<std::size_t>(id)]; }

    /// Links the open faces pairwise by their keys; each key must come exactly twice.
    /// Links the open faces pairwise by their keys, through an open-addressed table; each key
    /// must come exactly twice.
    void LinkOpenFaces()
    {
        std::size_t size = 16;
        while (size < 2 * m_open.size())
            size *= 2;
        if (m_table.size() < size)
            m_table.resize(size);
        const std::size_t mask = size - 1;
        for (std::size_t k = 0; k < size; ++k)
            m_table[k] = kNone;
        for (int k = 0; k < static_cast<int>(m_open.size()); ++k)
        {
            OpenFace& face = m_open[static_cast<std::size_t>(k)];
            std::size_t slot =
                static_cast<std::size_t>((face.key * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
            while (true)
            {
                int& entry = m_table[slot];
                if (entry == kNone)
                {
                    entry = k;
                    break;
                }
                OpenFace& other = m_open[static_cast<std::size_t>(entry)];
                if (other.key == face.key)
                {
                    if (other.tetrahedron == kNone)
                        throw std::runtime_error("Tetrahedral mesh: inconsistent cavity");
                    At(face.tetrahedron).n[static_cast<std::size_t>(face.slot)] =
                        other.tetrahedron;
                    At(other.tetrahedron).n[static_cast<std::size_t>(other.slot)] =
                        face.tetrahedron;
                    // Both sides are linked; a third face with the key would find them gone.
                    other.tetrahedron = kNone;
                    face.tetrahedron = kNone;
                    break;
                }
                slot = (slot + 1) & mask;
            }
        }
        for (const OpenFace& face : m_open)
        {
            if (face.tetrahedron != kNone)
                throw std::runtime_error("Tetrahedral mesh: inconsistent cavity");
        }
        m_open.clear();
    }

    void Start(std::array<int, 4> seed)
    {
        if (Orient3D(P(seed[0]), P(seed[1]), P(seed[2]), P(seed[3])) < 0.0)
            std::swap(seed[0], seed[1]);
        const int inner = NewTetrahedron(seed);
        for (int i = 0; i < 4; ++i)
        {
            const int* f = kFace[i];
            // The face turned over, so that the outside (the vertex at infinity) is positive.
            const int ghost = NewTetrahedron({seed[static_cast<std::size_t>(f[0])],
                                              seed[static_cast<std::size_t>(f[2])],
                                              seed[static_cast<std::size_t>(f[1])], kInfinite});
            At(inner).n[static_cast<std::size_t>(i)] = ghost;
            At(ghost).n[3] = inner;
            const auto& v = At(ghost).v;
            for (int slot = 0; slot < 3; ++slot)
            {
                const int a = v[static_cast<std::size_t>((slot + 1) % 3)];
                const int b = v[static_cast<std::size_t>((slot + 2) % 3)];
                m_open.push_back({EdgeKey(a, b), ghost, slot});
            }
        }
        LinkOpenFaces();
        m_last = inner;
    }

    /// Whether point p lies strictly inside the circumsphere of tetrahedron t; for a tetrahedron
    /// at infinity, strictly beyond its hull facet, or on the facet's plane within the circle of
    /// the facet.
    bool Conflicts(int t, int p)
    {
        const Tetrahedron& tet = At(t);
        if (tet.v[3] != kInfinite)
            return InSphere(P(tet.v[0]), P(tet.v[1]), P(tet.v[2]), P(tet.v[3]), P(p)) > 0.0;
        const double side = Orient3D(P(tet.v[0]), P(tet.v[1]), P(tet.v[2]), P(p));
        if (side != 0.0)
            return side > 0.0;
        const Tetrahedron& inner = At(tet.n[3]);
        return InSphere(P(inner.v[0]), P(inner.v[1]), P(inner.v[2]), P(inner.v[3]), P(p)) > 0.0;
    }

    /// A tetrahedron in conflict with p: a walk through the finite tetrahedra towards p, or a
    /// scan of all when the walk does not end.
    int Locate(int p)
    {
        int t = m_last;
        if (At(t).v[3] == kInfinite)
            t = At(t).n[3];
        const std::size_t limit = 4 * m_tetrahedra.size() + 16;
        for (std::size_t step = 0; step < limit; ++step)
        {
            const Tetrahedron& tet = At(t);
            if (tet.v[3] == kInfinite)
                return Conflicts(t, p) ? t : Scan(p);
            // The faces in a turning order, so that the walk cannot circle.
            m_turn = (m_turn * 1103515245u + 12345u) & 0x7fffffffu;
            const int first = static_cast<int>(m_turn % 4u);
            int next = kNone;
            for (int k = 0; k < 4 && next == kNone; ++k)
            {
                const int i = (first + k) % 4;
                const int* f = kFace[i];
                if (Orient3D(P(tet.v[static_cast<std::size_t>(f[0])]),
                             P(tet.v[static_cast<std::size_t>(f[1])]),
                             P(tet.v[static_cast<std::size_t>(f[2])]), P(p)) < 0.0)
                    next = tet.n[static_cast<std::size_t>(i)];
            }
            if (next == kNone)
                return Conflicts(t, p) ? t : Scan(p);
            t = next;
        }
        return Scan(p);
    }

    int Scan(int p)
    {
        for (std::size_t t = 0; t < m_tetrahedra.size(); ++t)
        {
            if (m_alive[t] != 0 && Conflicts(static_cast<int>(t), p))
                return static_cast<int>(t);
        }
        throw std::runtime_error("Tetrahedral mesh: a point lies in no cavity");
    }

    void Insert(int p)
    {
        const int start = Locate(p);
        // The cavity: the tetrahedra in conflict with p, connected to the first.
        ++m_stamp;
        m_cavity.clear();
        m_boundary.clear();
        m_cavity.push_back(start);
        m_mark[static_cast<std::size_t>(start)] = m_stamp;
        for (std::size_t k = 0; k < m_cavity.size(); ++k)
        {
            const int c = m_cavity[k];
            for (int i = 0; i < 4; ++i)
            {
                const int nb = At(c).n[static_cast<std::size_t>(i)];
                const auto mark = m_mark[static_cast<std::size_t>(nb)];
                if (mark == m_stamp)
                    continue;
                if (mark == -m_stamp)
                {
                    m_boundary.emplace_back(c, i);
                    continue;
                }
                if (Conflicts(nb, p))
                {
                    m_mark[static_cast<std::size_t>(nb)] = m_stamp;
                    m_cavity.push_back(nb);
                }
                else
                {
                    m_mark[static_cast<std::size_t>(nb)] = -m_stamp;
                    m_boundary.emplace_back(c, i);
                }
            }
        }
        // The new tetrahedra: each boundary face with p in place of the cavity's vertex. They
        // take free slots of earlier insertions only, so that the cavity's own numbers still name
        // the cavity while the outside is relinked.
        for (const auto& [c, i] : m_boundary)
        {
            std::array<int, 4> v = At(c).v;
            v[static_cast<std::size_t>(i)] = p;
            const int outside = At(c).n[static_cast<std::size_t>(i)];
            const int t = NewTetrahedron(v);
            Tetrahedron& across = At(outside);
            // Two tetrahedra share at most one face: the outside one names the cavity's once.
            for (int j = 0; j < 4; ++j)
            {
                if (across.n[static_cast<std::size_t>(j)] == c)
                {
                    across.n[static_cast<std::size_t>(j)] = t;
                    break;
                }
            }
            At(t).n[static_cast<std::size_t>(i)] = outside;
            for (int j = 0; j < 4; ++j)
            {
                if (j == i)
                    continue;
                std::array<int, 2> edge{};
                int count = 0;
                for (int k = 0; k < 4; ++k)
                {
                    if (k != j && k != i)
                        edge[static_cast<std::size_t>(count++)] = v[static_cast<std::size_t>(k)];
                }
                m_open.push_back({EdgeKey(edge[0], edge[1]), t, j});
            }
            m_last = t;
        }
        LinkOpenFaces();
        for (const int c : m_cavity)
        {
            m_alive[static_cast<std::size_t>(c)] = 0;
            m_free.push_back(c);
        }
        // Freed slots are taken smallest first, so the same input gives the same numbering.
        std::sort(m_free.begin(), m_free.end(), std::greater<>());
    }

    std::vector<std::array<double, 3>> m_points;
    std::vector<Tetrahedron> m_tetrahedra;
    std::vector<char> m_alive;
    std::vector<int> m_mark;
    std::vector<int> m_free;
    std::vector<int> m_cavity;
    std::vector<std::pair<int, int>> m_boundary;
    std::vector<OpenFace> m_open;
    std::vector<int> m_table;
    int m_stamp = 0;
    int m_last = 0;
    unsigned m_turn = 1;
};

} // namespace

bool DelaunayTetrahedra(const std::vector<Vec3<double>>& points,
                        std::vector<std::array<int, 4>>& tetrahedra)
{
    tetrahedra.clear();
    if (points.size() < 4)
        return false;
    Triangulation triangulation(points);
    return triangulation.Run(tetrahedra);
}

} // namespace Kavro::Util::detail
