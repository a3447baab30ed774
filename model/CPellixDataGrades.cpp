// The document's operations on its four grade lists: adding, finding, resetting, deleting,
// usage, the design-code change, editing from the page's JSON and new or duplicated grades.

#include "model/CPellixData.h"
#include "model/CheckedAt.h"

#include "VmData/CMatModel.h"
#include "VmUtil/StringConv.h"
#include "model/PellixExceptions.h"
#include "win32/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace Kavro::Data
{

namespace
{
using Design::CConcCodeData;
using Design::CMat;
using Design::CMatConc;
using Design::CMatCurveParam;
using Design::CMatFrp;
using Design::CMatInfo;
using Design::CMatRebar;
using Design::CMatSteel;
using Pellix9::Materials;

constexpr double kStrainZero = 1e-10;
// Tolerance of "the page left E as it was" (E in Pa).
constexpr double kUnchangedE = 0.001;
// A hardening modulus this close to the grade's own (Pa) means the page did not change it.
constexpr double kUnchangedHardening = 1.0;
constexpr const wchar_t* kModifiedTag = L" modified-";
// Draws of a modified-grade suffix before the free numbers are searched in order.
constexpr int kRandomSuffixDraws = 64;

/// `grade` as a grade of kind `Grade`: the whole object when it is one, otherwise a grade of
/// the kind holding its common properties.
template <class Grade> Grade AsKind(const CMat& grade)
{
    if (const auto* kind = dynamic_cast<const Grade*>(&grade))
        return *kind;
    Grade copy;
    static_cast<CMat&>(copy) = grade;
    return copy;
}

template <class Grade> int IndexByName(const std::vector<Grade>& list, const std::wstring& name)
{
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].Name() == name)
            return static_cast<int>(i);
    }
    return -1;
}

bool IsStandardFor(const CConcCodeData& code, const CMatConc& g)
{
    return code.IsStandardGrade(g);
}
bool IsStandardFor(const CConcCodeData& code, const CMatRebar& g)
{
    return code.IsStandardGrade(g);
}
bool IsStandardFor(const CConcCodeData& code, const CMatSteel& g)
{
    return code.IsStandardGrade(g, 0.0);
}
bool IsStandardFor(const CConcCodeData& code, const CMatFrp& g)
{
    return code.IsStandardGrade(g);
}

/// Material information of the short-term curve of a load state for the grade's models.
CMatInfo EditInfo(const CMat& grade, int state)
{
    return CMatInfo(grade.ModelInfo(state), static_cast<LoadState>(state), LOADTERM_SHORT, 0.0,
                    MATTENSION_UNCRACKED, 1.0);
}

/// a == b, or |a - b| < t; a negative t stands for the grades' relative tolerance.
bool EqualWithin(double a, double b, double t)
{
    if (a == b)
        return true;
    if (t < 0.0)
        t = std::max(1e-6, (std::fabs(a) + std::fabs(b)) * 0.01 / 200.0);
    return std::fabs(a - b) < t;
}

bool HasObject(const rapidjson::Value& object, const char* key)
{
    if (!object.IsObject())
        return false;
    const auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsObject();
}

/// The reinforcement and steel editors send one side of a state as "tension"; it applies to
/// both signs. The definition is copied with each such "tension" moved into "both".
rapidjson::Document TensionAppliesToBoth(const rapidjson::Value& definition)
{
    rapidjson::Document copy;
    copy.CopyFrom(definition, copy.GetAllocator());
    for (const char* state : {"ULS", "SLS"})
    {
        if (!HasObject(definition, state) || !HasObject(definition[state], "tension"))
            continue;
        rapidjson::Value& side = copy[state];
        rapidjson::Value both(rapidjson::kObjectType);
        both.Swap(side["tension"]);
        if (side.HasMember("both"))
            side.RemoveMember("both");
        side.AddMember("both", both, copy.GetAllocator());
    }
    return copy;
}

/// The index member "iGrade" when it is an integral number inside [0, size); -1 otherwise.
int IndexWithin(const rapidjson::Value& value, std::size_t size)
{
    double index = -1.0;
    if (value.IsInt())
        index = value.GetInt();
    else if (value.IsNumber())
        index = value.GetDouble();
    if (!std::isfinite(index) || index != std::floor(index) || index < 0.0 ||
        index >= static_cast<double>(size))
        return -1;
    return static_cast<int>(index);
}

/// Whether the members that the project file stores agree between two grades, each number
/// within the grades' tolerance; the name and the curves (which `IsBasicPropertyEqual` compares)
/// are left aside. A member that no law reads is still the user's: a standard grade that
/// differs in one is no longer the code's.
bool SameStoredMembers(const CMat& a, const CMat& b)
{
    rapidjson::Document scratch;
    auto& allocator = scratch.GetAllocator();
    const rapidjson::Value x = a.toJson(allocator);
    const rapidjson::Value y = b.toJson(allocator);
    const auto same = [](const rapidjson::Value& u, const rapidjson::Value& v)
    {
        if (u.IsNumber() && v.IsNumber())
            return Design::IsApproxEqual(u.GetDouble(), v.GetDouble());
        if (u.IsArray() && v.IsArray())
        {
            if (u.Size() != v.Size())
                return false;
            for (rapidjson::SizeType k = 0; k < u.Size(); ++k)
                if (!(u[k].IsNumber() && v[k].IsNumber()
                          ? Design::IsApproxEqual(u[k].GetDouble(), v[k].GetDouble())
                          : u[k] == v[k]))
                    return false;
            return true;
        }
        return u == v;
    };
    for (const auto& member : x.GetObject())
    {
        const std::string_view key(member.name.GetString(), member.name.GetStringLength());
        if (key == "name" || key == "curves" || member.value.IsObject())
            continue;
        const auto other = y.FindMember(member.name);
        if (other == y.MemberEnd() || !same(member.value, other->value))
            return false;
    }
    return true;
}

/// The grade and the code's standard grade agree in their laws and in every stored member.
bool KeepsCodeDefinition(const CMat& grade, const CMat& standard)
{
    return CPellixData::IsBasicPropertyEqual(grade, standard) &&
           SameStoredMembers(grade, standard);
}

/// Outcome of completing an edited grade.
enum class EditEnd
{
    Kept,     ///< the grade holds the edit
    Standard, ///< the edit left the code's definition; the grade is that definition
    Migrate,  ///< a standard grade that no longer matches the code
};

// The strains that other properties copy are read from curves built for the edited values:
// curves derive their characteristic strains from strength and modulus, so the curves as they
// were before the edit would carry the old strength into the new grade.

/// The factor that turns the code's design strengths into the grade's own. The code data
/// divides by the code's partial factor, the grade's curves by the grade's (which an edit may
/// change), so the two differ by the ratio of the factors. The CSA codes scale the whole law by
/// their resistance factor and leave the grade's factor out, so there is nothing to turn.
double OwnFactorScale(const CMatConc& g, const CConcCodeData& code)
{
    if (code.Code().IsCSA())
        return 1.0;
    const double own = g.Gamma().F(LOADSTATE_ULS);
    const double codes = code.ConcGrade(0).Gamma().F(LOADSTATE_ULS);
    if (!(own > 0.0) || !(codes > 0.0))
        return 1.0;
    return codes / own;
}

/// Works out what the design code derives from the concrete's strength, density, partial
/// factor and models, for grade `g` edited from `old`.
void DeriveConcrete(CMatConc& g, const CMatConc& old, const rapidjson::Value& definition,
                    const CConcCodeData& code)
{
    const double fc = g.Fc();
    const double factor = code.ConcFcdFactor();
    const double u = factor > 0.1 ? factor : -1.0;
    const MatModel mU = g.ModelInfo(LOADSTATE_ULS).Compression();
    const MatModel mS = g.ModelInfo(LOADSTATE_SLS).Compression();
    const MatModel oldU = old.ModelInfo(LOADSTATE_ULS).Compression();
    const MatModel oldS = old.ModelInfo(LOADSTATE_SLS).Compression();

    g.SetE(code.ConcE(fc, g.Rho()));
    if (mU == MATMODEL_MANDER_CONFINED)
    {
        double confined = 0.0;
        if (Design::ReadNumber(definition, "confinedStrength", confined))
            g.SetFcc(confined);
        if (std::fabs(g.Fcc()) < kStrainZero)
            g.SetFcc(fc);
    }
    else
        g.SetFcc(0.0);
    const double scale = OwnFactorScale(g, code);
    g.SetFcd(code.ConcFcd(fc, mU, u, scale));
    g.SetFcdc(code.ConcFcdc(fc, scale));
    g.SetFcdt(code.ConcFcdt(fc, scale));
    g.SetFct(code.ConcFct(fc));
    g.SetFcfib(code.ConcFcfib(fc));
    g.SetEmEsecant(code.ConcEmEsecant(fc));
    g.SetEpsilonCtran(code.ConcEpsilonCtran(fc));
    if (mU != oldU && mU != MATMODEL_EXPLICIT)
    {
        g.Curve(LOADSTATE_ULS).SetEpsilonPlas(2, code.ConcEpsilonPlasUls(fc, mU, 0.0, -1.0));
        g.Curve(LOADSTATE_ULS).SetEpsilonFail(2, code.ConcEpsilonFailUls(fc, mU, 0.0));
    }
    if (mS != oldS && mS != MATMODEL_EXPLICIT)
    {
        g.Curve(LOADSTATE_SLS).SetEpsilonPlas(2, code.ConcEpsilonPlasSls(fc, mS));
        g.Curve(LOADSTATE_SLS).SetEpsilonFail(2, code.ConcEpsilonFailSls(fc, mS));
    }
    g.SetBeta(code.ConcBeta(fc));
    code.SetConcCurve(g, EditInfo(g, LOADSTATE_ULS));
    code.SetConcCurve(g, EditInfo(g, LOADSTATE_SLS));

    const CMatCurveParam& uls = g.Curve(LOADSTATE_ULS);
    const CMatCurveParam& sls = g.Curve(LOADSTATE_SLS);
    double p = uls.EpsilonPlas(2);
    if (mU == MATMODEL_RECT_PARABOLA && std::fabs(p) < kStrainZero)
        p = old.Curve(LOADSTATE_ULS).EpsilonPlas(2);
    g.SetEpsilonCplas(p, true);
    g.SetEpsilonCult(uls.EpsilonFail(2), true);
    double q = sls.EpsilonPlas(2);
    if ((mS == MATMODEL_FIB_SCHEMATIC || mS == MATMODEL_RECT_PARABOLA) &&
        std::fabs(q) < kStrainZero)
        q = old.Curve(LOADSTATE_SLS).EpsilonPlas(2);
    g.SetEpsilonCpeak(q);
    g.SetEpsilonCmax(sls.EpsilonFail(2));
    g.SetEpsilonCax(code.ConcEpsilonCax(fc, mU, 0.0), false);
    if (mU == MATMODEL_MANDER_CONFINED)
    {
        g.SetEpsilonCplas_c(uls.EpsilonPlas(2));
        g.SetEpsilonCu_c(uls.EpsilonFail(2));
        g.SetEpsilonCax_c(code.ConcEpsilonCax(fc, mU, 0.0));
    }
    else
    {
        g.SetEpsilonCplas_c(0.0);
        g.SetEpsilonCu_c(0.0);
        g.SetEpsilonCax_c(0.0);
    }
}

// What a concrete's derived members are worked out from.
constexpr unsigned kFromStrength = 1;
constexpr unsigned kFromDensity = 2;
constexpr unsigned kFromFactor = 4;
constexpr unsigned kFromUlsModel = 8;
constexpr unsigned kFromSlsModel = 16;
constexpr unsigned kFromConfinement = 32;

/// A member of a concrete that the design code works out from others, as the file names it.
struct DerivedConcreteMember
{
    const char* key;
    double (*get)(const CMatConc&);
    void (*set)(CMatConc&, double);
    unsigned from;
};

const DerivedConcreteMember kDerivedConcreteMembers[] = {
    {"E", [](const CMatConc& g) { return g.E(); }, [](CMatConc& g, double v) { g.SetE(v); },
     kFromStrength | kFromDensity},
    {"fcd", [](const CMatConc& g) { return g.Fcd(); }, [](CMatConc& g, double v) { g.SetFcd(v); },
     kFromStrength | kFromFactor | kFromUlsModel},
    {"fcdc", [](const CMatConc& g) { return g.Fcdc(); },
     [](CMatConc& g, double v) { g.SetFcdc(v); }, kFromStrength | kFromFactor},
    {"fcdt", [](const CMatConc& g) { return g.Fcdt(); },
     [](CMatConc& g, double v) { g.SetFcdt(v); }, kFromStrength | kFromFactor},
    {"fct", [](const CMatConc& g) { return g.Fct(); }, [](CMatConc& g, double v) { g.SetFct(v); },
     kFromStrength},
    {"fcfib", [](const CMatConc& g) { return g.Fcfib(); },
     [](CMatConc& g, double v) { g.SetFcfib(v); }, kFromStrength},
    {"emEsecant", [](const CMatConc& g) { return g.EmEsecant(); },
     [](CMatConc& g, double v) { g.SetEmEsecant(v); }, kFromStrength},
    {"epsilonCtran", [](const CMatConc& g) { return g.EpsilonCtran(); },
     [](CMatConc& g, double v) { g.SetEpsilonCtran(v); }, kFromStrength},
    {"beta", [](const CMatConc& g) { return g.Beta(); },
     [](CMatConc& g, double v) { g.SetBeta(v); }, kFromStrength},
    {"confinedStrength", [](const CMatConc& g) { return g.Fcc(); },
     [](CMatConc& g, double v) { g.SetFcc(v); }, kFromStrength | kFromUlsModel | kFromConfinement},
    {"epsilonCplas", [](const CMatConc& g) { return g.EpsilonCplas(); },
     [](CMatConc& g, double v) { g.SetEpsilonCplas(v, true); }, kFromStrength | kFromUlsModel},
    {"epsilonCult", [](const CMatConc& g) { return g.EpsilonCult(); },
     [](CMatConc& g, double v) { g.SetEpsilonCult(v, true); }, kFromStrength | kFromUlsModel},
    {"epsilonCpeak", [](const CMatConc& g) { return g.EpsilonCpeak(); },
     [](CMatConc& g, double v) { g.SetEpsilonCpeak(v); }, kFromStrength | kFromSlsModel},
    {"epsilonCmax", [](const CMatConc& g) { return g.EpsilonCmax(); },
     [](CMatConc& g, double v) { g.SetEpsilonCmax(v); }, kFromStrength | kFromSlsModel},
    {"epsilonCax", [](const CMatConc& g) { return g.EpsilonCax(); },
     [](CMatConc& g, double v) { g.SetEpsilonCax(v, false); }, kFromStrength | kFromUlsModel},
    {"epsilonCplasConfined", [](const CMatConc& g) { return g.EpsilonCplas_c(); },
     [](CMatConc& g, double v) { g.SetEpsilonCplas_c(v); },
     kFromStrength | kFromUlsModel | kFromConfinement},
    {"epsilonCuConfined", [](const CMatConc& g) { return g.EpsilonCu_c(); },
     [](CMatConc& g, double v) { g.SetEpsilonCu_c(v); },
     kFromStrength | kFromUlsModel | kFromConfinement},
    {"epsilonCaxConfined", [](const CMatConc& g) { return g.EpsilonCax_c(); },
     [](CMatConc& g, double v) { g.SetEpsilonCax_c(v); },
     kFromStrength | kFromUlsModel | kFromConfinement},
};

