/*
 * Converts a load of one axial force and two moments to and from CSecPlane and JSON, and does
 * component-wise arithmetic on it. The CSecPlane constructor and cSecForce apply the same sign
 * changes, fx and myy reversed and mzz kept, so a change to one needs the same change in the
 * other.
 */
#include "model/PellixLoad.h"

#include "VmUtil/Json.h"
#include "model/detail/JsonRead.h"

#include <cmath>

namespace Kavro::Data::Pellix9
{
namespace
{
// Load components smaller than this are noise of the search and are left out of the JSON.
constexpr double kLoadJsonThreshold = 1e-10;
} // namespace

// Axial -100 with Curv (-20, 5) becomes fx 100, myy 20, mzz 5.
PellixLoad::PellixLoad(CSecPlane force)
    : fx(-force.Axial()), myy(-force.Curv().x), mzz(force.Curv().y)
{
}

PellixLoad::PellixLoad(const rapidjson::Value& value)
    : fx(detail::NumberOrZero(value, "fx")), myy(detail::NumberOrZero(value, "myy")),
      mzz(detail::NumberOrZero(value, "mzz"))
{
    // A misspelt component ("mxx") would leave its moment out of the load unsaid.
    Util::JSONUtility::RefuseUnknownMembers(value, {"fx", "myy", "mzz"});
}

CSecPlane PellixLoad::cSecForce() const
{
    CSecPlane force;
    force.SetAxial(-fx);
    force.SetValue(Vec2<double>(-myy, mzz));
    return force;
}

Vec2<double> PellixLoad::To2D(bool alongAngle, double angle) const
{
    // Projects the moments on the direction at angle, in radians, and pairs the result with fx:
    // myy 3 and mzz 4 with cosine 0.6 and sine 0.8 give 5. Otherwise angle is ignored and fx is
    // dropped.
    if (alongAngle)
        return {std::cos(angle) * myy + std::sin(angle) * mzz, fx};
    return {myy, mzz};
}

rapidjson::Value PellixLoad::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    // The test is strict and absolute: 1e-10 itself is written, -1e-12 is not, and a zero load
    // gives an empty object.
    auto add = [&](const char* key, double v)
    {
        // NaN compares false, so it is written (as "-").
        if (!(std::fabs(v) < kLoadJsonThreshold))
            object.AddMember(rapidjson::StringRef(key), Util::JSONUtility::JsonNumber(v),
                             allocator);
    };
    add("fx", fx);
    add("myy", myy);
    add("mzz", mzz);
    return object;
}

PellixLoad PellixLoad::operator+(const PellixLoad& other) const
{
    return PellixLoad(Vec3<double>(fx + other.fx, myy + other.myy, mzz + other.mzz));
}

PellixLoad PellixLoad::operator-(const PellixLoad& other) const
{
    return PellixLoad(Vec3<double>(fx - other.fx, myy - other.myy, mzz - other.mzz));
}

PellixLoad PellixLoad::operator*(double factor) const
{
    return PellixLoad(Vec3<double>(fx * factor, myy * factor, mzz * factor));
}

PellixLoad PellixLoad::operator*(Vec3<double> v) const
{
    return PellixLoad(Vec3<double>(fx * v.x, myy * v.y, mzz * v.z));
}

// The sum is complete before the assignment, so adding a load to itself doubles it.
PellixLoad PellixLoad::operator+=(const PellixLoad& other)
{
    *this = *this + other;
    return *this;
}

// A zero deformation component gives infinity, or NaN when its load component is zero too.
Stiffness PellixLoad::operator/(Deformation d) const
{
    return Stiffness(fx / d.ex, myy / d.kyy, mzz / d.kzz);
}

} // namespace Kavro::Data::Pellix9
