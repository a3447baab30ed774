#pragma once

#include "results/ModuleRecordHeader.h"
#include "VmData/DataFile.h"
#include "VmUtil/JsonName.h"
#include "VmUtil/Vec.h"

namespace Kavro::Data::Pellix::detail
{

/// Opens the module of a result record.
inline void WriteRecordHeader(FileIO::CDataFile& file, Key key, const Util::CVersion& version)
{
    file.WriteHeader(ModuleRecordHeader(key, version, StorageFrom(kProjectStorageNameID).name),
                     false);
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
