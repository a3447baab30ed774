#include "VmData/CMatFrp.h"

#include "VmData/CConcCodeData.h"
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
    SetBasicParameters(definition);
    if (!ReadCurves(definition) && code)
    {
        for (int state = 1; state <= 2; ++state)
        {
            const CMatInfo info(ModelInfo(state), static_cast<LoadState>(state),
                                static_cast<LoadTerm>(1), 0.0, static_cast<MatTension>(1), 1.0);
            code->SetFrpCurve(*this, info);
        }
    }
}

rapidjson::Value CMatFrp::toJson(rapidjson::Document::AllocatorType& allocator,
                                 const CConcCodeData* code) const
{
    return CMat::toJson(allocator, code);
}

void CMatFrp::WriteKind(rapidjson::Value& out, rapidjson::Document::AllocatorType& a) const
{
    using Util::JSONUtility::JsonNumber;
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
