#pragma once

#include "PxExport.h"
#include "model/Deformation.h"

#include <rapidjson/document.h>

#include <map>

namespace Kavro::Data::Pellix9
{

/// Serviceability prestrain given as an uncracked and a cracked strain plane.
struct InterpolatedPrestrain
{
    Deformation uncracked;
    Deformation cracked;
};

/// The prestrains of one component (tension-positive strain planes).
struct PXDATA_API ComponentPrestrains
{
    /// The serviceability prestrain is the interpolated pair rather than `slsPrestrain`.
    bool isInterpolatedType = false;
    InterpolatedPrestrain interpolatedPrestrain;
    Deformation ulsPrestrain;
    Deformation slsPrestrain;
    /// The prestrain applies to the concrete only.
    bool isConcreteOnlyStrain = false;

    ComponentPrestrains() = default;
    /// Defaults, then every member present with the right JSON type ("componentID" is the
    /// preload's to read).
    explicit ComponentPrestrains(const rapidjson::Value& json);

    /// {"componentID": index + 1, "isInterpolatedType", "isConcreteOnlyStrain", "ulsPrestrain",
    /// then "InterpolatedPrestrain" or "slsPrestrain"}; planes rounded to 6 digits.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator,
                            int componentIndex) const;
};

/// The case of an earlier task whose strains preload a task, and the component prestrains.
/// References count from 1; a negative reference means "no preload" (the task reads a preload
/// with a reference of 0 as given, for the checks to refuse).
struct PXDATA_API TaskPreload
{
    /// The preloading task, counted from 1; -1 when unset.
    int taskRef = -1;
    /// The preloading case of that task, counted from 1; -1 when unset.
    int caseRef = -1;
    /// Prestrains by component index (from 0), as read.
    std::map<int, ComponentPrestrains> componentPrestrains;
    /// Prestrains by component index after adjustment (the solver's).
    std::map<int, ComponentPrestrains> adjustedComponentPrestrains;

    TaskPreload() = default;
    /// Defaults, then "taskRef" and "caseRef" when integers and the two prestrain arrays. An
    /// element without an integer "componentID" of 1 or more is skipped.
    explicit TaskPreload(const rapidjson::Value& json);

    /// True when both references name a task and a case (1 or more).
    bool IsActive() const { return taskRef > 0 && caseRef > 0; }

    /// {"active", "taskRef", "caseRef", "componentPrestrains", "adjustedComponentPrestrains"}.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;
};

} // namespace Kavro::Data::Pellix9
