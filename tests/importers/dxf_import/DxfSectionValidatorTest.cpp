/*
 * Checks which diagnostics Validate returns for hand-built geometry, and in what order. The tests
 * fill a SectionGeometry from small shape helpers, validate it and compare the flattened texts as
 * one whole list, so a missing, extra or reordered diagnostic fails. The point-in-polygon function
 * is also called directly, because its edge rule shows up again in the containment results. Some
 * shapes are placed outside the outline on purpose, to reveal whether containment was checked at
 * all.
 */
#include "importers/dxf_import/DxfSectionValidator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Kavro::dxf_import
{
namespace
{

// The first corner is not repeated at the end, so isClosed alone decides whether the outline
// counts as closed.
Polygon Square(double size = 10.0, bool closed = true)
{
    Polygon polygon;
    polygon.vertices = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
    polygon.layer = "OUTER";
    polygon.isClosed = closed;
    return polygon;
}

// The centre has zero Z, so with a finite radius only its position can cause a diagnostic.
Circle Bar(double x, double y, double radius = 0.5)
{
    return Circle{{x, y, 0}, radius, "REBAR"};
}

// Keeps the order but drops severity, entity type, line number and suggestion; tests that care
// about those must assert them separately.
std::vector<std::string> Messages(const std::vector<DxfDiagnostic>& diagnostics)
{
    std::vector<std::string> messages;
    for (const DxfDiagnostic& d : diagnostics)
    {
        messages.push_back(d.layer + ": " + d.message);
    }
    return messages;
}

TEST(DxfSectionValidator, PointTestCountsLowerAndLeftEdgesAsInside)
{
    struct Case
    {
        double x;
        double y;
        bool inside;
    };
    // The square is half-open: x = 0 and y = 0 belong to it, x = 10 and y = 10 do not. So the
    // corner (0, 0) is inside, (10, 5) is outside and (9.999, 9.999) is still inside.
    const Case cases[] = {{0, 5, true},   {5, 0, true},   {10, 5, false}, {5, 10, false},
                          {5, 5, true},   {-1, 5, false}, {5, 11, false}, {0, 0, true},
                          {9.999, 9.999, true}};
    Polygon counterClockwise = Square();
    Polygon clockwise = Square();
    // Same outline with the opposite winding; the edge rule must not depend on vertex order.
    std::reverse(clockwise.vertices.begin(), clockwise.vertices.end());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(DxfSectionValidator::IsPointInsidePolygon({c.x, c.y}, counterClockwise),
                  c.inside);
        EXPECT_EQ(DxfSectionValidator::IsPointInsidePolygon({c.x, c.y}, clockwise), c.inside);
    }
    Polygon two = Square();
    // Leaves only the edge from (0, 0) to (10, 0). The point tested next lies on that lower edge,
    // which would count as inside in the full square, yet two vertices enclose nothing.
    two.vertices.resize(2);
    EXPECT_FALSE(DxfSectionValidator::IsPointInsidePolygon({0.5, 0.0}, two));

    // An L-shape: the notch (6..10, 6..10) is outside though within the bounding box.
    Polygon ell;
    ell.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 6, 0}, {6, 6, 0}, {6, 10, 0}, {0, 10, 0}};
    EXPECT_FALSE(DxfSectionValidator::IsPointInsidePolygon({8, 8}, ell));
    EXPECT_TRUE(DxfSectionValidator::IsPointInsidePolygon({3, 8}, ell));
    EXPECT_TRUE(DxfSectionValidator::IsPointInsidePolygon({8, 3}, ell));
}

TEST(DxfSectionValidator, ContainmentUsesCentresAndHoleVerticesOnly)
{
    SectionGeometry geometry;
    geometry.outer = Square();
    // Radius 5 at (9, 5) crosses the outline; only the centre is tested.
    geometry.rebars = {Bar(9, 5, 5), Bar(0, 5), Bar(10, 5), Bar(5, 10)};
    Polygon crossing; // all vertices inside
    crossing.vertices = {{1, 1, 0}, {9, 1, 0}, {9, 9, 0}};
    crossing.layer = "Holes";
    crossing.isClosed = true;
    Polygon twoOutside;
    // Two of the three vertices lie outside, but the hole is reported once, not once per vertex.
    twoOutside.vertices = {{1, 1, 0}, {12, 1, 0}, {12, 12, 0}};
    twoOutside.layer = "HOLES";
    twoOutside.isClosed = true;
    // The default-constructed polygon has no vertices and adds no diagnostic of its own.
    geometry.holes = {crossing, twoOutside, Polygon{}};
    // The first circle reaches far past the outline but passes because its centre is inside; the
    // second fails because x = 15 is outside.
    geometry.circularHoles = {Circle{{5, 5, 0}, 20, "HOLES"}, Circle{{15, 5, 0}, 1, "HOLES"}};

    const std::vector<DxfDiagnostic> diagnostics = DxfSectionValidator().Validate(geometry);
    // Polygon holes come first, then circular holes, then bars. The bar at (0, 5) sits on the left
    // edge and passes; those at (10, 5) and (5, 10) sit on the right and top edges and give the
    // two REBAR entries.
    EXPECT_EQ(Messages(diagnostics),
              (std::vector<std::string>{
                  "HOLES: Hole polygon has one or more vertices outside the OUTER boundary.",
                  "HOLES: Circular hole is not inside the OUTER boundary.",
                  "REBAR: Rebar circle is not inside the OUTER boundary.",
                  "REBAR: Rebar circle is not inside the OUTER boundary."}));
    // Messages leaves these fields out, so they are checked on the diagnostics themselves. The
    // indexes below follow the order of the list above.
    for (const DxfDiagnostic& d : diagnostics)
    {
        EXPECT_EQ(d.severity, 2);
        EXPECT_EQ(d.lineNumber, 0);
    }
    EXPECT_EQ(diagnostics[0].entityType, "LWPOLYLINE");
    EXPECT_EQ(diagnostics[0].suggestion, "Ensure all hole vertices are within the outer boundary "
                                         "(and the hole is fully contained).");
    EXPECT_EQ(diagnostics[1].entityType, "CIRCLE");
    EXPECT_EQ(diagnostics[1].suggestion,
              "Ensure all circular holes are fully contained within the outer boundary.");
    EXPECT_EQ(diagnostics[2].suggestion, "Ensure all rebar circles are within the outer boundary.");
}

