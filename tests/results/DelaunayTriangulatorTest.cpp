/*
 * Checks the triangulator from outside: keys go in as a flat x, y list and index triples come out,
 * which the tests compare with geometry worked out here. Small hand-made inputs pin down the exact
 * order of the indices, the exception for input without a seed triangle and the handling of a
 * repeated key. The larger inputs have no stored answer. They are judged by three properties
 * instead: each triangle is clockwise, no point lies inside a circumcircle, and the triangle areas
 * add up to the area of a separately built convex hull.
 */
#include "results/DelaunayTriangulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

namespace
{

using Kavro::Data::Pellix9::DelaunayTriangulator;

struct P
{
    double x;
    double y;
};

// Positive when a, b, c run counter-clockwise, negative when clockwise and zero when they are
// collinear. For (0,0), (1,0), (0,1) it gives 0.5 · (1·1 − 0·0) = 0.5, and swapping the last two
// points gives −0.5. The hull code relies on the positive sense, the triangle checks on the
// negative one.
double SignedArea(const P& a, const P& b, const P& c)
{
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

std::vector<P> ToPoints(const std::vector<double>& coordinates)
{
    std::vector<P> points;
    // Testing i + 1 rather than size() − 1 keeps an empty list from wrapping around, and drops an
    // odd trailing value.
    for (size_t i = 0; i + 1 < coordinates.size(); i += 2)
        points.push_back({coordinates[i], coordinates[i + 1]});
    return points;
}

/// Area of the convex hull (Andrew's monotone chain), worked out independently.
double HullArea(std::vector<P> points)
{
    std::sort(points.begin(), points.end(),
              [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // A point can be pushed once by each of the two passes, so twice the point count is always
    // enough room.
    std::vector<P> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Popping on zero as well as on a right turn removes collinear and repeated points, so
        // that only true corners stay, in counter-clockwise order.
        while (k >= 2 && SignedArea(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The way back builds the upper chain from right to left. The bound t protects the finished
    // lower chain: its last point is the start of the upper one and must not be popped. The list
    // must not be empty, since size() − 1 would wrap.
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i)
    {
        while (k >= t && SignedArea(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    // The upper chain ends on the starting point again, so the last entry is a duplicate and is
    // cut off.
    hull.resize(k - 1);
    double area = 0.0;
    // A fan from the first corner covers a convex polygon exactly, with every term positive.
    for (size_t i = 1; i + 1 < hull.size(); ++i)
        area += SignedArea(hull[0], hull[i], hull[i + 1]);
    return area;
}

TEST(DelaunayTriangulator, UnitSquareInGivenOrder)
{
    // Seeds 0, 1 and 2 (point 3 ties with point 2 on the circumradius, the earlier wins); the
    // seed is turned clockwise to (0, 2, 1); point 3 joins the hull edge 2 -> 1; the four
    // co-circular points need no flip.
    const std::vector<double> keys{0, 0, 1, 0, 0, 1, 1, 1};
    const DelaunayTriangulator d(keys);
    EXPECT_EQ(d.triangles, (std::vector<size_t>{0, 2, 1, 2, 3, 1}));
}

TEST(DelaunayTriangulator, NoSeedTriangleThrows)
{
    struct Case
    {
        const char* name;
        std::vector<double> keys;
    };
    const std::vector<Case> cases{
        {"collinear", {0, 0, 1, 0, 2, 0, 3, 0}},
        {"all equal", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
        {"empty", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            DelaunayTriangulator d(c.keys);
            // This records a failure without throwing, so the handler below cannot swallow it.
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), "not triangulation");
        }
    }
}

TEST(DelaunayTriangulator, RepeatedKeyBelongsToOneTriangleSetOnly)
{
    const std::vector<double> keys{0, 0, 1, 0, 0.5, 0.5, 0, 1, 1, 1, 0.5, 0.5};
    const DelaunayTriangulator d(keys);
    const std::set<size_t> used(d.triangles.begin(), d.triangles.end());
    // Keys 2 and 5 are both (0.5, 0.5). Either index may stand for the centre, so the test asks
    // only that exactly one of them is used.
    EXPECT_EQ(used.count(2) + used.count(5), 1u);
    // Four corners and the centre: four triangles of area 1/4 each.
    EXPECT_EQ(d.triangles.size(), 12u);
}

/// Random keys on the unit disc, like the result mesh's surface keys, plus the disc's rim.
std::vector<double> DiscKeys(int count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> keys;
    for (int i = 0; i < count; ++i)
    {
        // The square root spreads the points evenly by area: a draw of 0.25 gives r = 0.5, and the
        // disc of half the radius holds a quarter of the area. Without it they would crowd round
        // the centre.
        const double r = std::sqrt(unit(generator));
        const double theta = 2.0 * std::numbers::pi * unit(generator);
        keys.push_back(r * std::cos(theta));
        keys.push_back(-r * std::sin(theta));
    }
    for (int i = 0; i < 16; ++i)
    {
        keys.push_back(std::cos(i * std::numbers::pi / 8));
        keys.push_back(-std::sin(i * std::numbers::pi / 8));
    }
    keys.push_back(0.0);
    keys.push_back(0.0);
    return keys;
}

TEST(DelaunayTriangulator, RandomKeysGiveClockwiseEmptyCircleTriangulationOfTheHull)
{
    struct Case
    {
        const char* name;
        std::vector<double> keys;
    };
    std::vector<double> square;
    // A fixed seed repeats the same points on every run with the same standard library. The 400
    // draws make 200 points.
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> unit(-3.0, 5.0);
    for (int i = 0; i < 400; ++i)
        square.push_back(unit(generator));
    std::vector<double> grid;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 9; ++j)
        {
            grid.push_back(i * 0.1);
            grid.push_back(j * 0.3);
        }
    const std::vector<Case> cases{
        {"disc keys", DiscKeys(300, 1)},
        {"square", square},
        {"grid (co-circular points)", grid},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DelaunayTriangulator d(c.keys);
        const auto points = ToPoints(c.keys);
        // Stops the test here on a broken count, because the loop below reads three indices at a
        // time.
        ASSERT_EQ(d.triangles.size() % 3, 0u);
        double area = 0.0;
        for (size_t t = 0; t < d.triangles.size(); t += 3)
        {
            const P& a = points[d.triangles[t]];
            const P& b = points[d.triangles[t + 1]];
            const P& q = points[d.triangles[t + 2]];
            const double signedArea = SignedArea(a, b, q);
            EXPECT_LT(signedArea, 0.0) << "triangle " << t / 3 << " is not clockwise";
            area -= signedArea;

            // Empty circle, by brute force: no point strictly inside the circumcircle.
            const double d2 = 2.0 * ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x));
            const double bb = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
            const double qq = (q.x - a.x) * (q.x - a.x) + (q.y - a.y) * (q.y - a.y);
            // The circumcentre, worked out relative to a to keep the numbers small. For a = (0,0),
            // b = (0,1), q = (1,0): d2 = −2, bb = qq = 1, so the centre is (0.5, 0.5) and r2 =
            // 0.5. The negative d2 of a clockwise triangle cancels against the numerators.
            const double cx = a.x + ((q.y - a.y) * bb - (b.y - a.y) * qq) / d2;
            const double cy = a.y + ((b.x - a.x) * qq - (q.x - a.x) * bb) / d2;
            const double r2 = (a.x - cx) * (a.x - cx) + (a.y - cy) * (a.y - cy);
            for (const P& p : points)
            {
                const double dist2 = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
                // Relative slack for co-circular points (the grid).
                EXPECT_GE(dist2, r2 * (1.0 - 1e-9)) << "triangle " << t / 3;
            }
        }
        // Triangles that do not overlap (all clockwise, Delaunay) and cover the hull's area.
        const double hullArea = HullArea(points);
        // A gap in the cover would make the sum too small and an overlap would make it too large.
        EXPECT_NEAR(area, hullArea, 1e-9 * hullArea);
    }
}

} // namespace
