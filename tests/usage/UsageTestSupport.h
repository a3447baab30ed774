#pragma once

// A usage logger wired to a loopback analytics server, with the installation settings, the
// user name and the installation identification of the test's choosing.

#include "usage/PellixLogger.h"
#include "usage/detail/UsageState.h"

#include "platform/win32/TestSupport.h"

#include "support/Diagnostics.h"
#include "support/InstallationIdentification.h"

#include "VmUtil/StringConv.h"
#include "win32/Registry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Last: the system headers of the server define macros (DELETE) that the registry names.
#include "analytics/RecordingServer.h"

namespace Kavro::UsageTesting
{

namespace usage = Kavro::Data::usage::detail;

/// A made-up project key; it must never show up in a log line.
inline constexpr const char* kProjectKey = "phc_T3stK3y0nlyF0rL00pbackXyZ0123456789abcd";
/// A fixed namespace for the user ids (the DNS namespace of RFC 4122).
inline constexpr const wchar_t* kNamespace = L"6ba7b810-9dad-11d1-80b4-00c04fd430c8";

inline void SetMachineText(const wchar_t* name, const std::wstring& text)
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

/// Collects the diagnostics lines of the data library's support code.
class CapturedDiagnostics
{
public:
    CapturedDiagnostics()
    {
        m_previous = Dunmere::SetDiagnosticSink(
            [this](const std::wstring& line)
            {
                const std::lock_guard lock(m_mutex);
                m_text += to_string(line);
            });
    }
    ~CapturedDiagnostics() { Dunmere::SetDiagnosticSink(m_previous); }
    std::string Text()
    {
        const std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
    Dunmere::DiagnosticSink m_previous;
};

/// The logger's per-start state back to what a fresh process has (the session stays).
inline void ForgetUser()
{
    usage::UsageState& state = usage::State();
    const std::lock_guard lock(state.loggerMutex);
    state.userProperties.clear();
    state.distinctId.clear();
}

/// The events of every batch the server received, in order.
inline std::vector<nlohmann::json>
BatchEventsOf(const kavro::posthog::test::RecordingServer& server)
{
    std::vector<nlohmann::json> events;
    for (const auto& record : server.Records())
    {
        if (record.path != "/batch")
            continue;
        const nlohmann::json body = nlohmann::json::parse(record.body);
        for (const auto& event : body.at("batch"))
            events.push_back(event);
    }
    return events;
}

class LoggerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMachineText(L"UserIdNamespace", kNamespace);
        SetMachineText(L"MailDomain", L"example.com");
        SetMachineText(L"AnalyticsHost", to_wstring(server.Url()));
        UseInstallation("ext");
    }

    void TearDown() override
    {
        Data::PellixLogger::StopLogging();
        usage::SetIdentification(nullptr);
        ForgetUser();
        Data::PellixLogger::is_api = false;
        Data::PellixLogger::m_api_version = L"0.0.0.0";
    }

    /// An installation whose "application.avf" has this PrivateBuild ("int" internal, "ext").
    void UseInstallation(const char* privateBuild)
    {
        const std::filesystem::path avf = folder.path() / privateBuild / "application.avf";
        std::filesystem::create_directories(avf.parent_path());
        std::ofstream(avf) << "{ \"format\": \"Kavro version block\", \"version\": 1,\n"
                           << "  \"fileVersion\": \"10.1.0.0\", \"productVersion\": \"10.1.0.0\",\n"
                           << "  \"translations\": [ { \"translation\": \"040904B0\", \"strings\": "
                              "{ \"ProductName\": \"Pellix\", \"ProductVersion\": \"10.1.0.0\", "
                              "\"SpecialBuild\": \"Release\", \"PrivateBuild\": \""
                           << privateBuild << "\" } } ] }\n";
        const std::wstring module = to_wstring((avf.parent_path() / "pxdata").string());
        usage::SetIdentification(
            std::make_shared<Dunmere::Installation::CIdentification>(module.c_str()));
    }

    /// The events of every batch posted, in order.
    std::vector<nlohmann::json> BatchEvents() const { return BatchEventsOf(server); }

    Win32::Testing::TempHives hives;
    Win32::Testing::TempFolder folder;
    Win32::Testing::FakeEnvironment environment{{{"USERNAME", "jsmith"}}};
    kavro::posthog::test::RecordingServer server;
    CapturedDiagnostics diagnostics;
};

} // namespace Kavro::UsageTesting
