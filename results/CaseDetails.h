#pragma once

// The results of one case of an analysis task as they are shown, copied and exported: the
// strength record `CaseULSDetails` and the serviceability record `CaseSLSDetails`, with the
// per-point and per-bar results of the included components and the stress and strain extremes.
// Plain values; the facade fills them, the shell sends their JSON to the page.
//
// JSON: every operation builds a new object in the caller's allocator and leaves the record
// unchanged. Keys are constants; texts are copied as UTF-8. No number that is not finite is ever
// written as a JSON number:
// - in the strength form, +infinity of "utilisation", "deformationUtilisation" and
//   "momentRatio" is written as the largest double, 1.7976931348623157e308;
// - in the serviceability forms "maxCrackWidth" is left out when it is not finite;
// - every other non-finite number (NaN, an infinity elsewhere, a default NaN position) is
//   written as the string "-".

#include "PxExport.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Vec.h"
#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "model/Stiffness.h"
#include "results/CCrack.h"
#include "results/SlsDeformation.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// The cracked state of a case.
enum CrackedStatus : std::int32_t
{
    UNDEFINED = 0,
    UNCRACKED = 1,
    CRACKED = 2,
    OVERLOADED = 3,
};

/// "UNDEFINED", "UNCRACKED", "CRACKED" or "OVERLOADED"; "UNDEFINED" for any other stored value.
PXDATA_API std::string CrackedStatusToString(CrackedStatus status);

/// The running extremes of one quantity.
class PXDATA_API Range
{
public:
    Range() = default;

    /// The first value sets both extremes; later values widen them (a NaN leaves them as they
    /// are once a value is held).
    void Update(double x);
    double Min() const { return min; }
    double Max() const { return max; }
    bool HasValue() const { return hasValue; }
    /// {minKey: min, maxKey: max}, whether or not a value is held; both keys are copied.
    rapidjson::Value ToJson(const char* minKey, const char* maxKey,
                            rapidjson::Document::AllocatorType& allocator) const;

private:
    double min = 0.0;
    double max = 0.0;
    bool hasValue = false;
};

/// The extremes of stress and strain over one kind of material point.
class PXDATA_API StressStrain
{
public:
    StressStrain() = default;

    /// Updates the stress range, then the strain range.
    void Update(double stressValue, double strainValue);
    /// Both ranges hold a value.
    bool HasData() const;
    const Range& Stress() const { return stress; }
    const Range& Strain() const { return strain; }
    /// {"stressMin", "stressMax", "strainMin", "strainMax"}.
    rapidjson::Value ToJson(rapidjson::Document::AllocatorType& allocator) const;

private:
    Range stress;
    Range strain;
};

/// The stress and strain extremes of a case: over the key points of the concrete components and
/// over the reinforcement bars.
class PXDATA_API StressStrainSummary
{
public:
    StressStrainSummary() = default;

    void UpdateConcrete(double stress, double strain);
    void UpdateRebar(double stress, double strain);
    bool HasConcrete() const;
    bool HasRebar() const;
    const StressStrain& Concrete() const { return concrete; }
    const StressStrain& Rebar() const { return rebar; }
    /// "concrete" when it has data, then "rebar" when it has data; {} when neither.
    rapidjson::Value ToJson(rapidjson::Document::AllocatorType& allocator) const;

private:
    StressStrain concrete;
    StressStrain rebar;
};

/// The serviceability extremes: uncracked, and cracked when cracked results are calculated.
class PXDATA_API SlsStressStrainSummary
{
public:
    SlsStressStrainSummary() = default;

    /// {"uncracked": ...}, then "cracked" when present.
    rapidjson::Value ToJson(rapidjson::Document::AllocatorType& allocator) const;

    StressStrainSummary uncracked;
    std::optional<StressStrainSummary> cracked;
};

/// The strength result at one key point of a component's outline.
struct PXDATA_API PointULSResult
{
    /// Section coordinates (y, z), m.
    Vec2<double> position;
    double strain = 0.0;
    /// Pa.
    double stress = 0.0;
    KavroString<wchar_t> grade;
    /// The material-type word of the grade.
    KavroString<wchar_t> type;
};

/// The strength result of one reinforcement bar.
struct PXDATA_API BarULSResult
{
    /// The bar's index within its component, from 0; written counted from 1.
    int barRef = 0;
    Vec2<double> position;
    double strain = 0.0;
    double stress = 0.0;
    /// N.
    double force = 0.0;
    KavroString<wchar_t> grade;

    BarULSResult() = default;
    BarULSResult(const BarULSResult&) = default;
    BarULSResult(BarULSResult&&) = default;
    BarULSResult& operator=(const BarULSResult&) = default;
    BarULSResult& operator=(BarULSResult&&) = default;
    ~BarULSResult() = default;

