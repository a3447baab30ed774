/*
 * Checks the grade and bar size lists that an older project's model builds for reading input,
 * which join the grades of its design code with the user's own. The fixture fetches the code's
 * lists directly, and the tests add user grades, build a helper and compare it with those lists,
 * so the expected counts follow the code data. A user grade with exactly the name of a code grade
 * of its own kind merges into that entry, which gets a star; other user grades get entries of
 * their own. The remaining tests cover a model with no code data and bar descriptions whose grade
 * must lead back to its table position.
 */
#include "legacy/LegacyTestSupport.h"
#include "legacy/PellixData.h"

#include "VmData/CBarInput.h"
#include "VmData/CConcCodeData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using Kavro::Data::Design::CConcCode;
using Kavro::Data::Design::CMat;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatFrp;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CMatSteel;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyTest::Named;
using Kavro::Util::CGradeHelper;
using Kavro::Util::CMatData;
using Kavro::Util::CRebarHelper;
using KS = KavroString<wchar_t>;

// Returns each exact match, case included, rather than the first, because the tests must tell no
// entry, one entry and a duplicate apart.
std::vector<CMatData> EntriesNamed(const CGradeHelper& helper, const std::wstring& name)
{
    std::vector<CMatData> found;
    for (const auto& entry : helper.Entries())
        if (entry.name == name)
            found.push_back(entry);
    return found;
}

// Holds a model and the grade lists of its code, loaded afresh for each test.
class LegacyHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(model.CodePtr(), nullptr);
        model.CodePtr()->ConcGrades(conc);
        model.CodePtr()->SteelGrades(steel);
        model.CodePtr()->FrpGrades(frp);
        model.CodePtr()->RebarGrades(rebar);
        // The tests index `conc[1]` and `rebar[0]` without checks of their own; a fatal failure
        // here keeps the test body from running. The FRP list may be empty, and the tests that use
        // it allow for that.
        ASSERT_GE(conc.size(), 2u);
        ASSERT_GE(steel.size(), 1u);
        ASSERT_GE(rebar.size(), 1u);
    }

    CPellixData model; // EN 1992-1-1
    std::vector<CMatConc> conc;
    std::vector<CMatSteel> steel;
    std::vector<CMatFrp> frp;
    std::vector<CMatRebar> rebar;
};

TEST_F(LegacyHelpersTest, UserGradeNamedLikeACodeGradeTakesItsEntryOver)
{
    const CMatConc& code = conc[1];
    CMatConc own = Named<CMatConc>(code.Name().c_str());
    own.SetFc(code.Fc() * 2.0); // the list shows the code grade's properties
    model.SetConcMat(1, Named<CMatConc>(L"Mine"));
    model.SetConcMat(2, own);
    KS otherCase = code.Name();
    otherCase.MakeLower();
    // If lower case changed nothing, the third grade would repeat the second and the case check
    // would prove nothing.
    ASSERT_NE(otherCase, code.Name());
    model.SetConcMat(3, Named<CMatConc>(otherCase.c_str()));

    const CGradeHelper helper = model.GradeHelper(Kavro::MAT_CONCRETE);
    // `true` counts the code entries alone and `false` the whole list. Three user grades add only
    // 2, since the second one merges.
    EXPECT_EQ(helper.NumMatInfo(true), static_cast<int>(conc.size()));
    EXPECT_EQ(helper.NumMatInfo(false), static_cast<int>(conc.size()) + 2);
    EXPECT_TRUE(EntriesNamed(helper, code.Name()).empty());
    const auto starred = EntriesNamed(helper, code.Name() + L"*");
    ASSERT_EQ(starred.size(), 1u);
    // The merged entry still counts as a code entry, but its index is the user position 2 instead
    // of a negative code reference. The doubled strength of `own` makes visible whose properties
    // are listed.
    EXPECT_EQ(starred[0].index, 2);
    EXPECT_TRUE(starred[0].code);
    EXPECT_DOUBLE_EQ(starred[0].strength, code.Fc());
    EXPECT_DOUBLE_EQ(starred[0].e, code.E());
    EXPECT_EQ(starred[0].type, Kavro::MAT_CONCRETE);

    const auto lower = EntriesNamed(helper, otherCase);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_FALSE(lower[0].code);
    EXPECT_EQ(lower[0].index, 3);
    ASSERT_EQ(EntriesNamed(helper, L"Mine").size(), 1u);
    EXPECT_EQ(EntriesNamed(helper, L"Mine")[0].index, 1);

    // Code entries carry the model's code references; the default concrete is the code's grade
    // of at most 30 MPa.
    EXPECT_EQ(helper.MatInfo(0, true).index, -1);
    const int fc30 = model.CodePtr()->ConcGradeIndex(30.0e6);
    // The code index is 0-based and references start at -1, so an index of 4 would give -5.
    EXPECT_EQ(helper.DefaultMat(Kavro::MAT_CONCRETE), -(fc30 + 1));
    // The small factor leaves room for rounding in a grade of exactly 30 MPa.
    EXPECT_LE(conc[static_cast<size_t>(fc30)].Fc(), 30.0e6 * (1 + 1e-6));
}

