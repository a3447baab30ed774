#include "support/Maintenance.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Dunmere
{
namespace
{

/// One row of the protocol table, run in a process whose assertion flag starts off.
struct ProtocolCase
{
    const char* name;
    bool enabled;
    bool condition;
    bool verify; ///< DUNMERE_VERIFY, else DUNMERE_ASSERT
    int evaluations;
    bool reported;
};

int Fail(const char* row, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", row, what);
    return 1;
}

/// Runs the table; the number of failed checks, each described on standard error.
int RunProtocolTable()
{
    const ProtocolCase cases[] = {
        {"assert, off, false", false, false, false, 0, false},
        {"assert, off, true", false, true, false, 0, false},
        {"verify, off, false", false, false, true, 1, false},
        {"verify, off, true", false, true, true, 1, false},
        {"assert, on, true", true, true, false, 1, false},
        {"assert, on, false", true, false, false, 1, true},
        {"verify, on, true", true, true, true, 1, false},
        {"verify, on, false", true, false, true, 1, true},
    };
    int failures = 0;
    if (AreAssertionsEnabled())
        failures += Fail("start", "assertion reports are on when the library is loaded");
    for (const ProtocolCase& row : cases)
    {
        if (row.enabled)
            EnableAssertions();
        TakeRecordedAssertions();
        int evaluations = 0;
        int line = 0;
        if (row.verify)
        {
            // clang-format off
            line = __LINE__; DUNMERE_VERIFY((++evaluations, row.condition));
            // clang-format on
        }
        else
        {
            // clang-format off
            line = __LINE__; DUNMERE_ASSERT((++evaluations, row.condition));
            // clang-format on
        }
        const auto reports = TakeRecordedAssertions();
        if (evaluations != row.evaluations)
            failures += Fail(row.name, "the expression ran a wrong number of times");
        if (reports.size() != (row.reported ? 1u : 0u))
            failures += Fail(row.name, "wrong number of reports");
        if (row.reported && reports.size() == 1)
        {
            if (reports[0].file != L"AssertionTest.cpp")
                failures += Fail(row.name, "the report names another file");
            if (reports[0].line != line)
                failures += Fail(row.name, "the report names another line");
            if (reports[0].expression != L"(++evaluations, row.condition)")
                failures += Fail(row.name, "the report holds another expression text");
        }
    }
    if (!AreAssertionsEnabled())
        failures += Fail("end", "assertion reports went off again");
    return failures;
}

TEST(AssertionProtocol, OffOnTrueOnFalse)
{
    // A fresh process, whose flag is still off whatever the other tests switched on. A debug
    // break there, untraced, would end it with SIGTRAP.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunProtocolTable() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(AssertionProtocol, NotTracedMeansNoDebugger)
{
    EXPECT_FALSE(IsDebuggerAttached());
}

// A traced process stops at a failed check and goes on when the debugger lets it.
TEST(AssertionProtocol, DebugBreakOnlyWhenTraced)
{
    enum : int
    {
        kPassed = 0,
        kNoTrace = 77,
        kNotAttached = 2,
        kWrongReports = 3
    };
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(kNoTrace);
        if (!IsDebuggerAttached())
            ::_exit(kNotAttached);
        EnableAssertions();
        TakeRecordedAssertions();
        const bool never = false;
        DUNMERE_ASSERT(never);
        ::_exit(TakeRecordedAssertions().size() == 1 ? kPassed : kWrongReports);
    }
    int traps = 0;
    int status = 0;
    for (int events = 0; events < 100; ++events)
    {
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!WIFSTOPPED(status))
            break;
        const int signal = WSTOPSIG(status);
        if (signal == SIGTRAP)
            ++traps;
        // The debugger swallows the break and lets the program go on; others pass through.
        ::ptrace(PTRACE_CONT, child, nullptr, signal == SIGTRAP ? 0 : signal);
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoTrace)
        GTEST_SKIP() << "this machine does not allow tracing";
    EXPECT_EQ(WEXITSTATUS(status), kPassed);
    EXPECT_EQ(traps, 1);
}

TEST(LibraryState, CurrentModuleAssertsThatTheLibraryIsStarted)
{
    ASSERT_FALSE(G_bLibraryInitialised);
    EnableAssertions();
    TakeRecordedAssertions();
    EXPECT_EQ(GetCurrentModule(), nullptr);
    const auto reports = TakeRecordedAssertions();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, L"G_bLibraryInitialised");
    EXPECT_EQ(reports[0].file, L"Maintenance.cpp");
    EXPECT_TRUE(GetApplicationName().empty());
}

} // namespace
} // namespace Dunmere
