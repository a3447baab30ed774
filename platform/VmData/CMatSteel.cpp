/*
 * Supplies the steel part of a material grade: CMat's reading, writing and checking reach fu,
 * epsilonU and epsilonP through the overrides here, while the design code provides the
 * stress-strain curves.
 */
#include "VmData/CMatSteel.h"

#include "VmData/CConcCodeData.h"
#include "VmData/detail/GradeLimits.h"
#include "VmUtil/Json.h"

namespace Kavro::Data::Design
{

CMatSteel::CMatSteel() : CMat(static_cast<MatType>(1))
{
    m_rho = 7850.0;
    m_nu = 0.3;
    m_alpha = 1.2e-5;
}

CMatSteel::CMatSteel(const rapidjson::Value& definition, const CConcCodeData* code) : CMatSteel()
{
    // The delegated constructor has finished by now, so virtual calls made from this body reach
    // CMatSteel's overrides; from CMat's own constructor they would not.
    SetBasicParameters(definition);
    // The callback captures `code` by reference and dereferences it, so it may run only during
    // this call and with a code given.
    ReadLaws(definition, code,
             [&](int state)
             {
                 const CMatInfo info(ModelInfo(state), static_cast<LoadState>(state),
                                     static_cast<LoadTerm>(1), 0.0, static_cast<MatTension>(1),
                                     1.0);
                 return code->SetSteelCurve(*this, info);
             });
}

// State and sign are ignored: the same list, in the order of SteelModels(), is offered for each of
// them.
std::vector<MatModel> CMatSteel::OfferedModels(const CConcCodeData& code, int, int) const
{
    std::vector<MatModel> models;
    for (const auto& [model, text] : code.SteelModels())
        models.push_back(model);
    return models;
}

double CMatSteel::HeldValue(const char* key) const
{
    // Compared as a string_view because == on two char pointers would compare addresses, not text.
    const std::string_view name(key);
    if (name == "fu")
        return m_fu;
    if (name == "epsilonU")
        return m_epsilonU;
    if (name == "epsilonP")
        return m_epsilonP;
    return CMat::HeldValue(key);
}

std::vector<CMat::MemberLimit> CMatSteel::KindLimits() const
{
    std::vector<MemberLimit> limits = CMat::KindLimits();
    detail::AddFailureStrainLimit(limits);
    detail::AddLawStrainLimit(limits, "epsilonP", "the strain at the end of the yield plateau");
    return limits;
}

// The keys must stay the same in ReadKind, HeldValue and KindMembers.
void CMatSteel::WriteKind(rapidjson::Value& out, rapidjson::Document::AllocatorType& a) const
{
    using Util::JSONUtility::JsonNumber;
    out.AddMember("fu", JsonNumber(m_fu), a);
    out.AddMember("epsilonU", JsonNumber(m_epsilonU), a);
    out.AddMember("epsilonP", JsonNumber(m_epsilonP), a);
}

void CMatSteel::ReadKind(const rapidjson::Value& d)
{
    ReadNumber(d, "fu", m_fu);
    ReadNumber(d, "epsilonU", m_epsilonU);
    ReadNumber(d, "epsilonP", m_epsilonP);
}

} // namespace Kavro::Data::Design
