#pragma once

#include "VmUtil/Entity.h"
#include "VmUtil/Vec.h"

#include <string>
#include <utility>
#include <vector>

namespace Kavro::Data::FileIO
{
class CDataFile;
}

namespace Kavro::Data
{

/// One generated link of a component as the page draws it: grade index, diameter (m) and the
/// path text (SVG move, line and arc commands, coordinates in metres).
struct Link
{
    int grade = 0;
    double diameter = 0.0;
    std::string path;

    bool operator==(const Link&) const = default;
};

/// One closed link loop: segments, each a point (y, z) in metres and the radius (m) of the arc
/// that leaves it towards the next point; 0 for a straight side.
class CLinkLoop
{
public:
    int NumSegment() const { return static_cast<int>(m_segments.size()); }
    /// Segment j; asserts a valid index.
    const std::pair<Vec2<double>, double>& Segment(int j) const;
    void AddSegment(const Vec2<double>& point, double radius)
    {
        m_segments.emplace_back(point, radius);
    }
    bool Closed() const { return m_closed; }
    void SetClosed(bool closed) { m_closed = closed; }

private:
    std::vector<std::pair<Vec2<double>, double>> m_segments;
    bool m_closed = true;
};

/// Link loops of one link diameter.
struct CLinkZone
{
    double diameter = 0.0; ///< link bar diameter, m
    std::vector<CLinkLoop> loops;
};

/// The links of a concrete component: grade, bar sizes, spiral flag and the generated zones.
///
/// Record (key 2058, layout 1): record numbers; the grade (int, below 0 a code grade); a count
/// and that many bar sizes (doubles, m); spiral and closed ("YES"/"NO"). The zones are generated
/// from the bar inputs and not stored.
class CLink : public BaseEntity
{
public:
    /// (grade index, bar-size slot count beyond the first (unused), spiral, closed)
    CLink(int material = 0, int sizes = 0, bool spiral = false, bool closed = false);
    /// Reads a link record whose header has been read (see `CCover`).
    CLink(const FileIO::CDataFile& file, bool unused);
    static CLink ReadRecord(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;
    bool Closed() const { return m_closed; }
    int NumBar() const { return static_cast<int>(m_bars.size()); }

    int Mat() const { return m_material; }
    void SetMat(int material) { m_material = material; }
    /// Bar diameter of slot i, m; 0 for a slot never set.
    double Bar(int i = 0) const;
    void SetBar(int i, double diameter);
    bool Spiral() const { return m_spiral; }
    void SetSpiral(bool spiral) { m_spiral = spiral; }

    int NumLinkZone() const { return static_cast<int>(m_zones.size()); }
    /// Zone i; asserts a valid index.
    const CLinkZone& LinkZone(int i) const;
    void AddLinkZone(CLinkZone zone) { m_zones.push_back(std::move(zone)); }
    void ClearLinkZones() { m_zones.clear(); }

private:
    int m_material = 0;
    std::vector<double> m_bars;
    bool m_spiral = false;
    bool m_closed = false;
    std::vector<CLinkZone> m_zones;
};

/// The path text of a loop: "M y z" then, for each following segment and back to the first
/// point, " A r r 0 0 1 y z" when the arc radius leaving the previous point is above 0, else
/// " L y z"; numbers with six decimals. Empty for a closed loop of one segment or a loop
/// without segments.
std::string LoopPath(const CLinkLoop& loop);

/// Smeared reinforcement of a component: its material index and rebar index. A material of 0
/// means none; below 0 a code grade.
///
/// Record (key 2062, layout 1): record numbers, the material and the rebar index (ints).
class CSmeared : public BaseEntity
{
public:
    CSmeared() = default;
    /// Reads a smeared-reinforcement record whose header has been read (see `CCover`).
    explicit CSmeared(const FileIO::CDataFile& file);
    static CSmeared ReadRecord(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;

    int Mat() const { return m_material; }
    void SetMat(int material) { m_material = material; }
    int Rebar() const { return m_rebar; }
    void SetRebar(int rebar) { m_rebar = rebar; }

private:
    int m_material = 0;
    int m_rebar = 0;
};

} // namespace Kavro::Data
