/*
 * Tests the assertion reports, the startup switches, the crash dump writer and the library's start
 * and stop against a made-up installation. The Support fixture builds temporary registry hives, a
 * fake environment and a module file with version data, and puts a scripted message box in place
 * of the real one, so tests read back what was shown, logged or written. The code under test keeps
 * process-wide state such as flags, handlers and names, so tests that depend on its initial values
 * run their body in a child through RunIsolated. Crash tests fork instead and judge the child by
 * its wait status.
 */
#include "support/AssertionReport.h"
#include "support/Diagnostics.h"
#include "support/Locator.h"
#include "support/Maintenance.h"
#include "support/MiniDumper.h"
#include "support/Registry.h"
#include "support/VersionBlock.h"

#include "../platform/win32/TestSupport.h"
#include "SupportTestSupport.h"
#include "VersionBlockFile.h"
#include "VmUtil/StringConv.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace Dunmere
{
namespace
{

using Dunmere::SupportTest::W;
namespace fs = std::filesystem;
using Kavro::to_string;
using Kavro::to_wstring;
using Kavro::Win32::IMessageBox;
using Kavro::Win32::Testing::FakeEnvironment;
using Kavro::Win32::Testing::ReadFile;
using Kavro::Win32::Testing::ScopedService;
using Kavro::Win32::Testing::ScriptedMessageBox;
using Kavro::Win32::Testing::TempHives;
using Kavro::Win32::Testing::WriteFile;

/// Counts failed checks of a body run in a child process, each described on standard error.
struct Checks
{
    // A count rather than a flag, so a body runs on after a failed check and describes every
    // failure in one run.
    int failures = 0;
    void operator()(bool condition, const char* what)
    {
        if (!condition)
        {
            // The parent process sees only an exit code, so the description has to travel on
            // standard error, which gtest prints when the exit check fails.
            std::fprintf(stderr, "check failed: %s\n", what);
            ++failures;
        }
    }
};

/// A made-up installation: registry hives, state and home folders, and a running module
/// "<root>/bin/Pellix" whose version data is a version block file.
class Support : public ::testing::Test
{
protected:
    // The environment is faked before anything asks for a folder, so state and logs land under the
    // temporary root. The module path is set only after the version file exists at that place.
    Support()
        : m_root(m_hives.folder.path()),
          m_environment({{"XDG_STATE_HOME", (m_root / "state").string()},
                         {"HOME", (m_root / "home").string()}})
    {
        m_module = m_root / "bin" / "Pellix";
        WriteFile(m_module, Testing::VersionBlockText("3.2.0.17", false));
        detail::SetModulePathForTesting(W(m_module));
        m_diagnostics = m_root / "state" / "Kavro" / "Kavro Diagnostics";
    }
    ~Support() override
    {
        detail::SetModulePathForTesting(L"");
        // The logging flags outlive the fixture, so they are switched off here for the next test
        // in the same process.
        detail::SetLoggingFlags(false, false);
    }
    // Creates the key if it is missing. Call it before RunIsolated, whose body reads the switches
    // when it starts the library.
    void SetSwitch(const wchar_t* name, DWORD value)
    {
        HKEY key = nullptr;
        ASSERT_TRUE(OpenRegistryKey(HKEY_CURRENT_USER, L"Software\\Kavro\\Pellix", key, true));
        ASSERT_TRUE(SetRegistryDWORD(key, name, value));
        RegCloseKey(key);
    }
    /// Runs `body` in a fresh process (whose assertion and logging flags start off); it passes
    /// when the body's checks all hold.
    template <class Body> void RunIsolated(Body body)
    {
        // The threadsafe style starts the test program again and runs the same test from its
        // beginning up to the exit check. The child therefore builds its own fixture, and setup
        // written before RunIsolated takes place in both processes. A plain fork would instead
        // inherit whatever flags earlier tests had left on.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The failure count is reduced to 0 or 1 because an exit status keeps only eight bits: a
        // count of 256 would otherwise read as success.
        EXPECT_EXIT(std::exit(body() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
    }

    // The order of these members matters: the root comes from the hives' folder, the environment
    // from the root, and the service registration further down from the box.
    TempHives m_hives;
    fs::path m_root;
    FakeEnvironment m_environment;
    fs::path m_module;
    fs::path m_diagnostics;
    std::shared_ptr<ScriptedMessageBox> m_box = std::make_shared<ScriptedMessageBox>();
    ScopedService<IMessageBox> m_boxService{m_box};
};

TEST_F(Support, JoinLines)
{
    EXPECT_EQ(JoinLines({L"a", L"b", L"c"}, L'\n'), L"a\nb\nc");
    // Every trailing separator is cut, including those that belong to the last line itself:
    // joining gives "a\nb\n\n", which becomes "a\nb".
    EXPECT_EQ(JoinLines({L"a", L"b\n\n"}, L'\n'), L"a\nb");
    EXPECT_EQ(JoinLines({}, L'\n'), L"");
    // Two empty lines join to a lone ";", which is then trimmed away as well.
    EXPECT_EQ(JoinLines({L"", L""}, L';'), L"");
}

TEST_F(Support, FlagOffNoBoxNoLog)
{
    RunIsolated(
        [this]
        {
            Checks check;
            std::vector<std::wstring> lines;
            SetDiagnosticSink([&lines](const std::wstring& line) { lines.push_back(line); });
            check(!AreAssertionsEnabled(), "reports are off at load");
            // A condition that really fails, so the silence checked below comes from the flag
            // being off and not from a passing assertion.
            const bool never = false;
            DUNMERE_ASSERT(never);
            check(m_box->calls.empty(), "no box");
            check(lines.empty(), "no log line");
            return check.failures;
        });
}

TEST_F(Support, ReportShowsTheBoxAndWritesTheLog)
{
    std::vector<std::wstring> lines;
    // The sink refers to the local vector, so the previous one must be put back before the test
    // returns.
    const auto previous =
        SetDiagnosticSink([&lines](const std::wstring& line) { lines.push_back(line); });
    ReportAssertion(L"Known.cpp", 42, L"a == b");
    SetDiagnosticSink(previous);

    ASSERT_EQ(m_box->calls.size(), 1u);
    const auto& call = m_box->calls[0];
    EXPECT_EQ(call.caption, L"Assertion Failure: Pellix");
    EXPECT_EQ(call.type, MB_ICONERROR | MB_OK);
    const std::wstring head = L"Module : <Pellix>\nAssertion : <a == b>\nFile : <Known.cpp>\n"
                              L"Line : 42\n\n";
    ASSERT_EQ(call.text.substr(0, head.size()), head);
    const std::wstring stack = call.text.substr(head.size());
    EXPECT_FALSE(stack.empty());
    EXPECT_NE(stack.back(), L'\n');
    // The trace must name the calling test, which shows that it was taken at the report and that
    // symbols were resolved.
    EXPECT_NE(stack.find(L"ReportShowsTheBoxAndWritesTheLog"), std::wstring::npos)
        << to_string(stack);
    // One report gives exactly two log entries: the heading line, which ends in a newline, and the
    // whole stack as a single entry without one.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"Known.cpp(42): Assertion in \"Pellix\" (a == b).\n");
    EXPECT_EQ(lines[1], stack);
}

TEST_F(Support, DiagnosticsOffTheBoxIsStillShown)
{
    ASSERT_FALSE(IsLoggingToFile() || IsLoggingToConsole());
    ReportAssertion(L"Known.cpp", 7, L"x");
    EXPECT_EQ(m_box->calls.size(), 1u);
    // With logging off, a report must not even create the state folder.
    EXPECT_FALSE(fs::exists(m_root / "state"));
}

TEST_F(Support, UnwritableDiagnosticsFolderGivesOneReport)
{
    // A regular file stands at the state path, so no folder can be created beneath it.
    WriteFile(m_root / "blocked", "a file where the state folder would be");
    FakeEnvironment environment({{"XDG_STATE_HOME", (m_root / "blocked").string()}});
    EnableAssertions();
    detail::SetLoggingFlags(false, true);
    ReportAssertion(L"Known.cpp", 7, L"x");
    // The folder failure met while logging this report must not raise a second box, or reporting
    // could feed itself.
    EXPECT_EQ(m_box->calls.size(), 1u);
    // A line written outside any report meets the folder failure and reports it once.
    m_box->calls.clear();
    WriteDiagnostic(L"line");
    EXPECT_EQ(m_box->calls.size(), 1u);
}

TEST_F(Support, StartupSwitches)
{
    // Only a DWORD of exactly 1 switches a start option on: 2 is off although it is not zero, and
    // the string "1" is off because of its type. A DWORD row carries its number as the single
    // character of `data`, which is cast back when written.
    const struct
    {
        const char* name;
        DWORD type;
        std::wstring data;
        bool on;
    } rows[] = {
        {"DWORD 1", REG_DWORD, std::wstring(L"\x01", 1), true},
        {"DWORD 2", REG_DWORD, std::wstring(L"\x02", 1), false},
        {"string 1", REG_SZ, L"1", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        HKEY key = nullptr;
        ASSERT_TRUE(OpenRegistryKey(HKEY_CURRENT_USER, L"Software\\Kavro\\Pellix", key, true));
        for (const wchar_t* name : {L"AssertStartup", L"DebugStartup"})
        {
            if (row.type == REG_DWORD)
                ASSERT_TRUE(SetRegistryDWORD(key, name, static_cast<DWORD>(row.data[0])));
            else
                ASSERT_TRUE(SetRegistryString(key, name, row.data.c_str()));
        }
        RegCloseKey(key);
        EXPECT_EQ(QueryAssertStartup(L"Kavro", L"Pellix"), row.on);
        EXPECT_EQ(QueryDebugStartup(L"Kavro", L"Pellix"), row.on);
        EXPECT_FALSE(QueryAssertStartup(L"Kavro", L"Other")); // missing key
    }
    ASSERT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, L"Software\\Kavro\\Pellix"), ERROR_SUCCESS);
    // Writing an unrelated value brings the key back, so the next checks meet an existing key
    // without the switches, unlike the missing key tested above.
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, L"Software\\Kavro\\Pellix", L"x", L"y"));
    EXPECT_FALSE(QueryAssertStartup(L"Kavro", L"Pellix")); // missing value
    EXPECT_FALSE(QueryDebugStartup(L"Kavro", L"Pellix"));
}

TEST_F(Support, DumpPaths)
{
    const std::wstring folder = W(m_diagnostics) + L"/";
    EXPECT_EQ(CMiniDumper::GetDumpPath(W(m_module)), folder + L"3.2.0.17_Pellix.dmp");
    // The fixture only composes this path, so the folder exists because asking for the dump path
    // created it.
    EXPECT_TRUE(fs::is_directory(m_diagnostics));
    const fs::path plain = m_root / "other" / "Pellix";
    WriteFile(plain, "no version data");
    EnableAssertions();
    // Empties the record first, so the single report expected below can only come from the next
    // call.
    TakeRecordedAssertions();
    EXPECT_EQ(CMiniDumper::GetDumpPath(W(plain)), folder + L"UnknownVersion_Pellix.dmp");
    const auto reports = TakeRecordedAssertions();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, L"bValid && \"Invalid version number\"");
}

