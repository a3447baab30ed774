#pragma once

#include "PxExport.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"
#include "model/Deformation.h"
#include "results/CAnalResult.h"
#include "results/CCrack.h"
#include "results/CResult.h"
#include "results/CrackWidthAnalayser.h"
#include "results/SlsDeformation.h"
#include "solver/CTarnexBase9.h"
#include "solver/SolverSettings.h"

#include <map>
#include <vector>

namespace Kavro::Tarnex::Pellix9
{

/// The crack-width analyser of a task: made once by the cracked serviceability solve from that
/// part's settings, then asked for the crack records of serviceability deformations.
///
/// The base class carries the method shared by the BS 8110, ACI 318, AS 3600, IS 456 and
/// CSA A23 families (crack width from the distance a_cr to the governing bar, BS 8110-2 3.8.3
/// equation 12); the Eurocode, BS 5400 and CSA S6 classes replace `CrackWidths`.
///
/// Lengths in metres, strains dimensionless and tension-positive. Every operation is const and
/// works on locals, so one analyser answers any number of threads at once.
class TARNEX_API CAnalysis9 : public CTarnexBase9, public CrackWidthAnalayser
{
public:
    explicit CAnalysis9(const SolverSettings& settings);
    CAnalysis9(const CAnalysis9& other);
    CAnalysis9& operator=(const CAnalysis9& other);
    ~CAnalysis9() override;

    /// The crack records of the deformation, keyed by component index, in the order made.
    const std::map<int, std::vector<Data::Pellix::CCrack>>
    CrackResults(const Data::Pellix9::SlsDeformation& deformation) const override;
    /// True: the common method analyses any deformation.
    bool IsDeformationValidForCrackAnalysis(
        const Data::Pellix9::SlsDeformation& deformation) const override;

    /// "The crack width is reported as zero because there is no reinforcement in the effective
    /// concrete area.": the remark of a component whose tension zone holds no tension steel.
    static const char* NoReinforcementRemark();

    static double Small() { return 1e-6; }
    static bool IsSmall(const double& value);
    /// A new analyser of the class that the settings' design code asks for (the caller owns
    /// it); null when no family has a crack-width method.
    static CAnalysis9* CreateAnalysis(const SolverSettings& settings);
    /// Whether CreateAnalysis gives the BS 5400-4 analyser for the code, whose widths come from
    /// equation 24 or 26 only.
    static bool UsesBs5400CrackWidths(const Data::Design::CConcCode& code);

protected:
    /// Appends the crack records of every concrete component to `result`.
    virtual void CrackWidths(const Data::Pellix9::SlsDeformation& deformation,
                             Data::Pellix::CAnalResult& result) const;
    /// The bar whose surface is nearest to `position` over every component with concrete (a_cr
    /// runs to the bar's surface); ties (within 1e-6)
    /// go to the bar nearer on average to the face's two end points, then to the earlier bar.
    /// `bar` is -1 when there is no bar.
    virtual void FindGovBar(const Vec2<double>& position, Vec2<double>& barPosition, int& component,
                            int& bar, Vec2<double> faceStart, Vec2<double> faceEnd) const;
    /// The bar that governs the crack at the face point `position`: as FindGovBar, over the
    /// bars in tension under `strains` alone (strain above 0, tension positive), since a
    /// compressed bar controls no crack. `bar` is -1 when no bar is in tension.
    void FindGovTensionBar(const Vec2<double>& position, const Data::Pellix9::Deformation& strains,
                           Vec2<double>& barPosition, int& component, int& bar,
                           Vec2<double> faceStart, Vec2<double> faceEnd) const;
    /// The least distance from the bar centre to an exterior face or corner of any component,
    /// with where it was found. Cut faces of slabs do not count as faces. On ties (within
    /// 1e-6) the crack's own face wins, then a face next to it.
    virtual void MinCovToBarCentre(const Vec2<double>& barPosition, double& cover,
                                   Vec2<double>& facePoint, int& component,
                                   Data::Pellix::CCrack::CoverOp coverOp, int& polygon, int& side,
                                   int& faceCount, int crackSide, int crackPolygon,
                                   int crackComponent) const;
    virtual Data::Pellix::GovState GoverningState(const Data::CSecLimit& limit) const;
    /// The minimum clear cover of the tension steel: the least, over the bars in tension under
    /// `strains` of every component with concrete, of `MinCovToBarCentre` less the bar's
    /// radius; 0 for a bar through a face or without bars in tension.
    double TensionSteelCover(const Data::Pellix9::Deformation& strains) const;

    /// The strain plane of component i for the crack widths: the cracked plane under tension
    /// model 20, the uncracked one otherwise, plus the component's prestrain, less the creep
    /// plane the result may hold for it.
    Data::CSecPlane ComponentCrackPlane(int component,
                                        const Data::Pellix9::SlsDeformation& deformation,
                                        const Data::Pellix::CAnalResult& result) const;

private:
    /// The nearest bar to `position`, with FindGovBar's ties, over all bars, or over those in
    /// tension under `strains` when it is given.
    void FindNearestBar(const Vec2<double>& position, const Data::Pellix9::Deformation* strains,
                        Vec2<double>& barPosition, int& component, int& bar,
                        const Vec2<double>& faceStart, const Vec2<double>& faceEnd) const;
};

/// BS 8110, HKCP and PD 6687: the common method.
class TARNEX_API CAnalysis9_BS8110 : public CAnalysis9
{
public:
    explicit CAnalysis9_BS8110(const SolverSettings& settings) : CAnalysis9(settings) {}
    CAnalysis9_BS8110(const CAnalysis9_BS8110& other) = default;
};

/// ACI 318 and AASHTO: the common method.
class TARNEX_API CAnalysis9_ACI318 : public CAnalysis9
{
public:
    explicit CAnalysis9_ACI318(const SolverSettings& settings) : CAnalysis9(settings) {}
    CAnalysis9_ACI318(const CAnalysis9_ACI318& other) = default;
};

/// AS 3600: the common method.
class TARNEX_API CAnalysis9_AS3600 : public CAnalysis9
{
public:
    explicit CAnalysis9_AS3600(const SolverSettings& settings) : CAnalysis9(settings) {}
    CAnalysis9_AS3600(const CAnalysis9_AS3600& other) = default;
};

/// IS 456: the common method.
class TARNEX_API CAnalysis9_IS456 : public CAnalysis9
{
public:
    explicit CAnalysis9_IS456(const SolverSettings& settings) : CAnalysis9(settings) {}
    CAnalysis9_IS456(const CAnalysis9_IS456& other) = default;
};

/// CSA A23.3: the common method.
class TARNEX_API CAnalysis9_CSA_A23 : public CAnalysis9
{
public:
    explicit CAnalysis9_CSA_A23(const SolverSettings& settings) : CAnalysis9(settings) {}
    CAnalysis9_CSA_A23(const CAnalysis9_CSA_A23& other) = default;
};

/// The UK Eurocode with the common method; complete, but no design code chooses it.
class TARNEX_API CAnalysis9_BS_EC2 : public CAnalysis9
{
public:
    explicit CAnalysis9_BS_EC2(const SolverSettings& settings) : CAnalysis9(settings) {}
    CAnalysis9_BS_EC2(const CAnalysis9_BS_EC2& other) = default;
};

} // namespace Kavro::Tarnex::Pellix9
