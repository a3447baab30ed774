#pragma once

namespace kavro::posthog::detail
{

/// Holds libcurl's global state while a request or a client's worker may use it.
///
/// The global initialisation runs once per process, under a lock, before the first lease is
/// granted. The global clean-up runs only at process exit and only once no lease is held any
/// more: when leases are still held then (a client draining its queue during static
/// destruction), the last lease to go cleans up. So the clean-up never races a transfer.
class CurlGlobalLease
{
public:
    CurlGlobalLease();
    ~CurlGlobalLease();
    CurlGlobalLease(CurlGlobalLease&& other) noexcept;
    CurlGlobalLease& operator=(CurlGlobalLease&&) = delete;
    CurlGlobalLease(const CurlGlobalLease&) = delete;
    CurlGlobalLease& operator=(const CurlGlobalLease&) = delete;

private:
    bool m_held = true;
};

/// How many times this process has run libcurl's global initialisation (for tests).
int CurlGlobalInitCount();

} // namespace kavro::posthog::detail
