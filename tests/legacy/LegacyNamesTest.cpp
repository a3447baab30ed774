/*
 * Checks the texts and lookups CPellixData derives from its entries: display names, unique titles,
 * relations between analysis cases and load cases, and the grades and partial factors of a
 * section. The helpers build small cases, tasks and sections, which a test puts into a fresh model
 * before querying it. An entry's own name comes first, then a numbered default, and an absent
 * section or analysis case gives an empty string. Descriptions such as "1.35 L1 + 1.5 L2" link
 * analysis cases to load cases. Partial factors follow from the grades that a section's components
 * and bars use.
 */
#include "legacy/PellixData.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using Kavro::Data::CAppliedStrain;
using Kavro::Data::CBar;
using Kavro::Data::CCaseDesc;
using Kavro::Data::CSecComp;
using Kavro::Data::CSecLoad;
using Kavro::Data::CSection;
using Kavro::Data::Design::CConcCode;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatFrp;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CMatSteel;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyData::Design::CAnalGamma;
using Kavro::LegacyData::Pellix::CAnalCase;
using Kavro::LegacyData::Pellix::CAnalTask;
using KS = KavroString<wchar_t>;

// The description decides how a case relates to load cases, so each caller gives it. The state
// defaults to ULS; CaseRelations passes SLS once to get a case that does not match its task.
CAnalCase Case(const wchar_t* name, const wchar_t* description,
               Kavro::Data::LoadState state = Kavro::Data::LOADSTATE_ULS)
{
    CAnalCase c(KS(name), state, Kavro::Data::LOADTERM_SHORT);
    c.SetLoadDesc(CCaseDesc(KS(description)));
    return c;
}

CAnalTask Task(const wchar_t* name, int section = 0)
{
    CAnalTask task(section);
    task.SetName(KS(name));
    return task;
}

TEST(LegacyNamesTest, SectionAndComponentNames)
{
    CPellixData model;
    CSection named(KS(L"Beam"));
    model.SetSection(1, named);
    CSection unnamed;
    unnamed.AddComponent(CSecComp(Kavro::MAT_CONCRETE));
    unnamed.AddComponent(CSecComp(Kavro::MAT_STEEL));
    CSecComp flange(Kavro::MAT_STEEL);
    flange.SetName(KS(L"Flange"));
    unnamed.AddComponent(flange);
    model.SetSection(2, unnamed);
    model.SetSection(3, CSection());

    // Section 3 exists without a name and falls back to "Section 3", while 4, 0 and -2 do not
    // exist and give an empty text even when the number is asked for.
    const struct
    {
        int section;
        bool withNumber;
        const wchar_t* expected;
    } sections[] = {{1, false, L"Beam"},      {1, true, L"1 : Beam"}, {3, true, L"3 : Section 3"},
                    {3, false, L"Section 3"}, {4, true, L""},         {0, false, L""},
                    {-2, true, L""}};
    for (const auto& row : sections)
    {
        SCOPED_TRACE(row.section);
        EXPECT_EQ(model.SectionName(row.section, row.withNumber), row.expected);
    }

    // Sections count from 1 but components from 0, so component 1 is B. The separator " : " comes
    // with the letter, not with the number, hence "2Flange". Section 1 exists but has no
    // components, so its component 0 is empty too.
    const struct
    {
        int section, component;
        bool letter, number;
        const wchar_t* expected;
    } components[] = {{2, 1, false, false, L"Component B"},
                      {2, 0, true, false, L"A : Component A"},
                      {2, 1, true, true, L"2B : Component B"},
                      {2, 2, true, true, L"2C : Flange"},
                      {2, 2, false, true, L"2Flange"},
                      {2, 3, true, true, L""},
                      {2, -1, false, false, L""},
                      {1, 0, false, false, L""},
                      {9, 0, false, false, L""}};
    for (const auto& row : components)
    {
        SCOPED_TRACE(std::to_string(row.section) + "/" + std::to_string(row.component));
        EXPECT_EQ(model.ComponentName(row.section, row.component, row.letter, row.number),
                  row.expected);
    }
}

