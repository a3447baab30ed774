#pragma once

#include "VmData/DataFile.h"
#include "VmUtil/Vec.h"
#include "VmUtil/Version.h"
#include "results/ModuleRecordHeader.h"

namespace Kavro::Data::Pellix::detail
{

/// Opens the module of a result record.
inline void WriteRecordHeader(FileIO::CDataFile& file, Key key, const Util::CVersion& version)
{
    const Storage<KavroString<wchar_t>> storage(JSON_NAME_PELLIX);
    file.WriteHeader(ModuleRecordHeader(key, version, storage.name), false);
}

inline void WriteBool(FileIO::CDataFile& file, bool value)
{
    file.WriteBool(value, L"YES", L"NO");
}

inline bool ReadBool(const FileIO::CDataFile& file)
{
    return file.ReadBool(false, L"YES|Y", L"NO|N");
}

/// A double stored in double precision, or in single precision by older versions.
inline double ReadNumber(const FileIO::CDataFile& file, bool single)
{
    return single ? static_cast<double>(file.ReadFloat(0)) : file.ReadDouble(0);
}

inline Vec2<double> ReadPair(const FileIO::CDataFile& file, bool single)
{
    if (!single)
        return file.ReadVdouble2(0);
    const Vec2<float> pair = file.ReadVsingle2(0);
    return {static_cast<double>(pair.x), static_cast<double>(pair.y)};
}

} // namespace Kavro::Data::Pellix::detail
