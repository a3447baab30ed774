#pragma once

#include "VmUtil/Entity.h"

#include <algorithm>

namespace Kavro::Data::FileIO
{
class CDataFile;
}

namespace Kavro::Data
{

/// Concrete cover of a component's faces, metres (to the outermost steel).
///
/// Record (key 2059, layout 1): record numbers, then top, bottom, left and right (doubles).
class CCover : public BaseEntity
{
public:
    /// The same cover on every face.
    explicit CCover(double uniform = 0.0)
        : m_top(uniform), m_bottom(uniform), m_left(uniform), m_right(uniform)
    {
    }

    double Top() const { return m_top; }
    double Bottom() const { return m_bottom; }
    double Left() const { return m_left; }
    double Right() const { return m_right; }
    void SetTop(double value) { m_top = value; }
    void SetBottom(double value) { m_bottom = value; }
    void SetLeft(double value) { m_left = value; }
    void SetRight(double value) { m_right = value; }
    /// The side cover of the older files: the left face (the right face has its own value).
    double Side() const { return m_left; }
    void SetSide(double value) { m_left = value; }
    /// All four faces equal.
    bool IsUniform() const { return m_top == m_bottom && m_top == m_left && m_top == m_right; }
    /// The greatest of the four, metres.
    double Greatest() const { return std::max({m_top, m_bottom, m_left, m_right}); }

    /// Reads a cover record whose header has been read (a per-part module: its module version is
    /// the record's layout). `unused` is accepted for the callers' form.
    CCover(const FileIO::CDataFile& file, bool unused);
    /// Reads a nested cover record, header included.
    static CCover ReadRecord(const FileIO::CDataFile& file);
    /// A module of its own at the top level of the file, a nested record inside another.
    void Write(FileIO::CDataFile& file) const;

    bool operator==(const CCover&) const = default;

private:
    double m_top;
    double m_bottom;
    double m_left;
    double m_right;
};

} // namespace Kavro::Data
