/*
 * Starts and stops the support library and collects failed checks. InitialiseLibrary sets the
 * name, handle and started flag before the other steps, since the crash handler's path lookup
 * already depends on the handle; UninitialiseLibrary clears them last. A failed DUNMERE_ASSERT
 * goes through detail::AssertionFailed to ReportAssertion, which records it under a mutex and then
 * shows it. The name, handle and started flag have no lock, so start and stop must not run while
 * other threads use them.
 */
#include "support/Maintenance.h"

#include "support/AssertionReport.h"
#include "support/Diagnostics.h"
#include "support/InstallationIdentification.h"
#include "support/MiniDumper.h"
#include "support/VersionBlock.h"

#include "VmUtil/StringConv.h"
#include "win32/Folders.h"

#include <atomic>
#include <csignal>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace Dunmere
{

bool G_bLibraryInitialised = false;
std::wstring G_sApplicationName;
void* G_hCurrentModule = nullptr;

namespace detail
{
// Only ever goes from false to true; an atomic keeps readers on other threads well defined.
std::atomic<bool> g_bAssertionsEnabled{false};
} // namespace detail

namespace
{

// Bounds the record when checks keep failing and nobody calls TakeRecordedAssertions; later
// reports are still shown, just not stored.
constexpr std::size_t kMaxRecordedAssertions = 1000;

std::mutex& RecordMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<AssertionReport>& Record()
{
    static std::vector<AssertionReport> record;
    return record;
}

std::shared_ptr<CMiniDumper>& MiniDumperSlot()
{
    static std::shared_ptr<CMiniDumper> slot;
    return slot;
}

detail::LibraryStepObserver& StepObserver()
{
    static detail::LibraryStepObserver observer;
    return observer;
}

void Step(const wchar_t* name)
{
    if (StepObserver())
        StepObserver()(name);
}

// Cuts at the last separator of either kind: "support/Locator.cpp" gives "Locator.cpp". Null gives
// empty text.
std::wstring FileNameOf(const char* path)
{
    std::string text = path != nullptr ? path : "";
    const auto slash = text.find_last_of("/\\");
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    return Kavro::to_wstring(text);
}

} // namespace

const std::wstring& GetApplicationName()
{
    return G_sApplicationName;
}

void* GetCurrentModule()
{
    DUNMERE_ASSERT(G_bLibraryInitialised);
    return G_hCurrentModule;
}

bool AreAssertionsEnabled()
{
    return detail::g_bAssertionsEnabled.load(std::memory_order_relaxed);
}

void EnableAssertions()
{
    detail::g_bAssertionsEnabled.store(true, std::memory_order_relaxed);
}

bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("TracerPid:", 0) == 0)
        {
            // The kernel writes 0 here when nothing traces the process, so a single nonzero digit
            // decides: 0 gives false, 4021 gives true.
            const auto digits = line.find_first_of("123456789");
            return digits != std::string::npos;
        }
    }
    return false;
}

std::wstring GetRunningModulePath()
{
    const std::filesystem::path path = G_hCurrentModule != nullptr
                                           ? Kavro::Win32::GetModulePath(G_hCurrentModule)
                                           : Kavro::Win32::GetProgramPath();
    return Kavro::to_wstring(path.string());
}

void ReportAssertion(const wchar_t* file, int line, const wchar_t* expression)
{
    {
        // The inner block releases the lock before the report is shown. A check failing inside
        // ShowAssertionReport would come back here and lock the same non-recursive mutex.
        std::lock_guard lock(RecordMutex());
        auto& record = Record();
        if (record.size() < kMaxRecordedAssertions)
            record.push_back(
                {file != nullptr ? file : L"", line, expression != nullptr ? expression : L""});
    }
    ShowAssertionReport(file, line, expression);
}

void InitialiseLibrary(const wchar_t* sApplicationName, HINSTANCE hModule, bool bInstallMiniDumper,
                       bool bKeepFinalLog)
{
    const std::wstring name = sApplicationName != nullptr ? sApplicationName : L"";
    // Reports are switched on further down, so on a first start these two checks are skipped
    // unless EnableAssertions was called earlier.
    DUNMERE_ASSERT(!G_bLibraryInitialised);
    DUNMERE_ASSERT(!name.empty());

    Step(L"name");
    G_sApplicationName = name;
    G_hCurrentModule = reinterpret_cast<void*>(hModule);
    G_bLibraryInitialised = true;

    if (bInstallMiniDumper)
    {
        Step(L"minidumper");
        // The old dumper has to go before the new one is built: its destructor clears the static
        // paths and puts back the earlier signal handlers, which would undo the new one's setup.
        MiniDumperSlot().reset();
        MiniDumperSlot() = std::make_shared<CMiniDumper>();
    }

    Step(L"version");
    // DUNMERE_VERIFY rather than DUNMERE_ASSERT, because the load has to run with reports off too;
    // IsPrerelease is asked right after it.
    DUNMERE_VERIFY(Dunmere::CVersionBlock::initialise());

    if (CVersionBlock::IsPrerelease() || IsDebugStartup())
    {
        Step(L"diagnostics");
        // Diagnostics are a help, never a reason for the program not to start.
        try
        {
            StartDiagnostics();
        }
        catch (const std::exception& failure)
        {
            std::cerr << "Diagnostics could not be started: " << failure.what() << '\n';
        }
        catch (...)
        {
            std::cerr << "Diagnostics could not be started\n";
        }
    }
    if (IsAssertStartup())
    {
        Step(L"assertions");
        EnableAssertions();
    }
    Step(L"keep final log");
    SetKeepFinalLog(bKeepFinalLog);
}

void UninitialiseLibrary()
{
    DUNMERE_ASSERT(G_hCurrentModule != NULL);
    DUNMERE_ASSERT(G_bLibraryInitialised);
    DUNMERE_ASSERT(!G_sApplicationName.empty());

    Step(L"minidumper");
    MiniDumperSlot().reset();
    Step(L"diagnostics");
    StopDiagnostics();
    Step(L"version");
    CVersionBlock::uninitialise();
    Step(L"identification");
    Installation::ReleaseModuleIdentification();
    Step(L"name");
    G_sApplicationName.clear();
    G_hCurrentModule = nullptr;
    G_bLibraryInitialised = false;
}

std::vector<AssertionReport> TakeRecordedAssertions()
{
    std::lock_guard lock(RecordMutex());
    std::vector<AssertionReport> taken;
    // Swapping under the lock empties the record in the same step, so no report is lost or handed
    // out twice.
    taken.swap(Record());
    return taken;
}

namespace detail
{

void AssertionFailed(const char* file, int line, const char* expression)
{
    const std::wstring wideFile = FileNameOf(file);
    const std::wstring wideExpression = Kavro::to_wstring(expression != nullptr ? expression : "");
    ReportAssertion(wideFile.c_str(), line, wideExpression.c_str());
    // By default SIGTRAP ends a process that nothing traces, hence the test. The report comes
    // first, so it is out before the stop.
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
}

LibraryStepObserver SetLibraryStepObserver(LibraryStepObserver observer)
{
    // Hands back the earlier observer so that a test can restore it; an empty one turns the calls
    // in Step off.
    return std::exchange(StepObserver(), std::move(observer));
}

} // namespace detail

} // namespace Dunmere
