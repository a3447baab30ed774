/*
 * Checks how the support library finds its folders and files: by location kind, through directory
 * redirections, and for log names and time texts. The Locator fixture points HOME, the state
 * folder, the registry hives and the running module's path into one temporary tree, so most
 * expected paths are built from m_root. Redirections adds a loaded version block, which supplies
 * the product name in its registry key. The tests at the end need no installation and stand
 * outside the fixture. Overrides of process-wide state, such as the module path, the application
 * name, the sink and TZ, are put back after use.
 */
#include "support/Locator.h"
#include "support/Diagnostics.h"
#include "support/FileUtilities.h"
#include "support/Maintenance.h"
#include "support/Registry.h"
#include "support/SupportFileLocator.h"
#include "support/VersionBlock.h"

#include "../platform/win32/TestSupport.h"
#include "SupportTestSupport.h"
#include "VersionBlockFile.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

namespace Dunmere
{
namespace
{

using Dunmere::SupportTest::HasReport;
using Dunmere::SupportTest::W;
namespace fs = std::filesystem;
using Kavro::to_string;
using Kavro::to_wstring;
using Kavro::Win32::Testing::FakeEnvironment;
using Kavro::Win32::Testing::TempHives;

/// A made-up home, installation and registry; the running module is <root>/inst/bin/Pellix.
class Locator : public ::testing::Test
{
protected:
    // The initialisers depend on the order of the members: m_root comes from m_hives, and
    // m_environment from m_root.
    Locator()
        : m_root(m_hives.folder.path()),
          m_environment({{"HOME", (m_root / "home").string()},
                         {"XDG_STATE_HOME", (m_root / "state").string()}})
    {
        // The state folder is deliberately not made: FileKinds checks that computing log names
        // does not create it.
        fs::create_directories(m_root / "inst" / "bin");
        fs::create_directories(m_root / "home");
        // The module is an ordinary file holding a version block text, not a program; nothing here
        // runs it.
        Kavro::Win32::Testing::WriteFile(m_root / "inst" / "bin" / "Pellix",
                                         Testing::VersionBlockText());
        detail::SetModulePathForTesting(W(m_root / "inst" / "bin" / "Pellix"));
    }
    // The path override is not tied to the fixture object, so it is taken back here, or later
    // tests would see this module.
    ~Locator() override { detail::SetModulePathForTesting(L""); }

    // Adds the separator blindly, so the path must come without one.
    std::wstring Folder(const fs::path& path) { return W(path) + L"/"; }

