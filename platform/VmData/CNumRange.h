#pragma once

// A list of values of one unit dimension with a text form in a unit set: numbers in the set's
// unit, separated by blanks, commas or semicolons ("0 250 500"). A range "a:b:n" stands for n
// values evenly from a to b (n from 2 to 1000).

#include "VmUtil/KavroString.h"
#include "VmUtil/Unit.h"

#include <string_view>
#include <vector>

namespace Kavro::Data
{

class CNumRange
{
public:
    explicit CNumRange(int dimension = 0) : m_dimension(dimension) {}

    int Dimension() const { return m_dimension; }
    int NumValues() const { return static_cast<int>(m_values.size()); }
    /// Value i in base units (0 <= i < NumValues()).
    double Value(int i) const { return m_values.at(static_cast<size_t>(i)); }
    const std::vector<double>& Values() const { return m_values; }
    void Clear() { m_values.clear(); }
    void Add(double value) { m_values.push_back(value); }

    /// Takes the values of `text` given in `units`; false, changing nothing, when the text is
    /// not such a list (an empty text is the empty list). The flags are kept for the callers.
    bool SetString(const CUnit& units, std::wstring_view text, bool sort, bool unique);
    /// The values in `units`, blank-separated, each in its shortest exact form.
    KavroString<wchar_t> String(const CUnit& units) const;

    bool operator==(const CNumRange&) const = default;

private:
    int m_dimension = 0;
    std::vector<double> m_values;
};

} // namespace Kavro::Data
