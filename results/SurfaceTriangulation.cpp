/*
 * Keeps a clockwise Delaunay triangulation current while keys are appended. Update passes a new
 * key to Insert, which walks to the triangle holding it, gathers the connected triangles whose
 * circumcircle contains it and replaces them by a fan around the key. When Insert returns false or
 * throws, Rebuild sweeps the full key list instead. Triangles are numbered slots: m_alive and
 * m_mark run parallel to m_triangles, and m_free holds dead slots for reuse.
 */
#include "results/SurfaceTriangulation.h"

#include "VmGeom/Predicates.h"
#include "results/DelaunayTriangulator.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace Kavro::Data::Pellix9::detail
{

namespace
{

using Geom::InCircle;
using Geom::Orient2D;

constexpr int kNoNeighbour = -1;

} // namespace

void SurfaceTriangulation::Clear()
{
    m_points.clear();
    m_triangles.clear();
    m_alive.clear();
    m_mark.clear();
    m_free.clear();
    m_stamp = 0;
    m_last = 0;
    m_span = 0.0;
}

// Clears before the sweep, so a sweep that throws leaves an empty triangulation and the next
// Update starts here again.
void SurfaceTriangulation::Rebuild(const std::vector<Vec2<double>>& keys)
{
    Clear();
    std::vector<double> coordinates;
    coordinates.reserve(2 * keys.size());
    double minX = keys.empty() ? 0.0 : keys[0].x;
    double maxX = minX;
    double minY = keys.empty() ? 0.0 : keys[0].y;
    double maxY = minY;
    for (const Vec2<double>& key : keys)
    {
        coordinates.push_back(key.x);
        coordinates.push_back(key.y);
        minX = std::min(minX, key.x);
        maxX = std::max(maxX, key.x);
        minY = std::min(minY, key.y);
        maxY = std::max(maxY, key.y);
    }
    const DelaunayTriangulator sweep(coordinates);
    m_points.reserve(keys.size());
    for (const Vec2<double>& key : keys)
        m_points.push_back({key.x, key.y});
    // Squared, to compare with squared distances: a 3 by 4 box gives 25, and Insert then treats
    // keys within 5e-10 as equal. Keys that Insert accepts lie inside the hull, so the box cannot
    // grow between sweeps.
    m_span = (maxY - minY) * (maxY - minY) + (maxX - minX) * (maxX - minX);
    const std::size_t count = sweep.triangles.size() / 3;
    for (std::size_t j = 0; j < count; ++j)
    {
        Triangle t{};
        for (std::size_t k = 0; k < 3; ++k)
        {
            t.v[k] = static_cast<int>(sweep.triangles[3 * j + k]);
            // Half-edge 3j + k runs from corner k to corner k + 1: it is the edge opposite
            // corner k + 2.
            const std::size_t opposite = sweep.halfedges[3 * j + k];
            // Half-edges come three per triangle, so number 7 belongs to triangle 2; INVALID has
            // to be tested before that division.
            t.n[(k + 2) % 3] = opposite == DelaunayTriangulator::INVALID
                                   ? kNoNeighbour
                                   : static_cast<int>(opposite / 3);
        }
        m_triangles.push_back(t);
        m_alive.push_back(1);
        m_mark.push_back(0);
    }
}

void SurfaceTriangulation::Update(const std::vector<Vec2<double>>& keys)
{
    if (m_triangles.empty() || keys.size() < m_points.size())
    {
        Rebuild(keys);
        return;
    }
    for (std::size_t i = m_points.size(); i < keys.size(); ++i)
    {
        m_points.push_back({keys[i].x, keys[i].y});
        bool inserted = false;
        try
        {
            inserted = Insert(static_cast<int>(i));
        }
        catch (const std::runtime_error&)
        {
            // Inconsistent bookkeeping, which exact predicates should never allow: the sweep
            // decides.
            inserted = false;
        }
        if (!inserted)
        {
            // Takes the full list, including keys after i, and drops whatever a failed insertion
            // left half linked.
            Rebuild(keys);
            return;
        }
    }
}

void SurfaceTriangulation::Triangles(std::vector<std::array<std::uint32_t, 3>>& out) const
{
    for (std::size_t t = 0; t < m_triangles.size(); ++t)
    {
        if (m_alive[t] == 0)
            continue;
        const auto& v = m_triangles[t].v;
        out.push_back({static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1]),
                       static_cast<std::uint32_t>(v[2])});
    }
}