TEST(LegacyNamesTest, CompStringCountsOnPastZ)
{
    EXPECT_EQ(Kavro::CompString(0), L"A");
    EXPECT_EQ(Kavro::CompString(25), L"Z");
    // The letters have no zero digit: one letter covers 0 to 25, and two letters cover the next 26
    // * 26 values, 26 to 701. So 702 is the first with three.
    EXPECT_EQ(Kavro::CompString(26), L"AA");
    EXPECT_EQ(Kavro::CompString(27), L"AB");
    EXPECT_EQ(Kavro::CompString(26 + 26 * 26), L"AAA");
    EXPECT_EQ(Kavro::CompString(-1), L"");
}

TEST(LegacyNamesTest, LoadTitlesAreMadeUnique)
{
    CPellixData model;
    KS dead(L"Dead");
    model.SetLoadTitle(1, dead);
    KS again(L"Dead");
    // The unique title is written back through the argument, which is why named variables are
    // passed. Position 3 also grows the list, leaving an empty title at 2.
    model.SetLoadTitle(3, again);
    EXPECT_EQ(again, L"Dead [2]"); // the caller's title is adjusted
    EXPECT_EQ(model.NumLoadTitle(), 3);
    EXPECT_EQ(model.LoadTitle(2), L"");
    EXPECT_EQ(model.LoadTitle(3), L"Dead [2]");
    // Position 2 is still empty, but "Dead" and "Dead [2]" are both taken at other positions, so
    // the next number is 3.
    KS third(L"Dead");
    model.SetLoadTitle(2, third);
    EXPECT_EQ(third, L"Dead [3]");
    KS own(L"Dead [2]");
    model.SetLoadTitle(3, own); // its own title only
    EXPECT_EQ(own, L"Dead [2]");
    // Empty titles are exempt from uniqueness; otherwise position 5 would get a suffix because
    // position 4 is empty too.
    KS empty;
    model.SetLoadTitle(4, empty);
    KS empty2;
    model.SetLoadTitle(5, empty2);
    EXPECT_EQ(model.LoadTitle(5), L"");
}

TEST(LegacyNamesTest, UniqueStringCountsOnFromTheGreatestNumber)
{
    const std::vector<KS> titles{KS(L"A"), KS(L"A [5]"), KS(L"B"), KS(L"A [7] x")};
    // The position is the text's own place in the list, counted from 1 and left out of the search;
    // 0 means it has none. "A [5]" at position 3 clashes with position 2, so its base "A" takes 5
    // + 1 = 6. In "A [7] x" the bracket is not at the end, so it belongs to the name and its 7
    // does not count. Case matters, so "a" stays.
    const struct
    {
        const wchar_t* text;
        int position;
        const wchar_t* expected;
    } rows[] = {{L"A", 0, L"A [6]"},     {L"A", 1, L"A"},
                {L"A [5]", 3, L"A [6]"}, {L"B", 0, L"B [2]"},
                {L"C", 0, L"C"},         {L"", 0, L""},
                {L"a", 0, L"a"},         {L"A [7] x", 0, L"A [7] x [2]"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::wstring(row.text));
        KS text(row.text);
        Kavro::SetUniqueString(titles, text, row.position);
        EXPECT_EQ(text, row.expected);
    }
}

