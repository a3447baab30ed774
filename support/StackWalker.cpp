/*
 * Turns the stack into text once, in the constructor, and hands out copies of the lines later.
 * FrameText does the symbol lookup for one frame at a time, so that cost falls on construction and
 * not on GetLines. The process-wide switch is read when a walker is made; changing it leaves
 * existing walkers as they are.
 */
#include "support/StackWalker.h"

#include "VmUtil/StringConv.h"

#include <boost/stacktrace.hpp>

#include <atomic>
#include <cstdio>
#include <cwctype>

namespace Dunmere
{

namespace
{

// Atomic, so threads may switch it while others build walkers. Relaxed order is enough, as no
// other data is published through the flag.
std::atomic<bool> g_bWalkEnabled{true};

std::wstring FrameText(const boost::stacktrace::frame& frame)
{
    std::string text = frame.name();
    if (text.empty())
    {
        // Room for "0x", two hex digits per pointer byte and the NUL: 19 characters with 8-byte
        // pointers.
        char address[2 + 2 * sizeof(void*) + 1] = {};
        std::snprintf(address, sizeof address, "%p", frame.address());
        text = address;
    }
    const std::string file = frame.source_file();
    const std::size_t line = frame.source_line();
    if (!file.empty() && line != 0)
        text += " at " + file + ":" + std::to_string(line);
    std::wstring wide = Kavro::to_wstring(text);
    while (!wide.empty() && std::iswspace(static_cast<wint_t>(wide.back())))
        wide.pop_back();
    return wide;
}

} // namespace

// Kept out of line so that the frame skipped below is always this constructor's own.
__attribute__((noinline)) CStackWalker::CStackWalker()
{
    if (!IsWalkEnabled())
        return;
    // Skips this constructor; the first line is its caller.
    const boost::stacktrace::stacktrace trace(1, static_cast<std::size_t>(-1));
    m_lines.reserve(trace.size());
    for (const auto& frame : trace)
        m_lines.push_back(FrameText(frame));
}

CStackWalker::~CStackWalker() = default;

std::vector<std::wstring> CStackWalker::GetLines(std::size_t count) const
{
    // Clamped so the end iterator stays inside the vector: asking for 10 of 3 lines gives 3.
    const std::size_t taken = std::min(count, m_lines.size());
    return std::vector<std::wstring>(m_lines.begin(),
                                     m_lines.begin() + static_cast<std::ptrdiff_t>(taken));
}

void CStackWalker::SetWalkEnabled(bool enabled)
{
    g_bWalkEnabled.store(enabled, std::memory_order_relaxed);
}

bool CStackWalker::IsWalkEnabled()
{
    return g_bWalkEnabled.load(std::memory_order_relaxed);
}

} // namespace Dunmere