int SurfaceTriangulation::NewTriangle(const std::array<int, 3>& v)
{
    const Triangle t{v, {kNoNeighbour, kNoNeighbour, kNoNeighbour}};
    if (!m_free.empty())
    {
        // The list is in descending order, so its back is the smallest: {9, 4, 2} gives slot 2,
        // then 4.
        const int id = m_free.back();
        m_free.pop_back();
        m_triangles[static_cast<std::size_t>(id)] = t;
        m_alive[static_cast<std::size_t>(id)] = 1;
        return id;
    }
    m_triangles.push_back(t);
    m_alive.push_back(1);
    m_mark.push_back(0);
    return static_cast<int>(m_triangles.size()) - 1;
}

// True means the key is accounted for, by new triangles or as a duplicate. The false returns come
// before any link is changed, but the exceptions can leave the mesh partly relinked, so the caller
// must rebuild.
bool SurfaceTriangulation::Insert(int p)
{
    // A walk towards the key through the triangles; every triangle turns clockwise, so the key
    // lies beyond an edge a -> b when a, b and the key run counter-clockwise.
    int t = m_last;
    if (m_alive[static_cast<std::size_t>(t)] == 0)
    {
        t = static_cast<int>(std::find(m_alive.begin(), m_alive.end(), 1) - m_alive.begin());
        if (t == static_cast<int>(m_alive.size()))
            return false;
    }
    const std::size_t limit = 2 * m_triangles.size() + 8;
    bool located = false;
    for (std::size_t step = 0; step < limit && !located; ++step)
    {
        const Triangle& tri = m_triangles[static_cast<std::size_t>(t)];
        int next = kNoNeighbour;
        bool onHull = false;
        for (int k = 0; k < 3 && next == kNoNeighbour; ++k)
        {
            // Start at a different edge each step, so that the walk cannot circle.
            const int i = (k + static_cast<int>(step)) % 3;
            // The edge from corner i + 1 to i + 2 lies opposite corner i, so n[i] is across it.
            // With corners (0,0), (0,1), (1,0) and i = 0, the key (1,1) gives a positive side and
            // the walk leaves by n[0].
            const double side = Orient2D(P(tri.v[static_cast<std::size_t>((i + 1) % 3)]),
                                         P(tri.v[static_cast<std::size_t>((i + 2) % 3)]), P(p));
            if (side > 0.0)
            {
                if (tri.n[static_cast<std::size_t>(i)] == kNoNeighbour)
                    return false;
                next = tri.n[static_cast<std::size_t>(i)];
            }
            else if (side == 0.0 && tri.n[static_cast<std::size_t>(i)] == kNoNeighbour)
            {
                onHull = true;
            }
        }
        if (next == kNoNeighbour)
        {
            // A zero side says just that the key is on the line of a hull edge; it is on the edge
            // itself once no other edge sends the walk on. Inserting it there would make a
            // triangle without area.
            if (onHull)
                return false;
            located = true;
        }
        else
        {
            t = next;
        }
    }
    if (!located)
        return false;

    // A key equal to a corner (to the sweep's tolerance) belongs to no triangle.
    for (const int corner : m_triangles[static_cast<std::size_t>(t)].v)
    {
        // A duplicate gets no triangle but keeps its place in m_points, so point numbers still
        // match key indices.
        const double dx = P(p)[0] - P(corner)[0];
        const double dy = P(p)[1] - P(corner)[1];
        if (dx * dx + dy * dy <= 1e-20 * m_span)
            return true;
    }

    const auto conflicts = [&](int id)
    {
        const auto& v = m_triangles[static_cast<std::size_t>(id)].v;
        // Clockwise corners flip the usual sign of the test, so negative means inside; a key
        // exactly on the circle is no conflict.
        return InCircle(P(v[0]), P(v[1]), P(v[2]), P(p)) < 0.0;
    };
    if (!conflicts(t))
        return false;

    // The cavity: the triangles whose circle holds the key, connected to the first.
    ++m_stamp;
    m_cavity.clear();
    m_boundary.clear();
    m_cavity.push_back(t);
    // m_stamp marks a cavity member and -m_stamp a neighbour tested and kept. Older marks match
    // neither because the stamp rises with each cavity, so marks need no reset.
    m_mark[static_cast<std::size_t>(t)] = m_stamp;
    // Indexed because the list grows during the loop.
    for (std::size_t k = 0; k < m_cavity.size(); ++k)
    {
        const int c = m_cavity[k];
        for (int i = 0; i < 3; ++i)
        {
            const int nb = m_triangles[static_cast<std::size_t>(c)].n[static_cast<std::size_t>(i)];
            if (nb == kNoNeighbour)
            {
                m_boundary.emplace_back(c, i);
                continue;
            }
            const int mark = m_mark[static_cast<std::size_t>(nb)];
            if (mark == m_stamp)
                continue;
            // A kept neighbour can border the cavity along several edges: the mark saves a second
            // circle test, yet each such edge still gets its own boundary entry.
            if (mark != -m_stamp && conflicts(nb))
            {
                m_mark[static_cast<std::size_t>(nb)] = m_stamp;
                m_cavity.push_back(nb);
                continue;
            }
            m_mark[static_cast<std::size_t>(nb)] = -m_stamp;
            m_boundary.emplace_back(c, i);
        }
    }

    // Each boundary edge with the key in place of the cavity's corner; new triangles take only
    // slots freed before, so that the cavity's numbers still name it while its outside is
    // relinked.
    m_open.clear();
    for (const auto& [c, i] : m_boundary)
    {
        std::array<int, 3> v = m_triangles[static_cast<std::size_t>(c)].v;
        // Replacing corner i in place keeps the turn and leaves the boundary edge opposite i: (4,
        // 7, 9) with i = 1 and key 12 becomes (4, 12, 9), still on edge 9-4.
        v[static_cast<std::size_t>(i)] = p;
        const int outside = m_triangles[static_cast<std::size_t>(c)].n[static_cast<std::size_t>(i)];
        const int id = NewTriangle(v);
        m_triangles[static_cast<std::size_t>(id)].n[static_cast<std::size_t>(i)] = outside;
        if (outside != kNoNeighbour)
        {
            auto& across = m_triangles[static_cast<std::size_t>(outside)].n;
            for (int& n : across)
            {
                if (n == c)
                {
                    n = id;
                    break;
                }
            }
        }
        // The two edges through the key, named by their other corner.
        for (int j = 0; j < 3; ++j)
        {
            // The edge opposite j joins the key at i to the remaining corner, whose index is 3 - i
            // - j because the three indices add up to 3.
            if (j != i)
                m_open.push_back({v[static_cast<std::size_t>(3 - i - j)], id, j});
        }
        m_last = id;
    }
    // Sorting puts the two new triangles that meet at a boundary corner side by side. A cavity of
    // one triangle (4, 7, 9) gives six entries, paired as 4-4, 7-7 and 9-9.
    std::sort(m_open.begin(), m_open.end());
    if (m_open.size() % 2 != 0)
        throw std::runtime_error("Surface triangulation: inconsistent cavity");
    for (std::size_t k = 0; k < m_open.size(); k += 2)
    {
        const auto& a = m_open[k];
        const auto& b = m_open[k + 1];
        if (a[0] != b[0])
            throw std::runtime_error("Surface triangulation: inconsistent cavity");
        m_triangles[static_cast<std::size_t>(a[1])].n[static_cast<std::size_t>(a[2])] = b[1];
        m_triangles[static_cast<std::size_t>(b[1])].n[static_cast<std::size_t>(b[2])] = a[1];
    }
    for (const int c : m_cavity)
    {
        m_alive[static_cast<std::size_t>(c)] = 0;
        m_free.push_back(c);
    }
    // Freed slots are taken smallest first, so the same keys always give the same numbering.
    std::sort(m_free.begin(), m_free.end(), std::greater<>());
    return true;
}

} // namespace Kavro::Data::Pellix9::detail
