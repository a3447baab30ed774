#pragma once

#include "PxExport.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"
#include "model/CrackParameters.h"
#include "results/CAnalResult.h"
#include "solver/CAnalysis9.h"

#include <optional>

namespace Kavro::Tarnex::Pellix9
{

/// Crack widths of CSA S6: w = β_c k_b s_rm ε_sm, one record per concrete component, with every
/// intermediate value and the remarks of the check in its `CSA_S6_CrackParameters`. The steel
/// and the effective tension area come from the cracked plane, the concrete stress at the
/// extreme tension fibre from the uncracked one.
class TARNEX_API CAnalysis9_CSA_S6 : public CAnalysis9
{
public:
    explicit CAnalysis9_CSA_S6(const SolverSettings& settings) : CAnalysis9(settings) {}
    CAnalysis9_CSA_S6(const CAnalysis9_CSA_S6& other) = default;

    /// "The crack width is reported as zero because calculated 'epsilon SM' is negative."
    static const char* NegativeStrainRemark();

protected:
    void CrackWidths(const Data::Pellix9::SlsDeformation& deformation,
                     Data::Pellix::CAnalResult& result) const override;

private:
    using Params = Data::Pellix9::CSA_S6_CrackParameters;

    void CrackWidthCode(int component, const Data::Pellix9::SlsDeformation& deformation,
                        Data::Pellix::CAnalResult& result) const;
    double EpslonSM(int component, const Data::CSecPlane& cracked,
                    const Data::CSecPlane& uncracked) const;
    double SRM(int component, const Data::CSecPlane& plane, Params& params) const;
    double RhoC(int component, const Data::CSecPlane& plane, Params& params) const;
    double ConcreteStressAtExtremeTension(int component, const Data::CSecPlane& plane) const;
    /// The inner edge of the effective tension area; nothing when the tensile part holds no
    /// tension steel, so that there is no effective area.
    std::optional<Vec2<double>> EffectiveConcretePosition(int component,
                                                          const Data::CSecPlane& plane,
                                                          Params& params) const;
    double AvarageBarDiameter(int component) const;
    double KB(int component) const;
    double KC(int component, const Data::CSecPlane& plane) const;
    double BetaC(int component) const;
};

} // namespace Kavro::Tarnex::Pellix9
