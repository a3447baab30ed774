/*
 * Exercises the material tables of a CPellixData model: how setting, inserting and deleting change
 * a table's length, how names are kept unique, and how MapMaterials turns references to code
 * grades into user grades. User grades are counted from 1, and a negative grade refers to the code
 * table, -1 being its first entry. Material types also appear as plain numbers: 2 is concrete, 6
 * rebar, 1 steel, 5 FRP and 0 generic, while 3 has no table. Each test builds its own model.
 */
#include "legacy/LegacyTestSupport.h"
#include "legacy/PellixData.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{

using Kavro::Data::Design::CConcCode;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CMatSteel;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyTest::Named;

// In these rows a name splits when a bracketed number follows a base and a space; otherwise the
// whole name is the base and the number is 1. "[2]" has no base, and the ten digits of 1234567890
// are refused although the value fits a 32-bit int.
TEST(UniqueNameTest, BaseAndNumber)
{
    const struct
    {
        const wchar_t* name;
        const wchar_t* base;
        int number;
    } rows[] = {{L"C30/37 [3]", L"C30/37", 3},
                {L"C30/37", L"C30/37", 1},
                {L"X [0]", L"X", 0},
                {L"X [a]", L"X [a]", 1},
                {L"X []", L"X []", 1},
                {L"[2]", L"[2]", 1},
                {L"X [1234567890]", L"X [1234567890]", 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(Kavro::to_string(row.name));
        // No row expects -5, so a call that fails to set the number is caught.
        int number = -5;
        EXPECT_EQ(Kavro::BaseOfUniqueName(row.name, number), row.base);
        EXPECT_EQ(number, row.number);
    }
}

TEST(MaterialTablesTest, SetGrowsAndNamesUniquely)
{
    CPellixData model;
    // In an empty table this creates positions 1 and 2 as unnamed grades, and the blanks around
    // the name are trimmed before it is stored.
    model.SetConcMat(3, Named<CMatConc>(L"  C40  "));
    ASSERT_EQ(model.NumConcMat(), 3);
    EXPECT_TRUE(model.ConcMat(1).Name().empty());
    EXPECT_EQ(model.ConcMat(3).Name(), L"C40");
    // Position 3 already bears C40. The bare name counts as number 1, so the first suffix handed
    // out is [2], and the next grade, finding both in use, gets [3].
    model.SetConcMat(1, Named<CMatConc>(L"C40"));
    EXPECT_EQ(model.ConcMat(1).Name(), L"C40 [2]");
    model.SetConcMat(2, Named<CMatConc>(L"C40"));
    EXPECT_EQ(model.ConcMat(2).Name(), L"C40 [3]");
    // A grade that only bears its own current name keeps it.
    model.SetConcMat(3, Named<CMatConc>(L"C40"));
    EXPECT_EQ(model.ConcMat(3).Name(), L"C40");
    // A blank name is stored as an empty one although position 4 is unnamed too, so empty names
    // need not be unique. "Concrete 5" comes from MaterialName, not from the record.
    model.SetConcMat(5, Named<CMatConc>(L"   "));
    EXPECT_TRUE(model.ConcMat(5).Name().empty());
    EXPECT_EQ(model.MaterialName(Kavro::MAT_CONCRETE, 5, true), L"5 : Concrete 5");
    EXPECT_EQ(model.MaterialName(Kavro::MAT_CONCRETE, 2, false), L"C40 [3]");
    EXPECT_EQ(model.MaterialName(Kavro::MAT_CONCRETE, 9, true), L"9 : ");
    EXPECT_EQ(model.MaterialName(3, 1, true), L"1 : ");
}

TEST(MaterialTablesTest, DefaultNamesOfEveryTable)
{
    CPellixData model;
    model.InsertConcMat(1, 1);
    model.InsertRebarMat(1, 1);
    model.InsertSteelMat(1, 1);
    model.InsertFrpMat(1, 1);
    model.InsertGenericMat(1, 1);
    EXPECT_EQ(model.MaterialName(2, 1, false), L"Concrete 1");
    EXPECT_EQ(model.MaterialName(6, 1, false), L"Rebar 1");
    EXPECT_EQ(model.MaterialName(1, 1, false), L"Steel 1");
    EXPECT_EQ(model.MaterialName(5, 1, false), L"FRP 1");
    EXPECT_EQ(model.MaterialName(0, 1, false), L"Generic material 1");
    EXPECT_EQ(model.RebarMat(1).Type(), 1);
}

TEST(MaterialTablesTest, PositionsAreChecked)
{
    CPellixData model;
    model.SetRebarMat(3, Named<CMatRebar>(L"B500B"));
    EXPECT_THROW(model.SetRebarMat(0, CMatRebar()), std::out_of_range);
    EXPECT_THROW(model.SetRebarMat(-1, CMatRebar()), std::out_of_range);
    // Setting may skip positions, as 3 in an empty table did, but one this far off has to be
    // refused before the table grows to it.
    EXPECT_THROW(model.SetRebarMat(1000000000, CMatRebar()), std::out_of_range);
    EXPECT_EQ(model.NumRebarMat(), 3);
    model.SetRebarMat(4, Named<CMatRebar>(L"B500C")); // count + 1 appends
    EXPECT_EQ(model.NumRebarMat(), 4);
    EXPECT_THROW(model.RebarMat(0), std::out_of_range);
    EXPECT_THROW(model.RebarMat(5), std::out_of_range);
    EXPECT_THROW(model.CodeRebarMat(1), std::out_of_range);
    EXPECT_THROW(model.InsertRebarMat(7, 1), std::out_of_range);
    EXPECT_THROW(model.InsertRebarMat(1, 1000000000), std::out_of_range);
    EXPECT_FALSE(model.RebarMatExist(0));
    EXPECT_TRUE(model.RebarMatExist(4));

    // An unknown name yields the count plus one, here 4 + 1 = 5, the position where a new grade
    // would be appended. An unknown type yields 0, which is no valid position.
    EXPECT_EQ(model.GetMat(6, L"none such"), 5);
    EXPECT_EQ(model.GetMat(6, L"B500C"), 4);
    EXPECT_EQ(model.GetMat(3, L"B500C"), 0);
    EXPECT_EQ(model.MatName(6, 3), L"B500B");
    try
    {
        model.MatName(3, 1);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ(error.what(), "Invalid material type");
    }

    // The count is cut to what is there: positions 2 to 4 go and one grade is left.
    model.DeleteRebarMat(2, 10);
    EXPECT_EQ(model.NumRebarMat(), 1);
    model.DeleteRebarMat(5, 1); // beyond the count: nothing
    EXPECT_EQ(model.NumRebarMat(), 1);
    model.DeleteRebarMat(0, 0);
    EXPECT_EQ(model.NumRebarMat(), 0);
}

TEST(MaterialTablesTest, ValidNamesAndDuplicateMessage)
{
    auto box = std::make_shared<Kavro::Win32::Testing::ScriptedMessageBox>();
    Kavro::Win32::Testing::ScopedService<Kavro::Win32::IMessageBox> scoped(box);
    CPellixData model;
    model.CodeSteelMat().push_back(Named<CMatSteel>(L"S355"));
    EXPECT_FALSE(model.ValidSteelName(0, L"S355"));
    EXPECT_TRUE(model.ValidSteelName(0, L"S460"));
    model.SetSteelMat(1, Named<CMatSteel>(L"S275"));
    model.SetSteelMat(2, Named<CMatSteel>(L"S460"));
    // The position names the grade to leave out of the comparison: S460 at 2 does not clash with
    // itself, but it does when wanted for position 1.
    EXPECT_TRUE(model.ValidSteelName(2, L"S460"));
    EXPECT_FALSE(model.ValidSteelName(1, L"S460"));

    Kavro::KavroString<wchar_t> name = L"S460";
    // The last argument decides what a clash does: false shows the message and refuses, true
    // accepts the name with a free suffix. The name is a variable because the call may rewrite it.
    EXPECT_FALSE(model.ValidateSteelName(name, 1, false));
    ASSERT_EQ(box->calls.size(), 1u);
    EXPECT_EQ(box->calls[0].text, L"Steel name must be unique");

    Kavro::KavroString<wchar_t> empty;
    EXPECT_TRUE(model.ValidateSteelName(empty, 4, false));
    EXPECT_EQ(empty, L"Steel 4");

    Kavro::KavroString<wchar_t> code = L"S355";
    EXPECT_TRUE(model.ValidateSteelName(code, 3, true));
    EXPECT_EQ(code, L"S355 [2]");
    EXPECT_FALSE(model.ValidateMaterialName(3, code, 1, true));
    EXPECT_FALSE(model.ValidMatName(4, 1, L"x"));
}

TEST(MaterialTablesTest, ModelWithoutCurrentCodeDataAnswersItsHelpers)
{
    // This code has no code data, so CodePtr is null and the lookups must work on the user table
    // alone.
    CPellixData model{CConcCode(27, -1)};
    EXPECT_EQ(model.CodePtr(), nullptr);
    model.SetConcMat(1, Named<CMatConc>(L"C30"));
    EXPECT_EQ(model.GetMat(2, L"C30"), 1);
    EXPECT_TRUE(model.ValidConcName(2, L"C35"));
    EXPECT_EQ(model.NumCodeConcMat(), 0);
}

TEST(MaterialTablesTest, MapMaterialsMovesCodeReferencesToUserGrades)
{
    CPellixData model;
    model.CodeConcMat().push_back(Named<CMatConc>(L"C25/30"));
    model.CodeConcMat().push_back(Named<CMatConc>(L"C30/37"));
    model.CodeRebarMat().push_back(Named<CMatRebar>(L"B500B"));
    model.SetConcMat(1, Named<CMatConc>(L"Own"));

    Kavro::Data::CSection section;
    Kavro::Data::CSecComp first(Kavro::MAT_CONCRETE);
    // Grade -2 is the second code grade, C30/37. It is appended behind "Own" as user grade 2, and
    // the second component shares it, so the table ends at 2 and not 3.
    first.MatDesign(Kavro::MAT_CONCRETE, -2);
    Kavro::Data::CBar bar;
    bar.SetGrade(-1);
    first.SetBars({bar, bar});
    section.AddComponent(first);
    Kavro::Data::CSecComp second(Kavro::MAT_CONCRETE);
    second.MatDesign(Kavro::MAT_CONCRETE, -2);
    section.AddComponent(second);
    Kavro::Data::CSecComp user(Kavro::MAT_CONCRETE);
    user.MatDesign(Kavro::MAT_CONCRETE, 1);
    section.AddComponent(user);

    ASSERT_TRUE(model.MapMaterials(section));
    EXPECT_EQ(model.NumConcMat(), 2);
    EXPECT_EQ(model.ConcMat(2).Name(), L"C30/37");
    EXPECT_EQ(section.Component(0).MaterialGrade(), 2);
    EXPECT_EQ(section.Component(1).MaterialGrade(), 2);
    EXPECT_EQ(section.Component(2).MaterialGrade(), 1);
    EXPECT_EQ(model.NumRebarMat(), 1);
    // Bars keep 0-based grade ids: user rebar grade 1 is bar grade 0.
    EXPECT_EQ(section.Component(0).Concrete().Bars()[1].Grade(), CPellixData::BarGrade(1));

    Kavro::Data::CSection bad;
    Kavro::Data::CSecComp steel(Kavro::MAT_STEEL);
    steel.MatDesign(Kavro::MAT_STEEL, -1); // the model holds no code steel grade
    bad.AddComponent(steel);
    EXPECT_FALSE(model.MapMaterials(bad));
    Kavro::Data::CSection other;
    Kavro::Data::CSecComp reference(Kavro::MAT_REFERENCE);
    reference.MatDesign(Kavro::MAT_REFERENCE, -1);
    other.AddComponent(reference);
    EXPECT_FALSE(model.MapMaterials(other));
}

TEST(MaterialTablesTest, MapMaterialsMovesBarLayoutAndBarGroupGradesToUserGrades)
{
    CPellixData model;
    model.CodeRebarMat().push_back(Named<CMatRebar>(L"B500B"));
    model.CodeRebarMat().push_back(Named<CMatRebar>(L"B500C"));
    model.SetRebarMat(1, Named<CMatRebar>(L"B500C"));

    Kavro::Data::CSecComp component(Kavro::MAT_CONCRETE);
    component.MatDesign(Kavro::MAT_CONCRETE, 1);
    Kavro::Data::CBarLayout layout;
    layout.SetGrade(-1);
    component.SetBarLayout(layout);
    // -2 is B500C, found by name as user grade 1, so no copy is added. -1 becomes the appended
    // grade 2, and the positive 3 stays untouched even though the table ends at 2.
    for (int material : {-2, -1, 3})
    {
        Kavro::Data::CBarGroup group;
        group.SetMaterial(material);
        component.GeneralRebar(true).AddGroup(group, component);
    }
    Kavro::Data::CSection section;
    section.AddComponent(component);
    Kavro::Data::CSecComp steel(Kavro::MAT_STEEL);
    steel.MatDesign(Kavro::MAT_STEEL, 1);
    section.AddComponent(steel);

    ASSERT_TRUE(model.MapMaterials(section));
    const auto& concrete = section.Component(0).Concrete();
    // B500B is appended once, as the layout's grade and the second group's.
    ASSERT_EQ(model.NumRebarMat(), 2);
    EXPECT_EQ(model.RebarMat(2).Name(), L"B500B");
    EXPECT_EQ(concrete.TemplateRebar().Layout().Grade(), 2);
    const auto& groups = concrete.GeneralRebar().Groups();
    EXPECT_EQ(groups[0].Material(), 1);
    EXPECT_EQ(groups[1].Material(), 2);
    EXPECT_EQ(groups[2].Material(), 3);
    EXPECT_EQ(section.Component(1).MaterialGrade(), 1);
}

} // namespace
