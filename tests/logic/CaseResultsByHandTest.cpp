// Case results of whole projects checked against closed-form section analyses worked out here:
// crack widths below and above the cracking moment, a prestressed girder under no external
// load, and deformations at and just past a strain limit.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"

#include "VmUtil/Json.h"
#include "logic/CsvBuilder.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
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

// ---- Crack widths where the tension zone holds no tension steel -----------------------------

/// The remark of a component whose tension zone holds no tension steel.
constexpr const char* kNoSteelRemark =
    "The crack width is reported as zero because there is no reinforcement in the effective "
    "concrete area.";

/// Whether any crack record of the case's serviceability details carries the remark.
bool HasNoSteelRemark(const std::map<int, std::vector<Kavro::Data::Pellix::CCrack>>& cracks)
{
    for (const auto& [component, records] : cracks)
        for (const Kavro::Data::Pellix::CCrack& crack : records)
            for (const std::string& remark : crack.CSA_S6_Parameters().Remarks())
                if (remark == kNoSteelRemark)
                    return true;
    return false;
}

TEST(CaseResultsByHand, BarsCentredOnTheSideFacesAreTheTensionSteelOfTheCrackWidth)
{
    // The 300 x 500 beam with its two 20 mm tension bars centred on the side faces, 50 mm above
    // the bottom, and 65 kN·m sagging: a cracked section whose bars carry about 250 MPa. Bars
    // on a face once counted as outside the tension zone, and the width came out nil.
    const double d = 0.45;
    const double as = 2.0 * Area(0.020);
    const std::vector<Vec3<double>> moment = {{0.0, -65e3, 0.0}};
    const auto bars = [](CPellixData& data)
    {
        const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
        return std::vector<CBar>{PreloadedBar(-kB / 2, -0.2, 0.020, rebar),
                                 PreloadedBar(kB / 2, -0.2, 0.020, rebar)};
    };

    // The fully cracked elastic section: b x^2 / 2 = n As (d - x).
    const double n = kEs / kEcm;
    const double x = (-n * as + std::sqrt(n * as * n * as + 2.0 * kB * n * as * d)) / kB;
    const double inertia = kB * x * x * x / 3.0 + n * as * (d - x) * (d - x);
    const double epsS = n * 65e3 * (d - x) / inertia / kEs;
    ASSERT_GT(epsS * kEs, 240e6);
    ASSERT_LT(epsS * kEs, 260e6);
    // EN 1992-1-1 7.3.4(3): the bars are 300 mm apart, more than 5 (c + phi / 2) = 250 mm, so
    // for the section as a whole ("CODE") s_r,max = 1.3 (h - x) (7.14).
    const double srMax = 1.3 * (kH - x);
    // 7.3.2(3): h_c,eff = min(2.5 (h - d), (h - x) / 3, h / 2) = 125 mm over the full width; both
    // bars lie in it, each with the half of its area inside the outline taking the place of
    // concrete (Ac,eff is the concrete of the area) and being the steel within the area (7.10).
    // (7.9) with kt = 0.6 for short-term load.
    const double hcEff = std::min({2.5 * (kH - d), (kH - x) / 3.0, kH / 2.0});
    const double rho = (as / 2.0) / (kB * hcEff - as / 2.0);
    const double code =
        srMax * std::max(0.6 * epsS, epsS - 0.6 * kFctm * (1.0 + n * rho) / (rho * kEs));
    // Per bar ("LOCAL"): a bar has no cover to the side face across which it lies, so its
    // effective area is taken about the bottom face, 50 mm below its centre: 2.5 · 50 = 125 mm
    // deep (less than (h - x) / 3 and h / 2), 2.5 · 50 = 125 mm along the face towards the
    // other bar (half way to it would be 150) and, the other way, up to the side face, beyond
    // which there is no concrete: 125 x 125 mm less the half of the bar inside, which is the
    // steel of the area, as for the section. The bar is bonded, but its neighbour lies 300 mm
    // away, more than 5 (c + phi / 2) = 250 mm with c = 40 mm to the bottom face, so 7.3.4(3)
    // bounds its spacing by (7.14) as for the section, s_r,max = 1.3 (h - x); (7.9) with
    // kt = 0.4, alpha_e = Es / Ecm and its own area.
    const double barArea = Area(0.020);
    const double localRho = (barArea / 2.0) / (0.125 * 0.125 - barArea / 2.0);
    const double cover = 0.04;
    ASSERT_GT(0.3, 5.0 * (cover + 0.010));
    const double localSr = srMax;
    ASSERT_LT(0.125, (kH - x) / 3.0);
    const double local = localSr * std::max(0.6 * epsS, epsS - 0.4 * kFctm * (1.0 + n * localRho) /
                                                                   (localRho * kEs));

    const struct
    {
        const wchar_t* code;
        Design::CrackCalc calc;
        double width;
    } cases[] = {{L"EC2_04", Design::CRACK_CALC_CODE, code},
                 {L"EC2_GB_04", Design::CRACK_CALC_CODE, code},
                 {L"EC2_GB_04", Design::CRACK_CALC_LOCAL, local}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(to_string(c.code) + (c.calc == Design::CRACK_CALC_CODE ? " CODE" : " LOCAL"));
        std::unique_ptr<PellixApp> app =
            SolvedProject(c.code, L"C30/37", "STD R 500 300", bars, LOADACTION_LOAD, moment,
                          [&](AnalysisTask& task) { task.m_code_options.SetCrackCalc(c.calc); });
        const rapidjson::Document doc = Results(*app, {0});
        const rapidjson::Value& result = doc["results"][0];
        EXPECT_STREQ(result["crackedStatus"].GetString(), "CRACKED");
        EXPECT_NEAR(result["crackWidth"].GetDouble(), c.width, 1e-3 * c.width);
    }
}

