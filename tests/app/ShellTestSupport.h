#pragma once

// What the shell's tests share: a made-up installation (registry hives, per-user folders, the
// program's version data and its identification), the headless window system, the fake
// browser engine, a scripted message box, and an application object that is taken down
// afterwards whatever the test left running.

#include "VmUtil/StringConv.h"
#include "app/MainWindow.h"
#include "app/PellixUI.h"
#include "cef/FakeEngine.h"
#include "mfc/HeadlessBackend.h"
#include "platform/win32/TestSupport.h"
#include "support/InstallationIdentification.h"
#include "support/Locator.h"
#include "support/Maintenance.h"
#include "win32/CommandLine.h"
#include "win32/Registry.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Pellix::Testing
{

namespace fs = std::filesystem;
using Kavro::Win32::Testing::ScopedService;
using Kavro::Win32::Testing::ScriptedMessageBox;

/// The version data of a made-up installation. `specialBuild` "Development" or "Release".
inline std::string VersionBlock(const std::string& specialBuild)
{
    return R"({ "format": "Kavro version block", "version": 1,
  "fileVersion": "10.1.0.0", "productVersion": "10.1.0.0", "prerelease": false,
  "translations": [ { "translation": "040904B0", "strings": {
    "CompanyName": "Kavro", "ProductName": "Pellix", "ProductVersion": "10.1.0.0",
    "SpecialBuild": ")" +
           specialBuild + R"(", "PrivateBuild": "ext" } } ] })";
}

/// A value of the installation settings (machine hive).
inline void SetInstallationText(const wchar_t* name, const std::wstring& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kavro\\Pellix\\Installation", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class ShellTest : public ::testing::Test
{
protected:
    enum class Identification
    {
        Missing,
        Development,
        Release
    };

    ShellTest()
        : m_root(m_hives.folder.path()),
          m_environment({{"HOME", (m_root / "home").string()},
                         {"XDG_CONFIG_HOME", (m_root / "config").string()},
                         {"XDG_DATA_HOME", (m_root / "data").string()},
                         {"XDG_STATE_HOME", (m_root / "state").string()},
                         {"XDG_DOCUMENTS_DIR", (m_root / "documents").string()},
                         {"USERNAME", "jsmith"}})
    {
        Kavro::Win32::SetProcessCommandLine(L"/opt/kavro/Pellix");
        // The support library reads a released program's version data: no diagnostics start.
        const fs::path program = m_root / "bin" / "Pellix";
        Kavro::Win32::Testing::WriteFile(program, VersionBlock("Release"));
        Dunmere::detail::SetModulePathForTesting(program.wstring());
        Dunmere::Installation::ReleaseModuleIdentification();
        CJumpList::ClearRecordedCalls();
    }

    ~ShellTest() override
    {
        TakeDown();
        Pellix::InjectAnalysisThreadStartFailures(0);
        Dunmere::detail::SetLibraryStepObserver(nullptr);
        Dunmere::Installation::ReleaseModuleIdentification();
        Dunmere::detail::SetModulePathForTesting(L"");
        Kavro::Win32::SetProcessCommandLine(L"");
    }

    /// The running program is identified as an installation of this kind.
    void Identify(Identification kind)
    {
        const fs::path folder = m_root / "installation";
        fs::create_directories(folder);
        if (kind != Identification::Missing)
            Kavro::Win32::Testing::WriteFile(
                folder / "application.avf",
                VersionBlock(kind == Identification::Release ? "Release" : "Development"));
        Dunmere::Installation::GetModuleIdentification((folder / "Pellix").wstring().c_str());
    }

    /// Runs start-up with the command line `arguments` (after the program).
    BOOL Start(std::vector<std::wstring> arguments = {})
    {
        arguments.insert(arguments.begin(), L"/opt/kavro/Pellix");
        app->SetCommandLine(std::move(arguments));
        return app->InitInstance();
    }

    /// The framework's whole run with these arguments (after the program); its exit code.
    int Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "/opt/kavro/Pellix");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        return AfxWinMain(static_cast<int>(arguments.size()), argv.data());
    }

    CMainWindow* MainWindow() const { return app ? app->GetMainWindow() : nullptr; }

    /// Ends whatever the test left: the main window, then the exit sequence.
    void TakeDown()
    {
        if (!app)
            return;
        if (app->m_pMainWnd != nullptr && ::IsWindow(app->m_pMainWnd->GetSafeHwnd()))
            app->m_pMainWnd->DestroyWindow();
        app->ExitInstance();
        app.reset();
    }

    Kavro::Win32::Testing::TempHives m_hives;
    fs::path m_root;
    Kavro::Win32::Testing::FakeEnvironment m_environment;
    Kavro::Mfc::HeadlessBackend& headless = Kavro::Mfc::UseHeadlessBackend();
    Kavro::Cef::FakeEngine& engine = Kavro::Cef::UseFakeEngine();
    std::shared_ptr<ScriptedMessageBox> messageBoxes = std::make_shared<ScriptedMessageBox>();
    ScopedService<Kavro::Win32::IMessageBox> messageBoxService{messageBoxes};
    std::unique_ptr<CPellixUI> app = std::make_unique<CPellixUI>();
};

} // namespace Pellix::Testing
