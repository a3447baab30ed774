/*
 * Pins down the vertex order of the faces of a tetrahedron and what the neighbour, duplicate and
 * common-edge tests make of it. Faces are compared by their turn as well as by their vertices,
 * because two tetrahedra on either side of a face see it in opposite turns. The expected values
 * are small index lists that can be followed by hand.
 */
#include "results/TetraFace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using Kavro::Data::Pellix9::TetraFace;
using Kavro::Data::Pellix9::TriFace;

TEST(TetraFace, FacesKeepTheTurnOfTheTetrahedron)
{
    const TetraFace t(10, 11, 12, 13);
    const std::array<std::array<int, 3>, 5> expected{
        {{10, 11, 12}, {12, 11, 13}, {13, 11, 10}, {10, 12, 13}, {0, 0, 0}}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.Face(i).m_vertices, expected[i]) << "face " << i;
    EXPECT_EQ(t.Face(-1).m_vertices, (std::array<int, 3>{0, 0, 0}));

    // Each face followed by its opposite vertex is an even permutation: the tetrahedron built
    // from it has the signed volume of the original.
    const Vec3<double> p[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const auto volume = [&p](int a, int b, int c, int d) {
        return (p[b] - p[a]).cross(p[c] - p[a]).dot(p[d] - p[a]);
    };
    const TetraFace unit(0, 1, 2, 3);
    // Entry i is the vertex that face i lacks: face 1 is (2, 1, 3), so its entry is 0.
    const int opposite[] = {3, 0, 2, 1};
    for (int i = 0; i < 4; ++i)
    {
        const auto f = unit.Face(i).m_vertices;
        EXPECT_DOUBLE_EQ(volume(f[0], f[1], f[2], opposite[i]), volume(0, 1, 2, 3));
    }

    const TetraFace fresh(TriFace({4, 5, 6}), 7);
    EXPECT_EQ(fresh.m_vertices, (std::array<int, 4>{4, 5, 6, 7}));
    EXPECT_TRUE(std::isnan(fresh.m_centre.x));
    EXPECT_EQ(fresh.m_radius, 0.0);
}

TEST(TetraFace, NeighboursShareAFaceInOppositeTurns)
{
    const TetraFace a(0, 1, 2, 3);
    int thisFace = -1;
    int otherFace = -1;
    EXPECT_TRUE(a.isNeighbourOf(TetraFace(2, 1, 0, 4), thisFace, otherFace));
    EXPECT_EQ(thisFace, 0);
    EXPECT_EQ(otherFace, 0);

    // Face 0 of (0, 1, 2, 4) has the same vertices in the same turn as face 0 of a, so this is no
    // neighbour and both indices must stay untouched.
    thisFace = otherFace = -1;
    EXPECT_FALSE(a.isNeighbourOf(TetraFace(0, 1, 2, 4), thisFace, otherFace));
    EXPECT_EQ(thisFace, -1);
    EXPECT_EQ(otherFace, -1);

    // Face 1 of a is (2, 1, 3); (1, 2, 3, 9) holds it as its face 0, in the other turn.
    EXPECT_TRUE(a.isNeighbourOf(TetraFace(1, 2, 3, 9), thisFace, otherFace));
    EXPECT_EQ(thisFace, 1);
    EXPECT_EQ(otherFace, 0);
}

TEST(TriFace, DuplicatesAndCommonEdges)
{
    EXPECT_EQ(TriFace().m_vertices, (std::array<int, 3>{-1, -1, -1}));
    EXPECT_TRUE(TriFace({1, 2, 3}).isDuplicate(TriFace({3, 1, 2})));
    EXPECT_TRUE(TriFace({1, 2, 3}).isDuplicate(TriFace({3, 2, 1})));
    EXPECT_FALSE(TriFace({1, 2, 3}).isDuplicate(TriFace({1, 2, 4})));
    // Both hold the values 1 and 2, but in different numbers, so comparing them as sets would not
    // do.
    EXPECT_FALSE(TriFace({1, 1, 2}).isDuplicate(TriFace({1, 2, 2})));
    EXPECT_TRUE(TriFace({1, 2, 3}).hasCommonEdge(TriFace({3, 4, 1})));
    EXPECT_FALSE(TriFace({1, 2, 3}).hasCommonEdge(TriFace({3, 4, 5})));
}

} // namespace
