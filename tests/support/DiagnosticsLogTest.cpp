/*
 * Tests the diagnostics log on real files: starting, writing, stopping, deleting old logs, listing
 * them and building the header. The base fixture points the state folder into a temporary one and
 * gives the running module a fresh name, then resets the process-wide logging settings afterwards.
 * A typical test calls Start, writes records and reads the file back through ReadLog, which also
 * checks encoding and line ends, and Records, which cuts off the header. A derived fixture feeds
 * the header builder made-up machine files and a chosen time zone, so its lines can be compared
 * word for word.
 */
#include "support/Diagnostics.h"
#include "support/Locator.h"
#include "support/Maintenance.h"
#include "support/Versions.h"

#include "../platform/win32/TestSupport.h"
#include "SupportTestSupport.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace Dunmere
{
namespace
{

using Dunmere::SupportTest::W;
namespace fs = std::filesystem;
using Kavro::to_string;
using Kavro::to_wstring;
using Kavro::Win32::Testing::FakeEnvironment;
using Kavro::Win32::Testing::ReadFile;
using Kavro::Win32::Testing::WriteFile;

/// The lines of a UTF-16LE file with a byte-order mark and CR LF ends; fails on any other form.
std::vector<std::wstring> ReadLog(const fs::path& path)
{
    const std::string bytes = ReadFile(path);
    std::vector<std::wstring> lines;
    // The EXPECT forms are used because the ASSERT forms return without a value and do not compile
    // in a function that returns one. Reading therefore goes on after a failure, and the loops
    // below must cope with short input.
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::u16string units;
    // The low byte comes first: 41 00 gives 0x0041. The unsigned casts matter for bytes from 0x80
    // up, which as negative chars would fill the high byte with ones. A single odd byte at the end
    // is left out.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    std::wstring line;
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        if (units[i] == u'\r')
        {
            EXPECT_TRUE(i + 1 < units.size() && units[i + 1] == u'\n') << "CR without LF";
            lines.push_back(line);
            line.clear();
            ++i;
            continue;
        }
        EXPECT_NE(units[i], u'\n') << "LF without CR";
        // Each 16-bit unit stays an element of its own. Surrogate pairs are not joined, so a test
        // has to expect both halves.
        line.push_back(static_cast<wchar_t>(units[i]));
    }
    // Text after the last CR LF is a failure and is not among the returned lines.
    EXPECT_TRUE(line.empty()) << "the last line has no end";
    return lines;
}

// The stamp takes eleven characters with its closing blank, which is why the tests read a record's
// text with substr(11). Just the shape is checked: "[99:99:99] " would pass.
bool IsStamp(const std::wstring& line)
{
    // "[HH:MM:SS] "
    if (line.size() < 11 || line[0] != L'[' || line[3] != L':' || line[6] != L':' ||
        line[9] != L']' || line[10] != L' ')
        return false;
    for (int i : {1, 2, 4, 5, 7, 8})
        if (!std::iswdigit(static_cast<wint_t>(line[static_cast<std::size_t>(i)])))
            return false;
    return true;
}

/// The records of a log: the lines after the header's closing ":" line.
std::vector<std::wstring> Records(const std::vector<std::wstring>& lines)
{
    // Both closing lines must stand together, so a lone ":" elsewhere does not end the header.
    // Starting at 1 keeps i - 1 valid and skips the loop for an empty log.
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i - 1] == L":-------------------------" && lines[i] == L":")
            return std::vector<std::wstring>(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                             lines.end());
    ADD_FAILURE() << "no header end";
    return {};
}

