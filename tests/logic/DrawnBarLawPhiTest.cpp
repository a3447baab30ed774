// The capacity reduction factor of a beam whose bars follow a law drawn point by point, its
// points rounded to three figures, against the same beam with the code's own law of the same
// bar (elastic-plastic from f_y and E_s): the drawn law yields where the code's law does, so the
// tension-controlled limits (ACI 318) and the balanced axial force N_ub (AS 3600) and with them
// phi are the same.

#include "LogicTestSupport.h"

#include "VmData/CConcCodeData.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Kavro::Tests::kPi;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

/// The bars' yield stress, as the B500B design strength 500 / 1.15 = 434.8 MPa is drawn, and
/// their modulus: f_y / E_s = 0.002175 for the code's law.
constexpr double kDrawnFy = 435e6;
constexpr double kDrawnEs = 200e9;
/// The drawn law's yield point, f_y / E_s rounded to three figures.
constexpr double kDrawnYield = 0.00217;

/// The beam: "STD R 500 300" (z from -0.25 to 0.25 m), three 20 mm bars at z = -0.2 and two
/// 12 mm bars at z = 0.2.
const Kavro::Tests::PlacedBar kDrawnBeamBars[] = {{-0.1, -0.2, 0.02}, {0.0, -0.2, 0.02},
                                                   {0.1, -0.2, 0.02},  {-0.1, 0.2, 0.012},
                                                   {0.1, 0.2, 0.012}};

/// A beam under `code` whose bars are `rebar` made a 435 MPa bar (the code's own law), or, with
/// `drawn`, that bar drawn point by point: (0, 0), (0.001, 200 MPa), (0.00217, 435 MPa), then
/// flat to the code law's failure strain, the same in tension and compression. One strength
/// task of deformation cases `planes`.
std::vector<CaseULSDetails> DrawnBeamCases(const wchar_t* code, const wchar_t* concrete,
                                           const wchar_t* rebar, bool drawn,
                                           const std::vector<Deformation>& planes,
                                           LoadAction action = LOADACTION_DEFORMATION,
                                           const std::vector<Vec3<double>>& loads = {})
{
    PellixApp app;
    CUnit units;
    units.SetUnitSi();
    app.New(code, units);
    CPellixData& data = *app.pData();
    const int concreteGrade = data.FindMaterial(concrete, MAT_CONCRETE).second;
    const int rebarGrade = data.FindMaterial(rebar, MAT_REINFORCEMENT).second;
    const std::unique_ptr<Design::CConcCodeData> codeData(
        Design::ConcCodePtr(data.concreteCode().Code()));
    Design::CMatRebar grade = data.ReinforcementMaterial(rebarGrade);
    grade.SetFy(kDrawnFy);
    grade.SetE(kDrawnEs);
    std::array<double, 2> failure{};
    for (const LoadState state : {LOADSTATE_ULS, LOADSTATE_SLS})
    {
        const Design::CMatInfo info(grade.Curve(state).MatModel(), state, LOADTERM_SHORT, 0.0,
                                    MATTENSION_UNCRACKED, 1.0);
        EXPECT_TRUE(codeData->SetRebarCurve(grade, info));
        failure[state == LOADSTATE_ULS ? 0 : 1] = grade.Curve(state).EpsilonFail(1);
    }
    if (drawn)
    {
        for (const LoadState state : {LOADSTATE_ULS, LOADSTATE_SLS})
        {
            const double limit = failure[state == LOADSTATE_ULS ? 0 : 1];
            const std::vector<std::array<double, 2>> law = {
                {0.001, 200e6}, {kDrawnYield, kDrawnFy}, {limit, kDrawnFy}};
            CTableD tension(13, 7);
            CTableD compression(13, 7);
            for (auto p = law.rbegin(); p != law.rend(); ++p)
                tension.Add(-(*p)[0], -(*p)[1]);
            tension.Add(0.0, 0.0);
            compression.Add(0.0, 0.0);
            for (const auto& p : law)
                compression.Add(p[0], p[1]);
            grade.SetModel(state, LOADSIGN_BOTH, MATMODEL_EXPLICIT);
            grade.SetTable(state, LOADSIGN_TENSION, tension);
            grade.SetTable(state, LOADSIGN_COMPRESSION, compression);
            const Design::CMatInfo info(grade.Curve(state).MatModel(), state, LOADTERM_SHORT, 0.0,
                                        MATTENSION_UNCRACKED, 1.0);
            EXPECT_TRUE(codeData->SetRebarCurve(grade, info));
        }
    }
    data.SetGrade(grade, rebarGrade);

    Kavro::Tests::AddBarredSection(app, L"section", "STD R 500 300", concreteGrade,
                                   kDrawnBeamBars, rebarGrade);
    app.addTask(0);
    AnalysisTask& task = data.getSection(0).Task(0);
    task.m_state = LOADSTATE_ULS;
    task.m_action = action;
    std::vector<int> asked;
    if (action == LOADACTION_DEFORMATION)
    {
        for (const Deformation& plane : planes)
        {
            app.setCaseInput(0, 0, static_cast<int>(asked.size()), plane.Vector());
            asked.push_back(static_cast<int>(asked.size()));
        }
    }
    else
    {
        for (const Vec3<double>& load : loads)
        {
            app.setCaseInput(0, 0, static_cast<int>(asked.size()), load);
            asked.push_back(static_cast<int>(asked.size()));
        }
    }
    app.SolveTask(data.getSection(0), 0);
    std::string err;
    std::vector<PellixApp::CaseSlot> slots;
    EXPECT_TRUE(app.CompileCaseResults(0, 0, asked, err, slots, OutputOptions(true, false)))
        << err;
    std::vector<CaseULSDetails> details(asked.size());
    for (const auto& slot : slots)
        details[static_cast<std::size_t>(slot.first)] = slot.second.first;
    return details;
}

