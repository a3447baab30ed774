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

/// How many characters of outside text a log line or a user message quotes.
inline constexpr std::size_t kEchoLimit = 200;

/// Outside text (UTF-8) made fit to be quoted in a log line or a user message: control
/// characters become '?', each byte that begins no whole character becomes U+FFFD and counts as
/// one, and text past `limit` characters is cut, never inside a character, and marked with
/// "... (cut)", so that a huge value cannot flood either.
std::string LogSafe(std::string_view text, std::size_t limit = kEchoLimit);

} // namespace Kavro::Win32
