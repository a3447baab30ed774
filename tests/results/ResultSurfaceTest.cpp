#include "ResultsTestSupport.h"

#include "results/ResultCurve.h"
#include "results/ResultSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>

namespace
{

using Kavro::ResultsTests::kInfinity;

using namespace Kavro::Data::Pellix9;

IntegrationResult BendingAt(double fx, double myy, double mzz)
{
    IntegrationResult r;
    r.load = PellixLoad(Vec3<double>(fx, myy, mzz));
    // A plane that bends the way the load's moments push.
    r.deformation = Deformation(fx * 1e-6, myy * 1e-6, mzz * 1e-6);
    return r;
}

/// A stand-in for the section: the key (x, y) of the unit disc gives the point of the
/// hemisphere fx >= 0 of radius R above it, with myy = R x and mzz = R y.
constexpr double kRadius = 5000.0;
IntegrationResult Hemisphere(const Vec2<double>& key)
{
    const double rho2 = std::min(1.0, key.x * key.x + key.y * key.y);
    return BendingAt(kRadius * std::sqrt(1.0 - rho2), kRadius * key.x, kRadius * key.y);
}

/// Samples and refines the hemisphere as the result mesh drives a surface: the rim by a
/// refined curve of angles, the apex, then refinement keys until none are left.
ResultSurface RefinedHemisphere()
{
    const auto rimKey = [](double theta) { return Vec2<double>(std::cos(theta), -std::sin(theta)); };
    ResultCurve rim;
    for (int i = 0; i <= 4; ++i)
        rim.AddPoint(i * std::numbers::pi / 2, Hemisphere(rimKey(i * std::numbers::pi / 2)));
    for (auto keys = rim.RefinementKeys(); !keys.empty(); keys = rim.RefinementKeys())
    {
        for (const double theta : keys)
            rim.AddPoint(theta, Hemisphere(rimKey(theta)));
    }

    ResultSurface surface;
    for (const auto& [theta, result] : rim.Points())
        surface.AddPoint(rimKey(theta), result);
    surface.AddPoint({0.0, 0.0}, Hemisphere({0.0, 0.0}));
    for (auto keys = surface.RefinementKeys(); !keys.empty(); keys = surface.RefinementKeys())
    {
        for (const auto& key : keys)
            surface.AddPoint(key, Hemisphere(key));
    }
    return surface;
}

TEST(ResultSurface, TypeNames)
{
    EXPECT_EQ(ResultSurface::TypeName(ResultSurface::NO_TENSION), L"NO_TENSION");
    EXPECT_EQ(ResultSurface::TypeName(ResultSurface::NO_COMPRESSION), L"NO_COMPRESSION");
    EXPECT_EQ(ResultSurface::TypeName(ResultSurface::BALANCED_YIELD), L"BALANCED_YIELD");
    EXPECT_EQ(ResultSurface::TypeName(ResultSurface::CRACKING), L"CRACKING");
    try
    {
        ResultSurface::TypeName(static_cast<ResultSurface::Type>(4));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "bad result surface type");
    }
}

