// A section's response is continuous in the position of its bars: a bar centred on a face or a
// corner of the concrete, and the same bar a millionth of a millimetre inside or outside, give
// the same loads for the same planes to rounding. A bar across a face takes the place of the
// concrete only where it lies within the outline, so nothing flips where its centre crosses it.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"

#include "logic/PellixApp.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Named apart: the test sources of a folder are compiled together.
namespace BarOnFace
{
namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;
using namespace Kavro::Tests;

struct CodeCase
{
    const char* name;
    const wchar_t* code;
    const wchar_t* concrete;
    const wchar_t* rebar;
};

/// Bar groups of a 300 wide, 500 deep beam (y across, z up, millimetres) with their bars a
/// distance `off` beyond the face or corner they sit on (negative: inside).
struct Layout
{
    const char* name;
    std::vector<std::string> (*groups)(double off);
};

const CodeCase kCodes[] = {
    {"EC2", L"EC2_GB_04", L"C30/37", L"B500B"},
    {"BS 8110", L"BS8110_97", L"C30", L"Grade 460"},
};

/// A bar moved by 1e-6 mm across a face moves about 1e-7 of its area across it: far below this.
constexpr double kRounding = 1e-7;

std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string Line(double y1, double z1, double y2, double z2, int count)
{
    return "LINE " + Number(y1) + "," + Number(z1) + " " + Number(y2) + "," + Number(z2) + " " +
           std::to_string(count);
}

const Layout kLayouts[] = {
    // Bars centred on the two side faces, in the tension and the compression zone.
    {"bars on the side faces",
     [](double off)
     {
         const double y = 150.0 + off;
         return std::vector<std::string>{Line(-y, -200, y, -200, 3), Line(-y, 200, y, 200, 2)};
     }},
    // Bars centred on the four corners, and one on the bottom face.
    {"bars on the corners",
     [](double off)
     {
         const double y = 150.0 + off;
         const double z = 250.0 + off;
         return std::vector<std::string>{Line(-y, -z, y, -z, 2), Line(-y, z, y, z, 2),
                                         Line(0, -z, 0, -z, 1)};
     }},
};

/// An app holding the beam with the layout's bars `off` beyond their faces, under `code`, and
/// one ULS + SLS task with the given cases ((N, Myy, Mzz) in N and N·m), solved.
void SolveBeam(PellixApp& app, const CodeCase& code, const Layout& layout, double off,
               const std::vector<Vec3<double>>& cases)
{
    CUnit units;
    units.SetUnitSi();
    app.New(code.code, units);
    CPellixData& data = *app.pData();
    const int concrete = data.FindMaterial(code.concrete, MAT_CONCRETE).second;
    const int rebar = data.FindMaterial(code.rebar, MAT_REINFORCEMENT).second;
    EXPECT_GE(concrete, 0);
    EXPECT_GE(rebar, 0);
    CSecComp beam = Component(MAT_CONCRETE, "STD R 500 300", concrete);
    for (const std::string& group : layout.groups(off))
        AddBarInput(beam, group + " " + BarGrade(data, rebar) + "16");
    CSection geometry(L"bars on the faces");
    geometry.AddComponent(beam);
    app.AddSection(geometry);
    app.generateRebar(data.getSection(0));
    app.addTask(0);
    data.getSection(0).Task(0).m_state = LOADSTATE_ULS_SLS;
    for (std::size_t i = 0; i < cases.size(); ++i)
        app.setCaseInput(0, 0, static_cast<int>(i), cases[i]);
    app.SolveTask(data.getSection(0), 0);
}

/// The loads that the solved task's strength and uncracked serviceability meshes give for a
/// few planes, each (N, Myy, Mzz) in N and N·m.
std::vector<Vec3<double>> Loads(const CodeCase& code, const Layout& layout, double off)
{
    PellixApp app;
    SolveBeam(app, code, layout, off, {Vec3<double>{0.0, 60e3, 0.0}});
    CPellixData& data = *app.pData();
    const AnalysisTask& task = data.getSection(0).Task(0);
    std::vector<Vec3<double>> loads;
    if (!task.m_result || !task.m_result->m_uls || !task.m_result->m_slsUncracked)
    {
        ADD_FAILURE() << "not solved";
        return loads;
    }
    // (ex, kyy, kzz), tension positive: the top face compressed, the bottom face compressed,
    // and a compressed section bent about both axes, so that the bars on every face and
    // corner lie in compressed concrete in one plane or another.
    const Deformation ulsPlanes[] = {
        {0.0005, -0.012, 0.0}, {0.0005, 0.012, 0.0}, {-0.0012, 0.004, -0.006}};
    const Deformation slsPlanes[] = {
        {0.0, -0.001, 0.0}, {0.0, 0.001, 0.0}, {-0.0003, 0.0006, -0.0008}};
    for (const Deformation& d : ulsPlanes)
    {
        const PellixLoad l = task.m_result->m_uls->GetResponseTo(d).load;
        loads.push_back({l.fx, l.myy, l.mzz});
    }
    for (const Deformation& d : slsPlanes)
    {
        const PellixLoad l = task.m_result->m_slsUncracked->GetResponseTo(d).load;
        loads.push_back({l.fx, l.myy, l.mzz});
    }
    return loads;
}

/// What a case reports: its strength utilisation, the plane at its failure point and the plane
/// that answers its load, and its crack width.
struct CaseResult
{
    double utilisation = 0.0;
    Deformation failure;
    Deformation plane;
    double crackWidth = 0.0;
};

/// Bending about the strong axis; a compressed section bent about both axes, whose limiting
/// planes turn about a corner, in two quadrants (N, Myy, Mzz in N and N·m). Each cracks the
/// serviceability section under one code or the other.
const std::vector<Vec3<double>> kCases = {
    {0.0, 60e3, 0.0}, {-100e3, 50e3, -30e3}, {-300e3, -90e3, 45e3}};

std::vector<CaseResult> CaseResults(const CodeCase& code, const Layout& layout, double off)
{
    PellixApp app;
    SolveBeam(app, code, layout, off, kCases);
    std::vector<int> asked;
    for (std::size_t i = 0; i < kCases.size(); ++i)
        asked.push_back(static_cast<int>(i));
    std::string err;
    std::vector<PellixApp::CaseSlot> slots;
    EXPECT_TRUE(app.CompileCaseResults(0, 0, asked, err, slots, OutputOptions(true))) << err;
    std::vector<CaseResult> results(kCases.size());
    for (const auto& [index, details] : slots)
    {
        CaseResult& r = results.at(static_cast<std::size_t>(index));
        r.utilisation = details.first.utilisation;
        r.failure = details.first.deformationAtFailure;
        r.plane = details.first.deformation;
        r.crackWidth = details.second.maxCrackWidth.value_or(-1.0);
    }
    return results;
}

/// Curvatures compared to a share of the plane's whole curvature.
void ExpectSameCurvature(const Deformation& a, const Deformation& b, double share)
{
    const double k = std::hypot(a.kyy, a.kzz);
    EXPECT_NEAR(b.kyy, a.kyy, share * k) << "kyy";
    EXPECT_NEAR(b.kzz, a.kzz, share * k) << "kzz";
}

/// Calls `check` with each code and layout, under its trace. Under a sanitizer, where a solve
/// costs tens of times more, half the layouts under each code, turning from code to code and
/// from run to run.
template <class Check> void ForEachCodeAndLayout(Check&& check)
{
    const Kavro::Tests::SanitizerShare share(2);
    SCOPED_TRACE(share.Trace());
    for (std::size_t c = 0; c < std::size(kCodes); ++c)
        for (std::size_t l = 0; l < std::size(kLayouts); ++l)
        {
            if (!share.Takes(c + l))
                continue;
            SCOPED_TRACE(std::string(kCodes[c].name) + ", " + kLayouts[l].name);
            check(kCodes[c], kLayouts[l]);
        }
}

} // namespace

