/*
 * Holds chart results in memory and moves them to and from a data file. The two classes with a
 * single graph keep title and user points inside that graph, so replacing the graph replaces those
 * too; the class with two graphs has its own title and no user points. Read and Write are not
 * virtual, but they call the virtual Version() and KeyID(), so a derived class can change the
 * numbers while the layout stays the same. A change of layout needs new version numbers and a
 * branch in Read.
 */
#pragma once

// Computed interaction charts of the older project model: graph data with its curves, the
// chart's parameters and the user points.

#include "PxExport.h"
#include "VmData/CGraphData.h"
#include "VmData/DataFile.h"
#include "VmData/Enums.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Vec.h"
#include "VmUtil/Version.h"

#include <array>
#include <set>
#include <vector>

namespace Kavro::LegacyData
{

// Result of one N-M chart: a graph plus the section, relative position, load case, moment angle
// and phi it belongs to. The graph's point data serves as the user point list, so the list has no
// separate counter to keep in step.
class PXDATA_API CNMChartData
{
public:
    CNMChartData() = default;
    CNMChartData(int section, double relPos, int loadCase, double momentAngle, float phi,
                 const KavroString<wchar_t>& title);
    // Builds the object from a record by calling Read on the default values below.
    explicit CNMChartData(const Data::FileIO::CDataFile& file);
    CNMChartData(const CNMChartData&) = default;
    CNMChartData(CNMChartData&&) = default;
    CNMChartData& operator=(const CNMChartData&) = default;
    CNMChartData& operator=(CNMChartData&&) = default;

    virtual ~CNMChartData() = default;
    // The major number is what the branches in Read compare with, the minor number marks text
    // records of the newest layout. If the layout changed and the minor number did not, older text
    // records would be read as the new layout.
    virtual Util::CVersion Version() const { return Util::CVersion(4, 1); }
    // CNMChart::KeyID() has the same number for a record with different fields, so the key alone
    // does not tell which class has to read it.
    virtual Data::Key KeyID() const { return 400436; }

    const Data::CGraphData& GraphData() const { return m_graph; }
    // Replaces the title and the user points along with the curves, so set those after this call.
    void SetGraphData(const Data::CGraphData& graph) { m_graph = graph; }
    KavroString<wchar_t> Title() const { return m_graph.Title(); }
    void SetTitle(KavroString<wchar_t> title) { m_graph.SetTitle(title); }
    int Section() const { return m_section; }
    double RelPos() const { return m_relPos; }
    void SetSection(int section, double relPos)
    {
        m_section = section;
        m_relPos = relPos;
    }
    int IncLoadCase() const { return m_incLoadCase; }
    void SetIncLoadCase(int value) { m_incLoadCase = value; }
    double MomentAngle() const { return m_momentAngle; }
    void SetMomentAngle(double value) { m_momentAngle = value; }
    float Phi() const { return m_phi; }
    void SetPhi(float value) { m_phi = value; }

    void ClearUserPoints() { m_graph.ClearPointData(); }
    /// Rounds x and y to single precision first.
    void AddUserPoint(const Vec2<double>& v, KavroString<wchar_t> name);
    int NumUserPoint() const { return m_graph.NumPointData(); }
    // An index outside the list gives a default value, here and in UserPointLabel.
    Vec2<double> UserPointValue(int i) const;
    KavroString<wchar_t> UserPointLabel(int i) const;

    /// (cos a · x + sin a · y, cos a · y − sin a · x).
    static Vec2<double> Rotate(const Vec2<double>& v, double angle);

    // On an exception the object keeps its former state.
    CNMChartData& Read(const Data::FileIO::CDataFile& file);
    void Write(Data::FileIO::CDataFile& file) const;

private:
    Data::CGraphData m_graph;
    int m_section = 0;
    // Not part of the record: Write leaves it out and Read does not touch it.
    double m_relPos = 0.0;
    int m_incLoadCase = 0;
    double m_momentAngle = 0.0;
    float m_phi = 0.0f;
};

// Result of a moment chart, with an axial load list meant to have one entry per curve and the set
// of analysis cases. SetNumCurve sizes that list, so it has to run before SetAxialLoad can store
// anything.
class PXDATA_API CMomChartData
{
public:
    CMomChartData() = default;
    CMomChartData(int section, double position, int loadCase, int numCurve, int numPoint,
                  const KavroString<wchar_t>& title);
    explicit CMomChartData(const Data::FileIO::CDataFile& file);
    CMomChartData(const CMomChartData&) = default;
    CMomChartData(CMomChartData&&) = default;
    CMomChartData& operator=(const CMomChartData&) = default;
    CMomChartData& operator=(CMomChartData&&) = default;

    virtual ~CMomChartData() = default;
    // Major number 5 is the layout with the position word; see the branches in Read for what 2, 3
    // and 4 hold.
    virtual Util::CVersion Version() const { return Util::CVersion(5, 1); }
    virtual Data::Key KeyID() const { return 400435; }

