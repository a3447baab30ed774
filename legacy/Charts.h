/*
 * Holds the options from which charts are drawn and lets them be stored. The base has the name,
 * section, flags and point list, and the derived classes add their own fields. Read, Write, KeyID
 * and Version are not virtual, and the derived ones hide those of the base, so the static type of
 * the object decides which record is handled. ChartBase() gives access to the base's versions.
 */
#pragma once

// Chart definitions of the older analysis tasks: what an interaction chart of a task draws.
// The N-M, moment and moment/curvature kinds share the common part `CChart` with its named user
// points; a task writes the kind that matches its solution inside its own record.

#include "PxExport.h"
#include "VmData/CNumRange.h"
#include "VmData/DataFile.h"
#include "VmData/Enums.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Unit.h"
#include "VmUtil/Vec.h"
#include "VmUtil/Version.h"

#include <vector>

namespace Kavro::Data
{

// A named point kept in double precision. Setting it from floats is exact, while FloatCoor can
// lose digits when it narrows the values.
class PXDATA_API CChartPt
{
public:
    CChartPt() = default;
    CChartPt(const Vec2<double>& coor, const KavroString<wchar_t>& name)
        : m_coor(coor), m_name(name)
    {
    }
    const Vec2<double>& Coor() const { return m_coor; }
    void SetCoor(const Vec2<double>& coor) { m_coor = coor; }
    // Used for version 1 records of CChart, whose coordinates are floats.
    void SetCoor(const Vec2<float>& coor) { m_coor = Vec2<double>(coor.x, coor.y); }
    Vec2<float> FloatCoor() const
    {
        return Vec2<float>(static_cast<float>(m_coor.x), static_cast<float>(m_coor.y));
    }
    const KavroString<wchar_t>& Name() const { return m_name; }
    void SetName(const KavroString<wchar_t>& name) { m_name = name; }

private:
    Vec2<double> m_coor{0.0, 0.0};
    KavroString<wchar_t> m_name;
};

// The part shared by the chart kinds, with a record and key of its own. Points are found by their
// position in the list, so names may repeat or be empty.
class PXDATA_API CChart
{
public:
    CChart() = default;
    explicit CChart(const FileIO::CDataFile& file);

    const KavroString<wchar_t>& Name() const { return m_name; }
    void SetName(const KavroString<wchar_t>& name) { m_name = name; }
    int Section() const { return m_section; }
    void SetSection(int section) { m_section = section; }
    bool Advanced() const { return m_advanced; }
    void SetAdvanced(bool value) { m_advanced = value; }
    bool IncludeLoads() const { return m_includeLoads; }
    void SetIncludeLoads(bool value) { m_includeLoads = value; }

    const std::vector<CChartPt>& Points() const { return m_points; }
    void SetPoints(const std::vector<CChartPt>& points) { m_points = points; }
    int NumUserPoint() const { return static_cast<int>(m_points.size()); }
    // Throws std::out_of_range outside the list. A negative i becomes a huge size in the cast and
    // throws as well, whereas SetPoint and DeletePoint ignore it.
    const CChartPt& Point(int i) const { return m_points.at(static_cast<size_t>(i)); }
    void AddPoint(const CChartPt& point) { m_points.push_back(point); }
    /// At or past the end the list first grows to i + 1 entries, the new ones copies of `point`.
    /// A negative i changes nothing.
    void SetPoint(int i, const CChartPt& point);
    /// Removes entry i; nothing for a position outside the list.
    void DeletePoint(int i);
    void ClearPoints() { m_points.clear(); }

    // Replaces the common part as a whole. Called on a derived object through ChartBase(), it
    // leaves the derived fields alone.
    CChart& Read(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;
    static Key KeyID() { return 400510; }
    // Major number 2 stands for double coordinates in binary records; 1 is the number of the
    // current text layout, which has doubles too.
    static Util::CVersion Version() { return Util::CVersion(2, 1); }

private:
    KavroString<wchar_t> m_name;
    int m_section = 1;
    bool m_advanced = false;
    bool m_includeLoads = false;
    std::vector<CChartPt> m_points;
};

// Settings of an N-M chart: strain options, the design flag, an angle and phi.
class PXDATA_API CNMChart : public CChart
{
public:
    CNMChart() = default;
    explicit CNMChart(const FileIO::CDataFile& file);
    // With the copy operations and destructor declared and no move operations, moving this type
    // copies it, point list included.
    CNMChart(const CNMChart&) = default;
    CNMChart& operator=(const CNMChart&) = default;
    virtual ~CNMChart();

    // Needed to store or load the common part, since Read and Write called on this type handle the
    // kind's own record.
    const CChart& ChartBase() const { return *this; }
    CChart& ChartBase() { return *this; }
    bool InclStrain() const { return m_inclStrain; }
    void SetInclStrain(bool value) { m_inclStrain = value; }
    int CaseStrain() const { return m_caseStrain; }
    void SetCaseStrain(int value) { m_caseStrain = value; }
    bool Design() const { return m_design; }
    void SetDesign(bool value) { m_design = value; }
    double Angle() const { return m_angle; }
    void SetAngle(double value) { m_angle = value; }
    double Phi() const { return m_phi; }
    void SetPhi(double value) { m_phi = value; }

