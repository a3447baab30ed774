#include "VmUtil/Library.h"

#include "VmUtil/StringConv.h"

#include <dlfcn.h>

#include <stdexcept>
#include <system_error>

namespace Kavro::Utils
{

std::filesystem::path LibraryPathOf(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        throw std::runtime_error("getLibraryDirectory: no loaded module holds the address");
    std::filesystem::path file(info.dli_fname);
    // The main program may be reported by the name it was started with; make it absolute
    // so the directory does not depend on the current folder later.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(file, error);
    if (error)
        absolute = std::filesystem::absolute(file);
    return absolute;
}

std::filesystem::path LibraryDirectoryOf(const void* address)
{
    return LibraryPathOf(address).parent_path();
}

std::wstring LibraryDirectoryText(const std::filesystem::path& directory)
{
    return to_wstring(directory.native());
}

} // namespace Kavro::Utils
