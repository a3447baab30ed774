/*
 * Checks the rules that turn a steel or bar strain, or an AS 3600 axial load and neutral-axis
 * ratio, into a strength reduction factor φ for ACI, AASHTO and AS 3600. The ACI and AASHTO checks
 * call static functions with a strain and its limits and compare the answer with a line worked out
 * in the test: flat, then linear, then flat. The AS 3600 checks instead fill one rule object
 * through setters and query it repeatedly, so there the order of the calls matters. Strains at the
 * limits, between them and beyond them are used, because a wrong comparison or a wrong slope shows
 * up there. Error types and message texts are pinned as well.
 */
#include "SolverTestSupport.h"

#include "solver/PhiMethod.h"

#include "VmData/CConcCode.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Kavro;
using namespace Kavro::Tarnex;
using Kavro::Data::Design::CConcCode;
using Kavro::Data::Pellix9::UserDefinedReductionFactors;

namespace
{

using Kavro::SolverTests::kEs;

// Pascals in one ksi, so 60 * kKsi is about 413.7 MPa. The AASHTO limits are stated in ksi while
// the functions take stresses in pascals.
constexpr double kKsi = 6894757.293178;

// ACI ------------------------------------------------------------------------------------------

TEST(PhiMethod, Aci318_19TiedAndSpiral)
{
    // ACI 318-19 Table 21.2.2: φ = φc for εt <= εty; φc + (0.9 - φc)(εt - εty)/0.003 up to
    // εty + 0.003; 0.9 beyond. φc = 0.65 tied, 0.75 spiral. εty = fy/Es.
    const UserDefinedReductionFactors none;
    // The grades give different yield strains, so an upper limit fixed at one strain instead of
    // following εty + 0.003 would fail for some of them.
    for (const double fy : {420e6, 550e6, 690e6})
    {
        const double ety = fy / kEs;
        for (const bool spiral : {false, true})
        {
            const double phic = spiral ? 0.75 : 0.65;
            // One strain on each flat part, one at each limit and one halfway up the slope.
            // Halfway, the tied factor is 0.65 + 0.25 * 0.5 = 0.775 and the spiral one 0.75 + 0.15
            // * 0.5 = 0.825.
            const struct
            {
                double et;
                double phi;
            } cases[] = {
                {ety - 0.001, phic}, {ety, phic},       {ety + 0.0015, phic + (0.9 - phic) * 0.5},
                {ety + 0.003, 0.9},  {ety + 0.01, 0.9},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(std::to_string(fy) + (spiral ? " spiral " : " tied ") +
                             std::to_string(c.et));
                // The empty user factors leave the method's own limits and factors in force. The
                // tolerance only absorbs rounding, since the expected value may be computed in
                // another order of operations.
                EXPECT_NEAR(CPhiACI318::Phi_SteelReinforcement(PhiMethod::PHI_ACI318_19, c.et, ety,
                                                               spiral, none),
                            c.phi, 1e-12);
            }
        }
    }
}

TEST(PhiMethod, AciOlderEditionsAndOtherMethods)
{
    // ACI 318-05 9.3.2 / ACI 318-14 21.2.2 (tension-controlled limit 0.005), Appendix C and
    // ACI 440.2R: φc at εty, 0.9 at the tension-controlled limit, linear between.
    const UserDefinedReductionFactors none;
    const double ety = 420e6 / kEs;
    // Per method: φc for tied and for spiral members, the tension-controlled strain limit, and the
    // factor for plain concrete.
    const struct
    {
        PhiMethod::Method method;
        double tied;
        double spiral;
        double etl;
        double plain;
    } methods[] = {
        {PhiMethod::PHI_ACI318, 0.65, 0.7, 0.005, 0.55},
        {PhiMethod::PHI_ACI318_14, 0.65, 0.75, 0.005, 0.6},
        {PhiMethod::PHI_ACI318_C, 0.7, 0.75, 0.005, 0.65},
        {PhiMethod::PHI_ACI440, 0.7, 0.7, 0.005, 0.65},
    };
    for (const auto& m : methods)
    {
        SCOPED_TRACE(static_cast<int>(m.method));
        EXPECT_EQ(CPhiACI318::Phi_PlainConcrete(m.method), m.plain);
        for (const bool spiral : {false, true})
        {
            const double phic = spiral ? m.spiral : m.tied;
            // 0.0 lies on the lower flat part, 0.003 and 0.004 on the slope, and 0.008 past the
            // upper limit; εty and the upper limit themselves test the ends of the slope.
            for (const double et : {0.0, ety, 0.003, 0.004, m.etl, 0.008})
            {
                SCOPED_TRACE(et);
                // Starts from φc, which stays for strains up to and including εty. The upper limit
                // is tested first, so a strain equal to it takes 0.9 and not the interpolation.
                double expected = phic;
                if (et >= m.etl)
                    expected = 0.9;
                else if (et > ety)
                    expected = phic + (et - ety) * (0.9 - phic) / (m.etl - ety);
                EXPECT_NEAR(CPhiACI318::Phi_SteelReinforcement(m.method, et, ety, spiral, none),
                            expected, 1e-12);
            }
        }
    }
    // ACI 440.2R: high-strength steel is tension-controlled only from twice its yield strain.
    const double ety690 = 690e6 / kEs;
    // The strain sits 1e-6 short of the end of a slope running from εy to 2 εy, so the factor must
    // be just under 0.9. With a modulus of 200 GPa the strain is about 0.0069, where an upper
    // limit of 0.005 would already give the full 0.9.
    EXPECT_NEAR(CPhiACI318::Phi_SteelReinforcement(PhiMethod::PHI_ACI440, 2 * ety690 - 1e-6, ety690,
                                                   false, none),
                0.7 + (ety690 - 1e-6) * 0.2 / ety690, 1e-12);
}

TEST(PhiMethod, AciFrpBarsAndSteelMembers)
{
    // FRP bars (ACI 440.1R-15 7.2.1 shape): the method's φc up to εfu/1.4, 0.5 from εfu,
    // linear between.
    const double efu = 0.014;
    // The slope runs from 0.014 / 1.4 = 0.01 to 0.014 with its middle at 0.012. The factor there
    // is the mean of φc and 0.5: 0.575 for tied and 0.625 for spiral members.
    const double start = efu / 1.4;
    const double mid = 0.5 * (start + efu);
    EXPECT_EQ(CPhiACI318::Phi_FrpReinforcement(PhiMethod::PHI_ACI318_19, 0.005, efu, false), 0.65);
    EXPECT_NEAR(CPhiACI318::Phi_FrpReinforcement(PhiMethod::PHI_ACI318_19, mid, efu, false), 0.575,
                1e-12);
    EXPECT_NEAR(CPhiACI318::Phi_FrpReinforcement(PhiMethod::PHI_ACI318_19, mid, efu, true), 0.625,
                1e-12);
    EXPECT_EQ(CPhiACI318::Phi_FrpReinforcement(PhiMethod::PHI_ACI318_19, 0.02, efu, false), 0.5);
    // The strain 0.0 is on the flat part, so the method must be rejected even where no
    // interpolation is needed.
    EXPECT_THROW(
        CPhiACI318::Phi_FrpReinforcement(static_cast<PhiMethod::Method>(5), 0.0, efu, false),
        std::runtime_error);

    // A steel member: 0.75 up to yield, 0.9 beyond 2 εy, linear between.
    const double ey = 345e6 / kEs;
    EXPECT_EQ(CPhiACI318::CalcPhiSteel(ey, ey), 0.75);
    EXPECT_NEAR(CPhiACI318::CalcPhiSteel(1.5 * ey, ey), 0.825, 1e-12);
    EXPECT_EQ(CPhiACI318::CalcPhiSteel(2.5 * ey, ey), 0.9);
    // Zeros for the two factors select the defaults 0.75 and 0.9, whose mean is 0.825. The next
    // call passes 0.7 and 1.0, and their mean is 0.85.
    EXPECT_NEAR(CPhiAASHTO::CalcPhiSteel(1.5 * ey, ey, 0.0, 0.0), 0.825, 1e-12);
    EXPECT_NEAR(CPhiAASHTO::CalcPhiSteel(1.5 * ey, ey, 0.7, 1.0), 0.85, 1e-12);
    // Wrong order: both defaults.
    EXPECT_NEAR(CPhiAASHTO::CalcPhiSteel(1.5 * ey, ey, 0.95, 0.8), 0.825, 1e-12);
}

TEST(PhiMethod, UserLimitsReplaceTheMethodsInOrderOnly)
{
    const double ety = 420e6 / kEs;
    // In order: the user's limits and factors make the line.
    UserDefinedReductionFactors user;
    // Each limit and factor has its own flag beside its value; all four are set here, and the
    // copies made below inherit them.
    user.strainLowerSet = true;
    user.strainLower = 0.002;
    user.strainHigherSet = true;
    user.strainHigher = 0.006;
    user.phiLowerSet = true;
    user.phiLower = 0.7;
    user.phiHigherSet = true;
    user.phiHigher = 0.85;
    // 0.004 is halfway between 0.002 and 0.006, so φ is the mean of 0.7 and 0.85.
    EXPECT_NEAR(
        CPhiACI318::Phi_SteelReinforcement(PhiMethod::PHI_ACI318_19, 0.004, ety, false, user),
        0.775, 1e-12);
    // With both limits and both factors replaced, nothing of the code's own line remains, so
    // AASHTO gives the same 0.775 as ACI.
    EXPECT_NEAR(CPhiAASHTO::Phi_SteelReinforcement(0.004, 60 * kKsi, false, user), 0.775, 1e-12);

    // Strain limits in the wrong order are dropped together, the factors still apply; factors
    // in the wrong order likewise.
    UserDefinedReductionFactors strains = user;
    strains.strainLower = 0.006;
    strains.strainHigher = 0.004;
    const double et = ety + 0.001;
    // The limits fall back to εty and εty + 0.003, and the strain is a third of the way along: 0.7
    // + 0.15 / 3 = 0.75.
    EXPECT_NEAR(
        CPhiACI318::Phi_SteelReinforcement(PhiMethod::PHI_ACI318_19, et, ety, false, strains),
        0.7 + 0.001 * 0.15 / 0.003, 1e-12);
    UserDefinedReductionFactors factors = user;
    factors.phiLower = 0.9;
    factors.phiHigher = 0.8;
    // The user's strains stay while the factors return to 0.65 and 0.9, giving 0.775. Using the
    // reversed pair 0.9 and 0.8 would give 0.85.
    EXPECT_NEAR(
        CPhiACI318::Phi_SteelReinforcement(PhiMethod::PHI_ACI318_19, 0.004, ety, false, factors),
        0.65 + 0.002 * 0.25 / 0.004, 1e-12);

    // AASHTO, 60 ksi (εcl 0.002, εtl 0.005), wrong strain order.
    EXPECT_NEAR(CPhiAASHTO::Phi_SteelReinforcement(0.003, 60 * kKsi, false, strains),
                0.7 + 0.15 / 3.0, 1e-12);
}

TEST(PhiMethod, InvalidMethodsAndCodes)
{
    const UserDefinedReductionFactors none;
    for (const int method : {-1, 5})
    {
        SCOPED_TRACE(method);
        const auto m = static_cast<PhiMethod::Method>(method);
        EXPECT_THROW(CPhiACI318::Phi_PlainConcrete(m), std::runtime_error);
        EXPECT_THROW(CPhiACI318::Phi_SteelReinforcement(m, 0.0, 0.002, false, none),
                     std::runtime_error);
    }
    // EXPECT_THROW checks only the type, so the message needs a try block. FAIL() ends the test if
    // the call returns without throwing.
    try
    {
        CPhiACI318::Phi_PlainConcrete(PhiMethod::PHI_UNDEF);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "invalid phi method");
    }

