/*
 * Collects the description of the machine and the run that opens a new log file. Small readers
 * pull single values out of system text files and return nothing when a value is missing, and
 * AddValue then leaves the line out. The public functions pass the default sources to their detail
 * versions, which take the paths as parameters and so can be pointed at other files. When
 * WriteDiagnostic starts a new log, this code runs inside its lock, and traces raised on the way
 * are dropped.
 */
#include "support/BaseUtil.h"
#include "support/Diagnostics.h"
#include "support/Locator.h"
#include "support/Versions.h"

#include "VmUtil/StringConv.h"

#include <sys/utsname.h>

#include <ctime>
#include <fstream>

namespace Dunmere
{

namespace
{

// Takes the first line of the file without its trailing white space. A missing file and a blank
// first line both give nothing, so the caller has one case to handle.
std::optional<std::string> ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    // The cast matters: std::isspace is undefined for negative values, which a plain char above
    // 0x7F can be.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    if (line.empty())
        return std::nullopt;
    return line;
}

/// The value of `key` in an os-release file, quotes removed.
std::optional<std::string> OsReleaseValue(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        // The "=" belongs to the comparison, so that the key "VERSION" does not pick up a
        // "VERSION_ID=" line.
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        // At least two characters are required, so that a lone quote is not taken for both the
        // opening and the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (value.empty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

/// "<key> : <value>" of the first processor in /proc/cpuinfo.
std::optional<std::string> CpuInfoValue(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty())
            break; // the first processor ends here
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Names are padded before the colon: "cpu MHz", two tabs, ": 2400.000" yields the name
        // "cpu MHz" and, once leading blanks are skipped, the value "2400.000".
        std::string name = line.substr(0, colon);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        if (name != key)
            continue;
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        if (first == std::string::npos)
            return std::nullopt;
        return value.substr(first);
    }
    return std::nullopt;
}

void AddValue(std::vector<std::wstring>& lines, const wchar_t* group, const wchar_t* name,
              const std::optional<std::string>& value)
{
    if (value)
        lines.push_back(
            FormatString(L"%ls::%ls=%ls", group, name, Kavro::to_wstring(*value).c_str()));
}

void AddTimeZone(std::vector<std::wstring>& lines, std::time_t now)
{
    ::tzset();
    std::tm local{};
    // tzname and timezone, used from here on, are filled by the tzset call above.
    if (::localtime_r(&now, &local) == nullptr || ::tzname[0] == nullptr)
    {
        lines.emplace_back(L"GetTimeZoneInformation Error");
        return;
    }
    // Minutes west of UTC, as Windows counts them; standard time is the zone's base, so its own
    // bias is 0 and daylight time's is the difference to it.
    const long baseBias = ::timezone / 60;
    const long standardBias = 0;
    const std::wstring standardName = Kavro::to_wstring(::tzname[0]);
    // A negative tm_isdst means unknown and is reported as standard time.
    if (local.tm_isdst > 0)
    {
        // tm_gmtoff counts seconds east of UTC and timezone counts them west, hence the minus
        // sign. One hour east with summer time: timezone is -3600, so baseBias is -60; tm_gmtoff
        // is 7200, so the result is -120 - (-60) = -60 minutes, printed as -1.0 hours.
        const long daylightBias = -local.tm_gmtoff / 60 - baseBias;
        const std::wstring daylightName =
            Kavro::to_wstring(::tzname[1] != nullptr ? ::tzname[1] : "");
        lines.push_back(L"DST active. Timezone: " + daylightName);
        lines.push_back(L"Standard Timezone name: " + standardName);
        lines.push_back(FormatString(L"Standard bias: %.1f", standardBias / 60.0));
        lines.push_back(FormatString(L"Daylight bias: %.1f", daylightBias / 60.0));
    }
    else
    {
        lines.push_back(L"Timezone name: " + standardName + L" no DST");
        lines.push_back(FormatString(L"Standard bias: %.1f (%d)", standardBias / 60.0,
                                     static_cast<int>(standardBias)));
    }
}

} // namespace

std::vector<std::wstring> BuildLogHeader()
{
    return detail::BuildLogHeader(detail::HeaderSources{});
}

std::wstring GetProcessorDescription()
{
    return detail::GetProcessorDescription("/proc/cpuinfo");
}

