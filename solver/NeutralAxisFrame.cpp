/*
 * Computes the cosine and sine of a neutral-axis angle once, at construction, so that the header's
 * inline rotations and strains only multiply and add.
 */
#include "solver/NeutralAxisFrame.h"

#include <cmath>
#include <limits>

namespace Kavro::Tarnex
{

namespace
{
constexpr double kAngleTolerance = 1e-10;
constexpr double kCurvatureTolerance = 1e-10;
} // namespace

NeutralAxisFrame::NeutralAxisFrame(double angle) : m_angle(angle)
{
    if (std::fabs(angle) >= kAngleTolerance)
    {
        m_cos = std::cos(angle);
        m_sin = std::sin(angle);
    }
}

NeutralAxisFrame::NeutralAxisFrame(const Data::CSecPlane& plane) : NeutralAxisFrame(plane.Angle())
{
    // A constructor that delegates cannot also initialise members in its list, so both are
    // assigned here.
    m_axial = plane.Axial();
    m_curvature = plane.Curvature();
}

double NeutralAxisFrame::NeutralAxis() const
{
    if (std::fabs(m_curvature) < kCurvatureTolerance)
        return std::numeric_limits<double>::quiet_NaN();
    return Data::RefToNA(m_axial, m_curvature);
}

} // namespace Kavro::Tarnex
