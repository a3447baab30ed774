/*
 * Pins the integer values of the material types and the conversion between those values and text.
 * MatTypeID reads a text into a value, and MatTypeLabel gives the text for a value. The label test
 * feeds each label back into MatTypeID, so a change of wording on one side has to be matched on
 * the other.
 */
#include "VmUtil/MatType.h"

#include <gtest/gtest.h>

#include <string>

namespace Kavro
{
namespace
{

TEST(MatType, ValuesAreTheFixedIntegers)
{
    EXPECT_EQ(MAT_ANY, -2);
    EXPECT_EQ(MAT_NOTFOUND, 0);
    EXPECT_EQ(MAT_STEEL, 1);
    EXPECT_EQ(MAT_CONCRETE, 2);
    EXPECT_EQ(MAT_FRP, 5);
    EXPECT_EQ(MAT_REINFORCEMENT, 6);
    // The three rebar values lie 256 apart: 4096, 4352, 4608.
    EXPECT_EQ(MAT_REBAR_STEEL, 4096);
    EXPECT_EQ(MAT_REBAR_TENDON, 4352);
    EXPECT_EQ(MAT_REBAR_FRP, 4608);
}

TEST(MatTypeID, ReadsTheTextsOfTheFormats)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // Letter case and outer blanks do not matter, and the words may be joined by a blank, an
    // underscore, a hyphen or nothing: "steel rebar", "STEEL_REBAR" and "steelRebar" all give
    // 4096.
    const Case cases[] = {
        {"steel", MAT_STEEL},
        {"Concrete", MAT_CONCRETE},
        {"CONCRETE", MAT_CONCRETE},
        {"frp", MAT_FRP},
        {"FRP", MAT_FRP},
        {"reinforcement", MAT_REINFORCEMENT},
        {"rebar", MAT_REINFORCEMENT},
        {"  steel  ", MAT_STEEL},
        {"steel rebar", MAT_REBAR_STEEL},
        {"STEEL_REBAR", MAT_REBAR_STEEL},
        {"steelRebar", MAT_REBAR_STEEL},
        {"prestress tendon", MAT_REBAR_TENDON},
        {"tendon", MAT_REBAR_TENDON},
        {"FRP rebar", MAT_REBAR_FRP},
        {"frp-rebar", MAT_REBAR_FRP},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MatTypeID(std::string_view(c.text), 0), c.expected);
    }
}

TEST(MatTypeID, UnknownOrEmptyTextGivesTheFallback)
{
    EXPECT_EQ(MatTypeID(std::string_view(""), 0), MAT_NOTFOUND);
    // A fallback of 2 comes back as MAT_CONCRETE, which shows that the second argument is returned
    // and not a fixed 0.
    EXPECT_EQ(MatTypeID(std::wstring_view(L""), 2), MAT_CONCRETE);
    EXPECT_EQ(MatTypeID(std::string_view("timber"), -2), MAT_ANY);
    EXPECT_EQ(MatTypeID(std::string_view("steel!"), 0), MAT_NOTFOUND);
    // A number is not a type name.
    EXPECT_EQ(MatTypeID(std::string_view("-2"), 0), MAT_NOTFOUND);
}

TEST(MatTypeLabel, LowerCaseIsTheJsonKeyAndReadsBack)
{
    struct Case
    {
        MatType type;
        const wchar_t* lower;
    };
    const Case cases[] = {{MAT_CONCRETE, L"concrete"},
                          {MAT_REINFORCEMENT, L"reinforcement"},
                          {MAT_STEEL, L"steel"},
                          {MAT_FRP, L"frp"},
                          {MAT_REBAR_STEEL, L"steel rebar"},
                          {MAT_REBAR_TENDON, L"prestress tendon"},
                          {MAT_REBAR_FRP, L"frp rebar"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto label = MatTypeLabel(c.type);
        // The label is read back in its own letter case, before MakeLower is applied to it.
        EXPECT_EQ(MatTypeID(std::wstring_view(label), 0), c.type);
        EXPECT_EQ(label.MakeLower(), c.lower);
    }
    EXPECT_TRUE(MatTypeLabel(MAT_NOTFOUND).IsEmpty());
    EXPECT_TRUE(MatTypeLabel(MAT_ANY).IsEmpty());
    // 3 lies between the pinned values 2 and 5 and has no label; the result is empty text, not an
    // exception.
    EXPECT_TRUE(MatTypeLabel(3).IsEmpty());
}

} // namespace
} // namespace Kavro
