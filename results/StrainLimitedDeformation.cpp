#include "results/StrainLimitedDeformation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Kavro::Data::Pellix9
{

void StrainLimitedDeformation::Add(LimitingStrain limits, Vec2<double> position)
{
    m_entries.emplace_back(limits, position);
}

void StrainLimitedDeformation::SetNoTension()
{
    for (auto& entry : m_entries)
        entry.first.tension = 0.0;
}

void StrainLimitedDeformation::SetNoCompression()
{
    for (auto& entry : m_entries)
        entry.first.compression = 0.0;
}

double StrainLimitedDeformation::TensionStrainLimit() const
{
    double limit = std::numeric_limits<double>::infinity();
    for (const auto& entry : m_entries)
        limit = std::min(limit, entry.first.tension);
    return limit;
}

double StrainLimitedDeformation::CompressionStrainLimit() const
{
    double limit = -std::numeric_limits<double>::infinity();
    for (const auto& entry : m_entries)
        limit = std::max(limit, entry.first.compression);
    return limit;
}

double StrainLimitedDeformation::Curvature(const Vec2<double>& a, const Vec2<double>& b)
{
    return (a.x - b.x) / (a.y - b.y);
}

Deformation StrainLimitedDeformation::LimitingDeformation(double angle) const
{
    const double cosAngle = std::cos(angle);
    const double sinAngle = std::sin(angle);

    // Pivots are (strain, coordinate across the neutral axis). The start values sit just either
    // side of the axis with strains far beyond any real limit, so the first points replace them.
    double curvature = 1000.0;
    Vec2<double> compressionPivot(-1.0, -0.001);
    Vec2<double> tensionPivot(1.0, 0.001);

    // An infinite or NaN slope (coincident coordinates) fails both comparisons and is ignored.
    auto tighter = [&curvature](double slope) { return slope > 0.0 && slope < curvature; };

    // One pass tightens each point against the pivots as they stand when it is reached, so a
    // point passed before a pivot moved may lie beyond its limit on the final plane. Passes
    // repeat until none tightens: then no point is beyond its limits, and since the curvature
    // is the slope between the compression limit of one point and the tension limit of another,
    // it is the largest such plane can have, the same whatever the order of the points.
    bool tightened = true;
    while (tightened)
    {
        tightened = false;
        for (const auto& [limits, position] : m_entries)
        {
            const double across = cosAngle * position.y - sinAngle * position.x;

            const Vec2<double> atTension(limits.tension, across);
            const double toTension = Curvature(compressionPivot, atTension);
            if (tighter(toTension))
            {
                curvature = toTension;
                tensionPivot = atTension;
                tightened = true;
            }

            const Vec2<double> atCompression(limits.compression, across);
            const double toCompression = Curvature(atCompression, tensionPivot);
            if (tighter(toCompression))
            {
                curvature = toCompression;
                compressionPivot = atCompression;
                tightened = true;
            }
        }
    }

    return Deformation(compressionPivot.x - compressionPivot.y * curvature, curvature * cosAngle,
                       curvature * sinAngle);
}

} // namespace Kavro::Data::Pellix9
