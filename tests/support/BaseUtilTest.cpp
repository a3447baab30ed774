/*
 * Checks the helpers for formatting, number parsing, tokenizing and number patterns, largely
 * through tables of input and expected result. The parsing loops preset the output to a marker, so
 * a rejected text is also shown to leave it untouched. The real-number regex is shared by the
 * whole process, so the test that rebuilds it for another locale puts it back at its end. What
 * loading does under a broken user locale cannot be seen from a process already running, so one
 * test spawns this same executable with a changed environment and judges it by exit code and
 * output.
 */
#include "support/BaseUtil.h"
#include "support/Maintenance.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program. It has to stand at global scope,
// outside the namespaces, to name the C library's symbol.
extern char** environ;

namespace Dunmere
{
namespace
{

TEST(FormatString, WideTextNumbersAndLongResults)
{
    EXPECT_EQ(FormatString(L"%ls = %d", L"Gr\u00fc\u00dfe", -3), L"Gr\u00fc\u00dfe = -3");
    // The conversions pad each number to four hex digits, so 0x409 and 0x4B0 join to 040904B0. The
    // casts match the h length modifier.
    EXPECT_EQ(FormatString(L"\\StringFileInfo\\%04hX%04hX\\%ls", static_cast<unsigned short>(0x409),
                           static_cast<unsigned short>(0x4B0), L"ProductName"),
              L"\\StringFileInfo\\040904B0\\ProductName");
    EXPECT_EQ(FormatString(L"%lld|%llu", std::numeric_limits<long long>::min(),
                           std::numeric_limits<unsigned long long>::max()),
              L"-9223372036854775808|18446744073709551615");
    // The result has 5002 characters, the text and its two brackets, and must come back whole, not
    // cut to some buffer size.
    const std::wstring longText(5000, L'x');
    EXPECT_EQ(FormatString(L"<%ls>", longText.c_str()), L"<" + longText + L">");
    EXPECT_EQ(FormatString(L""), L"");
    // A null format gives the same empty text as an empty one.
    EXPECT_EQ(FormatString(nullptr), L"");
}

TEST(NumberToString, LimitsOfEachWidth)
{
    struct Case
    {
        std::wstring text;
        const wchar_t* expected;
    };
    // Each argument's type picks the overload. The long rows stay within 32-bit limits because
    // long is 32 bits wide on some platforms, so the expected text holds on both kinds.
    const Case cases[] = {
        {NumberToString(std::numeric_limits<int>::min()), L"-2147483648"},
        {NumberToString(std::numeric_limits<int>::max()), L"2147483647"},
        {NumberToString(0), L"0"},
        {NumberToString(static_cast<long>(INT32_MIN)), L"-2147483648"},
        {NumberToString(static_cast<unsigned long>(UINT32_MAX)), L"4294967295"},
        {NumberToString(std::numeric_limits<long long>::min()), L"-9223372036854775808"},
        {NumberToString(std::numeric_limits<long long>::max()), L"9223372036854775807"},
        {NumberToString(std::numeric_limits<unsigned long long>::max()), L"18446744073709551615"},
        // The fixed-width 64-bit types land on the long forms, which keep every digit here.
        {NumberToString(std::numeric_limits<std::int64_t>::min()), L"-9223372036854775808"},
        {NumberToString(std::numeric_limits<std::uint64_t>::max()), L"18446744073709551615"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.text, row.expected);
}

TEST(StringToInt64, OnlyAnOptionalMinusAndDigits)
{
    struct Case
    {
        const wchar_t* text;
        bool accepted;
        std::int64_t value;
    };
    // Overflow counts as accepted: twenty nines exceed the 64-bit range and give the maximum, so
    // the return value does not tell a clamped number from an exact one. Leading zeros stay
    // decimal (007 is 7), and digits outside ASCII are refused.
    const Case cases[] = {
        {L"-12", true, -12},
        {L"0", true, 0},
        {L"007", true, 7},
        {L"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {L"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {L"99999999999999999999", true, std::numeric_limits<std::int64_t>::max()},
        {L"+1", false, 0},
        {L" 1", false, 0},
        {L"1 ", false, 0},
        {L"1.0", false, 0},
        {L"", false, 0},
        {L"-", false, 0},
        {L"--1", false, 0},
        {L"1-", false, 0},
        {L"1e3", false, 0},
        {L"0x10", false, 0},
        {L"\u0661", false, 0}, // ARABIC-INDIC DIGIT ONE
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.text)));
        // No row expects 4711, so finding it afterwards proves that a rejected text wrote nothing.
        std::int64_t value = 4711;
        EXPECT_EQ(StringToInt64(row.text, value), row.accepted);
        EXPECT_EQ(value, row.accepted ? row.value : 4711);
    }
}

TEST(StringToInt, WholeTextLeadingBlanksAndClamping)
{
    struct Case
    {
        const wchar_t* text;
        bool accepted;
        std::int32_t value;
    };
    // The rules are looser than for StringToInt64: leading blanks, a plus sign and an empty text
    // (giving 0) are accepted. Blanks alone or after the number are still refused. Values clamp to
    // 32 bits, so 2147483648 gives 2147483647.
    const Case cases[] = {
        {L"  12", true, 12},
        {L"\t-7", true, -7},
        {L"+5", true, 5},
        {L"", true, 0},
        {L"2147483647", true, INT32_MAX},
        {L"2147483648", true, INT32_MAX},
        {L"-2147483648", true, INT32_MIN},
        {L"-2147483649", true, INT32_MIN},
        {L"99999999999999999999999", true, INT32_MAX},
        {L"12 ", false, 0},
        {L"   ", false, 0},
        {L"1.5", false, 0},
        {L"abc", false, 0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.text)));
        std::int32_t value = 4711;
        EXPECT_EQ(StringToInt(row.text, value), row.accepted);
        EXPECT_EQ(value, row.accepted ? row.value : 4711);
    }
    std::int32_t value = 1;
    EXPECT_FALSE(StringToInt(nullptr, value));
    EXPECT_EQ(value, 1);
}

