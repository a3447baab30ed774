#pragma once

#include "PxExport.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"

#include <rapidjson/document.h>

namespace Kavro::Data::Pellix9
{

/// A plane of strain over the section, tension positive, in base units: the axial strain `ex` at
/// the section origin (y = 0, z = 0) and the curvatures `kyy` (about y) and `kzz` (about z) per
/// unit length. The strain at (y, z) is ex - kzz y + kyy z.
///
/// The data library's `CSecPlane` is compression-positive: converting negates the axial value and
/// the first curvature and keeps the second (plane = (-ex, (-kyy, kzz))).
struct PXDATA_API Deformation
{
    double ex = 0.0;
    double kyy = 0.0;
    double kzz = 0.0;

    /// Zero.
    Deformation() = default;
    Deformation(double exValue, double kyyValue, double kzzValue)
        : ex(exValue), kyy(kyyValue), kzz(kzzValue)
    {
    }
    /// (ex, kyy, kzz) = (v.x, v.y, v.z).
    explicit Deformation(const Vec3<double>& v) : ex(v.x), kyy(v.y), kzz(v.z) {}
    /// From a strain plane: ex = -Axial, kyy = -Kyy, kzz = Kzz.
    explicit Deformation(CSecPlane plane);
    /// Reads "ex", "kyy", "kzz"; a value that is not an object, or a member that is missing or not
    /// a number, gives 0 for that component. Never throws.
    explicit Deformation(const rapidjson::Value& value);

    /// The strain plane: (-ex, (-kyy, kzz)).
    CSecPlane cSecPlane() const;
    /// Strain at p = (y, z): ex - kzz y + kyy z.
    double StrainAt(const Vec2<double>& p) const { return ex - kzz * p.x + kyy * p.y; }
    /// (ex, kyy, kzz).
    Vec3<double> Vector() const { return {ex, kyy, kzz}; }

    /// {"ex", "kyy", "kzz"}: a non-finite component as the string "-"; with `rounding` the
    /// others rounded to 6 decimal places.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator, bool rounding) const;

    Deformation operator+(const Deformation& other) const;
    Deformation operator-(const Deformation& other) const;
    Deformation operator*(const double& factor) const;
    Deformation operator/(const double& divisor) const;
    /// Component-wise quotient (ex / v.x, kyy / v.y, kzz / v.z).
    Deformation operator/(const Vec3<double>& v) const;
    /// Update this value, then return a copy of it.
    Deformation operator+=(const Deformation& other);
    Deformation operator-=(const Deformation& other);
    Deformation operator*=(double factor);
    Deformation operator/=(const double& divisor);
    /// Component-wise product or quotient with (v.x, v.y, v.z).
    Deformation operator*=(const Vec3<double>& v);
    Deformation operator/=(const Vec3<double>& v);
};

} // namespace Kavro::Data::Pellix9
