/*
 * Turns the program's titles, the installation's identification, one registry value and the access
 * times of files into two JSON texts. ProgramInfoJson takes build and revision out of the dotted
 * file version and uses the same version to find the user's preferences key. RecentFilesJson
 * stands apart and works from the paths it is given. Nothing is kept between calls, and data that
 * cannot be read is replaced by a default or left out.
 */
#include "app/ProgramInfo.h"

#include "VmUtil/Json.h"
#include "VmUtil/PathText.h"
#include "VmUtil/StringConv.h"
#include "support/Registry.h"

#include <rapidjson/document.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>

namespace Pellix
{
namespace
{

/// Part `index` (from 0) of a dotted version, "0" when it has fewer parts.
std::wstring VersionPart(const std::wstring& version, std::size_t index)
{
    std::size_t start = 0;
    for (std::size_t part = 0; part < index; ++part)
    {
        const std::size_t dot = version.find(L'.', start);
        if (dot == std::wstring::npos)
            return L"0";
        start = dot + 1;
    }
    const std::size_t end = version.find(L'.', start);
    return version.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

bool EqualsIgnoringCase(const std::wstring& text, const std::wstring& expected)
{
    if (text.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Kavro::detail::ToUpper(text[i]) != Kavro::detail::ToUpper(expected[i]))
            return false;
    return true;
}

/// The UTC date of the file's last access, "2024-3-7".
std::optional<std::string> LastAccessed(const std::wstring& path)
{
    struct stat status
    {
    };
    // A file that is gone or out of reach gives no date instead of an error, so one stale entry
    // does not spoil the list.
    if (::stat(Kavro::to_string(path).c_str(), &status) != 0)
        return std::nullopt;
    std::tm date{};
    // gmtime_r fills the local `date`, whereas gmtime would use a buffer shared by the whole
    // process.
    if (::gmtime_r(&status.st_atim.tv_sec, &date) == nullptr)
        return std::nullopt;
    // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 7 give "2024-3-7".
    return std::to_string(date.tm_year + 1900) + "-" + std::to_string(date.tm_mon + 1) + "-" +
           std::to_string(date.tm_mday);
}

} // namespace

std::wstring PreferencesKey(const std::wstring& fileVersion)
{
    return L"Software\\Kavro\\Pellix\\" + fileVersion + L"\\Preferences";
}

std::string BuildTypeName(const Dunmere::Installation::CIdentification* identification)
{
    // Without its version file an installation has no release or installation type to ask.
    if (identification == nullptr || !identification->isValid())
        return "Invalid";
    if (identification->IsDevelopmentRelease())
        return "Development";
    switch (identification->GetInstallationType())
    {
    case 1:
        return "Internal";
    case 2:
        return "External";
    case 3:
        return "Site";
    default:
        return "Invalid";
    }
}

std::wstring ProgramInfoJson(const Kavro::CProgTitles& titles)
{
    const std::wstring fileVersion = titles.FileVersion();
    const auto identification = Dunmere::Installation::GetModuleIdentification();

    std::wstring whatsNew;
    // Only a value that can be read and says "no", in upper or lower case, hides the dialog; a
    // missing value or other text shows it.
    const bool hidden =
        Dunmere::ReadRegistryString(HKEY_CURRENT_USER, PreferencesKey(fileVersion).c_str(),
                                    L"ShowWhatsNewDialog", whatsNew) &&
        EqualsIgnoringCase(whatsNew, L"NO");

    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("version",
                       Kavro::CStrToRJ(titles.ProgramVersion(false, false, true), allocator),
                       allocator);
    document.AddMember("build", Kavro::CStrToRJ(VersionPart(fileVersion, 2), allocator), allocator);
    const std::string buildType = BuildTypeName(identification.get());
    document.AddMember("buildType", rapidjson::Value(buildType.c_str(), allocator), allocator);
    document.AddMember("revision", Kavro::CStrToRJ(VersionPart(fileVersion, 3), allocator),
                       allocator);
    document.AddMember("showWhatsNewDialog", !hidden, allocator);
    return Kavro::Util::JSONUtility::GetJsonString(document);
}

std::wstring RecentFilesJson(const std::vector<KavroString<wchar_t>>& files)
{
    rapidjson::Document document(rapidjson::kArrayType);
    auto& allocator = document.GetAllocator();
    for (const KavroString<wchar_t>& entry : files)
    {
        const std::wstring path = entry;
        // Dropped entries leave no gap, so a position in the array can differ from the index in
        // `files`.
        if (path.empty())
            continue;
        rapidjson::Value file(rapidjson::kObjectType);
        file.AddMember("path", Kavro::CStrToRJ(path, allocator), allocator);
        file.AddMember("filename", Kavro::CStrToRJ(Kavro::WideFileName(path), allocator),
                       allocator);
        if (const auto accessed = LastAccessed(path))
            file.AddMember("lastAccessed", rapidjson::Value(accessed->c_str(), allocator),
                           allocator);
        document.PushBack(file, allocator);
    }
    return Kavro::Util::JSONUtility::GetJsonString(document);
}

} // namespace Pellix
