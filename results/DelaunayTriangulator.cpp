/*
 * Triangulates a point set by growing a clockwise hull outwards from a small seed triangle. The
 * constructor picks the seed, sorts the points by distance from its circumcentre and adds them in
 * that order, joining each to the hull edges it can see. Each new triangle goes through
 * AddTriangle and Link, which keep the half-edge pairs symmetric, and then through Legalise, which
 * flips edges until the circle test holds. The hull arrays, the hash and the half-edges are shared
 * by these steps, so the order of updates matters.
 */
#include "results/DelaunayTriangulator.h"

#include "results/detail/Numbers.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace Kavro::Data::Pellix9
{

namespace
{

using detail::kEpsilon;
// Start value for the minimum searches and marker for a missing circle: the searches compare
// strictly, so a candidate with this value is never chosen.
constexpr double kMaxDouble = 1.7976931348623157e308;

/// Counter-clockwise turn of (a, b, c); nearly collinear points do not turn.
bool Ccw(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double ux = bx - ax;
    const double uy = by - ay;
    const double vx = cx - ax;
    const double vy = cy - ay;
    const double det = ux * vy - uy * vx;
    const double s = ux * ux + uy * uy + vx * vx + vy * vy;
    // The zero test comes first to avoid a division by zero. The ratio makes the tolerance
    // independent of scale: sides (1, 0) and (1, 1e-15) give about 2e15 and count as collinear.
    if (det == 0.0 || std::abs(s / det) > 1e14)
        return false;
    return det > 0.0;
}

/// Squared circumradius of (a, b, c); the largest double when it does not exist.
double SquaredCircumradius(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double ex = cx - ax;
    const double ey = cy - ay;
    const double bl = dx * dx + dy * dy;
    const double cl = ex * ex + ey * ey;
    const double det = dx * ey - dy * ex;
    if (bl == 0.0 || cl == 0.0 || det == 0.0)
        return kMaxDouble;
    // The centre relative to a, so its squared length is the squared radius. For (0, 0), (1, 0),
    // (0, 1) it is (0.5, 0.5), giving 0.5.
    const double x = (ey * bl - dy * cl) * 0.5 / det;
    const double y = (dx * cl - ex * bl) * 0.5 / det;
    return x * x + y * y;
}

/// Whether p lies inside the circle through (a, b, c) (a, b, c clockwise).
bool InCircle(double ax, double ay, double bx, double by, double cx, double cy, double px,
              double py)
{
    const double dx = ax - px;
    const double dy = ay - py;
    const double ex = bx - px;
    const double ey = by - py;
    const double fx = cx - px;
    const double fy = cy - py;
    const double ap = dx * dx + dy * dy;
    const double bp = ex * ex + ey * ey;
    const double cp = fx * fx + fy * fy;
    // Strict, so a point on the circle is outside. With the clockwise corners (0, 0), (0, 1), (1,
    // 0), the point (1, 1) gives exactly 0 and causes no flip; otherwise the two diagonals of a
    // square could replace each other endlessly.
    return dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx) < 0.0;
}

} // namespace

