#include "SolverTestSupport.h"

#include "solver/CKappaEIChart.h"

#include "VmData/CSection.h"
#include "VmUtil/Unit.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "solver/CInterpolateStrain.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Tarnex::Pellix9::Solver;

namespace
{

using Kavro::SolverTests::Bar;

struct Project
{
    CPellixData data{L"EC2_GB_04", CUnit()};
    PellixSection section;
    int concrete = 0;
    int rebar = 0;

    Project()
    {
        data.setSurfaceRefinementPoints(200);
        concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
        rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
        CSecComp beam(MAT_CONCRETE, 0);
        if (!beam.SetFromDesc(std::string("STD R 500 300")))
            throw std::runtime_error("beam outline");
        beam.SetMaterialGrade(concrete);
        beam.SetBars({Bar(-0.1, -0.2, 0.02, rebar), Bar(0.0, -0.2, 0.02, rebar),
                      Bar(0.1, -0.2, 0.02, rebar), Bar(-0.1, 0.2, 0.012, rebar),
                      Bar(0.1, 0.2, 0.012, rebar)});
        CSection geometry(L"beam");
        geometry.AddComponent(beam);
        section = PellixSection(geometry);
        AnalysisTask& task = section.AddTask();
        task.m_state = LOADSTATE_ULS_SLS;
        task.m_load_term = LOADTERM_SHORT;
        task.m_action = LOADACTION_LOAD;
        Solver::SolveTask(data, section, 0);
    }
};

} // namespace

TEST(KappaEIChart, MomentsOfTheChart)
{
    using kappa_ei_chart_utils::ChartMoments;
    ASSERT_EQ(CKappaEIChart::NoOfChartPoints, 60);
    // No cracking: max(Mu / 1000, 100), then steps of Mu / 59.
    const double mu = 5900e3;
    const std::vector<double> plain = ChartMoments(mu, 0.0, true, 60);
    ASSERT_EQ(plain.size(), 60U);
    EXPECT_DOUBLE_EQ(plain[0], 5900.0);
    for (int i = 1; i < 60; ++i)
        EXPECT_NEAR(plain[static_cast<std::size_t>(i)], i * 100e3, 1e-6) << i;
    EXPECT_DOUBLE_EQ(ChartMoments(50e3, 0.0, true, 60)[0], 100.0);

    // The cracking moment replaces the first step above it, once.
    const std::vector<double> cracked = ChartMoments(mu, 250e3, false, 60);
    EXPECT_NEAR(cracked[2], 200e3, 1e-6);
    EXPECT_DOUBLE_EQ(cracked[3], 250e3);
    EXPECT_NEAR(cracked[4], 400e3, 1e-6);
    // Above the ultimate moment nothing is replaced.
    const std::vector<double> above = ChartMoments(mu, 2 * mu, false, 60);
    for (std::size_t i = 1; i < 60; ++i)
        EXPECT_NEAR(above[i], plain[i], 1e-6);

    const auto load = kappa_ei_chart_utils::GetLoadVector(30.0, -5e3, 2e3);
    EXPECT_DOUBLE_EQ(load.fx, -5e3);
    EXPECT_NEAR(load.myy, 2e3 * std::cos(std::numbers::pi / 6), 1e-9);
    EXPECT_NEAR(load.mzz, 1e3, 1e-9);
}

