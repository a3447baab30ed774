/*
 * Asks the document two questions about a task's SLS material models, and keeps no state besides
 * its reference to that document.
 */
#include "logic/ResultDisplayRules.h"

namespace Kavro::Pellix
{

ResultDisplayRules::ResultDisplayRules(const Data::CPellixData& data) : m_data(data) {}

bool ResultDisplayRules::ShouldShowOnlyCrackedSlsResults(
    const Data::Pellix9::PellixSection& section, int iTask) const
{
    // A task that has both models gives false.
    return m_data.HasMaterialModel(section, iTask, Data::LOADSTATE_SLS,
                                   Data::MATMODEL_BS8110_PT2) &&
           !m_data.HasMaterialModel(section, iTask, Data::LOADSTATE_SLS,
                                    Data::MATMODEL_INTERPOLATED);
}

} // namespace Kavro::Pellix
