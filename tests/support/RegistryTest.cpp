/*
 * Checks the registry wrappers: typed reads, writes, enumeration, deletion of trees, and the
 * copying of remote-configurable values from the machine hive to the user's. TempHives gives each
 * test its own hives, so tests may write and delete freely. RegistryWrappers fills one key with
 * values of several types and then reads it through a second handle. Failed reads must leave the
 * caller's variable alone, which is why variables start with recognisable values.
 * RemoteConfigurable sets values and stamps in both hives and checks which side a read returns.
 */
#include "support/Registry.h"
#include "support/Maintenance.h"

#include "../platform/win32/TestSupport.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Dunmere
{
namespace
{

using Kavro::Win32::Testing::TempHives;

constexpr const wchar_t* kKey = L"Software\\Kavro\\Tests";

/// A key of the user hive holding one value of each kind the wrappers meet.
class RegistryWrappers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HKEY key = nullptr;
        // The last argument creates the key if it is missing. The second opening below does
        // without it and so also shows that the key now exists.
        ASSERT_TRUE(OpenRegistryKey(HKEY_CURRENT_USER, kKey, key, true));
        SetString(key, L"Text", REG_SZ, std::wstring(L"plain"));
        SetString(key, L"Expand", REG_EXPAND_SZ, std::wstring(L"%HOME%/x"));
        // The length is needed, as the constructor would otherwise stop at the inner NUL: 6
        // characters, the NUL and 5 more make 12.
        SetString(key, L"Nul", REG_SZ, std::wstring(L"before\0after", 12));
        SetString(key, L"Minus", REG_SZ, std::wstring(L"-12"));
        SetString(key, L"Trailing", REG_SZ, std::wstring(L"12x"));
        // Two strings, each with its NUL, and one more NUL to end the list: 2 + 3 + 1 = 6
        // characters.
        SetString(key, L"Multi", REG_MULTI_SZ, std::wstring(L"a\0bc\0\0", 6));
        // Just the NUL that ends the list, so a list without strings.
        SetString(key, L"EmptyMulti", REG_MULTI_SZ, std::wstring(L"\0", 1));
        ASSERT_TRUE(SetRegistryDWORD(key, L"One", 1));
        ASSERT_TRUE(SetRegistryDWORD(key, L"Two", 2));
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        ASSERT_TRUE(OpenRegistryKey(HKEY_CURRENT_USER, kKey, m_key, false));
    }
    void TearDown() override
    {
        // SetUp may have stopped before this key was opened.
        if (m_key != nullptr)
            RegCloseKey(m_key);
    }
    // The size is given in bytes and leaves out the terminator: "plain" is stored as 5 characters,
    // 20 bytes with a 4-byte wchar_t. The reads must cope without the closing NUL.
    static void SetString(HKEY key, const wchar_t* name, DWORD type, const std::wstring& data)
    {
        // Raw data, so that inner NULs and missing terminators are stored as given.
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    TempHives m_hives;
    HKEY m_key = nullptr;
};

TEST_F(RegistryWrappers, StringReads)
{
    const struct
    {
        const wchar_t* name;
        bool read;
        const wchar_t* expected;
    } rows[] = {
        {L"Text", true, L"plain"},       {L"Expand", true, L"%HOME%/x"}, // as stored, not expanded
        {L"Nul", true, L"before"},                                       // up to the first NUL
        {L"One", false, L"untouched"},                                   // REG_DWORD
        {L"Multi", false, L"untouched"}, {L"Missing", false, L"untouched"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << Kavro::to_string(row.name));
        // A wrong type or a missing value must return false and leave this text in place.
        std::wstring value = L"untouched";
        EXPECT_EQ(QueryRegistryString(m_key, row.name, value), row.read);
        EXPECT_EQ(value, row.expected);
    }
}

TEST_F(RegistryWrappers, NumberReads)
{
    // Where a read is expected to fail, the expected value is the starting one: 7, true or 99.
    const struct
    {
        const wchar_t* name;
        bool dword;
        DWORD dwordValue;
        bool boolean;
        bool boolValue;
        bool int64;
        std::int64_t int64Value;
    } rows[] = {
        // name         DWORD         bool            int64
        {L"One", true, 1, true, true, false, 99},
        {L"Two", true, 2, true, false, false, 99},
        {L"Text", false, 7, false, true, false, 99},
        {L"Minus", false, 7, false, true, true, -12},
        {L"Trailing", false, 7, false, true, false, 99},
        {L"Missing", false, 7, false, true, false, 99},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << Kavro::to_string(row.name));
        DWORD dword = 7;
        EXPECT_EQ(QueryRegistryDWORD(m_key, row.name, dword), row.dword);
        EXPECT_EQ(dword, row.dwordValue);
        // Starts as true, so the row for 2 shows a real change: of the two numbers 1 reads as true
        // and 2 as false, both successfully.
        bool flag = true;
        EXPECT_EQ(QueryRegistryBool(m_key, row.name, flag), row.boolean);
        EXPECT_EQ(flag, row.boolValue);
        // Taken from text, not from a DWORD, and the whole text must be a number: "-12" is read,
        // "12x" is refused and not read as 12.
        std::int64_t number = 99;
        EXPECT_EQ(QueryRegistryInt64(m_key, row.name, number), row.int64);
        EXPECT_EQ(number, row.int64Value);
    }
}