/// The two values alike but for the last digits of their arithmetic.
bool SameValue(double a, double b)
{
    return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

/// Completes the edit of concrete `g` from `old`: what the code derives from a member the edit
/// changed is worked out again, every other value stays as the grade held it (a value its file
/// gave, a rename). Values of the grade's own that the edit works out again are added to
/// `recomputed`.
EditEnd CompleteConcrete(CMatConc& g, const CMatConc& old, const rapidjson::Value& definition,
                         int index, const CConcCodeData& code,
                         std::vector<RecomputedMember>* recomputed = nullptr)
{
    if (g.Fc() <= 0.0)
        return EditEnd::Kept;
    unsigned changed = 0;
    if (!SameValue(g.Fc(), old.Fc()))
        changed |= kFromStrength;
    if (!SameValue(g.Rho(), old.Rho()))
        changed |= kFromDensity;
    if (!SameValue(g.Gamma().F(LOADSTATE_ULS), old.Gamma().F(LOADSTATE_ULS)))
        changed |= kFromFactor;
    if (g.ModelInfo(LOADSTATE_ULS).Compression() != old.ModelInfo(LOADSTATE_ULS).Compression())
        changed |= kFromUlsModel;
    if (g.ModelInfo(LOADSTATE_SLS).Compression() != old.ModelInfo(LOADSTATE_SLS).Compression())
        changed |= kFromSlsModel;
    if (!SameValue(g.Fcc(), old.Fcc()))
        changed |= kFromConfinement;

    CMatConc derived = g;
    DeriveConcrete(derived, old, definition, code);
    // What the code gives the grade as it was: a value that differs from it is the grade's own.
    CMatConc codes = old;
    const bool known = old.Fc() > 0.0;
    if (known)
        DeriveConcrete(codes, old, rapidjson::Value(rapidjson::kObjectType), code);
    for (const DerivedConcreteMember& member : kDerivedConcreteMembers)
    {
        if ((member.from & changed) == 0)
            member.set(derived, member.get(old));
        else if (recomputed != nullptr && known && !SameValue(member.get(old), member.get(codes)) &&
                 !SameValue(member.get(old), member.get(derived)))
            recomputed->push_back({member.key, member.get(old), member.get(derived)});
    }
    // The laws are those of the values the grade now holds.
    code.SetConcCurve(derived, EditInfo(derived, LOADSTATE_ULS));
    code.SetConcCurve(derived, EditInfo(derived, LOADSTATE_SLS));
    g = derived;

    if (index >= code.NumConcGrades())
        return EditEnd::Kept;
    const CMatConc standard = code.CreateConcGrade(index);
    if (KeepsCodeDefinition(g, standard))
    {
        g = standard;
        return EditEnd::Standard;
    }
    int at = index;
    if (code.IsConcGradeName(g.Name()) &&
        !(code.IsStandardGrade(g, at) && SameStoredMembers(g, standard)))
        return EditEnd::Migrate;
    return EditEnd::Kept;
}

/// Whether the two grades hold the same members but for their names and labels (and the
/// curves made from the members).
bool SameButNaming(const CMat& a, const CMat& b)
{
    rapidjson::Document scratch;
    rapidjson::Value x = a.toJson(scratch.GetAllocator());
    rapidjson::Value y = b.toJson(scratch.GetAllocator());
    for (const char* key : {"name", "label", "curves"})
    {
        x.RemoveMember(key);
        y.RemoveMember(key);
    }
    return x == y;
}

/// The bar's modulus and failure strains as the code's law for its values gives them; the
/// modulus only when `previous` held the same one (a modulus the edit gives is the user's).
void DeriveRebar(CMatRebar& g, const CMatRebar& previous, const CConcCodeData& code)
{
    const CMatInfo uls = EditInfo(g, LOADSTATE_ULS);
    const MatModel mU = uls.Model().Compression();
    if (mU == MATMODEL_EXPLICIT)
        return;
    CMatRebar trial = g;
    code.SetRebarCurve(trial, uls);
    if (EqualWithin(g.E(), previous.E(), kUnchangedE))
    {
        const double e = trial.Curve(LOADSTATE_ULS).EpsilonElas(3);
        if (std::fabs(e) >= kStrainZero)
        {
            double modulus = g.Fy() * g.FrpCe() / g.Gamma().F(LOADSTATE_ULS) / e;
            if (mU == MATMODEL_PRESTRESS || mU == MATMODEL_PROG_YIELD)
                modulus *= 0.8;
            g.SetE(modulus);
        }
    }
    const double f = trial.Curve(LOADSTATE_ULS).EpsilonFail(3);
    if (std::fabs(f) >= kStrainZero)
    {
        g.SetEpsilonUd(f);
        g.SetEpsilonU(f);
    }
}

EditEnd CompleteRebar(CMatRebar& g, const CMatRebar& old, const rapidjson::Value& definition,
                      int index, const CConcCodeData& code,
                      std::vector<RecomputedMember>* recomputed = nullptr)
{
    if (definition.IsObject() && definition.HasMember("label") && definition["label"].IsString())
        g.SetLabel(cstr(definition["label"].GetString()));
    double hardening = 0.0;
    if (Design::ReadNumber(definition, "hardeningModulus", hardening))
    {
        double parameter = 0.0;
        if (std::fabs(hardening - g.Eh()) < kUnchangedHardening)
        {
            if (Design::ReadNumber(definition, "hardeningParameter", parameter))
                g.SetKhard(parameter, true);
        }
        else
            g.SetEh(hardening, true);
    }
    // An edit of nothing but the name or the label (a rename) keeps every value as the grade
    // held it, its file's own among them; an edit of another member works out again what the
    // code derives from the members, naming what was the grade's own.
    if (!SameButNaming(g, old))
    {
        const CMatRebar edited = g;
        DeriveRebar(g, old, code);
        if (recomputed != nullptr)
        {
            CMatRebar codes = old;
            DeriveRebar(codes, old, code);
            const std::pair<const char*, double (*)(const CMatRebar&)> members[] = {
                {"E", [](const CMatRebar& r) { return r.E(); }},
                {"epsilonU", [](const CMatRebar& r) { return r.EpsilonU(); }},
                {"epsilonUd", [](const CMatRebar& r) { return r.EpsilonUd(); }}};
            for (const auto& [key, get] : members)
                if (SameValue(get(edited), get(old)) && !SameValue(get(old), get(codes)) &&
                    !SameValue(get(old), get(g)))
                    recomputed->push_back({key, get(old), get(g)});
        }
    }
    code.SetRebarCurve(g, EditInfo(g, LOADSTATE_ULS));
    code.SetRebarCurve(g, EditInfo(g, LOADSTATE_SLS));

    if (index >= code.NumRebarGrades())
        return EditEnd::Kept;
    const CMatRebar& standard = code.RebarGrade(index);
    // A code grade that gave its label up to another grade is the code's grade without it: an
    // edit that leaves its label empty is judged as though it held the code's.
    CMatRebar compared = g;
    const bool givenUp = g.Label().empty() && old.Label().empty();
    if (givenUp)
        compared.SetLabel(standard.Label());
    if (compared.Label() == standard.Label() && KeepsCodeDefinition(compared, standard))
    {
        g = standard;
        if (givenUp)
            g.SetLabel(KavroString<wchar_t>());
        return EditEnd::Standard;
    }
    int at = index;
    if (code.IsRebarGradeName(g.Name()) &&
        !(code.IsStandardGrade(compared, at) && SameStoredMembers(compared, standard)))
        return EditEnd::Migrate;
    return EditEnd::Kept;
}

EditEnd CompleteSteel(CMatSteel& g, const CMatSteel& old, int index, const CConcCodeData& code)
{
    CMatSteel trial = g;
    code.SetSteelCurve(trial, EditInfo(g, LOADSTATE_ULS));
    if (EqualWithin(g.E(), old.E(), kUnchangedE))
    {
        const double e = trial.Curve(LOADSTATE_ULS).EpsilonElas(3);
        if (std::fabs(e) >= kStrainZero)
            g.SetE(g.Fy() / g.Gamma().F(LOADSTATE_ULS) / e);
    }
    const double f = trial.Curve(LOADSTATE_ULS).EpsilonFail(3);
    if (std::fabs(f) >= kStrainZero)
        g.SetEpsilonU(f);
    code.SetSteelCurve(g, EditInfo(g, LOADSTATE_ULS));
    code.SetSteelCurve(g, EditInfo(g, LOADSTATE_SLS));

    const CMatSteel& standard = code.SteelGrade(index, 0.0);
    if (KeepsCodeDefinition(g, standard))
    {
        g = standard;
        return EditEnd::Standard;
    }
    int at = index;
    if (code.IsSteelGradeName(g.Name()) &&
        !(code.IsStandardGrade(g, at, 0.0) && SameStoredMembers(g, standard)))
        return EditEnd::Migrate;
    return EditEnd::Kept;
}

EditEnd CompleteFrp(CMatFrp& g, int index, const CConcCodeData& code)
{
    code.SetFrpCurve(g, EditInfo(g, LOADSTATE_ULS));
    code.SetFrpCurve(g, EditInfo(g, LOADSTATE_SLS));
    // The rupture strain is the end of the tension law, worked out from the strength, the
    // factors and E (or the point table): the grade holds the strain its law fails at.
    const double rupture = std::fabs(g.Curve(LOADSTATE_ULS).EpsilonFail(1));
    if (rupture >= kStrainZero)
        g.SetEpsilonU(rupture);
    const CMatFrp& standard = code.FrpGrade(index);
    if (KeepsCodeDefinition(g, standard))
    {
        g = standard;
        return EditEnd::Standard;
    }
    int at = index;
    if (code.IsFrpGradeName(g.Name()) &&
        !(code.IsStandardGrade(g, at) && SameStoredMembers(g, standard)))
        return EditEnd::Migrate;
    return EditEnd::Kept;
}

template <class Grade>
std::vector<const Grade*> UsedOrNonStandard(const CPellixData& doc, const std::vector<Grade>& list,
                                            const std::vector<Grade>& standard, MatType type)
{
    std::vector<const Grade*> grades;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const int index = static_cast<int>(i);
        if (!doc.IsGradeUsed(type, index) && doc.IsGradeStandard(index, list[i], standard))
            continue;
        grades.push_back(&list[i]);
    }
    return grades;
}

template <class Grade, class IsName>
int CountNonStandardNames(const std::vector<Grade>& list, IsName isName)
{
    int count = 0;
    for (const Grade& grade : list)
    {
        if (!isName(grade.Name()))
            ++count;
    }
    return count;
}

void LowerLayerGrades(Reinforcement& reinforcement, int deleted)
{
    for (CBarInput& input : reinforcement.BarInputs())
    {
        std::vector<BarLayer> layers = input.Layers();
        for (BarLayer& layer : layers)
        {
            if (layer.grade > deleted)
                --layer.grade;
        }
        input.SetLayers(std::move(layers));
    }
}

bool LayersUse(const Reinforcement& reinforcement, int grade)
{
    for (const CBarInput& input : reinforcement.BarInputs())
    {
        for (const BarLayer& layer : input.Layers())
        {
            if (layer.grade == grade)
                return true;
        }
    }
    return false;
}
/// `description` with its grade text, `written` as the description gives it (in quotes or as
/// letters), replaced by `name` in quotes; empty when the text is not where a grade stands.
std::wstring DescriptionNamingGrade(const std::wstring& description, const std::wstring& written,
                                    const std::wstring& name)
{
    if (written.empty() || name.find(L'"') != std::wstring::npos)
        return {};
    const std::wstring replacement = L"\"" + name + L"\"";
    // The grade stands in the bar text, the description's last part, with only the size, the
    // pitch and a spiral mark after it: its last occurrence is the grade.
    const std::wstring quoted = L"\"" + written + L"\"";
    if (const std::size_t at = description.rfind(quoted); at != std::wstring::npos)
        return description.substr(0, at) + replacement + description.substr(at + quoted.size());
    for (std::size_t at = description.rfind(written); at != std::wstring::npos;
         at = at == 0 ? std::wstring::npos : description.rfind(written, at - 1))
    {
        const std::size_t end = at + written.size();
        if (at > 0 && std::iswalpha(description[at - 1]))
            continue;
        if (end < description.size() && std::iswalpha(description[end]))
            continue;
        // A bare grade is a run of letters that the bar size follows (a spiral mark "S" is
        // followed by nothing).
        std::size_t next = end;
        while (next < description.size() && std::iswspace(description[next]))
            ++next;
        if (next == description.size() ||
            !(std::iswdigit(description[next]) || description[next] == L'#' ||
              description[next] == L'.'))
            continue;
        return description.substr(0, at) + replacement + description.substr(end);
    }
    return {};
}

