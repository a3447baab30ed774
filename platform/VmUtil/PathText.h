#pragma once

// File-system paths and the program's wide text. A file name's bytes are its UTF-8 form,
// whatever the C library's locale says: the standard library's own wide conversions go through
// a locale and throw for any character outside it (under "C", for every non-ASCII one).

#include <filesystem>
#include <string>
#include <string_view>

namespace Kavro
{

/// The path whose bytes are the UTF-8 form of `wide`. Never throws for any text; values that
/// are not characters become U+FFFD.
std::filesystem::path PathFromWide(std::wstring_view wide);

/// The wide text of `path`, read as UTF-8. Bytes that are not UTF-8 become U+FFFD. Never throws.
std::wstring WideFromPath(const std::filesystem::path& path);

/// The name part (the last component) of a wide path, as wide text.
std::wstring WideFileName(std::wstring_view path);

} // namespace Kavro
