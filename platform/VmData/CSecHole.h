#pragma once

#include "VmUtil/Entity.h"

#include <string>

namespace Kavro::Data
{
namespace FileIO
{
class CDataFile;
}

/// A hole of a component: a profile in the geometry-description grammar (`CSecGeom`), placed in
/// the component's user coordinates. Older files place a hole by its record numbers: the
/// section, the component and, third, the hole's own number (from 1).
///
/// Record (key 2063, layout 1): record numbers, then the description (text). A description
/// that `CSecGeom` does not accept is refused on reading.
class CSecHole : public BaseEntity
{
public:
    CSecHole() = default;
    explicit CSecHole(std::string description) : m_description(std::move(description)) {}
    /// Reads a hole record whose header has been read (see `CCover`).
    explicit CSecHole(const FileIO::CDataFile& file);
    static CSecHole ReadRecord(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;

    const std::string& Description() const { return m_description; }
    void SetDescription(const std::string& description) { m_description = description; }

    bool operator==(const CSecHole&) const = default;

private:
    std::string m_description;
};

} // namespace Kavro::Data
