#pragma once

// The library's diagnostics channel: time-stamped lines to the console (standard output) and to
// a dated working log of the run, which becomes the program's final log at a clean stop.
//
// Both outputs are off when the library is loaded; StartDiagnostics switches both on (and the
// assertion reports with them), StopDiagnostics switches the file off again. Console logging is
// never switched off within a run. While both are off a trace costs one test of two flags and
// formats nothing.
//
// Files. The diagnostics folder is "Kavro Diagnostics/" in the per-user state folder
// ($XDG_STATE_HOME/Kavro/, default ~/.local/state/Kavro/), created mode 0700 and refused unless
// it is a real folder owned by this user. Log files are named
//
//   working log   <module>.<S>_<T>_<pid>.log   S: the system start, T: the first use of the name,
//                                              both UTC "%Y%m%d%H%M%S"; pid in decimal
//   final log     <module>.log
//
// and are UTF-16LE text with a byte-order mark and CR LF line ends (WriteTextLines). A new file
// starts with the header of BuildLogHeader; each record is "[%H:%M:%S] text" in local time, a
// text's inner line breaks continuing on lines without a stamp, its trailing ones dropped. Log
// files are never opened through a symbolic link; a record that cannot be written is dropped
// without a message (diagnostics never fail their caller).
//
// Threads: one process-wide lock serialises the console and file output of all threads. A line
// written from inside the writing of another on the same thread (a trace or a report raised by
// the writer itself) is dropped.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Dunmere
{

/// Switches the console and file output on: deletes an earlier working log of this run's name,
/// switches assertion reports on and, when the keep-final-log flag is set, deletes the program's
/// working logs from before the last system start.
void StartDiagnostics();
/// Switches the file output off; when the keep-final-log flag is set, the working log replaces
/// the final log.
void StopDiagnostics();
/// Sets the keep-final-log flag (true when the library is loaded).
void SetKeepFinalLog(bool keep);

bool IsLoggingToFile();
/// Whether lines go to the console (or to a capture set with SetDiagnosticSink).
bool IsLoggingToConsole();

/// Writes one diagnostic when logging is on.
void WriteDiagnostic(const wchar_t* text);

/// Formats printf-style (FormatStringV) and writes the line, only when logging is on; with
/// logging off the arguments are not even formatted.
void PrintDiagnostic(const wchar_t* format, ...);

/// Appends `text` as one record (trailing line breaks removed) to a log file, which is created
/// with the header first when it does not exist. Short-lived failures are retried, 100 times
/// 10 ms apart; others, and a symbolic link at `path`, drop the record.
void AppendToLog(const wchar_t* path, const wchar_t* text);

/// Every "*.log" file of the diagnostics folder.
std::set<std::wstring> ListLogFiles();
/// The logs of a program: the files of ListLogFiles other than its final log whose names begin
/// with `name` (both without regard to letter case).
std::set<std::wstring> ListProgramLogs(const wchar_t* name);
/// Deletes the running module's working logs from before the last system start.
void DeleteOldLogs();
/// Moves the working log onto the final log, replacing it; nothing without a working log.
void FinaliseLog();

/// The diagnostics folder (see above), with a trailing "/". Computed, not created; empty when no
/// home folder is known.
std::wstring GetDiagnosticsFolder();
/// Creates the diagnostics folder when missing and checks it; false when it cannot be had.
bool EnsureDiagnosticsFolder();

/// Whether `text` begins with `prefix`, without regard to letter case.
bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix);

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

/// The header lines of a new log file, from this machine's sources:
///   "Diagnostics started (LOCAL time): %c", "UTC time: %c";
///   the time zone (tzset/localtime_r): "Timezone name: <standard> no DST" and
///     "Standard bias: <h> (<min>)", or with daylight saving in force "DST active. Timezone:
///     <daylight>", "Standard Timezone name: <standard>", "Standard bias: <h>", "Daylight bias:
///     <h>" (the biases are the offsets added to the zone's base offset, in minutes west of
///     UTC, as Windows gives them); "GetTimeZoneInformation Error" when none can be had;
///   "::HostName=<host>";
///   "OS::ProductName=" (os-release PRETTY_NAME), "OS::CurrentVersion=" (VERSION_ID),
///     "OS::CSDVersion=" (uname version), "OS::CurrentBuildNumber=" (uname release);
///   "Folders::Common AppData=", "Folders::SystemRoot=", "Folders::SystemDirectory=",
///     "Folders::ProgramFilesDir=", "Folders::CommonFilesDir=" (from the locator);
///   "Hardware::SystemBiosDate=" (DMI bios_date), "Hardware::SystemBiosVersion (<i>)=" for
///     DMI bios_vendor, bios_version and bios_release in turn;
///   the processor line of GetProcessorDescription (always present, maybe empty);
///   "PathLocation::LOCATION_FILE_MODULE=", "PathLocation::LOCATION_DIR_PROGRAM=",
///     "PathLocation::LOCATION_DIR_USERKAVRODATA=";
///   ":-------------------------" and ":".
/// A line whose source cannot be read is left out.
std::vector<std::wstring> BuildLogHeader();
/// "Hardware::id= <MHz> MHz, <vendor>, <model>" from /proc/cpuinfo; empty when one is missing.
std::wstring GetProcessorDescription();

/// Sets where diagnostic texts are also handed (tests), and returns the capture before; while
/// one is set, logging counts as on for the console. An empty capture ends it.
using DiagnosticSink = std::function<void(const std::wstring& line)>;
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

namespace detail
{
/// The boot time ("btime" line) of a /proc/stat file in ticks; nothing when it has none.
std::optional<std::int64_t> ReadBootTime(const char* statFile);

/// Where the header reads the machine's description.
struct HeaderSources
{
    std::string osRelease = "/etc/os-release";
    std::string dmiFolder = "/sys/class/dmi/id";
    std::string cpuInfo = "/proc/cpuinfo";
    bool useUname = true;
};
std::vector<std::wstring> BuildLogHeader(const HeaderSources& sources);
std::wstring GetProcessorDescription(const std::string& cpuInfo);

/// Sets the two output flags (tests: a run's console logging is otherwise never cleared).
void SetLoggingFlags(bool console, bool file);
} // namespace detail

} // namespace Dunmere