TEST(ResultSurface, RefinedHemisphereIsFoundAlongRays)
{
    const ResultSurface surface = RefinedHemisphere();
    const auto& faces = surface.Faces();
    ASSERT_FALSE(faces.empty());
    // Refinement ended because every face scores at or above the threshold, not on budget.
    ASSERT_LT(surface.PointCount(), ResultSurface::kMaxPoints);
    for (const auto& face : faces)
        EXPECT_GE(face.value, 120.0);

    // A flat face with corners on the sphere lies within its sagitta R - sqrt(R^2 - rc^2) of
    // the sphere, rc being the circumradius of the face.
    double sagitta = 0.0;
    for (const auto& face : faces)
    {
        const Vec3<double> a = surface.PointLoad(face.vertices[0]).Vector();
        const Vec3<double> b = surface.PointLoad(face.vertices[1]).Vector();
        const Vec3<double> c = surface.PointLoad(face.vertices[2]).Vector();
        const double lengths = (b - a).norm() * (c - b).norm() * (a - c).norm();
        const double area2 = (b - a).cross(c - a).norm();
        if (area2 <= 0.0)
            continue;
        const double rc = lengths / (2.0 * area2);
        sagitta = std::max(sagitta, kRadius - std::sqrt(std::max(0.0, kRadius * kRadius - rc * rc)));
    }
    ASSERT_LT(sagitta, 0.05 * kRadius); // the threshold 120 makes faces small

    std::mt19937 generator(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int checked = 0;
    while (checked < 200)
    {
        const Vec3<double> d(std::abs(unit(generator)), unit(generator), unit(generator));
        if (d.norm() > 1.0 || d.x < 0.2 * d.norm())
            continue; // stay clear of the rim, where the ray grazes the sheet
        ++checked;
        const PellixLoad load(d * 10.0);
        const IntegrationResult hit = surface.GetBoundaryCondition(load, false, false);
        const double distance = hit.load.Vector().norm();
        EXPECT_GE(distance, kRadius - sagitta - 1e-9);
        EXPECT_LE(distance, kRadius + 1e-9);
        // On the ray through the load.
        EXPECT_NEAR(hit.load.Vector().cross(d).norm() / d.norm(), 0.0, 1e-9 * kRadius);
        EXPECT_TRUE(std::isnan(hit.utilisation));
    }
}

TEST(ResultSurface, MomentsAtConstantAxialForce)
{
    const ResultSurface surface = RefinedHemisphere();
    // At fx = R/2 the hemisphere's section is a circle of radius R sqrt(3)/2 in (myy, mzz).
    const double circle = kRadius * std::sqrt(3.0) / 2.0;
    const PellixLoad load(Vec3<double>(kRadius / 2, 300.0, 400.0));
    const auto moments = surface.CalculateBoundaryMoments(load);
    ASSERT_EQ(moments.size(), 2u);
    EXPECT_NEAR(moments[0], -circle, 0.05 * kRadius);
    EXPECT_NEAR(moments[1], circle, 0.05 * kRadius);

    // One crossing has the signs of the load's moments.
    const auto hits = surface.GetBoundaryConditionForConstAxial(load);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_GT(hits[0].load.myy, 0.0);
    EXPECT_GT(hits[0].load.mzz, 0.0);
    const auto [nearest, farthest] = surface.CalculateMomentRatios(load);
    EXPECT_EQ(nearest, kInfinity);
    EXPECT_NEAR(farthest, 500.0 / std::hypot(hits[0].load.myy, hits[0].load.mzz), 1e-12);

    // Above the apex no crossing at all.
    const auto none = surface.CalculateMomentRatios(PellixLoad(Vec3<double>(2 * kRadius, 1, 1)));
    EXPECT_EQ(none.first, 0.0);
    EXPECT_EQ(none.second, kInfinity);

    // The plane fx = R/2 cuts one closed curve round the circle.
    const auto curves = surface.IntersectionCurves(PellixLoad(Vec3<double>(kRadius / 2, 0, 0)),
                                                   PellixLoad(Vec3<double>(1, 0, 0)));
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_TRUE(curves[0].closed);
    for (const auto& p : curves[0].points)
    {
        EXPECT_NEAR(p.fx, kRadius / 2, 1e-9 * kRadius);
        EXPECT_NEAR(std::hypot(p.myy, p.mzz), circle, 0.05 * kRadius);
    }
}

TEST(ResultSurface, SmallAndDegenerateSurfaces)
{
    ResultSurface three;
    three.AddPoint({0, 0}, BendingAt(1, 0, 0));
    three.AddPoint({1, 0}, BendingAt(0, 1, 0));
    three.AddPoint({0, 1}, BendingAt(0, 0, 1));
    const IntegrationResult none = three.GetBoundaryCondition(PellixLoad(Vec3<double>(1, 1, 1)),
                                                              false, true);
    EXPECT_EQ(none.load.Vector(), Vec3<double>(0, 0, 0));
    EXPECT_EQ(none.deformation.Vector(), Vec3<double>(0, 0, 0));
    EXPECT_TRUE(std::isnan(none.utilisation));
    EXPECT_EQ(none.reductionFactor, 1.0);
    EXPECT_TRUE(three.IntersectionCurves(PellixLoad(), PellixLoad(Vec3<double>(1, 0, 0))).empty());

    try
    {
        three.GetBoundaryCondition(PellixLoad(), false, false);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::range_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "A zero load vector has no boundary condition");
    }

    ResultSurface line;
    for (int i = 0; i < 4; ++i)
        line.AddPoint({static_cast<double>(i), 0.0}, BendingAt(i, 1, 1));
    EXPECT_THROW(line.Faces(), std::runtime_error);
    EXPECT_EQ(line.FaceCount(), 0u);

    ResultSurface square;
    square.AddPoint({0, 0}, BendingAt(0, 0, 0));
    square.AddPoint({1, 0}, BendingAt(1, 0, 0));
    square.AddPoint({0, 1}, BendingAt(0, 1, 0));
    square.AddPoint({1, 1}, BendingAt(1, 1, 1));
    const auto& faces = square.Faces();
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].vertices, (std::array<std::uint32_t, 3>{0, 2, 1}));
    EXPECT_EQ(faces[1].vertices, (std::array<std::uint32_t, 3>{2, 3, 1}));
}

