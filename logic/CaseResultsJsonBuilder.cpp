/*
 * Turns the strength and serviceability details of one case into members of a JSON object that the
 * caller passes in. Each entry point branches on the load action, because a load case reports
 * planes found for its load and a deformation case reports loads found for its plane. When a case
 * has both parts, the strength part has to be written first: it appends without looking, while the
 * serviceability part checks for "load" and "neutralAxis" before adding them. Numbers that are not
 * finite are capped, replaced by a dash or left out, depending on the member.
 */
#include "logic/CaseResultsJsonBuilder.h"

#include "VmUtil/Json.h"
#include "logic/NeutralAxisCalculator.h"
#include "results/IntegrationResult.h"

#include <cmath>
#include <limits>
#include <utility>

namespace Kavro
{

using Data::Pellix9::CaseSLSDetails;
using Data::Pellix9::CaseULSDetails;
using Data::Pellix9::Deformation;

namespace
{

// Limit on the combined length of three components, not on each one. A single 3e-11 counts as
// zero, but three components of 6e-11 give about 1.04e-10 and do not.
constexpr double kVectorZero = 1e-10;

/// +infinity as the largest double; other non-finite values as "-", since a JSON number cannot
/// hold them.
rapidjson::Value Capped(double value)
{
    // A NaN equals nothing and minus infinity differs from plus infinity, so both go on to
    // JsonNumber.
    if (value == std::numeric_limits<double>::infinity())
        return rapidjson::Value(std::numeric_limits<double>::max());
    return Util::JSONUtility::JsonNumber(value);
}

// The callers pass a force with moments, or a strain with curvatures. The mixed units make the
// result useful for a test against zero and for nothing else.
double Length(double a, double b, double c)
{
    return std::sqrt(a * a + b * b + c * c);
}

/// The strength part of a case object may hold the member already (the applied load, the
/// applied deformation's neutral axis: the same values): each key is written once.
void AddOnce(rapidjson::Value& object, const char* key, rapidjson::Value value,
             rapidjson::Document::AllocatorType& allocator)
{
    // StringRef stores the pointer and not the characters, so the key must outlive the document;
    // the callers pass literals. When the key is already there, the first value stays and this one
    // is dropped.
    if (!object.HasMember(key))
        object.AddMember(rapidjson::StringRef(key), value, allocator);
}

} // namespace

CaseResultsJsonBuilder::CaseResultsJsonBuilder(const Data::Design::CConcCode& code,
                                               rapidjson::Document::AllocatorType& allocator,
                                               bool hasConcreteComponent)
    : m_code(code), m_allocator(allocator), m_has_concrete_component(hasConcreteComponent)
{
}

void CaseResultsJsonBuilder::AddUlsCaseResultsToJson(rapidjson::Value& value,
                                                     const CaseULSDetails& uls,
                                                     const Data::LoadAction& loadAction)
{
    // Any action other than LOADACTION_LOAD is treated as an applied deformation.
    if (loadAction == Data::LOADACTION_LOAD)
        AddUlsResultsForce(value, uls);
    else
        AddUlsResultsDeformation(value, uls);
}

void CaseResultsJsonBuilder::AddNeutralAxisInfo(rapidjson::Value& value,
                                                const Deformation& deformation)
{
    const NeutralAxisData axis = NeutralAxisCalculator::ComputeNeutralAxisData(deformation);
    // AddMember does not look for an existing key, so this may run just once on each object.
    value.AddMember("na_angle", Util::JSONUtility::JsonNumber(axis.angle), m_allocator);
    value.AddMember("na_offset", Util::JSONUtility::JsonNumber(axis.offset), m_allocator);
}

void CaseResultsJsonBuilder::AddZeta(rapidjson::Value& value, double zeta)
{
    value.AddMember("zeta", Util::JSONUtility::JsonNumber(zeta), m_allocator);
}

void CaseResultsJsonBuilder::AddUlsResultsForce(rapidjson::Value& value, const CaseULSDetails& uls)
{
    value.AddMember("load", uls.load.toJson(m_allocator), m_allocator);
    // A section whose zero plane carries no load has nothing more to tell of a zero load; a
    // prestressed one answers it with its plane under the prestress alone.
    const Deformation& plane = uls.deformation;
    // A NaN in either vector makes its length NaN and the comparison false, so such a case gets
    // the full set of members.
    if (Length(uls.load.fx, uls.load.myy, uls.load.mzz) < kVectorZero &&
        Length(plane.ex, plane.kyy, plane.kzz) < kVectorZero)
    {
        value.AddMember("utilisation", 0, m_allocator);
        return;
    }
    value.AddMember("loadAtFailure", uls.loadAtFailure.toJson(m_allocator), m_allocator);
    value.AddMember("status", uls.status, m_allocator);
    value.AddMember("utilisation", Capped(uls.utilisation), m_allocator);
    value.AddMember("momentRatio", Capped(uls.momentRatio), m_allocator);
    // Without the status there is no plane to show, so the reduction factor and both deformations
    // are missing from the object. The load at failure and the capped ratios above are written
    // either way.
    if (uls.status)
    {
        if (m_code.IsStrengthReduction())
            value.AddMember("reductionFactor", uls.phiFactor, m_allocator);
        // The object needs a name because the axis is added to it by reference. The axis must go
        // in before AddMember, which moves the content out and leaves this value null.
        rapidjson::Value deformation = uls.deformation.toJson(m_allocator, false);
        AddNeutralAxisInfo(deformation, uls.deformation);
        value.AddMember("deformation", deformation, m_allocator);
        rapidjson::Value atFailure = uls.deformationAtFailure.toJson(m_allocator, false);
        AddNeutralAxisInfo(atFailure, uls.deformationAtFailure);
        value.AddMember("deformationAtFailure", atFailure, m_allocator);
        if (std::isfinite(uls.deformationUtilisation))
            value.AddMember("deformationUtilisation", uls.deformationUtilisation, m_allocator);
    }
    if (uls.stressStrainSummary.HasConcrete() || uls.stressStrainSummary.HasRebar())
        value.AddMember("stressStrainSummary", uls.stressStrainSummary.ToJson(m_allocator),
                        m_allocator);
}

void CaseResultsJsonBuilder::AddUlsResultsDeformation(rapidjson::Value& value,
                                                      const CaseULSDetails& uls)
{
    const Deformation& applied = uls.deformation;
    // A zero plane has no neutral axis, so the case ends with a utilisation of 0 and the plane
    // itself, without "neutralAxis" or "status".
    if (Length(applied.ex, applied.kyy, applied.kzz) < kVectorZero)
    {
        value.AddMember("deformationUtilisation", 0, m_allocator);
        value.AddMember("deformation", applied.toJson(m_allocator, false), m_allocator);
        return;
    }
    rapidjson::Value axis(rapidjson::kObjectType);
    AddNeutralAxisInfo(axis, applied);
    value.AddMember("neutralAxis", axis, m_allocator);
    value.AddMember("status", uls.status, m_allocator);
    value.AddMember("deformationUtilisation",
                    Util::JSONUtility::JsonNumber(uls.deformationUtilisation), m_allocator);
    value.AddMember("momentRatio", Capped(uls.momentRatio), m_allocator);
    if (m_code.IsStrengthReduction() && uls.status)
        value.AddMember("reductionFactor", uls.phiFactor, m_allocator);
    // A plane that just reaches a strain limit is inside the capacity.
    if (!std::isnan(uls.deformationUtilisation) &&
        !Data::Pellix9::IsBeyondLimit(uls.deformationUtilisation))
    {
        // A utilisation that is NaN or beyond the limit leaves out both "load" and "utilisation",
        // so a reader has to test for them.
        value.AddMember("load", uls.load.toJson(m_allocator), m_allocator);
        if (std::isfinite(uls.utilisation))
            value.AddMember("utilisation", uls.utilisation, m_allocator);
    }
    if (uls.stressStrainSummary.HasConcrete() || uls.stressStrainSummary.HasRebar())
        value.AddMember("stressStrainSummary", uls.stressStrainSummary.ToJson(m_allocator),
                        m_allocator);
}

void CaseResultsJsonBuilder::AddSlsCaseResultsToJson(rapidjson::Value& value,
                                                     const CaseSLSDetails& sls,
                                                     const Data::LoadAction& loadAction)
{
    // An overloaded case has no planes and no stiffness to show. Its load, cracked status and any
    // stress summary are still written.
    const bool overloaded = sls.crackedStatus == Data::Pellix9::OVERLOADED;
    if (loadAction == Data::LOADACTION_LOAD)
    {
        // The strength part of a load case has already written this member, if there was one.
        AddOnce(value, "load", sls.load.toJson(m_allocator), m_allocator);
        if (!overloaded)
        {
            const auto withAxis = [this](const Deformation& deformation)
            {
                rapidjson::Value object = deformation.toJson(m_allocator, false);
                AddNeutralAxisInfo(object, deformation);
                return object;
            };
            value.AddMember("deformationsCracked",
                            withAxis(sls.responseDeformations[Data::Pellix9::kSlsCracked]),
                            m_allocator);
            value.AddMember("deformationsUncracked",
                            withAxis(sls.responseDeformations[Data::Pellix9::kSlsUncracked]),
                            m_allocator);
            // Kept in a named value so that zeta can join the plane and its axis before the object
            // is moved into the case.
            rapidjson::Value interpolated = withAxis(sls.interpolatedStrain);
            AddZeta(interpolated, sls.zeta);
            value.AddMember("interpolatedDeformations", interpolated, m_allocator);
        }
    }
    else
    {
        rapidjson::Value axis(rapidjson::kObjectType);
        AddNeutralAxisInfo(axis, sls.deformation);
        // The strength part returns before writing an axis when the plane is zero, and in that
        // case this call adds it. The move is needed because a rapidjson value cannot be copied.
        AddOnce(value, "neutralAxis", std::move(axis), m_allocator);
        value.AddMember("loadUncracked", sls.loadUncracked.toJson(m_allocator), m_allocator);
        value.AddMember("loadCracked", sls.loadCracked.toJson(m_allocator), m_allocator);
    }
    if (m_code.IsCrackWidthCode() && m_has_concrete_component)
    {
        value.AddMember("cracked", sls.cracked, m_allocator);
        // An empty width leaves the member out, which a reader can tell apart from a width of 0.
        if (sls.maxCrackWidth)
            value.AddMember("crackWidth", Capped(*sls.maxCrackWidth), m_allocator);
    }
    sls.AddCrackedStatusToJson(value, m_allocator);
    if (!overloaded)
        value.AddMember("stiffness", sls.stiffness.toJson(m_allocator), m_allocator);
    const Data::Pellix9::SlsStressStrainSummary& summary = sls.slsStressStrainSummary;
    // The cracked summary is optional, so its presence is tested before it is read. Values in
    // either state are enough to write the whole summary.
    const bool hasValues =
        summary.uncracked.HasConcrete() || summary.uncracked.HasRebar() ||
        (summary.cracked && (summary.cracked->HasConcrete() || summary.cracked->HasRebar()));
    if (hasValues)
        value.AddMember("slsStressStrainSummary", summary.ToJson(m_allocator), m_allocator);
}

} // namespace Kavro
