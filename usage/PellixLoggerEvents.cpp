// The usage events of the user's actions and the property groups they share.

#include "usage/PellixLogger.h"

#include "usage/FeatureLog.h"
#include "usage/detail/UsageState.h"

#include "model/CPellixData.h"

#include "VmData/CConcCode.h"
#include "VmData/CSecComp.h"
#include "VmData/Enums.h"
#include "VmUtil/StringConv.h"
#include "VmUtil/Unit.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace Kavro::Data
{

namespace
{

using Pellix9::AnalysisTask;
using Pellix9::PellixSection;

std::string Narrow(const std::wstring& text)
{
    return to_string(text);
}

// Works on bytes and ignores the locale: 'C' (67) becomes 67 - 65 + 97 = 99, 'c'. Anything outside
// A to Z is unchanged, so UTF-8 sequences of other letters stay whole.
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/// Runs `build` for the event `name`; whatever stops it is logged and the event is dropped, so
/// that usage never fails the user's action.
template <class Build> void Guarded(const char* name, Build&& build) noexcept
{
    try
    {
        // In each event function `Send` is the last step of `build`, so an exception on the way
        // discards the half-filled log and no partial event is queued.
        build();
    }
    catch (const std::exception& error)
    {
        usage::detail::Report(std::string("the event \"") + name +
                              "\" was dropped: " + error.what());
    }
    catch (...)
    {
        // Needed besides the handler above: an exception not derived from std::exception would
        // otherwise leave a noexcept function and terminate the program.
        usage::detail::Report(std::string("the event \"") + name +
                              "\" was dropped: an unknown error");
    }
}

// Turns a null document into an exception, which `Guarded` reports as the reason for the dropped
// event, so that later steps can work with a reference.
const CPellixData& Checked(const CPellixData* document)
{
    if (document == nullptr)
        throw std::invalid_argument("no project document");
    return *document;
}

/// Section `index` of the document, refusing an index outside its list (negative included).
const PellixSection& SectionAt(const CPellixData& document, int index)
{
    // With three sections 0 to 2 pass, while 3 and -1 throw. The returned reference points into
    // the document's own list and holds only as long as that list is not changed.
    if (index < 0 || index >= document.NumSections())
        throw std::range_error("Section does not exist");
    return document.Sections()[static_cast<std::size_t>(index)];
}

const AnalysisTask& TaskAt(const PellixSection& section, int index)
{
    // The sign is tested before the cast, since -1 as an unsigned size is a huge number. With two
    // tasks 0 and 1 pass and 2 throws.
    if (index < 0 || static_cast<std::size_t>(index) >= section.Tasks().size())
        throw std::out_of_range("Task does not exist");
    return section.Tasks()[static_cast<std::size_t>(index)];
}

/// Template names of new sections and the shapes the events give them.
constexpr std::array<std::pair<const char*, const char*>, 4> kTemplateShapes = {{
    {"BLANK", "EMPTY"},
    {"RECT_BEAM", "RECTANGULAR"},
    {"SQUARE_COLUMN", "SQUARE"},
    {"CIRCULAR_COLUMN", "CIRCULAR"},
}};

/// Members of the report options and their properties; all booleans but "SectionDetails".
constexpr std::array<std::pair<const char*, const char*>, 10> kPrintOptions = {{
    {"TitleBlock", "print_options_title_block"},
    {"Numbering", "print_options_numbering"},
    {"Notes", "print_options_notes"},
    {"Units", "print_options_units"},
    {"DesignCode", "print_options_design_code"},
    {"Materials", "print_options_materials"},
    {"SectionDetails", "print_options_section_details"},
    {"ULSSummary", "print_options_uls_results"},
    {"SLSSummary", "print_options_sls_results"},
    {"Footer", "print_options_footer"},
}};

void LogPrintOptions(FeatureLog& log, const rapidjson::Value& options)
{
    // RapidJSON's member lookup requires an object. Returning here instead of throwing lets the
    // event go out with its design code and model groups.
    if (!options.IsObject())
    {
        usage::detail::Report("the report options are not an object; no print option is sent");
        return;
    }
    // The table drives the loop, so a member of the options that it does not list is ignored and
    // never reaches the event.
    for (const auto& [member, property] : kPrintOptions)
    {
        // An absent option adds no property at all, which keeps "not given" apart from an explicit
        // false.
        const auto found = options.FindMember(member);
        if (found == options.MemberEnd())
            continue;
        const rapidjson::Value& value = found->value;
        // Compared through a string_view because the table holds plain pointers, and == on those
        // would compare addresses instead of characters.
        const bool isText = std::string_view(member) == "SectionDetails";
        // RapidJSON's getters require the matching type, so it is tested first. A "Notes" of 1 is
        // a number and not a boolean: it is reported and skipped, and the remaining options are
        // still read.
        if (isText ? !value.IsString() : !value.IsBool())
        {
            usage::detail::Report(std::string("the print option \"") + member + "\" is not " +
                                  (isText ? "a text" : "a boolean") + "; it is left out");
            continue;
        }
        // The length is passed along so that a text with an embedded null character is not cut
        // short there.
        if (isText)
            log.AddProperty(property, std::string(value.GetString(), value.GetStringLength()));
        else
            log.AddProperty(property, value.GetBool());
    }
}

} // namespace

// Events ---------------------------------------------------------------------------------------

void PellixLogger::LogPrintReportOptions(const rapidjson::Value& options,
                                         const CPellixData& document)
{
    Guarded("Model.PrintReport",
            [&]
            {
                // Recorded before anything that can throw, so the crash report shows the action
                // even when the event is dropped or no client runs.
                Breadcrumb("Model.PrintReport");
                FeatureLog log("Model.PrintReport", ProductVersion());
                // The shared property groups throw on failure and do not catch; the surrounding
                // `Guarded` turns that into one dropped event.
                LogDesignCodeData(log, document.concreteCode());
                LogModelData(log, document);
                LogPrintOptions(log, options);
                Send(log);
            });
}

void PellixLogger::LogAddSection(const std::string& templateName)
{
    Guarded("Section.Add",
            [&]
            {
                Breadcrumb("Section.Add");
                FeatureLog log("Section.Add", ProductVersion());
                log.AddProperty("section_add_action", "New");
                // Stays empty unless a template name matches exactly, letter case included:
                // "RECT_BEAM" gives "RECTANGULAR", "rect_beam" gives an empty text.
                std::string shape;
                for (const auto& [name, templateShape] : kTemplateShapes)
                    if (templateName == name)
                        shape = templateShape;
                log.AddProperty("section_shape", shape);
                Send(log);
            });
}

void PellixLogger::LogDuplicateSection(const CSecComp& component)
{
    Guarded("Section.Add",
            [&]
            {
                // The breadcrumb names the duplication, while the event shares the name
                // "Section.Add" with new sections; "section_add_action" tells the two apart.
                Breadcrumb("Section.Duplicate");
                FeatureLog log("Section.Add", ProductVersion());
                log.AddProperty("section_add_action", "Duplicate");
                // The shape words come from `ShapeToLog` here, so a rectangle is "RECTANGLE",
                // whereas a new section made from a template sends "RECTANGULAR" under the same
                // property.
                log.AddProperty("section_shape", ShapeToLog(KavroString<wchar_t>(
                                                     to_wstring(component.Description(true)))));
                Send(log);
            });
}

void PellixLogger::LogAnalysisEvent(const CPellixData* document, int section, int task)
{
    Guarded("Section.Analyse",
            [&]
            {
                Breadcrumb("Section.Analyse");
                const CPellixData& checked = Checked(document);
                // Both indices are checked before the event is made. `SectionAt` runs first as the
                // inner call, so a wrong section is reported as such and its tasks are not looked
                // at.
                const AnalysisTask& analysed = TaskAt(SectionAt(checked, section), task);
                FeatureLog log("Section.Analyse", ProductVersion());
                // The overload taking a log adds the section's property group to this event; the
                // one taking a shared pointer would send an event of its own.
                LogSectionData(log, document, section);
                LogDesignCodeData(log, checked.concreteCode());
                // Indices count from 0 but the events count from 1: section 0 with task 2 is sent
                // as 1 and 3.
                log.AddProperty("section_number", section + 1);
                log.AddProperty("task_number", task + 1);
                LogTaskData(log, analysed, checked.concreteCode());
                Send(log);
            });
}

void PellixLogger::LogResultsViewEvent(const std::string& item, const CPellixData* document,
                                       int section, int task)
{
    Guarded("Results.View",
            [&]
            {
                const CPellixData& checked = Checked(document);
                // Fails for a wrong index just as the analysis event does, but no breadcrumb has
                // been left by then, since viewing results records none.
                const AnalysisTask& viewed = TaskAt(SectionAt(checked, section), task);
                FeatureLog log("Results.View", ProductVersion());
                log.AddProperty("results_view_item", item);
                LogSectionData(log, document, section);
                log.AddProperty("section_number", section + 1);
                log.AddProperty("task_number", task + 1);
                LogTaskData(log, viewed, checked.concreteCode());
                Send(log);
            });
}

void PellixLogger::LogAnalysisTabSelectEvent(int tasks)
{
    Guarded("Section.AnalysisTabSelect",
            [&]
            {
                FeatureLog log("Section.AnalysisTabSelect", ProductVersion());
                log.AddProperty("number_of_tasks", tasks);
                Send(log);
            });
}

void PellixLogger::LogModelOpenEvent(const std::string& action, const CPellixData& document)
{
    Guarded("Model.Open",
            [&]
            {
                FeatureLog log("Model.Open", ProductVersion());
                log.AddProperty("model_open_action", action);
                // The comparison is exact. For "New" or "SaveAs" the three id properties are
                // missing from the event, while the model's counts are sent for any action.
                if (action == "Open")
                    LogModelId(log, document.ModelId());
                LogModelData(log, document);
                Send(log);
            });
}

void PellixLogger::LogResultsManipulateEvent(const std::string& view, const std::string& action)
{
    Guarded("Results.Manipulate",
            [&]
            {
                FeatureLog log("Results.Manipulate", ProductVersion());
                log.AddProperty("view", view);
                log.AddProperty("action", action);
                Send(log);
            });
}

void PellixLogger::LogResultsExportEvent(const std::string& type, int cases, bool caseDetails,
                                         bool diagramNM, bool diagramMM, bool chartMomentCurvature,
                                         bool chartMomentStiffness)
{
    Guarded("Results.Export",
            [&]
            {
                FeatureLog log("Results.Export", ProductVersion());
                log.AddProperty("export_type", type);
                log.AddProperty("export_case_details", caseDetails);
                log.AddProperty("export_number_of_cases", cases);
                log.AddProperty("export_diagram_nm", diagramNM);
                log.AddProperty("export_diagram_mm", diagramMM);
                log.AddProperty("export_chart_moment_curvature", chartMomentCurvature);
                log.AddProperty("export_chart_moment_stiffness", chartMomentStiffness);
                Send(log);
            });
}

void PellixLogger::LogSavingAFileEvent(const CPellixData& document)
{
    Guarded("Model.Save",
            [&]
            {
                FeatureLog log("Model.Save", ProductVersion());
                LogDesignCodeData(log, document.concreteCode());
                LogUnitsData(log, document.Units());
                // The ids are read at the moment of the call, so an identity changed by the save
                // has to be set on the document before this function is called if the event is to
                // carry it.
                LogModelId(log, document.ModelId());
                Send(log);
            });
}

void PellixLogger::LogMaterialEvent(std::string feature, const CPellixData* document, MatType type,
                                    int grade)
{
    // `feature` is both the event's name and the name in a diagnostics line. It is a by-value
    // parameter, so the pointer passed here stays valid until `Guarded` returns, provided nothing
    // modifies the string.
    Guarded(feature.c_str(),
            [&]
            {
                // Looked up before the log is made, because this is the step that refuses a
                // missing document, an unsupported type or a grade outside its list.
                const MaterialInfo info = GetMaterialInfo(document, type, grade);
                FeatureLog log(feature, ProductVersion());
                LogMaterialData(log, info);
                Send(log);
            });
}

void PellixLogger::LogNewModelVersion(const ModelId& id)
{
    Guarded("Model.UpdateModelId",
            [&]
            {
                FeatureLog log("Model.UpdateModelId", ProductVersion());
                LogModelId(log, id);
                Send(log);
            });
}

void PellixLogger::LogSectionData(const CPellixData* document,
                                  std::shared_ptr<PellixSection> section)
{
    Guarded("Section.Data",
            [&]
            {
                const CPellixData& checked = Checked(document);
                // The pointer is dereferenced from here on; a null one drops the event with this
                // reason in the diagnostics log.
                if (!section)
                    throw std::invalid_argument("no section");
                FeatureLog log("Section.Data", ProductVersion());
                LogFirstComponentData(log, checked, *section);
                log.AddProperty("section_uses_bar_preload",
                                section->m_section.HasAnyComponentBarPreLoaded());
                // A section without components still sends its event, only without the material
                // group, as there is no component 0 to read.
                if (section->m_section.NumComponent() > 0)
                {
                    const CSecComp& first = section->m_section.Component(0);
                    // A first component whose material type has no grade list, or whose grade is
                    // out of range, makes this call throw, and the whole event is dropped,
                    // including the properties already added.
                    LogMaterialData(log, GetMaterialInfo(document,
                                                         static_cast<MatType>(first.MaterialType()),
                                                         first.MaterialGrade()));
                }
                Send(log);
            });
}

void PellixLogger::LogDesignCodeData(const ConcCode& code)
{
    Guarded("Design.Code",
            [&]
            {
                FeatureLog log("Design.Code", ProductVersion());
                // Only the code's enumerator is at hand here, so the name comes from the static
                // lookup and "design_code_group" is not part of this event.
                log.AddProperty("design_code_name", Narrow(Design::CConcCode::Name(code, true)));
                Send(log);
            });
}

void PellixLogger::LogSectionToJson()
{
    Guarded("Section.ToJson",
            [&]
            {
                // The event's name is the whole message: no property is added before it is sent.
                FeatureLog log("Section.ToJson", ProductVersion());
                Send(log);
            });
}

void PellixLogger::LogJsonToSection()
{
    Guarded("Json.ToSection",
            [&]
            {
                FeatureLog log("Json.ToSection", ProductVersion());
                Send(log);
            });
}

// Property groups ------------------------------------------------------------------------------

void PellixLogger::LogSectionData(FeatureLog& log, const CPellixData* document, int section)
{
    // This group does its own checks, so it can be used by an event that has not checked the
    // section index. Nothing is added to the log before both have passed.
    const CPellixData& checked = Checked(document);
    const PellixSection& logged = SectionAt(checked, section);
    log.AddProperty("section_number_of_tasks", static_cast<int>(logged.Tasks().size()));
    LogFirstComponentData(log, checked, logged);
}

void PellixLogger::LogFirstComponentData(FeatureLog& log, const CPellixData& document,
                                         const PellixSection& section)
{
    // The count and the material flags are added before the early return, so an empty section is
    // sent as 0 components with every flag false and has no shape or profile.
    log.AddProperty("section_number_of_components", section.m_section.NumComponent());
    LogSectionMaterialData(log, GetSectionMaterialData(document, section));
    if (section.m_section.NumComponent() == 0)
        return;
    const std::wstring description = to_wstring(section.m_section.Component(0).Description(true));
    const std::string shape = ShapeToLog(KavroString<wchar_t>(description));
    // A perimeter's description lists every point; its first 40 characters say enough.
    const std::size_t length = shape == "PERIMETER" ? 40 : description.size();
    log.AddProperty("section_first_component_shape", shape);
    log.AddProperty("section_first_component_profile",
                    Narrow(description.substr(0, std::min(length, description.size()))));
}

SectionMaterialData PellixLogger::GetSectionMaterialData(const CPellixData& document,
                                                         const PellixSection& section)
{
    SectionMaterialData data;
    const std::vector<CSecComp>& components = section.m_section.Components();
    for (const CSecComp& component : components)
    {
        // Each flag is or-ed with its earlier value, so one matching component is enough and a
        // later one cannot clear it.
        data.includesSteel = data.includesSteel || component.IsSteel();
        data.includesConcrete = data.includesConcrete || component.IsConcrete();
        data.includesFrp = data.includesFrp || component.MaterialType() == MAT_FRP;
    }
    // Leaves before the design code's data is needed, so a section without components does not
    // fail when that data is absent.
    if (components.empty())
        return data;

    // The shared pointer is held for the rest of the function, which keeps the code's data alive
    // while the grade counts are read from it.
    const std::shared_ptr<Design::CConcCodeData> code = document.CodePointer();
    if (!code)
        throw std::runtime_error("the design code's data is not available");
    // Grade indices below these counts are taken as the code's standard grades. With 8 standard
    // concrete grades, indices 0 to 7 are standard and index 8 is the first user-defined one.
    const int standardConcrete = code->NumConcGrades();
    const int standardSteel = code->NumSteelGrades();
    const int standardFrp = code->NumFrpGrades();
    const int standardRebar = code->NumRebarGrades();
    for (const CSecComp& component : components)
    {
        const int grade = component.MaterialGrade();
        if (component.IsSteel() && grade >= standardSteel)
            data.steelUserDefined = true;
        if (component.MaterialType() == MAT_FRP && grade >= standardFrp)
            data.frpUserDefined = true;
        // Bars are looked at only in concrete components, so steel and FRP ones are finished at
        // this point.
        if (!component.IsConcrete())
            continue;
        if (grade >= standardConcrete)
            data.concreteUserDefined = true;
        // The concrete data is read only after this test. A single bar at or above the standard
        // count sets the flag for the whole section.
        if (component.ConcreteExist())
            for (const CBar& bar : component.Concrete().Bars())
                if (bar.Grade() >= standardRebar)
                    data.rebarUserDefined = true;
    }
    return data;
}

void PellixLogger::LogSectionMaterialData(FeatureLog& log, const SectionMaterialData& data)
{
    // All seven flags are sent, false ones included, so a missing flag cannot be mistaken for
    // "no".
    log.AddProperty("section_includes_steel", data.includesSteel);
    log.AddProperty("section_includes_frp", data.includesFrp);
    log.AddProperty("section_includes_concrete", data.includesConcrete);
    log.AddProperty("section_concrete_userdefined", data.concreteUserDefined);
    log.AddProperty("section_steel_userdefined", data.steelUserDefined);
    log.AddProperty("section_frp_userdefined", data.frpUserDefined);
    log.AddProperty("section_rebar_userdefined", data.rebarUserDefined);
}

MaterialInfo PellixLogger::GetMaterialInfo(const CPellixData* document, MatType type, int grade)
{
    const CPellixData& checked = Checked(document);
    // The type is checked before its grade list is asked for its size, and the size before the
    // grade is fetched, so each lookup below has a valid argument.
    if (type != MAT_STEEL && type != MAT_CONCRETE && type != MAT_FRP && type != MAT_REINFORCEMENT)
        throw std::invalid_argument("material type " + std::to_string(static_cast<int>(type)) +
                                    " has no grade list");
    if (grade < 0 || grade >= checked.NumGrade(type))
        throw std::out_of_range("grade " + std::to_string(grade) + " of material type " +
                                std::to_string(static_cast<int>(type)) + " does not exist");
    const Design::CMat& material = checked.Grade(type, grade);

    MaterialInfo info;
    // Reinforcement is described by its bar type with "_bar" appended, which keeps a steel bar
    // ("steel_bar") apart from structural steel ("steel").
    if (type == MAT_REINFORCEMENT)
        info.type =
            LowerAscii(Narrow(BarTypeString(checked.ReinforcementMaterial(grade).Type()))) + "_bar";
    else
        info.type = LowerAscii(Narrow(MatTypeLabel(material.Material())));
    // Picks one curve side of one load state. The four calls below cover tension and compression
    // for ULS and SLS.
    const auto model = [&](int state, bool tension)
    {
        const Design::CMatModel& models = material.ModelInfo(state);
        return LowerAscii(
            Narrow(MatModelString(tension ? models.Tension() : models.Compression())));
    };
    info.ulsTension = model(LOADSTATE_ULS, true);
    info.ulsCompression = model(LOADSTATE_ULS, false);
    info.slsTension = model(LOADSTATE_SLS, true);
    info.slsCompression = model(LOADSTATE_SLS, false);
    return info;
}

void PellixLogger::LogMaterialData(FeatureLog& log, const MaterialInfo& info)
{
    log.AddProperty("material_type", info.type);
    log.AddProperty("material_ULS_tension", info.ulsTension);
    log.AddProperty("material_ULS_compression", info.ulsCompression);
    log.AddProperty("material_SLS_tension", info.slsTension);
    log.AddProperty("material_SLS_compression", info.slsCompression);
}

void PellixLogger::LogUnitsData(FeatureLog& log, const CUnit& units)
{
    // These are the names of the units set in `units` when the event is built; no quantity is
    // converted here.
    log.AddProperty("units_force", Narrow(units.UnitString(DIM_FORCE, false)));
    log.AddProperty("units_length", Narrow(units.UnitString(DIM_LENGTH, false)));
    log.AddProperty("units_section_dimensions", Narrow(units.UnitString(DIM_SECTION, false)));
    log.AddProperty("units_stress", Narrow(units.UnitString(DIM_STRESS, false)));
    log.AddProperty("units_strain", Narrow(units.UnitString(DIM_STRAIN, false)));
}

void PellixLogger::LogTaskData(FeatureLog& log, const AnalysisTask& task,
                               const Design::CConcCode& code)
{
    // Both flags come from the one `m_action` field, so at most one of them is true, and any other
    // action leaves both false.
    log.AddProperty("input_options_load", task.m_action == LOADACTION_LOAD);
    log.AddProperty("input_options_deformations", task.m_action == LOADACTION_DEFORMATION);
    log.AddProperty("input_options_load_term", Narrow(LoadTermLabel(task.m_load_term)));
    log.AddProperty("input_options_component_prestrain", task.m_has_preload);
    log.AddProperty("number_of_cases", task.ValidCasesCount());
    log.AddProperty("number_of_cases_analysed", task.AnalysedCasesCount());
    const auto& uls = task.m_output_options.uls;
    const auto& sls = task.m_output_options.sls;
    log.AddProperty("output_options_uls_loads", uls.loads);
    log.AddProperty("output_options_uls_deformation", uls.deformations);
    log.AddProperty("output_options_uls_neutral_axis", uls.neutralAxis);
    log.AddProperty("output_options_uls_load_at_failure", uls.loadAtFailure);
    log.AddProperty("output_options_uls_failure_deformations", uls.failureDeformations);
    log.AddProperty("output_options_uls_utilisation", uls.utilisation);
    log.AddProperty("output_options_sls_stiffness", sls.stiffness);
    log.AddProperty("output_options_sls_cracking", sls.cracking);
    // For other codes the property is left out and not sent as false, so a false value means an
    // ACI or AASHTO task without user-defined factors.
    if (code.IsAASHTO() || code.IsACI())
        log.AddProperty("advanced_options_strength_reduction",
                        task.m_code_options.IsUserDefinedFactorSet());
}

void PellixLogger::LogModelData(FeatureLog& log, const CPellixData& document)
{
    int tasks = 0;
    // Adds up the tasks of all sections: sections with 2, 0 and 3 tasks give 5, and a document
    // without sections gives 0.
    for (const PellixSection& section : document.Sections())
        tasks += static_cast<int>(section.Tasks().size());
    log.AddProperty("number_of_sections", document.NumSections());
    log.AddProperty("number_of_tasks_total", tasks);
    log.AddProperty("number_of_cases_total", document.TotalValidCasesCount());
    // One sum over the four material kinds: 1 concrete, 2 reinforcement, 0 steel and 1 FRP grade
    // are sent as 4, and the split is not kept.
    log.AddProperty(
        "number_of_non_standard_grades",
        document.TotalNonStandardConcreteGrades() + document.TotalNonStandardReinforcementGrades() +
            document.TotalNonStandardSteelGrades() + document.TotalNonStandardFrpGrades());
}

void PellixLogger::LogDesignCodeData(FeatureLog& log, const Design::CConcCode& code)
{
    log.AddProperty("design_code_name", Narrow(code.Name(true)));
    // The group is looked up by the code's `String()` and not by the display name sent above; only
    // the first half of the returned pair is used.
    log.AddProperty("design_code_group", CPellixData::DesignCodeGroup(Narrow(code.String())).first);
}

void PellixLogger::LogModelId(FeatureLog& log, const ModelId& id)
{
    log.AddProperty("model_id", UuidText(id.GetModelId()));
    // The parent is tested before it is dereferenced. A model without one sends no
    // "parent_model_id" instead of an empty text.
    if (id.GetParentModelId())
        log.AddProperty("parent_model_id", UuidText(*id.GetParentModelId()));
    log.AddProperty("root_model_id", UuidText(id.GetRootModelId()));
}

std::string PellixLogger::ShapeToLog(const KavroString<wchar_t>& description)
{
    // Six characters are enough to tell the shapes apart, and a shorter description is taken
    // whole.
    std::string start = Narrow(description.substr(0, std::min<std::size_t>(6, description.size())));
    // Percent signs and blanks count as the same separator: "STD%R%600%400" is cut to "STD%R%",
    // becomes "STD R " and gives "RECTANGLE".
    std::replace(start.begin(), start.end(), '%', ' ');
    // The sixth character has to be a separator or a bracket, so "STD RHS" is cut to "STD RH",
    // does not match and ends as "OTHER".
    if (start == "STD R " || start == "STD R(")
        return "RECTANGLE";
    if (start == "STD C " || start == "STD C(")
        return "CIRCLE";
    // Found anywhere within the six characters, and tested before "GEO", so a start holding both
    // would count as a catalogue section.
    if (start.size() > 2 && start.find("CAT") != std::string::npos)
        return "CATALOGUE";
    if (start.find("GEO") != std::string::npos)
        return "PERIMETER";
    return "OTHER";
}

} // namespace Kavro::Data