    TempHives m_hives;
    fs::path m_root;
    FakeEnvironment m_environment;
};

TEST_F(Locator, MarkersAndUnknownKindsGiveNothing)
{
    EnableAssertions();
    TakeRecordedAssertions();
    // The two markers separate groups of kinds and are no locations themselves. Each gives two
    // reports: the check on the argument and the one for a kind without a case.
    for (int kind : {LOCATION_DIRS, LOCATION_FILES})
    {
        SCOPED_TRACE(kind);
        EXPECT_EQ(GetLocation(kind), L"");
        const auto reports = TakeRecordedAssertions();
        EXPECT_TRUE(HasReport(reports, L"(iWhere != LOCATION_DIRS) && (iWhere != LOCATION_FILES)"));
        EXPECT_TRUE(HasReport(reports, L"false"));
    }
    // A number that is neither a marker nor a known kind passes the first check, so one report
    // remains.
    EXPECT_EQ(GetLocation(29), L"");
    const auto reports = TakeRecordedAssertions();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, L"false");
}

TEST_F(Locator, FolderKindsAreAbsoluteAndEndWithASeparator)
{
    const std::wstring home = Folder(m_root / "home");
    // Program and installation folder agree here because the module's folder is bin;
    // ComponentsFolderGivesTheFolderAbove shows when they differ. The three common Kavro kinds
    // agree while the registry names no other folder.
    const struct
    {
        int kind;
        std::wstring expected;
    } rows[] = {
        {LOCATION_DIR_PROGRAM, Folder(m_root / "inst" / "bin")},
        {LOCATION_DIR_INSTALLATION, Folder(m_root / "inst" / "bin")},
        {LOCATION_DIR_USERAPPDATA, home + L".config/"},
        {LOCATION_DIR_USERLOCALAPPDATA, home + L".local/share/"},
        {LOCATION_DIR_USERKAVRODATA, home + L".config/Kavro/"},
        {LOCATION_DIR_USERLOCALKAVRODATA, home + L".local/share/Kavro/"},
        {LOCATION_DIR_USERVEKTRELDATA, home + L".config/Vektrel/"},
        {LOCATION_DIR_COMMONKAVRO, L"/usr/share/Kavro/"},
        {LOCATION_DIR_COMMONKAVRO64, L"/usr/share/Kavro/"},
        {LOCATION_DIR_COMMONKAVRO32, L"/usr/share/Kavro/"},
        {LOCATION_DIR_WINDOWS, L"/usr/"},
        {LOCATION_DIR_SYSTEM, L"/usr/lib/"},
        {LOCATION_DIR_COMMONFILES, L"/usr/share/"},
        {LOCATION_DIR_PROGRAMFILES, L"/opt/"},
        {LOCATION_DIR_COMMONAPPDATA, L"/var/lib/"},
        {LOCATION_DIR_COMMONKAVRODATA, L"/var/lib/Kavro/"},
        {LOCATION_DIR_DOCUMENTS, home + L"Documents/"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(GetLocation(row.kind), row.expected);
    }
    // Walks the whole range of folder kinds, so a kind without a row above is still checked for
    // its form.
    for (int kind = LOCATION_DIR_PROGRAM; kind < LOCATION_FILES; ++kind)
    {
        SCOPED_TRACE(kind);
        const std::wstring folder = GetLocation(kind);
        // front and back below are undefined on an empty string, so the test has to stop here.
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.front(), L'/');
        EXPECT_EQ(folder.back(), L'/');
        // A folder found by going up from the installation must come out resolved, not with the
        // dots left in.
        EXPECT_EQ(folder.find(L"/../"), std::wstring::npos);
    }
}

TEST_F(Locator, FileKinds)
{
    const std::wstring install = Folder(m_root / "inst" / "bin");
    EXPECT_EQ(GetLocation(LOCATION_FILE_MODULE), W(m_root / "inst" / "bin" / "Pellix"));
    EXPECT_EQ(GetModuleName(), L"Pellix");
    // Two levels above inst/bin is m_root, where the folder name and then the file name are added.
    EXPECT_EQ(GetLocation(LOCATION_FILE_DOMAINSETTINGS),
              Folder(m_root / "DomainSettings") + L"DomainSettings.txt");
    const std::wstring diagnostics = W(m_root / "state") + L"/Kavro/Kavro Diagnostics/";
    EXPECT_EQ(GetDiagnosticsFolder(), diagnostics);
    // The final log is named after the module alone. The plain log kind below means the working
    // log, not this one.
    EXPECT_EQ(GetLocation(LOCATION_FILE_FINALLOG), diagnostics + L"Pellix.log");
    EXPECT_EQ(GetLocation(LOCATION_FILE_WORKINGLOG), GetWorkingLogPath(L"Pellix"));
    EXPECT_EQ(GetLocation(LOCATION_FILE_LOG), GetWorkingLogPath(L"Pellix"));
    // Computing the names creates nothing.
    EXPECT_FALSE(fs::exists(m_root / "state"));
}

TEST_F(Locator, CommonFiles64FromTheMachineRegistry)
{
    ASSERT_TRUE(WriteRegistryString(HKEY_LOCAL_MACHINE,
                                    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                    L"CommonW6432Dir", L"/srv/common"));
    // The registry value replaces /usr/share for the 64-bit kind; Kavro and the separators are
    // added to it.
    EXPECT_EQ(GetLocation(LOCATION_DIR_COMMONKAVRO64), L"/srv/common/Kavro/");
}

TEST_F(Locator, ComponentsFolderGivesTheFolderAbove)
{
    // The folder name must match as a whole but in either case: a longer name that begins or ends
    // with it does not count.
    const struct
    {
        const char* folder;
        bool above;
    } rows[] = {{"Components", true},
                {"components", true},
                {"MyComponents", false},
                {"Components.old", false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.folder);
        const fs::path program = m_root / "suite" / row.folder;
        fs::create_directories(program);
        Kavro::Win32::Testing::WriteFile(program / "Pellix", "");
        // Moves the running module for this row. The program folder follows it in each row, while
        // the installation folder goes one up when the row says so.
        detail::SetModulePathForTesting(W(program / "Pellix"));
        EXPECT_EQ(GetLocation(LOCATION_DIR_PROGRAM), Folder(program));
        EXPECT_EQ(GetLocation(LOCATION_DIR_INSTALLATION),
                  row.above ? Folder(m_root / "suite") : Folder(program));
    }
}

TEST_F(Locator, TempFolderOrder)
{
    const fs::path temp = m_root / "temp";
    const fs::path tmp = m_root / "tmp";
    const fs::path tmpdir = m_root / "tmpdir";
    // A file, to show that a variable naming something other than a folder is passed over.
    const fs::path file = m_root / "afile";
    fs::create_directories(temp);
    fs::create_directories(tmp);
    fs::create_directories(tmpdir);
    Kavro::Win32::Testing::WriteFile(file, "");
    const std::string missing = (m_root / "missing").string();
    // The order is TEMP, TMP, TMPDIR, then /tmp. A variable that is empty, missing on disk or a
    // file gives way to the next one. The TMPDIR that already ends in a separator must not get a
    // second.
    const struct
    {
        const char* name;
        std::map<std::string, std::string> variables;
        std::wstring expected;
    } rows[] = {
        {"TEMP first", {{"TEMP", temp.string()}, {"TMP", tmp.string()}}, Folder(temp)},
        {"TMP without TEMP", {{"TMP", tmp.string()}, {"TMPDIR", tmpdir.string()}}, Folder(tmp)},
        {"missing TEMP", {{"TEMP", missing}, {"TMP", tmp.string()}}, Folder(tmp)},
        {"TEMP a file", {{"TEMP", file.string()}, {"TMPDIR", tmpdir.string()}}, Folder(tmpdir)},
        {"empty TEMP", {{"TEMP", ""}, {"TMPDIR", tmpdir.string() + "/"}}, Folder(tmpdir)},
        {"none", {}, L"/tmp/"},
        {"none usable", {{"TEMP", missing}, {"TMP", file.string()}}, L"/tmp/"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Made inside the loop, so a row's variables do not outlast it.
        FakeEnvironment environment(row.variables);
        EXPECT_EQ(GetTempDirectory(), row.expected);
        EXPECT_EQ(GetLocation(LOCATION_DIR_TEMP), row.expected);
    }
}

TEST_F(Locator, DomainSettingsCandidates)
{
    // Nothing exists: two levels above the installation folder.
    EXPECT_EQ(GetLocation(LOCATION_DIR_DOMAINSETTINGS), Folder(m_root / "DomainSettings"));
    // The result is the same as before, but now because the folder exists and not as the fallback.
    fs::create_directories(m_root / "DomainSettings");
    EXPECT_EQ(GetLocation(LOCATION_DIR_DOMAINSETTINGS), Folder(m_root / "DomainSettings"));
    // One level above inst/bin is inst, and a folder there wins over the one two levels above.
    fs::create_directories(m_root / "inst" / "DomainSettings");
    EXPECT_EQ(GetLocation(LOCATION_DIR_DOMAINSETTINGS), Folder(m_root / "inst" / "DomainSettings"));

    // The installation's shared folder comes before them, when it exists.
    const fs::path shared = m_root / "shared";
    // The value alone changes nothing: until its folder exists, the search goes on to the next
    // candidates.
    ASSERT_TRUE(WriteRegistryString(HKEY_LOCAL_MACHINE, L"Software\\Kavro\\Pellix\\Installation",
                                    L"DomainSettingsFolder", W(shared).c_str()));
    EXPECT_EQ(GetLocation(LOCATION_DIR_DOMAINSETTINGS), Folder(m_root / "inst" / "DomainSettings"));
    fs::create_directories(shared);
    std::vector<std::wstring> trace;
    // Collects the trace for this one call. A single line for candidate 0 shows that the search
    // stops at the first folder found.
    const auto previous =
        SetDiagnosticSink([&trace](const std::wstring& line) { trace.push_back(line); });
    EXPECT_EQ(GetLocation(LOCATION_DIR_DOMAINSETTINGS), Folder(shared));
    SetDiagnosticSink(previous);
    EXPECT_EQ(trace, (std::vector<std::wstring>{L"Testing for DomainSettings: 0: \"" + W(shared) +
                                                L"\", bFound = 1\n"}));

    // The remote-configurable value comes first of all.
    const std::wstring applicationBefore = G_sApplicationName;
    // The null argument below asks for the default application's key, so the name is set before
    // the key is made, and put back at the end.
    G_sApplicationName = L"Pellix";
    const fs::path remote = m_root / "remote";
    fs::create_directories(remote);
    // The shared folder still exists, so this result shows that the user's value goes before it.
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, GetRemoteConfigurableKey(nullptr).c_str(),
                                    L"Domain Settings", W(remote).c_str()));
    EXPECT_EQ(GetLocation(LOCATION_DIR_DOMAINSETTINGS), Folder(remote));
    G_sApplicationName = applicationBefore;
}

