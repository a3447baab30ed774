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

} // namespace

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
