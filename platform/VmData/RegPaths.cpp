/*
 * Turns a key type into the path of one of the user's folders or files. ProgramFolder adds the
 * program's subfolder to a base folder, and Folder creates it if asked and ends it with a slash.
 * Failure at any step comes out as an empty text.
 */
#include "VmData/RegPaths.h"

#include "VmUtil/PathText.h"
#include "win32/Folders.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace Kavro
{

namespace
{
std::filesystem::path ProgramFolder(int csidl)
{
    // An empty base is passed on as it is; appending to it would give a relative path under the
    // current directory.
    const std::filesystem::path base = Win32::GetSpecialFolder(csidl);
    return base.empty() ? base : base / "Kavro" / "Pellix";
}

/// `folder` with a trailing separator, created when asked; empty when it cannot be had.
KavroString<wchar_t> Folder(const std::filesystem::path& folder, bool create)
{
    if (folder.empty())
        return {};
    if (create)
    {
        // With an error code, a failed creation ends in an empty text instead of an exception. A
        // folder that already exists keeps its mode.
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
        {
            std::filesystem::create_directories(folder, error);
            if (error)
                return {};
            ::chmod(folder.c_str(), 0700);
        }
    }
    std::wstring text = WideFromPath(folder);
    if (text.empty() || text.back() != L'/')
        text += L'/';
    return text;
}
} // namespace

KavroString<wchar_t> CRegPaths::GetPath(int keyType)
{
    switch (keyType)
    {
    case 0:
        return Folder(ProgramFolder(Win32::CSIDL_LOCAL_APPDATA), true);
    case 1:
        return Folder(Win32::GetSpecialFolder(Win32::CSIDL_PERSONAL), false);
    case 2:
        return Folder(ProgramFolder(Win32::CSIDL_APPDATA), true);
    case 3:
    {
        const auto data = ProgramFolder(Win32::CSIDL_LOCAL_APPDATA);
        return Folder(data.empty() ? data : data / "Output", true);
    }
    case 4:
    {
        const auto data = ProgramFolder(Win32::CSIDL_LOCAL_APPDATA);
        // This is a file, so it gets no trailing slash, and its folder is not created here.
        return data.empty() ? KavroString<wchar_t>()
                            : KavroString<wchar_t>(WideFromPath(data / "Sections.db"));
    }
    default:
        return {};
    }
}

} // namespace Kavro
