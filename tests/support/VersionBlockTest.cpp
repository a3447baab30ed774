/*
 * Tests version data on three levels: static look-ups for the running module, an object that reads
 * a named file, and static functions that work on a loaded buffer and a cache. Fixture files under
 * tests/data/support supply the file cases, while the running module is compared with values from
 * build macros. Assertions are recorded and do not end the test, so a test empties the record,
 * acts, and takes the record again to see what was raised. The running module's start and stop
 * state outlives a single test, so a test that starts it also stops it.
 */
#include "support/VersionBlock.h"
#include "support/Maintenance.h"
#include "support/VersionBlockDynamic.h"

#include "BuildTree.h"
#include "SupportTestSupport.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Dunmere
{
namespace
{

using Dunmere::SupportTest::HasReport;
using Kavro::to_wstring;

std::wstring Fixture(const char* name)
{
    return (Kavro::Tests::InSourceTree("tests/data/support") / name).wstring();
}

TEST(VersionBlock, RunningModuleCarriesTheBuildsValues)
{
    ASSERT_TRUE(CVersionBlock::initialise());
    EXPECT_EQ(CVersionBlock::GetString(L"CompanyName"), L"Kavro");
    EXPECT_EQ(CVersionBlock::GetString(L"ProductName"), L"Pellix");
    EXPECT_EQ(CVersionBlock::GetString(L"ProductVersion"), to_wstring(PX_VERSION_FOUR));
    EXPECT_EQ(CVersionBlock::GetString(L"FileVersion"), to_wstring(PX_VERSION_FOUR));
    EXPECT_EQ(CVersionBlock::GetString(L"SpecialBuild"), to_wstring(PX_SPECIAL_BUILD));
    EXPECT_EQ(CVersionBlock::GetString(L"PrivateBuild"), to_wstring(PX_PRIVATE_BUILD));
    EXPECT_EQ(CVersionBlock::IsPrerelease(), static_cast<bool>(PX_PRERELEASE));
    EXPECT_EQ(CVersionBlock::GetString(L"NoSuchValue"), L"");
    // Asked a second time because the first miss must not leave anything behind that changes the
    // next answer.
    EXPECT_EQ(CVersionBlock::GetString(L"NoSuchValue"), L"");
    CVersionBlock::uninitialise();

    // Values read before stay cached after the stop; a value never found is looked up again
    // and, without a resource, gives nothing.
    EnableAssertions();
    // Taking the record discards earlier reports, so the count below covers just the three
    // look-ups that follow.
    TakeRecordedAssertions();
    EXPECT_EQ(CVersionBlock::GetString(L"CompanyName"), L"Kavro");
    EXPECT_EQ(CVersionBlock::GetString(L"NoSuchValue"), L"");
    EXPECT_EQ(CVersionBlock::GetString(L"Comments"), L"");
    const auto reports = TakeRecordedAssertions();
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_TRUE(HasReport(reports, L"m_bInitialised"));
}

TEST(VersionBlock, StartAndStopAreCheckedAgainstTheState)
{
    EnableAssertions();
    TakeRecordedAssertions();
    // This relies on the module being stopped on entry, which is why the test above ends with a
    // stop.
    CVersionBlock::uninitialise();
    EXPECT_TRUE(HasReport(TakeRecordedAssertions(), L"m_bInitialised"));
    ASSERT_TRUE(CVersionBlock::initialise());
    EXPECT_TRUE(TakeRecordedAssertions().empty());
    // A repeated start still returns true; the misuse shows only in the recorded assertion, which
    // names the negated condition.
    EXPECT_TRUE(CVersionBlock::initialise());
    EXPECT_TRUE(HasReport(TakeRecordedAssertions(), L"!m_bInitialised"));
    CVersionBlock::uninitialise();
}

// One row of the fixture table. For a file that gives no valid block the expected versions are
// four zeros, not empty vectors.
struct DynamicCase
{
    const char* file;
    bool valid;
    const wchar_t* productName;
    std::vector<WORD> fileVersion;
    std::vector<WORD> productVersion;
    bool prerelease;
};

TEST(VersionBlockDynamic, Fixtures)
{
    const DynamicCase cases[] = {
        // Two translations: read through the first only.
        {"two-translations.avf", true, L"First", {3, 2, 0, 17}, {3, 2, 1, 0}, true},
        // The prerelease flag set but not valid in the mask.
        {"prerelease-not-in-mask.avf", true, L"Masked", {1, 0, 0, 0}, {1, 0, 0, 0}, false},
        {"without-fixed-info.avf", false, L"", {0, 0, 0, 0}, {0, 0, 0, 0}, false},
        {"missing.avf", false, L"", {0, 0, 0, 0}, {0, 0, 0, 0}, false},
    };
    EnableAssertions();
    for (const DynamicCase& row : cases)
    {
        SCOPED_TRACE(row.file);
        TakeRecordedAssertions();
        // The path is a temporary that dies at the end of this statement, so the block cannot rely
        // on the pointer later.
        CVersionBlockDynamic block(Fixture(row.file).c_str());
        EXPECT_EQ(block.IsValid(), row.valid);
        EXPECT_EQ(block.GetString(L"ProductName"), row.productName);
        EXPECT_EQ(block.GetString(L"OnlyInSecond"), L"");
        EXPECT_EQ(block.GetFileVersion(), row.fileVersion);
        EXPECT_EQ(block.GetProductVersion(), row.productVersion);
        const auto reports = TakeRecordedAssertions();
        if (row.valid)
        {
            EXPECT_TRUE(reports.empty());
            // Only for a valid block: the fixed information is there to be read.
            EXPECT_EQ(CVersionBase::IsPrereleaseFlagged(*CVersionBase::GetFixedFileInfo(
                          CVersionBase::LoadVersionInfo(Fixture(row.file).c_str()).get())),
                      row.prerelease);
        }
        else
        {
            // The count matches the four reads above: two calls of GetString, one of
            // GetFileVersion and one of GetProductVersion. IsValid can be asked without a report.
            EXPECT_EQ(reports.size(), 4u);
            EXPECT_TRUE(HasReport(reports, L"m_bValid"));
        }
    }
}

TEST(VersionBase, OnlyFoundValuesAreCached)
{
    const auto buffer = CVersionBase::LoadVersionInfo(Fixture("two-translations.avf").c_str());
    ASSERT_NE(buffer, nullptr);
    CVersionStringCache cache;
    EXPECT_EQ(CVersionBase::GetVersionString(L"SpecialBuild", buffer.get(), cache), L"Beta");
    EXPECT_EQ(CVersionBase::GetVersionString(L"Missing", buffer.get(), cache), L"");
    // Two look-ups leave one entry, because the miss for Missing is not stored.
    ASSERT_EQ(cache.values.size(), 1u);
    EXPECT_EQ(cache.values.begin()->first, L"SpecialBuild");
    // A cached value answers without the resource.
    EXPECT_EQ(CVersionBase::GetVersionString(L"SpecialBuild", nullptr, cache), L"Beta");
    // ProductName was not looked up before, so neither cache nor buffer can answer, and the result
    // is empty text.
    EXPECT_EQ(CVersionBase::GetVersionString(L"ProductName", nullptr, cache), L"");
}

TEST(VersionBase, MissingFileHasNoResource)
{
    EXPECT_EQ(CVersionBase::LoadVersionInfo(Fixture("missing.avf").c_str()), nullptr);
    EXPECT_EQ(CVersionBase::LoadVersionInfo(L""), nullptr);
    // A null buffer gives four zero words, the same length as a real version.
    EXPECT_EQ(CVersionBase::GetFileVersion(nullptr), std::vector<WORD>(4, 0));
}

} // namespace
} // namespace Dunmere
