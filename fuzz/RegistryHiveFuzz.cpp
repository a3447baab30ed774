// Registry hive reader: any text either is refused or reads into keys whose written text reads
// back to the same keys.
#include "win32/detail/Hive.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Kavro::Win32::detail;
    std::string error;
    const auto root = ParseHive(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!root)
        return 0;
    const std::string text = SerializeHive(*root);
    const auto again = ParseHive(text, error);
    if (!again || SerializeHive(*again) != text)
        std::abort(); // a hive the registry wrote must read back unchanged
    return 0;
}
