#pragma once

// The support library's process state and its assertion protocol.
//
// The library is linked twice, into the program and into pxdata, each copy with hidden symbols,
// so each holds its own set of the state below; nothing here is shared between the two.
//
// Assertions. DUNMERE_ASSERT(condition) checks a condition that has no effect of its own: while
// assertion reports are off the condition is not even evaluated. DUNMERE_VERIFY(expression)
// wraps an operation that must run in any case (closing a key, deleting a file): it always runs,
// and only its result goes unchecked while reports are off. When reports are on and the check
// fails, ReportAssertion gets the source file name, the line and the text of the expression;
// when a debugger traces the process it then stops there. Execution always continues.

#include "win32/Module.h"

#include <functional>
#include <string>
#include <vector>

namespace Dunmere
{

/// True between the library's start and stop.
extern bool G_bLibraryInitialised;
/// The application name the library was started with; empty when not started.
extern std::wstring G_sApplicationName;
/// The module handle the library was started with (an address inside that module); null when
/// not started, which stands for the program's executable.
extern void* G_hCurrentModule;

const std::wstring& GetApplicationName();
/// The module handle; asserts that the library is started.
void* GetCurrentModule();

/// Whether assertion reports are on. Off when the library is loaded.
bool AreAssertionsEnabled();
/// Switches assertion reports on for the rest of the run; there is no way back.
void EnableAssertions();

/// Whether a debugger (any tracer) is attached to this process.
bool IsDebuggerAttached();

/// The file of the running module: the module of G_hCurrentModule, else the program.
std::wstring GetRunningModulePath();

/// Reports a failed check: a message box with the module, the expression, the place and the
/// call stack, and the same to the diagnostics (see AssertionReport.h). The report is also
/// recorded (see TakeRecordedAssertions).
void ReportAssertion(const wchar_t* file, int line, const wchar_t* expression);

struct AssertionReport
{
    std::wstring file; ///< file name of the source unit, without its folder
    int line = 0;
    std::wstring expression;
};
/// The reports recorded since the last call, oldest first; the record is emptied. At most the
/// first 1000 reports between two calls are kept.
std::vector<AssertionReport> TakeRecordedAssertions();

/// Starts the library, in this order: sets the application name and module handle; installs a
/// CMiniDumper when asked; loads the version block; starts the diagnostics for a pre-release
/// build or the DebugStartup switch; switches assertion reports on for the AssertStartup switch;
/// stores the keep-final-log flag. A second start without a stop is reported (when reports are
/// on) and takes the new name and handle. The program calls it once, as
/// InitialiseLibrary(L"Pellix", instance, false, true); pxdata's copy is never started.
void InitialiseLibrary(const wchar_t* sApplicationName, HINSTANCE hModule, bool bInstallMiniDumper,
                       bool bKeepFinalLog);
/// Stops the library: removes the crash handler, stops the diagnostics (finalising the log),
/// frees the version block and the module identification, and clears the name and handle.
void UninitialiseLibrary();

namespace detail
{
/// A check failed while reports are on: report it, then stop in a debugger if one traces us.
void AssertionFailed(const char* file, int line, const char* expression);

/// Told the name of each step of the library's start and stop as it is taken (tests).
using LibraryStepObserver = std::function<void(const wchar_t* step)>;
LibraryStepObserver SetLibraryStepObserver(LibraryStepObserver observer);
} // namespace detail

} // namespace Dunmere

#define DUNMERE_ASSERT(condition)                                                                  \
    do                                                                                             \
    {                                                                                              \
        if (::Dunmere::AreAssertionsEnabled() && !(condition))                                     \
            ::Dunmere::detail::AssertionFailed(__FILE__, __LINE__, #condition);                    \
    } while (false)

#define DUNMERE_VERIFY(expression)                                                                 \
    do                                                                                             \
    {                                                                                              \
        const bool dunmereVerified = static_cast<bool>(expression);                                \
        if (::Dunmere::AreAssertionsEnabled() && !dunmereVerified)                                 \
            ::Dunmere::detail::AssertionFailed(__FILE__, __LINE__, #expression);                   \
    } while (false)
