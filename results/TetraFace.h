#pragma once

#include "PxExport.h"
#include "VmUtil/Vec.h"

#include <array>

namespace Kavro::Data::Pellix9
{

/// A triangle of the result volume: three point indices (a boundary face, or a face of a
/// tetrahedron).
struct PXDATA_API TriFace
{
    std::array<int, 3> m_vertices{-1, -1, -1};

    /// (-1, -1, -1).
    TriFace() = default;
    explicit TriFace(std::array<int, 3> vertices) : m_vertices(vertices) {}

    /// Whether both hold the same three indices, in any order.
    bool isDuplicate(const TriFace& other) const;

    /// Whether two of the nine index pairs (one index of each face) are equal.
    bool hasCommonEdge(const TriFace& other) const;
};

/// A tetrahedron of the result volume: four point indices and its circumsphere in normalised
/// deformation coordinates (centre NaN and radius 0 until computed).
struct PXDATA_API TetraFace
{
    std::array<int, 4> m_vertices{0, 0, 0, 0};
    Vec3<double> m_centre;
    double m_radius = 0.0;

    TetraFace() = default;
    TetraFace(int a, int b, int c, int d) : m_vertices{a, b, c, d} {}
    /// The tetrahedron of face f and the vertex d.
    TetraFace(TriFace f, int d) : m_vertices{f.m_vertices[0], f.m_vertices[1], f.m_vertices[2], d}
    {
    }

    /// Face i (0 to 3), turned so that the face followed by its opposite vertex is an even
    /// permutation of (t0, t1, t2, t3): 0 (t0, t1, t2), 1 (t2, t1, t3), 2 (t3, t1, t0),
    /// 3 (t0, t2, t3). Any other i gives (0, 0, 0). Inline: every insertion asks for the faces
    /// of every tetrahedron it removes.
    TriFace Face(int i) const
    {
        const auto& t = m_vertices;
        switch (i)
        {
        case 0:
            return TriFace({t[0], t[1], t[2]});
        case 1:
            return TriFace({t[2], t[1], t[3]});
        case 2:
            return TriFace({t[3], t[1], t[0]});
        case 3:
            return TriFace({t[0], t[2], t[3]});
        default:
            return TriFace({0, 0, 0});
        }
    }

    /// Whether the two share a face seen in opposite turns (as neighbours in a consistently
    /// turned mesh do).
    bool isNeighbourOf(const TetraFace& other) const;

    /// As above; on a match sets the face numbers of the shared face in this tetrahedron and
    /// in `other` (other's faces searched in the outer loop); otherwise leaves them unchanged.
    bool isNeighbourOf(const TetraFace& other, int& thisFace, int& otherFace) const;
};

} // namespace Kavro::Data::Pellix9