TEST(KappaEIChart, UncrackedStiffnessIsThatOfTheTransformedSection)
{
    Project project;
    const CKappaEIChart chart(project.data, project.section, 0, 0.0, 0.0);
    const auto& stiffness = chart.GetChartPoint(MomentStiffness);
    const auto& curvature = chart.GetChartPoint(MomentCurvature);
    ASSERT_GT(stiffness.size(), 10U);
    ASSERT_GT(curvature.size(), 10U);

    // E I of the uncracked section transformed with n = Es / Ec, the bars replacing concrete.
    const double ec = project.data.ConcreteMaterial(project.concrete).E();
    const double es = project.data.ReinforcementMaterial(project.rebar).E();
    const double n = es / ec;
    const double b = 0.3;
    const double h = 0.5;
    const double bottom = 3 * std::numbers::pi * 0.01 * 0.01;
    const double top = 2 * std::numbers::pi * 0.006 * 0.006;
    const double area = b * h + (n - 1) * (bottom + top);
    const double centroid = ((n - 1) * (bottom * -0.2 + top * 0.2)) / area;
    const double inertia = b * h * h * h / 12 + b * h * centroid * centroid +
                           (n - 1) * bottom * (-0.2 - centroid) * (-0.2 - centroid) +
                           (n - 1) * top * (0.2 - centroid) * (0.2 - centroid);
    // Below cracking (fctm of C30/37 at the bottom fibre, well under it here).
    const double crackingMoment = 2.9e6 * inertia / (h / 2 + centroid);
    int checked = 0;
    for (const Vec2<double>& point : stiffness)
    {
        if (point.x < 10e3 || point.x > 0.7 * crackingMoment)
            continue;
        SCOPED_TRACE(point.x);
        EXPECT_NEAR(point.y, ec * inertia, 0.005 * ec * inertia);
        ++checked;
    }
    EXPECT_GE(checked, 3);

    // Moments grow along both charts, and the curvature keeps the sign of the moment.
    for (std::size_t i = 1; i < curvature.size(); ++i)
        EXPECT_GE(curvature[i].x, curvature[i - 1].x);
    for (const Vec2<double>& point : curvature)
        EXPECT_GT(point.y, 0.0);
}

namespace
{

// The moment at which the uncracked section of the fixture reaches fctm at a corner of its
// concrete, with the bars transformed by n = Es / Ecm (EN 1992-1-1, 3.1.2 Table 3.1 for fctm
// and Ecm, 7.1(2) for the uncracked section). Moments are taken about the origin of the
// outline, so the axial force acting at the transformed centroid adds N times its offset.
double HandCrackingMoment(const Project& project, double angleDegrees, double axial)
{
    const double fck = 30e6;
    const double fctm = 0.30 * std::pow(30.0, 2.0 / 3.0) * 1e6;
    const double ecm = 22e9 * std::pow((fck / 1e6 + 8.0) / 10.0, 0.3);
    const double es = project.data.ReinforcementMaterial(project.rebar).E();
    const double n = es / ecm;
    const double b = 0.3;
    const double h = 0.5;
    struct Steel
    {
        double x, y, area;
    };
    const double a20 = std::numbers::pi * 0.01 * 0.01;
    const double a12 = std::numbers::pi * 0.006 * 0.006;
    const std::array<Steel, 5> bars{
        {{-0.1, -0.2, a20}, {0.0, -0.2, a20}, {0.1, -0.2, a20}, {-0.1, 0.2, a12}, {0.1, 0.2, a12}}};
    double area = b * h;
    double first = 0.0;
    for (const Steel& bar : bars)
    {
        area += (n - 1) * bar.area;
        first += (n - 1) * bar.area * bar.y;
    }
    const double centroid = first / area;
    // The bars lie symmetric about the vertical axis: no product of inertia.
    double aboutHorizontal = b * h * h * h / 12 + b * h * centroid * centroid;
    double aboutVertical = h * b * b * b / 12;
    for (const Steel& bar : bars)
    {
        aboutHorizontal += (n - 1) * bar.area * (bar.y - centroid) * (bar.y - centroid);
        aboutVertical += (n - 1) * bar.area * bar.x * bar.x;
    }
    // Stress at (x, y) under (N, myy, mzz), with the strain ex - kzz x + kyy y:
    // N / A + (myy - N yc) (y - yc) / I_h - mzz x / I_v. Linear in the moment m along the ray;
    // the first corner to reach fctm decides.
    const double theta = angleDegrees * std::numbers::pi / 180.0;
    double cracking = std::numeric_limits<double>::infinity();
    for (const double x : {-b / 2, b / 2})
    {
        for (const double y : {-h / 2, h / 2})
        {
            const double fromAxial =
                axial / area - axial * centroid * (y - centroid) / aboutHorizontal;
            const double perMoment = std::cos(theta) * (y - centroid) / aboutHorizontal -
                                     std::sin(theta) * x / aboutVertical;
            if (perMoment > 0.0)
                cracking = std::min(cracking, (fctm - fromAxial) / perMoment);
        }
    }
    return cracking;
}

} // namespace

