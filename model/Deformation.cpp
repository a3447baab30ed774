/*
 * Converts a strain plane between its tension-positive form, the data library's
 * compression-positive CSecPlane and JSON, and does arithmetic on it. The binary operators build
 * new values, and the compound ones store such a result in the object. Nothing is shared between
 * instances.
 */
#include "model/Deformation.h"

#include "VmNumeric/Numeric.h"
#include "VmUtil/Json.h"
#include "model/detail/JsonRead.h"

#include <cmath>

namespace Kavro::Data::Pellix9
{

Deformation::Deformation(CSecPlane plane) : ex(-plane.Axial()), kyy(-plane.Kyy()), kzz(plane.Kzz())
{
}

Deformation::Deformation(const rapidjson::Value& value)
    : ex(detail::NumberOrZero(value, "ex")), kyy(detail::NumberOrZero(value, "kyy")),
      kzz(detail::NumberOrZero(value, "kzz"))
{
    // A misspelt component ("kxx") would leave its curvature out of the plane unsaid.
    Util::JSONUtility::RefuseUnknownMembers(value, {"ex", "kyy", "kzz"});
}

// Negating the strain ex - kzz y + kyy z gives -ex + kzz y + (-kyy) z, which is why kzz alone
// keeps its sign. The constructor from CSecPlane applies the same signs, so the two must change
// together.
CSecPlane Deformation::cSecPlane() const
{
    return CSecPlane(-ex, Vec2<double>(-kyy, kzz));
}

rapidjson::Value Deformation::toJson(rapidjson::Document::AllocatorType& allocator,
                                     bool rounding) const
{
    auto component = [rounding](double v)
    {
        // Non-finite values skip the rounding and reach JsonNumber unchanged. A curvature of
        // 0.0000014 is written as 0.000001, and 0.0000004 as 0.
        if (rounding && std::isfinite(v))
            v = Round(v, 6);
        return Util::JSONUtility::JsonNumber(v);
    };
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("ex", component(ex), allocator);
    object.AddMember("kyy", component(kyy), allocator);
    object.AddMember("kzz", component(kzz), allocator);
    return object;
}

Deformation Deformation::operator+(const Deformation& other) const
{
    return {ex + other.ex, kyy + other.kyy, kzz + other.kzz};
}

Deformation Deformation::operator-(const Deformation& other) const
{
    return {ex - other.ex, kyy - other.kyy, kzz - other.kzz};
}

Deformation Deformation::operator*(const double& factor) const
{
    return {ex * factor, kyy * factor, kzz * factor};
}

// A zero divisor gives an infinity, or NaN for 0 / 0, which toJson writes as "-".
Deformation Deformation::operator/(const double& divisor) const
{
    return {ex / divisor, kyy / divisor, kzz / divisor};
}

Deformation Deformation::operator/(const Vec3<double>& v) const
{
    return {ex / v.x, kyy / v.y, kzz / v.z};
}

Deformation Deformation::operator+=(const Deformation& other)
{
    *this = *this + other;
    // With a = 1, (a += 2) += 3 leaves a at 3, because the second addition changes only the
    // returned copy.
    return *this;
}

Deformation Deformation::operator-=(const Deformation& other)
{
    *this = *this - other;
    return *this;
}

Deformation Deformation::operator*=(double factor)
{
    *this = *this * factor;
    return *this;
}

Deformation Deformation::operator/=(const double& divisor)
{
    *this = *this / divisor;
    return *this;
}

Deformation Deformation::operator*=(const Vec3<double>& v)
{
    *this = Deformation(ex * v.x, kyy * v.y, kzz * v.z);
    return *this;
}

Deformation Deformation::operator/=(const Vec3<double>& v)
{
    *this = *this / v;
    return *this;
}

} // namespace Kavro::Data::Pellix9
