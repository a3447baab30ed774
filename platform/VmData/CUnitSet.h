#pragma once

// The unit set of a project file, module 400002: the selection index of each base dimension's
// unit. Version 4 is the integer layout the older readers know too, so a file written here is
// read by them: force, length, section dimensions, stress, mass, bar dimensions, strain, end.
// Temperature and custom factors are not stored; they read back as the defaults.

#include "VmData/DataFile.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/Unit.h"
#include "VmUtil/Version.h"

namespace Kavro::Data
{

class CUnitSet
{
public:
    explicit CUnitSet(const CUnit& units = CUnit()) : m_units(units) {}

    const CUnit& Units() const { return m_units; }

    /// Newest module version this class reads and writes (binary, text).
    static Util::CVersion Version() { return Util::CVersion(4, 4); }
    static Key KeyID() { return 400002; }

    /// Reads the selections of a units module whose header has just been read, in the layout
    /// of the record file's module version: mass from version 2, bar dimensions from 3, strain
    /// from 4; then the end mark. A selection outside its table keeps the unit. Throws
    /// std::runtime_error for a newer version or a garbled record.
    CUnitSet& Read(const FileIO::CDataFile& file);
    /// Writes the header and the selections in the newest layout.
    void Write(FileIO::CDataFile& file) const;

private:
    CUnit m_units;
};

} // namespace Kavro::Data
