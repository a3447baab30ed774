// Model edit messages: the page's edits of units, design codes, grades and their curves,
// sections, components, tasks and case input. Each clears the results the edit makes stale,
// answers the page and ends with the modified test.
//
// Edits that a running analysis pass reads are made inside one AnalysisCasePauser, so that a
// pass sees either the whole old or the whole new model. What is done without the pause only
// reads the project: the replies build the helpers they need on their own. The pause is never held around a
// facade call that pauses by itself (the lock is not recursive), nor while a dialog runs the
// message loop (a second edit arriving there would wait on its own thread).

#include "app/MainWindow.h"

#include "VmData/CBarInput.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CSecComp.h"
#include "VmData/Enums.h"
#include "VmData/VmSentry.h"
#include "VmUtil/Json.h"
#include "VmUtil/MatType.h"
#include "VmUtil/PathText.h"
#include "VmUtil/StringConv.h"
#include "app/EditPayloads.h"
#include "app/PageFunctionNames.h"
#include "app/PagePayload.h"
#include "app/ShellHelpers.h"
#include "model/AnalysisTask.h"
#include "model/Codes.h"
#include "model/Materials.h"
#include "model/PellixExceptions.h"
#include "model/PellixSection.h"
#include "support/ClipBoard.h"
#include "usage/PellixLogger.h"
#include "win32/Log.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Pellix::Breadcrumb;

using Kavro::MatType;
using Kavro::Data::CPellixData;
using Kavro::Data::PellixLogger;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::PellixSection;
using Pellix::BadPageMember;
using Pellix::FindMember;

/// The conversions' answers for a text they do not know.
constexpr int kNoMaterialType = Kavro::MAT_ANY;
constexpr int kNoLoadState = 0;

/// How far one message may grow a task's case list beyond its current end. The page adds cases
/// a few at a time; an index far beyond the end is a fault that would otherwise allocate
/// gigabytes of empty cases.
constexpr long long kMaxCaseGrowth = 100000;

/// Values closer to zero than this count as zero when a case is cleared.
constexpr double kZeroInput = 1e-10;

/// The most decimal places a quantity is shown with: a double holds no more than 15 significant
/// decimal digits, so further places show only noise.
constexpr int kMaxDecimalPlaces = 15;
/// The precision the page sends for a quantity shown without a set number of places.
constexpr int kNoDecimalPlaces = -1;

/// The quantities of the page's unit set, as the project file names them.
struct EditedUnit
{
    const char* key;
    int dimension;
};
constexpr EditedUnit kEditedUnits[] = {
    {"force", Kavro::DIM_FORCE},
    {"length", Kavro::DIM_LENGTH},
    {"sectionDims", Kavro::DIM_SECTION},
    {"stress", Kavro::DIM_STRESS},
    {"mass", Kavro::DIM_MASS},
    {"strain", Kavro::DIM_STRAIN},
    {"temperature", Kavro::DIM_TEMPERATURE},
};

/// Refuses a unit set in which a quantity is missing or names a unit the program does not know:
/// the project would take the default unit for it.
void CheckUnits(const rapidjson::Value& payload)
{
    Pellix::ObjectPayload(payload);
    for (const EditedUnit& quantity : kEditedUnits)
    {
        const rapidjson::Value* member = FindMember(payload, quantity.key);
        const rapidjson::Value* label = member;
        if (member != nullptr && member->IsObject())
            label = FindMember(*member, "label");
        if (label == nullptr || !label->IsString())
            throw BadPageMember(std::string("The page's message has no unit for \"") +
                                quantity.key + "\".");
        const std::string text(label->GetString(), label->GetStringLength());
        Kavro::Data::CUnit probe;
        if (!probe.SetUnitString(quantity.dimension, Kavro::to_wstring(text)))
            throw BadPageMember("The page's message has \"" + Kavro::Win32::LogSafe(text) +
                                "\" as the unit of \"" + quantity.key +
                                "\", which is no unit the program knows.");
    }
}

/// The decimal places the payload gives for the project's quantities: each member that names a
/// quantity of `units` and holds an integer "precision"; kNoDecimalPlaces for none.
std::vector<std::pair<std::string, int>> PrecisionsOf(const rapidjson::Value& payload,
                                                      const rapidjson::Value& units)
{
    std::vector<std::pair<std::string, int>> precisions;
    for (const auto& member : payload.GetObject())
    {
        const rapidjson::Value* precision = FindMember(member.value, "precision");
        if (!units.HasMember(member.name) || precision == nullptr || !precision->IsInt())
            continue;
        const std::string quantity(member.name.GetString(), member.name.GetStringLength());
        const int places = precision->GetInt();
        if (places != kNoDecimalPlaces && (places < 0 || places > kMaxDecimalPlaces))
            throw BadPageMember("The page's message has " + std::to_string(places) +
                                " decimal places for \"" + quantity + "\" (0 to " +
                                std::to_string(kMaxDecimalPlaces) + ", or " +
                                std::to_string(kNoDecimalPlaces) + " for none).");
        precisions.emplace_back(quantity, places);
    }
    return precisions;
}

