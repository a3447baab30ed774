#pragma once

// Analysis tasks and cases of the older project model: what to solve for which section and
// which cases, and each case's limit state, load term, creep and crack-width inputs.

#include "PxExport.h"
#include "VmData/CCaseDesc.h"
#include "VmData/DataFile.h"
#include "VmData/Enums.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/Entity.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Version.h"
#include "legacy/AnalEnums.h"
#include "legacy/AnalParam.h"
#include "legacy/Charts.h"

#include <array>
#include <set>
#include <vector>

namespace Kavro::LegacyData::Pellix
{

class PXDATA_API CAnalTask : public NamedEntity
{
public:
    explicit CAnalTask(int section = 0, Soln solution = SOLN_NONE);
    CAnalTask(const KavroString<wchar_t>& name, int section, Soln solution, bool interactive);
    /// A `CAnalTask(0, 0)` read with `Read`.
    explicit CAnalTask(const Data::FileIO::CDataFile& file);
    CAnalTask(const CAnalTask&) = default;
    CAnalTask& operator=(const CAnalTask&) = default;
    ~CAnalTask() override;
    /// A new copy owned by the caller.
    virtual CAnalTask* Clone() const;

    /// The task's name and the chart name of all three charts.
    void SetName(const KavroString<wchar_t>& name);

    Soln Solution() const { return m_solution; }
    bool Solution(Soln s) const { return m_solution == s; }
    /// Another solution clears the case list; 1, 2, 4, 5 and 6 set state 1 and option 1.
    void SetSolution(Soln s);
    LoadState State() const { return m_state; }
    void SetState(LoadState state) { m_state = state; }
    bool IsULS() const { return m_state == Data::LOADSTATE_ULS; }
    bool IsSLS() const { return m_state == Data::LOADSTATE_SLS; }
    bool IsChart() const
    {
        return m_solution == SOLN_MYYMZZ || m_solution == SOLN_NM || m_solution == SOLN_MKAPPA;
    }
    AnalOp AnalOption() const { return m_analOption; }
    void SetAnalOption(AnalOp option) { m_analOption = option; }
    const CAnalParam& AnalParam() const { return m_analParam; }
    void SetAnalParam(const CAnalParam& param) { m_analParam = param; }
    int NumIter() const { return m_analParam.NumIter(); }
    const Design::CAnalGamma& Gamma() const { return m_gamma; }
    void SetGamma(const Design::CAnalGamma& gamma) { m_gamma = gamma; }

    double Phi() const { return m_phi; }
    void SetPhi(float phi) { m_phi = phi; }
    void SetCodePhi() { m_phi = 0.0; }
    void SetIgnorePhi() { m_phi = 1.0; }
    bool CodePhi() const { return m_phi == 0.0; }
    bool IgnorePhi() const;
    bool UserPhi() const { return !CodePhi() && !IgnorePhi(); }

    int FixParam() const { return m_fixParam; }
    void SetFixParam(int fix) { m_fixParam = fix; }
    static KavroString<wchar_t> FixParamDesc(int fix, bool p);
    KavroString<wchar_t> FixParamDesc(bool p) const { return FixParamDesc(m_fixParam, p); }

    int Section() const { return m_section; }
    /// Another section clears the case list and the inactive set; the component becomes 0 and
    /// the charts take the section.
    void SetSection(int section);
    const std::set<int>& Inactive() const { return m_inactive; }
    void SetInactive(std::set<int> inactive) { m_inactive = std::move(inactive); }
    int Component() const { return m_component; }
    void SetComponent(int component) { m_component = component; }
    double Cnom() const { return m_cnom; }
    void SetCnom(double cnom) { m_cnom = cnom; }

    int NumAnalCase() const { return static_cast<int>(m_analCases.size()); }
    /// The case number at 0-based position i; 0 outside the list.
    int AnalCase(int i) const;
    const std::vector<int>& AnalCase() const { return m_analCases; }
    void AddAnalCase(int n) { m_analCases.push_back(n); }
    /// Grows the list with zeros to i + 1 entries when needed; a negative i changes nothing.
    void SetAnalCase(int i, int n);
    bool AnalCaseExist(int n) const;
    /// Removes the first entry equal to n.
    void DeleteAnalCase(int n);
    void ClearAnalCases() { m_analCases.clear(); }

