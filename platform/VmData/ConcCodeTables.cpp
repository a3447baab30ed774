/*
 * Builds, for each design code id, one row of factors and limits that points to the grade and
 * model lists of its code family. FindCodeParams is the way in: its first call runs MakeParams,
 * which calls Tables, which constructs AllTables and with it the lists of all families. Both
 * results are function-local statics that stay unchanged afterwards, so pointers to rows, to
 * tables and to grade names hold until the program ends. Strengths and moduli are stored already
 * multiplied by kMPa, kKsi or kPsi; bar diameters are in metres.
 */
#include "VmData/ConcCodeTables.h"

#include <algorithm>
#include <array>

namespace Kavro::Data::Design::detail
{
namespace
{
// Values that could not be confirmed against the code texts: one named constant each.
constexpr double kUkK3Rule = 1.0;           // UK NA k3 = 3.4 (25/c)^(2/3) (verify)
constexpr double kSgAlphaCC = 0.85;         // SG NA (verify)
constexpr double kDeAlphaCC = 0.85;         // DE NA (verify)
constexpr double kDeAlphaCT = 0.85;         // DE NA (verify)
constexpr double kDeEpsUd = 0.025;          // DE NA bar limit (verify)
constexpr double kDeK4 = 1.0 / 3.6;         // DE NA s_r,max = phi/(3.6 rho) (verify)
constexpr double kDkGammaC = 1.45;          // DK NA (verify)
constexpr double kDkGammaS = 1.20;          // DK NA (verify)
constexpr double kBs8110Amd3GammaS = 1.05;  // BS 8110 Amd 3 (verify)
// Not for EC2 alone: the rows made by capped (IRC, IS 456, BS 8110, BS 5400) take this factor too,
// and kEc2FrpCe is shared in the same way.
constexpr double kEc2FrpGamma = 1.25;       // FRP components (verify)
constexpr double kAciFrpCompCe = 0.95;      // ACI 440.2R CFRP interior (verify)
constexpr double kAciGfrpCe = 0.8;          // ACI 440.1R GFRP (verify)
// A bare number in ksi, multiplied by kKsi where the row is built. kAciTendonEsi is the same
// modulus for the SI tables (28500 x 6.895 is about 196500), so the two belong together when one
// is changed.
constexpr double kAciTendonE = 28500.0;     // ksi (verify)
constexpr double kAciTendonEsi = 196500.0;  // MPa (verify)
constexpr double kAashtoTendonE = 28500.0;  // ksi, AASHTO LRFD 5.4.4.2
constexpr double kIrcBarEpsU = 0.045;       // IRC:112 bar limit (verify)
constexpr double kIrcSteelGamma = 1.10;     // (verify)
constexpr double kBsTendonE = 195000.0;     // MPa (verify)
// Also reaches the IRS table through MakeIs456(true), not just the BS 5400 tables.
constexpr double kBs5400SteelE = 205000.0;  // MPa (verify)
constexpr double kAashtoFrpCe = 0.7;        // (verify)
constexpr double kCsaTendonE = 190000.0;    // MPa (verify)
constexpr double kCsaSteelPhi = 0.90;       // A23.3 (verify)
// Goes into the A23.3 and the S6 rows alike; S6 has no separate value for FRP components.
constexpr double kCsaFrpCompPhi = 0.75;     // (verify)
constexpr double kS6PhiC = 0.75;            // (verify)
constexpr double kS6PhiS = 0.90;            // (verify)
constexpr double kS6PhiP = 0.95;            // (verify)
constexpr double kS6SteelPhi = 0.95;        // (verify)
constexpr double kS6PhiGfrp = 0.55;         // (verify)
constexpr double kS6PhiCfrp = 0.75;         // (verify)
constexpr double kAsTendonFyRatio = 0.82;   // Fy = 0.82 fpb (verify)
// Paired with E = 165000 MPa in the tables of every family, the US ones included. The pair implies
// a rupture strain of 2800 / 165000, about 1.7 %.
constexpr double kTypicalCfrpE165 = 2800.0; // MPa, typical laminate (verify)
constexpr double kTypicalCfrpE210 = 2900.0; // MPa, typical laminate (verify)
// Typical FRP bars (ACI 440.1R, CSA S6 16.4; verify): f*fu and E.
constexpr double kAciGfrpFu = 90.0;      // ksi (verify)
constexpr double kAciGfrpE = 6500.0;     // ksi (verify)
constexpr double kAciCfrpFu = 250.0;     // ksi (verify)
constexpr double kAciCfrpE = 18000.0;    // ksi (verify)
// The SI values are rounded conversions of the ksi ones above: 90 ksi x 6.895 = 620.5, stored as
// 620. A change to one set needs the matching change in the other.
constexpr double kAciGfrpFuSi = 620.0;   // MPa (verify)
constexpr double kAciGfrpESi = 44800.0;  // MPa (verify)
constexpr double kAciCfrpFuSi = 1720.0;  // MPa (verify)
constexpr double kAciCfrpESi = 124000.0; // MPa (verify)
constexpr double kS6GfrpFu = 1000.0;     // MPa (verify)
constexpr double kS6GfrpE = 60000.0;     // MPa (verify)
constexpr double kS6CfrpFu = 1800.0;     // MPa (verify)
constexpr double kS6CfrpE = 140000.0;    // MPa (verify)
constexpr double kEc2FrpCe = 1.0;        // FRP components (verify)
constexpr double kNlK3 = 3.4;            // NL NA (verify)
constexpr double kNlK4 = 0.425;          // NL NA (verify)
constexpr double kDeK3 = 0.0;            // DE NA: no cover term (verify)
constexpr double kAsStrandFpb = 1750.0;  // MPa, AS 4672 strand (verify)
constexpr double kIsTendonGamma = 1.15;  // IS 1343 (verify)

constexpr double kIrcTendonGamma = 1.15;  // IRC:112 tendons as EC2 (verify)
constexpr double kIrcSteelE = 200000.0;   // MPa (verify)
constexpr double kBs5400SteelGamma = 1.0; // (verify)
// Tensile strengths of the structural steels outside EN 10025 (verify).
constexpr double kAstmA36Fu = 58.0;     // ksi (A36, A709 Gr 36)
constexpr double kAstmGr50Fu = 65.0;    // ksi (A992, A709 Gr 50)
constexpr double kIsE250Fu = 410.0;     // MPa (IS 2062)
constexpr double kIsE350Fu = 490.0;     // MPa
constexpr double kAsGrade300Fu = 440.0; // MPa (AS/NZS 3679.1)
constexpr double kAsGrade350Fu = 480.0; // MPa
constexpr double kCsa300WFu = 450.0;    // MPa (CSA G40.21)
constexpr double kCsa350WFu = 450.0;    // MPa

// Serves twice: as the strain passed to Bar for grades without their own value, and as barEpsU in
// the parameter rows of most families outside EC2.
constexpr double kBarLimit = 0.05; // code sets no design limit (decision)
constexpr double kTendonEpsUk = 0.035;
constexpr double kSteelRho = 7850.0;
constexpr double kGfrpRho = 2100.0;
constexpr double kCfrpRho = 1600.0;

// Makes a reinforcing bar row (type 1). The ultimate strength is derived from the ratio k, so
// B500B with k = 1.08 gets 1.08 x 500 = 540 MPa; k = 1.0 gives a bar without hardening. The
// default model 0 matches no id in the model lists below, so it selects none of them by itself.
RebarRow Bar(const wchar_t* name, const wchar_t* label, double fy, double k, double epsUk, double e,
             int model = 0)
{
    return {name, label, 1, fy, k * fy, epsUk, e, model, 1.0, kSteelRho};
}

// Makes a prestressing steel row (type 2). Unlike Bar it takes both strengths directly, and the
// ultimate strain is the same for every tendon. Callers that pass fy equal to fu follow up by
// setting the row's model to 8.
RebarRow Tendon(const wchar_t* name, const wchar_t* label, double fy, double fu, double e)
{
    return {name, label, 2, fy, fu, kTendonEpsUk, e, 0, 1.0, kSteelRho};
}

// Makes an FRP bar row (type 3). FRP has no yield point, so the one strength f fills both strength
// fields, and the strain field stays 0. The factor ce takes the place where the steel rows hold
// 1.0.
RebarRow FrpBar(const wchar_t* name, const wchar_t* label, double f, double e, double ce,
                double rho)
{
    return {name, label, 3, f, f, 0.0, e, 0, ce, rho};
}

// Strengths are the cylinder values, the first number of each class name: C30/37 stores 30 MPa.
// The last field is 1 here and 0 in the tables that hold cube strengths, so a new row must follow
// the kind of strength it stores.
std::vector<ConcGradeRow> Ec2Concrete(bool uk)
{
    std::vector<ConcGradeRow> rows = {
        {L"C12/15", 12 * kMPa, 1}, {L"C16/20", 16 * kMPa, 1}, {L"C20/25", 20 * kMPa, 1},
        {L"C25/30", 25 * kMPa, 1}, {L"C30/37", 30 * kMPa, 1}, {L"C35/45", 35 * kMPa, 1},
        {L"C40/50", 40 * kMPa, 1}, {L"C45/55", 45 * kMPa, 1}, {L"C50/60", 50 * kMPa, 1},
        {L"C55/67", 55 * kMPa, 1}, {L"C60/75", 60 * kMPa, 1}, {L"C70/85", 70 * kMPa, 1},
        {L"C80/95", 80 * kMPa, 1}, {L"C90/105", 90 * kMPa, 1}};
    if (uk)
    {
        // BS 8500 classes (decision).
        rows.insert(rows.begin() + 4, {{L"C28/35", 28 * kMPa, 1}, {L"C32/40", 32 * kMPa, 1}});
    }
    return rows;
}

// Shared by MakeEc2 and MakeIrc, so an entry added here appears for IRC:112 as well.
std::vector<ModelEntry> Ec2ConcUlsC()
{
    return {{14, L"3.1.7(1)"}, {15, L"3.1.7(3)"}, {16, L"3.1.7(2)"}, {25, L"3.1.9"}, {2, L""}};
}

// Builds the list set of the Eurocode family. The uk flag changes the concrete classes, the label
// of B500B (H instead of B), the structural steels and the reinforcement standard;
// slsTensionVariant affects only the list of tension models for serviceability. The two are
// independent arguments, and AllTables combines them into three tables.
FamilyTables MakeEc2(bool uk, int slsTensionVariant)
{
    FamilyTables t;
    t.conc = Ec2Concrete(uk);
    const double es = 200000 * kMPa;
    t.rebar = {Bar(L"B500A", L"A", 500 * kMPa, 1.05, 0.025, es),
               Bar(L"B500B", uk ? L"H" : L"B", 500 * kMPa, 1.08, 0.05, es),
               Bar(L"B500C", L"C", 500 * kMPa, 1.15, 0.075, es),
               Tendon(L"Y1860S7", L"P", 1674 * kMPa, 1860 * kMPa, 195000 * kMPa)};
    const double ea = 210000 * kMPa;
    if (uk)
        t.steel = {{L"S275", 275 * kMPa, 430 * kMPa, ea}, {L"S355", 355 * kMPa, 490 * kMPa, ea}};
    else
        t.steel = {{L"S235", 235 * kMPa, 360 * kMPa, ea},
                   {L"S275", 275 * kMPa, 430 * kMPa, ea},
                   {L"S355", 355 * kMPa, 490 * kMPa, ea},
                   {L"S460", 460 * kMPa, 540 * kMPa, ea}};
    t.frp = {{L"CFRP E165", kTypicalCfrpE165 * kMPa, 165000 * kMPa},
             {L"CFRP E210", kTypicalCfrpE210 * kMPa, 210000 * kMPa}};
    t.concUlsC = Ec2ConcUlsC();
    t.concUlsT = {{21, L""}};
    t.concSlsC = {{4, L""}, {18, L"3.1.5"}, {14, L""}, {2, L""}};
    // Variants 1 and 2 hold the same seven entries and differ only in whether 22 or 21 comes
    // first, so the order of a list is part of the data and must not be sorted. Variant 0 lacks 23
    // and 24.
    if (slsTensionVariant == 0)
        t.concSlsT = {{22, L"7.4.3"}, {21, L""}, {4, L""}, {2, L""}, {3, L""}};
    else if (slsTensionVariant == 1)
        t.concSlsT = {{22, L"7.4.3"},   {21, L""}, {4, L""}, {23, L"TR59"},
                      {24, L"PD 6687"}, {2, L""},  {3, L""}};
    else
        t.concSlsT = {{21, L""},        {22, L"7.4.3"}, {4, L""}, {23, L"TR59"},
                      {24, L"PD 6687"}, {2, L""},       {3, L""}};
    t.bars = {{5, L"horizontal"}, {6, L"inclined"}, {2, L""}};
    t.tendons = {{6, L"inclined"}, {5, L"horizontal"}, {2, L""}};
    t.steelModels = {{5, L""}, {6, L""}, {28, L""}, {2, L""}};
    t.frpModels = {{7, L""}, {4, L""}, {2, L""}};
    t.barSizes = {{L"6", 0.006},  {L"8", 0.008},  {L"10", 0.010}, {L"12", 0.012}, {L"16", 0.016},
                  {L"20", 0.020}, {L"25", 0.025}, {L"32", 0.032}, {L"40", 0.040}, {L"50", 0.050}};
    // The slot number picks the material: 0 concrete, 1 structural steel, 2 reinforcement, 3
    // tendons, 4 FRP bars. A family that gives no text for a slot leaves it as FamilyTables
    // creates it.
    t.matStrings[0] = {L"EN 206"};
    t.matStrings[1] = {L"EN 10025-2"};
    t.matStrings[2] = {uk ? L"BS 4449:2005" : L"EN 10080"};
    t.matStrings[3] = {L"EN 10138"};
    return t;
}

// Builds the ACI 318 lists in US or SI units. The edition is compared with >=, so 11 gets neither
// of the high bar grades, 14 gets the first and 19 gets both. The two unit branches are separate
// lists with rounded values, not conversions of each other: 3000 psi is about 20.7 MPa, while its
// SI partner is 21 MPa.
FamilyTables MakeAci(bool us, int edition)
{
    FamilyTables t;
    const double es = us ? 29000 * kKsi : 200000 * kMPa;
    if (us)
    {
        t.conc = {{L"3000 psi", 3000 * kPsi, 1}, {L"4000 psi", 4000 * kPsi, 1},
                  {L"5000 psi", 5000 * kPsi, 1}, {L"6000 psi", 6000 * kPsi, 1},
                  {L"8000 psi", 8000 * kPsi, 1}, {L"10000 psi", 10000 * kPsi, 1}};
        t.rebar = {Bar(L"Grade 40", L"G40", 40 * kKsi, 1.0, kBarLimit, es),
                   Bar(L"Grade 60", L"G60", 60 * kKsi, 1.0, kBarLimit, es),
                   Bar(L"Grade 75", L"G75", 75 * kKsi, 1.0, kBarLimit, es)};
        // The edition grades are appended before the tendon and FRP rows, which keeps the bars
        // together in rising strength: 40, 60, 75, 80, 100, then Grade 270.
        if (edition >= 14)
            t.rebar.push_back(Bar(L"Grade 80", L"G80", 80 * kKsi, 1.0, kBarLimit, es));
        if (edition >= 19)
            t.rebar.push_back(Bar(L"Grade 100", L"G100", 100 * kKsi, 1.0, kBarLimit, es));
        t.rebar.push_back(
            Tendon(L"Grade 270", L"P", 0.9 * 270 * kKsi, 270 * kKsi, kAciTendonE * kKsi));
        t.rebar.push_back(
            FrpBar(L"GFRP", L"GF", kAciGfrpFu * kKsi, kAciGfrpE * kKsi, kAciGfrpCe, kGfrpRho));
        t.rebar.push_back(
            FrpBar(L"CFRP bar", L"CF", kAciCfrpFu * kKsi, kAciCfrpE * kKsi, 1.0, kCfrpRho));
        t.steel = {{L"A36", 36 * kKsi, kAstmA36Fu * kKsi, es},
                   {L"A992", 50 * kKsi, kAstmGr50Fu * kKsi, es}};
        // Diameters are nominal inch sizes in metres; #8 is 1 inch, 0.0254. The SI list below has
        // the same eleven diameters under millimetre names, so a name alone is ambiguous: #10 is
        // 32.3 mm here but 9.5 mm there.
        t.barSizes = {{L"#3", 0.0095},  {L"#4", 0.0127},  {L"#5", 0.0159}, {L"#6", 0.0191},
                      {L"#7", 0.0222},  {L"#8", 0.0254},  {L"#9", 0.0287}, {L"#10", 0.0323},
                      {L"#11", 0.0358}, {L"#14", 0.0430}, {L"#18", 0.0573}};
    }
    else
    {
        t.conc = {{L"21 MPa", 21 * kMPa, 1}, {L"28 MPa", 28 * kMPa, 1}, {L"35 MPa", 35 * kMPa, 1},
                  {L"42 MPa", 42 * kMPa, 1}, {L"56 MPa", 56 * kMPa, 1}, {L"70 MPa", 70 * kMPa, 1}};
        t.rebar = {Bar(L"Grade 280", L"G280", 280 * kMPa, 1.0, kBarLimit, es),
                   Bar(L"Grade 420", L"G420", 420 * kMPa, 1.0, kBarLimit, es),
                   Bar(L"Grade 520", L"G520", 520 * kMPa, 1.0, kBarLimit, es)};
        if (edition >= 14)
            t.rebar.push_back(Bar(L"Grade 550", L"G550", 550 * kMPa, 1.0, kBarLimit, es));
        if (edition >= 19)
            t.rebar.push_back(Bar(L"Grade 690", L"G690", 690 * kMPa, 1.0, kBarLimit, es));
        t.rebar.push_back(
            Tendon(L"Grade 1860", L"P", 0.9 * 1860 * kMPa, 1860 * kMPa, kAciTendonEsi * kMPa));
        t.rebar.push_back(
            FrpBar(L"GFRP", L"GF", kAciGfrpFuSi * kMPa, kAciGfrpESi * kMPa, kAciGfrpCe, kGfrpRho));
        t.rebar.push_back(
            FrpBar(L"CFRP bar", L"CF", kAciCfrpFuSi * kMPa, kAciCfrpESi * kMPa, 1.0, kCfrpRho));
        t.steel = {{L"A36", 250 * kMPa, 400 * kMPa, es}, {L"A992", 345 * kMPa, 450 * kMPa, es}};
        t.barSizes = {{L"#10", 0.0095}, {L"#13", 0.0127}, {L"#16", 0.0159}, {L"#19", 0.0191},
                      {L"#22", 0.0222}, {L"#25", 0.0254}, {L"#29", 0.0287}, {L"#32", 0.0323},
                      {L"#36", 0.0358}, {L"#43", 0.0430}, {L"#57", 0.0573}};
    }
    t.frp = {{L"CFRP E165", kTypicalCfrpE165 * kMPa, 165000 * kMPa}};
    t.concUlsC = {{15, L"stress block"}, {19, L"AISC"}, {27, L""}, {2, L""}};
    t.concUlsT = {{21, L""}};
    t.concSlsC = {{4, L""}, {17, L""}, {2, L""}};
    t.concSlsT = {{21, L""}, {22, L""}, {4, L""}, {2, L""}};
    t.bars = {{5, L""}, {6, L""}, {2, L""}};
    t.tendons = {{12, L""}, {6, L""}, {2, L""}};
    // Needed because this family has FRP bar rows. Only the ACI tables, the AASHTO copy of them
    // and CSA S6 have such rows, and only they fill this list.
    t.frpBars = {{7, L""}, {4, L""}, {2, L""}};
    t.steelModels = {{5, L""}, {6, L""}, {28, L""}, {2, L""}};
    t.frpModels = {{7, L""}, {4, L""}, {2, L""}};
    t.matStrings[0] = {L"ACI 301"};
    t.matStrings[1] = {L"ASTM A6"};
    t.matStrings[2] = {us ? L"ASTM A615" : L"ASTM A615M"};
    t.matStrings[3] = {us ? L"ASTM A416" : L"ASTM A416M"};
    t.matStrings[4] = {L"ACI 440.1R"};
    return t;
}

// --- tier-B families: grade lists and model lists; their laws share the family branch of
// CConcCodeData::ConcLawParams.

std::vector<BarSize> MetricSizes(bool indian)
{
    // The Indian list adds 28 and 36 mm and stops at 40; the other one goes on to 50. MakeEc2
    // holds its own copy of the second list, so an edit here does not reach the Eurocode tables.
    if (indian)
        return {{L"6", 0.006},  {L"8", 0.008},  {L"10", 0.010}, {L"12", 0.012},
                {L"16", 0.016}, {L"20", 0.020}, {L"25", 0.025}, {L"28", 0.028},
                {L"32", 0.032}, {L"36", 0.036}, {L"40", 0.040}};
    return {{L"6", 0.006},  {L"8", 0.008},  {L"10", 0.010}, {L"12", 0.012}, {L"16", 0.016},
            {L"20", 0.020}, {L"25", 0.025}, {L"32", 0.032}, {L"40", 0.040}, {L"50", 0.050}};
}

// Fills the three lists that the IRC, IS 456, BS, AS and CSA tables have in common. It assigns
// rather than appends, so a family that needs its own version of one of them has to set it after
// this call.
void CommonOtherModels(FamilyTables& t)
{
    t.concUlsT = {{21, L""}};
    t.steelModels = {{5, L""}, {6, L""}, {28, L""}, {2, L""}};
    t.frpModels = {{7, L""}, {4, L""}, {2, L""}};
}

// Builds the IRC:112 lists. The concrete model lists match those of MakeEc2 with variant 0, but
// apart from Ec2ConcUlsC they are written out again here and have to be kept in step by hand.
FamilyTables MakeIrc()
{
    FamilyTables t;
    // The name stays null at this point; the AllTables constructor fills it in from the strength.
    // A table made by this function must pass through that step before its names are read.
    for (int fck : {25, 30, 35, 40, 45, 50, 55, 60, 70, 80, 90})
        t.conc.push_back({nullptr, fck * kMPa, 0});
    const double es = 200000 * kMPa;
    t.rebar = {Bar(L"Fe 415", L"T", 415 * kMPa, 1.0, kIrcBarEpsU, es),
               Bar(L"Fe 500", L"Y", 500 * kMPa, 1.0, kIrcBarEpsU, es),
               Bar(L"Fe 550", L"Z", 550 * kMPa, 1.0, kIrcBarEpsU, es),
               Tendon(L"1860 strand", L"P", 0.9 * 1860 * kMPa, 1860 * kMPa, 195000 * kMPa)};
    const double ea = kIrcSteelE * kMPa;
    t.steel = {{L"E250", 250 * kMPa, kIsE250Fu * kMPa, ea},
               {L"E350", 350 * kMPa, kIsE350Fu * kMPa, ea}};
    t.frp = {{L"CFRP E165", kTypicalCfrpE165 * kMPa, 165000 * kMPa}};
    CommonOtherModels(t);
    t.concUlsC = Ec2ConcUlsC();
    t.concSlsC = {{4, L""}, {18, L"3.1.5"}, {14, L""}, {2, L""}};
    t.concSlsT = {{22, L"7.4.3"}, {21, L""}, {4, L""}, {2, L""}, {3, L""}};
    t.bars = {{5, L"horizontal"}, {6, L"inclined"}, {2, L""}};
    t.tendons = {{6, L"inclined"}, {5, L"horizontal"}, {2, L""}};
    t.barSizes = MetricSizes(true);
    t.matStrings[2] = {L"IS 1786"};
    return t;
}

// Builds the lists of IS 456 or, with irs set, of the Indian railway code. The irs variant leaves
// out the 20 MPa concrete, Fe 250, Fe 550 and E350, and takes its concrete and tendon model lists
// from the same set as the BS 5400 branch of MakeBs.
FamilyTables MakeIs456(bool irs)
{
    FamilyTables t;
    for (int fck : {20, 25, 30, 35, 40, 45, 50, 55, 60})
        if (!irs || fck >= 25)
            t.conc.push_back({nullptr, fck * kMPa, 0});
    const double es = 200000 * kMPa;
    // Fe 250 carries model 5 and the higher grades model 10. Both ids appear in t.bars below, and
    // an id given to a row should stay in that list.
    if (!irs)
        t.rebar.push_back(Bar(L"Fe 250", L"R", 250 * kMPa, 1.0, kBarLimit, es, 5));
    t.rebar.push_back(Bar(L"Fe 415", L"T", 415 * kMPa, 1.0, kBarLimit, es, 10));
    t.rebar.push_back(Bar(L"Fe 500", L"Y", 500 * kMPa, 1.0, kBarLimit, es, 10));
    if (!irs)
        t.rebar.push_back(Bar(L"Fe 550", L"Z", 550 * kMPa, 1.0, kBarLimit, es, 10));
    t.rebar.push_back(Tendon(L"1860 strand", L"P", 1860 * kMPa, 1860 * kMPa, 195000 * kMPa));
    // Changes the row just pushed, so it must directly follow the tendon. A grade appended in
    // between would receive model 8 instead.
    t.rebar.back().model = 8;
    // IRS code 27 belongs to the BS 5400 family, whose structural steel has 205 GPa.
    const double ea = irs ? kBs5400SteelE * kMPa : es;
    t.steel = {{L"E250", 250 * kMPa, kIsE250Fu * kMPa, ea}};
    if (!irs)
        t.steel.push_back({L"E350", 350 * kMPa, kIsE350Fu * kMPa, ea});
    t.frp = {{L"CFRP E165", kTypicalCfrpE165 * kMPa, 165000 * kMPa}};
    CommonOtherModels(t);
    if (irs)
    {
        t.concUlsC = {{14, L"Fig. 1"}, {15, L"0.4 fcu"}, {2, L""}};
        t.concSlsC = {{4, L""}, {14, L""}, {2, L""}};
        t.concSlsT = {{21, L""}, {4, L""}, {23, L""}, {2, L""}, {3, L""}};
        t.tendons = {{8, L""}, {9, L""}, {2, L""}};
    }
    else
    {
        t.concUlsC = {{14, L"38.1"}, {15, L"0.36 fck"}, {2, L""}};
        t.concSlsC = {{4, L""}, {14, L""}, {2, L""}};
        t.concSlsT = {{21, L""}, {4, L""}, {2, L""}};
        t.tendons = {{8, L""}, {2, L""}};
    }
    t.bars = {{10, L""}, {5, L""}, {2, L""}};
    t.barSizes = MetricSizes(true);
    t.matStrings[2] = {L"IS 1786"};
    return t;
}

// Builds the lists for BS 8110 or BS 5400. The flag grade500 swaps the Grade 460 bar for Grade 500
// and touches nothing else, so each code has two tables that differ in that one row.
FamilyTables MakeBs(bool bs5400, bool grade500)
{
    FamilyTables t;
    static const wchar_t* names[] = {L"C25", L"C30", L"C35", L"C40", L"C45", L"C50",
                                     L"C55", L"C60", L"C70", L"C80", L"C90", L"C100"};
    // Cube strengths, matched to names by index. The loop bound of 12 is written out, so a new
    // class needs an entry in both arrays and a larger bound.
    const int fcu[] = {25, 30, 35, 40, 45, 50, 55, 60, 70, 80, 90, 100};
    for (size_t i = 0; i < 12; ++i)
        t.conc.push_back({names[i], fcu[i] * kMPa, 0});
    const double es = 200000 * kMPa;
    t.rebar = {Bar(L"Grade 250", L"R", 250 * kMPa, 1.0, kBarLimit, es),
               grade500 ? Bar(L"Grade 500", L"H", 500 * kMPa, 1.0, kBarLimit, es)
                        : Bar(L"Grade 460", L"T", 460 * kMPa, 1.0, kBarLimit, es),
               Tendon(L"1770 strand", L"P", 1770 * kMPa, 1770 * kMPa, kBsTendonE * kMPa)};
    // Works on the last row of the list above, which therefore has to remain the tendon.
    t.rebar.back().model = 8;
    // Both choices come to 205 GPa at present. Changing kBs5400SteelE moves BS 5400 and IRS but
    // leaves BS 8110 as it is.
    const double ea = (bs5400 ? kBs5400SteelE : 205000.0) * kMPa;
    t.steel = {{L"S275", 275 * kMPa, 430 * kMPa, ea}, {L"S355", 355 * kMPa, 490 * kMPa, ea}};
    t.frp = {{L"CFRP E165", kTypicalCfrpE165 * kMPa, 165000 * kMPa}};
    CommonOtherModels(t);
    if (bs5400)
    {
        t.concUlsC = {{14, L"Fig. 1"}, {15, L"0.4 fcu"}, {2, L""}};
        t.concSlsC = {{4, L""}, {14, L""}, {2, L""}};
        t.concSlsT = {{21, L""}, {4, L""}, {23, L""}, {2, L""}, {3, L""}};
        t.bars = {{10, L""}, {5, L""}, {2, L""}};
        t.tendons = {{8, L""}, {9, L""}, {2, L""}};
    }
    else
    {
        t.concUlsC = {{14, L"Fig. 2.1"}, {15, L"3.4.4.1"}, {2, L""}};
        t.concSlsC = {{4, L""}, {18, L""}, {14, L""}, {2, L""}};
        t.concSlsT = {{20, L"Part 2, 3.6"}, {21, L""}, {4, L""}, {23, L""}, {2, L""}, {3, L""}};
        t.bars = {{5, L""}, {2, L""}};
        t.tendons = {{8, L""}, {2, L""}};
    }
    t.barSizes = MetricSizes(false);
    t.matStrings[2] = {L"BS 4449"};
    return t;
}

// Starts from the US ACI 318-19 tables and replaces only the concrete start, the reinforcement and
// the structural steel. Model lists, bar sizes, laminates and standard names are inherited, so
// edits to the US branch of MakeAci show up here too.
FamilyTables MakeAashto()
{
    FamilyTables t = MakeAci(true, 19);
    // Relies on 3000 psi being the first row of the US list. With a weaker grade put ahead of it
    // in MakeAci, this would drop that one and keep 3000 psi.
    t.conc.erase(t.conc.begin()); // from 4000 psi
    const double es = 29000 * kKsi;
    // The whole list is replaced, not extended: Grade 40 and the CFRP bar of the ACI table are
    // gone, and GFRP takes the factor 0.7 instead of 0.8.
    t.rebar = {Bar(L"Grade 60", L"G60", 60 * kKsi, 1.0, kBarLimit, es),
               Bar(L"Grade 75", L"G75", 75 * kKsi, 1.0, kBarLimit, es),
               Bar(L"Grade 80", L"G80", 80 * kKsi, 1.0, kBarLimit, es),
               Bar(L"Grade 100", L"G100", 100 * kKsi, 1.0, kBarLimit, es),
               Tendon(L"Grade 270", L"P", 0.9 * 270 * kKsi, 270 * kKsi, kAashtoTendonE * kKsi),
               FrpBar(L"GFRP", L"GF", kAciGfrpFu * kKsi, kAciGfrpE * kKsi, kAashtoFrpCe, kGfrpRho)};
    t.steel = {{L"A709 Gr 36", 36 * kKsi, kAstmA36Fu * kKsi, es},
               {L"A709 Gr 50", 50 * kKsi, kAstmGr50Fu * kKsi, es}};
    return t;
}

// Builds the AS 3600 lists, with concrete graded by cylinder strength and bar sizes of its own
// (24, 28 and 36 mm, no 25).
FamilyTables MakeAs()
{
    FamilyTables t;
    t.conc = {{L"20 MPa", 20 * kMPa, 1}, {L"25 MPa", 25 * kMPa, 1},  {L"32 MPa", 32 * kMPa, 1},
              {L"40 MPa", 40 * kMPa, 1}, {L"50 MPa", 50 * kMPa, 1},  {L"65 MPa", 65 * kMPa, 1},
              {L"80 MPa", 80 * kMPa, 1}, {L"100 MPa", 100 * kMPa, 1}};
    const double es = 200000 * kMPa;
    // The ductility class sets the strain: class N bars get 0.05, class L only 0.015 at the same
    // 500 MPa. The tendon's yield strength is derived as 0.82 x 1750 = 1435 MPa.
    t.rebar = {Bar(L"D500N", L"N", 500 * kMPa, 1.0, 0.05, es),
               Bar(L"D500L", L"L", 500 * kMPa, 1.0, 0.015, es),
               Bar(L"R250N", L"R", 250 * kMPa, 1.0, 0.05, es),
               Tendon(L"1750 strand", L"P", kAsTendonFyRatio * kAsStrandFpb * kMPa,
                      kAsStrandFpb * kMPa, 195000 * kMPa)};
    t.steel = {{L"Grade 300", 300 * kMPa, kAsGrade300Fu * kMPa, es},
               {L"Grade 350", 350 * kMPa, kAsGrade350Fu * kMPa, es}};
    t.frp = {{L"CFRP E165", kTypicalCfrpE165 * kMPa, 165000 * kMPa}};
    CommonOtherModels(t);
    t.concUlsC = {{15, L""}, {27, L""}, {2, L""}};
    t.concSlsC = {{4, L""}, {17, L""}, {2, L""}};
    t.concSlsT = {{21, L""}, {22, L""}, {4, L""}, {2, L""}};
    t.bars = {{5, L""}, {6, L""}, {2, L""}};
    t.tendons = {{6, L""}, {5, L""}, {2, L""}};
    t.barSizes = {{L"10", 0.010}, {L"12", 0.012}, {L"16", 0.016}, {L"20", 0.020}, {L"24", 0.024},
                  {L"28", 0.028}, {L"32", 0.032}, {L"36", 0.036}, {L"40", 0.040}};
    t.matStrings[2] = {L"AS/NZS 4671"};
    return t;
}

// Builds the lists of CSA A23.3 or, with s6 set, of the bridge code CSA S6. Only S6 has FRP bars
// and the model list for them; only A23.3 has 300W steel.
FamilyTables MakeCsa(bool s6)
{
    FamilyTables t;
    const int a23[] = {20, 25, 30, 35, 40, 45, 50, 60, 70, 80};
    const int s6g[] = {25, 30, 35, 40, 45, 50, 60, 70};
    static const wchar_t* names[] = {L"20 MPa", L"25 MPa", L"30 MPa", L"35 MPa", L"40 MPa",
                                     L"45 MPa", L"50 MPa", L"60 MPa", L"70 MPa", L"80 MPa"};
    // Walks the A23.3 grades and, for S6, keeps those also found in s6g, which drops 20 and 80
    // MPa. Names are indexed by the A23.3 position, so they stay right for the filtered list; an
    // S6 grade missing from a23 would never appear.
    for (size_t i = 0; i < 10; ++i)
        if (!s6 || std::find(std::begin(s6g), std::end(s6g), a23[i]) != std::end(s6g))
            t.conc.push_back({names[i], a23[i] * kMPa, 1});
    const double es = 200000 * kMPa;
    t.rebar = {Bar(L"400R", L"R", 400 * kMPa, 1.0, kBarLimit, es),
               Bar(L"400W", L"W", 400 * kMPa, 1.0, kBarLimit, es),
               Bar(L"500W", L"W5", 500 * kMPa, 1.0, kBarLimit, es),
               Tendon(L"1860 strand", L"P", 0.9 * 1860 * kMPa, 1860 * kMPa, kCsaTendonE * kMPa)};
    if (s6)
    {
        // The ninth field is 1.0 for both FRP bars here; the S6 parameter row carries separate
        // factors for them, phiGfrpBar and phiCfrpBar.
        t.rebar.push_back(FrpBar(L"GFRP", L"GF", kS6GfrpFu * kMPa, kS6GfrpE * kMPa, 1.0, kGfrpRho));
        t.rebar.push_back(
            FrpBar(L"CFRP bar", L"CF", kS6CfrpFu * kMPa, kS6CfrpE * kMPa, 1.0, kCfrpRho));
        t.steel = {{L"350W", 350 * kMPa, kCsa350WFu * kMPa, es}};
    }
    else
        t.steel = {{L"300W", 300 * kMPa, kCsa300WFu * kMPa, es},
                   {L"350W", 350 * kMPa, kCsa350WFu * kMPa, es}};
    t.frp = {{L"CFRP E165", kTypicalCfrpE165 * kMPa, 165000 * kMPa}};
    CommonOtherModels(t);
    t.concUlsC = {{15, L""}, {27, L""}, {2, L""}};
    t.concSlsC = {{4, L""}, {17, L""}, {2, L""}};
    if (s6)
        t.concSlsT = {{22, L""}, {21, L""}, {4, L""}, {2, L""}};
    else
        t.concSlsT = {{21, L""}, {22, L""}, {4, L""}, {2, L""}};
    t.bars = {{5, L""}, {6, L""}, {2, L""}};
    t.tendons = {{12, L""}, {6, L""}, {2, L""}};
    if (s6)
        t.frpBars = {{7, L""}, {4, L""}, {2, L""}};
    // The size names are rounded, the diameters are not: 10M is 11.3 mm, which gives its nominal
    // 100 mm² area.
    t.barSizes = {{L"10M", 0.0113}, {L"15M", 0.0160}, {L"20M", 0.0195}, {L"25M", 0.0252},
                  {L"30M", 0.0299}, {L"35M", 0.0357}, {L"45M", 0.0437}, {L"55M", 0.0564}};
    t.matStrings[2] = {L"CSA G30.18"};
    return t;
}

// Owns one list set for each variant of a code family. The parameter rows point at these members,
// and the Indian grade rows point into names, so the object has to stay in one place: a copy would
// still refer to the texts of the first one.
struct AllTables
{
    // Backing store for the generated grade names. Short strings keep their characters inside the
    // string object, so a reallocation would leave the name pointers dangling. The three tables
    // need 11 + 9 + 8 = 28 entries, well within the 64 reserved; more than 64 would break this.
    std::vector<std::wstring> names;
    FamilyTables ec2, ec2Uk, ec2Pd, aciUs, aciUs14, aciUs19, aciSi, aciSi14, aciSi19, aashto, irc,
        is456, irs, bs8110, bs8110Amd3, bs5400, bs5400Ian, as, csaA23, csaS6;