TEST(KappaEIChart, CrackingPointIsWhereTheUncrackedSectionReachesFctm)
{
    Project project;
    struct Case
    {
        double angle;
        double axial;
    };
    // Hogging (the top in tension), sideways, sagging and skew, without and with compression.
    const Case cases[] = {{0.0, 0.0},    {90.0, 0.0},    {180.0, 0.0},    {225.0, 0.0},
                          {0.0, -500e3}, {90.0, -500e3}, {180.0, -500e3}, {225.0, -500e3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << ", N " << c.axial);
        const double hand = HandCrackingMoment(project, c.angle, c.axial);
        ASSERT_TRUE(std::isfinite(hand));

        const double found = kappa_ei_chart_utils::CrackingMoment(project.data, project.section, 0,
                                                                  c.angle, c.axial);
        EXPECT_NEAR(found, hand, 0.002 * hand);

        // A load case just below it is uncracked and one just above it cracked.
        for (const double factor : {0.995, 1.005})
        {
            const Kavro::Data::CInterpolateStrain interpolation(
                kappa_ei_chart_utils::GetLoadVector(c.angle, c.axial, factor * hand), project.data,
                project.section, 0, false);
            EXPECT_EQ(interpolation.IsCracked(), factor > 1.0) << factor;
        }

        // The chart holds its cracking point there.
        const CKappaEIChart chart(project.data, project.section, 0, c.angle, c.axial);
        const auto& points = chart.GetChartPoint(MomentCurvature);
        ASSERT_FALSE(points.empty());
        EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                                [found](const Vec2<double>& p)
                                { return std::fabs(p.x - found) <= 1e-9 * found; }));
        const auto nearest =
            std::min_element(points.begin(), points.end(),
                             [hand](const Vec2<double>& p, const Vec2<double>& q)
                             { return std::fabs(p.x - hand) < std::fabs(q.x - hand); });
        EXPECT_NEAR(nearest->x, hand, 0.002 * hand);
    }
}

TEST(KappaEIChart, JsonInUnitFactorsOfOne)
{
    Project project;
    const CKappaEIChart chart(project.data, project.section, 0, 0.0, 0.0);
    CUnit units;
    for (const int base : {1, 2, 13})
        ASSERT_TRUE(units.SetUnitFactor(base, 1.0)) << base;
    for (const int dimension : {1, 2, 13, 112, 125})
        ASSERT_DOUBLE_EQ(units.Conversion(dimension), 1.0) << dimension;
    rapidjson::Document document;
    for (const KappaEIChartType type : {MomentCurvature, MomentStiffness})
    {
        const rapidjson::Value json =
            chart.GetChartPointToJson(document.GetAllocator(), type, units);
        const auto& points = chart.GetChartPoint(type);
        ASSERT_TRUE(json.IsArray());
        ASSERT_EQ(json.Size(), points.size());
        for (rapidjson::SizeType i = 0; i < json.Size(); ++i)
        {
            const rapidjson::Value& object = json[i];
            ASSERT_EQ(object.MemberCount(), 2U);
            EXPECT_STREQ(object.MemberBegin()->name.GetString(), "y");
            const double y = object["y"].GetDouble();
            const double x = object["x"].GetDouble();
            if (type == MomentCurvature)
            {
                EXPECT_EQ(y, points[i].x);
                EXPECT_EQ(x, points[i].y);
            }
            else
            {
                EXPECT_EQ(y, points[i].y);
                EXPECT_EQ(x, points[i].x);
            }
        }
    }
}

TEST(KappaEIChart, UnsolvedTaskIsRefused)
{
    CPellixData data;
    PellixSection section(CSection(L"empty"));
    section.AddTask();
    EXPECT_THROW(CKappaEIChart(data, section, 0, 0.0, 0.0), std::runtime_error);
    EXPECT_THROW(CKappaEIChart(data, section, 3, 0.0, 0.0), std::out_of_range);
}
