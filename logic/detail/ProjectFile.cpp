#include "logic/detail/ProjectFile.h"

#include "VmData/CBar.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/CPositionRebar.h"
#include "win32/Log.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <stdexcept>
#include <utility>
#include <vector>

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

const char* Expected(rapidjson::Type type)
{
    return type == rapidjson::kStringType  ? "a string"
           : type == rapidjson::kArrayType ? "an array"
                                           : "an object";
}

/// Most lines the duplicate keys of one file add to the warnings; the rest are counted.
constexpr std::size_t kMaxDuplicateWarnings = 20;

/// One line for each key that an object of `file` holds more than once, with where the object
/// is ("sections[0].components[1]"). The readers take one of the values and pass the others
/// over, so the file does not say what it seems to. The walk keeps its own stack: the parser
/// takes nesting of any depth.
void AddDuplicateKeyWarnings(const rapidjson::Value& file, std::vector<std::string>& warnings)
{
    struct Node
    {
        const rapidjson::Value* value;
        std::size_t parent;    // index into `nodes`; the root is its own parent
        std::string_view key;  // the member name within the parent object, or
        rapidjson::SizeType index; // the element index within the parent array
    };
    std::vector<Node> nodes{{&file, 0, {}, 0}};
    std::vector<std::size_t> pending{0};
    const auto where = [&](std::size_t at)
    {
        std::vector<std::size_t> chain;
        for (; at != 0; at = nodes[at].parent)
            chain.push_back(at);
        if (chain.empty())
            return std::string("the top level");
        std::string path;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        {
            const Node& node = nodes[*it];
            if (nodes[node.parent].value->IsArray())
                path += "[" + std::to_string(node.index) + "]";
            else
                path += (path.empty() ? "" : ".") + std::string(node.key);
        }
        return path;
    };
    std::size_t found = 0;
    std::unordered_map<std::string_view, int> counts;
    std::vector<std::string_view> order;
    while (!pending.empty())
    {
        const std::size_t at = pending.back();
        pending.pop_back();
        const rapidjson::Value& value = *nodes[at].value;
        // Children are taken in the file's order: pushed last to first.
        const std::size_t firstChild = pending.size();
        if (value.IsArray())
        {
            for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
                if (value[i].IsObject() || value[i].IsArray())
                {
                    nodes.push_back({&value[i], at, {}, i});
                    pending.push_back(nodes.size() - 1);
                }
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstChild), pending.end());
            continue;
        }
        counts.clear();
        order.clear();
        for (const auto& member : value.GetObject())
        {
            const std::string_view key(member.name.GetString(), member.name.GetStringLength());
            if (++counts[key] == 2)
                order.push_back(key);
            if (member.value.IsObject() || member.value.IsArray())
            {
                nodes.push_back({&member.value, at, key, 0});
                pending.push_back(nodes.size() - 1);
            }
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstChild), pending.end());
        for (const std::string_view key : order)
        {
            if (++found <= kMaxDuplicateWarnings)
                warnings.push_back("The project file holds the key \"" + Win32::LogSafe(key) +
                                   "\" " + std::to_string(counts[key]) + " times in " +
                                   Win32::LogSafe(where(at)) + ": only one of its values is read.");
        }
    }
    if (found > kMaxDuplicateWarnings)
        warnings.push_back("The project file holds " +
                           std::to_string(found - kMaxDuplicateWarnings) +
                           " more keys more than once in an object.");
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
                           Kavro::Util::JSONUtility::JsonKindName(member->value) + ", not " + Expected(expected.type) +
                           ": it was ignored and " + expected.keeps + ".");
    }
    AddDuplicateKeyWarnings(file, warnings);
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

std::string BarLossOnSave(const Data::CPellixData& data)
{
    for (int s = 0; s < data.NumSections(); ++s)
    {
        const Data::CSection& section = data.getSection(s).m_section;
        for (int c = 0; c < section.NumComponent(); ++c)
        {
            const Data::CSecComp& component = section.Component(c);
            // Bars that a bar group makes are made again, with the group's prestress, when
            // the project is opened; the file keeps a bar placed by hand only by its place,
            // size, grade and label.
            if (!component.ConcreteExist() || Pellix::CPositionRebar::MakesBarsOf(component))
                continue;
            const std::vector<Data::CBar>& bars = component.Concrete().Bars();
            for (std::size_t b = 0; b < bars.size(); ++b)
            {
                const Data::CBar& bar = bars[b];
                std::vector<std::string> lost;
                if (bar.IsPreloaded())
                    lost.emplace_back("a prestress");
                if (bar.IsEpoxyCoated())
                    lost.emplace_back("an epoxy coating");
                if (!bar.IsHighBondSurface())
                    lost.emplace_back("a plain (not ribbed) surface");
                if (lost.empty())
                    continue;
                std::string what = lost.front();
                for (std::size_t i = 1; i < lost.size(); ++i)
                    what += (i + 1 == lost.size() ? " and " : ", ") + lost[i];
                return "Section " + std::to_string(s + 1) + " \"" +
                       Win32::LogSafe(to_string(section.Name())) + "\", component " +
                       std::to_string(c + 1) + ", bar " + std::to_string(b + 1) +
                       " is placed by hand and has " + what +
                       ", which the project file keeps only for the bars of a bar group. Give "
                       "the bar by a bar group, or take that from it, to save the project.";
            }
        }
    }
    return {};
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
