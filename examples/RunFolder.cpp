#include "RunFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace PellixSolve
{
namespace
{

// What a termination signal finds: nothing to clean (idle), the run's temporary folder to
// remove (staging), the output being put in place, which must not be broken off (committing:
// the signal waits for its end), or a handler already removing the folder (cleaning).
enum Phase : int
{
    kIdle,
    kStaging,
    kCommitting,
    kCleaning,
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
std::atomic<int> g_phase{kIdle};
std::atomic<int> g_deferredSignal{0};
// The folder a signal removes, by its parent folder and its name there. Written only while no
// handler may read them (idle or committing); the phase's change to staging publishes them.
int g_cleanupParent = -1;
char g_cleanupName[64] = {};

constexpr std::string_view kRunPrefix = ".pellix-";
constexpr std::string_view kRunSuffix = ".tmp";
// Beside a run's folder while the user's entries of the output folder may be in it: the name of
// the output folder, so that the next run can put them back if this one is killed meanwhile.
constexpr std::string_view kNoteSuffix = ".out";

bool AllDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

/// The process id in the name of a run's temporary folder, ".pellix-<pid>-<16 hex>.tmp", or of
/// its note of the output folder with `suffix` ".out"; 0 for any other name.
pid_t RunFolderPid(std::string_view name, std::string_view suffix = kRunSuffix)
{
    if (name.size() <= kRunPrefix.size() + suffix.size() ||
        name.substr(0, kRunPrefix.size()) != kRunPrefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    name = name.substr(kRunPrefix.size(), name.size() - kRunPrefix.size() - suffix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || name.size() - dash - 1 != 16 ||
        name.substr(dash + 1).find_first_not_of("0123456789abcdef") != std::string_view::npos ||
        !AllDigits(name.substr(0, dash)))
        return 0;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    return error == std::errc() && end == name.data() + dash ? pid : 0;
}

/// When process `pid` started, in clock ticks after the machine started (field 22 of
/// /proc/<pid>/stat): with the id it tells one process from another that is given the same id
/// later. Nothing when no process has the id or its entry cannot be read.
std::optional<unsigned long long> ProcessStartTime(pid_t pid)
{
    const int file =
        ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t size = ::read(file, buffer, sizeof buffer - 1);
    ::close(file);
    if (size <= 0)
        return std::nullopt;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so the fields are
    // counted from the last ')', after which field 3 begins.
    const std::string_view stat(buffer, static_cast<std::size_t>(size));
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    for (int field = 3; field <= 22; ++field)
    {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(start);
        const auto end = std::min(rest.find(' '), rest.size());
        if (field == 22)
        {
            unsigned long long ticks = 0;
            const auto [last, error] = std::from_chars(rest.data(), rest.data() + end, ticks);
            if (error != std::errc() || last != rest.data() + end)
                return std::nullopt;
            return ticks;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

/// This process's start time (`ProcessStartTime`), read once.
std::optional<unsigned long long> OwnStartTime()
{
    static const std::optional<unsigned long long> start = ProcessStartTime(::getpid());
    return start;
}

/// Whether the run of process `pid` has ended. With the start time its note recorded, a process
/// that now holds the id but started at another time is another process, and the run has
/// ended; without one (a note of an older version, or no note) only a free id tells.
bool RunEnded(pid_t pid, std::optional<unsigned long long> recordedStart)
{
    if (pid <= 0)
        return false;
    if (recordedStart)
    {
        const std::optional<unsigned long long> now = ProcessStartTime(pid);
        if (now)
            return *now != *recordedStart;
    }
    else if (pid == ::getpid())
        return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

/// Removes the files (regular files) of a result's name from folder `name` of `parent`, then the folder when
/// that leaves it empty; answers whether the folder is gone. Nothing else is removed. Safe in a
/// signal handler: system calls only, no allocation.
bool RemoveRunFiles(int parent, const char* name) noexcept
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0)
    {
        alignas(dirent64) char buffer[4096];
        // Entries removed while the folder is read may hide others from the reading: read
        // again until a reading removes nothing.
        for (int pass = 0; pass < 16; ++pass)
        {
            bool removed = false;
            ::lseek(folder, 0, SEEK_SET);
            for (;;)
            {
                const ssize_t size = ::getdents64(folder, buffer, sizeof buffer);
                if (size <= 0)
                    break;
                for (ssize_t at = 0; at < size;)
                {
                    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    if (!IsResultName(entry->d_name))
                        continue;
                    // Files only: an entry of another kind that bears a result's name is not
                    // one of ours.
                    struct stat status = {};
                    const bool file =
                        entry->d_type == DT_REG ||
                        (entry->d_type == DT_UNKNOWN &&
                         ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(status.st_mode));
                    if (file && ::unlinkat(folder, entry->d_name, 0) == 0)
                        removed = true;
                }
            }
            if (!removed)
                break;
        }
        ::close(folder);
    }
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

extern "C" void OnTermination(int signal)
{
    const int saved = errno;
    int phase = kStaging;
    if (g_phase.compare_exchange_strong(phase, kCleaning))
        RemoveRunFiles(g_cleanupParent, g_cleanupName);
    else if (phase == kCommitting || phase == kCleaning)
    {
        // The output is being put in place, or another thread is removing the folder and
        // ends the process: the first raises the signal again when it is done.
        if (phase == kCommitting)
            g_deferredSignal.store(signal);
        errno = saved;
        return;
    }
    // The signal ends the process as it would have without this handler; it is blocked while
    // the handler runs and taken up on its return.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
    errno = saved;
}

constexpr int kTerminations[] = {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGXCPU};

/// Keeps termination signals off while the output is put in place; a signal that arrives
/// meanwhile ends the process after it.
class CommitPhase
{
public:
    /// `done`: whether the run's folder is gone when the phase ends; if not, a signal removes
    /// it again.
    explicit CommitPhase(const bool& done) : m_done(done)
    {
        int phase = kStaging;
        if (!g_phase.compare_exchange_strong(phase, kCommitting))
            for (;;)
                ::pause(); // a termination signal is removing the folder and ends the process
    }
    ~CommitPhase()
    {
        g_phase.store(m_done ? kIdle : kStaging);
        if (const int signal = g_deferredSignal.exchange(0))
            ::raise(signal);
    }
    CommitPhase(const CommitPhase&) = delete;
    CommitPhase& operator=(const CommitPhase&) = delete;

private:
    const bool& m_done;
};

/// Makes `name` of `parent` the folder a termination signal removes. Called while no handler
/// reads it (idle or committing).
void SetCleanup(int parent, const std::string& name)
{
    g_cleanupParent = parent;
    const std::size_t size = std::min(name.size(), sizeof g_cleanupName - 1);
    std::memcpy(g_cleanupName, name.data(), size);
    g_cleanupName[size] = '\0';
}

/// A name for a run's folder that no entry of `folder` has yet: ".pellix-<pid>-<16 hex>.tmp".
std::string FreeName(const fs::path& folder)
{
    std::random_device seed;
    std::mt19937_64 draw((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(draw()));
        const std::string name = std::string(kRunPrefix) + std::to_string(::getpid()) + "-" +
                                 digits + std::string(kRunSuffix);
        std::error_code ignored;
        if (!fs::exists(fs::symlink_status(folder / name, ignored)))
            return name;
    }
    throw std::runtime_error("No free temporary name in " + folder.string());
}

/// Renames `from` to `to` unless `to` exists; answers 0 or the error number.
int RenameNoReplace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag.
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(to, ignored)))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

/// Moves `from` to `to`, replacing a file there; across file systems by a copy beside `to`
/// that is then renamed into place.
void MoveFile(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (!error)
        return;
    if (error != std::errc::cross_device_link)
        throw fs::filesystem_error("Unable to move the result into place", from, to, error);
    // The copy bears a result's name, so that a copy broken off is removed by the next run.
    const fs::path copy = to.string() + ".part";
    try
    {
        fs::copy_file(from, copy, fs::copy_options::overwrite_existing);
        fs::rename(copy, to);
    }
    catch (...)
    {
        std::error_code ignored;
        fs::remove(copy, ignored);
        throw;
    }
}

std::runtime_error Unusable(const fs::path& given, const std::string& why)
{
    return std::runtime_error("The output folder " + given.string() + " cannot be used: " + why);
}

/// The output folder `given`, absolute, with the links of the part that exists resolved.
/// `exists` tells whether the folder exists; `nearest` is the nearest folder on its path that
/// does (the folder itself when it exists).
fs::path ResolveOutput(const fs::path& given, bool& exists, fs::path& nearest)
{
    fs::path existing = fs::absolute(given);
    std::vector<fs::path> missing;
    for (;;)
    {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(existing, error);
        if (fs::exists(status))
            break;
        if (error && error != std::errc::no_such_file_or_directory &&
            error != std::errc::not_a_directory && error != std::errc::too_many_symbolic_link_levels)
            throw Unusable(given, error.message());
        if (!existing.has_relative_path())
            throw Unusable(given, "no folder on its path exists");
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }

    std::error_code error;
    const fs::file_status target = fs::status(existing, error);
    if (error == std::errc::too_many_symbolic_link_levels)
        throw Unusable(given, existing.string() + " is a link that leads round in a loop");
    if (!fs::exists(target))
    {
        std::error_code ignored;
        const fs::path to = fs::read_symlink(existing, ignored);
        if (error && error != std::errc::no_such_file_or_directory)
            throw Unusable(given, error.message());
        throw Unusable(given,
                       existing.string() + " is a link to " + to.string() + ", which does not exist");
    }
    if (!fs::is_directory(target))
        throw std::runtime_error((missing.empty() ? given : existing).string() +
                                 " exists and is not a folder");

    nearest = fs::canonical(existing);
    fs::path folder = nearest;
    for (auto part = missing.rbegin(); part != missing.rend(); ++part)
    {
        if (part->empty() || *part == ".")
            continue;
        folder = *part == ".." ? folder.parent_path() : folder / *part;
    }
    exists = folder == nearest;
    return folder;
}

/// The names of the entries of `folder`.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

bool IsRegularFile(const fs::path& path)
{
    std::error_code ignored;
    return fs::is_regular_file(fs::symlink_status(path, ignored));
}

/// The name of the note beside run folder `name`: ".pellix-<pid>-<16 hex>.out".
std::string NoteName(const std::string& name)
{
    return name.substr(0, name.size() - kRunSuffix.size()) + std::string(kNoteSuffix);
}

/// What a note says: the output folder's name, and when the process of the run that wrote it
/// started (`ProcessStartTime`; notes of older versions hold the name only).
struct Note
{
    std::string outName;
    std::optional<unsigned long long> start;
};

/// Writes the note `note` of `parent` naming the output folder `outName`, then a NUL (which no
/// name holds) and this process's start time; answers 0 or the error number.
int WriteNote(int parent, const std::string& note, const std::string& outName)
{
    std::string text = outName;
    if (const std::optional<unsigned long long> start = OwnStartTime())
        text += '\0' + std::to_string(*start);
    const int file =
        ::openat(parent, note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return errno;
    int why = 0;
    if (::write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        why = errno != 0 ? errno : EIO;
    if (::close(file) != 0 && why == 0)
        why = errno;
    if (why != 0)
        ::unlinkat(parent, note.c_str(), 0);
    return why;
}

/// The note `note` of `parent`; an empty name where there is no note, or it holds anything but
/// the plain name of an entry of `parent` (and, after a NUL, digits only).
Note ReadNote(int parent, const std::string& note)
{
    const int file = ::openat(parent, note.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0)
        return {};
    char buffer[NAME_MAX + 32];
    const ssize_t size = ::read(file, buffer, sizeof buffer);
    ::close(file);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof buffer)
        return {};
    const std::string text(buffer, static_cast<std::size_t>(size));
    const std::size_t nul = text.find('\0');
    Note read{text.substr(0, nul), std::nullopt};
    const std::string& name = read.outName;
    if (name.empty() || name.size() > NAME_MAX || name == "." || name == ".." ||
        name.find('/') != std::string::npos)
        return {};
    if (nul != std::string::npos)
    {
        const std::string_view start = std::string_view(text).substr(nul + 1);
        unsigned long long ticks = 0;
        const auto [end, error] = std::from_chars(start.data(), start.data() + start.size(), ticks);
        if (start.empty() || error != std::errc() || end != start.data() + start.size())
            return {};
        read.start = ticks;
    }
    return read;
}

/// A run killed while the output folder's entries were in its folder `name` of `parent` left a
/// note of the output folder beside it: puts the user's entries back there. Killed between the
/// two renames that put a run's folder in the output folder's place, the output folder is
/// missing and the run's folder holds the whole run with the user's entries: it takes the
/// output folder's place. The note goes once nothing of the user's is left behind; an entry that
/// cannot be put back is reported and stays, with the note, for a later run.
void PutBackAfterKill(const fs::path& parent, int parentFd, const std::string& name)
{
    const std::string note = NoteName(name);
    const std::string outName = ReadNote(parentFd, note).outName;
    const fs::path folder = parent / name;
    struct stat own = {};
    if (outName.empty() || ::fstatat(parentFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(own.st_mode) || own.st_uid != ::geteuid())
        return;
    const fs::path out = parent / outName;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(out, error);
    if (!fs::exists(status))
    {
        if (const int why = RenameNoReplace(folder, out); why != 0)
        {
            std::fprintf(stderr,
                         "warning: %s holds the results and entries of a run into %s that was broken "
                         "off, and could not take its place: %s.\n",
                         folder.c_str(), out.c_str(), std::generic_category().message(why).c_str());
            return;
        }
        std::fprintf(stderr,
                     "warning: a run into %s was broken off while its results were put in place; "
                     "its results and the folder's entries are in place now.\n",
                     out.c_str());
        ::unlinkat(parentFd, note.c_str(), 0);
        return;
    }
    bool left = !fs::is_directory(status);
    if (left)
        std::fprintf(stderr, "warning: the entries in %s belong in %s, which is not a folder.\n",
                     folder.c_str(), out.c_str());
    for (fs::directory_iterator it(folder, error), end; !left && !error && it != end;
         it.increment(error))
    {
        const std::string entry = it->path().filename().string();
        if (IsResultName(entry) && IsRegularFile(it->path()))
            continue;
        if (const int why = RenameNoReplace(it->path(), out / entry); why != 0)
        {
            std::fprintf(stderr, "warning: %s could not be put back in %s: %s.\n",
                         it->path().c_str(), out.c_str(),
                         std::generic_category().message(why).c_str());
            left = true;
        }
    }
    if (error)
    {
        std::fprintf(stderr, "warning: %s could not be read: %s.\n", folder.c_str(),
                     error.message().c_str());
        left = true;
    }
    if (!left)
        ::unlinkat(parentFd, note.c_str(), 0);
}

} // namespace

bool IsResultName(std::string_view name)
{
    constexpr std::string_view part = ".part";
    if (name.size() > part.size() && name.substr(name.size() - part.size()) == part)
        name.remove_suffix(part.size());
    constexpr std::string_view json = "-cases.json";
    constexpr std::string_view csv = ".csv";
    if (name.size() > json.size() && name.substr(name.size() - json.size()) == json)
        name.remove_suffix(json.size());
    else if (name.size() > csv.size() && name.substr(name.size() - csv.size()) == csv)
        name.remove_suffix(csv.size());
    else
        return false;
    // "s<i>-t<j>"
    const auto dash = name.find("-t");
    return name.size() > 1 && name[0] == 's' && dash != std::string_view::npos &&
           AllDigits(name.substr(1, dash - 1)) && AllDigits(name.substr(dash + 2));
}

void RemoveRunFolderOnTermination()
{
    struct sigaction action = {};
    action.sa_handler = OnTermination;
    // A signal put off while the output is put in place must not break off a system call.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // The other termination signals wait while one is handled.
    for (const int signal : kTerminations)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kTerminations)
    {
        struct sigaction earlier = {};
        // A signal ignored by whoever started the process stays ignored.
        if (::sigaction(signal, nullptr, &earlier) == 0 && earlier.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

RunFolder::RunFolder(const fs::path& out)
{
    if (out.empty())
        throw std::runtime_error("No output folder was given: its name is empty.");
    bool exists = false;
    fs::path nearest;
    m_out = ResolveOutput(out, exists, nearest);
    // A folder whose entries cannot change (no write permission, an immutable folder, a
    // read-only file system) is found now, not after the solve.
    if (exists && ::access(m_out.c_str(), W_OK | X_OK) != 0)
        throw Unusable(out, "its entries cannot be changed (" +
                                std::generic_category().message(errno) + ")");
    // Beside the output folder, on its file system, so that it can take the folder's place; in
    // the output folder itself when nothing may be made beside it.
    m_parent = exists && m_out.has_relative_path() ? m_out.parent_path() : nearest;
    if (exists && ::access(m_parent.c_str(), W_OK | X_OK) != 0)
        m_parent = m_out;
    m_parentFd = ::open(m_parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_parentFd < 0)
        throw std::system_error(errno, std::generic_category(), "Unable to open " + m_parent.string());

    // Folders of earlier runs here whose process is gone: a signal that could not be handled,
    // or a failure of the machine, ended them.
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(m_parent, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    for (const std::string& name : names)
    {
        const pid_t pid = RunFolderPid(name);
        if (pid == 0)
            continue;
        const Note note = ReadNote(m_parentFd, NoteName(name));
        if (!RunEnded(pid, note.start))
        {
            if (!note.outName.empty())
                std::fprintf(stderr,
                             "warning: %s holds entries of %s for a run that is still going on "
                             "(process %d); they are left there for it.\n",
                             (m_parent / name).c_str(), (m_parent / note.outName).c_str(),
                             static_cast<int>(pid));
            continue;
        }
        PutBackAfterKill(m_parent, m_parentFd, name);
        if (!RemoveRunFiles(m_parentFd, name.c_str()))
            std::fprintf(stderr,
                         "warning: %s was left by a run that was broken off and holds entries that "
                         "are not results; it was left as it is.\n",
                         (m_parent / name).c_str());
    }
    // The notes of ended runs whose folder is gone.
    for (const std::string& name : names)
    {
        const pid_t pid = RunFolderPid(name, kNoteSuffix);
        if (pid == 0 || !RunEnded(pid, ReadNote(m_parentFd, name).start))
            continue;
        const std::string folder =
            name.substr(0, name.size() - kNoteSuffix.size()) + std::string(kRunSuffix);
        struct stat status = {};
        if (::fstatat(m_parentFd, folder.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT && ::unlinkat(m_parentFd, name.c_str(), 0) != 0 && errno != ENOENT)
            std::fprintf(stderr, "warning: %s could not be removed: %s.\n",
                         (m_parent / name).c_str(), std::strerror(errno));
    }

    const std::string name = FreeName(m_parent);
    m_folder = m_parent / name;
    SetCleanup(m_parentFd, name);
    g_phase.store(kStaging);
    if (::mkdirat(m_parentFd, name.c_str(), 0777) != 0)
    {
        const int why = errno;
        g_phase.store(kIdle);
        ::close(m_parentFd);
        throw std::system_error(why, std::generic_category(),
                                "Unable to make the temporary folder " + m_folder.string());
    }
}

RunFolder::~RunFolder()
{
    if (!m_committed)
    {
        int phase = kStaging;
        if (g_phase.compare_exchange_strong(phase, kIdle) &&
            !RemoveRunFiles(m_parentFd, m_folder.filename().c_str()))
            std::fprintf(stderr, "warning: %s could not be removed: %s.\n", m_folder.c_str(),
                         std::strerror(errno));
    }
    ::close(m_parentFd);
}

void RunFolder::Commit()
{
    const CommitPhase phase(m_committed);
    std::vector<std::string> written = Names(m_folder);

    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(m_out, ignored)))
    {
        fs::create_directories(m_out.parent_path());
        if (::rename(m_folder.c_str(), m_out.c_str()) == 0)
        {
            m_committed = true;
            return;
        }
        // Made meanwhile: put in place as into any existing folder.
    }

    // An entry of the user's where a result goes stops the run before anything is changed.
    for (const std::string& name : written)
    {
        const fs::path there = m_out / name;
        if (fs::exists(fs::symlink_status(there, ignored)) && !IsRegularFile(there))
            throw std::runtime_error(there.string() +
                                     " is in the way of a result of this run: it is not a file this "
                                     "program wrote. Move or rename it and run again.");
    }
    if (m_parent == m_out || !Swap(written))
        MoveOneByOne(written);
    if (!RemoveRunFiles(m_parentFd, m_folder.filename().c_str()))
        std::fprintf(stderr, "warning: %s could not be removed: %s.\n", m_folder.c_str(),
                     std::strerror(errno));
    m_committed = true;
}

bool RunFolder::Swap(const std::vector<std::string>& written)
{
    // A file system mounted on the folder, another user's folder, or the folder the run was
    // started in (the shell that started it would be left in a removed folder) keeps its place.
    struct stat out = {};
    struct stat parent = {};
    struct stat here = {};
    if (::lstat(m_out.c_str(), &out) != 0 || !S_ISDIR(out.st_mode) ||
        ::stat(m_parent.c_str(), &parent) != 0 || out.st_dev != parent.st_dev ||
        out.st_uid != ::geteuid() ||
        (::stat(".", &here) == 0 && here.st_dev == out.st_dev && here.st_ino == out.st_ino))
        return false;

    // Named before anything moves, so that nothing can fail between the moves and their
    // undoing.
    const fs::path aside = m_parent / FreeName(m_parent);
    // While the user's entries are in the run's folder, a note beside it names the output
    // folder: a kill, which no handler sees, leaves them for the next run to put back. Without
    // the note they are not moved.
    const std::string note = NoteName(m_folder.filename().string());
    if (WriteNote(m_parentFd, note, m_out.filename().string()) != 0)
        return false;
    // Whether the note must stay: an entry of the user's could not be put back.
    bool keepNote = false;
    const auto done = [&](bool swapped)
    {
        if (!keepNote && ::unlinkat(m_parentFd, note.c_str(), 0) != 0 && errno != ENOENT)
            std::fprintf(stderr, "warning: %s could not be removed: %s.\n",
                         (m_parent / note).c_str(), std::strerror(errno));
        return swapped;
    };
    // The user's entries come along into the new folder; the earlier run's results stay.
    const std::set<std::string> results(written.begin(), written.end());
    std::vector<std::string> carried;
    const auto putBack = [&]
    {
        for (const std::string& name : carried)
            if (const int why = RenameNoReplace(m_folder / name, m_out / name); why != 0)
            {
                std::fprintf(stderr, "warning: %s could not be put back (%s); it is in %s.\n",
                             (m_out / name).c_str(), std::generic_category().message(why).c_str(),
                             m_folder.c_str());
                keepNote = true;
            }
        return done(false);
    };
    for (const std::string& name : Names(m_out))
    {
        if (IsResultName(name) && IsRegularFile(m_out / name))
            continue;
        if (RunFolderPid(name) != 0 || RunFolderPid(name, kNoteSuffix) != 0 ||
            results.count(name) != 0 || RenameNoReplace(m_out / name, m_folder / name) != 0)
            return putBack();
        carried.push_back(name);
    }
    if (::chmod(m_folder.c_str(), out.st_mode & 07777) != 0)
    {
        std::fprintf(stderr,
                     "warning: the output folder's permissions could not be given to the new "
                     "folder (%s); the results are moved in one by one.\n",
                     std::strerror(errno));
        return putBack();
    }

    // One step where the file system can, otherwise two.
    fs::path earlier = m_folder;
    if (::renameat2(AT_FDCWD, m_folder.c_str(), AT_FDCWD, m_out.c_str(), RENAME_EXCHANGE) != 0)
    {
        earlier = aside;
        if (::rename(m_out.c_str(), earlier.c_str()) != 0)
            return putBack();
        if (::rename(m_folder.c_str(), m_out.c_str()) != 0)
        {
            const int why = errno;
            if (::rename(earlier.c_str(), m_out.c_str()) != 0)
            {
                // The note stays: the next run puts the run's folder, with the user's entries,
                // where the output folder was.
                const int back = errno;
                throw std::runtime_error(
                    "The output folder " + m_out.string() + " could not be replaced (" +
                    std::generic_category().message(why) + ") nor put back (" +
                    std::generic_category().message(back) + "): the earlier folder is " +
                    earlier.string() + ", and this run's results and the folder's other entries are in " +
                    m_folder.string() + ".");
            }
            return putBack();
        }
    }

    // The earlier folder: its results go; an entry the user made there meanwhile joins the new
    // folder.
    if (!RemoveRunFiles(m_parentFd, earlier.filename().c_str()))
    {
        std::error_code error;
        for (fs::directory_iterator it(earlier, error), end; !error && it != end;
             it.increment(error))
            if (const int why = RenameNoReplace(it->path(), m_out / it->path().filename()); why != 0)
                std::fprintf(stderr, "warning: %s could not be moved into %s: %s.\n",
                             it->path().c_str(), m_out.c_str(),
                             std::generic_category().message(why).c_str());
        if (!RemoveRunFiles(m_parentFd, earlier.filename().c_str()))
        {
            std::fprintf(stderr,
                         "warning: %s holds entries that were added while the results were put in "
                         "place; it was left as it is.\n",
                         earlier.c_str());
            keepNote = earlier == m_folder;
        }
    }
    return done(true);
}

void RunFolder::MoveOneByOne(const std::vector<std::string>& written)
{
    for (const std::string& name : written)
        MoveFile(m_folder / name, m_out / name);
    // Then the results of an earlier run that this one did not write.
    const std::set<std::string> results(written.begin(), written.end());
    for (const std::string& name : Names(m_out))
        if (IsResultName(name) && results.count(name) == 0 && IsRegularFile(m_out / name))
            fs::remove(m_out / name);
}

} // namespace PellixSolve
