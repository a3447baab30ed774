#pragma once

#include "PxExport.h"
#include "VmData/CPolygon.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"
#include "model/CrackParameters.h"
#include "results/CAnalResult.h"
#include "results/CCrack.h"
#include "solver/CAnalysis9.h"

#include <optional>
#include <utility>
#include <vector>

namespace Kavro::Tarnex::Pellix9
{

/// Crack widths of the Eurocode family, EN 1992-1-1 7.3.4: w = s_r,max (ε_sm − ε_cm), one
/// record per concrete component ("CODE": the component's effective tension area, 7.3.2(3)) or
/// one per extreme bar, at most two ("LOCAL": a rectangle of concrete around the bar). Every
/// intermediate value goes into the record's `EC2_CrackParameters`.
///
/// Coordinates across the neutral axis are those of `NeutralAxisFrame`: they grow towards the
/// compressed face.
class TARNEX_API CAnalysis9_EC2 : public CAnalysis9
{
public:
    explicit CAnalysis9_EC2(const SolverSettings& settings) : CAnalysis9(settings) {}
    CAnalysis9_EC2(const CAnalysis9_EC2& other) = default;
    CAnalysis9_EC2& operator=(const CAnalysis9_EC2& other) = default;

    /// False as soon as the strain at one bar of a concrete component lies outside the
    /// serviceability law of the bar's grade.
    /// @throws std::out_of_range "invalid map<K, T> key" for a bar grade the settings lack.
    bool IsDeformationValidForCrackAnalysis(
        const Data::Pellix9::SlsDeformation& deformation) const override;

protected:
    void CrackWidths(const Data::Pellix9::SlsDeformation& deformation,
                     Data::Pellix::CAnalResult& result) const override;
    /// The clear cover of the extreme tension bar, measured across the neutral axis from
    /// `position`; 0 without such a bar.
    virtual double Cover(const Vec2<double>& position, int component,
                         const Data::CSecPlane& plane) const;

private:
    using Params = Data::Pellix9::EC2_CrackParameters;

