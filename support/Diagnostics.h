#pragma once

// The library's diagnostics channel. Lines are written only while console or file logging is
// on; in a normal run both are off and a trace costs one test of two flags.
//
// Until the console and the log files are built, the lines go to a sink set with
// SetDiagnosticSink, and console logging counts as on exactly while a sink is set.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Dunmere
{

bool IsLoggingToFile();
bool IsLoggingToConsole();

/// Writes one diagnostic line when logging is on.
void WriteDiagnostic(const wchar_t* text);

/// Formats printf-style (FormatStringV) and writes the line, only when logging is on; with
/// logging off the arguments are not even formatted.
void PrintDiagnostic(const wchar_t* format, ...);

using DiagnosticSink = std::function<void(const std::wstring& line)>;
/// Sets where diagnostic lines go and returns the sink before; an empty sink switches the
/// output off again.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

/// The diagnostics folder: "Kavro Diagnostics/" in the per-user state folder
/// ($XDG_STATE_HOME/Kavro/, default ~/.local/state/Kavro/). Computed, not created; empty when
/// no home folder is known.
std::wstring GetDiagnosticsFolder();

/// The path of a new working log of `name`: folder + name + "." + S + "_" + T + "_" + pid +
/// ".log", S the system start and T now, both UTC "%Y%m%d%H%M%S".
std::wstring MakeWorkingLogPath(const wchar_t* name);
/// The working log of `name`, made by MakeWorkingLogPath on first use and kept for the process.
std::wstring GetWorkingLogPath(const wchar_t* name);
/// The final log of `name`: folder + name + ".log", kept for the process likewise.
std::wstring GetFinalLogPath(const wchar_t* name);

/// The machine's last start in 100-ns ticks since 1970-01-01 UTC, from the boot time of
/// /proc/stat. When that cannot be read, the start of this process, so that the logs of the
/// run still share one start time.
std::int64_t GetSystemStartTime();

/// `ticks` (100 ns since 1970-01-01 UTC, rounded down to whole seconds) in UTC or local time,
/// formatted with a strftime pattern.
std::wstring FormatTime(std::int64_t ticks, const wchar_t* pattern, bool utc);

/// The current time in 100-ns ticks since 1970-01-01 UTC.
std::int64_t GetCurrentTicks();

namespace detail
{
/// The boot time ("btime" line) of a /proc/stat file in ticks; nothing when it has none.
std::optional<std::int64_t> ReadBootTime(const char* statFile);
} // namespace detail

} // namespace Dunmere
