/*
 * Builds a convex hull or Delaunay triangulation by one Qhull run, guarded on both sides. Points
 * pass in turn through checks on their number, finiteness and volume, and then their scaled
 * coordinates replace the raw ones in a flat array whose order ties Qhull's point ids to the input
 * indices. Facets are copied out before Qhull's memory is released, and a failure is thrown only
 * after that release. Qhull's own output is caught in memory so that its first line can go into
 * the exception.
 */
#include "QhullRun.h"

extern "C"
{
#include "libqhull_r/qhull_ra.h"
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Kavro::Util::detail
{

namespace
{

/// Qhull's messages go to a memory stream so that they can be put into the exception text.
class MessageStream
{
public:
    // If the stream cannot be opened, m_file is null, which the other members test for.
    MessageStream() { m_file = open_memstream(&m_buffer, &m_size); }
    ~MessageStream()
    {
        // Closing comes before freeing, since fclose still flushes into the buffer and may
        // reallocate it.
        if (m_file != nullptr)
            std::fclose(m_file);
        std::free(m_buffer);
    }
    // The stream holds the addresses of m_buffer and m_size, and a copy would close and free them
    // a second time.
    MessageStream(const MessageStream&) = delete;
    MessageStream& operator=(const MessageStream&) = delete;

    FILE* File() const { return m_file; }

    /// The first line Qhull wrote, without the trailing newline.
    std::string FirstLine()
    {
        if (m_file == nullptr)
            return {};
        // m_buffer and m_size are only up to date after a flush.
        std::fflush(m_file);
        std::string text(m_buffer != nullptr ? m_buffer : "", m_size);
        const auto end = text.find('\n');
        return end == std::string::npos ? text : text.substr(0, end);
    }

private:
    FILE* m_file = nullptr;
    char* m_buffer = nullptr;
    size_t m_size = 0;
};

} // namespace

std::vector<Vec3<double>> ScaledToUnit(const std::vector<Vec3<double>>& points)
{
    double largest = 0.0;
    for (const Vec3<double>& p : points)
        largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    if (!(largest > 0.0) || !std::isfinite(largest))
        return points;
    int exponent = 0;
    // For a largest magnitude of 12, frexp gives 0.75 and exponent 4, so 12 becomes 12 / 16 =
    // 0.75. Points already in unit scale get exponent 0 and keep their values.
    std::frexp(largest, &exponent);
    std::vector<Vec3<double>> scaled;
    scaled.reserve(points.size());
    for (const Vec3<double>& p : points)
        scaled.emplace_back(std::ldexp(p.x, -exponent), std::ldexp(p.y, -exponent),
                            std::ldexp(p.z, -exponent));
    return scaled;
}

bool SpansVolume(const std::vector<Vec3<double>>& points)
{
    if (points.size() < 4)
        return false;
    // In unit scale, so that no cross or dot product below overflows.
    const std::vector<Vec3<double>> unit = ScaledToUnit(points);
    double largest = 0.0;
    for (const Vec3<double>& p : unit)
        largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    const Vec3<double>& p0 = unit.front();
    // Index of the point with the greatest measure. Ties keep the first, and index 0 comes back
    // when no measure is above zero.
    const auto farthest = [&](const auto& measure)
    {
        std::size_t best = 0;
        double bestValue = 0.0;
        for (std::size_t i = 0; i < unit.size(); ++i)
        {
            const double value = measure(unit[i]);
            if (value > bestValue)
            {
                best = i;
                bestValue = value;
            }
        }
        return best;
    };
    // Grows a tetrahedron greedily from p0: the farthest point gives the axis, the point farthest
    // from that axis gives the plane's normal.
    const Vec3<double> axis =
        unit[farthest([&](const Vec3<double>& p) { return (p - p0).norm(); })] - p0;
    const Vec3<double> normal =
        axis.cross(unit[farthest([&](const Vec3<double>& p) { return axis.cross(p - p0).norm(); })] -
                   p0);
    const double length = normal.norm();
    // The normal is zero when the points coincide or are collinear, and the division below needs a
    // length.
    if (!(length > 0.0))
        return false;
    const Vec3<double> far =
        unit[farthest([&](const Vec3<double>& p) { return std::abs(normal.dot(p - p0)); })];
    // Dividing by the length turns the dot product into a height. For the origin and the three
    // unit points, scaled to 0.5, the normal is (0, 0, 0.25) and the height 0.125 / 0.25 = 0.5,
    // far above 5e-13.
    return std::abs(normal.dot(far - p0)) / length > 1e-12 * largest;
}

// `delaunay` only filters the result; the kind of run is set by `options`, so the two must agree.
std::vector<QhullFacet> RunQhull(const std::vector<Vec3<double>>& points,
                                 const std::string& options, bool delaunay, const char* what)
{
    const int count = static_cast<int>(points.size());
    // The limit also keeps three coordinates per point, at most 805306368, within int.
    if (points.size() > static_cast<size_t>(1 << 28))
        throw std::invalid_argument(std::string(what) + ": too many points");
    std::vector<coordT> coordinates;
    coordinates.reserve(points.size() * 3);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Vec3<double>& p = points[i];
        // Must precede SpansVolume, which requires finite coordinates.
        if (!p.isValid())
            throw std::invalid_argument(std::string(what) + ": point " + std::to_string(i) +
                                        " has a coordinate that is not finite");
        coordinates.push_back(p.x);
        coordinates.push_back(p.y);
        coordinates.push_back(p.z);
    }
    if (count < 4)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(count) +
                                 " points span no volume (at least four are needed)");
    // Qhull is handed only what it can work on: a set of finite points that spans a volume, in
    // a scale where its products of coordinates stay finite (points some 1e100 out overflow
    // them and have brought it down).
    if (!SpansVolume(points))
        throw std::runtime_error(std::string(what) + ": the " + std::to_string(count) +
                                 " points span no volume (they lie in one plane, or too nearly "
                                 "for their coordinates' precision)");
    {
        const std::vector<Vec3<double>> unit = ScaledToUnit(points);
        for (size_t i = 0; i < unit.size(); ++i)
        {
            coordinates[3 * i] = unit[i].x;
            coordinates[3 * i + 1] = unit[i].y;
            coordinates[3 * i + 2] = unit[i].z;
        }
    }

    MessageStream messages;
    std::string command = "qhull " + options;
    qhT qhData;
    // Qhull's macros below refer to variables named qh, facet, vertex and vertexp, so these names
    // are fixed.
    qhT* qh = &qhData;
    qh_zero(qh, messages.File());
    // False leaves the coordinate array owned by the vector, which must outlive the run.
    const int exitCode = qh_new_qhull(qh, 3, count, coordinates.data(), False, command.data(),
                                      nullptr, messages.File());

    std::vector<QhullFacet> facets;
    if (exitCode == 0)
    {
        facetT* facet = nullptr;
        FORALLfacets
        {
            if (delaunay && facet->upperdelaunay)
                continue;
            QhullFacet out;
            bool valid = true;
            vertexT* vertex = nullptr;
            vertexT** vertexp = nullptr;
            FOREACHvertex_(facet->vertices)
            {
                const int id = qh_pointid(qh, vertex->point);
                // The point at infinity that co-spherical input gets lies outside the input.
                if (id < 0 || id >= count)
                    valid = false;
                // An id out of range is stored too, but the whole facet is then dropped.
                out.vertices.push_back(id);
            }
            if (!valid)
                continue;
            if (facet->normal != nullptr)
                out.normal = {facet->normal[0], facet->normal[1], facet->normal[2]};
            facets.push_back(std::move(out));
        }
    }
    const std::string message = exitCode != 0 ? messages.FirstLine() : std::string();

    // Runs after a failed run as well. With !qh_ALL the short memory blocks are left to
    // qh_memfreeshort, which therefore comes second.
    qh_freeqhull(qh, !qh_ALL);
    int currentLong = 0;
    int totalLong = 0;
    qh_memfreeshort(qh, &currentLong, &totalLong);

    if (exitCode != 0)
        throw std::runtime_error(std::string(what) + ": the " + std::to_string(count) +
                                 " points span no volume or could not be processed (Qhull: " +
                                 message + ")");
    return facets;
}

} // namespace Kavro::Util::detail