TEST(Tokenize, RunsAndEndsOfDelimitersGiveNoEmptyTokens)
{
    using Tokens = std::vector<std::wstring>;
    struct Case
    {
        const wchar_t* input;
        const wchar_t* delimiters;
        Tokens tokens;
    };
    // The second argument is a set of single characters, not one separator string: with ",;" the
    // text "a,,b;c;" splits at either, and the double comma and the final semicolon add nothing.
    const Case cases[] = {
        {L",;,,", L",;", {}},
        {L"", L",", {}},
        {L"a,,b;c;", L",;", {L"a", L"b", L"c"}},
        {L";;first", L";", {L"first"}},
        {L"one piece", L",", {L"one piece"}},
        {L"x y\tz", L" \t", {L"x", L"y", L"z"}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.input)));
        EXPECT_EQ(Tokenize(row.input, row.delimiters), row.tokens);
    }
}

TEST(Tokenize, MissingInputOrDelimitersAreChecked)
{
    // Failed checks are recorded once reports are on. The first take empties the record, so that
    // reports left by earlier tests are not counted below.
    EnableAssertions();
    TakeRecordedAssertions();
    EXPECT_TRUE(Tokenize(nullptr, L",").empty());
    // Without delimiters, whether empty or null, the input comes back as one token, and the failed
    // check is still reported.
    EXPECT_EQ(Tokenize(L"a,b", L""), std::vector<std::wstring>{L"a,b"});
    EXPECT_EQ(Tokenize(L"a,b", nullptr), std::vector<std::wstring>{L"a,b"});
    const auto reports = TakeRecordedAssertions();
    // One report for each of the three calls, in call order.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].expression, L"szInput != NULL");
    EXPECT_NE(reports[1].expression.find(L"szDelimiters"), std::wstring::npos);
}

/// A locale whose decimal separator is a comma, whatever locales the machine has.
struct CommaPunctuation : std::numpunct<wchar_t>
{
    // The virtual hook behind decimal_point(), which is how a locale's separator is read.
    wchar_t do_decimal_point() const override { return L','; }
};