/// Whether `after` places the bars of `before` alike, each layer's grade replaced as `grades`
/// says.
bool SameBarsOtherGrade(const std::vector<BarLayer>& before, const std::vector<BarLayer>& after,
                        const std::map<int, int>& grades)
{
    if (before.size() != after.size())
        return false;
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        const BarLayer& a = before[i];
        const BarLayer& b = after[i];
        const auto to = grades.find(a.grade);
        const int grade = to != grades.end() ? to->second : a.grade;
        if (b.grade != grade || a.definition != b.definition || a.points.size() != b.points.size() ||
            a.radius != b.radius || a.startAngle != b.startAngle || a.sweep != b.sweep ||
            a.count != b.count || a.bundle != b.bundle || a.diameter != b.diameter ||
            a.pitch != b.pitch || a.spiral != b.spiral || a.sizeText != b.sizeText)
            return false;
        for (std::size_t p = 0; p < a.points.size(); ++p)
            if (a.points[p].x != b.points[p].x || a.points[p].y != b.points[p].y)
                return false;
    }
    return true;
}

/// The two JSON values alike: numbers equal but for the last bits of their printing, every
/// other value equal.
bool SameJson(const rapidjson::Value& a, const rapidjson::Value& b)
{
    if (a.IsNumber() && b.IsNumber())
    {
        const double x = a.GetDouble();
        const double y = b.GetDouble();
        return x == y || std::fabs(x - y) <= 1e-12 * std::max(std::fabs(x), std::fabs(y));
    }
    if (a.GetType() != b.GetType())
        return false;
    if (a.IsString())
        return a == b;
    if (a.IsArray())
    {
        if (a.Size() != b.Size())
            return false;
        for (rapidjson::SizeType i = 0; i < a.Size(); ++i)
            if (!SameJson(a[i], b[i]))
                return false;
        return true;
    }
    if (a.IsObject())
    {
        if (a.MemberCount() != b.MemberCount())
            return false;
        for (const auto& member : a.GetObject())
        {
            const auto other = b.FindMember(member.name);
            if (other == b.MemberEnd() || !SameJson(member.value, other->value))
                return false;
        }
        return true;
    }
    return true;
}

/// The two grades define the same material: every member of their JSON alike but the name
/// and the reinforcement label, which a standard grade may change in place.
bool SameDefinition(const CMat& a, const CMat& b, const CConcCodeData& code)
{
    rapidjson::Document document;
    auto& allocator = document.GetAllocator();
    rapidjson::Value x = a.toJson(allocator, &code);
    rapidjson::Value y = b.toJson(allocator, &code);
    for (const char* key : {"name", "label"})
    {
        x.RemoveMember(key);
        y.RemoveMember(key);
    }
    return SameJson(x, y);
}

/// `stored` over `base`: each member `stored` holds replaces that of `base`; within "ULS" and
/// "SLS", side by side.
void StoreOver(rapidjson::Document& base, const rapidjson::Value& stored)
{
    auto& allocator = base.GetAllocator();
    for (const auto& member : stored.GetObject())
    {
        const std::string_view key(member.name.GetString(), member.name.GetStringLength());
        const auto held = base.FindMember(member.name);
        if ((key == "ULS" || key == "SLS") && member.value.IsObject() && held != base.MemberEnd() &&
            held->value.IsObject())
        {
            for (const auto& side : member.value.GetObject())
            {
                const auto heldSide = held->value.FindMember(side.name);
                if (heldSide != held->value.MemberEnd())
                    heldSide->value.CopyFrom(side.value, allocator);
                else
                    held->value.AddMember(rapidjson::Value(side.name, allocator),
                                          rapidjson::Value(side.value, allocator), allocator);
            }
            continue;
        }
        if (held != base.MemberEnd())
            held->value.CopyFrom(member.value, allocator);
        else
            base.AddMember(rapidjson::Value(member.name, allocator),
                           rapidjson::Value(member.value, allocator), allocator);
    }
}

/// `stored` over `base` member by member, within the load states and their sides as well: a
/// side given without its points keeps the base's points, one given without its model the
/// base's model. Stored curves ("curves") replace the base's whole.
void Overlay(rapidjson::Value& base, const rapidjson::Value& stored,
             rapidjson::Document::AllocatorType& allocator)
{
    for (const auto& member : stored.GetObject())
    {
        const std::string_view key(member.name.GetString(), member.name.GetStringLength());
        const auto held = base.FindMember(member.name);
        if (key != "curves" && member.value.IsObject() && held != base.MemberEnd() &&
            held->value.IsObject())
            Overlay(held->value, member.value, allocator);
        else if (held != base.MemberEnd())
            held->value.CopyFrom(member.value, allocator);
        else
            base.AddMember(rapidjson::Value(member.name, allocator),
                           rapidjson::Value(member.value, allocator), allocator);
    }
}

/// A bar or steel grade follows one law in both signs: a load state that gives the side of one
/// sign only gives it for both, as the editor's "tension" does. The definition is copied with
/// each such side moved into "both".
rapidjson::Document OneSideForBoth(const rapidjson::Value& definition)
{
    rapidjson::Document copy;
    copy.CopyFrom(definition, copy.GetAllocator());
    for (const char* state : {"ULS", "SLS"})
    {
        if (!HasObject(definition, state))
            continue;
        const rapidjson::Value& given = definition[state];
        const bool tension = given.HasMember("tension");
        if (tension == given.HasMember("compression") || given.HasMember("both"))
            continue;
        rapidjson::Value& side = copy[state][tension ? "tension" : "compression"];
        // Of another form it is refused by the grade's own reading.
        if (!side.IsObject())
            continue;
        rapidjson::Value both(rapidjson::kObjectType);
        both.Swap(side);
        copy[state].AddMember("both", both, copy.GetAllocator());
    }
    return copy;
}

/// A number for a message, to the digits that tell it from every other.
std::string NumberText(double value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

/// "300 MPa": a strength for a message.
std::string MegapascalText(double pascal)
{
    return NumberText(pascal / 1e6) + " MPa";
}

/// The member a refusal of a value outside its range names ("\"fcdc\" is 0; ..."); empty for
/// a refusal of another kind.
std::string RangedMember(const std::string& refusal)
{
    if (refusal.empty() || refusal[0] != '"')
        return {};
    const std::size_t end = refusal.find('"', 1);
    if (end == std::string::npos || refusal.compare(end + 1, 4, " is ") != 0)
        return {};
    return refusal.substr(1, end - 1);
}

/// The words for a kind of bar ("barType") in messages.
const char* BarKindWords(int type)
{
    return type == 2 ? "tendons (\"barType\" 2)"
           : type == 3 ? "FRP bars (\"barType\" 3)"
                       : "steel bars (\"barType\" 1)";
}

/// Refuses, through `refuse`, a bar grade that leaves out its kind ("barType") and so is read as
/// one of kind `type`, while its members are those of another kind: a law the code offers that
/// other kind and not this one, or the environmental factor of an FRP bar. Read as it is, it
/// would be solved as a bar of another material without a word.
void RefuseOtherBarKind(const rapidjson::Value& stored, int type, const CConcCodeData& code,
                        const std::function<void(const std::string&)>& refuse)
{
    const auto offered = [&](int kind, int model)
    {
        for (const auto& [m, text] : code.RebarModels(kind))
            if (static_cast<int>(m) == model)
                return true;
        return false;
    };
    const std::string missing = "\"barType\" is missing, so it would be read as one of the " +
                                std::string(BarKindWords(type)) + ", ";
    const std::string give =
        ": give its \"barType\" (1 steel bar, 2 tendon, 3 FRP bar)";
    for (const char* state : {"ULS", "SLS"})
    {
        const auto laws = stored.FindMember(state);
        if (laws == stored.MemberEnd() || !laws->value.IsObject())
            continue;
        for (const char* sign : {"tension", "compression", "both"})
        {
            const auto side = laws->value.FindMember(sign);
            if (side == laws->value.MemberEnd() || !side->value.IsObject())
                continue;
            const auto named = side->value.FindMember("model");
            if (named == side->value.MemberEnd())
                continue;
            const int model =
                named->value.IsString()
                    ? static_cast<int>(MatModelID(
                          std::string_view(named->value.GetString(),
                                           named->value.GetStringLength()),
                          -1))
                : named->value.IsInt() ? named->value.GetInt()
                                       : -1;
            if (model <= 0 || offered(type, model))
                continue;
            for (int other = 1; other <= 3; ++other)
                if (other != type && offered(other, model))
                    refuse(missing + "but its " + state + " law " +
                           to_string(MatModelString(model)) +
                           " is one the design code offers " + BarKindWords(other) + ", not " +
                           BarKindWords(type) + give);
        }
    }
    // Steel bars and strands have moduli of 190 to 210 GPa (EN 1992-1-1 3.2.7(4): 200 GPa;
    // 3.3.6(3): 195 GPa for strand, 205 GPa for wire; CSA A23.3 8.5.4.1: 190 GPa for tendons);
    // FRP bars of 40 to 160 GPa (ACI 440.1R-15 Table 4.2.1: GFRP 35 to 51 GPa, BFRP 50 to
    // 65 GPa, CFRP 120 to 580 GPa).
    constexpr double kLeastSteelModulus = 170e9;
    constexpr double kMostSteelModulus = 230e9;
    double modulus = 0.0;
    if (type != 3 && Design::ReadNumber(stored, "E", modulus) &&
        (modulus < kLeastSteelModulus || modulus > kMostSteelModulus))
        refuse(missing + "but its \"E\" of " + NumberText(modulus / 1e9) +
               " GPa lies outside the moduli of steel (" + NumberText(kLeastSteelModulus / 1e9) +
               " to " + NumberText(kMostSteelModulus / 1e9) + " GPa), as an FRP bar's does" +
               give);
    double ce = 1.0;
    if (type != 3 && Design::ReadNumber(stored, "frpCe", ce) && ce < 1.0)
        refuse(missing + "but its \"frpCe\" of " + NumberText(ce) +
               " reduces the strength as only an FRP bar's environmental factor does" + give);
}

/// The ratio k of a bar grade's hardening branch (fu/fy of the law's design values), which a
/// file may give twice, as "hardeningParameter" and as the slope "hardeningModulus" (the program
/// writes them alike), for the grade `grade` read with its other members and with k as
/// "hardeningParameter" gives it. A hand edit of one member leaves the other as the old grade
/// had it, so they disagree; the one applied is the page's choice: a modulus that differs from
/// the slope the parameter gives by 1 Pa or more is applied and the parameter ignored (an edit
/// of fy, E, gammaF or epsilonUk changes that slope and leaves the modulus the old law's). Only
/// where "fu" backs the modulus (fu/fy is its k) and not the parameter is the parameter the
/// edit, and applied.
double SettledHardening(const rapidjson::Value& stored, const CMatRebar& grade)
{
    double parameter = 0.0;
    double modulus = 0.0;
    double fu = 0.0;
    const bool hasParameter = Design::ReadNumber(stored, "hardeningParameter", parameter);
    const bool hasModulus = Design::ReadNumber(stored, "hardeningModulus", modulus);
    if (!hasModulus)
        return grade.Khard();
    CMatRebar slope = grade;
    slope.SetEh(modulus, true);
    // The slope's k of the grade's own k but for the last digits is that k.
    const double byModulus = std::fabs(slope.Khard() - grade.Khard()) <= 1e-12 * grade.Khard()
                                 ? grade.Khard()
                                 : slope.Khard();
    if (!hasParameter)
        return byModulus;
    if (std::fabs(modulus - grade.Eh()) < kUnchangedHardening)
        return parameter;
    // Written in single precision by older versions: alike within that.
    const auto alike = [](double a, double b)
    { return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)); };
    if (Design::ReadNumber(stored, "fu", fu) && grade.Fy() > 0.0 &&
        alike(fu / grade.Fy(), byModulus) && !alike(fu / grade.Fy(), parameter))
        return parameter;
    return byModulus;
}

} // namespace

// Lists ------------------------------------------------------------------------------------------

int CPellixData::AddGrade(Design::CMat& grade, bool replaceSameName)
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    const auto add = [&]<class Kind>(std::vector<Kind>& list) -> int
    {
        Kind g = AsKind<Kind>(grade);
        if (IsStandardFor(*code, g))
            return static_cast<int>(list.size());
        const int same = IndexByName(list, g.Name());
        if constexpr (std::is_same_v<Kind, CMatRebar>)
            UpdateRebarGradeLabel(g, same);
        if (replaceSameName && same >= 0)
        {
            list[static_cast<std::size_t>(same)] = g;
            return static_cast<int>(list.size());
        }
        if constexpr (std::is_same_v<Kind, CMatRebar>)
        {
            if (GradeLabelUsedIn(g.Label()) != -1)
                g.SetLabel(KavroString<wchar_t>());
            if (!AreExplicitCurvesSupported(g))
                throw std::runtime_error(
                    "Reinforcement grade " + to_string(g.Name()) +
                    " is not compatible with the current version because its explicit curve "
                    "exhibits different behaviour in tension and compression");
        }
        list.push_back(std::move(g));
        return static_cast<int>(list.size());
    };
    switch (grade.Material())
    {
    case MAT_STEEL:
        return add(m_materials->steel);
    case MAT_CONCRETE:
        return add(m_materials->concrete);
    case MAT_FRP:
        return add(m_materials->frp);
    case MAT_REINFORCEMENT:
        return add(m_materials->reinforcement);
    default:
        return 0;
    }
}

int CPellixData::AddConcreteGrade(const Design::CMatConc& grade)
{
    m_materials->concrete.push_back(grade);
    return static_cast<int>(m_materials->concrete.size());
}

int CPellixData::AddReinforcementGrade(const Design::CMatRebar& grade)
{
    m_materials->reinforcement.push_back(grade);
    return static_cast<int>(m_materials->reinforcement.size());
}

int CPellixData::AddSteelGrade(const Design::CMatSteel& grade)
{
    m_materials->steel.push_back(grade);
    return static_cast<int>(m_materials->steel.size());
}

