/*
 * Checks the mapping between enum values and their texts in both directions. Text to number takes
 * a fallback, returned when the text matches nothing; number to text gives an empty string for a
 * value without a name. The first test runs whole ranges there and back, the second pins single
 * numbers and fallbacks, and the calls mix narrow with wide texts and enum values with plain ints.
 */
#include "VmData/Enums.h"

#include <gtest/gtest.h>

namespace EnumsTestLocal
{
using namespace Kavro::Data;

TEST(EnumsTest, TextsRoundTripForEveryNamedValue)
{
    for (int v = 1; v <= 3; ++v)
        EXPECT_EQ(LoadStateID(LoadStateString(LoadState(v)), LOADSTATE_NONE), v);
    EXPECT_EQ(LoadStateString(LOADSTATE_ULS_SLS), L"ULS + SLS");
    const wchar_t* terms[] = {L"SHORT", L"LONG", L"INTER", L"LONG_SHORT"};
    for (int v = 1; v <= 4; ++v)
    {
        // Terms are numbered from 1 and the array from 0, hence v - 1.
        EXPECT_EQ(LoadTermString(LoadTerm(v)), terms[v - 1]);
        EXPECT_EQ(LoadTermID(std::wstring_view(terms[v - 1]), LOADTERM_TASK), v);
    }
    for (int v = 0; v <= kMatModelLast; ++v)
    {
        if (v == 0)
            continue;
        EXPECT_EQ(MatModelID(MatModelString(MatModel(v)), MATMODEL_NONE), v);
        EXPECT_FALSE(MatModelName(MatModel(v)).empty());
    }
    EXPECT_EQ(SurfaceID(SurfaceString(SURFACE_BOTTOM), SURFACE_TOP), SURFACE_BOTTOM);
    EXPECT_EQ(LoadSignString(LOADSIGN_COMPRESSION), L"COMPRESSION");
}

TEST(EnumsTest, FixedNumbersAndFallbacks)
{
    // Numbers other code stores in files and compares with.
    EXPECT_EQ(MatModelID("EXPLICIT", MATMODEL_NONE), 2);
    EXPECT_EQ(MatModelID("BS8110_PT2", MATMODEL_NONE), 20);
    EXPECT_EQ(MatModelID("pd6687", MATMODEL_NONE), 24);
    EXPECT_EQ(MatModelString(MATMODEL_NONE), L"");
    EXPECT_EQ(RebarDefnName(RebarDefnID("LINK", REBAR_UNDEF)), L"LINK");
    EXPECT_EQ(RebarDefnID("LINK", REBAR_UNDEF), 23);
    EXPECT_EQ(RebarDefnID("REBAR_POINT", REBAR_UNDEF), REBAR_POINT);
    // Surrounding blanks and letter case are ignored, and the text may come with or without the
    // "REBAR_" prefix.
    EXPECT_EQ(RebarDefnID(" circ_col ", REBAR_UNDEF), 17);
    // The prefix alone names nothing, so the fallback comes back.
    EXPECT_EQ(RebarDefnID("REBAR_", REBAR_POINT), REBAR_POINT);
    EXPECT_EQ(LoadStateID(" uls ", LOADSTATE_NONE), LOADSTATE_ULS);
    EXPECT_EQ(LoadStateID("ULTIMATE", LOADSTATE_SLS), LOADSTATE_SLS);
    EXPECT_EQ(LoadStateString(LoadState(7)), L"");
    EXPECT_EQ(CODE_EC2_GB_04, 43);
    EXPECT_EQ(CODE_HKCP_07, 16);
    // Plain numbers, as files and callers hold them.
    EXPECT_EQ(LoadStateID(L"none of them", 1), LOADSTATE_ULS);
    EXPECT_EQ(LoadTermString(2), L"LONG");
    EXPECT_EQ(SurfaceID(L"", 1), SURFACE_TOP);
    EXPECT_EQ(MatModelString(27), L"MANDER_CONFINED");
    Kavro::LoadAction action = Kavro::LoadActionID(L"LOAD", LOADACTION_DEFORMATION);
    EXPECT_EQ(action, 1);
}

} // namespace EnumsTestLocal
