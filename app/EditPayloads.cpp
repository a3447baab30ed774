/*
 * Judges edits sent by the page and throws BadPageMember for the first thing that is wrong; a
 * plain return means that nothing was refused. The JSON checks walk a message by tables of member
 * names and allowed kinds, building a path such as "definition.tasks[0].cases[1].load" on the way
 * down for use in the error text. Absent members pass unless a check asks for them, and members
 * outside the tables are not looked at. The last checks work on project objects instead of JSON: a
 * task's preload reference, bars placed by hand beside bar groups, and a whole task edit.
 */
#include "app/EditPayloads.h"

#include "VmData/CBar.h"
#include "VmData/CBarInput.h"
#include "VmData/CSecComp.h"
#include "VmData/Enums.h"
#include "app/PagePayload.h"
#include "model/TaskCodeOptions.h"
#include "win32/Log.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Pellix
{
namespace
{

/// The kinds a member may be of; a member may allow several.
enum Kind : unsigned
{
    // Each kind is a bit of its own, so kinds combine with | into one mask: kInteger | kText is 4
    // + 1 = 5.
    kText = 1U << 0,
    kNumber = 1U << 1,
    kInteger = 1U << 2,
    kBool = 1U << 3,
    kObject = 1U << 4,
    kList = 1U << 5,
    /// The text "-", which the project file writes for a number that has no finite value and
    /// reads back as none.
    kDash = 1U << 6,
};

/// A number of a task, which the project file may hold as "-".
constexpr unsigned kTaskNumber = kNumber | kDash;

// True when the value fits at least one kind in the mask. The kinds overlap: kNumber also takes
// integers, while kInteger takes only what RapidJSON holds as an int, so 3.0 and 3000000000 are
// refused. JSON null fits no kind at all.
bool IsOneOf(const rapidjson::Value& value, unsigned kinds)
{
    return ((kinds & kText) != 0 && value.IsString()) ||
           ((kinds & kNumber) != 0 && value.IsNumber()) ||
           ((kinds & kInteger) != 0 && value.IsInt()) || ((kinds & kBool) != 0 && value.IsBool()) ||
           ((kinds & kObject) != 0 && value.IsObject()) ||
           ((kinds & kList) != 0 && value.IsArray()) ||
           ((kinds & kDash) != 0 && value.IsString() &&
            std::string_view(value.GetString(), value.GetStringLength()) == "-");
}

// Words the mask for an error text, in the order of the table: kInteger | kText gives "a string or
// an integer". kDash has no entry, so a task number is described simply as "a number".
std::string Expected(unsigned kinds)
{
    const std::pair<Kind, const char*> names[] = {
        {kText, "a string"}, {kNumber, "a number"},  {kInteger, "an integer"},
        {kBool, "a bool"},   {kObject, "an object"}, {kList, "an array"},
    };
    std::string text;
    // "an integer" is dropped when any number is allowed, as the wider kind already covers it.
    for (const auto& [kind, name] : names)
        if ((kinds & kind) != 0 && !((kind == kInteger) && (kinds & kNumber) != 0))
            text += (text.empty() ? "" : " or ") + std::string(name);
    return text;
}

// Extends a path by a member name. An empty `where` stands for the message itself, so its members
// appear without a leading dot.
std::string Path(const std::string& where, const char* key)
{
    return where.empty() ? std::string(key) : where + "." + key;
}

// Extends a path by a list position, which stays zero-based as in the JSON: the third component is
// "definition.components[2]".
std::string Path(const std::string& where, rapidjson::SizeType index)
{
    return where + "[" + std::to_string(index) + "]";
}

// Reports the kind found, the path and the kinds expected, but not the value itself.
[[noreturn]] void Refuse(const rapidjson::Value& value, const std::string& path, unsigned kinds)
{
    throw BadPageMember("The page's message has " + std::string(KindOf(value)) + " as \"" + path +
                        "\" where " + Expected(kinds) + " is expected.");
}

void CheckKind(const rapidjson::Value& value, const std::string& path, unsigned kinds)
{
    if (!IsOneOf(value, kinds))
        Refuse(value, path, kinds);
}

/// The member `key` of `object` when it has one, checked to be of `kinds`; null otherwise.
const rapidjson::Value* Optional(const rapidjson::Value& object, const char* key, unsigned kinds,
                                 const std::string& where)
{
    const rapidjson::Value* member = FindMember(object, key);
    if (member != nullptr)
        CheckKind(*member, Path(where, key), kinds);
    return member;
}

// Builds on Optional, which already throws for a wrong kind, so the message here is left for a
// member that is absent.
const rapidjson::Value& Required(const rapidjson::Value& object, const char* key, unsigned kinds,
                                 const std::string& where)
{
    const rapidjson::Value* member = Optional(object, key, kinds, where);
    if (member == nullptr)
        throw BadPageMember("The page's message has no \"" + Path(where, key) + "\" (" +
                            Expected(kinds) + " expected).");
    return *member;
}

using Members = std::initializer_list<std::pair<const char*, unsigned>>;

// Looks up each listed member and ignores its value once the kind fits. A member that is not in
// the table passes unchecked, so a newly read member needs a row here to be covered.
void CheckMembers(const rapidjson::Value& object, Members members, const std::string& where)
{
    for (const auto& [key, kinds] : members)
        Optional(object, key, kinds, where);
}

/// An object member whose own members, where given, are of their kinds.
void CheckObjectMember(const rapidjson::Value& object, const char* key, Members members,
                       const std::string& where)
{
    if (const rapidjson::Value* inner = Optional(object, key, kObject, where))
        CheckMembers(*inner, members, Path(where, key));
}

/// A list member whose elements are objects passing `check`.
template <class Check>
void CheckListMember(const rapidjson::Value& object, const char* key, const std::string& where,
                     Check check)
{
    // An absent list passes just like an empty one; callers that need the list ask for it with
    // Required first.
    const rapidjson::Value* list = Optional(object, key, kList, where);
    if (list == nullptr)
        return;
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const std::string path = Path(Path(where, key), i);
        // Must come before `check`, which looks up members and so needs an object.
        CheckKind((*list)[i], path, kObject);
        check((*list)[i], path);
    }
}

/// A text member that must be one of `known`.
void CheckChoice(const rapidjson::Value& object, const char* key, const std::string& where,
                 const std::vector<std::string>& known, bool (*accepts)(std::string_view))
{
    // `accepts` alone decides, and `known` only supplies the choices named in the error text, so
    // the two have to be kept in step. An absent member passes.
    const rapidjson::Value* member = Optional(object, key, kText, where);
    if (member == nullptr)
        return;
    const std::string_view text(member->GetString(), member->GetStringLength());
    if (accepts(text))
        return;
    // Joins the choices in quotes, for example "LOAD", "DEFORMATION".
    std::string choices;
    for (const std::string& choice : known)
        choices += (choices.empty() ? "\"" : ", \"") + choice + "\"";
    throw BadPageMember("The page's message has \"" + Kavro::Win32::LogSafe(text) + "\" as \"" +
                        Path(where, key) + "\", which is none of " + choices + ".");
}

// Checks one element of a section's "components" list, including its nested covers, bar groups,
// bars and links. Every member is optional here.
void CheckComponent(const rapidjson::Value& component, const std::string& where)
{
    CheckMembers(component,
                 {{"name", kText},
                  {"material", kText},
                  // A grade is named by the page and by index in the project.
                  {"grade", kInteger | kText},
                  {"memberType", kInteger},
                  {"zeta", kNumber},
                  {"profile", kText},
                  {"aggregate", kNumber}},
                 where);
    // The cover comes either as one number or as an object with a value for each side; only the
    // object has members to check further.
    if (const rapidjson::Value* cover = Optional(component, "cover", kObject | kNumber, where);
        cover != nullptr && cover->IsObject())
        CheckMembers(*cover,
                     {{"top", kNumber}, {"bottom", kNumber}, {"left", kNumber}, {"right", kNumber}},
                     Path(where, "cover"));
    if (const rapidjson::Value* reinforcement =
            Optional(component, "reinforcement", kObject, where))
    {
        const std::string inner = Path(where, "reinforcement");
        CheckMembers(*reinforcement,
                     {{"kind", kInteger},
                      {"positioning", kInteger},
                      {"cover", kNumber},
                      {"topCover", kNumber},
                      {"bottomCover", kNumber}},
                     inner);
        // Group paths start from `inner`, so a fault reads like
        // "definition.components[0].reinforcement.groups[1].type".
        CheckListMember(
            *reinforcement, "groups", inner,
            [](const rapidjson::Value& group, const std::string& path)
            {
                CheckMembers(group, {{"type", kText}, {"description", kText}}, path);
                CheckObjectMember(
                    group, "prestress",
                    {{"action", kInteger}, {"value", kNumber}, {"xi", kNumber}, {"exclude", kBool}},
                    path);
            });
    }
    CheckListMember(component, "bars", where,
                    [](const rapidjson::Value& bar, const std::string& path)
                    {
                        CheckMembers(bar,
                                     {{"y", kNumber},
                                      {"z", kNumber},
                                      {"diameter", kNumber},
                                      {"grade", kInteger},
                                      {"label", kText},
                                      {"groupId", kInteger}},
                                     path);
                    });
    CheckListMember(
        component, "links", where,
        [](const rapidjson::Value& link, const std::string& path) {
            CheckMembers(link, {{"grade", kInteger}, {"diameter", kNumber}, {"path", kText}}, path);
        });
}

// Needs at least one of the two inputs, and checks both when both are there. Their numbers may
// also be "-", as the project file writes them.
void CheckCase(const rapidjson::Value& taskCase, const std::string& where)
{
    const rapidjson::Value* load = Optional(taskCase, "load", kObject, where);
    const rapidjson::Value* deformation = Optional(taskCase, "deformation", kObject, where);
    // A case without its input would be read as a case of zero load.
    if (load == nullptr && deformation == nullptr)
        throw BadPageMember(
            "The page's message has a case without \"load\" or \"deformation\" as \"" + where +
            "\".");
    if (load != nullptr)
        CheckMembers(*load, {{"fx", kTaskNumber}, {"myy", kTaskNumber}, {"mzz", kTaskNumber}},
                     Path(where, "load"));
    if (deformation != nullptr)
        CheckMembers(*deformation,
                     {{"ex", kTaskNumber}, {"kyy", kTaskNumber}, {"kzz", kTaskNumber}},
                     Path(where, "deformation"));
}

// Serves both the tasks inside a section definition and a task sent alone, with `where` telling
// them apart in error texts.
void CheckTask(const rapidjson::Value& task, const std::string& where)
{
    CheckChoice(task, "action", where, {"LOAD", "DEFORMATION"},
                [](std::string_view text) { return text == "LOAD" || text == "DEFORMATION"; });
    // Accepts any text that LoadStateID resolves to something other than 0, so the texts listed
    // here matter only for the message.
    CheckChoice(task, "state", where, {"ULS", "SLS", "ULS + SLS"},
                [](std::string_view text)
                { return Kavro::Data::LoadStateID(text, Kavro::Data::LOADSTATE_NONE) != 0; });
    CheckChoice(task, "loadTerm", where, {"SHORT", "LONG", "INTER", "LONG_SHORT"},
                [](std::string_view text) {
                    return text == "SHORT" || text == "LONG" || text == "INTER" ||
                           text == "LONG_SHORT";
                });
    CheckMembers(task, {{"preloadInclCurv", kBool}, {"userNotes", kText}}, where);

    if (const rapidjson::Value* preload = Optional(task, "preload", kObject, where))
    {
        const std::string inner = Path(where, "preload");
        CheckMembers(*preload, {{"active", kBool}, {"taskRef", kInteger}, {"caseRef", kInteger}},
                     inner);
        // Shared by the two prestrain lists below, whose entries are checked only for the kind of
        // their component number.
        const auto prestrains = [](const rapidjson::Value& entry, const std::string& path) {
            CheckMembers(entry, {{"componentID", kInteger}}, path);
        };
        CheckListMember(*preload, "componentPrestrains", inner, prestrains);
        CheckListMember(*preload, "adjustedComponentPrestrains", inner, prestrains);
    }
    CheckObjectMember(task, "constraint",
                      {{"ex", kTaskNumber}, {"kyy", kTaskNumber}, {"kzz", kTaskNumber}}, where);
    if (const rapidjson::Value* output = Optional(task, "outputOptions", kObject, where))
    {
        const std::string inner = Path(where, "outputOptions");
        // The option names are not fixed in a table: whatever members "uls" and "sls" hold, each
        // one must be a bool.
        for (const char* half : {"uls", "sls"})
            if (const rapidjson::Value* options = Optional(*output, half, kObject, inner))
                for (const auto& option : options->GetObject())
                    CheckKind(option.value,
                              Path(Path(inner, half), std::string(option.name.GetString(),
                                                                  option.name.GetStringLength())
                                                          .c_str()),
                              kBool);
    }
    if (const rapidjson::Value* options = Optional(task, "codeOptions", kObject, where))
    {
        using Kavro::Data::Pellix9::TaskCodeOptions;
        // The two crack texts are checked against the lists kept by TaskCodeOptions, so a choice
        // added there is taken up here as well.
        const std::string inner = Path(where, "codeOptions");
        // A text that names no equation or calculation would be taken as none.
        CheckChoice(*options, "crackEqn", inner, TaskCodeOptions::CrackEqnTexts(),
                    &TaskCodeOptions::IsCrackEqnText);
        CheckChoice(*options, "crackCalc", inner, TaskCodeOptions::CrackCalcTexts(),
                    &TaskCodeOptions::IsCrackCalcText);
        CheckMembers(*options,
                     {{"Cnom", kTaskNumber},
                      {"coverFactor", kTaskNumber},
                      {"MqMgRatio", kTaskNumber},
                      {"userDefinedPhiLower", kTaskNumber},
                      {"userDefinedPhiHigher", kTaskNumber},
                      {"userDefinedStrainLower", kTaskNumber},
                      {"userDefinedStrainHigher", kTaskNumber}},
                     inner);
    }
    CheckListMember(
        task, "componentActiveStates", where,
        [](const rapidjson::Value& entry, const std::string& path) {
            CheckMembers(entry, {{"componentID", kInteger}, {"activeState", kBool}}, path);
        });
    CheckListMember(task, "creepCoefficients", where,
                    [](const rapidjson::Value& entry, const std::string& path) {
                        CheckMembers(entry,
                                     {{"componentID", kInteger}, {"creepCoefficient", kTaskNumber}},
                                     path);
                    });
    CheckListMember(task, "cases", where, &CheckCase);
}

} // namespace

