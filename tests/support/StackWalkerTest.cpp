/*
 * Exercises the stack walker, the console wrapper and clipboard reading of the support library.
 * The walker tests recurse to a known depth, so the lines they get back can be counted by function
 * name. The clipboard tests put a recording double in place of the clipboard service and choose
 * its content before each read. The walk gate and the diagnostic sink are shared beyond a single
 * test, so a test that changes one puts it back before it checks the outcome.
 */
#include "support/StackWalker.h"
#include "support/ClipBoard.h"
#include "support/Diagnostics.h"
#include "support/GUIConsole.h"

#include "VmUtil/StringConv.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cwctype>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace Dunmere
{
namespace
{

using Kavro::Win32::IClipboard;
using Kavro::Win32::Testing::RecordingClipboard;
using Kavro::Win32::Testing::ScopedService;

// Kept from being inlined, merged or turned into a loop, so each level is a frame of its own.
#if defined(__clang__)
#define PX_FRAME_OF_ITS_OWN __attribute__((noinline))
#else
#define PX_FRAME_OF_ITS_OWN __attribute__((noinline, noclone))
#endif
// Calls itself until depth is 1 and walks there, so a call with depth 12 has twelve frames of this
// function on the stack. A depth of 0 or less walks at once, as 1 does.
PX_FRAME_OF_ITS_OWN std::vector<std::wstring> WalkFromDepth(int depth, std::size_t count)
{
    std::vector<std::wstring> lines;
    if (depth <= 1)
        lines = CStackWalker().GetLines(count);
    else
        lines = WalkFromDepth(depth - 1, count);
    // Leaves work to do after the recursive call returns, so that call cannot become a jump that
    // reuses the frame.
    asm volatile("" ::: "memory");
    return lines;
}

std::size_t CountNaming(const std::vector<std::wstring>& lines, const wchar_t* name)
{
    std::size_t count = 0;
    for (const auto& line : lines)
        count += line.find(name) != std::wstring::npos ? 1 : 0;
    return count;
}

TEST(StackWalker, ListsTheCallersFrames)
{
    const auto lines = WalkFromDepth(12, 50);
    // Stops the test here on a short list, since front() below needs at least one line.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_LE(lines.size(), 50u);
    EXPECT_GE(CountNaming(lines, L"WalkFromDepth"), 12u);
    // The first line is the function that made the walker.
    EXPECT_NE(lines.front().find(L"WalkFromDepth"), std::wstring::npos)
        << Kavro::to_string(lines.front());
    for (const auto& line : lines)
    {
        // An assertion rather than an expectation, because back() on an empty line is undefined.
        ASSERT_FALSE(line.empty());
        EXPECT_FALSE(std::iswspace(static_cast<wint_t>(line.back()))) << Kavro::to_string(line);
    }
}

TEST(StackWalker, GetLinesTakesTheFirstOnes)
{
    const auto all = WalkFromDepth(5, 1000);
    const auto three = WalkFromDepth(5, 3);
    // Must hold before the iterators below step past the first line of this list.
    ASSERT_EQ(three.size(), 3u);
    EXPECT_TRUE(WalkFromDepth(5, 0).empty());
    // The same calls lead here, so the first three lines agree but for the deepest's line.
    EXPECT_EQ(std::vector<std::wstring>(all.begin() + 1, all.begin() + 3),
              std::vector<std::wstring>(three.begin() + 1, three.end()));
}

TEST(StackWalker, GateOffGivesNoLines)
{
    ASSERT_TRUE(CStackWalker::IsWalkEnabled());
    CStackWalker::SetWalkEnabled(false);
    const auto lines = WalkFromDepth(3, 50);
    // The gate is static, so it is opened again before any result is checked, and the last walk
    // shows that lines come back.
    CStackWalker::SetWalkEnabled(true);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(WalkFromDepth(3, 50).empty());
}

TEST(GUIConsole, StandardStreamsStayUsable)
{
    {
        // The inner scope destroys the console object first, so the checks after it show that the
        // streams outlive it.
        CGUIConsole console;
        EXPECT_EQ(console.m_bConsole, ::isatty(STDOUT_FILENO) == 1);
        EXPECT_GE(std::fputs("", stdout), 0);
        EXPECT_GE(std::fprintf(stderr, "%s", ""), 0);
    }
    EXPECT_GE(std::fputs("", stdout), 0);
    EXPECT_EQ(std::fflush(stdout), 0);
    std::cout << std::flush;
    EXPECT_TRUE(std::cout.good());
    EXPECT_EQ(std::ferror(stdout), 0);
}

class ClipBoard : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingClipboard> m_clipboard = std::make_shared<RecordingClipboard>();
    // Built from m_clipboard, which therefore has to be declared first: members are initialised in
    // declaration order.
    ScopedService<IClipboard> m_service{m_clipboard};
    HWND m_window = nullptr;
};

TEST_F(ClipBoard, ReadsTextUpToTheFirstNul)
{
    // In the NUL row the literal is split because "\034" would be read as one octal escape. The
    // length 5 keeps all of 1, 2, NUL, 3, 4, and the read must stop after "12".
    const struct
    {
        const char* name;
        std::optional<std::wstring> content;
        bool read;
        std::wstring expected;
    } rows[] = {
        {"lines", std::wstring(L"1.5\t2\r\n3\t4\r\n"), true, L"1.5\t2\r\n3\t4\r\n"},
        {"embedded NUL",
         std::wstring(L"12\0"
                      L"34",
                      5),
         true, L"12"},
        {"beyond U+FFFF", std::wstring(L"\U0001F600 \u00E9x"), true, L"\U0001F600 \u00E9x"},
        {"empty text", std::wstring(), true, L""},
        {"no text", std::nullopt, false, L"as it was"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_clipboard->content = row.content;
        // A marker value: the row without text must leave it alone, while the row with empty text
        // must replace it with an empty string.
        std::wstring text = L"as it was";
        CClipBoard clipboard(m_window);
        EXPECT_EQ(clipboard.Get(text), row.read);
        EXPECT_EQ(text, row.expected);
    }
}

TEST_F(ClipBoard, TracesOnlyWhileLoggingIsOn)
{
    m_clipboard->content = std::wstring(L"x");
    std::vector<std::wstring> lines;
    {
        std::wstring text;
        CClipBoard clipboard(m_window);
        EXPECT_TRUE(clipboard.Get(text));
    }
    // With both kinds of logging off, the sink set next is what turns tracing on.
    ASSERT_FALSE(IsLoggingToConsole() || IsLoggingToFile());
    const auto previous =
        SetDiagnosticSink([&lines](const std::wstring& line) { lines.push_back(line); });
    {
        // The scope has to end before the sink is restored, as two of the expected lines come from
        // destruction.
        std::wstring text;
        CClipBoard clipboard(m_window);
        EXPECT_TRUE(clipboard.Get(text));
    }
    // The sink holds a reference to the local `lines`, so it must not stay installed after this
    // test.
    SetDiagnosticSink(previous);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"Dunmere::CClipBoard::CClipBoard()\n",
                                                L"Dunmere::CClipBoard::Get(...)\n",
                                                L"Dunmere::CClipBoard::~CClipBoard()\n",
                                                L"Dunmere::CClipBoard::ReleaseAllocation()\n"}));
}

} // namespace
} // namespace Dunmere
