/*
 * Carries the program through start-up and exit, and reads and extends the recent-file list.
 * InitInstance brings up the browser context before the other services and makes the main window
 * last, since the window relies on what precedes it. A failure in the browser context, the startup
 * controller or the window sets m_exitCode and ends start-up, whereas a failure of usage logging
 * only shows a warning. ReportFatalError runs ExitInstance itself, so the exit sequence must
 * tolerate a second run.
 */
#include "app/PellixUI.h"

#include "VmData/ModelData.h"
#include "VmData/RegPaths.h"
#include "VmUtil/Library.h"
#include "VmUtil/StringConv.h"
#include "VmWin/VmWeb.h"
#include "app/MainWindow.h"
#include "app/NewCommandLineInfo.h"
#include "browser/ChromiumCtrl.h"
#include "support/InstallationIdentification.h"
#include "usage/PellixLogger.h"
#include "win32/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace
{

// Used both to load the list from the profile and to cap what GetRecentFileList returns, so the
// two stay in step.
constexpr int kRecentFileCount = 6;
constexpr UINT kMainIconId = 101;
constexpr DWORD kMainWindowStyle = 0xCF0000;

/// The browser context of the program: its custom scheme serves the "dist" folder beside the
/// program, and print preview writes into the program's output folder.
ChromiumContextSettings BrowserContextSettings()
{
    ChromiumContextSettings settings;
    const KavroString<wchar_t> outputFolder = Kavro::CRegPaths::GetPath(3);
    // Without an output folder the setting keeps its default; joining anyway would give a bare
    // file name, relative to the working directory.
    if (!outputFolder.empty())
        settings.printPreviewPdfPath = outputFolder + L"Print preview.pdf";
    settings.remoteDebuggingPort = 8081;
    settings.cacheFolderPrefix = L"kavro_chromium_cache_";
    settings.customSchemeEnabled = true;
    settings.customSchemeName = L"pellix";
    std::wstring folder = Kavro::Utils::getLibraryDirectory();
    // The slash is added only where it is missing: "/opt/pellix" gives "/opt/pellix/dist". An
    // empty folder stays empty and gives the relative "dist", not "/dist" at the root.
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    settings.customSchemeFolder = folder + L"dist";
    return settings;
}

/// Usage is logged only for installations identified as released ones: without a readable
/// identification nothing says that the installation is not a development one.
bool IsUsageLoggingWanted()
{
    const auto identification = Dunmere::Installation::GetModuleIdentification();
    return identification != nullptr && identification->isValid() &&
           !identification->IsDevelopmentRelease();
}

} // namespace

CPellixUI::CPellixUI() = default;

CPellixUI::~CPellixUI() = default;

BOOL CPellixUI::InitInstance()
{
    // The program's title names every framework message box and the main window.
    const KavroString<wchar_t> title = Kavro::CProgTitles().Description();
    // The framework holds this name as malloc memory, so the old one is freed and the new one made
    // by wcsdup. Pointing at `title` itself would leave a dangling pointer once this method
    // returns.
    std::free(const_cast<wchar_t*>(m_pszAppName));
    m_pszAppName = ::wcsdup(title.c_str());

    CNewCommandLineInfo commandLine;
    ParseCommandLine(commandLine);

    // A browser sub-process leaves here, so crash reporting, the profile and the window are
    // reached only by the main process. The exit code has already been set.
    if (!StartBrowserContext())
        return FALSE;

    const Kavro::Win32::InstallationSettings installation = Kavro::Win32::GetInstallationSettings();
    m_crashReporter.InitSentry(installation.crashReportAddress.Reveal(), false);

    try
    {
        m_pStartupController = std::make_shared<Pellix::CStartupController>(
            installation.productGuid, AfxGetInstanceHandle());
    }
    catch (const std::exception& error)
    {
        return ReportFatalError(error.what());
    }
    catch (...)
    {
        return ReportFatalError("Unknown exception!!");
    }

    if (IsUsageLoggingWanted())
        StartUsageLogging(Kavro::to_string(installation.analyticsProjectKey.Reveal()),
                          installation.paidUser);

    // The key decides where the profile lives, so it must be set before the recent files are
    // loaded from there.
    SetRegistryKey(L"Kavro");
    LoadStdProfileSettings(kRecentFileCount);

    {
        CJumpList jumpList(TRUE);
        jumpList.InitializeList();
        jumpList.AddKnownCategory(KDC_FREQUENT);
        jumpList.AddKnownCategory(KDC_RECENT);
        const KavroString<wchar_t> homePage = Kavro::VmWeb::KavroHomePage();
        jumpList.AddTask(homePage.c_str(), nullptr, L"Visit Kavro website", nullptr, 0);
        jumpList.CommitList();
    }

    CMainWindow* window = nullptr;
    try
    {
        // Held by a plain pointer because a frame window deletes itself when it ends; a smart
        // pointer would delete it a second time.
        window = new CMainWindow();
        // A creation that fails has ended the window, and the frame has deleted itself.
        if (!window->Create(nullptr, m_pszAppName, kMainWindowStyle, CFrameWnd::rectDefault,
                            nullptr, nullptr, 0, nullptr))
        {
            m_exitCode = kStartupFailedExitCode;
            return FALSE;
        }
    }
    catch (const std::exception& error)
    {
        return ReportFatalError(std::string("The main window could not be made: ") + error.what());
    }

    window->SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIcon(kMainIconId)));
    // GetMainWindow answers this window from here on, so it is set before the project file is
    // opened.
    m_pMainWnd = window;
    window->UpdateWindow();

    if (const auto projectFile = Pellix::CommandLineProjectFile(commandLine))
        window->OpenFile(*projectFile);

    window->ShowWindow(SW_SHOW);
    return TRUE;
}