// Starts with an empty path, so errors name the bare member, such as "jobTitle".
void CheckTitles(const rapidjson::Value& payload)
{
    ObjectPayload(payload);
    CheckMembers(payload,
                 {{"jobTitle", kText},
                  {"subTitle", kText},
                  {"calcHeading", kText},
                  {"jobNumber", kText},
                  {"initials", kText}},
                 "");
}

void CheckCodes(const rapidjson::Value& payload)
{
    ObjectPayload(payload);
    // Without it the project would be left with no design code at all.
    Required(payload, "concrete", kText, "");
}

// The definition is passed in directly instead of being looked up by a key, so its own kind is
// checked first, before any member is searched for.
void CheckSectionDefinition(const rapidjson::Value& definition)
{
    const std::string where = "definition";
    CheckKind(definition, where, kObject);
    CheckMembers(definition, {{"name", kText}, {"memberType", kInteger}}, where);
    // Without its list the section would be left with no components.
    Required(definition, "components", kList, where);
    // Required has only shown that the list exists; this goes through its elements. Tasks, in
    // contrast, may be absent.
    CheckListMember(definition, "components", where, &CheckComponent);
    CheckListMember(definition, "tasks", where, &CheckTask);
}

// Checks a task sent without its section; the path starts at "taskDefinition".
void CheckTaskDefinition(const rapidjson::Value& definition)
{
    const std::string where = "taskDefinition";
    CheckKind(definition, where, kObject);
    CheckTask(definition, where);
}