/// A state folder of its own and a running module with a name of its own (log paths are kept
/// per name for the process).
class DiagnosticsLog : public ::testing::Test
{
protected:
    DiagnosticsLog()
        : m_environment({{"XDG_STATE_HOME", (m_temp.path() / "state").string()},
                         {"HOME", (m_temp.path() / "home").string()}})
    {
        // Gives LogTest1, LogTest2 and so on. With a repeated name, a test would get the log path
        // kept from an earlier one.
        static std::atomic<int> counter{0};
        m_name = L"LogTest" + std::to_wstring(++counter);
        fs::create_directories(m_temp.path() / "bin");
        WriteFile(m_temp.path() / "bin" / to_string(m_name), "");
        detail::SetModulePathForTesting(W(m_temp.path() / "bin" / to_string(m_name)));
        // Spelled out here instead of asked from the library, so the tests also check where the
        // library puts its logs. The folder is not created: tests that need files in it beforehand
        // create it themselves.
        m_folder = m_temp.path() / "state" / "Kavro" / "Kavro Diagnostics";
    }
    ~DiagnosticsLog() override
    {
        // These settings belong to the process, not to the fixture. If file logging stayed on,
        // NothingWhileBothFlagsAreOff would fail at its first check whenever it ran later.
        detail::SetLoggingFlags(false, false);
        SetKeepFinalLog(true);
        detail::SetModulePathForTesting(L"");
    }
    /// Starts with the console output off, so the test's output stays readable.
    void Start()
    {
        StartDiagnostics();
        // The first flag is the console, the second the file. They are set after starting, so that
        // starting cannot change them again.
        detail::SetLoggingFlags(false, true);
    }
    // Asks the library, since the name holds a time stamp the test cannot predict. Final() can be
    // put together by hand because that name has no stamp.
    fs::path Working() const { return to_string(GetLocation(LOCATION_FILE_WORKINGLOG)); }
    fs::path Final() const { return m_folder / (to_string(m_name) + ".log"); }
    // The system's start time as fourteen digits, year to second, in the form used in working log
    // names.
    std::string Start14() const
    {
        return to_string(FormatTime(GetSystemStartTime(), L"%Y%m%d%H%M%S", true));
    }

    // Must stay declared before m_environment, whose initialiser reads this folder's path: members
    // are built in declaration order and destroyed in reverse.
    Kavro::Win32::Testing::TempFolder m_temp;
    FakeEnvironment m_environment;
    std::wstring m_name;
    fs::path m_folder;
};

TEST_F(DiagnosticsLog, NothingWhileBothFlagsAreOff)
{
    ASSERT_FALSE(IsLoggingToFile());
    ASSERT_FALSE(IsLoggingToConsole());
    // Formatting this argument would read a page that may not be read.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    // If the flags were looked at after formatting, the read would end the process with a memory
    // fault.
    PrintDiagnostic(L"%ls\n", static_cast<const wchar_t*>(page));
    ::munmap(page, 4096);
    WriteDiagnostic(L"dropped");
    // Not even the folder may appear, since creating it would already be a trace of logging.
    EXPECT_FALSE(fs::exists(m_temp.path() / "state"));
}