    bool Interactive() const { return m_interactive; }
    /// `Interactive` and the `Advanced` flag of the three charts.
    void SetInteractive(bool value);

    const Data::CNMChart& SpecNM() const { return m_specNM; }
    void SetSpecNM(const Data::CNMChart& chart) { m_specNM = chart; }
    const Data::CMomChart& SpecMyyMzz() const { return m_specMyyMzz; }
    void SetSpecMyyMzz(const Data::CMomChart& chart) { m_specMyyMzz = chart; }
    const Data::CMKChart& SpecMKappa() const { return m_specMKappa; }
    void SetSpecMKappa(const Data::CMKChart& chart) { m_specMKappa = chart; }
    /// The common part of the solution's chart; null for a solution without a chart.
    const Data::CChart* ChartBase() const;

    TaskStatus Status() const { return m_status; }
    bool Status(TaskStatus t) const { return m_status == t; }
    void SetStatus(TaskStatus status) { m_status = status; }

    /// Reads the stored version (checked) and the fields. The record holds neither the state,
    /// the analysis option, phi nor the inactive set; the factor table is emptied.
    CAnalTask& Read(const Data::FileIO::CDataFile& file);
    /// Checks the solution and the fixed parameter first, so that a value without a keyword
    /// throws before anything is written.
    void Write(Data::FileIO::CDataFile& file) const;
    static Data::Key KeyID() { return 400431; }
    static Util::CVersion Version() { return Util::CVersion(1, 1); }

private:
    Soln m_solution = SOLN_NONE;
    LoadState m_state = Data::LOADSTATE_ULS;
    AnalOp m_analOption = ANALOP_AT_LIMIT;
    CAnalParam m_analParam;
    Design::CAnalGamma m_gamma;
    double m_phi = 0.0;
    int m_fixParam = 0;
    int m_section = 0;
    std::set<int> m_inactive;
    int m_component = 0;
    double m_cnom = 0.0;
    std::vector<int> m_analCases;
    bool m_interactive = false;
    Data::CNMChart m_specNM;
    Data::CMomChart m_specMyyMzz;
    Data::CMKChart m_specMKappa;
    TaskStatus m_status = Data::TASKSTATUS_DEFINED;
};

class PXDATA_API CAnalCase : public NamedEntity
{
public:
    CAnalCase() : CAnalCase(KavroString<wchar_t>(), Data::LOADSTATE_ULS, Data::LOADTERM_SHORT) {}
    CAnalCase(const KavroString<wchar_t>& name, LoadState state, LoadTerm term);
    /// A default case read with `Read`.
    explicit CAnalCase(const Data::FileIO::CDataFile& file);
    CAnalCase(const CAnalCase&) = default;
    CAnalCase& operator=(const CAnalCase&) = default;
    ~CAnalCase() override;
    virtual CAnalCase* Clone() const;

    int Section() const { return m_section; }
    void SetSection(int section) { m_section = section; }
    LoadState State() const { return m_state; }
    void SetState(LoadState state) { m_state = state; }
    LoadTerm Term() const { return m_term; }
    void SetTerm(LoadTerm term) { m_term = term; }
    void SetMatState(LoadState state, LoadTerm term)
    {
        m_state = state;
        m_term = term;
    }
    const Data::CCaseDesc& LoadDesc() const { return m_loadDesc; }
    void SetLoadDesc(const Data::CCaseDesc& desc) { m_loadDesc = desc; }
    double PrestressFactor() const { return m_prestressFactor; }
    void SetPrestressFactor(double value) { m_prestressFactor = value; }
    int ConstraintCase() const { return m_constraintCase; }
    void SetConstraintCase(int value) { m_constraintCase = value; }

