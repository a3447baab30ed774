#pragma once

// The CSV export of chosen case results of one task: a units block, the cases without
// serviceability results, then one table per selected result kind, strength tables first.
// The file is built in memory as lines and written as UTF-8.
//
// Every number goes through `Kavro::StringFrom` in the project's display units. Text cells that
// come from the project (grade names, material words) are made safe for spreadsheets: a cell
// beginning with "=", "+", "-" or "@" gets a leading apostrophe, and a cell holding a comma, a
// quote or a line break is quoted as RFC 4180 asks, so that a name can neither become a formula
// nor shift the columns.

#include "PxExport.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Vec.h"
#include "model/CPellixData.h"
#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "model/PellixSection.h"
#include "model/Stiffness.h"
#include "results/CCrack.h"
#include "results/CaseDetails.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Kavro
{
class PellixApp;
}

namespace Kavro::Pellix
{

class PELLIXLOGIC_API CsvBuilder
{
public:
    struct PELLIXLOGIC_API ULSOptions
    {
        bool stressStrainProfile = false;
        bool stressStrainRebar = false;
        bool appliedLoad = false;
        bool failureLoad = false;
        bool responseDeformation = false;
        bool failureDeformation = false;
        bool appliedDeformation = false;
        bool responseLoad = false;

        ULSOptions() = default;
        explicit ULSOptions(bool flag);
    };

    struct PELLIXLOGIC_API SLSOptions
    {
        bool stressStrainProfile = false;
        bool stressStrainRebar = false;
        bool appliedLoad = false;
        bool responseDeformation = false;
        bool interpolatedStrainPlane = false;
        bool appliedDeformation = false;
        bool responseLoad = false;
        bool stiffness = false;
        bool crackResults = false;
        /// Selects no table; it only makes the serviceability results be generated.
        bool crackResultsPerFace = false;

        SLSOptions() = default;
        explicit SLSOptions(bool flag);
    };

    struct PELLIXLOGIC_API CsvOptions
    {
        ULSOptions uls;
        SLSOptions sls;

        CsvOptions() = default;
        explicit CsvOptions(bool flag) : uls(flag), sls(flag) {}
        bool IsAnyULSOptionSelected() const;
        bool IsAnySLSOptionSelected() const;
    };

    /// Zero-based section, task and case indices.
    struct PELLIXLOGIC_API CommonInformation
    {
        int iSec = 0;
        int iTask = 0;
        int iCase = 0;

        CommonInformation(int section, int task, int caseIndex)
            : iSec(section), iTask(task), iCase(caseIndex)
        {
        }
        /// "Section,Task,Case, ".
        static std::string CommonHeading();
        /// The three indices counted from 1, each followed by ",".
        std::string CommonData() const;
    };

    struct ULSCaseInformation : CommonInformation
    {
        Data::Pellix9::CaseULSDetails details;
        ULSCaseInformation(int s, int t, int c, Data::Pellix9::CaseULSDetails d)
            : CommonInformation(s, t, c), details(std::move(d))
        {
        }
    };
    struct SLSCaseInformation : CommonInformation
    {
        Data::Pellix9::CaseSLSDetails details;
        SLSCaseInformation(int s, int t, int c, Data::Pellix9::CaseSLSDetails d)
            : CommonInformation(s, t, c), details(std::move(d))
        {
        }
    };
    /// A record of one component (numbered from 1) of one case.
    template <class Result> struct ResultInformation : CommonInformation
    {
        int component = 0;
        Result result;
        ResultInformation(int s, int t, int c, int comp, Result r)
            : CommonInformation(s, t, c), component(comp), result(std::move(r))
        {
        }
    };
    using PointULSResultInformation = ResultInformation<Data::Pellix9::PointULSResult>;
    using BarULSResultInformation = ResultInformation<Data::Pellix9::BarULSResult>;
    using PointSLSResultInformation = ResultInformation<Data::Pellix9::PointSLSResult>;
    using BarSLSResultInformation = ResultInformation<Data::Pellix9::BarSLSResult>;
    using CrackResultInformation = ResultInformation<Data::Pellix::CCrack>;

    explicit CsvBuilder(PellixApp& app) : m_app(&app) {}
    CsvBuilder(const CsvBuilder&) = default;
    CsvBuilder(CsvBuilder&&) = default;
    CsvBuilder& operator=(const CsvBuilder&) = default;
    CsvBuilder& operator=(CsvBuilder&&) = default;
    virtual ~CsvBuilder() = default;

    /// Builds the file's lines for `cases` (zero-based, in the order wanted). Only the tables of
    /// the limit states the task solves are written: a strength task has no serviceability
    /// tables and no list of cases without them, a serviceability task no strength tables.
    /// @throws std::out_of_range ("invalid vector subscript") for an invalid section or task,
    /// before any line is written.
    const std::vector<std::string>&
    BuildCaseDetails(int iSec, int iTask, const std::vector<int>& cases, const CsvOptions& options);
    /// Writes the lines as UTF-8, each ended by a line feed.
    /// @throws std::runtime_error "Failed to create the csv file: ..." when the file cannot be
    /// created or written completely.
    void SaveFile(const std::filesystem::path& path) const;
    /// The options of the page's "exportOptions" array; elements without a string "varName"
    /// and an integer "id" are skipped.
    static CsvOptions GetCsvOptions(const rapidjson::Value& exportOptions);

    const std::vector<int>& FailedCases() const { return m_failed_cases; }

protected:
    virtual std::vector<ULSCaseInformation> GenerateULSResults(int iSec, int iTask,
                                                               const std::vector<int>& cases) const;
    /// One record per case that has serviceability results; the others are listed in
    /// m_failed_cases. A case whose strength record failed has none; with no strength records
    /// (a serviceability task) every case has them.
    virtual std::vector<SLSCaseInformation>
    GenerateSLSResults(int iSec, int iTask, const std::vector<int>& cases,
                       const std::vector<ULSCaseInformation>& uls);

