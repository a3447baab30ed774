/*
 * Extracts strings and version numbers from a version resource held in a plain byte buffer.
 * LoadVersionInfo makes the buffer and the caller owns it; the other routines take it as a raw
 * pointer and keep no state of their own. Strings go through the cache the caller passes in, while
 * numbers are decoded anew on each call from the fixed information.
 */
#include "support/VersionBase.h"

#include "support/BaseUtil.h"
#include "support/Maintenance.h"

#include <cstddef>
#include <cstring>
#include <cwchar>

namespace Dunmere
{

namespace
{

// The member pointers choose the file or the product version. Each DWORD holds two parts, the high
// word first: 0x00020005 and 0x00010007 give 2, 5, 1, 7.
std::vector<WORD> FourParts(const VS_FIXEDFILEINFO* fixed, DWORD VS_FIXEDFILEINFO::*high,
                            DWORD VS_FIXEDFILEINFO::*low)
{
    std::vector<WORD> vectorReturn(4, 0);
    if (fixed != nullptr)
    {
        vectorReturn[0] = static_cast<WORD>(fixed->*high >> 16);
        vectorReturn[1] = static_cast<WORD>(fixed->*high & 0xFFFF);
        vectorReturn[2] = static_cast<WORD>(fixed->*low >> 16);
        vectorReturn[3] = static_cast<WORD>(fixed->*low & 0xFFFF);
    }
    DUNMERE_ASSERT(vectorReturn.size() == 4);
    return vectorReturn;
}

} // namespace

CVersionBase::Buffer CVersionBase::LoadVersionInfo(const wchar_t* path)
{
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
    // A size of 0 is how the call reports a missing resource or a failure; both give null.
    if (size == 0)
        return nullptr;
    Buffer buffer(new BYTE[size]);
    if (!::GetFileVersionInfoW(path, 0, size, buffer.get()))
        return nullptr;
    return buffer;
}

std::wstring CVersionBase::GetVersionString(const wchar_t* name, const BYTE* versionBuffer,
                                            CVersionStringCache& cache)
{
    const std::wstring key = name != nullptr ? name : L"";
    std::lock_guard lock(cache.mutex);
    // Comes before the null check on the buffer, so values read earlier are still answered once
    // the buffer is freed. Failed lookups are not stored and are tried again on the next call.
    if (auto found = cache.values.find(key); found != cache.values.end())
        return found->second;
    if (versionBuffer == nullptr)
        return {};

    void* translations = nullptr;
    UINT iSize = 0;
    if (!::VerQueryValueW(versionBuffer, L"\\VarFileInfo\\Translation", &translations, &iSize) ||
        iSize == 0)
        return {};
    DUNMERE_ASSERT((iSize % sizeof(DWORD)) == 0);
    if (iSize < sizeof(DWORD))
        return {};

    // The low word is the language and the high word the code page: 0x04B00409 gives the block
    // name "040904B0". The bytes are copied out, so their alignment does not matter.
    DWORD first = 0;
    std::memcpy(&first, translations, sizeof first);
    const auto language = static_cast<unsigned short>(first & 0xFFFF);
    const auto codePage = static_cast<unsigned short>(first >> 16);
    const std::wstring subBlock =
        FormatString(L"\\StringFileInfo\\%04hX%04hX\\%ls", language, codePage, key.c_str());

    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(versionBuffer, subBlock.c_str(), &value, &length) || value == nullptr)
        return {};
    // The length counts the terminating NUL; the text ends at the first NUL in any case.
    const auto* text = static_cast<const wchar_t*>(value);
    // A length of 0 must not reach the subtraction, where the unsigned value would wrap to a huge
    // count.
    std::wstring result(text, length > 0 ? length - 1 : 0);
    result.resize(std::wcslen(result.c_str()));
    cache.values.emplace(key, result);
    return result;
}

const VS_FIXEDFILEINFO* CVersionBase::GetFixedFileInfo(const BYTE* pVersionBuffer)
{
    DUNMERE_ASSERT(pVersionBuffer != NULL);
    if (pVersionBuffer == nullptr)
        return nullptr;
    void* value = nullptr;
    UINT iRetValLength = 0;
    if (!::VerQueryValueW(pVersionBuffer, L"\\", &value, &iRetValLength))
        return nullptr;
    DUNMERE_ASSERT(iRetValLength == sizeof(VS_FIXEDFILEINFO));
    if (iRetValLength < sizeof(VS_FIXEDFILEINFO))
        return nullptr;
    // Points into the caller's buffer, so it is valid only as long as that buffer.
    return static_cast<const VS_FIXEDFILEINFO*>(value);
}

std::vector<WORD> CVersionBase::GetFileVersion(const BYTE* versionBuffer)
{
    return FourParts(GetFixedFileInfo(versionBuffer), &VS_FIXEDFILEINFO::dwFileVersionMS,
                     &VS_FIXEDFILEINFO::dwFileVersionLS);
}

std::vector<WORD> CVersionBase::GetProductVersion(const BYTE* versionBuffer)
{
    return FourParts(GetFixedFileInfo(versionBuffer), &VS_FIXEDFILEINFO::dwProductVersionMS,
                     &VS_FIXEDFILEINFO::dwProductVersionLS);
}

bool CVersionBase::IsPrereleaseFlagged(const VS_FIXEDFILEINFO& fixed)
{
    return (fixed.dwFileFlagsMask & VS_FF_PRERELEASE) != 0 &&
           (fixed.dwFileFlags & VS_FF_PRERELEASE) != 0;
}

} // namespace Dunmere