// Kept from the sanitizers, which would stop at the null store before the fault.
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteThroughNull()
{
    // Both qualifiers are needed: the volatile pointer keeps the compiler from knowing it is null,
    // and the volatile target keeps the store from being dropped.
    volatile int* volatile target = nullptr;
    *target = 1;
}

/// Forks a child that crashes by a null write, with or without the handler; its wait status.
int CrashInChild(bool install)
{
    // Text still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The handler a crash falls back to is the default one, whatever the test run installed.
        ::signal(SIGSEGV, SIG_DFL);
        if (install)
        {
            // Allocated and never deleted, so the handler is still installed when the fault comes.
            static CMiniDumper* dumper = new CMiniDumper();
            (void)dumper;
        }
        WriteThroughNull();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // If the write did not fault, the child would leave through _exit(0) and the callers'
    // WIFSIGNALED check would fail.
    return status;
}

TEST_F(Support, CrashWritesABacktraceAndStillEndsTheProcess)
{
    const fs::path dump = m_diagnostics / "3.2.0.17_Pellix.dmp";
    // The run without a dumper is the control: the same crash leaves no dump, so the file found
    // later is the dumper's work.
    int status = CrashInChild(false);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_FALSE(fs::exists(dump));

    status = CrashInChild(true);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The handler must not swallow the crash: after writing, the process still dies of the
    // original signal, as its parent expects.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    ASSERT_TRUE(fs::exists(dump));
    const std::string text = ReadFile(dump);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("Fatal signal " + std::to_string(SIGSEGV) + "\nBacktrace:\n", 0), 0u)
        << text;
    // The two heading lines account for two newlines, so at least two more lines of backtrace must
    // follow.
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST_F(Support, DumperRestoresThePreviousHandlers)
{
    struct sigaction before[4] = {};
    const int signals[4] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
    for (int i = 0; i < 4; ++i)
        ::sigaction(signals[i], nullptr, &before[i]);
    {
        // The inner scope ends the dumper's life before the handlers are compared again; its
        // destructor has to restore all four and clear the installed path.
        CMiniDumper dumper;
        EXPECT_EQ(CMiniDumper::GetInstalledDumpPath(), W(m_diagnostics) + L"/3.2.0.17_Pellix.dmp");
        struct sigaction during
        {
        };
        ::sigaction(SIGSEGV, nullptr, &during);
        EXPECT_NE(during.sa_handler, before[0].sa_handler);
    }
    EXPECT_TRUE(CMiniDumper::GetInstalledDumpPath().empty());
    for (int i = 0; i < 4; ++i)
    {
        struct sigaction after
        {
        };
        ::sigaction(signals[i], nullptr, &after);
        EXPECT_EQ(after.sa_handler, before[i].sa_handler) << signals[i];
    }
}

