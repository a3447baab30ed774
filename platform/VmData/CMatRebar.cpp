/*
 * Supplies the reinforcement side of a material grade to the base class CMat and converts between
 * the two ways of stating hardening. The stored quantity is the ratio k; the modulus is derived
 * from it together with strength, elastic modulus, partial factor and the strain at maximum force.
 * The JSON constructor reads the values before it asks the design code for curves, because the
 * curves are built from the grade itself.
 */
#include "VmData/CMatRebar.h"

#include "VmData/CConcCodeData.h"
#include "VmData/detail/GradeLimits.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"


namespace Kavro::Data::Design
{

CMatRebar::CMatRebar(int type) : CMat(static_cast<MatType>(6)), m_type(type)
{
    m_rho = 7850.0;
    m_nu = 0.3;
    m_alpha = 1.0e-5;
}

// Delegates with bar type 1, which stands unless a valid type is read later.
CMatRebar::CMatRebar(const rapidjson::Value& definition, const CConcCodeData* code) : CMatRebar(1)
{
    SetBasicParameters(definition);
    // ReadKind does not take k, so it is read here, ahead of ReadLaws, whose callback passes the
    // grade to the design code.
    ReadNumber(definition, "hardeningParameter", m_khard);
    ReadLaws(definition, code,
             [&](int state)
             {
                 const CMatInfo info(ModelInfo(state), static_cast<LoadState>(state),
                                     static_cast<LoadTerm>(1), 0.0, static_cast<MatTension>(1),
                                     1.0);
                 return code->SetRebarCurve(*this, info);
             });
}

std::vector<MatModel> CMatRebar::OfferedModels(const CConcCodeData& code, int, int) const
{
    // The list depends on the bar type, so m_type must be set before this is asked; state and sign
    // play no part.
    std::vector<MatModel> models;
    for (const auto& [model, text] : code.RebarModels(m_type))
        models.push_back(model);
    return models;
}

double CMatRebar::HardeningModulus(double gamma) const
{
    if (m_f <= 0.0 || m_e <= 0.0 || gamma <= 0.0)
        return 0.0;
    const double fd = m_f / gamma;
    const double ey = fd / m_e;
    // The branch runs from yield at ey to m_epsilonUk; without length between them the slope below
    // would divide by zero or change sign.
    if (m_epsilonUk <= ey)
        return 0.0;
    // Rise over run of the hardening branch. With strength 500e6, modulus 200e9, gamma 1.25, k 1.1
    // and m_epsilonUk 0.052, fd is 400e6 and ey 0.002, so the result is 40e6 / 0.05 = 800e6 Pa.
    return (m_khard * m_f / gamma - fd) / (m_epsilonUk - ey);
}

void CMatRebar::SetEh(double value, bool)
{
    // Uses the partial factor of load state 1. Strength, modulus and m_epsilonUk must be set
    // beforehand, since otherwise the call returns with k unchanged.
    const double gamma = m_gamma.F(1);
    if (m_f <= 0.0 || m_e <= 0.0 || gamma <= 0.0)
        return;
    const double fd = m_f / gamma;
    const double ey = fd / m_e;
    if (m_epsilonUk <= ey)
        return;
    // Solves the formula of HardeningModulus for k: 800e6 with the numbers there gives (400e6 +
    // 40e6) * 1.25 / 500e6 = 1.1. As only k is kept, a later change of strength or strain changes
    // the modulus too.
    m_khard = (fd + value * (m_epsilonUk - ey)) * gamma / m_f;
}

rapidjson::Value CMatRebar::toJson(rapidjson::Document::AllocatorType& allocator,
                                   const CConcCodeData* code) const
{
    return CMat::toJson(allocator, code);
}

void CMatRebar::WriteKind(rapidjson::Value& out, rapidjson::Document::AllocatorType& a) const
{
    using Util::JSONUtility::JsonNumber;
    out.AddMember("barType", m_type, a);
    out.AddMember("label", CStrToRJ(m_label, a), a);
    out.AddMember("fu", JsonNumber(m_fu), a);
    out.AddMember("hardeningModulus", JsonNumber(Eh()), a);
    out.AddMember("hardeningParameter", JsonNumber(m_khard), a);
    out.AddMember("epsilonU", JsonNumber(m_epsilonU), a);
    out.AddMember("epsilonUd", JsonNumber(m_epsilonUd), a);
    out.AddMember("epsilonUk", JsonNumber(m_epsilonUk), a);
    out.AddMember("frpCe", JsonNumber(m_frpCe), a);
    out.AddMember("xi", JsonNumber(m_xi), a);
    out.AddMember("ductility", m_ductility, a);
}

std::vector<CMat::DefinitionMember> CMatRebar::KindMembers() const
{
    // The keys are those that WriteKind writes; barType and ductility count as numbers although
    // they are held as integers.
    std::vector<DefinitionMember> members{{"label", MemberForm::Text}};
    for (const char* key : {"barType", "fu", "hardeningModulus", "hardeningParameter", "epsilonU",
                            "epsilonUd", "epsilonUk", "frpCe", "xi", "ductility"})
        members.push_back({key, MemberForm::Number});
    return members;
}

double CMatRebar::HeldValue(const char* key) const
{
    // The view makes the comparisons below go by text; comparing the char pointers would test
    // addresses.
    const std::string_view name(key);
    if (name == "fu")
        return m_fu;
    if (name == "frpCe")
        return m_frpCe;
    return CMat::HeldValue(key);
}

std::vector<CMat::MemberLimit> CMatRebar::KindLimits() const
{
    std::vector<MemberLimit> limits = CMat::KindLimits();
    detail::AddFailureStrainLimit(limits);
    detail::AddLawStrainLimit(limits, "epsilonUd", "the design failure strain");
    detail::AddLawStrainLimit(limits, "epsilonUk", "the characteristic strain at maximum force");
    // ACI 440.1R-15 Table 6.2: CE 0.7 to 1.0; 1 for steel.
    limits.push_back({"frpCe", 0.0, 1.0, true, false,
                      "the environmental reduction factor of the strength"});
    // k = ft/fy: below 1 the hardening branch would fall (EN 1992-1-1 Fig. 3.8).
    limits.push_back({"hardeningParameter", 1.0, 1000.0, false, false,
                      "the ratio k of tensile to yield strength"});
    limits.push_back({"hardeningModulus", 0.0, kMaxGradeModulus, false, false,
                      "the hardening modulus (Pa)"});
    // Bond ratios of the codes stay below 1 (EN 1992-1-1 Table 6.2: at most 0.8).
    limits.push_back({"xi", 0.0, 10.0, true, false, "the bond ratio"});
    return limits;
}

void CMatRebar::ReadKind(const rapidjson::Value& d)
{
    // Read into a local so that a number outside 1 to 3 leaves the present type in place: 4
    // changes nothing. Ductility below is handled in the same way with 0 to 2.
    int type = m_type;
    if (ReadInt(d, "barType", type) && type >= 1 && type <= 3)
        m_type = type;
    if (d.HasMember("label") && d["label"].IsString())
        m_label = cstr(d["label"].GetString());
    ReadNumber(d, "fu", m_fu);
    ReadNumber(d, "epsilonU", m_epsilonU);
    ReadNumber(d, "epsilonUd", m_epsilonUd);
    ReadNumber(d, "epsilonUk", m_epsilonUk);
    ReadNumber(d, "frpCe", m_frpCe);
    ReadNumber(d, "xi", m_xi);
    int ductility = m_ductility;
    if (ReadInt(d, "ductility", ductility) && ductility >= 0 && ductility <= 2)
        m_ductility = ductility;
}

int BarTypeID(const KavroString<wchar_t>& text, int fallback)
{
    // Works on a copy because Trim changes the string. The whole word must match, whatever its
    // case: "Strand" gives 2, while "strand 7" gives the fallback. The results 1 to 3 are the bar
    // types that ReadKind accepts.
    KavroString<wchar_t> t = text;
    t.Trim();
    for (const wchar_t* key : {L"STEEL", L"MT_STEEL", L"REBAR", L"MT_REBAR"})
        if (t.CompareNoCase(key) == 0)
            return 1;
    for (const wchar_t* key : {L"TENDON", L"MT_TENDON", L"STRAND", L"PRESTRESS"})
        if (t.CompareNoCase(key) == 0)
            return 2;
    for (const wchar_t* key : {L"FRP", L"MT_FRP"})
        if (t.CompareNoCase(key) == 0)
            return 3;
    return fallback;
}

} // namespace Kavro::Data::Design