    /// The kind's own fields; the common part is not in the record.
    CNMChart& Read(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;
    // CNMChartData uses the same number for its results, with other fields. The surrounding record
    // has to settle which class reads it.
    static Key KeyID() { return 400436; }
    static Util::CVersion Version() { return Util::CVersion(1, 1); }

private:
    bool m_inclStrain = false;
    int m_caseStrain = 0;
    bool m_design = true;
    double m_angle = 0.0;
    double m_phi = 0.0;
};

// Settings of a moment chart: the load cases as an ordered list, the number of points, and the
// axial range. Unlike the set in CMomChartData, the list keeps duplicates and the caller's order.
class PXDATA_API CMomChart : public CChart
{
public:
    CMomChart() = default;
    explicit CMomChart(const FileIO::CDataFile& file);

    const CChart& ChartBase() const { return *this; }
    CChart& ChartBase() { return *this; }
    const std::vector<int>& Cases() const { return m_cases; }
    // Copies the list and leaves the caller's unchanged, but the non-const reference means that a
    // temporary cannot be passed.
    void SetCases(std::vector<int>& cases) { m_cases = cases; }
    int NumPoint() const { return m_numPoint; }
    void SetNumPoint(int value) { m_numPoint = value; }
    int CaseStrain() const { return m_caseStrain; }
    void SetCaseStrain(int value) { m_caseStrain = value; }
    bool InclStrain() const { return m_inclStrain; }
    void SetInclStrain(bool value) { m_inclStrain = value; }
    bool Design() const { return m_design; }
    void SetDesign(bool value) { m_design = value; }
    double Phi() const { return m_phi; }
    void SetPhi(double value) { m_phi = value; }

    /// An empty text counts as "0"; whether the range took the text.
    bool SetAxial(const KavroString<wchar_t>& text, const CUnit& units);
    // Text of the whole range in the given units. The overload with an int gives a single value
    // instead.
    KavroString<wchar_t> Axial(const CUnit& units) const { return m_axial.String(units); }
    void ClearAxial() { m_axial.Clear(); }
    int NumAxial() const { return m_axial.NumValues(); }
    // Narrowed to single precision, and the index goes to the range unchecked; NumAxial() gives
    // the count.
    float Axial(int i) const { return static_cast<float>(m_axial.Value(i)); }

    CMomChart& Read(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;
    // Shared with CMomChartData, whose record has a different layout.
    static Key KeyID() { return 400435; }
    static Util::CVersion Version() { return Util::CVersion(1, 1); }

private:
    std::vector<int> m_cases;
    int m_numPoint = 24;
    int m_caseStrain = 0;
    bool m_inclStrain = false;
    bool m_design = true;
    double m_phi = 0.0;
    CNumRange m_axial{0};
};

// Settings of a moment/curvature chart: term, creep coefficients, angle, two moment parameters and
// the axial range. The creep list grows on demand, so its length is the highest position set plus
// one, until it is cleared or read anew.
class PXDATA_API CMKChart : public CChart
{
public:
    CMKChart() = default;
    explicit CMKChart(const FileIO::CDataFile& file);
    CMKChart(const CMKChart&) = default;
    CMKChart& operator=(const CMKChart&) = default;
    virtual ~CMKChart();

    const CChart& ChartBase() const { return *this; }
    CChart& ChartBase() { return *this; }
    int NumPoint() const { return m_numPoint; }
    void SetNumPoint(int value) { m_numPoint = value; }
    LoadTerm Term() const { return m_term; }
    void SetTerm(LoadTerm value) { m_term = value; }
    /// Grows the list with zeros to i + 1 entries when needed; a negative i changes nothing.
    void SetCreep(int i, double value);
    /// 0 at or past the end.
    double Creep(int i) const;
    int NumCreep() const { return static_cast<int>(m_creep.size()); }
    // The way to shorten the list, since SetCreep only extends it.
    void ClearCreep() { m_creep.clear(); }
    double Angle() const { return m_angle; }
    void SetAngle(double value) { m_angle = value; }
    double Mmax() const { return m_mmax; }
    void SetMmax(double value) { m_mmax = value; }
    double MqMg() const { return m_mqmg; }
    void SetMqMg(double value) { m_mqmg = value; }

    // Follows CMomChart::SetAxial: an empty text is taken as "0", and the result tells whether the
    // range accepted the text.
    bool SetAxial(const KavroString<wchar_t>& text, const CUnit& units);
    KavroString<wchar_t> Axial(const CUnit& units) const { return m_axial.String(units); }
    // Calls Clear on the range, whereas SetAxial with an empty text sets it to "0".
    void ClearAxial() { m_axial.Clear(); }
    int NumAxial() const { return m_axial.NumValues(); }
    /// The single-precision value, widened.
    double Axial(int i) const { return static_cast<float>(m_axial.Value(i)); }

    // Fills the kind's own fields and keeps the common part. Throws if the range does not take the
    // stored axial text.
    CMKChart& Read(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;
    // Shared with CMKChartData, whose record starts with graph data after the version number.
    static Key KeyID() { return 400437; }
    static Util::CVersion Version() { return Util::CVersion(1, 1); }

private:
    int m_numPoint = 24;
    // CMKChartData starts with the long term instead, so a result object does not match these
    // settings until the term is copied over.
    LoadTerm m_term = Data::LOADTERM_SHORT;
    std::vector<double> m_creep;
    double m_angle = 0.0;
    double m_mmax = 0.0;
    // Starts at 0, while the field of the same name in CMKChartData starts at 1.
    double m_mqmg = 0.0;
    CNumRange m_axial{1};
};

} // namespace Kavro::Data
