/*
 * Checks the whole import, from drawing text or file to a section in millimetres with an outline,
 * holes and bars. Most tests compose the entities as tags, let Drawing wrap them with a unit code,
 * and compare the Messages of the result with the full expected list, so an extra diagnostic fails
 * a test as well as a missing one. Severity 1 leaves an import successful, while severity 2 fails
 * it. The later tests read real files, among them drawings written by a CAD library, and cover
 * outlines that can enclose no section.
 */
#include "importers/dxf_import/DxfSectionImporter.h"

#include "BuildTree.h"
#include "importers/dxf_import/DxfTestText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Kavro::dxf_import
{
namespace
{

using test::Append;
using test::CircleTags;
using test::Drawing;
using test::Polyline;
using test::Tags;

// Coordinates pass through one multiplication by an exact unit factor; a few ulps of 500 mm.
constexpr double kScaledTolerance = 1e-9;

// Suggestion shared by the warnings raised when the unit code is missing, unitless or not
// recognised.
const std::string kAssumedHint =
    "The importer assumed millimetres. Confirm the drawing units are correct.";

// Each call uses a new importer and a new stream, so no state passes from one import to the next;
// the parallel test relies on this.
DxfImportResult Import(const std::string& text)
{
    std::istringstream in(text);
    return DxfSectionImporter().ImportFromStream(in);
}

// Joins severity and text, as in "2 No OUTER boundary polygon found.", so that one comparison
// covers number, order, level and wording. Line, layer and suggestion are not included and need
// checks of their own.
std::vector<std::string> Messages(const DxfImportResult& result)
{
    std::vector<std::string> messages;
    for (const DxfDiagnostic& d : result.diagnostics)
    {
        messages.push_back(std::to_string(d.severity) + " " + d.message);
    }
    return messages;
}

/// A closed 0.3 x 0.5 rectangle on OUTER and one bar of radius 0.01 at its middle.
Tags SmallSection()
{
    // The last argument is the flags value; 1 closes the outline without repeating its first
    // corner. The numbers have no unit until Drawing adds a code.
    Tags tags = Polyline("OUTER", {{0, 0}, {0.3, 0}, {0.3, 0.5}, {0, 0.5}}, 1);
    Append(tags, CircleTags("REBAR", 0.15, 0.25, 0.01));
    return tags;
}

/// A closed 300 x 500 rectangle on OUTER with one bar at its middle, in millimetres.
Tags MillimetreSection()
{
    Tags tags = Polyline("OUTER", {{0, 0}, {300, 0}, {300, 500}, {0, 500}}, 1);
    Append(tags, CircleTags("REBAR", 150, 250, 8));
    return tags;
}

TEST(DxfSectionImporter, ScalesByTheDrawingUnits)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> insUnits; // nothing: no HEADER section at all
        // The factor expected for every length, and 1 where the importer falls back to
        // millimetres.
        double millimetresPerUnit;
        // Units reported as the source. After a fallback these are the assumed millimetres, not
        // Unknown.
        DxfUnit sourceUnits;
        std::vector<std::string> messages;
    };
    // An unreadable code gives two warnings, one from reading the value and one from the fallback
    // that follows. A missing header and a code that is not kept end in the same warning, since
    // both leave the units unknown.
    const Case cases[] = {
        {"no header", std::nullopt, 1.0, DxfUnit::Millimetres,
         {"1 DXF $INSUNITS unit code is not recognised."}},
        {"unitless", "0", 1.0, DxfUnit::Millimetres, {"1 DXF units are missing or unitless."}},
        {"miles are not kept", "3", 1.0, DxfUnit::Millimetres,
         {"1 DXF $INSUNITS unit code is not recognised."}},
        {"unknown code 14", "14", 1.0, DxfUnit::Millimetres,
         {"1 DXF $INSUNITS unit code is not recognised."}},
        {"unreadable code", "mm", 1.0, DxfUnit::Millimetres,
         {"1 Failed to parse $INSUNITS value 'mm'.",
          "1 DXF $INSUNITS unit code is not recognised."}},
        {"inches", "1", 25.4, DxfUnit::Inches, {}},
        {"feet", "2", 304.8, DxfUnit::Feet, {}},
        {"millimetres", "4", 1.0, DxfUnit::Millimetres, {}},
        {"centimetres", "5", 10.0, DxfUnit::Centimetres, {}},
        {"metres", "6", 1000.0, DxfUnit::Metres, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DxfImportResult result = Import(Drawing(c.insUnits, SmallSection()));
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.sourceUnits, c.sourceUnits);
        EXPECT_EQ(result.importedUnits, DxfUnit::Millimetres);
        EXPECT_EQ(Messages(result), c.messages);
        for (const DxfDiagnostic& d : result.diagnostics)
        {
            // Picks out the fallback warnings by the start of their text. The parse warning starts
            // with "Failed" and is passed over, as it has a line and a suggestion of its own.
            if (d.message.rfind("DXF", 0) == 0)
            {
                EXPECT_EQ(d.lineNumber, 0);
                EXPECT_EQ(d.suggestion, kAssumedHint);
            }
        }
        // 0.3 x 0.5 drawing units and a radius of 0.01 times millimetres per unit: in metres
        // 300 x 500 mm with a 10 mm radius, in inches 7.62 x 12.7 mm with 0.254 mm.
        const double f = c.millimetresPerUnit;
        const std::vector<Vec3<double>>& v = result.geometry.outer.vertices;
        ASSERT_EQ(v.size(), 4u);
        // The tolerance grows with the factor, because the rounding error of a product grows with
        // its size: in metres it is 1e-9 * 1000 = 1e-6 mm.
        EXPECT_NEAR(v[2].x, 0.3 * f, kScaledTolerance * f);
        EXPECT_NEAR(v[2].y, 0.5 * f, kScaledTolerance * f);
        // Zero times any of these factors is exactly zero, so no tolerance is needed.
        EXPECT_EQ(v[0].x, 0.0);
        ASSERT_EQ(result.geometry.rebars.size(), 1u);
        EXPECT_NEAR(result.geometry.rebars[0].radius, 0.01 * f, kScaledTolerance * f);
        EXPECT_NEAR(result.geometry.rebars[0].center.x, 0.15 * f, kScaledTolerance * f);
        EXPECT_NEAR(result.geometry.rebars[0].center.y, 0.25 * f, kScaledTolerance * f);
    }
    // Repeats the metre case with written-out millimetres, so that the expected values do not
    // depend on the factor in the table.
    const DxfImportResult metres = Import(Drawing("6", SmallSection()));
    EXPECT_NEAR(metres.geometry.outer.vertices[2].x, 300.0, kScaledTolerance * 1000);
    EXPECT_NEAR(metres.geometry.outer.vertices[2].y, 500.0, kScaledTolerance * 1000);
    EXPECT_NEAR(metres.geometry.rebars[0].radius, 10.0, kScaledTolerance * 1000);
}