TEST(LegacyNamesTest, LoadCaseNames)
{
    CPellixData model;
    KS title(L"Wind");
    model.SetLoadTitle(1, title);
    // Analysis case 1 is plain L1, and load case 1 is shown as "1". Analysis case 3 has a factor,
    // and load case 3 is shown as "L3". Numbers without a title still get a name, even 0 and -1.
    model.SetAnalCase(1, Case(L"", L"L1"));
    model.SetAnalCase(3, Case(L"", L"1.35 L3"));

    const struct
    {
        int n;
        bool withNumber;
        const wchar_t* expected;
    } rows[] = {{0, true, L"L0 : Load Case 0"},
                {2, false, L"Load Case 2"},
                {1, false, L"Wind"},
                {1, true, L"1 : Wind"},
                {3, true, L"L3 : Load Case 3"},
                {-1, false, L"Load Case -1"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(model.LoadCaseName(row.n, row.withNumber), row.expected);
    }
}

TEST(LegacyNamesTest, DefaultTaskAndCaseNames)
{
    // The word may be in upper or lower case, but the rest must be the number exactly as printed:
    // a leading zero, a trailing blank or another number means the name is not the default one.
    const struct
    {
        const wchar_t* name;
        int number;
        bool expected;
    } rows[] = {{L"Task 12", 12, true},   {L"TASK 12", 12, true},   {L"task 12", 12, true},
                {L"Task 012", 12, false}, {L"Task 12 ", 12, false}, {L"Task 1", 12, false},
                {L"Task ", 12, false},    {L"Tasks 12", 12, false}, {L"Task -3", -3, true},
                {L"Case 12", 12, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::wstring(row.name));
        CPellixData model;
        model.SetAnalTask(row.number, Task(row.name));
        EXPECT_EQ(model.DefaulAnalTaskName(row.number), row.expected);
    }
    CPellixData model;
    EXPECT_FALSE(model.DefaulAnalTaskName(12));

    // Cases are named "Case n" by the model, so their default test reads that prefix.
    model.SetAnalCase(3, Case(L"Case 3", L"L3"));
    model.SetAnalCase(4, Case(L"CASE 4", L"L4"));
    model.SetAnalCase(5, Case(L"Task 5", L"L5"));
    model.SetAnalCase(6, Case(L"Case 06", L"L6"));
    EXPECT_TRUE(model.DefaulAnalCaseName(3));
    EXPECT_TRUE(model.DefaulAnalCaseName(4));
    EXPECT_FALSE(model.DefaulAnalCaseName(5));
    EXPECT_FALSE(model.DefaulAnalCaseName(6));
    // There is no case 7, and an absent case does not count as having its default name.
    EXPECT_FALSE(model.DefaulAnalCaseName(7));
}

TEST(LegacyNamesTest, AnalysisCaseNames)
{
    CPellixData model;
    KS title1(L"Dead");
    model.SetLoadTitle(1, title1);
    KS title2(L"Live");
    model.SetLoadTitle(2, title2);
    model.SetAnalCase(3, Case(L"", L"L3"));
    model.SetAnalCase(4, Case(L"", L"1.2 L1 + 1.6 L2"));
    model.SetAnalCase(5, Case(L"Storm", L"L5"));

    // Case 3 is just its own load case and shows the bare number, while case 4 combines two and
    // gets an A in front.
    EXPECT_EQ(model.AnalCaseName(3, true), L"3 : Analysis Case 3");
    EXPECT_EQ(model.AnalCaseName(4, true), L"A4 : Analysis Case 4");
    EXPECT_EQ(model.AnalCaseName(5, false), L"Storm");
    EXPECT_EQ(model.AnalCaseName(5, true), L"5 : Storm");
    EXPECT_EQ(model.AnalCaseName(9, true), L""); // no such case
    EXPECT_EQ(model.AnalCaseName(0, false), L"");

    // This overload takes name and description from the caller, so cases 1, 2 and 7 need not be in
    // the model. The number gets an A in front even for plain L3, unlike the lookup above. With no
    // name, a description that is only the load case of the same number gives that load's title,
    // and "l2" is accepted in lower case. Without a title, as for 7, the numbered default is used.
    const struct
    {
        int n;
        const wchar_t* name;
        const wchar_t* description;
        bool withNumber;
        const wchar_t* expected;
    } rows[] = {{3, L"", L"L3", true, L"A3 : Analysis Case 3"},
                {3, L"Mine", L"L3", true, L"A3 : Mine"},
                {2, L"", L"l2", false, L"Live"},
                {2, L"", L"L2 + L1", false, L"Analysis Case 2"},
                {1, L"", L"L1", true, L"A1 : Dead"},
                {7, L"", L"L7", false, L"Analysis Case 7"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::wstring(row.expected));
        EXPECT_EQ(model.AnalCaseName(row.n, KS(row.name), KS(row.description), row.withNumber),
                  row.expected);
    }
}

TEST(LegacyNamesTest, MapAnalCaseName)
{
    // The number is replaced wherever it stands alone, but only in a name with the word "case":
    // "case 4 at 4 m" changes twice, "Load 4" not at all. The 4 in "45" or "CASE4" is not a
    // separate number and stays.
    const struct
    {
        const wchar_t* name;
        const wchar_t* expected;
    } rows[] = {{L"Case 4", L"Case 7"},
                {L"case 4 at 4 m", L"case 7 at 7 m"},
                {L"Load 4", L"Load 4"},
                {L"Case 45", L"Case 45"},
                {L"Case 4 and 45", L"Case 7 and 45"},
                {L"CASE4", L"CASE4"},
                {L"", L""}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::wstring(row.name));
        EXPECT_EQ(CPellixData::MapAnalCaseName(KS(row.name), 4, 7), row.expected);
    }
}

