#pragma once

#include <filesystem>
#include <string>

namespace Kavro::Utils
{

/// Absolute path of the shared library (or program) whose code or data holds `address`.
/// Throws std::runtime_error when the address belongs to no loaded module.
std::filesystem::path LibraryPathOf(const void* address);

/// Directory of the shared library (or program) whose code holds `address`, without a trailing
/// separator. Throws std::runtime_error when the address belongs to no loaded module.
std::filesystem::path LibraryDirectoryOf(const void* address);

namespace detail
{
// One copy per shared library: internal linkage keeps the marker's address inside the library
// that includes this header, where an inline variable would be merged across libraries.
static const char kLibraryMarker = 0;
} // namespace detail

/// Directory of the library that calls this, as a native path.
static inline std::filesystem::path getLibraryDirectoryPath()
{
    return LibraryDirectoryOf(&detail::kLibraryMarker);
}

/// Directory of the library that calls this (the program for code linked into it), as wide
/// text decoded from UTF-8. Throws std::runtime_error when it cannot be found.
std::wstring LibraryDirectoryText(const std::filesystem::path& directory);
static inline std::wstring getLibraryDirectory()
{
    return LibraryDirectoryText(getLibraryDirectoryPath());
}

} // namespace Kavro::Utils
