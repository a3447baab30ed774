#pragma once

#include "PxExport.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"
#include "model/Deformation.h"
#include "model/Stiffness.h"

#include <rapidjson/document.h>

namespace Kavro::Data::Pellix9
{

/// A load on the section, axial tension positive, in base units: the axial force `fx` and the
/// moments `myy` (about y) and `mzz` (about z), taken about the section origin.
///
/// As a `CSecPlane` (a force plane, compression positive): Axial = -fx, Curv = (-myy, mzz).
struct PXDATA_API PellixLoad
{
    double fx = 0.0;
    double myy = 0.0;
    double mzz = 0.0;

    /// Zero.
    PellixLoad() = default;
    /// (fx, myy, mzz) = (v.x, v.y, v.z).
    explicit PellixLoad(const Vec3<double>& v) : fx(v.x), myy(v.y), mzz(v.z) {}
    /// From a force plane: fx = -Axial, myy = -Curv.x, mzz = Curv.y.
    explicit PellixLoad(CSecPlane force);
    /// Reads "fx", "myy", "mzz"; a value that is not an object, or a member that is missing or
    /// not a number, gives 0 for that component. Never throws.
    explicit PellixLoad(const rapidjson::Value& value);

    /// The force plane: Axial -fx, Curv (-myy, mzz).
    CSecPlane cSecForce() const;
    /// (fx, myy, mzz).
    Vec3<double> Vector() const { return {fx, myy, mzz}; }
    /// With `alongAngle`: (cos(angle) myy + sin(angle) mzz, fx), the moment in the direction of
    /// `angle` (radians) paired with the axial force; otherwise (myy, mzz).
    Vec2<double> To2D(bool alongAngle, double angle) const;

    /// {"fx", "myy", "mzz"}, each only when its magnitude is not below 1e-10 (a zero load gives
    /// {}); NaN is written, as the string "-" like every non-finite value.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;

    PellixLoad operator+(const PellixLoad& other) const;
    PellixLoad operator-(const PellixLoad& other) const;
    PellixLoad operator*(double factor) const;
    /// (fx v.x, myy v.y, mzz v.z).
    PellixLoad operator*(Vec3<double> v) const;
    /// Adds in place, then returns a copy of the updated value.
    PellixLoad operator+=(const PellixLoad& other);
    /// Component-wise quotient by a deformation (fx / ex, myy / kyy, mzz / kzz); zero divisors give
    /// IEEE infinities or NaN.
    Stiffness operator/(Deformation d) const;
};

} // namespace Kavro::Data::Pellix9
