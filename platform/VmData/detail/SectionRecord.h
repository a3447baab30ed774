#pragma once

// Shared pieces of the section family's records (see CSection.h for the layout they make).

#include "VmData/DataFile.h"
#include "VmUtil/Entity.h"
#include "VmUtil/Vec.h"

#include <string>
#include <vector>

namespace Kavro::Data::detail
{

/// Record keys of the section family. The first eight are also the module keys of the per-part
/// modules that hold one such record each.
enum SectionRecordKey : Key
{
    KEY_SECTION = 2051,
    KEY_SECCOMP = 2052,
    KEY_SECCOMP_CONC = 2054,
    KEY_SECCOMP_STEEL = 2055,
    KEY_LINK = 2058,
    KEY_COVER = 2059,
    KEY_BARGROUP = 2060,
    KEY_BARLAYOUT = 2061,
    KEY_SMEARED = 2062,
    KEY_SECHOLE = 2063,
    KEY_PRESTRESS = 2064,
    KEY_REBAR = 2065,
};

/// Most record numbers one record may carry.
inline constexpr int kMaxRecs = 16;

/// Opens a record of `key` in layout `version`: a module header (record count 1) when no record
/// is open, a nested record header inside one.
void WriteRecordHeader(FileIO::CDataFile& file, Key key, int version);
/// Throws std::runtime_error "<what> record of layout <version>: not readable by this version"
/// for a version outside 1..newest.
void CheckLayout(int version, int newest, const char* what);
/// A count read from the file, checked against what the file still holds (`minBytesEach` per
/// item).
int ReadCount(const FileIO::CDataFile& file, size_t minBytesEach, const char* what);

void WriteRecs(FileIO::CDataFile& file, const BaseEntity& entity);
/// Reads the record numbers into `entity` (at most `kMaxRecs`).
void ReadRecs(const FileIO::CDataFile& file, BaseEntity& entity);

void WriteFlag(FileIO::CDataFile& file, bool value);
/// "YES" or "NO"; any other text throws std::runtime_error.
bool ReadFlag(const FileIO::CDataFile& file);

void WritePoint(FileIO::CDataFile& file, const Vec2<double>& point);
Vec2<double> ReadPoint(const FileIO::CDataFile& file);

/// A double that must be finite; throws std::runtime_error naming `what` otherwise.
double ReadFinite(const FileIO::CDataFile& file, const char* what);

} // namespace Kavro::Data::detail
