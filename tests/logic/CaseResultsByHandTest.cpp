// Case results of whole projects checked against closed-form section analyses worked out here:
// crack widths below and above the cracking moment, a prestressed girder under no external
// load, and deformations at and just past a strain limit.

#include "LogicTestSupport.h"

#include "VmUtil/Json.h"
#include "logic/CsvBuilder.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Kavro::Tests::kB;
using Kavro::Tests::kEs;
using Kavro::Tests::kH;
using Kavro::Tests::kPi;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

double Area(double diameter)
{
    return kPi * diameter * diameter / 4.0;
}

CBar PreloadedBar(double y, double z, double diameter, int grade, Preload preload = Preload())
{
    CBar bar;
    bar.SetPosition({y, z});
    bar.SetDiameter(diameter);
    bar.SetGrade(grade);
    bar.SetPreload(preload);
    return bar;
}

/// A project under `code` with one concrete rectangle (`profile`, millimetres) of grade
/// `concrete`, the bars `bars(document)` and one task of both limit states with `cases`, the
/// task set up further by `configure` before it is solved.
std::unique_ptr<PellixApp>
SolvedProject(const wchar_t* code, const wchar_t* concrete, const char* profile,
              const std::function<std::vector<CBar>(CPellixData&)>& bars, LoadAction action,
              const std::vector<Vec3<double>>& cases,
              const std::function<void(AnalysisTask&)>& configure = nullptr)
{
    auto app = std::make_unique<PellixApp>();
    CUnit units;
    units.SetUnitSi();
    app->New(code, units);
    CPellixData& data = *app->pData();
    data.setSurfaceRefinementPoints(200);
    CSecComp rectangle(MAT_CONCRETE, 0);
    rectangle.SetFromDesc(std::string(profile));
    rectangle.SetMaterialGrade(data.FindMaterial(concrete, MAT_CONCRETE).second);
    rectangle.SetBars(bars(data));
    CSection geometry(L"section");
    geometry.AddComponent(rectangle);
    app->AddSection(geometry);
    app->addTask(0);
    AnalysisTask& task = data.getSection(0).Task(0);
    task.m_state = LOADSTATE_ULS_SLS;
    task.m_action = action;
    for (std::size_t i = 0; i < cases.size(); ++i)
        app->setCaseInput(0, 0, static_cast<int>(i), cases[i]);
    if (configure)
        configure(task);
    app->SolveTask(data.getSection(0), 0);
    return app;
}

