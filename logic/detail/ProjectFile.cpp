#include "logic/detail/ProjectFile.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Kavro::detail
{

namespace
{

// The project-file reader and writer of the document are looked up when these templates are
// instantiated, so the facade builds, and says plainly what is missing, in a tree that does not
// hold them yet.
const char* const kNoProjectFile = "Project files cannot be read or written by this build";

template <class Document> Document ReadProject(const rapidjson::Document& json)
{
    if constexpr (std::is_constructible_v<Document, const rapidjson::Document&>)
        return Document(json);
    else
        throw std::runtime_error(kNoProjectFile);
}

template <class Document>
void WriteProject(const Document& data, rapidjson::Document& json, bool materialNames)
{
    if constexpr (requires { data.toJson(json, json.GetAllocator(), materialNames); })
        data.toJson(json, json.GetAllocator(), materialNames);
    else
        throw std::runtime_error(kNoProjectFile);
}

template <class Value> Data::CUnit ReadUnits(const Value& value)
{
    using namespace Kavro::Data;
    if constexpr (requires { UnitsFromJson(value); })
        return UnitsFromJson(value);
    else
        throw std::runtime_error("Units cannot be read by this build");
}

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

} // namespace

Data::CPellixData ProjectFromJson(const rapidjson::Document& document)
{
    return ReadProject<Data::CPellixData>(document);
}

std::string ProjectFileText(const Data::CPellixData& data, bool materialNames)
{
    rapidjson::Document json;
    json.SetObject();
    WriteProject(data, json, materialNames);
    rapidjson::StringBuffer buffer;
    // rapidjson's pretty writer indents by 4 blanks and keeps up to 324 decimal places.
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    if (!json.Accept(writer))
        throw std::runtime_error("The project could not be written as JSON");
    return std::string(buffer.GetString(), buffer.GetSize());
}

Data::CUnit UnitsFromJsonObject(const rapidjson::Value& value)
{
    return ReadUnits(value);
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
