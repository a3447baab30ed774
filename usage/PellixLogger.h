#pragma once

#include "PxExport.h"
#include "VmData/Enums.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/MatType.h"
#include "model/ModelId.h"

#include <rapidjson/document.h>

#include <memory>
#include <string>

namespace Kavro
{
class FeatureLog;
}

namespace Kavro::Data
{

class CPellixData;
class CSecComp;
class CUnit;
namespace Design
{
class CConcCode;
}
namespace Pellix9
{
class AnalysisTask;
class PellixSection;
} // namespace Pellix9

/// What a section is made of, for the usage events.
struct SectionMaterialData
{
    bool includesSteel = false;
    bool includesConcrete = false;
    bool includesFrp = false;
    /// A concrete component has a grade beyond the code's standard concrete grades.
    bool concreteUserDefined = false;
    bool steelUserDefined = false;
    bool frpUserDefined = false;
    /// A bar of a concrete component has a grade beyond the code's standard reinforcement grades.
    bool rebarUserDefined = false;
};

/// A grade as the usage events describe it: lower-case keywords.
struct MaterialInfo
{
    std::string type;       ///< "concrete", "steel", "frp"; reinforcement "steel_bar" ...
    std::string ulsTension; ///< material model keyword of each curve side
    std::string ulsCompression;
    std::string slsTension;
    std::string slsCompression;
};

/// The usage logger: starts and stops the analytics client and turns the engineer's actions
/// into usage events. All static; one per process.
///
/// Start, stop and the event functions are called on the program's user-interface thread. None
/// of them throws or blocks on the network: the identify call and the feature-flag request run
/// on a thread of their own, and every failure (of the start, or of building an event) goes to
/// the diagnostics log and nowhere else. An event is queued only while a client runs and is not
/// stopping; otherwise it is built and dropped. The project key is never logged or shown.
class PXDATA_API PellixLogger
{
public:
    /// Starts usage logging: builds the user's profile, makes and starts a client for the
    /// installation's analytics host with `apiKey` (1000 ms between pushes, 250 events per
    /// push, batch requests) and, on a thread of its own, identifies the user and, when that
    /// was accepted, fetches the feature flags. Without a host in the settings or without a key
    /// no client is made. A client already running is replaced: it is released (draining its
    /// queue) off this thread.
    static void InitialiseLogging(const std::string& apiKey, bool paidCustomer);
    /// Stops usage logging: events are dropped from now on, the start's thread is waited for
    /// and the client released, which posts everything still queued. Nothing when not started.
    static void StopLogging();

    /// Every later event's "version" is `version` (narrowed).
    static void SetApiVersion(const std::wstring& version);
    /// The "version" of events: the API version after `SetApiVersion`, else the program's file
    /// version.
    static std::string ProductVersion();
    /// Makes the session GUID (a random UUID for the process) when there is none yet.
    static void EnsureSessionGuid();

    // Events by user action. Each records one event (and for some a crash-report breadcrumb
    // first); none throws: an event that cannot be built (an index that names nothing, a
    // missing document) is dropped and the reason written to the diagnostics log. Indices
    // count from 0.

