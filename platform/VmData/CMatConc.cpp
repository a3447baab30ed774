#include "VmData/CMatConc.h"

#include "VmData/CConcCodeData.h"
#include "VmUtil/Json.h"

namespace Kavro::Data::Design
{

CMatConc::CMatConc() : CMat(static_cast<MatType>(2))
{
    m_rho = 2400.0;
    m_nu = 0.2;
    m_alpha = 1.0e-5;
}

CMatConc::CMatConc(const rapidjson::Value& definition, const CConcCodeData* code) : CMatConc()
{
    SetBasicParameters(definition);
    const bool storesCurves = definition.IsObject() && definition.HasMember("curves") &&
                              definition["curves"].IsObject();
    if (code && !storesCurves)
    {
        // A definition that gives only the strength still gets the code's moduli.
        if (m_e <= 0.0)
            m_e = code->ConcE(m_f, m_rho);
        if (m_fct <= 0.0)
            m_fct = code->ConcFct(m_f);
    }
    ReadLaws(definition, code,
             [&](int state)
             {
                 const CMatInfo info(ModelInfo(state), static_cast<LoadState>(state),
                                     static_cast<LoadTerm>(1), 0.0, static_cast<MatTension>(1),
                                     1.0);
                 return code->SetConcCurve(*this, info);
             });
}

std::vector<MatModel> CMatConc::OfferedModels(const CConcCodeData& code, int state,
                                              int sign) const
{
    std::vector<MatModel> models;
    for (const auto& [model, text] : code.ConcModels(state, sign))
        models.push_back(model);
    return models;
}

rapidjson::Value CMatConc::toJson(rapidjson::Document::AllocatorType& allocator,
                                  const CConcCodeData* code) const
{
    return CMat::toJson(allocator, code);
}

void CMatConc::WriteKind(rapidjson::Value& out, rapidjson::Document::AllocatorType& a) const
{
    using Util::JSONUtility::JsonNumber;
    out.AddMember("gradeType", m_type, a);
    out.AddMember("fct", JsonNumber(m_fct), a);
    out.AddMember("fcd", JsonNumber(m_fcd), a);
    out.AddMember("fcdc", JsonNumber(m_fcdc), a);
    out.AddMember("fcdt", JsonNumber(m_fcdt), a);
    out.AddMember("fcfib", JsonNumber(m_fcfib), a);
    out.AddMember("emEsecant", JsonNumber(m_emEsecant), a);
    out.AddMember("epsilonCtran", JsonNumber(m_epsilonCtran), a);
    out.AddMember("beta", JsonNumber(m_beta), a);
    out.AddMember("confinedStrength", JsonNumber(m_fcc), a);
    out.AddMember("confiningStress", JsonNumber(m_confiningStress), a);
    out.AddMember("epsilonCplas", JsonNumber(m_epsilonCplas), a);
    out.AddMember("epsilonCult", JsonNumber(m_epsilonCult), a);
    out.AddMember("epsilonCpeak", JsonNumber(m_epsilonCpeak), a);
    out.AddMember("epsilonCmax", JsonNumber(m_epsilonCmax), a);
    out.AddMember("epsilonCax", JsonNumber(m_epsilonCax), a);
    out.AddMember("epsilonCplasConfined", JsonNumber(m_epsilonCplasC), a);
    out.AddMember("epsilonCuConfined", JsonNumber(m_epsilonCuC), a);
    out.AddMember("epsilonCaxConfined", JsonNumber(m_epsilonCaxC), a);
    out.AddMember("light", m_light, a);
    out.AddMember("aggregate", JsonNumber(m_aggregate), a);
}

std::vector<CMat::DefinitionMember> CMatConc::KindMembers() const
{
    std::vector<DefinitionMember> members{{"light", MemberForm::Flag}};
    for (const char* key :
         {"gradeType", "fct", "fcd", "fcdc", "fcdt", "fcfib", "emEsecant", "epsilonCtran", "beta",
          "confinedStrength", "confiningStress", "epsilonCplas", "epsilonCult", "epsilonCpeak",
          "epsilonCmax", "epsilonCax", "epsilonCplasConfined", "epsilonCuConfined",
          "epsilonCaxConfined", "aggregate"})
        members.push_back({key, MemberForm::Number});
    return members;
}

std::vector<CMat::MemberLimit> CMatConc::KindLimits() const
{
    std::vector<MemberLimit> limits = CMat::KindLimits();
    // 0: the law's own (the strength fc for the confined strength, no confinement).
    limits.push_back({"confinedStrength", kMinGradeStrength, kMaxGradeStrength, false, true,
                      "the confined strength f'cc (Pa)"});
    limits.push_back({"confiningStress", 0.0, kMaxGradeStrength, false, false,
                      "the lateral confining stress (Pa)"});
    limits.push_back({"aggregate", 0.0, 1.0, false, false, "the largest aggregate size (m)"});
    return limits;
}

void CMatConc::ReadKind(const rapidjson::Value& d)
{
    int type = m_type;
    if (ReadInt(d, "gradeType", type) && (type == 0 || type == 1))
        m_type = type;
    ReadNumber(d, "fct", m_fct);
    ReadNumber(d, "fcd", m_fcd);
    ReadNumber(d, "fcdc", m_fcdc);
    ReadNumber(d, "fcdt", m_fcdt);
    ReadNumber(d, "fcfib", m_fcfib);
    ReadNumber(d, "emEsecant", m_emEsecant);
    ReadNumber(d, "epsilonCtran", m_epsilonCtran);
    ReadNumber(d, "beta", m_beta);
    ReadNumber(d, "confinedStrength", m_fcc);
    ReadNumber(d, "confiningStress", m_confiningStress);
    ReadNumber(d, "epsilonCplas", m_epsilonCplas);
    ReadNumber(d, "epsilonCult", m_epsilonCult);
    ReadNumber(d, "epsilonCpeak", m_epsilonCpeak);
    ReadNumber(d, "epsilonCmax", m_epsilonCmax);
    ReadNumber(d, "epsilonCax", m_epsilonCax);
    ReadNumber(d, "epsilonCplasConfined", m_epsilonCplasC);
    ReadNumber(d, "epsilonCuConfined", m_epsilonCuC);
    ReadNumber(d, "epsilonCaxConfined", m_epsilonCaxC);
    if (d.HasMember("light") && d["light"].IsBool())
        m_light = d["light"].GetBool();
    ReadNumber(d, "aggregate", m_aggregate);
}

int ConcTypeID(const KavroString<wchar_t>& text, int fallback)
{
    KavroString<wchar_t> t = text;
    t.Trim();
    if (t.CompareNoCase(L"CUBE") == 0)
        return 0;
    if (t.CompareNoCase(L"CYLINDER") == 0)
        return 1;
    return fallback;
}

} // namespace Kavro::Data::Design