// An empty stream counts as a drawing without units or entities, not as a read error, so the units
// fall back to millimetres. A missing file, by contrast, reports Unknown.
TEST(DxfSectionImporter, EmptyStreamGivesExactlyTwoDiagnostics)
{
    const DxfImportResult result = Import("");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.sourceUnits, DxfUnit::Millimetres);
    EXPECT_EQ(result.importedUnits, DxfUnit::Millimetres);
    EXPECT_EQ(Messages(result), (std::vector<std::string>{
                                    "1 DXF $INSUNITS unit code is not recognised.",
                                    "2 No OUTER boundary polygon found."}));
    EXPECT_EQ(result.diagnostics[1].layer, "OUTER");
    EXPECT_TRUE(result.geometry.outer.vertices.empty());
}

TEST(DxfSectionImporter, CrLfLineEndsGiveTheSameResult)
{
    Tags entities = MillimetreSection();
    // The TEXT entity is there to raise a warning, which gives the test a line number to compare.
    Append(entities, {{"0", "TEXT"}, {"8", "IGNORE"}, {"1", "A-A"}});
    const DxfImportResult lf = Import(Drawing("4", entities));
    const DxfImportResult crlf = Import(Drawing("4", entities, "\r\n"));
    EXPECT_TRUE(crlf.success);
    EXPECT_EQ(crlf.geometry.outer.vertices.size(), 4u);
    EXPECT_EQ(crlf.geometry.outer.layer, "OUTER"); // no CR left in the layer name
    ASSERT_EQ(crlf.diagnostics.size(), 1u);
    ASSERT_EQ(lf.diagnostics.size(), 1u);
    EXPECT_EQ(crlf.diagnostics[0].message, lf.diagnostics[0].message);
    // Equal numbers show that a CR LF pair counts as one line end, not two.
    EXPECT_EQ(crlf.diagnostics[0].lineNumber, lf.diagnostics[0].lineNumber);
    EXPECT_EQ(crlf.geometry.rebars[0].radius, 8.0);
}

TEST(DxfSectionImporter, LayersInAnyLetterCaseAreRecognised)
{
    Tags entities = Polyline("outer", {{0, 0}, {300, 0}, {300, 500}, {0, 500}}, 1);
    Append(entities, Polyline("Holes", {{100, 100}, {200, 100}, {200, 200}}, 1));
    Append(entities, CircleTags("holes", 150, 400, 20));
    Append(entities, CircleTags("Rebar", 40, 40, 8));
    // Far outside the outline and yet without any message: shapes on the ignore layer are dropped
    // silently and take no part in the containment check.
    Append(entities, CircleTags("ignore", 1000, 1000, 8));
    // This polyline is open as well as outside, but the unknown layer is the one thing reported,
    // so shapes on such a layer are not checked further.
    Append(entities, Polyline("Walls", {{-10, -10}, {-20, -10}}));
    const DxfImportResult result = Import(Drawing("4", entities));
    EXPECT_TRUE(result.success); // a shape on an unknown layer is only a Warning
    EXPECT_EQ(Messages(result),
              (std::vector<std::string>{"1 Entity on unknown layer 'Walls'. Skipping."}));
    // The layer keeps the spelling of the drawing; letter case is disregarded for the comparison
    // alone.
    EXPECT_EQ(result.geometry.outer.layer, "outer");
    EXPECT_EQ(result.geometry.holes.size(), 1u);
    EXPECT_EQ(result.geometry.circularHoles.size(), 1u);
    EXPECT_EQ(result.geometry.rebars.size(), 1u);
}