// Start and stop tests, which choose the version data and switches first and then compare the
// observed steps in order.
class Initialisation : public Support
{
protected:
    /// The steps of the start and stop taken while running `body`.
    void Module(bool prerelease)
    {
        // Replaces the version file written by the fixture; the library reads it during its start,
        // so call this before RunIsolated.
        WriteFile(m_module, Testing::VersionBlockText("3.2.0.17", prerelease));
    }
};

TEST_F(Initialisation, ReleaseBuildWithoutSwitchesStartsNeither)
{
    Module(false);
    RunIsolated(
        []
        {
            Checks check;
            std::vector<std::wstring> steps;
            detail::SetLibraryStepObserver([&steps](const wchar_t* step)
                                           { steps.emplace_back(step); });
            // The third argument is false here, and no "minidumper" step appears; the switches
            // test passes true and gets one right after "name".
            InitialiseLibrary(L"Pellix", GetModuleHandleW(nullptr), false, true);
            check(steps == std::vector<std::wstring>{L"name", L"version", L"keep final log"},
                  "start steps");
            check(G_bLibraryInitialised && G_sApplicationName == L"Pellix", "started");
            check(G_hCurrentModule == reinterpret_cast<void*>(GetModuleHandleW(nullptr)),
                  "handle kept");
            check(!IsLoggingToFile() && !IsLoggingToConsole(), "no diagnostics");
            check(!AreAssertionsEnabled(), "no reports");
            // Cleared so that the stop sequence is compared on its own.
            steps.clear();
            UninitialiseLibrary();
            // The stop goes through all five steps, even "minidumper" and "diagnostics", which
            // this start never took. The name is set first and released last.
            check(steps == std::vector<std::wstring>{L"minidumper", L"diagnostics", L"version",
                                                     L"identification", L"name"},
                  "stop steps");
            check(!G_bLibraryInitialised && G_sApplicationName.empty() &&
                      G_hCurrentModule == nullptr,
                  "stopped");
            return check.failures;
        });
}

