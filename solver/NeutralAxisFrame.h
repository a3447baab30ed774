#pragma once

#include "PxExport.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"

namespace Kavro::Tarnex
{

/// The frame of a strain plane's neutral axis: the section turned clockwise by the plane's
/// neutral-axis angle (component 4), which is what `CSecComp::RotateBy(-angle)` does to a
/// component. In it the plane depends on the second coordinate only, which grows towards
/// compression: strain = axial + k · across(p), k the curvature normal to the neutral axis
/// (component 3). Every query of the solver that measures across the neutral axis (extreme
/// fibres, depths, trimmed polygons, the integration and the crack widths) goes through here.
class TARNEX_API NeutralAxisFrame
{
public:
    /// The frame of a neutral-axis angle in radians; an angle below 1e-10 in magnitude is the
    /// identity, so that points are passed through unchanged. Axial strain and curvature 0.
    explicit NeutralAxisFrame(double angle);
    /// The frame of the plane's angle, with its axial strain and normal curvature.
    explicit NeutralAxisFrame(const Data::CSecPlane& plane);

    double Angle() const { return m_angle; }
    /// The point in the frame: (y cos a + z sin a, z cos a − y sin a).
    Vec2<double> Rotate(const Vec2<double>& point) const
    {
        return {point.x * m_cos + point.y * m_sin, point.y * m_cos - point.x * m_sin};
    }
    /// A point or vector of the frame back in section coordinates: the inverse of `Rotate`.
    Vec2<double> Unrotate(const Vec2<double>& point) const
    {
        return {point.x * m_cos - point.y * m_sin, point.x * m_sin + point.y * m_cos};
    }
    /// The coordinate across the neutral axis: the second coordinate of `Rotate`.
    double Across(const Vec2<double>& point) const { return point.y * m_cos - point.x * m_sin; }
    /// The unit vector, in section coordinates, along which `Across` grows:
    /// (cos(a + π/2), sin(a + π/2)).
    Vec2<double> Direction() const { return {-m_sin, m_cos}; }
    /// The plane's strain at a point: axial + k · Across(point).
    double Strain(const Vec2<double>& point) const { return m_axial + m_curvature * Across(point); }
    /// The neutral axis as a value of `Across` (`RefToNA`); NaN when the curvature is below
    /// 1e-10 in magnitude.
    double NeutralAxis() const;

private:
    double m_angle = 0.0;
    double m_cos = 1.0;
    double m_sin = 0.0;
    double m_axial = 0.0;
    double m_curvature = 0.0;
};

} // namespace Kavro::Tarnex
