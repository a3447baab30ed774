#pragma once

// The crash handler of the support library. Windows writes a minidump of the crashing process;
// Linux has no minidump format, so the handler writes a text backtrace of the crashing thread
// into the file the dump would have had:
//
//   <diagnostics folder><file version "%d.%d.%d.%d" or "UnknownVersion">_<program title>.dmp
//
// Installing a CMiniDumper sets a handler for SIGSEGV, SIGBUS, SIGFPE and SIGABRT. On such a
// signal it writes the backtrace with async-signal-safe calls only (to the path worked out at
// installation, never following a symbolic link), puts the handler it replaced back and raises
// the signal again, so the process ends as it would have without it. It starts no program, shows
// nothing and loads no library by name. Destroying the object restores the previous handlers.
// One CMiniDumper per process.

#include <string>

namespace Dunmere
{

class CMiniDumper
{
public:
    CMiniDumper();
    virtual ~CMiniDumper();
    CMiniDumper(const CMiniDumper&) = delete;
    CMiniDumper& operator=(const CMiniDumper&) = delete;

    /// The dump file of an executable (the diagnostics folder is created when missing).
    static std::wstring GetDumpPath(const std::wstring& executable);

    /// The dump file of the installed handler; empty when none is installed.
    static const std::wstring& GetInstalledDumpPath() { return m_sDumpPath; }

private:
    static void Handler(int signal);

    static std::wstring m_sExecutable;
    static std::wstring m_sExecutableTitle;
    static std::wstring m_sDumpPath;
};

} // namespace Dunmere
