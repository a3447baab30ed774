#include "usage/PellixLogger.h"

#include "usage/detail/UsageEvents.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace Kavro::Pellix
{

std::string PellixLogger::m_api_version = "0.0.0.0";
bool PellixLogger::is_api = false;

namespace usage::detail
{

namespace
{
std::mutex g_client_mutex;
std::shared_ptr<kavro::posthog::Client> g_client;
std::atomic<unsigned long long> g_failed_hand_offs{0};
} // namespace

std::shared_ptr<kavro::posthog::Client> AnalyticsClient()
{
    const std::lock_guard lock(g_client_mutex);
    return g_client;
}

void SetAnalyticsClient(std::shared_ptr<kavro::posthog::Client> client)
{
    std::shared_ptr<kavro::posthog::Client> previous;
    {
        const std::lock_guard lock(g_client_mutex);
        previous = std::exchange(g_client, std::move(client));
    }
}

bool Dispatch(kavro::posthog::Event& event) noexcept
{
    try
    {
        const std::shared_ptr<kavro::posthog::Client> client = AnalyticsClient();
        if (!client || client->IsStopping())
            return false;
        AddCommonFields(event);
        client->Add(event);
        return true;
    }
    catch (const std::exception&)
    {
        CountFailedHandOff();
        return false;
    }
}

unsigned long long FailedHandOffCount()
{
    return g_failed_hand_offs.load();
}

void CountFailedHandOff() noexcept
{
    g_failed_hand_offs.fetch_add(1);
}

} // namespace usage::detail

void PellixLogger::LogNewModelVersion(const Data::ModelId& id)
{
    try
    {
        // No event is built when no client would take it.
        if (!usage::detail::AnalyticsClient())
            return;
        kavro::posthog::Event event = usage::detail::NewModelVersionEvent(id);
        usage::detail::Dispatch(event);
    }
    catch (const std::exception&)
    {
        // Usage events never disturb the user's work: the event is lost and counted.
        usage::detail::CountFailedHandOff();
    }
}

} // namespace Kavro::Pellix