DelaunayTriangulator::DelaunayTriangulator(const std::vector<double>& coordinates)
    : coords(coordinates)
{
    const std::size_t n = coords.size() / 2;

    double minX = kMaxDouble;
    double minY = kMaxDouble;
    double maxX = -kMaxDouble;
    double maxY = -kMaxDouble;
    for (std::size_t i = 0; i < n; ++i)
    {
        minX = std::min(minX, X(i));
        minY = std::min(minY, Y(i));
        maxX = std::max(maxX, X(i));
        maxY = std::max(maxY, Y(i));
    }
    // Squared diagonal of the bounding box. It is zero when all points coincide, but the seed
    // search then throws before equal divides by it.
    m_span = (maxY - minY) * (maxY - minY) + (maxX - minX) * (maxX - minX);
    const double boxX = (minX + maxX) / 2.0;
    const double boxY = (minY + maxY) / 2.0;
    const auto equal = [this](std::size_t a, std::size_t b) {
        const double dx = X(a) - X(b);
        const double dy = Y(a) - Y(b);
        return (dx * dx + dy * dy) / m_span < 1e-20;
    };

    std::size_t i0 = INVALID;
    std::size_t i1 = INVALID;
    std::size_t i2 = INVALID;

    double minDistance = kMaxDouble;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double dx = X(i) - boxX;
        const double dy = Y(i) - boxY;
        const double d = dx * dx + dy * dy;
        if (d < minDistance)
        {
            i0 = i;
            minDistance = d;
        }
    }
    if (i0 == INVALID)
        throw std::runtime_error("not triangulation");

    minDistance = kMaxDouble;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (i == i0)
            continue;
        const double dx = X(i) - X(i0);
        const double dy = Y(i) - Y(i0);
        const double d = dx * dx + dy * dy;
        // Exact copies of i0 are passed over, since a seed edge of zero length has no
        // circumcircle.
        if (d < minDistance && d > 0.0)
        {
            i1 = i;
            minDistance = d;
        }
    }
    if (i1 == INVALID)
        throw std::runtime_error("not triangulation");

    double minRadius = kMaxDouble;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (i == i0 || i == i1)
            continue;
        // Points in line with i0 and i1 return the largest double and never pass the strict
        // comparison, so i2 stays INVALID if all are collinear.
        const double r = SquaredCircumradius(X(i0), Y(i0), X(i1), Y(i1), X(i), Y(i));
        if (r < minRadius)
        {
            i2 = i;
            minRadius = r;
        }
    }
    if (i2 == INVALID)
        throw std::runtime_error("not triangulation");

    // Makes the seed clockwise, as InCircle and the hull walk require. (0, 0), (1, 0), (0, 1)
    // turns counter-clockwise, so its last two corners are swapped.
    if (Ccw(X(i0), Y(i0), X(i1), Y(i1), X(i2), Y(i2)))
        std::swap(i1, i2);

    {
        const double dx = X(i1) - X(i0);
        const double dy = Y(i1) - Y(i0);
        const double ex = X(i2) - X(i0);
        const double ey = Y(i2) - Y(i0);
        const double bl = dx * dx + dy * dy;
        const double cl = ex * ex + ey * ey;
        const double det = dx * ey - dy * ex;
        // The division needs no guard: i2 was accepted only with a finite circle, which rules out
        // a zero determinant.
        m_centreX = X(i0) + (ey * bl - dy * cl) * 0.5 / det;
        m_centreY = Y(i0) + (dx * cl - ex * bl) * 0.5 / det;
    }

    std::vector<double> distances(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double dx = X(i) - m_centreX;
        const double dy = Y(i) - m_centreY;
        distances[i] = dx * dx + dy * dy;
    }
    std::vector<std::size_t> ids(n);
    std::iota(ids.begin(), ids.end(), std::size_t{0});
    // Sorts indices, not points, so the output still refers to the caller's order. Going outwards
    // from the centre means a new point attaches to the outside of the hull and does not have to
    // be located inside a triangle.
    std::sort(ids.begin(), ids.end(),
              [&distances](std::size_t a, std::size_t b) { return distances[a] < distances[b]; });

    // About 1.6 buckets per square root of n: 100 points give floor(10 * 1.618) = 16. HashKey
    // needs this size and the centre, so both are set before its first use.
    m_hashSize = static_cast<std::size_t>(
        std::floor(std::ceil(std::sqrt(static_cast<double>(n))) * 1.618));
    m_hash.assign(m_hashSize, INVALID);
    m_hullPrev.assign(n, 0);
    m_hullNext.assign(n, 0);
    m_hullTri.assign(n, 0);

    m_hullStart = i0;
    // The hull is a ring i0, i1, i2 in clockwise order. For a hull point p, m_hullTri[p] is the
    // half-edge from p to the next hull point; 0, 1 and 2 are right because the seed is the first
    // triangle added.
    m_hullNext[i0] = m_hullPrev[i2] = i1;
    m_hullNext[i1] = m_hullPrev[i0] = i2;
    m_hullNext[i2] = m_hullPrev[i1] = i0;
    m_hullTri[i0] = 0;
    m_hullTri[i1] = 1;
    m_hullTri[i2] = 2;
    m_hash[HashKey(X(i0), Y(i0))] = i0;
    m_hash[HashKey(X(i1), Y(i1))] = i1;
    m_hash[HashKey(X(i2), Y(i2))] = i2;

    // A triangulation of n points with a three-point hull has 2n - 5 triangles, the maximum: 1 for
    // three points, 3 for four.
    const std::size_t maxTriangles = n > 2 ? 2 * n - 5 : 1;
    triangles.reserve(maxTriangles * 3);
    halfedges.reserve(maxTriangles * 3);
    AddTriangle(i0, i1, i2, INVALID, INVALID, INVALID);

    double xp = std::numeric_limits<double>::quiet_NaN();
    double yp = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t i = ids[k];
        const double x = X(i);
        const double y = Y(i);

        // A point that repeats the previous one (to rounding) adds nothing.
        if (k > 0 && std::abs(x - xp) <= kEpsilon && std::abs(y - yp) <= kEpsilon)
            continue;
        xp = x;
        yp = y;

        const auto sameAs = [x, y, this](std::size_t s) {
            return std::abs(x - X(s)) <= kEpsilon && std::abs(y - Y(s)) <= kEpsilon;
        };
        // Compares coordinates, not indices, so copies of the seed corners are skipped too.
        if (sameAs(i0) || sameAs(i1) || sameAs(i2))
            continue;

        // A hull point near the new point's angle, through the hash.
        std::size_t start = 0;
        const std::size_t key = HashKey(x, y);
        // Probes onwards from the point's own bucket. Entries are not erased when a point leaves
        // the hull; such a point is recognised by its next link pointing to itself.
        for (std::size_t j = 0; j < m_hashSize; ++j)
        {
            start = m_hash[(key + j) % m_hashSize];
            if (start != INVALID && start != m_hullNext[start])
                break;
        }
        // The newest hull point always has its entry, so the probe finds one; stay safe anyway.
        if (start == INVALID || start == m_hullNext[start])
            start = m_hullStart;
        // Starts one point earlier, so that the edge leading into the found point is tested as
        // well.
        start = m_hullPrev[start];
        std::size_t e = start;

        // A hull edge that the new point sees.
        if (equal(i, e))
            continue;
        bool skip = false;
        while (true)
        {
            const std::size_t q = m_hullNext[e];
            if (equal(i, q))
            {
                skip = true;
                break;
            }
            // The hull runs clockwise, so an edge is visible if the new point and its two ends
            // turn counter-clockwise: (1, 1) sees the edge from (0, 1) to (1, 0).
            if (Ccw(x, y, X(e), Y(e), X(q), Y(q)))
                break;
            e = q;
            // A full round without a visible edge, as can happen with nearly collinear points,
            // leaves the point out.
            if (e == start)
            {
                skip = true;
                break;
            }
        }
        if (skip)
            continue;

        // The new triangle's third half-edge, t + 2, pairs with the old hull edge; the other two
        // become hull edges.
        std::size_t t = AddTriangle(e, i, m_hullNext[e], INVALID, INVALID, m_hullTri[e]);
        m_hullTri[i] = Legalise(t + 2);
        m_hullTri[e] = t;

        std::size_t m = m_hullNext[e];
        // Walks forward while further edges are visible, filling the gap between the new point and
        // the hull. Each m passed is enclosed and marked as removed by linking it to itself.
        while (Ccw(x, y, X(m), Y(m), X(m_hullNext[m]), Y(m_hullNext[m])))
        {
            const std::size_t q = m_hullNext[m];
            t = AddTriangle(m, i, q, m_hullTri[i], INVALID, m_hullTri[m]);
            m_hullTri[i] = Legalise(t + 2);
            m_hullNext[m] = m;
            m = q;
        }

        // Walking backwards is needed only if the very first edge tested was visible; otherwise
        // the edge before e has already been found hidden.
        if (e == start)
        {
            while (Ccw(x, y, X(m_hullPrev[e]), Y(m_hullPrev[e]), X(e), Y(e)))
            {
                const std::size_t q = m_hullPrev[e];
                t = AddTriangle(q, i, e, INVALID, m_hullTri[e], m_hullTri[q]);
                Legalise(t + 2);
                m_hullTri[q] = t;
                m_hullNext[e] = e;
                e = q;
            }
        }

        m_hullPrev[i] = e;
        m_hullStart = e;
        m_hullPrev[m] = i;
        m_hullNext[e] = i;
        m_hullNext[i] = m;
        m_hash[HashKey(x, y)] = i;
        // Point e is entered again because its edge changed and its bucket may hold a point that
        // has since left the hull.
        m_hash[HashKey(X(e), Y(e))] = e;
    }
}