    // Every ACI code has a method; no other code has.
    for (int id = 0; id <= 61; ++id)
    {
        SCOPED_TRACE(id);
        const auto code = static_cast<Data::ConcCode>(id);
        // A code outside ACI must throw std::invalid_argument, a different type from the
        // std::runtime_error used for a bad method.
        if (!CConcCode(id).IsACI())
        {
            EXPECT_THROW(CPhiACI318::GetPhiCalculationMethod(code), std::invalid_argument);
            continue;
        }
        // The answer for ACI ids other than 33 to 36, which are given the later editions below.
        PhiMethod::Method expected = PhiMethod::PHI_ACI318;
        if (id == 33 || id == 34)
            expected = PhiMethod::PHI_ACI318_14;
        if (id == 35 || id == 36)
            expected = PhiMethod::PHI_ACI318_19;
        EXPECT_EQ(CPhiACI318::GetPhiCalculationMethod(code), expected);
    }
    try
    {
        CPhiACI318::GetPhiCalculationMethod(static_cast<Data::ConcCode>(7));
        FAIL();
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Code paramter is invalid");
    }
}

TEST(PhiMethod, IdentifiersAndLabels)
{
    // The rows stand in the order of PhiOption(i), since the loop below compares by index; a new
    // option needs its row at the same position.
    const struct
    {
        PhiMethod::Method method;
        const wchar_t* id;
        const wchar_t* label;
    } table[] = {
        {PhiMethod::PHI_ACI318, L"PHI_ACI318", L"ACI 318 Fig. R9.3.2"},
        {PhiMethod::PHI_ACI318_14, L"PHI_ACI318_14", L"PHI_ACI318_14 Fig. R21.2.2b"},
        {PhiMethod::PHI_ACI318_19, L"PHI_ACI318_19", L"PHI_ACI318_19 Fig R21.2.2b"},
        {PhiMethod::PHI_ACI318_C, L"PHI_ACI318_C", L"ACI 318 Fig. RC.3.2"},
        {PhiMethod::PHI_ACI440, L"PHI_ACI440", L"ACI 440.2R-02 Fig. 9.1"},
    };
    // ASSERT rather than EXPECT: with a larger count the loop would read past the end of the
    // table.
    ASSERT_EQ(PhiMethod::NumPhiOption(), 5);
    for (int i = 0; i < PhiMethod::NumPhiOption(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& row = table[i];
        EXPECT_EQ(PhiMethod::PhiOption(i), row.method);
        EXPECT_EQ(PhiMethod::PhiMethodString(row.method), std::wstring(row.id));
        EXPECT_EQ(PhiMethod::PhiMethodLabel(row.method), std::wstring(row.label));
        // The fallback is PHI_UNDEF, so a lookup that merely returned its default could not pass
        // as a match.
        EXPECT_EQ(PhiMethod::PhiMethodID(row.id, PhiMethod::PHI_UNDEF), row.method);
    }
    EXPECT_EQ(PhiMethod::PhiMethodString(PhiMethod::PHI_UNDEF), std::wstring(L"PHI_UNDEF"));
    EXPECT_EQ(PhiMethod::PhiMethodLabel(static_cast<PhiMethod::Method>(9)),
              std::wstring(L"undefined"));

    // Surrounding blanks and letter case are ignored. Blank text yields the default passed in,
    // whereas an unknown name throws and does not fall back to it.
    EXPECT_EQ(PhiMethod::PhiMethodID(L"  phi_aci318_c\t", PhiMethod::PHI_UNDEF),
              PhiMethod::PHI_ACI318_C);
    EXPECT_EQ(PhiMethod::PhiMethodID(L"  ", PhiMethod::PHI_ACI318_14), PhiMethod::PHI_ACI318_14);
    // PhiMethodString produces this name for the undefined method, but it is not accepted back as
    // an option.
    EXPECT_THROW(PhiMethod::PhiMethodID(L"PHI_UNDEF", PhiMethod::PHI_ACI318), InvalidPhiOption);
    try
    {
        PhiMethod::PhiMethodID(L"PHI_ACI319", PhiMethod::PHI_ACI318);
        FAIL();
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ(e.what(), "Invalid phi option");
    }
}

// AASHTO ---------------------------------------------------------------------------------------

TEST(PhiMethod, AashtoStrainLimits)
{
    // AASHTO LRFD 5.5.4.2: εcl = 0.002 for fy <= 60 ksi, 0.004 at 100 ksi, linear between;
    // εtl = 0.005 for fy <= 75 ksi, 0.008 at 100 ksi, linear between; prestressing steel
    // 0.002 and 0.005.
    const struct
    {
        // The rows at 40 and 120 ksi check that the limits stay flat outside the sloped range. At
        // 80 ksi the interpolation gives 0.003 and 0.0056.
        double fyKsi;
        double ecl;
        double etl;
    } table[] = {
        {40, 0.002, 0.005},
        {60, 0.002, 0.005},
        {80, 0.002 + 0.002 * 20 / 40, 0.005 + 0.003 * 5 / 25},
        {100, 0.004, 0.008},
        {120, 0.004, 0.008},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.fyKsi);
        const double fy = row.fyKsi * kKsi;
        EXPECT_NEAR(CPhiAASHTO::strainLimitCompressionControlled(false, fy), row.ecl, 1e-12);
        EXPECT_NEAR(CPhiAASHTO::strainLimitTensionControlled(false, fy), row.etl, 1e-12);
        EXPECT_EQ(CPhiAASHTO::strainLimitCompressionControlled(true, fy), 0.002);
        EXPECT_EQ(CPhiAASHTO::strainLimitTensionControlled(true, fy), 0.005);
    }
    // Within about 0.01 % of 100 ksi the limits are those of 100 ksi exactly (a grade converted
    // from MPa is not pushed onto the interpolation).
    const double nearly100 = 100 * kKsi * (1.0 - 4e-5);
    // The stress is 0.004 ksi short of 100, where plain interpolation would give 0.004 - 2e-7. The
    // exact comparison therefore fails if the snap to 100 ksi is lost.
    EXPECT_EQ(CPhiAASHTO::strainLimitCompressionControlled(false, nearly100), 0.004);
    EXPECT_EQ(CPhiAASHTO::strainLimitTensionControlled(false, nearly100), 0.008);
    // 99.9 ksi is outside that band, so interpolation applies again and gives about 0.003995 and
    // 0.007988.
    const double below = 100 * kKsi * (1.0 - 1e-3);
    EXPECT_LT(CPhiAASHTO::strainLimitCompressionControlled(false, below), 0.004);
    EXPECT_LT(CPhiAASHTO::strainLimitTensionControlled(false, below), 0.008);
}

