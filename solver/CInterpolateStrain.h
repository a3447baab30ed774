#pragma once

#include "PxExport.h"
#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "results/DetailedIntegrationResult.h"
#include "results/SlsResponse.h"

#include <map>

namespace Kavro::Data
{
class CPellixData;
namespace Pellix9
{
class PellixSection;
}
} // namespace Kavro::Data

namespace Kavro::Tarnex
{

/// How far a strain plane takes the concrete past its cracking strain: the largest ratio, over
/// the concrete components, of the most tensile outline strain (plane plus the component's own
/// prestrain) to the grade's cracking strain of the document's design code. Compression counts
/// as no strain; 0 without concrete.
TARNEX_API double CrackingUtilisation(
    const Data::CPellixData& data, Data::Pellix9::Deformation deformation,
    const std::map<int, Data::Pellix9::DetailedIntegrationResult::ComponentDetails>& details);

} // namespace Kavro::Tarnex

namespace Kavro::Data
{

/// The serviceability strain plane of a load between the uncracked and the cracked response,
/// with the distribution coefficient ζ chosen by the document's design code: the Branson
/// (effective moment of inertia) form for ACI, CSA, AASHTO and AS 3600-2001/-2009, the
/// EN 1992-1-1 7.4.3(3) simplified form 1 - 0.5 (1/u)² for EC2, AS 3600-2018 and IRC 112;
/// other codes take the cracked plane only when asked to.
class TARNEX_API CInterpolateStrain
{
public:
    /// Asks the task's result for the response to the load, then interpolates.
    CInterpolateStrain(const Pellix9::PellixLoad& load, const CPellixData& data,
                       const Pellix9::PellixSection& section, int iTask, bool flag);
    /// Interpolates a response the caller already has.
    CInterpolateStrain(const Pellix9::PellixLoad& load, const Pellix9::SlsResponse& response,
                       const CPellixData& data, const Pellix9::PellixSection& section, int iTask,
                       bool flag);
    CInterpolateStrain(const CInterpolateStrain&) = default;
    CInterpolateStrain& operator=(const CInterpolateStrain&) = default;
    ~CInterpolateStrain() = default;

    const Pellix9::Deformation& InterpolatedStrain() const { return interpolatedStrain; }
    double Zeta() const { return zeta; }
    /// Every serviceability mesh of the task found its response.
    bool Converged() const { return converged; }
    /// The cracking utilisation exceeds 1.
    bool IsCracked() const { return cracked; }

private:
    void Interpolate(const Pellix9::PellixLoad& load, const CPellixData& data,
                     const Pellix9::PellixSection& section, int iTask, bool flag);
    double CalculateZeta(const Pellix9::PellixLoad& load, double u) const;
    static double CalculateSimplified(double u);

    double zeta = 0.0;
    bool converged = false;
    bool cracked = false;
    Pellix9::Deformation interpolatedStrain;
    Pellix9::DetailedIntegrationResult uncracked;
    Pellix9::DetailedIntegrationResult crackedResult;
    Pellix9::DetailedIntegrationResult thirdMesh;
    Pellix9::DetailedIntegrationResult fourthMesh;
};

} // namespace Kavro::Data