class Redirections : public Locator
{
protected:
    void SetUp() override
    {
        m_loaded = CVersionBlock::initialise();
        ASSERT_TRUE(m_loaded);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at its assertion, and a load that failed must not
        // be undone.
        if (m_loaded)
            CVersionBlock::uninitialise();
    }
    bool m_loaded = false;
};

TEST_F(Redirections, KeyNamesTheCompanyAndProduct)
{
    EXPECT_EQ(Dunmere::Support::File::GetRedirectionsKey(),
              L"Software\\Kavro\\" + Dunmere::Support::File::GetRedirections().GetProductName() +
                  L"\\Directory Redirections");
    // With an empty product name the comparison above could still hold, on a key that names no
    // product.
    EXPECT_FALSE(Dunmere::Support::File::GetRedirections().GetProductName().empty());
}

TEST_F(Redirections, CaseAndTrailingSeparatorsShareOneEntry)
{
    const fs::path help = m_root / "help";
    fs::create_directories(help);
    const std::wstring key = Dunmere::Support::File::GetRedirectionsKey();
    ASSERT_TRUE(WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), L"HelpDocs", W(help).c_str()));

    // An object of its own starts without entries, so the first lookup really reads the registry.
    Dunmere::Support::File::CRedirections redirections;
    // The name differs from the value's in case and has two separators at its end; both are evened
    // out before the lookup.
    EXPECT_EQ(redirections.GetDirectory(L"helpdocs//"), Folder(help));
    // Changed meanwhile: the entry found first stays.
    ASSERT_TRUE(WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), L"HelpDocs", L"/"));
    // "/" is an existing absolute folder, so a second read of the registry would return it.
    // Getting the help folder shows that the kept entry answered.
    EXPECT_EQ(redirections.GetDirectory(L"HELPDOCS/"), Folder(help));
    EXPECT_EQ(redirections.GetDirectory(L"HelpDocs"), Folder(help));

    // Without a redirection (or with one that names no folder, or a relative one), the
    // installation folder and the name as given.
    ASSERT_TRUE(
        WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), L"Gone", W(m_root / "gone").c_str()));
    ASSERT_TRUE(WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), L"Relative", L"help"));
    const std::wstring install = Folder(m_root / "inst" / "bin");
    // Three reasons for falling back: no value, a folder that does not exist, and a relative path.
    // The name is added as the caller wrote it.
    EXPECT_EQ(redirections.GetDirectory(L"support/"), install + L"support/");
    EXPECT_EQ(redirections.GetDirectory(L"Gone/"), install + L"Gone/");
    EXPECT_EQ(redirections.GetDirectory(L"Relative/"), install + L"Relative/");
}

