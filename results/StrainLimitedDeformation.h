#pragma once

#include "PxExport.h"
#include "VmUtil/Vec.h"
#include "model/Deformation.h"

#include <utility>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// Strain limits of one point of a section (dimensionless, tension positive).
struct LimitingStrain
{
    /// Largest tensile strain allowed (positive).
    double tension = 0.0;
    /// Largest compressive strain allowed (negative).
    double compression = 0.0;
};

/// The strain limits of the points of a section, from which the limiting strain plane is found
/// for any direction of the neutral axis. Plain value, no locks.
class PXDATA_API StrainLimitedDeformation
{
public:
    /// One point: its limits and its position (x = y, y = z of the section, metres).
    using Entry = std::pair<LimitingStrain, Vec2<double>>;

    StrainLimitedDeformation() = default;

    /// Appends one point.
    void Add(LimitingStrain limits, Vec2<double> position);
    /// Sets the tension limit of every point to 0.
    void SetNoTension();
    /// Sets the compression limit of every point to 0.
    void SetNoCompression();

    /// The points in insertion order.
    const std::vector<Entry>& Entries() const { return m_entries; }
    /// Smallest tension limit of all points; +infinity when there are none.
    double TensionStrainLimit() const;
    /// Largest (nearest to zero) compression limit of all points; -infinity when there are none.
    double CompressionStrainLimit() const;

    /// The strain plane whose neutral axis has direction `angle` (radians) and that just reaches
    /// the limits of the points: a compression pivot and a tension pivot are tightened point by
    /// point in insertion order, pass after pass until a pass tightens neither, so that no point
    /// lies beyond its limits whatever the order. With no points the result is (0, 1000 cos
    /// angle, 1000 sin angle).
    Deformation LimitingDeformation(double angle) const;

private:
    /// Slope (a.x − b.x) / (a.y − b.y) of the strain line through two (strain, coordinate) pairs.
    static double Curvature(const Vec2<double>& a, const Vec2<double>& b);

    std::vector<Entry> m_entries;
};

} // namespace Kavro::Data::Pellix9