/// The plane with compressive strain 0.0025 at the top face (z = 0.25) and tensile strain `et`
/// at the bottom bars (z = -0.2): strain(z) = ex + kyy z (tension positive).
Deformation DrawnBeamPlane(double et)
{
    const double kyy = (-0.0025 - et) / 0.45;
    return Deformation(et + 0.2 * kyy, kyy, 0.0);
}

/// ACI 318-19 Table 21.2.2 (tied, other than spiral): 0.65 up to ey, 0.90 from ey + 0.003,
/// straight between.
double DrawnAciPhi(double et, double ey)
{
    if (et <= ey)
        return 0.65;
    if (et >= ey + 0.003)
        return 0.90;
    return 0.65 + 0.25 * (et - ey) / 0.003;
}

} // namespace

// ACI 318M-19: the bars' net tensile strain et fixed by the plane, phi by Table 21.2.2 with the
// yield strain ey of the law: 435 / 200 000 = 0.002175 for the code's law, 0.00217 drawn. At et =
// 0.003: 0.65 + 0.25 · 0.000825 / 0.003 = 0.71875 (code's law), 0.65 + 0.25 · 0.00083 / 0.003 =
// 0.71917 (drawn); the drawn law cut short at 0.001 would give 0.81667. At 0.0045: 0.84375 and
// 0.84417. The rounding of the yield point moves phi by at most 0.25 · 5e-6 / 0.003 = 4.2e-4.
TEST(DrawnBarLawPhi, AciTensionControlLimitsComeFromTheDrawnYield)
{
    const std::vector<double> strains{0.0015, 0.003, 0.0045, 0.006};
    std::vector<Deformation> planes;
    for (const double et : strains)
        planes.push_back(DrawnBeamPlane(et));
    const std::vector<CaseULSDetails> own =
        DrawnBeamCases(L"ACI318M_19", L"28 MPa", L"Grade 420", false, planes);
    const std::vector<CaseULSDetails> drawn =
        DrawnBeamCases(L"ACI318M_19", L"28 MPa", L"Grade 420", true, planes);
    ASSERT_EQ(own.size(), strains.size());
    ASSERT_EQ(drawn.size(), strains.size());
    for (std::size_t k = 0; k < strains.size(); ++k)
    {
        SCOPED_TRACE(::testing::Message() << "et = " << strains[k]);
        EXPECT_TRUE(own[k].status);
        EXPECT_TRUE(drawn[k].status);
        EXPECT_NEAR(own[k].phiFactor, DrawnAciPhi(strains[k], kDrawnFy / kDrawnEs), 1e-9);
        EXPECT_NEAR(drawn[k].phiFactor, DrawnAciPhi(strains[k], kDrawnYield), 1e-9);
        EXPECT_NEAR(drawn[k].phiFactor, own[k].phiFactor, 4.2e-4 + 1e-9);
    }
}

// AS 3600-2018 Table 2.2.2: under an axial compression smaller than N_ub, phi goes from 0.65 at
// N_ub to phi of bending at N = 0, N_ub being the axial force of the plane at which the extreme
// tension bar yields as the concrete reaches 0.003 (Table 2.2.2 note). A load's factor is that of
// its capacity, the failure point on its ray; loads whose failure points lie between the two,
// where N_ub moves phi: the drawn law gives the factor of the code's law, to the share of its
// rounded stresses (0.23 % at the yield point, a few 1e-4 in phi); a yield cut short at 0.001
// would put N_ub far deeper in compression and phi up by several hundredths.
TEST(DrawnBarLawPhi, As3600BalancedAxialForceComesFromTheDrawnYield)
{
    // The rounding of the drawn points moves N_ub and the loads' planes by a few 1e-4 of their
    // forces, phi by less than 2e-4 here; a yield cut short at 0.001 moves it by 0.0115 at
    // -200 kN.
    constexpr double kPhiTolerance = 1e-3;
    const std::vector<Vec3<double>> loads{
        {-200e3, -100e3, 0.0}, {-300e3, -100e3, 0.0}, {-100e3, -60e3, 0.0}, {-200e3, 60e3, 0.0}};
    const std::vector<CaseULSDetails> own =
        DrawnBeamCases(L"AS3600_18", L"32 MPa", L"D500N", false, {}, LOADACTION_LOAD, loads);
    const std::vector<CaseULSDetails> drawn =
        DrawnBeamCases(L"AS3600_18", L"32 MPa", L"D500N", true, {}, LOADACTION_LOAD, loads);
    ASSERT_EQ(own.size(), loads.size());
    ASSERT_EQ(drawn.size(), loads.size());
    for (std::size_t k = 0; k < loads.size(); ++k)
    {
        SCOPED_TRACE(::testing::Message() << "N = " << loads[k].x << ", M = " << loads[k].y);
        ASSERT_TRUE(own[k].status);
        ASSERT_TRUE(drawn[k].status);
        // Failure points between N_ub and N = 0: above the 0.65 of N_ub and below the 0.85 of
        // bending.
        EXPECT_GT(own[k].phiFactor, 0.65 + 1e-3);
        EXPECT_LT(own[k].phiFactor, 0.85 - 1e-3);
        EXPECT_NEAR(drawn[k].phiFactor, own[k].phiFactor, kPhiTolerance);
    }
}
