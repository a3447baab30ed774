#pragma once

#include "PxExport.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"

namespace Kavro::Pellix
{

/// Which serviceability values a task shows.
class PELLIXLOGIC_API ResultDisplayRules
{
public:
    /// The document must outlive the rules.
    explicit ResultDisplayRules(const Data::CPellixData& data);

    /// True when a concrete component the task includes uses the BS 8110 serviceability
    /// tension model and none uses the interpolated one: such a task shows cracked values only.
    /// @throws std::out_of_range for a task index outside the section's tasks.
    bool ShouldShowOnlyCrackedSlsResults(const Data::Pellix9::PellixSection& section,
                                         int iTask) const;

private:
    const Data::CPellixData& m_data;
};

} // namespace Kavro::Pellix
