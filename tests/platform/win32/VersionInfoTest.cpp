/*
 * Checks that version data read through the Windows calls matches the values of the build. Load
 * asks for the size and fills a buffer, String and Fixed query that buffer, and Dotted turns the
 * packed numbers back into text for comparison. The same path is run over the generated version
 * file, the running program and small hand-written files. The failure tests clear the last error
 * first and then check which code the call left.
 */
#include "win32/VersionInfo.h"
#include "BuildTree.h"
#include "TestSupport.h"
#include "VmUtil/StringConv.h"
#include "VmUtil/Version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace Kavro::Win32
{
namespace
{

using Testing::TempFolder;
using Testing::WriteFile;

/// The version data of a file, read the Windows way.
std::optional<std::vector<BYTE>> Load(const std::filesystem::path& file)
{
    const std::wstring path = to_wstring(file.string());
    // Starts at 1 so that the check for 0 proves the call wrote to it.
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    // A size of 0 is how the call reports failure. Returning at once leaves the last error for the
    // caller to read.
    if (size == 0)
        return std::nullopt;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return std::nullopt;
    return data;
}

/// "\StringFileInfo\<first translation>\<name>", as the version readers build it.
std::optional<std::wstring> String(const std::vector<BYTE>& data, const std::wstring& name)
{
    void* translation = nullptr;
    UINT length = 0;
    // The translation list comes first because the path to a string contains the language and code
    // page. Without an entry there is no path to build.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translation, &length) ||
        length == 0)
        return std::nullopt;
    DWORD first = 0;
    std::memcpy(&first, translation, sizeof first);
    wchar_t block[64];
    // The language sits in the low word and is printed first: 0x04E40809 becomes "080904E4". With
    // its prefix and closing backslash the text takes 25 characters, well within the 64 of the
    // buffer.
    std::swprintf(block, 64, L"\\StringFileInfo\\%04X%04X\\", first & 0xFFFF, first >> 16);
    void* value = nullptr;
    if (!VerQueryValueW(data.data(), (block + name).c_str(), &value, &length))
        return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(value);
    EXPECT_EQ(text[length - 1], L'\0');
    // The length counts the closing null, so one is taken off to keep it out of the result.
    return std::wstring(text, length - 1);
}

// The result points into the given buffer, so the vector must outlive it and must not be resized
// meanwhile. A null result means the block has no fixed part.
const VS_FIXEDFILEINFO* Fixed(const std::vector<BYTE>& data)
{
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", &value, &length))
        return nullptr;
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    return static_cast<const VS_FIXEDFILEINFO*>(value);
}

// Each number packs two 16-bit parts, the more significant in the high word: 0x00030002 and
// 0x00000011 give 3.2.0.17.
std::wstring Dotted(DWORD high, DWORD low)
{
    return std::to_wstring(high >> 16) + L"." + std::to_wstring(high & 0xFFFF) + L"." +
           std::to_wstring(low >> 16) + L"." + std::to_wstring(low & 0xFFFF);
}

TEST(VersionInfo, BuildVersionCarriesTheProjectVersion)
{
    const BuildVersion& version = GetBuildVersion();
    EXPECT_EQ(version.companyName, L"Kavro");
    EXPECT_EQ(version.productName, L"Pellix");
    EXPECT_EQ(version.productVersion, to_wstring(PX_VERSION_FOUR));
    EXPECT_EQ(version.fileVersion[0], PX_VERSION_MAJOR);
    EXPECT_EQ(version.fileVersion[1], PX_VERSION_MINOR);
    // File version and product version are the same four parts in this build.
    EXPECT_EQ(version.fileVersion, version.productVersionParts);
    EXPECT_EQ(version.specialBuild, to_wstring(PX_SPECIAL_BUILD));
    EXPECT_EQ(version.privateBuild, to_wstring(PX_PRIVATE_BUILD));
    EXPECT_EQ(version.prerelease, static_cast<bool>(PX_PRERELEASE));
    // Project files written by this build must not be taken for files of before 10.1.0.0,
    // whose task states are rewritten when they are opened.
    EXPECT_GE(Util::CVersion(version.productVersion), Util::CVersion(10, 1, 0, 0));
}

TEST(VersionInfo, GeneratedVersionBlockFileAndTheProgramAnswerTheBuildValues)
{
    const BuildVersion& version = GetBuildVersion();
    // Follows the link to the real path of the running test program, so that its parent folder can
    // be used to find the application.avf beside it.
    const auto program = std::filesystem::canonical("/proc/self/exe");
    for (const std::filesystem::path& file : {Kavro::Tests::InBuildTree(PX_AVF_FILE), program,
                                              program.parent_path() / "application.avf"})
    {
        SCOPED_TRACE(file.string());
        const auto data = Load(file);
        // Leaves the whole test, not just this round, because the lines below dereference the
        // data.
        ASSERT_TRUE(data);
        EXPECT_EQ(String(*data, L"CompanyName"), L"Kavro");
        EXPECT_EQ(String(*data, L"ProductName"), L"Pellix");
        EXPECT_EQ(String(*data, L"ProductVersion"), to_wstring(PX_VERSION_FOUR));
        EXPECT_EQ(String(*data, L"SpecialBuild"), to_wstring(PX_SPECIAL_BUILD));
        EXPECT_EQ(String(*data, L"PrivateBuild"), to_wstring(PX_PRIVATE_BUILD));
        const VS_FIXEDFILEINFO* fixed = Fixed(*data);
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
        EXPECT_EQ(Dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), version.productVersion);
        EXPECT_EQ(Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
                  version.productVersion);
        // A flag counts only if the mask has its bit as well, so both are applied before
        // comparing.
        EXPECT_EQ((fixed->dwFileFlags & fixed->dwFileFlagsMask & VS_FF_PRERELEASE) != 0,
                  static_cast<bool>(PX_PRERELEASE));
    }
}

