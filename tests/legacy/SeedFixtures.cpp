#include "legacy/SeedFixtures.h"

namespace Kavro::LegacyTest
{

std::vector<std::pair<std::string, FixtureWriter>> SeedFixtures()
{
    std::vector<std::pair<std::string, FixtureWriter>> seeds;
    const auto add = [&](const std::string& name) -> FixtureWriter&
    {
        seeds.emplace_back(name, FixtureWriter());
        return seeds.back().second;
    };

    add("header_only").Header(L"8.4.0.0");
    add("settings")
        .Header(L"8.10.2.0")
        .OpaqueModule(10, L"History")
        .UnitsModule(4, {1, 0, 2, 2, 1, 2, 1})
        .AnalysisModule(3, {1, 2})
        .CodesModuleByName(L"EC2_04", L"IT");
    add("settings_old")
        .Header(L"8.4")
        .UnitsModule(1, {2, 3, 3, 2})
        .AnalysisModule(1)
        .CodesModuleByNumber(1, 11);
    add("unknown_modules")
        .Header(L"9.0.0.1")
        .OpaqueModule(912345, L"Alpha")
        .CodesModuleByNumber(5, 6, 4)
        .OpaqueModule(400501, L"Old results");
    return seeds;
}

} // namespace Kavro::LegacyTest
