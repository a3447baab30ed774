/*
 * Answers the Win32 version calls from a JSON description instead of a resource inside a binary.
 * The size call and the copy call each run VersionDataOf afresh: it resolves the path, tries the
 * file itself as a version block, and falls back to the build's own block when the file is loaded
 * into this process. A caller asks for the size, allocates that much, fills the buffer and then
 * queries it. The query reads that buffer alone and opens no file.
 */
#include "win32/VersionInfo.h"

#include "VmUtil/StringConv.h"
#include "win32/detail/VersionBlock.h"

#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace
{

using Kavro::Win32::detail::VersionBlock;

// Symbolic links are resolved, so two spellings of one file compare equal. A path that cannot be
// resolved becomes empty, which never matches a target that did resolve.
std::filesystem::path Canonical(const std::filesystem::path& path)
{
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? std::filesystem::path() : canonical;
}

// Callback of dl_iterate_phdr: a non-zero result ends the walk at the first match. Entries without
// a name are skipped.
int AddModule(dl_phdr_info* info, std::size_t, void* data)
{
    auto* target = static_cast<std::pair<std::filesystem::path, bool>*>(data);
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' &&
        Canonical(info->dlpi_name) == target->first)
    {
        target->second = true;
        return 1;
    }
    return 0;
}

/// Whether `file` is the program or a library loaded into this process.
bool IsLoadedModule(const std::filesystem::path& file)
{
    // The main program is listed by dl_iterate_phdr with an empty name, so it needs this test of
    // its own.
    if (file == Canonical("/proc/self/exe"))
        return true;
    std::pair<std::filesystem::path, bool> target{file, false};
    dl_iterate_phdr(AddModule, &target);
    return target.second;
}

/// The version data of `path`, or nothing with the last error set.
std::optional<std::vector<BYTE>> VersionDataOf(LPCWSTR path)
{
    if (path == nullptr || *path == L'\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const std::filesystem::path file = Kavro::to_string(path);
    const std::filesystem::path canonical = Canonical(file);
    std::error_code error;
    if (canonical.empty() || !std::filesystem::is_regular_file(canonical, error))
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    std::string parseError;
    // The size is checked before the file is read, so a large binary is never loaded just to fail
    // as JSON. A failed parse is no error yet, because a loaded library ends up in the next step.
    if (std::filesystem::file_size(canonical, error) <=
            Kavro::Win32::detail::kMaxVersionBlockBytes &&
        !error)
    {
        std::ifstream stream(canonical, std::ios::binary);
        std::ostringstream text;
        text << stream.rdbuf();
        if (auto block = Kavro::Win32::detail::ParseVersionBlock(text.str(), parseError))
            return Kavro::Win32::detail::PackVersionBlock(*block);
    }
    if (IsLoadedModule(canonical))
    {
        if (auto block = Kavro::Win32::detail::ParseVersionBlock(
                Kavro::Win32::GetBuildVersionBlockText(), parseError))
            return Kavro::Win32::detail::PackVersionBlock(*block);
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
}

} // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle)
{
    if (handle != nullptr)
        *handle = 0;
    const auto data = VersionDataOf(file);
    return data ? static_cast<DWORD>(data->size()) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD size, LPVOID data)
{
    if (data == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto block = VersionDataOf(file);
    if (!block)
        return 0;
    // A larger buffer is accepted; the block carries its own length.
    if (block->size() > size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(block->begin(), block->end(), static_cast<BYTE*>(data));
    return 1;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length)
{
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Like Windows, the block is trusted to be what GetFileVersionInfoW filled; its own size
    // field bounds every read from there on.
    const auto* bytes = static_cast<const BYTE*>(block);
    DWORD total = 0;
    // PackVersionBlock stores the total size in the second DWORD, hence offset 4.
    std::memcpy(&total, bytes + 4, sizeof total);
    const void* value = nullptr;
    UINT size = 0;
    if (!Kavro::Win32::detail::QueryVersionBlock(bytes, total, subBlock, value, size))
    {
        *buffer = nullptr;
        *length = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    *buffer = const_cast<void*>(value);
    *length = size;
    return 1;
}