    AllTables()
        : ec2(MakeEc2(false, 0)), ec2Uk(MakeEc2(true, 1)), ec2Pd(MakeEc2(true, 2)),
          aciUs(MakeAci(true, 11)), aciUs14(MakeAci(true, 14)), aciUs19(MakeAci(true, 19)),
          aciSi(MakeAci(false, 11)), aciSi14(MakeAci(false, 14)), aciSi19(MakeAci(false, 19)),
          aashto(MakeAashto()), irc(MakeIrc()), is456(MakeIs456(false)), irs(MakeIs456(true)),
          bs8110(MakeBs(false, false)), bs8110Amd3(MakeBs(false, true)),
          bs5400(MakeBs(true, false)), bs5400Ian(MakeBs(true, true)), as(MakeAs()),
          csaA23(MakeCsa(false)), csaS6(MakeCsa(true))
    {
        // "Mxx" names of the Indian cube grades; reserve so the texts never move.
        names.reserve(64);
        // Only these three tables have rows without a name; a further table with null names has to
        // be added to this list.
        for (FamilyTables* t : {&irc, &is456, &irs})
            for (auto& row : t->conc)
                if (!row.name)
                {
                    // Dividing by kMPa can land just below a whole number, and the cast truncates.
                    // Adding 0.5 rounds instead, so 24.9999 still becomes M25 and not M24.
                    names.push_back(L"M" + std::to_wstring(static_cast<int>(row.fc / kMPa + 0.5)));
                    row.name = names.back().c_str();
                }
    }
};

// Constructed on the first call and then shared, so the addresses MakeParams stores stay valid.
const AllTables& Tables()
{
    static const AllTables tables;
    return tables;
}

// Assembles the rows family by family. Fields that a row does not name keep the defaults of
// CodeParams, so a changed default there alters every row that is silent about it. Each id occurs
// once; a new row needs an unused one.
std::vector<CodeParams> MakeParams()
{
    const AllTables& t = Tables();
    using F = CodeFamily;
    std::vector<CodeParams> rows;

    // EN 1992-1-1 2.4.2.4, 3.1.6, 3.2.7(2), 7.3.4(3) and the national annexes.
    struct Ec2Row
    {
        // The design code id that FindCodeParams searches for, not a position in the list.
        int id;
        const FamilyTables* tables;
        double alphaCC, alphaCT, gammaC, gammaS;
        double k1, k2, k3, k4;
        bool k3CoverRule;
        double epsUd; ///< fixed bar limit (0: 0.9 x epsilon uk)
    };
    // Only the sign of kUkK3Rule counts, not its size: a positive value turns the cover rule on
    // for rows 43, 19, 20 and 49.
    const bool ukRule = kUkK3Rule > 0.0;
    // Row 38 is the only one with positive k1 and k2. In s_r,max = k3 c + k1 k2 k4 phi / rho its
    // values 1, 1, 0 and 1/3.6 leave phi / (3.6 rho). Row 39 is the only one with other partial
    // factors: 30 MPa concrete gives 30 / 1.45 = 20.7 MPa instead of 20.
    const Ec2Row ec2[] = {
        {7, &t.ec2, 1.0, 1.0, 1.5, 1.15, -1, -1, 3.4, 0.425, false, 0.0},
        {60, &t.ec2, 0.85, 1.0, 1.5, 1.15, -1, -1, 3.4, 0.425, false, 0.0},
        {43, &t.ec2Uk, 0.85, 1.0, 1.5, 1.15, -1, -1, 3.4, 0.425, ukRule, 0.0},
        {19, &t.ec2Pd, 0.85, 1.0, 1.5, 1.15, -1, -1, 3.4, 0.425, ukRule, 0.0},
        {20, &t.ec2Pd, 0.85, 1.0, 1.5, 1.15, -1, -1, 3.4, 0.425, ukRule, 0.0},
        {49, &t.ec2Uk, kSgAlphaCC, 1.0, 1.5, 1.15, -1, -1, 3.4, 0.425, ukRule, 0.0},
        {38, &t.ec2, kDeAlphaCC, kDeAlphaCT, 1.5, 1.15, 1, 1, kDeK3, kDeK4, false, kDeEpsUd},
        {39, &t.ec2, 1.0, 1.0, kDkGammaC, kDkGammaS, -1, -1, 3.4, 0.425, false, 0.0},
        {40, &t.ec2, 1.0, 1.0, 1.5, 1.15, -1, -1, 3.4, 0.425, false, 0.0},
        {42, &t.ec2, 1.0, 1.0, 1.5, 1.15, -1, -1, 3.4, 0.425, false, 0.0},
        {45, &t.ec2, 0.85, 1.0, 1.5, 1.15, -1, -1, 3.4, 0.425, false, 0.0},
        {46, &t.ec2, 1.0, 1.0, 1.5, 1.15, -1, -1, kNlK3, kNlK4, false, 0.0},
    };
    // The bar strain limit is either a factor or a fixed value, never both. With epsUd 0 the
    // factor 0.9 applies, so B500B gets 0.9 x 0.05 = 0.045; row 38 sets the factor to 0 and stores
    // 0.025.
    for (const Ec2Row& r : ec2)
        rows.push_back({.id = r.id,
                        .family = F::EC2,
                        .tables = r.tables,
                        .alphaCC = r.alphaCC,
                        .alphaCT = r.alphaCT,
                        .gammaC = r.gammaC,
                        .gammaS = r.gammaS,
                        .gammaSteel = 1.0,
                        .gammaFrp = kEc2FrpGamma,
                        .frpCe = kEc2FrpCe,
                        .barEpsUdFactor = r.epsUd > 0.0 ? 0.0 : 0.9,
                        .barEpsU = r.epsUd,
                        .k1 = r.k1,
                        .k2 = r.k2,
                        .k3 = r.k3,
                        .k4 = r.k4,
                        .k3CoverRule = r.k3CoverRule});

    // ACI 318 (phi applied to the section: all partial factors 1) and AASHTO LRFD.
    auto phiCode = [&](int id, F family, const FamilyTables* tables, bool us, double alphaCC)
    {
        // Names no partial factors, which leaves them at the CodeParams defaults. The frpCe set
        // here belongs to the parameter row; FRP bars carry their own factor in the grade table.
        rows.push_back({.id = id,
                        .family = family,
                        .tables = tables,
                        .alphaCC = alphaCC,
                        .frpCe = kAciFrpCompCe,
                        .barEpsU = kBarLimit,
                        .usUnits = us});
    };
    // These four ids share one table, as do the four SI ids below, so a grade cannot be changed
    // for one of them alone.
    for (int id : {3, 17, 21, 24})
        phiCode(id, F::ACI, &t.aciUs, true, 0.85);
    phiCode(33, F::ACI, &t.aciUs14, true, 0.85);
    phiCode(35, F::ACI, &t.aciUs19, true, 0.85);
    for (int id : {9, 18, 22, 25})
        phiCode(id, F::ACI, &t.aciSi, false, 0.85);
    phiCode(34, F::ACI, &t.aciSi14, false, 0.85);
    phiCode(36, F::ACI, &t.aciSi19, false, 0.85);
    // AASHTO gets 0.0 where the ACI rows have 0.85, as do the AS and CSA rows further down; zero
    // is no usable strength factor, so code that reads alphaCC has to treat it separately.
    phiCode(26, F::AASHTO, &t.aashto, true, 0.0);

    // Capped-style families outside EC2.
    // IRC:112 6.4.2.8, IS 456 36.4.2 and 38.1, BS 8110-1 2.4.4.1 and Fig. 2.1, BS 5400-4 4.3.3:
    // 0.67 fcu / 1.5 for concrete, 1.15 for reinforcement (tendons take the bar factor unless
    // gammaP says otherwise).
    auto capped = [&](int id, F family, const FamilyTables* tables, double gammaS, double gammaP,
                      double gammaSteel, double epsU)
    {
        // The fixed pair 0.67 and 1.5 turns a 30 MPa cube strength into 0.67 x 30 / 1.5 = 13.4
        // MPa.
        rows.push_back({.id = id,
                        .family = family,
                        .tables = tables,
                        .alphaCC = 0.67,
                        .gammaC = 1.5,
                        .gammaS = gammaS,
                        .gammaP = gammaP,
                        .gammaSteel = gammaSteel,
                        .gammaFrp = kEc2FrpGamma,
                        .frpCe = kEc2FrpCe,
                        .barEpsU = epsU});
    };
    // gammaP equals gammaS here, but it is given explicitly, so a later change to the bar factor
    // would not carry over to the tendons.
    capped(28, F::IRC, &t.irc, 1.15, kIrcTendonGamma, kIrcSteelGamma, kIrcBarEpsU);
    capped(29, F::IRC, &t.irc, 1.15, kIrcTendonGamma, kIrcSteelGamma, kIrcBarEpsU);
    // The steel factor is a literal, so changing kIrcSteelGamma leaves IS 456 untouched.
    capped(14, F::IS456, &t.is456, 1.15, kIsTendonGamma, 1.10, kBarLimit); // IS 800 Table 5
    for (int id : {5, 8, 10, 12, 16})
        capped(id, F::BS8110, &t.bs8110, 1.15, 0.0, 1.0, kBarLimit);
    // The table with Grade 500 goes with the lower bar factor: 500 / 1.05 = 476 MPa, against 460 /
    // 1.15 = 400 MPa for the ids above.
    capped(11, F::BS8110, &t.bs8110Amd3, kBs8110Amd3GammaS, 0.0, 1.0, kBarLimit);
    for (int id : {6, 13})
        capped(id, F::BS5400, &t.bs5400, 1.15, 0.0, kBs5400SteelGamma, kBarLimit);
    // Takes the Grade 500 bar but keeps 1.15, so 500 / 1.15 = 435 MPa.
    capped(15, F::BS5400, &t.bs5400Ian, 1.15, 0.0, kBs5400SteelGamma, kBarLimit);
    // The table comes from MakeIs456 while the family is BS5400, so grades are Indian and whatever
    // depends on the family follows the British code.
    capped(27, F::BS5400, &t.irs, 1.15, 0.0, kBs5400SteelGamma, kBarLimit);

    // AS 3600: phi applied to the section.
    for (int id : {4, 23, 37})
        rows.push_back(
            {.id = id, .family = F::AS, .tables = &t.as, .alphaCC = 0.0, .barEpsU = kBarLimit});

    // CSA: the resistance factors scale the characteristic laws; grades store gamma 1.
    for (int id : {30, 31, 32})
    {
        // Only id 32 is the bridge code. Its concrete factor is 0.75 against 0.65, so 30 MPa gives
        // 22.5 instead of 19.5 MPa. The FRP bar factors are 0 for A23.3, whose table has no FRP
        // bars.
        const bool s6 = id == 32;
        rows.push_back({.id = id,
                        .family = s6 ? F::CSA_S6 : F::CSA_A23,
                        .tables = s6 ? &t.csaS6 : &t.csaA23,
                        .alphaCC = 0.0,
                        .barEpsU = kBarLimit,
                        .phiC = s6 ? kS6PhiC : 0.65,
                        .phiS = s6 ? kS6PhiS : 0.85,
                        .phiP = s6 ? kS6PhiP : 0.90,
                        .phiSteel = s6 ? kS6SteelPhi : kCsaSteelPhi,
                        .phiFrpComp = kCsaFrpCompPhi,
                        .phiGfrpBar = s6 ? kS6PhiGfrp : 0.0,
                        .phiCfrpBar = s6 ? kS6PhiCfrp : 0.0});
    }
    return rows;
}
} // namespace

// Looks a code up by id and returns null for an unknown one such as 41, so the caller has to
// check. The row belongs to the static list and must not be deleted.
const CodeParams* FindCodeParams(int code)
{
    // Filled once, on the first call, and const from then on, so the vector never reallocates and
    // returned pointers stay good.
    static const std::vector<CodeParams> params = MakeParams();
    // A linear scan that stops at the first match; a second row with the same id would never be
    // found.
    auto it = std::find_if(params.begin(), params.end(),
                           [code](const CodeParams& p) { return p.id == code; });
    return it == params.end() ? nullptr : &*it;
}

} // namespace Kavro::Data::Design::detail
