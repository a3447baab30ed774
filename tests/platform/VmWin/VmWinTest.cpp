// The maker's application base, start-up controller and home page.

#include "VmWin/App.h"
#include "VmWin/StartupController.h"
#include "VmWin/VmWeb.h"

#include "platform/win32/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{

using Kavro::VmWin::CApp;
using Kavro::Win32::Testing::TempHives;

// Compares the stored bytes because == would take -0.0 for 0.0 and so miss a lost sign.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

TEST(ProfileDouble, RoundTripsExactly)
{
    // Declared before `app`, so it is destroyed after it.
    TempHives hives;
    CApp app(L"PellixTest");
    app.SetRegistryKey(L"Kavro");
    const double values[] = {0.1,
                             1e-300,
                             -0.0,
                             0.0,
                             1.0 / 3.0,
                             -123456.789e200,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity()};
    for (const double value : values)
    {
        SCOPED_TRACE(value);
        ASSERT_TRUE(CApp::WriteProfileDouble(L"Preferences", L"Value", value));
        // The default 7.0 is not among the values, so a read that fell back to it would be
        // noticed.
        EXPECT_TRUE(SameBits(CApp::GetProfileDouble(L"Preferences", L"Value", 7.0), value));
    }
    // Infinity is the last entry of the array, so its text is what the loop leaves in the profile.
    // Adding a value after it would break this check.
    EXPECT_EQ(app.GetProfileStringW(L"Preferences", L"Value", L""), L"inf");
    ASSERT_TRUE(CApp::WriteProfileDouble(L"Preferences", L"Value", -0.0));
    // The sign of zero is kept in the stored text, which the comparison of bits above depends on.
    EXPECT_EQ(app.GetProfileStringW(L"Preferences", L"Value", L""), L"-0");
    ASSERT_TRUE(CApp::WriteProfileDouble(L"Preferences", L"Value", 0.1));
    EXPECT_EQ(app.GetProfileStringW(L"Preferences", L"Value", L""), L"0.1");

    ASSERT_TRUE(CApp::WriteProfileDouble(L"Preferences", L"Nan", std::nan("")));
    // NaN is tested with isnan, as its exact bits need not survive being written as text.
    EXPECT_TRUE(std::isnan(CApp::GetProfileDouble(L"Preferences", L"Nan", 7.0)));
}

TEST(ProfileDouble, DefaultWhenMissingOrNotANumber)
{
    TempHives hives;
    CApp app(L"PellixTest");
    app.SetRegistryKey(L"Kavro");
    EXPECT_EQ(CApp::GetProfileDouble(L"Preferences", L"Missing", 2.5), 2.5);
    // The whole text must be a number: a leading blank, a trailing letter or a decimal comma gives
    // the default, not the part that could be read.
    const wchar_t* bad[] = {L"", L"1.5x", L" 1.5", L"abc", L"1,5", L"\u00e9"};
    for (const wchar_t* text : bad)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        ASSERT_TRUE(app.WriteProfileStringW(L"Preferences", L"Value", text));
        EXPECT_EQ(CApp::GetProfileDouble(L"Preferences", L"Value", 2.5), 2.5);
    }
}

TEST(ProfileDouble, NoApplication)
{
    // No CApp exists in this test, and both functions are static. Writing reports false and
    // reading returns the default, so callers need no check of their own.
    EXPECT_FALSE(CApp::WriteProfileDouble(L"Preferences", L"Value", 1.0));
    EXPECT_EQ(CApp::GetProfileDouble(L"Preferences", L"Value", 4.0), 4.0);
}

TEST(App, ExitInstanceTwiceIsHarmless)
{
    TempHives hives;
    CApp app(L"PellixTest");
    app.SetRegistryKey(L"Kavro");
    app.LoadStdProfileSettings(6);
    app.AddToRecentFileList(L"/p/a.pxs");
    EXPECT_EQ(app.ExitInstance(), 0);
    // The second call must return 0 as well and must not lose the recent file list, which is why
    // the entry is read only after both calls.
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(app.GetProfileStringW(L"Recent File List", L"File1", L""), L"/p/a.pxs");
}

TEST(StartupController, RecordsAndCounts)
{
    // The counts are taken relative to this value, so instances that are alive elsewhere do not
    // disturb the test.
    const unsigned before = Kavro::VmWin::CStartupController::UseCount();
    {
        // Held by a shared_ptr so that reset can destroy this instance while the copy is still
        // alive.
        auto first = std::make_shared<Kavro::VmWin::CStartupController>(
            L"A1B2C3D4-0000-1111-2222-333344445555-10-1", L"Pellix", nullptr, 1);
        EXPECT_EQ(first->ProductGuid(), L"A1B2C3D4-0000-1111-2222-333344445555-10-1");
        EXPECT_EQ(first->Product(), L"Pellix");
        EXPECT_EQ(first->Flags(), 1);
        EXPECT_EQ(Kavro::VmWin::CStartupController::UseCount(), before + 1);
        // A copy counts as a use of its own: the count is now two above the start, drops to one
        // when the first is reset, and returns to the start at the end of the block.
        const Kavro::VmWin::CStartupController copy(*first);
        EXPECT_EQ(Kavro::VmWin::CStartupController::UseCount(), before + 2);
        first.reset();
        EXPECT_EQ(Kavro::VmWin::CStartupController::UseCount(), before + 1);
    }
    EXPECT_EQ(Kavro::VmWin::CStartupController::UseCount(), before);
}

TEST(VmWeb, HomePageFromTheInstallationSettings)
{
    TempHives hives;
    // Without the installation key the result is empty text, not an error.
    EXPECT_TRUE(Kavro::VmWeb::KavroHomePage().empty());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kavro\\Pellix\\Installation", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring page = L"https://www.example.com/";
    // The registry takes the size in bytes with the terminating NUL included: 24 characters give
    // 25 times sizeof(wchar_t).
    ASSERT_EQ(RegSetValueExW(key, L"HomePage", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(page.c_str()),
                             static_cast<DWORD>((page.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The same call returned empty text before the value was written, so the page is looked up
    // again and not remembered from the first call.
    EXPECT_EQ(Kavro::VmWeb::KavroHomePage(), page);
}

} // namespace
