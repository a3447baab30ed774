#include "usage/detail/UsageEvents.h"

#include <chrono>

namespace Kavro::Pellix::usage::detail
{

kavro::posthog::Event NewModelVersionEvent(const Data::ModelId& id)
{
    kavro::posthog::Event event("Model.UpdateModelId", std::chrono::system_clock::now(), {}, {});
    event.AddStringProperty("model_id", Data::UuidText(id.GetModelId()));
    if (id.GetParentModelId())
        event.AddStringProperty("parent_model_id", Data::UuidText(*id.GetParentModelId()));
    event.AddStringProperty("root_model_id", Data::UuidText(id.GetRootModelId()));
    return event;
}

void AddCommonFields(kavro::posthog::Event&)
{
    // The user, session and program fields are set up when logging starts; no logging start
    // exists yet, so there is nothing to add.
}

} // namespace Kavro::Pellix::usage::detail
