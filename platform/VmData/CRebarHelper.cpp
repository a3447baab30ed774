/*
 * Keeps one list of reinforcement grades, code grades in front and user grades behind, and answers
 * lookups by position, by text and by grade index. The order rests on two steps: a new set of code
 * grades goes in at the front, and user grades are appended. Positions k count along this list and
 * can shift when it is refilled, while a grade's `index` is stored data that travels with it. Text
 * lookups return the first match in list order, so a code grade wins over a user grade with the
 * same text.
 */
#include "VmData/CRebarHelper.h"

#include "VmData/CConcCodeData.h"

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <string>

namespace Kavro::Util
{

// The two flags have no effect here; tendons are left out earlier, by the overload that reads a
// `CConcCodeData`.
void CRebarHelper::SetRebarGrades(std::vector<RebarGradeInfo> grades, bool, bool)
{
    std::erase_if(m_grades, [](const RebarGradeInfo& grade) { return grade.code; });
    for (auto& grade : grades)
        grade.code = true;
    m_grades.insert(m_grades.begin(), grades.begin(), grades.end());
}

void CRebarHelper::SetRebarGrades(const Data::Design::CConcCodeData& code, bool includeTendons,
                                  bool flag)
{
    std::vector<Data::Design::CMatRebar> list;
    code.RebarGrades(list);
    std::vector<RebarGradeInfo> grades;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& grade = list[i];
        // `i` is the place in the unfiltered list, so skipping a tendon leaves a gap instead of
        // renumbering: steel, tendon, steel gives indices 0 and 2.
        if (!includeTendons && grade.SubType() == 0x1100)
            continue;
        grades.push_back({static_cast<int>(i), grade.Name(), grade.Label(), grade.SubType(),
                          grade.E(), grade.Fy(), grade.EpsilonU(), grade.Rho(), grade.Alpha(),
                          true});
    }
    SetRebarGrades(std::move(grades), includeTendons, flag);
}

void CRebarHelper::AddRebarGrade(int index, const KavroString<wchar_t>& name,
                                 const KavroString<wchar_t>& tag, int type, double e, double fy,
                                 double epsilonU, double rho, double alpha)
{
    m_grades.push_back({index, name, tag, type, e, fy, epsilonU, rho, alpha, false});
}

void CRebarHelper::SetRebarGrade(int k, int index, const KavroString<wchar_t>& name,
                                 const KavroString<wchar_t>& tag, int type, double e, double fy,
                                 double epsilonU, double rho, double alpha)
{
    int seen = 0;
    for (auto& grade : m_grades)
    {
        if (!grade.code)
            continue;
        if (seen++ == k)
        {
            grade = {index, name, tag, type, e, fy, epsilonU, rho, alpha, true};
            return;
        }
    }
}

int CRebarHelper::NumRebarGrade(bool code) const
{
    if (!code)
        return static_cast<int>(m_grades.size());
    return static_cast<int>(std::count_if(m_grades.begin(), m_grades.end(),
                                          [](const RebarGradeInfo& grade) { return grade.code; }));
}

const RebarGradeInfo& CRebarHelper::Grade(int k, bool code) const
{
    int seen = 0;
    for (const auto& grade : m_grades)
    {
        if (code && !grade.code)
            continue;
        if (seen++ == k)
            return grade;
    }
    throw std::out_of_range("Rebar grade " + std::to_string(k) + " does not exist");
}

int CRebarHelper::FindGrade(std::wstring_view text) const
{
    // A grade may have an empty tag, which an empty text would otherwise match.
    if (text.empty())
        return -1;
    // Exactly as the project's grade lookup finds a bar's grade: a text that differed in case
    // from a grade's name or label would otherwise name a grade the checks never see.
    for (const auto& grade : m_grades)
        if (grade.name == text || grade.tag == text)
            return grade.index;
    return -1;
}

KavroString<wchar_t> CRebarHelper::TextInAnyCase(std::wstring_view text) const
{
    const auto sameInAnyCase = [&](const KavroString<wchar_t>& other)
    {
        return other.size() == text.size() &&
               std::equal(text.begin(), text.end(), other.begin(),
                          [](wchar_t a, wchar_t b)
                          { return std::towupper(a) == std::towupper(b); });
    };
    if (text.empty())
        return {};
    for (const auto& grade : m_grades)
    {
        if (sameInAnyCase(grade.name))
            return grade.name;
        if (sameInAnyCase(grade.tag))
            return grade.tag;
    }
    return {};
}

KavroString<wchar_t> CRebarHelper::GradeText(int index) const
{
    for (const auto& grade : m_grades)
    {
        if (grade.index != index)
            continue;
        // A one-character tag such as H stays bare, while B500B is written with quotes around it.
        // `FindGrade` compares the text as given, so the quotes have to come off before the text
        // is looked up again.
        KavroString<wchar_t> text = grade.tag.empty() ? grade.name : grade.tag;
        if (text.size() > 1)
            text = L"\"" + text + L"\"";
        return text;
    }
    return {};
}

} // namespace Kavro::Util
