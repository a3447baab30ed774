/*
 * Takes reinforcement grade references of an older project through a save and a reopen in memory.
 * Each test fills a model, writes it with one `CPxFile`, reads the bytes into a second model with
 * another, and asks that model which grade its bars name. Two ways of naming a grade meet here:
 * groups hold a 1-based position in the user table, bars hold a grade id, where a negative id
 * names a grade of the code table. `BarGrade` turns a position into an id and `RebarPosition`
 * turns it back, so a value has to be converted before it moves from one to the other.
 */
#include "VmData/CBarInput.h"
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;
using Kavro::CPxFile;
using Kavro::Data::CBarGroup;
using Kavro::Data::CSecComp;
using Kavro::Data::CSection;
using Kavro::Data::FileIO::CDataFile;
using Kavro::Data::FileIO::CMemoryStream;
using Kavro::LegacyData::CPellixData;

// An older project whose beam holds one bar group of its first and one of its last
// reinforcement grade: after a save and a reopen the groups keep those grades, the section
// questions find them by their positions, and a bar description naming a group's grade through
// the reopened model's rebar helper gives bars of that same grade.
TEST(LegacyGradePositionsTest, BarsOfTheFirstAndLastGradeOpenOnThatGrade)
{
    // The double stands in for the message box before any file work starts, and the texts it
    // records explain a failed read below.
    auto box = std::make_shared<Win32::Testing::ScriptedMessageBox>();
    const Win32::Testing::ScopedService<Win32::IMessageBox> scope{box};

    CPellixData model;
    Data::Design::CMatConc concrete;
    concrete.SetName(L"C32 site mix");
    concrete.SetFc(32e6);
    model.SetConcMat(1, concrete);
    // The yield strengths are 450, 500 and 550 MPa, so a bar that came back on a neighbouring
    // grade also fails the `Fy` check at the end.
    for (int i = 1; i <= 3; ++i)
    {
        Data::Design::CMatRebar grade(1);
        grade.SetName(L"Own grade " + std::to_wstring(i));
        grade.SetFy(400e6 + 50e6 * i);
        model.SetRebarMat(i, grade);
    }
    CSecComp web(MAT_CONCRETE);
    web.SetFromDesc(std::string("STD R 400 200"), true, 0.0);
    web.MatDesign(MAT_CONCRETE, 1);
    web.SetCover(Data::CCover(0.035));
    Data::CLink link(1, 0, false, false);
    link.SetBar(0, 0.01);
    web.SetLink(link);
    // No group names position 2, so the question about grade 2 further down has to answer no; an
    // index that is off by one would show there.
    for (int position : {1, 3})
    {
        CBarGroup group;
        group.SetDefinition(Data::REBAR_PERIM);
        group.SetNumBundle(4);
        group.SetBar(0.016);
        // A group takes the position as it is, whereas `CBar::SetGrade` in the next test takes an
        // id.
        group.SetMaterial(position);
        group.Generate(web, 0, 0, true, false);
        web.GeneralRebar(true).AddGroup(group, web);
    }
    CSection beam(L"Beam");
    beam.AddComponent(web);
    model.SetSection(1, beam);

    CMemoryStream out;
    CPxFile save;
    save.SetData(&model);
    save.SetFile(CDataFile(&out, 0, Data::FileIO::FILEMODE_WRITE));
    ASSERT_EQ(save.WriteDataModules(), 1);

    // A second stream over the written bytes and a fresh model: what the checks see can only have
    // come through the file.
    CMemoryStream in(out.Bytes());
    CPellixData read;
    CPxFile open;
    open.SetData(&read);
    open.SetFile(CDataFile(&in, 0, Data::FileIO::FILEMODE_READ));
    // The test for an empty list comes first because `front()` on an empty vector is undefined,
    // and a read may fail with no message recorded.
    ASSERT_EQ(open.ReadDataModules(), 1)
        << (box->calls.empty() ? std::wstring() : box->calls.front().text);
    ASSERT_EQ(read.NumRebarMat(), 3);
    ASSERT_EQ(read.NumSection(), 1);
    const auto& groups = read.Section(1).Component(0).Concrete().GeneralRebar().Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].Material(), 1);
    EXPECT_EQ(groups[1].Material(), 3);

    EXPECT_TRUE(read.IsMatInSection(1, 1, MAT_REINFORCEMENT));
    EXPECT_FALSE(read.IsMatInSection(1, 2, MAT_REINFORCEMENT));
    EXPECT_TRUE(read.IsMatInSection(1, 3, MAT_REINFORCEMENT));

    const Util::CRebarHelper rebarHelper = read.RebarHelper();
    const Util::CBarHelper barHelper = read.BarHelper();
    for (const CBarGroup& group : groups)
    {
        const int position = group.Material();
        SCOPED_TRACE(position);
        const int id = CPellixData::BarGrade(position);
        const std::wstring text = rebarHelper.GradeText(id);
        EXPECT_EQ(text, L"\"Own grade " + std::to_wstring(position) + L"\"");
        // For position 3 the text is `POINT 0,0 "Own grade 3" 16`; the quotes already belong to
        // what `GradeText` returns, so none are added here.
        Data::CBarInput input(L"POINT 0,0 " + text + L" 16", rebarHelper, barHelper, 0.0);
        ASSERT_TRUE(input.IsDescriptionValid()) << input.ErrorMessage();
        ASSERT_EQ(input.Layers().size(), 1u);
        EXPECT_EQ(CPellixData::RebarPosition(input.Layers()[0].grade), position);
        EXPECT_EQ(read.RebarMat(CPellixData::RebarPosition(input.Layers()[0].grade)).Fy(),
                  400e6 + 50e6 * position);
    }
}

