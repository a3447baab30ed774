/*
 * Checks how CPellixData stores numbered entries and what it answers for numbers it does not hold.
 * Sections and loads sit in lists counted from 1, where setting past the end fills the gap. Tasks,
 * cases and results keep their numbers, so gaps can remain. Each test fills a model of its own,
 * changes it and reads it back through counts and getters, so the tests share no state. A const
 * getter answers a missing entry with an empty one, while the non-const getter throws or, for
 * results, inserts.
 */
#include "legacy/PellixData.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Kavro::Data::CAppliedStrain;
using Kavro::Data::CSecConstraint;
using Kavro::Data::CSecLoad;
using Kavro::Data::CSection;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyData::Pellix::CAnalCase;
using Kavro::LegacyData::Pellix::CAnalTask;
using KS = KavroString<wchar_t>;

CSection Named(const wchar_t* name)
{
    return CSection(KS(name));
}

std::vector<std::wstring> SectionNames(const CPellixData& model)
{
    std::vector<std::wstring> names;
    // Both ends count. The model is const here, so a wrong bound could show up as an extra empty
    // name instead of an exception.
    for (int i = 1; i <= model.NumSection(); ++i)
        names.push_back(model.Section(i).Name());
    return names;
}

TEST(LegacyListsTest, SetSectionGrowsAndNamesUniquely)
{
    CPellixData model;
    model.SetSection(1, Named(L"Beam"));
    model.SetSection(2, Named(L"Column"));
    // Position 4 is two past the end, so position 3 is filled with an unnamed section. Position 1
    // already holds "Beam", so this one is stored as "Beam [2]".
    model.SetSection(4, Named(L"Beam"));
    EXPECT_EQ(model.NumSection(), 4);
    EXPECT_EQ(SectionNames(model),
              (std::vector<std::wstring>{L"Beam", L"Column", L"", L"Beam [2]"}));
    // Setting a section with its own name keeps the name.
    model.SetSection(2, Named(L"Column"));
    EXPECT_EQ(model.Section(2).Name(), L"Column");
    EXPECT_TRUE(model.SectionExist(4));
    EXPECT_FALSE(model.SectionExist(5));
    EXPECT_FALSE(model.SectionExist(0));
}

TEST(LegacyListsTest, InsertAndDeleteMoveLaterPositions)
{
    CPellixData model;
    for (int i = 1; i <= 4; ++i)
        model.SetSection(i, Named((L"S" + std::to_wstring(i)).c_str()));
    model.InsertSection(2, 2);
    EXPECT_EQ(SectionNames(model),
              (std::vector<std::wstring>{L"S1", L"", L"", L"S2", L"S3", L"S4"}));
    model.DeleteSection(2, 2);
    EXPECT_EQ(SectionNames(model), (std::vector<std::wstring>{L"S1", L"S2", L"S3", L"S4"}));
    // Only positions 3 and 4 are left from 3 on, so the count of 10 is cut at the end of the list.
    // A start beyond the end, as with 7 below, removes nothing.
    model.DeleteSection(3, 10);
    EXPECT_EQ(SectionNames(model), (std::vector<std::wstring>{L"S1", L"S2"}));
    model.DeleteSection(7, 1);
    EXPECT_EQ(model.NumSection(), 2);
    model.InsertSection(3, 1); // count + 1 appends
    EXPECT_EQ(model.NumSection(), 3);
    // The pair 0, 0 clears the whole list, although SetSection rejects position 0.
    model.DeleteSection(0, 0);
    EXPECT_EQ(model.NumSection(), 0);
}

TEST(LegacyListsTest, PositionsOutsideTheLimitThrowAndGetsOutsideAnswerEmpty)
{
    CPellixData model;
    EXPECT_THROW(model.SetSection(0, Named(L"A")), std::out_of_range);
    EXPECT_THROW(model.SetLoad(CPellixData::kMaxPosition + 1, CSecLoad()), std::out_of_range);
    // The list is empty, so count + 1 is 1 and position 2 is refused. SetLoad would fill the gap
    // instead.
    EXPECT_THROW(model.InsertLoad(2, 1), std::out_of_range);
    EXPECT_EQ(model.NumLoad(), 0);
    const CPellixData& view = model;
    EXPECT_TRUE(view.Section(3).Name().empty());
    EXPECT_EQ(view.Load(-1).LoadCase(), 0);
    EXPECT_TRUE(view.LoadTitle(1).empty());
    EXPECT_THROW(model.Section(1), std::out_of_range);
    EXPECT_THROW(model.Load(1), std::out_of_range);
}

TEST(LegacyListsTest, LoadsConstraintsAndStrains)
{
    CPellixData model;
    // Position 1 is filled with a default load, so the count is 2 although one load was set.
    model.SetLoad(2, CSecLoad(1, 3));
    model.SetConstraint(1, CSecConstraint(2));
    model.SetAppliedStrain(1, CAppliedStrain(1, 5));
    EXPECT_EQ(model.NumLoad(), 2);
    EXPECT_EQ(model.Load(2).LoadCase(), 3);
    EXPECT_EQ(model.Loads().size(), 2u);
    EXPECT_EQ(model.Constraints().size(), 1u);
    EXPECT_EQ(model.AppliedStrains().at(0).LoadCase(), 5);
    EXPECT_TRUE(model.LoadCaseExist(3));
    EXPECT_TRUE(model.LoadCaseExist(5));
    EXPECT_FALSE(model.LoadCaseExist(4));
    // This is the highest load case number in loads and strains, not a count of different ones:
    // the load has 3 and the strain 5, so the answer is 5 although 4 is unused. Removing the
    // strain lowers it to 3.
    EXPECT_EQ(model.NumLoadCase(), 5);
    EXPECT_EQ(model.HighestLoadCase(false), model.NumLoadCase());
    model.DeleteAppliedStrain(1, 1);
    EXPECT_EQ(model.NumLoadCase(), 3);
    model.DeleteLoad(0, 0);
    EXPECT_EQ(model.NumLoadCase(), 0);
}