TEST_F(DiagnosticsLog, StartCreatesTheWorkingLogWithItsHeader)
{
    Start();
    EXPECT_TRUE(IsLoggingToFile());
    EXPECT_TRUE(AreAssertionsEnabled());
    WriteDiagnostic(L"first");
    const fs::path working = Working();
    EXPECT_EQ(working.parent_path(), m_folder);
    const std::string name = working.filename().string();
    // The name is module, system start, a second stamp and process id, as in
    // LogTest2.20300102030405_20300102040506_123.log. The second stamp is not known here, so the
    // next check skips its fourteen digits.
    const std::string prefix = to_string(m_name) + "." + Start14() + "_";
    ASSERT_EQ(name.substr(0, prefix.size()), prefix);
    EXPECT_EQ(name.substr(prefix.size() + 14), "_" + std::to_string(::getpid()) + ".log");

    const auto lines = ReadLog(working);
    ASSERT_FALSE(lines.empty());
    // Both lines go on with the current time, so just their beginnings are compared.
    EXPECT_EQ(lines[0].rfind(L"Diagnostics started (LOCAL time): ", 0), 0u);
    EXPECT_EQ(lines[1].rfind(L"UTC time: ", 0), 0u);
    const auto records = Records(lines);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(IsStamp(records[0]));
    EXPECT_EQ(records[0].substr(11), L"first");

    // The folder is this user's alone.
    EXPECT_EQ(fs::status(m_folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(DiagnosticsLog, RecordsStampsAndLineBreaks)
{
    Start();
    // One call makes one record: the first line gets the stamp, the second has none, and the line
    // breaks at the end add no empty lines. With the two calls below that makes four lines.
    WriteDiagnostic(L"one\ntwo\n\n");
    PrintDiagnostic(L"%d items\n", 3);
    WriteDiagnostic(L"\u00e9\U0001F600");
    const auto records = Records(ReadLog(Working()));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(IsStamp(records[0]));
    // The PrintDiagnostic text ends with a line break and the last text does not, yet each ends up
    // as exactly one line.
    EXPECT_EQ(records[0].substr(11), L"one");
    EXPECT_EQ(records[1], L"two");
    EXPECT_TRUE(IsStamp(records[2]));
    EXPECT_EQ(records[2].substr(11), L"3 items");
    // A character beyond U+FFFF is a surrogate pair in the file.
    EXPECT_EQ(records[3].substr(11), (std::wstring{L'\u00e9', 0xD83D, 0xDE00}));
}

TEST_F(DiagnosticsLog, StartDeletesOldLogsOfThisProgramOnly)
{
    fs::create_directories(m_folder);
    const std::string mod = to_string(m_name);
    // True means that the file stays. The first stamp decides: a log from an earlier system start
    // goes, while one from the current start stays even with an old second stamp, as its process
    // may still be running.
    const std::map<std::string, bool> files = {
        {mod + ".19990101000000_19990101000000_1.log", false},        // before the last start
        {mod + "." + Start14() + "_20000101000000_999999.log", true}, // another process, same start
        {mod + ".log", true},                                         // the final log
        {"Other.19990101000000_19990101000000_1.log", true},          // another program
        {mod + ".19990101000000.txt", true},                          // not a log
    };
    for (const auto& [file, stays] : files)
        WriteFile(m_folder / file, "x");
    // An earlier working log of this run's name.
    WriteFile(Working(), "stale");
    Start();
    // Starting removes the stale file but creates no new one. The working log appears with the
    // first record, which is why other tests write before they read it.
    EXPECT_FALSE(fs::exists(Working()));
    for (const auto& [file, stays] : files)
        EXPECT_EQ(fs::exists(m_folder / file), stays) << file;
}

TEST_F(DiagnosticsLog, StopMovesTheWorkingLogOntoTheFinalLog)
{
    fs::create_directories(m_folder);
    WriteFile(Final(), "previous run");
    Start();
    WriteDiagnostic(L"this run");
    // Taken before stopping, so the check below looks at the path that was really written.
    const fs::path working = Working();
    ASSERT_TRUE(fs::exists(working));
    StopDiagnostics();
    EXPECT_FALSE(IsLoggingToFile());
    EXPECT_FALSE(fs::exists(working));
    // The old final log is replaced, not extended: its text would break the format ReadLog
    // demands, and exactly one record is left.
    const auto records = Records(ReadLog(Final()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].substr(11), L"this run");
}

TEST_F(DiagnosticsLog, WithoutKeepFinalLogNothingIsDeletedOrMoved)
{
    fs::create_directories(m_folder);
    const fs::path old = m_folder / (to_string(m_name) + ".19990101000000_19990101000000_1.log");
    WriteFile(old, "x");
    WriteFile(Final(), "previous run");
    // Has to come before Start, because starting is what deletes old logs. The same setting then
    // keeps StopDiagnostics from moving the working log.
    SetKeepFinalLog(false);
    Start();
    WriteDiagnostic(L"this run");
    StopDiagnostics();
    EXPECT_TRUE(fs::exists(old));
    EXPECT_TRUE(fs::exists(Working()));
    EXPECT_EQ(ReadFile(Final()), "previous run");
}

TEST_F(DiagnosticsLog, ProgramLogsAndPrefixes)
{
    fs::create_directories(m_folder);
    const std::string mod = to_string(m_name);
    // "LogTest" has seven letters, so substr(7) leaves the number: for LogTest9 the fourth file is
    // LOGTEST9.4_5_6.log, the same program in other letter case.
    for (const std::string& file :
         std::vector<std::string>{mod + ".1_2_3.log", mod + ".log", "other.log",
                                  "LOGTEST" + mod.substr(7) + ".4_5_6.log", mod + ".txt"})
        WriteFile(m_folder / file, "x");
    // Counts the .log files of all programs, which leaves out just the .txt file.
    EXPECT_EQ(ListLogFiles().size(), 4u);
    const auto logs = ListProgramLogs(m_name.c_str());
    // The program's own list ignores letter case and holds the working logs. The final log, which
    // has nothing between name and ending, is not in it.
    EXPECT_EQ(logs,
              (std::set<std::wstring>{W(m_folder / (mod + ".1_2_3.log")),
                                      W(m_folder / ("LOGTEST" + mod.substr(7) + ".4_5_6.log"))}));
    EXPECT_TRUE(StartsWithNoCase(L"Pellix.log", L"pELLIX"));
    // An empty prefix fits any text, while a prefix longer than the text never fits.
    EXPECT_TRUE(StartsWithNoCase(L"abc", L""));
    EXPECT_FALSE(StartsWithNoCase(L"Pel", L"Pellix"));
    EXPECT_FALSE(StartsWithNoCase(L"Pellix", L"Pelf"));
}

TEST_F(DiagnosticsLog, AppendDecidesANewFileByExistence)
{
    fs::create_directories(m_folder);
    const fs::path file = m_folder / "existing.log";
    WriteFile(file, "");
    // The record brings its own CR LF. The byte-order mark must still be added to the empty file,
    // or ReadLog would fail, so mark and header follow different conditions.
    AppendToLog(W(file).c_str(), L"record\r\n");
    // An existing (empty) file gets no header: the mark and the record only.
    EXPECT_EQ(ReadLog(file), (std::vector<std::wstring>{L"record"}));
}

TEST_F(DiagnosticsLog, FourThreadsWriteWholeLines)
{
    Start();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t]
            {
                // The texts have no line break of their own, so each call has to end its record
                // itself. Two threads mixing their output would give a line without a stamp or a
                // text that is not expected.
                for (int i = 0; i < 200; ++i)
                    PrintDiagnostic(L"thread %d line %d", t, i);
            });
    for (auto& thread : threads)
        thread.join();
    // Read after all threads are joined, so no write is still under way. A second header written
    // by a racing thread would show up here as extra lines.
    const auto records = Records(ReadLog(Working()));
    ASSERT_EQ(records.size(), 800u);
    std::map<std::wstring, int> seen;
    for (const auto& record : records)
    {
        ASSERT_TRUE(IsStamp(record)) << to_string(record);
        ++seen[record.substr(11)];
    }
    // The order between threads is open, so the texts are counted. A missing one is inserted by
    // operator[] with 0 and fails the comparison.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ((seen[L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i)]), 1);
}

TEST_F(DiagnosticsLog, ALinkAtTheWorkingLogIsNotFollowed)
{
    Start();
    const fs::path victim = m_temp.path() / "victim";
    const fs::path existing = m_temp.path() / "existing";
    WriteFile(existing, "mine");
    fs::create_directories(m_folder);
    // The two targets cover both ways of following a link: a missing file would be created, and an
    // existing one would grow.
    for (const fs::path& target : {victim, existing})
    {
        SCOPED_TRACE(target.string());
        // Clears the link of the round before, since create_symlink fails on an existing name. In
        // the first round there may be nothing to remove, which fs::remove accepts.
        fs::remove(Working());
        fs::create_symlink(target, Working());
        WriteDiagnostic(L"redirected?");
        // The link has to stay as it is: the record is dropped, not written to a new file put in
        // its place.
        EXPECT_TRUE(fs::is_symlink(Working()));
    }
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_EQ(ReadFile(existing), "mine");
    // Stopping moves the link itself, never what it points to.
    StopDiagnostics();
    EXPECT_EQ(ReadFile(existing), "mine");
}

/// The header from made-up machine sources.
class LogHeader : public DiagnosticsLog
{
protected:
    LogHeader()
    {
        const fs::path root = m_temp.path() / "machine";
        m_sources.osRelease = (root / "os-release").string();
        m_sources.dmiFolder = (root / "dmi").string();
        m_sources.cpuInfo = (root / "cpuinfo").string();
        // Keeps the running kernel's own data out, so the OS lines depend on the made-up file
        // alone.
        m_sources.useUname = false;
        WriteFile(m_sources.osRelease, "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12\"\n"
                                       "VERSION_ID=\"12\"\n");
        WriteFile(root / "dmi" / "bios_date", "03/04/2021\n");
        WriteFile(root / "dmi" / "bios_vendor", "Vendor\n");
        WriteFile(root / "dmi" / "bios_version", "1.2.3\n");
        // The second processor names another vendor to show that the first entry is the one used.
        // 1999.6 MHz must appear as 2000, so the speed is rounded, not cut off.
        WriteFile(m_sources.cpuInfo, "processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                     "model name\t: Some CPU @ 2.00GHz\ncpu MHz\t\t: 1999.6\n\n"
                                     "processor\t: 1\nvendor_id\t: Other\n");
        // The value is copied because a later setenv may invalidate the pointer from getenv. The
        // optional keeps an unset variable apart from an empty one, so the destructor can restore
        // either state.
        m_tz = std::getenv("TZ") != nullptr ? std::optional<std::string>(std::getenv("TZ"))
                                            : std::nullopt;
    }
    ~LogHeader() override
    {
        if (m_tz)
            ::setenv("TZ", m_tz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    /// The header's lines from the host line on, with the time-zone lines before it.
    std::vector<std::wstring> Build(const char* tz)
    {
        ::setenv("TZ", tz, 1);
        return detail::BuildLogHeader(m_sources);
    }

    detail::HeaderSources m_sources;
    std::optional<std::string> m_tz;
};

TEST_F(LogHeader, LinesInOrder)
{
    const auto lines = Build("UTC0");
    const std::wstring program = W(m_temp.path() / "bin") + L"/";
    // The first two lines hold the current time and are checked separately, so this list starts
    // with the third.
    const std::vector<std::wstring> rest = {
        L"Timezone name: UTC no DST",
        L"Standard bias: 0.0 (0)",
        L"::HostName=" + GetMachineName(),
        L"OS::ProductName=Debian GNU/Linux 12",
        L"OS::CurrentVersion=12",
        L"Folders::Common AppData=/var/lib/",
        L"Folders::SystemRoot=/usr/",
        L"Folders::SystemDirectory=/usr/lib/",
        L"Folders::ProgramFilesDir=/opt/",
        L"Folders::CommonFilesDir=/usr/share/",
        L"Hardware::SystemBiosDate=03/04/2021",
        L"Hardware::SystemBiosVersion (0)=Vendor",
        L"Hardware::SystemBiosVersion (1)=1.2.3",
        L"Hardware::id= 2000 MHz, GenuineIntel, Some CPU @ 2.00GHz",
        L"PathLocation::LOCATION_FILE_MODULE=" + program + m_name,
        L"PathLocation::LOCATION_DIR_PROGRAM=" + program,
        L"PathLocation::LOCATION_DIR_USERKAVRODATA=" + W(m_temp.path() / "home") +
            L"/.config/Kavro/",
        L":-------------------------",
        L":",
    };
    // Checked with ASSERT because the iterators below start at the third line and need it to
    // exist.
    ASSERT_EQ(lines.size(), rest.size() + 2);
    EXPECT_EQ(lines[0].rfind(L"Diagnostics started (LOCAL time): ", 0), 0u);
    EXPECT_EQ(lines[1].rfind(L"UTC time: ", 0), 0u);
    EXPECT_EQ(std::vector<std::wstring>(lines.begin() + 2, lines.end()), rest);
}

// In this POSIX rule daylight time begins on day 0 at 0:00 and ends on day 365 at 25:00, an hour
// into the next day, which leaves no gap. The result therefore does not depend on the date of the
// run. Four time-zone lines then replace the two of LinesInOrder, and an hour ahead is written as
// a bias of -1.0.
TEST_F(LogHeader, DaylightSavingInForce)
{
    // Daylight time all year round, one hour ahead of standard time.
    const auto lines = Build("XST5XDT,0/0,J365/25");
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(
        std::vector<std::wstring>(lines.begin() + 2, lines.begin() + 6),
        (std::vector<std::wstring>{L"DST active. Timezone: XDT", L"Standard Timezone name: XST",
                                   L"Standard bias: 0.0", L"Daylight bias: -1.0"}));
}

TEST_F(LogHeader, UnreadableSourcesDropTheirLinesOnly)
{
    fs::remove(m_sources.osRelease);
    fs::remove(fs::path(m_sources.dmiFolder) / "bios_vendor");
    // The model name is missing while vendor and speed are there. The whole processor text is then
    // left out, not written in part.
    WriteFile(m_sources.cpuInfo, "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu MHz\t: 2000\n");
    const auto lines = Build("UTC0");
    // Gives the index of the first line with this beginning, or -1 if there is none, so the checks
    // can compare positions.
    const auto at = [&lines](const std::wstring& start) -> std::ptrdiff_t
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(start, 0) == 0)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    EXPECT_EQ(at(L"OS::"), -1);
    // The OS lines stood between these two, so being neighbours shows that they left no empty line
    // behind.
    EXPECT_EQ(at(L"Folders::Common AppData="), at(L"::HostName=") + 1);
    // The numbers count the lines written, not the sources: without the vendor, the version moves
    // from (1) to (0).
    EXPECT_EQ(lines[static_cast<std::size_t>(at(L"Hardware::SystemBiosVersion"))],
              L"Hardware::SystemBiosVersion (0)=1.2.3");
    // The processor's place holds an empty line.
    const auto processor = at(L"PathLocation::") - 1;
    EXPECT_EQ(lines[static_cast<std::size_t>(processor)], L"");
    EXPECT_EQ(processor, at(L"Hardware::SystemBiosVersion") + 1);
    // The closing pair must survive missing sources, because Records finds the end of the header
    // by it.
    EXPECT_EQ(lines[lines.size() - 2], L":-------------------------");
    EXPECT_EQ(lines.back(), L":");
}

} // namespace
} // namespace Dunmere
