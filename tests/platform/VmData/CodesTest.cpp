// Design-code predicates and the code values of EN 1992-1-1 and ACI 318, checked against values
// worked out by hand from the clauses (not from this implementation).

#include "VmData/CConcCode.h"
#include "VmData/CConcCodeData.h"
#include "VmDataTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace CodesTestLocal
{
using namespace Kavro;
using namespace Kavro::Data::Design;

namespace
{
using Kavro::VmDataTest::Code;
using Kavro::VmDataTest::Info;
using Kavro::VmDataTest::kMPa;

constexpr double kPsi = 6894.757293168;
constexpr double kKsi = 6894757.293168;
/// Relative tolerance for values computed from the same formula by hand.
constexpr double kRel = 1e-4;

void ExpectRel(double actual, double expected, double rel, const std::string& what)
{
    EXPECT_NEAR(actual, expected, std::fabs(expected) * rel) << what;
}

int IndexOf(const CConcCodeData& code, const wchar_t* name, int kind)
{
    const int n = kind == 2   ? code.NumConcGrades()
                  : kind == 6 ? code.NumRebarGrades()
                              : code.NumSteelGrades();
    for (int i = 0; i < n; ++i)
    {
        const KavroString<wchar_t> gradeName = kind == 2   ? code.ConcGrade(i).Name()
                                               : kind == 6 ? code.RebarGrade(i).Name()
                                                           : code.SteelGrade(i).Name();
        if (gradeName == name)
            return i;
    }
    ADD_FAILURE() << "no grade " << std::wstring(name);
    return 0;
}

} // namespace

// --- predicates -----------------------------------------------------------------------------

TEST(ConcCode, PredicatesOverAllIds)
{
    const std::set<int> aci = {3, 9, 17, 18, 21, 22, 24, 25, 33, 34, 35, 36};
    const std::set<int> as = {4, 23, 37};
    const std::set<int> eurocode = {7, 19, 20, 38, 39, 40, 42, 43, 45, 46, 49, 60};
    const std::set<int> offered = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                   18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                   33, 34, 35, 36, 37, 38, 39, 40, 42, 43, 45, 46, 49, 60};
    const std::set<int> strengthReduction = {3,  4,  9,  17, 18, 21, 22, 23,
                                             24, 25, 26, 33, 34, 35, 36, 37};
    const std::set<int> usUnits = {3, 17, 21, 24, 33, 35, 26};
    for (int id = 0; id <= 70; ++id)
    {
        SCOPED_TRACE("code " + std::to_string(id));
        CConcCode code;
        const bool known = code.SetCode(id);
        EXPECT_EQ(known, offered.count(id) == 1);
        const CConcCode c(id, -1);
        EXPECT_EQ(c.IsACI(), aci.count(id) == 1);
        EXPECT_EQ(c.IsAASHTO(), id == 26);
        EXPECT_EQ(c.IsAS(), as.count(id) == 1);
        EXPECT_EQ(c.IsAS3600_01(), id == 4);
        EXPECT_EQ(c.IsAS3600_09(), id == 23);
        EXPECT_EQ(c.IsAS3600_18(), id == 37);
        EXPECT_EQ(c.IsEurocode(), eurocode.count(id) == 1);
        EXPECT_EQ(c.IsPD6687(), id == 19 || id == 20);
        EXPECT_EQ(c.IsBS8110(), id == 5 || id == 10 || id == 11);
        EXPECT_EQ(c.IsHKCP(), id == 8 || id == 12 || id == 16);
        // 13 and 27 are tested by number by the crack-width framework, never by the predicate.
        EXPECT_EQ(c.IsBS5400(), id == 6 || id == 15);
        EXPECT_EQ(c.IsIS456(), id == 14);
        EXPECT_EQ(c.IsIRC112(), id == 28 || id == 29);
        EXPECT_EQ(c.IsCSA_A23(), id == 30 || id == 31);
        EXPECT_EQ(c.IsCSA_S6(), id == 32);
        EXPECT_EQ(c.IsCSA(), id >= 30 && id <= 32);
        EXPECT_EQ(c.IsStrengthReduction(), strengthReduction.count(id) == 1);
        EXPECT_EQ(c.IsCrackWidthCode(), offered.count(id) == 1);
        EXPECT_EQ(c.IsMetric(), usUnits.count(id) == 0);
        EXPECT_EQ(c.String().empty(), offered.count(id) == 0);
        if (known)
        {
            // The key text reads back to the same number.
            EXPECT_EQ(CConcCode::CodeID(c.String(), -5), id);
            EXPECT_FALSE(c.Name(true).empty());
        }
    }
    EXPECT_EQ(CConcCode::NumCode(), 44);
}

TEST(ConcCode, SetCodeByNameAndNumber)
{
    CConcCode code;
    EXPECT_EQ(code.CodeId(), 0);
    EXPECT_EQ(code.Country(), -1);
    EXPECT_TRUE(code.String().empty());
    EXPECT_TRUE(code.SetCode(L"ec2_gb_04"));
    EXPECT_EQ(code.CodeId(), 43);
    EXPECT_EQ(code.String(), L"EC2_GB_04");
    EXPECT_FALSE(code.SetCode(41));
    EXPECT_FALSE(code.SetCode(L"EC2_XX_04"));
    EXPECT_FALSE(code.SetCode(L""));
    EXPECT_EQ(code.CodeId(), 43) << "a rejected code leaves the code unchanged";
    EXPECT_TRUE(code.SetCode(L"  ACI318M_19 "));
    EXPECT_EQ(code.CodeId(), 36);
    EXPECT_EQ(CConcCode::CodeID(L"nonsense", 7), 7);
    EXPECT_EQ(CConcCode(43, -1).CountryAbbrev(), L"GB");
    EXPECT_EQ(CConcCode(16, -1).String(), L"HKCP_07");
}

TEST(ConcCodeData, UnsetCodeGetsTheDefaultContent)
{
    auto unset = Code(0);
    auto gb = Code(43);
    EXPECT_EQ(unset->Code().CodeId(), 0);
    ASSERT_EQ(unset->NumConcGrades(), gb->NumConcGrades());
    EXPECT_EQ(unset->ConcGrade(4).Name(), gb->ConcGrade(4).Name());
}

// --- EN 1992-1-1 ------------------------------------------------------------------------------

TEST(Ec2, DesignStrengthAndParabolaOfC30)
{
    // EN 1992-1-1 3.1.6: fcd = alpha_cc fck / gamma_c.
    auto rec = Code(7);
    ExpectRel(rec->ConcFcd(30 * kMPa, static_cast<MatModel>(14), rec->ConcFcdFactor(), 1.0),
              20.0 * kMPa, kRel, "EC2_04 fcd (alpha_cc 1.0)");
    auto gb = Code(43);
    ExpectRel(gb->ConcFcd(30 * kMPa, static_cast<MatModel>(14), gb->ConcFcdFactor(), 1.0),
              17.0 * kMPa, kRel, "UK NA fcd (alpha_cc 0.85)");
    // Parabola 17 MPa [2 e/0.002 - (e/0.002)^2]: A = -17e6/0.002^2, B = 2 x 17e6/0.002.
    const CMatConc c30 = gb->ConcGrade(IndexOf(*gb, L"C30/37", 2));
    const CMatCurveParam& uls = c30.Curve(1);
    ASSERT_GE(uls.NumSegment(), 3);
    const CSegment& parabola = uls.Segment(1); // after the tension segment [-1, 0]
    EXPECT_DOUBLE_EQ(parabola.Lower(), 0.0);
    EXPECT_DOUBLE_EQ(parabola.Upper(), 0.002);
    ExpectRel(parabola.A(), -4.25e12, kRel, "A");
    ExpectRel(parabola.B(), 1.70e10, kRel, "B");
    EXPECT_DOUBLE_EQ(parabola.C(), 0.0);
    ExpectRel(uls.Stress(0.003), 17.0 * kMPa, kRel, "plateau");
    EXPECT_DOUBLE_EQ(uls.MaxStrain(), 0.0035);
    EXPECT_DOUBLE_EQ(uls.MinStrain(), -1.0);
}

TEST(Ec2, Table31ValuesOfC30)
{
    auto gb = Code(43);
    const CMatConc c30 = gb->ConcGrade(IndexOf(*gb, L"C30/37", 2));
    // fctm = 0.30 x 30^(2/3) = 2.8965; Ecm = 22 (38/10)^0.3 = 32.837 GPa;
    // eps_c1 = 0.7 x 38^0.31 = 2.162 per mille; cracking strain = -2.8965 / 32837.
    ExpectRel(c30.Fct(), 2.8965 * kMPa, kRel, "fctm");
    ExpectRel(c30.E(), 32.837e9, kRel, "Ecm");
    ExpectRel(gb->Ecm(30 * kMPa), 32.837e9, kRel, "Ecm of the crack method");
    ExpectRel(c30.Fcfib() / c30.EmEsecant(), 2.162e-3, kRel * 3, "eps_c1");
    ExpectRel(gb->CrackingStrain(c30), -8.821e-5, kRel, "cracking strain");
}