const wchar_t* const kCurveFileExtension = L"txt";
const wchar_t* const kCurveFileFilter =
    L"Text File (*.txt)|*.txt|CSV (Comma delimited) (*.csv)|*.csv||";

enum SnackbarKind
{
    kSuccess = 0,
    kError = 1,
    kInfo = 2
};

/// The member `key` as an index below `end`: a whole number from 0 to `end` - 1, sent as an
/// integer or as a number without a fraction.
/// @throws BadPageMember naming the member and the indices it may take.
int IndexOf(const rapidjson::Value& payload, const char* key, long long end)
{
    const rapidjson::Value* member = FindMember(payload, key);
    if (member == nullptr || !member->IsNumber())
        throw BadPageMember(std::string("The page's message has no number \"") + key + "\".");
    const double value = member->GetDouble();
    if (!(value >= 0.0) || value != std::floor(value) || value >= static_cast<double>(end))
    {
        const std::string shown =
            member->IsInt64() ? std::to_string(member->GetInt64()) : std::to_string(value);
        throw BadPageMember(std::string("The page's message has \"") + key + "\" " + shown +
                            ", which names nothing (" + std::to_string(end) + " to choose from).");
    }
    return static_cast<int>(value);
}

/// A material type read from the page's text; kNoMaterialType when the member is missing, not
/// a text, or names no type.
MatType MaterialTypeOf(const rapidjson::Value& payload, const char* key)
{
    const rapidjson::Value* member = FindMember(payload, key);
    if (member == nullptr || !member->IsString())
        return static_cast<MatType>(kNoMaterialType);
    return Kavro::MatTypeID(std::string_view(member->GetString(), member->GetStringLength()),
                            kNoMaterialType);
}

int TaskCount(const CPellixData& data, int iSec)
{
    return static_cast<int>(data.getSection(iSec).Tasks().size());
}

/// The first control character of `text` (C0, DEL or C1), or nothing.
bool HoldsControlCharacter(const std::string& text)
{
    const std::wstring wide = Kavro::to_wstring(text);
    return std::any_of(wide.begin(), wide.end(), [](wchar_t c)
                       { return c < 0x20 || (c >= 0x7F && c < 0xA0); });
}

std::string Utf8Text(const rapidjson::Value& value)
{
    return std::string(value.GetString(), value.GetStringLength());
}

/// The sections (numbered from 1) whose bar groups use reinforcement grade `grade`.
std::vector<int> SectionsWithBarGroupsOf(const CPellixData& data, int grade)
{
    std::vector<int> sections;
    for (int iSec = 0; iSec < data.NumSections(); ++iSec)
    {
        bool uses = false;
        for (const Kavro::Data::CSecComp& component : data.getSection(iSec).m_section.Components())
        {
            if (!component.ConcreteExist())
                continue;
            for (const Kavro::Data::CBarInput& input :
                 component.Concrete().GetReinforcement().BarInputs())
                for (const Kavro::Data::BarLayer& layer : input.Layers())
                    uses = uses || layer.grade == grade;
        }
        if (uses)
            sections.push_back(iSec + 1);
    }
    return sections;
}

std::string NumberList(const std::vector<int>& numbers)
{
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") +
                std::to_string(numbers[i]);
    return text;
}

/// "the reinforcement grade B500B": a grade of the lists named for a message.
std::string GradeWords(const CPellixData& data, MatType type, int index)
{
    const char* kind = type == Kavro::MAT_CONCRETE        ? "concrete"
                       : type == Kavro::MAT_REINFORCEMENT ? "reinforcement"
                       : type == Kavro::MAT_STEEL         ? "steel"
                                                          : "FRP";
    return std::string("the ") + kind + " grade " +
           Kavro::Win32::LogSafe(Kavro::to_string(data.Grade(type, index).Name()));
}

/// "The edit of grade UC works out again ...": the values of the grade's own that the edit
/// worked out again from the members it changed; empty when there are none.
std::string RecomputedOwnValuesText(const CPellixData& data, MatType type, int index)
{
    const std::vector<Kavro::Data::RecomputedMember>& recomputed = data.RecomputedOwnValues();
    if (recomputed.empty())
        return {};
    const auto number = [](double value)
    {
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, value);
        return std::string(text, written.ptr);
    };
    std::string text =
        "The edit of grade " +
        Kavro::Win32::LogSafe(Kavro::to_string(data.Grade(type, index).Name())) +
        " changed what the design code works out these values from, so they are worked out "
        "again in place of the grade's own: ";
    for (std::size_t i = 0; i < recomputed.size(); ++i)
        text += (i == 0 ? "" : "; ") + ("\"" + recomputed[i].key + "\" was ") +
                number(recomputed[i].was) + ", now " + number(recomputed[i].now);
    return text + ".";
}

