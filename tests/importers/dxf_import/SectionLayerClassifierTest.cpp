/*
 * Checks the two steps that turn shapes extracted from a DXF drawing into a cross-section.
 * SectionLayerClassifier sorts polygons and circles into groups by layer name and reports the ones
 * it cannot place with severity 1. SectionBuilder takes those groups and returns a geometry, or an
 * empty optional and a severity 2 diagnostic unless there is exactly one outer candidate. Both
 * report through a vector owned by the caller, and both are handed their input with std::move, so
 * each call here gets input built for it alone.
 */
#include "importers/dxf_import/SectionBuilder.h"
#include "importers/dxf_import/SectionLayerClassifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Kavro::dxf_import
{
namespace
{

// Makes a closed triangle with two sides of length 1. The layer is the one thing that varies, so
// the tests tell polygons apart by layer name.
Polygon PolygonOn(const std::string& layer)
{
    Polygon polygon;
    polygon.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    polygon.layer = layer;
    polygon.isClosed = true;
    return polygon;
}

// The radius can be set so that circles on the same layer can be told apart after a move.
Circle CircleOn(const std::string& layer, double radius = 1.0)
{
    return Circle{{0, 0, 0}, radius, layer};
}

// Keeps the order and the spelling of the names, so a comparison also shows that shapes stay in
// input order and that the layer text is not normalised.
std::vector<std::string> Layers(const std::vector<Polygon>& polygons)
{
    std::vector<std::string> layers;
    for (const Polygon& p : polygons)
    {
        layers.push_back(p.layer);
    }
    return layers;
}

std::vector<std::string> Layers(const std::vector<Circle>& circles)
{
    std::vector<std::string> layers;
    for (const Circle& c : circles)
    {
        layers.push_back(c.layer);
    }
    return layers;
}

TEST(SectionLayerClassifier, SortsShapesByLayerInAnyLetterCase)
{
    DxfExtractionResult extracted;
    // Layer 0 counts as an outer layer next to OUTER, and IGNORE drops a shape silently: of these
    // seven polygons three become outer candidates, two become holes and two vanish without a
    // warning.
    for (const char* layer : {"Outer", "outer", "0", "HOLES", "holes", "IGNORE", "Ignore"})
    {
        extracted.polygons.push_back(PolygonOn(layer));
    }
    // Of the four circles one becomes a circular hole, two become rebars and the one on the ignore
    // layer is dropped.
    for (const char* layer : {"HOLES", "Rebar", "REBAR", "ignore"})
    {
        extracted.circles.push_back(CircleOn(layer));
    }
    // A diagnostic left by the extraction must not be copied to the output vector, which is
    // expected to stay empty.
    extracted.diagnostics.push_back(DxfDiagnostic{2, 1, "", "", "not looked at", ""});
    std::vector<DxfDiagnostic> diagnostics;
    const ClassifiedGeometry classified =
        SectionLayerClassifier().Classify(std::move(extracted), diagnostics);
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_EQ(Layers(classified.outerCandidates),
              (std::vector<std::string>{"Outer", "outer", "0"}));
    EXPECT_EQ(Layers(classified.holePolygons), (std::vector<std::string>{"HOLES", "holes"}));
    EXPECT_EQ(Layers(classified.circularHoles), (std::vector<std::string>{"HOLES"}));
    EXPECT_EQ(Layers(classified.rebars), (std::vector<std::string>{"Rebar", "REBAR"}));
    EXPECT_TRUE(classified.outerCandidates[0].isClosed);
}

TEST(SectionLayerClassifier, WarnsAboutUnfitOrUnknownLayersPolygonsFirst)
{
    DxfExtractionResult extracted;
    extracted.circles = {CircleOn("Walls"), CircleOn("outer"), CircleOn("0"), CircleOn("")};
    // Names must match as a whole: HOLE without the S is an unknown layer, and so is an empty
    // name.
    extracted.polygons = {PolygonOn("Walls"), PolygonOn("REBAR"), PolygonOn("HOLE"),
                          PolygonOn("")};
    std::vector<DxfDiagnostic> diagnostics;
    const ClassifiedGeometry classified =
        SectionLayerClassifier().Classify(std::move(extracted), diagnostics);
    EXPECT_TRUE(classified.outerCandidates.empty());
    EXPECT_TRUE(classified.holePolygons.empty());
    EXPECT_TRUE(classified.circularHoles.empty());
    EXPECT_TRUE(classified.rebars.empty());

    const std::string polylineHint = "Use layers 0, OUTER, HOLES, REBAR, or IGNORE.";
    const std::string circleHint = "Use layers HOLES, REBAR, or IGNORE.";
    const std::string outerHint = "Use a LWPOLYLINE to define the outer boundary.";
    // A message about an unknown layer quotes the name as drawn, while one about a known layer
    // uses its fixed spelling: the circle on 'outer' is reported as OUTER in the text but keeps
    // 'outer' in the layer field.
    const std::vector<DxfDiagnostic> expected = {
        {1, 0, "LWPOLYLINE", "Walls", "Entity on unknown layer 'Walls'. Skipping.", polylineHint},
        {1, 0, "LWPOLYLINE", "REBAR",
         "LWPOLYLINE on REBAR layer is unexpected. REBAR should use CIRCLE entities.",
         "Use CIRCLE entities on the REBAR layer for reinforcement bars."},
        {1, 0, "LWPOLYLINE", "HOLE", "Entity on unknown layer 'HOLE'. Skipping.", polylineHint},
        {1, 0, "LWPOLYLINE", "", "Entity on unknown layer ''. Skipping.", polylineHint},
        {1, 0, "CIRCLE", "Walls", "Entity on unknown layer 'Walls'. Skipping.", circleHint},
        {1, 0, "CIRCLE", "outer",
         "CIRCLE on layer OUTER is not supported. This layer should only use LWPOLYLINE.",
         outerHint},
        {1, 0, "CIRCLE", "0",
         "CIRCLE on layer 0 is not supported. This layer should only use LWPOLYLINE.", outerHint},
        {1, 0, "CIRCLE", "", "Entity on unknown layer ''. Skipping.", circleHint},
    };
    // Stops here on a size mismatch, because the loop indexes both vectors up to the expected
    // size.
    ASSERT_EQ(diagnostics.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(diagnostics[i].severity, expected[i].severity);
        EXPECT_EQ(diagnostics[i].lineNumber, expected[i].lineNumber);
        EXPECT_EQ(diagnostics[i].entityType, expected[i].entityType);
        EXPECT_EQ(diagnostics[i].layer, expected[i].layer);
        EXPECT_EQ(diagnostics[i].message, expected[i].message);
        EXPECT_EQ(diagnostics[i].suggestion, expected[i].suggestion);
    }
}

TEST(SectionBuilder, NeedsExactlyOneOuterCandidate)
{
    struct Case
    {
        const char* name;
        std::vector<Polygon> outers;
        std::string message;
        std::string suggestion;
    };
    // The number in the message is the count of candidates. A polygon on layer 0 counts like one
    // on OUTER, so the pair is already one too many.
    const Case cases[] = {
        {"none", {}, "No OUTER boundary polygon found.",
         "Add exactly one closed LWPOLYLINE on the OUTER layer."},
        {"two", {PolygonOn("0"), PolygonOn("OUTER")}, "Multiple OUTER boundary polygons found (2).",
         "Ensure exactly one LWPOLYLINE is on the OUTER layer."},
        {"three", {PolygonOn("0"), PolygonOn("OUTER"), PolygonOn("outer")},
         "Multiple OUTER boundary polygons found (3).",
         "Ensure exactly one LWPOLYLINE is on the OUTER layer."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClassifiedGeometry classified;
        classified.outerCandidates = c.outers;
        // A rebar is present in each case to show that other shapes do not make up for a wrong
        // number of outlines.
        classified.rebars = {CircleOn("REBAR")};
        std::vector<DxfDiagnostic> diagnostics;
        EXPECT_FALSE(SectionBuilder().Build(std::move(classified), diagnostics).has_value());
        ASSERT_EQ(diagnostics.size(), 1u);
        EXPECT_EQ(diagnostics[0].severity, 2);
        EXPECT_EQ(diagnostics[0].lineNumber, 0);
        EXPECT_EQ(diagnostics[0].entityType, "");
        // The diagnostic names OUTER even when one of the candidates lies on layer 0.
        EXPECT_EQ(diagnostics[0].layer, "OUTER");
        EXPECT_EQ(diagnostics[0].message, c.message);
        EXPECT_EQ(diagnostics[0].suggestion, c.suggestion);
    }
}

TEST(SectionBuilder, MovesTheShapesIntoTheSection)
{
    ClassifiedGeometry classified;
    classified.outerCandidates = {PolygonOn("Outer")};
    classified.holePolygons = {PolygonOn("HOLES")};
    classified.circularHoles = {CircleOn("HOLES", 3.0)};
    // The radii differ, so finding 2.0 at index 1 shows that the rebars keep their order.
    classified.rebars = {CircleOn("REBAR", 1.0), CircleOn("REBAR", 2.0)};
    std::vector<DxfDiagnostic> diagnostics;
    const std::optional<SectionGeometry> geometry =
        SectionBuilder().Build(std::move(classified), diagnostics);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_EQ(geometry->outer.layer, "Outer");
    EXPECT_EQ(geometry->holes.size(), 1u);
    ASSERT_EQ(geometry->circularHoles.size(), 1u);
    EXPECT_EQ(geometry->circularHoles[0].radius, 3.0);
    ASSERT_EQ(geometry->rebars.size(), 2u);
    EXPECT_EQ(geometry->rebars[1].radius, 2.0);
}

} // namespace
} // namespace Kavro::dxf_import