    /// 0 at or past the end.
    double CreepCoef(int i) const;
    /// i = -1 sets every entry; otherwise the list grows with zeros to i + 1 entries.
    void SetCreepCoef(int i, double value);
    void DeleteCreepCoef(int i);
    int NumCreepCoef() const { return static_cast<int>(m_creep.size()); }
    double ZetaMin(int i) const;
    void SetZetaMin(int i, double value);
    int NumZetaMin() const { return static_cast<int>(m_zeta.size()); }
    /// True at or past the end.
    bool IsActive(int i) const;
    /// i = -1 sets every flag; otherwise the list grows with true flags to i + 1 entries.
    void SetActive(int i, bool value);
    int NumActive() const { return static_cast<int>(m_active.size()); }

    double MqMgRatio() const { return m_mqmgRatio; }
    void SetMqMgRatio(double value) { m_mqmgRatio = value; }
    Design::CrackEq CrackEqn() const { return m_crackEqn; }
    void SetCrackEqn(Design::CrackEq value) { m_crackEqn = value; }
    double CNom() const { return m_cnom; }
    void SetCNom(double value) { m_cnom = value; }
    Design::Duration DurationFact() const { return m_duration; }
    void SetDurationFact(Design::Duration value) { m_duration = value; }
    /// Direction 2 the first ratio, any other direction the second.
    double MEqeMEd(int direction) const { return direction == 2 ? m_meqe2 : m_meqe3; }
    /// Direction 2 or 3; any other direction changes nothing.
    void SetMEqeMEd(int direction, double value);
    /// `MEqeMEd(direction)` times the first creep coefficient (0 without creep coefficients).
    double EffCreepRatio(int direction) const { return MEqeMEd(direction) * CreepCoef(0); }
    double Kt() const { return m_duration == Design::DURATION_INSTANTANEOUS ? 0.6 : 0.4; }
    double Beta() const { return m_duration == Design::DURATION_INSTANTANEOUS ? 1.0 : 0.5; }

    /// Result slot i (0 to 8); 0 outside.
    double Uls(int i) const;
    /// Writes slot i (0 to 8) of a const case; nothing outside.
    void SetUls(int i, double value) const;

    double Phi() const { return m_phi; }
    void SetPhi(float phi) { m_phi = phi; }
    void SetCodePhi() { m_phi = 0.0; }
    void SetIgnorePhi() { m_phi = 1.0; }
    bool CodePhi() const { return m_phi == 0.0; }
    bool IgnorePhi() const;
    bool UserPhi() const { return !CodePhi() && !IgnorePhi(); }

    /// Binary files (type 0): the stored version and the fields of that version; other types:
    /// the keyword form, the same field list `Write` writes.
    CAnalCase& Read(const Data::FileIO::CDataFile& file);
    void Write(Data::FileIO::CDataFile& file) const;
    static Data::Key KeyID() { return 400432; }
    static Util::CVersion Version() { return Util::CVersion(13, 1); }

private:
    void ReadBinary(const Data::FileIO::CDataFile& file);
    void ReadKeyword(const Data::FileIO::CDataFile& file);
    void WriteKeyword(Data::FileIO::CDataFile& file) const;

    int m_section = 0;
    LoadState m_state = Data::LOADSTATE_ULS;
    LoadTerm m_term = Data::LOADTERM_SHORT;
    Data::CCaseDesc m_loadDesc;
    double m_prestressFactor = 1.0;
    int m_constraintCase = 0;
    std::vector<double> m_creep;
    std::vector<double> m_zeta;
    std::vector<bool> m_active;
    double m_mqmgRatio = 1.0;
    Design::CrackEq m_crackEqn = Design::CRACKEQ_0;
    double m_cnom = 0.0;
    Design::Duration m_duration = Design::DURATION_NORMAL;
    double m_meqe2 = 0.7;
    double m_meqe3 = 0.7;
    double m_phi = 0.0;
    mutable std::array<double, 9> m_uls{};
};

} // namespace Kavro::LegacyData::Pellix
