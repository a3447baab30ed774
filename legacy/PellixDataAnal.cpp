/*
 * Keeps analysis tasks, cases and results in ordered maps keyed by number, and derives names,
 * relations and partial factors from them. Numbers may have gaps, so the const readers look an
 * entry up and hand back a shared blank object when it is absent. Name and relation queries test
 * existence first and then read through those accessors. Partial factors are built from the
 * materials present in a section and then stored on a task, unless the design code works with
 * strength reduction.
 */
#include "legacy/PellixData.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstdint>
#include <stdexcept>

namespace Kavro::LegacyData
{
namespace
{

using Data::Design::CGamma;

// The map is sorted, so its last key is the largest. Negative keys are clamped: a map holding only
// -3 gives 0, just like an empty one.
template <class T> int HighestKey(const std::map<int, T>& map)
{
    return map.empty() ? 0 : std::max(0, map.rbegin()->first);
}

/// Removes the keys n to n + count - 1 (all for n = 0, from `lowest` on), without walking
/// numbers that are absent.
template <class T> void EraseRange(std::map<int, T>& map, int n, int count, int lowest)
{
    // Clears keys below `lowest` too, and `count` plays no part.
    if (n == 0)
    {
        map.clear();
        return;
    }
    if (count <= 0)
        return;
    // Computed in 64 bits because n + count - 1 can pass the int range: n = 5 with count =
    // INT32_MAX gives 2147483651, and the erase then runs to the end of the map. With lowest = 1,
    // n = -2 and count = 5 the span is -2 to 2, of which only 1 and 2 are erased.
    const std::int64_t first = std::max<std::int64_t>(n, lowest);
    const std::int64_t last = static_cast<std::int64_t>(n) + count - 1;
    if (first > last)
        return;
    auto from = map.lower_bound(static_cast<int>(first));
    auto to = last >= INT32_MAX ? map.end() : map.upper_bound(static_cast<int>(last));
    map.erase(from, to);
}

// Serves both as the placeholder for a new map entry and as the blank case returned for an absent
// number.
Pellix::CAnalCase NewCase()
{
    return Pellix::CAnalCase(KavroString<wchar_t>(), static_cast<LoadState>(1),
                             static_cast<LoadTerm>(1));
}

/// The name is "<prefix>n": the prefix in any case, the number exactly as "%i" writes it.
bool IsDefaultName(const KavroString<wchar_t>& name, const wchar_t* prefix, int n)
{
    const std::wstring_view text(name);
    // Five prefix characters and at least one digit are needed. "Task 12" matches for n = 12,
    // while "Task 012" does not, because the digits are compared as text.
    if (text.size() < 6)
        return false;
    if (KavroString<wchar_t>(text.substr(0, 5)).CompareNoCase(prefix) != 0)
        return false;
    return text.substr(5) == std::to_wstring(n);
}

// AnalGamma gives this same value to every material entry it writes, whatever the states passed
// in.
const CGamma kNeutral(1.0, 1.0, 1.0, 1.0);

/// Where `text` holds `number` (ending in a digit) not followed by a further digit.
size_t FindNumber(const std::wstring& text, const std::wstring& number, size_t from = 0)
{
    // Looking for "CASE 1" in "CASE 12, CASE 1", the hit at 0 is rejected because a 2 follows, and
    // the search goes on one character later to return 9.
    for (size_t at = text.find(number, from); at != std::wstring::npos;
         at = text.find(number, at + 1))
    {
        const size_t end = at + number.size();
        if (end >= text.size() || text[end] < L'0' || text[end] > L'9')
            return at;
    }
    return std::wstring::npos;
}

} // namespace

// ---- tasks ----

int CPellixData::HighestAnalTask() const
{
    return HighestKey(m_tasks);
}

void CPellixData::SetAnalTask(int n, const Pellix::CAnalTask& task)
{
    // Inserting a placeholder and then assigning gives new and existing numbers one path, and
    // needs no default constructor as operator[] would.
    auto it = m_tasks.find(n);
    if (it == m_tasks.end())
        it = m_tasks.emplace(n, Pellix::CAnalTask(0, static_cast<Pellix::Soln>(0))).first;
    it->second = task;
}

const Pellix::CAnalTask& CPellixData::AnalTask(int n) const
{
    static const Pellix::CAnalTask empty(0, static_cast<Pellix::Soln>(0));
    const auto it = m_tasks.find(n);
    return it == m_tasks.end() ? empty : it->second;
}

// Chosen on a non-const model, where an absent number throws; the same call on a const model
// returns the blank task.
Pellix::CAnalTask& CPellixData::AnalTask(int n)
{
    const auto it = m_tasks.find(n);
    if (it == m_tasks.end())
        throw std::out_of_range(fmt::format("Analysis task {} does not exist", n));
    return it->second;
}

void CPellixData::DeleteAnalTask(int n, int count)
{
    // INT32_MIN sets no lower limit, so negative numbers can be deleted here, whereas deleting
    // cases starts at 1.
    EraseRange(m_tasks, n, count, INT32_MIN);
}

// ---- cases ----

int CPellixData::HighestAnalCase() const
{
    return HighestKey(m_cases);
}

void CPellixData::SetAnalCase(int n, const Pellix::CAnalCase& analCase)
{
    auto it = m_cases.find(n);
    if (it == m_cases.end())
        it = m_cases.emplace(n, NewCase()).first;
    it->second = analCase;
}

// Element 0 becomes case 1. Cases numbered beyond the list stay: with 1 to 5 stored, a list of
// three leaves 4 and 5 as they were.
void CPellixData::SetAnalCases(const std::vector<Pellix::CAnalCase>& cases)
{
    const std::vector<Pellix::CAnalCase> copy = cases;
    for (size_t k = 0; k < copy.size(); ++k)
        SetAnalCase(static_cast<int>(k) + 1, copy[k]);
}

const Pellix::CAnalCase& CPellixData::AnalCase(int n) const
{
    static const Pellix::CAnalCase empty = NewCase();
    const auto it = m_cases.find(n);
    return it == m_cases.end() ? empty : it->second;
}

// Ascending by number but packed, so the numbers are lost: cases 2 and 5 land at indexes 0 and 1,
// and SetAnalCases would store them as 1 and 2.
std::vector<Pellix::CAnalCase> CPellixData::AnalCases() const
{
    std::vector<Pellix::CAnalCase> list;
    list.reserve(m_cases.size());
    for (const auto& entry : m_cases)
        list.push_back(entry.second);
    return list;
}

void CPellixData::DeleteAnalCase(int n, int count)
{
    EraseRange(m_cases, n, count, 1);
}

// ---- results ----

int CPellixData::HighestAnalResult() const
{
    return HighestKey(m_results);
}

void CPellixData::SetAnalResult(int n, const Data::Pellix::CAnalResult& result)
{
    m_results[n] = result;
}

void CPellixData::SetAnalResults(const std::vector<Data::Pellix::CAnalResult>& results)
{
    const std::vector<Data::Pellix::CAnalResult> copy = results;
    for (size_t k = 0; k < copy.size(); ++k)
        SetAnalResult(static_cast<int>(k) + 1, copy[k]);
}

const Data::Pellix::CAnalResult& CPellixData::AnalResult(int n) const
{
    static const Data::Pellix::CAnalResult empty;
    const auto it = m_results.find(n);
    return it == m_results.end() ? empty : it->second;
}

// Unlike the task overload, this one creates an empty result for an absent number, so even a read
// through it can raise HighestAnalResult.
Data::Pellix::CAnalResult& CPellixData::AnalResult(int n)
{
    return m_results[n];
}

std::vector<Data::Pellix::CAnalResult> CPellixData::AnalResults() const
{
    std::vector<Data::Pellix::CAnalResult> list;
    list.reserve(m_results.size());
    for (const auto& entry : m_results)
        list.push_back(entry.second);
    return list;
}

void CPellixData::DeleteAnalResult(int n, int count)
{
    EraseRange(m_results, n, count, INT32_MIN);
}

// ---- names ----

bool CPellixData::DefaulAnalTaskName(int n) const
{
    return AnalTaskExist(n) && IsDefaultName(AnalTask(n).Name(), L"TASK ", n);
}

bool CPellixData::DefaulAnalCaseName(int n) const
{
    return AnalCaseExist(n) && IsDefaultName(AnalCase(n).Name(), L"CASE ", n);
}

// An unnamed case 3 reads "3 : Analysis Case 3" when simple and "A3 : Analysis Case 3" otherwise.
KavroString<wchar_t> CPellixData::AnalCaseName(int n, bool withNumber) const
{
    if (!AnalCaseExist(n))
        return {};
    KavroString<wchar_t> text;
    if (withNumber)
        text = AnalCaseIsSimple(n) ? fmt::format(L"{} : ", n) : fmt::format(L"A{} : ", n);
    const auto& name = AnalCase(n).Name();
    text += name.empty() ? KavroString<wchar_t>(fmt::format(L"Analysis Case {}", n)) : name;
    return text;
}

// Works from the texts passed in and never looks the case up, so it also suits one that is not
// stored. The name wins, then the load title if the description is just "L4" for n = 4, then the
// generic text.
KavroString<wchar_t> CPellixData::AnalCaseName(int n, const KavroString<wchar_t>& name,
                                               const KavroString<wchar_t>& description,
                                               bool withNumber) const
{
    KavroString<wchar_t> text;
    if (withNumber)
        text = fmt::format(L"A{} : ", n);
    if (!name.empty())
        text += name;
    else if (description.CompareNoCase(fmt::format(L"L{}", n)) == 0 && LoadTitleExist(n))
        text += LoadTitle(n);
    else
        text += fmt::format(L"Analysis Case {}", n);
    return text;
}

KavroString<wchar_t> CPellixData::MapAnalCaseName(const KavroString<wchar_t>& name, int oldNumber,
                                                  int newNumber)
{
    KavroString<wchar_t> upper = name;
    upper.MakeUpper();
    // "CASE" with the old number, in any letter case, must occur once before anything changes.
    // After that each " 3" not followed by a digit is replaced: 3 to 7 turns "Case 3 plus 3" into
    // "Case 7 plus 7" but leaves " 31" alone.
    if (FindNumber(upper, fmt::format(L"CASE {}", oldNumber)) == std::wstring::npos)
        return name;
    const std::wstring from = fmt::format(L" {}", oldNumber);
    const std::wstring to = fmt::format(L" {}", newNumber);
    KavroString<wchar_t> mapped = name;
    // Resuming behind the inserted text keeps the loop finite, since mapping 3 to 3 would
    // otherwise find the same place forever.
    for (size_t at = FindNumber(mapped, from); at != std::wstring::npos;
         at = FindNumber(mapped, from, at + to.size()))
        mapped.replace(at, from.size(), to);
    return mapped;
}

// ---- relations ----

bool CPellixData::AnalCaseIsSimple(int n) const
{
    if (n <= 0 || !AnalCaseExist(n))
        return false;
    const auto& text = AnalCase(n).LoadDesc().Description();
    // The match is exact and case sensitive: case 4 is simple for "L4" but not for "l4" or
    // "1.5L4".
    return (text.empty() ? std::wstring(L"none") : std::wstring(text)) == fmt::format(L"L{}", n);
}

// Returns 0 when no task holds the case; task numbers below 1 are passed over.
int CPellixData::AnalCaseTask(int c) const
{
    // In ascending order of number, so the first match is the smallest.
    for (const auto& [number, task] : m_tasks)
        if (number >= 1 && task.AnalCaseExist(c))
            return number;
    return 0;
}

bool CPellixData::AnalCaseIsActive(int t, int c) const
{
    if (!AnalTaskExist(t) || !AnalCaseExist(c))
        return false;
    const auto& task = AnalTask(t);
    return task.AnalCaseExist(c) && AnalCase(c).State() == task.State();
}

bool CPellixData::AnalCaseIsIncomplete(int t, int c) const
{
    // A case that is not active in the task counts as incomplete.
    if (!AnalCaseIsActive(t, c))
        return true;
    // A case can be evaluated when every load case it takes with a factor has a load or an
    // applied strain; a description naming none has nothing to evaluate.
    const auto factors = AnalCase(c).LoadDesc().CaseFactors();
    bool any = false;
    for (const auto& [loadCase, factor] : factors)
    {
        // A zero factor cancels its load case, which then need not exist. If all factors are zero,
        // `any` stays false and the case is incomplete.
        if (factor == 0.0)
            continue;
        any = true;
        if (!LoadCaseExist(loadCase))
            return true;
    }
    return !any;
}

// ---- partial factors ----

Design::CAnalGamma CPellixData::AnalGamma(int s, int /*loadState*/, int /*designState*/) const
{
    // Entries are keyed by 10000 times the material number plus a code for the material type:
    // concrete 3 is 30002 and steel 1 is 10001. An unknown section returns the default set.
    Design::CAnalGamma gamma;
    if (!SectionExist(s))
        return gamma;
    for (int i = 1; i <= NumConcMat(); ++i)
        if (IsMatInSection(s, i, MAT_CONCRETE))
            gamma.SetGamma(10000u * static_cast<unsigned>(i) + 2u, kNeutral);
    for (int i = 1; i <= NumRebarMat(); ++i)
    {
        if (!IsMatInSection(s, i, MAT_REINFORCEMENT))
            continue;
        const int type = RebarMat(i).Type();
        // Reinforcement also carries its type in the hundreds: material 2 of type 1 is 20106.
        // Types outside 1 to 3 use 0, giving 20006.
        const unsigned k = type >= 1 && type <= 3 ? static_cast<unsigned>(type) : 0u;
        gamma.SetGamma(10000u * static_cast<unsigned>(i) + 6u + 100u * k, kNeutral);
    }
    for (int i = 1; i <= NumSteelMat(); ++i)
        if (IsMatInSection(s, i, MAT_STEEL))
            gamma.SetGamma(10000u * static_cast<unsigned>(i) + 1u, kNeutral);
    for (int i = 1; i <= NumFrpMat(); ++i)
        if (IsMatInSection(s, i, MAT_FRP))
            gamma.SetGamma(10000u * static_cast<unsigned>(i) + 5u, kNeutral);
    return gamma;
}

void CPellixData::SetAnalTaskGamma(int t, int loadState, int designState)
{
    // If the task's section does not exist, the default set is still stored, replacing earlier
    // factors.
    Design::CAnalGamma gamma;
    if (AnalTaskExist(t) && SectionExist(AnalTask(t).Section()))
        gamma = AnalGamma(AnalTask(t).Section(), loadState, designState);
    SetAnalTaskGamma(t, gamma);
}

void CPellixData::SetAnalTaskGamma(int t, const Design::CAnalGamma& gamma)
{
    const auto it = m_tasks.find(t);
    if (it == m_tasks.end())
        return;
    // With strength reduction the caller's factors are dropped and the default set is stored
    // instead.
    Design::CAnalGamma stored;
    if (!m_code.IsStrengthReduction())
        stored = gamma;
    it->second.SetGamma(stored);
}

} // namespace Kavro::LegacyData
