#pragma once

// The design-code content as data: one FamilyTables per grade set and one CodeParams per code.
//
// Adding or completing a family:
// 1. Grade lists, model lists, bar sizes and product standards: a Make<Family>() builder in
//    ConcCodeTables.cpp, held by AllTables (one member per distinct grade set).
// 2. One CodeParams row per code number (MakeParams): partial factors or, for the scaled style,
//    resistance factors; the alpha-type factor; bar limits; crack factors k1-k4.
// 3. Concrete law: the family's branch in CConcCodeData::ConcLawParams (design stress, block,
//    strains), ConcE and ConcFct. Everything else (curves, creep, SLS tension, fit, standard
//    grades, JSON) is shared.
// 4. Every value not confirmed against the code text goes into a named constant marked (verify).

#include "VmData/CConcCode.h"

#include <vector>

namespace Kavro::Data::Design::detail
{

/// Unit factors to Pa.
inline constexpr double kMPa = 1.0e6;
inline constexpr double kPsi = 6894.757293168;
inline constexpr double kKsi = 6894757.293168;

struct ConcGradeRow
{
    const wchar_t* name;
    double fc; ///< Pa
    int type;  ///< 0 cube, 1 cylinder
};

struct RebarRow
{
    const wchar_t* name;
    const wchar_t* label;
    int barType;  ///< 1 steel bar, 2 tendon, 3 FRP bar
    double fy;    ///< Pa (FRP bars: f*fu)
    double fu;    ///< Pa
    double epsUk; ///< characteristic strain at maximum force (0: family bar limit)
    double e;     ///< Pa
    int model;    ///< 0: the first model of the kind's list
    double frpCe; ///< environmental factor (1 for steel)
    double rho;   ///< kg/m3
};

struct SteelRow
{
    const wchar_t* name;
    double fy; ///< Pa
    double fu; ///< Pa
    double e;  ///< Pa
};

struct FrpRow
{
    const wchar_t* name;
    double strength; ///< Pa
    double e;        ///< Pa
};

struct ModelEntry
{
    int model;
    const wchar_t* text;
};

struct BarSize
{
    const wchar_t* name;
    double diameter; ///< m
};

struct FamilyTables
{
    std::vector<ConcGradeRow> conc;
    std::vector<RebarRow> rebar; ///< steel bars, then tendons, then FRP bars
    std::vector<SteelRow> steel;
    std::vector<FrpRow> frp;
    std::vector<ModelEntry> concUlsC, concUlsT, concSlsC, concSlsT;
    std::vector<ModelEntry> bars, tendons, frpBars, steelModels, frpModels;
    std::vector<BarSize> barSizes;
    /// Product standards: concrete, steel, bars, tendons, FRP bars, FRP.
    std::vector<const wchar_t*> matStrings[6];
};

struct CodeParams
{
    int id = 0;
    CodeFamily family = CodeFamily::None;
    const FamilyTables* tables = nullptr;
    double alphaCC = 1.0;        ///< alpha-type factor of the design stress (0: strength-dependent)
    double alphaCT = 1.0;        ///< EC2/IRC tensile factor
    double gammaC = 1.0;         ///< concrete partial factor stored on the grades
    double gammaS = 1.0;         ///< bar and tendon partial factor stored on the grades
    double gammaP = 0.0;         ///< tendon partial factor (0: gammaS)
    double gammaSteel = 1.0;     ///< structural steel
    double gammaFrp = 1.0;       ///< FRP components
    double frpCe = 1.0;          ///< CE of FRP components
    double barEpsUdFactor = 0.0; ///< bar design limit = factor x epsilon uk (0: use barEpsU)
    double barEpsU = 0.05;       ///< bar limit when no ductility class applies
    double k1 = -1.0;            ///< negative: left to the crack-width method
    double k2 = -1.0;
    double k3 = 3.4;
    double k4 = 0.425;
    bool k3CoverRule = false; ///< k3 = 3.4 (25 mm / c)^(2/3) beyond 25 mm
    bool usUnits = false;
    // Scaled style (CSA): resistance factors applied to the characteristic laws; 0 = capped.
    double phiC = 0.0;
    double phiS = 0.0;
    double phiP = 0.0;
    double phiSteel = 0.0;
    double phiFrpComp = 0.0;
    double phiGfrpBar = 0.0; ///< FRP bars with E below kGfrpBarMaxE
    double phiCfrpBar = 0.0;
};

/// FRP bars stiffer than this [Pa] are taken as carbon, the others as glass (decision).
inline constexpr double kGfrpBarMaxE = 100.0e9;

/// The parameters of an offered code; nullptr otherwise.
const CodeParams* FindCodeParams(int code);

} // namespace Kavro::Data::Design::detail
