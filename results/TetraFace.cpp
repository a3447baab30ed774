/*
 * Compares faces and tetrahedra by point indices alone, without coordinates; two tetrahedra are
 * neighbours when some pair of their faces holds the same indices in opposite turns.
 */
#include "results/TetraFace.h"

#include <algorithm>

namespace Kavro::Data::Pellix9
{

bool TriFace::isDuplicate(const TriFace& other) const
{
    // Sorts copies, since the index order of a face carries its turn.
    auto a = m_vertices;
    auto b = other.m_vertices;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

bool TriFace::hasCommonEdge(const TriFace& other) const
{
    // Counts matching pairs, so the indices within a face should differ: two default faces of -1
    // also count as sharing an edge.
    int equal = 0;
    for (int mine : m_vertices)
    {
        for (int theirs : other.m_vertices)
        {
            if (mine == theirs && ++equal == 2)
                return true;
        }
    }
    return false;
}

bool TetraFace::isNeighbourOf(const TetraFace& other) const
{
    int thisFace = 0;
    int otherFace = 0;
    return isNeighbourOf(other, thisFace, otherFace);
}

bool TetraFace::isNeighbourOf(const TetraFace& other, int& thisFace, int& otherFace) const
{
    for (int j = 0; j < 4; ++j)
    {
        const auto x = other.Face(j).m_vertices;
        for (int i = 0; i < 4; ++i)
        {
            // For x = (1, 2, 3) this accepts (1, 3, 2), (2, 1, 3) and (3, 2, 1), but not (2, 3,
            // 1), which turns the same way.
            const auto y = Face(i).m_vertices;
            // The same face in the opposite turn, starting at any of its corners.
            const bool reversed = (x[0] == y[0] && x[1] == y[2] && x[2] == y[1]) ||
                                  (x[0] == y[1] && x[1] == y[0] && x[2] == y[2]) ||
                                  (x[0] == y[2] && x[1] == y[1] && x[2] == y[0]);
            if (reversed)
            {
                thisFace = i;
                otherFace = j;
                return true;
            }
        }
    }
    return false;
}

} // namespace Kavro::Data::Pellix9