    /// "Model.PrintReport": design code, model, and the print options present in `options`.
    static void LogPrintReportOptions(const rapidjson::Value& options, const CPellixData& document);
    /// "Section.Add" for a section made from a template ("BLANK", "RECT_BEAM", "SQUARE_COLUMN",
    /// "CIRCULAR_COLUMN"; any other gives an empty "section_shape").
    static void LogAddSection(const std::string& templateName);
    /// "Section.Add" (breadcrumb "Section.Duplicate") for a copy of the section whose first
    /// component is `component`.
    static void LogDuplicateSection(const CSecComp& component);
    /// "Section.Analyse": task `task` of section `section` is about to be analysed.
    static void LogAnalysisEvent(const CPellixData* document, int section, int task);
    /// "Results.View": the results of `item` are shown for that task.
    static void LogResultsViewEvent(const std::string& item, const CPellixData* document,
                                    int section, int task);
    /// "Section.AnalysisTabSelect" with the number of tasks.
    static void LogAnalysisTabSelectEvent(int tasks);
    /// "Model.Open" with the action ("New", "Open", "SaveAs" ...); the model's ids only for
    /// "Open".
    static void LogModelOpenEvent(const std::string& action, const CPellixData& document);
    /// "Results.Manipulate".
    static void LogResultsManipulateEvent(const std::string& view, const std::string& action);
    /// "Results.Export".
    static void LogResultsExportEvent(const std::string& type, int cases, bool caseDetails,
                                      bool diagramNM, bool diagramMM, bool chartMomentCurvature,
                                      bool chartMomentStiffness);
    /// "Model.Save": design code, units and the model's ids.
    static void LogSavingAFileEvent(const CPellixData& document);
    /// `feature` ("Material.Add", "Material.Update") with the material group of grade `grade`
    /// of `type` (1 steel, 2 concrete, 5 FRP, 6 reinforcement).
    static void LogMaterialEvent(std::string feature, const CPellixData* document, MatType type,
                                 int grade);
    /// "Model.UpdateModelId" with the model-id group of the new identity.
    static void LogNewModelVersion(const ModelId& id);
    /// "Section.Data": the section's first component, bar preloads and the first component's
    /// material.
    static void LogSectionData(const CPellixData* document,
                               std::shared_ptr<Pellix9::PellixSection> section);
    /// "Design.Code" with the code's display name.
    static void LogDesignCodeData(const ConcCode& code);
    /// "Section.ToJson".
    static void LogSectionToJson();
    /// "Json.ToSection".
    static void LogJsonToSection();

    // Property groups shared by the events. They throw what stops an event: std::range_error
    // "Section does not exist" for a section index outside the document, std::out_of_range for
    // a task index outside the section or a grade outside its list, std::invalid_argument for a
    // material type without a grade list.

    /// "section_number_of_tasks" and the first-component group of section `section`.
    static void LogSectionData(FeatureLog& log, const CPellixData* document, int section);
    /// "section_number_of_components", the section-material group and, with a component, the
    /// shape and profile of the first.
    static void LogFirstComponentData(FeatureLog& log, const CPellixData& document,
                                      const Pellix9::PellixSection& section);
    static SectionMaterialData GetSectionMaterialData(const CPellixData& document,
                                                      const Pellix9::PellixSection& section);
    static void LogSectionMaterialData(FeatureLog& log, const SectionMaterialData& data);
    static MaterialInfo GetMaterialInfo(const CPellixData* document, MatType type, int grade);
    static void LogMaterialData(FeatureLog& log, const MaterialInfo& info);
    /// Force, length, section-dimension, stress and strain units.
    static void LogUnitsData(FeatureLog& log, const CUnit& units);
    /// The task's input, load term, preload, case counts, output options and, for ACI and
    /// AASHTO codes, whether strength-reduction factors are the user's.
    static void LogTaskData(FeatureLog& log, const Pellix9::AnalysisTask& task,
                            const Design::CConcCode& code);
    /// Numbers of sections, tasks, valid cases and non-standard grades.
    static void LogModelData(FeatureLog& log, const CPellixData& document);
    /// "design_code_name" and "design_code_group".
    static void LogDesignCodeData(FeatureLog& log, const Design::CConcCode& code);
    /// "model_id", "parent_model_id" (only with a parent), "root_model_id".
    static void LogModelId(FeatureLog& log, const ModelId& id);

    /// The shape of a geometry description: "RECTANGLE", "CIRCLE", "CATALOGUE", "PERIMETER" or
    /// "OTHER", from its first six characters.
    static std::string ShapeToLog(const KavroString<wchar_t>& description);

    /// API version text, "0.0.0.0" at load.
    static std::wstring m_api_version;
    /// Whether `m_api_version` is the events' version; false at load.
    static bool is_api;

private:
    /// Queues the event when a client runs and is not stopping; otherwise drops it.
    static void Send(FeatureLog& log);
    /// Records the crash-report breadcrumb "feature_used" for `feature`.
    static void Breadcrumb(const char* feature);
};

} // namespace Kavro::Data
