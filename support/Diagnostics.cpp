/*
 * Turns trace calls into time-stamped lines for the console, a capture used by tests and a log
 * file, and looks after the log files of earlier runs. PrintDiagnostic formats and passes on to
 * WriteDiagnostic, which hands the text to the outputs under one lock and ends in AppendToLog.
 * Atomic flags, set by StartDiagnostics and partly cleared by StopDiagnostics, let a call return
 * early while output is off. Log paths are made once per name and then kept, because a working
 * log's name holds the moment it was made.
 */
#include "support/Diagnostics.h"

#include "support/BaseUtil.h"
#include "support/FileUtilities.h"
#include "support/GUIConsole.h"
#include "support/Locator.h"
#include "support/Maintenance.h"

#include "VmUtil/StringConv.h"
#include "win32/Folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <fstream>
#include <iomanip>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace Dunmere
{

namespace
{

// Console and file output of one process are written one line at a time.
std::mutex& DiagnosticMutex()
{
    // A function-local static is built on first use, so a trace from another file's static
    // initialiser finds the mutex ready.
    static std::mutex mutex;
    return mutex;
}

DiagnosticSink& Sink()
{
    static DiagnosticSink sink;
    return sink;
}

// Tested without a lock so that a disabled trace stays cheap. Relaxed order is enough: the sink
// that g_bSinkSet announces is itself read and replaced under DiagnosticMutex.
std::atomic<bool> g_bLogToConsole{false};
std::atomic<bool> g_bLogToFile{false};
std::atomic<bool> g_bSinkSet{false};
std::atomic<bool> g_bKeepFinalLog{true};

// Set while this thread writes a line, so that what the writing itself reports is dropped
// instead of writing (and reporting) again from inside.
thread_local bool t_bWriting = false;

std::mutex& ConsoleMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<CGUIConsole>& Console()
{
    static std::unique_ptr<CGUIConsole> console;
    return console;
}

// One tick is 100 ns, so a second has 1,000,000,000 / 100 = 10,000,000 of them.
constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Taken when the library is loaded: the stand-in for a system start time that cannot be read.
const std::int64_t g_processStartTicks = GetCurrentTicks();

std::mutex& PathMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::wstring, std::wstring>& WorkingLogPaths()
{
    static std::map<std::wstring, std::wstring> paths;
    return paths;
}

std::map<std::wstring, std::wstring>& FinalLogPaths()
{
    static std::map<std::wstring, std::wstring> paths;
    return paths;
}

std::wstring Text(const wchar_t* text)
{
    // Building a std::wstring from a null pointer is undefined, so null is turned into the empty
    // string here.
    return text != nullptr ? std::wstring(text) : std::wstring();
}

std::string Utf8Of(const std::wstring& text)
{
    return Kavro::to_string(text);
}

/// Whether anything exists at the path, a symbolic link included (not followed).
bool PathExists(const std::wstring& path)
{
    struct stat status
    {
    };
    // A dangling link counts as existing too. AppendToLog then takes its append branch, where the
    // open refuses the link and the record is dropped.
    return ::lstat(Utf8Of(path).c_str(), &status) == 0;
}

bool DeleteLogFile(const std::wstring& sLogPath)
{
    return ::unlink(Utf8Of(sLogPath).c_str()) == 0;
}

bool MoveLogFile(const std::wstring& sWorkingLog, const std::wstring& sFinalLog)
{
    return ::rename(Utf8Of(sWorkingLog).c_str(), Utf8Of(sFinalLog).c_str()) == 0;
}

/// Errors that may pass within moments; every other one drops the record at once.
bool IsPassing(int error)
{
    return error == EINTR || error == EAGAIN || error == EBUSY || error == ETXTBSY ||
           error == EMFILE || error == ENFILE;
}

/// The folder checked on the opened folder itself: a real folder of this user, closed to others.
bool CreateDiagnosticsFolder(const std::wstring& sDirectory)
{
    std::error_code error;
    if (Kavro::Win32::GetUserStateFolder(error).empty())
        return false;
    std::wstring folder = sDirectory;
    // With a trailing slash the system would resolve a link at the last component in spite of
    // O_NOFOLLOW, so the slashes go first. The size test keeps "/" itself.
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    const std::string path = Utf8Of(folder);
    // mkdir makes one level, so the parent has to exist by now. A folder that is already there is
    // no failure; it still has to pass the checks below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // The checks and the mode change work on this descriptor, so they concern one and the same
    // folder even if the path is renamed or replaced meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status
    {
    };
    bool good =
        ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
    // Group and other bits are taken away: mode 0755 & 0077 is 0055, not zero, so the folder is
    // set to 0755 & 0700 = 0700. The mask also drops the file-type bits that st_mode carries.
    if (good && (status.st_mode & 0077) != 0)
        good = ::fchmod(fd, status.st_mode & 0700) == 0;
    ::close(fd);
    return good;
}

/// The line as it goes to the console: UTF-8, as it stands.
void WriteToConsole(const std::wstring& line)
{
    const std::string narrow = Utf8Of(line);
    std::fwrite(narrow.data(), 1, narrow.size(), stdout);
    std::fflush(stdout);
}

} // namespace

void StartDiagnostics()
{
    // The run time's error messages already go to standard error here.
    const std::wstring working = GetLocation(LOCATION_FILE_LOG);
    // Done before the file flag is set, so that lines written after the switch are not deleted
    // along with the old file.
    if (PathExists(working))
        DeleteLogFile(working);
    {
        std::lock_guard lock(ConsoleMutex());
        if (!Console())
            Console() = std::make_unique<CGUIConsole>();
    }
    g_bLogToConsole.store(true, std::memory_order_relaxed);
    g_bLogToFile.store(true, std::memory_order_relaxed);
    EnableAssertions();
    if (g_bKeepFinalLog.load(std::memory_order_relaxed))
        DeleteOldLogs();
}

void StopDiagnostics()
{
    {
        std::lock_guard lock(ConsoleMutex());
        Console().reset();
    }
    // Cleared before the log is moved: a line written after the move would find no working log and
    // start a new one.
    g_bLogToFile.store(false, std::memory_order_relaxed);
    if (g_bKeepFinalLog.load(std::memory_order_relaxed))
        FinaliseLog();
}

void SetKeepFinalLog(bool keep)
{
    g_bKeepFinalLog.store(keep, std::memory_order_relaxed);
}

bool IsLoggingToFile()
{
    return g_bLogToFile.load(std::memory_order_relaxed);
}

bool IsLoggingToConsole()
{
    return g_bLogToConsole.load(std::memory_order_relaxed) ||
           g_bSinkSet.load(std::memory_order_relaxed);
}

void WriteDiagnostic(const wchar_t* text)
{
    if (!IsLoggingToConsole() && !IsLoggingToFile())
        return;
    if (t_bWriting)
        return;
    // Set before the formatting and folder calls below, since a trace raised by one of them would
    // come back here and lock DiagnosticMutex a second time on this thread, which std::mutex does
    // not allow.
    t_bWriting = true;
    bool bFolderMade = true;
    {
        const std::wstring body = Text(text);
        const std::wstring line = FormatTime(GetCurrentTicks(), L"[%H:%M:%S]", false) + L" " + body;
        std::lock_guard lock(DiagnosticMutex());
        // The sink gets the bare text without the stamp. It runs with the lock held, so it must
        // not call SetDiagnosticSink, which takes the same lock.
        if (g_bSinkSet.load(std::memory_order_relaxed) && Sink())
            Sink()(body);
        if (g_bLogToConsole.load(std::memory_order_relaxed))
            WriteToConsole(line);
        if (IsLoggingToFile())
        {
            // Guarded by the lock above. After a good check the folder is checked again only once
            // it has vanished; after a failed one, the next line tries again.
            static bool s_bFolderChecked = false;
            const std::wstring sDirectory = GetDiagnosticsFolder();
            if (!s_bFolderChecked || !DirectoryExists(sDirectory))
                s_bFolderChecked = CreateDiagnosticsFolder(sDirectory);
            bFolderMade = s_bFolderChecked;
            if (s_bFolderChecked)
                AppendToLog(GetLocation(LOCATION_FILE_LOG).c_str(), line.c_str());
        }
    }
    // Reported outside the lock, so that other threads' lines do not wait on the report's box.
    DUNMERE_ASSERT(bFolderMade);
    t_bWriting = false;
}

void PrintDiagnostic(const wchar_t* format, ...)
{
    if (!IsLoggingToConsole() && !IsLoggingToFile())
        return;
    va_list arguments;
    va_start(arguments, format);
    const std::wstring text = FormatStringV(format, arguments);
    va_end(arguments);
    // The finished text goes on as plain text, not as a format, so a percent sign in it is not
    // interpreted a second time.
    WriteDiagnostic(text.c_str());
}

void AppendToLog(const wchar_t* path, const wchar_t* text)
{
    const std::wstring file = Text(path);
    std::wstring record = Text(text);
    // EncodeLine ends the record with its own CR LF, so "text\r\n" is cut to "text" here;
    // otherwise a blank line would follow it.
    while (!record.empty() && (record.back() == L'\n' || record.back() == L'\r'))
        record.pop_back();
    // The waits add up to about 100 x 10 ms = 1 s at worst. WriteDiagnostic holds its lock during
    // this time, so raising either number makes other threads wait longer.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        try
        {
            // Tested anew on each attempt: a file that has appeared since the last one is appended
            // to, not truncated.
            if (PathExists(file))
            {
                WriteTextLines(file, {record}, true, false);
            }
            else
            {
                const std::vector<std::wstring> header = BuildLogHeader();
                std::list<std::wstring> lines(header.begin(), header.end());
                lines.push_back(record);
                WriteTextLines(file, lines, false, false);
            }
            return;
        }
        catch (const CFileException& failure)
        {
            if (!IsPassing(failure.GetErrno()))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        catch (const CExceptionBase&)
        {
            return;
        }
    }
}

std::set<std::wstring> ListLogFiles()
{
    std::set<std::wstring> files;
    const std::wstring folder = GetDiagnosticsFolder();
    // The folder ends in "/", so the pattern is joined directly. With no folder known the set
    // stays empty, rather than the current folder being searched.
    if (!folder.empty())
        FindFiles(folder + L"*.log", files);
    return files;
}

std::set<std::wstring> ListProgramLogs(const wchar_t* name)
{
    const std::wstring finalLog = GetFinalLogPath(name);
    std::set<std::wstring> logs;
    for (const auto& path : ListLogFiles())
    {
        // Equal length and a matching prefix together mean equal apart from letter case.
        const bool isFinal =
            path.size() == finalLog.size() && StartsWithNoCase(path.c_str(), finalLog.c_str());
        if (!isFinal && StartsWithNoCase(GetFileNameWithExtension(path, L"").c_str(), name))
            logs.insert(path);
    }
    return logs;
}

void DeleteOldLogs()
{
    const std::wstring name = GetModuleName();
    // The prefix has to match the way MakeWorkingLogPath begins a name. With module "app" and
    // start time S, "app.S_..." stays, this run's log among them, while "app.R_..." from another
    // start is deleted. Change both places together.
    const std::wstring prefix =
        name + L"." + FormatTime(GetSystemStartTime(), L"%Y%m%d%H%M%S", true);
    for (const auto& sLogPath : ListProgramLogs(name.c_str()))
    {
        if (!StartsWithNoCase(GetFileNameWithExtension(sLogPath, L"").c_str(), prefix.c_str()))
            DUNMERE_VERIFY(DeleteLogFile(sLogPath));
    }
}

void FinaliseLog()
{
    const std::wstring sWorkingLog = GetLocation(LOCATION_FILE_WORKINGLOG);
    const std::wstring sFinalLog = GetLocation(LOCATION_FILE_FINALLOG);
    // Leaving before the final log is touched keeps the one from an earlier run when this run
    // wrote nothing.
    if (!PathExists(sWorkingLog))
        return;
    if (PathExists(sFinalLog))
        DUNMERE_VERIFY(DeleteLogFile(sFinalLog));
    DUNMERE_VERIFY(MoveLogFile(sWorkingLog, sFinalLog));
}

std::wstring GetDiagnosticsFolder()
{
    const std::filesystem::path state = Kavro::Win32::GetUserStateFolderPath();
    if (state.empty())
        return std::wstring();
    // Callers append file names directly, so the trailing slash is part of the result.
    return Kavro::to_wstring(state.string()) + L"/Kavro Diagnostics/";
}

bool EnsureDiagnosticsFolder()
{
    const std::wstring sDirectory = GetDiagnosticsFolder();
    const bool created = !sDirectory.empty() && CreateDiagnosticsFolder(sDirectory);
    DUNMERE_ASSERT(created);
    return created;
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix)
{
    const std::wstring whole = Text(text);
    const std::wstring start = Text(prefix);
    // A prefix longer than the text cannot match, and the loop below relies on this for its index
    // into the text. An empty or null prefix matches whatever the text is.
    if (whole.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (std::towlower(static_cast<wint_t>(whole[i])) !=
            std::towlower(static_cast<wint_t>(start[i])))
            return false;
    return true;
}

std::int64_t GetCurrentTicks()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

std::wstring FormatTime(std::int64_t ticks, const wchar_t* pattern, bool utc)
{
    std::int64_t seconds = ticks / kTicksPerSecond;
    // Division rounds towards zero, so times before 1970 need a step down: -1 tick gives 0 with
    // remainder -1, hence second -1. For 15,000,000 ticks the result stays 1.
    if (ticks % kTicksPerSecond < 0)
        --seconds;
    const auto time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    // The _r forms fill our own structure, so threads do not share a static one. They return null
    // when the year does not fit, which gives an empty text.
    if ((utc ? ::gmtime_r(&time, &fields) : ::localtime_r(&time, &fields)) == nullptr)
        return std::wstring();
    std::wostringstream out;
    out << std::put_time(&fields, pattern != nullptr ? pattern : L"");
    return out.str();
}

std::int64_t GetSystemStartTime()
{
    return detail::ReadBootTime("/proc/stat").value_or(g_processStartTicks);
}

std::wstring MakeWorkingLogPath(const wchar_t* name)
{
    // Both times are in UTC, so a change of time zone or daylight saving does not alter the start
    // stamp that DeleteOldLogs compares.
    return GetDiagnosticsFolder() + Text(name) + L"." +
           FormatTime(GetSystemStartTime(), L"%Y%m%d%H%M%S", true) + L"_" +
           FormatTime(GetCurrentTicks(), L"%Y%m%d%H%M%S", true) + L"_" +
           NumberToString(static_cast<unsigned long>(::getpid())) + L".log";
}

std::wstring GetWorkingLogPath(const wchar_t* name)
{
    std::lock_guard lock(PathMutex());
    auto& paths = WorkingLogPaths();
    const std::wstring key = Text(name);
    auto found = paths.find(key);
    // Made once, because the name contains the current time and a later call would yield a
    // different file. PathMutex is held meanwhile, so MakeWorkingLogPath must not come back to
    // GetWorkingLogPath or GetFinalLogPath.
    if (found == paths.end())
        found = paths.emplace(key, MakeWorkingLogPath(name)).first;
    return found->second;
}

std::wstring GetFinalLogPath(const wchar_t* name)
{
    std::lock_guard lock(PathMutex());
    auto& paths = FinalLogPaths();
    const std::wstring key = Text(name);
    auto found = paths.find(key);
    if (found == paths.end())
        found = paths.emplace(key, GetDiagnosticsFolder() + key + L".log").first;
    return found->second;
}

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink)
{
    std::lock_guard lock(DiagnosticMutex());
    // Flag and sink change under the lock that WriteDiagnostic holds while calling the sink. Once
    // this returns, the earlier sink is no longer running on another thread. The flag is taken
    // first, as the next line moves from the parameter.
    g_bSinkSet.store(static_cast<bool>(sink), std::memory_order_relaxed);
    return std::exchange(Sink(), std::move(sink));
}

namespace detail
{

std::optional<std::int64_t> ReadBootTime(const char* statFile)
{
    std::ifstream in(statFile);
    std::string word;
    // Reads the first word of a line and skips the rest until "btime" turns up. "btime 1000" gives
    // 1000 x 10,000,000 = 10,000,000,000 ticks; a number that is missing, zero or negative gives
    // nothing.
    while (in >> word)
    {
        if (word == "btime")
        {
            long long seconds = 0;
            if (in >> seconds && seconds > 0)
                return static_cast<std::int64_t>(seconds) * kTicksPerSecond;
            return std::nullopt;
        }
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

void SetLoggingFlags(bool console, bool file)
{
    g_bLogToConsole.store(console, std::memory_order_relaxed);
    g_bLogToFile.store(file, std::memory_order_relaxed);
}

} // namespace detail

} // namespace Dunmere