TEST(LegacyNamesTest, CaseRelations)
{
    CPellixData model;
    model.SetAnalCase(4, Case(L"", L"L4"));
    model.SetAnalCase(5, Case(L"", L"l5"));
    model.SetAnalCase(6, Case(L"", L"L6 + L1"));
    model.SetAnalCase(7, Case(L"", L""));
    model.SetAnalCase(8, Case(L"", L"1.35 L1 + 1.5 L2", Kavro::Data::LOADSTATE_SLS));
    // Simple means that the description is exactly an upper-case L and the case's own number. Case
    // 5 fails on its lower-case l alone, case 6 on its second term.
    EXPECT_TRUE(model.AnalCaseIsSimple(4));
    EXPECT_FALSE(model.AnalCaseIsSimple(5));
    EXPECT_FALSE(model.AnalCaseIsSimple(6));
    EXPECT_FALSE(model.AnalCaseIsSimple(7));
    EXPECT_FALSE(model.AnalCaseIsSimple(0));
    EXPECT_FALSE(model.AnalCaseIsSimple(9));

    CAnalTask uls(1);
    uls.AddAnalCase(4);
    uls.AddAnalCase(8);
    model.SetAnalTask(3, uls);
    CAnalTask other(1);
    other.AddAnalCase(4);
    model.SetAnalTask(2, other);
    // Tasks 2 and 3 both list case 4; the lower task number wins, although task 3 was stored
    // first. The answer 0 means that no task lists the case.
    EXPECT_EQ(model.AnalCaseTask(4), 2);
    EXPECT_EQ(model.AnalCaseTask(8), 3);
    EXPECT_EQ(model.AnalCaseTask(6), 0);

    // To be active, a case must be on the list of an existing task and share its limit state. A
    // new task matches the ULS case 4 here.
    EXPECT_TRUE(model.AnalCaseIsActive(3, 4));
    EXPECT_FALSE(model.AnalCaseIsActive(3, 8)); // limit states differ
    EXPECT_FALSE(model.AnalCaseIsActive(3, 6)); // not listed
    EXPECT_FALSE(model.AnalCaseIsActive(9, 4));

    // Case 4 takes load case 4, which no load is in yet.
    EXPECT_TRUE(model.AnalCaseIsIncomplete(3, 4));
    // A load in load case 4 is all that analysis case 4 was lacking.
    model.SetLoad(1, CSecLoad(1, 4));
    EXPECT_FALSE(model.AnalCaseIsIncomplete(3, 4));
    EXPECT_TRUE(model.AnalCaseIsIncomplete(3, 8)); // not active
}

