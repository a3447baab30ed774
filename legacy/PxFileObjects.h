#pragma once

// Helpers of the module operations that read and write modules of numbered objects (load titles,
// loads, strains, constraints, analysis cases and tasks). Private to the module file's sources.

#include "VmData/DataFile.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Version.h"
#include "results/ModuleRecordHeader.h"

#include <stdexcept>

namespace Kavro::PxFileObjects
{

// Smallest object of a module in the file: its number (an INT token) and an end mark.
inline constexpr size_t kMinObjectBytes = 6;

[[noreturn]] inline void RecordError()
{
    throw std::runtime_error("File record error");
}

/// The module being read was written by a newer version than `newest` reads (its first number
/// for a binary file, its second for a text file).
inline bool Newer(const Data::FileIO::CDataFile& file, const Util::CVersion& newest)
{
    return file.Version() > (file.IsBinary() ? newest.Major() : newest.Minor());
}

/// A module's object count, checked before anything is made for it: not negative, at most
/// `limit`, and no more objects than the bytes left in the file can hold. Throws
/// std::runtime_error.
inline void CheckObjects(const Data::FileIO::CDataFile& file, int count, int limit,
                         const char* what)
{
    if (count > limit)
        RecordError();
    file.CheckCount(count, kMinObjectBytes, what);
}

inline KavroString<wchar_t> StorageName()
{
    return Storage<KavroString<wchar_t>>(JSON_NAME_PELLIX);
}

/// The header of a module of one record under `key`.
inline Data::CKeyParam RecordHeader(Data::Key key, const Util::CVersion& version)
{
    return ModuleRecordHeader(key, version, StorageName());
}

/// Writes a module of `n` objects (n at least 1) under `key`: the header with the count, then per
/// object its body (`write(file, i)` for i from 0) and its end mark.
///
/// The record file opens a module rather than a nested record at a header once every record it
/// saw opened is closed, which is so after each object's end mark. The bodies, some of which open
/// records of their own (a case, a task), are therefore written through a copy of the record file
/// made inside the module, over the same stream, and only the end marks go through the file
/// itself: every record an object opens stays nested in this module.
template <class Write>
void WriteObjects(Data::FileIO::CDataFile& file, Data::Key key, const Util::CVersion& version,
                  int n, Write write)
{
    file.WriteHeader(ModuleRecordHeaderWithCount(key, version, n, StorageName()), false);
    Data::FileIO::CDataFile inside = file;
    for (int i = 0; i < n; ++i)
    {
        write(inside, i);
        file.WriteEnd(false);
    }
}

} // namespace Kavro::PxFileObjects