rapidjson::Document Results(PellixApp& app, const std::vector<int>& cases)
{
    rapidjson::Document doc;
    doc.SetObject();
    std::string err;
    EXPECT_TRUE(app.GetCaseResults(0, 0, cases, doc, err, false)) << err;
    return doc;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// ---- Crack widths: EN 1992-1-1 7.3.4 on a cracked elastic section ---------------------------

// The beam: 300 x 500, three 20 mm bars 50 mm above the bottom face, two 12 mm bars 50 mm below
// the top; C30/37 and B500B under EN 1992-1-1 with its recommended values, short-term load.
constexpr double kD = 0.45;
constexpr double kDTop = 0.05;
const double kAs = 3.0 * Area(0.020);
const double kAsTop = 2.0 * Area(0.012);
// EN 1992-1-1 Table 3.1, fck = 30 MPa.
const double kFctm = 0.30 * std::pow(30.0, 2.0 / 3.0) * 1e6;
const double kEcm = 22e9 * std::pow((30.0 + 8.0) / 10.0, 0.3);

std::vector<CBar> BeamBars(CPellixData& data)
{
    const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
    const double z = kH / 2 - 0.05;
    return {PreloadedBar(-0.1, -z, 0.020, rebar), PreloadedBar(0.0, -z, 0.020, rebar),
            PreloadedBar(0.1, -z, 0.020, rebar), PreloadedBar(-0.1, z, 0.012, rebar),
            PreloadedBar(0.1, z, 0.012, rebar)};
}

/// The moment at which the bottom fibre of the uncracked section reaches fctm: the bars count
/// (n - 1) times their area, since they displace the concrete.
double CrackingMoment()
{
    const double n = kEs / kEcm;
    const double area = kB * kH + (n - 1.0) * (kAs + kAsTop);
    const double fromBottom =
        (kB * kH * kH / 2 + (n - 1.0) * (kAs * (kH - kD) + kAsTop * (kH - kDTop))) / area;
    const double inertia = kB * kH * kH * kH / 12 + kB * kH * std::pow(kH / 2 - fromBottom, 2) +
                           (n - 1.0) * (kAs * std::pow(fromBottom - (kH - kD), 2) +
                                        kAsTop * std::pow(kH - kDTop - fromBottom, 2));
    return kFctm * inertia / fromBottom;
}

/// w_k = s_r,max (eps_sm - eps_cm), EN 1992-1-1 (7.8), (7.9), (7.11), for the sagging moment
/// `m` on the fully cracked section (no concrete in tension).
double CrackWidth(double m)
{
    const double n = kEs / kEcm;
    // Neutral axis depth: b x^2 / 2 + (n - 1) As' (x - d') = n As (d - x).
    const double a = kB / 2;
    const double b = (n - 1.0) * kAsTop + n * kAs;
    const double c = -((n - 1.0) * kAsTop * kDTop + n * kAs * kD);
    const double x = (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
    const double inertia = kB * x * x * x / 3 + (n - 1.0) * kAsTop * std::pow(x - kDTop, 2) +
                           n * kAs * std::pow(kD - x, 2);
    const double sigmaS = n * m * (kD - x) / inertia;

    // 7.3.2(3): h_c,eff = min(2.5 (h - d), (h - x) / 3, h / 2), the bars taken out of A_c,eff.
    const double hcEff = std::min({2.5 * (kH - kD), (kH - x) / 3, kH / 2});
    const double rho = kAs / (kB * hcEff - kAs);
    // (7.9) with kt = 0.6 for short-term load and alpha_e = Es / Ecm.
    const double epsS = sigmaS / kEs;
    const double difference =
        std::max(0.6 * epsS, epsS - 0.6 * kFctm * (1.0 + kEs / kEcm * rho) / (rho * kEs));
    // (7.11): cover 40 mm to the 20 mm bars at 100 mm spacing (below 5 (c + phi / 2)); k1 0.8
    // for high-bond bars, k2 0.5 for bending, k3 3.4 and k4 0.425 the recommended values.
    const double srMax = 3.4 * 0.040 + 0.8 * 0.5 * 0.425 * 0.020 / rho;
    return srMax * difference;
}

TEST(CaseResultsByHand, NoCrackWidthBelowTheCrackingMoment)
{
    const double mcr = CrackingMoment();
    ASSERT_GT(mcr, 30e3);
    ASSERT_LT(mcr, 60e3);
    // Sagging moments: tension at the bottom is a negative myy.
    const std::vector<Vec3<double>> moments = {{0.0, -0.8 * mcr, 0.0}, {0.0, -2.5 * mcr, 0.0}};
    std::unique_ptr<PellixApp> app = SolvedProject(
        L"EC2_04", L"C30/37", "STD R 500 300", BeamBars, LOADACTION_LOAD, moments,
        [](AnalysisTask& task) { task.m_code_options.SetCrackCalc(Design::CRACK_CALC_CODE); });

    const rapidjson::Document doc = Results(*app, {0, 1});
    const rapidjson::Value& below = doc["results"][0];
    const rapidjson::Value& above = doc["results"][1];
    EXPECT_STREQ(below["crackedStatus"].GetString(), "UNCRACKED");
    EXPECT_FALSE(below["cracked"].GetBool());
    EXPECT_EQ(below["crackWidth"].GetDouble(), 0.0);
    EXPECT_STREQ(above["crackedStatus"].GetString(), "CRACKED");
    const double width = CrackWidth(2.5 * mcr);
    EXPECT_NEAR(above["crackWidth"].GetDouble(), width, 1e-3 * width);

    // The CSV crack table lists no crack for the uncracked case, and the clipboard gives it a
    // width of 0.
    Kavro::Pellix::CsvBuilder csv(*app);
    Kavro::Pellix::CsvBuilder::CsvOptions options;
    options.sls.crackResults = true;
    const std::vector<std::string>& lines = csv.BuildCaseDetails(0, 0, {0, 1}, options);
    int belowRows = 0;
    int aboveRows = 0;
    for (const std::string& line : lines)
    {
        belowRows += line.rfind("1,1,1,", 0) == 0;
        aboveRows += line.rfind("1,1,2,", 0) == 0;
    }
    EXPECT_EQ(belowRows, 0);
    EXPECT_GT(aboveRows, 0);

    rapidjson::Document request;
    request.Parse(R"({"iSec": 0, "iTask": 0, "range": {"start": {"case": 0, "col": 0},
                     "end": {"case": 1, "col": 200}}, "options": {"sls": {"cracking": true}}})");
    std::string text;
    ASSERT_TRUE(app->CopyTaskData(request, text));
    const std::vector<std::string> rows = Split(text, '\n');
    ASSERT_EQ(rows.size(), 2U) << text;
    std::vector<std::string> widths;
    for (const std::string& row : rows)
    {
        const std::vector<std::string> cells = Split(row.substr(0, row.find('\r')), '\t');
        for (std::size_t i = 0; i + 1 < cells.size(); ++i)
            if (cells[i] == "UNCRACKED" || cells[i] == "CRACKED")
                widths.push_back(cells[i + 1]);
    }
    ASSERT_EQ(widths.size(), 2U) << text;
    EXPECT_EQ(std::stod(widths[0]), 0.0) << text;
    EXPECT_GT(std::stod(widths[1]), 0.0) << text;
}