int CPellixData::AddFrpGrade(const Design::CMatFrp& grade)
{
    m_materials->frp.push_back(grade);
    return static_cast<int>(m_materials->frp.size());
}

void CPellixData::SetGrade(const Design::CMat& grade, int index)
{
    if (index < 0)
        return;
    const auto set = [&]<class Kind>(std::vector<Kind>& list)
    {
        if (static_cast<std::size_t>(index) < list.size())
            list[static_cast<std::size_t>(index)] = AsKind<Kind>(grade);
    };
    switch (grade.Material())
    {
    case MAT_STEEL:
        set(m_materials->steel);
        break;
    case MAT_CONCRETE:
        set(m_materials->concrete);
        break;
    case MAT_FRP:
        set(m_materials->frp);
        break;
    case MAT_REINFORCEMENT:
        set(m_materials->reinforcement);
        break;
    default:
        break;
    }
}

std::pair<MatType, int> CPellixData::FindMaterial(KavroString<wchar_t> name, MatType type) const
{
    const Materials& m = *m_materials;
    const auto search = [&](MatType kind) -> int
    {
        switch (kind)
        {
        case MAT_CONCRETE:
            return IndexByName(m.concrete, name);
        case MAT_REINFORCEMENT:
            return IndexByName(m.reinforcement, name);
        case MAT_STEEL:
            return IndexByName(m.steel, name);
        case MAT_FRP:
            return IndexByName(m.frp, name);
        default:
            return -1;
        }
    };
    if (type == MAT_ANY)
    {
        for (const MatType kind : {MAT_CONCRETE, MAT_REINFORCEMENT, MAT_STEEL, MAT_FRP})
        {
            const int index = search(kind);
            if (index >= 0)
                return {kind, index};
        }
        return {MAT_NOTFOUND, 0};
    }
    const int index = search(type);
    if (index >= 0)
        return {type, index};
    return {MAT_NOTFOUND, 0};
}

const Design::CMat& CPellixData::Grade(MatType type, int index) const
{
    switch (type)
    {
    case MAT_STEEL:
        return At(m_materials->steel, index);
    case MAT_FRP:
        return At(m_materials->frp, index);
    case MAT_REINFORCEMENT:
        return At(m_materials->reinforcement, index);
    default:
        return At(m_materials->concrete, index);
    }
}

int CPellixData::Grade(MatType type, KavroString<wchar_t> name, Design::CMat& out) const
{
    const auto find = [&]<class Kind>(const std::vector<Kind>& list) -> int
    {
        const int index = IndexByName(list, name);
        if (index < 0)
            return -1;
        const Kind& grade = list[static_cast<std::size_t>(index)];
        if (auto* kind = dynamic_cast<Kind*>(&out))
            *kind = grade;
        else
            out = grade;
        return index;
    };
    switch (type)
    {
    case MAT_STEEL:
        return find(m_materials->steel);
    case MAT_CONCRETE:
        return find(m_materials->concrete);
    case MAT_FRP:
        return find(m_materials->frp);
    case MAT_REINFORCEMENT:
        return find(m_materials->reinforcement);
    default:
        return -1;
    }
}

int CPellixData::NumGrade(MatType type) const
{
    switch (type)
    {
    case MAT_STEEL:
        return static_cast<int>(m_materials->steel.size());
    case MAT_CONCRETE:
        return static_cast<int>(m_materials->concrete.size());
    case MAT_FRP:
        return static_cast<int>(m_materials->frp.size());
    case MAT_REINFORCEMENT:
        return static_cast<int>(m_materials->reinforcement.size());
    default:
        return 0;
    }
}

const Design::CMatConc& CPellixData::ConcreteMaterial(int index) const
{
    return At(m_materials->concrete, index);
}

const Design::CMatRebar& CPellixData::ReinforcementMaterial(int index) const
{
    return At(m_materials->reinforcement, index);
}

const Design::CMatSteel& CPellixData::SteelMaterial(int index) const
{
    return At(m_materials->steel, index);
}

const Design::CMatFrp& CPellixData::FrpMaterial(int index) const
{
    return At(m_materials->frp, index);
}

void CPellixData::ResetGrade(MatType type, int index)
{
    if (index < 0)
        return;
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    switch (type)
    {
    case MAT_STEEL:
        if (index < code->NumSteelGrades())
        {
            const int n = -(index + 1);
            SetGrade(code->CreateSteelGrade(n, code->SteelGradeValue(n)), index);
        }
        break;
    case MAT_CONCRETE:
        if (index < code->NumConcGrades())
            SetGrade(code->ConcGrade(index), index);
        break;
    case MAT_FRP:
        if (index < code->NumFrpGrades())
            SetGrade(code->CreateFrpGrade(-(index + 1)), index);
        break;
    case MAT_REINFORCEMENT:
        if (index < code->NumRebarGrades())
        {
            SetGrade(code->RebarGrade(index), index);
            SettleCodeLabels();
        }
        break;
    default:
        break;
    }
}

// Deletion and usage -----------------------------------------------------------------------------

void CPellixData::DeleteGradeFromMaterials(const std::string& name)
{
    const auto [type, index] = FindMaterial(cstr(name), MAT_ANY);
    if (type == MAT_NOTFOUND)
        throw Pellix::MaterialGradeException(
            Win32::LogSafe(name) + " does not exist in the materials list", name, type);
    if (const auto [used, section] = IsGradeUsed(index, type); used)
        throw Pellix::MaterialGradeException("Cannot delete the material because " +
                                                 Win32::LogSafe(name) + " is used in the section " +
                                                 std::to_string(section + 1),
                                             name, type);
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    int standard = 0;
    switch (type)
    {
    case MAT_STEEL:
        standard = code->NumSteelGrades();
        break;
    case MAT_CONCRETE:
        standard = code->NumConcGrades();
        break;
    case MAT_FRP:
        standard = code->NumFrpGrades();
        break;
    default:
        standard = code->NumRebarGrades();
        break;
    }
    if (index < standard)
        throw Pellix::MaterialGradeException("Cannot delete a standard grade", name, type);
    const auto erase = [i = index](auto& list) { list.erase(list.begin() + i); };
    switch (type)
    {
    case MAT_STEEL:
        erase(m_materials->steel);
        break;
    case MAT_CONCRETE:
        erase(m_materials->concrete);
        break;
    case MAT_FRP:
        erase(m_materials->frp);
        break;
    default:
        erase(m_materials->reinforcement);
        // A code grade's label the deleted grade held is the code grade's again.
        SettleCodeLabels();
        break;
    }
}

void CPellixData::AdjustGradeIndices(const std::pair<MatType, int>& deleted)
{
    const auto [type, removed] = deleted;
    for (Pellix9::PellixSection& section : m_sections)
    {
        for (CSecComp& component : section.m_section.Components())
        {
            if (component.MaterialType() == type && component.MaterialGrade() > removed)
                component.SetMaterialGrade(component.MaterialGrade() - 1);
            if (!component.IsConcrete() || type != MAT_REINFORCEMENT)
                continue;
            if (component.ConcreteExist())
            {
                for (CBar& bar : component.Concrete().Bars())
                {
                    if (bar.Grade() > removed)
                        bar.SetGrade(bar.Grade() - 1);
                }
            }
            std::vector<Link> links = component.Links();
            for (Link& link : links)
            {
                if (link.grade > removed)
                    --link.grade;
            }
            component.SetLinks(std::move(links));
            if (component.ConcreteExist())
                LowerLayerGrades(component.Concrete().GetReinforcement(), removed);
        }
    }
}

std::pair<bool, int> CPellixData::IsGradeUsed(const int& grade, const MatType& type) const
{
    for (std::size_t s = 0; s < m_sections.size(); ++s)
    {
        for (const CSecComp& component : m_sections[s].m_section.Components())
        {
            const std::pair<bool, int> used{true, static_cast<int>(s)};
            if (component.MaterialType() == type && component.MaterialGrade() == grade)
                return used;
            if (!component.IsConcrete() || type != MAT_REINFORCEMENT)
                continue;
            if (component.ConcreteExist())
            {
                for (const CBar& bar : component.Concrete().Bars())
                {
                    if (bar.Grade() == grade)
                        return used;
                }
                // A bar input names its grade before its bars are generated.
                if (LayersUse(component.Concrete().GetReinforcement(), grade))
                    return used;
            }
            for (const Link& link : component.Links())
            {
                if (link.grade == grade)
                    return used;
            }
        }
    }
    return {false, 0};
}

bool CPellixData::SectionUsesGrade(int section, MatType type, int grade) const
{
    const Pellix9::PellixSection& s = m_sections.at(static_cast<std::size_t>(section));
    for (const CSecComp& component : s.m_section.Components())
    {
        if (type == MAT_REINFORCEMENT && component.ConcreteExist())
        {
            for (const CBar& bar : component.Concrete().Bars())
            {
                if (bar.Grade() == grade)
                    return true;
            }
        }
        if (component.MaterialType() == type && component.MaterialGrade() == grade)
            return true;
    }
    return false;
}

bool CPellixData::IsGradeUsed(MatType type, int grade) const
{
    for (std::size_t s = 0; s < m_sections.size(); ++s)
    {
        if (SectionUsesGrade(static_cast<int>(s), type, grade))
            return true;
    }
    return false;
}

std::string CPellixData::GradeWithoutLaw(MatType type, int grade) const
{
    if (grade < 0 || grade >= NumGrade(type))
        return std::string();
    const Design::CMat& held = Grade(type, grade);
    const std::string name = to_string(held.Name());
    for (int state = 1; state <= 2; ++state)
    {
        if (held.Curve(state).NumSegment() > 0)
            continue;
        const std::string key = state == 1 ? "ULS" : "SLS";
        // A law the code would build for the grade's values was only lost.
        const bool buildable = LawlessState(type, grade, name).empty();
        return "grade '" + name + "': " +
               (buildable ? "its " + key + " curve holds no segments, so it has no " + key +
                                " law; saved and opened again, the design code builds it."
                          : held.NoLawReason(*CodePointer(), state));
    }
    if (type == MAT_CONCRETE)
        if (const std::string beyond = ConcreteBeyondCode(grade); !beyond.empty())
            return "grade '" + name + "': " + beyond;
    return std::string();
}

std::string CPellixData::ConcreteBeyondCode(int grade) const
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    const CMatConc& held = m_materials->concrete.at(static_cast<std::size_t>(grade));
    // What the code works out from the grade's strength, as an edit of it would.
    CMatConc worked = held;
    const rapidjson::Value none(rapidjson::kObjectType);
    CompleteConcrete(worked, held, none, code->NumConcGrades(), *code);
    rapidjson::Document scratch;
    const rapidjson::Value json = worked.toJson(scratch.GetAllocator(), code.get());
    for (const std::string& refusal : worked.RangeRefusals(json))
        if (!RangedMember(refusal).empty())
            return "its \"fc\" of " + MegapascalText(held.Fc()) +
                   " lies beyond the formulas of the design code " +
                   to_string(code->Code().String()) + ", which work out from it what no grade " +
                   "can hold: " + refusal +
                   ". The code's laws cannot be built for it: give the grade a strength within "
                   "them.";
    return std::string();
}

std::vector<std::string> CPellixData::GradesWithoutLaw() const
{
    std::vector<std::string> lines;
    for (const MatType type : {MAT_CONCRETE, MAT_REINFORCEMENT, MAT_STEEL, MAT_FRP})
    {
        for (int grade = 0; grade < NumGrade(type); ++grade)
        {
            std::string reason = GradeWithoutLaw(type, grade);
            if (reason.empty())
                continue;
            std::vector<int> users;
            for (int s = 0; s < NumSections(); ++s)
                if (SectionUsesGrade(s, type, grade))
                    users.push_back(s + 1);
            std::string sections;
            for (std::size_t k = 0; k < users.size(); ++k)
                sections += (k == 0                  ? ""
                             : k + 1 == users.size() ? " and "
                                                     : ", ") +
                            std::to_string(users[k]);
            reason[0] = 'G';
            lines.push_back(reason + " " +
                            (users.empty() ? std::string("No section uses it.")
                             : users.size() == 1
                                 ? "Section " + sections +
                                       " uses it: its tasks that use it cannot be solved "
                                       "until the grade is mended."
                                 : "Sections " + sections +
                                       " use it: their tasks that use it cannot be solved "
                                       "until the grade is mended."));
        }
    }
    return lines;
}

std::vector<std::string> CPellixData::GradesHeldToLaws() const
{
    std::vector<std::string> lines;
    for (const CMatConc& grade : m_materials->concrete)
        for (const auto& [key, reach] : grade.StrainsBeyondLaw())
        {
            const double strain = key == "epsilonCult" ? grade.EpsilonCult() : grade.EpsilonCmax();
            const bool uls = key == "epsilonCult";
            lines.push_back("Grade '" + to_string(grade.Name()) + "': its \"" + key + "\" of " +
                            NumberText(strain) + " lies beyond " + NumberText(reach) +
                            ", where the compression side of its " + (uls ? "ULS" : "SLS") +
                            " law under the design code " +
                            to_string(CodePointer()->Code().String()) +
                            " fails: the tasks that use it are solved with its strains held to " +
                            NumberText(reach) + ".");
        }
    return lines;
}

// Standard grades --------------------------------------------------------------------------------

bool CPellixData::IsGradeStandard(const Design::CMatConc& grade) const
{
    return CodePointer()->IsStandardGrade(grade);
}

bool CPellixData::IsGradeStandard(const Design::CMatRebar& grade) const
{
    return CodePointer()->IsStandardGrade(grade);
}

bool CPellixData::IsGradeStandard(const Design::CMatSteel& grade) const
{
    return CodePointer()->IsStandardGrade(grade, 0.0);
}

bool CPellixData::IsGradeStandard(const Design::CMatFrp& grade) const
{
    return CodePointer()->IsStandardGrade(grade);
}

bool CPellixData::IsGradeStandard(int index, const Design::CMatRebar& grade,
                                  const std::vector<Design::CMatRebar>& standard) const
{
    return CodePointer()->IsStandardGrade(index, grade, standard);
}