// An older project whose bars name code grades (negative references) and one user grade: once
// the section is mapped onto the user tables, each bar's grade id gives the grade it named.
TEST(LegacyGradePositionsTest, BarsNamingCodeGradesOpenOnThoseGrades)
{
    auto box = std::make_shared<Win32::Testing::ScriptedMessageBox>();
    const Win32::Testing::ScopedService<Win32::IMessageBox> scope{box};

    // A reference of -n names entry n of this table, so -2 is B500B and -3 is B500C. Both models
    // get the same table, or the references would mean something else after the reopen.
    const auto codeTables = [](CPellixData& model)
    {
        for (const wchar_t* name : {L"B500A", L"B500B", L"B500C"})
        {
            Data::Design::CMatRebar grade(1);
            grade.SetName(name);
            grade.SetFy(500e6);
            model.CodeRebarMat().push_back(grade);
        }
    };
    CPellixData model;
    codeTables(model);
    Data::Design::CMatConc concrete;
    concrete.SetName(L"C32 site mix");
    concrete.SetFc(32e6);
    model.SetConcMat(1, concrete);
    Data::Design::CMatRebar own(1);
    own.SetName(L"Own grade");
    own.SetFy(450e6);
    model.SetRebarMat(1, own);

    CSecComp web(MAT_CONCRETE);
    web.SetFromDesc(std::string("STD R 400 200"), true, 0.0);
    web.MatDesign(MAT_CONCRETE, 1);
    // Two code grades, the one user grade, and the first code grade again; the repeat shows
    // whether mapping appends a grade twice.
    const std::vector<int> references = {-2, -3, CPellixData::BarGrade(1), -2};
    std::vector<Data::CBar> bars;
    for (std::size_t i = 0; i < references.size(); ++i)
    {
        Data::CBar bar;
        bar.SetPosition({-0.06 + 0.04 * static_cast<double>(i), -0.14});
        bar.SetDiameter(0.016);
        bar.SetGrade(references[i]);
        bars.push_back(bar);
    }
    web.SetBars(bars);
    CSection beam(L"Beam");
    beam.AddComponent(web);
    model.SetSection(1, beam);

    CMemoryStream out;
    CPxFile save;
    save.SetData(&model);
    save.SetFile(CDataFile(&out, 0, Data::FileIO::FILEMODE_WRITE));
    ASSERT_EQ(save.WriteDataModules(), 1);

    CMemoryStream in(out.Bytes());
    CPellixData read;
    codeTables(read);
    CPxFile open;
    open.SetData(&read);
    open.SetFile(CDataFile(&in, 0, Data::FileIO::FILEMODE_READ));
    ASSERT_EQ(open.ReadDataModules(), 1)
        << (box->calls.empty() ? std::wstring() : box->calls.front().text);
    ASSERT_EQ(read.NumSection(), 1);
    // `MapMaterials` changes the bar grades of this local section and adds the code grades it
    // needs to the user table of `read`.
    CSection section = read.Section(1);
    ASSERT_EQ(section.Component(0).Concrete().Bars().size(), references.size());

    ASSERT_TRUE(read.MapMaterials(section));
    const std::vector<std::wstring> named = {L"B500B", L"B500C", L"Own grade", L"B500B"};
    const auto& mapped = section.Component(0).Concrete().Bars();
    for (std::size_t i = 0; i < named.size(); ++i)
    {
        SCOPED_TRACE(i);
        const int position = CPellixData::RebarPosition(mapped[i].Grade());
        // The range is asserted before the lookup, which needs a position inside the user table.
        ASSERT_GE(position, 1);
        ASSERT_LE(position, read.NumRebarMat());
        EXPECT_EQ(read.RebarMat(position).Name(), named[i]);
    }
    // Each code grade is appended once.
    EXPECT_EQ(read.NumRebarMat(), 3);
}

} // namespace