// ---- A pretensioned girder under its prestress alone ----------------------------------------

// 400 x 800, C40/50, six 15.2 mm Y1860S7 strands 200 mm below the centroid, each stressed to
// 1000 MPa before release; EN 1992-1-1 (UK annex) short-term moduli.
constexpr double kGirderB = 0.4;
constexpr double kGirderH = 0.8;
constexpr double kStrandZ = -0.2;
constexpr double kPrestress = 1000e6;
constexpr double kEp = 195e9; // EN 1992-1-1 3.3.6(3)
const double kStrands = 6.0 * Area(0.0152);
const double kGirderEcm = 22e9 * std::pow((40.0 + 8.0) / 10.0, 0.3); // Table 3.1

std::vector<CBar> Strands(CPellixData& data)
{
    const int strand = data.FindMaterial(L"Y1860S7", MAT_REINFORCEMENT).second;
    std::vector<CBar> bars;
    for (int i = 0; i < 6; ++i)
        bars.push_back(PreloadedBar(-0.15 + 0.06 * i, kStrandZ, 0.0152, strand,
                                    Preload(PRELOAD_STRESS, kPrestress)));
    return bars;
}

TEST(CaseResultsByHand, PrestressAloneOfAPretensionedGirder)
{
    std::unique_ptr<PellixApp> app = SolvedProject(L"EC2_GB_04", L"C40/50", "STD R 800 400",
                                                   Strands, LOADACTION_LOAD, {{0.0, 0.0, 0.0}});
    const rapidjson::Document doc = Results(*app, {0});
    const rapidjson::Value& result = doc["results"][0];

    // The transfer force P = Ap sigma_p acts on the transformed section (strands n - 1 times
    // their area): sigma = -P / A -/+ P e y / I, elastic shortening included.
    const double n = kEp / kGirderEcm;
    const double force = kStrands * kPrestress;
    const double area = kGirderB * kGirderH + (n - 1.0) * kStrands;
    const double centroid = (n - 1.0) * kStrands * kStrandZ / area;
    const double eccentricity = centroid - kStrandZ;
    const double inertia = kGirderB * std::pow(kGirderH, 3) / 12 +
                           kGirderB * kGirderH * centroid * centroid +
                           (n - 1.0) * kStrands * eccentricity * eccentricity;
    const auto stress = [&](double z)
    { return -force / area - force * eccentricity * (centroid - z) / inertia; };
    const double top = stress(kGirderH / 2);
    const double bottom = stress(-kGirderH / 2);
    const double curvature = force * eccentricity / (kGirderEcm * inertia);
    ASSERT_GT(top, 0.0);
    ASSERT_LT(top, 3e6) << "below fctm: the girder stays uncracked";
    ASSERT_LT(bottom, -8e6);

    // Strength part: the plane of the prestress alone, at no utilisation.
    ASSERT_TRUE(result.HasMember("status")) << Util::JSONUtility::GetJsonStringUtf8(result);
    EXPECT_TRUE(result["status"].GetBool());
    EXPECT_EQ(result["utilisation"].GetDouble(), 0.0);
    ASSERT_TRUE(result.HasMember("deformation"));
    EXPECT_GT(result["deformation"]["kyy"].GetDouble(), 0.0) << "hogging under the prestress";
    EXPECT_TRUE(result.HasMember("stressStrainSummary"));

    // Serviceability part: the elastic section under P.
    EXPECT_STREQ(result["crackedStatus"].GetString(), "UNCRACKED");
    EXPECT_EQ(result["crackWidth"].GetDouble(), 0.0);
    const rapidjson::Value& plane = result["deformationsUncracked"];
    EXPECT_NEAR(plane["kyy"].GetDouble(), curvature, 2e-3 * curvature);
    const double axial = (stress(0.0)) / kGirderEcm;
    EXPECT_NEAR(plane["ex"].GetDouble(), axial, 2e-3 * std::fabs(axial));
    const rapidjson::Value& concrete = result["slsStressStrainSummary"]["uncracked"]["concrete"];
    EXPECT_NEAR(concrete["stressMin"].GetDouble(), bottom, 2e-3 * std::fabs(bottom));
    EXPECT_NEAR(concrete["stressMax"].GetDouble(), top, 2e-3 * std::fabs(bottom));
    // The strands keep sigma_p less the elastic shortening at their level.
    const double strand = kPrestress + n * stress(kStrandZ);
    const rapidjson::Value& rebar = result["slsStressStrainSummary"]["uncracked"]["rebar"];
    EXPECT_NEAR(rebar["stressMax"].GetDouble(), strand, 1e-3 * strand);
}