TEST(DxfSectionImporter, NeedsExactlyOneOuterBoundary)
{
    struct Case
    {
        const char* name;
        int outers;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"none", 0, {"2 No OUTER boundary polygon found."}},
        {"one", 1, {}},
        {"two", 2, {"2 Multiple OUTER boundary polygons found (2)."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tags entities;
        for (int i = 0; i < c.outers; ++i)
        {
            // The second outline lies on layer 0, which counts as an outline layer just like
            // OUTER. That is why two outlines are reported although one of them is named OUTER.
            Append(entities, Polyline(i == 0 ? "OUTER" : "0",
                                      {{0, 0}, {300, 0}, {300, 500}, {0, 500}}, 1));
        }
        Append(entities, CircleTags("REBAR", 40, 40, 8));
        const DxfImportResult result = Import(Drawing("4", entities));
        EXPECT_EQ(result.success, c.outers == 1);
        EXPECT_EQ(Messages(result), c.messages);
        // A failed import hands out no partial section: the bar is valid in every case, but it is
        // returned only when there is exactly one outline.
        EXPECT_EQ(result.geometry.rebars.size(), c.outers == 1 ? 1u : 0u);
    }
}

TEST(DxfSectionImporter, HolesAndBarsMustLieInsideTheOutline)
{
    struct Case
    {
        const char* name;
        Tags shapes;
        std::vector<std::string> messages;
    };
    // Containment looks at points, not at whole shapes. A bar is judged by its centre, so one at x
    // = 295 with radius 20 passes although it reaches x = 315, beyond the edge at 300. Points on
    // the outline itself are not treated alike: y = 0 counts as inside and y = 500 as outside. A
    // hole polygon is judged by its vertices and gives one message, even with two of them outside.
    const Case cases[] = {
        {"all inside",
         [] {
             Tags t = Polyline("HOLES", {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, 1);
             Append(t, CircleTags("HOLES", 150, 400, 30));
             Append(t, CircleTags("REBAR", 40, 40, 8));
             return t;
         }(),
         {}},
        {"hole polygon poking out",
         Polyline("HOLES", {{250, 100}, {350, 100}, {350, 200}, {250, 200}}, 1),
         {"2 Hole polygon has one or more vertices outside the OUTER boundary."}},
        {"circular hole outside", CircleTags("HOLES", 400, 250, 30),
         {"2 Circular hole is not inside the OUTER boundary."}},
        {"bar outside", CircleTags("REBAR", -40, 40, 8),
         {"2 Rebar circle is not inside the OUTER boundary."}},
        {"bar on the upper edge", CircleTags("REBAR", 150, 500, 8),
         {"2 Rebar circle is not inside the OUTER boundary."}},
        {"bar on the lower edge", CircleTags("REBAR", 150, 0, 8), {}},
        {"bar whose circle crosses the outline, centre inside", CircleTags("REBAR", 295, 250, 20),
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tags entities = Polyline("OUTER", {{0, 0}, {300, 0}, {300, 500}, {0, 500}}, 1);
        Append(entities, c.shapes);
        const DxfImportResult result = Import(Drawing("4", entities));
        EXPECT_EQ(Messages(result), c.messages);
        // Each message in this table is an error, so success is expected just where the list is
        // empty.
        EXPECT_EQ(result.success, c.messages.empty());
    }
}

TEST(DxfSectionImporter, OpenAndClosedOutlines)
{
    struct Case
    {
        const char* name;
        Tags outer;
        // Expected for the run with the bar inside the outline; the run with the bar outside fails
        // in every case.
        bool success;
        // Vertices of the returned outline. A failed import returns none, hence 0 for the rejected
        // outlines.
        std::size_t vertices;
    };
    // Flag 128 alone does not close an outline, and repeating the first corner closes it without a
    // flag: five points come back as 4 vertices. Two vertices pass the extractor but enclose
    // nothing, so the importer refuses them even when closed.
    const Case cases[] = {
        {"closed by flag", Polyline("OUTER", {{0, 0}, {300, 0}, {300, 500}, {0, 500}}, 1), true,
         4},
        {"closed by coincident ends",
         Polyline("OUTER", {{0, 0}, {300, 0}, {300, 500}, {0, 500}, {0, 0}}), true, 4},
        {"open", Polyline("OUTER", {{0, 0}, {300, 0}, {300, 500}, {0, 500}}), false, 0},
        {"flag 128 only", Polyline("OUTER", {{0, 0}, {300, 0}, {300, 500}, {0, 500}}, 128),
         false, 0},
        {"two vertices, closed", Polyline("OUTER", {{0, 0}, {300, 0}}, 1), false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tags entities = c.outer;
        Append(entities, CircleTags("REBAR", 400, 400, 8)); // outside: counts only when closed
        const DxfImportResult result = Import(Drawing("4", entities));
        // For a closed outline the bar at (400, 400) is outside, and for the others the outline
        // itself is refused, so both paths end in failure.
        EXPECT_FALSE(result.success); // the bar outside always fails the import
        Tags inside = c.outer;
        Append(inside, CircleTags("REBAR", 40, 40, 8));
        // With the bar moved inside, nothing but the outline can decide the result.
        const DxfImportResult insideResult = Import(Drawing("4", inside));
        EXPECT_EQ(insideResult.success, c.success);
        EXPECT_EQ(insideResult.geometry.outer.vertices.size(), c.vertices);
    }
    const DxfImportResult open =
        Import(Drawing("4", Polyline("OUTER", {{0, 0}, {300, 0}, {300, 500}, {0, 500}})));
    EXPECT_EQ(Messages(open), (std::vector<std::string>{
                                  "2 Polyline is not closed (closed flag not set and first/last "
                                  "vertices differ)."}));
    // The bar lies outside, yet the messages must equal those of the outline alone: containment is
    // not checked against an outline that was refused, so one fault does not cause a second
    // message.
    Tags openWithBar = Polyline("OUTER", {{0, 0}, {300, 0}, {300, 500}, {0, 500}});
    Append(openWithBar, CircleTags("REBAR", 400, 400, 8));
    EXPECT_EQ(Messages(Import(Drawing("4", openWithBar))), Messages(open)); // no containment
}

TEST(DxfSectionImporter, BulgesFailOnlyOnLayersThatAreUsed)
{
    struct Case
    {
        const char* name;
        std::string layer;
        bool success;
        int severity;
    };
    // A rejected polyline is an error on a layer that supplies geometry and a mere warning
    // elsewhere. The layer lookup disregards letter case here too, as holes and ignore show.
    const Case cases[] = {
        {"outline", "OUTER", false, 2},
        {"hole", "holes", false, 2},
        {"ignored layer", "IGNORE", true, 1},
        {"ignored layer, lower case", "ignore", true, 1},
        {"unknown layer", "Walls", true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts from a section that is complete by itself, so that the arc added below is the one
        // thing that can fail the import.
        Tags entities = MillimetreSection();
        // Line numbers: $INSUNITS header lines 1-14, ENTITIES opening 15-18, then the section's
        // 24 lines of the outline (12 tags) and 12 of the bar; the arc polyline opens on line 55.
        Append(entities, {{"0", "LWPOLYLINE"},
                          {"8", c.layer},
                          {"90", "2"},
                          {"70", "0"},
                          {"10", "0"},
                          {"20", "600"},
                          {"42", "0.5"},
                          {"10", "300"},
                          {"20", "600"}});
        const DxfImportResult result = Import(Drawing("4", entities));
        EXPECT_EQ(result.success, c.success);
        // The bar of the base section is returned with the warning and withheld with the error.
        EXPECT_EQ(result.geometry.rebars.size(), c.success ? 1u : 0u);
        ASSERT_EQ(result.diagnostics.size(), 1u); // a rejected arc is no second outline
        const DxfDiagnostic& d = result.diagnostics[0];
        // The extractor rejects a bulge with severity 2; on a layer that is not used the importer
        // lowers this to 1 and keeps the text, line and suggestion.
        EXPECT_EQ(d.severity, c.severity);
        EXPECT_EQ(d.lineNumber, 55);
        EXPECT_EQ(d.entityType, "LWPOLYLINE");
        // The layer is reported as the drawing spells it, not in the form used for matching.
        EXPECT_EQ(d.layer, c.layer);
        EXPECT_EQ(d.message, "Bulge value detected (bulge=0.5). Arcs are not supported in v1.");
        EXPECT_EQ(d.suggestion, "Convert all arcs to straight segments before exporting.");
    }
}

TEST(DxfSectionImporter, UnreadableShapesOnUnusedLayersOnlyWarn)
{
    // The valid section comes first, so the messages come from the three shapes appended after it,
    // in their drawing order.
    Tags entities = MillimetreSection();
    Append(entities, {{"0", "CIRCLE"}, {"8", "Ignore"}, {"10", "1"}, {"20", "2"}, {"40", "0"}});
    Append(entities, {{"0", "LWPOLYLINE"}, {"8", "DIMS"}, {"20", "1"}, {"10", "2"}});
    Append(entities, {{"0", "TEXT"}, {"8", "DIMS"}, {"1", "300"}});
    const DxfImportResult result = Import(Drawing("4", entities));
    EXPECT_TRUE(result.success);
    // The first two are errors of the extractor, lowered because their layers supply no geometry.
    // The unsupported TEXT is a warning on any layer.
    EXPECT_EQ(Messages(result),
              (std::vector<std::string>{
                  "1 Circle has non-positive radius (0).",
                  "1 Group-code 20 (Y) encountered without a preceding group-code 10 (X).",
                  "1 Unsupported entity type 'TEXT' ignored."}));
}

TEST(DxfSectionImporter, OutOfOrderVertexCodesFailTheImportWithTheirText)
{
    struct Case
    {
        const char* name;
        Tags vertexTags;
        std::string message;
    };
    const Case cases[] = {
        {"x twice", {{"10", "0"}, {"10", "1"}, {"20", "0"}},
         "Group-code 10 (X) encountered twice without an intervening group-code 20 (Y)."},
        {"y first", {{"20", "0"}, {"10", "0"}, {"20", "0"}},
         "Group-code 20 (Y) encountered without a preceding group-code 10 (X)."},
        {"z first", {{"30", "0"}, {"10", "0"}, {"20", "0"}},
         "Group-code 30 (Z) encountered without a preceding group-code 10 (X)."},
        {"trailing x", {{"10", "0"}, {"20", "0"}, {"10", "5"}, {"20", "5"}, {"10", "7"}},
         "Trailing group-code 10 (X) without a following group-code 20 (Y)."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The opening tag and the layer come first, then the faulty vertex codes. No flags are
        // needed, since the polyline is refused before its closure matters.
        Tags entities = {{"0", "LWPOLYLINE"}, {"8", "OUTER"}};
        Append(entities, c.vertexTags);
        const DxfImportResult result = Import(Drawing("4", entities));
        EXPECT_FALSE(result.success);
        // Two errors are expected: the fault itself, then the missing outline that results from
        // it. The order matters, as the cause is read at index 0.
        ASSERT_EQ(result.diagnostics.size(), 2u);
        EXPECT_EQ(result.diagnostics[0].severity, 2);
        EXPECT_EQ(result.diagnostics[0].lineNumber, 19);
        EXPECT_EQ(result.diagnostics[0].layer, "OUTER");
        EXPECT_EQ(result.diagnostics[0].message, c.message);
        EXPECT_EQ(result.diagnostics[0].suggestion,
                  "Ensure the DXF file contains valid vertex coordinate pairs.");
        // The rejected outline leaves no outer candidate.
        EXPECT_EQ(result.diagnostics[1].message, "No OUTER boundary polygon found.");
    }
}

TEST(DxfSectionImporter, ZMustBeZeroInMillimetres)
{
    struct Case
    {
        const char* name;
        // The $INSUNITS code as text; 4 is millimetres and 5 is centimetres.
        const char* units;
        // Z of the second outline vertex alone; the other three have no Z and stay at 0.
        const char* outerZ;
        const char* barZ;
        std::vector<std::string> messages;
    };
    // The message gives the magnitude, so a centre at -2 is reported as 2. The same text 0.0000005
    // passes in millimetres and fails in centimetres, which shows that the check must come after
    // the conversion.
    const Case cases[] = {
        {"flat", "4", "0", "0", {}},
        {"outline vertex at 0.5 mm", "4", "0.5", "0",
         {"2 Non-zero Z coordinate detected (max |Z|=0.5)."}},
        {"outline vertex within tolerance", "4", "0.0000005", "0", {}},
        {"bar centre at -2 mm", "4", "0", "-2",
         {"2 Non-zero Z coordinate detected on circle center (|Z|=2)."}},
        // 0.0000005 cm is 0.000005 mm, above the tolerance that applies after scaling; the
        // double nearest 5e-7 times 10 is 4.9999999999999996e-06 (as Python prints 5e-7 * 10).
        {"tolerance applies after scaling", "5", "0.0000005", "0",
         {"2 Non-zero Z coordinate detected (max |Z|=4.9999999999999996e-06)."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written tag by tag because a Z is needed on one vertex and on the bar. Its code 30
        // follows the Y here and belongs to the vertex opened by the last X.
        const Tags entities = {{"0", "LWPOLYLINE"}, {"8", "OUTER"}, {"70", "1"},
                               {"10", "0"},         {"20", "0"},    {"10", "300"},
                               {"20", "0"},         {"30", c.outerZ}, {"10", "300"},
                               {"20", "500"},       {"10", "0"},    {"20", "500"},
                               {"0", "CIRCLE"},     {"8", "REBAR"}, {"10", "40"},
                               {"20", "40"},        {"30", c.barZ}, {"40", "8"}};
        const DxfImportResult result = Import(Drawing(c.units, entities));
        EXPECT_EQ(Messages(result), c.messages);
        EXPECT_EQ(result.success, c.messages.empty());
    }
}

TEST(DxfSectionImporter, TruncatedTextEndsWithAResult)
{
    const std::string whole = Drawing("4", MillimetreSection());
    struct Case
    {
        const char* name;
        std::size_t cutAfter; // characters kept
        bool success;
        std::vector<std::string> messages;
    };
    // Position of the 0 that opens the circle; keeping this many characters ends the text just
    // before it.
    const std::size_t circleAt = whole.find("0\nCIRCLE\n");
    // A cut between two tags reads as an ordinary end, so a drawing without its circle, ENDSEC or
    // EOF still succeeds and gives no message. A cut between code and value leaves a tag with an
    // empty value: two characters past circleAt keep the 0 and its line end, hence the type ''.
    // The search for 20 followed by 250 finds the circle's Y, as the outline has Y values of 0 and
    // 500 only.
    const Case cases[] = {
        {"inside the header", 20, false,
         {"1 DXF $INSUNITS unit code is not recognised.", "2 No OUTER boundary polygon found."}},
        {"before the circle", circleAt, true, {}},
        {"after the circle's code line", circleAt + 2, true,
         {"1 Unsupported entity type '' ignored."}},
        {"after the radius code", whole.find("\n40\n") + 4, false,
         {"2 Could not parse radius value '' as a number."}},
        {"before the circle's y", whole.find("\n20\n250") + 1, false,
         {"2 Missing mandatory group-code 20 (center Y)."}},
        {"before the end of the entities", whole.find("0\nENDSEC\n0\nEOF"), true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Keeps the first cutAfter characters; the rest of the drawing is lost, as in an
        // interrupted copy.
        const DxfImportResult result = Import(whole.substr(0, c.cutAfter));
        EXPECT_EQ(Messages(result), c.messages);
        EXPECT_EQ(result.success, c.success);
    }
}

TEST(DxfSectionImporter, AnyBytesEndWithAResult)
{
    std::string noise;
    // A fixed start value gives the same noise on each run, so a failure can be repeated. The
    // state is unsigned, so its multiplication wraps around and is well defined.
    unsigned state = 12345;
    for (int i = 0; i < 200000; ++i)
    {
        state = state * 1103515245u + 12345u;
        // Takes eight bits from the upper half of the state, since the low bits of such a
        // generator repeat after short periods.
        noise.push_back(static_cast<char>((state >> 16) & 0xff));
    }
    // The inputs range from noise through empty lines to a single line without an end. The test
    // below picks the overlong line by its index 3, so new texts belong at the end.
    const std::vector<std::string> texts = {
        noise,
        std::string(100000, '\n'),
        std::string(200000, 'x'),
        "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\nOUTER\n" + std::string(70000, '9'),
        std::string("0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n8\nREBAR\n10\n\0\n", 41),
    };
    for (const std::string& text : texts)
    {
        const DxfImportResult result = Import(text);
        // None of these inputs yields an outline, so the import must fail and must say why instead
        // of throwing or hanging.
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.diagnostics.empty());
        EXPECT_EQ(result.importedUnits, DxfUnit::Millimetres);
    }
    const DxfImportResult overlong = Import(texts[3]);
    // Only the first message is compared: the stop is reported before what follows from the
    // drawing being cut short.
    EXPECT_EQ(Messages(overlong).front(),
              "2 Line is longer than 65536 characters; reading stopped.");
}

TEST(DxfSectionImporter, UnitsPastTheLargestDoubleAreRejected)
{
    // 1e306 m is 1e309 mm, past the largest double: the outline would be infinite.
    const Tags entities =
        Polyline("OUTER", {{0, 0}, {1e306, 0}, {1e306, 1e306}, {0, 1e306}}, 1);
    Tags text = entities;
    text[5].second = "1e306";
    text[7].second = "1e306";
    text[8].second = "1e306";
    text[11].second = "1e306";
    const DxfImportResult result = Import(Drawing("6", text));
    EXPECT_FALSE(result.success);
    // One error and no other: the outline checks do not go on to judge a shape with infinite
    // coordinates.
    EXPECT_EQ(Messages(result),
              (std::vector<std::string>{"2 Non-finite coordinate or radius detected."}));
}

TEST(DxfSectionImporter, LeavesTheStreamAfterTheEndOfFileTag)
{
    // The extra lines stand after the EOF tag, where a reader that fetched lines ahead would
    // swallow them.
    std::istringstream in(Drawing("4", MillimetreSection()) + "999\nnot read\n");
    const DxfImportResult result = DxfSectionImporter().ImportFromStream(in);
    EXPECT_TRUE(result.success);
    std::string rest;
    // The next line must still be unread, so a caller can go on using the same stream after the
    // drawing.
    std::getline(in, rest);
    EXPECT_EQ(rest, "999");
}

TEST(DxfSectionImporter, ParallelImportsGiveTheSameResult)
{
    // Metres are used so that the conversion takes part in every run.
    const std::string text = Drawing("6", SmallSection());
    const DxfImportResult expected = Import(text);
    // Sized before the threads start: each thread holds a reference to one element, and growing
    // the vector later would leave those references dangling.
    std::vector<DxfImportResult> results(4);
    std::vector<std::thread> threads;
    for (DxfImportResult& result : results)
    {
        // The text is shared but only read, and each thread writes to its own result, so the test
        // needs no lock and any conflict would have to come from the importer.
        threads.emplace_back([&text, &result] {
            // Repeating the import makes it more likely that the threads really overlap.
            for (int i = 0; i < 50; ++i)
            {
                result = Import(text);
            }
        });
    }
    for (std::thread& thread : threads)
    {
        // Every thread must be joined before the results are read, and before text and results go
        // out of scope.
        thread.join();
    }
    for (const DxfImportResult& result : results)
    {
        EXPECT_TRUE(result.success);
        ASSERT_EQ(result.geometry.outer.vertices.size(), 4u);
        // Compared exactly, without a tolerance: the same input goes through the same arithmetic,
        // so even the last bit must agree.
        EXPECT_EQ(result.geometry.outer.vertices[2].x, expected.geometry.outer.vertices[2].x);
        EXPECT_EQ(result.geometry.rebars[0].radius, expected.geometry.rebars[0].radius);
    }
}

// ----- files -----------------------------------------------------------------------------------

const std::filesystem::path kDataDir = Kavro::Tests::InSourceTree("tests/data/dxf");

TEST(DxfSectionImporter, MissingFileOrFolderGivesOneError)
{
    const std::filesystem::path missing = kDataDir / "no_such_drawing.dxf";
    const DxfImportResult result = DxfSectionImporter().ImportFromFile(missing);
    EXPECT_FALSE(result.success);
    // Nothing was read, so no unit is assumed. This tells a failed open apart from a drawing
    // without units, which reports millimetres.
    EXPECT_EQ(result.sourceUnits, DxfUnit::Unknown);
    EXPECT_EQ(result.importedUnits, DxfUnit::Millimetres);
    // The file error stands alone; the messages on units and on the missing outline are not added
    // to it.
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].severity, 2);
    EXPECT_EQ(result.diagnostics[0].message, "File not found: " + missing.string());
    EXPECT_EQ(result.diagnostics[0].suggestion, "Check the file path and ensure the file exists.");

    const DxfImportResult folder = DxfSectionImporter().ImportFromFile(kDataDir);
    EXPECT_EQ(folder.sourceUnits, DxfUnit::Unknown);
    ASSERT_EQ(folder.diagnostics.size(), 1u);
    EXPECT_EQ(folder.diagnostics[0].message,
              "The path " + kDataDir.string() + " is a folder, not a drawing.");
    EXPECT_EQ(folder.diagnostics[0].suggestion, "Choose a DXF file.");

    // A device that never ends and a pipe that nothing writes to: named, neither read nor
    // waited on.
    const DxfImportResult device = DxfSectionImporter().ImportFromFile("/dev/zero");
    ASSERT_EQ(device.diagnostics.size(), 1u);
    EXPECT_EQ(device.diagnostics[0].message,
              "The file /dev/zero is a device, not a drawing: only a regular file can be read.");
    const std::filesystem::path pipe =
        std::filesystem::temp_directory_path() / ("pellix-dxf-pipe-" + std::to_string(::getpid()));
    // Clears a leftover of an earlier run that had the same process id, because mkfifo fails when
    // the path exists. The id in the name keeps test processes that run side by side apart.
    std::filesystem::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and there is none here. The importer
    // must look at the kind of file before it opens it, or the test would hang.
    const DxfImportResult piped = DxfSectionImporter().ImportFromFile(pipe);
    // Removed before the checks, since a failed ASSERT leaves the test at once and would leave the
    // pipe behind.
    std::filesystem::remove(pipe);
    ASSERT_EQ(piped.diagnostics.size(), 1u);
    EXPECT_EQ(piped.diagnostics[0].message,
              "The file " + pipe.string() +
                  " is a pipe, not a drawing: only a regular file can be read.");
}

TEST(DxfSectionImporter, ReadsADrawingWrittenByACadLibraryInMillimetres)
{
    // 300 x 500 outline, a 40 x 40 hole, a hole of radius 25 and four bars of radius 8; a title,
    // lines, an arc, a block reference and a hatch that are left out.
    const DxfImportResult result =
        DxfSectionImporter().ImportFromFile(kDataDir / "ezdxf_section_mm.dxf");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.sourceUnits, DxfUnit::Millimetres);
    // One message per skipped entity, in file order, which is why LINE appears twice. The arc is a
    // polyline with a bulge on the IGNORE layer, so it warns and the import succeeds.
    EXPECT_EQ(Messages(result),
              (std::vector<std::string>{
                  "1 Unsupported entity type 'TEXT' ignored.",
                  "1 Unsupported entity type 'LINE' ignored.",
                  "1 Bulge value detected (bulge=1). Arcs are not supported in v1.",
                  "1 Unsupported entity type 'LINE' ignored.",
                  "1 Unsupported entity type 'INSERT' ignored.",
                  "1 Unsupported entity type 'HATCH' ignored."}));
    // Tied to the stored drawing: writing that file anew may move the TEXT entity and change this
    // number.
    EXPECT_EQ(result.diagnostics[0].lineNumber, 2407);
    EXPECT_EQ(result.diagnostics[2].layer, "IGNORE");
    const SectionGeometry& g = result.geometry;
    ASSERT_EQ(g.outer.vertices.size(), 4u);
    // Exact comparison is possible because millimetres are scaled by 1.
    EXPECT_EQ(g.outer.vertices[2].x, 300.0);
    EXPECT_EQ(g.outer.vertices[2].y, 500.0);
    EXPECT_TRUE(g.outer.isClosed);
    ASSERT_EQ(g.holes.size(), 1u);
    EXPECT_EQ(g.holes[0].vertices[0].x, 100.0);
    ASSERT_EQ(g.circularHoles.size(), 1u);
    EXPECT_EQ(g.circularHoles[0].radius, 25.0);
    ASSERT_EQ(g.rebars.size(), 4u); // the circle inside the block is not an entity
    for (const Circle& bar : g.rebars)
    {
        EXPECT_EQ(bar.radius, 8.0);
    }
}

TEST(DxfSectionImporter, ReadsADrawingWrittenByACadLibraryInMetres)
{
    // The same outline drawn in metres and closed by repeating its first vertex; bar radius
    // 0.008 m = 8 mm, bar centres 0.04 m and 0.26 m from the corner = 40 and 260 mm.
    const DxfImportResult result =
        DxfSectionImporter().ImportFromFile(kDataDir / "ezdxf_section_m.dxf");
    EXPECT_TRUE(result.success);
    // An outline closed by a repeated corner is an ordinary form and raises no warning.
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_EQ(result.sourceUnits, DxfUnit::Metres);
    const SectionGeometry& g = result.geometry;
    // Five points are in the drawing; the repeated one is gone after closing.
    ASSERT_EQ(g.outer.vertices.size(), 4u);
    EXPECT_TRUE(g.outer.isClosed);
    // A tolerance is needed here, as decimals such as 0.3 have no exact binary form and are
    // multiplied by 1000.
    EXPECT_NEAR(g.outer.vertices[2].x, 300.0, kScaledTolerance * 1000);
    EXPECT_NEAR(g.outer.vertices[2].y, 500.0, kScaledTolerance * 1000);
    ASSERT_EQ(g.rebars.size(), 4u);
    EXPECT_NEAR(g.rebars[1].center.x, 260.0, kScaledTolerance * 1000);
    EXPECT_NEAR(g.rebars[1].center.y, 40.0, kScaledTolerance * 1000);
    EXPECT_NEAR(g.rebars[1].radius, 8.0, kScaledTolerance * 1000);
    EXPECT_EQ(g.rebars[1].layer, "rebar");
}

TEST(DxfSectionImporter, ReportsTwoOutlinesWrittenByACadLibrary)
{
    const DxfImportResult result =
        DxfSectionImporter().ImportFromFile(kDataDir / "ezdxf_two_outers_cm.dxf");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.sourceUnits, DxfUnit::Centimetres);
    // The older POLYLINE form spreads over several entities, each with its own code 0, so it gives
    // five warnings: the head, three vertices and the closing SEQEND. None of them adds an
    // outline; the two that are counted come from supported polylines.
    EXPECT_EQ(Messages(result), (std::vector<std::string>{
                                    "1 Unsupported entity type 'POLYLINE' ignored.",
                                    "1 Unsupported entity type 'VERTEX' ignored.",
                                    "1 Unsupported entity type 'VERTEX' ignored.",
                                    "1 Unsupported entity type 'VERTEX' ignored.",
                                    "1 Unsupported entity type 'SEQEND' ignored.",
                                    "2 Multiple OUTER boundary polygons found (2)."}));
    // Neither of the two candidates is chosen; the outline is left empty.
    EXPECT_TRUE(result.geometry.outer.vertices.empty());
}

} // namespace
} // namespace Kavro::dxf_import

namespace Kavro::dxf_import
{
namespace
{

TEST(DxfSectionImporter, ImpossibleOutlinesAndGarbledPolylinesAreErrors)
{
    struct Case
    {
        const char* name;
        Tags outline;
        std::string message;
    };
    // Declares 5 vertices and is flagged as closed; the loop below adds 4, so the count is its one
    // fault.
    Tags mismatch = {{"0", "LWPOLYLINE"}, {"8", "OUTER"}, {"90", "5"}, {"70", "1"}};
    // The first element names the pair type, which the plain braces after it then take on.
    for (const auto& [x, y] : {std::pair{0, 0}, {300, 0}, {300, 500}, {0, 500}})
    {
        Append(mismatch, {{"10", std::to_string(x)}, {"20", std::to_string(y)}});
    }
    // The even bow-tie has a signed area of 0, because its two halves cancel out, and must still
    // be reported as crossing. The lopsided one has a signed area of 45000 in magnitude, so a test
    // for zero area alone would accept it. The collinear outline has no area either, but it gets
    // its own message.
    const Case cases[] = {
        {"bow-tie", Polyline("OUTER", {{0, 0}, {300, 500}, {300, 0}, {0, 500}}, 1),
         "OUTER boundary crosses itself."},
        {"lopsided bow-tie", Polyline("OUTER", {{0, 0}, {300, 500}, {300, 0}, {0, 200}}, 1),
         "OUTER boundary crosses itself."},
        {"collinear", Polyline("OUTER", {{0, 0}, {100, 100}, {300, 300}}, 1),
         "OUTER boundary has zero area: its vertices lie on one line."},
        {"vertex count 5 for 4 vertices", mismatch,
         "Polyline declares 5 vertices (group-code 90) but has 4."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tags entities = c.outline;
        Append(entities, CircleTags("REBAR", 150, 100, 8));
        const DxfImportResult result = Import(Drawing("4", entities));
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.geometry.outer.vertices.empty());
        // Searched for instead of compared as a list, because further errors may accompany it,
        // such as the missing outline after a rejected polyline.
        bool found = false;
        for (const DxfDiagnostic& d : result.diagnostics)
        {
            if (d.message == c.message)
            {
                found = true;
                // The checks sit inside the search, so they apply to the diagnostic with the
                // expected text and not to its companions.
                EXPECT_EQ(d.severity, kDxfError);
                EXPECT_EQ(d.entityType, "LWPOLYLINE");
                EXPECT_EQ(d.layer, "OUTER");
                EXPECT_FALSE(d.suggestion.empty());
            }
        }
        // Prints all messages on failure, which shows what was reported instead.
        EXPECT_TRUE(found) << ::testing::PrintToString(Messages(result));
    }

    // A closing vertex that repeats the first is one of the vertices the count declares.
    const DxfImportResult closed =
        Import(Drawing("4", Polyline("OUTER", {{0, 0}, {300, 0}, {300, 500}, {0, 500}, {0, 0}})));
    EXPECT_TRUE(closed.success) << ::testing::PrintToString(Messages(closed));
    // The count is compared before the repeated corner is dropped: five vertices agree with the
    // declared number, and four remain.
    EXPECT_EQ(closed.geometry.outer.vertices.size(), 4u);
}

} // namespace
} // namespace Kavro::dxf_import
