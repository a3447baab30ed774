#pragma once

#include "VmUtil/Vec.h"

#include <utility>
#include <vector>

namespace Kavro::Data
{

/// Kind of a polygon of a section geometry.
enum PolygonType : int
{
    POLY_SOLID = 0, ///< material: an outline
    POLY_VOID = 1,  ///< a hole in the outline before it
};

/// A straight segment from `Start` to `End`, points (y, z) in metres.
class CEdge
{
public:
    CEdge() = default;
    CEdge(const Vec2<double>& start, const Vec2<double>& end) : m_start(start), m_end(end) {}

    const Vec2<double>& Start() const { return m_start; }
    const Vec2<double>& End() const { return m_end; }
    double Length() const { return (m_end - m_start).norm(); }
    /// The point at parameter t: Start at 0, End at 1.
    Vec2<double> PointAt(double t) const { return m_start + (m_end - m_start) * t; }

    /// Crossing of the infinite lines through this edge and `other`: `t` is the parameter along
    /// this edge (0 at its start, 1 at its end) and `u` along the other. Returns false, leaving
    /// both unchanged, when the lines are parallel or an edge has no length.
    bool Intersect(const CEdge& other, double& t, double& u) const;

    /// Distance from a point to the segment (not the infinite line).
    double DistanceTo(const Vec2<double>& point) const;

private:
    Vec2<double> m_start{0.0, 0.0};
    Vec2<double> m_end{0.0, 0.0};
};

/// Area integrals of a region, about the coordinate origin; signed by the boundary orientation
/// (a counter-clockwise boundary counts positive, a clockwise one negative).
struct AreaIntegrals
{
    double area = 0.0; ///< ∫ dA, m²
    double sy = 0.0;   ///< ∫ y dA, m³
    double sz = 0.0;   ///< ∫ z dA, m³
    double iyy = 0.0;  ///< ∫ z² dA (bending about the y axis), m⁴
    double izz = 0.0;  ///< ∫ y² dA (bending about the z axis), m⁴
    double iyz = 0.0;  ///< ∫ y z dA, m⁴

    AreaIntegrals& operator+=(const AreaIntegrals& other);
};

/// A closed polygon in (y, z), metres; the closing side runs from the last point to the first.
/// Copyable value. No lock: const use from several threads is safe.
class CPolygon
{
public:
    /// An empty polygon; `tolerance` (metres) is the distance within which a point counts as lying
    /// on the boundary (`PointInside`).
    explicit CPolygon(double tolerance = 1e-9, int type = POLY_SOLID);
    CPolygon(std::vector<Vec2<double>> points, int type, double tolerance = 1e-9);

    int Type() const { return m_type; }
    void SetType(int type) { m_type = type; }
    /// True for a hole (type 1).
    bool IsVoid() const { return m_type == POLY_VOID; }
    double Tolerance() const { return m_tolerance; }

    int NumPoint() const { return static_cast<int>(m_points.size()); }
    /// Point i; asserts 0 <= i < NumPoint().
    const Vec2<double>& Point(int i) const;
    void SetPoint(int i, const Vec2<double>& point);
    void AddPoint(const Vec2<double>& point) { m_points.push_back(point); }
    void DeletePoints() { m_points.clear(); }
    const std::vector<Vec2<double>>& Points() const { return m_points; }
    /// Side i, from point i to point (i + 1) mod n.
    CEdge Edge(int i) const;

    /// Signed area (positive counter-clockwise), m².
    double SignedArea() const;
    /// Enclosed area, never negative, m².
    double Area() const;
    /// True when the points run clockwise (negative signed area).
    bool IsClockwise() const { return SignedArea() < 0.0; }
    /// Centroid of the enclosed area; NaN for a polygon without area.
    Vec2<double> Centroid() const;
    /// Exact area integrals of the polygon (signed by orientation).
    AreaIntegrals Integrals() const;
    /// Length of the closed boundary, m.
    double Perimeter() const;

    /// Point-in-polygon by the even-odd rule. A point within the tolerance of the boundary counts
    /// as inside when `boundaryInside` is true, else as outside.
    bool PointInside(const Vec2<double>& point, bool boundaryInside) const;
    /// True when the point lies within the tolerance of a side.
    bool PointOnBoundary(const Vec2<double>& point) const;

    /// At least three points, finite coordinates, a non-zero area and no side crossing or
    /// touching another (neighbours share their corner); the orientation does not matter.
    bool IsValid() const;

    void Reverse();
    /// Makes the point order counter-clockwise (true) or clockwise (false).
    void Orient(bool counterClockwise);
    void Translate(const Vec2<double>& shift);
    /// Rotates every point counter-clockwise by `angle` radians about the origin.
    void RotateBy(double angle);
    /// Mirrors y (y -> -y) and/or z (z -> -z); the orientation is restored afterwards.
    void Reflect(bool mirrorY, bool mirrorZ);
    void Scale(double factor);

    /// Least and greatest coordinates: (yMin, zMin) and (yMax, zMax).
    void Bounds(Vec2<double>& least, Vec2<double>& greatest) const;

    /// The polygon with every side moved by `distance` towards the interior of the region it
    /// bounds (a counter-clockwise outline shrinks, a clockwise hole grows); each new corner is the
    /// crossing of the neighbouring moved sides. Exact for convex outlines and for offsets that do
    /// not make a side vanish; 0 returns a copy.
    CPolygon Offset(double distance) const;

    /// The part of the polygon on the side of the line through `point` where
    /// (p - point) . normal >= 0 (Sutherland-Hodgman; a concave polygon cut in several pieces
    /// keeps them joined by zero-width seams, which change no area integral).
    CPolygon ClipHalfPlane(const Vec2<double>& point, const Vec2<double>& normal) const;

private:
    std::vector<Vec2<double>> m_points;
    int m_type = POLY_SOLID;
    double m_tolerance = 1e-9;
};

/// The box of a polygon list: (least, greatest) as in `CPolygon::Bounds`; NaN when no polygon
/// has a finite point.
std::pair<Vec2<double>, Vec2<double>> BoundsOf(const std::vector<CPolygon>& polygons);

} // namespace Kavro::Data
