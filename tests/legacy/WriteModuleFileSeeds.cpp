// Writes the seed corpus of the module-file fuzz harness (fuzz/corpus/module_file) again after a
// change of the module layouts or of the record file's byte form: files written by the module
// file itself, in both forms, and older files with every settings layout, unknown, newer and
// faulty modules.
// Usage: module_file_seeds <folder>

#include "VmData/CHistory.h"
#include "VmData/CSecLoad.h"
#include "VmData/CSection.h"
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "legacy/Spec.h"

#include <filesystem>
#include <iostream>
#include <string>

namespace
{

using namespace Kavro;
using LegacyTest::FixtureWriter;

// Fills a model with one example of each kind of setting and lets CPxFile write it, so these seeds
// follow the current layouts without hand-made bytes. `type` selects the binary or the text form.
void SaveWritten(const std::filesystem::path& path, int type)
{
    LegacyData::CPellixData model{Data::Design::CConcCode(43, -1)};
    Data::CHistory history;
    history.Add({L"2025-03-04", L"DEF", L"10.0.0.0"});
    model.SetHistory(history);
    Data::CUnit units;
    units.SetUnitkNm();
    model.SetUnits(units);
    Data::CCover cover(0.04);
    cover.SetRight(0.05);
    model.SetCover(cover);
    model.SetState(LegacyData::CPellixData::CState(1, 1, 1, 1, 0));
    KavroString<wchar_t> title = L"Dead";
    model.SetLoadTitle(1, title);
    Data::CSecLoad load(1, 1);
    load.SetName(L"Self weight");
    load.SetPlane(Data::CSecPlane(2500.0, Vec2<double>{12.5, -3.0}));
    model.SetLoad(1, load);
    Data::CSecConstraint constraint(1);
    constraint.SetFix(0, true);
    model.SetConstraint(1, constraint);
    model.SetAppliedStrain(1, Data::CAppliedStrain(2, 1, 1, 0));
    Data::FileIO::CMemoryStream stream;
    CPxFile file;
    // The file works on the addresses of `model` and `stream`, so both are declared before it and
    // outlive it.
    file.SetData(&model);
    file.SetFile(Data::FileIO::CDataFile(&stream, type, Data::FileIO::FILEMODE_WRITE));
    // Anything but 1 counts as failure. The bytes go to disk only after this check, so a failed
    // write leaves no half-made seed; main does not catch the exception, so the program ends
    // there.
    if (file.WriteDataModules() != 1)
        throw std::runtime_error("the model could not be written");
    LegacyTest::SaveBytes(path, stream.Bytes());
}

// Lays the modules down field by field, because the current classes write only their current
// layouts. The argument order of Module is key, count, version.
FixtureWriter OldSettings()
{
    FixtureWriter writer;
    writer.Header(L"8.4.0.0");
    writer.Module(10, 1, 1).String(L"2010-01-01").String(L"ABC").String(L"8.4.0.0").End();
    writer.Module(400001, 1, 7).String(L"EC2_04").String(L"FR").End();
    // The same key comes twice, first at version 5 and then at version 1, so one seed runs two
    // layouts. The first goes on to a flag and a phi keyword; the second ends after its floats.
    writer.Module(400012, 1, 5).Int(5).Int(7).Int(80);
    writer.Int(5).Int(0).Float(0.04f).Float(1).Float(0.002f).Float(0.02f).Float(0.5f);
    writer.Float(1.08f).Bool(false).String(L"PHI_ACI318").End();
    writer.Module(400012, 1, 1).Int(5).Int(5).Int(-1);
    writer.Int(1).Float(0.035f).Bool(false).Float(0.004f).Float(0.7f).End();
    writer.UnitsModule(1, {1, 0, 2, 2});
    writer.Module(1002, 1, 4).Int(1).Int(0).Int(2).Int(2).Int(1).Int(2).Int(0).End();
    writer.Module(400004, 1, 1).Float(0.05f).Float(0.04f).Float(0.03f).Float(0).Float(0).End();
    writer.AnalysisModule(3, {1, 2, 3});
    writer.Module(400601, 1, 2).Int(1).String(L"nat").Int(2).Int(3).Int(2).Float(1).Float(2);
    // Stands for a module the reader does not interpret: it has to be skipped as a whole.
    writer.OpaqueModule(400005, L"Passed over");
    return writer;
}

// Gathers modules that a reader must refuse or pass over, between and before well-formed ones,
// under a program version far above that of the other hand-made seeds.
FixtureWriter Troubles()
{
    FixtureWriter writer;
    writer.Header(L"99.0.0.0");
    // A count of zero: the module ends without a single record.
    writer.Module(10, 0, 1).End();
    // The text contains a printf conversion, so it must be treated as plain text wherever it is
    // reported.
    writer.OpaqueModule(900001, L"Unknown %ls");
    writer.Module(2043, 1, 1).Int(1).End();
    // Two broken forms of the module that OldSettings writes with five floats at version 1: here a
    // higher version with one float, and below a text where the floats belong.
    writer.Module(400004, 1, 3).Float(0.05f).End();
    writer.Module(400004, 1, 1).String(L"not a cover").End();
    writer.Module(400016, 1, 1).Int(2).Double(0).Int(1).Int(1).Int(1).Int(0).End();
    // A well-formed view record whose switch count is 2, fewer than the 23 labels the view knows.
    writer.Module(400433, 1, 1).Int(0).Bool(true).Float(0).Bool(true).Int(2).Bool(true);
    writer.Bool(false).Int(1).Int(2).Float(0).Bool(false).Float(1).String(L"Arial").End();
    return writer;
}

// Every grade kind: concrete, reinforcement in the current layout and under the old key in the old
// layout, steel and FRP, with tables, curves and segments.
FixtureWriter Grades()
{
    FixtureWriter writer;
    writer.Header(L"8.4.0.0");
    writer.Module(10, 1, 1).String(L"2010-01-01").String(L"ABC").String(L"8.4.0.0").End();
    // Shared by the new-style grades. Each takes a copy, so the later changes of name or record
    // version stay with that grade.
    LegacyTest::GradeCommonSpec common;
    common.tables[0].points = {{0.001f, 20e6f}, {0.0035f, 25e6f}};
    common.tables[3].points = {{-0.0001f, -1e6f}};
    common.uls.segments = {{1, {0.0f, 0.002f, -5e12f, 2e10f, 0.0f}},
                           {2, {0.002f, 0.0f, 0.0f, 20e6f}}};
    common.sls.compression = L"LINEAR";
    common.sls.compressionNumber = 4;
    LegacyTest::GradeConcreteSpec concrete;
    // Copy first, then set the name: the assignment replaces the whole common part, name included.
    concrete.common = common;
    concrete.common.name = L"C40";
    LegacyTest::GradeRebarSpec rebar;
    rebar.common = common;
    rebar.common.name = L"B500";
    LegacyTest::GradeOldRebarSpec old;
    old.number = 2;
    LegacyTest::GradeSteelSpec steel;
    steel.common = common;
    steel.common.recordVersion = 2;
    LegacyTest::GradeFrpSpec frp;
    frp.common = common;
    frp.common.recordVersion = 2;
    // The callback writes the grade's record inside the module. It captures the specs by
    // reference, which is fine as they live until the function returns.
    LegacyTest::GradeModuleFile(writer, 400201, 5,
                                {[&](FixtureWriter& w) { LegacyTest::GradeConcrete(w, concrete); }},
                                true);
    LegacyTest::GradeModuleFile(writer, 400202, 6,
                                {[&](FixtureWriter& w) { LegacyTest::GradeRebar(w, rebar); }});
    // The 5 is given twice, as the module's version and as the layout of the record within it; the
    // two have to agree.
    LegacyTest::GradeModuleFile(writer, 2046, 5,
                                {[&](FixtureWriter& w) { LegacyTest::GradeOldRebar(w, 5, old); }});
    LegacyTest::GradeModuleFile(writer, 400204, 1,
                                {[&](FixtureWriter& w) { LegacyTest::GradeSteel(w, steel); }});
    LegacyTest::GradeModuleFile(writer, 400205, 1,
                                {[&](FixtureWriter& w) { LegacyTest::GradeFrp(w, frp); }});
    return writer;
}

/// Sections: the old section module in an older layout and in its current one, and the per-part
/// modules of the oldest files, one each.
FixtureWriter OldSections()
{
    using namespace Data;
    FixtureWriter writer;
    writer.Header(L"8.4.0.0");
    writer.Module(10, 0, 1).End();
    LegacyTest::OldSectionSpec concrete;
    concrete.description = L"CAT%IPE%IPE 200";
    LegacyTest::OldLinkSpec link;
    LegacyTest::OldGroupSpec line;
    line.points = {-0.05f, -0.1f, 0.05f, -0.1f, 0, 0};
    LegacyTest::OldGroupSpec circle;
    circle.definition = L"GRP_CIRCLE";
    circle.points = {0.1f, 0, 0, 0, 0, 0};
    link.groups = {line, circle};
    // The same link is put in twice, so the section has a repeated entry with two groups each.
    concrete.links = {link, link};
    LegacyTest::OldSectionSpec steel;
    steel.type = L"Steel";
    steel.material = -2;
    steel.materialName = L"S355";
    LegacyTest::OldSectionSpec composite;
    composite.type = L"Reference";
    composite.entries = {{1, 0.1f, 0}, {2, 0, 0.2f}};
    writer.OldSectionsModule(14, {concrete, steel, composite});

    // From here on the real classes write the records, unlike the section specs above.
    CSection section(L"Written");
    CSecComp web(MAT_CONCRETE);
    web.SetFromDesc(std::string("STD R 400 200"), true, 0.0);
    CBarGroup group;
    group.SetDefinition(REBAR_PERIM);
    group.SetNumBundle(4);
    group.SetBar(0.016);
    group.SetPreStress(CPreStress(1, 1e5, 1, true));
    web.GeneralRebar(true).AddGroup(group, web);
    web.SetHole(0, CSecHole("STD C 40"));
    section.AddComponent(web);
    writer.Module(400106, 1, 15).Int(1);
    writer.Records([&](FileIO::CDataFile& file) { section.Write(file, false); }, true);
    writer.End();

    // Takes the entity by value, so setting the record numbers does not touch the caller's `web`
    // or `group`, which are used again further down.
    auto part = [&writer](auto entity, std::vector<int> recs)
    {
        entity.SetRecs(recs);
        writer.Records([&](FileIO::CDataFile& file) { entity.Write(file); }, false);
    };
    // Pushed only after the version 15 module has been written from the same section. The section
    // does not go through `part` because its Write takes a second argument.
    section.PushRec(2);
    writer.Records([&](FileIO::CDataFile& file) { section.Write(file, false); }, false);
    part(web, {2, 2});
    part(CSecCompConc(), {2, 2});
    part(CSecCompSteel(), {2, 1});
    part(CLink(1, 0, true, false), {2, 1});
    part(CCover(0.03), {2, 1});
    // Turns the perimeter group used in `web` into a line between two reference points; bundle,
    // bar size and prestress stay as set above.
    group.SetDefinition(REBAR_LINE);
    group.SetRefPt(0, {-0.05, 0.1});
    group.SetRefPt(1, {0.05, 0.1});
    part(group, {2, 1, 1});
    part(CBarLayout(), {2, 1});
    part(CCover(0.03), {7, 1});
    return writer;
}

} // namespace

// Writes six seeds into the given folder, replacing the contents of files of the same name. They
// are written one after another, so an exception leaves the earlier ones on disk.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: module_file_seeds <folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Creates missing parent folders as well and accepts a folder that already exists, so the
    // program can be run again on the same corpus.
    std::filesystem::create_directories(folder);
    SaveWritten(folder / "written.pxf", Data::FileIO::FILETYPE_BINARY);
    SaveWritten(folder / "written-text.pxf", Data::FileIO::FILETYPE_TEXT);
    OldSettings().Save(folder / "old-settings.pxf");
    Troubles().Save(folder / "troubles.pxf");
    Grades().Save(folder / "grades.pxf");
    OldSections().Save(folder / "old-sections.pxf");
    return 0;
}
