/*
 * Runs one analytics client per process and gives it the user's profile and the usage events. A
 * start makes the client, publishes it under the logger mutex, then hands the slow work (releasing
 * a replaced client, identifying the user, fetching feature flags) to a thread. A stop withdraws
 * the client from events, joins that thread and drops the last reference. The shared state sits
 * behind `State()`: events go through `eventClient`, while `owningClient` keeps the client alive.
 * Failures end as diagnostics lines, with the project key scrubbed from the client's error
 * messages.
 */
#include "usage/PellixLogger.h"

#include "usage/FeatureLog.h"
#include "usage/PellixUserInfo.h"
#include "usage/detail/UsageState.h"

#include "support/Diagnostics.h"
#include "support/InstallationIdentification.h"

#include "VmData/ModelData.h"
#include "VmData/VmSentry.h"
#include "VmUtil/Library.h"
#include "VmUtil/StringConv.h"
#include "win32/Environment.h"
#include "win32/Settings.h"

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <exception>
#include <utility>

namespace Kavro
{

namespace Data::usage::detail
{

namespace
{

std::mutex g_identificationMutex;
std::shared_ptr<const Dunmere::Installation::CIdentification> g_identification;

/// `text` with every occurrence of `secret` replaced by "***".
std::string Scrub(std::string text, const std::string& secret)
{
    // An empty search text is found at every position, so the loop below would insert stars
    // without end.
    if (secret.empty())
        return text;
    // The search resumes behind the three stars just written. With the secret "abc", "k=abc;abc"
    // is hit at 2, searched again from 5, hit at 6, and becomes "k=***;***".
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
    return text;
}

// The visit passes on the alternative actually held, so a boolean stays a JSON boolean and a text
// a JSON string.
nlohmann::json ToJson(const UserPropertyValue& value)
{
    return std::visit([](const auto& held) { return nlohmann::json(held); }, value);
}

/// Identify, then, only when that was accepted, the feature flags. Runs on the start's own
/// thread; nothing leaves it but diagnostics lines and the flags.
void IdentifyAndFetchFlags(const std::shared_ptr<kavro::posthog::Client>& client,
                           const PellixUserInfo& info, const std::string& apiKey)
{
    try
    {
        kavro::posthog::PropertyMap properties;
        for (const auto& [key, value] : info.GetInfo())
            properties.emplace(key, ToJson(value));
        // A refusal is a plain false and not an exception; both ways out skip the flag request.
        if (!client->Identify(info.GetUserId(), properties))
        {
            Report("the analytics service did not accept the user's identification; feature "
                   "flags are not requested");
            return;
        }
    }
    catch (const std::exception& error)
    {
        Report("identifying the user failed: " + Scrub(error.what(), apiKey));
        return;
    }
    try
    {
        // The request is made before the mutex is taken, so a reader of the flags never waits for
        // the network. If it throws, the flags of an earlier start stay in place.
        const std::map<std::string, bool> flags = client->GetFeatureFlags(info.GetUserId());
        const std::lock_guard lock(State().featureFlagMutex);
        State().featureFlags = flags;
    }
    catch (const std::exception& error)
    {
        Report(Scrub(std::string("Error fetching feature flags. Posthog client returned this "
                                 "message:\n\n") +
                         error.what(),
                     apiKey));
    }
}

} // namespace

UsageState::~UsageState()
{
    // The thread writes to this object's flags, so it must have ended before any member is
    // destroyed. Destroying a joinable std::thread would also terminate the program.
    if (startWork.joinable())
        startWork.join();
    // The event pointer goes first, which leaves `owningClient` to drop the client last.
    eventClient.reset();
    owningClient.reset();
}

UsageState& State()
{
    // Built on first use and destroyed at program exit, where the destructor still joins and
    // releases whatever was not stopped.
    static UsageState state;
    return state;
}

const std::string& ProgramFileVersion()
{
    static const std::string version = to_string(CProgTitles().FileVersion());
    return version;
}

std::shared_ptr<const Dunmere::Installation::CIdentification> Identification()
{
    const std::lock_guard lock(g_identificationMutex);
    // Built on the first call and under the lock, so that concurrent first callers share one
    // object. One given to `SetIdentification` beforehand is used instead, and setting null makes
    // the next call build it again.
    if (!g_identification)
    {
        std::wstring module;
        try
        {
            // The identification looks for "application.avf" beside the named module or one
            // folder above; any file name in the library's folder will do.
            module = Utils::getLibraryDirectory() + L"/pxdata";
        }
        catch (const std::exception& error)
        {
            Report(std::string("the data library's folder is not known: ") + error.what());
        }
        // With the folder unknown the identification is still made, from a null module name, so
        // the result is cached and the folder is not looked up again.
        g_identification = std::make_shared<Dunmere::Installation::CIdentification>(
            module.empty() ? nullptr : module.c_str());
    }
    return g_identification;
}

void SetIdentification(std::shared_ptr<const Dunmere::Installation::CIdentification> identification)
{
    const std::lock_guard lock(g_identificationMutex);
    g_identification = std::move(identification);
}

boost::uuids::uuid UserIdNamespace()
{
    const std::wstring text = Win32::GetInstallationSettings().userIdNamespace;
    if (text.empty())
        return boost::uuids::uuid{}; // nil
    // The settings reader has checked the form already.
    return boost::uuids::string_generator()(text);
}

void Report(const std::string& text)
{
    // Error texts may hold arbitrary bytes, so they are repaired to valid UTF-8 before they are
    // widened.
    Dunmere::WriteDiagnostic(to_wstring("Usage: " + RepairUtf8(text) + "\n").c_str());
}

void JoinStartWork()
{
    UsageState& state = State();
    if (state.startWork.joinable())
        state.startWork.join();
}

std::map<std::string, bool> FeatureFlags()
{
    // Callers get a copy made under the mutex, so a later fetch cannot change the map in their
    // hands. It is empty until a first fetch has succeeded.
    const std::lock_guard lock(State().featureFlagMutex);
    return State().featureFlags;
}

} // namespace Data::usage::detail

// User profile ---------------------------------------------------------------------------------

PellixUserInfo::PellixUserInfo(bool paidCustomer)
{
    GetUserInfo(paidCustomer);
}

void PellixUserInfo::GetUserInfo(bool paidCustomer)
{
    namespace detail = Data::usage::detail;
    // The id is made of the name's bytes as the environment holds them, whatever their
    // encoding, so that it stays the same from run to run.
    const std::string name = Win32::GetUserName();
    // A name-based UUID is a SHA-1 hash of namespace and name: the same two give the same id on
    // each run, and a changed namespace setting gives every user a new one. Letter case counts,
    // because the unlowered name is hashed.
    boost::uuids::name_generator_sha1 generator(detail::UserIdNamespace());
    m_userId = boost::uuids::to_string(generator(name.data(), name.size()));

    std::string lowerName = RepairUtf8(name);
    for (char& c : lowerName)
    {
        // Only the ASCII capitals change, whatever the locale: 'U' (85) becomes 85 - 65 + 97 =
        // 117, 'u'. Bytes from 128 up pass through, which keeps multi-byte UTF-8 characters whole.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z')
            c = static_cast<char>(byte - 'A' + 'a');
    }

    Insert("user_unique_identifier", m_userId);
    const auto identification = detail::Identification();
    // The mail address is built and sent for internal installations only; others get neither
    // `m_email` nor the property from here.
    if (identification && identification->IsInternalInstallation())
    {
        const std::string domain =
            RepairUtf8(to_string(Win32::GetInstallationSettings().mailDomain));
        if (domain.empty() || lowerName.empty())
            detail::Report("no mail address for the user: the user name or the mail domain is "
                           "not known");
        else
        {
            m_email = lowerName + "@" + domain;
            Insert("user_email", m_email);
        }
    }
    // Wrapped in std::string because a bare literal is a pointer, which older variant conversion
    // rules may turn into a boolean.
    Insert("os", std::string("linux"));
    Insert("user_paid_customer", paidCustomer);
}

void PellixUserInfo::Insert(const std::string& key, UserPropertyValue value)
{
    m_info.insert_or_assign(key, std::move(value));
}

// Logger ---------------------------------------------------------------------------------------

namespace Data
{

std::wstring PellixLogger::m_api_version = L"0.0.0.0";
bool PellixLogger::is_api = false;

void PellixLogger::InitialiseLogging(const std::string& apiKey, bool paidCustomer)
{
    using namespace usage::detail;
    UsageState& state = State();
    try
    {
        // Events go nowhere until the new client is in place.
        {
            const std::lock_guard lock(state.loggerMutex);
            state.eventClient.reset();
        }
        // The old client is kept in a local so that its release, which may take long, can be moved
        // to the thread below.
        std::shared_ptr<kavro::posthog::Client> previous = std::move(state.owningClient);
        state.owningClient.reset();
        state.started = false;

        const std::string host = to_string(Win32::GetInstallationSettings().analyticsHost);
        std::shared_ptr<kavro::posthog::Client> client;
        PellixUserInfo info(paidCustomer);
        if (host.empty() || apiKey.empty())
            Report(host.empty() ? "usage logging is off: the installation names no analytics host"
                                : "usage logging is off: no analytics project key was given");
        else
        {
            client = std::make_shared<kavro::posthog::Client>(
                kavro::posthog::ClientOptions(host, apiKey, "", 1000, 250, true));
            // Start comes before either pointer is stored, so if it throws no client is in place
            // and the outer handler reports the reason.
            client->Start();
            state.owningClient = client;
            {
                const std::lock_guard lock(state.loggerMutex);
                state.eventClient = client;
                state.distinctId = info.GetUserId();
                // The id is overwritten on a restart, whereas the insert below keeps a value that
                // is already present under the same key.
                state.userProperties.insert_or_assign("user_unique_identifier", info.GetUserId());
                for (const auto& entry : info.GetInfo())
                    state.userProperties.insert(entry);
            }
            state.started = client->IsStarted();
        }

        // The network work of the start, and the release of a replaced client (which drains
        // its queue), happen off this thread. A start's work waits for the one before it.
        // Shared, so that the earlier thread is still ours to join should no thread start.
        const auto before = std::make_shared<std::thread>(std::move(state.startWork));
        try
        {
            // Started even without a client, since a replaced one may still have to be released.
            // The earlier thread is joined first because its closure holds a copy of that client;
            // only then does the reset drop the last reference.
            state.startWork = std::thread(
                [before, previous = std::move(previous), client, info = std::move(info),
                 apiKey]() mutable
                {
                    if (before->joinable())
                        before->join();
                    previous.reset();
                    if (client)
                        IdentifyAndFetchFlags(client, info, apiKey);
                });
        }
        catch (const std::exception& error)
        {
            if (before->joinable())
                before->join();
            Report(std::string("the user is not identified: ") + error.what());
        }
    }
    catch (const std::exception& error)
    {
        Report("usage logging could not start: " + Scrub(error.what(), apiKey));
    }
}

void PellixLogger::StopLogging()
{
    using namespace usage::detail;
    UsageState& state = State();
    {
        const std::lock_guard lock(state.loggerMutex);
        state.eventClient.reset();
    }
    try
    {
        // The thread holds its own copy of the client, so the release below is the final one only
        // after this join.
        JoinStartWork();
    }
    catch (const std::exception& error)
    {
        Report(std::string("the start of usage logging could not be waited for: ") + error.what());
    }
    // The last reference: the client's destructor posts what is queued and ends its worker.
    state.owningClient.reset();
    state.started = false;
}

void PellixLogger::SetApiVersion(const std::wstring& version)
{
    m_api_version = version;
    is_api = true;
}

std::string PellixLogger::ProductVersion()
{
    return is_api ? to_string(m_api_version) : usage::detail::ProgramFileVersion();
}

void PellixLogger::EnsureSessionGuid()
{
    usage::detail::UsageState& state = usage::detail::State();
    const std::lock_guard lock(state.loggerMutex);
    // An existing GUID is kept, so stopping and starting again continues the same session.
    if (state.sessionGuid.empty())
    {
        // One generator for the process, used under the logger mutex only.
        static boost::uuids::random_generator generator;
        state.sessionGuid = boost::uuids::to_string(generator());
    }
}

void PellixLogger::Send(FeatureLog& log)
{
    std::shared_ptr<kavro::posthog::Client> client;
    {
        usage::detail::UsageState& state = usage::detail::State();
        const std::lock_guard lock(state.loggerMutex);
        // The copy keeps the client alive through `Add` even if the shared pointer is reset
        // meanwhile, and the mutex is not held while the event is handed over.
        client = state.eventClient;
    }
    if (client && !client->IsStopping())
        client->Add(log.Event());
}

void PellixLogger::Breadcrumb(const char* feature)
{
    VmSentry::CreateBreadcrumb("feature_used", feature);
}

} // namespace Data

} // namespace Kavro
