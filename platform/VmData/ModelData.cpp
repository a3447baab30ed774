/*
 * Fills and stores the titles of a project and of the program that wrote it. The program's own
 * titles come from the build's version data and serve as defaults, which values from JSON then
 * replace. Project titles go through one key list in both directions, so reading and writing stay
 * in step.
 */
#include "VmData/ModelData.h"

#include "VmUtil/Json.h"
#include "VmUtil/Version.h"
#include "win32/VersionInfo.h"

namespace Kavro
{

namespace
{
// The program that writes project files, from the build's version data (the build refuses a
// project version below the last migration version, so files written by this program never
// need migrating when they are read back).
KavroString<wchar_t> ProgramDescription()
{
    const auto& version = Win32::GetBuildVersion();
    // The first version part is the major number: with 10 there, the text is the product name
    // followed by " 10".
    return version.productName + L" " + std::to_wstring(version.fileVersion[0]);
}

KavroString<wchar_t> ProgramFullVersion()
{
    const auto& parts = Win32::GetBuildVersion().fileVersion;
    return std::to_wstring(parts[0]) + L"." + std::to_wstring(parts[1]) + L"." +
           std::to_wstring(parts[2]) + L"." + std::to_wstring(parts[3]);
}

// The order must match the pointer arrays in the CTitles constructor and in toJson, since key i is
// paired with title i. A new title needs an entry in all three.
constexpr const char* kTitleKeys[] = {"jobTitle", "subTitle", "calcHeading", "jobNumber",
                                      "initials"};

KavroString<wchar_t> StringMember(const rapidjson::Value& json, const char* key,
                                  const KavroString<wchar_t>& fallback)
{
    return Util::JSONUtility::GetString(json, key, fallback);
}
} // namespace

// A missing member gives an empty title, but one that is present with another type throws
// std::runtime_error naming the member and the kind found.
CTitles::CTitles(const rapidjson::Value& json)
{
    if (!json.IsObject())
        return;
    KavroString<wchar_t>* titles[] = {&m_jobTitle, &m_subTitle, &m_calcHeading, &m_jobNumber,
                                      &m_initials};
    for (std::size_t i = 0; i < std::size(kTitleKeys); ++i)
    {
        // A title of another form would be read as none.
        if (const auto member = json.FindMember(kTitleKeys[i]);
            member != json.MemberEnd() && !member->value.IsString())
            throw std::runtime_error(std::string("The project file's \"titles.") + kTitleKeys[i] +
                                     "\" is " + Util::JSONUtility::JsonKindName(member->value) +
                                     ", not a text.");
        *titles[i] = StringMember(json, kTitleKeys[i], {});
    }
}

rapidjson::Value CTitles::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    const KavroString<wchar_t>* titles[] = {&m_jobTitle, &m_subTitle, &m_calcHeading, &m_jobNumber,
                                            &m_initials};
    rapidjson::Value json(rapidjson::kObjectType);
    // StringRef stores only a pointer to the key, which works because the keys are literals that
    // outlive any document.
    for (std::size_t i = 0; i < std::size(kTitleKeys); ++i)
        json.AddMember(rapidjson::StringRef(kTitleKeys[i]), CStrToRJ(*titles[i], allocator),
                       allocator);
    return json;
}

CProgTitles::CProgTitles()
    : m_description(ProgramDescription()), m_fullVersion(ProgramFullVersion())
{
}

KavroString<wchar_t> CProgTitles::ProgramVersion(bool withProductName, bool withBuildKind,
                                                 bool majorMinorOnly) const
{
    // Parsing the text first lets the result be put together from numbers, so absent parts can be
    // written out.
    const Util::CVersion version{std::wstring_view(m_fullVersion)};
    std::wstring text = withProductName ? Win32::GetBuildVersion().productName + L" " : L"";
    text += majorMinorOnly
                ? Util::CVersion(version.Major(), version.Minor()).String()
                : Util::CVersion(version.Major(), version.Minor(), version.Part(2), version.Part(3))
                      .String();
    // This asks about the running build, not about the version held in these titles, which may
    // come from a file.
    if (withBuildKind && IsDevelopmentVersion())
        text += L" (development)";
    return text;
}

bool CProgTitles::IsDevelopmentVersion()
{
    return Win32::GetBuildVersion().prerelease;
}

// Delegating to the default constructor first puts the running program's values in place, and
// these are the fallbacks passed on below.
CProgTitles::CProgTitles(const rapidjson::Value& json) : CProgTitles()
{
    if (!json.IsObject())
        return;
    m_description = StringMember(json, "Description", m_description);
    m_fullVersion = StringMember(json, "FullVersion", m_fullVersion);
}

rapidjson::Value CProgTitles::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value json(rapidjson::kObjectType);
    json.AddMember("Description", CStrToRJ(m_description, allocator), allocator);
    json.AddMember("FullVersion", CStrToRJ(m_fullVersion, allocator), allocator);
    return json;
}

} // namespace Kavro
