#pragma once

namespace Kavro::Data::FileIO
{
class CDataFile;
}

namespace Kavro::Data
{

/// Prestress of a bar group. `Action` says what `Value` is: 0 a strain, 1 a force (N), 2 a stress
/// (Pa); any other value (-1 by default) means no prestress. Values are tension-positive as the
/// user gives them; the bar preload takes them as they are.
///
/// Record (key 2064, layout 1, nested only): action (int), value and xi (doubles), exclude
/// ("YES"/"NO").
class CPreStress
{
public:
    CPreStress() = default;
    /// (action, value, xi: the factor the value is applied with, include: false excludes the
    /// prestress from the analysis)
    CPreStress(int action, double value, double xi, bool include)
        : m_action(action), m_value(value), m_xi(xi), m_exclude(!include)
    {
    }

    int Action() const { return m_action; }
    void SetAction(int action) { m_action = action; }
    double Value() const { return m_value; }
    void SetValue(double value) { m_value = value; }
    double Xi() const { return m_xi; }
    void SetXi(double xi) { m_xi = xi; }
    bool Exclude() const { return m_exclude; }
    void SetExclude(bool exclude) { m_exclude = exclude; }
    /// Action 0, 1 or 2.
    bool IsSet() const { return m_action >= 0 && m_action <= 2; }

    /// Reads a nested prestress record, header included.
    static CPreStress ReadRecord(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;

    bool operator==(const CPreStress&) const = default;

private:
    int m_action = -1;
    double m_value = 0.0;
    double m_xi = 1.0;
    bool m_exclude = false;
};

} // namespace Kavro::Data
