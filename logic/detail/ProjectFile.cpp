#include "logic/detail/ProjectFile.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <mutex>
#include <stdexcept>
#include <utility>

namespace Kavro::detail
{

namespace
{

std::mutex& HookMutex()
{
    static std::mutex mutex;
    return mutex;
}

SaveFaultHook& Hook()
{
    static SaveFaultHook hook;
    return hook;
}

/// The top-level members of a project file, the JSON type the reader takes for each, and what
/// stays when one is ignored.
struct ExpectedMember
{
    const char* key;
    rapidjson::Type type;
    const char* keeps;
};

constexpr ExpectedMember kMembers[] = {
    {"filePath", rapidjson::kStringType, "the project gets an identity of its own"},
    {"writtenBy", rapidjson::kObjectType, "no migration of older files is applied"},
    {"titles", rapidjson::kObjectType, "the default titles are used"},
    {"modelId", rapidjson::kObjectType, "the project gets a new identity"},
    {"units", rapidjson::kObjectType, "the default units are used"},
    {"decimal_precision", rapidjson::kObjectType, "the default decimal places are used"},
    {"codes", rapidjson::kObjectType, "the default design code is used"},
    {"materials", rapidjson::kObjectType, "only the design code's standard grades are known"},
    {"sections", rapidjson::kArrayType, "the project has no sections"},
};

const char* TypeName(const rapidjson::Value& value)
{
    switch (value.GetType())
    {
    case rapidjson::kNullType:
        return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        return "a boolean";
    case rapidjson::kObjectType:
        return "an object";
    case rapidjson::kArrayType:
        return "an array";
    case rapidjson::kStringType:
        return "a string";
    case rapidjson::kNumberType:
        return "a number";
    }
    return "of an unknown type";
}

const char* Expected(rapidjson::Type type)
{
    return type == rapidjson::kStringType  ? "a string"
           : type == rapidjson::kArrayType ? "an array"
                                           : "an object";
}

} // namespace

std::vector<std::string> ProjectFileWarnings(const rapidjson::Value& file)
{
    std::vector<std::string> warnings;
    if (!file.IsObject())
        return warnings;
    for (const ExpectedMember& expected : kMembers)
    {
        const auto member = file.FindMember(expected.key);
        if (member == file.MemberEnd())
            continue;
        if (member->value.GetType() == expected.type)
            continue;
        warnings.push_back(std::string("The project file's \"") + expected.key + "\" is " +
                           TypeName(member->value) + ", not " + Expected(expected.type) +
                           ": it was ignored and " + expected.keeps + ".");
    }
    return warnings;
}

std::string ProjectFileText(Data::CPellixData& data, bool materialNames)
{
    rapidjson::Document json;
    json.SetObject();
    data.toJson(json, json.GetAllocator(), materialNames);
    rapidjson::StringBuffer buffer;
    // rapidjson's pretty writer indents by 4 blanks and keeps up to 324 decimal places.
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    if (!json.Accept(writer))
        throw std::runtime_error("The project could not be written as JSON");
    return std::string(buffer.GetString(), buffer.GetSize());
}

void SetSaveFaultHook(SaveFaultHook hook)
{
    std::lock_guard lock(HookMutex());
    Hook() = std::move(hook);
}

SaveFaultHook GetSaveFaultHook()
{
    std::lock_guard lock(HookMutex());
    return Hook();
}

} // namespace Kavro::detail
