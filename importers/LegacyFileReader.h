#pragma once

#include "VmData/DataFile.h"
#include "VmUtil/KavroString.h"

#include <string>

namespace Kavro
{

class PellixApp;

/// Reader of the older, record-structured project files. This build cannot convert them yet:
/// `ReadFile` refuses every file with a message and leaves the facade's document untouched.
class LegacyFileReader : public Data::FileIO::CDataFile
{
public:
    /// Over an empty record file (no file, type 0, read mode).
    LegacyFileReader();

    /// False with the reason in `error`: "The specified file could not be opened" when the file
    /// cannot be opened, otherwise that legacy files cannot be read by this build.
    bool ReadFile(const std::wstring& path, PellixApp& app, KavroString<wchar_t>& error);
};

} // namespace Kavro
