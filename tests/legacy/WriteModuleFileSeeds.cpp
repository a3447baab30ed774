// Writes the seed corpus of the module-file fuzz harness (fuzz/corpus/module_file) again after a
// change of the module layouts or of the record file's byte form: files written by the module
// file itself, in both forms, and older files with every settings layout, unknown, newer and
// faulty modules.
// Usage: module_file_seeds <folder>

#include "VmData/CHistory.h"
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
    Data::FileIO::CMemoryStream stream;
    CPxFile file;
    file.SetData(&model);
    file.SetFile(Data::FileIO::CDataFile(&stream, type, Data::FileIO::FILEMODE_WRITE));
    if (file.WriteDataModules() != 1)
        throw std::runtime_error("the model could not be written");
    LegacyTest::SaveBytes(path, stream.Bytes());
}

FixtureWriter OldSettings()
{
    FixtureWriter writer;
    writer.Header(L"8.4.0.0");
    writer.Module(10, 1, 1).String(L"2010-01-01").String(L"ABC").String(L"8.4.0.0").End();
    writer.Module(400001, 1, 7).String(L"EC2_04").String(L"FR").End();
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
    writer.OpaqueModule(400005, L"Passed over");
    return writer;
}

FixtureWriter Troubles()
{
    FixtureWriter writer;
    writer.Header(L"99.0.0.0");
    writer.Module(10, 0, 1).End();
    writer.OpaqueModule(900001, L"Unknown %ls");
    writer.Module(2043, 1, 1).Int(1).End();
    writer.Module(400004, 1, 3).Float(0.05f).End();
    writer.Module(400004, 1, 1).String(L"not a cover").End();
    writer.Module(400016, 1, 1).Int(2).Double(0).Int(1).Int(1).Int(1).Int(0).End();
    writer.Module(400433, 1, 1).Int(0).Bool(true).Float(0).Bool(true).Int(2).Bool(true);
    writer.Bool(false).Int(1).Int(2).Float(0).Bool(false).Float(1).String(L"Arial").End();
    return writer;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: module_file_seeds <folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    SaveWritten(folder / "written.pxf", Data::FileIO::FILETYPE_BINARY);
    SaveWritten(folder / "written-text.pxf", Data::FileIO::FILETYPE_TEXT);
    OldSettings().Save(folder / "old-settings.pxf");
    Troubles().Save(folder / "troubles.pxf");
    return 0;
}