TEST(ResultSurface, FlatTriangleScoresInfinityInsteadOfNaN)
{
    // Keys in general position, loads of points 0, 1 and 2 on one line: their triangle has no
    // area and no shape factor (0 / 0).
    ResultSurface surface;
    surface.AddPoint({0, 0}, BendingAt(0, 0, 0));
    surface.AddPoint({1, 0}, BendingAt(1, 1, 1));
    surface.AddPoint({0, 1}, BendingAt(2, 2, 2));
    surface.AddPoint({1, 1}, BendingAt(0, 3, 1));
    const auto& faces = surface.Faces();
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].value, kInfinity); // (0, 2, 1): collinear loads
    EXPECT_TRUE(std::isfinite(faces[1].value));
    EXPECT_GT(faces[1].value, 0.0);
    // Only the sound face can be proposed: its area is the whole total, value 1 / q >= ...
    for (const auto& key : surface.RefinementKeys())
    {
        EXPECT_NEAR(key.x, 2.0 / 3.0, 1e-12);
        EXPECT_NEAR(key.y, 2.0 / 3.0, 1e-12);
    }

    // All points equal: every face flat, the total area zero.
    ResultSurface same;
    for (const auto& key : {Vec2<double>(0, 0), Vec2<double>(1, 0), Vec2<double>(0, 1),
                            Vec2<double>(1, 1)})
        same.AddPoint(key, BendingAt(1, 1, 1));
    for (const auto& face : same.Faces())
        EXPECT_EQ(face.value, kInfinity);
    EXPECT_TRUE(same.RefinementKeys().empty());
}

TEST(ResultSurface, JsonWritesFacesAsTheyStand)
{
    ResultSurface surface;
    surface.AddPoint({0, 0}, BendingAt(0, 0, 0));
    surface.AddPoint({1, 0}, BendingAt(1, 0, 0));
    surface.AddPoint({0, 1}, BendingAt(0, 1, 0));
    surface.AddPoint({1, 1}, BendingAt(1, 1, 1));
    rapidjson::Document document;
    {
        const auto json = surface.ToJson(document.GetAllocator());
        EXPECT_EQ(json["vertices"].Size(), 4u);
        EXPECT_EQ(json["faces"].Size(), 0u); // not built by ToJson
    }
    surface.Faces();
    {
        const auto json = surface.ToJson(document.GetAllocator());
        ASSERT_EQ(json["faces"].Size(), 2u);
        EXPECT_EQ(json["faces"][1][1].GetUint(), 3u);
        EXPECT_EQ(json["vertices"][3][2].GetDouble(), 1.0);
    }
    surface.AddPoint({0.5, 0.5}, BendingAt(0.5, 0.5, 0.5));
    EXPECT_EQ(surface.ToJson(document.GetAllocator())["faces"].Size(), 0u);
}

} // namespace
