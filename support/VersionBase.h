#pragma once

// Reading version resources (see win32/VersionInfo.h for where they come from here): the
// routines CVersionBlock and CVersionBlockDynamic share.

#include "win32/VersionInfo.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Dunmere
{

/// String values already read from one version resource, by value name. Filled on demand and
/// never emptied before its owner goes; filling is serialised.
struct CVersionStringCache
{
    std::mutex mutex;
    std::map<std::wstring, std::wstring> values;
};

class CVersionBase
{
public:
    using Buffer = std::unique_ptr<BYTE[]>;

    /// The whole version resource of a file, or null when it has none.
    static Buffer LoadVersionInfo(const wchar_t* path);

    /// A string value of the resource through its first translation; empty when the
    /// resource, the translation or the value is missing. Found values are cached.
    static std::wstring GetVersionString(const wchar_t* name, const BYTE* versionBuffer,
                                         CVersionStringCache& cache);

    /// The fixed file information, or null.
    static const VS_FIXEDFILEINFO* GetFixedFileInfo(const BYTE* versionBuffer);

    /// Major, minor, build, revision; four zeros when there is no fixed file information.
    static std::vector<WORD> GetFileVersion(const BYTE* versionBuffer);
    static std::vector<WORD> GetProductVersion(const BYTE* versionBuffer);

    /// Whether the fixed information marks a prerelease: the flag must be both valid in the
    /// mask and set.
    static bool IsPrereleaseFlagged(const VS_FIXEDFILEINFO& fixed);

protected:
    CVersionBase() = default;
    ~CVersionBase() = default;
};

} // namespace Dunmere