TEST_F(Initialisation, PrereleaseBuildStartsDiagnostics)
{
    Module(true);
    RunIsolated(
        [this]
        {
            Checks check;
            std::vector<std::wstring> steps;
            detail::SetLibraryStepObserver([&steps](const wchar_t* step)
                                           { steps.emplace_back(step); });
            InitialiseLibrary(L"Pellix", GetModuleHandleW(nullptr), false, true);
            // There is no "assertions" step here, yet reports are on afterwards, because starting
            // the diagnostics enables them too.
            check(steps == std::vector<std::wstring>{L"name", L"version", L"diagnostics",
                                                     L"keep final log"},
                  "start steps");
            check(IsLoggingToFile() && IsLoggingToConsole(), "diagnostics on");
            check(AreAssertionsEnabled(), "reports on with the diagnostics");
            WriteDiagnostic(L"a line");
            UninitialiseLibrary();
            check(!IsLoggingToFile(), "file logging off");
            // Checked after the stop, since the log has to outlast the library.
            check(fs::exists(m_diagnostics / "Pellix.log"), "final log written");
            return check.failures;
        });
}

TEST_F(Initialisation, SwitchesStartDiagnosticsAndReports)
{
    Module(false);
    // The version data is not a prerelease, so any diagnostics below are due to this switch alone.
    SetSwitch(L"DebugStartup", 1);
    RunIsolated(
        []
        {
            Checks check;
            InitialiseLibrary(L"Pellix", GetModuleHandleW(nullptr), false, true);
            check(IsLoggingToFile(), "DebugStartup starts the diagnostics");
            UninitialiseLibrary();
            return check.failures;
        });
    // Removes DebugStartup, so the second half shows what AssertStartup does by itself: reports
    // without file logging.
    ASSERT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, L"Software\\Kavro\\Pellix"), ERROR_SUCCESS);
    SetSwitch(L"AssertStartup", 1);
    RunIsolated(
        []
        {
            Checks check;
            std::vector<std::wstring> steps;
            detail::SetLibraryStepObserver([&steps](const wchar_t* step)
                                           { steps.emplace_back(step); });
            InitialiseLibrary(L"Pellix", GetModuleHandleW(nullptr), true, true);
            check(steps == std::vector<std::wstring>{L"name", L"minidumper", L"version",
                                                     L"assertions", L"keep final log"},
                  "start steps");
            check(!IsLoggingToFile(), "no diagnostics");
            check(AreAssertionsEnabled(), "AssertStartup switches reports on");
            check(!CMiniDumper::GetInstalledDumpPath().empty(), "crash handler installed");
            UninitialiseLibrary();
            check(CMiniDumper::GetInstalledDumpPath().empty(), "crash handler removed");
            return check.failures;
        });
}

