#pragma once

#include "VmUtil/Entity.h"

namespace Kavro::Data
{
namespace FileIO
{
class CDataFile;
}

/// The steel part of a component. It carries nothing beyond the component's own grade today;
/// setting it (`CSecComp::SetSteel`) makes the component steel.
///
/// Record (key 2055, layout 1): record numbers.
class CSecCompSteel : public BaseEntity
{
public:
    CSecCompSteel() = default;
    /// Reads a steel-part record whose header has been read (see `CCover`).
    explicit CSecCompSteel(const FileIO::CDataFile& file);
    static CSecCompSteel ReadRecord(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;

    bool operator==(const CSecCompSteel&) const = default;
};

} // namespace Kavro::Data
