/*
 * Checks how a stream of DXF tags is gathered into entities, header units and diagnostics. Each
 * test writes a small drawing as text, from a tag list or by hand where thousands of tags are
 * needed, and passes it through CollectText, which puts a tokenizer over a string stream and runs
 * a fresh collector on it. The expectations cover which sections yield entities, how line numbers
 * count up from 1, and where reading stops once a bound on entities, tags or text is passed.
 */
#include "importers/dxf_import/DxfEntityCollector.h"

#include "importers/dxf_import/DxfTestText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace Kavro::dxf_import
{
namespace
{

using test::Tags;
using test::Text;

// The tokenizer is built over the local stream, so both must stay in this scope until Collect has
// returned its result by value.
DxfCollectionResult CollectText(const std::string& text)
{
    std::istringstream in(text);
    DxfTokenizer tokenizer(in);
    return DxfEntityCollector().Collect(tokenizer);
}

// Reduces a result to its entity types in reading order, so that one comparison checks number,
// order and spelling.
std::vector<std::string> Types(const DxfCollectionResult& result)
{
    std::vector<std::string> types;
    for (const DxfEntity& entity : result.entities)
    {
        types.push_back(entity.type);
    }
    return types;
}

TEST(DxfEntityCollector, GathersEntitiesWithLastLayerAllTagsAndOpeningLine)
{
    const DxfCollectionResult result = CollectText(Text({{"0", "SECTION"},
                                                         {"2", "ENTITIES"},
                                                         {"0", "CIRCLE"}, // line 5
                                                         {"8", "A"},
                                                         {"10", "1"},
                                                         {"8", "REBAR"},
                                                         {"0", "TEXT"}, // line 13
                                                         {"0", "ENDSEC"},
                                                         {"0", "EOF"}}));
    ASSERT_EQ(result.entities.size(), 2u);
    const DxfEntity& circle = result.entities[0];
    EXPECT_EQ(circle.type, "CIRCLE");
    EXPECT_EQ(circle.layer, "REBAR");
    EXPECT_EQ(circle.lineNumber, 5);
    // Both layer tags stay in the list although the later one decides the layer. The opening 0 tag
    // is not among them, which leaves the codes 8, 10, 8.
    ASSERT_EQ(circle.tags.size(), 3u);
    EXPECT_EQ(circle.tags[0].groupCode, 8);
    EXPECT_EQ(circle.tags[1].groupCode, 10);
    // A tag is numbered by its code line and takes two lines: the circle opens on 5, its first tag
    // is on 7 and this one on 9.
    EXPECT_EQ(circle.tags[1].lineNumber, 9);
    EXPECT_EQ(result.entities[1].type, "TEXT");
    EXPECT_EQ(result.entities[1].layer, "");
    EXPECT_EQ(result.entities[1].lineNumber, 13);
    EXPECT_TRUE(result.diagnostics.empty());
}

TEST(DxfEntityCollector, FollowsTheSectionStructure)
{
    struct Case
    {
        const char* name;
        Tags tags;
        std::vector<std::string> expectedTypes;
    };
    // Section names also match in lower case, but the words after code 0 must match exactly: a
    // lower-case endsec does not close the section, it opens an entity of that type.
    const Case cases[] = {
        {"section name in lower case opens entities",
         {{"0", "SECTION"}, {"2", "entities"}, {"0", "CIRCLE"}, {"0", "ENDSEC"}},
         {"CIRCLE"}},
        {"entities before any ENTITIES section, in TABLES or BLOCKS are not collected",
         {{"0", "LINE"},
          {"0", "SECTION"}, {"2", "TABLES"}, {"0", "LAYER"}, {"0", "ENDSEC"},
          {"0", "SECTION"}, {"2", "BLOCKS"}, {"0", "CIRCLE"}, {"0", "ENDSEC"},
          {"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "ARC"}, {"0", "ENDSEC"},
          {"0", "POINT"}},
         {"ARC"}},
        {"structure words in lower case are entity types",
         {{"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "section"}, {"0", "endsec"}, {"0", "eof"},
          {"0", "ENDSEC"}},
         {"section", "endsec", "eof"}},
        {"EOF inside ENTITIES ends reading and keeps the open entity",
         {{"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "CIRCLE"}, {"0", "EOF"}, {"0", "LINE"}},
         {"CIRCLE"}},
        {"ENTITIES without ENDSEC keeps its last entity",
         {{"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "CIRCLE"}, {"0", "LWPOLYLINE"}},
         {"CIRCLE", "LWPOLYLINE"}},
        {"a bad code line inside an entity stays among its tags",
         {{"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "CIRCLE"}, {"abc", "1"}},
         {"CIRCLE"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DxfCollectionResult result = CollectText(Text(c.tags));
        EXPECT_EQ(Types(result), c.expectedTypes);
    }
    // Picks the bad code case by its position, so a case inserted before it must also move this
    // index.
    const DxfCollectionResult badCode = CollectText(Text(cases[5].tags));
    ASSERT_EQ(badCode.entities[0].tags.size(), 1u);
    // The unreadable code abc is stored as -1 and its tag is kept, not dropped.
    EXPECT_EQ(badCode.entities[0].tags[0].groupCode, -1);
}

TEST(DxfEntityCollector, ReadsUnitsFromTheHeader)
{
    struct Case
    {
        const char* name;
        Tags header;
        DxfUnit expected;
        // Diagnostics expected from the collector: a code that is read but not kept is silent
        // here, while a value that is not an integer gives one.
        std::size_t diagnostics;
    };
    // A value counts only when it follows its own variable name: with $MEASUREMENT in between, the
    // 6 belongs to that variable and the units stay Unknown.
    const Case cases[] = {
        {"millimetres", {{"9", "$INSUNITS"}, {"70", "4"}}, DxfUnit::Millimetres, 0},
        {"metres", {{"9", "$INSUNITS"}, {"70", "6"}}, DxfUnit::Metres, 0},
        {"miles are not kept", {{"9", "$INSUNITS"}, {"70", "3"}}, DxfUnit::Unknown, 0},
        {"code 14 is not kept", {{"9", "$INSUNITS"}, {"70", "14"}}, DxfUnit::Unknown, 0},
        {"unitless", {{"9", "$INSUNITS"}, {"70", "0"}}, DxfUnit::Unitless, 0},
        {"no $INSUNITS", {{"9", "$ACADVER"}, {"1", "AC1015"}}, DxfUnit::Unknown, 0},
        {"another variable follows directly",
         {{"9", "$INSUNITS"}, {"9", "$MEASUREMENT"}, {"70", "6"}}, DxfUnit::Unknown, 0},
        {"a later $INSUNITS overrides",
         {{"9", "$INSUNITS"}, {"70", "6"}, {"9", "$INSUNITS"}, {"70", "5"}},
         DxfUnit::Centimetres, 0},
        {"unreadable value", {{"9", "$INSUNITS"}, {"70", "mm"}}, DxfUnit::Unknown, 1},
        {"name compared exactly", {{"9", "$insunits"}, {"70", "6"}}, DxfUnit::Unknown, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tags tags = {{"0", "SECTION"}, {"2", "HEADER"}};
        test::Append(tags, c.header);
        test::Append(tags, {{"0", "ENDSEC"}, {"0", "EOF"}});
        const DxfCollectionResult result = CollectText(Text(tags));
        EXPECT_EQ(result.header.insUnits, c.expected);
        EXPECT_EQ(result.diagnostics.size(), c.diagnostics);
    }
}

TEST(DxfEntityCollector, UnreadableUnitsWarnOnTheLineOfTheirValue)
{
    const DxfCollectionResult result = CollectText(Text(
        {{"0", "SECTION"}, {"2", "HEADER"}, {"9", "$INSUNITS"}, {"70", "mm"}, {"0", "ENDSEC"}}));
    ASSERT_EQ(result.diagnostics.size(), 1u);
    const DxfDiagnostic& d = result.diagnostics[0];
    EXPECT_EQ(d.severity, 1);
    EXPECT_EQ(d.lineNumber, 7);
    EXPECT_EQ(d.entityType, "");
    EXPECT_EQ(d.layer, "");
    EXPECT_EQ(d.message, "Failed to parse $INSUNITS value 'mm'.");
    EXPECT_EQ(d.suggestion, "Ensure $INSUNITS contains a valid integer unit code.");
}

TEST(DxfEntityCollector, StopsWithAnErrorPastTheEntityBound)
{
    // One entity more than may be collected: reading stops at the opening of the last one.
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    // The <= writes 50001 points, one past the bound.
    for (int i = 0; i <= 50000; ++i)
    {
        text += "0\nPOINT\n";
    }
    text += "0\nENDSEC\n0\nEOF\n";
    const DxfCollectionResult result = CollectText(text);
    EXPECT_EQ(result.entities.size(), 50000u);
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].severity, 2);
    EXPECT_EQ(result.diagnostics[0].lineNumber, 5 + 2 * 50000);
    EXPECT_EQ(result.diagnostics[0].message,
              "The drawing has more than 50000 entities in its ENTITIES section; reading stopped.");
}

TEST(DxfEntityCollector, StopsWithAnErrorPastTheTagBound)
{
    std::string text = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n";
    // Writes 250001 X values without a Y. The collector does not judge geometry, so the bound
    // gives the one diagnostic.
    for (int i = 0; i <= 250000; ++i)
    {
        text += "10\n1\n";
    }
    const DxfCollectionResult result = CollectText(text);
    ASSERT_EQ(result.entities.size(), 1u);
    // The entity that was open when reading stopped is still returned, with a full 250000 tags;
    // its opening tag takes no place in that number.
    EXPECT_EQ(result.entities[0].tags.size(), 250000u);
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].message,
              "The drawing has more than 250000 tags in its ENTITIES section; reading stopped.");
}

TEST(DxfEntityCollector, StopsWithAnErrorPastTheTextBound)
{
    // 300 values of 60000 characters are 18,000,000 characters, above 16 MiB (16,777,216).
    std::string text = "0\nSECTION\n2\nENTITIES\n0\nTEXT\n";
    // Each value stays below the 65536 characters that a line may have, so that the bound on the
    // whole text is what stops the reading.
    const std::string value(60000, 'x');
    for (int i = 0; i < 300; ++i)
    {
        text += "1\n" + value + "\n";
    }
    const DxfCollectionResult result = CollectText(text);
    ASSERT_EQ(result.entities.size(), 1u);
    // 279 values fit: 4 + 279 * 60000 = 16,740,004; the 280th would pass the bound.
    EXPECT_EQ(result.entities[0].tags.size(), 279u);
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].severity, 2);
}

} // namespace
} // namespace Kavro::dxf_import
