// Version block reader: any text either is refused or packs into version data whose every
// string can be queried back; querying arbitrary bytes as version data stays within them.
#include "win32/detail/VersionBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace
{

std::wstring SubBlock(DWORD translation, const std::wstring& name)
{
    wchar_t prefix[32];
    std::swprintf(prefix, 32, L"\\StringFileInfo\\%04X%04X\\", translation & 0xFFFF,
                  translation >> 16);
    return prefix + name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Kavro::Win32::detail;
    const void* value = nullptr;
    UINT length = 0;

    // Arbitrary bytes handed to the query as if they were version data.
    const std::vector<BYTE> raw(data, data + size);
    QueryVersionBlock(raw.data(), raw.size(), L"\\StringFileInfo\\040904B0\\ProductName", value,
                      length);
    QueryVersionBlock(raw.data(), raw.size(), L"\\VarFileInfo\\Translation", value, length);

    std::string error;
    const auto block =
        ParseVersionBlock(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!block)
        return 0;
    const std::vector<BYTE> packed = PackVersionBlock(*block);
    if (!QueryVersionBlock(packed.data(), packed.size(), L"\\", value, length) ||
        length != sizeof(VS_FIXEDFILEINFO))
        std::abort();
    if (!QueryVersionBlock(packed.data(), packed.size(), L"\\VarFileInfo\\Translation", value,
                           length) ||
        length != block->translations.size() * sizeof(DWORD))
        std::abort();
    for (const auto& string : block->strings)
    {
        if (string.name.empty() || string.name.find(L'\\') != std::wstring::npos)
            continue; // not addressable by a sub-block path
        if (!QueryVersionBlock(packed.data(), packed.size(),
                               SubBlock(string.translation, string.name), value, length))
            std::abort();
    }
    return 0;
}
