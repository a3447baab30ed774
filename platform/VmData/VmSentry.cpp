/*
 * Keeps one mutex-guarded breadcrumb queue per process, which records whether or not InitSentry
 * has set an object's flag.
 */
#include "VmData/VmSentry.h"

#include <deque>
#include <mutex>

namespace Kavro
{

namespace
{
struct Ring
{
    std::mutex mutex;
    std::deque<VmSentry::Breadcrumb> crumbs;
};

// Built on first use, which C++ makes thread-safe.
Ring& GetRing()
{
    static Ring ring;
    return ring;
}
} // namespace

bool VmSentry::InitSentry(const KavroString<wchar_t>& address, bool debug)
{
    (void)debug;
    // An empty address after a successful call leaves the flag set.
    if (!address.empty())
        m_initialised = true;
    return m_initialised;
}

void VmSentry::CreateBreadcrumb(std::string_view category, std::string_view name)
{
    Ring& ring = GetRing();
    std::lock_guard lock(ring.mutex);
    ring.crumbs.push_back({std::string(category), std::string(name)});
    // The 65th breadcrumb pushes out the first, leaving 64.
    while (ring.crumbs.size() > kBreadcrumbCapacity)
        ring.crumbs.pop_front();
}

std::vector<VmSentry::Breadcrumb> VmSentry::Breadcrumbs()
{
    Ring& ring = GetRing();
    std::lock_guard lock(ring.mutex);
    // Copied under the lock, so later changes cannot reach the caller's list.
    return {ring.crumbs.begin(), ring.crumbs.end()};
}

void VmSentry::ClearBreadcrumbs()
{
    Ring& ring = GetRing();
    std::lock_guard lock(ring.mutex);
    ring.crumbs.clear();
}

} // namespace Kavro
