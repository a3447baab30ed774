/*
 * Checks that diagnostic text is formatted and delivered just while something listens, and that
 * two system queries give the answers expected on a Linux host. The logging tests share the
 * process-wide sink, so the one that sets it puts the previous one back, and the other starts by
 * asserting that logging is off.
 */
#include "support/Diagnostics.h"
#include "support/Versions.h"

#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <fstream>
#include <string>
#include <vector>

namespace Dunmere
{
namespace
{

TEST(Diagnostics, NothingIsFormattedWhileLoggingIsOff)
{
    // Both must be off first: with either on, the PROT_NONE page below would be read and the
    // process would die instead of reporting a failure.
    ASSERT_FALSE(IsLoggingToConsole());
    ASSERT_FALSE(IsLoggingToFile());
    // Formatting this argument would read a page that may not be read.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    PrintDiagnostic(L"%ls\n", static_cast<const wchar_t*>(page));
    WriteDiagnostic(L"dropped");
    ::munmap(page, 4096);
}

TEST(Diagnostics, LinesReachTheSinkWhileOneIsSet)
{
    std::vector<std::wstring> lines;
    const auto previous =
        SetDiagnosticSink([&lines](const std::wstring& line) { lines.push_back(line); });
    EXPECT_TRUE(IsLoggingToConsole());
    PrintDiagnostic(L"Testing for DomainSettings: %d: \"%ls\", bFound = %d\n", 2, L"/opt/x", 1);
    WriteDiagnostic(L"plain");
    // The sink holds a reference to the local `lines`, so it has to be replaced before this
    // function returns.
    SetDiagnosticSink(previous);
    EXPECT_FALSE(IsLoggingToConsole());
    PrintDiagnostic(L"after");
    EXPECT_EQ(lines, (std::vector<std::wstring>{
                         L"Testing for DomainSettings: 2: \"/opt/x\", bFound = 1\n", L"plain"}));
}

TEST(SystemQueries, MachineNameIsTheHostName)
{
    std::ifstream in("/proc/sys/kernel/hostname");
    std::string host;
    std::getline(in, host);
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(GetMachineName(), Kavro::to_wstring(host));
}

TEST(SystemQueries, OnlyKindZeroHolds)
{
    EXPECT_TRUE(IsOperatingSystem(0));
    for (int kind : {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1000})
        EXPECT_FALSE(IsOperatingSystem(kind)) << kind;
}

} // namespace
} // namespace Dunmere
