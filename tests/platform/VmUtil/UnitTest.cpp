/*
 * Checks CUnit, which holds a selected unit per dimension and gives the factor that turns an SI
 * base value into that unit. Conversion is a plain multiplication, so a temperature is treated as
 * a difference, without an offset. Units are chosen by preset, by text, by index or by a custom
 * factor, and a refused choice leaves the object as it was. Moment and curvature follow from other
 * dimensions and cannot be set directly. The last test takes a selection through JSON and back.
 */
#include "VmUtil/Unit.h"

#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace Kavro::Data
{
namespace
{

// Factors are products of a few exact decimal constants: a few ulps of relative error at most.
constexpr double kRelTol = 1e-14;

void ExpectFactor(double actual, double expected)
{
    // The tolerance grows with the expected value: for 250 it is 2.5e-12. An expected value of 0
    // would leave no tolerance at all.
    EXPECT_NEAR(actual, expected, kRelTol * std::abs(expected));
}

TEST(CUnit, DefaultSetIsSiBaseUnits)
{
    const CUnit units;
    // Bar, strain and curvature are left out. Strain starts in ‰, as the JSON test shows, so its
    // factor is not 1.
    for (int d : {DIM_FORCE, DIM_LENGTH, DIM_MASS, DIM_TEMPERATURE, DIM_SECTION, DIM_STRESS,
                  DIM_MOMENT, DIM_BENDING_STIFFNESS, DIM_AREA, DIM_RECIPROCAL_LENGTH, DIM_NONE})
    {
        SCOPED_TRACE(d);
        // Exact comparison is right here because a base unit needs no arithmetic that could round.
        EXPECT_EQ(units.Conversion(d), 1.0);
    }
    EXPECT_EQ(units.UnitString(DIM_FORCE, false), L"N");
    EXPECT_EQ(units.UnitString(DIM_STRESS, false), L"Pa");
}

// Hand-worked conversions of base values into the presets' units.
TEST(CUnit, KnmPresetConvertsBaseValues)
{
    CUnit units;
    units.SetUnitkNm();
    // 250 kN = 250 000 N.
    ExpectFactor(250000.0 * units.Conversion(DIM_FORCE), 250.0);
    // 1 kN·m = 1000 N·m.
    ExpectFactor(1.5e5 * units.Conversion(DIM_MOMENT), 150.0);
    // 30 MPa = 3e7 Pa.
    ExpectFactor(3e7 * units.Conversion(DIM_STRESS), 30.0);
    // 0.3 m section depth = 300 mm; 0.3 m as a length stays 0.3 m.
    ExpectFactor(0.3 * units.Conversion(DIM_SECTION), 300.0);
    ExpectFactor(0.3 * units.Conversion(DIM_LENGTH), 0.3);
    // A 20 mm bar: π·0.01² m² = 314.159... mm².
    ExpectFactor(M_PI * 1e-4 * units.Conversion(DIM_AREA), M_PI * 100.0);
    // EI = 5e7 N·m² = 5e4 kN·m².
    ExpectFactor(5e7 * units.Conversion(DIM_BENDING_STIFFNESS), 5e4);
    // 0.0035 strain = 3.5 ‰; curvature 0.01 1/m = 10 ‰/m.
    ExpectFactor(0.0035 * units.Conversion(DIM_STRAIN), 3.5);
    ExpectFactor(0.01 * units.Conversion(DIM_CURVATURE), 10.0);
    // Curvature is strain times reciprocal length: 1000 for ‰ times 1 for 1/m gives 1000, the
    // factor behind 0.01 becoming 10 above.
    ExpectFactor(units.Conversion(DIM_CURVATURE),
                 units.Conversion(DIM_STRAIN) * units.Conversion(DIM_RECIPROCAL_LENGTH));
    EXPECT_EQ(units.UnitString(DIM_FORCE, false), L"kN");
    EXPECT_EQ(units.UnitString(DIM_MOMENT, false), L"kN·m");
    EXPECT_EQ(units.UnitString(DIM_AREA, false), L"mm²");
    // The second argument puts the unit in parentheses.
    EXPECT_EQ(units.UnitString(DIM_SECTION, true), L"(mm)");
    EXPECT_EQ(units.UnitString(DIM_CURVATURE, false), L"‰/m");
}

TEST(CUnit, ImperialPresetsConvertBaseValues)
{
    CUnit units;
    // The expected numbers are worked out from the definitions of pound, foot and inch and not
    // taken from CUnit, so a wrong constant there cannot hide.
    units.SetUnitKipft();
    // 1 kip = 1000 lbf = 1000 × 0.45359237 kg × 9.80665 m/s² = 4448.2216152605 N.
    ExpectFactor(4448.2216152605 * units.Conversion(DIM_FORCE), 1.0);
    // 1 kip·ft = 4448.2216152605 N × 0.3048 m = 1355.8179483314004 N·m.
    ExpectFactor(1355.8179483314004 * units.Conversion(DIM_MOMENT), 1.0);
    // 1 ksi = 1000 lbf / (0.0254 m)² = 4448.2216152605 / 6.4516e-4 = 6 894 757.293168361 Pa.
    ExpectFactor(6894757.293168361 * units.Conversion(DIM_STRESS), 1.0);
    // 12 in = 0.3048 m, as a section dimension.
    ExpectFactor(0.3048 * units.Conversion(DIM_SECTION), 12.0);
    // The same 0.3048 m gives 12 as a section dimension and 1 as a length: this preset uses inches
    // for one and feet for the other.
    ExpectFactor(0.3048 * units.Conversion(DIM_LENGTH), 1.0);
    // 1 in² = 6.4516e-4 m².
    ExpectFactor(6.4516e-4 * units.Conversion(DIM_AREA), 1.0);
    EXPECT_EQ(units.UnitString(DIM_MOMENT, false), L"kip·ft");

    // The preset is applied over the earlier one on the same object; the moment follows the new
    // length unit and is now per inch.
    units.SetUnitKipin();
    ExpectFactor(0.0254 * units.Conversion(DIM_LENGTH), 1.0);
    // 1 kip·in = 4448.2216152605 × 0.0254 = 112.98482902761670 N·m.
    ExpectFactor(112.9848290276167 * units.Conversion(DIM_MOMENT), 1.0);

    // 1 psi = 4.4482216152605 / 6.4516e-4 = 6894.757293168361 Pa.
    ASSERT_TRUE(units.SetUnitString(DIM_STRESS, L"psi"));
    ExpectFactor(6894.757293168361 * units.Conversion(DIM_STRESS), 1.0);
    // 100 °C difference = 180 °F difference.
    ExpectFactor(100.0 * units.Conversion(DIM_TEMPERATURE), 180.0);
}

TEST(CUnit, SetUnitStringAcceptsTableTextsOnly)
{
    CUnit units;
    EXPECT_TRUE(units.SetUnitString(DIM_STRESS, L"MPa"));
    // Outer blanks are dropped and "mm2" matches "mm²"; the label read back is the table's own
    // spelling.
    EXPECT_TRUE(units.SetUnitString(DIM_STRESS, L" N/mm2 "));
    EXPECT_EQ(units.UnitString(DIM_STRESS, false), L"N/mm²");
    ExpectFactor(units.Conversion(DIM_STRESS), 1e-6);

    // Unit texts are case-sensitive: milli-pascal is not a mega-pascal.
    EXPECT_FALSE(units.SetUnitString(DIM_STRESS, L"mPa"));
    EXPECT_FALSE(units.SetUnitString(DIM_STRESS, L"no label found"));
    // A moment has no table of its own. Its unit changes when force or length changes, so even its
    // correct label is refused. 42 is no dimension.
    EXPECT_FALSE(units.SetUnitString(DIM_MOMENT, L"kN·m"));
    EXPECT_FALSE(units.SetUnitString(42, L"m"));
    // The four refusals have left the last accepted unit in place.
    EXPECT_EQ(units.UnitString(DIM_STRESS, false), L"N/mm²");
}

TEST(CUnit, FindUnitAndFactorAgree)
{
    const CUnit units;
    // FindUnit gives an index into the table of that dimension, or -1. The assertion comes before
    // Factor because Factor throws on -1.
    const int mm = units.FindUnit(DIM_LENGTH, L"mm");
    ASSERT_GE(mm, 0);
    EXPECT_EQ(units.Factor(DIM_LENGTH, mm), 1000.0);
    const int ft = units.FindUnit(DIM_LENGTH, L"ft");
    ASSERT_GE(ft, 0);
    ExpectFactor(units.Factor(DIM_LENGTH, ft), 1.0 / 0.3048);
    EXPECT_EQ(units.FindUnit(DIM_LENGTH, L"furlong"), -1);
    EXPECT_EQ(units.FindUnit(DIM_MOMENT, L"kN·m"), -1);
    EXPECT_THROW(units.Factor(DIM_LENGTH, -1), std::out_of_range);
    // NumUnits is the first index past the end, so valid indexes run from 0 to NumUnits - 1.
    EXPECT_THROW(units.Factor(DIM_LENGTH, units.NumUnits(DIM_LENGTH)), std::out_of_range);
    EXPECT_THROW(units.Factor(DIM_MOMENT, 0), std::out_of_range);
}

TEST(CUnit, SelectionIndexFromOutsideIsChecked)
{
    CUnit units;
    // The copy serves as a snapshot: comparing with it shows that none of the refused calls
    // changed anything.
    const CUnit before = units;
    EXPECT_FALSE(units.SetCurSel(DIM_FORCE, -1));
    EXPECT_FALSE(units.SetCurSel(DIM_FORCE, units.NumUnits(DIM_FORCE)));
    EXPECT_FALSE(units.SetCurSel(DIM_CURVATURE, 0));
    EXPECT_EQ(units, before);
    EXPECT_TRUE(units.SetCurSel(DIM_BAR, units.FindUnit(DIM_BAR, L"mm")));
    EXPECT_EQ(units.GetCurSel(DIM_BAR), units.FindUnit(DIM_BAR, L"mm"));
    // Equality takes the bar selection into account, and the default for bars is not mm; otherwise
    // this would fail.
    EXPECT_NE(units, before);
}

TEST(CUnit, CustomFactorMustBeFinitePositive)
{
    CUnit units;
    units.SetUnitkNm();
    EXPECT_FALSE(units.SetUnitFactor(DIM_FORCE, 0.0));
    EXPECT_FALSE(units.SetUnitFactor(DIM_FORCE, -1e-3));
    EXPECT_FALSE(units.SetUnitFactor(DIM_FORCE, std::nan("")));
    EXPECT_FALSE(units.SetUnitFactor(DIM_MOMENT, 1.0));
    // The kN factor survives the refused values 0, -1e-3 and NaN.
    ExpectFactor(units.Conversion(DIM_FORCE), 1e-3);
    EXPECT_TRUE(units.SetUnitFactor(DIM_FORCE, 2e-3));
    // A custom force factor carries over into derived dimensions: 2e-3 for force times 1 for
    // metres gives 2e-3 for moment.
    ExpectFactor(units.Conversion(DIM_MOMENT), 2e-3);
    CUnit preset;
    preset.SetUnitkNm();
    // A custom factor counts in the comparison, and applying the preset again below clears it.
    EXPECT_NE(units, preset);
    units.SetUnitkNm();
    EXPECT_EQ(units, preset);
}

TEST(CUnit, UnknownDimensionIsAnErrorNotFactorOne)
{
    const CUnit units;
    // 4 and -1 are not dimensions. Conversion throws, since a silent factor of 1 would pass
    // unconverted values on, while UnitString only returns empty text.
    EXPECT_THROW(units.Conversion(4), std::invalid_argument);
    EXPECT_THROW(units.Conversion(-1), std::invalid_argument);
    EXPECT_TRUE(units.UnitString(4, false).IsEmpty());
}

TEST(CUnit, DimensionNamesReadBack)
{
    for (int d : {DIM_FORCE, DIM_LENGTH, DIM_MASS, DIM_TEMPERATURE, DIM_SECTION, DIM_STRESS,
                  DIM_BAR, DIM_STRAIN, DIM_MOMENT, DIM_BENDING_STIFFNESS, DIM_AREA,
                  DIM_RECIPROCAL_LENGTH, DIM_CURVATURE})
    {
        SCOPED_TRACE(d);
        EXPECT_EQ(CUnit::DimensionID(CUnit::DimensionString(d)), d);
    }
    EXPECT_EQ(CUnit::DimensionID(L"stress"), DIM_STRESS);
    // A name that is not known gives DIM_NONE, not an exception.
    EXPECT_EQ(CUnit::DimensionID(L"weight"), DIM_NONE);
}

TEST(CUnit, JsonRoundTripAndPageForm)
{
    CUnit units;
    units.SetUnitKipft();
    // Strain is changed away from the preset so that the round trip also has to carry a single
    // selection.
    ASSERT_TRUE(units.SetUnitString(DIM_STRAIN, L"με"));
    rapidjson::Document document;
    // The values are allocated by the document, so it must outlive `json`.
    const rapidjson::Value json = units.toJson(document.GetAllocator());
    ASSERT_TRUE(json.IsObject());
    const char* keys[] = {"force", "length", "sectionDims", "stress",
                          "mass",  "strain", "temperature"};
    // The keys are compared by position, so their order is part of the format. The count is
    // asserted first, which keeps keys[i] inside its array of 7.
    ASSERT_EQ(json.MemberCount(), 7u);
    int i = 0;
    for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it, ++i)
        EXPECT_STREQ(it->name.GetString(), keys[i]);
    // The four bytes are U+03BC and U+03B5, Greek mu and epsilon; the micro sign U+00B5 would be
    // C2 B5 and would not match.
    EXPECT_STREQ(json["strain"].GetString(), "\xCE\xBC\xCE\xB5");

    CUnit back = CUnit::FromJson(json);
    // The bar dimension is not part of the JSON form; it stays at the default.
    back.SetCurSel(DIM_BAR, units.GetCurSel(DIM_BAR));
    EXPECT_EQ(back, units);

    // A dimension may be an object with a "label" or a plain string. The number 3, the label 7 and
    // the unknown "bogus" are passed over without an error, and those dimensions keep the defaults
    // m, kg and ‰.
    rapidjson::Document page;
    page.Parse(R"({"force": {"label": "kN", "precision": 2}, "stress": "MPa",
                   "length": 3, "mass": {"label": 7}, "strain": "bogus"})");
    ASSERT_FALSE(page.HasParseError());
    const CUnit fromPage = CUnit::FromJson(page);
    EXPECT_EQ(fromPage.UnitString(DIM_FORCE, false), L"kN");
    EXPECT_EQ(fromPage.UnitString(DIM_STRESS, false), L"MPa");
    EXPECT_EQ(fromPage.UnitString(DIM_LENGTH, false), L"m");
    EXPECT_EQ(fromPage.UnitString(DIM_MASS, false), L"kg");
    EXPECT_EQ(fromPage.UnitString(DIM_STRAIN, false), L"‰");
}

} // namespace
} // namespace Kavro::Data
