/*
 * Reads the installation settings from one registry key of the local machine and can describe them
 * in a line of text. Text values go from ReadRaw through ReadText, and those with a required form
 * also through Checked. A missing value is skipped silently, while a wrong type or form is logged
 * and the setting left empty, so one bad value does not stop the others from being read. If the
 * key cannot be opened, the settings come back as constructed.
 */
#include "win32/Settings.h"

#include "VmUtil/StringConv.h"
#include "win32/Log.h"
#include "win32/Registry.h"
#include "win32/Services.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace Kavro::Win32
{

namespace
{

constexpr const wchar_t* kKey = L"Software\\Kavro\\Pellix\\Installation";

void Ignored(const char* name, const char* why)
{
    Log(LogLevel::Warning, std::string("installation setting \"") + name + "\" " + why +
                               "; the setting is left empty");
}

/// Reads a value of one of `types`; nothing when it is missing. Reports a wrong type.
bool ReadRaw(HKEY key, const char* name, std::initializer_list<DWORD> types,
             std::vector<BYTE>& data, DWORD& type)
{
    const std::wstring wide = to_wstring(name);
    DWORD size = 0;
    // Asks without a buffer first, which yields only the type and the size in bytes.
    if (RegQueryValueExW(key, wide.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (std::find(types.begin(), types.end(), type) == types.end())
    {
        Ignored(name, "has the wrong type");
        return false;
    }
    data.resize(size);
    if (RegQueryValueExW(key, wide.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    // The second call stores the number of bytes it wrote in `size`, which may be less than was
    // asked for.
    data.resize(size);
    return true;
}

std::wstring CharactersOf(const std::vector<BYTE>& data)
{
    // The division drops trailing bytes that do not fill a whole character. The text keeps its
    // embedded nulls, which the list of web hosts needs.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty())
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return text;
}

// Accepts REG_SZ only; a REG_EXPAND_SZ value is reported as the wrong type.
std::wstring ReadText(HKEY key, const char* name)
{
    std::vector<BYTE> data;
    DWORD type = 0;
    if (!ReadRaw(key, name, {REG_SZ}, data, type))
        return {};
    std::wstring text = CharactersOf(data);
    // Cuts at the first null, since registry text usually includes its terminator. Without one,
    // find gives npos and the minimum keeps the full length.
    text.resize(std::min(text.size(), text.find(L'\0')));
    return std::wstring(TrimView(text));
}

// Expects groups of 8, 4, 4, 4 and 12 hex digits in either case, without braces, which puts the
// dashes at 8, 13, 18 and 23.
bool IsUuid(std::wstring_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex =
            (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
        if (dash ? c != L'-' : !hex)
            return false;
    }
    return true;
}

// An empty text passes without a report, because it stands for a setting that is absent. The log
// names the setting and the reason but not the refused value.
std::wstring Checked(std::wstring text, const char* name, bool (*valid)(std::wstring_view),
                     const char* why)
{
    if (!text.empty() && !valid(text))
    {
        Ignored(name, why);
        text.clear();
    }
    return text;
}

bool IsAbsolutePath(std::wstring_view text)
{
    // Looks at the form only; whether the path exists is not tested.
    return !text.empty() && text.front() == L'/';
}

bool IsWebAddress(std::wstring_view text)
{
    return IsWebUrl(to_string(text));
}

} // namespace

InstallationSettings GetInstallationSettings()
{
    InstallationSettings settings;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return settings;

    settings.analyticsHost = Checked(ReadText(key, "AnalyticsHost"), "AnalyticsHost", IsWebAddress,
                                     "is not an http or https address");
    settings.analyticsProjectKey = Secret(ReadText(key, "AnalyticsProjectKey"));
    settings.mailDomain = ReadText(key, "MailDomain");
    settings.userIdNamespace =
        Checked(ReadText(key, "UserIdNamespace"), "UserIdNamespace", IsUuid, "is not a UUID");
    settings.crashReportAddress = Secret(ReadText(key, "CrashReportAddress"));
    settings.productGuid =
        Checked(ReadText(key, "ProductGuid"), "ProductGuid", IsUuid, "is not a GUID");
    settings.homePage = Checked(ReadText(key, "HomePage"), "HomePage", IsWebAddress,
                                "is not an http or https address");
    settings.domainSettingsFolder =
        Checked(ReadText(key, "DomainSettingsFolder"), "DomainSettingsFolder", IsAbsolutePath,
                "is not an absolute path");
    settings.sectionDatabase = Checked(ReadText(key, "SectionDatabase"), "SectionDatabase",
                                       IsAbsolutePath, "is not an absolute path");

    std::vector<BYTE> data;
    DWORD type = 0;
    // A DWORD value of another size is ignored without a report, and any number but 1 means not
    // paid.
    if (ReadRaw(key, "PaidUser", {REG_DWORD}, data, type) && data.size() == sizeof(DWORD))
    {
        DWORD flag = 0;
        std::memcpy(&flag, data.data(), sizeof flag);
        settings.paidUser = flag == 1;
    }
    if (ReadRaw(key, "WebHosts", {REG_MULTI_SZ}, data, type))
    {
        const std::wstring text = CharactersOf(data);
        std::size_t start = 0;
        // "a\0b\0\0" gives "a" from 0 to 1 and "b" from 2 to 3; at 4 the string is empty and the
        // list ends. A list without its final null ends at the end of the text.
        while (start < text.size())
        {
            const std::size_t end = std::min(text.find(L'\0', start), text.size());
            if (end == start)
                break; // the empty string that ends the list
            const std::wstring host(TrimView(std::wstring_view(text).substr(start, end - start)));
            // An entry of blanks alone is skipped but does not end the list.
            if (!host.empty())
                settings.webHosts.push_back(host);
            start = end + 1;
        }
    }
    // The reads above have no early return, so the key opened at the start is closed here; a
    // return added between them would have to close it too.
    RegCloseKey(key);
    return settings;
}

// The project key and the crash-report address appear only as "none" or "***", and the web hosts
// only as a count. A new Secret setting needs the same masking.
std::string Describe(const InstallationSettings& settings)
{
    std::ostringstream out;
    out << "analytics host \"" << to_string(settings.analyticsHost) << "\", project key "
        << (settings.analyticsProjectKey.IsEmpty() ? "none" : "***") << ", mail domain \""
        << to_string(settings.mailDomain) << "\", user-id namespace \""
        << to_string(settings.userIdNamespace) << "\", crash-report address "
        << (settings.crashReportAddress.IsEmpty() ? "none" : "***") << ", product GUID \""
        << to_string(settings.productGuid) << "\", paid user " << (settings.paidUser ? "yes" : "no")
        << ", web hosts " << settings.webHosts.size() << ", home page \""
        << to_string(settings.homePage) << "\", domain settings folder \""
        << to_string(settings.domainSettingsFolder) << "\", section database \""
        << to_string(settings.sectionDatabase) << "\"";
    return out.str();
}

} // namespace Kavro::Win32
