#include "win32/Log.h"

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
    std::string safe;
    safe.reserve(std::min(text.size(), limit * 4));
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Every byte but a UTF-8 continuation byte begins a character.
        if ((byte & 0xC0) != 0x80 && ++characters > limit)
        {
            safe += "... (cut)";
            break;
        }
        safe.push_back(byte < 0x20 || byte == 0x7F ? '?' : text[i]);
    }
    return safe;
}

} // namespace Kavro::Win32
