#pragma once

#include "PxExport.h"
#include "results/CCrack.h"
#include "results/SlsDeformation.h"

#include <map>
#include <vector>

namespace Kavro::Tarnex::Pellix9
{

/// Crack widths by the rules of a task's design code, implemented by the section solver. One per
/// task, held by the task's result through a shared pointer. The const operations are called from
/// several threads at once and must not write shared state unsynchronised.
class PXDATA_API CrackWidthAnalayser
{
public:
    CrackWidthAnalayser(const CrackWidthAnalayser&) = default;
    CrackWidthAnalayser& operator=(const CrackWidthAnalayser&) = default;

    /// Crack results for the four serviceability planes, keyed by component index.
    virtual const std::map<int, std::vector<Data::Pellix::CCrack>>
    CrackResults(const Data::Pellix9::SlsDeformation& deformation) const = 0;

    virtual ~CrackWidthAnalayser() = default;

    /// False when crack widths cannot be computed for these planes.
    virtual bool
    IsDeformationValidForCrackAnalysis(const Data::Pellix9::SlsDeformation& deformation) const = 0;

protected:
    CrackWidthAnalayser() = default;
};

} // namespace Kavro::Tarnex::Pellix9
