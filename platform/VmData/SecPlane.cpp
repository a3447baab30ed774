/*
 * Implements strain planes, limiting values and stress extremes of a section, with their records
 * in a data file. A plane stores its curvature twice, as the pair (Kyy, Kzz) and as magnitude and
 * angle, and whatever changes one form must bring the other into line before returning. The
 * arithmetic works on the axial value and the pair, then derives the polar form again. The records
 * are read in exactly the order they are written, and a target object is assigned only after its
 * whole record has been read.
 */
#include "VmData/SecPlane.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Kavro::Data
{
namespace
{

CKeyParam RecordParam(Key key, const Util::CVersion& version)
{
    CKeyParam param = KeyInfo(key);
    param.version = version;
    param.count = 1;
    return param;
}

// Runs before the switches in Value and SetValue, so their default branch can only mean component
// 4.
void CheckComponent(int component)
{
    if (component < 0 || component >= CSecPlane::kNumComponents)
        throw std::out_of_range(fmt::format("CSecPlane: no component {}", component));
}

} // namespace

CSecPlane::CSecPlane(double axial, const Vec2<double>& curvature)
    : m_axial(axial), m_kyy(curvature.x), m_kzz(curvature.y)
{
    UpdatePolar();
}

CSecPlane::CSecPlane(const Vec3<double>& value) : m_axial(value.x), m_kyy(value.y), m_kzz(value.z)
{
    UpdatePolar();
}

// Fixes the sign convention Kyy = k cos(angle), Kzz = -k sin(angle), which SetValue inverts. For
// Kyy = 0 and Kzz = 2 it gives k = 2 and an angle of -pi/2.
void CSecPlane::UpdatePolar()
{
    m_curvature = std::hypot(m_kyy, m_kzz);
    // Without curvature the neutral axis has no direction; the angle it had stays, so that a
    // plane scaled to zero and back keeps its orientation.
    if (m_curvature != 0.0)
        m_angle = std::atan2(-m_kzz, m_kyy);
}

double CSecPlane::Value(int component) const
{
    CheckComponent(component);
    switch (component)
    {
    case 0:
        return m_axial;
    case 1:
        return m_kyy;
    case 2:
        return m_kzz;
    case 3:
        return m_curvature;
    default:
        return m_angle;
    }
}

void CSecPlane::SetValue(int component, double value)
{
    CheckComponent(component);
    switch (component)
    {
    case 0:
        m_axial = value;
        return;
    case 1:
        m_kyy = value;
        UpdatePolar();
        return;
    case 2:
        m_kzz = value;
        UpdatePolar();
        return;
    case 3:
        // Both components come from the present angle, even if the curvature was zero until now.
        // On a new plane, setting the angle to pi/2 and then the curvature to 2 gives Kyy near 0
        // and Kzz = -2.
        m_kyy = value * std::cos(m_angle);
        m_kzz = -value * std::sin(m_angle);
        m_curvature = std::fabs(value);
        // The stored curvature is never negative, so a negative value shows as a half turn of the
        // angle instead. Otherwise the angle is left exactly as it was, also for 0.
        if (value < 0.0)
            m_angle = std::atan2(-m_kzz, m_kyy);
        return;
    default:
        // The angle is kept as given, not wrapped; a later UpdatePolar with curvature brings it
        // into the range of atan2. Without curvature the pair stays zero and only the angle is
        // remembered.
        m_angle = value;
        m_kyy = m_curvature * std::cos(value);
        m_kzz = -m_curvature * std::sin(value);
        return;
    }
}

void CSecPlane::SetValue(const Vec2<double>& curvature)
{
    m_kyy = curvature.x;
    m_kzz = curvature.y;
    UpdatePolar();
}

void CSecPlane::SetValue(double axial, const Vec2<double>& curvature)
{
    m_axial = axial;
    SetValue(curvature);
}

// The pairing is crosswise: Kzz goes with y (point.x) and Kyy with z (point.y). Axial 0.001, Kyy
// 0.01 and Kzz 0.02 at (0.1, 0.2) give 0.001 + 0.002 + 0.002 = 0.005.
double CSecPlane::StrainAt(const Vec2<double>& point) const
{
    return m_axial + m_kzz * point.x + m_kyy * point.y;
}

CSecPlane CSecPlane::operator+(const CSecPlane& other) const
{
    CSecPlane sum = *this;
    sum += other;
    return sum;
}

CSecPlane CSecPlane::operator-(const CSecPlane& other) const
{
    CSecPlane difference = *this;
    difference -= other;
    return difference;
}

// The curvature stays non-negative, so negating a curved plane turns its angle by half a turn.
CSecPlane CSecPlane::operator-() const
{
    return *this * -1.0;
}

CSecPlane CSecPlane::operator*(double factor) const
{
    CSecPlane product = *this;
    product *= factor;
    return product;
}

CSecPlane CSecPlane::operator/(double divisor) const
{
    // Each component is divided directly, since a reciprocal would add a rounding and could
    // overflow for a tiny divisor.
    CSecPlane quotient = *this;
    quotient.m_axial /= divisor;
    quotient.m_kyy /= divisor;
    quotient.m_kzz /= divisor;
    quotient.UpdatePolar();
    return quotient;
}

// When the two curvatures cancel, the sum keeps the angle of the left operand.
CSecPlane& CSecPlane::operator+=(const CSecPlane& other)
{
    m_axial += other.m_axial;
    m_kyy += other.m_kyy;
    m_kzz += other.m_kzz;
    UpdatePolar();
    return *this;
}

CSecPlane& CSecPlane::operator-=(const CSecPlane& other)
{
    m_axial -= other.m_axial;
    m_kyy -= other.m_kyy;
    m_kzz -= other.m_kzz;
    UpdatePolar();
    return *this;
}

CSecPlane& CSecPlane::operator*=(double factor)
{
    m_axial *= factor;
    m_kyy *= factor;
    m_kzz *= factor;
    UpdatePolar();
    return *this;
}

void CSecPlane::Write(FileIO::CDataFile& file) const
{
    file.WriteHeader(RecordParam(KeyID(), Version()), false);
    file.WriteDouble(m_axial);
    file.WriteDouble(m_kyy);
    file.WriteDouble(m_kzz);
    file.WriteDouble(m_curvature);
    file.WriteDouble(m_angle);
    file.WriteEnd(false);
}

CSecPlane& CSecPlane::Read(const FileIO::CDataFile& file)
{
    const int version = file.ReadInt();
    FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), version);
    // The fields go into locals first, so a read that throws leaves the plane as it was.
    const double axial = file.ReadDouble(0);
    const double kyy = file.ReadDouble(0);
    const double kzz = file.ReadDouble(0);
    file.ReadDouble(0); // the normal curvature follows from the pair
    const double angle = file.ReadDouble(0);
    file.ReadEnd(false, false);
    m_axial = axial;
    m_kyy = kyy;
    m_kzz = kzz;
    // Must precede UpdatePolar, which replaces the angle when there is curvature and otherwise
    // leaves this stored one in place.
    m_angle = angle;
    UpdatePolar();
    return *this;
}

