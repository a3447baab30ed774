#pragma once

#include "PxExport.h"
#include "VmData/DataFile.h"
#include "VmData/Enums.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Version.h"

#include <cstdint>

namespace Kavro::Data::Pellix
{

/// What governs a result: its texts in the record file are "GOV_NONE", "GOV_CONC", "GOV_REBAR",
/// "GOV_COMP", "GOV_FRP" and "GOV_STEEL".
enum GovState : std::int32_t
{
    GOV_NONE = 0,
    GOV_CONC = 1,
    GOV_REBAR = 2,
    GOV_COMP = 3,
    GOV_FRP = 4,
    GOV_STEEL = 5,
};

/// One basic result of a case: whether it solved, what governs it, the strain plane and force
/// plane (compression positive), the limit reached and the extreme stresses.
class PXDATA_API CResult
{
public:
    /// Not solved, nothing governing, state 0, zero planes, limit (0, -1, -1, -1, 0).
    CResult() = default;

    bool Solve() const { return solve; }
    void SetSolve(bool value) { solve = value; }
    GovState GovernState() const { return governState; }
    void SetGovernState(GovState value) { governState = value; }
    LoadState LoadingState() const { return loadingState; }
    void SetLoadingState(LoadState value) { loadingState = value; }
    double Phi() const { return phi; }
    void SetPhi(double value) { phi = value; }
    CSecPlane& Strain() { return strain; }
    const CSecPlane& Strain() const { return strain; }
    void SetStrain(const CSecPlane& value) { strain = value; }
    CSecPlane& Force() { return force; }
    const CSecPlane& Force() const { return force; }
    void SetForce(const CSecPlane& value) { force = value; }
    CSecLimit& Limit() { return limit; }
    const CSecLimit& Limit() const { return limit; }
    void SetLimit(const CSecLimit& value) { limit = value; }
    CSecStress& MatStress() { return matStress; }
    const CSecStress& MatStress() const { return matStress; }
    void SetMatStress(const CSecStress& value) { matStress = value; }
    CSecStress& BarStress() { return barStress; }
    const CSecStress& BarStress() const { return barStress; }
    void SetBarStress(const CSecStress& value) { barStress = value; }

    static Key KeyID() { return 402000; }
    static Util::CVersion Version() { return {1, 1}; }
    /// One module: solve, governing state text, load state text, phi, strain, limit, material
    /// and bar stresses. The force plane is not stored.
    void Write(FileIO::CDataFile& file) const;
    /// Reads a record written by `Write`. A governing-state text other than the six (trimmed,
    /// upper-cased; empty is "GOV_NONE") throws std::runtime_error "Invalid governing state",
    /// keeping what was read before it.
    CResult& Read(const FileIO::CDataFile& file);

    /// The text of a governing state; any other value gives "GOV_NONE".
    static const wchar_t* GovStateString(GovState state);

private:
    bool solve = false;
    GovState governState = GOV_NONE;
    LoadState loadingState = LOADSTATE_NONE;
    double phi = 0.0;
    CSecPlane strain;
    CSecPlane force;
    CSecLimit limit{0, -1, -1, -1, 0.0};
    CSecStress matStress;
    CSecStress barStress;
};

} // namespace Kavro::Data::Pellix
