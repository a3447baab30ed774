// The exact orientation and in-sphere tests, checked against integer arithmetic on points whose
// coordinates are small integers scaled by a power of two (so that every determinant is an exact
// integer in 128 bits), many of them collinear, coplanar or co-spherical on purpose; and the
// Delaunay tetrahedra built on them.

#include "VmGeom/Predicates.h"
#include "VmGeom/Delaunay3D.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{

using Kavro::Geom::InCircle;
using Kavro::Geom::InSphere;
using Kavro::Geom::Orient2D;
using Kavro::Geom::Orient3D;
__extension__ using I = __int128;

/// Coordinates are integers times this power of two: scaling by it is exact.
constexpr double kScale = 0x1p-20;

int Sign(I v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

int Sign(double v)
{
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

I Det3(I a, I b, I c, I d, I e, I f, I g, I h, I i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

/// det[a - d; b - d; c - d] in integers.
int Orient3DSign(const std::array<long, 3>& a, const std::array<long, 3>& b,
                 const std::array<long, 3>& c, const std::array<long, 3>& d)
{
    return Sign(Det3(a[0] - d[0], a[1] - d[1], a[2] - d[2], b[0] - d[0], b[1] - d[1], b[2] - d[2],
                     c[0] - d[0], c[1] - d[1], c[2] - d[2]));
}

/// The in-sphere determinant: the 4 x 4 determinant of the points less e with their lifted
/// squares, positive inside for a positively oriented a, b, c, d, negative inside for a
/// negatively oriented one.
int InSphereSign(const std::array<std::array<long, 3>, 4>& p, const std::array<long, 3>& e)
{
    I m[4][4];
    for (int r = 0; r < 4; ++r)
    {
        I x = p[r][0] - e[0];
        I y = p[r][1] - e[1];
        I z = p[r][2] - e[2];
        m[r][0] = x;
        m[r][1] = y;
        m[r][2] = z;
        m[r][3] = x * x + y * y + z * z;
    }
    I det = 0;
    for (int c = 0; c < 4; ++c)
    {
        I minor[9];
        int k = 0;
        for (int r = 1; r < 4; ++r)
            for (int cc = 0; cc < 4; ++cc)
                if (cc != c)
                    minor[k++] = m[r][cc];
        const I cofactor = Det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5],
                                minor[6], minor[7], minor[8]);
        det += (c % 2 == 0 ? 1 : -1) * m[0][c] * cofactor;
    }
    return Sign(det);
}

std::array<double, 3> ToDouble(const std::array<long, 3>& p)
{
    return {p[0] * kScale, p[1] * kScale, p[2] * kScale};
}

/// Points on a coarse grid (many coplanar and co-spherical sets) and scattered ones.
std::vector<std::array<long, 3>> IntegerPoints(std::mt19937& random, bool grid)
{
    std::uniform_int_distribution<long> coarse(-3, 3);
    std::uniform_int_distribution<long> fine(-(1L << 18), 1L << 18);
    std::vector<std::array<long, 3>> points;
    for (int i = 0; i < 5; ++i)
    {
        if (grid)
            points.push_back({coarse(random) * 4096, coarse(random) * 4096, coarse(random) * 4096});
        else
            points.push_back({fine(random), fine(random), fine(random)});
    }
    return points;
}

TEST(Predicates, SignsAgreeWithIntegerArithmetic)
{
    std::mt19937 random(17);
    int zeros = 0;
    for (int round = 0; round < 20000; ++round)
    {
        const auto p = IntegerPoints(random, round % 2 == 0);
        const auto a = ToDouble(p[0]);
        const auto b = ToDouble(p[1]);
        const auto c = ToDouble(p[2]);
        const auto d = ToDouble(p[3]);
        const auto e = ToDouble(p[4]);
        const int orient = Orient3DSign(p[0], p[1], p[2], p[3]);
        ASSERT_EQ(Sign(Orient3D(a.data(), b.data(), c.data(), d.data())), orient) << round;
        zeros += orient == 0 ? 1 : 0;
        // The determinant itself: inside for a positive orientation, outside for a negative one.
        ASSERT_EQ(Sign(InSphere(a.data(), b.data(), c.data(), d.data(), e.data())),
                  InSphereSign({p[0], p[1], p[2], p[3]}, p[4]))
            << round;
        const double a2[2] = {a[0], a[1]};
        const double b2[2] = {b[0], b[1]};
        const double c2[2] = {c[0], c[1]};
        const double d2[2] = {d[0], d[1]};
        const I orient2 = (I(p[0][0]) - p[2][0]) * (I(p[1][1]) - p[2][1]) -
                          (I(p[0][1]) - p[2][1]) * (I(p[1][0]) - p[2][0]);
        ASSERT_EQ(Sign(Orient2D(a2, b2, c2)), Sign(orient2)) << round;
        // In-circle: the in-sphere determinant of the plane points lifted, in 3 x 3 form.
        const I adx = I(p[0][0]) - p[3][0];
        const I ady = I(p[0][1]) - p[3][1];
        const I bdx = I(p[1][0]) - p[3][0];
        const I bdy = I(p[1][1]) - p[3][1];
        const I cdx = I(p[2][0]) - p[3][0];
        const I cdy = I(p[2][1]) - p[3][1];
        const I incircle = Det3(adx, ady, adx * adx + ady * ady, bdx, bdy, bdx * bdx + bdy * bdy,
                                cdx, cdy, cdx * cdx + cdy * cdy);
        ASSERT_EQ(Sign(InCircle(a2, b2, c2, d2)), Sign(incircle)) << round;
    }
    // The grid rounds must have produced degenerate cases, or the test proves little.
    EXPECT_GT(zeros, 100);
}

TEST(Predicates, NearlyCollinearPointsBeyondDoublePrecision)
{
    // Points on the line y = x, and one a single unit in the last place off it: a determinant
    // evaluated in double precision rounds both to zero or to noise.
    const double a[2] = {0.5, 0.5};
    const double b[2] = {12.0, 12.0};
    const double c[2] = {24.0, 24.0};
    const double above[2] = {24.0, std::nextafter(24.0, 25.0)};
    const double below[2] = {24.0, std::nextafter(24.0, 23.0)};
    EXPECT_EQ(Orient2D(a, b, c), 0.0);
    EXPECT_GT(Orient2D(a, b, above), 0.0);
    EXPECT_LT(Orient2D(a, b, below), 0.0);
}

TEST(Delaunay3D, EmptySpheresOverRandomAndGridPoints)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<long> coarse(-3, 3);
    std::uniform_int_distribution<long> fine(-(1L << 18), 1L << 18);
    for (const bool grid : {false, true})
    {
        SCOPED_TRACE(grid ? "grid" : "scattered");
        std::vector<Vec3<double>> points;
        for (int i = 0; i < (grid ? 200 : 300); ++i)
        {
            const std::array<long, 3> p =
                grid ? std::array<long, 3>{coarse(random) * 4096, coarse(random) * 4096,
                                           coarse(random) * 4096}
                     : std::array<long, 3>{fine(random), fine(random), fine(random)};
            const auto d = ToDouble(p);
            points.emplace_back(d[0], d[1], d[2]);
        }
        std::vector<std::array<int, 4>> tetrahedra;
        ASSERT_TRUE(Kavro::Util::detail::DelaunayTetrahedra(points, tetrahedra));
        ASSERT_FALSE(tetrahedra.empty());
        for (const auto& t : tetrahedra)
        {
            const double* v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = &points[t[k]].x;
            ASSERT_GT(Orient3D(v[0], v[1], v[2], v[3]), 0.0);
            for (const Vec3<double>& q : points)
                ASSERT_LE(InSphere(v[0], v[1], v[2], v[3], &q.x), 0.0)
                    << "a point inside the sphere of a tetrahedron";
        }
    }
}

TEST(Delaunay3D, InputWithoutVolume)
{
    std::vector<std::array<int, 4>> tetrahedra;
    const std::vector<Vec3<double>> coplanar = {
        {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.25, 0}};
    EXPECT_FALSE(Kavro::Util::detail::DelaunayTetrahedra(coplanar, tetrahedra));
    EXPECT_TRUE(tetrahedra.empty());
    const std::vector<Vec3<double>> repeated(6, Vec3<double>(1, 2, 3));
    EXPECT_FALSE(Kavro::Util::detail::DelaunayTetrahedra(repeated, tetrahedra));
}

} // namespace