std::size_t DelaunayTriangulator::HashKey(double x, double y) const
{
    const double dx = x - m_centreX;
    const double dy = y - m_centreY;
    const double q = dx / (std::abs(dx) + std::abs(dy));
    // Stands in for the angle without trigonometry, rising counter-clockwise from 0 at the left:
    // down gives 0.25, right 0.5 and up 0.75. With 16 buckets these are 4, 8 and 12.
    const double a = (dy > 0.0 ? 3.0 - q : 1.0 + q) * 0.25;
    // A point exactly at the centre has no angle; any bucket serves.
    if (!std::isfinite(a))
        return 0;
    const auto key = static_cast<std::size_t>(
        std::llround(std::floor(a * static_cast<double>(m_hashSize))));
    // Rounding can bring the fraction to exactly 1 just above the left direction; that key wraps
    // round to bucket 0.
    return key >= m_hashSize ? key % m_hashSize : key;
}

std::size_t DelaunayTriangulator::AddTriangle(std::size_t i0, std::size_t i1, std::size_t i2,
                                              std::size_t a, std::size_t b, std::size_t c)
{
    const std::size_t t = triangles.size();
    triangles.push_back(i0);
    triangles.push_back(i1);
    triangles.push_back(i2);
    // The three slots must be linked in this order, because Link can append only at the current
    // end of the half-edge list.
    Link(t, a);
    Link(t + 1, b);
    Link(t + 2, c);
    return t;
}