bool CPellixData::IsGradeStandard(int index, const Design::CMatSteel& grade,
                                  const std::vector<Design::CMatSteel>& standard) const
{
    return CodePointer()->IsStandardGrade(index, grade, standard);
}

bool CPellixData::IsGradeStandard(int index, const Design::CMatFrp& grade,
                                  const std::vector<Design::CMatFrp>& standard) const
{
    return CodePointer()->IsStandardGrade(index, grade, standard);
}

bool CPellixData::IsBasicPropertyEqual(Design::CMat a, Design::CMat b)
{
    const auto near = [](double x, double y) { return EqualWithin(x, y, -1.0); };
    return a.Curve(LOADSTATE_ULS).isApprox(b.Curve(LOADSTATE_ULS)) &&
           a.Curve(LOADSTATE_SLS).isApprox(b.Curve(LOADSTATE_SLS)) && near(a.F(), b.F()) &&
           near(a.E(), b.E()) && near(a.Rho(), b.Rho()) && near(a.Alpha(), b.Alpha()) &&
           near(a.Nu(), b.Nu());
}

std::vector<const Design::CMatConc*> CPellixData::UsedOrNonStandardConcreteGrades() const
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    const std::vector<CMatConc>& list = m_materials->concrete;
    std::vector<const CMatConc*> grades;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const int index = static_cast<int>(i);
        const CMatConc& grade = list[i];
        if (!IsGradeUsed(MAT_CONCRETE, index) && code->IsStandardGrade(grade))
            continue;
        const Design::CMatModel& model = grade.ModelInfo(LOADSTATE_ULS);
        const bool rectangle =
            model.Compression() == MATMODEL_RECTANGLE || model.Tension() == MATMODEL_RECTANGLE;
        if (rectangle && index < code->NumConcGrades() &&
            IsBasicPropertyEqual(grade, code->CreateConcGrade(index)))
            continue;
        grades.push_back(&grade);
    }
    return grades;
}

std::vector<const Design::CMatRebar*> CPellixData::UsedOrNonStandardReinforcementGrades() const
{
    std::vector<CMatRebar> standard;
    CodePointer()->RebarGrades(standard);
    return UsedOrNonStandard(*this, m_materials->reinforcement, standard, MAT_REINFORCEMENT);
}

std::vector<const Design::CMatSteel*> CPellixData::UsedOrNonStandardSteelGrades() const
{
    std::vector<CMatSteel> standard;
    CodePointer()->SteelGrades(standard, 0.0);
    return UsedOrNonStandard(*this, m_materials->steel, standard, MAT_STEEL);
}

std::vector<const Design::CMatFrp*> CPellixData::UsedOrNonStandardFrpGrades() const
{
    std::vector<CMatFrp> standard;
    CodePointer()->FrpGrades(standard);
    return UsedOrNonStandard(*this, m_materials->frp, standard, MAT_FRP);
}

int CPellixData::TotalNonStandardConcreteGrades() const
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    return CountNonStandardNames(m_materials->concrete,
                                 [&](const auto& name) { return code->IsConcGradeName(name); });
}

int CPellixData::TotalNonStandardReinforcementGrades() const
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    return CountNonStandardNames(m_materials->reinforcement,
                                 [&](const auto& name) { return code->IsRebarGradeName(name); });
}

int CPellixData::TotalNonStandardSteelGrades() const
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    return CountNonStandardNames(m_materials->steel,
                                 [&](const auto& name) { return code->IsSteelGradeName(name); });
}

int CPellixData::TotalNonStandardFrpGrades() const
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    return CountNonStandardNames(m_materials->frp,
                                 [&](const auto& name) { return code->IsFrpGradeName(name); });
}

int CPellixData::TotalNonStandardGrades() const
{
    return TotalNonStandardConcreteGrades() + TotalNonStandardReinforcementGrades() +
           TotalNonStandardSteelGrades() + TotalNonStandardFrpGrades();
}

// Labels and explicit curves ---------------------------------------------------------------------

void CPellixData::UpdateRebarGradeLabel(Design::CMatRebar& grade, int index) const
{
    const std::vector<CMatRebar>& list = m_materials->reinforcement;
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() || !grade.Label().empty())
        return;
    grade.SetLabel(list[static_cast<std::size_t>(index)].Label());
}

int CPellixData::GradeLabelUsedIn(const KavroString<wchar_t>& label) const
{
    const std::vector<CMatRebar>& list = m_materials->reinforcement;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].Label() == label)
            return static_cast<int>(i);
    }
    return -1;
}

void CPellixData::SettleCodeLabels()
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    std::vector<CMatRebar>& list = m_materials->reinforcement;
    const std::size_t standard =
        std::min(list.size(), static_cast<std::size_t>(std::max(code->NumRebarGrades(), 0)));
    bool changed = false;
    for (std::size_t i = 0; i < standard; ++i)
    {
        const KavroString<wchar_t>& own = code->RebarGrade(static_cast<int>(i)).Label();
        // A standard position holds the code's grade with its label or without (an edit to any
        // other label moves the grade to one of the user's).
        if (own.empty() || !(list[i].Label().empty() || list[i].Label() == own))
            continue;
        bool held = false;
        for (std::size_t j = 0; j < list.size() && !held; ++j)
            held = j != i && (list[j].Label() == own || list[j].Name() == own);
        const KavroString<wchar_t> label = held ? KavroString<wchar_t>() : own;
        if (list[i].Label() != label)
        {
            list[i].SetLabel(label);
            changed = true;
        }
    }
    if (changed)
        CreateRebarHelper();
}

bool CPellixData::AreExplicitCurvesSupported(const Design::CMatRebar& grade)
{
    if (grade.ModelInfo(LOADSTATE_SLS).Tension() == MATMODEL_EXPLICIT &&
        !IsExplicitCurveSupported(grade, LOADSTATE_SLS))
        return false;
    if (grade.ModelInfo(LOADSTATE_ULS).Tension() == MATMODEL_EXPLICIT &&
        !IsExplicitCurveSupported(grade, LOADSTATE_ULS))
        return false;
    return true;
}

bool CPellixData::IsExplicitCurveSupported(const Design::CMatRebar& grade, LoadState state)
{
    const CTableD& compression = grade.Table(state, LOADSIGN_COMPRESSION);
    const CTableD& tension = grade.Table(state, LOADSIGN_TENSION);
    if (compression.size() != tension.size())
        return false;
    const std::size_t n = compression.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& c = compression[i];
        const auto& t = tension[n - 1 - i];
        // Exact: the solver mirrors one branch to build the other.
        if (std::fabs(c.x) != std::fabs(t.x) || std::fabs(c.y) != std::fabs(t.y))
            return false;
    }
    return true;
}

// Design-code change -----------------------------------------------------------------------------

std::vector<std::vector<int>> CPellixData::MatchedSectionGrades(const Materials& old,
                                                                const Materials& current,
                                                                const CConcCodeData& code) const
{
    std::vector<std::vector<int>> grades;
    if (current.concrete.empty())
        return grades;
    const int firstType = current.concrete.front().Type();
    for (const Pellix9::PellixSection& section : m_sections)
    {
        std::vector<int>& components = grades.emplace_back();
        for (const CSecComp& component : section.m_section.Components())
        {
            const int g = component.MaterialGrade();
            int grade = 0;
            switch (component.MaterialType())
            {
            case MAT_STEEL:
            {
                const CMatSteel& s = At(old.steel, g);
                grade = code.SteelGradeIndex(s.Fy(), s.EpsilonU(), true);
                break;
            }
            case MAT_CONCRETE:
            {
                const CMatConc& c = At(old.concrete, g);
                // Cube and cylinder strengths: fck is taken as 0.8 fcu (EN 1992-1-1 Table 3.1).
                double factor = 1.0;
                if (c.Type() != firstType)
                    factor = c.Type() == 0 ? 0.8 : 1.25;
                grade = code.ConcGradeIndex(c.Fc() * factor, true);
                break;
            }
            case MAT_FRP:
                grade = code.FrpGradeIndex(At(old.frp, g).Strength(), true);
                break;
            default:
                break;
            }
            components.push_back(grade);
        }
    }
    return grades;
}

void CPellixData::ApplySectionGrades(const std::vector<std::vector<int>>& grades)
{
    for (std::size_t s = 0; s < grades.size() && s < m_sections.size(); ++s)
    {
        std::vector<CSecComp>& components = m_sections[s].m_section.Components();
        for (std::size_t c = 0; c < grades[s].size() && c < components.size(); ++c)
            components[c].SetMaterialGrade(grades[s][c]);
    }
}

namespace
{
/// The words for a reinforcement kind (`CMatRebar::Type`) in messages.
const char* ReinforcementKindWords(int type)
{
    return type == 2   ? "prestressing tendon"
           : type == 3 ? "FRP reinforcement"
                       : "reinforcement bar";
}

/// Which of two distances to a grade's value is the nearer: negative for `a`, positive for `b`,
/// 0 when they are alike within `tolerance`.
int Nearer(double a, double b, double tolerance)
{
    return a < b - tolerance ? -1 : (b < a - tolerance ? 1 : 0);
}

/// Of the grades `candidates` of `standard`, the one of nearest strength; of those alike in
/// strength, the one of nearest ductility: the characteristic strain at maximum force, then the
/// ratio k = ft/fy (the ductility classes of EN 1992-1-1 Annex C, Table C.1, differ in those
/// alone). The first in the list when all of them tie.
int NearestReinforcementGrade(const CMatRebar& grade, const std::vector<CMatRebar>& standard,
                              const std::vector<int>& candidates)
{
    // Relative to the grade's own values: grades read back from a file in other units differ
    // by their round-off alone.
    constexpr double kAlike = 1e-6;
    const auto order = [&](const CMatRebar& a, const CMatRebar& b)
    {
        if (const int strength = Nearer(std::fabs(a.Fy() - grade.Fy()),
                                        std::fabs(b.Fy() - grade.Fy()),
                                        kAlike * std::fabs(grade.Fy())))
            return strength;
        if (const int strain = Nearer(std::fabs(a.EpsilonUk() - grade.EpsilonUk()),
                                      std::fabs(b.EpsilonUk() - grade.EpsilonUk()),
                                      kAlike * std::fabs(grade.EpsilonUk())))
            return strain;
        return Nearer(std::fabs(a.Khard() - grade.Khard()), std::fabs(b.Khard() - grade.Khard()),
                      kAlike * std::fabs(grade.Khard()));
    };
    int found = candidates.front();
    for (int i : candidates)
        if (order(standard[static_cast<std::size_t>(i)],
                  standard[static_cast<std::size_t>(found)]) < 0)
            found = i;
    return found;
}

/// The layers of a bar input with their grades resolved by `rebarHelper`: an input is given its
/// grade indices when its bars are placed, and one that was never placed has none yet.
std::vector<BarLayer> ResolvedLayers(const CBarInput& input, const Util::CRebarHelper& rebarHelper,
                                     const Util::CBarHelper& barHelper)
{
    CBarInput resolved = input;
    resolved.GenerateLayers(rebarHelper, barHelper, 0.0);
    return resolved.Layers();
}
} // namespace

std::vector<int> CPellixData::MatchedReinforcementGrades(const std::vector<CMatRebar>& old,
                                                         const CConcCodeData& oldCode,
                                                         const std::vector<CMatRebar>& standard)
{
    std::vector<CMatRebar> oldStandard;
    oldCode.RebarGrades(oldStandard);
    std::vector<int> matched(old.size(), -1);
    for (std::size_t g = 0; g < old.size(); ++g)
    {
        const CMatRebar& grade = old[g];
        // Steel bars, tendons and FRP bars each stay what they are: a tendon read as a steel
        // bar, or a bar as a strand, would change the section's numbers without a word.
        std::vector<int> sameKind;
        for (std::size_t i = 0; i < standard.size(); ++i)
            if (standard[i].Type() == grade.Type())
                sameKind.push_back(static_cast<int>(i));
        if (sameKind.empty())
            continue;
        // The grade of the same name; else the one at the same place among the standard grades
        // of its kind (the codes list their grades alike: the n-th steel bar, the strand);
        // else, for a user's grade or a place the new code does not have, the nearest strength and
        // ductility.
        int found = -1;
        for (int i : sameKind)
            if (standard[static_cast<std::size_t>(i)].Name() == grade.Name())
            {
                found = i;
                break;
            }
        if (found < 0 && g < oldStandard.size() && oldStandard[g].Name() == grade.Name() &&
            oldStandard[g].Type() == grade.Type())
        {
            std::size_t place = 0;
            for (std::size_t j = 0; j < g; ++j)
                if (oldStandard[j].Type() == grade.Type())
                    ++place;
            if (place < sameKind.size())
                found = sameKind[place];
        }
        if (found < 0)
            found = NearestReinforcementGrade(grade, standard, sameKind);
        matched[g] = found;
    }
    return matched;
}

void CPellixData::CheckReinforcementGrades(const std::vector<int>& matched,
                                           const CConcCodeData& code) const
{
    const Util::CRebarHelper rebarHelper = MakeRebarHelper();
    const Util::CBarHelper barHelper = MakeBarHelper();
    const std::vector<CMatRebar>& list = m_materials->reinforcement;
    const auto refuseUnmatched = [&](int grade, std::size_t section)
    {
        if (grade < 0 || static_cast<std::size_t>(grade) >= matched.size() ||
            matched[static_cast<std::size_t>(grade)] >= 0)
            return;
        const CMatRebar& used = list[static_cast<std::size_t>(grade)];
        throw std::runtime_error("The design code " + to_string(code.Code().String()) + " has no " +
                                 ReinforcementKindWords(used.Type()) +
                                 " grade for the bars of grade " + to_string(used.Name()) +
                                 " in section " + std::to_string(section + 1) +
                                 ": change or delete those bars first.");
    };
    for (std::size_t s = 0; s < m_sections.size(); ++s)
    {
        for (const CSecComp& component : m_sections[s].m_section.Components())
        {
            for (const Link& link : component.Links())
                refuseUnmatched(link.grade, s);
            if (!component.ConcreteExist())
                continue;
            for (const CBar& bar : component.Concrete().Bars())
                refuseUnmatched(bar.Grade(), s);
            for (const CBarInput& input : component.Concrete().GetReinforcement().BarInputs())
                for (const BarLayer& layer : ResolvedLayers(input, rebarHelper, barHelper))
                    refuseUnmatched(layer.grade, s);
        }
    }
}

