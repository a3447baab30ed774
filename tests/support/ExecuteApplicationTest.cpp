/*
 * Exercises starting a program from one command line and splitting such a line into program and
 * arguments. The fixture copies a helper program into a fresh temporary folder; a started child
 * writes the arguments, folder and marker it received to a file, which the tests read back and
 * compare field by field. The splitting test needs no child and checks the quoting rules directly.
 */
#include "support/FileUtilities.h"

#include "BuildTree.h"
#include "SupportTestSupport.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace Dunmere
{
namespace
{

using Dunmere::SupportTest::W;
namespace fs = std::filesystem;
using Kavro::to_wstring;

// What the child wrote: its arguments after the output file, its working folder, the marker.
std::vector<std::string> ReadChildRecord(const fs::path& file)
{
    // Fields are split at NUL with no NUL after the last, so n separators give n + 1 parts and
    // empty arguments survive: a\0\0b reads as "a", "", "b". An empty file gives one empty part.
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true)
    {
        const auto end = text.find('\0', start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

class ExecuteApplication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pxlaunch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Blanks in both the folder and the program name force the command line to quote the path.
        fs::create_directory(m_root / "dir with blanks");
        m_child = m_root / "dir with blanks" / "argv writer";
        fs::copy_file(Kavro::Tests::InBuildTree(PX_ARGV_WRITER), m_child);
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    fs::path m_root;
    fs::path m_child;
};

TEST_F(ExecuteApplication, ArgumentsReachTheChildUnchanged)
{
    const fs::path out = m_root / "out";
    // The raw literal opens with the quote that closes the output path. In "tail\\" the two
    // backslashes before the quote become one and the quote still closes, while $HOME and `id`
    // must arrive unexpanded, as no shell may touch the line.
    const std::wstring line = L"\"" + W(m_child) + L"\" \"" + W(out) +
                              LR"(" "a b" "say \"hi\"" x;y "" rm\ -rf $HOME `id` C:\dir\ "tail\\")";
    // Each entry ends in NUL and an empty one ends the block; the literal's own terminator
    // supplies the second NUL after OTHER=1.
    const wchar_t environment[] = L"PX_ARGV_MARKER=set\0OTHER=1\0";
    ASSERT_TRUE(Util::executeApplication(line.c_str(), W(m_root).c_str(), true, true, environment));
    // The working folder is compared in canonical form, since the temporary folder may be reached
    // through a symbolic link.
    const std::vector<std::string> expected{"a b",
                                            "say \"hi\"",
                                            "x;y",
                                            "",
                                            "rm\\",
                                            "-rf",
                                            "$HOME",
                                            "`id`",
                                            "C:\\dir\\",
                                            "tail\\",
                                            fs::canonical(m_root).string(),
                                            "set"};
    EXPECT_EQ(ReadChildRecord(out), expected);
}

TEST_F(ExecuteApplication, UnquotedProgramAndInheritedEnvironment)
{
    fs::copy_file(Kavro::Tests::InBuildTree(PX_ARGV_WRITER), m_root / "plain");
    const fs::path out = m_root / "out2";
    const std::wstring line = W(m_root / "plain") + L"\t" + W(out) + L"  one";
    ASSERT_TRUE(Util::executeApplication(line.c_str(), nullptr, true));
    const auto record = ReadChildRecord(out);
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], "one");
    EXPECT_EQ(record[1], fs::current_path().string());
}

TEST_F(ExecuteApplication, NothingStartsWithoutTheClosingQuoteOrAnAbsoluteProgram)
{
    const fs::path out = m_root / "never";
    for (const std::wstring& line :
         {L"\"" + W(m_child) + L" " + W(out), L"argv_writer " + W(out), std::wstring(),
          L"\"" + W(m_root / "missing") + L"\" " + W(out)})
    {
        SCOPED_TRACE(Kavro::to_string(line));
        EXPECT_FALSE(Util::executeApplication(line.c_str(), nullptr, true));
    }
    EXPECT_FALSE(Util::executeApplication(nullptr));
    EXPECT_FALSE(fs::exists(out));
}

TEST(SplitCommandLine, BackslashesCountOnlyBeforeAQuote)
{
    struct Case
    {
        const wchar_t* line;
        const wchar_t* program;
        std::list<std::wstring> arguments;
    };
    // Before a quote, backslashes pair up: three give one backslash and a literal quote, four give
    // two and a quote that opens or closes. Elsewhere they stay as written. A quote left open in
    // an argument runs to the end of the line, and text touching the program's closing quote
    // becomes the first argument.
    const Case cases[] = {
        {LR"("/p q/r" a)", L"/p q/r", {L"a"}},
        {LR"(/p a\\\"b c)", L"/p", {LR"(a\"b)", L"c"}},
        {LR"(/p a\\\\"b c" d)", L"/p", {LR"(a\\b c)", L"d"}},
        {LR"(/p a\\b "")", L"/p", {LR"(a\\b)", L""}},
        {LR"(/p "open end)", L"/p", {L"open end"}},
        {LR"("/p"x y)", L"/p", {L"x", L"y"}},
        {L"/p", L"/p", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.line));
        std::wstring program;
        std::list<std::wstring> arguments;
        ASSERT_TRUE(Util::SplitCommandLine(c.line, program, arguments));
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(arguments, c.arguments);
    }
    std::wstring program;
    std::list<std::wstring> arguments;
    // An open quote around the program, unlike one in an argument, is an error.
    EXPECT_FALSE(Util::SplitCommandLine(L"\"/p a b", program, arguments));
}

} // namespace
} // namespace Dunmere
