#pragma once

#include "model/ModelId.h"

#include "analytics/client.h"
#include "analytics/event.h"

#include <memory>

// The hand-off of usage events to the analytics client. Logging start and stop fill the client
// and the common fields; until then every event is dropped.
namespace Kavro::Pellix::usage::detail
{

/// The analytics client events are handed to; empty until logging starts. Any thread.
std::shared_ptr<kavro::posthog::Client> AnalyticsClient();
/// Replaces the analytics client (empty: events are dropped from now on). The previous client
/// is released outside the lock, since its destructor joins its worker.
void SetAnalyticsClient(std::shared_ptr<kavro::posthog::Client> client);

/// Hands `event` to the analytics client when one exists and is not stopping, after adding the
/// common fields; otherwise drops it. Never throws.
/// @return true when the client took the event.
bool Dispatch(kavro::posthog::Event& event) noexcept;

/// Number of events lost to an exception while they were built or handed over (not those
/// dropped for want of a client).
unsigned long long FailedHandOffCount();
void CountFailedHandOff() noexcept;

/// "Model.UpdateModelId" with the identity's three ids as lower-case UUID texts; the parent
/// only when there is one. Without the common fields (`Dispatch` adds them).
kavro::posthog::Event NewModelVersionEvent(const Data::ModelId& id);

/// Adds the fields and properties that every usage event carries (user, session, program).
void AddCommonFields(kavro::posthog::Event& event);

} // namespace Kavro::Pellix::usage::detail