    const Data::CGraphData& GraphData() const { return m_graph; }
    // Title and user points are part of the graph and are replaced with it.
    void SetGraphData(const Data::CGraphData& graph) { m_graph = graph; }
    KavroString<wchar_t> Title() const { return m_graph.Title(); }
    int Section() const { return m_section; }
    double Position() const { return m_position; }
    void SetSection(int section, double position)
    {
        m_section = section;
        m_position = position;
    }
    int IncLoadCase() const { return m_incLoadCase; }
    void SetIncLoadCase(int value) { m_incLoadCase = value; }
    int NumCurve() const { return m_numCurve; }
    /// The axial list is cleared and refilled with n zeros (n below 0 counts as 0).
    void SetNumCurve(int n);
    int NumPoint() const { return m_numPoint; }
    // Changes the number alone; the graph and the axial list stay as they are.
    void SetNumPoint(int value) { m_numPoint = value; }
    /// 0 <= i < number of curves; outside, nothing is set and 0 is read.
    void SetAxialLoad(int i, double value);
    double AxialLoad(int i) const;
    const std::set<int>& AnalCases() const { return m_analCases; }
    // Taken by value and moved in, so a caller can hand over its set with std::move and avoid a
    // copy.
    void SetAnalCases(std::set<int> cases) { m_analCases = std::move(cases); }

    void ClearUserPoints() { m_graph.ClearPointData(); }
    /// Stored unchanged.
    void AddUserPoint(const Vec2<double>& v, KavroString<wchar_t> name);
    int NumUserPoint() const { return m_graph.NumPointData(); }
    Vec2<double> UserPointValue(int i) const;
    KavroString<wchar_t> UserPointLabel(int i) const;

    CMomChartData& Read(const Data::FileIO::CDataFile& file);
    void Write(Data::FileIO::CDataFile& file) const;

private:
    Data::CGraphData m_graph;
    int m_section = 1;
    double m_position = 0.0;
    int m_incLoadCase = 0;
    // Stored apart from the axial list's size. SetNumCurve keeps the two in step for n of 0 or
    // more.
    int m_numCurve = 0;
    int m_numPoint = 0;
    std::vector<double> m_axial;
    std::set<int> m_analCases;
};

// Result of a moment/curvature chart with two graphs, creep coefficients and axial loads. The two
// lists grow differently: SetCreep extends its list when needed, while the axial list gets its
// size from the curve count and ignores positions beyond it.
class PXDATA_API CMKChartData
{
public:
    CMKChartData() = default;
    CMKChartData(int chart, int section, double position, int numCurve, int numPoint,
                 const KavroString<wchar_t>& title);
    explicit CMKChartData(const Data::FileIO::CDataFile& file);
    // As copy operations and a destructor are declared and no move operations, moving this type
    // copies it, also at the end of Read.
    CMKChartData(const CMKChartData&) = default;
    CMKChartData& operator=(const CMKChartData&) = default;

    virtual ~CMKChartData() = default;
    virtual Util::CVersion Version() const { return Util::CVersion(4, 1); }
    virtual Data::Key KeyID() const { return 400437; }

    /// Graph data 0 or 1 (any other index reads graph data 1).
    const Data::CGraphData& GraphData(int i) const { return m_graphs[i == 0 ? 0 : 1]; }
    // Takes 0 or 1 and ignores other indices.
    void SetGraphData(int i, const Data::CGraphData& graph);
    const KavroString<wchar_t>& Title() const { return m_title; }
    void SetTitle(const KavroString<wchar_t>& title) { m_title = title; }
    int Chart() const { return m_chart; }
    void SetChart(int value) { m_chart = value; }
    int Section() const { return m_section; }
    double Position() const { return m_position; }
    void SetSection(int section, double position)
    {
        m_section = section;
        m_position = position;
    }
    int NumCurve() const { return m_numCurve; }
    /// The axial list is resized to n, keeping its first values, new ones 0.
    void SetNumCurve(int n);
    int NumPoint() const { return m_numPoint; }
    void SetNumPoint(int value) { m_numPoint = value; }
    double MomentAngle() const { return m_momentAngle; }
    void SetMomentAngle(double value) { m_momentAngle = value; }
    double MqMg() const { return m_mqmg; }
    void SetMqMg(double value) { m_mqmg = value; }
    LoadTerm Term() const { return m_term; }
    void SetTerm(LoadTerm value) { m_term = value; }
    /// Grows with zeros; a negative i changes nothing.
    void SetCreep(int i, double value);
    double Creep(int i) const;
    int NumCreep() const { return static_cast<int>(m_creep.size()); }
    // Outside the axial list nothing is set, and AxialLoad reads 0 there.
    void SetAxialLoad(int i, double value);
    double AxialLoad(int i) const;

    CMKChartData& Read(const Data::FileIO::CDataFile& file);
    void Write(Data::FileIO::CDataFile& file) const;

private:
    // Graph 1 came with version 4; older records fill graph 0 only.
    std::array<Data::CGraphData, 2> m_graphs;
    KavroString<wchar_t> m_title;
    int m_chart = 0;
    int m_section = 1;
    // Like m_relPos of CNMChartData, absent from the record and kept by Read.
    double m_position = 0.0;
    int m_numCurve = 0;
    int m_numPoint = 24;
    double m_momentAngle = 0.0;
    double m_mqmg = 1.0;
    // A new object starts with the long term, whereas CMKChart starts with the short one.
    LoadTerm m_term = Data::LOADTERM_LONG;
    std::vector<double> m_creep;
    std::vector<double> m_axial;
};

} // namespace Kavro::LegacyData