namespace detail
{

std::wstring GetProcessorDescription(const std::string& cpuInfo)
{
    const auto speed = CpuInfoValue(cpuInfo, "cpu MHz");
    if (!speed)
        return std::wstring();
    const auto vendor = CpuInfoValue(cpuInfo, "vendor_id");
    if (!vendor)
        return std::wstring();
    const auto model = CpuInfoValue(cpuInfo, "model name");
    if (!model)
        return std::wstring();
    int megahertz = 0;
    try
    {
        // Adding 0.5 before the cut rounds to the nearest number: "2399.998" becomes 2400.
        // std::stod throws on text that is no number or is out of range, and the description is
        // then empty.
        megahertz = static_cast<int>(std::stod(*speed) + 0.5);
    }
    catch (const std::exception&)
    {
        return std::wstring();
    }
    return FormatString(L"Hardware::id= %d MHz, %ls, %ls", megahertz,
                        Kavro::to_wstring(*vendor).c_str(), Kavro::to_wstring(*model).c_str());
}

std::vector<std::wstring> BuildLogHeader(const HeaderSources& sources)
{
    std::vector<std::wstring> lines;
    // Read once, so that the local time, the UTC time and the time zone lines describe the same
    // instant.
    const std::int64_t now = GetCurrentTicks();
    // The label can stand in the pattern because ordinary characters are copied through and %c
    // alone is replaced.
    lines.push_back(FormatTime(now, L"Diagnostics started (LOCAL time): %c", false));
    lines.push_back(FormatTime(now, L"UTC time: %c", true));
    AddTimeZone(lines, static_cast<std::time_t>(now / 10'000'000));
    lines.push_back(L"::HostName=" + GetMachineName());

    std::optional<std::string> kernelVersion;
    std::optional<std::string> kernelRelease;
    struct utsname names
    {
    };
    // When uname is switched off or fails, both values stay unset and their two lines are left
    // out.
    if (sources.useUname && ::uname(&names) == 0)
    {
        kernelVersion = names.version;
        kernelRelease = names.release;
    }
    AddValue(lines, L"OS", L"ProductName", OsReleaseValue(sources.osRelease, "PRETTY_NAME"));
    AddValue(lines, L"OS", L"CurrentVersion", OsReleaseValue(sources.osRelease, "VERSION_ID"));
    AddValue(lines, L"OS", L"CSDVersion", kernelVersion);
    AddValue(lines, L"OS", L"CurrentBuildNumber", kernelRelease);

    const auto folder = [](int kind) -> std::optional<std::string>
    {
        const std::wstring location = GetLocation(kind);
        // An empty location means it is not known; returning nothing makes AddValue skip the line
        // instead of writing an empty value.
        if (location.empty())
            return std::nullopt;
        return Kavro::to_string(location);
    };
    AddValue(lines, L"Folders", L"Common AppData", folder(LOCATION_DIR_COMMONAPPDATA));
    AddValue(lines, L"Folders", L"SystemRoot", folder(LOCATION_DIR_WINDOWS));
    AddValue(lines, L"Folders", L"SystemDirectory", folder(LOCATION_DIR_SYSTEM));
    AddValue(lines, L"Folders", L"ProgramFilesDir", folder(LOCATION_DIR_PROGRAMFILES));
    AddValue(lines, L"Folders", L"CommonFilesDir", folder(LOCATION_DIR_COMMONFILES));

    const std::string dmi = sources.dmiFolder + "/";
    AddValue(lines, L"Hardware", L"SystemBiosDate", ReadText(dmi + "bios_date"));
    long index = 0;
    for (const char* part : {"bios_vendor", "bios_version", "bios_release"})
    {
        // The index advances only for values that were found, so the numbers have no gaps: without
        // bios_version, the vendor is (0) and the release (1).
        if (const auto value = ReadText(dmi + part))
            lines.push_back(FormatString(L"%ls::%ls (%ld)=%ls", L"Hardware", L"SystemBiosVersion",
                                         index++, Kavro::to_wstring(*value).c_str()));
    }

    lines.push_back(GetProcessorDescription(sources.cpuInfo));

    // Unlike the folder lines above, these are written even when the location is empty.
    for (const auto& [name, kind] :
         {std::pair{L"LOCATION_FILE_MODULE", LOCATION_FILE_MODULE},
          std::pair{L"LOCATION_DIR_PROGRAM", LOCATION_DIR_PROGRAM},
          std::pair{L"LOCATION_DIR_USERKAVRODATA", LOCATION_DIR_USERKAVRODATA}})
        lines.push_back(FormatString(L"PathLocation::%ls=%ls", name, GetLocation(kind).c_str()));

    lines.emplace_back(L":-------------------------");
    lines.emplace_back(L":");
    return lines;
}

} // namespace detail

} // namespace Dunmere
