#pragma once

// Version data in memory, its "application.avf" text and the flat buffer that
// GetFileVersionInfoW hands out and VerQueryValueW reads. No file access here; this is what
// the version-block fuzz harness exercises.

#include "win32/VersionInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro::Win32::detail
{

/// Largest "application.avf" read.
inline constexpr std::size_t kMaxVersionBlockBytes = 1u << 20;

struct VersionBlock
{
    struct String
    {
        DWORD translation; ///< language in the low word, code page in the high word
        std::wstring name;
        std::wstring value;
    };
    VS_FIXEDFILEINFO fixed{};
    std::vector<DWORD> translations; ///< in file order
    std::vector<String> strings;
};

/// Reads the text of an "application.avf"; nothing (and `error` set) for anything that is not
/// exactly the format of VersionInfo.h.
std::optional<VersionBlock> ParseVersionBlock(std::string_view text, std::string& error);

/// The block as one self-contained buffer for GetFileVersionInfoW.
std::vector<BYTE> PackVersionBlock(const VersionBlock& block);

/// VerQueryValueW on a packed buffer; `size` is how many bytes of it are known to be there.
bool QueryVersionBlock(const BYTE* buffer, std::size_t size, std::wstring_view subBlock,
                       const void*& value, UINT& length);

} // namespace Kavro::Win32::detail