TEST(VersionInfo, TwoTranslationsAnswerTheFirst)
{
    TempFolder folder;
    const auto file = folder.path() / "application.avf";
    // The two translations differ in their names and values, so each answer shows which one it
    // came from.
    WriteFile(file, R"({"format": "Kavro version block", "version": 1,
        "fileVersion": "3.2.0.17", "productVersion": "3.2.0.17",
        "translations": [
          {"translation": "080904E4", "strings": {"ProductName": "First", "SpecialBuild": "Beta"}},
          {"translation": "040904B0", "strings": {"ProductName": "Second", "Extra": "x"}}]})");
    const auto data = Load(file);
    ASSERT_TRUE(data);
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data->data(), L"\\VarFileInfo\\Translation", &value, &length));
    // This length is in bytes, 8 for two entries, whereas for strings it is in characters.
    ASSERT_EQ(length, 2 * sizeof(DWORD));
    const auto* translations = static_cast<const DWORD*>(value);
    EXPECT_EQ(translations[0], 0x04E40809u); // language in the low word
    EXPECT_EQ(translations[1], 0x04B00409u);
    EXPECT_EQ(String(*data, L"ProductName"), L"First");
    EXPECT_EQ(String(*data, L"productname"), L"First"); // names compare without case
    EXPECT_EQ(String(*data, L"Extra"), std::nullopt);   // only in the second translation
    // Naming the block directly reaches the second translation, which String never looks at. The
    // lower-case "b0" shows that the block name is compared without case too.
    ASSERT_TRUE(
        VerQueryValueW(data->data(), L"\\StringFileInfo\\040904b0\\ProductName", &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), L"Second");
    // Six letters and the closing null.
    EXPECT_EQ(length, 7u);
    const VS_FIXEDFILEINFO* fixed = Fixed(*data);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), L"3.2.0.17");
    // The file has no "prerelease" entry, and the flag is then clear.
    EXPECT_EQ(fixed->dwFileFlags & VS_FF_PRERELEASE, 0u);
}

