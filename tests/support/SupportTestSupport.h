#pragma once

// Helpers shared by the tests of the support library.

#include "support/Maintenance.h"

#include "VmUtil/StringConv.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Dunmere::SupportTest
{

/// `path` as a wide string.
inline std::wstring W(const std::filesystem::path& path)
{
    return Kavro::to_wstring(path.string());
}

/// Whether one of `reports` is of the failed check `expression`.
inline bool HasReport(const std::vector<AssertionReport>& reports, const wchar_t* expression)
{
    for (const auto& report : reports)
        if (report.expression == expression)
            return true;
    return false;
}

} // namespace Dunmere::SupportTest