// The case results end to end. On the corners, under EN 1992-1-1 (parabola-rectangle law, its
// stress ending at the ultimate strain, 3.1.7) and BS 8110-1 (3.4.4.4), a bar centred on the
// compressed corner once displaced no concrete as soon as its centre lay beyond the corner at
// the strain limit, and the utilisation moved by some 2e-3; just outside, a plane whose load
// lay on the case's ray inside the capacity (a fold of the limit surface) gave twice the
// utilisation.
TEST(BarOnFaceSection, ABarOnAFaceOrCornerAndJustEitherSideOfItGivesTheSameCaseResults)
{
    // The failure point is searched to 1e-10 of the ray's length; the plane that answers the
    // load to the load search's tolerance (1 % of the load), which bounds its curvature's
    // agreement. The report of the fault moved the curvature by 6 %.
    constexpr double kRay = 1e-5;
    constexpr double kLoadSearch = 0.01;
    const double offsets[] = {1e-6, -1e-6};
    ForEachCodeAndLayout(
        [&](const CodeCase& code, const Layout& layout)
        {
            const std::vector<CaseResult> onFace = CaseResults(code, layout, 0.0);
            for (const double off : offsets)
            {
                SCOPED_TRACE("moved by " + Number(off) + " mm");
                const std::vector<CaseResult> moved = CaseResults(code, layout, off);
                for (std::size_t i = 0; i < kCases.size(); ++i)
                {
                    SCOPED_TRACE("case " + std::to_string(i + 1));
                    const CaseResult& a = onFace[i];
                    const CaseResult& b = moved[i];
                    ASSERT_TRUE(a.utilisation > 0.0 && a.utilisation < 1.0) << a.utilisation;
                    // Every case cracks with its bars in tension, on a face or not.
                    ASSERT_TRUE(a.crackWidth > 0.0 && std::isfinite(a.crackWidth));
                    EXPECT_NEAR(b.utilisation, a.utilisation, kRay * a.utilisation);
                    ExpectSameCurvature(a.failure, b.failure, kRay);
                    ExpectSameCurvature(a.plane, b.plane, kLoadSearch);
                    EXPECT_NEAR(b.crackWidth, a.crackWidth, 1e-5 * a.crackWidth);
                }
            }
        });
}