TEST(LegacyNamesTest, HighestLoadCaseCountsCaseDescriptions)
{
    CPellixData model;
    EXPECT_EQ(model.NumLoadCase(), 0);
    EXPECT_EQ(model.HighestLoadCase(true), 0);
    model.SetLoad(1, CSecLoad(1, 2));
    model.SetAppliedStrain(1, CAppliedStrain(1, 3));
    model.SetAnalCase(1, Case(L"", L"1.35 L1 + 1.5 L7"));
    model.SetAnalCase(2, Case(L"", L"1.0 L2 + 0 L9")); // highest named with factor 0
    // The load has 2 and the strain 3, so the answer is 3 without the descriptions. With them L7
    // counts, but L9 does not because its factor is 0. Once case 1 is gone, the strain's 3 is the
    // highest again.
    EXPECT_EQ(model.NumLoadCase(), 3);
    EXPECT_EQ(model.HighestLoadCase(false), 3);
    EXPECT_EQ(model.HighestLoadCase(true), 7);
    model.DeleteAnalCase(1, 1);
    EXPECT_EQ(model.HighestLoadCase(true), 3);
}

TEST(LegacyNamesTest, CaseFactorsOfADescription)
{
    // A term without a factor counts as 1, a sign may stand apart from its number, and terms of
    // the same load case add up: -0.9 + 1 = 0.1. A lower-case l is not read, and 99999999999 does
    // not fit a 32-bit int, so that term is dropped.
    const struct
    {
        const wchar_t* text;
        std::map<int, double> expected;
    } rows[] = {{L"1.35 L1 + 1.5 L2", {{1, 1.35}, {2, 1.5}}},
                {L"L4", {{4, 1.0}}},
                {L"-L2 + 0.5L3", {{2, -1.0}, {3, 0.5}}},
                {L"- 0.9 L1 + L1", {{1, 0.1}}},
                {L"l4", {}},
                {L"none", {}},
                {L"1.0 L99999999999", {}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::wstring(row.text));
        const auto factors = CCaseDesc(KS(row.text)).CaseFactors();
        ASSERT_EQ(factors.size(), row.expected.size());
        for (const auto& [loadCase, factor] : row.expected)
            EXPECT_NEAR(factors.at(loadCase), factor, 1e-12);
    }
    EXPECT_DOUBLE_EQ(CCaseDesc(KS(L"1.35 L1 + 1.5 L2")).CaseFactor(0, 2), 1.5);
    EXPECT_EQ(CCaseDesc(KS(L"1.35 L1")).CaseFactor(0, 2), 0.0);
    // With 1 as the first argument the answer is 0 although the description has an L1 term; the
    // factor of 1.5 above is read with 0.
    EXPECT_EQ(CCaseDesc(KS(L"1.35 L1")).CaseFactor(1, 1), 0.0);
}

CSecComp Rectangle(int type, int grade, const char* description = "STD R 400 200")
{
    CSecComp component(type);
    component.SetFromDesc(std::string(description), false);
    component.SetMaterialGrade(grade);
    return component;
}