TEST(DxfSectionValidator, AHoleWhoseEdgeCrossesTheOutlinePassesWhenItsVerticesAreInside)
{
    // L-shape with the notch x > 6, y > 6 cut away; the hole edge (5,9)-(9,5) runs through the
    // notch at (7,7), but all three hole vertices lie inside the L.
    SectionGeometry geometry;
    geometry.outer.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 6, 0}, {6, 6, 0}, {6, 10, 0},
                               {0, 10, 0}};
    geometry.outer.isClosed = true;
    Polygon hole;
    // (5, 9) is inside because x is below 6, and (9, 5) because y is below 6; only the middle of
    // the edge between them leaves the L.
    hole.vertices = {{5, 9, 0}, {9, 5, 0}, {2, 2, 0}};
    hole.isClosed = true;
    geometry.holes = {hole};
    EXPECT_TRUE(DxfSectionValidator().Validate(geometry).empty());
}

TEST(DxfSectionValidator, ChecksShapesInOrderAndSwitchesContainmentOffForABadOutline)
{
    struct Case
    {
        const char* name;
        Polygon outer;
        std::vector<std::string> expected;
    };
    Polygon twoVertices = Square();
    // The closed flag stays set, so this outline breaks the vertex count rule alone.
    twoVertices.vertices.resize(2);
    Polygon raised = Square();
    raised.vertices[2].z = 0.5;
    Polygon barelyRaised = Square();
    // A height of 0.0000005 is small enough to count as flat, so no Z message is expected.
    barelyRaised.vertices[1].z = -0.0000005;
    const std::string notClosed =
        "OUTER: Polyline is not closed (closed flag not set and first/last vertices differ).";
    // A raised outline is reported but still used for containment, while an open one or one with
    // too few vertices is not. When both of those faults occur, the vertex count is reported
    // before the open outline.
    const Case cases[] = {
        {"open outline: no containment", Square(10, false), {notClosed}},
        {"two vertices: no containment",
         twoVertices,
         {"OUTER: Polyline has fewer than 3 vertices (2 found)."}},
        {"two open vertices",
         [&] { Polygon p = twoVertices; p.isClosed = false; return p; }(),
         {"OUTER: Polyline has fewer than 3 vertices (2 found).", notClosed}},
        {"raised vertex",
         raised,
         {"OUTER: Non-zero Z coordinate detected (max |Z|=0.5).",
          "REBAR: Rebar circle is not inside the OUTER boundary."}},
        {"within the flatness tolerance",
         barelyRaised,
         {"REBAR: Rebar circle is not inside the OUTER boundary."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SectionGeometry geometry;
        geometry.outer = c.outer;
        // This bar is outside every outline in the table, so its REBAR message appears exactly
        // when containment was checked.
        geometry.rebars = {Bar(50, 50)};
        EXPECT_EQ(Messages(DxfSectionValidator().Validate(geometry)), c.expected);
    }
}

TEST(DxfSectionValidator, ReportsRaisedAndNonFiniteCirclesAndHoles)
{
    SectionGeometry geometry;
    geometry.outer = Square();
    Polygon openHole;
    // Raised and open at once: the Z message comes before the closure message. The largest height,
    // 2, is the one reported.
    openHole.vertices = {{1, 1, 2}, {2, 1, 0}, {2, 2, 0}};
    openHole.layer = "holes";
    geometry.holes = {openHole};
    geometry.circularHoles = {Circle{{5, 5, -0.25}, 1, "Holes"}};
    geometry.rebars = {Circle{{5, 5, 0}, INFINITY, "REBAR"}};
    // The layers were given as "holes" and "Holes", but messages name HOLES. The height -0.25 is
    // shown as its magnitude, and the infinite radius is reported although the bar's centre is
    // inside.
    EXPECT_EQ(Messages(DxfSectionValidator().Validate(geometry)),
              (std::vector<std::string>{
                  "HOLES: Non-zero Z coordinate detected (max |Z|=2).",
                  "HOLES: Polyline is not closed (closed flag not set and first/last vertices "
                  "differ).",
                  "HOLES: Non-zero Z coordinate detected on circle center (|Z|=0.25).",
                  "REBAR: Non-finite coordinate or radius detected."}));
}

TEST(DxfSectionValidator, AnEmptyOutlineGivesOnlyThePresenceError)
{
    SectionGeometry geometry;
    // This bar would have no outline to be inside of, yet it must not add a second diagnostic.
    geometry.rebars = {Bar(1, 1)};
    const std::vector<DxfDiagnostic> diagnostics = DxfSectionValidator().Validate(geometry);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].layer, "OUTER");
    EXPECT_EQ(diagnostics[0].entityType, "");
    EXPECT_EQ(diagnostics[0].message, "No OUTER boundary polygon found.");
    EXPECT_EQ(diagnostics[0].suggestion, "Add exactly one closed LWPOLYLINE on the OUTER layer.");
}

} // namespace
} // namespace Kavro::dxf_import
