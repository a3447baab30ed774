/*
 * Checks the registry calls, which keep their keys and values in JSON files, one hive for the user
 * and one for the machine. Nearly every test starts with a `TempHives`, so it works on files of
 * its own, and goes through the `Key`, `Set` and `Get` helpers or calls the API directly where the
 * exact arguments matter. Beyond the Windows return codes, the tests look at the hive file itself:
 * its text, its permissions, and that a refused or damaged write leaves it as it was. Reading
 * through a new handle shows that a value was stored and not just remembered.
 */
#include "win32/Registry.h"
#include "TestSupport.h"
#include "ThreadSanitizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace Kavro::Win32
{
namespace
{

using Testing::CapturedLog;
using Testing::ReadFile;
using Testing::TempHives;
using Testing::WriteFile;

// Copies the characters as they lie in memory and adds no NUL; a caller who wants one counts it
// into the view.
std::vector<BYTE> Bytes(std::wstring_view text)
{
    std::vector<BYTE> bytes(text.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// Callers write `DWORD{1}` rather than a bare number to pick this overload.
std::vector<BYTE> Bytes(DWORD value)
{
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

/// A key of the user hive opened for everything, closed at the end.
class Key
{
public:
    // Creates the key if it is missing and opens it otherwise. Failure shows only in `status`, so
    // tests that depend on the key check it.
    explicit Key(const wchar_t* path, HKEY root = HKEY_CURRENT_USER)
    {
        DWORD disposition = 0;
        status = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &handle, &disposition);
    }
    ~Key()
    {
        // The handle stays null when nothing was opened, and then there is nothing to close.
        if (handle)
            RegCloseKey(handle);
    }
    LSTATUS status;
    HKEY handle = nullptr;
};

LSTATUS Set(HKEY key, const wchar_t* name, DWORD type, const std::vector<BYTE>& data)
{
    // The size is in bytes, not characters, as the registry calls expect.
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

/// Reads a value back the two-call way: size first, then the data.
LSTATUS Get(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data)
{
    DWORD size = 0;
    // With no buffer the call reports only the type and the size. A failure, such as a missing
    // value, ends here and leaves `data` as it was.
    if (const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
        status != ERROR_SUCCESS)
        return status;
    // Filled with a pattern rather than zeros, so bytes the second call fails to write show up as
    // a difference.
    data.assign(size, 0xCD);
    return RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
}

std::vector<std::wstring> ValueNames(HKEY key)
{
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[16384];
        // Going in, this is the room in characters; coming out, the length without the NUL. It has
        // to be set again for each name.
        DWORD length = 16384;
        // Stops at any failure, not just at the end of the list. A broken enumeration therefore
        // gives a short list, which the callers notice by comparing the whole of it.
        if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::wstring> KeyNames(HKEY key)
{
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[256];
        // Windows allows 255 characters in a key name; one more holds the NUL.
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

TEST(Registry, EachValueTypeReadsBackAsWritten)
{
    TempHives hives;
    // The explicit counts decide how much of each text is stored, including NULs inside it. The
    // rows cover data that a reader stopping at the first NUL would change, such as "a", NUL, "b",
    // and lists with an empty entry or without their closing NUL. The last row, with an empty
    // name, is the key's default value.
    const struct
    {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {L"Text", REG_SZ, Bytes(std::wstring_view(L"Pellix \u00fc 10\0", 11))},
        {L"Empty text", REG_SZ, Bytes(std::wstring_view(L"\0", 1))},
        {L"Unterminated", REG_SZ, Bytes(L"no NUL")},
        {L"Embedded NUL", REG_SZ, Bytes(std::wstring_view(L"a\0b\0", 4))},
        {L"Expand", REG_EXPAND_SZ, Bytes(std::wstring_view(L"%TEMP%\\x\0", 9))},
        {L"Number", REG_DWORD, Bytes(DWORD{0xDEADBEEF})},
        {L"Zero", REG_DWORD, Bytes(DWORD{0})},
        {L"List", REG_MULTI_SZ, Bytes(std::wstring_view(L"a\0b c\0\0", 7))},
        {L"Empty list", REG_MULTI_SZ, Bytes(std::wstring_view(L"\0", 1))},
        {L"Entry that is empty", REG_MULTI_SZ, Bytes(std::wstring_view(L"a\0\0b\0\0", 6))},
        {L"List without end", REG_MULTI_SZ, Bytes(std::wstring_view(L"a\0b", 3))},
        {L"", REG_SZ, Bytes(std::wstring_view(L"default\0", 8))},
    };
    {
        // This handle is closed at the end of the block, before anything is read back.
        Key key(L"Software\\Kavro\\Types");
        ASSERT_EQ(key.status, ERROR_SUCCESS);
        for (const auto& c : cases)
            ASSERT_EQ(Set(key.handle, c.name, c.type, c.data), ERROR_SUCCESS);
    }
    // Read through a new handle, so the values come from the file.
    Key key(L"Software\\Kavro\\Types");
    for (const auto& c : cases)
    {
        // Copies each wide character to a narrow one, which is enough for these plain ASCII names.
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_EQ(Get(key.handle, c.name, type, data), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);
    }
    // An empty text stores its NUL and nothing else; the hive is readable JSON.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.handle, L"Empty text", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof(wchar_t));
    const std::string text = ReadFile(hives.user);
    EXPECT_THAT(text, ::testing::HasSubstr("\"data\": \"Pellix \xc3\xbc 10\""));
    // 0xDEADBEEF written as an unsigned decimal; read as a signed number it would come out
    // negative.
    EXPECT_THAT(text, ::testing::HasSubstr("3735928559"));
    // The file has to record that a text came without its NUL, or reading would add one and change
    // the data.
    EXPECT_THAT(text, ::testing::HasSubstr("\"terminated\": false"));
}

TEST(Registry, SmallBufferGivesMoreDataAndTheSizeNeeded)
{
    TempHives hives;
    Key key(L"Software\\Kavro");
    // Twelve characters and the NUL make 13, which is 52 bytes with the four-byte `wchar_t` of
    // Linux, far more than the eight offered below.
    const auto data = Bytes(std::wstring_view(L"twelve chars\0", 13));
    ASSERT_EQ(Set(key.handle, L"V", REG_SZ, data), ERROR_SUCCESS);
    std::vector<BYTE> small(8);
    DWORD size = static_cast<DWORD>(small.size());
    EXPECT_EQ(RegQueryValueExW(key.handle, L"V", nullptr, nullptr, small.data(), &size),
              ERROR_MORE_DATA);
    // The size now tells the caller how large a buffer to bring for a second try.
    EXPECT_EQ(size, data.size());
    // A buffer without a size is a mistake of the caller, not a buffer that is too small.
    EXPECT_EQ(RegQueryValueExW(key.handle, L"V", nullptr, nullptr, small.data(), nullptr),
              ERROR_INVALID_PARAMETER);
    // The name "V" needs two characters with its NUL, so room for one is too little.
    wchar_t name[1];
    DWORD length = 1;
    EXPECT_EQ(RegEnumValueW(key.handle, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
}

TEST(Registry, NamesCompareWithoutCaseAndKeepTheirSpelling)
{
    TempHives hives;
    {
        Key key(L"Software\\Kavro\\Pellix\\10.1.0.0\\Preferences");
        ASSERT_EQ(key.status, ERROR_SUCCESS);
        ASSERT_EQ(
            Set(key.handle, L"ShowWhatsNewDialog", REG_SZ, Bytes(std::wstring_view(L"YES\0", 4))),
            ERROR_SUCCESS);
        ASSERT_EQ(Set(key.handle, L"Other", REG_DWORD, Bytes(DWORD{1})), ERROR_SUCCESS);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\kavro\\PELLIX\\10.1.0.0\\preferences", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // Writing the name in other letters replaces the value in its place, under its old name.
    ASSERT_EQ(Set(key, L"SHOWWHATSNEWDIALOG", REG_SZ, Bytes(std::wstring_view(L"NO\0", 3))),
              ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(Get(key, L"showwhatsnewdialog", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, Bytes(std::wstring_view(L"NO\0", 3)));
    // Still two values, in the old order and spelling; a second entry or a move to the end would
    // show here.
    EXPECT_EQ(ValueNames(key), (std::vector<std::wstring>{L"ShowWhatsNewDialog", L"Other"}));
    RegCloseKey(key);

    // Creating a key in other letters opens the existing one.
    HKEY again = nullptr;
    // Set by the call to say whether the key was made or found.
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"software\\KAVRO", 0, nullptr, 0, KEY_READ,
                              nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(KeyNames(again), std::vector<std::wstring>{L"Pellix"});
    RegCloseKey(again);
}

TEST(Registry, KeysAndValuesEnumerateInCreationOrder)
{
    TempHives hives;
    Key key(L"Software\\Order");
    // Sorted, these would come out as Alpha, mid, zeta, so the order checked below can only be
    // that of creation.
    for (const wchar_t* name : {L"zeta", L"Alpha", L"mid"})
        ASSERT_EQ(Set(key.handle, name, REG_DWORD, Bytes(DWORD{7})), ERROR_SUCCESS);
    // Each temporary `Key` is created relative to the open handle and closed at the end of its
    // statement; the sub-key remains.
    for (const wchar_t* name : {L"Zulu", L"alpha", L"Mike"})
        ASSERT_EQ(Key(name, key.handle).status, ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key.handle), (std::vector<std::wstring>{L"zeta", L"Alpha", L"mid"}));
    EXPECT_EQ(KeyNames(key.handle), (std::vector<std::wstring>{L"Zulu", L"alpha", L"Mike"}));

    wchar_t name[64];
    DWORD length = 64;
    DWORD type = 0;
    BYTE data[4];
    DWORD size = sizeof data;
    EXPECT_EQ(RegEnumValueW(key.handle, 0, name, &length, nullptr, &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    // "zeta" has four characters; the NUL is not counted.
    EXPECT_EQ(length, 4u);
    // The call above left 4 here, so the full room is stated again before the next one.
    length = 64;
    // Indexes start at 0, so 3 is the first one past the three values.
    EXPECT_EQ(RegEnumValueW(key.handle, 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    length = 64;
    EXPECT_EQ(RegEnumKeyExW(key.handle, 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

TEST(Registry, MissingKeysAndBadCallsGiveTheWindowsCodes)
{
    TempHives hives;
    // Starts as something other than null, so the check after the failed call proves that the call
    // cleared it.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Missing", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Missing"), ERROR_FILE_NOT_FOUND);
    // Two backslashes in a row leave an empty part in the middle of the path; the next call has an
    // empty part at its start.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"a\\\\b", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"\\a", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    // A handle that no open call gave out.
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x80000000u), L"a", 0, KEY_READ, &key),
              ERROR_INVALID_HANDLE);
    // An empty path would mean the root key itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_INVALID_PARAMETER);

    Key parent(L"Software\\Kavro");
    ASSERT_EQ(parent.status, ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(Get(parent.handle, L"No value", type, data), ERROR_FILE_NOT_FOUND);
    // This type is refused even with no bytes to store.
    EXPECT_EQ(RegSetValueExW(parent.handle, L"Binary", 0, REG_BINARY, data.data(), 0),
              ERROR_INVALID_PARAMETER);
    // A REG_DWORD must have exactly four bytes; three are not padded.
    const BYTE three[3] = {1, 2, 3};
    EXPECT_EQ(RegSetValueExW(parent.handle, L"Short", 0, REG_DWORD, three, 3),
              ERROR_INVALID_PARAMETER);

    // A key with sub-keys is not deleted; deleting it from under an open handle makes that
    // handle's calls fail with ERROR_KEY_DELETED.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software"), ERROR_ACCESS_DENIED);
    // `parent` is still open on this key, and the other spelling must find it all the same.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"software\\kavro"), ERROR_SUCCESS);
    // The same call gave `ERROR_FILE_NOT_FOUND` before the deletion; the code now tells that the
    // key is gone, not just the value.
    EXPECT_EQ(Get(parent.handle, L"No value", type, data), ERROR_KEY_DELETED);
    EXPECT_EQ(Set(parent.handle, L"V", REG_DWORD, Bytes(DWORD{1})), ERROR_KEY_DELETED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kavro", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);

    // Access is what the handle was opened with.
    HKEY readOnly = nullptr;
    // "Software" is still there, as only its sub-key was deleted.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    EXPECT_EQ(Set(readOnly, L"V", REG_DWORD, Bytes(DWORD{1})), ERROR_ACCESS_DENIED);
    HKEY writeOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_WRITE, &writeOnly),
              ERROR_SUCCESS);
    // No value "V" exists here, yet the answer is a denial: access is judged before the name is
    // looked up.
    EXPECT_EQ(Get(writeOnly, L"V", type, data), ERROR_ACCESS_DENIED);

    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    // A closed handle is recognised as such and not closed twice.
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(writeOnly), ERROR_SUCCESS);
    // The root keys are never opened, so closing one does nothing and succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST(Registry, UserHiveIsPrivateToTheUser)
{
    TempHives hives;
    Key key(L"Software\\Kavro");
    // The write makes sure that the hive file exists before its permissions are read.
    ASSERT_EQ(Set(key.handle, L"V", REG_DWORD, Bytes(DWORD{1})), ERROR_SUCCESS);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(hives.user.c_str(), &status), 0);
    // Owner may read and write, others have no access; the folder below also needs the execute bit
    // to be entered.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(hives.user.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(Registry, TwoProcessesWritingOneHiveLoseNothing)
{
    // Processes, not threads: the sanitizer sees neither what they share nor how they lock.
    PX_SKIP_WITHOUT_THREADS();
    TempHives hives;
    constexpr int kValues = 200;
    // Both children are started before either is waited for, so their writes overlap.
    pid_t children[2];
    for (int child = 0; child < 2; ++child)
    {
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        // The child leaves through `_exit`, which runs no destructors, so its copy of `hives` does
        // nothing to the folder the other processes are using.
        if (children[child] == 0)
        {
            int failures = 0;
            for (int i = 0; i < kValues; ++i)
            {
                // Opens and closes the key in every round, so each write has to take in what the
                // other process has stored meanwhile.
                Key key(L"Software\\Shared");
                const std::wstring name = L"p" + std::to_wstring(child) + L"_" + std::to_wstring(i);
                failures += key.status != ERROR_SUCCESS ||
                            Set(key.handle, name.c_str(), REG_DWORD,
                                Bytes(static_cast<DWORD>(child * 1000 + i))) != ERROR_SUCCESS;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit code to judge, so this is checked first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    Key key(L"Software\\Shared");
    const auto names = ValueNames(key.handle);
    // If one process wrote back an old copy of the hive, values of the other would be missing from
    // the 400.
    EXPECT_EQ(names.size(), 2u * kValues);
    for (int child = 0; child < 2; ++child)
        for (int i = 0; i < kValues; ++i)
        {
            // Rebuilds the names the children used: "p1_7" must hold 1 * 1000 + 7 = 1007. With 200
            // values each, the two ranges never meet, so a value from the wrong process is
            // noticed.
            const std::wstring name = L"p" + std::to_wstring(child) + L"_" + std::to_wstring(i);
            DWORD type = 0;
            std::vector<BYTE> data;
            ASSERT_EQ(Get(key.handle, name.c_str(), type, data), ERROR_SUCCESS);
            EXPECT_EQ(data, Bytes(static_cast<DWORD>(child * 1000 + i)));
        }
}

TEST(Registry, StaleTemporaryFileLeavesTheHiveReadable)
{
    TempHives hives;
    {
        Key key(L"Software\\Kavro");
        ASSERT_EQ(Set(key.handle, L"Kept", REG_DWORD, Bytes(DWORD{5})), ERROR_SUCCESS);
    }
    // A writer that died half-way left its temporary file behind.
    auto temporary = hives.user;
    // The hive's own path with ".tmp" at its end, the name a write uses before the file takes its
    // final place.
    temporary += ".tmp";
    WriteFile(temporary, "{\"format\": \"Kavro registry hive\", \"vers");

    Key key(L"Software\\Kavro");
    DWORD type = 0;
    std::vector<BYTE> data;
    // Reading goes to the hive and must not be disturbed by the cut-off text beside it.
    ASSERT_EQ(Get(key.handle, L"Kept", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, Bytes(DWORD{5}));
    // The next write must succeed in spite of the leftover file, and the last check shows that it
    // is gone afterwards.
    ASSERT_EQ(Set(key.handle, L"Added", REG_DWORD, Bytes(DWORD{6})), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key.handle), (std::vector<std::wstring>{L"Kept", L"Added"}));
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST(Registry, DamagedHiveIsLeftUntouchedAndCallsFail)
{
    // In order: text that breaks off, an unknown version, a list where an object belongs, an
    // unknown member, two keys that differ only in case, a negative REG_DWORD, a key name with a
    // backslash, and text after the end. Several of these are valid JSON, so parsing alone is not
    // enough to accept a hive.
    const char* damaged[] = {
        "{\"format\": \"Kavro registry hive\", \"version\": 1, \"keys\": [",
        "{\"format\": \"Kavro registry hive\", \"version\": 2}",
        "[1, 2]",
        "{\"format\": \"Kavro registry hive\", \"version\": 1, \"extra\": 0}",
        "{\"format\": \"Kavro registry hive\", \"version\": 1, \"keys\": [{\"name\": \"A\"}, "
        "{\"name\": \"a\"}]}",
        "{\"format\": \"Kavro registry hive\", \"version\": 1, \"values\": [{\"name\": \"v\", "
        "\"type\": \"REG_DWORD\", \"data\": -1}]}",
        "{\"format\": \"Kavro registry hive\", \"version\": 1, \"keys\": [{\"name\": \"a\\\\b\"}]}",
        "{\"format\": \"Kavro registry hive\", \"version\": 1} trailing",
    };
    for (const char* text : damaged)
    {
        SCOPED_TRACE(text);
        // New hives for each text, so no round sees the file or handles of another.
        TempHives hives;
        WriteFile(hives.user, text);
        CapturedLog log;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_BADDB);
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_BADDB);
        // Writing directly to the root key needs no open call first, so the damage has to be
        // noticed by the write as well.
        EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, L"v", 0, REG_DWORD, Bytes(DWORD{1}).data(), 4),
                  ERROR_BADDB);
        // The file must keep its exact bytes: replacing it with an empty hive would destroy
        // whatever could still be rescued.
        EXPECT_EQ(ReadFile(hives.user), text);
        EXPECT_THAT(log.Text(), ::testing::HasSubstr("damaged"));
    }
}

TEST(Registry, WriteThatWouldOutgrowTheReaderIsRefused)
{
    TempHives hives;
    Key key(L"Software\\Kavro");
    ASSERT_EQ(Set(key.handle, L"Kept", REG_DWORD, Bytes(DWORD{5})), ERROR_SUCCESS);
    const std::string before = ReadFile(hives.user);
    // Each control character takes six bytes of JSON text ("\u0001").
    const std::wstring huge(3'000'000, L'\x01');
    // Three million such characters come to about 18 million bytes in the file. The write fails
    // rather than leave a hive that could not be read again.
    EXPECT_EQ(Set(key.handle, L"Huge", REG_SZ, Bytes(huge)), ERROR_CANTWRITE);
    EXPECT_EQ(ReadFile(hives.user), before);
    // The value must not linger in memory either, where a later write could carry it to the file.
    EXPECT_EQ(ValueNames(key.handle), std::vector<std::wstring>{L"Kept"});
}

TEST(Registry, DeniedMachineHiveWriteFailsWithAccessDenied)
{
    // Permissions do not stop root, so the denial could not be seen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    TempHives hives;
    // The hive already holds "Software", so the later calls meet an existing key and fail for lack
    // of access, not for lack of the key.
    WriteFile(hives.machine, "{\"format\": \"Kavro registry hive\", \"version\": 1, \"keys\": "
                             "[{\"name\": \"Software\"}]}");
    ASSERT_EQ(::chmod(hives.machine.c_str(), 0444), 0);
    // The folder is closed to writing too; otherwise a new file could take the place of the
    // read-only one.
    ASSERT_EQ(::chmod(hives.machine.parent_path().c_str(), 0555), 0);

    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kavro", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    // Denied when the key is opened, not only at the first write through the handle.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_WRITE, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, L"v", 0, REG_DWORD, Bytes(DWORD{1}).data(), 4),
              ERROR_ACCESS_DENIED);
    // Reading stays possible.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(Registry, UserHiveFollowsXdgConfigHome)
{
    // Empty paths put the default ones back, which are worked out from the environment. This test
    // only asks for the paths and opens no hive.
    SetRegistryHivePaths({});
    {
        Testing::FakeEnvironment environment({{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/h"}});
        EXPECT_EQ(GetRegistryHivePaths().user, "/x/conf/Kavro/registry.json");
        // The machine hive has a fixed place that the user's variables do not move.
        EXPECT_EQ(GetRegistryHivePaths().machine, "/etc/kavro/registry.json");
    }
    // An empty or relative value counts as not set, so the path falls back to ".config" below
    // HOME.
    for (const char* ignored : {"", "relative/conf"})
    {
        Testing::FakeEnvironment environment({{"XDG_CONFIG_HOME", ignored}, {"HOME", "/h"}});
        EXPECT_EQ(GetRegistryHivePaths().user, "/h/.config/Kavro/registry.json");
    }
}

} // namespace
} // namespace Kavro::Win32