// Solves axial + curvature * z = 0: axial 0.001 with curvature 0.01 gives -0.1. A uniform plane
// has no neutral axis, and callers must test for its NaN with std::isnan, as NaN compares unequal
// even to itself.
double RefToNA(double axial, double curvature)
{
    if (curvature == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    return -axial / curvature;
}

double RefToNA(const CSecPlane& plane)
{
    return RefToNA(plane.Axial(), plane.Curvature());
}

void CSecLimit::Set(int type, int component, int polygon, int point, double value)
{
    m_type = type;
    m_component = component;
    m_polygon = polygon;
    m_point = point;
    m_value = value;
}

void CSecLimit::Write(FileIO::CDataFile& file) const
{
    file.WriteHeader(RecordParam(KeyID(), Version()), false);
    file.WriteInt(m_type);
    file.WriteInt(m_component);
    file.WriteInt(m_polygon);
    file.WriteInt(m_point);
    file.WriteDouble(m_value);
    file.WriteEnd(false);
}

CSecLimit& CSecLimit::Read(const FileIO::CDataFile& file)
{
    const int version = file.ReadInt();
    FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), version);
    CSecLimit read;
    read.m_type = file.ReadInt();
    read.m_component = file.ReadInt();
    read.m_polygon = file.ReadInt();
    read.m_point = file.ReadInt();
    read.m_value = file.ReadDouble(0);
    file.ReadEnd(false, false);
    *this = read;
    return *this;
}

// The two limits are complete records of their own, nested between the header and end of this one,
// greatest first.
void CSecStress::Write(FileIO::CDataFile& file) const
{
    file.WriteHeader(RecordParam(KeyID(), Version()), false);
    m_max.Write(file);
    m_min.Write(file);
    file.WriteEnd(false);
}

CSecStress& CSecStress::Read(const FileIO::CDataFile& file)
{
    const int version = file.ReadInt();
    FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), version);
    // Reading into a temporary keeps the old pair of extremes together if the second limit fails
    // after the first was read.
    CSecStress read;
    read.m_max.Read(file);
    read.m_min.Read(file);
    file.ReadEnd(false, false);
    *this = read;
    return *this;
}

} // namespace Kavro::Data