TEST(PhiMethod, AashtoFactors)
{
    // AASHTO LRFD 5.5.4.2: φ = 0.75 compression-controlled, 0.9 (1.0 prestressed)
    // tension-controlled, φ = 0.75 + (φt - 0.75)(εt - εcl)/(εtl - εcl) between.
    EXPECT_EQ(CPhiAASHTO::Phi_CompressionControlledConcrete(), 0.75);
    EXPECT_EQ(CPhiAASHTO::Phi_TensionControlledConcrete(false), 0.9);
    EXPECT_EQ(CPhiAASHTO::Phi_TensionControlledConcrete(true), 1.0);
    EXPECT_EQ(CPhiAASHTO::Phi_PlainConcrete(), 0.55);
    const UserDefinedReductionFactors none;
    for (const double fyKsi : {60.0, 80.0, 100.0})
    {
        for (const bool prestressed : {false, true})
        {
            SCOPED_TRACE(std::to_string(fyKsi) + (prestressed ? " prestressed" : ""));
            const double fy = fyKsi * kKsi;
            // These limits hold for 60 ksi and for prestressing steel of any strength; only the
            // other bars at 80 and 100 ksi move them.
            double ecl = 0.002;
            double etl = 0.005;
            if (!prestressed && fyKsi == 80.0)
            {
                ecl = 0.003;
                etl = 0.0056;
            }
            if (!prestressed && fyKsi == 100.0)
            {
                ecl = 0.004;
                etl = 0.008;
            }
            const double phit = prestressed ? 1.0 : 0.9;
            // The middle strain gives the mean of the end factors: 0.825 for ordinary bars and
            // 0.875 for prestressed ones.
            for (const double et : {0.001, ecl, 0.5 * (ecl + etl), etl, 0.01})
            {
                SCOPED_TRACE(et);
                double expected = 0.75;
                if (et >= etl)
                    expected = phit;
                else if (et > ecl)
                    expected = 0.75 + (phit - 0.75) * (et - ecl) / (etl - ecl);
                EXPECT_NEAR(CPhiAASHTO::Phi_SteelReinforcement(et, fy, prestressed, none), expected,
                            1e-12);
            }
        }
    }
    // GFRP bars: 0.75 up to εfu/1.4, 0.5 from εfu.
    EXPECT_EQ(CPhiAASHTO::Phi_FrpReinforcement(0.005, 0.014), 0.75);
    // 0.012 is halfway between 0.014 / 1.4 = 0.01 and 0.014, so φ is the mean of 0.75 and 0.5.
    EXPECT_NEAR(CPhiAASHTO::Phi_FrpReinforcement(0.012, 0.014), 0.625, 1e-12);
    EXPECT_EQ(CPhiAASHTO::Phi_FrpReinforcement(0.015, 0.014), 0.5);
}

