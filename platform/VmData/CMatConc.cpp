/*
 * Builds a concrete grade from a JSON definition, writes it back, and checks its strains against
 * its stress-strain laws. Construction runs in a fixed order: defaults, then the members of the
 * definition, then modulus and tensile strength from the design code where missing, and last the
 * ULS and SLS laws, which are built from all of those. CMat drives reading, checking and writing,
 * and the overrides here supply the concrete keys, ranges and values. One set of JSON keys
 * therefore runs through WriteKind, KindMembers, KindLimits, HeldValue and ReadKind, and has to
 * stay spelled the same in each. The strain checks at the end compare the grade's ultimate strains
 * with the finished laws, so they mean something only once those exist.
 */
#include "VmData/CMatConc.h"

#include "VmData/CConcCodeData.h"
#include "VmData/detail/GradeLimits.h"
#include "VmUtil/StringConv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <utility>
#include "VmUtil/Json.h"

namespace Kavro::Data::Design
{

CMatConc::CMatConc() : CMat(static_cast<MatType>(2))
{
    // These defaults survive wherever a definition leaves the member out; the density also feeds
    // the code's modulus below.
    m_rho = 2400.0;
    m_nu = 0.2;
    m_alpha = 1.0e-5;
}

// Delegating first gives the members their defaults before the definition overwrites some of them.
// Virtual calls made from this body reach the overrides of CMatConc, but not those of a class
// derived from it.
CMatConc::CMatConc(const rapidjson::Value& definition, const CConcCodeData* code) : CMatConc()
{
    SetBasicParameters(definition);
    // HasMember may only be asked of a JSON object, hence the IsObject test before it. A "curves"
    // member of another form counts as not stored.
    const bool storesCurves = definition.IsObject() && definition.HasMember("curves") &&
                              definition["curves"].IsObject();
    // Must come after the definition is read, since both values derive from fc (the modulus also
    // from the density), and before ReadLaws, whose builder hands the whole grade to the code.
    // With stored curves the two values stay as read.
    if (code && !storesCurves)
    {
        // A definition that gives only the strength still gets the code's moduli.
        if (m_e <= 0.0)
            m_e = code->ConcE(m_f, m_rho);
        if (m_fct <= 0.0)
            m_fct = code->ConcFct(m_f);
    }
    // The builder dereferences `code`, so it may run only when a code was given. Its bool tells
    // ReadLaws whether the code made a law for that state.
    ReadLaws(definition, code,
             [&](int state)
             {
                 const CMatInfo info(ModelInfo(state), static_cast<LoadState>(state),
                                     static_cast<LoadTerm>(1), 0.0, static_cast<MatTension>(1),
                                     1.0);
                 return code->SetConcCurve(*this, info);
             });
}

// Keeps the order in which the code lists its models and drops their display texts; the result is
// empty when the code lists none.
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

// Keys are string literals, which rapidjson references without copying. The doubles go through
// JsonNumber because they may be non-finite, which plain JSON cannot hold; the integer type and
// the flag need no such care.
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

// Checks the form only: a "gradeType" of 5 passes as a number here, and ReadKind then ignores it.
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

// The two flags of an entry are lowOpen and zeroIsNone. "confinedStrength" takes 0 as none and
// otherwise starts at 1e3, so 500 is out of range and 40e6 within. "fcd" has an open lower end, so
// a given 0 is out of range, while the closed end of "confiningStress" admits 0 as an ordinary
// value.
std::vector<CMat::MemberLimit> CMatConc::KindLimits() const
{
    std::vector<MemberLimit> limits = CMat::KindLimits();
    // 0: the law's own (the strength fc for the confined strength, no confinement).
    limits.push_back({"confinedStrength", kMinGradeStrength, kMaxGradeStrength, false, true,
                      "the confined strength f'cc (Pa)"});
    limits.push_back({"confiningStress", 0.0, kMaxGradeStrength, false, false,
                      "the lateral confining stress (Pa)"});
    // In metres: 20 mm is 0.02, and a value of 20 falls outside the range.
    limits.push_back({"aggregate", 0.0, 1.0, false, false, "the largest aggregate size (m)"});
    // Strengths the code works out from fc, each of them above 0 in every code.
    limits.push_back({"fct", 0.0, kMaxGradeStrength, true, false,
                      "the cracking tensile strength (Pa)"});
    limits.push_back({"fcd", 0.0, kMaxGradeStrength, true, false,
                      "the design compressive strength (Pa)"});
    limits.push_back({"fcdc", 0.0, kMaxGradeStrength, true, false,
                      "the intensity of the rectangular stress block (Pa)"});
    limits.push_back({"fcdt", 0.0, kMaxGradeStrength, true, false,
                      "the design tensile strength (Pa)"});
    limits.push_back({"fcfib", 0.0, kMaxGradeStrength, true, false,
                      "the mean strength of the fib law (Pa)"});
    limits.push_back({"emEsecant", 0.0, kMaxGradeModulus, true, false,
                      "the secant modulus to the peak (Pa)"});
    // beta is the depth of the block as a share of the neutral axis depth (ACI 318-19
    // 22.2.2.4.3: 0.65 to 0.85; BS 5400-4 5.3.2.1: the whole depth, 1).
    limits.push_back({"beta", 0.0, 1.0, true, false, "the depth factor of the stress block"});
    // The block starts at the neutral axis where it covers the whole depth (BS 5400).
    limits.push_back({"epsilonCtran", 0.0, kMaxGradeStrain, false, false,
                      "the strain where the rectangular stress block starts"});
    // A law without a rising branch (the AISC block) has its plateau from 0.
    limits.push_back({"epsilonCplas", 0.0, kMaxGradeStrain, false, false,
                      "the strain where the plateau of the ULS law starts"});
    // Strains are plain ratios: 0.0035 fits, while 3.5 (the same in per mille) exceeds
    // kMaxGradeStrain. Unlike the plateau start, 0 is refused here.
    limits.push_back({"epsilonCult", kMinGradeStrain, kMaxGradeStrain, false, false,
                      "the ultimate compressive strain of the ULS law"});
    limits.push_back({"epsilonCax", kMinGradeStrain, kMaxGradeStrain, false, false,
                      "the strain limit under uniform compression"});
    limits.push_back({"epsilonCpeak", kMinGradeStrain, kMaxGradeStrain, false, false,
                      "the strain at the peak of the SLS law"});
    limits.push_back({"epsilonCmax", kMinGradeStrain, kMaxGradeStrain, false, false,
                      "the ultimate compressive strain of the SLS law"});
    // 0: the grade is not confined.
    detail::AddLawStrainLimit(limits, "epsilonCplasConfined",
                              "the strain at the peak of the confined law");
    detail::AddLawStrainLimit(limits, "epsilonCuConfined",
                              "the ultimate strain of the confined law");
    detail::AddLawStrainLimit(limits, "epsilonCaxConfined",
                              "the strain limit of the confined law under uniform compression");
    return limits;
}

// Serves the keys named in OrderedMembers and BelowMembers; "fc" and any other key fall through to
// CMat. A pair added there needs its keys here too.
double CMatConc::HeldValue(const char* key) const
{
    // Compares the text of the key; comparing the char pointers would compare addresses.
    const std::string_view name(key);
    const std::pair<std::string_view, double> held[] = {
        {"fct", m_fct},
        {"epsilonCtran", m_epsilonCtran},
        {"epsilonCplas", m_epsilonCplas},
        {"epsilonCult", m_epsilonCult},
        {"epsilonCax", m_epsilonCax},
        {"epsilonCpeak", m_epsilonCpeak},
        {"epsilonCmax", m_epsilonCmax},
        {"epsilonCplasConfined", m_epsilonCplasC},
        {"epsilonCuConfined", m_epsilonCuC},
        {"epsilonCaxConfined", m_epsilonCaxC},
    };
    for (const auto& [key2, value] : held)
        if (key2 == name)
            return value;
    return CMat::HeldValue(key);
}

namespace
{
// A float holds 7 digits: what an older file wrote agrees with the law within this.
constexpr double kLawReachTolerance = 1e-6;

// Shortest text that reads back as the same double, with a point whatever the locale. to_chars
// writes no terminating null, so the end comes from written.ptr; 32 characters hold any double.
std::string StrainText(double value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}
} // namespace

std::vector<std::pair<std::string, double>> CMatConc::StrainsBeyondLaw() const
{
    std::vector<std::pair<std::string, double>> beyond;
    // Ordered by load state: index 0 is ULS (state 1), index 1 is SLS (state 2).
    const std::pair<const char*, double> strains[] = {{"epsilonCult", m_epsilonCult},
                                                      {"epsilonCmax", m_epsilonCmax}};
    for (int state = 1; state <= 2; ++state)
    {
        const CMatCurveParam& law = Curve(state);
        // The grade's strains are positive magnitudes, so the sign of the failure strain is
        // dropped before comparing.
        const double reach = std::fabs(law.EpsilonFail(2));
        const double strain = strains[state - 1].second;
        // A state without segments has no law to compare with and is skipped. With a law failing
        // at 0.003 the limit is 0.003000003, so 0.0035 is reported and 0.003 is not.
        if (law.NumSegment() > 0 && reach > 0.0 && strain > reach * (1.0 + kLawReachTolerance))
            beyond.emplace_back(strains[state - 1].first, reach);
    }
    return beyond;
}

// Works from the laws already built and is not called by the constructor. It throws at the first
// strain refused, so when both are too large the message names the ULS one.
void CMatConc::CheckLawReach(const std::string& shown) const
{
    for (const auto& [key, reach] : StrainsBeyondLaw())
    {
        const double strain = key == "epsilonCult" ? m_epsilonCult : m_epsilonCmax;
        // The larger of the two bounds applies. For a law failing at 0.003, a strain of 0.0035 is
        // tolerated although StrainsBeyondLaw lists it, and 0.004 throws; for a law reaching 0.01,
        // the bound is 0.01.
        const double most = std::max(reach, kLargestUnconfinedStrain);
        if (strain <= most * (1.0 + kLawReachTolerance))
            continue;
        const std::string name = shown.empty() ? to_string(Name()) : shown;
        const bool uls = key == "epsilonCult";
        throw std::runtime_error(
            (name.empty() ? "Invalid grade without a name: " : "Invalid grade '" + name + "': ") +
            "\"" + key + "\" is " + StrainText(strain) + "; it is the ultimate compressive strain " +
            "of the " + (uls ? "ULS" : "SLS") + " law and must be at most " + StrainText(most) +
            ": the compression side of the grade's " + (uls ? "ULS" : "SLS") + " law fails at " +
            StrainText(reach) + ", and no unconfined concrete's law reaches beyond " +
            StrainText(kLargestUnconfinedStrain));
    }
}

// A member that is absent or not a number, such as the text "-", keeps the value the grade already
// holds. `d` must be a JSON object.
void CMatConc::ReadKind(const rapidjson::Value& d)
{
    // Read into a local so that an integer other than 0 or 1 never reaches m_type.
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

// Trims a copy, as Trim changes the string in place. The whole word must match: " Cube " gives 0,
// "CUBES" gives the fallback.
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