void CPellixData::ApplyReinforcementGrades(const std::vector<int>& matched,
                                           const Util::CRebarHelper& oldRebarHelper,
                                           const Util::CBarHelper& oldBarHelper)
{
    const std::vector<CMatRebar>& list = m_materials->reinforcement;
    const auto mapped = [&](int grade)
    {
        return grade >= 0 && static_cast<std::size_t>(grade) < matched.size() &&
                       matched[static_cast<std::size_t>(grade)] >= 0
                   ? matched[static_cast<std::size_t>(grade)]
                   : grade;
    };
    for (Pellix9::PellixSection& section : m_sections)
    {
        for (CSecComp& component : section.m_section.Components())
        {
            std::vector<Link> links = component.Links();
            for (Link& link : links)
                link.grade = mapped(link.grade);
            component.SetLinks(std::move(links));
            if (!component.ConcreteExist())
                continue;
            for (CBar& bar : component.Concrete().Bars())
            {
                bar.SetGrade(mapped(bar.Grade()));
                // A bar named by its grade's label is read back by that name: it names the new
                // grade, by its label when that finds it again, else by its name.
                if (bar.Label().empty() || bar.Grade() < 0 ||
                    static_cast<std::size_t>(bar.Grade()) >= list.size())
                    continue;
                const CMatRebar& grade = list[static_cast<std::size_t>(bar.Grade())];
                bar.SetLabel(m_materials->GradeIndex(MAT_REINFORCEMENT, grade.Label()) ==
                                     bar.Grade()
                                 ? grade.Label()
                                 : grade.Name());
            }
            for (CBarInput& input : component.Concrete().GetReinforcement().BarInputs())
            {
                std::vector<BarLayer> layers = ResolvedLayers(input, oldRebarHelper, oldBarHelper);
                for (BarLayer& layer : layers)
                    layer.grade = mapped(layer.grade);
                input.SetLayers(std::move(layers));
            }
        }
    }
}

namespace
{
/// The codes a change selects, with the standard concrete and reinforcement grades of its
/// concrete code, which the project's grades are matched against.
struct SelectedCodes
{
    explicit SelectedCodes(const rapidjson::Value& codes)
        : selected(codes), code(selected.concrete.Pointer())
    {
        code->ConcGrades(standard.concrete);
        code->RebarGrades(standard.reinforcement);
    }

    Pellix9::Codes selected;
    std::shared_ptr<CConcCodeData> code;
    Materials standard;
};
} // namespace

bool CPellixData::SelectsCurrentCode(const rapidjson::Value& codes) const
{
    const Pellix9::Codes selected(codes);
    return static_cast<const Design::CConcCode&>(selected.concrete) ==
           static_cast<const Design::CConcCode&>(m_codes.concrete);
}

void CPellixData::CheckCodes(const rapidjson::Value& codes) const
{
    if (SelectsCurrentCode(codes))
        return;
    const SelectedCodes to(codes);
    static_cast<void>(MatchedSectionGrades(*m_materials, to.standard, *to.code));
    CheckReinforcementGrades(MatchedReinforcementGrades(m_materials->reinforcement, *CodePointer(),
                                                        to.standard.reinforcement),
                             *to.code);
}

void CPellixData::SetCodes(const rapidjson::Value& codes)
{
    // The code the project has already: its grades, user grades and curves included, are
    // already the code's, and resetting them would lose the user's.
    if (SelectsCurrentCode(codes))
        return;
    const SelectedCodes to(codes);
    // Every component's, bar's and link's new grade is worked out before anything changes, so
    // that a grade index outside its list, or bars of a kind the new code has no grade of,
    // leave code, grades and sections as they were.
    const std::vector<std::vector<int>> grades =
        MatchedSectionGrades(*m_materials, to.standard, *to.code);
    const std::vector<int> reinforcement = MatchedReinforcementGrades(
        m_materials->reinforcement, *CodePointer(), to.standard.reinforcement);
    CheckReinforcementGrades(reinforcement, *to.code);
    // The bar inputs read their grades with the former lists.
    const Util::CRebarHelper oldRebarHelper = MakeRebarHelper();
    const Util::CBarHelper oldBarHelper = MakeBarHelper();
    m_codes = to.selected;
    ResetMaterials();
    ApplySectionGrades(grades);
    ApplyReinforcementGrades(reinforcement, oldRebarHelper, oldBarHelper);
}

void CPellixData::UpdateSectionMaterials(const Pellix9::Materials& oldMaterials)
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    ApplySectionGrades(MatchedSectionGrades(oldMaterials, *m_materials, *code));
}

Design::CMatCurveParam CPellixData::CreepCurve(int index, double creep, double ratio) const
{
    const std::vector<CMatConc>& list = m_materials->concrete;
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return CMatCurveParam(KavroString<wchar_t>());
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    return Pellix9::CreepCurve::Curve(code.get(), list[static_cast<std::size_t>(index)],
                                      LOADTERM_LONG, MATTENSION_UNCRACKED, creep, ratio);
}

Design::CMatCurveParam CPellixData::CreepCurve(std::string name, double creep, double ratio) const
{
    // Only a concrete grade creeps; another grade's curve under the name asked for would be
    // taken for that grade's.
    const auto [type, index] = FindMaterial(cstr(name), MAT_CONCRETE);
    return CreepCurve(type == MAT_NOTFOUND ? -1 : index, creep, ratio);
}

// Editing from JSON ------------------------------------------------------------------------------

void CPellixData::SetGrade(const rapidjson::Value& value, bool byName)
{
    if (!value.IsObject())
        return;
    std::string material;
    int index = -1;
    const rapidjson::Value* definition = nullptr;
    if (byName)
    {
        const auto name = value.FindMember("name");
        if (name == value.MemberEnd() || !name->value.IsString())
            return;
        const auto [type, found] = FindMaterial(
            cstr(std::string_view(name->value.GetString(), name->value.GetStringLength())),
            MAT_ANY);
        if (type == MAT_NOTFOUND)
            return;
        KavroString<wchar_t> label = MatTypeLabel(type);
        material = to_string(label.MakeLower());
        index = found;
        definition = &value;
    }
    else
    {
        const auto m = value.FindMember("material");
        const auto i = value.FindMember("iGrade");
        const auto d = value.FindMember("definition");
        if (m == value.MemberEnd() || !m->value.IsString() || i == value.MemberEnd() ||
            !i->value.IsNumber() || d == value.MemberEnd() || !d->value.IsObject())
            return;
        material = std::string(m->value.GetString(), m->value.GetStringLength());
        if (material == "rebar")
            material = "reinforcement";
        const MatType type = material == "concrete"        ? MAT_CONCRETE
                             : material == "reinforcement" ? MAT_REINFORCEMENT
                             : material == "steel"         ? MAT_STEEL
                             : material == "frp"           ? MAT_FRP
                                                           : MAT_NOTFOUND;
        // The index comes from the page and from legacy files: one outside the list is refused
        // like any other malformed value.
        index = IndexWithin(i->value, static_cast<std::size_t>(std::max(NumGrade(type), 0)));
        if (type == MAT_NOTFOUND || index < 0)
            return;
        definition = &d->value;
    }

    const std::shared_ptr<CConcCodeData> code = CodePointer();
    const std::size_t at = static_cast<std::size_t>(index);
    m_recomputed.clear();
    if (material == "concrete")
    {
        CMatConc& g = m_materials->concrete[at];
        const CMatConc old = g;
        g.SetBasicParameters(*definition);
        if (CompleteConcrete(g, old, *definition, index, *code, &m_recomputed) == EditEnd::Migrate)
        {
            CMatConc edited = g;
            g = code->CreateConcGrade(index);
            MigrateStdModifiedGradeToUserDefined(edited, index);
        }
    }
    else if (material == "reinforcement")
    {
        CMatRebar& g = m_materials->reinforcement[at];
        const CMatRebar old = g;
        const rapidjson::Document both = TensionAppliesToBoth(*definition);
        g.SetBasicParameters(both);
        if (CompleteRebar(g, old, *definition, index, *code, &m_recomputed) == EditEnd::Migrate)
        {
            CMatRebar edited = g;
            g = code->RebarGrade(index);
            MigrateStdModifiedGradeToUserDefined(edited, index);
        }
        // The standard grade put back holds the code's label, and an edited label may free
        // one: which code grade holds its label follows.
        SettleCodeLabels();
    }
    else if (material == "steel")
    {
        CMatSteel& g = m_materials->steel[at];
        const CMatSteel old = g;
        const rapidjson::Document both = TensionAppliesToBoth(*definition);
        g.SetBasicParameters(both);
        if (CompleteSteel(g, old, index, *code) == EditEnd::Migrate)
        {
            CMatSteel edited = g;
            g = code->SteelGrade(index, 0.0);
            MigrateStdModifiedGradeToUserDefined(edited, index);
        }
    }
    else if (material == "frp")
    {
        CMatFrp& g = m_materials->frp[at];
        g.SetBasicParameters(*definition);
        if (CompleteFrp(g, index, *code) == EditEnd::Migrate)
        {
            CMatFrp edited = g;
            g = code->FrpGrade(index);
            MigrateStdModifiedGradeToUserDefined(edited, index);
        }
    }
}

KavroString<wchar_t> CPellixData::UniqueModifiedSuffixTag()
{
    // The document's own generator, not one of the process or the system: a project must give
    // the same grade names, and so the same files and exports, on every run.
    const std::uint_fast32_t r = m_modified_suffixes();
    return KavroString<wchar_t>(kModifiedTag) + std::to_wstring(r % 90000 + 10000);
}

KavroString<wchar_t> CPellixData::ModifiedGradeName(const KavroString<wchar_t>& name)
{
    const auto isFree = [&](const KavroString<wchar_t>& candidate)
    { return !IsGradeTextTaken(candidate); };
    for (int draw = 0; draw < kRandomSuffixDraws; ++draw)
    {
        const KavroString<wchar_t> candidate = name + UniqueModifiedSuffixTag();
        if (isFree(candidate))
            return candidate;
    }
    // Only when nearly every number is taken: the first free one.
    for (int number = 10000; number <= 99999; ++number)
    {
        const KavroString<wchar_t> candidate =
            name + KavroString<wchar_t>(kModifiedTag) + std::to_wstring(number);
        if (isFree(candidate))
            return candidate;
    }
    throw std::runtime_error("No free name for a modified copy of grade " + to_string(name));
}

int CPellixData::EditGrade(const rapidjson::Value& value)
{
    int index = -1;
    MatType type = MAT_NOTFOUND;
    if (value.IsObject())
    {
        const auto material = value.FindMember("material");
        const auto grade = value.FindMember("iGrade");
        if (material != value.MemberEnd() && material->value.IsString() &&
            grade != value.MemberEnd())
        {
            const std::string_view m(material->value.GetString(),
                                     material->value.GetStringLength());
            type = m == "concrete"                         ? MAT_CONCRETE
                   : m == "reinforcement" || m == "rebar" ? MAT_REINFORCEMENT
                   : m == "steel"                          ? MAT_STEEL
                   : m == "frp"                            ? MAT_FRP
                                                           : MAT_NOTFOUND;
            index = IndexWithin(grade->value, static_cast<std::size_t>(std::max(NumGrade(type), 0)));
        }
    }

    // Everything the edit may change, to put back when it cannot be carried through.
    const Materials grades = *m_materials;
    std::vector<CSection> sections;
    for (const Pellix9::PellixSection& section : m_sections)
        sections.push_back(section.m_section);
    const GradeReplacementMap replacements = m_grade_replacements;
    const std::minstd_rand suffixes = m_modified_suffixes;
    try
    {
        SetGrade(value, false);
        if (type == MAT_NOTFOUND || index < 0)
            return -1;
        int kept = index;
        if (const auto moved = m_grade_replacements.find(type); moved != m_grade_replacements.end())
            if (const auto to = moved->second.find(index); to != moved->second.end())
                kept = to->second;
        SetUserDefinedGradesToSections();
        if (type == MAT_REINFORCEMENT)
            CarryGradeTexts(grades.reinforcement);
        return kept;
    }
    catch (...)
    {
        *m_materials = grades;
        for (std::size_t s = 0; s < sections.size() && s < m_sections.size(); ++s)
            m_sections[s].m_section = sections[s];
        m_grade_replacements = replacements;
        m_modified_suffixes = suffixes;
        CreateRebarHelper();
        CreateBarHelper();
        throw;
    }
}

void CPellixData::ReadStoredStandardGrade(const rapidjson::Value& stored, MatType type, int index)
{
    if (!stored.IsObject() || index < 0)
        return;
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    const auto read = [&]<class Kind>(std::vector<Kind>& list, const Kind& standard,
                                      const char* material)
    {
        // The standard grade read as the file gives it, and the file's grade read alike: a
        // member the file leaves out is the code's; the curves are made for the grade's values
        // unless the file gives them.
        rapidjson::Document base;
        static_cast<rapidjson::Value&>(base) = standard.toJson(base.GetAllocator(), code.get());
        if (!stored.HasMember("curves"))
            base.RemoveMember("curves");
        const Kind reference(base, code.get());
        // A bar's tensile strength the file leaves out is k times its own yield strength.
        if (type == MAT_REINFORCEMENT && !stored.HasMember("fu") && stored.HasMember("fy"))
            base.RemoveMember("fu");
        StoreOver(base, stored);
        Kind written(base, code.get());
        if (SameDefinition(written, reference, *code))
        {
            rapidjson::Document edit(rapidjson::kObjectType);
            auto& allocator = edit.GetAllocator();
            edit.AddMember("iGrade", index, allocator);
            edit.AddMember("material", rapidjson::StringRef(material), allocator);
            edit.AddMember("definition", rapidjson::Value(stored, allocator), allocator);
            SetGrade(edit, false);
            return;
        }
        // Values the code's grade does not have are the user's: kept, as a user grade, with
        // what the code works out from them worked out for them.
        Kind user(CompletedGradeDefinition(stored, type, *code), code.get());
        list.at(static_cast<std::size_t>(index)) = standard;
        MigrateStdModifiedGradeToUserDefined(user, index);
    };
    switch (type)
    {
    case MAT_CONCRETE:
        if (index < code->NumConcGrades())
            read(m_materials->concrete, code->CreateConcGrade(index), "concrete");
        break;
    case MAT_REINFORCEMENT:
        if (index < code->NumRebarGrades())
            read(m_materials->reinforcement, code->RebarGrade(index), "reinforcement");
        break;
    case MAT_STEEL:
        if (index < code->NumSteelGrades())
            read(m_materials->steel, code->SteelGrade(index, 0.0), "steel");
        break;
    case MAT_FRP:
        if (index < code->NumFrpGrades())
            read(m_materials->frp, code->FrpGrade(index), "frp");
        break;
    default:
        break;
    }
}

