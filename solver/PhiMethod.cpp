/*
 * Computes strength-reduction factors under the ACI, AASHTO and AS 3600 rules. The strain-based
 * ACI and AASHTO factors share one shape: constant below a lower strain limit, constant above an
 * upper one, linear between. The ACI constants depend on a method value, which a small table also
 * maps to and from text. The AS 3600 rules work from axial load and moment instead, and scale by
 * capacities held in the object, so the setters have to run before a factor is asked for.
 */
#include "solver/PhiMethod.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace Kavro::Tarnex
{

namespace
{

constexpr double kTensionControlledPhi = 0.9;

/// (compression-controlled factor tied, spiral, tension-controlled strain limit) of a method.
struct AciMethod
{
    double tied;
    double spiral;
    double strainLimit;
};

// ACI 318-05 9.3.2, ACI 318-14/-19 21.2.2, ACI 318 Appendix C, ACI 440.2R.
AciMethod MethodValues(PhiMethod::Method method, double ey)
{
    switch (method)
    {
    case PhiMethod::PHI_ACI318:
        return {0.65, 0.7, 0.005};
    case PhiMethod::PHI_ACI318_14:
        return {0.65, 0.75, 0.005};
    case PhiMethod::PHI_ACI318_19:
        return {0.65, 0.75, ey + 0.003};
    case PhiMethod::PHI_ACI318_C:
        return {0.7, 0.75, 0.005};
    case PhiMethod::PHI_ACI440:
        // Twice the yield strain governs only once ey exceeds 0.0025; with ey = 0.003 the limit is
        // 0.006.
        return {0.7, 0.7, std::fmax(0.005, 2.0 * ey)};
    default:
        throw std::runtime_error("invalid phi method");
    }
}

// 60, 75 and 100 ksi in pascals.
constexpr double k60ksi = 413685437.59068;
constexpr double k75ksi = 517106796.98835;
constexpr double k100ksi = 689475729.3177999;

// The tolerance is 0.01 percent of the mean of the two stresses, about 69 kPa near 100 ksi, so a
// yield stress that falls just short through rounding still gets the end value.
bool AtLeast100ksi(double fy)
{
    return fy > k100ksi ||
           std::fabs(fy - k100ksi) < std::fmax(1e-6, (std::fabs(fy) + k100ksi) * 0.01 / 200.0);
}

struct MethodText
{
    PhiMethod::Method method;
    std::wstring_view id;
    std::wstring_view label;
};

// Identifiers must stay upper-case, because PhiMethodID upper-cases its input before comparing.
// The views point at string literals, which live for the whole program.
constexpr MethodText kMethods[] = {
    {PhiMethod::PHI_ACI318, L"PHI_ACI318", L"ACI 318 Fig. R9.3.2"},
    {PhiMethod::PHI_ACI318_14, L"PHI_ACI318_14", L"PHI_ACI318_14 Fig. R21.2.2b"},
    {PhiMethod::PHI_ACI318_19, L"PHI_ACI318_19", L"PHI_ACI318_19 Fig R21.2.2b"},
    {PhiMethod::PHI_ACI318_C, L"PHI_ACI318_C", L"ACI 318 Fig. RC.3.2"},
    {PhiMethod::PHI_ACI440, L"PHI_ACI440", L"ACI 440.2R-02 Fig. 9.1"},
};

const MethodText* FindMethod(PhiMethod::Method method)
{
    for (const MethodText& entry : kMethods)
    {
        if (entry.method == method)
            return &entry;
    }
    return nullptr;
}

double Clamp(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

/// The AS 3600-2009/-2018 rule with its bounds: `low` the compression-controlled factor,
/// `high` the tension factor, `phimax` the cap of bending, phib0 - 13 kuo / 12 the bending
/// factor.
double PhiAS(bool classL, double nub, double nu0t, double nu, double mu, double kuo, double low,
             double high, double phimax, double phib0)
{
    double phi = 0.0;
    // Without moment there is no bending factor to blend: tension takes phimax, compression or no
    // load takes low.
    if (std::fabs(mu) < 1e-6)
        phi = nu > 0.0 ? phimax : low;
    else
    {
        // With phib0 = 1.19 and kuo = 0.48 this is 1.19 - 0.52 = 0.67; a small kuo is capped at
        // phimax, a large one held at low.
        const double phib = Clamp(phib0 - 13.0 * kuo / 12.0, low, phimax);
        if (nu > 1e-6)
        {
            // Moves from phib at no axial load to high at nu = nu0t. A zero nu0t leaves phib as it
            // is, which avoids the division.
            phi = std::fabs(nu0t) >= 1e-10 ? phib + (high - phib) * nu / nu0t : phib;
            if (classL)
                phi = 0.64;
        }
        else if (nu < -1e-6)
            phi = (nub <= nu && std::fabs(nub) >= 1e-10) ? low + (phib - low) * (1.0 - nu / nub)
                                                         : low;
        else
            phi = phib;
    }
    // Needed for tension beyond nu0t, where the ratio exceeds 1 and would carry the factor past
    // high.
    return Clamp(phi, low, high);
}

} // namespace

namespace PhiMethod
{

Method PhiMethodID(KavroString<wchar_t> text, Method defaultMethod)
{
    text.Trim();
    text.MakeUpper();
    if (text.IsEmpty())
        return defaultMethod;
    for (const MethodText& entry : kMethods)
    {
        if (std::wstring_view(text) == entry.id)
            return entry.method;
    }
    throw InvalidPhiOption();
}

KavroString<wchar_t> PhiMethodString(Method method)
{
    const MethodText* entry = FindMethod(method);
    return KavroString<wchar_t>(entry ? entry->id : std::wstring_view(L"PHI_UNDEF"));
}

KavroString<wchar_t> PhiMethodLabel(Method method)
{
    const MethodText* entry = FindMethod(method);
    return KavroString<wchar_t>(entry ? entry->label : std::wstring_view(L"undefined"));
}

int NumPhiOption()
{
    // Keep this equal to the number of rows in kMethods. PhiOption casts its index straight to the
    // enum, so the enumerators also have to run from 0 without gaps.
    return 5;
}

Method PhiOption(int i)
{
    return static_cast<Method>(i);
}

} // namespace PhiMethod

PhiMethod::Method CPhiACI318::GetPhiCalculationMethod(Data::ConcCode code)
{
    // The cases are raw ConcCode values, so renumbering that enum would silently change the method
    // chosen here. PHI_ACI318_C and PHI_ACI440 are never returned.
    switch (static_cast<int>(code))
    {
    case 3:
    case 9:
    case 17:
    case 18:
    case 21:
    case 22:
    case 24:
    case 25:
        return PhiMethod::PHI_ACI318;
    case 33:
    case 34:
        return PhiMethod::PHI_ACI318_14;
    case 35:
    case 36:
        return PhiMethod::PHI_ACI318_19;
    default:
        throw std::invalid_argument("Code paramter is invalid");
    }
}

double CPhiACI318::Phi_PlainConcrete(PhiMethod::Method method)
{
    switch (method)
    {
    case PhiMethod::PHI_ACI318:
        return 0.55;
    case PhiMethod::PHI_ACI318_14:
    case PhiMethod::PHI_ACI318_19:
        return 0.6;
    case PhiMethod::PHI_ACI318_C:
    case PhiMethod::PHI_ACI440:
        return 0.65;
    default:
        throw std::runtime_error("invalid phi method");
    }
}

double CPhiACI318::Phi_SteelReinforcement(PhiMethod::Method method, const double& et,
                                          const double& ey, bool spiral,
                                          const Data::Pellix9::UserDefinedReductionFactors& user)
{
    const AciMethod values = MethodValues(method, ey);
    const double phic = spiral ? values.spiral : values.tied;
    double lower = user.strainLowerSet ? user.strainLower : ey;
    double higher = user.strainHigherSet ? user.strainHigher : values.strainLimit;
    // A user limit is checked against whatever holds the other end, default or user. If the pair
    // is reversed both revert: a user lower limit of 0.006 against a default upper one of 0.005 is
    // dropped. The factors below follow the same rule.
    if (lower > higher)
    {
        lower = ey;
        higher = values.strainLimit;
    }
    double phiLower = user.phiLowerSet ? user.phiLower : phic;
    double phiHigher = user.phiHigherSet ? user.phiHigher : kTensionControlledPhi;
    if (phiLower > phiHigher)
    {
        phiLower = phic;
        phiHigher = kTensionControlledPhi;
    }
    if (et < lower)
        return phiLower;
    if (et > higher)
        return phiHigher;
    // Tied, PHI_ACI318_19, ey = 0.002: the limits are 0.002 and 0.005, so et = 0.0035 gives 0.65 +
    // 0.0015 * 0.25 / 0.003 = 0.775.
    return phiLower + (et - lower) * (phiHigher - phiLower) / (higher - lower);
}

double CPhiACI318::CalcPhiSteel(const double& et, double ey)
{
    if (et > 2.0 * ey)
        return 0.9;
    // The ramp from ey to 2 ey is ey wide, hence the division by ey. A zero ey never gets here,
    // since a positive et has already returned 0.9.
    if (et > ey)
        return 0.75 + (et - ey) * 0.15 / ey;
    return 0.75;
}

double CPhiACI318::Phi_FrpReinforcement(PhiMethod::Method method, const double& et,
                                        const double& efu, bool spiral)
{
    // Only the tied and spiral factors are used, so the yield strain passed does not matter.
    const AciMethod values = MethodValues(method, 0.0);
    const double p0 = spiral ? values.spiral : values.tied;
    const double start = efu / 1.4;
    if (et < start)
        return p0;
    if (et > efu)
        return 0.5;
    // The factor falls as strain grows: efu = 0.014 and p0 = 0.7 start the ramp at 0.01, and et =
    // 0.012 gives 0.6.
    return p0 + (et - start) * (0.5 - p0) / (efu - start);
}

double CPhiAASHTO::Phi_CompressionControlledConcrete()
{
    return 0.75;
}

double CPhiAASHTO::Phi_TensionControlledConcrete(bool prestressed)
{
    return prestressed ? 1.0 : 0.9;
}

double CPhiAASHTO::Phi_PlainConcrete()
{
    return 0.55;
}

double CPhiAASHTO::strainLimitCompressionControlled(bool prestressed, double fy)
{
    if (prestressed || fy <= k60ksi)
        return 0.002;
    if (AtLeast100ksi(fy))
        return 0.004;
    // The divisor is k100ksi - k60ksi written out, so it has to change with those constants. At 80
    // ksi the limit is 0.003.
    return ((k100ksi - fy) * 0.002 + (fy - k60ksi) * 0.004) / 275790291.7271199;
}

double CPhiAASHTO::strainLimitTensionControlled(bool prestressed, double fy)
{
    if (prestressed || fy <= k75ksi)
        return 0.005;
    if (AtLeast100ksi(fy))
        return 0.008;
    // Here the divisor is k100ksi - k75ksi; halfway, at 87.5 ksi, the limit is 0.0065.
    return ((fy - k75ksi) * 0.008 + (k100ksi - fy) * 0.005) / 172368932.32944995;
}

double CPhiAASHTO::Phi_SteelReinforcement(const double& et, double fy, bool prestressed,
                                          const Data::Pellix9::UserDefinedReductionFactors& user)
{
    const double defaultLower = strainLimitCompressionControlled(prestressed, fy);
    const double defaultHigher = strainLimitTensionControlled(prestressed, fy);
    double lower = user.strainLowerSet ? user.strainLower : defaultLower;
    double higher = user.strainHigherSet ? user.strainHigher : defaultHigher;
    if (lower > higher)
    {
        lower = defaultLower;
        higher = defaultHigher;
    }
    const double defaultPhiHigher = prestressed ? 1.0 : 0.9;
    double phiLower = user.phiLowerSet ? user.phiLower : 0.75;
    double phiHigher = user.phiHigherSet ? user.phiHigher : defaultPhiHigher;
    if (phiLower > phiHigher)
    {
        phiLower = 0.75;
        phiHigher = defaultPhiHigher;
    }
    if (et < lower)
        return phiLower;
    if (et > higher)
        return phiHigher;
    // Each factor is weighted by the distance to the opposite limit: limits 0.002 and 0.005 with
    // factors 0.75 and 0.9 give 0.825 at et = 0.0035.
    return ((higher - et) * phiLower + (et - lower) * phiHigher) / (higher - lower);
}

double CPhiAASHTO::Phi_FrpReinforcement(const double& et, const double& efu)
{
    const double start = efu / 1.4;
    if (et < start)
        return 0.75;
    if (et > efu)
        return 0.5;
    return ((efu - et) * 0.75 + (et - start) * 0.5) / (efu - start);
}

double CPhiAASHTO::CalcPhiSteel(const double& et, double ey, double phiLower, double phiHigher)
{
    double pl = phiLower > 1e-7 ? phiLower : 0.75;
    double ph = phiHigher > 1e-7 ? phiHigher : 0.9;
    // Checked after the defaults are filled in, so a phiLower of 0.95 with no phiHigher meets 0.9
    // and both revert.
    if (pl > ph)
    {
        pl = 0.75;
        ph = 0.9;
    }
    if (et > 2.0 * ey)
        return ph;
    if (et > ey)
        return pl + (et - ey) * (ph - pl) / ey;
    return pl;
}

double CPhiAS3600::Phi01(double phiUser, double nu, double mu, double ku) const
{
    // A user factor is returned before the clamp, so it may lie outside 0.6 to 0.8.
    if (std::fabs(phiUser) >= 1e-10)
        return phiUser;
    double phi = 0.0;
    if (m_plain)
        phi = 0.6;
    else if (std::fabs(mu) < 1e-6)
        phi = nu > 0.0 ? 0.8 : 0.6;
    else
    {
        double phib = 0.8;
        // Above ku = 0.4 the bending factor shrinks with the ratio of the two moments: m_mud = 90
        // and m_mu0 = 100 give 0.72. An m_mu0 left at zero keeps 0.8.
        if (ku > 0.4 && std::fabs(m_mu0) >= 1e-10)
            phib = Clamp(0.8 * m_mud / m_mu0, 0.6, 0.8);
        if (nu > 1e-6)
            phi = std::fabs(m_nu0t) >= 1e-10 ? phib + (0.8 - phib) * nu / m_nu0t : phib;
        else if (nu < -1e-6)
            phi = (m_nub < nu && std::fabs(m_nub) >= 1e-10)
                      ? 0.6 + (phib - 0.6) * (1.0 - nu / m_nub)
                      : 0.6;
        else
            phi = phib;
    }
    return Clamp(phi, 0.6, 0.8);
}

double CPhiAS3600::Phi09(double phiUser, double nu, double mu, double kuo) const
{
    if (std::fabs(phiUser) >= 1e-10)
        return phiUser;
    if (m_plain)
        return 0.6;
    return PhiAS(m_classL, m_nub, m_nu0t, nu, mu, kuo, 0.6, 0.8, m_classL ? 0.64 : 0.8, 1.19);
}

double CPhiAS3600::Phi18(double phiUser, double nu, double mu, double kuo) const
{
    if (std::fabs(phiUser) >= 1e-10)
        return phiUser;
    if (m_plain)
        return 0.6;
    // For class L the bending cap equals the lower bound, and the final clamp lifts the 0.64 of
    // tension with moment, so the rule gives 0.65 for every load.
    return PhiAS(m_classL, m_nub, m_nu0t, nu, mu, kuo, 0.65, 0.85, m_classL ? 0.65 : 0.85, 1.24);
}

} // namespace Kavro::Tarnex
