// Section-database file: any text is either refused with std::runtime_error or gives profiles
// whose dimensions make an I-section.
#include "VmData/SectDB.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try
    {
        const Kavro::CSectDB database =
            Kavro::CSectDB::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const auto& catalogue : database.Catalogues())
            for (const auto& p : catalogue.profiles)
                if (!(p.h > 0.0 && p.h <= 10.0 && p.b > 0.0 && p.b <= 10.0 && p.tw > 0.0 &&
                      p.tw < p.b && p.tf > 0.0 && 2.0 * p.tf < p.h && p.r >= 0.0 &&
                      std::isfinite(p.r)))
                    std::abort();
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