rapidjson::Document CPellixData::CompletedGradeDefinition(const rapidjson::Value& stored,
                                                          MatType type,
                                                          const CConcCodeData& code) const
{
    rapidjson::Document completed;
    completed.CopyFrom(stored, completed.GetAllocator());
    const auto name = stored.IsObject() ? stored.FindMember("name") : stored.MemberEnd();
    if (!stored.IsObject() || name == stored.MemberEnd() || !name->value.IsString())
        return completed;
    const char* const strengthKey = type == MAT_CONCRETE ? "fc"
                                    : type == MAT_FRP    ? "strength"
                                                         : "fy";
    const std::string gradeName(name->value.GetString(), name->value.GetStringLength());
    const auto refuse = [&](const std::string& what)
    { throw std::runtime_error("Invalid grade '" + gradeName + "': " + what); };
    const auto given = [&](const char* key) { return stored.HasMember(key); };
    const std::pair<MatType, int> found = FindMaterial(cstr(gradeName), type);
    const bool named = found.first != MAT_NOTFOUND;
    const std::size_t at = static_cast<std::size_t>(found.second);
    // Only the grade can give its strength: the code has no value for it.
    if (!named && !given(strengthKey))
        refuse("\"" + std::string(strengthKey) +
               "\" is missing: the design code works the grade's other values out from its "
               "strength, which the grade must give");
    // The strength the grade will have; one the grade's own reading refuses is left to it.
    const auto strengthOf = [&](const CMat& base)
    {
        double strength = base.F();
        Design::ReadNumber(stored, strengthKey, strength);
        return strength;
    };
    // A member the code gives only with its standard grades: that of the code's grade of the
    // same strength (and kind); refused without one.
    const auto fromCodeGrade = [&]<class Kind>(const std::vector<Kind>& standard, double strength,
                                               auto sameKind, const char* key, const char* kind,
                                               const char* quantity) -> const Kind&
    {
        for (const Kind& grade : standard)
            if (sameKind(grade) && Design::IsApproxEqual(grade.F(), strength))
                return grade;
        refuse("\"" + std::string(key) + "\" is missing, and the design code has no " + kind +
               " of " + strengthKey + " " + MegapascalText(strength) +
               " to take it from: give the grade's " + quantity + " \"" + key + "\"");
        throw std::logic_error("unreachable");
    };
    const auto anyKind = [](const auto&) { return true; };

    // The grade is the base edited to the members the file gives, as the page's editor edits
    // it: what the code works out from the grade's values is worked out for the file's, and
    // every other member the file leaves out is the base's.
    const auto complete = [&]<class Kind>(const Kind& base, bool oneLaw, auto finish)
    {
        rapidjson::Document definition;
        if (oneLaw)
            definition = OneSideForBoth(stored);
        else
            definition.CopyFrom(stored, definition.GetAllocator());
        Kind grade = base;
        grade.SetBasicParameters(definition);
        finish(grade, base, definition);
        // A shear modulus the code gives with the modulus of elasticity follows it.
        if (!given("G") && base.G() > 0.0 &&
            !(Design::IsApproxEqual(grade.E(), base.E()) &&
              Design::IsApproxEqual(grade.Nu(), base.Nu())))
            grade.SetG(grade.E() / (2.0 * (1.0 + grade.Nu())));
        rapidjson::Document out;
        static_cast<rapidjson::Value&>(out) = grade.toJson(out.GetAllocator(), &code);
        // The laws are built for the grade's values (the file's curves stand only where the
        // code builds none).
        out.RemoveMember("curves");
        Overlay(out, definition, out.GetAllocator());
        return out;
    };

    switch (type)
    {
    case MAT_CONCRETE:
    {
        const CMatConc base = named                      ? m_materials->concrete.at(at)
                              : code.NumConcGrades() > 0 ? code.ConcGrade(0)
                                                         : CMatConc();
        rapidjson::Document read =
            complete(base, false,
                     [&](CMatConc& grade, const CMatConc& old, const rapidjson::Value& d)
                     { CompleteConcrete(grade, old, d, code.NumConcGrades(), code); });
        // A strain the code works out from the strength lies before the file's own limit (the
        // plateau of BS 8110's law for 250 MPa starts beyond a given epsilonCult of 0.0026): it
        // is held to that limit, which the section is strained to.
        for (const auto& [first, second] :
             {std::pair<const char*, const char*>{"epsilonCplas", "epsilonCult"},
              {"epsilonCax", "epsilonCult"},
              {"epsilonCpeak", "epsilonCmax"}})
            if (!given(first) && given(second) && read.HasMember(first) &&
                read.HasMember(second) && read[first].IsNumber() && read[second].IsNumber() &&
                read[second].GetDouble() > 0.0 &&
                read[first].GetDouble() > read[second].GetDouble())
                read[first].SetDouble(read[second].GetDouble());
        // Where the rectangular block would start only beyond it, the strength lies beyond the
        // code's formulas (below); the grade keeps no start of its own.
        if (!given("epsilonCtran") && given("epsilonCult") && read.HasMember("epsilonCtran") &&
            read["epsilonCtran"].IsNumber() && read["epsilonCult"].IsNumber() &&
            !(read["epsilonCtran"].GetDouble() < read["epsilonCult"].GetDouble()))
            read.RemoveMember("epsilonCtran");
        // A strength beyond the design code's formulas gives members no grade can hold (EN
        // 1992-1-1 3.1.7(3): eta = 1 - (fck - 50)/200 is 0 at 250 MPa): the grade is kept as
        // the file gives it, without them, and the checks refuse the tasks that use it.
        for (const std::string& refusal : CMatConc(base).RangeRefusals(read))
            if (const std::string key = RangedMember(refusal); !key.empty() && !given(key.c_str()))
                read.RemoveMember(key.c_str());
        return read;
    }
    case MAT_REINFORCEMENT:
    {
        int barType = 1;
        if (const auto kind = stored.FindMember("barType");
            kind != stored.MemberEnd() && kind->value.IsInt() && kind->value.GetInt() >= 1 &&
            kind->value.GetInt() <= 3)
            barType = kind->value.GetInt();
        std::vector<CMatRebar> standard;
        code.RebarGrades(standard);
        const auto ofType = [&](const CMatRebar& grade) { return grade.Type() == barType; };
        CMatRebar base(barType);
        if (named)
            base = m_materials->reinforcement.at(at);
        else if (const auto first = std::find_if(standard.begin(), standard.end(), ofType);
                 first != standard.end())
        {
            // The new grade of the kind, which keeps no label of the code's.
            base = *first;
            base.SetLabel(KavroString<wchar_t>());
        }
        if (!given("barType"))
            RefuseOtherBarKind(stored, base.Type(), code, refuse);
        const double fy = strengthOf(base);
        // An FRP bar's modulus is its product's, as its strength is.
        if (!given("E") && base.Type() == 3)
            base.SetE(
                fromCodeGrade(standard, fy, ofType, "E", "FRP bar grade", "modulus of elasticity")
                    .E());
        // A failure strain the file leaves out (or holds as 0, as older versions did) is that of
        // the code's bar of the kind with the grade's characteristic strain (EN 1992-1-1 3.2.7(2):
        // epsilon_ud = 0.9 epsilon_uk), else of its ductility, as a legacy record's is.
        if (!given("epsilonU"))
        {
            double uk = base.EpsilonUk();
            Design::ReadNumber(stored, "epsilonUk", uk);
            int ductility = base.Ductility();
            if (const auto d = stored.FindMember("ductility");
                d != stored.MemberEnd() && d->value.IsInt())
                ductility = d->value.GetInt();
            const auto rank = [&](const CMatRebar& bar)
            {
                return bar.Type() != base.Type()                    ? 0
                       : Design::IsApproxEqual(bar.EpsilonUk(), uk) ? 3
                       : bar.Ductility() == ductility               ? 2
                                                                    : 1;
            };
            const CMatRebar* same = nullptr;
            for (const CMatRebar& bar : standard)
                if (rank(bar) > 0 && (same == nullptr || rank(bar) > rank(*same)))
                    same = &bar;
            if (same != nullptr && same->EpsilonU() > 0.0)
                base.SetEpsilonU(same->EpsilonU());
        }
        // fu = k fy, whichever of the two members carries k.
        double k = base.Khard();
        if (Design::ReadNumber(stored, "hardeningParameter", k))
            base.SetKhard(k, true);
        if (!given("fu"))
            base.SetFu(k * fy);
        double settledK = k;
        double settledModulus = 0.0;
        rapidjson::Document read = complete(
            base, true,
            [&](CMatRebar& grade, const CMatRebar& old, const rapidjson::Value& d)
            {
                if (given("fu") && !given("hardeningParameter") && !given("hardeningModulus") &&
                    grade.Fy() > 0.0)
                    grade.SetKhard(grade.Fu() / grade.Fy(), true);
                grade.SetKhard(SettledHardening(stored, grade), true);
                // k is settled: the page's rule between the two members must not undo it.
                rapidjson::Document settled;
                settled.CopyFrom(d, settled.GetAllocator());
                if (settled.IsObject())
                {
                    settled.RemoveMember("hardeningModulus");
                    settled.RemoveMember("hardeningParameter");
                }
                CompleteRebar(grade, old, settled, code.NumRebarGrades(), code);
                if (!given("fu"))
                    grade.SetFu(grade.Khard() * grade.Fy());
                settledK = grade.Khard();
                settledModulus = grade.Eh();
            });
        // The file's own writing of the two is laid over the completed grade: they are the
        // settled ones.
        if (read.IsObject())
            for (const auto& [key, value] :
                 {std::pair<const char*, double>{"hardeningParameter", settledK},
                  std::pair<const char*, double>{"hardeningModulus", settledModulus}})
                if (read.HasMember(key))
                    read[key].SetDouble(value);
        return read;
    }
    case MAT_STEEL:
    {
        std::vector<CMatSteel> standard;
        code.SteelGrades(standard, 0.0);
        CMatSteel base = named               ? m_materials->steel.at(at)
                         : !standard.empty() ? standard.front()
                                             : CMatSteel();
        // EN 1993-1-1 Table 3.1 gives fu grade by grade.
        if (!given("fu"))
            base.SetFu(fromCodeGrade(standard, strengthOf(base), anyKind, "fu", "steel grade",
                                     "tensile strength")
                           .Fu());
        return complete(base, true,
                        [&](CMatSteel& grade, const CMatSteel& old, const rapidjson::Value&)
                        { CompleteSteel(grade, old, code.NumSteelGrades(), code); });
    }
    case MAT_FRP:
    {
        std::vector<CMatFrp> standard;
        code.FrpGrades(standard);
        CMatFrp base = named               ? m_materials->frp.at(at)
                       : !standard.empty() ? standard.front()
                                           : CMatFrp();
        // A laminate's modulus is its product's, as its strength is.
        if (!given("E"))
            base.SetE(fromCodeGrade(standard, strengthOf(base), anyKind, "E", "FRP grade",
                                    "modulus of elasticity")
                          .E());
        return complete(base, false,
                        [&](CMatFrp& grade, const CMatFrp&, const rapidjson::Value&)
                        { CompleteFrp(grade, code.NumFrpGrades(), code); });
    }
    default:
        return completed;
    }
}

void CPellixData::MigrateStdModifiedGradeToUserDefined(Design::CMat& grade, int index)
{
    const MatType type = grade.Material();
    if (type != MAT_STEEL && type != MAT_CONCRETE && type != MAT_FRP && type != MAT_REINFORCEMENT)
        return;
    if (type == MAT_REINFORCEMENT)
    {
        if (auto* rebar = dynamic_cast<CMatRebar*>(&grade))
        {
            for (const auto& [position, label] : CodePointer()->StandardRebarGradeLabels())
            {
                if (rebar->Label() == label)
                {
                    rebar->SetLabel(KavroString<wchar_t>());
                    break;
                }
            }
        }
    }
    grade.SetName(ModifiedGradeName(grade.Name()));
    // A label that is now another grade's name (its own former name) would name that grade too.
    if (auto* rebar = dynamic_cast<CMatRebar*>(&grade);
        rebar != nullptr && FindMaterial(rebar->Label(), MAT_REINFORCEMENT).first != MAT_NOTFOUND)
        rebar->SetLabel(KavroString<wchar_t>());
    AddGrade(grade, false);
    m_grade_replacements[type][index] = NumGrade(type) - 1;
}