// ---- Deformations at a strain limit --------------------------------------------------------

TEST(CaseResultsByHand, DeformationAtTheStrainLimitKeepsItsLoad)
{
    // Curvature 0.014 /m about the centre: the top fibre, 250 mm up, at eps_cu2 = 0.0035
    // (EN 1992-1-1 Table 3.1), exactly; the next curvature a hair beyond.
    const double k = 0.014;
    std::unique_ptr<PellixApp> app =
        SolvedProject(L"EC2_04", L"C30/37", "STD R 500 300", BeamBars, LOADACTION_DEFORMATION,
                      {{0.0, -k, 0.0}, {0.0, -k * (1.0 + 1e-9), 0.0}});
    const rapidjson::Document doc = Results(*app, {0, 1});
    const rapidjson::Value& at = doc["results"][0];
    const rapidjson::Value& past = doc["results"][1];
    EXPECT_EQ(at["deformationUtilisation"].GetDouble(), 1.0);
    ASSERT_TRUE(at.HasMember("load")) << Util::JSONUtility::GetJsonStringUtf8(at);
    // The plane is a point of the capacity surface, not a load beyond a facet of it.
    EXPECT_TRUE(at["status"].GetBool()) << Util::JSONUtility::GetJsonStringUtf8(at);
    EXPECT_NEAR(at["utilisation"].GetDouble(), 1.0, 1e-3);

    // The load of that plane (neutral axis at the centre, x = 250 mm) in closed form:
    // parabola-rectangle block with fcd = fck / 1.5 (EN 1992-1-1 3.1.7, alpha_cc 1.0), bars at
    // 2.8 per mille past fyd = 500 / 1.15 MPa on the grade's branch (3.2.7), the top bars
    // displacing concrete at fcd.
    CPellixData& data = *app->pData();
    const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
    const bool inclined =
        data.ReinforcementMaterial(rebar).Model(LOADSTATE_ULS).Tension() == MATMODEL_ELAS_HARD;
    const double fcd = 30e6 / 1.5;
    const double fyd = 500e6 / 1.15;
    const double strain = k * 0.2;
    const double bar =
        fyd +
        (inclined ? (1.08 * 500e6 / 1.15 - fyd) / (0.05 - fyd / kEs) * (strain - fyd / kEs) : 0.0);
    const double x = kH / 2;
    const double r = 0.002 / 0.0035;
    const double block = kB * x * fcd * (1.0 - r / 3.0);
    const double depth = x * (0.5 - r / 3.0 + r * r / 12.0) / (1.0 - r / 3.0);
    const double top = kAsTop * (bar - fcd);
    const double axial = block + top - kAs * bar;
    const double moment = block * (kH / 2 - depth) + top * 0.2 + kAs * bar * 0.2;
    EXPECT_NEAR(at["load"]["fx"].GetDouble(), -axial, 1e-9 * moment);
    EXPECT_NEAR(at["load"]["myy"].GetDouble(), -moment, 1e-9 * moment);
    EXPECT_GT(past["deformationUtilisation"].GetDouble(), 1.0);
    EXPECT_FALSE(past["status"].GetBool());
    EXPECT_FALSE(past.HasMember("load"));
}

} // namespace
