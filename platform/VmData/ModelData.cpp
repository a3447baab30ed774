#include "VmData/ModelData.h"

#include "VmUtil/Json.h"

namespace Kavro
{

namespace
{
// The program that writes project files. A file written by a version at or above the last
// migration version needs no migration when it is read back.
constexpr const wchar_t* kProgramDescription = L"Pellix 10";
constexpr const wchar_t* kProgramVersion = L"10.1.0.0";

constexpr const char* kTitleKeys[] = {"jobTitle", "subTitle", "calcHeading", "jobNumber",
                                      "initials"};

KavroString<wchar_t> StringMember(const rapidjson::Value& json, const char* key,
                                  const KavroString<wchar_t>& fallback)
{
    return Util::JSONUtility::GetString(json, key, fallback);
}
} // namespace

CTitles::CTitles(const rapidjson::Value& json)
{
    if (!json.IsObject())
        return;
    KavroString<wchar_t>* titles[] = {&m_jobTitle, &m_subTitle, &m_calcHeading, &m_jobNumber,
                                      &m_initials};
    for (std::size_t i = 0; i < std::size(kTitleKeys); ++i)
        *titles[i] = StringMember(json, kTitleKeys[i], {});
}

rapidjson::Value CTitles::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    const KavroString<wchar_t>* titles[] = {&m_jobTitle, &m_subTitle, &m_calcHeading, &m_jobNumber,
                                            &m_initials};
    rapidjson::Value json(rapidjson::kObjectType);
    for (std::size_t i = 0; i < std::size(kTitleKeys); ++i)
        json.AddMember(rapidjson::StringRef(kTitleKeys[i]), CStrToRJ(*titles[i], allocator),
                       allocator);
    return json;
}

CProgTitles::CProgTitles() : m_description(kProgramDescription), m_fullVersion(kProgramVersion) {}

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