TEST_F(LegacyHelpersTest, TypesSelectTheGroups)
{
    model.SetConcMat(1, Named<CMatConc>(L"C-own"));
    model.SetSteelMat(1, Named<CMatSteel>(L"S-own"));
    model.SetFrpMat(1, Named<CMatFrp>(L"F-own"));
    CMat generic(static_cast<Kavro::MatType>(0));
    generic.SetName(KS(L"Timber"));
    generic.SetE(11.0e9);
    generic.SetRho(500.0);
    generic.SetAlpha(5.0e-6);
    model.SetGenericMat(1, generic);

    // Collects the distinct types in ascending order, so the comparison does not depend on how the
    // helper orders its groups.
    const auto types = [](const CGradeHelper& helper)
    {
        std::vector<int> seen;
        for (const auto& entry : helper.Entries())
            if (std::find(seen.begin(), seen.end(), entry.type) == seen.end())
                seen.push_back(entry.type);
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    const CGradeHelper steelOnly = model.GradeHelper(Kavro::MAT_STEEL);
    EXPECT_EQ(types(steelOnly), (std::vector<int>{1}));
    EXPECT_EQ(steelOnly.NumMatInfo(false), static_cast<int>(steel.size()) + 1);

    const CGradeHelper all = model.GradeHelper(Kavro::MAT_NOTFOUND);
    EXPECT_EQ(types(all),
              frp.empty() ? (std::vector<int>{0, 1, 2}) : (std::vector<int>{0, 1, 2, 5}));
    // `MAT_NOTFOUND` asks for all groups at once, and the four user grades add 4. Reinforcement is
    // not in this sum; it has a helper of its own.
    EXPECT_EQ(all.NumMatInfo(false), static_cast<int>(conc.size() + steel.size() + frp.size()) + 4);
    const auto timber = EntriesNamed(all, L"Timber");
    ASSERT_EQ(timber.size(), 1u);
    EXPECT_EQ(timber[0].type, 0);
    EXPECT_DOUBLE_EQ(timber[0].e, 11.0e9);
    EXPECT_DOUBLE_EQ(timber[0].rho, 500.0);
    EXPECT_DOUBLE_EQ(timber[0].alpha, 5.0e-6);
    // The generic material was given no strength, and its entry shows that as 0.
    EXPECT_EQ(timber[0].strength, 0.0);
}

TEST_F(LegacyHelpersTest, GenericMaterialNamedLikeACodeFrpGradeIsItsOwnEntry)
{
    // The skip leaves the test at once, so `frp[0]` is only read when it exists.
    if (frp.empty())
        GTEST_SKIP() << "the code lists no FRP grade";
    CMat generic(static_cast<Kavro::MatType>(0));
    generic.SetName(frp[0].Name());
    model.SetGenericMat(1, generic);
    const CGradeHelper helper = model.GradeHelper(Kavro::MAT_NOTFOUND);
    const auto same = EntriesNamed(helper, frp[0].Name());
    // Equal names alone do not merge: the types differ, so the code entry keeps its reference -1
    // and the generic material follows with its position 1.
    ASSERT_EQ(same.size(), 2u);
    EXPECT_TRUE(same[0].code);
    EXPECT_EQ(same[0].type, Kavro::MAT_FRP);
    EXPECT_EQ(same[0].index, -1);
    EXPECT_FALSE(same[1].code);
    EXPECT_EQ(same[1].type, 0);
    EXPECT_EQ(same[1].index, 1);
    EXPECT_TRUE(EntriesNamed(helper, frp[0].Name() + L"*").empty());
}

TEST_F(LegacyHelpersTest, RebarTakeOverAndIds)
{
    const CMatRebar& code = rebar[0];
    ASSERT_FALSE(code.Label().empty());
    // The match is between the user grade's name and the code grade's label. The user grade's own
    // label, set to something else here, plays no part.
    CMatRebar own = Named<CMatRebar>(code.Label().c_str());
    own.SetLabel(KS(L"OWN"));
    model.SetRebarMat(1, Named<CMatRebar>(L"Plain"));
    model.SetRebarMat(2, own);
    KS otherCase = code.Label();
    otherCase.MakeLower();
    // A label without letters that change has no second spelling, so the check for a separate
    // entry depends on this flag.
    const bool caseDiffers = otherCase != code.Label();
    model.SetRebarMat(3, Named<CMatRebar>(otherCase.c_str()));

    const CRebarHelper helper = model.RebarHelper();
    EXPECT_EQ(helper.NumRebarGrade(true), static_cast<int>(rebar.size()));
    EXPECT_EQ(helper.NumRebarGrade(false), static_cast<int>(rebar.size()) + 2);
    EXPECT_EQ(helper.NumSteelGrade(), model.CodePtr()->NumSteelRebarGrades());
    const auto& taken = helper.Grade(0, true);
    EXPECT_EQ(taken.name, code.Label() + L"*");
    EXPECT_EQ(taken.tag, code.Label());
    // The merged entry answers with the id of user position 2, while its strength stays that of
    // the code grade.
    EXPECT_EQ(taken.index, CPellixData::BarGrade(2));
    EXPECT_DOUBLE_EQ(taken.fy, code.Fy());
    // A code grade left alone counts after the user grades.
    if (rebar.size() > 1)
    {
        // The three user grades hold ids 0 to 2, so the code grade at index 1 gets 3 + 1 = 4. The
        // code grade at index 0 does not use 3 here, as it answers with a user id.
        EXPECT_EQ(helper.Grade(1, true).index, 3 + 1);
    }
    if (caseDiffers)
    {
        // A name differing only in case is a grade of its own.
        const auto& last = helper.Grade(helper.NumRebarGrade(false) - 1, false);
        EXPECT_EQ(last.name, otherCase);
        EXPECT_FALSE(last.code);
        EXPECT_EQ(last.index, CPellixData::BarGrade(3));
    }
    // The result is an id, so 0 means the grade at position 1 was found.
    EXPECT_EQ(helper.FindGrade(L"Plain"), 0);
    std::vector<int> ids;
    for (int k = 0; k < helper.NumRebarGrade(false); ++k)
        ids.push_back(helper.Grade(k, false).index);
    // `adjacent_find` only compares neighbours, so the ids are sorted first. A shared id would
    // leave a bar's grade ambiguous.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two grades share an id";
}

TEST_F(LegacyHelpersTest, BarSizesComeFromTheCode)
{
    const auto sizes = model.CodePtr()->BarSizes();
    const auto helper = model.BarHelper();
    // Fatal because the loop indexes the helper's list by the code's count.
    ASSERT_EQ(helper.NumBarSize(), static_cast<int>(sizes.size()));
    for (size_t k = 0; k < sizes.size(); ++k)
    {
        EXPECT_EQ(helper.BarSizes()[k].name, sizes[k].first);
        EXPECT_EQ(helper.BarSizes()[k].diameter, sizes[k].second);
    }
}

TEST(LegacyHelpersWithoutCodeData, AreEmpty)
{
    // This code has no data, so `CodePtr` is null. The user grades set next must not appear
    // either: without a code the lists stay empty.
    CPellixData model{CConcCode(27, -1)};
    ASSERT_EQ(model.CodePtr(), nullptr);
    model.SetConcMat(1, Named<CMatConc>(L"C30"));
    model.SetRebarMat(1, Named<CMatRebar>(L"B500"));
    EXPECT_EQ(model.GradeHelper(Kavro::MAT_NOTFOUND).NumMatInfo(false), 0);
    EXPECT_EQ(model.RebarHelper().NumRebarGrade(false), 0);
    EXPECT_EQ(model.BarHelper().NumBarSize(), 0);
    // The helper starts with one entry, so a count of 0 shows that `CreateGradeHelper` clears what
    // it is given even with no code data to fill in.
    CGradeHelper reused;
    reused.AddMatInfo(2, 1, KS(L"old"), 0, 0, 0, 0, 0, 0);
    model.CreateGradeHelper(reused, Kavro::MAT_CONCRETE);
    EXPECT_EQ(reused.NumMatInfo(false), 0);
}

// A bar description naming the first or the last reinforcement grade of an older project gives
// bars of that grade: position 1 is bar grade index 0, position n index n - 1, and the section
// questions and partial factors find the grade by its position again.
TEST(LegacyGradePositions, BarsOfTheFirstAndLastGradeKeepTheirGrade)
{
    CPellixData model;
    for (int i = 1; i <= 3; ++i)
    {
        // The third grade is built with 2 instead of 1, which gives it a different partial factor
        // key from the first, as checked at the end.
        CMatRebar grade(i == 3 ? 2 : 1);
        grade.SetName(KS(L"Grade " + std::to_wstring(i)));
        // The label differs from the name, and with a label set it is the label that `GradeText`
        // returns and the description uses.
        grade.SetLabel(KS(L"Q" + std::to_wstring(i)));
        model.SetRebarMat(i, grade);
    }
    model.SetConcMat(1, CMatConc());
    const CRebarHelper rebarHelper = model.RebarHelper();
    const auto barHelper = model.BarHelper();

    for (int position : {1, 3})
    {
        SCOPED_TRACE(position);
        const std::wstring description = L"POINT 0,0 \"Q" + std::to_wstring(position) + L"\" 16";
        Kavro::Data::CBarInput input(description, rebarHelper, barHelper, 0.0);
        ASSERT_TRUE(input.IsDescriptionValid()) << input.ErrorMessage();
        ASSERT_EQ(input.Layers().size(), 1u);
        const int grade = input.Layers()[0].grade;
        EXPECT_EQ(grade, position - 1);
        EXPECT_EQ(CPellixData::RebarPosition(grade), position);
        EXPECT_EQ(rebarHelper.GradeText(grade), L"\"Q" + std::to_wstring(position) + L"\"");

        Kavro::Data::CSection section;
        Kavro::Data::CSecComp component(Kavro::MAT_CONCRETE);
        component.SetMaterialGrade(1);
        Kavro::Data::CBar bar;
        bar.SetGrade(grade);
        component.SetBars({bar});
        section.AddComponent(component);
        // Each pass replaces section 1, so only the current position is in use and the other two
        // must answer no.
        model.SetSection(1, section);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(model.IsMatInSection(1, i, Kavro::MAT_REINFORCEMENT), i == position) << i;
        // The key follows the grade the bar leads to, so a bar resolved to the wrong position
        // would miss it.
        const unsigned key = position == 3 ? 30206u : 10106u;
        EXPECT_TRUE(model.AnalGamma(1, 1, 1).GammaExist(key));
        EXPECT_EQ(model.AnalGamma(1, 1, 1).NumGamma(), 2);
    }
}

} // namespace
