#pragma once

// What the shell's tests share: a made-up installation (registry hives, per-user folders, the
// program's version data and its identification), the headless window system, the fake
// browser engine, a scripted message box, and an application object that is taken down
// afterwards whatever the test left running; and a started main window whose page records
// every page function the program calls.

#include "VmUtil/StringConv.h"
#include "app/MainWindow.h"
#include "app/PellixUI.h"
#include "app/ProgramInfo.h"
#include "cef/FakeEngine.h"
#include "mfc/HeadlessBackend.h"
#include "platform/win32/TestSupport.h"
#include "support/InstallationIdentification.h"
#include "support/Locator.h"
#include "support/Maintenance.h"
#include "support/Registry.h"
#include "win32/CommandLine.h"
#include "win32/Registry.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Pellix::Testing
{

namespace fs = std::filesystem;
using Kavro::Win32::Testing::ScopedService;
using Kavro::Win32::Testing::ScriptedMessageBox;

/// How long a test waits for the analysis thread before it fails.
inline constexpr std::chrono::seconds kLimit{60};

/// Records the analysis thread's steps and runs an action at a chosen one.
class AnalysisWatch
{
public:
    AnalysisWatch()
    {
        ObserveAnalysisSteps([this](AnalysisStep step) { OnStep(step); });
    }
    ~AnalysisWatch() { ObserveAnalysisSteps(nullptr); }
    AnalysisWatch(const AnalysisWatch&) = delete;
    AnalysisWatch& operator=(const AnalysisWatch&) = delete;

    /// `action` runs on the analysis thread the next time it reaches `step`.
    void At(AnalysisStep step, std::function<void()> action)
    {
        const std::lock_guard lock(m_mutex);
        m_actions.emplace_back(step, std::move(action));
    }
    /// Waits until `step` was reached `count` times in all; false when it was not in time.
    bool WaitFor(AnalysisStep step, int count)
    {
        std::unique_lock lock(m_mutex);
        return m_reached.wait_for(lock, kLimit, [&] { return CountLocked(step) >= count; });
    }
    /// Waits until a pass ended and the thread then found the queue empty; false when that
    /// did not happen in time. When the thread had no work as the watch began and cases were
    /// then queued in one go, they have all been analysed and whatever the thread sends the
    /// page has been sent.
    bool WaitForIdleAfterPass()
    {
        // An idle step before the pass may be the thread's look at the queue just before the
        // cases came: only one after it tells that the queue is empty.
        const auto idleAfterPass = [this]
        {
            const auto ended = std::find(m_steps.begin(), m_steps.end(), AnalysisStep::PassEnded);
            return std::find(ended, m_steps.end(), AnalysisStep::Idle) != m_steps.end();
        };
        std::unique_lock lock(m_mutex);
        return m_reached.wait_for(lock, kLimit, idleAfterPass);
    }
    int Count(AnalysisStep step)
    {
        const std::lock_guard lock(m_mutex);
        return CountLocked(step);
    }

private:
    int CountLocked(AnalysisStep step) const
    {
        return static_cast<int>(std::count(m_steps.begin(), m_steps.end(), step));
    }
    void OnStep(AnalysisStep step)
    {
        std::function<void()> action;
        {
            const std::lock_guard lock(m_mutex);
            m_steps.push_back(step);
            const auto found = std::find_if(m_actions.begin(), m_actions.end(),
                                            [step](const auto& a) { return a.first == step; });
            if (found != m_actions.end())
            {
                action = std::move(found->second);
                m_actions.erase(found);
            }
        }
        m_reached.notify_all();
        if (action)
            action();
    }

    std::mutex m_mutex;
    std::condition_variable m_reached;
    std::vector<AnalysisStep> m_steps;
    std::vector<std::pair<AnalysisStep, std::function<void()>>> m_actions;
};

/// Holds the analysis thread at its next look at an empty queue, from `Hold` until destroyed, so
/// that cases queued meanwhile stay queued: the thread would otherwise take them at once.
class HeldAnalysis
{
public:
    explicit HeldAnalysis(AnalysisWatch& watch) : m_watch(watch) {}
    ~HeldAnalysis()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    HeldAnalysis(const HeldAnalysis&) = delete;
    HeldAnalysis& operator=(const HeldAnalysis&) = delete;

    /// Waits until the thread is held; false when it did not come to an empty queue in time.
    [[nodiscard]] bool Hold()
    {
        // Shared with the thread, which may leave the hold after this is gone.
        m_watch.At(AnalysisStep::Idle,
                   [state = m_state]
                   {
                       std::unique_lock lock(state->mutex);
                       state->held = true;
                       state->changed.notify_all();
                       state->changed.wait(lock, [&] { return state->released; });
                   });
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, kLimit, [this] { return m_state->held; });
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };
    AnalysisWatch& m_watch;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

inline std::wstring Wide(const std::string& text)
{
    return Kavro::to_wstring(text);
}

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

// A started window with a recording page ----------------------------------------------------

using Kavro::Cef::FakeEngine;
using Kavro::Win32::Testing::RecordingClipboard;
using Kavro::Win32::Testing::RecordingUrlOpener;
using Kavro::Win32::Testing::ScriptedFileDialog;
using Calls = std::vector<std::string>;

/// Every page function the shell calls.
inline const char* const kPageFunctions[] = {"snackbar",
                                      "setLoading",
                                      "setSaveChangesDialog",
                                      "setFileIdentity",
                                      "navigateTo",
                                      "setShowIntro",
                                      "_sendFile",
                                      "setSpecification",
                                      "setProgressStatus",
                                      "clearProgressStatus",
                                      "setTaskValidity",
                                      "setProgramInfo",
                                      "setRecentFiles",
                                      "setSectionCatalogue",
                                      "parseToCoordinates",
                                      "setMaterialsfromPellix",
                                      "setUsedMaterialsfromPellix",
                                      "setSections",
                                      "setMaterialGrade",
                                      "generatePrintPreview",
                                      "setDxfSectionImportResult",
                                      "setMigrationGradesFlag",
                                      "setTaskGuidInUI",
                                      "setCaseInputs",
                                      "setCodeStrings",
                                      "setUnitsWithPrecisions",
                                      "clearTaskResults",
                                      "setSolverSection",
                                      "setTaskInteractionMesh",
                                      "setTaskPreloadInfo",
                                      "setSectionChecksStatus",
                                      "setTaskInteractionCurves",
                                      "setTaskMoreCurves",
                                      "setCaseDetails",
                                      "setCaseReport",
                                      "setCaseOutput",
                                      "clearSectionResults",
                                      "setIsNewToMaterial",
                                      "deleteGradeFromList",
                                      "addNewComponent",
                                      "setSectionData",
                                      "setCreepCurve"};

inline std::string ReadText(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

inline rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    return document;
}

/// Ends the page's "setLoading" call that follows nearly every message.
inline const std::string kFinished = R"(setLoading {"status":false,"message":"","delay":0})";

class PageMessageTest : public ShellTest
{
protected:
    void SetUp() override { StartWindow(); }

    void StartWindow()
    {
        ASSERT_TRUE(Start());
        window = MainWindow();
        ASSERT_NE(window, nullptr);
        browser = window->GetBrowserControl().GetBrowser();
        ASSERT_TRUE(browser);
        RegisterPage();
    }

    /// The page registers a recorder for every page function: "name <argument as JSON>", and
    /// for the snackbar "snackbar <type>: <text>".
    void RegisterPage()
    {
        CefRefPtr<CefV8Value> entries = CefV8Value::CreateArray(0);
        int index = 0;
        const auto add = [&](const char* name, CefRefPtr<CefV8Value> function)
        {
            CefRefPtr<CefV8Value> entry = CefV8Value::CreateObject();
            entry->SetValue(name, function, V8_PROPERTY_ATTRIBUTE_NONE);
            entries->SetValue(index++, entry);
        };
        add("parseJson", FakeEngine::MakePageFunction(
                             "parseJson", [](const CefV8ValueList& arguments)
                             { return FakeEngine::ParseJson(arguments.at(0)->GetStringValue()); }));
        for (const char* name : kPageFunctions)
        {
            const std::string function = name;
            add(name, FakeEngine::MakePageFunction(
                          name,
                          [this, function](const CefV8ValueList& arguments)
                          {
                              const CefRefPtr<CefV8Value> argument = arguments.at(0);
                              if (function == "snackbar")
                                  pageCalls.push_back(
                                      "snackbar " +
                                      argument->GetValue("type")->GetStringValue().ToString() +
                                      ": " +
                                      argument->GetValue("text")->GetStringValue().ToString());
                              else
                                  pageCalls.push_back(function + " " +
                                                      FakeEngine::Stringify(argument).ToString());
                              return CefRefPtr<CefV8Value>();
                          }));
        }
        engine.CallGlobal(browser->GetMainFrame(), "setNativeCallback", {entries});
    }

    /// Sends one page message and lets the browser deliver the replies; the page calls.
    Calls Send(const std::wstring& name, const std::wstring& payload = L"")
    {
        pageCalls.clear();
        window->ExecuteNativeCodeFromJavaScript(name, payload);
        headless.RunUntilIdle();
        return pageCalls;
    }

    Kavro::PellixApp& Facade() { return app->m_pellixApp; }

    /// The main window's caption (UTF-8).
    std::string Title() const
    {
        wchar_t text[512] = {};
        window->GetWindowTextW(text, 512);
        return Kavro::to_string(text);
    }

    void SetWhatsNewValue(const std::wstring& text)
    {
        const std::wstring key = PreferencesKey(Kavro::CProgTitles().FileVersion());
        ASSERT_TRUE(Dunmere::WriteRegistryString(HKEY_CURRENT_USER, key.c_str(),
                                                 L"ShowWhatsNewDialog", text.c_str()));
    }

    CMainWindow* window = nullptr;
    CefRefPtr<CefBrowser> browser;
    Calls pageCalls;
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    ScopedService<Kavro::Win32::IClipboard> clipboardService{clipboard};
    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
    ScopedService<Kavro::Win32::IUrlOpener> urlService{urls};
    std::shared_ptr<ScriptedFileDialog> dialogs = std::make_shared<ScriptedFileDialog>();
    ScopedService<Kavro::Win32::IFileDialog> dialogService{dialogs};
};

} // namespace Pellix::Testing
