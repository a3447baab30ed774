#pragma once

// Strain planes and section values of the data library.

#include "VmData/DataFile.h"
#include "VmUtil/Vec.h"

#include <map>

namespace Kavro::Data
{

/// A plane over the section: a strain plane, or the force resultant of one (axial force and the
/// two moments in the same slots). Compression is positive.
///
/// Components (`Value`):
///  0  axial value at the reference point (the origin of (y, z)): strain, or force;
///  1  first curvature component (`Kyy`), the coefficient of z;
///  2  second curvature component (`Kzz`), the coefficient of y;
///  3  curvature normal to the neutral axis, k = |(Kyy, Kzz)| >= 0;
///  4  angle of the neutral axis in radians (`Angle`).
/// The strain at (y, z) is Axial + Kzz y + Kyy z. Rotating the section by -Angle makes it
/// depend on the rotated z only: strain = Axial + k z'. Components 3 and 4 follow from 1 and 2;
/// a plane without curvature keeps the angle it had (0 for a new plane).
///
/// `Deformation` and `PellixLoad` are tension-positive: they negate components 0 and 1.
class CSecPlane
{
public:
    /// Number of components.
    static constexpr int kNumComponents = 5;

    /// The zero plane.
    CSecPlane() = default;
    /// Axial value and curvature pair (Kyy, Kzz).
    CSecPlane(double axial, const Vec2<double>& curvature);
    /// (Axial, Kyy, Kzz) = (v.x, v.y, v.z).
    explicit CSecPlane(const Vec3<double>& value);

    /// Component 0 to 4; throws std::out_of_range for any other index.
    double Value(int component) const;
    /// Sets component 0 to 4 (setting 3 or 4 keeps the other and rebuilds 1 and 2); throws
    /// std::out_of_range for any other index.
    void SetValue(int component, double value);
    /// Sets the curvature pair (Kyy, Kzz).
    void SetValue(const Vec2<double>& curvature);
    /// Sets the axial value and the curvature pair.
    void SetValue(double axial, const Vec2<double>& curvature);
    void SetAxial(double axial) { m_axial = axial; }

    double Axial() const { return m_axial; }
    /// The curvature pair (Kyy, Kzz).
    Vec2<double> Curv() const { return {m_kyy, m_kzz}; }
    double Kyy() const { return m_kyy; }
    double Kzz() const { return m_kzz; }
    /// Curvature normal to the neutral axis (component 3), >= 0.
    double Curvature() const { return m_curvature; }
    /// Neutral-axis angle in radians (component 4).
    double Angle() const { return m_angle; }
    /// (Axial, Kyy, Kzz).
    Vec3<double> Vector() const { return {m_axial, m_kyy, m_kzz}; }

    /// Value at a point (y, z): Axial + Kzz y + Kyy z.
    double StrainAt(const Vec2<double>& point) const;

    CSecPlane operator+(const CSecPlane& other) const;
    CSecPlane operator-(const CSecPlane& other) const;
    CSecPlane operator-() const;
    CSecPlane operator*(double factor) const;
    CSecPlane operator/(double divisor) const;
    CSecPlane& operator+=(const CSecPlane& other);
    CSecPlane& operator-=(const CSecPlane& other);
    CSecPlane& operator*=(double factor);
    bool operator==(const CSecPlane& other) const = default;

    /// Writes the plane as a record (all five components).
    void Write(FileIO::CDataFile& file) const;
    /// Reads a record written by `Write`; throws std::runtime_error on a malformed record.
    CSecPlane& Read(const FileIO::CDataFile& file);

    /// Module key of the record.
    static Key KeyID() { return 300001; }
    static Util::CVersion Version() { return {1, 1}; }

private:
    void UpdatePolar();

    double m_axial = 0.0;
    double m_kyy = 0.0;
    double m_kzz = 0.0;
    double m_curvature = 0.0;
    double m_angle = 0.0;
};

/// Distance from the reference point to the neutral axis along the rotated z of a plane with axial
/// value `axial` and normal curvature `curvature`: -axial / curvature; NaN without curvature.
double RefToNA(double axial, double curvature);
/// `RefToNA` of a plane's components 0 and 3.
double RefToNA(const CSecPlane& plane);

/// A limiting value of the section and where it occurs: the kind of limit, the component,
/// polygon and point (or bar) indices (-1: none), and the value (a strain, a stress, a height).
class CSecLimit
{
public:
    /// Type 0, no indices, value 0.
    CSecLimit() = default;
    /// Type 0, no indices, the given value.
    explicit CSecLimit(double value) : m_value(value) {}
    CSecLimit(int type, int component, int polygon, int point, double value)
        : m_type(type), m_component(component), m_polygon(polygon), m_point(point), m_value(value)
    {
    }

    /// Kind of limit: 0 none, 1 an outline point, 2 a bar, 3 a component, others as the caller
    /// defines them.
    int Type() const { return m_type; }
    int Comp() const { return m_component; }
    int Poly() const { return m_polygon; }
    int Point() const { return m_point; }
    double Value() const { return m_value; }

    void Set(int type, int component, int polygon, int point, double value);
    void SetType(int type) { m_type = type; }
    void SetValue(double value) { m_value = value; }

    bool operator==(const CSecLimit& other) const = default;

    void Write(FileIO::CDataFile& file) const;
    CSecLimit& Read(const FileIO::CDataFile& file);
    static Key KeyID() { return 300002; }
    static Util::CVersion Version() { return {1, 1}; }

private:
    int m_type = 0;
    int m_component = -1;
    int m_polygon = -1;
    int m_point = -1;
    double m_value = 0.0;
};

/// Extreme stresses over the section: the greatest and the least, each with where it occurs.
/// Compression is positive.
class CSecStress
{
public:
    /// Both extremes of type 0 with value 0.
    CSecStress() = default;
    CSecStress(const CSecLimit& maximum, const CSecLimit& minimum) : m_max(maximum), m_min(minimum)
    {
    }

    const CSecLimit& Max() const { return m_max; }
    const CSecLimit& Min() const { return m_min; }
    void SetMax(const CSecLimit& limit) { m_max = limit; }
    void SetMin(const CSecLimit& limit) { m_min = limit; }

    bool operator==(const CSecStress& other) const = default;

    void Write(FileIO::CDataFile& file) const;
    CSecStress& Read(const FileIO::CDataFile& file);
    static Key KeyID() { return 300003; }
    static Util::CVersion Version() { return {1, 1}; }

private:
    CSecLimit m_max;
    CSecLimit m_min;
};

/// Values per component index (bar offsets, ...): an ordered map that starts empty.
template <class T> class CSecValue
{
public:
    bool Exist(int index) const { return m_values.count(index) != 0; }
    /// The value of `index`; throws std::out_of_range when absent.
    const T& Value(int index) const { return m_values.at(index); }
    void SetValue(int index, const T& value) { m_values[index] = value; }
    void Clear() { m_values.clear(); }
    bool IsEmpty() const { return m_values.empty(); }
    int Size() const { return static_cast<int>(m_values.size()); }
    const std::map<int, T>& Values() const { return m_values; }

    bool operator==(const CSecValue& other) const = default;

private:
    std::map<int, T> m_values;
};

} // namespace Kavro::Data
