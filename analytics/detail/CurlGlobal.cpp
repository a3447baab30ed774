/*
 * Counts the leases on libcurl's process-wide state, with one mutex around every change. The first
 * lease initialises the library, and later ones only raise the count. Clean-up needs two things,
 * program exit under way and no lease held, so either the exit handler or the last lease's
 * destructor runs it.
 */
#include "analytics/detail/CurlGlobal.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

namespace kavro::posthog::detail
{

namespace
{

struct CurlGlobalState
{
    std::mutex mutex;
    int leases = 0;
    int initCount = 0;
    bool initialised = false;
    bool exiting = false;
    bool exitHandlerRegistered = false;
};

// Never destroyed: leases may still be released during static destruction.
CurlGlobalState& State()
{
    static auto* state = new CurlGlobalState;
    return *state;
}

void CleanUpAtExit()
{
    CurlGlobalState& state = State();
    const std::lock_guard lock(state.mutex);
    state.exiting = true;
    if (state.initialised && state.leases == 0)
    {
        curl_global_cleanup();
        state.initialised = false;
    }
}

} // namespace

CurlGlobalLease::CurlGlobalLease()
{
    CurlGlobalState& state = State();
    const std::lock_guard lock(state.mutex);
    if (!state.initialised)
    {
        // A failure shows later as a handle that cannot be made; nothing to decide here.
        curl_global_init(CURL_GLOBAL_ALL);
        state.initialised = true;
        ++state.initCount;
        // A lease taken after the exit clean-up initialises again; the flag then keeps the handler
        // from being registered twice.
        if (!state.exitHandlerRegistered)
        {
            state.exitHandlerRegistered = std::atexit(CleanUpAtExit) == 0;
        }
    }
    ++state.leases;
}

CurlGlobalLease::CurlGlobalLease(CurlGlobalLease&& other) noexcept : m_held(other.m_held)
{
    // The count stays as it is: one counted lease changes owner, and only the new owner lowers it.
    other.m_held = false;
}

CurlGlobalLease::~CurlGlobalLease()
{
    if (!m_held)
    {
        return;
    }
    CurlGlobalState& state = State();
    const std::lock_guard lock(state.mutex);
    --state.leases;
    // Before exit, a count of zero leaves libcurl initialised for the next lease.
    if (state.leases == 0 && state.exiting && state.initialised)
    {
        curl_global_cleanup();
        state.initialised = false;
    }
}

int CurlGlobalInitCount()
{
    CurlGlobalState& state = State();
    const std::lock_guard lock(state.mutex);
    return state.initCount;
}

} // namespace kavro::posthog::detail
