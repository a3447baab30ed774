// Where the section-database file is, and reading it.

#include "VmData/SectDB.h"

#include "VmUtil/PathText.h"
#include "win32/Folders.h"
#include "win32/Settings.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace Kavro
{

// The installation setting wins and is used as given, without a look at whether the file exists;
// `GetDatabase` tests that.
std::filesystem::path CSectDB::DatabasePath()
{
    const std::wstring setting = Win32::GetInstallationSettings().sectionDatabase;
    if (!setting.empty())
        return PathFromWide(setting);
    const std::filesystem::path program = Win32::GetProgramPath();
    // With no program path the bare name is relative, so it resolves against the current
    // directory.
    return program.empty() ? std::filesystem::path("Sections.db")
                           : program.parent_path() / "Sections.db";
}

CSectDB CSectDB::Load(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw std::runtime_error("Section database: \"" + path.string() + "\" is not a file");
    const auto size = std::filesystem::file_size(path, error);
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (error || size > kMaxFileBytes)
        throw std::runtime_error("Section database: \"" + path.string() +
                                 "\" cannot be read or is larger than " +
                                 std::to_string(kMaxFileBytes) + " bytes");
    std::ifstream in(path, std::ios::binary);
    std::string text;
    text.resize(static_cast<size_t>(size));
    // Exactly `size` bytes must arrive and the next read must hit the end, so a file that shrank
    // or grew since its size was taken is refused.
    if (!in.read(text.data(), static_cast<std::streamsize>(size)) || in.get() != EOF)
        throw std::runtime_error("Section database: \"" + path.string() + "\" cannot be read");
    return Parse(text);
}

CSectDB CSectDB::GetDatabase()
{
    const std::filesystem::path path = DatabasePath();
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return BuiltIn();
    return Load(path);
}

} // namespace Kavro