    void AddUnits();
    void AddFailedCasesString();
    void AddSideHeading(const std::string& title);
    std::string GetFailedCasesString() const;

    std::string Load_String(const Data::Pellix9::PellixLoad& load) const;
    std::string DeformationString(const Data::Pellix9::Deformation& deformation) const;
    std::string
    DeformationWithNeutralAxisString(const Data::Pellix9::Deformation& deformation) const;
    std::string InterpolatedStrainString(const Data::Pellix9::Deformation& deformation,
                                         double zeta) const;
    std::string StiffnessString(const Data::Pellix9::Stiffness& stiffness) const;
    KavroString<wchar_t> PositionString(const Vec2<double>& position) const;
    static std::string Join(const std::vector<std::string>& items, const std::string& separator);
    static KavroString<wchar_t> Join(const std::vector<KavroString<wchar_t>>& items,
                                     const KavroString<wchar_t>& separator);

    void AddLoadLineWithUtilisation(const ULSCaseInformation& record);
    void AddDeformationLineWithUtilisation(const ULSCaseInformation& record);
    /// Whether the case has a strain plane of its own: every case of a deformation task, a load
    /// case only where its strength answer did not fail.
    bool HasStrainPlane(const ULSCaseInformation& record) const;
    /// Whether the case has a deformation utilisation that an envelope can name: a plane and a
    /// finite utilisation.
    bool HasDeformationUtilisation(const ULSCaseInformation& record) const;
    /// Whether the case has a load, and with it a failure point on its ray: every case of a load
    /// task; a case of a deformation task only where its plane lies within the strain limits (a
    /// plane beyond them carries no load the section can give), as the case results say.
    bool HasLoad(const ULSCaseInformation& record) const;
    void AddLoadWithMomentRatio(const ULSCaseInformation& record);
    void AddLoadLineWithMomentRatio(const ULSCaseInformation& record);

    void BuildULSAppliedLoads(const std::vector<ULSCaseInformation>& uls);
    void BuildULSAppliedDeformations(const std::vector<ULSCaseInformation>& uls);
    void BuildULSLoadsAtFailure(const std::vector<ULSCaseInformation>& uls);
    void BuildULSDeformationsAtFailure(const std::vector<ULSCaseInformation>& uls);
    void BuildULSLoadsAtDeformations(const std::vector<ULSCaseInformation>& uls);
    void BuildULSDeformationsAtLoads(const std::vector<ULSCaseInformation>& uls);

    void BuildSLSAppliedLoads(const std::vector<SLSCaseInformation>& sls);
    void BuildSLSAppliedDeformations(const std::vector<SLSCaseInformation>& sls);
    void BuildSLSInterpolatedStrain(const std::vector<SLSCaseInformation>& sls);
    void BuildSLSLoadsAtDeformations(const std::vector<SLSCaseInformation>& sls);
    void BuildSLSDeformationsAtLoads(const std::vector<SLSCaseInformation>& sls);
    void BuildStiffnessResults(const std::vector<SLSCaseInformation>& sls);

    // Stress-strain and crack tables.
    void BuildULSProfileStressStrains(const std::vector<ULSCaseInformation>& uls);
    void BuildULSBarStressStrains(const std::vector<ULSCaseInformation>& uls);
    void BuildProfileSLSStressStrains(const std::vector<SLSCaseInformation>& sls);
    void BuildBarSLSStressStrains(const std::vector<SLSCaseInformation>& sls);
    void BuildCrackResults(const std::vector<SLSCaseInformation>& sls);

    std::string PointULSResultString(const Data::Pellix9::PointULSResult& result) const;
    std::string PointSLSResultString(const Data::Pellix9::PointSLSResult& result) const;
    std::string BarULSResultString(const Data::Pellix9::BarULSResult& result) const;
    std::string BarSLSResultString(const Data::Pellix9::BarSLSResult& result) const;
    std::string CrackResultString(const Data::Pellix::CCrack& crack) const;
    std::string BS8110CrackResultString(const Data::Pellix::CCrack& crack) const;
    std::string BS5400CrackResultString(const Data::Pellix::CCrack& crack) const;
    std::string EC2CrackResultString(const Data::Pellix::CCrack& crack) const;
    std::string CSAS6CrackResultString(const Data::Pellix::CCrack& crack) const;
    std::string CrackResultHeader() const;
    static int CrackResultsSize(const std::vector<SLSCaseInformation>& sls);

    bool HasBS8110TensionModel(int iSec);

    /// The text of a cell from the project, made safe (see the file comment).
    static std::string TextCell(const KavroString<wchar_t>& text);

    PellixApp* m_app;
    std::vector<std::string> m_lines;
    bool m_is_interpolated_model = false;
    bool m_has_bs8110_tension_model = false;
    int m_task_action = 1;
    std::vector<int> m_failed_cases;
    bool m_is_strength_reduction = false;

private:
    enum class CrackFamily
    {
        BS8110,
        BS5400,
        EC2,
        CSAS6,
        None
    };
    CrackFamily Family() const;
    double Factor(int dimension) const;
    std::string Num(double value) const;
    // The SLS values of a record: both, the cracked or the uncracked, by the model flags.
    template <class Write> std::string SlsPair(Write write) const;
    template <class Info, class Rows, class Cells, class MaxMin>
    void BuildStressStrainTable(const std::string& title, const std::string& columns,
                                const Rows& rows, Cells cells, MaxMin maxMin, bool sls);
};

} // namespace Kavro::Pellix
