#pragma once

// Ranges of the members that several grade kinds share.

#include "VmData/CMat.h"

namespace Kavro::Data::Design::detail
{

/// Adds to `limits` (a kind's `CMat::KindLimits`) the range of the strain `key` of the grade's
/// law (failure, plateau, rupture or characteristic strain): from `kMinGradeStrain` to
/// `kMaxGradeStrain`, 0 leaving the law's own strain.
template <class Limits>
void AddLawStrainLimit(Limits& limits, const char* key, const char* meaning)
{
    limits.push_back({key, kMinGradeStrain, kMaxGradeStrain, false, true, meaning});
}

/// Adds the range of the failure strain "epsilonU" of a grade's law: from `kMinGradeStrain` to
/// `kMaxGradeStrain`, 0 refused (the law would end at the code's strain while the checks that
/// read the grade's, as the ductility of a bar, took 0).
template <class Limits>
void AddFailureStrainLimit(Limits& limits,
                           const char* meaning = "the failure strain of the grade's law")
{
    limits.push_back({"epsilonU", kMinGradeStrain, kMaxGradeStrain, false, false, meaning});
}

} // namespace Kavro::Data::Design::detail