TEST(LegacyNamesTest, SectionQuestions)
{
    CPellixData model;
    EXPECT_EQ(model.NumSpanPos(), 1);
    // Section 0 does not exist and answers true. Once a section has a concrete component, its link
    // decides, as shown further down.
    EXPECT_TRUE(model.SecSpiral(0));
    EXPECT_FALSE(model.IsMatInSection(1, 1, Kavro::MAT_CONCRETE));

    CSection section;
    section.AddComponent(Rectangle(Kavro::MAT_CONCRETE, 1));
    section.AddComponent(Rectangle(Kavro::MAT_STEEL, 2, "STD R 400 200 [T(300|0)]"));
    model.SetSection(1, section);
    // Material and grade must match on the same component. The section has steel and has a grade
    // 1, but not together, so steel of grade 1 is not found.
    EXPECT_TRUE(model.IsMatInSection(1, 1, Kavro::MAT_CONCRETE));
    EXPECT_FALSE(model.IsMatInSection(1, 1, Kavro::MAT_STEEL)); // grade 1 is concrete here
    EXPECT_TRUE(model.IsMatInSection(1, 2, Kavro::MAT_STEEL));
    EXPECT_FALSE(model.IsMatInSection(1, 1, Kavro::MAT_REINFORCEMENT)); // no bars
    EXPECT_FALSE(model.IsMatInSection(2, 1, Kavro::MAT_CONCRETE));

    // The concrete component's link is not a spiral.
    EXPECT_FALSE(model.SecSpiral(1));
    // The non-const getters reach the stored component, so this changes the model itself and needs
    // no SetSection afterwards.
    model.Section(1).Component(0).GetLink().SetSpiral(true);
    EXPECT_TRUE(model.SecSpiral(1));

    // Two 400 x 200 rectangles side by side, the second moved 300 along y: the centroid is
    // the mean of their centres, (150, 0) in section units before the overlay.
    const auto whole = model.GeometricCentroid(1);
    // The model must give what the section itself gives for these arguments. The task overload
    // gets there through the task's section number, 1, and a missing section gives 0.
    const auto direct = model.Section(1).GeometricCentroid(0.0, -1);
    EXPECT_DOUBLE_EQ(whole.x, direct.x);
    EXPECT_DOUBLE_EQ(whole.y, direct.y);
    CAnalTask task(1);
    EXPECT_DOUBLE_EQ(model.GeometricCentroid(task).x, direct.x);
    EXPECT_EQ(model.GeometricCentroid(5).x, 0.0);
    EXPECT_EQ(model.ElasticCentroid(1).x, 0.0);
    EXPECT_EQ(model.ElasticCentroid(task).y, 0.0);
    model.SetBoundaryEdge(); // every section, no throw
}

CSection WithBars(int concreteGrade, std::vector<int> barGrades)
{
    CSection section;
    CSecComp component = Rectangle(Kavro::MAT_CONCRETE, concreteGrade);
    std::vector<CBar> bars;
    for (int grade : barGrades)
    {
        CBar bar;
        // Bar grades are indices from 0, so a caller converts a grade position with BarGrade()
        // first: position 2 becomes 1.
        bar.SetGrade(grade);
        bars.push_back(bar);
    }
    component.SetBars(bars);
    section.AddComponent(component);
    return section;
}

std::vector<unsigned> Keys(const CAnalGamma& gamma)
{
    std::vector<unsigned> keys;
    for (const auto& [key, value] : gamma.Gammas())
    {
        // With the check placed here, each test that compares keys also checks that the factors
        // are 1.0. The keys are later compared as vectors, so their order matters.
        EXPECT_EQ(value, Kavro::Data::Design::CGamma(1.0, 1.0, 1.0, 1.0));
        keys.push_back(key);
    }
    return keys;
}