/// Three 20 mm bars of `grade` 50 mm above the bottom face of the 300 x 500 beam, and two
/// 12 mm bars 50 mm below the top when `top`.
std::vector<CBar> Bars(CPellixData& data, const wchar_t* grade, bool top)
{
    const int rebar = data.FindMaterial(grade, MAT_REINFORCEMENT).second;
    const double z = kH / 2 - 0.05;
    std::vector<CBar> bars = {PreloadedBar(-0.1, -z, 0.020, rebar),
                              PreloadedBar(0.0, -z, 0.020, rebar),
                              PreloadedBar(0.1, -z, 0.020, rebar)};
    if (top)
        for (const double y : {-0.1, 0.1})
            bars.push_back(PreloadedBar(y, z, 0.012, rebar));
    return bars;
}

TEST(CaseResultsByHand, ATensionZoneWithoutBarsHasNoCrackWidth)
{
    // The beam with bars at the bottom only, 400 kN of compression and 60 kN·m hogging: the
    // tension zone at the top holds no bar. Then the mirror image, sagging with the bars in
    // tension.
    const std::vector<Vec3<double>> cases = {{-400e3, 60e3, 0.0}, {-400e3, -60e3, 0.0}};
    const struct
    {
        const wchar_t* code;
        const wchar_t* concrete;
        const wchar_t* rebar;
        bool common; // the crack-width method of BS 8110-2 3.8.3 equation 12
    } codes[] = {{L"IS456_2000", L"M30", L"Fe 500", true},
                 {L"AS3600_18", L"32 MPa", L"D500N", true},
                 {L"ACI318M_19", L"28 MPa", L"Grade 420", true},
                 {L"CSA_A23_3_14", L"30 MPa", L"400W", true},
                 {L"CSA_S6_14", L"30 MPa", L"400W", false}};
    // Under a sanitizer, where a solve costs tens of times more, half the codes, turning from
    // run to run.
    const Kavro::Tests::SanitizerShare share(2);
    SCOPED_TRACE(share.Trace());
    for (std::size_t i = 0; i < std::size(codes); ++i)
    {
        if (!share.Takes(i))
            continue;
        const auto& c = codes[i];
        SCOPED_TRACE(to_string(c.code));
        std::unique_ptr<PellixApp> app = SolvedProject(
            c.code, c.concrete, "STD R 500 300",
            [&](CPellixData& data) { return Bars(data, c.rebar, false); }, LOADACTION_LOAD,
            cases);
        const rapidjson::Document doc = Results(*app, {0, 1});
        ASSERT_TRUE(doc.HasMember("results"));
        const rapidjson::Value& hogging = doc["results"][0];
        EXPECT_TRUE(hogging["status"].GetBool());
        // Its stresses, and no width.
        ASSERT_TRUE(hogging.HasMember("slsStressStrainSummary"))
            << Util::JSONUtility::GetJsonStringUtf8(hogging);
        const rapidjson::Value& uncracked = hogging["slsStressStrainSummary"]["uncracked"];
        EXPECT_TRUE(uncracked.HasMember("concrete") && uncracked.HasMember("rebar"));
        EXPECT_LT(uncracked["rebar"]["stressMax"].GetDouble(), 0.0) << "the bars are compressed";
        EXPECT_GT(uncracked["concrete"]["strainMax"].GetDouble(), 0.0) << "the top in tension";
        ASSERT_TRUE(hogging.HasMember("crackWidth"));
        EXPECT_EQ(hogging["crackWidth"].GetDouble(), 0.0);

        const SlsOutputOptions all(true);
        const CaseSLSDetails hog = app->CaseSLSDetails(0, 0, 0, all, false);
        ASSERT_FALSE(hog.crackResults.empty());
        for (const auto& [component, records] : hog.crackResults)
            for (const Kavro::Data::Pellix::CCrack& crack : records)
                EXPECT_EQ(crack.Width(false), 0.0);
        EXPECT_TRUE(HasNoSteelRemark(hog.crackResults));

        // The mirror image keeps the widths of the code's formula.
        const rapidjson::Value& sagging = doc["results"][1];
        EXPECT_TRUE(sagging["status"].GetBool());
        const CaseSLSDetails sag = app->CaseSLSDetails(0, 0, 1, all, false);
        const PellixSection& section = app->pData()->getSection(0);
        const auto raw =
            app->GetCrackResults(section, section.Tasks()[0], sag.responseDeformations);
        EXPECT_FALSE(HasNoSteelRemark(raw));
        if (!c.common)
            continue;
        // The uncracked plane, as these codes' concrete has no cracked tension law. Equation
        // 12 at the two bottom corners: a_cr from the corner bar, c_min 40 mm, h - x the
        // distance from the fibre to the neutral axis (strain over the normal curvature).
        const Deformation& plane = sag.responseDeformations[kSlsUncracked];
        const double curvature = std::hypot(plane.kyy, plane.kzz);
        const double acr = std::hypot(0.05, 0.05) - 0.010;
        const double cmin = 0.05 - 0.010;
        double expected = 0.0;
        for (const double y : {-0.15, 0.15})
        {
            const double strain = plane.StrainAt({y, -kH / 2});
            const double hx = strain / curvature;
            expected = std::max(expected, 3 * acr * strain / (1 + 2 * (acr - cmin) / hx));
        }
        ASSERT_GT(expected, 0.0);
        double widest = 0.0;
        for (const Kavro::Data::Pellix::CCrack& crack : raw.at(0))
            widest = std::max(widest, crack.Width(false));
        EXPECT_NEAR(widest, expected, 1e-6 * expected);
        EXPECT_NEAR(sagging["crackWidth"].GetDouble(),
                    sagging["cracked"].GetBool() ? expected : 0.0, 1e-6 * expected);
    }
}

