#include "results/ResultCurve.h"

#include <cmath>
#include <limits>
#include <map>

namespace Kavro::Data::Pellix9
{

void ResultCurve::CreateFaces() const
{
    if (m_points.size() < 2)
        return;
    // The first point of a key stands for it; later points with an equal key stay out.
    std::map<double, std::uint32_t> byKey;
    for (std::size_t i = 0; i < m_points.size(); ++i)
        byKey.emplace(m_points[i].first, static_cast<std::uint32_t>(i));
    if (byKey.size() < 2)
        return;
    m_faces.resize(byKey.size() - 1);
    auto it = byKey.begin();
    for (auto& face : m_faces)
    {
        face.vertices[0] = it->second;
        ++it;
        face.vertices[1] = it->second;
        face.value = 0.0;
    }
}

void ResultCurve::EvaluateFaces() const
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double total = 0.0;
    for (auto& face : m_faces)
    {
        const double length =
            (PointLoad(face.vertices[1]).Vector() - PointLoad(face.vertices[0]).Vector()).norm();
        if (length > 0.0 && std::isfinite(length))
        {
            face.value = 1.0 / length;
            total += length;
        }
        else
        {
            face.value = kInfinity;
        }
    }
    for (auto& face : m_faces)
    {
        if (face.value != kInfinity)
            face.value *= total;
    }
}

} // namespace Kavro::Data::Pellix9
