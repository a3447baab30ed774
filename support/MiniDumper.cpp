/*
 * Writes a small text dump, the signal number and a backtrace, when one of four fatal signals
 * arrives. The constructor works out the path, copies it into a fixed buffer and only then
 * installs Handler, which opens that path, puts the earlier action back and raises the signal
 * again. The destructor restores the earlier actions and clears the paths. All this state is one
 * set for the process, so only one dumper may exist at a time.
 */
#include "support/MiniDumper.h"

#include "support/Diagnostics.h"
#include "support/FileUtilities.h"
#include "support/Locator.h"
#include "support/Maintenance.h"
#include "support/VersionBlockDynamic.h"

#include "VmUtil/StringConv.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace Dunmere
{

std::wstring CMiniDumper::m_sExecutable;
std::wstring CMiniDumper::m_sExecutableTitle;
std::wstring CMiniDumper::m_sDumpPath;

namespace
{

constexpr std::array<int, 4> kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT};

// Everything the handler touches is set up beforehand: it may not allocate.
char g_dumpPath[4096] = {};
// Slot i holds the earlier action for kSignals[i]; constructor, destructor and Handler all rely on
// the shared index.
struct sigaction g_previous[kSignals.size()] = {};
bool g_bInstalled = false;

void WriteText(int fd, const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    while (length > 0)
    {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void WriteNumber(int fd, int value)
{
    char digits[16] = {};
    // Fills from the back, and digits[15] stays zero to end the text. For 11 the digits land at 14
    // and 13, and the text starts at 13.
    int at = 14;
    const bool negative = value < 0;
    unsigned magnitude =
        negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do
    {
        digits[at--] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && at > 0);
    if (negative)
        digits[at--] = '-';
    WriteText(fd, digits + at + 1);
}

} // namespace

CMiniDumper::CMiniDumper()
{
    DUNMERE_ASSERT(m_sExecutable.empty());
    DUNMERE_ASSERT(m_sDumpPath.empty());
    m_sExecutable = GetLongPath(GetLocation(LOCATION_FILE_MODULE));
    m_sExecutableTitle = GetFileTitle(m_sExecutable);
    m_sDumpPath = GetDumpPath(m_sExecutable);

    const std::string narrow = Kavro::to_string(m_sDumpPath);
    // A path of 4096 bytes or more leaves no room for the terminator. No handler is installed
    // then, and g_bInstalled stays false for the destructor.
    if (narrow.empty() || narrow.size() >= sizeof g_dumpPath)
    {
        m_sDumpPath.clear();
        return;
    }
    std::memcpy(g_dumpPath, narrow.c_str(), narrow.size() + 1);

    // The first backtrace loads the unwinder, which allocates: done here, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    struct sigaction action
    {
    };
    action.sa_handler = &CMiniDumper::Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    g_bInstalled = true;
}

CMiniDumper::~CMiniDumper()
{
    if (g_bInstalled)
    {
        // Handlers are taken back before the buffer is cleared, so Handler does not run with an
        // emptied path.
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_bInstalled = false;
    }
    g_dumpPath[0] = '\0';
    m_sExecutable.clear();
    m_sExecutableTitle.clear();
    m_sDumpPath.clear();
}

std::wstring CMiniDumper::GetDumpPath(const std::wstring& executable)
{
    EnsureDiagnosticsFolder();
    std::wstring version = L"UnknownVersion";
    CVersionBlockDynamic block(executable.c_str());
    bool bValid = block.IsValid();
    if (bValid)
    {
        const auto parts = block.GetFileVersion();
        bValid = parts.size() == 4;
        if (bValid)
            version = std::to_wstring(parts[0]) + L"." + std::to_wstring(parts[1]) + L"." +
                      std::to_wstring(parts[2]) + L"." + std::to_wstring(parts[3]);
    }
    DUNMERE_ASSERT(bValid && "Invalid version number");
    return GetDiagnosticsFolder() + version + L"_" + GetFileTitle(executable) + L".dmp";
}

void CMiniDumper::Handler(int signal)
{
    const int saved = errno;
    // O_TRUNC makes a later crash of the same version and title replace the earlier dump. If the
    // open fails, the signal is still passed on.
    const int fd = ::open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        WriteText(fd, "Fatal signal ");
        WriteNumber(fd, signal);
        WriteText(fd, "\nBacktrace:\n");
        void* frames[128];
        const int count = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // The handler this one replaced takes the signal over, and the signal is raised again for it
    // (a fault repeats anyway once this handler returns).
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (kSignals[i] == signal)
            ::sigaction(signal, &g_previous[i], nullptr);
    // The signal stays blocked while its handler runs, so the raise takes effect after the return,
    // under the restored action.
    errno = saved;
    ::raise(signal);
}

} // namespace Dunmere