/// Refuses a new name, or a reinforcement label, that the project file could not tell apart or
/// keep: sections and bar groups name their grades by these texts. A refusal names both grades.
void CheckGradeNames(const CPellixData& data, MatType type, int iGrade,
                     const rapidjson::Value& definition)
{
    const Kavro::Data::Design::CMat& grade = data.Grade(type, iGrade);
    const std::string current = Kavro::to_string(grade.Name());
    if (const rapidjson::Value* name = FindMember(definition, "name"); name && name->IsString())
    {
        const std::string wanted = Utf8Text(*name);
        if (wanted != current)
        {
            // The file finds a standard grade by its name, and the code's grade would stand at
            // its place again on opening: the name could never be kept.
            const std::shared_ptr<Kavro::Data::Design::CConcCodeData> code = data.CodePointer();
            const int standard = type == Kavro::MAT_CONCRETE        ? code->NumConcGrades()
                                 : type == Kavro::MAT_REINFORCEMENT ? code->NumRebarGrades()
                                 : type == Kavro::MAT_STEEL         ? code->NumSteelGrades()
                                 : type == Kavro::MAT_FRP           ? code->NumFrpGrades()
                                                                    : 0;
            if (iGrade < standard)
                throw BadPageMember(Kavro::Win32::LogSafe(current) +
                                    " is a standard grade of the design code and keeps its name. "
                                    "Duplicate it to have a grade under another name.");
            if (wanted.empty())
                throw BadPageMember("The grade " + Kavro::Win32::LogSafe(current) +
                                    " needs a name: sections refer to their grades by name.");
            if (HoldsControlCharacter(wanted))
                throw BadPageMember("The grade name \"" + Kavro::Win32::LogSafe(wanted) +
                                    "\" holds a control character; a name is plain text.");
            const auto [takenType, takenIndex] =
                data.FindMaterial(Kavro::to_wstring(wanted), static_cast<MatType>(kNoMaterialType));
            if (takenType != Kavro::MAT_NOTFOUND && !(takenType == type && takenIndex == iGrade))
                throw BadPageMember("The name " + Kavro::Win32::LogSafe(wanted) +
                                    " cannot be given to " + GradeWords(data, type, iGrade) + ": " +
                                    GradeWords(data, takenType, takenIndex) +
                                    " has it; each grade needs a name of its own.");
            // Bars name their grade by its name or its label: a name that is another bar grade's
            // label would name two grades.
            const int labelled = type == Kavro::MAT_REINFORCEMENT
                                     ? data.GradeLabelUsedIn(Kavro::to_wstring(wanted))
                                     : -1;
            if (labelled >= 0 && labelled != iGrade)
                throw BadPageMember("The name " + Kavro::Win32::LogSafe(wanted) +
                                    " cannot be given to " + GradeWords(data, type, iGrade) +
                                    ": it is the label of " +
                                    GradeWords(data, Kavro::MAT_REINFORCEMENT, labelled) +
                                    ", and bar groups name their grade by its name or its label.");
        }
    }
    if (type != Kavro::MAT_REINFORCEMENT)
        return;
    const rapidjson::Value* label = FindMember(definition, "label");
    if (label == nullptr || !label->IsString())
        return;
    const std::string wanted = Utf8Text(*label);
    const KavroString<wchar_t> held = data.ReinforcementMaterial(iGrade).Label();
    if (Kavro::to_wstring(wanted) == std::wstring(held.c_str()))
        return;
    if (HoldsControlCharacter(wanted))
        throw BadPageMember("The label \"" + Kavro::Win32::LogSafe(wanted) +
                            "\" holds a control character; a label is plain text.");
    if (!wanted.empty())
    {
        const int labelled = data.GradeLabelUsedIn(Kavro::to_wstring(wanted));
        const auto [namedType, named] =
            data.FindMaterial(Kavro::to_wstring(wanted), Kavro::MAT_REINFORCEMENT);
        const bool byLabel = labelled >= 0 && labelled != iGrade;
        if (byLabel || (namedType != Kavro::MAT_NOTFOUND && named != iGrade))
            throw BadPageMember(
                "The label " + Kavro::Win32::LogSafe(wanted) + " cannot be given to " +
                GradeWords(data, type, iGrade) + ": " +
                (byLabel ? "it is the label of " : "it is the name of ") +
                GradeWords(data, Kavro::MAT_REINFORCEMENT, byLabel ? labelled : named) +
                ", and bar groups name their grade by its name or its label.");
    }
    // Bar groups that name the grade by its label are written to name it by its new label (or
    // by its name when the label is cleared) with the edit.
}

} // namespace

void CMainWindow::ClearResultsOfSection(int iSec)
{
    const CPellixData& data = *Facade().pData();
    if (iSec < 0 || iSec >= data.NumSections())
        return;
    for (int iTask = 0; iTask < TaskCount(data, iSec); ++iTask)
        ResetTaskResults(iSec, iTask);
}