TEST_F(RegistryWrappers, MultiStringsAppend)
{
    // Starts with one element, to show that reading appends and does not replace.
    std::vector<std::wstring> values{L"kept"};
    EXPECT_TRUE(QueryRegistryMultiString(m_key, L"Multi", values));
    EXPECT_EQ(values, (std::vector<std::wstring>{L"kept", L"a", L"bc"}));
    // An empty list adds nothing.
    EXPECT_TRUE(QueryRegistryMultiString(m_key, L"EmptyMulti", values));
    EXPECT_EQ(values.size(), 3u);
    // A plain string is not taken as a list of one; like a missing value it fails and adds
    // nothing.
    EXPECT_FALSE(QueryRegistryMultiString(m_key, L"Text", values));
    EXPECT_FALSE(QueryRegistryMultiString(m_key, L"Missing", values));
    EXPECT_EQ(values.size(), 3u);
}

TEST_F(RegistryWrappers, WritesRoundTrip)
{
    // Written through a handle of its own and read through m_key, which was opened earlier, so
    // writes must be visible across handles.
    HKEY key = nullptr;
    ASSERT_TRUE(OpenRegistryKey(HKEY_CURRENT_USER, kKey, key, true));
    EXPECT_TRUE(SetRegistryString(key, L"Empty", L""));
    // The smallest 64-bit number, written as a difference because 9223372036854775808 does not fit
    // the type before the sign is applied.
    EXPECT_TRUE(SetRegistryInt64(key, L"Big", -9223372036854775807LL - 1));
    EXPECT_TRUE(SetRegistryString(key, L"Expanded", L"$X", REG_EXPAND_SZ));
    RegCloseKey(key);

    DWORD type = 0;
    DWORD size = 0;
    // Without a data buffer the call reports just the type and the size in bytes.
    ASSERT_EQ(RegQueryValueExW(m_key, L"Empty", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof(wchar_t)); // the terminating NUL alone
    std::int64_t big = 0;
    EXPECT_TRUE(QueryRegistryInt64(m_key, L"Big", big));
    EXPECT_EQ(big, -9223372036854775807LL - 1);
    ASSERT_EQ(RegQueryValueExW(m_key, L"Expanded", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);

    std::wstring text;
    // Neither New nor Deep exists yet; the write has to create both.
    EXPECT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, L"Software\\Kavro\\New\\Deep", L"v", L"x"));
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, L"Software\\Kavro\\New\\Deep", L"v", text));
    EXPECT_EQ(text, L"x");
    text = L"untouched";
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, L"Software\\Kavro\\Nowhere", L"v", text));
    EXPECT_EQ(text, L"untouched");
    // A made-up handle, used to show that a failed opening leaves the variable alone. It is not
    // opened, so it must not be closed.
    HKEY none = reinterpret_cast<HKEY>(1);
    EXPECT_FALSE(OpenRegistryKey(HKEY_CURRENT_USER, L"Software\\Kavro\\Nowhere", none, false));
    EXPECT_EQ(none, reinterpret_cast<HKEY>(1));
}

