#pragma once

// The current call stack as text lines, for assertion reports and diagnostics logs.
//
// The walk is Boost.Stacktrace's; each frame gives one line, "<function>" followed by
// " at <file>:<line>" when the build's line tables name the place (an address stands in for a
// function without a symbol), trailing white space trimmed. The first line is the caller of the
// constructor.
//
// Windows walks only when the program's symbol file lies beside it. Here symbol names come from
// the module itself, so that gate is a switch of our own, SetWalkEnabled: on by default, and
// while off the walk gives no lines (as a module without symbols would).

#include <string>
#include <vector>

namespace Dunmere
{

class CStackWalker
{
public:
    /// Walks the calling thread's stack at once.
    CStackWalker();
    virtual ~CStackWalker();
    CStackWalker(const CStackWalker&) = delete;
    CStackWalker& operator=(const CStackWalker&) = delete;

    /// The first min(count, number of lines) lines, in walk order.
    std::vector<std::wstring> GetLines(std::size_t count) const;

    /// Switches the walk on or off for walkers made later; on when the library is loaded.
    static void SetWalkEnabled(bool enabled);
    static bool IsWalkEnabled();

private:
    std::vector<std::wstring> m_lines;
};

} // namespace Dunmere