TEST_F(Redirections, NameWithASeparatorAsserts)
{
    EnableAssertions();
    TakeRecordedAssertions();
    // A redirection name is a single folder name, so one with a separator inside is reported and
    // gives nothing.
    EXPECT_EQ(Dunmere::Support::File::ReadRedirection(Dunmere::Support::File::GetRedirectionsKey(),
                                                      L"a/b"),
              L"");
    const auto reports = TakeRecordedAssertions();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file, L"SupportFileLocator.cpp");
    // A name that is merely absent is an ordinary case: the same empty result without a report.
    EXPECT_EQ(Dunmere::Support::File::ReadRedirection(Dunmere::Support::File::GetRedirectionsKey(),
                                                      L"ab"),
              L"");
    EXPECT_TRUE(TakeRecordedAssertions().empty());
}

TEST(AddTrailingBackslash, AddsOneSeparator)
{
    EXPECT_EQ(AddTrailingBackslash(L""), L"/");
    EXPECT_EQ(AddTrailingBackslash(L"/a"), L"/a/");
    EXPECT_EQ(AddTrailingBackslash(L"/a/"), L"/a/");
    // A backslash is an ordinary character in a file name here, so the slash is still added.
    EXPECT_EQ(AddTrailingBackslash(L"a\\"), L"a\\/");
}