void DelaunayTriangulator::Link(std::size_t a, std::size_t b)
{
    const auto setOne = [this](std::size_t from, std::size_t to) {
        if (from == halfedges.size())
            halfedges.push_back(to);
        else if (from < halfedges.size())
            halfedges[from] = to;
        else
            throw std::runtime_error("Cannot link edge");
    };
    setOne(a, b);
    if (b != INVALID)
        setOne(b, a);
}

// Checks half-edge a and, after a flip, the outer edges it exposes, using a stack in place of
// recursion. Returns the half-edge before the last one examined; for a call with t + 2 and no flip
// that is t + 1, which starts at the new point.
std::size_t DelaunayTriangulator::Legalise(std::size_t a)
{
    std::size_t i = 0;
    std::size_t ar = 0;
    m_edgeStack.clear();

    while (true)
    {
        const std::size_t b = halfedges[a];
        const std::size_t a0 = a - a % 3;
        // Previous half-edge in the same triangle: a = 4 gives a0 = 3 and ar = 3, while the next
        // one, al, is 5.
        ar = a0 + (a + 2) % 3;

        // A hull edge has no neighbour to flip with, so the next pending edge is taken, or the
        // loop ends.
        if (b == INVALID)
        {
            if (i > 0)
            {
                --i;
                a = m_edgeStack[i];
                continue;
            }
            break;
        }

        const std::size_t b0 = b - b % 3;
        const std::size_t al = a0 + (a + 1) % 3;
        const std::size_t bl = b0 + (b + 2) % 3;
        const std::size_t p0 = triangles[ar];
        const std::size_t pr = triangles[a];
        const std::size_t pl = triangles[al];
        const std::size_t p1 = triangles[bl];

        if (InCircle(X(p0), Y(p0), X(pr), Y(pr), X(pl), Y(pl), X(p1), Y(p1)))
        {
            // Replaces the shared edge pr-pl by p0-p1: each triangle exchanges one corner for the
            // other's far corner.
            triangles[a] = p1;
            triangles[b] = p0;
            const std::size_t hbl = halfedges[bl];

            // The flipped edge was on the hull: the hull's reference to it moves to a.
            if (hbl == INVALID)
            {
                std::size_t e = m_hullStart;
                do
                {
                    if (m_hullTri[e] == bl)
                    {
                        m_hullTri[e] = a;
                        break;
                    }
                    e = m_hullPrev[e];
                } while (e != m_hullStart);
            }
            Link(a, hbl);
            // Must read the partner of ar before the next call overwrites it.
            Link(b, halfedges[ar]);
            Link(ar, bl);

            const std::size_t br = b0 + (b + 1) % 3;
            // The depth i can be below the vector's size, because taking an edge off lowers i
            // without shrinking the vector; old slots are reused. Half-edge a is checked again at
            // once, and br waits here.
            if (i < m_edgeStack.size())
                m_edgeStack[i] = br;
            else
                m_edgeStack.push_back(br);
            ++i;
        }
        else
        {
            if (i > 0)
            {
                --i;
                a = m_edgeStack[i];
                continue;
            }
            break;
        }
    }
    return ar;
}

} // namespace Kavro::Data::Pellix9