TEST(LegacyNamesTest, PartialFactorsOfTheGradesASectionUses)
{
    // The rebar keys read as grade * 10000 + bar type * 100 + 6: grade 2 with type 3 gives 20000 +
    // 300 + 6 = 20306. Types 7 and 0 add nothing for the type and both give 20006.
    const struct
    {
        int barType;
        unsigned rebarKey;
    } rows[] = {{1, 20106}, {2, 20206}, {3, 20306}, {7, 20006}, {0, 20006}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.barType);
        CPellixData model;
        // Grade 1 of both materials is defined but not used by the section, so it must add no key.
        model.SetConcMat(1, CMatConc());
        model.SetConcMat(2, CMatConc());
        model.SetRebarMat(1, CMatRebar(1));
        model.SetRebarMat(2, CMatRebar(row.barType));
        // Bars of rebar grade 2 (bar grade index 1) in concrete of grade 2.
        model.SetSection(1, WithBars(2, {CPellixData::BarGrade(2)}));
        EXPECT_EQ(Keys(model.AnalGamma(1, 1, 1)), (std::vector<unsigned>{20002, row.rebarKey}));
    }

    CPellixData model;
    // Concrete is defined here too, but neither component uses it, so only two keys come out.
    model.SetConcMat(1, CMatConc());
    model.SetSteelMat(1, CMatSteel());
    model.SetFrpMat(1, CMatFrp());
    CSection section;
    section.AddComponent(Rectangle(Kavro::MAT_STEEL, 1));
    section.AddComponent(Rectangle(Kavro::MAT_FRP, 1, "STD R 400 200 [T(300|0)]"));
    model.SetSection(1, section);
    EXPECT_EQ(Keys(model.AnalGamma(1, 2, 0)), (std::vector<unsigned>{10001, 10005}));
    EXPECT_TRUE(model.AnalGamma(0, 1, 1).IsEmpty());
    EXPECT_TRUE(model.AnalGamma(2, 1, 1).IsEmpty());

    model.SetAnalTask(1, CAnalTask(1));
    model.SetAnalTask(2, CAnalTask(4)); // a section that does not exist
    // The setter fills in tasks that are already there and must not insert number 3 on the way.
    // Task 2 exists but its section 4 does not, so its factors stay empty.
    model.SetAnalTaskGamma(1, 1, 1);
    model.SetAnalTaskGamma(2, 1, 1);
    model.SetAnalTaskGamma(3, 1, 1); // no such task: nothing happens
    EXPECT_EQ(Keys(model.AnalTask(1).Gamma()), (std::vector<unsigned>{10001, 10005}));
    EXPECT_TRUE(model.AnalTask(2).Gamma().IsEmpty());
    EXPECT_FALSE(model.AnalTaskExist(3));
}

TEST(LegacyNamesTest, BarGroupsAndLayoutsOfOlderFilesCount)
{
    CPellixData model;
    model.SetConcMat(1, CMatConc());
    for (int i = 1; i <= 3; ++i)
        model.SetRebarMat(i, CMatRebar(1));
    CSection section;
    // No CBar is set, so the rebar grades can come only from the group (2) and the layout (3).
    // Both count from 1, unlike CBar::SetGrade, which takes an index from 0.
    CSecComp component = Rectangle(Kavro::MAT_CONCRETE, 1);
    Kavro::Data::CBarGroup group;
    group.SetMaterial(2); // the model's position of the grade
    component.GeneralRebar(true).AddGroup(group, component);
    Kavro::Data::CBarLayout layout;
    layout.SetGrade(3);
    component.Concrete().TemplateRebar().SetLayout(layout);
    section.AddComponent(component);
    model.SetSection(1, section);
    EXPECT_FALSE(model.IsMatInSection(1, 1, Kavro::MAT_REINFORCEMENT));
    EXPECT_TRUE(model.IsMatInSection(1, 2, Kavro::MAT_REINFORCEMENT));
    EXPECT_TRUE(model.IsMatInSection(1, 3, Kavro::MAT_REINFORCEMENT));
    // The first key is the concrete of grade 1. Rebar grade 1 is defined but used by neither group
    // nor layout, so no 10106 appears.
    EXPECT_EQ(Keys(model.AnalGamma(1, 1, 1)), (std::vector<unsigned>{10002, 20106, 30106}));
}

TEST(LegacyNamesTest, StrengthReductionCodesKeepNoPartialFactors)
{
    // ACI 318 and AS 3600 reduce strength with phi instead of partial factors.
    for (int code : {3, 4, 7})
    {
        SCOPED_TRACE(code);
        CPellixData model{CConcCode(code, -1)};
        model.SetSteelMat(1, CMatSteel());
        CSection section;
        section.AddComponent(Rectangle(Kavro::MAT_STEEL, 1));
        model.SetSection(1, section);
        model.SetAnalTask(1, CAnalTask(1));
        // Only the factors stored in the task are checked, so it does not matter whether AnalGamma
        // or the setter leaves them out.
        model.SetAnalTaskGamma(1, model.AnalGamma(1, 1, 1));
        // Code 7 is the counterexample: the same steel section keeps its factors there, so the
        // empty result for 3 and 4 comes from the code and not from the section.
        EXPECT_EQ(model.AnalTask(1).Gamma().IsEmpty(), code != 7);
    }
}

} // namespace