bool CPellixUI::StartBrowserContext()
{
    try
    {
        CChromiumCtrl::Init(BrowserContextSettings());
        return true;
    }
    catch (const ChromiumContextInitFailed& failure)
    {
        // A browser sub-process has done its work: it ends with its own code, and makes
        // nothing of the program's.
        if (const std::optional<int> code = failure.ExitCode())
        {
            m_exitCode = *code;
            return false;
        }
        // The returned 0 is not needed, as InitInstance returns FALSE itself when this method
        // answers false.
        ReportFatalError(std::string("The embedded browser could not be started: ") +
                         failure.what());
        return false;
    }
    catch (const std::exception& error)
    {
        ReportFatalError(std::string("The embedded browser could not be started: ") + error.what());
        return false;
    }
}

void CPellixUI::StartUsageLogging(const std::string& projectKey, bool paidUser)
{
    try
    {
        Kavro::Data::PellixLogger::InitialiseLogging(projectKey, paidUser);
    }
    catch (const std::exception& error)
    {
        AfxMessageBox(Kavro::to_wstring(error.what()).c_str(), MB_ICONWARNING);
    }
}

int CPellixUI::ExitInstance()
{
    // The base class comes last because its answer is the process exit code; the program's own
    // services are stopped before it.
    CChromiumCtrl::Shutdown();
    Kavro::Data::PellixLogger::StopLogging();
    m_pStartupController.reset();
    return CApp::ExitInstance();
}

int CPellixUI::ReportFatalError(const std::string& text)
{
    AfxMessageBox(KavroString<wchar_t>(Kavro::to_wstring(text)).c_str(), MB_ICONERROR);
    // Set before the exit sequence so that the code is in place when ExitInstance runs, both here
    // and when the framework calls it after the failed start-up.
    m_exitCode = kStartupFailedExitCode;
    ExitInstance();
    return 0;
}

CMainWindow* CPellixUI::GetMainWindow() const
{
    // The cast gives null for a null pointer and also for a window of another class.
    return dynamic_cast<CMainWindow*>(m_pMainWnd);
}

CPellixUI* GetPellixUI()
{
    return dynamic_cast<CPellixUI*>(AfxGetApp());
}

std::vector<KavroString<wchar_t>> GetRecentFileList(CWinApp& app)
{
    std::vector<KavroString<wchar_t>> files;
    if (app.m_pRecentFileList == nullptr)
        return files;
    const CRecentFileList& list = *app.m_pRecentFileList;
    // A list of size 4 yields 4 entries, one of size 10 yields 6.
    const int count = std::min(kRecentFileCount, list.GetSize());
    for (int i = 0; i < count; ++i)
        files.push_back(list[i]);
    return files;
}

void AddToRecentFileList(CWinApp& app, const std::wstring& path)
{
    if (app.m_pRecentFileList != nullptr)
        app.m_pRecentFileList->Add(path.c_str());
    // Saving at once, not at exit, keeps the entry even if the program later ends abnormally.
    app.SaveStdProfileSettings();
}
