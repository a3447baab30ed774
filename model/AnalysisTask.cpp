/*
 * Builds an analysis task from JSON, writes it back, and answers questions about its cases,
 * components and limit states. The reading constructor takes the action before the cases, because
 * the action decides which member of a case is read. Per-component settings sit in maps keyed by
 * an index from 0, while the JSON counts components from 1. Copying and moving carry the cached
 * results and the list of analysed cases along, and one static mutex guards these for all tasks
 * together.
 */
#include "model/AnalysisTask.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/detail/JsonRead.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <optional>
#include <string>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace Kavro::Data::Pellix9
{

// One lock serves all tasks, so a copy or move between two tasks holds a single lock for both
// sides and no locking order can go wrong. It is not recursive: code that holds it must not call a
// method that takes it, such as IsCaseAnalysed.
std::mutex AnalysisTask::m_cache_mutex;

namespace
{
/// A case whose input is shorter than this is a zero case.
constexpr double kZeroCaseLength = 1e-10;

using Pellix9::detail::Member;
using Pellix9::detail::Within;
namespace Json = Util::JSONUtility;

/// Reads an array of per-component objects into `entries`: the element's value member, read
/// by `read`, goes to the index of its "componentID" (counting from 1) or, without one, of a
/// running counter. An element without its value member is passed over; one of another form
/// is refused.
template <class T, class Read>
void ReadComponentArray(const rapidjson::Value& array, const char* arrayKey, const char* valueKey,
                        std::map<int, T>& entries, Read read)
{
    // Two counts run here: `at` moves on with each element and only names it in messages, while
    // `counter` moves on only when an element without an id is stored. Values given as (no id),
    // (id 3), (no id) land at the indices 0, 2 and 1.
    int counter = 0;
    rapidjson::SizeType at = 0;
    for (const auto& element : array.GetArray())
    {
        std::string where(arrayKey);
        where.append("[").append(std::to_string(at++)).append("]");
        if (!element.IsObject())
            Json::RefuseMemberForm(where, element, "an object");
        const std::optional<T> entry = Within(where, [&] { return read(element, valueKey); });
        const std::optional<int> id =
            Within(where, [&] { return Json::IntMember(element, "componentID"); });
        // The id is checked before the missing value is passed over, so an id of 0 is refused even
        // in an element that would store nothing.
        if (id && *id < 1)
            throw Json::MemberFormError(where + ".componentID",
                                        "is below 1: components count from 1");
        if (!entry)
            continue;
        // The counter is evaluated only when there is no id. An entry for an index already in the
        // map replaces the earlier one, so the last element in the array wins.
        entries[id ? *id - 1 : counter++] = *entry;
    }
}

rapidjson::Value ComponentEntry(int index, const char* valueKey, rapidjson::Value value,
                                rapidjson::Document::AllocatorType& allocator)
{
    // The value is taken by value because AddMember moves out of what it is given. The key is
    // referenced, not copied, so it must outlive the document; the callers pass string literals.
    // Index 0 is written as componentID 1, the reverse of the subtraction in ReadComponentArray.
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("componentID", index + 1, allocator);
    entry.AddMember(rapidjson::StringRef(valueKey), value, allocator);
    return entry;
}

/// The value a text member names, through the data library's table (`id`, given -1 for a
/// text it does not know); a text it does not know is refused with `texts`.
template <class Id>
std::optional<int> NamedMember(const rapidjson::Value& json, const char* key, Id id,
                               const std::vector<std::string>& texts)
{
    const std::optional<std::string_view> text = Json::TextMember(json, key);
    if (!text)
        return std::nullopt;
    // The wide text is a temporary that lives until the end of this statement, so `id` may use the
    // view during the call but must not keep it. The fallback -1 marks an unknown text, which
    // works only as long as no known id is negative.
    const int value = static_cast<int>(id(std::wstring_view(to_wstring(*text)), -1));
    if (value < 0)
        Json::RefuseChoice(key, texts);
    return value;
}
} // namespace

AnalysisTask::AnalysisTask() : m_guid(CreateGUID()) {}

// Delegating to the default constructor first gives each member its default and the task a fresh
// GUID, so absent members need no handling below. The GUID is not read from the JSON: reading the
// same text twice gives two tasks with different GUIDs.
AnalysisTask::AnalysisTask(const rapidjson::Value& json) : AnalysisTask()
{
    if (!json.IsObject())
        return;

    // The state table takes a text in any case, with blanks around it, as it always has.
    if (const auto action = Json::TextMember(json, "action"))
    {
        // The text is compared exactly with these two, without the state table's leniency.
        if (*action != "LOAD" && *action != "DEFORMATION")
            Json::RefuseChoice("action", {"LOAD", "DEFORMATION"});
        m_action = *action == "LOAD" ? Data::LOADACTION_LOAD : Data::LOADACTION_DEFORMATION;
    }
    if (const auto state = NamedMember(
            json, "state", [](std::wstring_view text, int fallback) { return LoadStateID(text, fallback); },
            {"ULS", "SLS", "ULS + SLS"}))
        m_state = static_cast<LoadState>(*state);

    if (const auto* preload = Json::ObjectMember(json, "preload"))
    {
        // A negative reference is the unset one: no preload. A reference of 0 names no task or
        // case either, but it is the file's word for one: it is kept, so that the checks before
        // solving refuse the task instead of solving it without the preload it asks for.
        TaskPreload read = Within("preload", [&] { return TaskPreload(*preload); });
        // Both references must be non-negative. With a task reference of 2 and a case reference of
        // -1 the whole preload is dropped and m_has_preload keeps its default.
        if (read.taskRef >= 0 && read.caseRef >= 0)
        {
            m_has_preload = true;
            m_preload = std::move(read);
        }
    }
    m_preload_incl_curv = Json::BoolMember(json, "preloadInclCurv").value_or(m_preload_incl_curv);

    if (const auto* constraint = Json::ObjectMember(json, "constraint"))
    {
        // Without this check a misspelt name would leave its component unconstrained with no
        // message.
        Within("constraint",
               [&] { Json::RefuseUnknownMembers(*constraint, {"ex", "kyy", "kzz"}); });
        // Being given is what sets a constraint, not being different from zero: {"ex": 0} sets
        // exSet with the value 0, while kyySet and kzzSet stay as they were. The flags must
        // therefore be consulted before the values.
        auto read = [constraint](const char* key, bool& isSet, double& value)
        {
            if (const auto given =
                    Within("constraint", [&] { return Json::NumberMember(*constraint, key); }))
            {
                isSet = true;
                value = *given;
            }
        };
        read("ex", m_constraint.exSet, m_constraint.ex);
        read("kyy", m_constraint.kyySet, m_constraint.kyy);
        read("kzz", m_constraint.kzzSet, m_constraint.kzz);
    }

    if (const auto* options = Json::ObjectMember(json, "outputOptions"))
        m_output_options = Within("outputOptions", [&] { return OutputOptions(*options); });
    if (const auto* options = Json::ObjectMember(json, "codeOptions"))
        m_code_options = Within("codeOptions", [&] { return TaskCodeOptions(*options); });

    if (const auto term = Json::TextMember(json, "loadTerm"))
    {
        // The text is checked against this list before the lookup, so the fallback LOADTERM_SHORT
        // below cannot silently stand in for a misspelt term. A new load term has to be added here
        // too, or files that use it are refused.
        const std::vector<std::string> texts = {"SHORT", "LONG", "INTER", "LONG_SHORT"};
        const auto found = std::find(texts.begin(), texts.end(), *term);
        if (found == texts.end())
            Json::RefuseChoice("loadTerm", texts);
        m_load_term = LoadTermID(std::wstring_view(to_wstring(*term)), Data::LOADTERM_SHORT);
    }
    if (const auto notes = Json::TextMember(json, "userNotes"))
        m_user_notes = std::string(*notes);

    ReadComponentActiveStates(json);
    ReadCreepCoefficients(json);

    // The cases come after the action because each is read with m_action; read earlier, a load
    // case could be taken for a deformation case and refused.
    if (const auto* cases = Json::ArrayMember(json, "cases"))
    {
        m_cases.reserve(cases->Size());
        for (const auto& element : cases->GetArray())
        {
            // Every element gives one case so that case indices match array positions.
            const std::string where = "Case " + std::to_string(m_cases.size() + 1) + ": ";
            // The case number in `where` is the count of cases stored so far plus one, so a bad
            // third element is reported as "Case 3: ".
            if (!element.IsObject())
                throw std::runtime_error(where + "the case is " +
                                         Json::JsonKindName(element) + ", not an object");
            try
            {
                m_cases.emplace_back(element, m_action);
            }
            catch (const Json::MemberFormError& error)
            {
                // The form error is thrown anew with the case number in front, since the case
                // itself does not know its position. Exceptions of unrelated types pass through
                // without that prefix.
                throw std::runtime_error(where + error.what());
            }
        }
    }
}

// The copy keeps the source's GUID, so both count as the same task until RefreshGUID is called on
// one of them.
AnalysisTask::AnalysisTask(const AnalysisTask& other)
    : m_action(other.m_action), m_state(other.m_state), m_constraint(other.m_constraint),
      m_component_active_states(other.m_component_active_states),
      m_output_options(other.m_output_options), m_cases(other.m_cases),
      m_code_options(other.m_code_options), m_creep_coefficients(other.m_creep_coefficients),
      m_has_preload(other.m_has_preload), m_preload(other.m_preload),
      m_load_term(other.m_load_term), m_task_value(other.m_task_value),
      m_user_notes(other.m_user_notes), m_preload_incl_curv(other.m_preload_incl_curv),
      m_result(other.m_result), m_moment_slices(other.m_moment_slices),
      m_axial_force_slices(other.m_axial_force_slices), m_guid(other.m_guid)
{
    // The caches and the analysed cases are copied in the body, not in the initialiser list,
    // because the lock must be held while they are read from `other`. The members in the list are
    // read without it, so the caller must keep `other` from being changed meanwhile.
    const std::lock_guard lock(m_cache_mutex);
    m_uls_cache = other.m_uls_cache;
    m_sls_cache = other.m_sls_cache;
    m_analysed_cases = other.m_analysed_cases;
}

AnalysisTask& AnalysisTask::operator=(const AnalysisTask& other)
{
    if (this == &other)
        return *this;
    m_action = other.m_action;
    m_state = other.m_state;
    m_constraint = other.m_constraint;
    m_component_active_states = other.m_component_active_states;
    m_output_options = other.m_output_options;
    m_cases = other.m_cases;
    m_code_options = other.m_code_options;
    m_creep_coefficients = other.m_creep_coefficients;
    m_has_preload = other.m_has_preload;
    m_preload = other.m_preload;
    m_load_term = other.m_load_term;
    m_task_value = other.m_task_value;
    m_user_notes = other.m_user_notes;
    m_preload_incl_curv = other.m_preload_incl_curv;
    m_result = other.m_result;
    m_moment_slices = other.m_moment_slices;
    m_axial_force_slices = other.m_axial_force_slices;
    m_guid = other.m_guid;
    {
        // The three are replaced under one hold of the lock, so a thread that takes it finds them
        // all from the old task or all from the new one.
        const std::lock_guard lock(m_cache_mutex);
        m_uls_cache = other.m_uls_cache;
        m_sls_cache = other.m_sls_cache;
        m_analysed_cases = other.m_analysed_cases;
    }
    return *this;
}

AnalysisTask::AnalysisTask(AnalysisTask&& other) noexcept
    : m_action(other.m_action), m_state(other.m_state), m_constraint(other.m_constraint),
      m_component_active_states(std::move(other.m_component_active_states)),
      m_output_options(other.m_output_options), m_cases(std::move(other.m_cases)),
      m_code_options(other.m_code_options),
      m_creep_coefficients(std::move(other.m_creep_coefficients)),
      m_has_preload(other.m_has_preload), m_preload(std::move(other.m_preload)),
      m_load_term(other.m_load_term), m_task_value(other.m_task_value),
      m_user_notes(std::move(other.m_user_notes)), m_preload_incl_curv(other.m_preload_incl_curv),
      m_result(std::move(other.m_result)), m_moment_slices(std::move(other.m_moment_slices)),
      m_axial_force_slices(std::move(other.m_axial_force_slices)), m_guid(std::move(other.m_guid))
{
    // A moved-from container is valid but its content is unspecified, so the source's are cleared
    // explicitly. The source is left without cases, notes or GUID, and needs RefreshGUID or an
    // assignment before it can be identified again.
    other.m_component_active_states.clear();
    other.m_cases.clear();
    other.m_creep_coefficients.clear();
    other.m_user_notes.clear();
    other.m_moment_slices.clear();
    other.m_axial_force_slices.clear();
    other.m_guid.clear();
    const std::lock_guard lock(m_cache_mutex);
    m_uls_cache = std::move(other.m_uls_cache);
    m_sls_cache = std::move(other.m_sls_cache);
    m_analysed_cases = std::move(other.m_analysed_cases);
    other.m_uls_cache.clear();
    other.m_sls_cache.clear();
    other.m_analysed_cases.clear();
}

AnalysisTask& AnalysisTask::operator=(AnalysisTask&& other) noexcept
{
    // Without this test a self-move would reach the clearing of `other` below and wipe the task's
    // own cases, notes and GUID.
    if (this == &other)
        return *this;
    m_action = other.m_action;
    m_state = other.m_state;
    m_constraint = other.m_constraint;
    m_component_active_states = std::move(other.m_component_active_states);
    m_output_options = other.m_output_options;
    m_cases = std::move(other.m_cases);
    m_code_options = other.m_code_options;
    m_creep_coefficients = std::move(other.m_creep_coefficients);
    m_has_preload = other.m_has_preload;
    m_preload = std::move(other.m_preload);
    m_load_term = other.m_load_term;
    m_task_value = other.m_task_value;
    m_user_notes = std::move(other.m_user_notes);
    m_preload_incl_curv = other.m_preload_incl_curv;
    m_result = std::move(other.m_result);
    m_moment_slices = std::move(other.m_moment_slices);
    m_axial_force_slices = std::move(other.m_axial_force_slices);
    m_guid = std::move(other.m_guid);
    other.m_component_active_states.clear();
    other.m_cases.clear();
    other.m_creep_coefficients.clear();
    other.m_user_notes.clear();
    other.m_moment_slices.clear();
    other.m_axial_force_slices.clear();
    other.m_guid.clear();
    other.m_result.reset();
    {
        const std::lock_guard lock(m_cache_mutex);
        m_uls_cache = std::move(other.m_uls_cache);
        m_sls_cache = std::move(other.m_sls_cache);
        m_analysed_cases = std::move(other.m_analysed_cases);
        // The source's caches are emptied under the same lock, so that no other thread can find
        // cached results or analysed cases for a task whose cases have gone.
        other.m_uls_cache.clear();
        other.m_sls_cache.clear();
        other.m_analysed_cases.clear();
    }
    return *this;
}

AnalysisTask::~AnalysisTask() = default;

std::string AnalysisTask::CreateGUID()
{
    // One generator per thread: a generator is not safe to share between threads, and tasks are
    // created on the UI thread and on the workers alike.
    thread_local boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

void AnalysisTask::RefreshGUID()
{
    // Needed after copying when the copy is to be a task of its own, since copy and assignment
    // carry the GUID over.
    m_guid = CreateGUID();
}

rapidjson::Value AnalysisTask::toJson(rapidjson::Document::AllocatorType& allocator,
                                      bool withoutCases, bool withoutOutputOptions,
                                      std::uint64_t componentCount) const
{
    using Util::JSONUtility::JsonNumber;
    // Results, caches, slices and the GUID are not written, so a task read back from this object
    // starts unanalysed and with a new GUID.
    rapidjson::Value object(rapidjson::kObjectType);

    // Both texts are literals that outlive any document, so a reference is enough and nothing is
    // copied into the allocator.
    object.AddMember(
        "action", rapidjson::StringRef(m_action == Data::LOADACTION_LOAD ? "LOAD" : "DEFORMATION"),
        allocator);
    object.AddMember("state", CStrToRJ(LoadStateString(m_state), allocator), allocator);
    if (m_has_preload)
        object.AddMember("preload", m_preload.toJson(allocator), allocator);
    object.AddMember("preloadInclCurv", m_preload_incl_curv, allocator);
    // Only the components that are set are written, because the reader takes the mere presence of
    // a number as setting it. A constraint with only ex set to 0 gives {"ex": 0}; writing the
    // others as 0 would constrain them when read back.
    if (m_constraint.exSet || m_constraint.kyySet || m_constraint.kzzSet)
    {
        rapidjson::Value constraint(rapidjson::kObjectType);
        if (m_constraint.exSet)
            constraint.AddMember("ex", JsonNumber(m_constraint.ex), allocator);
        if (m_constraint.kyySet)
            constraint.AddMember("kyy", JsonNumber(m_constraint.kyy), allocator);
        if (m_constraint.kzzSet)
            constraint.AddMember("kzz", JsonNumber(m_constraint.kzz), allocator);
        object.AddMember("constraint", constraint, allocator);
    }
    if (!withoutOutputOptions)
        object.AddMember("outputOptions", m_output_options.toJson(allocator), allocator);
    object.AddMember("codeOptions", m_code_options.toJson(allocator), allocator);
    object.AddMember("loadTerm", CStrToRJ(LoadTermString(m_load_term), allocator), allocator);
    if (!m_user_notes.empty())
    {
        rapidjson::Value notes;
        // Passing the allocator copies the notes into the document, which may then outlive the
        // task. The explicit length keeps notes that contain a null character whole.
        notes.SetString(m_user_notes.data(), static_cast<rapidjson::SizeType>(m_user_notes.size()),
                        allocator);
        object.AddMember("userNotes", notes, allocator);
    }
    AddCreepCoefficientsMember(allocator, object);
    AddComponentActiveStates(allocator, object, componentCount);
    if (!withoutCases && !m_cases.empty())
    {
        rapidjson::Value cases(rapidjson::kArrayType);
        // The cases are written with the same m_action as the "action" member above, which keeps
        // the two in step for the reader.
        for (const auto& analysisCase : m_cases)
            cases.PushBack(analysisCase.toJson(m_action, allocator), allocator);
        object.AddMember("cases", cases, allocator);
    }
    return object;
}

void AnalysisTask::AddCreepCoefficientsMember(rapidjson::Document::AllocatorType& allocator,
                                              rapidjson::Value& object) const
{
    // An absent array and an empty map mean the same, as CreepCoefficient gives 0 for a component
    // without an entry. A map with the indices 0 and 2 is written as the component ids 1 and 3.
    if (m_creep_coefficients.empty())
        return;
    rapidjson::Value array(rapidjson::kArrayType);
    for (const auto& [index, coefficient] : m_creep_coefficients)
        array.PushBack(ComponentEntry(index, "creepCoefficient",
                                      Util::JSONUtility::JsonNumber(coefficient), allocator),
                       allocator);
    object.AddMember("creepCoefficients", array, allocator);
}

void AnalysisTask::AddComponentActiveStates(rapidjson::Document::AllocatorType& allocator,
                                            rapidjson::Value& object,
                                            std::uint64_t componentCount) const
{
    // The component count matters only when no state is stored: with an empty map and a count of
    // 2, components 1 and 2 are written as active. Otherwise just the stored entries are written,
    // even if they are fewer than the components.
    const std::map<int, bool> states = m_component_active_states.empty()
                                           ? newComponentActiveStates(componentCount)
                                           : m_component_active_states;
    rapidjson::Value array(rapidjson::kArrayType);
    for (const auto& [index, active] : states)
        array.PushBack(ComponentEntry(index, "activeState", rapidjson::Value(active), allocator),
                       allocator);
    object.AddMember("componentActiveStates", array, allocator);
}

void AnalysisTask::ReadCreepCoefficients(const rapidjson::Value& json)
{
    const auto* array = Json::ArrayMember(json, "creepCoefficients");
    if (array == nullptr)
        return;
    // The values are stored without a range check; CreepCoefficientProblem is the test for that
    // and has to be called separately.
    ReadComponentArray(*array, "creepCoefficients", "creepCoefficient", m_creep_coefficients,
                       [](const rapidjson::Value& element, const char* key)
                       { return Json::NumberMember(element, key); });
}

void AnalysisTask::ReadComponentActiveStates(const rapidjson::Value& json)
{
    const auto* array = Json::ArrayMember(json, "componentActiveStates");
    if (array == nullptr)
        return;
    ReadComponentArray(*array, "componentActiveStates", "activeState", m_component_active_states,
                       [](const rapidjson::Value& element, const char* key)
                       { return Json::BoolMember(element, key); });
}

std::map<int, bool> AnalysisTask::newComponentActiveStates(std::uint64_t count)
{
    // The map's keys are int, so a larger count could not be represented. The assertion is gone in
    // builds with NDEBUG, which leaves this bound to the caller.
    assert(count <= static_cast<std::uint64_t>(INT_MAX) && "component count beyond int range");
    std::map<int, bool> states;
    for (std::uint64_t index = 0; index < count; ++index)
        states.emplace(static_cast<int>(index), true);
    return states;
}

void AnalysisTask::addCase()
{
    // The new case has the input (0, 0, 0), so FilterValidCases puts it among the zero cases until
    // its input is set.
    m_cases.emplace_back();
}

void AnalysisTask::addCase(AnalysisCase analysisCase)
{
    m_cases.push_back(std::move(analysisCase));
}

std::vector<int> AnalysisTask::GetTaskCasesIndices() const
{
    std::vector<int> indices(m_cases.size());
    for (std::size_t index = 0; index < indices.size(); ++index)
        indices[index] = static_cast<int>(index);
    return indices;
}

std::pair<std::vector<int>, std::vector<int>>
AnalysisTask::FilterValidCases(const std::vector<int>& caseIndices) const
{
    // The first list takes the cases with an input, the second the zero cases, each in the order
    // asked for and with repeated indices kept. An index past the end appears in neither, so the
    // two sizes need not add up to the number asked for. With case 0 zero, case 1 at (0, 5, 0) and
    // the indices {1, 0, 7}, the result is {1} and {0}.
    std::pair<std::vector<int>, std::vector<int>> split;
    for (const int index : caseIndices)
    {
        if (index < 0)
            throw std::out_of_range("FilterValidCases: case index " + std::to_string(index) +
                                    " is negative");
        if (static_cast<std::size_t>(index) >= m_cases.size())
            continue;
        const auto& input = m_cases[static_cast<std::size_t>(index)].m_input;
        const double length = std::sqrt(input.x * input.x + input.y * input.y + input.z * input.z);
        // An input of (3e-11, 4e-11, 0) has the length 5e-11 and counts as zero. A NaN length
        // fails the comparison and lands there too.
        if (length >= kZeroCaseLength)
            split.first.push_back(index);
        else
            split.second.push_back(index);
    }
    return split;
}

int AnalysisTask::ValidCasesCount() const
{
    // The indices come from the case list itself, so the exception for a negative index cannot
    // occur. The filter runs again at each call, so a loop should keep the count.
    return static_cast<int>(FilterValidCases(GetTaskCasesIndices()).first.size());
}

bool AnalysisTask::IncludesComponent(int componentIndex) const
{
    // A component without an entry is included. An empty map thus means that all components take
    // part, and components added later are active without any update here.
    const auto entry = m_component_active_states.find(componentIndex);
    return entry == m_component_active_states.end() || entry->second;
}

bool AnalysisTask::IsAnyComponentDisabled() const
{
    // Only a stored false counts, in line with IncludesComponent, so an empty map gives false.
    for (const auto& [index, active] : m_component_active_states)
    {
        if (!active)
            return true;
    }
    return false;
}

double AnalysisTask::CreepCoefficient(int componentIndex) const
{
    const auto entry = m_creep_coefficients.find(componentIndex);
    return entry == m_creep_coefficients.end() ? 0.0 : entry->second;
}

std::string AnalysisTask::CreepCoefficientProblem(double coefficient)
{
    // An empty text means that the coefficient is acceptable; both bounds are included. Otherwise
    // the text continues a sentence begun by the caller: -0.5 gives "is -0.5; a creep coefficient
    // is ...". NaN and infinities are refused as well.
    if (std::isfinite(coefficient) && coefficient >= 0.0 && coefficient <= kMaxCreepCoefficient)
        return {};
    // With 6 significant digits the longest output is of the form -1.23457e-308, 13 characters, so
    // the conversion always fits and its error code needs no check. There is no terminating null,
    // hence the string is built from the pointer range.
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, coefficient, std::chars_format::general, 6);
    return "is " + std::string(text, written.ptr) + "; a creep coefficient is a number from 0 to " +
           std::to_string(static_cast<int>(kMaxCreepCoefficient));
}

double AnalysisTask::Phi() const
{
    return 0.0;
}

bool AnalysisTask::ComputesULS() const
{
    // The combined state answers true here and in ComputesSLS, so the two must be asked separately
    // and not treated as opposites.
    return m_state == Data::LOADSTATE_ULS || m_state == Data::LOADSTATE_ULS_SLS;
}

bool AnalysisTask::ComputesSLS() const
{
    return m_state == Data::LOADSTATE_SLS || m_state == Data::LOADSTATE_ULS_SLS;
}

void AnalysisTask::AddToAnalysedCasesList(int caseIndex)
{
    // The index is not checked against m_cases; the caller must pass the position of an existing
    // case, and has to remove or clear entries when cases change.
    const std::lock_guard lock(m_cache_mutex);
    m_analysed_cases.insert(caseIndex);
}

void AnalysisTask::RemoveFromAnalysedCasesList(int caseIndex)
{
    const std::lock_guard lock(m_cache_mutex);
    m_analysed_cases.erase(caseIndex);
}

void AnalysisTask::ClearAnalysedCasesList()
{
    const std::lock_guard lock(m_cache_mutex);
    m_analysed_cases.clear();
}

bool AnalysisTask::IsCaseAnalysed(int caseIndex) const
{
    // The answer holds only for the moment of the call: another thread may add or remove the case
    // as soon as the lock is released.
    const std::lock_guard lock(m_cache_mutex);
    return m_analysed_cases.count(caseIndex) != 0;
}

int AnalysisTask::AnalysedCasesCount() const
{
    const std::lock_guard lock(m_cache_mutex);
    return static_cast<int>(m_analysed_cases.size());
}

} // namespace Kavro::Data::Pellix9
