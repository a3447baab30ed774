#pragma once

// The project model of the older module-file world: one design code with its code-data objects,
// grades, sections, loads, analysis tasks, cases and results keyed by number, the saved program
// state, cover, view and analysis settings records and three chart data sets. Filled and walked
// by the module file and the keyword text files.

#include "PxExport.h"
#include "VmData/CBarHelper.h"
#include "VmData/CConcCode.h"
#include "VmData/CCover.h"
#include "VmData/CGradeHelper.h"
#include "VmData/CMat.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/CRebarHelper.h"
#include "VmData/CSecLoad.h"
#include "VmData/CSection.h"
#include "VmData/DataFile.h"
#include "VmData/KeyInfo.h"
#include "VmData/ModelData.h"
#include "VmUtil/StringConv.h"
#include "VmUtil/UniqueName.h"
#include "legacy/AnalTask.h"
#include "legacy/ChartData.h"
#include "legacy/CodeData.h"
#include "legacy/Spec.h"
#include "legacy/ViewSpec.h"
#include "results/CAnalResult.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace Kavro::LegacyData
{

class PXDATA_API CPellixData : public CModelData
{
public:
    /// The saved program state.
    class PXDATA_API CState
    {
    public:
        CState() = default;
        /// Note the order: task before case, as in the file.
        CState(int section, int component, int task, int analysisCase, int status)
            : m_section(section), m_component(component), m_case(analysisCase), m_task(task),
              m_status(status)
        {
        }
        explicit CState(const Data::FileIO::CDataFile& file);

        int Section() const { return m_section; }
        void SetSection(int value) { m_section = value; }
        int Component() const { return m_component; }
        void SetComponent(int value) { m_component = value; }
        int Case() const { return m_case; }
        void SetCase(int value) { m_case = value; }
        int Task() const { return m_task; }
        void SetTask(int value) { m_task = value; }
        int Status() const { return m_status; }
        void SetStatus(int value) { m_status = value; }

        /// The record's fields after its module header (the module version is checked).
        CState& Read(const Data::FileIO::CDataFile& file);
        void Write(Data::FileIO::CDataFile& file) const;
        static Data::Key KeyID() { return 400016; }
        static Util::CVersion Version() { return Util::CVersion(1, 1); }

    private:
        int m_section = 0;
        int m_component = 0;
        int m_case = 0;
        int m_task = 0;
        int m_status = 0;
    };

    /// Design code 7 (EN 1992-1-1) without country.
    CPellixData();
    /// The given design code, whether or not supported.
    explicit CPellixData(const Data::Design::CConcCode& code);
    CPellixData(const CPellixData& other);
    CPellixData& operator=(const CPellixData& other);
    ~CPellixData() override;

    // ---- design code ----
    /// Stores the code and selects its current code data (null for a code without).
    void SetDesignCode(const Data::Design::CConcCode& code);
    Data::Design::CConcCode DesignCode() const { return m_code; }
    /// Codes with current code data: 3 to 25, 28, 30, 33, 38, 39, 40, 42, 43, 45, 46, 49.
    static bool DesignCodeSupported(const Data::Design::CConcCode& code);
    const Data::Design::CConcCodeData* CodePtr() const { return m_codePtr; }
    Data::Design::CConcCodeData* CodePtr() { return m_codePtr; }
    /// The code-data member of the stored code, looked up afresh; null for a code without one.
    const Data::Design::CConcCodeData* CodeData() const;
    Data::Design::CConcCodeData* CodeData();
    int NumMaterialType() const { return NumMaterialType(m_code); }
    bool ValidMaterialType(int type) const { return ValidMaterialType(type, m_code); }
    bool IncludeFrp() const { return !m_code.IsAS() && !m_code.IsIS456(); }
    bool IncludeGeneric() const { return true; }

    // ---- type tables ----
    static int NumMemberType() { return 6; }
    static int MemberType(int i);
    static bool ValidMemberType(int type);
    static int NumMaterialType(const Data::Design::CConcCode& code);
    static int MaterialType(int i);
    static bool ValidMaterialType(int type, const Data::Design::CConcCode& code);
    static int NumMaterialKey() { return 7; }
    static int MaterialKey(int i);

    // ---- simple members ----
    const Data::CCover& Cover() const { return m_cover; }
    Data::CCover& Cover() { return m_cover; }
    void SetCover(const Data::CCover& cover) { m_cover = cover; }
    Pellix::CViewSpec ViewSpec() const { return m_viewSpec; }
    void SetViewSpec(const Pellix::CViewSpec& spec) { m_viewSpec = spec; }
    Pellix::CViewSettings ViewSettings() const { return m_viewSettings; }
    void SetViewSettings(const Pellix::CViewSettings& settings) { m_viewSettings = settings; }
    Data::Pellix::CSpec SpecPellix() const { return m_spec; }
    void SetSpecPellix(const Data::Pellix::CSpec& spec) { m_spec = spec; }
    const CState& State() const { return m_state; }
    CState& State() { return m_state; }
    void SetState(const CState& state) { m_state = state; }
    int Status() const { return m_state.Status(); }
    void SetStatus(int status) { m_state.SetStatus(status); }
    double ZetaMin(int /*i*/) const { return 0.0; }

    // ---- material tables ----
    // Positions are one-based. A set at a position beyond the table grows it with default
    // grades up to kMaxPosition; a position below 1 or above kMaxPosition, and a get outside
    // 1..count, throw std::out_of_range. Delete at 0 clears the table.
    static constexpr int kMaxPosition = 100000;

    std::vector<Data::Design::CMatConc>& CodeConcMat() { return m_codeConc; }
    std::vector<Data::Design::CMatRebar>& CodeRebarMat() { return m_codeRebar; }
    std::vector<Data::Design::CMatSteel>& CodeSteelMat() { return m_codeSteel; }
    std::vector<Data::Design::CMatFrp>& CodeFrpMat() { return m_codeFrp; }
    const Data::Design::CMatConc& CodeConcMat(int i) const;
    const Data::Design::CMatRebar& CodeRebarMat(int i) const;
    const Data::Design::CMatSteel& CodeSteelMat(int i) const;
    const Data::Design::CMatFrp& CodeFrpMat(int i) const;
    int NumCodeConcMat() const { return static_cast<int>(m_codeConc.size()); }
    int NumCodeRebarMat() const { return static_cast<int>(m_codeRebar.size()); }
    int NumCodeSteelMat() const { return static_cast<int>(m_codeSteel.size()); }
    int NumCodeFrpMat() const { return static_cast<int>(m_codeFrp.size()); }

#define PX_LEGACY_GRADE_TABLE(Kind, Type)                                                          \
    int Num##Kind##Mat() const;                                                                    \
    bool Kind##MatExist(int i) const;                                                              \
    const Type& Kind##Mat(int i) const;                                                            \
    void Set##Kind##Mat(int i, const Type& grade);                                                 \
    void Insert##Kind##Mat(int at, int n);                                                         \
    void Delete##Kind##Mat(int i, int n);                                                          \
    bool Valid##Kind##Name(int i, const KavroString<wchar_t>& name) const;                         \
    bool Validate##Kind##Name(KavroString<wchar_t>& name, int i, bool rename) const;
    PX_LEGACY_GRADE_TABLE(Conc, Data::Design::CMatConc)
    PX_LEGACY_GRADE_TABLE(Rebar, Data::Design::CMatRebar)
    PX_LEGACY_GRADE_TABLE(Steel, Data::Design::CMatSteel)
    PX_LEGACY_GRADE_TABLE(Frp, Data::Design::CMatFrp)
    PX_LEGACY_GRADE_TABLE(Generic, Data::Design::CMat)
#undef PX_LEGACY_GRADE_TABLE

    // ---- by material type (0 generic, 1 steel, 2 concrete, 5 FRP, 6 rebar) ----
    bool MatExist(int type, int i) const;
    int NumMat(int type) const;
    bool ValidMatName(int type, int i, const KavroString<wchar_t>& name) const;
    bool ValidateMaterialName(int type, KavroString<wchar_t>& name, int i, bool rename) const;
    /// The name of user grade i; throws std::invalid_argument "Invalid material type" for
    /// another type and std::out_of_range outside 1..count.
    const KavroString<wchar_t>& MatName(int type, int i) const;
    /// "i : " when `withNumber`, then the grade's name or the table's default name; an unknown
    /// type or position gives only the prefix.
    KavroString<wchar_t> MaterialName(int type, int i, bool withNumber) const;
    /// Position of the first user grade of the type named exactly `name`, else count + 1;
    /// 0 for another type.
    int GetMat(int type, const KavroString<wchar_t>& name) const;
    /// Maps the section's references to code grades (negative, -k for code grade k) onto user
    /// grades of the same name, appending a copy of the code grade when no user grade bears its
    /// name: component grades of steel, concrete and FRP, and for concrete components the bar,
    /// link and smeared reinforcement grades. False, with the components before it mapped, at a
    /// code reference of another type or to a code grade the model does not hold.
    bool MapMaterials(Data::CSection& section);

    /// Makes `name` unique among the names of `table` other than position p (one-based, 0 for
    /// none): trimmed, and when taken, the base with " [m + 1]" after the greatest number m of
    /// the names with that base.
    template <class T>
    static void MakeUnique(KavroString<wchar_t>& name, const std::vector<T>& table, int p);

    // ---- sections, load titles, loads, constraints and applied strains ----
    // Positions are one-based. A set at a position beyond the list grows it with default
    // elements up to kMaxPosition; a set below 1 or above kMaxPosition, and an insert outside
    // 1..count + 1, throw std::out_of_range. Delete at 0 clears the list; otherwise it removes
    // the positions i to i + n - 1 that exist. The const gets answer an empty element for a
    // position outside 1..count; the non-const gets throw std::out_of_range there, so that a
    // change never goes to an element the list does not hold.
    int NumSection() const
    {
        return static_cast<int>(m_sections.size());
    }
    bool SectionExist(int i) const
    {
        return i >= 1 && i <= NumSection();
    }
    const Data::CSection& Section(int i) const;
    Data::CSection& Section(int i);
    /// Stores the section at i, then makes its name unique among the sections (`MakeUnique`).
    void SetSection(int i, const Data::CSection& section);
    /// Replaces the whole list; names are kept as given.
    void SetSections(const std::vector<Data::CSection>& sections);
    void InsertSection(int at, int n);
    void DeleteSection(int i, int n);

    int NumLoadTitle() const
    {
        return static_cast<int>(m_loadTitles.size());
    }
    bool LoadTitleExist(int i) const
    {
        return i >= 1 && i <= NumLoadTitle();
    }
    const KavroString<wchar_t>& LoadTitle(int i) const;
    /// Stores the title at i after `SetUniqueString` has made it differ from the other titles;
    /// the caller's title is changed to what was stored.
    void SetLoadTitle(int i, KavroString<wchar_t>& title);
    void InsertLoadTitle(int at, int n);
    void DeleteLoadTitle(int i, int n);

    int NumLoad() const
    {
        return static_cast<int>(m_loads.size());
    }
    bool LoadExist(int i) const
    {
        return i >= 1 && i <= NumLoad();
    }
    const Data::CSecLoad& Load(int i) const;
    Data::CSecLoad& Load(int i);
    const std::vector<Data::CSecLoad>& Loads() const
    {
        return m_loads;
    }
    void SetLoad(int i, const Data::CSecLoad& load);
    void SetLoads(const std::vector<Data::CSecLoad>& loads);
    void InsertLoad(int at, int n);
    void DeleteLoad(int i, int n);

    int NumConstraint() const
    {
        return static_cast<int>(m_constraints.size());
    }
    bool ConstraintExist(int i) const
    {
        return i >= 1 && i <= NumConstraint();
    }
    const Data::CSecConstraint& Constraint(int i) const;
    Data::CSecConstraint& Constraint(int i);
    std::vector<Data::CSecConstraint> Constraints() const
    {
        return m_constraints;
    }
    void SetConstraint(int i, const Data::CSecConstraint& constraint);
    void SetConstraints(const std::vector<Data::CSecConstraint>& constraints);
    void InsertConstraint(int at, int n);
    void DeleteConstraint(int i, int n);

    int NumAppliedStrain() const
    {
        return static_cast<int>(m_strains.size());
    }
    bool AppliedStrainExist(int i) const
    {
        return i >= 1 && i <= NumAppliedStrain();
    }
    const Data::CAppliedStrain& AppliedStrain(int i) const;
    Data::CAppliedStrain& AppliedStrain(int i);
    std::vector<Data::CAppliedStrain> AppliedStrains() const
    {
        return m_strains;
    }
    void SetAppliedStrain(int i, const Data::CAppliedStrain& strain);
    void SetAppliedStrains(const std::vector<Data::CAppliedStrain>& strains);
    void InsertAppliedStrain(int at, int n);
    void DeleteAppliedStrain(int i, int n);

    /// "i : " when `withNumber`, then the section's name or "Section i"; empty for a section
    /// that does not exist.
    KavroString<wchar_t> SectionName(int i, bool withNumber) const;
    /// Component c (0-based) of section i: the section number when `withSection`, the letter
    /// (`CompString`) and " : " when `withLetter`, then the component's name or "Component "
    /// and its letter; empty for a section or component that does not exist.
    KavroString<wchar_t> ComponentName(int i, int c, bool withLetter, bool withSection) const;
    /// "i : " (a simple analysis case n exists) or "Li : " when `withNumber`, then load title
    /// n or "Load Case n".
    KavroString<wchar_t> LoadCaseName(int n, bool withNumber) const;

    /// Rebar (type 6): some component of section s holds a bar of user rebar grade i (bar
    /// grade index i - 1); other types: some component's analysis grade is i and its material
    /// type is `type`. False for a missing section.
    bool IsMatInSection(int s, int i, int type) const;
    /// No concrete component of section s has a link other than a spiral; true for a missing
    /// section.
    bool SecSpiral(int s) const;
    /// Marks the internal faces of every section.
    void SetBoundaryEdge();
    /// The greatest number of span positions over the sections' member types, at least 1.
    int NumSpanPos() const;
    /// Centroid of the whole section (m); (0, 0) for a missing section.
    Vec2<double> GeometricCentroid(int section) const;
    Vec2<double> GeometricCentroid(const Pellix::CAnalTask& task) const;
    Vec2<double> ElasticCentroid(int /*section*/) const
    {
        return {0.0, 0.0};
    }
    Vec2<double> ElasticCentroid(const Pellix::CAnalTask& /*task*/) const
    {
        return {0.0, 0.0};
    }

    /// Some load or applied strain is in load case n.
    bool LoadCaseExist(int n) const;
    /// The greatest load-case number of the loads and applied strains, 0 when none.
    int NumLoadCase() const;
    /// `NumLoadCase`; with `includeCases` also the highest load case named with a factor other
    /// than 0 by the description of an analysis case.
    int HighestLoadCase(bool includeCases) const;

    // ---- analysis tasks, cases and results ----
    // Three ordered maps keyed by the number a task, case or result carries; numbers are never
    // changed. The const gets answer an empty record for a number that is absent; the
    // non-const `AnalTask` throws std::out_of_range there and the non-const `AnalResult`
    // inserts a default result. Delete (n, count): n = 0 removes all, otherwise the numbers n
    // to n + count - 1 that are present (cases: 1 and above).
    int NumAnalTask() const
    {
        return static_cast<int>(m_tasks.size());
    }
    bool AnalTaskExist(int n) const
    {
        return m_tasks.count(n) != 0;
    }
    int HighestAnalTask() const;
    void SetAnalTask(int n, const Pellix::CAnalTask& task);
    const Pellix::CAnalTask& AnalTask(int n) const;
    Pellix::CAnalTask& AnalTask(int n);
    void DeleteAnalTask(int n, int count);
    void DeleteAllAnalTask()
    {
        m_tasks.clear();
    }

    int NumAnalCase() const
    {
        return static_cast<int>(m_cases.size());
    }
    bool AnalCaseExist(int n) const
    {
        return n >= 1 && m_cases.count(n) != 0;
    }
    int HighestAnalCase() const;
    void SetAnalCase(int n, const Pellix::CAnalCase& analCase);
    /// Case i from element i of the list (i from 1); cases numbered above its length stay.
    void SetAnalCases(const std::vector<Pellix::CAnalCase>& cases);
    const Pellix::CAnalCase& AnalCase(int n) const;
    /// Copies of every case in ascending order of number.
    std::vector<Pellix::CAnalCase> AnalCases() const;
    const std::map<int, Pellix::CAnalCase>& AnalCaseMap() const
    {
        return m_cases;
    }
    void DeleteAnalCase(int n, int count);
    void DeleteAllAnalCase()
    {
        m_cases.clear();
    }

    int NumAnalResult() const
    {
        return static_cast<int>(m_results.size());
    }
    bool AnyResults() const
    {
        return !m_results.empty();
    }
    bool AnalResultExist(int n) const
    {
        return m_results.count(n) != 0;
    }
    int HighestAnalResult() const;
    void SetAnalResult(int n, const Data::Pellix::CAnalResult& result);
    void SetAnalResults(const std::vector<Data::Pellix::CAnalResult>& results);
    const Data::Pellix::CAnalResult& AnalResult(int n) const;
    Data::Pellix::CAnalResult& AnalResult(int n);
    std::vector<Data::Pellix::CAnalResult> AnalResults() const;
    const std::map<int, Data::Pellix::CAnalResult>& AnalResultMap() const
    {
        return m_results;
    }
    void DeleteAnalResult(int n, int count);
    void DeleteAllAnalResult()
    {
        m_results.clear();
    }

    /// Task n exists and is named "TASK n" (prefix in any case, number exactly "%i").
    bool DefaulAnalTaskName(int n) const;
    /// Case n exists and is named "CASE n" (prefix in any case, number exactly "%i").
    bool DefaulAnalCaseName(int n) const;
    /// "n : " (simple case) or "An : " when `withNumber`, then the case's name or "Analysis
    /// Case n"; empty for a case that does not exist.
    KavroString<wchar_t> AnalCaseName(int n, bool withNumber) const;
    /// "An : " when `withNumber`, then `name`, else load title n when `description` is "Ln"
    /// (any case) and the title exists, else "Analysis Case n".
    KavroString<wchar_t> AnalCaseName(int n, const KavroString<wchar_t>& name,
                                      const KavroString<wchar_t>& description,
                                      bool withNumber) const;
    /// " old" becomes " new" in `name` when its upper-case form holds "CASE old"; only whole
    /// numbers count, so case 4 neither matches nor changes " 45".
    static KavroString<wchar_t> MapAnalCaseName(const KavroString<wchar_t>& name, int oldNumber,
                                                int newNumber);
    /// Case n exists and its description is exactly "Ln" ("none" when empty).
    bool AnalCaseIsSimple(int n) const;
    /// The smallest task number listing case c, 0 when none.
    int AnalCaseTask(int c) const;
    /// Task t and case c exist, t lists c and both have the same limit state.
    bool AnalCaseIsActive(int t, int c) const;
    /// Not active, or active with a load case of factor other than 0 that no load or applied
    /// strain is in.
    bool AnalCaseIsIncomplete(int t, int c) const;
    /// CGamma(1, 1, 1, 1) for each user grade section s uses (key 10000 i + type, rebar
    /// 10000 i + 6 + 100 k for bar type k of 1 to 3); empty for a missing section. The states
    /// do not change the result.
    Design::CAnalGamma AnalGamma(int s, int loadState, int designState) const;
    /// The factors of task t's section (`AnalGamma`) applied with the next form.
    void SetAnalTaskGamma(int t, int loadState, int designState);
    /// Task t's factors become `gamma`, or none under a strength-reduction code; a task that
    /// does not exist is left alone.
    void SetAnalTaskGamma(int t, const Design::CAnalGamma& gamma);

    // ---- grade, rebar and bar helpers ----
    // Pick lists from the current code data and the user grades; a user grade named exactly
    // like a code grade takes over that code entry (its name with "*", its own index) instead
    // of being listed twice. A model without current code data gets empty helpers.
    //
    // Grade ids. The grade helper lists user grades by their one-based positions and code
    // grades by the model's negative code references (-k for code grade k), as components refer
    // to them. The rebar helper is where a position becomes a bar's grade: its ids are what bar
    // descriptions store in the bars, and bars keep grade indices 0-based, so user rebar grade
    // i has id i - 1; a code grade that no user grade takes over has id NumRebarMat() + k for
    // the code's grade k (0-based), so that no two grades share an id.
    /// The bar grade index of user rebar grade `position`, and the position of a bar grade
    /// index: the one conversion between the model's one-based positions and bars' indices.
    static int BarGrade(int position)
    {
        return position - 1;
    }
    static int RebarPosition(int barGrade)
    {
        return barGrade + 1;
    }
    /// Type 0 lists every type and the generic materials; 1, 2 or 5 that type only.
    void CreateGradeHelper(Util::CGradeHelper& helper, MatType type) const;
    /// `CreateGradeHelper`, with the code's concrete grade of at most 30 MPa as the default
    /// concrete entry.
    Util::CGradeHelper GradeHelper(MatType type) const;
    void CreateRebarHelper(Util::CRebarHelper& helper) const;
    /// `CreateRebarHelper`, with the code's number of steel bar grades.
    Util::CRebarHelper RebarHelper() const;
    /// The code's bar sizes.
    void CreateBarHelper(Util::CBarHelper& helper) const;
    Util::CBarHelper BarHelper() const;

protected:
    /// The first code entry of `type` named exactly `name` takes over user grade i; false when
    /// there is none.
    bool CheckCodeGradeHelper(Util::CGradeHelper& helper, MatType type, int i,
                              const KavroString<wchar_t>& name) const;
    /// The first code rebar grade whose tag is exactly `name` takes over user rebar grade i
    /// (id i - 1); false when there is none.
    bool CheckCodeRebarHelper(Util::CRebarHelper& helper, int i,
                              const KavroString<wchar_t>& name) const;

public:
    // ---- other tables (filled by the file readers) ----
    const std::vector<KavroString<wchar_t>>& LoadTitles() const
    {
        return m_loadTitles;
    }
    const std::vector<Data::CSection>& Sections() const
    {
        return m_sections;
    }
    const std::map<int, Pellix::CAnalTask>& AnalTasks() const
    {
        return m_tasks;
    }
    std::map<int, Pellix::CAnalTask>& AnalTasks()
    {
        return m_tasks;
    }
    const CNMChartData& NMChartData() const
    {
        return m_nmChart;
    }
    const CMomChartData& MomChartData() const
    {
        return m_momChart;
    }
    const CMKChartData& MKChartData() const
    {
        return m_mkChart;
    }

private:
    using CodeDataSet =
        std::tuple<Data::Design::CACI318_02, Data::Design::CACI318_05, Data::Design::CACI318_08,
                   Data::Design::CACI318_11, Data::Design::CACI318_14, Data::Design::CACI318M_02,
                   Data::Design::CACI318M_05, Data::Design::CACI318M_08, Data::Design::CACI318M_11,
                   Data::Design::CACI318M_14, Data::Design::CAS3600_01, Data::Design::CAS3600_09,
                   Data::Design::CBS8110_85, Data::Design::CBS8110_97, Data::Design::CBS8110_05,
                   Data::Design::CHKCP_87, Data::Design::CHKCP_04, Data::Design::CHKCP_07,
                   Data::Design::CBS5400, Data::Design::CBS5400_IAN70_06, Data::Design::CHKSDM_02,
                   Data::Design::CEC2_04, Data::Design::CEC2_DE_04, Data::Design::CEC2_DK_04,
                   Data::Design::CEC2_ES_04, Data::Design::CEC2_FR_04, Data::Design::CEC2_GB_04,
                   Data::Design::CEC2_IT_04, Data::Design::CEC2_NL_04, Data::Design::CEC2_SG_04,
                   Data::Design::CBS_EC2_PD_06, Data::Design::CBS_EC2_PD_10,
                   Data::Design::CIS456_2000, Data::Design::CCSA_A23_3_04,
                   Data::Design::CCSA_A23_3_14, Data::Design::CCSA_S6_14,
                   Data::Design::CIRC112_2011, Data::Design::CIRSBridge_97>;

    /// The member of `code` in this model's set; null for a code without one.
    Data::Design::CConcCodeData* Member(int code);

    CodeDataSet m_codeData;
    CState m_state;
    Data::Design::CConcCode m_code{0, -1};
    Data::Design::CConcCodeData* m_codePtr = nullptr;
    Data::Pellix::CSpec m_spec;
    Data::CCover m_cover{0.0};
    Pellix::CViewSpec m_viewSpec;
    Pellix::CViewSettings m_viewSettings;
    std::vector<Data::Design::CMatConc> m_codeConc;
    std::vector<Data::Design::CMatRebar> m_codeRebar;
    std::vector<Data::Design::CMatSteel> m_codeSteel;
    std::vector<Data::Design::CMatFrp> m_codeFrp;
    std::vector<Data::Design::CMatConc> m_userConc;
    std::vector<Data::Design::CMatRebar> m_userRebar;
    std::vector<Data::Design::CMatSteel> m_userSteel;
    std::vector<Data::Design::CMatFrp> m_userFrp;
    std::vector<Data::Design::CMat> m_generic;
    std::vector<KavroString<wchar_t>> m_loadTitles;
    std::vector<Data::CSection> m_sections;
    std::vector<Data::CSecLoad> m_loads;
    std::vector<Data::CSecConstraint> m_constraints;
    std::vector<Data::CAppliedStrain> m_strains;
    std::map<int, Pellix::CAnalTask> m_tasks;
    std::map<int, Pellix::CAnalCase> m_cases;
    std::map<int, Data::Pellix::CAnalResult> m_results;
    CNMChartData m_nmChart;
    CMomChartData m_momChart;
    CMKChartData m_mkChart;
};

template <class T>
void CPellixData::MakeUnique(KavroString<wchar_t>& name, const std::vector<T>& table, int p)
{
    name = KavroString<wchar_t>(TrimView(name));
    if (name.empty() || table.empty())
        return;
    bool taken = false;
    for (size_t k = 0; k < table.size() && !taken; ++k)
        taken = static_cast<int>(k) + 1 != p && table[k].Name() == name;
    if (!taken)
        return;
    int number = 0;
    const KavroString<wchar_t> base = BaseOfUniqueName(name, number);
    int greatest = -1;
    for (size_t k = 0; k < table.size(); ++k)
    {
        if (static_cast<int>(k) + 1 == p || table[k].Name().empty())
            continue;
        int other = 0;
        if (BaseOfUniqueName(table[k].Name(), other) == base && other > greatest)
            greatest = other;
    }
    if (greatest >= 0)
        name = base + L" [" + std::to_wstring(greatest + 1) + L"]";
}

} // namespace Kavro::LegacyData
