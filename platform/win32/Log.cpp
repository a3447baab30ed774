#include "win32/Log.h"

#include "VmUtil/StringConv.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace Kavro::Win32
{

namespace
{
std::mutex g_log_mutex;
LogSink g_sink;

const char* LevelName(LogLevel level)
{
    switch (level)
    {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    default:
        return "error";
    }
}
} // namespace

LogSink SetLogSink(LogSink sink)
{
    std::lock_guard lock(g_log_mutex);
    std::swap(g_sink, sink);
    return sink;
}

void Log(LogLevel level, const std::string& message)
{
    LogSink sink;
    {
        std::lock_guard lock(g_log_mutex);
        sink = g_sink;
    }
    if (sink)
        sink(level, message);
    else
        std::fprintf(stderr, "Pellix %s: %s\n", LevelName(level), message.c_str());
}

std::string LogSafe(std::string_view text, std::size_t limit)
{
    // A byte that begins no whole character (a stray continuation byte, a cut-off or overlong
    // sequence) counts as a character of its own and is shown as U+FFFD. No character is longer
    // than four bytes, so the first limit + 1 characters lie within the bytes repaired here.
    const std::size_t enough = limit < text.size() / 4 ? (limit + 1) * 4 : text.size();
    const std::string repaired = RepairUtf8(text.substr(0, enough));
    std::string safe;
    safe.reserve(std::min(repaired.size(), limit * 4) + 9);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < repaired.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(repaired[i]);
        // In valid UTF-8 every byte but a continuation byte begins a character.
        if ((byte & 0xC0) != 0x80 && ++characters > limit)
        {
            safe += "... (cut)";
            break;
        }
        safe.push_back(byte < 0x20 || byte == 0x7F ? '?' : repaired[i]);
    }
    return safe;
}

} // namespace Kavro::Win32