void CPellixData::SetUserDefinedGradesToSections()
{
    if (m_grade_replacements.empty())
        return;
    const auto rebar = m_grade_replacements.find(MAT_REINFORCEMENT);
    const std::map<int, int> none;
    const std::map<int, int>& replaced =
        rebar != m_grade_replacements.end() ? rebar->second : none;
    const auto replacing = [&](int grade)
    {
        const auto to = replaced.find(grade);
        return to != replaced.end() ? to->second : grade;
    };
    // The descriptions are resolved with helpers that know the replacing grades.
    if (!replaced.empty())
    {
        CreateRebarHelper();
        CreateBarHelper();
    }
    for (std::size_t s = 0; s < m_sections.size(); ++s)
    {
        std::vector<CSecComp>& components = m_sections[s].m_section.Components();
        for (std::size_t c = 0; c < components.size(); ++c)
        {
            CSecComp& component = components[c];
            FindAndSetUserDefinedGrade(component);
            if (replaced.empty())
                continue;
            if (component.ConcreteExist())
            {
                try
                {
                    NameUserDefinedGrades(component.Concrete().GetReinforcement());
                }
                catch (const std::runtime_error& error)
                {
                    throw std::runtime_error("Section " + std::to_string(s + 1) + ", component " +
                                             std::to_string(c + 1) + ": " + error.what());
                }
                // Bars given one by one are not made again from the descriptions.
                for (CBar& bar : component.Concrete().Bars())
                {
                    const int grade = replacing(bar.Grade());
                    if (grade == bar.Grade())
                        continue;
                    bar.SetGrade(grade);
                    // A label would name the standard grade again when the section is read.
                    if (!bar.Label().empty())
                        bar.SetLabel(m_materials->reinforcement.at(static_cast<std::size_t>(grade))
                                         .Name());
                }
            }
            std::vector<Link> links = component.Links();
            for (Link& link : links)
                link.grade = replacing(link.grade);
            component.SetLinks(std::move(links));
            if (component.GetLink().NumLinkZone() > 0)
                component.GetLink().SetMat(replacing(component.GetLink().Mat()));
        }
    }
    m_grade_replacements.clear();
}

void CPellixData::FindAndSetUserDefinedGrade(Reinforcement& reinforcement) const
{
    const auto entry = m_grade_replacements.find(MAT_REINFORCEMENT);
    if (entry == m_grade_replacements.end())
        return;
    for (CBarInput& input : reinforcement.BarInputs())
    {
        std::vector<BarLayer> layers = input.Layers();
        for (BarLayer& layer : layers)
        {
            const auto replaced = entry->second.find(layer.grade);
            if (replaced != entry->second.end())
                layer.grade = replaced->second;
        }
        input.SetLayers(std::move(layers));
    }
}

void CPellixData::NameUserDefinedGrades(Reinforcement& reinforcement) const
{
    const auto entry = m_grade_replacements.find(MAT_REINFORCEMENT);
    if (entry == m_grade_replacements.end())
        return;
    std::vector<CBarInput>& inputs = reinforcement.BarInputs();
    for (std::size_t k = 0; k < inputs.size(); ++k)
    {
        CBarInput& input = inputs[k];
        // What the description names now; an input the helpers cannot resolve keeps its
        // description, and its layers are moved as they stand.
        CBarInput resolved = input;
        resolved.GenerateLayers(m_rebar_helper, m_bar_helper, 0.0);
        const BarLayer* named = nullptr;
        if (resolved.IsDescriptionValid())
            for (const BarLayer& layer : resolved.Layers())
                if (entry->second.contains(layer.grade))
                    named = &layer;
        if (named == nullptr)
        {
            std::vector<BarLayer> layers = input.Layers();
            for (BarLayer& layer : layers)
                if (const auto to = entry->second.find(layer.grade); to != entry->second.end())
                    layer.grade = to->second;
            input.SetLayers(std::move(layers));
            continue;
        }
        // The description names its grade by label or name, and the standard grade keeps both:
        // the description must name the user grade itself, or the bars would go back to the
        // standard grade the next time they are made.
        const int grade = entry->second.at(named->grade);
        const KavroString<wchar_t>& name =
            m_materials->reinforcement.at(static_cast<std::size_t>(grade)).Name();
        const std::wstring description =
            DescriptionNamingGrade(input.Description(), named->gradeText, name);
        CBarInput renamed(description);
        renamed.SetPreStress(input.PreStress());
        renamed.SetUpdateGrade(input.UpdateGrade());
        renamed.GenerateLayers(m_rebar_helper, m_bar_helper, 0.0);
        if (description.empty() || !renamed.IsDescriptionValid() ||
            !SameBarsOtherGrade(resolved.Layers(), renamed.Layers(), entry->second))
            throw std::runtime_error("bar input " + std::to_string(k + 1) + " (\"" +
                                     to_string(input.Description()) +
                                     "\") cannot be written to name grade " + to_string(name) +
                                     ", which replaces the grade it names");
        input = renamed;
    }
}

void CPellixData::CarryGradeTexts(const std::vector<CMatRebar>& before)
{
    const std::vector<CMatRebar>& now = m_materials->reinforcement;
    // The grades whose name or label the edit changed, by index; the grades keep their
    // indices, so a text that named one of them must name it again.
    std::set<int> changed;
    for (std::size_t g = 0; g < before.size() && g < now.size(); ++g)
        if (before[g].Name() != now[g].Name() || before[g].Label() != now[g].Label())
            changed.insert(static_cast<int>(g));
    if (changed.empty())
        return;
    // The text that names grade g now, for the text `written` that named it before: its new
    // label for its former label, else its name.
    const auto textFor = [&](int g, const KavroString<wchar_t>& written)
    {
        const CMatRebar& was = before.at(static_cast<std::size_t>(g));
        const CMatRebar& is = now.at(static_cast<std::size_t>(g));
        return !was.Label().empty() && written == was.Label() && !is.Label().empty() ? is.Label()
                                                                                     : is.Name();
    };
    CreateRebarHelper();
    CreateBarHelper();
    const std::map<int, int> same;
    for (std::size_t s = 0; s < m_sections.size(); ++s)
    {
        std::vector<CSecComp>& components = m_sections[s].m_section.Components();
        for (std::size_t c = 0; c < components.size(); ++c)
        {
            CSecComp& component = components[c];
            if (!component.ConcreteExist())
                continue;
            Reinforcement& reinforcement = component.Concrete().GetReinforcement();
            std::vector<CBarInput>& inputs = reinforcement.BarInputs();
            for (std::size_t k = 0; k < inputs.size(); ++k)
            {
                CBarInput& input = inputs[k];
                const auto named = std::find_if(input.Layers().begin(), input.Layers().end(),
                                                [&](const BarLayer& layer)
                                                { return changed.contains(layer.grade); });
                if (named == input.Layers().end())
                    continue;
                // A text the grade still has (its label where only its name changed) names
                // it as before.
                CBarInput resolved = input;
                resolved.GenerateLayers(m_rebar_helper, m_bar_helper, 0.0);
                if (resolved.IsDescriptionValid() &&
                    SameBarsOtherGrade(input.Layers(), resolved.Layers(), same))
                    continue;
                const KavroString<wchar_t> text = textFor(named->grade, named->gradeText);
                const std::wstring description =
                    DescriptionNamingGrade(input.Description(), named->gradeText, text);
                CBarInput renamed(description);
                renamed.SetPreStress(input.PreStress());
                renamed.SetUpdateGrade(input.UpdateGrade());
                renamed.GenerateLayers(m_rebar_helper, m_bar_helper, 0.0);
                if (description.empty() || !renamed.IsDescriptionValid() ||
                    !SameBarsOtherGrade(input.Layers(), renamed.Layers(), same))
                    throw std::runtime_error(
                        "Section " + std::to_string(s + 1) + ", component " +
                        std::to_string(c + 1) + ": bar input " + std::to_string(k + 1) + " (\"" +
                        to_string(input.Description()) + "\") names grade " +
                        to_string(before.at(static_cast<std::size_t>(named->grade)).Name()) +
                        " as \"" + to_string(named->gradeText) +
                        "\" and cannot be written to name it as \"" + to_string(text) + "\"");
                input = renamed;
            }
            // Bars given one by one name their grade by their label, when they have one.
            for (CBar& bar : component.Concrete().Bars())
            {
                if (bar.Label().empty() || !changed.contains(bar.Grade()))
                    continue;
                const CMatRebar& is = now.at(static_cast<std::size_t>(bar.Grade()));
                if (bar.Label() == is.Name() || (!is.Label().empty() && bar.Label() == is.Label()))
                    continue;
                bar.SetLabel(textFor(bar.Grade(), bar.Label()));
            }
        }
    }
}

void CPellixData::FindAndSetUserDefinedGrade(CSecComp& component) const
{
    const auto entry = m_grade_replacements.find(static_cast<MatType>(component.MaterialType()));
    if (entry == m_grade_replacements.end())
        return;
    const auto replaced = entry->second.find(component.MaterialGrade());
    if (replaced != entry->second.end())
        component.SetMaterialGrade(replaced->second);
}

// New and duplicated grades ----------------------------------------------------------------------

std::pair<MatType, int> CPellixData::AddNewMaterial(const rapidjson::Document& document)
{
    std::pair<MatType, int> added;
    if (document.IsObject() && document.HasMember("gradeName") && document["gradeName"].IsString())
    {
        const rapidjson::Value& name = document["gradeName"];
        added = DuplicateGradeByName(std::string(name.GetString(), name.GetStringLength()));
    }
    else if (document.IsObject() && document.HasMember("type") && document["type"].IsString())
    {
        const rapidjson::Value& text = document["type"];
        const MatType type =
            MatTypeID(std::string_view(text.GetString(), text.GetStringLength()), 0);
        std::string_view subText;
        if (document.HasMember("subType") && document["subType"].IsString())
            subText = std::string_view(document["subType"].GetString(),
                                       document["subType"].GetStringLength());
        const MatType subType = MatTypeID(subText, 0);
        added = AddDefaultGrade(type, subType);
    }
    else
        throw std::invalid_argument("Improper input data");
    return {added.first, added.second - 1};
}

KavroString<wchar_t> CPellixData::DefaultGradeName(const std::wstring& word, int first) const
{
    // Default names stay unique: a name that is taken, after a user grade was deleted or
    // renamed, would make the file's references ambiguous.
    for (int n = std::max(first, 1);; ++n)
    {
        KavroString<wchar_t> name = L"New " + word + L" material - " + std::to_wstring(n);
        if (!IsGradeTextTaken(name))
            return name;
    }
}

std::pair<MatType, int> CPellixData::AddDefaultGrade(const MatType& type, const MatType& subType)
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    const auto add = [&]<class Kind>(std::vector<Kind>& list, int standard,
                                     const wchar_t* word) -> std::pair<MatType, int>
    {
        if (list.empty())
            throw std::invalid_argument("Invalid material type");
        Kind grade = list.front();
        const int first = static_cast<int>(list.size()) - standard + 1;
        grade.SetName(DefaultGradeName(word, first));
        return {type, AddGrade(grade, false)};
    };
    switch (type)
    {
    case MAT_STEEL:
        return add(m_materials->steel, code->NumSteelGrades(), L"steel");
    case MAT_CONCRETE:
        return add(m_materials->concrete, code->NumConcGrades(), L"concrete");
    case MAT_FRP:
        return add(m_materials->frp, code->NumFrpGrades(), L"FRP");
    case MAT_REINFORCEMENT:
        return AddDefaultRebarGrade(subType);
    default:
        throw std::invalid_argument("Invalid material type");
    }
}

std::pair<MatType, int> CPellixData::AddDefaultRebarGrade(const MatType& subType)
{
    const std::shared_ptr<CConcCodeData> code = CodePointer();
    const std::vector<CMatRebar>& list = m_materials->reinforcement;
    const int first = static_cast<int>(list.size()) - code->NumRebarGrades() + 1;
    int templateIndex = -1;
    const wchar_t* word = L"";
    switch (subType)
    {
    case MAT_REBAR_STEEL:
        templateIndex = 0;
        word = L"steel rebar";
        break;
    case MAT_REBAR_TENDON:
        if (code->HasTendonGrades())
            templateIndex = code->NumSteelRebarGrades();
        word = L"prestress tendon";
        break;
    case MAT_REBAR_FRP:
        if (code->HasFrpRebarGrades())
            templateIndex = code->NumSteelRebarGrades() + code->NumTendonGrades();
        word = L"FRP rebar";
        break;
    default:
        break;
    }
    if (templateIndex < 0 || static_cast<std::size_t>(templateIndex) >= list.size())
        throw std::invalid_argument("Invalid sub-material type");
    CMatRebar grade = list[static_cast<std::size_t>(templateIndex)];
    grade.SetName(DefaultGradeName(word, first));
    return {MAT_REINFORCEMENT, AddGrade(grade, false)};
}

std::pair<MatType, int> CPellixData::DuplicateGradeByName(const std::string& name)
{
    // Plain locals, not a structured binding: clang with OpenMP cannot capture those.
    const std::pair<MatType, int> found = FindMaterial(cstr(name), MAT_ANY);
    const MatType type = found.first;
    const int index = found.second;
    if (type == MAT_NOTFOUND)
        throw std::invalid_argument("Grade not found with name " + name);
    const auto duplicate = [&]<class Kind>(const std::vector<Kind>& list)
    {
        Kind copy = list.at(static_cast<std::size_t>(index));
        copy.SetName(ComputeUniqueGradeName(copy.Name() + L" - Copy"));
        return std::pair<MatType, int>{type, AddGrade(copy, false)};
    };
    switch (type)
    {
    case MAT_STEEL:
        return duplicate(m_materials->steel);
    case MAT_CONCRETE:
        return duplicate(m_materials->concrete);
    case MAT_FRP:
        return duplicate(m_materials->frp);
    case MAT_REINFORCEMENT:
        return duplicate(m_materials->reinforcement);
    default:
        throw std::invalid_argument("Invalid material type");
    }
}

KavroString<wchar_t> CPellixData::ComputeUniqueGradeName(const KavroString<wchar_t>& name) const
{
    if (!IsGradeTextTaken(name))
        return name;
    for (int k = 2;; ++k)
    {
        KavroString<wchar_t> candidate = name + L"(" + std::to_wstring(k) + L")";
        if (!IsGradeTextTaken(candidate))
            return candidate;
    }
}

bool CPellixData::IsGradeTextTaken(const KavroString<wchar_t>& text) const
{
    // A bar grade's label too: bars name their grade by either, so a name that is another
    // grade's label would leave the two grades' bars to one of them.
    return FindMaterial(text, MAT_ANY).first != MAT_NOTFOUND || GradeLabelUsedIn(text) >= 0;
}

} // namespace Kavro::Data