TEST(Ec2, ConcreteRatioParabolaAndRectangle)
{
    auto gb = Code(43);
    CMatConc c30 = gb->ConcGrade(IndexOf(*gb, L"C30/37", 2));
    // Fig. 6.1: r = 1 - eps_c2 / eps_cu2 = 1 - 2/3.5 = 3/7.
    EXPECT_NEAR(gb->ConcreteRatio(c30), 3.0 / 7.0, 1e-6);
    // With the block the pivot is eps_c3 = 1.75 per mille: r = 0.5.
    ASSERT_TRUE(gb->SetConcCurve(c30, Info(15, 21, 1)));
    c30.SetEpsilonCult(c30.Curve(1).EpsilonFail(2), true);
    c30.SetEpsilonCax(gb->ConcEpsilonCax(c30.Fc(), static_cast<MatModel>(15), 0.0), false);
    EXPECT_NEAR(gb->ConcreteRatio(c30), 0.5, 1e-6);
    // Codes without a compressive pivot answer 0.
    auto aci = Code(36);
    EXPECT_EQ(aci->ConcreteRatio(aci->ConcGrade(1)), 0.0);
}

TEST(Ec2, HighStrengthParameters)
{
    auto gb = Code(43);
    // C60/75: eps_c2 = 2 + 0.085 x 10^0.53; eps_cu2 = 2.6 + 35 x 0.3^4; n = 1.4 + 23.4 x 0.3^4;
    // lambda = 0.8 - 10/400; eta = 1 - 10/200; r = 1 - 2.2880/2.8835.
    const ConcLaw law = gb->ConcLawParams(60 * kMPa, 1.5, -1.0);
    ExpectRel(law.eps2, 2.2880e-3, kRel, "eps_c2");
    ExpectRel(law.epsu2, 2.8835e-3, kRel, "eps_cu2");
    ExpectRel(law.n, 1.5895, kRel, "n");
    ExpectRel(gb->ConcBeta(60 * kMPa), 0.775, kRel, "lambda");
    ExpectRel(law.block / law.fd, 0.95, kRel, "eta");
    const CMatConc c60 = gb->ConcGrade(IndexOf(*gb, L"C60/75", 2));
    EXPECT_NEAR(gb->ConcreteRatio(c60), 0.2065, 1e-4);
    // fctm = 2.12 ln(1 + 68/10) = 4.355; Ecm = 22 x 6.8^0.3 = 39.10 GPa.
    ExpectRel(c60.Fct(), 4.355 * kMPa, 2e-4, "fctm");
    ExpectRel(c60.E(), 39.10e9, 2e-4, "Ecm");
    // C90/105: eps_c2 by formula 2.6005 per mille exceeds eps_cu2 = 2.6: clamped, no plateau,
    // no pivot.
    const ConcLaw law90 = gb->ConcLawParams(90 * kMPa, 1.5, -1.0);
    ExpectRel(law90.eps2, 2.6e-3, kRel, "eps_c2 clamped");
    const CMatConc c90 = gb->ConcGrade(IndexOf(*gb, L"C90/105", 2));
    EXPECT_NEAR(gb->ConcreteRatio(c90), 0.0, 1e-12);
}

TEST(Ec2, ReinforcementB500BAndInclinedBranch)
{
    auto gb = Code(43);
    CMatRebar b = gb->RebarGrade(IndexOf(*gb, L"B500B", 6));
    // fyd = 500/1.15 = 434.78; eps_yd = 434.78/200000; eps_ud = 0.9 x 0.05.
    const CMatCurveParam& uls = b.Curve(1);
    ExpectRel(uls.Stress(0.01), 434.78 * kMPa, kRel, "fyd");
    ExpectRel(uls.EpsilonElas(1), 2.1739e-3, kRel, "eps_yd");
    ExpectRel(uls.EpsilonFail(1), 0.045, kRel, "eps_ud");
    ExpectRel(b.EpsilonU(), 0.045, kRel, "EpsilonU");
    ExpectRel(uls.Stress(-0.01), -434.78 * kMPa, kRel, "tension mirror");
    // Fig. 3.8 inclined branch through (eps_uk, k fyk / gamma_s):
    // Eh = (540/1.15 - 434.78)/(0.05 - 0.0021739) = 727.27 MPa; sigma(0.045) = 465.93.
    ASSERT_TRUE(gb->SetRebarCurve(b, Info(6, 6, 1)));
    ExpectRel(b.Eh(), 727.27 * kMPa, kRel, "Eh");
    ExpectRel(b.Curve(1).Stress(0.045), 465.93 * kMPa, kRel, "sigma(eps_ud)");
    EXPECT_DOUBLE_EQ(b.Curve(1).MaxStrain(), 0.045);
}

TEST(Ec2, TendonY1860S7)
{
    auto gb = Code(43);
    const CMatRebar p = gb->RebarGrade(IndexOf(*gb, L"Y1860S7", 6));
    EXPECT_EQ(p.Type(), 2);
    // fpd = 0.9 x 1860 / 1.15 = 1455.65 at 1455.65/195000 = 7.465 per mille; inclined branch to
    // (0.035, 1860/1.15): sigma(0.02) = 1455.65 + 5873.9 x (0.02 - 0.007465) = 1529.28.
    const CMatCurveParam& uls = p.Curve(1);
    ExpectRel(uls.EpsilonElas(1), 7.465e-3, 2e-4, "strain at fpd");
    ExpectRel(uls.Stress(uls.EpsilonElas(1)), 1455.65 * kMPa, kRel, "fpd");
    ExpectRel(uls.Stress(0.02), 1529.28 * kMPa, kRel, "inclined branch");
    EXPECT_DOUBLE_EQ(uls.MaxStrain(), 0.02);
}

TEST(Ec2, CrackSpacingFactors)
{
    auto gb = Code(43);
    // UK NA rule: 3.4 up to 25 mm cover, 3.4 (25/40)^(2/3) = 2.4854 at 40 mm.
    EXPECT_NEAR(gb->k3(0.025), 3.4, 1e-12);
    ExpectRel(gb->k3(0.040), 2.4854, kRel, "k3 UK NA");
    auto rec = Code(7);
    EXPECT_NEAR(rec->k3(0.040), 3.4, 1e-12);
    EXPECT_NEAR(rec->k4(), 0.425, 1e-12);
    EXPECT_LT(rec->k1(), 0.0) << "left to the method";
    EXPECT_LT(rec->k2(), 0.0);
    EXPECT_EQ(rec->AxialCapacityFactor(true), 1.0);
}

// --- ACI 318 ---------------------------------------------------------------------------------

TEST(Aci, Beta1)
{
    // 22.2.2.4.3: 0.85 - 0.05 (f'c - 28)/7 [MPa], 0.85 - 0.05 (f'c - 4000)/1000 [psi], within
    // [0.65, 0.85].
    auto si = Code(36);
    const std::pair<double, double> metric[] = {{28, 0.85}, {35, 0.80}, {42, 0.75}, {56, 0.65}};
    for (auto [fc, beta1] : metric)
        ExpectRel(si->ConcBeta(fc * kMPa), beta1, 1e-9, "beta1 at " + std::to_string(fc) + " MPa");
    auto us = Code(35);
    const std::pair<double, double> imperial[] = {{4000, 0.85}, {5000, 0.80}, {8000, 0.65}};
    for (auto [fc, beta1] : imperial)
        ExpectRel(us->ConcBeta(fc * kPsi), beta1, 1e-9, "beta1 at " + std::to_string(fc) + " psi");
}

TEST(Aci, ModulusAndRupture)
{
    // 19.2.2.1(b), 19.2.3.1: 4700 sqrt(28) = 24870 MPa, 0.62 sqrt(28) = 3.281 MPa;
    // 57000 sqrt(4000) = 3605 ksi, 7.5 sqrt(4000) = 474.3 psi.
    auto si = Code(36);
    ExpectRel(si->ConcE(28 * kMPa, 2400), 24870 * kMPa, kRel, "Ec SI");
    ExpectRel(si->ConcFct(28 * kMPa), 3.281 * kMPa, kRel, "fr SI");
    auto us = Code(35);
    ExpectRel(us->ConcE(4000 * kPsi, 2400), 3605 * kKsi, kRel, "Ec US");
    ExpectRel(us->ConcFct(4000 * kPsi), 474.3 * kPsi, kRel, "fr US");
}

