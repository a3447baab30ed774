#include "win32/Folders.h"

#include "VmUtil/Library.h"
#include "win32/Environment.h"
#include "win32/Module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace Kavro::Win32
{

namespace
{

/// An XDG folder: the variable when it holds an absolute path, else `fallback` under home.
std::filesystem::path XdgFolder(const char* variable, const char* fallback)
{
    if (auto value = ReadEnvironment(variable); value && !value->empty() && value->front() == '/')
        return *value;
    const std::string home = GetHomeFolder();
    return home.empty() ? std::filesystem::path() : std::filesystem::path(home) / fallback;
}

std::error_code Errno(int value)
{
    return {value, std::generic_category()};
}

} // namespace

std::filesystem::path GetSpecialFolder(int csidl)
{
    switch (csidl)
    {
    case CSIDL_PERSONAL:
        return XdgFolder("XDG_DOCUMENTS_DIR", "Documents");
    case CSIDL_APPDATA:
        return XdgFolder("XDG_CONFIG_HOME", ".config");
    case CSIDL_LOCAL_APPDATA:
        return XdgFolder("XDG_DATA_HOME", ".local/share");
    case CSIDL_COMMON_APPDATA:
        return "/var/lib";
    case CSIDL_WINDOWS:
        return "/usr";
    case CSIDL_SYSTEM:
        return "/usr/lib";
    case CSIDL_PROGRAM_FILES:
        return "/opt";
    case CSIDL_PROGRAM_FILES_COMMON:
    case CSIDL_PROGRAM_FILES_COMMONX86:
        return "/usr/share";
    default:
        return {};
    }
}

std::filesystem::path GetProgramPath()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path GetModulePath(const void* address)
{
    // The program's instance handle lies in this library's data, yet it names the program, as
    // on Windows: its companion files (application.avf) lie beside the program.
    if (address != nullptr && address == static_cast<const void*>(GetModuleHandleW(nullptr)))
        return GetProgramPath();
    try
    {
        return Utils::LibraryPathOf(address);
    }
    catch (const std::runtime_error&)
    {
        return {};
    }
}

std::filesystem::path GetUserStateFolderPath()
{
    const std::filesystem::path state = XdgFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? state : state / "Kavro";
}

std::filesystem::path GetUserStateFolder(std::error_code& error)
{
    error.clear();
    const std::filesystem::path folder = GetUserStateFolderPath();
    if (folder.empty())
    {
        error = Errno(ENOENT);
        return {};
    }

    // Missing folders above are created 0700 as the XDG base directories ask.
    std::filesystem::path partial;
    for (const auto& part : folder)
    {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
        {
            error = Errno(errno);
            return {};
        }
    }

    // Checked on the opened folder itself, so a link swapped in between cannot pass.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        error = Errno(errno);
        return {};
    }
    struct stat status
    {
    };
    int result = 0;
    if (::fstat(fd, &status) != 0)
        result = errno;
    else if (!S_ISDIR(status.st_mode))
        result = ENOTDIR;
    else if (status.st_uid != ::geteuid())
        result = EPERM;
    else if ((status.st_mode & 0077) != 0 && ::fchmod(fd, status.st_mode & 0700) != 0)
        result = errno;
    ::close(fd);
    if (result != 0)
    {
        error = Errno(result);
        return {};
    }
    return folder;
}

} // namespace Kavro::Win32