TEST(NumberPatterns, IntegerAndRealPatterns)
{
    EXPECT_TRUE(std::regex_match(L"-12", GetIntegerRegex()));
    EXPECT_FALSE(std::regex_match(L"+12", GetIntegerRegex()));
    // The parts are all optional, which lets ".5" and "12" match, and an empty text too.
    EXPECT_EQ(MakeRealNumberPattern(L'.'), L"^-?[0-9]*\\.?[0-9]*([eE][-+]?[0-9]+)?$");

    const std::wregex point(MakeRealNumberPattern(L'.'));
    for (const wchar_t* text : {L"1.5", L"-0.25e-3", L".5", L"12", L"7E+10"})
        EXPECT_TRUE(std::regex_match(text, point)) << testing::PrintToString(std::wstring(text));
    // "1x5" would match if the full stop were not escaped, "1e" lacks the digit an exponent needs,
    // and a plus sign is allowed in the exponent but not in front.
    for (const wchar_t* text : {L"1,5", L"1.5.1", L"+1", L"1e", L"1x5"})
        EXPECT_FALSE(std::regex_match(text, point)) << testing::PrintToString(std::wstring(text));
}

TEST(NumberPatterns, CommaLocaleEscapesTheComma)
{
    // The locale takes ownership of the facet and deletes it with its last copy, so the plain new
    // needs no delete.
    BuildRealNumberRegex(std::locale(std::locale::classic(), new CommaPunctuation));
    EXPECT_EQ(GetRealNumberPattern(), L"^-?[0-9]*\\,?[0-9]*([eE][-+]?[0-9]+)?$");
    EXPECT_TRUE(std::regex_match(L"-1,5e3", GetRealNumberRegex()));
    EXPECT_FALSE(std::regex_match(L"1.5", GetRealNumberRegex()));

    BuildRealNumberRegex(std::locale::classic());
    EXPECT_EQ(GetRealNumberPattern(), MakeRealNumberPattern(L'.'));
    EXPECT_TRUE(std::regex_match(L"1.5", GetRealNumberRegex()));
    // Leaves the shared regex as the default call builds it, for the tests that follow.
    BuildRealNumberRegex();
}

// Run by UnbuildableUserLocaleStillLoads in a process of its own: the library loaded although
// the user's locale could not be built, and kept the full stop.
TEST(NumberPatterns, DISABLED_LoadedUnderTheUnbuildableLocale)
{
    // Proves the precondition first: if this locale could be built, the checks below would show
    // nothing about the fallback.
    EXPECT_THROW(std::locale(""), std::runtime_error);
    EXPECT_EQ(GetRealNumberPattern(), MakeRealNumberPattern(L'.'));
    EXPECT_TRUE(std::regex_match(L"2.5", GetRealNumberRegex()));
}

TEST(NumberPatterns, UnbuildableUserLocaleStillLoads)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        // The LC_ variables override LANG, so one left in place could hide the bad name set below.
        if (text.rfind("LANG=", 0) != 0 && text.rfind("LC_", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("LANG=xx_YY.UTF-8"); // a locale no machine has
    // The pointers are taken after the last string is added, since growth of the vector could move
    // the strings. The list must end with a null pointer.
    std::vector<char*> envp;
    for (auto& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    // The child resolves this link before the exec, while it still runs this executable, so no
    // path has to be known.
    const std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=NumberPatterns.DISABLED_LoadedUnderTheUnbuildableLocale";
    // GoogleTest skips names that start with DISABLED_ unless this flag is given, even when the
    // filter selects them.
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {const_cast<char*>(program.c_str()), filter.data(), disabled.data(), nullptr};

    char outputName[] = "/tmp/px-support-locale-XXXXXX";
    // mkstemp writes the real name over the X's, so the name has to be a writable array.
    const int output = ::mkstemp(outputName);
    ASSERT_NE(output, -1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
    pid_t child = -1;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output);
    // posix_spawn returns the error number itself instead of setting errno.
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    std::ifstream in(outputName);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(outputName);
    ASSERT_TRUE(WIFEXITED(status)) << text.str();
    EXPECT_EQ(WEXITSTATUS(status), 0) << text.str();
    // A run in which the filter matched no test can also exit with 0, so the summary must show
    // that one test really ran.
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
}

} // namespace
} // namespace Dunmere
