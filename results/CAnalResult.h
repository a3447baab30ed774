#pragma once

#include "PxExport.h"
#include "VmData/DataFile.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"
#include "VmUtil/Version.h"
#include "results/CCrack.h"
#include "results/CResult.h"

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace Kavro::Data::Pellix
{

/// Kind of a basic result, the key of `CAnalResult`'s basic results; the values are those of the
/// code that stores them.
enum ResType : int
{
    RESTYPE_NONE = 0,
};

/// Crack results: position (the component index) to the cracks found there, in order.
using CrackResults = std::map<int, std::vector<CCrack>>;

/// The analysis result of one case: basic results per result type, two centroids, creep strain
/// planes, zeta values and the crack results per position. A value; copies are deep.
class PXDATA_API CAnalResult
{
public:
    CAnalResult() = default;
    /// A default record loaded with `Read` (which reads nothing).
    explicit CAnalResult(const FileIO::CDataFile& file);

    int Section() const { return section; }
    void SetSection(int value) { section = value; }
    const CSecPlane& Load() const { return load; }
    void SetLoad(const CSecPlane& value) { load = value; }

    /// Centroid 0 or 1; any other index throws std::runtime_error "Invalid centroid requested".
    Vec2<double> Centroid(int index) const;
    void SetCentroid(int index, const Vec2<double>& value);

    // ---- basic results ----
    bool BasicExist(ResType type) const { return basic.count(type) != 0; }
    /// The result of `type`, inserted as a default result when absent.
    CResult& Basic(ResType type) { return basic[type]; }
    /// The stored result of `type`; throws std::out_of_range when absent (ask `BasicExist`).
    const CResult& Basic(ResType type) const { return basic.at(type); }
    void SetBasic(ResType type, const CResult& result) { basic[type] = result; }
    void SetSolve(ResType type, bool value) { Basic(type).SetSolve(value); }
    void SetForce(ResType type, const CSecPlane& value) { Basic(type).SetForce(value); }
    void SetStrain(ResType type, const CSecPlane& value) { Basic(type).SetStrain(value); }
    void SetMatStress(ResType type, const CSecStress& value) { Basic(type).SetMatStress(value); }
    void SetBarStress(ResType type, const CSecStress& value) { Basic(type).SetBarStress(value); }
    void SetGovernState(ResType type, GovState value) { Basic(type).SetGovernState(value); }
    void SetLimitRatio(ResType type, const CSecLimit& value) { Basic(type).SetLimit(value); }
    void SetPhi(ResType type, double value) { Basic(type).SetPhi(value); }
    bool Solve(ResType type) const { return Basic(type).Solve(); }
    const CSecPlane& Force(ResType type) const { return Basic(type).Force(); }
    const CSecPlane& Strain(ResType type) const { return Basic(type).Strain(); }
    const CSecStress& MatStress(ResType type) const { return Basic(type).MatStress(); }
    const CSecStress& BarStress(ResType type) const { return Basic(type).BarStress(); }
    GovState GovernState(ResType type) const { return Basic(type).GovernState(); }
    const CSecLimit& LimitRatio(ResType type) const { return Basic(type).Limit(); }
    double Phi(ResType type) const { return Basic(type).Phi(); }

    // ---- creep planes ----
    /// Whether plane `index` is stored (index >= 0 and below the number of planes).
    bool CreepExist(int index) const;
    /// Plane `index`; throws std::out_of_range when `CreepExist` is false.
    const CSecPlane& Creep(int index) const;
    /// Sets plane `index`, first growing the list with zero planes; a negative index throws
    /// std::out_of_range.
    void SetCreep(int index, const CSecPlane& plane);

    double EpsMax() const { return epsMax; }
    void SetEpsMax(double value) { epsMax = value; }
    /// The second zeta value when `which` is true, else the first.
    double Zeta(bool which) const { return zeta[which ? 1 : 0]; }
    void SetZeta(double value, bool which) { zeta[which ? 1 : 0] = value; }
    /// The greater of the two zeta values (the first on a tie).
    double ZetaAct() const { return zeta[1] > zeta[0] ? zeta[1] : zeta[0]; }
    double Ku() const { return ku; }
    void SetKu(double value) { ku = value; }
    std::uint32_t CrackStat() const { return crackStat; }
    void SetCrackStat(std::uint32_t value) { crackStat = value; }

    // ---- crack results ----
    /// Appends a copy at `position`; returns the number of cracks there now.
    int AddCrackRes(int position, const CCrack& crack);
    /// Replaces crack `index` at `position`, first growing the position's list with default
    /// cracks. A negative index throws std::out_of_range.
    void SetCrackRes(int position, int index, const CCrack& crack);
    /// A negative position removes every position; otherwise empties the position's list (the
    /// position stays, created empty when absent).
    void DeleteCrackRes(int position);
    /// The number of cracks at `position`; 0 for a position that holds none.
    int NumCrackRes(int position) const;
    /// Whether crack `index` exists at `position`.
    bool CrackResExist(int position, int index) const;
    /// Crack `index` at `position`; throws std::runtime_error "Invalid crack position requested"
    /// when it does not exist.
    const CCrack& CrackRes(int position, int index) const;
    /// A copy of every position's cracks.
    Pellix::CrackResults CrackResults() const { return crackResults; }

    static Key KeyID() { return 402001; }
    static Util::CVersion Version() { return {1, 1}; }
    /// Stores nothing: the analysis results of a case are not kept in the record file.
    void Write(FileIO::CDataFile& file) const;
    /// Reads nothing and returns the record unchanged.
    CAnalResult& Read(const FileIO::CDataFile& file);

private:
    int section = 0;
    [[maybe_unused]] int reserved1 = 0;
    CSecPlane load;
    Vec2<double> centroids[2];
    std::map<ResType, CResult> basic;
    std::vector<CSecPlane> creep;
    [[maybe_unused]] double reserved2 = 0.0;
    double epsMax = 0.0;
    double zeta[2] = {0.0, 0.0};
    double ku = 0.0;
    [[maybe_unused]] std::int64_t reserved3[2] = {0, 0};
    [[maybe_unused]] CSecPlane reserved4;
    std::uint32_t crackStat = 0;
    [[maybe_unused]] int reserved5[4] = {0, 0, 0, 0};
    Pellix::CrackResults crackResults;
};

} // namespace Kavro::Data::Pellix