TEST(BarOnFaceSection, ABarOnAFaceOrCornerAndJustEitherSideOfItGivesTheSameLoads)
{
    // Millimetres beyond the face; the report of the fault moved its bars by 1e-5 mm.
    const double offsets[] = {1e-6, -1e-6, 1e-5, -1e-5};
    ForEachCodeAndLayout(
        [&](const CodeCase& code, const Layout& layout)
        {
            const std::vector<Vec3<double>> onFace = Loads(code, layout, 0.0);
            ASSERT_EQ(onFace.size(), 6u);
            for (const double off : offsets)
            {
                SCOPED_TRACE("moved by " + Number(off) + " mm");
                const std::vector<Vec3<double>> moved = Loads(code, layout, off);
                ASSERT_EQ(moved.size(), onFace.size());
                for (std::size_t i = 0; i < moved.size(); ++i)
                {
                    SCOPED_TRACE(i < 3 ? "strength plane " + std::to_string(i + 1)
                                       : "serviceability plane " + std::to_string(i - 2));
                    const Vec3<double>& a = onFace[i];
                    const Vec3<double>& b = moved[i];
                    // Moments over a tenth of a metre compare with the axial force.
                    const double size =
                        std::max({std::abs(a.x), 10.0 * std::abs(a.y), 10.0 * std::abs(a.z)});
                    ASSERT_GT(size, 0.0);
                    EXPECT_NEAR(b.x, a.x, kRounding * size) << "N";
                    EXPECT_NEAR(b.y, a.y, 0.1 * kRounding * size) << "Myy";
                    EXPECT_NEAR(b.z, a.z, 0.1 * kRounding * size) << "Mzz";
                }
            }
        });
}

} // namespace BarOnFace