// taskRef counts from 1 while iTask counts from 0, so an earlier task is one with taskRef <=
// iTask. For the third task (iTask 2), references 1 and 2 pass, while 3, the task itself, and
// anything above are refused.
void CheckPreloadReference(const Kavro::Data::Pellix9::AnalysisTask& task, int iTask)
{
    if (!task.m_has_preload || task.m_preload.taskRef <= iTask)
        return;
    // The first task gets its own wording, because the general one would read "only tasks 1 to 0".
    const std::string earlier =
        iTask == 0 ? "the first task of a section has no earlier task to take it from"
                   : "only tasks 1 to " + std::to_string(iTask) + " come before it";
    throw BadPageMember("Task " + std::to_string(iTask + 1) + " cannot take its preload from task " +
                        std::to_string(task.m_preload.taskRef) + ": a preload comes from an " +
                        "earlier task, and " + earlier + ".");
}

namespace
{
// Compares grade, diameter and position only. The grade must match exactly, while the diameter and
// the distance between the positions may each differ by up to 1e-7: an offset of 5e-8 still
// matches, one of 2e-7 does not.
bool SameBar(const Kavro::Data::CBar& a, const Kavro::Data::CBar& b)
{
    // Positions and sizes that went through the page's rounding of numbers.
    constexpr double kLength = 1e-7;
    return a.Grade() == b.Grade() && std::fabs(a.Diameter() - b.Diameter()) <= kLength &&
           (a.Position() - b.Position()).norm() <= kLength;
}

// False for an empty list, so without stored bars a sent bar can only match a generated one.
bool AnyOf(const std::vector<Kavro::Data::CBar>& bars, const Kavro::Data::CBar& bar)
{
    return std::any_of(bars.begin(), bars.end(),
                       [&](const Kavro::Data::CBar& each) { return SameBar(each, bar); });
}
} // namespace