TEST(LegacyListsTest, TaskMapKeepsNumbers)
{
    CPellixData model;
    for (int n : {1, 2, 5})
        model.SetAnalTask(n, CAnalTask(n));
    EXPECT_EQ(model.HighestAnalTask(), 5);
    EXPECT_EQ(model.NumAnalTask(), 3);
    model.DeleteAnalTask(2, 2);
    EXPECT_TRUE(model.AnalTaskExist(1));
    EXPECT_FALSE(model.AnalTaskExist(2));
    EXPECT_TRUE(model.AnalTaskExist(5));
    EXPECT_EQ(model.AnalTask(5).Section(), 5);
    // The second argument is the largest 32-bit int, so adding it to the start number would
    // overflow. Tasks 1 and 5 must still go.
    model.DeleteAnalTask(1, 2147483647);
    EXPECT_EQ(model.NumAnalTask(), 0);
    EXPECT_EQ(model.HighestAnalTask(), 0);
}

TEST(LegacyListsTest, CaseMapSetFromListAndDelete)
{
    CPellixData model;
    for (int n = 1; n <= 4; ++n)
        model.SetAnalCase(n, CAnalCase(KS(L"Old " + std::to_wstring(n)), Kavro::Data::LOADSTATE_ULS,
                                       Kavro::Data::LOADTERM_SHORT));
    // The list is written to numbers 1 and 2 and does not replace the whole map, so cases 3 and 4
    // stay.
    model.SetAnalCases(
        {CAnalCase(KS(L"New 1"), Kavro::Data::LOADSTATE_ULS, Kavro::Data::LOADTERM_SHORT),
         CAnalCase(KS(L"New 2"), Kavro::Data::LOADSTATE_SLS, Kavro::Data::LOADTERM_SHORT)});
    const auto cases = model.AnalCases();
    ASSERT_EQ(cases.size(), 4u);
    EXPECT_EQ(cases[0].Name(), L"New 1");
    EXPECT_EQ(cases[1].Name(), L"New 2");
    EXPECT_EQ(cases[2].Name(), L"Old 3");
    EXPECT_EQ(cases[3].Name(), L"Old 4");
    EXPECT_FALSE(model.AnalCaseExist(0));
    model.DeleteAnalCase(0, 0);
    EXPECT_EQ(model.NumAnalCase(), 0);
}

TEST(LegacyListsTest, ResultMap)
{
    CPellixData model;
    EXPECT_FALSE(model.AnyResults());
    model.AnalResult(3); // the non-const get inserts a default result
    EXPECT_TRUE(model.AnalResultExist(3));
    EXPECT_EQ(model.HighestAnalResult(), 3);
    // Two default results go to numbers 1 and 2 while the one at 3 stays, which makes three.
    model.SetAnalResults({{}, {}});
    EXPECT_EQ(model.NumAnalResult(), 3);
    EXPECT_EQ(model.AnalResults().size(), 3u);
    model.DeleteAllAnalResult();
    EXPECT_FALSE(model.AnyResults());
}

} // namespace

namespace
{

TEST(LegacyListsTest, AbsentEntriesAnswerEmpty)
{
    CPellixData model;
    model.SetAnalTask(2, CAnalTask(3));
    model.SetAnalCase(
        2, CAnalCase(KS(L"Two"), Kavro::Data::LOADSTATE_SLS, Kavro::Data::LOADTERM_LONG));
    const CPellixData& view = model;
    EXPECT_EQ(view.AnalTask(7).Section(), 0);
    EXPECT_TRUE(view.AnalTask(7).Name().empty());
    EXPECT_TRUE(view.AnalCase(-4).Name().empty());
    EXPECT_TRUE(view.AnalCase(0).Name().empty());
    EXPECT_EQ(view.AnalResult(5).Section(), 0);
    EXPECT_FALSE(view.AnalResultExist(5)); // the const get inserts nothing
    EXPECT_THROW(model.AnalTask(7), std::out_of_range);
    EXPECT_TRUE(view.Constraint(1).Name().empty());
    EXPECT_EQ(view.AppliedStrain(9).LoadCase(), 0);
    EXPECT_THROW(model.AppliedStrain(9), std::out_of_range);
    EXPECT_THROW(model.Constraint(1), std::out_of_range);
    // The entries that do exist are untouched by all this.
    EXPECT_EQ(view.AnalTask(2).Section(), 3);
    EXPECT_EQ(view.AnalCase(2).Name(), L"Two");
    EXPECT_EQ(model.NumAnalTask(), 1);
    EXPECT_EQ(model.NumAnalCase(), 1);
}

TEST(LegacyListsTest, SetAListToItselfChangesNothing)
{
    CPellixData model;
    model.SetSection(1, CSection(KS(L"A")));
    model.SetSection(2, CSection(KS(L"A")));
    // The names passed in equal those already stored. An entry must not count as its own
    // duplicate, or "A" and "A [2]" would come back with new numbers.
    model.SetSections(model.Sections());
    EXPECT_EQ(SectionNames(model), (std::vector<std::wstring>{L"A", L"A [2]"}));
    model.SetLoads(model.Loads());
    EXPECT_EQ(model.NumLoad(), 0);
    model.SetAnalCase(1, CAnalCase());
    model.SetAnalCases(model.AnalCases());
    EXPECT_EQ(model.NumAnalCase(), 1);
}

} // namespace
