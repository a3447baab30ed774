#pragma once

// Where the platform layer reports what the user does not see: refused links, damaged hives.
// The default writes one line to standard error; tests capture it with SetLogSink. Nothing
// secret is ever handed to it (see Settings.h).

#include <functional>
#include <string>
#include <string_view>

namespace Kavro::Win32
{

enum class LogLevel
{
    Info,
    Warning,
    Error
};

using LogSink = std::function<void(LogLevel level, const std::string& message)>;

/// Replaces the sink and returns the one before; an empty sink restores standard error.
LogSink SetLogSink(LogSink sink);
void Log(LogLevel level, const std::string& message);

/// Outside text made fit for one log line: control characters become '?', and text past
/// `limit` characters is cut and marked with "...".
std::string LogSafe(std::string_view text, std::size_t limit = 200);

} // namespace Kavro::Win32
