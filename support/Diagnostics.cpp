#include "support/Diagnostics.h"

#include "support/BaseUtil.h"

#include "VmUtil/StringConv.h"
#include "win32/Folders.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

namespace Dunmere
{

namespace
{

// Diagnostic lines of one process are written one at a time.
std::mutex& DiagnosticMutex()
{
    static std::mutex mutex;
    return mutex;
}

DiagnosticSink& Sink()
{
    static DiagnosticSink sink;
    return sink;
}

std::atomic<bool> g_bLogToConsole{false};
std::atomic<bool> g_bLogToFile{false};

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
    return text != nullptr ? std::wstring(text) : std::wstring();
}

} // namespace

bool IsLoggingToFile()
{
    return g_bLogToFile.load(std::memory_order_relaxed);
}

bool IsLoggingToConsole()
{
    return g_bLogToConsole.load(std::memory_order_relaxed);
}

void WriteDiagnostic(const wchar_t* text)
{
    if (!IsLoggingToConsole() && !IsLoggingToFile())
        return;
    std::lock_guard lock(DiagnosticMutex());
    if (Sink())
        Sink()(text != nullptr ? text : L"");
}

void PrintDiagnostic(const wchar_t* format, ...)
{
    if (!IsLoggingToConsole() && !IsLoggingToFile())
        return;
    va_list arguments;
    va_start(arguments, format);
    const std::wstring text = FormatStringV(format, arguments);
    va_end(arguments);
    WriteDiagnostic(text.c_str());
}

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink)
{
    std::lock_guard lock(DiagnosticMutex());
    g_bLogToConsole.store(static_cast<bool>(sink), std::memory_order_relaxed);
    return std::exchange(Sink(), std::move(sink));
}

std::wstring GetDiagnosticsFolder()
{
    const std::filesystem::path state = Kavro::Win32::GetUserStateFolderPath();
    if (state.empty())
        return std::wstring();
    return Kavro::to_wstring(state.string()) + L"/Kavro Diagnostics/";
}

std::int64_t GetCurrentTicks()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

std::wstring FormatTime(std::int64_t ticks, const wchar_t* pattern, bool utc)
{
    std::int64_t seconds = ticks / kTicksPerSecond;
    if (ticks % kTicksPerSecond < 0)
        --seconds;
    const auto time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if ((utc ? ::gmtime_r(&time, &fields) : ::localtime_r(&time, &fields)) == nullptr)
        return std::wstring();
    std::wostringstream out;
    out << std::put_time(&fields, pattern != nullptr ? pattern : L"");
    return out.str();
}

namespace detail
{

std::optional<std::int64_t> ReadBootTime(const char* statFile)
{
    std::ifstream in(statFile);
    std::string word;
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

} // namespace detail

std::int64_t GetSystemStartTime()
{
    return detail::ReadBootTime("/proc/stat").value_or(g_processStartTicks);
}

std::wstring MakeWorkingLogPath(const wchar_t* name)
{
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

} // namespace Dunmere
