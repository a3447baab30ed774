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

} // namespace Kavro
