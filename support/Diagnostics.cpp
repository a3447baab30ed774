#include "support/Diagnostics.h"

#include "support/BaseUtil.h"

#include <atomic>
#include <cstdarg>
#include <mutex>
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

} // namespace Dunmere
