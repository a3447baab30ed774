/*
 * Keeps one flat vector of grades in two runs, code entries first and user entries after them.
 * AddConcMat, AddSteelMat and AddFrpMat fetch a list from the design code and pass it grade by
 * grade to AddCode, which keeps the two runs apart; AddMatInfo appends at the end. MatInfo and
 * SetMatInfo find an entry by counting along the vector, so the position of a user entry shifts
 * when code grades are added later.
 */
#include "VmData/CGradeHelper.h"

#include "VmData/CConcCodeData.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Kavro::Util
{

// k counts from 0 within its type and becomes the index -(k + 1): the first grade gets -1, the
// third -3. A code grade's index is therefore below 0.
void CGradeHelper::AddCode(int type, int k, const KavroString<wchar_t>& name, double e, double g,
                           double rho, double strength, double alpha)
{
    CMatData entry{type, -(k + 1), name, e, g, rho, strength, alpha, 0.0, true};
    // Code entries stay ahead of the user entries.
    const auto firstUser = std::find_if(m_entries.begin(), m_entries.end(),
                                        [](const CMatData& other) { return !other.code; });
    // Without a user entry firstUser is the end and this appends. Otherwise the user entries move
    // back by one, and references to entries obtained earlier no longer hold.
    m_entries.insert(firstUser, std::move(entry));
}

void CGradeHelper::AddConcMat(const Data::Design::CConcCodeData& code,
                              const KavroString<wchar_t>& prefix)
{
    std::vector<Data::Design::CMatConc> list;
    code.ConcGrades(list);
    for (size_t k = 0; k < list.size(); ++k)
        AddCode(2, static_cast<int>(k), prefix + list[k].Name(), list[k].E(), list[k].G(),
                list[k].Rho(), list[k].Fc(), list[k].Alpha());
}

void CGradeHelper::AddSteelMat(const Data::Design::CConcCodeData& code,
                               const KavroString<wchar_t>& prefix)
{
    std::vector<Data::Design::CMatSteel> list;
    code.SteelGrades(list);
    for (size_t k = 0; k < list.size(); ++k)
        AddCode(1, static_cast<int>(k), prefix + list[k].Name(), list[k].E(), list[k].G(),
                list[k].Rho(), list[k].Fy(), list[k].Alpha());
}

void CGradeHelper::AddFrpMat(const Data::Design::CConcCodeData& code,
                             const KavroString<wchar_t>& prefix)
{
    std::vector<Data::Design::CMatFrp> list;
    code.FrpGrades(list);
    for (size_t k = 0; k < list.size(); ++k)
        AddCode(5, static_cast<int>(k), prefix + list[k].Name(), list[k].E(), list[k].G(),
                list[k].Rho(), list[k].Strength(), list[k].Alpha());
}

void CGradeHelper::AddMatInfo(int type, int index, const KavroString<wchar_t>& name, double e,
                              double g, double rho, double strength, double alpha, double extra)
{
    m_entries.push_back({type, index, name, e, g, rho, strength, alpha, extra, false});
}

int CGradeHelper::NumMatInfo(bool code) const
{
    if (!code)
        return static_cast<int>(m_entries.size());
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const CMatData& entry) { return entry.code; }));
}

const CMatData& CGradeHelper::MatInfo(int k, bool code) const
{
    int seen = 0;
    for (const auto& entry : m_entries)
    {
        if (code && !entry.code)
            continue;
        // seen counts the entries that pass the filter. A negative k matches none of them and ends
        // in the throw, as does a k beyond the last.
        if (seen++ == k)
            return entry;
    }
    throw std::out_of_range("Grade entry " + std::to_string(k) + " does not exist");
}

void CGradeHelper::SetMatInfo(int k, const CMatData& entry)
{
    int seen = 0;
    for (auto& stored : m_entries)
    {
        if (!stored.code)
            continue;
        if (seen++ == k)
        {
            stored = entry;
            // The flag is set again because a false one would break the run of code entries that
            // AddCode and the counting rely on. The other fields, the index included, are those of
            // the given entry.
            stored.code = true;
            return;
        }
    }
}

int CGradeHelper::DefaultMat(int type) const
{
    const auto it = m_default.find(type);
    return it == m_default.end() ? 0 : it->second;
}

} // namespace Kavro::Util