TEST(Aci, RectangularBlock)
{
    auto si = Code(36);
    // Block from (1 - beta1) 0.003: 0.00045 at 28 MPa, 0.00075 at 42 MPa; 0.85 f'c to 0.003.
    ExpectRel(si->ConcEpsilonCtran(28 * kMPa), 0.00045, 1e-9, "start at 28 MPa");
    ExpectRel(si->ConcEpsilonCtran(42 * kMPa), 0.00075, 1e-9, "start at 42 MPa");
    const CMatConc c28 = si->ConcGrade(IndexOf(*si, L"28 MPa", 2));
    const CMatCurveParam& uls = c28.Curve(1);
    EXPECT_EQ(uls.Stress(0.0004), 0.0);
    ExpectRel(uls.Stress(0.002), 0.85 * 28 * kMPa, kRel, "block");
    EXPECT_DOUBLE_EQ(uls.MaxStrain(), 0.003);
    EXPECT_EQ(c28.Gamma().F(1), 1.0) << "phi is applied to the section";
}

TEST(Aci, Grade60AndAxialFactor)
{
    auto us = Code(35);
    const CMatRebar g60 = us->RebarGrade(IndexOf(*us, L"Grade 60", 6));
    // 60 ksi / 29000 ksi.
    ExpectRel(g60.Fy(), 413.685 * kMPa, kRel, "Fy");
    ExpectRel(g60.Curve(1).EpsilonElas(1), 0.0020690, kRel, "eps_y");
    EXPECT_EQ(us->AxialCapacityFactor(true), 0.85);
    EXPECT_EQ(us->AxialCapacityFactor(false), 0.80);
    auto aashto = Code(26);
    EXPECT_EQ(aashto->AxialCapacityFactor(true), 0.85);
    EXPECT_EQ(aashto->AxialCapacityFactor(false), 0.80);
}

TEST(Aci, Grade270Strand)
{
    auto us = Code(35);
    const CMatRebar p = us->RebarGrade(IndexOf(*us, L"Grade 270", 6));
    const CMatCurveParam& uls = p.Curve(1);
    // 270 - 0.04/(0.0086 - 0.007) = 245.0 ksi; 270 - 0.04/0.003 = 256.67 ksi.
    EXPECT_NEAR(uls.Stress(0.0086) / kKsi, 245.0, 0.05);
    EXPECT_NEAR(uls.Stress(0.01) / kKsi, 256.67, 0.005 * 256.67 / 100);
}

TEST(Aci, EditionsAddBarGrades)
{
    EXPECT_TRUE(Code(35)->IsRebarGradeName(L"Grade 100"));
    EXPECT_FALSE(Code(33)->IsRebarGradeName(L"Grade 100"));
    EXPECT_TRUE(Code(33)->IsRebarGradeName(L"Grade 80"));
    EXPECT_FALSE(Code(24)->IsRebarGradeName(L"Grade 80"));
    EXPECT_TRUE(Code(36)->IsRebarGradeName(L"Grade 690"));
    EXPECT_TRUE(Code(35)->HasFrpRebarGrades());
    EXPECT_FALSE(Code(43)->HasFrpRebarGrades());
    EXPECT_TRUE(Code(43)->HasTendonGrades());
}

// --- the other families ----------------------------------------------------------------------

namespace
{
const CMatConc& ConcByName(const CConcCodeData& code, const wchar_t* name)
{
    return code.ConcGrade(IndexOf(code, name, 2));
}

const CMatRebar& RebarByName(const CConcCodeData& code, const wchar_t* name)
{
    return code.RebarGrade(IndexOf(code, name, 6));
}

/// The first compression segment of a curve (the one starting at strain 0).
const CSegment& FirstCompressionSegment(const CMatCurveParam& curve)
{
    for (const CSegment& s : curve.Segments())
        if (s.Lower() == 0.0 && s.Upper() > 0.0)
            return s;
    ADD_FAILURE() << "no compression segment";
    return curve.Segment(0);
}
} // namespace

