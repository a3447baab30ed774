/*
 * Checks how the installation settings are read from the machine hive of the registry. TempHives
 * points the registry at files in a temporary folder, the tests write raw values there, and
 * GetInstallationSettings then turns them into a settings object, so values must be written before
 * it is called. Values of the wrong form are expected to come back empty with their name in the
 * log. The project key and the crash address are wrapped so that printing shows *** and Reveal
 * gives the text.
 */
#include "win32/Settings.h"
#include "TestSupport.h"
#include "VmUtil/StringConv.h"
#include "win32/Registry.h"
#include "win32/Services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace Kavro::Win32
{
namespace
{

using Testing::CapturedLog;
using ::testing::HasSubstr;
using ::testing::Not;
using Testing::TempHives;

constexpr const char* kProjectKey = "phc_k3Y9sEcReT0000000000000000000000000000000xZ";
// SecretsNeverReachTheLog searches the output for the 32 digits before the '@' as a literal of its
// own, so the two must be changed together.
constexpr const char* kCrashAddress =
    "https://0123456789abcdef0123456789abcdef@crash.example.com/42";

// The size is in bytes and includes the closing null: L"bad" is stored as 4 wide characters. A
// failed ASSERT leaves only this helper, not the calling test.
void SetText(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ)
{
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void SetNumber(HKEY key, const wchar_t* name, DWORD value)
{
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_SUCCESS);
}

// Gives each test an open, empty installation key in a temporary machine hive.
class InstallationSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kavro\\Pellix\\Installation", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override { RegCloseKey(key); }

    // As a member it is in place before SetUp creates the key and goes away only after TearDown
    // has closed it, so the real hives are not touched.
    TempHives hives;
    HKEY key = nullptr;
};

TEST(InstallationSettings, EmptyByDefault)
{
    // The fixture is not used here, so the installation key does not exist at all. A missing key
    // must give empty settings just as missing values do.
    TempHives hives;
    const InstallationSettings settings = GetInstallationSettings();
    EXPECT_TRUE(settings.analyticsHost.empty());
    EXPECT_TRUE(settings.analyticsProjectKey.IsEmpty());
    EXPECT_TRUE(settings.mailDomain.empty());
    EXPECT_TRUE(settings.userIdNamespace.empty());
    EXPECT_TRUE(settings.crashReportAddress.IsEmpty());
    EXPECT_TRUE(settings.productGuid.empty());
    EXPECT_FALSE(settings.paidUser);
    EXPECT_TRUE(settings.webHosts.empty());
    EXPECT_TRUE(settings.homePage.empty());
}

TEST_F(InstallationSettingsTest, ReadsEverySettingFromTheMachineHive)
{
    SetText(key, L"AnalyticsHost", L"https://analytics.example.com");
    SetText(key, L"AnalyticsProjectKey", to_wstring(kProjectKey));
    SetText(key, L"MailDomain", L"example.com");
    SetText(key, L"UserIdNamespace", L"6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    SetText(key, L"CrashReportAddress", to_wstring(kCrashAddress));
    SetText(key, L"ProductGuid", L"A1B2C3D4-0000-1111-2222-333344445555");
    SetNumber(key, L"PaidUser", 1);
    // The length is given because the text holds nulls and would otherwise end at the first: 15 +
    // 1 for the first host, 16 + 1 for the second and 1 to close the list make 34.
    const std::wstring hosts(L"www.example.com\0docs.example.com\0\0", 34);
    // No extra character is added to the size, unlike in SetText, because the data already carries
    // its closing nulls.
    ASSERT_EQ(RegSetValueExW(key, L"WebHosts", 0, REG_MULTI_SZ,
                             reinterpret_cast<const BYTE*>(hosts.data()),
                             static_cast<DWORD>(hosts.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    SetText(key, L"HomePage", L"https://www.example.com/");

    const InstallationSettings settings = GetInstallationSettings();
    EXPECT_EQ(settings.analyticsHost, L"https://analytics.example.com");
    EXPECT_EQ(settings.analyticsProjectKey.Reveal(), to_wstring(kProjectKey));
    EXPECT_EQ(settings.mailDomain, L"example.com");
    EXPECT_EQ(settings.userIdNamespace, L"6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(settings.crashReportAddress.Reveal(), to_wstring(kCrashAddress));
    EXPECT_EQ(settings.productGuid, L"A1B2C3D4-0000-1111-2222-333344445555");
    EXPECT_TRUE(settings.paidUser);
    EXPECT_EQ(settings.webHosts,
              (std::vector<std::wstring>{L"www.example.com", L"docs.example.com"}));
    EXPECT_EQ(settings.homePage, L"https://www.example.com/");
}

TEST_F(InstallationSettingsTest, ValuesOfTheWrongFormAreLeftEmptyAndNamed)
{
    SetText(key, L"AnalyticsHost", L"ftp://analytics.example.com");
    // The braces alone make this GUID unacceptable; the same digits without them are read in the
    // test above.
    SetText(key, L"ProductGuid", L"{A1B2C3D4-0000-1111-2222-333344445555}");
    SetText(key, L"UserIdNamespace", L"not-a-uuid");
    SetText(key, L"HomePage", L"javascript:alert(1)");
    // A number stored where text is expected counts as a wrong form too.
    SetNumber(key, L"MailDomain", 3);
    SetNumber(key, L"PaidUser", 2); // only 1 means paid
    // The complaints are logged during the read, so the capture has to start before it.
    CapturedLog log;
    const InstallationSettings settings = GetInstallationSettings();
    EXPECT_TRUE(settings.analyticsHost.empty());
    EXPECT_TRUE(settings.productGuid.empty());
    EXPECT_TRUE(settings.userIdNamespace.empty());
    EXPECT_TRUE(settings.homePage.empty());
    EXPECT_TRUE(settings.mailDomain.empty());
    EXPECT_FALSE(settings.paidUser);
    // PaidUser is not in this list: 2 simply means not paid, and no message is required for it.
    for (const char* name :
         {"AnalyticsHost", "ProductGuid", "UserIdNamespace", "HomePage", "MailDomain"})
        EXPECT_THAT(log.Text(), HasSubstr(name));
}

TEST_F(InstallationSettingsTest, SecretsNeverReachTheLog)
{
    SetText(key, L"AnalyticsProjectKey", to_wstring(kProjectKey));
    SetText(key, L"CrashReportAddress", to_wstring(kCrashAddress));
    SetText(key, L"ProductGuid", L"bad"); // makes the reader log something
    // Log sink and stderr are both captured, so text printed directly to stderr would be noticed
    // as well.
    CapturedLog log;
    ::testing::internal::CaptureStderr();
    const InstallationSettings settings = GetInstallationSettings();
    Log(LogLevel::Info, Describe(settings));
    std::ostringstream printed;
    // Streaming the wrapped values is the easiest way to leak them by accident, so it is tried on
    // purpose.
    printed << settings.analyticsProjectKey << ' ' << settings.crashReportAddress;
    Log(LogLevel::Info, printed.str());
    // A link that carries the crash address is refused, and the refusal must not show it.
    OpenUrl("javascript:" + std::string(kCrashAddress));
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(printed.str(), "*** ***");
    EXPECT_THAT(Describe(settings), HasSubstr("project key ***"));
    for (const std::string& output : {log.Text(), errors})
    {
        EXPECT_THAT(output, Not(HasSubstr(kProjectKey)));
        // Searching for the digits alone also catches an address that was shortened or partly
        // rewritten.
        EXPECT_THAT(output, Not(HasSubstr("0123456789abcdef0123456789abcdef")));
    }
    // Proves that the log did receive text, so the checks above did not pass merely because it was
    // empty.
    EXPECT_THAT(log.Text(), HasSubstr("ProductGuid"));
}

} // namespace
} // namespace Kavro::Win32