TEST(VersionInfo, MissingFieldReportsNotFound)
{
    const auto data = Load(Kavro::Tests::InBuildTree(PX_AVF_FILE));
    ASSERT_TRUE(data);
    // In turn: an unknown name, an unknown language, a block without a name, an unknown entry
    // beside Translation, an unknown root, and a translation of four digits instead of eight.
    for (const wchar_t* block :
         {L"\\StringFileInfo\\040904B0\\NoSuchName", L"\\StringFileInfo\\040704B0\\ProductName",
          L"\\StringFileInfo\\040904B0", L"\\VarFileInfo\\Other", L"\\Nothing",
          L"\\StringFileInfo\\0409\\ProductName"})
    {
        SCOPED_TRACE(to_string(block));
        // Value and length start with marks that cannot be a result, so the checks below prove
        // that a failed query resets both. The pointer is never followed.
        void* value = reinterpret_cast<void*>(1);
        UINT length = 99;
        SetLastError(0);
        EXPECT_FALSE(VerQueryValueW(data->data(), block, &value, &length));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(length, 0u);
    }
}

TEST(VersionInfo, PrereleaseNeedsTheFlagInTheMaskToo)
{
    TempFolder folder;
    const auto file = folder.path() / "application.avf";
    // Mask 1 lacks the prerelease bit, which is 2. The flag is still stored as written, but a
    // reader that applies the mask gets 2 & 1 = 0 and sees no prerelease.
    WriteFile(file, R"({"format": "Kavro version block", "version": 1, "prerelease": true,
        "fileFlagsMask": 1, "fileVersion": "1.0.0.0", "productVersion": "1.0.0.0",
        "translations": [{"translation": "040904B0", "strings": {}}]})");
    const auto data = Load(file);
    ASSERT_TRUE(data);
    const VS_FIXEDFILEINFO* fixed = Fixed(*data);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwFileFlags, VS_FF_PRERELEASE);
    EXPECT_EQ(fixed->dwFileFlagsMask, 1u);
}

TEST(VersionInfo, FilesWithoutVersionDataGiveZero)
{
    TempFolder folder;
    // Each text breaks one rule: not JSON, a version of three parts, a part above the 65535 that
    // 16 bits hold, no translations, a translation of four digits, an unknown key, and a string
    // value that is a number.
    const char* invalid[] = {
        "plain text",
        R"({"format": "Kavro version block", "version": 1, "fileVersion": "10.1.0",
            "productVersion": "10.1.0.0", "translations": [{"translation": "040904B0", "strings": {}}]})",
        R"({"format": "Kavro version block", "version": 1, "fileVersion": "70000.1.0.0",
            "productVersion": "10.1.0.0", "translations": [{"translation": "040904B0", "strings": {}}]})",
        R"({"format": "Kavro version block", "version": 1, "fileVersion": "10.1.0.0",
            "productVersion": "10.1.0.0", "translations": []})",
        R"({"format": "Kavro version block", "version": 1, "fileVersion": "10.1.0.0",
            "productVersion": "10.1.0.0", "translations": [{"translation": "0409", "strings": {}}]})",
        R"({"format": "Kavro version block", "version": 1, "fileVersion": "10.1.0.0",
            "productVersion": "10.1.0.0", "other": 1,
            "translations": [{"translation": "040904B0", "strings": {}}]})",
        R"({"format": "Kavro version block", "version": 1, "fileVersion": "10.1.0.0",
            "productVersion": "10.1.0.0",
            "translations": [{"translation": "040904B0", "strings": {"A": 1}}]})",
    };
    for (const char* text : invalid)
    {
        SCOPED_TRACE(text);
        const auto file = folder.path() / "application.avf";
        WriteFile(file, text);
        // Cleared so that the code read below comes from this round and not from the one before.
        SetLastError(0);
        EXPECT_FALSE(Load(file));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    }
    SetLastError(0);
    EXPECT_FALSE(Load(folder.path() / "missing.avf"));
    // A missing file has its own code, so callers can tell it from a file that exists but holds no
    // version data.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(VersionInfo, TooSmallBufferIsRefused)
{
    const std::wstring path = Kavro::Tests::InBuildTree(PX_AVF_FILE).wstring();
    // The handle is optional; null is accepted here.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    SetLastError(0);
    // One byte less than the reported size must be refused. The buffer really has the full size,
    // so the test itself cannot write past the end if the check fails.
    EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, size - 1, data.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

} // namespace
} // namespace Kavro::Win32