TEST_F(Initialisation, SecondStartKeepsTheSecondNameAndIsReported)
{
    Module(false);
    SetSwitch(L"AssertStartup", 1);
    RunIsolated(
        [this]
        {
            Checks check;
            // Serves only as an address that differs from the real module handle, so the test can
            // tell which handle was kept.
            static const char other = 0;
            InitialiseLibrary(L"First", GetModuleHandleW(nullptr), false, true);
            // Drops anything the first start recorded, leaving only reports made by the second.
            TakeRecordedAssertions();
            InitialiseLibrary(L"Second", reinterpret_cast<HINSTANCE>(const_cast<char*>(&other)),
                              false, true);
            const auto reports = TakeRecordedAssertions();
            bool reported = false;
            // Searches for the one expression instead of expecting a fixed count, so other reports
            // of the second start do not disturb the test.
            for (const auto& report : reports)
                reported = reported || report.expression == L"!G_bLibraryInitialised";
            check(reported, "second start reported");
            check(!m_box->calls.empty(), "report shown");
            check(G_sApplicationName == L"Second", "second name kept");
            check(G_hCurrentModule == &other, "second handle kept");
            // Starts are not counted: a single stop clears the name and handle even after two
            // starts.
            UninitialiseLibrary();
            check(G_sApplicationName.empty() && G_hCurrentModule == nullptr, "stopped");
            return check.failures;
        });
}

} // namespace
} // namespace Dunmere
