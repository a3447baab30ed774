/*
 * Checks what the logging calls send: the event's name, its breadcrumb, the exact set of its own
 * properties with their JSON kinds, and then chosen values. Two small projects that differ only in
 * design code supply the data, and the events pass through the logger to a recording server and
 * are read back after the stop. The property kinds are declared as named groups and joined for
 * each event, so a table row states the full set. Further tests build an event in place, without a
 * server, or give input that must be dropped or partly left out.
 */
#include "usage/FeatureLog.h"

#include "model/CPellixData.h"

#include "VmData/CSecComp.h"
#include "VmData/VmSentry.h"

#include "UsageTestSupport.h"

#include <gmock/gmock.h>

#include <optional>
#include <set>

namespace Kavro::UsageTesting
{
namespace
{

using Data::CPellixData;
using Data::CSecComp;
using Data::PellixLogger;
using Data::Pellix9::AnalysisCase;
using Data::Pellix9::AnalysisTask;
using Data::Pellix9::PellixSection;
using ::testing::HasSubstr;

// Property kinds as they come back from the service: s text, b boolean, i integer, d number.
using Kinds = std::map<std::string, char>;

// Joins two groups into a new one; the first is taken by value, so the named constants stay as
// they are. insert does not overwrite, so on a key in both groups the kind from the left one
// stays.
Kinds operator+(Kinds a, const Kinds& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Gives the kind a value has after parsing: 2 is an integer, 2.0 is not. Null, arrays and objects
// give a question mark, which no expected group contains, so such a property fails the comparison.
char KindOf(const nlohmann::json& value)
{
    if (value.is_string())
        return 's';
    if (value.is_boolean())
        return 'b';
    if (value.is_number_integer())
        return 'i';
    if (value.is_number_float())
        return 'd';
    return '?';
}

/// The event's own properties: all but the common and user ones.
Kinds OwnKinds(const nlohmann::json& event)
{
    // The feature property is dropped as well, since the test of all events checks it by its
    // value.
    static const std::set<std::string> shared = {
        "feature",   "version", "session_guid",       "$session_id",
        "timestamp", "os",      "user_paid_customer", "user_unique_identifier"};
    Kinds kinds;
    for (const auto& [key, value] : event.at("properties").items())
        if (!shared.contains(key))
            kinds[key] = KindOf(value);
    return kinds;
}

const Kinds kDesignCode = {{"design_code_name", 's'}, {"design_code_group", 's'}};
const Kinds kModel = {{"number_of_sections", 'i'},
                      {"number_of_tasks_total", 'i'},
                      {"number_of_cases_total", 'i'},
                      {"number_of_non_standard_grades", 'i'}};
const Kinds kSectionMaterial = {
    {"section_includes_steel", 'b'},    {"section_includes_frp", 'b'},
    {"section_includes_concrete", 'b'}, {"section_concrete_userdefined", 'b'},
    {"section_steel_userdefined", 'b'}, {"section_frp_userdefined", 'b'},
    {"section_rebar_userdefined", 'b'}};
// What a section without components still sends: the count and the material flags, but no shape or
// profile. The groups are built in the order in which they stand, so a group has to come after the
// ones it is joined from.
const Kinds kFirstComponentNone = Kinds{{"section_number_of_components", 'i'}} + kSectionMaterial;
const Kinds kFirstComponent = kFirstComponentNone + Kinds{{"section_first_component_shape", 's'},
                                                          {"section_first_component_profile", 's'}};
const Kinds kSectionGroup = Kinds{{"section_number_of_tasks", 'i'}} + kFirstComponent;
// The same full set is expected for load and deformation tasks and for both design codes. An
// option that is not chosen is sent as false, not left out.
const Kinds kTask = {{"input_options_load", 'b'},
                     {"input_options_deformations", 'b'},
                     {"input_options_load_term", 's'},
                     {"input_options_component_prestrain", 'b'},
                     {"number_of_cases", 'i'},
                     {"number_of_cases_analysed", 'i'},
                     {"output_options_uls_loads", 'b'},
                     {"output_options_uls_deformation", 'b'},
                     {"output_options_uls_neutral_axis", 'b'},
                     {"output_options_uls_load_at_failure", 'b'},
                     {"output_options_uls_failure_deformations", 'b'},
                     {"output_options_uls_utilisation", 'b'},
                     {"output_options_sls_stiffness", 'b'},
                     {"output_options_sls_cracking", 'b'}};
// Both numbers count from 1, while the logging calls take indices from 0: section index 0 is sent
// as 1.
const Kinds kNumbers = {{"section_number", 'i'}, {"task_number", 'i'}};
// The parent id is not in this group because a model without a parent does not send it. Rows whose
// model has one add it themselves.
const Kinds kModelId = {{"model_id", 's'}, {"root_model_id", 's'}};
const Kinds kUnits = {{"units_force", 's'},
                      {"units_length", 's'},
                      {"units_section_dimensions", 's'},
                      {"units_stress", 's'},
                      {"units_strain", 's'}};
const Kinds kMaterial = {{"material_type", 's'},
                         {"material_ULS_tension", 's'},
                         {"material_ULS_compression", 's'},
                         {"material_SLS_tension", 's'},
                         {"material_SLS_compression", 's'}};

/// A small project: section 0 has a concrete rectangle (user grade, one bar of a user
/// reinforcement grade) and a steel circle, and two tasks (loads with two valid cases and an
/// empty one, one analysed; deformations with a preload); section 1 has neither components nor
/// tasks. One user grade of each kind.
struct Project
{
    explicit Project(const wchar_t* code) : document(KavroString<wchar_t>(code), Data::CUnit())
    {
        // The second part of the result, less 1, is the index under which the new grade is used
        // from here on. The same holds for the three grades below.
        userConcrete = document.AddDefaultGrade(MAT_CONCRETE, MAT_NOTFOUND).second - 1;
        userSteel = document.AddDefaultGrade(MAT_STEEL, MAT_NOTFOUND).second - 1;
        userFrp = document.AddDefaultGrade(MAT_FRP, MAT_NOTFOUND).second - 1;
        userRebar = document.AddDefaultRebarGrade(MAT_REBAR_STEEL).second - 1;

        CSecComp concrete(MAT_CONCRETE);
        concrete.SetFromDesc("STD R 500 300");
        concrete.SetMaterialGrade(userConcrete);
        Data::CBar bar;
        bar.SetPosition({0.0, 0.0});
        bar.SetDiameter(0.02);
        bar.SetGrade(userRebar);
        concrete.SetBars({bar});
        CSecComp steel(MAT_STEEL);
        steel.SetFromDesc("STD C 100");
        steel.SetMaterialGrade(0);
        Data::CSection definition(KavroString<wchar_t>(L"Beam"));
        definition.AddComponent(concrete);
        definition.AddComponent(steel);

        PellixSection section(definition);
        AnalysisTask& loads = section.AddTask();
        loads.m_action = Data::LOADACTION_LOAD;
        loads.m_load_term = Data::LOADTERM_LONG;
        // The third case is zero throughout and is there to be left out of the count, so this task
        // reports 2 cases.
        loads.m_cases = {AnalysisCase({1e3, 0.0, 0.0}), AnalysisCase({0.0, 2e3, 0.0}),
                         AnalysisCase({0.0, 0.0, 0.0})};
        loads.AddToAnalysedCasesList(0);
        // Set in both projects, but only the one with the ACI code reports it, as
        // advanced_options_strength_reduction.
        loads.m_code_options.userDefinedFactors.phiLowerSet = true;
        // Everything on loads is set before this second AddTask, so the code does not depend on
        // the first reference staying valid.
        AnalysisTask& deformations = section.AddTask();
        deformations.m_action = Data::LOADACTION_DEFORMATION;
        // Makes this task report input_options_component_prestrain as true, while the first task
        // reports false.
        deformations.m_has_preload = true;
        deformations.m_preload.taskRef = 1;
        deformations.m_preload.caseRef = 1;
        deformations.m_cases = {AnalysisCase({1e-3, 0.0, 0.0})};
        document.AddSection(section);
        document.AddSection();
    }

    CPellixData document;
    // Indices into the grade list of each material. They start at -1, which is no valid index,
    // until the constructor has added the grades.
    int userConcrete = -1, userSteel = -1, userFrp = -1, userRebar = -1;
};

class UsageEventsTest : public LoggerFixture
{
protected:
    void SetUp() override
    {
        LoggerFixture::SetUp();
        // Breadcrumbs are kept outside the fixture, so those of an earlier test would otherwise be
        // counted in this one.
        VmSentry::ClearBreadcrumbs();
    }

    /// Starts logging, runs `actions`, stops, and returns the events the server received.
    template <class Actions> std::vector<nlohmann::json> Captured(Actions&& actions)
    {
        PellixLogger::InitialiseLogging(kProjectKey, false);
        actions();
        // The stop has to come before the events are read, because it delivers what is still
        // queued.
        PellixLogger::StopLogging();
        return BatchEvents();
    }

    // The two projects have the same content, so a difference between their events comes from the
    // design code.
    Project ec2{L"EC2_GB_04"};
    Project aci{L"ACI318M_14"};
};

TEST_F(UsageEventsTest, EveryEventWithItsNameBreadcrumbAndOwnProperties)
{
    rapidjson::Document options;
    options.Parse(R"({"TitleBlock": false, "Notes": true})");
    const CSecComp& firstComponent = ec2.document.Sections()[0].m_section.Component(0);
    // The copy gets its child id before a logger is started, so the extra event does not reach the
    // servers of the loop below.
    CPellixData opened = ec2.document;
    opened.UpdateModelId(); // a child id, so "Open" carries a parent (and sends its own event)
    const Data::ModelId child = ec2.document.ModelId().CreateChildModelId();
    // This form of LogSectionData takes the section itself by shared pointer, not an index into
    // the document.
    const auto section0 = std::make_shared<PellixSection>(ec2.document.Sections()[0]);
    const auto section1 = std::make_shared<PellixSection>(ec2.document.Sections()[1]);

    // One call and what it must leave behind. An empty breadcrumb means that none may be recorded,
    // and own is the complete set, so an extra property fails just as a missing one does.
    struct Row
    {
        const char* name;
        std::function<void()> call;
        const char* event;
        std::optional<std::string> breadcrumb;
        Kinds own;
    };
    // Event and breadcrumb differ in one row: duplicating sends Section.Add, told apart from a new
    // section by section_add_action, but leaves Section.Duplicate as its breadcrumb. The two
    // Model.Open rows differ as well, since a new model sends no ids.
    const Row rows[] = {
        {"print", [&] { PellixLogger::LogPrintReportOptions(options, ec2.document); },
         "Model.PrintReport", "Model.PrintReport",
         kDesignCode + kModel +
             Kinds{{"print_options_title_block", 'b'}, {"print_options_notes", 'b'}}},
        {"add",
         [] { PellixLogger::LogAddSection("RECT_BEAM"); },
         "Section.Add",
         "Section.Add",
         {{"section_add_action", 's'}, {"section_shape", 's'}}},
        {"duplicate",
         [&] { PellixLogger::LogDuplicateSection(firstComponent); },
         "Section.Add",
         "Section.Duplicate",
         {{"section_add_action", 's'}, {"section_shape", 's'}}},
        {"analyse EC2", [&] { PellixLogger::LogAnalysisEvent(&ec2.document, 0, 0); },
         "Section.Analyse", "Section.Analyse", kSectionGroup + kDesignCode + kNumbers + kTask},
        {"analyse ACI", [&] { PellixLogger::LogAnalysisEvent(&aci.document, 0, 0); },
         "Section.Analyse", "Section.Analyse",
         kSectionGroup + kDesignCode + kNumbers + kTask +
             Kinds{{"advanced_options_strength_reduction", 'b'}}},
        {"results view",
         [&] { PellixLogger::LogResultsViewEvent("CaseDetails", &ec2.document, 0, 1); },
         "Results.View", std::nullopt,
         Kinds{{"results_view_item", 's'}} + kSectionGroup + kNumbers + kTask},
        {"tab",
         [] { PellixLogger::LogAnalysisTabSelectEvent(3); },
         "Section.AnalysisTabSelect",
         std::nullopt,
         {{"number_of_tasks", 'i'}}},
        {"open new", [&] { PellixLogger::LogModelOpenEvent("New", ec2.document); }, "Model.Open",
         std::nullopt, Kinds{{"model_open_action", 's'}} + kModel},
        {"open file", [&] { PellixLogger::LogModelOpenEvent("Open", opened); }, "Model.Open",
         std::nullopt,
         Kinds{{"model_open_action", 's'}, {"parent_model_id", 's'}} + kModelId + kModel},
        {"manipulate",
         [] { PellixLogger::LogResultsManipulateEvent("NM", "Rotate"); },
         "Results.Manipulate",
         std::nullopt,
         {{"view", 's'}, {"action", 's'}}},
        {"export",
         [] { PellixLogger::LogResultsExportEvent("csv", 4, true, true, false, true, false); },
         "Results.Export",
         std::nullopt,
         {{"export_type", 's'},
          {"export_case_details", 'b'},
          {"export_number_of_cases", 'i'},
          {"export_diagram_nm", 'b'},
          {"export_diagram_mm", 'b'},
          {"export_chart_moment_curvature", 'b'},
          {"export_chart_moment_stiffness", 'b'}}},
        {"save", [&] { PellixLogger::LogSavingAFileEvent(ec2.document); }, "Model.Save",
         std::nullopt, kDesignCode + kUnits + kModelId},
        {"material",
         [&]
         {
             // This call is given the event's name by its caller, so the name expected below
             // repeats the first argument.
             PellixLogger::LogMaterialEvent("Material.Add", &ec2.document, MAT_REINFORCEMENT,
                                            ec2.userRebar);
         },
         "Material.Add", std::nullopt, kMaterial},
        {"model version", [&] { PellixLogger::LogNewModelVersion(child); }, "Model.UpdateModelId",
         std::nullopt, kModelId + Kinds{{"parent_model_id", 's'}}},
        {"section data", [&] { PellixLogger::LogSectionData(&ec2.document, section0); },
         "Section.Data", std::nullopt,
         kFirstComponent + Kinds{{"section_uses_bar_preload", 'b'}} + kMaterial},
        {"section data, no components",
         [&] { PellixLogger::LogSectionData(&ec2.document, section1); }, "Section.Data",
         std::nullopt, kFirstComponentNone + Kinds{{"section_uses_bar_preload", 'b'}}},
        {"design code",
         [] { PellixLogger::LogDesignCodeData(Data::CODE_ACI318_14); },
         "Design.Code",
         std::nullopt,
         {{"design_code_name", 's'}}},
        {"to JSON", [] { PellixLogger::LogSectionToJson(); }, "Section.ToJson", std::nullopt, {}},
        {"from JSON", [] { PellixLogger::LogJsonToSection(); }, "Json.ToSection", std::nullopt, {}},
    };

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row has its own server, so the batch holds the event of this row alone. The host
        // must be set before the start, which reads it.
        kavro::posthog::test::RecordingServer local;
        SetMachineText(L"AnalyticsHost", to_wstring(local.Url()));
        VmSentry::ClearBreadcrumbs();
        PellixLogger::InitialiseLogging(kProjectKey, false);
        row.call();
        PellixLogger::StopLogging();

        const std::vector<nlohmann::json> events = BatchEventsOf(local);
        // Ends the whole test on a wrong count, because events[0] is read next and must exist.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].at("event"), row.event);
        EXPECT_EQ(events[0].at("properties").at("feature"), row.event);
        EXPECT_EQ(OwnKinds(events[0]), row.own);

        const auto crumbs = VmSentry::Breadcrumbs();
        if (row.breadcrumb)
        {
            ASSERT_EQ(crumbs.size(), 1u);
            EXPECT_EQ(crumbs[0], (VmSentry::Breadcrumb{"feature_used", *row.breadcrumb}));
        }
        else
            EXPECT_TRUE(crumbs.empty());
    }
}

TEST_F(UsageEventsTest, ValuesOfTheProperties)
{
    rapidjson::Document options;
    options.Parse(R"({"TitleBlock": false, "Notes": true})");
    // A copy takes the other units, so that the project used by the remaining calls stays as it
    // was built.
    CPellixData kNm = ec2.document;
    Data::CUnit units;
    units.SetUnitkNm();
    kNm.SetUnits(units);
    // The order of these calls fixes the indices used below: 0 print, 1 and 2 add, 3 duplicate, 4
    // analysis, 5 results view, 6 save, 7 analysis with the ACI code. A call put in between shifts
    // those after it.
    const auto events = Captured(
        [&]
        {
            PellixLogger::LogPrintReportOptions(options, ec2.document);
            PellixLogger::LogAddSection("RECT_BEAM");
            PellixLogger::LogAddSection("T_BEAM");
            PellixLogger::LogDuplicateSection(ec2.document.Sections()[0].m_section.Component(0));
            PellixLogger::LogAnalysisEvent(&ec2.document, 0, 0);
            PellixLogger::LogResultsViewEvent("CaseDetails", &ec2.document, 0, 1);
            PellixLogger::LogSavingAFileEvent(kNm);
            PellixLogger::LogAnalysisEvent(&aci.document, 0, 0);
        });
    ASSERT_EQ(events.size(), 8u);
    std::vector<nlohmann::json> p;
    for (const auto& event : events)
        p.push_back(event.at("properties"));

    // Print: the two options given, the EC2 code, and the project's counts: 2 sections, 2 tasks,
    // 2 + 1 cases that are not all zero, one user grade of each of the four kinds.
    EXPECT_EQ(p[0].at("print_options_title_block"), false);
    EXPECT_EQ(p[0].at("print_options_notes"), true);
    EXPECT_EQ(p[0].at("design_code_group"), "Eurocode (part 1)");
    EXPECT_EQ(p[0].at("design_code_name"), to_string(ec2.document.concreteCode().Name(true)));
    EXPECT_EQ(p[0].at("number_of_sections"), 2);
    EXPECT_EQ(p[0].at("number_of_tasks_total"), 2);
    EXPECT_EQ(p[0].at("number_of_cases_total"), 3);
    EXPECT_EQ(p[0].at("number_of_non_standard_grades"), 4);

    EXPECT_EQ(p[1].at("section_add_action"), "New");
    // A new section's shape follows from the name passed in and a duplicate's from its component,
    // hence RECTANGULAR here and RECTANGLE further down. T_BEAM gives empty text, and its event is
    // still sent.
    EXPECT_EQ(p[1].at("section_shape"), "RECTANGULAR");
    EXPECT_EQ(p[2].at("section_shape"), "");
    EXPECT_EQ(p[3].at("section_add_action"), "Duplicate");
    EXPECT_EQ(p[3].at("section_shape"), "RECTANGLE");

    // Analysis of task 0 of section 0 (EC2): section, first component and task.
    const nlohmann::json& a = p[4];
    EXPECT_EQ(a.at("section_number"), 1);
    EXPECT_EQ(a.at("task_number"), 1);
    EXPECT_EQ(a.at("section_number_of_tasks"), 2);
    EXPECT_EQ(a.at("section_number_of_components"), 2);
    EXPECT_EQ(a.at("section_first_component_shape"), "RECTANGLE");
    EXPECT_EQ(a.at("section_first_component_profile"),
              ec2.document.Sections()[0].m_section.Component(0).Description(true));
    // The material flags take in every component, not only the first: steel comes from the circle,
    // which is the second. The circle uses grade 0, not the user grade, so
    // section_steel_userdefined is false below.
    for (const char* key : {"section_includes_steel", "section_includes_concrete",
                            "section_concrete_userdefined", "section_rebar_userdefined"})
        EXPECT_EQ(a.at(key), true) << key;
    for (const char* key :
         {"section_includes_frp", "section_steel_userdefined", "section_frp_userdefined"})
        EXPECT_EQ(a.at(key), false) << key;
    EXPECT_EQ(a.at("input_options_load"), true);
    EXPECT_EQ(a.at("input_options_deformations"), false);
    EXPECT_EQ(a.at("input_options_load_term"), to_string(Data::LoadTermLabel(Data::LOADTERM_LONG)));
    EXPECT_EQ(a.at("input_options_component_prestrain"), false);
    // Of the three cases set, the one that is all zero is not counted, which leaves 2. Only index
    // 0 was put on the analysed list, which gives 1 on the next line.
    EXPECT_EQ(a.at("number_of_cases"), 2);
    EXPECT_EQ(a.at("number_of_cases_analysed"), 1);
    EXPECT_EQ(a.at("output_options_uls_loads"), true); // the default selection
    EXPECT_EQ(a.at("output_options_sls_cracking"), false);

    // Results view of task 1: deformations with a preload.
    EXPECT_EQ(p[5].at("results_view_item"), "CaseDetails");
    EXPECT_EQ(p[5].at("task_number"), 2);
    EXPECT_EQ(p[5].at("input_options_deformations"), true);
    EXPECT_EQ(p[5].at("input_options_component_prestrain"), true);
    // The single case has 1e-3 as its first value, which is enough for it to count as not empty.
    EXPECT_EQ(p[5].at("number_of_cases"), 1);

    // Save with the kNm preset: kN, m, mm, MPa and per mille.
    EXPECT_EQ(p[6].at("units_force"), "kN");
    EXPECT_EQ(p[6].at("units_length"), "m");
    EXPECT_EQ(p[6].at("units_section_dimensions"), "mm");
    EXPECT_EQ(p[6].at("units_stress"), "MPa");
    EXPECT_EQ(p[6].at("units_strain"), "\xE2\x80\xB0");
    EXPECT_EQ(p[6].at("model_id"), Data::UuidText(kNm.ModelId().GetModelId()));

    // ACI: the task's user-defined strength-reduction factor is reported.
    EXPECT_EQ(p[7].at("design_code_group"), "American Concrete Institute");
    EXPECT_EQ(p[7].at("advanced_options_strength_reduction"), true);
}

TEST_F(UsageEventsTest, ModelOpenCarriesTheIdsOnlyWhenAFileWasOpened)
{
    CPellixData child = ec2.document;
    // The id is made from that of ec2.document, so the parent and the root expected below are
    // known.
    child.SetModelId(ec2.document.ModelId().CreateChildModelId());
    const auto events = Captured(
        [&]
        {
            PellixLogger::LogModelOpenEvent("New", ec2.document);
            PellixLogger::LogModelOpenEvent("Open", ec2.document);
            PellixLogger::LogModelOpenEvent("Open", child);
        });
    ASSERT_EQ(events.size(), 3u);
    const auto& fresh = events[0].at("properties");
    EXPECT_EQ(fresh.at("model_open_action"), "New");
    // A new model sends none of the three ids, although the document passed in has one.
    EXPECT_FALSE(fresh.contains("model_id") || fresh.contains("root_model_id") ||
                 fresh.contains("parent_model_id"));
    const auto& root = events[1].at("properties");
    EXPECT_EQ(root.at("model_id"), Data::UuidText(ec2.document.ModelId().GetModelId()));
    EXPECT_EQ(root.at("root_model_id"), Data::UuidText(ec2.document.ModelId().GetRootModelId()));
    EXPECT_FALSE(root.contains("parent_model_id"));
    const auto& derived = events[2].at("properties");
    EXPECT_EQ(derived.at("parent_model_id"), Data::UuidText(ec2.document.ModelId().GetModelId()));
    EXPECT_EQ(derived.at("model_id"), Data::UuidText(child.ModelId().GetModelId()));
    // The root id is carried over from parent to child, so both opened models report the same one.
    EXPECT_EQ(derived.at("root_model_id"), root.at("root_model_id"));
}

TEST_F(UsageEventsTest, SectionWithoutComponents)
{
    FeatureLog log("Section.Data", "1.0");
    // This form fills a given event in place and takes the section's index, so the properties can
    // be read without a logger or a server. Index 1 is the section with neither components nor
    // tasks.
    PellixLogger::LogSectionData(log, &ec2.document, 1);
    const auto& properties = log.Event().GetProperties();
    EXPECT_EQ(properties.at("section_number_of_tasks"), 0);
    EXPECT_EQ(properties.at("section_number_of_components"), 0);
    // With no component to look at, the flags are still present and all false, while the shape and
    // the profile are missing.
    for (const auto& [key, kind] : kSectionMaterial)
        EXPECT_EQ(properties.at(key), false) << key;
    EXPECT_EQ(properties.count("section_first_component_shape"), 0u);
    EXPECT_EQ(properties.count("section_first_component_profile"), 0u);
}

TEST_F(UsageEventsTest, MaterialGroupOfEachKind)
{
    struct Case
    {
        MatType type;
        int grade;
        const char* text;
    };
    // The type passed in for bars is MAT_REINFORCEMENT, but the text names the kind of bar, here
    // steel_bar. The last row uses grade 0, which this project did not add, so the call is not
    // limited to user grades.
    const Case cases[] = {
        {MAT_CONCRETE, ec2.userConcrete, "concrete"},
        {MAT_STEEL, ec2.userSteel, "steel"},
        {MAT_FRP, ec2.userFrp, "frp"},
        {MAT_REINFORCEMENT, ec2.userRebar, "steel_bar"},
        {MAT_REINFORCEMENT, 0, "steel_bar"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Data::MaterialInfo info =
            PellixLogger::GetMaterialInfo(&ec2.document, c.type, c.grade);
        EXPECT_EQ(info.type, c.text);
        // The curve kinds are the grade's model keywords in lower case.
        const Data::Design::CMat& grade = ec2.document.Grade(c.type, c.grade);
        const auto lower = [](int model)
        {
            std::string text = to_string(Data::MatModelString(model));
            // The cast is needed because tolower is undefined for a negative char value other than
            // EOF.
            for (char& ch : text)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return text;
        };
        // ModelInfo is asked with 1 for the ULS curves and with 2 for the SLS curves; swapping the
        // two would exchange the reported pairs.
        EXPECT_EQ(info.ulsTension, lower(grade.ModelInfo(1).Tension()));
        EXPECT_EQ(info.ulsCompression, lower(grade.ModelInfo(1).Compression()));
        EXPECT_EQ(info.slsTension, lower(grade.ModelInfo(2).Tension()));
        EXPECT_EQ(info.slsCompression, lower(grade.ModelInfo(2).Compression()));
        // Guards the comparisons above, which would also hold if both sides were empty.
        EXPECT_FALSE(info.ulsCompression.empty());
    }
    // Tendons and FRP bars name their own bar type.
    const int tendon = ec2.document.AddDefaultRebarGrade(MAT_REBAR_TENDON).second - 1;
    EXPECT_EQ(PellixLogger::GetMaterialInfo(&ec2.document, MAT_REINFORCEMENT, tendon).type,
              "tendon_bar");
}

TEST(ShapeToLog, FirstSixCharacters)
{
    struct Case
    {
        const wchar_t* description;
        const char* shape;
    };
    // A blank and a percent sign both separate the words, and a blank or a bracket may end the
    // shape letter. STD CHS fails at its sixth character, H, and so is not a circle. CAT is found
    // behind a leading blank too. Lower case does not match, and texts shorter than six
    // characters, down to the empty one, give OTHER.
    const Case cases[] = {
        {L"STD R 0.5 0.3", "RECTANGLE"},
        {L"STD%R(0.5|0.3)", "RECTANGLE"},
        {L"STD C ", "CIRCLE"},
        {L"STD C(0.4)", "CIRCLE"},
        {L"STD CHS 100 10", "OTHER"},
        {L"CAT UB 305x165x40", "CATALOGUE"},
        {L" CAT I", "CATALOGUE"},
        {L"GEO P M(0|0) L(1|0) L(0|1)", "PERIMETER"},
        {L"std r 0.5 0.3", "OTHER"},
        {L"CA", "OTHER"},
        {L"", "OTHER"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(to_string(c.description));
        EXPECT_EQ(PellixLogger::ShapeToLog(KavroString<wchar_t>(c.description)), c.shape);
    }
}

TEST_F(UsageEventsTest, PerimeterProfileIsCutToFortyCharacters)
{
    const std::string description = "GEO P M(0|0) L(400|0) L(400|300) L(200|500) L(0|300)";
    // Checks the test's own premise: the text has 52 characters, so a limit of 40 does take
    // something away.
    ASSERT_GT(description.size(), 40u);
    CSecComp component(MAT_CONCRETE);
    component.SetFromDesc(description);
    Data::CSection definition;
    definition.AddComponent(component);
    const PellixSection section(definition);

    FeatureLog log("Section.Data", "1.0");
    PellixLogger::LogFirstComponentData(log, ec2.document, section);
    const auto& properties = log.Event().GetProperties();
    EXPECT_EQ(properties.at("section_first_component_shape"), "PERIMETER");
    // The expected text is cut from the component's own description, not from the input, since the
    // component may write the same outline differently.
    EXPECT_EQ(properties.at("section_first_component_profile"),
              component.Description(true).substr(0, 40));
}

TEST_F(UsageEventsTest, IndicesOutsideTheProjectSendNothingAndLogOnce)
{
    struct Case
    {
        const char* name;
        std::function<void()> call;
    };
    const CPellixData& document = ec2.document;
    // The project has sections 0 and 1, and section 0 has tasks 0 and 1, so index 2 is the first
    // past the end in both lists and -1 tests the lower bound. The other rows fail for another
    // reason: no document, a type without grades, or an empty event name.
    const Case cases[] = {
        {"section -1", [&] { PellixLogger::LogAnalysisEvent(&document, -1, 0); }},
        {"section past the end", [&] { PellixLogger::LogAnalysisEvent(&document, 2, 0); }},
        {"task past the end", [&] { PellixLogger::LogAnalysisEvent(&document, 0, 2); }},
        {"task -1", [&] { PellixLogger::LogAnalysisEvent(&document, 0, -1); }},
        {"view, section -1", [&] { PellixLogger::LogResultsViewEvent("X", &document, -1, 0); }},
        {"view, section past the end",
         [&] { PellixLogger::LogResultsViewEvent("X", &document, 2, 0); }},
        {"view, task past the end",
         [&] { PellixLogger::LogResultsViewEvent("X", &document, 0, 2); }},
        {"no document", [] { PellixLogger::LogAnalysisEvent(nullptr, 0, 0); }},
        {"grade past the end",
         [&]
         {
             // The number of grades, used as an index, is one past the last grade.
             PellixLogger::LogMaterialEvent("Material.Add", &document, MAT_STEEL,
                                            document.NumGrade(MAT_STEEL));
         }},
        {"grade -1",
         [&] { PellixLogger::LogMaterialEvent("Material.Add", &document, MAT_CONCRETE, -1); }},
        {"type without grades",
         [&] { PellixLogger::LogMaterialEvent("Material.Update", &document, MAT_NOTFOUND, 0); }},
        {"empty feature", [&] { PellixLogger::LogMaterialEvent("", &document, MAT_STEEL, 0); }},
    };
    PellixLogger::InitialiseLogging(kProjectKey, false);
    // The start work may write diagnostics of its own. Waiting for it here keeps such a line from
    // being counted for one of the rows below.
    usage::JoinStartWork();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string before = diagnostics.Text();
        EXPECT_NO_THROW(c.call());
        EXPECT_EQ(usage::State().owningClient->QueueSize(), 0u);
        // The text only grows, so what lies beyond its former length was added by this call.
        const std::string added = diagnostics.Text().substr(before.size());
        // One line break means one line: a refused call is reported once, not again at each level
        // it passes through.
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
        EXPECT_THAT(added, HasSubstr("was dropped"));
    }
    const std::string text = diagnostics.Text();
    EXPECT_THAT(text, HasSubstr("Section does not exist"));
    PellixLogger::StopLogging();
    // Completes the check of the queue size, which alone would miss an event already taken from
    // the queue for sending.
    EXPECT_TRUE(BatchEvents().empty());
}

TEST_F(UsageEventsTest, PrintOptionsOfAnotherTypeAreLeftOutNotTheEvent)
{
    rapidjson::Document options;
    // Three options have the wrong type: SectionDetails is not text, and Footer and Materials are
    // not booleans. Other is no known option. That leaves Notes, Units and ULSSummary, the last of
    // which is sent as print_options_uls_results.
    options.Parse(R"({"SectionDetails": 5, "Footer": "yes", "Notes": true,
                      "Materials": 1, "Units": false, "ULSSummary": true, "Other": true})");
    rapidjson::Document text;
    text.Parse(R"({"SectionDetails": "All"})");
    const auto events = Captured(
        [&]
        {
            PellixLogger::LogPrintReportOptions(options, ec2.document);
            PellixLogger::LogPrintReportOptions(text, ec2.document);
        });
    ASSERT_EQ(events.size(), 2u);
    Kinds print;
    // A search from position 0 backwards can match only at the start of the key, so this keeps
    // just the print options and passes over the design code and model groups.
    for (const auto& [key, kind] : OwnKinds(events[0]))
        if (key.rfind("print_options_", 0) == 0)
            print[key] = kind;
    EXPECT_EQ(print, (Kinds{{"print_options_notes", 'b'},
                            {"print_options_units", 'b'},
                            {"print_options_uls_results", 'b'}}));
    // An option given as false is sent as false and not taken for one that was left out.
    EXPECT_EQ(events[0].at("properties").at("print_options_units"), false);
    // The option refused as a number above is accepted as text, and its value is passed on
    // unchanged.
    EXPECT_EQ(events[1].at("properties").at("print_options_section_details"), "All");
    EXPECT_THAT(diagnostics.Text(), HasSubstr("\"SectionDetails\" is not a text"));
}

} // namespace
} // namespace Kavro::UsageTesting