TEST_F(RegistryWrappers, EnumerationKeepsInsertionOrder)
{
    // The order is that of the writes in SetUp; a value added there must be added here and to the
    // count in TreesAreDeletedWhole.
    EXPECT_EQ(EnumerateRegistryValues(HKEY_CURRENT_USER, kKey),
              (std::vector<std::wstring>{L"Text", L"Expand", L"Nul", L"Minus", L"Trailing",
                                         L"Multi", L"EmptyMulti", L"One", L"Two"}));
    // No key name gives an empty list, not the values of the hive's root.
    EXPECT_TRUE(EnumerateRegistryValues(HKEY_CURRENT_USER, L"").empty());
    EXPECT_TRUE(EnumerateRegistryValues(HKEY_CURRENT_USER, nullptr).empty());
    EXPECT_TRUE(EnumerateRegistryValues(HKEY_CURRENT_USER, L"Software\\Nowhere").empty());
}

TEST_F(RegistryWrappers, TreesAreDeletedWhole)
{
    // An empty path would mean the hive itself, so it is refused; the count below shows that
    // nothing was removed.
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, L""), ERROR_BADKEY);
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, nullptr), ERROR_BADKEY);
    EXPECT_EQ(EnumerateRegistryValues(HKEY_CURRENT_USER, kKey).size(), 9u);

    // A has keys of its own, so the deletion must go down more than one level.
    for (const wchar_t* path : {L"Software\\Kavro\\Tree\\A\\A1", L"Software\\Kavro\\Tree\\A\\A2",
                                L"Software\\Kavro\\Tree\\B"})
        ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, path, L"v", L"x"));
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, L"Software\\Kavro\\Tree"), ERROR_SUCCESS);
    HKEY key = nullptr;
    EXPECT_FALSE(OpenRegistryKey(HKEY_CURRENT_USER, L"Software\\Kavro\\Tree", key, false));
    // Deletion stops at the named key: its parent is still there.
    EXPECT_TRUE(OpenRegistryKey(HKEY_CURRENT_USER, L"Software\\Kavro", key, false));
    RegCloseKey(key);
    // A second deletion tells the caller that there was nothing to delete.
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, L"Software\\Kavro\\Tree"),
              ERROR_FILE_NOT_FOUND);
}

/// The remote-configurable copy from the machine hive to the user's.
class RemoteConfigurable : public ::testing::Test
{
protected:
    static constexpr const wchar_t* kValues = L"Software\\Kavro\\Pellix\\Remote Configurable";
    // A stamp is kept under the same value name as the value it belongs to, one key further down.
    static constexpr const wchar_t* kStamps =
        L"Software\\Kavro\\Pellix\\Remote Configurable\\Stamps";

    static std::wstring Read(HKEY root, const wchar_t* key)
    {
        // ReadRegistryString leaves this text in place when nothing is found, so a missing value
        // differs from an empty one.
        std::wstring value = L"<none>";
        ReadRegistryString(root, key, L"Domain Settings", value);
        return value;
    }
    static void Write(HKEY root, const wchar_t* key, const wchar_t* text)
    {
        ASSERT_TRUE(WriteRegistryString(root, key, L"Domain Settings", text));
    }

    TempHives m_hives;
};

