#pragma once

#include "VmUtil/KavroString.h"

#include <map>

namespace Kavro::Data
{

/// The load description of an analysis case: a text naming the load cases it combines
/// ("1.35 L1 + 1.5 L2").
class CCaseDesc
{
public:
    CCaseDesc() = default;
    explicit CCaseDesc(KavroString<wchar_t> description) : m_description(std::move(description)) {}

    const KavroString<wchar_t>& Description() const { return m_description; }
    void SetDescription(const KavroString<wchar_t>& description) { m_description = description; }
    bool Empty() const { return m_description.empty(); }

    /// The load-case factors the description names, by load case in ascending order. Blanks
    /// are removed first; a term is then an optional "-", an optional decimal factor and "L"
    /// (upper case) with the load-case number ("1.35 L1", "-L2", "0.5L3"); a term without
    /// digits before the "L" has factor 1 (-1 after "-"). Terms of one load case add up; text
    /// between terms is passed over, and a load-case number beyond int names no load case.
    std::map<int, double> CaseFactors() const;
    /// The factor of load case `loadCase` in combination `set` (the description holds one,
    /// set 0); 0 when the load case is not named or for another set.
    double CaseFactor(int set, int loadCase) const;

    bool operator==(const CCaseDesc&) const = default;

private:
    KavroString<wchar_t> m_description;
};

} // namespace Kavro::Data
