#pragma once

#include "PxExport.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Version.h"

namespace Kavro
{

/// The header of a module that holds one record: the key parameters the data library registers
/// for `key` (`Data::KeyInfo`), with `version`, a record count of 1 and `storageName`. Hand it
/// to `CDataFile::WriteHeader(header, false)`. Never throws.
PXDATA_API Data::CKeyParam ModuleRecordHeader(Data::Key key, const Util::CVersion& version,
                                              const KavroString<wchar_t>& storageName);

/// As `ModuleRecordHeader`, for a module of `count` records (load titles, loads, strains,
/// constraints): the key member is `key` itself and the record count is `count`. Never throws.
PXDATA_API Data::CKeyParam ModuleRecordHeaderWithCount(Data::Key key, const Util::CVersion& version,
                                                       int count,
                                                       const KavroString<wchar_t>& storageName);

} // namespace Kavro