TEST_F(RemoteConfigurable, KeyNames)
{
    EXPECT_EQ(GetRemoteConfigurableKey(L"Pellix"), kValues);
    // Null and the empty text both mean the default application.
    EXPECT_EQ(GetRemoteConfigurableKey(nullptr),
              L"Software\\Kavro\\" + GetDefaultApplicationKeyName() + L"\\Remote Configurable");
    EXPECT_EQ(GetRemoteConfigurableKey(L""), GetRemoteConfigurableKey(nullptr));
}

TEST_F(RemoteConfigurable, MachineValueWithoutStampCopiesNothing)
{
    // The stamp is what starts a copy. Without one the machine's value is not passed on, even
    // though the user has none.
    Write(HKEY_LOCAL_MACHINE, kValues, L"/srv/machine");
    std::wstring value = L"untouched";
    EXPECT_FALSE(ReadRemoteConfigurableString(L"Domain Settings", value, L"Pellix"));
    EXPECT_EQ(value, L"untouched");
    Write(HKEY_CURRENT_USER, kValues, L"/home/mine");
    EXPECT_TRUE(ReadRemoteConfigurableString(L"Domain Settings", value, L"Pellix"));
    EXPECT_EQ(value, L"/home/mine");
    // Reading the user's own value must not make up a stamp either.
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kStamps), L"<none>");
}

TEST_F(RemoteConfigurable, ChangedStampOverwritesEqualStampKeeps)
{
    Write(HKEY_LOCAL_MACHINE, kValues, L"/srv/first");
    Write(HKEY_LOCAL_MACHINE, kStamps, L"1");
    Write(HKEY_CURRENT_USER, kValues, L"/home/mine");
    std::wstring value;
    // The user has no stamp and the machine has "1". They differ, so value and stamp are both
    // copied over the user's before the read.
    EXPECT_TRUE(ReadRemoteConfigurableString(L"Domain Settings", value, L"Pellix"));
    EXPECT_EQ(value, L"/srv/first");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kStamps), L"1");

    // The user changes the value: while the stamps agree it stays.
    Write(HKEY_CURRENT_USER, kValues, L"/home/changed");
    EXPECT_TRUE(ReadRemoteConfigurableString(L"Domain Settings", value, L"Pellix"));
    EXPECT_EQ(value, L"/home/changed");

    // A new machine stamp wins over the user's change; a stamp differing in case is new too.
    Write(HKEY_LOCAL_MACHINE, kValues, L"/srv/second");
    Write(HKEY_LOCAL_MACHINE, kStamps, L"A");
    EXPECT_TRUE(ReadRemoteConfigurableString(L"Domain Settings", value, L"Pellix"));
    EXPECT_EQ(value, L"/srv/second");
    Write(HKEY_CURRENT_USER, kValues, L"/home/again");
    // The machine's value is unchanged; the stamp going from "A" to "a" is enough to replace
    // /home/again.
    Write(HKEY_LOCAL_MACHINE, kStamps, L"a");
    EXPECT_TRUE(ReadRemoteConfigurableString(L"Domain Settings", value, L"Pellix"));
    EXPECT_EQ(value, L"/srv/second");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kStamps), L"a");
    // The copy goes one way: the machine's value is as it was written.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kValues), L"/srv/second");
}

TEST_F(RemoteConfigurable, ResultIsTheUsersRead)
{
    // A user hive that cannot be written: the copy fails, and the result is what the user has.
    Write(HKEY_LOCAL_MACHINE, kValues, L"/srv/machine");
    Write(HKEY_LOCAL_MACHINE, kStamps, L"1");
    // Spoils the user hive's file after the machine hive has been filled, so a copy is due but has
    // nowhere to go.
    Kavro::Win32::Testing::WriteFile(m_hives.user, "not a hive");
    Kavro::Win32::Testing::CapturedLog log;
    std::wstring value = L"untouched";
    // The machine's value could be read, but it is not returned in place of the user's: the read
    // fails and the variable keeps its text.
    EXPECT_FALSE(ReadRemoteConfigurableString(L"Domain Settings", value, L"Pellix"));
    EXPECT_EQ(value, L"untouched");
}

} // namespace
} // namespace Dunmere