// AS 3600 --------------------------------------------------------------------------------------

TEST(PhiMethod, As3600Table222)
{
    // AS 3600-2009 Table 2.2.2: bending φ = 1.19 - 13 kuo/12 within [0.6, 0.8]; ductility
    // class L at most 0.64; pure tension 0.8 (class L 0.64); plain concrete 0.6; with axial
    // compression φ falls linearly from the bending value at N = 0 to 0.6 at Nub.
    // AS 3600-2018 Table 2.2.2: 1.24 - 13 kuo/12 within [0.65, 0.85].
    CPhiAS3600 rule;
    // Compression is negative and tension positive, for these capacities as for the axial force
    // passed to the rule.
    rule.SetNub(-1000.0);
    rule.SetNu0t(500.0);
    // The arguments are the user's factor (0 for none), axial force, moment and kuo. Here φ is
    // 1.19 - 0.5417 = 0.6483, inside the bounds.
    EXPECT_NEAR(rule.Phi09(0.0, 0.0, 10.0, 0.5), 1.19 - 13.0 * 0.5 / 12.0, 1e-12);
    // 1.19 - 0.39 meets the upper bound exactly, so rounding may land on either side of it; the
    // clamped values that follow can be compared exactly.
    EXPECT_NEAR(rule.Phi09(0.0, 0.0, 10.0, 0.36), 0.8, 1e-12);
    EXPECT_EQ(rule.Phi09(0.0, 0.0, 10.0, 0.2), 0.8);
    EXPECT_EQ(rule.Phi09(0.0, 0.0, 10.0, 0.9), 0.6);
    EXPECT_NEAR(rule.Phi18(0.0, 0.0, 10.0, 0.5), 1.24 - 13.0 * 0.5 / 12.0, 1e-12);
    EXPECT_EQ(rule.Phi18(0.0, 0.0, 10.0, 0.2), 0.85);
    EXPECT_EQ(rule.Phi18(0.0, 0.0, 10.0, 0.9), 0.65);
    const double phib = 1.19 - 13.0 * 0.5 / 12.0;
    // Half of Nub puts φ halfway between the bending value and 0.6, about 0.624. Beyond Nub it
    // stays at 0.6.
    EXPECT_NEAR(rule.Phi09(0.0, -500.0, 10.0, 0.5), 0.6 + (phib - 0.6) * 0.5, 1e-12);
    EXPECT_EQ(rule.Phi09(0.0, -1500.0, 10.0, 0.5), 0.6);
    // Tension interpolates towards 0.8 at Nu0t; 250 of 500 is halfway, so φ is about 0.724.
    EXPECT_NEAR(rule.Phi09(0.0, 250.0, 10.0, 0.5), phib + (0.8 - phib) * 0.5, 1e-12);
    // Pure axial load.
    EXPECT_EQ(rule.Phi09(0.0, 800.0, 0.0, 0.0), 0.8);
    // With no moment the factor does not depend on the size of the force: -800 is short of Nub,
    // yet φ is already 0.6.
    EXPECT_EQ(rule.Phi09(0.0, -800.0, 0.0, 0.0), 0.6);
    EXPECT_EQ(rule.Phi18(0.0, 800.0, 0.0, 0.0), 0.85);

    rule.SetClassL(true);
    EXPECT_EQ(rule.Phi09(0.0, 800.0, 0.0, 0.0), 0.64);
    EXPECT_EQ(rule.Phi09(0.0, 0.0, 10.0, 0.2), 0.64);
    // Bending and pure tension both give 0.64 in class L, so the interpolation between them is
    // flat.
    EXPECT_EQ(rule.Phi09(0.0, 250.0, 10.0, 0.2), 0.64);
    EXPECT_EQ(rule.Phi18(0.0, 0.0, 10.0, 0.2), 0.65);
    // The same object serves the checks below, so the class must be cleared to test the
    // plain-concrete rule alone.
    rule.SetClassL(false);

    rule.SetPlain(true);
    EXPECT_EQ(rule.Phi09(0.0, 0.0, 10.0, 0.2), 0.6);
    EXPECT_EQ(rule.Phi18(0.0, 0.0, 10.0, 0.2), 0.6);
    EXPECT_EQ(rule.Phi01(0.0, 0.0, 10.0, 0.2), 0.6);
    // A user factor replaces the rule without its bounds.
    EXPECT_EQ(rule.Phi09(0.95, 0.0, 10.0, 0.2), 0.95);
    EXPECT_EQ(rule.Phi18(0.5, 0.0, 10.0, 0.2), 0.5);
    EXPECT_EQ(rule.Phi01(0.9, 0.0, 10.0, 0.2), 0.9);
}

TEST(PhiMethod, As3600_2001)
{
    // AS 3600-2001 Table 2.3: bending 0.8 for ku <= 0.4, else 0.8 Mud/Mu0 (at least 0.6).
    CPhiAS3600 rule;
    rule.SetMu0(100.0);
    rule.SetMud(90.0);
    EXPECT_EQ(rule.Phi01(0.0, 0.0, 10.0, 0.3), 0.8);
    // Past ku = 0.4 the ratio counts: 0.8 * 90 / 100 = 0.72. With Mud at 50 it would be 0.4, which
    // is raised to 0.6.
    EXPECT_NEAR(rule.Phi01(0.0, 0.0, 10.0, 0.5), 0.72, 1e-12);
    rule.SetMud(50.0);
    EXPECT_EQ(rule.Phi01(0.0, 0.0, 10.0, 0.5), 0.6);
    rule.SetNub(-1000.0);
    // At ku = 0.3 the low Mud set above has no effect, so bending gives 0.8 and half of Nub brings
    // it halfway to 0.6.
    EXPECT_NEAR(rule.Phi01(0.0, -500.0, 10.0, 0.3), 0.7, 1e-12);
}

} // namespace