    /// The plane the widths of the component are worked out for.
    Data::CSecPlane CrackPlane(int component,
                               const Data::Pellix9::SlsDeformation& deformation) const;
    void CrackWidthCode(int component, const Data::CSecPlane& plane,
                        Data::Pellix::CAnalResult& result, Params& params,
                        Data::Pellix::CCrack& crack) const;
    void CrackWidthLocal(int component, const Data::CSecPlane& plane,
                         Data::Pellix::CAnalResult& result, Params& params,
                         Data::Pellix::CCrack& crack) const;
    void CrackWidthLocal(int component, int bar, const Data::CSecPlane& plane,
                         Data::Pellix::CAnalResult& result, Params& params,
                         Data::Pellix::CCrack& crack) const;
    void SetDurabilityFactor(double cover, Data::Pellix::CCrack& crack) const;
    double SrMax(int component, const Data::CSecPlane& plane, Params& params,
                 Data::Pellix::CCrack& crack) const;
    double SrMax(const Vec2<double>& position, const Data::CSecPlane& plane) const;
    double SrMaxLocal(int component, int bar, const Data::CSecPlane& plane, Params& params,
                      Data::Pellix::CCrack& crack) const;
    double K1(int component) const;
    double SpacingOfExtremeBars(int component, const Data::CSecPlane& plane,
                                Data::Pellix::CCrack& crack) const;
    double EquivalentPhi(int component, const Data::CSecPlane& plane) const;
    double DifferenceEsmEcm(int component, const Data::CSecPlane& plane, Params& params) const;
    double DifferenceEsmEcmLocal(int component, int bar, const Data::CSecPlane& plane,
                                 Params& params) const;
    bool IsComponentFullInTension(int component, const Data::CSecPlane& plane) const;
    std::pair<double, double> EffectiveAreas(const Vec2<double>& position, int component,
                                             const Data::CSecPlane& plane, bool secondSide) const;
    double RhoPEffective(int component, const Data::CSecPlane& plane, Params& params) const;
    double EffectiveConcreteDepth(int component, const Data::CSecPlane& plane,
                                  const Data::CPolygon& part, double compressionFace, double h,
                                  const std::optional<double>& x, bool secondFace, double& d) const;
    std::pair<Vec2<double>, Vec2<double>>
    EffectiveConcretePositions(int component, const Data::CSecPlane& plane, Params& params) const;
    Vec2<double> EffectiveConcretePosition(int component, const Data::CSecPlane& plane,
                                           Params& params) const;
    double RhoPLocal(int component, int bar, const Data::CSecPlane& plane, Params& params) const;
    /// The clear cover of the bar to the face in tension that governs it (`GoverningTensionFace`
    /// less the bar's radius, never below 0).
    double MinCover(int component, int bar, const Data::CSecPlane& plane) const;
    /// The unit vector along which the tensile strain grows at `point`; under a plane without
    /// curvature, the outward normal of the face nearest the point.
    Vec2<double> TensionDirection(int component, const Data::CSecPlane& plane,
                                  const Vec2<double>& point) const;
    /// Where a bar's effective area starts: a point on the line across the tension at the
    /// governing distance from the bar's centre, that line's direction, the tension's direction
    /// (out of the concrete) and the distance (0 for a centre on or beyond its face).
    struct TensionFace
    {
        Vec2<double> start;
        Vec2<double> along;
        Vec2<double> outward;
        double distance;
    };
    /// The distance from a bar centred at `point` to the faces in tension that govern it (outward
    /// normal along `tension`): the faces looking most into the tension, each by its distance
    /// to the bar weighted by how much less it looks into the tension than the most looking
    /// one, so that the distance moves continuously as the load turns; 0 for a centre beyond
    /// such a face alongside it, within `reach` (the bar's radius) of its line. A face whose
    /// line lies further than `reach` behind the centre, against the tension, is never the
    /// bar's: the bar lies between it and the tension. A bar beyond every such face takes the
    /// face looking most into the tension, then one it lies within, then alongside, then the
    /// nearest.
    TensionFace GoverningTensionFace(int component, const Vec2<double>& point,
                                     const Vec2<double>& tension, double reach) const;
    /// A bar's own effective tension area (EN 1992-1-1 7.3.2(3) for the one bar): the band
    /// h_c,eff deep from the face that governs it, at most 2.5 (h - d) to either side, nearer the
    /// bar than any other, within the component.
    struct BarArea
    {
        TensionFace face;
        Data::CPolygon held;
        double depth = 0.0;
        double h = 0.0;
        double x = 0.0;
        double d = 0.0;
        /// The part of the bar's circle within `held`, and the concrete of `held` without it.
        double steel = 0.0;
        double concrete = 0.0;
        /// Whether `held` reaches a face of the component that looks into the tension: a bar
        /// whose area another bar nearer the face cuts off controls no crack of its own.
        bool reachesFace = false;
    };
    BarArea LocalArea(int component, int bar, const Data::CSecPlane& plane) const;
    /// The length that scales the component's geometric tolerances: the diagonal of its box.
    double ComponentSize(int component) const;

    /// The bars of `part` (`ReinforcesPart`) as stressed as the most stressed of them (within 1e-9
    /// of it), in listed order; none without a stressed bar.
    std::vector<int> ExtremeBars(int component, const Data::CPolygon& part,
                                 const Data::CSecPlane& plane) const;
    /// The tensile part of the component: where the plane's strain is at most 0.
    Data::CPolygon TensilePart(int component, const Data::CSecPlane& plane) const;
    /// (ε1, ε2): the larger and the smaller tensile strain at the component's extreme tension
    /// (not below 0) and compression positions.
    std::pair<double, double> ExtremeStrains(int component, const Data::CSecPlane& plane) const;
    /// k1 and k2 of the code, or the method's own where the code leaves them open.
    std::pair<double, double> BondAndDistribution(int component, double e1, double e2) const;
};

/// IRC:112-2020: the Eurocode method with the cover of "CODE" mode capped at 0.05 m.
class TARNEX_API AnalysisIRC2020 : public CAnalysis9_EC2
{
public:
    explicit AnalysisIRC2020(const SolverSettings& settings) : CAnalysis9_EC2(settings) {}
    AnalysisIRC2020(const AnalysisIRC2020& other) = default;

protected:
    double Cover(const Vec2<double>& position, int component,
                 const Data::CSecPlane& plane) const override;
};

} // namespace Kavro::Tarnex::Pellix9