/// Values of AS 3600, BS 8110, HK CoP, BS 5400, IS 456, IRC:112, CSA A23.3, CSA S6 and AASHTO
/// LRFD, each worked by hand from the clause its comment names. Tolerances follow the digits
/// given.
TEST(OtherFamilies, ClauseValues)
{
    struct Row
    {
        const char* what;
        int code;
        std::function<double(const CConcCodeData&)> value;
        double expected;
        double tolerance; ///< absolute, from the digits the value is given to
    };
    const Row rows[] = {
        // AASHTO LRFD 5.4.2.4: 120000 x 0.145^2 x 4^0.33 = 3986.5 ksi; 5.4.2.6: 0.24 sqrt(4);
        // 5.6.2.2: alpha1 0.85 up to 10 ksi, 0.85 - 0.02 x 2 at 12 ksi; beta1 0.85 at 4 ksi,
        // 0.85 - 0.05 x 8 = 0.45 -> 0.65 at 12 ksi.
        {"AASHTO Ec 4 ksi", 26,
         [](const CConcCodeData& c) { return c.ConcE(4 * kKsi, 2400) / kKsi; }, 3986.5, 0.05},
        {"AASHTO fr 4 ksi", 26, [](const CConcCodeData& c) { return c.ConcFct(4 * kKsi) / kKsi; },
         0.48, 1e-9},
        {"AASHTO alpha1 4 ksi", 26,
         [](const CConcCodeData& c) { return c.ConcFcdc(4 * kKsi, 1) / (4 * kKsi); }, 0.85, 1e-9},
        {"AASHTO beta1 4 ksi", 26, [](const CConcCodeData& c) { return c.ConcBeta(4 * kKsi); },
         0.85, 1e-9},
        {"AASHTO alpha1 12 ksi", 26,
         [](const CConcCodeData& c) { return c.ConcFcdc(12 * kKsi, 1) / (12 * kKsi); }, 0.81, 1e-9},
        {"AASHTO beta1 12 ksi", 26, [](const CConcCodeData& c) { return c.ConcBeta(12 * kKsi); },
         0.65, 1e-9},
        // The strand law of ACI: 270 - 0.04/(0.0086 - 0.007) = 245.0 ksi; 270 - 0.04/0.003.
        {"AASHTO strand 0.0086", 26,
         [](const CConcCodeData& c)
         { return RebarByName(c, L"Grade 270").Curve(1).Stress(0.0086) / kKsi; },
         245.0, 0.05},
        {"AASHTO strand 0.01", 26,
         [](const CConcCodeData& c)
         { return RebarByName(c, L"Grade 270").Curve(1).Stress(0.01) / kKsi; },
         256.67, 0.013},
        // AS 3600-2018 8.1.3: alpha2 = 0.85 - 0.0015 x 40, gamma = 0.97 - 0.0025 x 40; the block
        // starts at (1 - 0.87) x 0.003.
        {"AS 37 alpha2", 37,
         [](const CConcCodeData& c) { return c.ConcFcdc(40 * kMPa, 1) / (40 * kMPa); }, 0.79, 1e-9},
        {"AS 37 gamma", 37, [](const CConcCodeData& c) { return c.ConcBeta(40 * kMPa); }, 0.87,
         1e-9},
        {"AS 37 block start", 37,
         [](const CConcCodeData& c) { return c.ConcEpsilonCtran(40 * kMPa); }, 0.00039, 1e-12},
        {"AS 37 block start of the curve", 37,
         [](const CConcCodeData& c) { return ConcByName(c, L"40 MPa").Curve(1).EpsilonPlas(2); },
         0.00039, 1e-12},
        // AS 3600-2009 8.1.3: alpha2 = 1 - 0.12 -> 0.85, gamma = 1.05 - 0.28 = 0.77;
        // AS 3600-2001 8.1.2.2: 0.85, 0.85 - 0.007 x 12 = 0.766.
        {"AS 23 alpha2", 23,
         [](const CConcCodeData& c) { return c.ConcFcdc(40 * kMPa, 1) / (40 * kMPa); }, 0.85, 1e-9},
        {"AS 23 gamma", 23, [](const CConcCodeData& c) { return c.ConcBeta(40 * kMPa); }, 0.77,
         1e-9},
        {"AS 4 alpha2", 4,
         [](const CConcCodeData& c) { return c.ConcFcdc(40 * kMPa, 1) / (40 * kMPa); }, 0.85, 1e-9},
        {"AS 4 gamma", 4, [](const CConcCodeData& c) { return c.ConcBeta(40 * kMPa); }, 0.766,
         1e-9},
        // Table 3.1.2: 32.8 GPa at 40 MPa; 3.1.1.3: 0.6 sqrt(40) = 3.795; r = 1 - 0.0025/0.003.
        {"AS Ec 40 MPa", 37, [](const CConcCodeData& c) { return c.ConcE(40 * kMPa, 2400) / 1e9; },
         32.8, 1e-9},
        {"AS 40 MPa grade E", 37,
         [](const CConcCodeData& c) { return ConcByName(c, L"40 MPa").E() / 1e9; }, 32.8, 1e-9},
        {"AS f'ct.f", 37, [](const CConcCodeData& c) { return c.ConcFct(40 * kMPa) / kMPa; }, 3.795,
         5e-4},
        {"AS ratio", 37,
         [](const CConcCodeData& c) { return c.ConcreteRatio(ConcByName(c, L"40 MPa")); },
         1.0 / 6.0, 1e-9},
        {"AS 23 ratio", 23,
         [](const CConcCodeData& c) { return c.ConcreteRatio(ConcByName(c, L"40 MPa")); },
         1.0 / 6.0, 1e-9},
        // AS/NZS 4671: class L fails at 0.015 (< 0.0499), class N at 0.05.
        {"AS D500L EpsilonU", 37,
         [](const CConcCodeData& c) { return RebarByName(c, L"D500L").EpsilonU(); }, 0.015, 1e-12},
        {"AS D500N EpsilonU", 37,
         [](const CConcCodeData& c) { return RebarByName(c, L"D500N").EpsilonU(); }, 0.05, 1e-12},
        // CSA A23.3 10.1.7: alpha1 = 0.85 - 0.0015 x 35 = 0.7975, beta1 = 0.97 - 0.0025 x 35 =
        // 0.8825; block alpha1 phi_c f'c = 0.7975 x 0.65 x 35 = 18.14; 8.6.2.3: 4500 sqrt(35);
        // 8.6.4: 0.6 sqrt(35).
        {"CSA alpha1", 30,
         [](const CConcCodeData& c)
         { return c.ConcLawParams(35 * kMPa, 1, -1).block / (35 * kMPa); },
         0.7975, 1e-9},
        {"CSA block", 30, [](const CConcCodeData& c) { return c.ConcFcdc(35 * kMPa, 1) / kMPa; },
         18.14, 5e-3},
        {"CSA 14 block", 31, [](const CConcCodeData& c) { return c.ConcFcdc(35 * kMPa, 1) / kMPa; },
         18.14, 5e-3},
        {"CSA block of the curve", 30,
         [](const CConcCodeData& c)
         { return ConcByName(c, L"35 MPa").Curve(1).Stress(0.003) / kMPa; },
         18.14, 5e-3},
        // Full-depth block of the scaled style: 0.85 x 0.65 x 35 = 19.3375, as its curve.
        {"CSA RECT_AISC design stress", 30,
         [](const CConcCodeData& c)
         { return c.ConcFcd(35 * kMPa, static_cast<MatModel>(19), -1, 1) / kMPa; },
         19.3375, 1e-9},
        {"CSA RECT_AISC curve", 30,
         [](const CConcCodeData& c)
         {
             CMatConc g = ConcByName(c, L"35 MPa");
             EXPECT_TRUE(c.SetConcCurve(g, Info(19, 21, 1)));
             return g.Curve(1).Stress(0.001) / kMPa;
         },
         19.3375, 1e-9},
        {"CSA beta1", 30, [](const CConcCodeData& c) { return c.ConcBeta(35 * kMPa); }, 0.8825,
         1e-9},
        {"CSA Ec", 30, [](const CConcCodeData& c) { return c.ConcE(35 * kMPa, 2400) / kMPa; },
         26622, 0.5},
        {"CSA fr", 30, [](const CConcCodeData& c) { return c.ConcFct(35 * kMPa) / kMPa; }, 3.550,
         5e-4},
        // 8.4.3, scaled style: phi_s x 400 = 340 from 400/200000 = 0.002, slope 0.85 Es.
        {"CSA 400W plateau", 30,
         [](const CConcCodeData& c)
         { return RebarByName(c, L"400W").Curve(1).Stress(0.01) / kMPa; },
         340.0, 1e-9},
        {"CSA 400W plateau start", 30,
         [](const CConcCodeData& c) { return RebarByName(c, L"400W").Curve(1).EpsilonPlas(2); },
         0.002, 1e-12},
        {"CSA 400W slope", 30,
         [](const CConcCodeData& c)
         { return RebarByName(c, L"400W").Curve(1).Stress(0.001) / 0.001 / kMPa; },
         0.85 * 200000, 1e-6},
        // CSA S6-14 8.4.1.8.1: 0.4 sqrt(35); 8.4.1.7: (3000 sqrt(35) + 6900)(2400/2300)^1.5.
        {"S6 fcr", 32, [](const CConcCodeData& c) { return c.ConcFct(35 * kMPa) / kMPa; }, 2.366,
         5e-4},
        {"S6 Ec", 32, [](const CConcCodeData& c) { return c.ConcE(35 * kMPa, 2400) / kMPa; }, 26273,
         0.5},
        // BS 8110-1 Fig. 2.1: 0.67 x 30/1.5 = 13.40; eps_0 = 2.4e-4 sqrt(20) = 1.0733e-3; initial
        // slope 2 x 13.40 / 1.0733e-3 = 24.97 GPa; BS 8110-2 7.2: Ec = 20 + 0.2 x 30.
        {"BS C30 fd", 5,
         [](const CConcCodeData& c) { return ConcByName(c, L"C30").Curve(1).Stress(0.003) / kMPa; },
         13.40, 1e-9},
        {"BS C30 eps0", 5,
         [](const CConcCodeData& c) { return ConcByName(c, L"C30").Curve(1).EpsilonPlas(2); },
         1.0733e-3, 5e-8},
        {"BS C30 initial slope", 5,
         [](const CConcCodeData& c)
         { return FirstCompressionSegment(ConcByName(c, L"C30").Curve(1)).B() / 1e9; },
         24.97, 5e-3},
        {"BS C30 Ec", 5, [](const CConcCodeData& c) { return ConcByName(c, L"C30").E() / 1e9; },
         26.0, 1e-9},
        {"BS 10 C30 Ec", 10, [](const CConcCodeData& c) { return ConcByName(c, L"C30").E() / 1e9; },
         26.0, 1e-9},
        {"HK 8 C30 Ec (= BS 8110:1985)", 8,
         [](const CConcCodeData& c) { return ConcByName(c, L"C30").E() / 1e9; }, 26.0, 1e-9},
        // 2.4.4.1: 460/1.15 = 400; code 11 (Amd 3) 500/1.05 = 476.19.
        {"BS 460 fyd", 5,
         [](const CConcCodeData& c)
         { return RebarByName(c, L"Grade 460").Curve(1).Stress(0.01) / kMPa; },
         400.0, 1e-9},
        {"BS 11 500 fyd", 11,
         [](const CConcCodeData& c)
         { return RebarByName(c, L"Grade 500").Curve(1).Stress(0.01) / kMPa; },
         476.19, 5e-3},
        // BS 5400-4: block 0.4 x 40 = 16.0 over the whole depth; parabola 0.67 x 40 / 1.5.
        {"BS 5400 C40 block", 6,
         [](const CConcCodeData& c) { return c.ConcFcdc(40 * kMPa, 1) / kMPa; }, 16.0, 1e-9},
        {"BS 5400 block depth", 6, [](const CConcCodeData& c) { return c.ConcBeta(40 * kMPa); },
         1.0, 1e-12},
        {"BS 5400 C40 peak", 6,
         [](const CConcCodeData& c)
         { return c.ConcFcd(40 * kMPa, static_cast<MatModel>(14), 0.67, 1) / kMPa; },
         17.87, 5e-3},
        {"BS 5400 C40 curve peak", 6,
         [](const CConcCodeData& c) { return ConcByName(c, L"C40").Curve(1).Stress(0.003) / kMPa; },
         17.87, 5e-3},
        {"IRS 27 M40 curve peak", 27,
         [](const CConcCodeData& c) { return ConcByName(c, L"M40").Curve(1).Stress(0.003) / kMPa; },
         17.87, 5e-3},
        // IS 456 38.1: 0.67 x 25 / 1.5 = 11.167; 6.2.3.1: 5000 sqrt(25); 6.2.2: 0.7 sqrt(25);
        // the block 0.36 fck over 0.84 xu has intensity 0.36/0.84 fck.
        {"IS M25 fd", 14,
         [](const CConcCodeData& c) { return ConcByName(c, L"M25").Curve(1).Stress(0.003) / kMPa; },
         11.167, 5e-4},
        {"IS M25 Ec", 14, [](const CConcCodeData& c) { return ConcByName(c, L"M25").E() / kMPa; },
         25000, 1e-6},
        {"IS M25 fcr", 14,
         [](const CConcCodeData& c) { return ConcByName(c, L"M25").Fct() / kMPa; }, 3.50, 1e-9},
        {"IS block 0.36/0.84", 14,
         [](const CConcCodeData& c) { return c.ConcFcdc(25 * kMPa, 1) / (25 * kMPa); }, 0.428571,
         1e-6},
        {"IS ratio 3/7", 14,
         [](const CConcCodeData& c) { return c.ConcreteRatio(ConcByName(c, L"M25")); }, 3.0 / 7.0,
         1e-9},
        // IRC:112 M40: 0.67 x 40 / 1.5 = 17.87; 0.259 x 40^(2/3) = 3.03; 22 (50/12.5)^0.3 = 33.35.
        {"IRC M40 fd", 28,
         [](const CConcCodeData& c) { return ConcByName(c, L"M40").Curve(1).Stress(0.003) / kMPa; },
         17.87, 5e-3},
        {"IRC M40 fctm", 28,
         [](const CConcCodeData& c) { return ConcByName(c, L"M40").Fct() / kMPa; }, 3.03, 5e-3},
        {"IRC M40 Ecm", 28, [](const CConcCodeData& c) { return ConcByName(c, L"M40").E() / 1e9; },
         33.35, 5e-3},
        {"IRC 2020 M40 Ecm", 29, [](const CConcCodeData& c) { return c.Ecm(40 * kMPa) / 1e9; },
         33.35, 5e-3},
        // HK CoP 2004 Table 3.2: 3.46 sqrt(30) + 3.21 = 22.16 (codes 12 and 16).
        {"HK 12 C30 Ec", 12, [](const CConcCodeData& c) { return c.ConcE(30 * kMPa, 2400) / 1e9; },
         22.16, 5e-3},
        {"HK 16 C30 grade E", 16,
         [](const CConcCodeData& c) { return ConcByName(c, L"C30").E() / 1e9; }, 22.16, 5e-3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        auto code = Code(row.code);
        EXPECT_NEAR(row.value(*code), row.expected, row.tolerance);
    }
}

TEST(OtherFamilies, Is456Fe415CurvePoints)
{
    // IS 456 Fig. 23A (SP 16 Table A), fyd = 415/1.15 = 360.8696 MPa, Es = 200000 MPa: the knee
    // points (s fyd / Es + inelastic strain, s fyd) for s = 0.80, 0.85, 0.90, 0.95, 0.975, 1.0
    // and inelastic strains 0, 0.0001, 0.0003, 0.0007, 0.0010, 0.0020, e.g.
    // 0.85 x 360.8696 = 306.7391 at 306.7391/200000 + 0.0001 = 0.00163370.
    // SP 16 rounds these to (0.00144, 288.7) ... (0.00380, 360.9).
    struct Point
    {
        double strain;
        double stress; ///< MPa
    };
    const Point points[] = {{0.00144347826, 288.695652}, {0.00163369565, 306.739130},
                            {0.00192391304, 324.782609}, {0.00241413043, 342.826087},
                            {0.00275923913, 351.847826}, {0.00380434783, 360.869565}};
    constexpr double kStressTol = 1e-4; // MPa: the hand strains are rounded to 1e-11
    auto is = Code(14);
    const CMatRebar& bar = RebarByName(*is, L"Fe 415");
    EXPECT_EQ(bar.ModelInfo(1).CompressionId(), 10);
    const CMatCurveParam& fe415 = bar.Curve(1);
    for (const Point& p : points)
    {
        SCOPED_TRACE("strain " + std::to_string(p.strain));
        EXPECT_NEAR(fe415.Stress(p.strain) / kMPa, p.stress, kStressTol);
        EXPECT_NEAR(fe415.Stress(-p.strain) / kMPa, -p.stress, kStressTol) << "tension mirror";
    }
    // Straight between the points: half way from the 0.90 to the 0.95 point.
    EXPECT_NEAR(fe415.Stress(0.5 * (0.00192391304 + 0.00241413043)) / kMPa,
                0.5 * (324.782609 + 342.826087), kStressTol);
    // Elastic with Es up to 0.8 fyd; the plateau fyd from 0.0038043 to the bar limit 0.05.
    EXPECT_NEAR(fe415.Stress(0.001) / kMPa, 200.0, kStressTol);
    EXPECT_NEAR(fe415.Stress(0.01) / kMPa, 360.869565, kStressTol);
    EXPECT_NEAR(fe415.EpsilonPlas(2), 0.00380434783, 1e-10);
    EXPECT_NEAR(fe415.EpsilonElas(3), 360.869565 / 200000.0, 1e-10) << "the E identity";
    EXPECT_DOUBLE_EQ(fe415.MaxStrain(), 0.05);
    // Fe 250 has no knee: elastic-plastic at 250/1.15 = 217.39.
    const CMatCurveParam& fe250 = RebarByName(*is, L"Fe 250").Curve(1);
    EXPECT_EQ(fe250.MatModel().CompressionId(), 5);
    EXPECT_NEAR(fe250.Stress(0.001) / kMPa, 200.0, kStressTol);
    EXPECT_NEAR(fe250.Stress(0.002) / kMPa, 217.391304, kStressTol);
}

TEST(OtherFamilies, Is456RectangleForceAndCentroid)
{
    // IS 456 38.1: a depth x compressed from 0 at the neutral axis to 0.0035 at the extreme fibre
    // carries 0.36 fck x b, acting 0.42 x from that fibre. With strain linear in depth,
    // force / (x b) = (1/ecu) int sigma de and the lever arm from the neutral axis is
    // x int sigma e de / (ecu int sigma de). Each segment is a quadratic: Simpson is exact.
    auto is = Code(14);
    CMatConc m25 = ConcByName(*is, L"M25");
    ASSERT_TRUE(is->SetConcCurve(m25, Info(15, 21, 1)));
    const CMatCurveParam& curve = m25.Curve(1);
    const double ecu = curve.MaxStrain();
    EXPECT_DOUBLE_EQ(ecu, 0.0035);
    double force = 0.0;
    double moment = 0.0;
    for (const CSegment& s : curve.Segments())
    {
        const double a = std::max(s.Lower(), 0.0);
        const double b = std::min(s.Upper(), ecu);
        if (b <= a)
            continue;
        const double m = 0.5 * (a + b);
        force += (b - a) / 6.0 * (s.Stress(a) + 4.0 * s.Stress(m) + s.Stress(b));
        moment += (b - a) / 6.0 * (a * s.Stress(a) + 4.0 * m * s.Stress(m) + b * s.Stress(b));
    }
    const double fck = 25 * kMPa;
    EXPECT_NEAR(force / ecu / fck, 0.36, 1e-9);
    EXPECT_NEAR(1.0 - moment / force / ecu, 0.42, 1e-9) << "centroid from the extreme fibre";
}

namespace
{
/// Force per unit width and depth of its centroid below the compression face of a concrete
/// depth x strained linearly from 0 at the neutral axis to the curve's ultimate strain at the
/// face. Each segment is a quadratic in strain, so Simpson's rule is exact on it.
std::pair<double, double> CompressionBlock(const CMatCurveParam& curve, double x)
{
    const double ecu = curve.MaxStrain();
    double force = 0.0;
    double moment = 0.0;
    for (const CSegment& s : curve.Segments())
    {
        const double a = std::max(s.Lower(), 0.0);
        const double b = std::min(s.Upper(), ecu);
        if (b <= a)
            continue;
        const double m = 0.5 * (a + b);
        force += (b - a) / 6.0 * (s.Stress(a) + 4.0 * s.Stress(m) + s.Stress(b));
        moment += (b - a) / 6.0 * (a * s.Stress(a) + 4.0 * m * s.Stress(m) + b * s.Stress(b));
    }
    // Depth y below the neutral axis carries strain ecu y / x: dy = x de / ecu.
    return {force * x / ecu, x * (1.0 - moment / force / ecu)};
}
} // namespace

TEST(OtherFamilies, BsAndHkRectangularBlockOfHighStrengthConcrete)
{
    // BS 8110-1 3.4.4.1 and Fig. 3.3: the block carries 0.67 fcu / gamma_m (gamma_m = 1.5,
    // 2.4.4.1) over a depth s from the compression face. BS 8110:1997 (code 5): s = 0.9 x for
    // every grade. BS 8110-1 Amd 3 3.4.4.4 (code 11) and HK CoP 2004 6.1.2.4 (code 12):
    // s = 0.9 x for fcu <= 45, 0.8 x for 45 < fcu <= 70, 0.72 x above. Force per unit width
    // 0.67 fcu / 1.5 x s, acting at s / 2.
    constexpr double x = 0.100;
    struct Row
    {
        int code;
        const wchar_t* grade;
        double fcu; // MPa
        double s;   // block depth / x
    };
    const Row rows[] = {
        {5, L"C40", 40, 0.9},   {5, L"C60", 60, 0.9},  {5, L"C80", 80, 0.9},
        {11, L"C40", 40, 0.9},  {11, L"C60", 60, 0.8}, {11, L"C80", 80, 0.72},
        {12, L"C40", 40, 0.9},  {12, L"C60", 60, 0.8}, {12, L"C80", 80, 0.72},
        {16, L"C80", 80, 0.72}, {8, L"C80", 80, 0.9},  {10, L"C80", 80, 0.9},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("code " + std::to_string(row.code) + " fcu " + std::to_string(row.fcu));
        auto code = Code(row.code);
        CMatConc grade = ConcByName(*code, row.grade);
        ASSERT_TRUE(code->SetConcCurve(grade, Info(15, 21, 1)));
        const auto [force, centroid] = CompressionBlock(grade.Curve(1), x);
        const double stress = 0.67 * row.fcu / 1.5 * kMPa;
        ExpectRel(force, stress * row.s * x, 1e-9, "force per unit width");
        ExpectRel(centroid, row.s * x / 2.0, 1e-9, "centroid below the compression face");
        ExpectRel(code->ConcBeta(row.fcu * kMPa), row.s, 1e-12, "block depth factor");
    }
}

TEST(OtherFamilies, BsAndHkUltimateStrainOfC80)
{
    // BS 8110-1 Amd 3 Fig. 2.1 (code 11): eps_cu = 0.0035 - (fcu - 60) / 50000 above C60.
    // HK CoP 2004 Fig. 3.8 (codes 12, 16): eps_cu = 0.0035 - 0.00006 sqrt(fcu - 60) above C60.
    // BS 8110:1997 (code 5) keeps 0.0035. Parabola and block end at the same strain.
    struct Row
    {
        int code;
        double epsu;
    };
    const Row rows[] = {{5, 0.0035},
                        {11, 0.0035 - (80.0 - 60.0) / 50000.0},
                        {12, 0.0035 - 0.00006 * std::sqrt(80.0 - 60.0)},
                        {16, 0.0035 - 0.00006 * std::sqrt(80.0 - 60.0)}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE("code " + std::to_string(row.code));
        auto code = Code(row.code);
        for (int model : {14, 15})
        {
            CMatConc grade = ConcByName(*code, L"C80");
            ASSERT_TRUE(code->SetConcCurve(grade, Info(model, 21, 1)));
            ExpectRel(grade.Curve(1).MaxStrain(), row.epsu, 1e-12,
                      "model " + std::to_string(model));
        }
    }
    // At and below C60 the rules leave 0.0035.
    for (int id : {11, 12})
    {
        CMatConc grade = ConcByName(*Code(id), L"C60");
        ASSERT_TRUE(Code(id)->SetConcCurve(grade, Info(14, 21, 1)));
        EXPECT_DOUBLE_EQ(grade.Curve(1).MaxStrain(), 0.0035) << "code " << id;
    }
}

TEST(OtherFamilies, CsaScaledReinforcementCurves)
{
    // The resistance factor multiplies the characteristic law: plateau phi fy from fy/Es (where
    // the characteristic law yields), initial slope phi Es. A23.3 8.4.3: phi_s 0.85; S6-14
    // 8.4.6 phi_s 0.90: 400W gives 340 and 360 MPa from 0.002.
    struct Case
    {
        int code;
        double plateau; ///< MPa
        double slope;   ///< MPa
    };
    const Case cases[] = {{30, 340.0, 170000.0}, {31, 340.0, 170000.0}, {32, 360.0, 180000.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("code " + std::to_string(c.code));
        auto code = Code(c.code);
        const CMatRebar& bar = RebarByName(*code, L"400W");
        EXPECT_EQ(bar.Gamma().F(1), 1.0) << "the scaled style stores gamma 1";
        const CMatCurveParam& uls = bar.Curve(1);
        EXPECT_NEAR(uls.Stress(0.001) / kMPa, c.slope * 0.001, 1e-6);
        EXPECT_NEAR(uls.Stress(0.0019999) / kMPa, c.slope * 0.0019999, 1e-6);
        EXPECT_NEAR(uls.Stress(0.002) / kMPa, c.plateau, 1e-6);
        EXPECT_NEAR(uls.Stress(0.04) / kMPa, c.plateau, 1e-6);
        EXPECT_NEAR(uls.Stress(-0.01) / kMPa, -c.plateau, 1e-6);
        EXPECT_NEAR(uls.EpsilonElas(3), 0.002, 1e-12) << "the E identity with gamma 1";
        EXPECT_NEAR(uls.EpsilonPlas(1), 0.002, 1e-12);
        // SLS: the characteristic law, unscaled.
        EXPECT_NEAR(bar.Curve(2).Stress(0.01) / kMPa, 400.0, 1e-6);
        EXPECT_NEAR(bar.Curve(2).Stress(0.001) / kMPa, 200.0, 1e-6);
    }
    // Strand, phi_p 0.90 (A23.3) and 0.95 (S6), Ep 190 GPa: initial slope phi_p x 190000; on the
    // power branch the law scaled by 1860 MPa / 270 ksi (= 1860/1861.585):
    // sigma(0.01) = phi_p x 0.999149 x (270 - 0.04/0.003) ksi = phi_p x 1768.15 MPa.
    // The fitted hyperbola is within 2e-4 of its peak (0.4 MPa).
    const std::pair<int, double> strands[] = {{30, 0.90}, {32, 0.95}};
    for (auto [id, phiP] : strands)
    {
        SCOPED_TRACE("strand of code " + std::to_string(id));
        auto code = Code(id);
        const CMatCurveParam& uls = RebarByName(*code, L"1860 strand").Curve(1);
        EXPECT_NEAR(uls.Stress(0.001) / kMPa, phiP * 190.0, 1e-6);
        EXPECT_NEAR(uls.Stress(0.01) / kMPa, phiP * 1768.15, 0.4);
        EXPECT_NEAR(uls.EpsilonElas(3), 0.9 * 1860.0 / 190000.0, 1e-12) << "the E identity";
    }
}

// --- grade lists, bar sizes and model lists of the other families

namespace
{
struct BarRow
{
    const wchar_t* name;
    const wchar_t* label;
    int type;  ///< 1 bar, 2 tendon, 3 FRP bar
    double fy; ///< Pa (BS-style tendons: fpu; EC2-style and strand-law tendons: 0.9 fpu)
    int model; ///< default model of the grade
};

struct SteelRow
{
    const wchar_t* name;
    double fy; ///< Pa
    double fu; ///< Pa
};

struct FamilyLists
{
    std::vector<int> codes;
    std::vector<std::wstring> concrete;
    int concreteType; ///< 0 cube, 1 cylinder
    std::vector<BarRow> rebar;
    std::vector<SteelRow> steel;
    std::vector<std::wstring> sizes;
    // Model lists: ULS compression, ULS tension, SLS compression, SLS tension; bars, tendons,
    // FRP bars, structural steel, FRP.
    std::vector<int> ulsC, ulsT, slsC, slsT, bars, tendons, frpBars, steelModels, frpModels;
};

std::vector<int> Ids(const CConcCodeData::ModelList& list)
{
    std::vector<int> ids;
    for (const auto& [model, text] : list)
        ids.push_back(static_cast<int>(model));
    return ids;
}

/// The strength a concrete name states: "M25", "C30" (cube, MPa), "40 MPa", "4000 psi".
double StatedStrength(const std::wstring& name)
{
    const size_t digits = name.find_first_of(L"0123456789");
    const double value = std::stod(name.substr(digits));
    return name.find(L"psi") != std::wstring::npos ? value * kPsi : value * kMPa;
}
} // namespace

TEST(OtherFamilies, GradeAndModelLists)
{
    const std::vector<std::wstring> bsConc = {L"C25", L"C30", L"C35", L"C40", L"C45", L"C50",
                                              L"C55", L"C60", L"C70", L"C80", L"C90", L"C100"};
    const std::vector<std::wstring> metric = {L"6",  L"8",  L"10", L"12", L"16",
                                              L"20", L"25", L"32", L"40", L"50"};
    const std::vector<std::wstring> indian = {L"6",  L"8",  L"10", L"12", L"16", L"20",
                                              L"25", L"28", L"32", L"36", L"40"};
    const std::vector<std::wstring> usSizes = {L"#3", L"#4",  L"#5",  L"#6",  L"#7", L"#8",
                                               L"#9", L"#10", L"#11", L"#14", L"#18"};
    const std::vector<std::wstring> csaSizes = {L"10M", L"15M", L"20M", L"25M",
                                                L"30M", L"35M", L"45M", L"55M"};
    const std::vector<SteelRow> bsSteel = {{L"S275", 275 * kMPa, 430 * kMPa},
                                           {L"S355", 355 * kMPa, 490 * kMPa}};
    const std::vector<int> other = {5, 6, 28, 2};
    const std::vector<int> frp = {7, 4, 2};
    const FamilyLists families[] = {
        {{5, 8, 10, 12, 16},
         bsConc,
         0,
         {{L"Grade 250", L"R", 1, 250 * kMPa, 5},
          {L"Grade 460", L"T", 1, 460 * kMPa, 5},
          {L"1770 strand", L"P", 2, 1770 * kMPa, 8}},
         bsSteel,
         metric,
         {14, 15, 2},
         {21},
         {4, 18, 14, 2},
         {20, 21, 4, 23, 2, 3},
         {5, 2},
         {8, 2},
         {},
         other,
         frp},
        {{11},
         bsConc,
         0,
         {{L"Grade 250", L"R", 1, 250 * kMPa, 5},
          {L"Grade 500", L"H", 1, 500 * kMPa, 5},
          {L"1770 strand", L"P", 2, 1770 * kMPa, 8}},
         bsSteel,
         metric,
         {14, 15, 2},
         {21},
         {4, 18, 14, 2},
         {20, 21, 4, 23, 2, 3},
         {5, 2},
         {8, 2},
         {},
         other,
         frp},
        {{6, 13},
         bsConc,
         0,
         {{L"Grade 250", L"R", 1, 250 * kMPa, 10},
          {L"Grade 460", L"T", 1, 460 * kMPa, 10},
          {L"1770 strand", L"P", 2, 1770 * kMPa, 8}},
         bsSteel,
         metric,
         {14, 15, 2},
         {21},
         {4, 14, 2},
         {21, 4, 23, 2, 3},
         {10, 5, 2},
         {8, 9, 2},
         {},
         other,
         frp},
        {{15},
         bsConc,
         0,
         {{L"Grade 250", L"R", 1, 250 * kMPa, 10},
          {L"Grade 500", L"H", 1, 500 * kMPa, 10},
          {L"1770 strand", L"P", 2, 1770 * kMPa, 8}},
         bsSteel,
         metric,
         {14, 15, 2},
         {21},
         {4, 14, 2},
         {21, 4, 23, 2, 3},
         {10, 5, 2},
         {8, 9, 2},
         {},
         other,
         frp},
        {{27},
         {L"M25", L"M30", L"M35", L"M40", L"M45", L"M50", L"M55", L"M60"},
         0,
         {{L"Fe 415", L"T", 1, 415 * kMPa, 10},
          {L"Fe 500", L"Y", 1, 500 * kMPa, 10},
          {L"1860 strand", L"P", 2, 1860 * kMPa, 8}},
         {{L"E250", 250 * kMPa, 410 * kMPa}},
         indian,
         {14, 15, 2},
         {21},
         {4, 14, 2},
         {21, 4, 23, 2, 3},
         {10, 5, 2},
         {8, 9, 2},
         {},
         other,
         frp},
        {{14},
         {L"M20", L"M25", L"M30", L"M35", L"M40", L"M45", L"M50", L"M55", L"M60"},
         0,
         {{L"Fe 250", L"R", 1, 250 * kMPa, 5},
          {L"Fe 415", L"T", 1, 415 * kMPa, 10},
          {L"Fe 500", L"Y", 1, 500 * kMPa, 10},
          {L"Fe 550", L"Z", 1, 550 * kMPa, 10},
          {L"1860 strand", L"P", 2, 1860 * kMPa, 8}},
         {{L"E250", 250 * kMPa, 410 * kMPa}, {L"E350", 350 * kMPa, 490 * kMPa}},
         indian,
         {14, 15, 2},
         {21},
         {4, 14, 2},
         {21, 4, 2},
         {10, 5, 2},
         {8, 2},
         {},
         other,
         frp},
        {{28, 29},
         {L"M25", L"M30", L"M35", L"M40", L"M45", L"M50", L"M55", L"M60", L"M70", L"M80", L"M90"},
         0,
         {{L"Fe 415", L"T", 1, 415 * kMPa, 5},
          {L"Fe 500", L"Y", 1, 500 * kMPa, 5},
          {L"Fe 550", L"Z", 1, 550 * kMPa, 5},
          {L"1860 strand", L"P", 2, 0.9 * 1860 * kMPa, 6}},
         {{L"E250", 250 * kMPa, 410 * kMPa}, {L"E350", 350 * kMPa, 490 * kMPa}},
         indian,
         {14, 15, 16, 25, 2},
         {21},
         {4, 18, 14, 2},
         {22, 21, 4, 2, 3},
         {5, 6, 2},
         {6, 5, 2},
         {},
         other,
         frp},
        {{26},
         {L"4000 psi", L"5000 psi", L"6000 psi", L"8000 psi", L"10000 psi"},
         1,
         {{L"Grade 60", L"G60", 1, 60 * kKsi, 5},
          {L"Grade 75", L"G75", 1, 75 * kKsi, 5},
          {L"Grade 80", L"G80", 1, 80 * kKsi, 5},
          {L"Grade 100", L"G100", 1, 100 * kKsi, 5},
          {L"Grade 270", L"P", 2, 0.9 * 270 * kKsi, 12},
          {L"GFRP", L"GF", 3, 90 * kKsi, 7}},
         {{L"A709 Gr 36", 36 * kKsi, 58 * kKsi}, {L"A709 Gr 50", 50 * kKsi, 65 * kKsi}},
         usSizes,
         {15, 19, 27, 2},
         {21},
         {4, 17, 2},
         {21, 22, 4, 2},
         {5, 6, 2},
         {12, 6, 2},
         {7, 4, 2},
         other,
         frp},
        {{4, 23, 37},
         {L"20 MPa", L"25 MPa", L"32 MPa", L"40 MPa", L"50 MPa", L"65 MPa", L"80 MPa", L"100 MPa"},
         1,
         {{L"D500N", L"N", 1, 500 * kMPa, 5},
          {L"D500L", L"L", 1, 500 * kMPa, 5},
          {L"R250N", L"R", 1, 250 * kMPa, 5},
          {L"1750 strand", L"P", 2, 0.82 * 1750 * kMPa, 6}},
         {{L"Grade 300", 300 * kMPa, 440 * kMPa}, {L"Grade 350", 350 * kMPa, 480 * kMPa}},
         {L"10", L"12", L"16", L"20", L"24", L"28", L"32", L"36", L"40"},
         {15, 27, 2},
         {21},
         {4, 17, 2},
         {21, 22, 4, 2},
         {5, 6, 2},
         {6, 5, 2},
         {},
         other,
         frp},
        {{30, 31},
         {L"20 MPa", L"25 MPa", L"30 MPa", L"35 MPa", L"40 MPa", L"45 MPa", L"50 MPa", L"60 MPa",
          L"70 MPa", L"80 MPa"},
         1,
         {{L"400R", L"R", 1, 400 * kMPa, 5},
          {L"400W", L"W", 1, 400 * kMPa, 5},
          {L"500W", L"W5", 1, 500 * kMPa, 5},
          {L"1860 strand", L"P", 2, 0.9 * 1860 * kMPa, 12}},
         {{L"300W", 300 * kMPa, 450 * kMPa}, {L"350W", 350 * kMPa, 450 * kMPa}},
         csaSizes,
         {15, 27, 2},
         {21},
         {4, 17, 2},
         {21, 22, 4, 2},
         {5, 6, 2},
         {12, 6, 2},
         {},
         other,
         frp},
        {{32},
         {L"25 MPa", L"30 MPa", L"35 MPa", L"40 MPa", L"45 MPa", L"50 MPa", L"60 MPa", L"70 MPa"},
         1,
         {{L"400R", L"R", 1, 400 * kMPa, 5},
          {L"400W", L"W", 1, 400 * kMPa, 5},
          {L"500W", L"W5", 1, 500 * kMPa, 5},
          {L"1860 strand", L"P", 2, 0.9 * 1860 * kMPa, 12},
          {L"GFRP", L"GF", 3, 1000 * kMPa, 7},
          {L"CFRP bar", L"CF", 3, 1800 * kMPa, 7}},
         {{L"350W", 350 * kMPa, 450 * kMPa}},
         csaSizes,
         {15, 27, 2},
         {21},
         {4, 17, 2},
         {22, 21, 4, 2},
         {5, 6, 2},
         {12, 6, 2},
         {7, 4, 2},
         other,
         frp},
    };
    for (const FamilyLists& f : families)
        for (int id : f.codes)
        {
            SCOPED_TRACE("code " + std::to_string(id));
            auto code = Code(id);
            ASSERT_EQ(code->NumConcGrades(), static_cast<int>(f.concrete.size()));
            for (int i = 0; i < code->NumConcGrades(); ++i)
            {
                const CMatConc& g = code->ConcGrade(i);
                EXPECT_EQ(std::wstring(g.Name()), f.concrete[static_cast<size_t>(i)]);
                EXPECT_NEAR(g.Fc(), StatedStrength(f.concrete[static_cast<size_t>(i)]), 1e-3);
                EXPECT_EQ(g.Type(), f.concreteType);
                EXPECT_EQ(g.ModelInfo(1).CompressionId(), f.ulsC.front());
                EXPECT_EQ(g.ModelInfo(1).TensionId(), f.ulsT.front());
                EXPECT_EQ(g.ModelInfo(2).CompressionId(), f.slsC.front());
                EXPECT_EQ(g.ModelInfo(2).TensionId(), f.slsT.front());
            }
            ASSERT_EQ(code->NumRebarGrades(), static_cast<int>(f.rebar.size()));
            for (int i = 0; i < code->NumRebarGrades(); ++i)
            {
                const CMatRebar& g = code->RebarGrade(i);
                const BarRow& row = f.rebar[static_cast<size_t>(i)];
                EXPECT_EQ(std::wstring(g.Name()), row.name);
                EXPECT_EQ(std::wstring(g.Label()), row.label);
                EXPECT_EQ(g.Type(), row.type);
                EXPECT_NEAR(g.Fy(), row.fy, 1e-3) << std::wstring(row.name);
                EXPECT_EQ(g.ModelInfo(1).CompressionId(), row.model) << std::wstring(row.name);
            }
            ASSERT_EQ(code->NumSteelGrades(), static_cast<int>(f.steel.size()));
            for (int i = 0; i < code->NumSteelGrades(); ++i)
            {
                const CMatSteel& g = code->SteelGrade(i);
                const SteelRow& row = f.steel[static_cast<size_t>(i)];
                EXPECT_EQ(std::wstring(g.Name()), row.name);
                EXPECT_NEAR(g.Fy(), row.fy, 1e-3);
                EXPECT_NEAR(g.Fu(), row.fu, 1e-3);
            }
            ASSERT_EQ(code->NumFrpGrades(), 1);
            EXPECT_EQ(code->FrpGrade(0).Name(), L"CFRP E165");
            std::vector<std::wstring> sizes;
            for (const auto& [name, diameter] : code->BarSizes())
                sizes.push_back(name);
            EXPECT_EQ(sizes, f.sizes);
            EXPECT_EQ(Ids(code->ConcModels(1, 2)), f.ulsC);
            EXPECT_EQ(Ids(code->ConcModels(1, 1)), f.ulsT);
            EXPECT_EQ(Ids(code->ConcModels(2, 2)), f.slsC);
            EXPECT_EQ(Ids(code->ConcModels(2, 1)), f.slsT);
            EXPECT_EQ(Ids(code->RebarModels(1)), f.bars);
            EXPECT_EQ(Ids(code->RebarModels(2)), f.tendons);
            EXPECT_EQ(Ids(code->RebarModels(3)), f.frpBars);
            EXPECT_EQ(Ids(code->SteelModels()), f.steelModels);
            EXPECT_EQ(Ids(code->FrpModels()), f.frpModels);
            EXPECT_TRUE(code->HasTendonGrades());
            EXPECT_EQ(code->HasFrpRebarGrades(), !f.frpBars.empty());
        }
}

TEST(OtherFamilies, MaterialFactorsAndModuli)
{
    // gamma_F(1) stored on the grades (capped style: BS 8110-1 2.4.4.1, IS 456 36.4.2) or 1
    // (phi codes and the scaled style), and the moduli the codes give reinforcement, tendons and
    // structural steel (BS 8110-1 Fig. 2.2 and 2.3, IS 456 Fig. 23, AASHTO LRFD 5.4.3.2 and
    // 5.4.4.2, AS 3600 3.2.2, CSA A23.3 8.5.4.1).
    struct Case
    {
        int code;
        double gammaC, gammaBar, gammaTendon, gammaSteel;
        double es, ep, ea; ///< Pa
    };
    const double gpa = 1e9;
    const Case cases[] = {
        {5, 1.5, 1.15, 1.15, 1.0, 200 * gpa, 195 * gpa, 205 * gpa},
        {12, 1.5, 1.15, 1.15, 1.0, 200 * gpa, 195 * gpa, 205 * gpa},
        {11, 1.5, 1.05, 1.05, 1.0, 200 * gpa, 195 * gpa, 205 * gpa},
        {6, 1.5, 1.15, 1.15, 1.0, 200 * gpa, 195 * gpa, 205 * gpa},
        {27, 1.5, 1.15, 1.15, 1.0, 200 * gpa, 195 * gpa, 205 * gpa},
        {14, 1.5, 1.15, 1.15, 1.10, 200 * gpa, 195 * gpa, 200 * gpa},
        {28, 1.5, 1.15, 1.15, 1.10, 200 * gpa, 195 * gpa, 200 * gpa},
        {26, 1.0, 1.0, 1.0, 1.0, 29000 * kKsi, 28500 * kKsi, 29000 * kKsi},
        {37, 1.0, 1.0, 1.0, 1.0, 200 * gpa, 195 * gpa, 200 * gpa},
        {30, 1.0, 1.0, 1.0, 1.0, 200 * gpa, 190 * gpa, 200 * gpa},
        {32, 1.0, 1.0, 1.0, 1.0, 200 * gpa, 190 * gpa, 200 * gpa},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("code " + std::to_string(c.code));
        auto code = Code(c.code);
        EXPECT_DOUBLE_EQ(code->ConcGrade(0).Gamma().F(1), c.gammaC);
        EXPECT_DOUBLE_EQ(code->ConcGrade(0).Gamma().F(2), 1.0);
        const CMatRebar& bar = code->RebarGrade(0);
        const CMatRebar& tendon = code->RebarGrade(code->NumSteelRebarGrades());
        ASSERT_EQ(tendon.Type(), 2);
        EXPECT_DOUBLE_EQ(bar.Gamma().F(1), c.gammaBar);
        EXPECT_DOUBLE_EQ(tendon.Gamma().F(1), c.gammaTendon);
        EXPECT_DOUBLE_EQ(code->SteelGrade(0).Gamma().F(1), c.gammaSteel);
        EXPECT_NEAR(bar.E(), c.es, 1e-6 * c.es);
        EXPECT_NEAR(tendon.E(), c.ep, 1e-6 * c.ep);
        EXPECT_NEAR(code->SteelGrade(0).E(), c.ea, 1e-6 * c.ea);
        // Bars without a ductility class: no hardening, the limit is the bar limit.
        EXPECT_DOUBLE_EQ(bar.Khard(), 1.0);
    }
    // Bar limits: IRC:112 0.045 (0.9 x 0.05); tendons 0.02 (EC2-style) or 0.035.
    EXPECT_DOUBLE_EQ(Code(28)->RebarGrade(0).EpsilonU(), 0.045);
    EXPECT_DOUBLE_EQ(Code(28)->RebarGrade(3).EpsilonU(), 0.02);
    EXPECT_DOUBLE_EQ(Code(5)->RebarGrade(1).EpsilonU(), 0.05);
    EXPECT_DOUBLE_EQ(Code(5)->RebarGrade(2).EpsilonU(), 0.035);
    EXPECT_DOUBLE_EQ(Code(30)->RebarGrade(3).EpsilonU(), 0.035);
}

TEST(OtherFamilies, TendonLawsOfTheCappedFamilies)
{
    // BS 8110-1 Fig. 2.3: 1770 strand, fpu/gamma = 1770/1.15 = 1539.13 MPa, Ep 195 GPa: linear
    // to 0.8 x 1539.13 = 1231.30 at 1231.30/195000 = 0.0063144, straight on to 1539.13 at
    // 0.005 + 1539.13/195000 = 0.0128930, then flat to 0.035.
    auto bs = Code(5);
    const CMatCurveParam& p = RebarByName(*bs, L"1770 strand").Curve(1);
    EXPECT_NEAR(p.Stress(0.0063144) / kMPa, 1231.30, 0.02);
    EXPECT_NEAR(p.Stress(0.0128930) / kMPa, 1539.13, 0.02);
    EXPECT_NEAR(p.Stress(0.5 * (0.0063144 + 0.0128930)) / kMPa, 0.5 * (1231.30 + 1539.13), 0.02);
    EXPECT_NEAR(p.Stress(0.03) / kMPa, 1539.13, 0.02);
    EXPECT_NEAR(p.EpsilonElas(3), 0.0063144, 1e-7) << "the E identity with the 0.8 factor";
    EXPECT_DOUBLE_EQ(p.MaxStrain(), 0.035);
    // BS 5400-4 Fig. 3 (progressive yield): the same end points, with a horizontal tangent at
    // the upper one: half way the parabola lies 3/4 of the way up, 1231.30 + 0.75 x 307.83.
    auto bs5400 = Code(6);
    CMatRebar strand = RebarByName(*bs5400, L"1770 strand");
    ASSERT_TRUE(bs5400->SetRebarCurve(strand, Info(9, 9, 1)));
    const CMatCurveParam& q = strand.Curve(1);
    EXPECT_NEAR(q.Stress(0.0063144) / kMPa, 1231.30, 0.02);
    EXPECT_NEAR(q.Stress(0.5 * (0.0063144 + 0.0128930)) / kMPa, 1231.30 + 0.75 * 307.83, 0.02);
    EXPECT_NEAR(q.Stress(0.0128930) / kMPa, 1539.13, 0.02);
}

} // namespace CodesTestLocal
