#pragma once

#include "PxExport.h"

#include <rapidjson/document.h>

namespace Kavro::Data::Pellix9
{

/// Geometric properties of one section component, in base units (m, m², m³, m⁴, radians).
struct PXDATA_API SectionProperties
{
    double area = 0.0;
    double iyy = 0.0;         ///< second moment about y
    double izz = 0.0;         ///< second moment about z
    double iyz = 0.0;         ///< product moment
    double iuu = 0.0;         ///< principal second moment u
    double ivv = 0.0;         ///< principal second moment v
    double angle = 0.0;       ///< principal axis angle
    double ky = 0.0;          ///< shear factor y
    double kz = 0.0;          ///< shear factor z
    double j = 0.0;           ///< torsion constant
    double zy = 0.0;          ///< elastic modulus y
    double zz = 0.0;          ///< elastic modulus z
    double zpy = 0.0;         ///< plastic modulus y
    double zpz = 0.0;         ///< plastic modulus z
    double cy = 0.0;          ///< centroid y
    double cz = 0.0;          ///< centroid z
    double ry = 0.0;          ///< radius of gyration y
    double rz = 0.0;          ///< radius of gyration z
    double surfaceArea = 0.0; ///< surface area per unit length

    /// {} when the area is not finite; otherwise "area", "localAxis", "principalAxis", "shear",
    /// "torsion", "elastic", "plastic", "centroid", "radiusOfGyration", "physical", unrounded.
    /// Any other value that is not finite is written as "-".
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;
};

} // namespace Kavro::Data::Pellix9
