#include "LegacyTestSupport.h"

#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace Kavro;

// The older project model writes its units in the integer layout this reader knows, so a file
// it saves opens with the same units.
TEST(ModuleFileUnits, ReadByTheLegacyReader)
{
    auto box = std::make_shared<Win32::Testing::ScriptedMessageBox>();
    const Win32::Testing::ScopedService<Win32::IMessageBox> scope(box);
    Data::CUnit units;
    units.SetUnitKipft();
    units.SetUnitString(DIM_STRAIN, L"%");
    units.SetUnitString(DIM_BAR, L"mm");
    LegacyData::CPellixData model;
    model.SetUnits(units);
    LegacyTest::TempFolder folder;
    const auto path = folder / "units.pxf";
    CPxFile file;
    file.SetData(&model);
    ASSERT_EQ(file.SaveToPath(path), 1);

    Data::CPellixData document;
    Data::Pellix9::LegacyFileReader reader;
    KavroString<wchar_t> error;
    ASSERT_TRUE(reader.ReadFile(path.wstring(), document, error)) << to_string(error);
    for (const int dimension :
         {DIM_FORCE, DIM_LENGTH, DIM_SECTION, DIM_STRESS, DIM_MASS, DIM_BAR, DIM_STRAIN})
        EXPECT_EQ(document.Units().UnitString(dimension, false), units.UnitString(dimension, false))
            << dimension;
    EXPECT_TRUE(box->calls.empty());
}

} // namespace
