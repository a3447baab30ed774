#pragma once

#include <cstddef>
#include <vector>

namespace Kavro::Data
{

/// A table of (x, y) points with the unit kinds (`Kavro::Dimension` numbers) of x and y.
/// Material curves use x = strain (dimension 13) and y = stress in Pa (dimension 7);
/// compression positive.
template <class T> class CTableT
{
public:
    struct Point
    {
        T x{};
        T y{};
        bool operator==(const Point& other) const = default;
    };

    CTableT() = default;
    CTableT(int xDimension, int yDimension) : m_xDimension(xDimension), m_yDimension(yDimension) {}

    int XDimension() const { return m_xDimension; }
    int YDimension() const { return m_yDimension; }
    void SetDimensions(int xDimension, int yDimension)
    {
        m_xDimension = xDimension;
        m_yDimension = yDimension;
    }

    std::size_t size() const { return m_points.size(); }
    int NumPoints() const { return static_cast<int>(m_points.size()); }
    bool empty() const { return m_points.empty(); }
    void clear() { m_points.clear(); }
    void Add(T x, T y) { m_points.push_back({x, y}); }
    /// Sorted insertion: the point goes before the first point of larger x, so a table filled
    /// only this way stays in ascending order of x. A point whose x equals that of a point
    /// already in the table is not added. Returns whether it was added.
    bool InsertSorted(T x, T y)
    {
        auto at = m_points.begin();
        while (at != m_points.end() && at->x < x)
            ++at;
        if (at != m_points.end() && at->x == x)
            return false;
        m_points.insert(at, Point{x, y});
        return true;
    }

    const Point& operator[](std::size_t i) const { return m_points[i]; }
    Point& operator[](std::size_t i) { return m_points[i]; }
    const std::vector<Point>& Points() const { return m_points; }
    typename std::vector<Point>::const_iterator begin() const { return m_points.begin(); }
    typename std::vector<Point>::const_iterator end() const { return m_points.end(); }

    bool operator==(const CTableT& other) const = default;

private:
    int m_xDimension = 13;
    int m_yDimension = 7;
    std::vector<Point> m_points;
};

using CTableD = CTableT<double>;

} // namespace Kavro::Data
