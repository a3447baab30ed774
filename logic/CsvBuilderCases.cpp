/*
 * Gathers the strength and serviceability details of one task's cases; the strength records are
 * made first, since their status decides which cases get a serviceability record.
 */
#include "logic/CsvBuilder.h"

#include "logic/PellixApp.h"
#include "model/OutputOptions.h"

namespace Kavro::Pellix
{

std::vector<CsvBuilder::ULSCaseInformation>
CsvBuilder::GenerateULSResults(int iSec, int iTask, const std::vector<int>& cases) const
{
    const Data::Pellix9::UlsOutputOptions options(true);
    std::vector<ULSCaseInformation> records;
    records.reserve(cases.size());
    for (const int c : cases)
        records.emplace_back(iSec, iTask, c, m_app->CaseULSDetails(iSec, iTask, c, options, true));
    return records;
}

std::vector<CsvBuilder::SLSCaseInformation>
CsvBuilder::GenerateSLSResults(int iSec, int iTask, const std::vector<int>& cases,
                               const std::vector<ULSCaseInformation>& uls)
{
    // Holds the cases held back by the latest call only, numbered from one: index 4 is stored as
    // 5.
    m_failed_cases.clear();
    const Data::Pellix9::SlsOutputOptions options(true);
    std::vector<SLSCaseInformation> records;
    // Without strength records (a serviceability task) no case is held back.
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // Records match cases by position, so `uls` must follow the order of `cases`; a case past
        // its end counts as failed.
        if (uls.empty() || (i < uls.size() && uls[i].details.status))
            records.emplace_back(iSec, iTask, cases[i],
                                 m_app->CaseSLSDetails(iSec, iTask, cases[i], options, true));
        else
            m_failed_cases.push_back(cases[i] + 1);
    }
    return records;
}

} // namespace Kavro::Pellix
