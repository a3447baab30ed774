/*
 * Serves the registry calls from two hive files, each loaded and parsed whole within the call that
 * needs it; no hive contents are kept between calls. A handle is a heap-allocated OpenKey that
 * stays registered in g_openKeys until RegCloseKey. Reading calls go through Resolve, LoadHive and
 * Find, while changes go through ModifyHive, which locks, reloads, runs an edit callback and
 * passes the tree to StoreHive. The mutex covers the handle set and the path override and is not
 * held during file work; the file lock is what orders writers. A HiveKey pointer points into the
 * tree of the current call and must not outlive it.
 */
#include "win32/Registry.h"

#include "VmUtil/StringConv.h"
#include "win32/Environment.h"
#include "win32/Log.h"
#include "win32/detail/Hive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

using Kavro::Win32::detail::HiveKey;
using Kavro::Win32::detail::HiveValue;

namespace
{

// Selects the hive file and, with it, the modes its file and folders are created with.
enum class HiveKind
{
    User,
    Machine
};

/// What an open key handle points at. The key is found again by its path on every call, so a
/// handle follows changes made by other processes and notices when its key is deleted.
struct OpenKey
{
    HiveKind hive;
    std::vector<std::wstring> path; ///< names from the hive's root
    // The rights as the caller asked for them; the calls test these bits later instead of asking
    // the file system again.
    REGSAM access;
};

// Asking for one of these bits at open time requires a writable hive. KEY_READ (0x20019) shares no
// bit with this mask (0x10006), so it opens on a read-only hive; KEY_WRITE (0x20006) shares 0x0006
// and does not.
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE;

// The mutex is not recursive: HivePath takes it through GetRegistryHivePaths, so code holding it
// must not ask for a hive path.
std::mutex g_registry_mutex; // guards the two members below
// Owns the live handles. Membership is tested by pointer value, which lets a stale or made-up
// handle be turned down without reading through it.
std::unordered_set<OpenKey*> g_openKeys;
// Without a value, the paths are worked out from the environment on each request.
std::optional<Kavro::Win32::RegistryHivePaths> g_hivePaths;

/// RAII file descriptor.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    // A copy would close the same descriptor number twice, the second time perhaps hitting a file
    // opened since.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Gives up ownership, so that StoreHive can close the file itself and see the result of close,
    // which the destructor discards.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Translates the errno values that have a clear registry counterpart; `otherwise` lets the caller
// say whether it was reading or writing when something else failed.
LSTATUS CodeOfErrno(int error, LSTATUS otherwise)
{
    switch (error)
    {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return otherwise;
    }
}

// The user path is empty when no home folder is known; callers have to cope with that.
std::filesystem::path HivePath(HiveKind kind)
{
    const auto paths = Kavro::Win32::GetRegistryHivePaths();
    return kind == HiveKind::User ? paths.user : paths.machine;
}

mode_t FileMode(HiveKind kind)
{
    return kind == HiveKind::User ? 0600 : 0644;
}

mode_t FolderMode(HiveKind kind)
{
    return kind == HiveKind::User ? 0700 : 0755;
}

/// Resolves a handle: the hive, the key's path and the access it was opened with.
LSTATUS Resolve(HKEY key, OpenKey& resolved)
{
    // The two roots are fixed numbers, not pointers, so they are answered before the handle set is
    // consulted. They carry an empty path and full access.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
    {
        resolved = {
            key == HKEY_CURRENT_USER ? HiveKind::User : HiveKind::Machine, {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    std::lock_guard lock(g_registry_mutex);
    auto* open = reinterpret_cast<OpenKey*>(key);
    // The lookup comes before any dereference, and the copy below is made under the same lock, so
    // a RegCloseKey on another thread cannot free the entry halfway through.
    if (key == nullptr || g_openKeys.count(open) == 0)
        return ERROR_INVALID_HANDLE;
    resolved = *open;
    return ERROR_SUCCESS;
}

/// Splits a sub-key path. Null or empty is no names; one trailing backslash is allowed.
LSTATUS SplitPath(LPCWSTR subKey, std::vector<std::wstring>& names)
{
    names.clear();
    if (subKey == nullptr || *subKey == L'\0')
        return ERROR_SUCCESS;
    std::wstring_view path(subKey);
    // With the one trailing backslash dropped, "A\B\" gives A and B. "A\\B" and a lone "\" still
    // yield an empty name and end in ERROR_BAD_PATHNAME.
    if (path.back() == L'\\')
        path.remove_suffix(1);
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = path.find(L'\\', start);
        // For the last name `end` is npos; the count is then larger than what remains, and substr
        // clips it to the end of the path.
        const std::wstring_view name = path.substr(start, end - start);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > Kavro::Win32::detail::kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
        names.emplace_back(name);
        if (end == std::wstring_view::npos)
            break;
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// Follows the first `count` names down from the root and gives null at the first one missing. A
// count of 0 gives the root itself; RegDeleteKeyW passes one less than the full length to reach
// the parent.
HiveKey* Find(HiveKey& root, const std::vector<std::wstring>& path, std::size_t count)
{
    HiveKey* key = &root;
    for (std::size_t i = 0; key != nullptr && i < count; ++i)
        key = key->FindKey(path[i]);
    return key;
}

HiveKey* Find(HiveKey& root, const std::vector<std::wstring>& path)
{
    return Find(root, path, path.size());
}

/// Reads a hive. A missing file is an empty hive.
LSTATUS LoadHive(HiveKind kind, std::unique_ptr<HiveKey>& root)
{
    const std::filesystem::path path = HivePath(kind);
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
    {
        // An empty path, from an unknown home folder, also fails with ENOENT and so reads as an
        // empty hive. ENOTDIR means that something above the file is not a folder, so the file
        // cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR)
        {
            root = std::make_unique<HiveKey>();
            return ERROR_SUCCESS;
        }
        return CodeOfErrno(errno, ERROR_CANTREAD);
    }
    std::string text;
    char buffer[65536];
    while (true)
    {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return CodeOfErrno(errno, ERROR_CANTREAD);
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        // Stops a huge file from filling memory: at most one buffer beyond the limit is held. The
        // text stays longer than the limit, so the parser can still tell that it is too large.
        if (text.size() > Kavro::Win32::detail::kMaxHiveBytes)
            break;
    }
    std::string error;
    root = Kavro::Win32::detail::ParseHive(text, error);
    if (!root)
    {
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Error,
                          "the registry file " + Kavro::Win32::LogSafe(path.string(), 400) +
                              " is damaged and is left as it is (" + error + ")");
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

/// Whether this process may write the hive: its folder, or the nearest folder above that
/// exists, accepts writing.
bool CanWriteHive(HiveKind kind)
{
    // The folder is tested rather than the file, because a store creates a new file there and
    // renames it over the old one. If ~/.config/Kavro does not exist yet, ~/.config is asked
    // instead, as the missing folder would be created in it.
    std::filesystem::path folder = HivePath(kind).parent_path();
    while (!folder.empty())
    {
        // Creating an entry needs both write and search permission. AT_EACCESS tests the effective
        // user, the one that later opens and renames files.
        if (::access(folder.c_str(), F_OK) == 0)
            return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        // The root folder is its own parent, so without this test the climb would not end.
        if (folder == folder.parent_path())
            break;
        folder = folder.parent_path();
    }
    return false;
}

// Creates missing folders from the top down, since mkdir makes one level at a time. The same mode
// goes to every folder created on the way, less what the umask removes.
LSTATUS MakeFolders(const std::filesystem::path& folder, mode_t mode)
{
    if (folder.empty() || ::access(folder.c_str(), F_OK) == 0)
        return ERROR_SUCCESS;
    if (folder != folder.parent_path())
        if (const LSTATUS status = MakeFolders(folder.parent_path(), mode); status != ERROR_SUCCESS)
            return status;
    // Another process may create the folder between the test above and this call, so EEXIST counts
    // as success.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
        return CodeOfErrno(errno, ERROR_CANTWRITE);
    return ERROR_SUCCESS;
}

// A single write may take less than it was given, so the loop continues from `done` until the
// whole text is out.
bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure too; retrying it could loop for ever.
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

/// Writes the hive's new text beside it and renames it into place. Runs under the lock.
LSTATUS StoreHive(HiveKind kind, const HiveKey& root)
{
    const std::filesystem::path path = HivePath(kind);
    const std::string text = Kavro::Win32::detail::SerializeHive(root);
    // A hive the reader would refuse as too large is never written.
    if (text.size() > Kavro::Win32::detail::kMaxHiveBytes)
        return ERROR_CANTWRITE;
    // The temporary file sits in the hive's own folder because rename replaces a file atomically
    // only within one file system.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    // Only the lock holder writes the temporary file, so one found here was left by a writer
    // that died; it is replaced.
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if the name has reappeared since the unlink, so an existing file
    // is not written into.
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         FileMode(kind)));
    if (fd.get() < 0)
        return CodeOfErrno(errno, ERROR_CANTWRITE);
    int error = 0;
    // The umask may have cut the mode given to open, for example 0644 to 0600 under umask 077,
    // which would keep other users from reading the machine hive; fchmod sets it exactly. The
    // fsync must precede the rename, or a crash could leave the hive's name on a file whose data
    // never reached the disk.
    if (::fchmod(fd.get(), FileMode(kind)) != 0 || !WriteAll(fd.get(), text) ||
        ::fsync(fd.get()) != 0)
        error = errno ? errno : EIO;
    // Close can report a delayed write error, so it is checked before the rename. An earlier error
    // is kept, as it is closer to the cause.
    if (::close(fd.release()) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
    {
        ::unlink(temporary.c_str());
        return CodeOfErrno(error, ERROR_CANTWRITE);
    }
    // Syncing the folder makes the rename itself last through a crash. A failure here is not
    // reported, because the new hive is already in place.
    Descriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return ERROR_SUCCESS;
}

/// Changes a hive: under the hive's lock, reads it afresh, lets `change` edit it and stores it
/// when `change` succeeded and reported a change.
LSTATUS ModifyHive(HiveKind kind, const std::function<LSTATUS(HiveKey&, bool&)>& change)
{
    const std::filesystem::path path = HivePath(kind);
    // Reads treat an unknown path as an empty hive, but a write has nowhere to go.
    if (path.empty())
        return ERROR_CANTWRITE;
    // The folder has to exist before the lock file can be created in it.
    if (const LSTATUS status = MakeFolders(path.parent_path(), FolderMode(kind));
        status != ERROR_SUCCESS)
        return status;
    // The lock is on a separate file because each store replaces the hive with a new one: a lock
    // on the hive would stay with the old file while the next writer locked the new one.
    std::filesystem::path lockPath = path;
    lockPath += ".lock";
    Descriptor lock(
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, FileMode(kind)));
    if (lock.get() < 0)
        return CodeOfErrno(errno, ERROR_CANTWRITE);
    // Waits until the lock is free. Every call opens the lock file anew, and flock belongs to that
    // opening, so two threads of this process exclude each other just as two processes do.
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return CodeOfErrno(errno, ERROR_CANTWRITE);

    // Whatever the caller read before the lock may be out of date, so the edit has to work on this
    // copy.
    std::unique_ptr<HiveKey> root;
    if (const LSTATUS status = LoadHive(kind, root); status != ERROR_SUCCESS)
        return status;
    bool changed = false;
    // On failure or without a change the edited tree is simply dropped and the file is not
    // touched, so a callback may stop halfway.
    if (const LSTATUS status = change(*root, changed); status != ERROR_SUCCESS || !changed)
        return status;
    return StoreHive(kind, *root);
    // The lock goes with its descriptor.
}

// The handle is the address of the new entry. The set holds it as a raw pointer, and RegCloseKey
// is what frees it.
HKEY NewHandle(HiveKind hive, std::vector<std::wstring> path, REGSAM access)
{
    auto* open = new OpenKey{hive, std::move(path), access};
    std::lock_guard lock(g_registry_mutex);
    g_openKeys.insert(open);
    return reinterpret_cast<HKEY>(open);
}

/// Copies `size` bytes of value data out the Windows way.
LSTATUS CopyData(const std::vector<BYTE>& data, LPBYTE out, LPDWORD size)
{
    // With `out` given, `size` must not be null; callers check this first. With both null the call
    // succeeds and merely confirms that the value exists.
    if (out != nullptr)
    {
        // "NO" stored with its NUL is 3 characters of 4 bytes, so a buffer of 8 gives
        // ERROR_MORE_DATA, copies nothing and sets *size to 12.
        if (*size < data.size())
        {
            *size = static_cast<DWORD>(data.size());
            return ERROR_MORE_DATA;
        }
        std::copy(data.begin(), data.end(), out);
    }
    if (size != nullptr)
        *size = static_cast<DWORD>(data.size());
    return ERROR_SUCCESS;
}

/// Copies a name into a character buffer of *length characters; *length becomes the name's
/// length without its NUL.
LSTATUS CopyName(const std::wstring& name, LPWSTR out, LPDWORD length)
{
    // "Software" has 8 characters and needs room for 9; on success *length becomes 8. When the
    // room is too small, *length is left as it was and does not tell the size needed.
    if (*length < name.size() + 1)
        return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), out);
    out[name.size()] = L'\0';
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

/// Loads the hive of an open key and finds the key itself.
LSTATUS LoadKey(const OpenKey& open, std::unique_ptr<HiveKey>& root, HiveKey*& key)
{
    if (const LSTATUS status = LoadHive(open.hive, root); status != ERROR_SUCCESS)
        return status;
    // `key` points into the tree owned by `root`, so the caller has to keep `root` alive while
    // using it. A root handle has an empty path and is found in any hive that loads.
    key = Find(*root, open.path);
    return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

/// Resolves a handle, checks that it was opened with `right` and loads its key.
LSTATUS LoadKeyWithRight(HKEY handle, REGSAM right, std::unique_ptr<HiveKey>& root, HiveKey*& key)
{
    OpenKey open{};
    if (const LSTATUS status = Resolve(handle, open); status != ERROR_SUCCESS)
        return status;
    // One shared bit is enough, so `right` is meant to be a single right, as the callers here pass
    // it.
    if ((open.access & right) == 0)
        return ERROR_ACCESS_DENIED;
    return LoadKey(open, root, key);
}

// Maps a null name to the empty one, the default value; a wstring must not be built from a null
// pointer.
std::wstring NameOf(LPCWSTR name)
{
    return name ? std::wstring(name) : std::wstring();
}

} // namespace

namespace Kavro::Win32
{

RegistryHivePaths GetRegistryHivePaths()
{
    {
        // The lock ends with this block, so the environment and the home folder are read without
        // holding it.
        std::lock_guard lock(g_registry_mutex);
        if (g_hivePaths)
            return *g_hivePaths;
    }
    // Stays empty when neither source gives a folder, and then paths.user stays empty as well.
    std::filesystem::path config;
    if (auto value = ReadEnvironment("XDG_CONFIG_HOME");
        value && !value->empty() && value->front() == '/')
        config = *value;
    else if (const std::string home = GetHomeFolder(); !home.empty())
        config = std::filesystem::path(home) / ".config";
    RegistryHivePaths paths;
    if (!config.empty())
        paths.user = config / "Kavro" / "registry.json";
    paths.machine = "/etc/kavro/registry.json";
    return paths;
}

void SetRegistryHivePaths(const RegistryHivePaths& paths)
{
    // The override is dropped when both paths are empty. If just one is empty, the pair is stored
    // as given and that hive has no file: it reads as empty and refuses writes.
    std::lock_guard lock(g_registry_mutex);
    if (paths.user.empty() && paths.machine.empty())
        g_hivePaths.reset();
    else
        g_hivePaths = paths;
}

} // namespace Kavro::Win32

BOOL InitializeSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor, DWORD revision)
{
    if (descriptor == nullptr || revision != SECURITY_DESCRIPTOR_REVISION)
        return 0;
    descriptor->revision = static_cast<BYTE>(revision);
    return 1;
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey base{};
    if (const LSTATUS status = Resolve(key, base); status != ERROR_SUCCESS)
        return status;
    std::vector<std::wstring> names;
    if (const LSTATUS status = SplitPath(subKey, names); status != ERROR_SUCCESS)
        return status;
    std::unique_ptr<HiveKey> root;
    HiveKey* parent = nullptr;
    if (const LSTATUS status = LoadKey(base, root, parent); status != ERROR_SUCCESS)
        return status;
    // The path is built from the names as the hive spells them, not as the caller typed them.
    // Without names the loop does not run, and the result is a second handle to the same key,
    // which needs its own RegCloseKey.
    std::vector<std::wstring> path = base.path;
    HiveKey* found = parent;
    for (const auto& name : names)
    {
        found = found->FindKey(name);
        if (found == nullptr)
            return ERROR_FILE_NOT_FOUND;
        path.push_back(found->name);
    }
    // This test follows the lookup, so a missing key reports ERROR_FILE_NOT_FOUND even on a hive
    // that cannot be written.
    if ((desired & kWriteAccess) != 0 && !CanWriteHive(base.hive))
        return ERROR_ACCESS_DENIED;
    *result = NewHandle(base.hive, std::move(path), desired);
    return ERROR_SUCCESS;
}

// Works in two passes: a plain read that looks for the key, then, if a name is missing, a locked
// pass that searches again and creates what is not there.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired,
                        const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition)
{
    if (result == nullptr || subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey base{};
    if (const LSTATUS status = Resolve(key, base); status != ERROR_SUCCESS)
        return status;
    std::vector<std::wstring> names;
    if (const LSTATUS status = SplitPath(subKey, names); status != ERROR_SUCCESS)
        return status;
    // Depth is counted from the hive's root: a base key three levels down and two further names
    // make five.
    if (base.path.size() + names.size() > Kavro::Win32::detail::kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    if ((desired & kWriteAccess) != 0 && !CanWriteHive(base.hive))
        return ERROR_ACCESS_DENIED;

    // An existing key opens without writing the hive, so a read-only hive serves it.
    std::unique_ptr<HiveKey> root;
    HiveKey* parent = nullptr;
    if (const LSTATUS status = LoadKey(base, root, parent); status != ERROR_SUCCESS)
        return status;
    std::vector<std::wstring> path = base.path;
    HiveKey* found = parent;
    for (std::size_t i = 0; found != nullptr && i < names.size(); ++i)
    {
        found = found->FindKey(names[i]);
        if (found)
            path.push_back(found->name);
    }
    DWORD outcome = REG_OPENED_EXISTING_KEY;
    if (found == nullptr)
    {
        // The right to create is asked of the base handle, and just when something has to be
        // created; opening an existing key does not need it.
        if ((base.access & KEY_CREATE_SUB_KEY) == 0)
            return ERROR_ACCESS_DENIED;
        const LSTATUS status =
            ModifyHive(base.hive,
                       [&](HiveKey& fresh, bool& changed)
                       {
                           HiveKey* at = Find(fresh, base.path);
                           if (at == nullptr)
                               return ERROR_KEY_DELETED;
                           // The first pass may have added names already. With base Software and
                           // names A and B, of which A exists, `path` holds Software, A; without
                           // this reset it would become Software, A, A, B.
                           path = base.path;
                           for (const auto& name : names)
                           {
                               HiveKey* next = at->FindKey(name);
                               if (next == nullptr)
                               {
                                   auto created = std::make_unique<HiveKey>();
                                   created->name = name;
                                   // The pointer is taken before ownership moves into the vector.
                                   // It stays valid because the key lives on the heap and the move
                                   // transfers just its owner.
                                   next = created.get();
                                   at->keys.push_back(std::move(created));
                                   changed = true;
                               }
                               path.push_back(next->name);
                               at = next;
                           }
                           // Another process may have created the key between the two passes. Then
                           // nothing is changed, the hive is not rewritten and the caller learns
                           // that the key already existed.
                           outcome = changed ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
                           return ERROR_SUCCESS;
                       });
        if (status != ERROR_SUCCESS)
            return status;
    }
    *result = NewHandle(base.hive, std::move(path), desired);
    if (disposition != nullptr)
        *disposition = outcome;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                         LPDWORD size)
{
    if (data != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::unique_ptr<HiveKey> root;
    HiveKey* found = nullptr;
    if (const LSTATUS status = LoadKeyWithRight(key, KEY_QUERY_VALUE, root, found);
        status != ERROR_SUCCESS)
        return status;
    const HiveValue* value = found->FindValue(NameOf(valueName));
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // Set before the copy, so a caller whose buffer is too small still learns the type along with
    // the size needed.
    if (type != nullptr)
        *type = value->type;
    return CopyData(value->data, data, size);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if ((data == nullptr && size != 0) || !Kavro::Win32::detail::IsStorableValue(type, size))
        return ERROR_INVALID_PARAMETER;
    const std::wstring name = NameOf(valueName);
    if (name.size() > Kavro::Win32::detail::kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    OpenKey open{};
    if (const LSTATUS status = Resolve(key, open); status != ERROR_SUCCESS)
        return status;
    // Rights are checked before ModifyHive, so a refused call creates no folder or lock file.
    if ((open.access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::vector<BYTE> bytes(data, data + size);
    return ModifyHive(open.hive,
                      [&](HiveKey& root, bool& changed)
                      {
                          HiveKey* found = Find(root, open.path);
                          if (found == nullptr)
                              return ERROR_KEY_DELETED;
                          // An existing value keeps its place and the spelling of its name; just
                          // type and data are replaced. A new one goes to the end, which keeps
                          // enumeration in creation order.
                          if (HiveValue* value = found->FindValue(name))
                          {
                              value->type = type;
                              value->data = std::move(bytes);
                          }
                          else
                              found->values.push_back(HiveValue{name, type, std::move(bytes)});
                          // Set without comparing old and new data, so writing the same value
                          // again still rewrites the file.
                          changed = true;
                          return ERROR_SUCCESS;
                      });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD size)
{
    if (name == nullptr || nameLength == nullptr || (data != nullptr && size == nullptr))
        return ERROR_INVALID_PARAMETER;
    std::unique_ptr<HiveKey> root;
    HiveKey* found = nullptr;
    if (const LSTATUS status = LoadKeyWithRight(key, KEY_QUERY_VALUE, root, found);
        status != ERROR_SUCCESS)
        return status;
    // The hive is loaded anew for each index, so a change made by another process can show up in
    // the middle of an enumeration.
    if (index >= found->values.size())
        return ERROR_NO_MORE_ITEMS;
    const HiveValue& value = found->values[index];
    // The name and type are filled in before the data is tried, so ERROR_MORE_DATA can come back
    // with *nameLength already reduced to the name's length. A caller has to set it to the
    // buffer's room again before the next call.
    if (const LSTATUS status = CopyName(value.name, name, nameLength); status != ERROR_SUCCESS)
        return status;
    if (type != nullptr)
        *type = value.type;
    return CopyData(value.data, data, size);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD,
                      LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWriteTime)
{
    if (name == nullptr || nameLength == nullptr || (keyClass != nullptr && classLength == nullptr))
        return ERROR_INVALID_PARAMETER;
    std::unique_ptr<HiveKey> root;
    HiveKey* found = nullptr;
    if (const LSTATUS status = LoadKeyWithRight(key, KEY_ENUMERATE_SUB_KEYS, root, found);
        status != ERROR_SUCCESS)
        return status;
    if (index >= found->keys.size())
        return ERROR_NO_MORE_ITEMS;
    if (const LSTATUS status = CopyName(found->keys[index]->name, name, nameLength);
        status != ERROR_SUCCESS)
        return status;
    if (keyClass != nullptr)
    {
        // Even the empty class needs room for its NUL, so a *classLength of 0 gives
        // ERROR_MORE_DATA; otherwise it becomes 0.
        if (const LSTATUS status = CopyName(std::wstring(), keyClass, classLength);
            status != ERROR_SUCCESS)
            return status;
    }
    if (lastWriteTime != nullptr)
        *lastWriteTime = FILETIME{};
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    OpenKey base{};
    if (const LSTATUS status = Resolve(key, base); status != ERROR_SUCCESS)
        return status;
    std::vector<std::wstring> names;
    if (const LSTATUS status = SplitPath(subKey, names); status != ERROR_SUCCESS)
        return status;
    // A path without names would mean the handle's own key, which this call does not delete.
    if (names.empty())
        return ERROR_INVALID_PARAMETER;
    if (!CanWriteHive(base.hive))
        return ERROR_ACCESS_DENIED;
    std::vector<std::wstring> path = base.path;
    path.insert(path.end(), names.begin(), names.end());
    return ModifyHive(base.hive,
                      [&](HiveKey& root, bool& changed)
                      {
                          // Looking for the base key first separates a handle whose key is gone
                          // (ERROR_KEY_DELETED) from a sub-key that does not exist
                          // (ERROR_FILE_NOT_FOUND).
                          if (Find(root, base.path) == nullptr)
                              return ERROR_KEY_DELETED;
                          // `path` holds at least one name here, so the subtraction cannot wrap.
                          // For a key directly below the root the count is 0 and the parent is the
                          // root.
                          HiveKey* parent = Find(root, path, path.size() - 1);
                          HiveKey* target = parent ? parent->FindKey(path.back()) : nullptr;
                          if (target == nullptr)
                              return ERROR_FILE_NOT_FOUND;
                          if (!target->keys.empty())
                              return ERROR_ACCESS_DENIED;
                          auto& siblings = parent->keys;
                          // `target` was found among these siblings, so the search cannot miss and
                          // erase gets a valid position. Erasing frees the key with its values,
                          // and `target` must not be used afterwards.
                          siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                                      [&](const auto& k)
                                                      { return k.get() == target; }));
                          changed = true;
                          return ERROR_SUCCESS;
                      });
}

LSTATUS RegCloseKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    auto* open = reinterpret_cast<OpenKey*>(key);
    {
        std::lock_guard lock(g_registry_mutex);
        // The erase decides who frees the entry: if two threads close the same handle, one gets 1
        // and goes on to delete it, the other gets 0 and ERROR_INVALID_HANDLE.
        if (key == nullptr || g_openKeys.erase(open) == 0)
            return ERROR_INVALID_HANDLE;
    }
    // Once out of the set the entry can no longer be resolved, and Resolve hands out copies, so it
    // can be freed without the lock.
    delete open;
    return ERROR_SUCCESS;
}
