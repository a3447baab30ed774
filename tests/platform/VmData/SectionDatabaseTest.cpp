/*
 * Covers the catalogue of rolled steel profiles from its text file to the finished section shape.
 * Parse reads the semicolon-separated format and merges it with the built-in profiles,
 * DatabasePath picks the file from a registry setting, and GetDatabase combines the two. The last
 * test hands a database to CSecDB, which turns a description naming a catalogue and profile into
 * geometry. Dimensions are millimetres in the file and metres once parsed.
 */
#include "VmData/CSecDB.h"
#include "VmData/SectDB.h"
#include "platform/win32/TestSupport.h"
#include "win32/Folders.h"
#include "win32/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace SectionDatabaseTestLocal
{
using namespace Kavro;
using ::testing::HasSubstr;

namespace
{

const std::string kHeader = "PELLIX SECTION DATABASE 1\n";

// Turns the outcome of a parse into text. A file that parses gives "accepted", which contains none
// of the expected reasons, so that case fails with a readable message. An exception of another
// type passes through and fails the test.
std::string Refusal(const std::string& text)
{
    try
    {
        CSectDB::Parse(text);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "accepted";
}

// A failed ASSERT here returns from this helper only; the calling test carries on.
void SetDatabaseSetting(const std::wstring& path)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kavro\\Pellix\\Installation", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The byte count of a REG_SZ value includes the terminating null, hence size() + 1 characters.
    ASSERT_EQ(RegSetValueExW(key, L"SectionDatabase", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace

TEST(SectionDatabaseTest, FileProfilesJoinAndReplaceTheBuiltInOnes)
{
    // The comment line, the CR LF ending, the empty line and the blanks around 201 must all be
    // tolerated.
    const CSectDB database = CSectDB::Parse(kHeader + "# own rolled sections\r\n\n"
                                                      "UB;UB 203x133x25;203.2;133.2;5.7;7.8;7.6\n"
                                                      "IPE;IPE 200; 201 ;100;5.6;8.5;12\n");
    const SectProfile* own = database.Find("UB", "UB 203x133x25");
    ASSERT_NE(own, nullptr);
    EXPECT_DOUBLE_EQ(own->h, 0.2032);
    EXPECT_DOUBLE_EQ(own->tw, 0.0057);
    ASSERT_NE(database.Find("IPE", "IPE 200"), nullptr);
    // The file's 201 mm wins over the built-in depth of 200 mm.
    EXPECT_DOUBLE_EQ(database.Find("IPE", "IPE 200")->h, 0.201);
    EXPECT_NE(database.Find("HEA", "HEA 100"), nullptr);
    EXPECT_EQ(database.Find("IPE", "IPE 999"), nullptr);
    // UB is new beside the built-in IPE and HEA; the file's IPE row joins the existing catalogue.
    EXPECT_EQ(database.Catalogues().size(), 3u);
}

TEST(SectionDatabaseTest, AnythingOutsideTheFormatRefusesTheWholeFile)
{
    // The limits are strict: tw = 50 equals b = 50, and 2 tf = 2 x 50 equals h = 100, so both are
    // refused. 1e400 overflows a double. A profile repeated within one file is an error, although
    // replacing a built-in one is allowed. The last text exceeds the limit by the length of the
    // header.
    const struct
    {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "line 1: the file does not begin"},
        {"PELLIX SECTION DATABASE 2\n", "line 1: the file does not begin"},
        {kHeader + "IPE;IPE 1;100;50;5;5\n", "line 2: a profile has 7 fields"},
        {kHeader + "IPE;IPE 1;100;50;5;5;5;5\n", "line 2: a profile has 7 fields"},
        {kHeader + "IPE;IPE 1;1e400;50;5;5;5\n", "line 2: h is not a decimal number"},
        {kHeader + "IPE;IPE 1;nan;50;5;5;5\n", "line 2: h is not a decimal number"},
        {kHeader + "IPE;IPE 1;100;50mm;5;5;5\n", "line 2: b is not a decimal number"},
        {kHeader + "IPE;IPE 1;100;0;5;5;5\n", "h and b lie above 0"},
        {kHeader + "IPE;IPE 1;100;50;5;5;-1\n", "r at 0 or above"},
        {kHeader + "IPE;IPE 1;100;50;50;5;1\n", "tw lies below b"},
        {kHeader + "IPE;IPE 1;100;50;5;50;1\n", "2 tf below h"},
        {kHeader + ";IPE 1;100;50;5;5;1\n", "a catalogue name of 0 characters"},
        {kHeader + "IPE;" + std::string(65, 'x') + ";100;50;5;5;1\n", "a profile name of 65"},
        {kHeader + "IPE;IPE\t\x01;100;50;5;5;1\n", "control character"},
        {kHeader + "A;B;100;50;5;5;1\nA;B;100;50;5;5;1\n", "line 3: the profile \"B\" is in"},
        {kHeader + std::string(CSectDB::kMaxFileBytes, '#'), "larger than"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 80));
        EXPECT_THAT(Refusal(c.text), HasSubstr(c.reason));
    }
}

TEST(SectionDatabaseTest, ThePathIsAnInstallationSettingElseBesideTheProgram)
{
    // Constructed before the first registry access and kept until the end of the test.
    Win32::Testing::TempHives hives;
    EXPECT_EQ(CSectDB::DatabasePath(), Win32::GetProgramPath().parent_path() / "Sections.db");

    const std::filesystem::path file = hives.folder.path() / "own.db";
    SetDatabaseSetting(file.wstring());
    EXPECT_EQ(CSectDB::DatabasePath(), file);
    // No file there: the built-in catalogue.
    EXPECT_NE(CSectDB::GetDatabase().Find("HEA", "HEA 200"), nullptr);
    {
        // The enclosing braces close the stream, so the text is on disk before GetDatabase reads
        // it.
        std::ofstream out(file);
        out << kHeader << "UC;UC 152x152x23;152.4;152.2;5.8;6.8;7.6\n";
    }
    EXPECT_NE(CSectDB::GetDatabase().Find("UC", "UC 152x152x23"), nullptr);
    {
        std::ofstream out(file);
        out << "not a database\n";
    }
    // A missing file falls back to the built-in profiles, but one that exists and cannot be parsed
    // is an error.
    EXPECT_THROW(CSectDB::GetDatabase(), std::runtime_error);

    // A relative path is no setting.
    SetDatabaseSetting(L"relative/Sections.db");
    EXPECT_EQ(CSectDB::DatabasePath(), Win32::GetProgramPath().parent_path() / "Sections.db");
}

TEST(SectionDatabaseTest, DatabaseProfilesBecomeISections)
{
    const CSectDB database = CSectDB::BuiltIn();
    for (const char* description :
         {"CAT%IPE%IPE 200", "CAT IPE IPE 200", " CAT%IPE%IPE 200 [R(90)]"})
    {
        SCOPED_TRACE(description);
        Data::CSecDB component(L"", database);
        ASSERT_TRUE(component.SetUpFromDesc(description));
        // EN 10365 IPE 200: A = 2 b tf + (h - 2 tf) tw without the root fillets.
        const double area = 2 * 0.1 * 0.0085 + (0.2 - 2 * 0.0085) * 0.0056;
        // In numbers: 0.0017 + 0.183 x 0.0056 = 0.0027248 square metres.
        EXPECT_NEAR(component.Properties().area, area, 1e-12);
        EXPECT_EQ(component.Shape(), Data::SHAPE_I);
    }
    Data::CSecDB turned(L"", database);
    turned.SetUpFromDesc("CAT%IPE%IPE 200 [R(90)]");
    // Turned by 90 degrees the depth lies along y: the second moments swap.
    Data::CSecDB upright(L"", database);
    upright.SetUpFromDesc("CAT%IPE%IPE 200");
    EXPECT_NEAR(turned.Properties().izz, upright.Properties().iyy, 1e-15);

    Data::CSecDB plain(L"", database);
    EXPECT_TRUE(plain.SetUpFromDesc("STD%R%500%250"));
    // 500 mm by 250 mm gives 0.5 x 0.25 = 0.125; a standard shape needs no catalogue entry.
    EXPECT_NEAR(plain.Properties().area, 0.125, 1e-12);

    Data::CSecDB missing(L"", database);
    // An unknown profile, a missing profile name and an unknown standard shape throw instead of
    // returning false.
    EXPECT_THROW(missing.SetUpFromDesc("CAT%IPE%IPE 999"), std::runtime_error);
    EXPECT_THROW(missing.SetUpFromDesc("CAT%IPE"), std::runtime_error);
    EXPECT_THROW(missing.SetUpFromDesc("STD%Q%1"), std::runtime_error);
}

} // namespace SectionDatabaseTestLocal
