#pragma once

#include "VmUtil/KavroString.h"

#include <string_view>
#include <vector>

namespace Kavro::Data::Design
{
class CConcCodeData;
}

namespace Kavro::Util
{

/// One reinforcement grade known to bar descriptions.
struct RebarGradeInfo
{
    int index = -1;            ///< grade index in the document's reinforcement grades
    KavroString<wchar_t> name; ///< grade name
    KavroString<wchar_t> tag;  ///< label written in bar descriptions ("H", "B500B")
    int type = 0;    ///< reinforcement sub-type (MatType 0x1000 steel, 0x1100 tendon, 0x1200 FRP)
    double e = 0.0;  ///< elastic modulus, Pa
    double fy = 0.0; ///< yield strength, Pa
    double epsilonU = 0.0; ///< strain at maximum stress
    double rho = 0.0;      ///< density, kg/m³
    double alpha = 0.0;    ///< thermal expansion, 1/°C
    bool code = false;     ///< a grade of the design code (true) or of the user (false)
};

/// The reinforcement grades that bar descriptions may name, code grades first. A description
/// names a grade by its tag (label) or its name; `FindGrade` gives its grade index.
///
/// Ids: a record's `index` is the grade's 0-based position in the document's reinforcement
/// list (`CPellixData::CreateRebarHelper` builds it so; the first grade is 0, not 1). Bar
/// descriptions store that id as the bar's grade index unchanged, so every reader and writer of
/// bars, sections, project files and legacy files keeps grade indices 0-based and converts only
/// where an outside format counts from 1.
/// Copyable value; not synchronised.
class CRebarHelper
{
public:
    CRebarHelper() = default;

    /// Replaces the code grades by `grades` (each marked as a code grade); user grades stay.
    /// The design-code data fills this list; `includeTendons` and `flag` select what it adds.
    void SetRebarGrades(std::vector<RebarGradeInfo> grades, bool includeTendons = true,
                        bool flag = true);
    /// The standard reinforcement grades of a design code as the code grades, each with its
    /// position in the code's list as grade index; tendons only with `includeTendons`. `flag` is
    /// accepted for the callers' form.
    void SetRebarGrades(const Data::Design::CConcCodeData& code, bool includeTendons, bool flag);
    /// Appends a user grade.
    void AddRebarGrade(int index, const KavroString<wchar_t>& name, const KavroString<wchar_t>& tag,
                       int type, double e, double fy, double epsilonU, double rho, double alpha);
    /// Replaces code grade k (0-based among the code grades); an index outside is ignored.
    void SetRebarGrade(int k, int index, const KavroString<wchar_t>& name,
                       const KavroString<wchar_t>& tag, int type, double e, double fy,
                       double epsilonU, double rho, double alpha);
    void Clear() { m_grades.clear(); }

    /// Number of code grades (code true) or of all grades (code false).
    int NumRebarGrade(bool code) const;
    /// Grade k among the code grades (code true) or all grades; throws std::out_of_range.
    const RebarGradeInfo& Grade(int k, bool code) const;
    KavroString<wchar_t> RebarGradeTag(int k, bool code) const { return Grade(k, code).tag; }
    KavroString<wchar_t> RebarGradeName(int k, bool code) const { return Grade(k, code).name; }
    int RebarType(int k, bool code) const { return Grade(k, code).type; }
    double RebarE(int k, bool code) const { return Grade(k, code).e; }
    double RebarFy(int k, bool code) const { return Grade(k, code).fy; }
    double RebarEpsilon(int k, bool code) const { return Grade(k, code).epsilonU; }
    double RebarRho(int k, bool code) const { return Grade(k, code).rho; }
    double RebarAlpha(int k, bool code) const { return Grade(k, code).alpha; }

    /// Grade index of a description's grade text: the first grade whose name or tag is that text
    /// exactly (same characters, same case, nothing trimmed), as the project finds the grade of a
    /// bar's label; -1 when none is. The project lets no text name two grades.
    int FindGrade(std::wstring_view text) const;
    /// The first grade's name or tag that is `text` but for the case of its letters; empty when
    /// none is. For messages only: a grade is found by its text exactly.
    KavroString<wchar_t> TextInAnyCase(std::wstring_view text) const;
    /// The text a description writes for a grade index: its tag, else its name; in double quotes
    /// when longer than one character. Empty when no grade has that index.
    KavroString<wchar_t> GradeText(int index) const;

    /// How many of the design code's grades are steel bars (the rest being tendons and FRP
    /// bars), as the code data counts them; 0 until set.
    void SetNumSteelGrade(int count) { m_numSteelGrade = count; }
    int NumSteelGrade() const { return m_numSteelGrade; }

private:
    std::vector<RebarGradeInfo> m_grades;
    int m_numSteelGrade = 0;
};

} // namespace Kavro::Util