TEST(LogPaths, WorkingAndFinalNames)
{
    Kavro::Win32::Testing::TempFolder folder;
    FakeEnvironment environment({{"XDG_STATE_HOME", folder.path().string()}});
    const std::wstring diagnostics = W(folder.path()) + L"/Kavro/Kavro Diagnostics/";
    const std::wstring start = FormatTime(GetSystemStartTime(), L"%Y%m%d%H%M%S", true);
    const std::wstring working = MakeWorkingLogPath(L"LogNameTest");
    // The form is name.start_made_process.log, for example
    // LogNameTest.20210304050607_20210304060000_1234.log, with the system's start first and the
    // time of naming second.
    const std::wregex form(L"LogNameTest\\.(\\d{14})_(\\d{14})_" + std::to_wstring(::getpid()) +
                           L"\\.log");
    std::wsmatch match;
    ASSERT_EQ(working.substr(0, diagnostics.size()), diagnostics);
    // The match refers into this string, so it must be a variable that outlives the match.
    const std::wstring name = working.substr(diagnostics.size());
    ASSERT_TRUE(std::regex_match(name, match, form)) << to_string(name);
    EXPECT_EQ(match[1].str(), start);
    // Both stamps have 14 digits with the year first, so comparing them as text compares the
    // times.
    EXPECT_LE(match[1].str(), match[2].str());

    EXPECT_EQ(GetFinalLogPath(L"LogNameTest"), diagnostics + L"LogNameTest.log");
    // The name holds a time, but repeated calls must agree, or one log would be spread over
    // several files.
    const std::wstring first = GetWorkingLogPath(L"LogNameTest");
    EXPECT_EQ(GetWorkingLogPath(L"LogNameTest"), first);
}

TEST(LogPaths, SystemStartFromProcStat)
{
    Kavro::Win32::Testing::TempFolder folder;
    const fs::path stat = folder.path() / "stat";
    Kavro::Win32::Testing::WriteFile(stat, "cpu  1 2 3\nintr 5 6\nbtime 1614834367\nprocesses 9\n");
    // The btime line gives seconds since 1970, and a tick is 100 nanoseconds: 1614834367 times
    // 10,000,000 is 16148343670000000.
    EXPECT_EQ(detail::ReadBootTime(stat.c_str()), 16148343670000000LL);
    // Without a btime line the result is empty, as for a file that does not exist, and not 0,
    // which would be a valid time.
    Kavro::Win32::Testing::WriteFile(stat, "cpu  1 2 3\n");
    EXPECT_FALSE(detail::ReadBootTime(stat.c_str()).has_value());
    EXPECT_FALSE(detail::ReadBootTime((folder.path() / "none").c_str()).has_value());

    const auto boot = detail::ReadBootTime("/proc/stat");
    ASSERT_TRUE(boot.has_value());
    EXPECT_EQ(GetSystemStartTime(), *boot);
    EXPECT_LE(*boot, GetCurrentTicks());
}

TEST(LogPaths, FormatTime)
{
    // 2021-03-04 05:06:07 UTC.
    const std::int64_t ticks = 16148343670000000LL + 9'999'999;
    EXPECT_EQ(FormatTime(ticks, L"%Y%m%d%H%M%S", true), L"20210304050607");
    // One tick before 1970 belongs to the second before it. Division towards zero would give
    // 00:00:00 of 1 January 1970 instead.
    EXPECT_EQ(FormatTime(-1, L"%Y%m%d%H%M%S", true), L"19691231235959");
    ::setenv("TZ", "UTC-2", 1);
    ::tzset();
    // In a POSIX TZ text the sign counts westwards, so UTC-2 is two hours ahead of UTC and
    // 05:06:07 becomes 07:06:07.
    EXPECT_EQ(FormatTime(ticks, L"[%H:%M:%S]", false), L"[07:06:07]");
    ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace Dunmere
