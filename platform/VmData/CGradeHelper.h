#pragma once

// A pick list of material grades: the design code's standard grades (code entries) and the
// grades of a project (user entries), each with the properties a list shows.

#include "VmUtil/KavroString.h"

#include <map>
#include <vector>

namespace Kavro::Data::Design
{
class CConcCodeData;
}

namespace Kavro::Util
{

/// One grade of a pick list.
struct CMatData
{
    int type = 0;  ///< material type: 0 generic, 1 steel, 2 concrete, 5 FRP
    int index = 0; ///< reference of the grade: see `CGradeHelper`
    KavroString<wchar_t> name;
    double e = 0.0;        ///< elastic modulus, Pa
    double g = 0.0;        ///< shear modulus, Pa
    double rho = 0.0;      ///< density, kg/m³
    double strength = 0.0; ///< concrete fc, steel fy, FRP strength, Pa (0 for generic materials)
    double alpha = 0.0;    ///< thermal expansion, 1/°C
    double extra = 0.0;    ///< a further value of the caller's (0 when none)
    bool code = false;     ///< a standard grade of the design code
};

/// Code entries first (in the order added), then user entries. A code entry's index is the
/// older project model's reference to a code grade: -(k + 1) for the code's grade k (0-based)
/// of its type; a user entry carries the index it was given (the older model's one-based
/// position). Copyable value; not synchronised.
class CGradeHelper
{
public:
    void ClearMatInfo()
    {
        m_entries.clear();
        m_default.clear();
    }
    /// The code's standard concrete, steel or FRP grades as code entries, each named with
    /// `prefix` before the grade's name.
    void AddConcMat(const Data::Design::CConcCodeData& code, const KavroString<wchar_t>& prefix);
    void AddSteelMat(const Data::Design::CConcCodeData& code, const KavroString<wchar_t>& prefix);
    void AddFrpMat(const Data::Design::CConcCodeData& code, const KavroString<wchar_t>& prefix);
    /// Appends a user entry.
    void AddMatInfo(int type, int index, const KavroString<wchar_t>& name, double e, double g,
                    double rho, double strength, double alpha, double extra);

    /// Number of code entries (code true) or of all entries.
    int NumMatInfo(bool code) const;
    /// Entry k (0-based) among the code entries or all entries; throws std::out_of_range.
    const CMatData& MatInfo(int k, bool code) const;
    /// Replaces code entry k; an index outside is ignored.
    void SetMatInfo(int k, const CMatData& entry);
    const std::vector<CMatData>& Entries() const { return m_entries; }

    /// The entry index offered first for a material type; 0 when none was set.
    void SetDefaultMat(int type, int index) { m_default[type] = index; }
    int DefaultMat(int type) const;

private:
    void AddCode(int type, int k, const KavroString<wchar_t>& name, double e, double g, double rho,
                 double strength, double alpha);

    std::vector<CMatData> m_entries;
    std::map<int, int> m_default;
};

} // namespace Kavro::Util
