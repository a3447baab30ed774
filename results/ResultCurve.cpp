#include "results/ResultCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace Kavro::Data::Pellix9
{

void ResultCurve::CreateFaces() const
{
    if (m_points.size() < 2)
        return;
    // The first point of a key stands for it; later points with an equal key stay out. Sorted
    // by key and then by index, the first of each run of equal keys is that point.
    std::vector<std::pair<double, std::uint32_t>> byKey;
    byKey.reserve(m_points.size());
    for (std::size_t i = 0; i < m_points.size(); ++i)
        byKey.emplace_back(m_points[i].first, static_cast<std::uint32_t>(i));
    std::sort(byKey.begin(), byKey.end());
    byKey.erase(std::unique(byKey.begin(), byKey.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                byKey.end());
    if (byKey.size() < 2)
        return;
    m_faces.resize(byKey.size() - 1);
    for (std::size_t j = 0; j < m_faces.size(); ++j)
    {
        m_faces[j].vertices[0] = byKey[j].second;
        m_faces[j].vertices[1] = byKey[j + 1].second;
        m_faces[j].value = 0.0;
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
