/*
 * Supplies the FRP side of a material grade to the base class CMat: defaults, JSON members, their
 * limits and the stress-strain laws. The JSON constructor reads the values first and then has the
 * design code build a curve per load state from them.
 */
#include "VmData/CMatFrp.h"

#include "VmData/CConcCodeData.h"
#include "VmData/detail/GradeLimits.h"
#include "VmUtil/Json.h"


namespace Kavro::Data::Design
{

CMatFrp::CMatFrp() : CMat(static_cast<MatType>(5))
{
    m_rho = 1600.0;
    m_nu = 0.3;
    m_alpha = 0.0;
}

CMatFrp::CMatFrp(const rapidjson::Value& definition, const CConcCodeData* code) : CMatFrp()
{
    // Must come before ReadLaws, whose callback hands this grade to the design code. In this body,
    // virtual calls made by the base reach the overrides of CMatFrp, which they would not do from
    // the constructor of CMat.
    SetBasicParameters(definition);
    ReadLaws(definition, code,
             [&](int state)
             {
                 const CMatInfo info(ModelInfo(state), static_cast<LoadState>(state),
                                     static_cast<LoadTerm>(1), 0.0, static_cast<MatTension>(1),
                                     1.0);
                 return code->SetFrpCurve(*this, info);
             });
}

std::vector<MatModel> CMatFrp::OfferedModels(const CConcCodeData& code, int, int) const
{
    // State and sign are ignored: the code offers one list for both.
    std::vector<MatModel> models;
    for (const auto& [model, text] : code.FrpModels())
        models.push_back(model);
    return models;
}

rapidjson::Value CMatFrp::toJson(rapidjson::Document::AllocatorType& allocator,
                                 const CConcCodeData* code) const
{
    return CMat::toJson(allocator, code);
}

std::vector<CMat::MemberLimit> CMatFrp::KindLimits() const
{
    std::vector<MemberLimit> limits = CMat::KindLimits();
    // ACI 440.2R-17 Table 9.4: CE reduces the strength for the exposure, 0.5 to 0.95.
    limits.push_back({"ce", 0.0, 1.0, true, false,
                      "the environmental reduction factor of the strength"});
    detail::AddFailureStrainLimit(limits, "the design rupture strain");
    // Bond factors and ratios of the codes stay below 1 (ACI 440.2R-17 10.1.1: kappa_m <= 0.9).
    limits.push_back({"bond", 0.0, 10.0, true, false, "the bond factor"});
    return limits;
}

void CMatFrp::WriteKind(rapidjson::Value& out, rapidjson::Document::AllocatorType& a) const
{
    using Util::JSONUtility::JsonNumber;
    // These keys must stay the same as in ReadKind and KindMembers, or a saved grade would lose
    // the value on reading.
    out.AddMember("ce", JsonNumber(m_ce), a);
    out.AddMember("epsilonU", JsonNumber(m_epsilonU), a);
    out.AddMember("bond", JsonNumber(m_bond), a);
}

void CMatFrp::ReadKind(const rapidjson::Value& d)
{
    ReadNumber(d, "ce", m_ce);
    ReadNumber(d, "epsilonU", m_epsilonU);
    ReadNumber(d, "bond", m_bond);
}

} // namespace Kavro::Data::Design
