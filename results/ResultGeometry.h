#pragma once

#include "results/IntegrationResult.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// Points sampled at parameter values (keys), a mesh of simplices over the keys, and the keys
/// of the next adaptive refinement step. `Key` is double for a curve (segments, Dim 1) and
/// Vec2<double> for a surface (triangles, Dim 2).
///
/// The faces are a cache built on demand from const members (`Faces`, `RefinementKeys`), so an
/// object whose faces are stale is used by one thread at a time. Held by value; a derived
/// object is never deleted through this base.
template <class Key, int Dim> class ResultGeometry
{
public:
    /// One simplex over the keys and its refinement score (smaller is refined sooner).
    struct Face
    {
        std::array<std::uint32_t, Dim + 1> vertices{};
        double value = 0.0;
    };

    /// Most points a geometry grows to: the points present plus the keys proposed.
    static constexpr std::size_t kMaxPoints = 1000;

    ResultGeometry(const ResultGeometry&) = default;
    ResultGeometry& operator=(const ResultGeometry&) = default;
    ResultGeometry(ResultGeometry&& other) noexcept
        : m_points(std::move(other.m_points)), m_threshold(other.m_threshold),
          m_faces(std::move(other.m_faces)), m_min_load(other.m_min_load),
          m_max_load(other.m_max_load)
    {
        other.m_points.clear();
        other.m_faces.clear();
    }
    ResultGeometry& operator=(ResultGeometry&& other) noexcept
    {
        if (this != &other)
        {
            m_points = std::move(other.m_points);
            m_threshold = other.m_threshold;
            m_faces = std::move(other.m_faces);
            m_min_load = other.m_min_load;
            m_max_load = other.m_max_load;
            other.m_points.clear();
            other.m_faces.clear();
        }
        return *this;
    }

    /// Adds the result computed at `key`, widens the load bounds and makes the faces stale.
    void AddPoint(const Key& key, const IntegrationResult& result)
    {
        const PellixLoad& load = result.load;
        m_min_load.fx = std::min(m_min_load.fx, load.fx);
        m_min_load.myy = std::min(m_min_load.myy, load.myy);
        m_min_load.mzz = std::min(m_min_load.mzz, load.mzz);
        m_max_load.fx = std::max(m_max_load.fx, load.fx);
        m_max_load.myy = std::max(m_max_load.myy, load.myy);
        m_max_load.mzz = std::max(m_max_load.mzz, load.mzz);
        m_points.emplace_back(key, result);
        m_faces.clear();
    }

    /// The points in insertion order.
    const std::vector<std::pair<Key, IntegrationResult>>& Points() const { return m_points; }
    /// The load of point i (i < PointCount(), unchecked).
    const PellixLoad& PointLoad(std::size_t i) const { return m_points[i].second.load; }
    std::size_t PointCount() const { return m_points.size(); }

    /// The faces, built and scored first when stale.
    const std::vector<Face>& Faces() const
    {
        BuildFaces();
        return m_faces;
    }
    /// Number of faces as they stand (no building).
    std::size_t FaceCount() const { return m_faces.size(); }
    /// Vertex j of face `face` as it stands (no building, unchecked).
    std::uint32_t FaceVertex(std::size_t face, std::size_t j) const
    {
        return m_faces[face].vertices[j];
    }

    /// The keys of the next refinement step: the mean key of every face scored below the
    /// threshold, best-scored first (ties in face order), never more than bring the geometry
    /// to kMaxPoints points. Empty when the geometry is fine enough or the budget is spent.
    const std::vector<Key> RefinementKeys() const
    {
        BuildFaces();
        // The faces scored below the threshold, by ascending score, equal scores in face order
        // (a stable sort). A score that is not a number cannot be ordered; such a face is never
        // refined.
        std::vector<std::pair<double, std::size_t>> order;
        for (std::size_t i = 0; i < m_faces.size(); ++i)
        {
            const double value = m_faces[i].value;
            if (value < m_threshold)
                order.emplace_back(value, i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Key> keys;
        for (const auto& [value, index] : order)
        {
            if (PointCount() + keys.size() >= kMaxPoints)
                break;
            keys.push_back(MeanKey(m_faces[index]));
        }
        return keys;
    }

protected:
    ResultGeometry() = default;
    ~ResultGeometry() = default;

    std::vector<std::pair<Key, IntegrationResult>> m_points;
    /// Faces scored below this are refined.
    double m_threshold = 0.0;
    mutable std::vector<Face> m_faces;
    /// Component-wise bounds of the point loads; both start at the origin.
    PellixLoad m_min_load;
    PellixLoad m_max_load;

private:
    /// Fills m_faces with the mesh over the keys (vertex indices only).
    virtual void CreateFaces() const = 0;
    /// Sets the value of every face.
    virtual void EvaluateFaces() const = 0;

    void BuildFaces() const
    {
        if (m_faces.empty())
        {
            CreateFaces();
            EvaluateFaces();
        }
    }

    Key MeanKey(const Face& face) const
    {
        if constexpr (Dim == 1)
        {
            return 0.5 * (m_points[face.vertices[0]].first + m_points[face.vertices[1]].first);
        }
        else
        {
            const Key& a = m_points[face.vertices[0]].first;
            const Key& b = m_points[face.vertices[1]].first;
            const Key& c = m_points[face.vertices[2]].first;
            return Key((a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0);
        }
    }
};

} // namespace Kavro::Data::Pellix9