// Finds bars that would be lost because their component has bar groups. It reads the definition
// into a section, generates the reinforcement on a copy, and refuses a sent bar that is neither
// among the generated bars of its component nor among the bars the project already holds for the
// section.
void CheckHandPlacedBars(Kavro::PellixApp& facade, int iSec, const rapidjson::Value& definition)
{
    using Kavro::Data::CSecComp;
    // The section is read from a separate document, so the const definition stays as it was sent.
    rapidjson::Document copy;
    copy.CopyFrom(definition, copy.GetAllocator());
    const Kavro::Data::Pellix9::PellixSection sent = facade.pData()->section(copy);
    // Generation works on this copy, leaving in `sent` the bars exactly as the page gave them for
    // the comparison below.
    Kavro::Data::Pellix9::PellixSection generated = sent;
    facade.generateRebar(generated);

    // Bars of all the stored section's concrete components go into one list. They are accepted
    // because the page may send the old bars along with a changed group, which no longer generates
    // them. An index without a stored section leaves the list empty.
    std::vector<Kavro::Data::CBar> stored;
    if (facade.isValidSectionIndex(iSec))
        for (const CSecComp& component :
             facade.pData()->getSection(iSec).m_section.Components())
            if (component.ConcreteExist())
                stored.insert(stored.end(), component.Concrete().Bars().begin(),
                              component.Concrete().Bars().end());

    for (int c = 0; c < sent.m_section.NumComponent(); ++c)
    {
        const CSecComp& component = sent.m_section.Component(c);
        if (!component.ConcreteExist() || !component.hasPolygons())
            continue;
        const auto& inputs = component.Concrete().GetReinforcement().BarInputs();
        // Links do not count as bar groups. A component with links only, or with no inputs at all,
        // is skipped, so its bars may be placed freely by hand.
        if (std::none_of(inputs.begin(), inputs.end(), [](const Kavro::Data::CBarInput& input)
                         { return input.RebarDefinition() != Kavro::Data::REBAR_LINK; }))
            continue;
        // Uses the same index in both sections, which relies on generation keeping the components
        // and their order.
        const std::vector<Kavro::Data::CBar>& made =
            generated.m_section.Component(c).Concrete().Bars();
        const std::vector<Kavro::Data::CBar>& bars = component.Concrete().Bars();
        for (std::size_t b = 0; b < bars.size(); ++b)
        {
            if (AnyOf(made, bars[b]) || AnyOf(stored, bars[b]))
                continue;
            // Component and bar are counted from 1 in the text, unlike the zero-based paths of the
            // JSON checks.
            throw BadPageMember(
                "Component " + std::to_string(c + 1) + " has bar groups and a bar placed by hand (bar " +
                std::to_string(b + 1) +
                "): the groups make every bar of a component that has them, so the bar would be "
                "lost. Place it with a bar group, or remove the component's bar groups.");
        }
    }
}

// Leaves the judgement to the facade and turns its list of errors into a single exception.
void CheckTaskEdit(const Kavro::PellixApp& facade, int iSec, int iTask,
                   const Kavro::Data::Pellix9::AnalysisTask& task)
{
    std::vector<std::string> errors;
    if (facade.taskEditChecksPassed(errors, iSec, iTask, task))
        return;
    std::string text;
    // Joins the errors as sentences, adding a full stop only where one is missing: "A" and "B."
    // become "A. B."
    for (const std::string& error : errors)
        text += (text.empty() ? "" : " ") + error + (error.ends_with('.') ? "" : ".");
    throw BadPageMember(text);
}

} // namespace Pellix
