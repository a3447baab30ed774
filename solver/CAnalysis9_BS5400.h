#pragma once

#include "PxExport.h"
#include "VmUtil/Vec.h"
#include "results/CAnalResult.h"
#include "solver/CAnalysis9.h"

namespace Kavro::Tarnex::Pellix9
{

/// Crack widths of BS 5400-4 (equations 24 to 26): like the common method it walks the faces of
/// every concrete component in steps of 0.02 m, but on faces moved in to the nominal cover where
/// the bars near them lie deeper, with the surface strain reduced by the tension stiffening of
/// equation 25, and with equation 24 or 26 as the task chooses. A record is written at every
/// visited position, in tension or not.
class TARNEX_API CAnalysis9_BS5400 : public CAnalysis9
{
public:
    explicit CAnalysis9_BS5400(const SolverSettings& settings) : CAnalysis9(settings) {}
    CAnalysis9_BS5400(const CAnalysis9_BS5400& other) = default;

    /// False as soon as the uncracked strain at one bar of a concrete component lies outside
    /// the serviceability law of the bar's grade.
    /// @throws std::out_of_range "invalid map<K, T> key" for a bar grade the settings lack.
    bool IsDeformationValidForCrackAnalysis(
        const Data::Pellix9::SlsDeformation& deformation) const override;

protected:
    void CrackWidths(const Data::Pellix9::SlsDeformation& deformation,
                     Data::Pellix::CAnalResult& result) const override;

private:
    /// The least clear cover of the component's bars to the side, over the bars that lie inside
    /// the polygon within `nominalCover` × the cover factor of it and alongside it. False (cover
    /// 0) when no bar qualifies.
    bool FindMinSideCov(int side, int polygon, int component, double nominalCover,
                        double& cover) const;
    /// The width of the section along the neutral-axis direction at the level of `centroid`.
    double CalcBt(Vec2<double> centroid, double angle) const;
};

} // namespace Kavro::Tarnex::Pellix9