TEST(CaseResultsByHand, CsaS6SectionInCompressionTensionAndBending)
{
    // The beam with bars top and bottom in the code's own grades: pure compression; 150 kN of
    // tension, about 1 MPa on the uncracked section, below fcr = 0.4 sqrt(30) = 2.2 MPa
    // (CSA S6 8.4.1.8), so uncracked; sagging well past cracking; and compression with a
    // tension zone at the top that holds the two 12 mm bars only in compression.
    const struct
    {
        Vec3<double> load;
        bool remark; // no tension steel
        bool width;
    } cases[] = {{{-2000e3, 0.0, 0.0}, true, false},
                 {{150e3, 0.0, 0.0}, false, false},
                 {{0.0, -90e3, 0.0}, false, true},
                 {{-1500e3, 40e3, 0.0}, true, false}};
    std::vector<Vec3<double>> loads;
    for (const auto& c : cases)
        loads.push_back(c.load);
    std::unique_ptr<PellixApp> app = SolvedProject(
        L"CSA_S6_14", L"30 MPa", "STD R 500 300",
        [](CPellixData& data) { return Bars(data, L"400W", true); }, LOADACTION_LOAD, loads);
    const rapidjson::Document doc = Results(*app, {0, 1, 2, 3});
    ASSERT_TRUE(doc.HasMember("results"));
    ASSERT_EQ(doc["results"].Size(), 4U);
    const SlsOutputOptions all(true);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const rapidjson::Value& result = doc["results"][i];
        EXPECT_TRUE(result["status"].GetBool());
        EXPECT_TRUE(result.HasMember("slsStressStrainSummary"));
        ASSERT_TRUE(result.HasMember("crackWidth"));
        const CaseSLSDetails details = app->CaseSLSDetails(0, 0, i, all, false);
        ASSERT_EQ(details.crackResults.count(0), 1U);
        ASSERT_EQ(details.crackResults.at(0).size(), 1U);
        EXPECT_EQ(HasNoSteelRemark(details.crackResults), cases[i].remark);
        if (cases[i].width)
            EXPECT_GT(result["crackWidth"].GetDouble(), 0.0);
        else
            EXPECT_EQ(result["crackWidth"].GetDouble(), 0.0);
        EXPECT_EQ(details.crackResults.at(0).front().Width(false),
                  result["crackWidth"].GetDouble());
    }
}

} // namespace
