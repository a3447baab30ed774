#pragma once

#include "PxExport.h"

#include <rapidjson/document.h>

namespace Kavro::Data::Pellix9
{

/// Axial and bending stiffnesses, in base units (N, N m^2): the component-wise quotient of a load
/// by a deformation.
struct PXDATA_API Stiffness
{
    double EA = 0.0;
    double EIyy = 0.0;
    double EIzz = 0.0;

    /// Zero.
    Stiffness() = default;
    Stiffness(double ea, double eiyy, double eizz) : EA(ea), EIyy(eiyy), EIzz(eizz) {}
    /// Reads "EA", "EIyy", "EIzz" as the deformation reader does (missing or not a number: 0).
    explicit Stiffness(const rapidjson::Value& value);

    /// {"EA", "EIyy", "EIzz"}; a non-finite value as the string "-".
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;
};

} // namespace Kavro::Data::Pellix9
