#pragma once

// What the browser host's tests share: a headless window system, the fake engine, a process
// command line and environment of the test's choosing, and a context that is stopped afterwards.

#include "browser/ChromiumCtrl.h"
#include "cef/FakeEngine.h"
#include "mfc/HeadlessBackend.h"
#include "win32/CommandLine.h"
#include "win32/Environment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

namespace Kavro::Browser::Testing
{

/// The process id of a child that has ended and been reaped: no process has it now.
inline long EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return child;
}

/// A host window's handler that records what reaches it.
class RecordingHandler : public CChromiumMessageHandler
{
public:
    void OnBeforeContextMenu(CefRefPtr<CefContextMenuParams>,
                             CefRefPtr<CefMenuModel> model) override
    {
        menus.push_back(model->GetCount());
    }
    bool OnContextMenuCommand(CefRefPtr<CefContextMenuParams>, int commandId,
                              cef_event_flags_t) override
    {
        commands.push_back(commandId);
        return commandId == 1;
    }
    void ExecuteNativeCodeFromJavaScript(std::wstring name, std::wstring text) override
    {
        messages.emplace_back(std::move(name), std::move(text));
    }
    void OnLoadError(CefRefPtr<CefFrame>, cef_errorcode_t code, std::wstring,
                     std::wstring url) override
    {
        errors.emplace_back(code, std::move(url));
    }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override
    {
        loadEnds.push_back(status);
    }

    std::vector<std::size_t> menus;
    std::vector<int> commands;
    std::vector<std::pair<std::wstring, std::wstring>> messages;
    std::vector<std::pair<int, std::wstring>> errors;
    std::vector<int> loadEnds;
};

class BrowserTest : public ::testing::Test
{
public:
    BrowserTest()
    {
        Kavro::Win32::SetProcessCommandLine(L"/opt/kavro/pellix");
        previousReader = Kavro::Win32::SetEnvironmentReader(
            [this](const std::string& name) -> std::optional<std::string>
            {
                const auto found = environment.find(name);
                if (found != environment.end())
                    return found->second;
                return std::nullopt;
            });
    }
    ~BrowserTest() override
    {
        CChromiumCtrl::Shutdown();
        Kavro::Win32::SetEnvironmentReader(previousReader);
        Kavro::Win32::SetProcessCommandLine(L"");
    }

    /// Settings with the custom scheme on, as the program starts.
    static ChromiumContextSettings ProgramSettings()
    {
        ChromiumContextSettings settings;
        settings.customSchemeEnabled = true;
        settings.customSchemeName = L"pellix";
        settings.customSchemeFolder = L"/nonexistent/dist";
        return settings;
    }

    Kavro::Mfc::HeadlessBackend& headless = Kavro::Mfc::UseHeadlessBackend();
    Kavro::Cef::FakeEngine& engine = Kavro::Cef::UseFakeEngine();
    std::map<std::string, std::string> environment;
    Kavro::Win32::EnvironmentReader previousReader;
};

} // namespace Kavro::Browser::Testing
