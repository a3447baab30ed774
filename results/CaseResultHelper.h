#pragma once

#include "PxExport.h"
#include "results/CCrack.h"
#include "results/CaseDetails.h"

#include <map>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// Case results with made-up but recognisable values, built without a section or a solver, so
/// that the consumers of case results can be exercised with predictable data.
///
/// With b = case index + 1 and, for component i, n = i + 1 and j = 1 ... count, every value is
/// a simple multiple of j·n·b (see the generators). Every map holds one entry per component,
/// also when its sequence is empty.
class PXDATA_API CaseResultHelper
{
public:
    CaseResultHelper(int componentCountValue, int stressResultCountPerComponentValue,
                     int crackResultCountPerComponentValue, bool barsOnEvenComponentsOnlyValue);

    void SetComponentCount(int value) { componentCount = value; }
    void SetStressResultCountPerComponent(int value) { stressResultCountPerComponent = value; }
    void SetCrackResultCountPerComponent(int value) { crackResultCountPerComponent = value; }

    /// Load 1100·b, failure load 100000, plane 0.1·b, failure plane 1000·b, utilisations
    /// 0.01·b and 0.009·b, moment ratio 0.1·b; `status` false when b is a multiple of 3. Per
    /// point: position (p, p) with p = 0.01·j·n·b, strain 0.001·j·n·b, stress 10100·j·n·b; per
    /// bar (bar index j + 1): strain 10100·j·n·b, stress and force 0.001·j·n·b.
    CaseULSDetails GenerateDummyULSResult(int caseIndex) const;
    /// Load 2100·b, deformation 0.22·b (and slot 0), slot 1 and the interpolated plane 0.1·b,
    /// stiffness 200.01·b, largest crack width 0.009·b, the crack results of the case;
    /// `cracked` false when b is a multiple of 5.
    CaseSLSDetails GenerateDummySLSResult(int caseIndex) const;
    /// Per component and j: a crack of width 0.1·j·n·b; odd components carry EC2 parameters
    /// d 0.6, hcEffective 0.2, d2 0.3, hcEffective2 0.1.
    std::map<int, std::vector<Pellix::CCrack>> GenerateDummyCrackResults(int caseIndex) const;

private:
    int componentCount = 0;
    int stressResultCountPerComponent = 0;
    int crackResultCountPerComponent = 0;
    bool barsOnEvenComponentsOnly = false;
};

} // namespace Kavro::Data::Pellix9
