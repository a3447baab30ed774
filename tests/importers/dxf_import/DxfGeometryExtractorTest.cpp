/*
 * Checks how collected entities become polygons and circles, or diagnostics when they cannot. The
 * tests build entities directly from code and value pairs, without any text or tokenizer, and run
 * them through DxfGeometryExtractor, which picks an extractor by the exact type name. A rejected
 * entity yields no shape and one diagnostic that carries the entity's own line, type and layer.
 * The tables pin down vertex assembly, closure, number parsing and the exact wording of messages
 * and suggestions.
 */
#include "importers/dxf_import/DxfGeometryExtractor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kavro::dxf_import
{
namespace
{

using TagList = std::vector<std::pair<int, std::string>>;

// Builds an entity as the collector would deliver it. The layer is given separately and is not
// derived from a tag with code 8, so tests can set it without adding tags.
DxfEntity Entity(const std::string& type, const TagList& tags, const std::string& layer = "OUTER")
{
    DxfEntity entity;
    entity.type = type;
    entity.layer = layer;
    entity.lineNumber = 42;
    int line = 44;
    for (const auto& [code, value] : tags)
    {
        entity.tags.push_back(DxfTag{code, value, line});
        line += 2;
    }
    return entity;
}

// Wraps a single entity in a list, so that whatever comes back, shape or diagnostic, belongs to
// that entity.
DxfExtractionResult ExtractOne(const DxfEntity& entity)
{
    return DxfGeometryExtractor().Extract({entity});
}

// Turns vertices into plain number lists, which compare with == and which the test framework can
// print when they differ.
std::vector<std::vector<double>> Points(const Polygon& polygon)
{
    std::vector<std::vector<double>> points;
    for (const Vec3<double>& v : polygon.vertices)
    {
        points.push_back({v.x, v.y, v.z});
    }
    return points;
}

TEST(PolylineExtractor, AssemblesVerticesFromCoordinateCodes)
{
    struct Case
    {
        const char* name;
        TagList tags;
        std::vector<std::vector<double>> expected;
    };
    // A vertex opens with its X and stays open until the next X, so Z may come before Y and a
    // later Y replaces the earlier one: 2 then 9 gives (1, 9, 0). A missing Z is 0. The bulge
    // 0.0000005 is accepted as straight and leaves no trace in the vertices.
    const Case cases[] = {
        {"pairs in order",
         {{10, "1"}, {20, "2"}, {10, "3"}, {20, "4"}, {10, "5"}, {20, "6"}},
         {{1, 2, 0}, {3, 4, 0}, {5, 6, 0}}},
        {"z may come before y",
         {{10, "1"}, {30, "5"}, {20, "2"}, {10, "3"}, {20, "4"}},
         {{1, 2, 5}, {3, 4, 0}}},
        {"a second y overrides the first",
         {{10, "1"}, {20, "2"}, {20, "9"}, {10, "3"}, {20, "4"}},
         {{1, 9, 0}, {3, 4, 0}}},
        {"other codes are passed over",
         {{90, "2"}, {38, "0"}, {43, "0"}, {10, "1"}, {20, "2"}, {-1, "junk"}, {10, "3"},
          {20, "4"}, {210, "0"}},
         {{1, 2, 0}, {3, 4, 0}}},
        {"a small bulge is a straight segment",
         {{10, "0"}, {20, "0"}, {42, "0"}, {10, "1"}, {20, "0"}, {42, "0.0000005"}},
         {{0, 0, 0}, {1, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DxfExtractionResult result = ExtractOne(Entity("LWPOLYLINE", c.tags));
        EXPECT_TRUE(result.diagnostics.empty());
        ASSERT_EQ(result.polygons.size(), 1u);
        EXPECT_EQ(Points(result.polygons[0]), c.expected);
        EXPECT_EQ(result.polygons[0].layer, "OUTER");
    }
}

TEST(PolylineExtractor, RejectsBadVertexInputWithItsExactText)
{
    struct Case
    {
        const char* name;
        TagList tags;
        std::string message;
        std::string suggestion;
    };
    const std::string pairs = "Ensure the DXF file contains valid vertex coordinate pairs.";
    const std::string valid = "Ensure the DXF file is a valid ASCII DXF.";
    // Each input gives one diagnostic even where more could be said. The two equal points count as
    // coincident ends, so the second is dropped and one vertex is left, too few for a polyline. A
    // count of 0 agrees with having no vertices, so that case reports the missing vertices and not
    // the count. Bulges are rejected in both directions, on the first vertex as well as on the
    // last.
    const Case cases[] = {
        {"x twice", {{10, "1"}, {10, "2"}, {20, "3"}},
         "Group-code 10 (X) encountered twice without an intervening group-code 20 (Y).", pairs},
        {"y before x", {{20, "2"}, {10, "1"}, {20, "2"}},
         "Group-code 20 (Y) encountered without a preceding group-code 10 (X).", pairs},
        {"z before x", {{30, "2"}, {10, "1"}, {20, "2"}},
         "Group-code 30 (Z) encountered without a preceding group-code 10 (X).", pairs},
        {"trailing x", {{10, "1"}, {20, "2"}, {10, "3"}, {20, "4"}, {10, "7"}},
         "Trailing group-code 10 (X) without a following group-code 20 (Y).", pairs},
        {"unreadable x", {{10, "1,5"}, {20, "2"}}, "Could not parse X value '1,5' as a number.",
         pairs},
        {"unreadable y", {{10, "1"}, {20, "2m"}}, "Could not parse Y value '2m' as a number.",
         pairs},
        {"unreadable z", {{10, "1"}, {30, ""}, {20, "2"}},
         "Could not parse Z value '' as a number.", pairs},
        {"unreadable bulge", {{10, "1"}, {20, "2"}, {42, "b"}},
         "Could not parse bulge value 'b' as a number.", pairs},
        {"bulge 0.5", {{10, "0"}, {20, "0"}, {42, "0.5"}, {10, "1"}, {20, "0"}},
         "Bulge value detected (bulge=0.5). Arcs are not supported in v1.",
         "Convert all arcs to straight segments before exporting."},
        {"bulge -1", {{10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}, {42, "-1"}},
         "Bulge value detected (bulge=-1). Arcs are not supported in v1.",
         "Convert all arcs to straight segments before exporting."},
        {"flags 1.0", {{70, "1.0"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}},
         "Could not parse flags (group-code 70) value '1.0' as an integer.", valid},
        {"two equal points", {{10, "3"}, {20, "4"}, {10, "3"}, {20, "4"}},
         "Polyline has fewer than 2 vertices.",
         "Ensure the polyline contains at least two vertex coordinate pairs."},
        {"no vertices", {{90, "0"}}, "Polyline has fewer than 2 vertices.",
         "Ensure the polyline contains at least two vertex coordinate pairs."},
        {"vertex count 2.5", {{90, "2.5"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}},
         "Could not parse vertex count (group-code 90) value '2.5' as an integer.", valid},
        {"vertex count 3 for 2",
         {{90, "3"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}},
         "Polyline declares 3 vertices (group-code 90) but has 2.",
         "Export the polyline again so that its vertex count matches its vertices."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DxfExtractionResult result = ExtractOne(Entity("LWPOLYLINE", c.tags, "Holes"));
        EXPECT_TRUE(result.polygons.empty());
        ASSERT_EQ(result.diagnostics.size(), 1u);
        const DxfDiagnostic& d = result.diagnostics[0];
        EXPECT_EQ(d.severity, 2);
        // The position is the opening line of the entity, not the line of the offending tag, which
        // would be 44 or later.
        EXPECT_EQ(d.lineNumber, 42);
        EXPECT_EQ(d.entityType, "LWPOLYLINE");
        // The layer is passed on in the letter case of the drawing.
        EXPECT_EQ(d.layer, "Holes");
        EXPECT_EQ(d.message, c.message);
        EXPECT_EQ(d.suggestion, c.suggestion);
    }
}

TEST(PolylineExtractor, DecidesClosureByFlagOrCoincidentEnds)
{
    // Four corners whose last point does not return to the first, so closure depends on what each
    // case appends.
    const TagList square = {{10, "0"}, {20, "0"}, {10, "10"}, {20, "0"},
                            {10, "10"}, {20, "10"}, {10, "0"}, {20, "10"}};
    struct Case
    {
        const char* name;
        TagList extra;
        std::size_t vertices;
        bool closed;
    };
    // Bit 0 of the flags closes the outline: 129 is 128 + 1 and has it, 128 has not. Without the
    // bit, ends that coincide in X and Y close it and the repeated end is dropped, so five points
    // become 4. An end 0.0000005 away still coincides, whatever its Z; one 0.000002 away stays as
    // a fifth vertex and the outline stays open.
    const Case cases[] = {
        {"no flag, ends apart", {}, 4, false},
        {"flag 1", {{70, "1"}}, 4, true},
        {"flag 129 has bit 0", {{70, "129"}}, 4, true},
        {"flag 128 alone leaves it open", {{70, "128"}}, 4, false},
        {"first repeated without flag", {{10, "0"}, {20, "0"}}, 4, true},
        {"repeat within 1e-6 in plan, z ignored", {{10, "0.0000005"}, {20, "0"}, {30, "3"}}, 4,
         true},
        {"end 2e-6 away stays a vertex", {{10, "0.000002"}, {20, "0"}}, 5, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TagList tags = square;
        // The flags land after the vertices here, so they must take effect wherever they stand
        // among the tags.
        tags.insert(tags.end(), c.extra.begin(), c.extra.end());
        const DxfExtractionResult result = ExtractOne(Entity("LWPOLYLINE", tags));
        ASSERT_EQ(result.polygons.size(), 1u);
        EXPECT_EQ(result.polygons[0].vertices.size(), c.vertices);
        EXPECT_EQ(result.polygons[0].isClosed, c.closed);
    }
}

// Dropping the repeated end turns three points into two. The extractor accepts this, because its
// minimum is two vertices; whether such a shape can serve as an outline is decided later, by the
// importer.
TEST(PolylineExtractor, TriangleBackToItsStartIsAClosedTwoVertexPolygon)
{
    const DxfExtractionResult result = ExtractOne(
        Entity("LWPOLYLINE", {{10, "1"}, {20, "1"}, {10, "4"}, {20, "5"}, {10, "1"}, {20, "1"}}));
    ASSERT_EQ(result.polygons.size(), 1u);
    EXPECT_EQ(Points(result.polygons[0]), (std::vector<std::vector<double>>{{1, 1, 0}, {4, 5, 0}}));
    EXPECT_TRUE(result.polygons[0].isClosed);
}

// Z is left out and must come back as 0, since it is the one centre coordinate that is not
// mandatory.
TEST(CircleExtractor, ReadsCentreAndRadius)
{
    const DxfExtractionResult result = ExtractOne(
        Entity("CIRCLE", {{10, "1"}, {20, "2"}, {40, "0.5"}, {40, "0.75"}}, "REBAR"));
    ASSERT_EQ(result.circles.size(), 1u);
    EXPECT_TRUE(result.diagnostics.empty());
    const Circle& c = result.circles[0];
    EXPECT_EQ(c.center.x, 1.0);
    EXPECT_EQ(c.center.y, 2.0);
    EXPECT_EQ(c.center.z, 0.0);
    EXPECT_EQ(c.radius, 0.75); // the later group 40 wins
    EXPECT_EQ(c.layer, "REBAR");
}

TEST(CircleExtractor, RejectsBadCirclesWithTheirExactText)
{
    struct Case
    {
        const char* name;
        TagList tags;
        std::string message;
        std::string suggestion;
    };
    const std::string valid = "Ensure the DXF file is a valid ASCII DXF.";
    const std::string positive = "Ensure the circle has a valid positive radius.";
    // The text nan parses as a number and must then fail the radius check. A plain test for radius
    // <= 0 would let it through, because comparisons with NaN are false. A number must also fill
    // its whole value: 1 mm is refused, not read as 1.
    const Case cases[] = {
        {"no x", {{20, "2"}, {40, "1"}}, "Missing mandatory group-code 10 (center X).", valid},
        {"no y", {{10, "2"}, {40, "1"}}, "Missing mandatory group-code 20 (center Y).", valid},
        {"no radius", {{10, "1"}, {20, "2"}}, "Missing mandatory group-code 40 (radius).", valid},
        {"radius 0", {{10, "1"}, {20, "2"}, {40, "0"}}, "Circle has non-positive radius (0).",
         positive},
        {"radius -2.5", {{10, "1"}, {20, "2"}, {40, "-2.5"}},
         "Circle has non-positive radius (-2.5).", positive},
        {"radius nan", {{10, "1"}, {20, "2"}, {40, "nan"}},
         "Circle has non-positive radius (nan).", positive},
        {"unreadable x", {{10, "a"}, {20, "2"}, {40, "1"}},
         "Could not parse X value 'a' as a number.", valid},
        {"unreadable z", {{10, "1"}, {20, "2"}, {30, "z"}, {40, "1"}},
         "Could not parse Z value 'z' as a number.", valid},
        {"unreadable radius", {{10, "1"}, {20, "2"}, {40, "1 mm"}},
         "Could not parse radius value '1 mm' as a number.", valid},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DxfExtractionResult result = ExtractOne(Entity("CIRCLE", c.tags, "rebar"));
        EXPECT_TRUE(result.circles.empty());
        ASSERT_EQ(result.diagnostics.size(), 1u);
        const DxfDiagnostic& d = result.diagnostics[0];
        EXPECT_EQ(d.severity, 2);
        EXPECT_EQ(d.lineNumber, 42);
        EXPECT_EQ(d.entityType, "CIRCLE");
        EXPECT_EQ(d.layer, "rebar");
        EXPECT_EQ(d.message, c.message);
        EXPECT_EQ(d.suggestion, c.suggestion);
    }
}

TEST(DxfGeometryExtractor, ReportsUnsupportedTypesAndKeepsEntityOrder)
{
    // The circles stand first and last, with an unsupported and a supported polyline between them,
    // so the order of the radii shows that circles keep their drawing order.
    const std::vector<DxfEntity> entities = {
        Entity("CIRCLE", {{10, "0"}, {20, "0"}, {40, "1"}}, "REBAR"),
        Entity("lwpolyline", {{10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}}, "OUTER"),
        Entity("LWPOLYLINE", {{10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}}, "OUTER"),
        Entity("CIRCLE", {{10, "5"}, {20, "0"}, {40, "2"}}, "HOLES"),
    };
    const DxfExtractionResult result = DxfGeometryExtractor().Extract(entities);
    ASSERT_EQ(result.circles.size(), 2u);
    EXPECT_EQ(result.circles[0].radius, 1.0);
    EXPECT_EQ(result.circles[1].radius, 2.0);
    EXPECT_EQ(result.polygons.size(), 1u);
    ASSERT_EQ(result.diagnostics.size(), 1u);
    const DxfDiagnostic& d = result.diagnostics[0];
    // An unknown type is a warning and does not stop the run: the entities after it are still
    // extracted.
    EXPECT_EQ(d.severity, 1);
    EXPECT_EQ(d.entityType, "lwpolyline");
    EXPECT_EQ(d.layer, "OUTER");
    EXPECT_EQ(d.message, "Unsupported entity type 'lwpolyline' ignored.");
    EXPECT_EQ(d.suggestion, "Consider using only supported entity types.");
}

TEST(DxfGeometryExtractor, CreatesExtractorsOnlyForExactTypeNames)
{
    // The cast checks the concrete class. The owner returned by CreateExtractor is a temporary
    // that lives until the end of this statement, so the raw pointer must not be kept beyond it.
    EXPECT_NE(dynamic_cast<PolylineExtractor*>(
                  DxfGeometryExtractor::CreateExtractor("LWPOLYLINE").get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CircleExtractor*>(DxfGeometryExtractor::CreateExtractor("CIRCLE").get()),
              nullptr);
    // A null result means that the type is unsupported; names in another letter case and the older
    // POLYLINE both give it.
    EXPECT_EQ(DxfGeometryExtractor::CreateExtractor("Circle"), nullptr);
    EXPECT_EQ(DxfGeometryExtractor::CreateExtractor("POLYLINE"), nullptr);

    // The inner braces make this an object definition; with empty parentheses in their place the
    // line would declare a function.
    DxfGeometryExtractor moved(DxfGeometryExtractor{});
    EXPECT_EQ(moved.Extract({Entity("CIRCLE", {{10, "0"}, {20, "0"}, {40, "1"}})}).circles.size(),
              1u);
}

} // namespace
} // namespace Kavro::dxf_import