CMainWindow::RowEnd CMainWindow::HandleMatCurvePoints(const std::wstring& name,
                                                      rapidjson::Document& payload)
{
    Kavro::PellixApp& facade = Facade();
    CPellixData& data = *facade.pData();
    const MatType type = MaterialTypeOf(payload, "materialType");
    const std::string stateText = Pellix::StringMember(payload, "loadState");
    const Kavro::Data::LoadState state = Kavro::Data::LoadStateID(stateText, kNoLoadState);

    std::string signText = Pellix::StringMember(payload, "sign");
    Kavro::Util::UpperCaseString(signText);
    Kavro::Data::LoadSign sign = Kavro::Data::LOADSIGN_NONE;
    if (signText == "COMPRESSION")
        sign = Kavro::Data::LOADSIGN_COMPRESSION;
    else if (signText == "TENSION")
        sign = Kavro::Data::LOADSIGN_TENSION;
    else
        return RowEnd::NoFinish;

    if (type != kNoMaterialType && state != kNoLoadState)
    {
        const int iGrade = IndexOf(payload, "iGrade", data.NumGrade(type));
        const bool import = name == L"_importMatCurvePoints";
        const Kavro::Data::Pellix9::Materials before = *data.getMaterials();
        std::string error;
        bool done = false;
        if (import)
        {
            std::wstring path;
            // The dialog runs the message loop: no pause is held while it is open.
            if (ShowFileDialog(true, kCurveFileExtension, kCurveFileFilter, path))
            {
                const AnalysisCasePauser pause;
                done = facade.importExplicitCurve(type, iGrade, state, sign,
                                                  Kavro::PathFromWide(path), error);
            }
        }
        else
        {
            HWND window = GetSafeHwnd();
            std::wstring clipboard;
            if (Dunmere::CClipBoard(window).Get(clipboard))
            {
                std::string text = Kavro::to_string(clipboard);
                const AnalysisCasePauser pause;
                done = facade.setExplicitCurve(type, iGrade, state, sign, text, error);
            }
        }
        int kept = iGrade;
        bool used = false;
        if (done)
        {
            const AnalysisCasePauser pause;
            try
            {
                // What the file could not hold is refused with the words opening would use.
                data.CheckGradesReadBack();
            }
            catch (const std::exception& refusal)
            {
                *data.getMaterials() = before;
                throw BadPageMember(refusal.what());
            }
            const std::vector<int> grouped = type == Kavro::MAT_REINFORCEMENT &&
                                                     iGrade < data.CodePointer()->NumRebarGrades()
                                                 ? SectionsWithBarGroupsOf(data, iGrade)
                                                 : std::vector<int>();
            if (!grouped.empty())
            {
                // Bar groups name their grade by its label, which stays with the code's grade:
                // a curve kept in a user grade would never reach them.
                *data.getMaterials() = before;
                throw BadPageMember(
                    Kavro::Win32::LogSafe(Kavro::to_string(data.Grade(type, iGrade).Name())) +
                    " is a standard grade of the design code, and bar groups of " +
                    (grouped.size() == 1 ? "section " : "sections ") + NumberList(grouped) +
                    " name it by its label: its curve stays the code's. Duplicate the grade, "
                    "paste the curve on the copy and give the groups the copy.");
            }
            used = data.IsGradeUsed(type, iGrade);
            kept = data.KeepEditedGrade(type, iGrade);
        }
        if (done && kept != iGrade)
        {
            // A standard grade keeps the code's law; the curve lives on in a user grade, which
            // the sections now use, as they would once the project is opened again.
            if (used)
            {
                ResetAllTaskResults();
                const AnalysisCasePauser pause;
                for (PellixSection& section : data.Sections())
                    facade.generateRebar(section);
            }
            ShowSnackbar(Kavro::Win32::LogSafe(Kavro::to_string(data.Grade(type, iGrade).Name())) +
                             " is a standard grade of the design code: the curve is kept in the "
                             "new grade " +
                             Kavro::Win32::LogSafe(Kavro::to_string(data.Grade(type, kept).Name())) +
                             (used ? ", which the sections that used it now use." : "."),
                         kInfo);
            SendMaterialGrade(type, kept);
            SendSections();
        }
        else if (done)
            SendMaterialGrade(type, iGrade);
        else if (!error.empty())
            ShowSnackbar(error, kInfo);
        else
            ShowSnackbar(import ? "Unable to import points" : "Unable to paste points", kError);
    }
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSetUnits(const std::wstring& /*name*/,
                                                rapidjson::Document& payload)
{
    Kavro::PellixApp& facade = Facade();
    CPellixData& data = *facade.pData();
    // The whole message is checked before anything changes.
    CheckUnits(payload);
    rapidjson::Document known(rapidjson::kObjectType);
    const std::vector<std::pair<std::string, int>> precisions =
        PrecisionsOf(payload, data.UnitsToJson(known.GetAllocator()));

    // Taken before the units change. The sections are told of the change with it; a profile
    // without a unit is given the millimetre it is read in, whatever this label says.
    const std::wstring unitLabel = data.Units().UnitString(Kavro::DIM_SECTION, true);

    if (CPellixData::UnitsFromJson(payload) != data.Units())
    {
        // Results worked out in the old units would be shown under the new ones.
        ResetAllTaskResults();
        {
            const AnalysisCasePauser pause;
            facade.setUnits(payload);
            facade.updateSections(false, unitLabel);
        }
        SendSections();
    }

    if (!precisions.empty())
    {
        auto places = data.UnitPrecisions();
        for (const auto& [quantity, given] : precisions)
        {
            if (given == kNoDecimalPlaces)
                places.erase(quantity);
            else
                places[quantity] = given;
        }
        const AnalysisCasePauser pause;
        data.SetUnitPrecisions(places);
    }
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSetCodes(const std::wstring& /*name*/,
                                                rapidjson::Document& payload)
{
    Pellix::CheckCodes(payload);
    // A code the program does not offer, or one that has no grade for bars the sections hold,
    // is refused here, before any result is cleared.
    static_cast<void>(Kavro::Data::Pellix9::Codes(payload));
    Kavro::PellixApp& facade = Facade();
    // Choosing the code the project has changes nothing: no grade is reset, no result cleared.
    if (!facade.pData()->SelectsCurrentCode(payload))
    {
        facade.pData()->CheckCodes(payload);
        ResetAllTaskResults();
        const AnalysisCasePauser pause;
        facade.setCodes(payload);
        facade.updateSections(true, std::wstring());
    }
    SendMaterials();
    SendUsedMaterials();
    SendSections();
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSetGrade(const std::wstring& /*name*/,
                                                rapidjson::Document& payload)
{
    Pellix::ObjectPayload(payload);
    Kavro::PellixApp& facade = Facade();
    CPellixData& data = *facade.pData();
    const MatType type = MaterialTypeOf(payload, "material");
    const int iGrade =
        type != kNoMaterialType ? IndexOf(payload, "iGrade", data.NumGrade(type)) : -1;

    rapidjson::Document edit;
    edit.CopyFrom(payload, edit.GetAllocator());
    if (type != kNoMaterialType)
    {
        // The grade edit reads the material by its own kind name; the page may write it in
        // capitals or as "rebar".
        edit["material"].SetString(Pellix::KindName(type).c_str(), edit.GetAllocator());
        if (const rapidjson::Value* definition = FindMember(edit, "definition"))
            CheckGradeNames(data, type, iGrade, *definition);
        // Refused before any result is cleared: an edit that the project file could not hold
        // would make the saved project one that no longer opens.
        std::string refusal;
        {
            const AnalysisCasePauser pause;
            refusal = data.GradeEditRefusal(edit);
        }
        if (!refusal.empty())
            throw BadPageMember(refusal);
    }

    // Cleared first: no pass may compute with the new grade on the old solution.
    ResetAllTaskResults();
    bool used = false;
    int kept = iGrade;
    {
        const AnalysisCasePauser pause;
        if (type != kNoMaterialType)
            used = data.IsGradeUsed(type, iGrade);
        kept = facade.setGrade(edit);
        facade.updateSections(false, std::wstring());
    }
    const std::string recomputed =
        type != kNoMaterialType && kept >= 0 ? RecomputedOwnValuesText(data, type, kept) : "";
    if (type == kNoMaterialType)
        ShowSnackbar("Unrecognised material type", kError);
    else if (kept >= 0 && kept != iGrade)
    {
        // A standard grade keeps the code's values; the edit lives on in a new user grade,
        // which the sections that used the standard grade now use.
        SendMaterials();
        SendMaterialGrade(type, kept);
        SendIsNewToMaterial({type, kept});
        ShowSnackbar(Kavro::Win32::LogSafe(Kavro::to_string(data.Grade(type, iGrade).Name())) +
                         " is a standard grade of the design code: the edit is kept in the new "
                         "grade " +
                         Kavro::Win32::LogSafe(Kavro::to_string(data.Grade(type, kept).Name())) +
                         (used ? ", which the sections that used it now use." : "."),
                     kInfo);
    }
    else
        SendMaterialGrade(type, iGrade);
    if (!recomputed.empty())
        ShowSnackbar(recomputed, kInfo);
    SendSections();
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleResetGrade(const std::wstring& /*name*/,
                                                  rapidjson::Document& payload)
{
    Pellix::ObjectPayload(payload);
    Kavro::PellixApp& facade = Facade();
    CPellixData& data = *facade.pData();
    const MatType type = MaterialTypeOf(payload, "material");
    const int iGrade =
        type != kNoMaterialType ? IndexOf(payload, "iGrade", data.NumGrade(type)) : -1;

    // Cleared first: no pass may compute with the reset grade on the old solution.
    ResetAllTaskResults();
    {
        const AnalysisCasePauser pause;
        if (type != kNoMaterialType)
            facade.resetGrade(type, iGrade);
        facade.updateSections(false, std::wstring());
    }
    if (type == kNoMaterialType)
        ShowSnackbar("Unrecognised material type", kError);
    else
        SendMaterialGrade(type, iGrade);
    SendSections();
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleAddComponent(const std::wstring& /*name*/,
                                                    rapidjson::Document& payload)
{
    Kavro::PellixApp& facade = Facade();
    const int iSec = IndexOf(payload, "iSec", facade.pData()->NumSections());
    ClearResultsOfSection(iSec);

    std::vector<std::string> errors;
    if (facade.preSolutionChecksPassed(errors, iSec))
    {
        rapidjson::Document reply(rapidjson::kObjectType);
        reply.AddMember("iSec", iSec, reply.GetAllocator());
        m_browser.ExecuteJavaScript("addNewComponent",
                                    Kavro::Util::JSONUtility::GetJsonString(reply), true);
    }
    else
    {
        std::string text = errors.size() == 1 ? "The following error was found, "
                                              : "The following errors were found, ";
        text += "please fix before before adding a new component: ";
        for (const std::string& error : errors)
            text += error + " ";
        ShowSnackbar(text, kError);
    }
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSetSection(const std::wstring& /*name*/,
                                                  rapidjson::Document& payload)
{
    Kavro::PellixApp& facade = Facade();
    CPellixData& data = *facade.pData();
    const rapidjson::Value* definition = FindMember(payload, "definition");
    // Checked whole first: the readers would take a member of another kind as none.
    if (definition != nullptr)
        Pellix::CheckSectionDefinition(*definition);
    // With a definition the section one past the end is the new section the page adds.
    const int iSec = IndexOf(payload, "iSec", data.NumSections() + (definition != nullptr ? 1 : 0));
    if (definition != nullptr)
        Pellix::CheckHandPlacedBars(facade, iSec, *definition);

    if (FindMember(payload, "isDuplicate") != nullptr && FindMember(payload, "iSecOrigin"))
    {
        const int origin = IndexOf(payload, "iSecOrigin", data.NumSections());
        const std::vector<Kavro::Data::CSecComp>& components =
            data.getSection(origin).m_section.Components();
        if (!components.empty())
            PellixLogger::LogDuplicateSection(components.front());
    }
    if (const rapidjson::Value* name = FindMember(payload, "template"); name && name->IsString())
        PellixLogger::LogAddSection(std::string(name->GetString(), name->GetStringLength()));

    bool cleared = false;
    if (definition != nullptr)
    {
        if (StageSectionDefinition(iSec, *definition))
        {
            ClearResultsOfSection(iSec);
            facade.setSection(iSec, *definition);
            cleared = true;
        }
    }
    if (iSec >= data.NumSections())
        throw BadPageMember("The page's message \"_setSection\" names section " +
                            std::to_string(iSec + 1) + ", which does not exist.");

    SendTaskGuids(iSec);

    rapidjson::Document reply(rapidjson::kObjectType);
    auto& allocator = reply.GetAllocator();
    if (cleared)
        reply.AddMember("clearTaskResults", true, allocator);
    reply.AddMember("iSec", iSec, allocator);
    reply.AddMember("properties", facade.sectionProperties(iSec, allocator), allocator);
    reply.AddMember("extents", data.getSection(iSec).extentsToJson(allocator), allocator);
    reply.AddMember("rebarPercentage", facade.rebarPercentage(iSec), allocator);
    reply.AddMember("sectionLinks", facade.SectionLinksToJson(iSec, allocator), allocator);
    m_browser.ExecuteJavaScript("setSectionData", Kavro::Util::JSONUtility::GetJsonString(reply),
                                true);

    SendUsedMaterials();
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleDeleteSection(const std::wstring& /*name*/,
                                                     rapidjson::Document& payload)
{
    Breadcrumb("Section.DeleteSection");
    Kavro::PellixApp& facade = Facade();
    const int iSec = IndexOf(payload, "iSec", facade.pData()->NumSections());
    facade.pData()->ClearSectionCasesFromAnalysisQueue(iSec, true);
    facade.deleteSection(iSec);
    SendUsedMaterials();
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleAddTask(const std::wstring& /*name*/,
                                               rapidjson::Document& payload)
{
    Breadcrumb("Section.AddTask");
    Kavro::PellixApp& facade = Facade();
    const rapidjson::Value& definition = Pellix::AnyMember(payload, "taskDefinition");
    // Anything but a whole task would be added as a default task.
    Pellix::CheckTaskDefinition(definition);
    const AnalysisTask task(definition);
    const int iSec = IndexOf(payload, "iSec", facade.pData()->NumSections());
    const int iTask = TaskCount(*facade.pData(), iSec);
    Pellix::CheckPreloadReference(task, iTask);
    Pellix::CheckTaskEdit(facade, iSec, iTask, task);
    facade.addTask(iSec, task);
    SendTaskGuid(iSec, iTask);
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleDeleteTask(const std::wstring& /*name*/,
                                                  rapidjson::Document& payload)
{
    Breadcrumb("Section.DeleteTask");
    Kavro::PellixApp& facade = Facade();
    const CPellixData& data = *facade.pData();
    const int iSec = IndexOf(payload, "iSec", data.NumSections());
    const int iTask = IndexOf(payload, "iTask", TaskCount(data, iSec));
    if (facade.IsTaskReferenced(iSec, iTask))
        ShowSnackbar("Cannot delete the task " + std::to_string(iTask + 1) +
                         " as it is referenced in another task(s).",
                     kError);
    else
        facade.deleteTask(iSec, iTask);
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSendCaseDefinitions(const std::wstring& /*name*/,
                                                           rapidjson::Document& payload)
{
    Kavro::PellixApp& facade = Facade();
    CPellixData& data = *facade.pData();
    // The first element names the section and task; a later element may name its own, and its
    // case belongs there.
    const int firstSec = IndexOf(payload[0], "iSec", data.NumSections());
    const int firstTask = IndexOf(payload[0], "iTask", TaskCount(data, firstSec));

    struct Edit
    {
        int iSec;
        int iTask;
        int iCase;
        const rapidjson::Value* component[3];
    };
    // Every element is checked before anything changes: a refused one leaves all cases as
    // they were.
    std::vector<Edit> edits;
    edits.reserve(payload.Size());
    for (const rapidjson::Value& element : payload.GetArray())
    {
        Edit edit{};
        edit.iSec = FindMember(element, "iSec") != nullptr
                        ? IndexOf(element, "iSec", data.NumSections())
                        : firstSec;
        edit.iTask = FindMember(element, "iTask") != nullptr
                         ? IndexOf(element, "iTask", TaskCount(data, edit.iSec))
                         : firstTask;
        if (edit.iSec != firstSec && FindMember(element, "iTask") == nullptr)
            throw BadPageMember("The page's message names section " +
                                std::to_string(edit.iSec + 1) +
                                " for a case without naming its task.");
        const long long caseCount =
            static_cast<long long>(data.getSection(edit.iSec)
                                       .Tasks()[static_cast<std::size_t>(edit.iTask)]
                                       .m_cases.size());
        try
        {
            edit.iCase = IndexOf(element, "iCase", caseCount + kMaxCaseGrowth);
        }
        catch (const BadPageMember& error)
        {
            ShowSnackbar(std::string(error.what()) + " A message adds at most " +
                             std::to_string(kMaxCaseGrowth) + " cases to a task.",
                         kError);
            return RowEnd::Finish;
        }
        const char* const keys[3] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i)
        {
            const rapidjson::Value* value = FindMember(element, keys[i]);
            edit.component[i] = value != nullptr && value->IsNumber() ? value : nullptr;
        }
        edits.push_back(edit);
    }

    // The tasks in the order the message first names them, each with its changed cases.
    struct Changed
    {
        int iSec;
        int iTask;
        std::vector<int> cases;
    };
    std::vector<Changed> changed;
    std::vector<const Edit*> refused;
    {
        // The analysis pass copies the task's cases and cache.
        const AnalysisCasePauser pause;
        for (const Edit& edit : edits)
        {
            const PellixSection& section = data.getSection(edit.iSec);
            AnalysisTask& task = data.getSection(edit.iSec).Task(edit.iTask);
            Vec3<double> input{0.0, 0.0, 0.0};
            if (edit.iCase < static_cast<int>(task.m_cases.size()))
                input = task.m_cases[static_cast<std::size_t>(edit.iCase)].m_input;
            double* const slots[3] = {&input.x, &input.y, &input.z};
            bool given = false;
            for (int i = 0; i < 3; ++i)
                if (edit.component[i] != nullptr)
                {
                    *slots[i] = edit.component[i]->GetDouble();
                    given = true;
                }
            if (section.IsCaseUsedForComponentPreload(edit.iTask, edit.iCase) &&
                std::fabs(input.x) < kZeroInput && std::fabs(input.y) < kZeroInput &&
                std::fabs(input.z) < kZeroInput)
            {
                refused.push_back(&edit);
                continue;
            }
            facade.setCaseInput(edit.iSec, edit.iTask, edit.iCase, input);
            if (!given)
                continue;
            data.getSection(edit.iSec).Task(edit.iTask).RemoveKeyFromCache(edit.iCase);
            auto entry = std::find_if(changed.begin(), changed.end(),
                                      [&](const Changed& each) {
                                          return each.iSec == edit.iSec && each.iTask == edit.iTask;
                                      });
            if (entry == changed.end())
                entry = changed.insert(changed.end(), Changed{edit.iSec, edit.iTask, {}});
            if (std::find(entry->cases.begin(), entry->cases.end(), edit.iCase) ==
                entry->cases.end())
                entry->cases.push_back(edit.iCase);
        }
    }
    for (const Edit* edit : refused)
        ShowSnackbar("Case " + std::to_string(edit->iCase + 1) + " of task " +
                         std::to_string(edit->iTask + 1) +
                         " cannot be deleted as it is referenced in another task.",
                     kInfo);

    for (const Changed& each : changed)
    {
        SendCaseInputs(each.iSec, each.iTask, each.cases);
        if (data.getSection(each.iSec).Tasks()[static_cast<std::size_t>(each.iTask)].m_result)
            QueueCasesForAnalysis(each.iSec, each.iTask, each.cases, true);
    }
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleUpdateCreepCurves(const std::wstring& /*name*/,
                                                         rapidjson::Document& payload)
{
    const rapidjson::Value& given = Pellix::AnyMember(payload, "creepCoefficient");
    const double coefficient = given.IsNumber() ? given.GetDouble() : 0.0;
    if (const std::string problem = AnalysisTask::CreepCoefficientProblem(coefficient);
        !problem.empty())
        throw BadPageMember("The page's message has a creep coefficient that " + problem + ".");

    const CPellixData& data = *Facade().pData();
    rapidjson::Document reply(rapidjson::kArrayType);
    auto& allocator = reply.GetAllocator();
    const rapidjson::Value& curves = Pellix::AnyMember(payload, "curvesToUpdate");
    // Only concrete grades creep; a name no concrete grade has gets no curve.
    std::vector<std::string> unknown;
    if (curves.IsArray())
        for (const rapidjson::Value& element : curves.GetArray())
        {
            const rapidjson::Value* definition = FindMember(element, "definition");
            const rapidjson::Value* name =
                definition != nullptr ? FindMember(*definition, "name") : nullptr;
            if (name == nullptr || !name->IsString())
                continue;
            const std::string gradeName(name->GetString(), name->GetStringLength());
            if (data.FindMaterial(Kavro::to_wstring(gradeName), Kavro::MAT_CONCRETE).first ==
                Kavro::MAT_NOTFOUND)
            {
                unknown.push_back(gradeName);
                continue;
            }
            try
            {
                const Kavro::Data::Design::CMatCurveParam creep =
                    data.CreepCurve(gradeName, coefficient, 1.0);
                rapidjson::Value entry(rapidjson::kObjectType);
                entry.AddMember("creepCurve", creep.curvesToJson(allocator), allocator);
                entry.AddMember("gradeName", rapidjson::Value(gradeName.c_str(), allocator),
                                allocator);
                reply.PushBack(entry, allocator);
            }
            catch (const std::exception& error)
            {
                Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                                  std::string("A creep curve could not be made: ") + error.what());
            }
        }
    m_browser.ExecuteJavaScript("setCreepCurve", Kavro::Util::JSONUtility::GetJsonString(reply),
                                true);
    for (const std::string& gradeName : unknown)
        ShowSnackbar("No concrete grade is named " + Kavro::Win32::LogSafe(gradeName) +
                         ": there is no creep curve for it.",
                     kError);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleDeleteGrade(const std::wstring& /*name*/,
                                                   rapidjson::Document& payload)
{
    CPellixData& data = *Facade().pData();
    const std::string name = Pellix::StringMember(payload, "name");
    const rapidjson::Value* isNew = FindMember(payload, "isNew");
    try
    {
        const std::pair<MatType, int> grade =
            data.FindMaterial(Kavro::to_wstring(name), static_cast<MatType>(kNoMaterialType));
        {
            const AnalysisCasePauser pause;
            data.DeleteGradeFromMaterials(name);
            data.AdjustGradeIndices(grade);
        }
        m_browser.ExecuteJavaScript(Pellix::kDeleteGradeFromListName, BuildDeletedGradeJson(grade),
                                    true);
        SendSections();
        if (!(isNew != nullptr && isNew->IsBool() && isNew->GetBool()))
            ShowSnackbar("User-defined grade " + Kavro::Win32::LogSafe(name) + " has been deleted",
                         kSuccess);
    }
    catch (const Kavro::Data::Pellix::MaterialGradeException& error)
    {
        ShowSnackbar(error.what(), kError);
        return RowEnd::NoFinish;
    }
    UpdateModifiedState();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleAddMaterial(const std::wstring& /*name*/,
                                                   rapidjson::Document& payload)
{
    Pellix::ObjectPayload(payload);
    CPellixData& data = *Facade().pData();
    std::pair<MatType, int> grade;
    {
        const AnalysisCasePauser pause;
        grade = data.AddNewMaterial(payload);
    }
    if (grade.first != kNoMaterialType && grade.second != -1)
    {
        SendMaterialGrade(grade.first, grade.second);
        if (FindMember(payload, "isDuplicate") != nullptr)
            PellixLogger::LogMaterialEvent("Material.Add", &data, grade.first, grade.second);
        else
            SendIsNewToMaterial(grade);
    }
    UpdateModifiedState();
    return RowEnd::Finish;
}