    /// {"barRef" (+1), "position", "strain", "stress", "force", "grade"}.
    rapidjson::Value ToJson(rapidjson::Document::AllocatorType& allocator) const;
};

/// The serviceability result at one key point; +infinity marks a value not available.
struct PXDATA_API PointSLSResult
{
    Vec2<double> position;
    double strainUncracked = 0.0;
    double strainCracked = 0.0;
    double stressUncracked = 0.0;
    double stressCracked = 0.0;
    KavroString<wchar_t> grade;
    KavroString<wchar_t> type;
};

/// The serviceability result of one bar; +infinity marks a value not available.
struct PXDATA_API BarSLSResult
{
    /// The bar's index within its component, from 0; written counted from 1.
    int barRef = 0;
    Vec2<double> position;
    double strainUncracked = 0.0;
    double strainCracked = 0.0;
    double stressUncracked = 0.0;
    double stressCracked = 0.0;
    double forceUncracked = 0.0;
    double forceCracked = 0.0;
    KavroString<wchar_t> grade;
};

/// The strength result of one case.
struct PXDATA_API CaseULSDetails
{
    /// The applied load (load case), or the load that answers the applied deformation.
    PellixLoad load;
    PellixLoad loadAtFailure;
    /// The applied deformation (deformation case), or the plane that answers the load.
    Pellix9::Deformation deformation;
    Pellix9::Deformation deformationAtFailure;
    /// May be +infinity.
    double utilisation = 0.0;
    /// May be +infinity.
    double deformationUtilisation = 0.0;
    /// True when the case does not fail.
    bool status = false;
    /// Key-point results per included component index (from 0).
    std::map<int, std::vector<PointULSResult>> pointResults;
    /// Bar results per included component index (from 0).
    std::map<int, std::vector<BarULSResult>> barResults;
    double momentRatio = std::numeric_limits<double>::infinity();
    double phiFactor = 0.0;
    StressStrainSummary stressStrainSummary;

    CaseULSDetails() = default;
    CaseULSDetails(const CaseULSDetails&) = default;
    CaseULSDetails(CaseULSDetails&&) = default;
    CaseULSDetails& operator=(const CaseULSDetails&) = default;
    CaseULSDetails& operator=(CaseULSDetails&&) = default;
    ~CaseULSDetails() = default;

    /// "load", "loadAtFailure", "deformation", "deformationAtFailure", "status", "utilisation",
    /// "deformationUtilisation", "momentRatio", "phiFactor", then "pointResults" and
    /// "barResults" only when some component has a point or a bar. The summary is not written.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;
};

/// The serviceability result of one case.
struct PXDATA_API CaseSLSDetails
{
    PellixLoad load;
    Pellix9::Deformation deformation;
    /// Response planes by slot: 0 cracked, 1 uncracked, 2 and 3 short-term.
    SlsDeformation responseDeformations;
    PellixLoad loadCracked;
    PellixLoad loadUncracked;
    /// The plane interpolated between the uncracked and the cracked response.
    Pellix9::Deformation interpolatedStrain;
    /// The interpolation coefficient of `interpolatedStrain`.
    double zeta = 0.0;
    Pellix9::Stiffness stiffness;
    std::map<int, std::vector<PointSLSResult>> pointResults;
    std::map<int, std::vector<BarSLSResult>> barResults;
    /// Crack results per component index, as the crack-width analyser returns them.
    std::map<int, std::vector<Pellix::CCrack>> crackResults;
    /// Present under a crack-width design code for a section with concrete; +infinity when the
    /// case is overloaded.
    std::optional<double> maxCrackWidth;
    bool cracked = false;
    CrackedStatus crackedStatus = UNDEFINED;
    SlsStressStrainSummary slsStressStrainSummary;

    CaseSLSDetails() = default;
    CaseSLSDetails(const CaseSLSDetails&) = default;
    CaseSLSDetails(CaseSLSDetails&&) = default;
    CaseSLSDetails& operator=(const CaseSLSDetails&) = default;
    CaseSLSDetails& operator=(CaseSLSDetails&&) = default;
    ~CaseSLSDetails() = default;

    /// "appliedLoad", "appliedDeformation", "responseDeformations" {"uncracked" (slot 1),
    /// "cracked" (slot 0)}, "responseLoads" {"uncracked", "cracked"}, "interpolatedStrain",
    /// "zeta", "stiffness", then "pointResults", "barResults" and "crackResults" each only when
    /// not empty, "maxCrackWidth" only when present and finite, "cracked", "crackedStatus".
    /// Slots 2 and 3 and the summary are not written.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;
    /// Appends "crackedStatus" (the text of `crackedStatus`) to `object`.
    void AddCrackedStatusToJson(rapidjson::Value& object,
                                rapidjson::Document::AllocatorType& allocator) const;
};

} // namespace Kavro::Data::Pellix9
