#pragma once

#include "PxExport.h"
#include "model/ModelId.h"

#include <string>

namespace Kavro::Pellix
{

/// Turns user actions into analytics events. Every entry point is static, reports no failure
/// and changes nothing the caller relies on: an event that cannot be handed to a running
/// analytics client is dropped.
class PXDATA_API PellixLogger
{
public:
    /// Reports a new version of the model: the event "Model.UpdateModelId" with "model_id",
    /// "parent_model_id" (only when the identity has a parent) and "root_model_id".
    static void LogNewModelVersion(const Data::ModelId& id);

    /// API version text of the logger, "0.0.0.0" at load.
    static std::string m_api_version;
    /// Whether the logger runs for the API; false at load.
    static bool is_api;
};

} // namespace Kavro::Pellix
