// The page-message dispatcher: the table of rows, the order in which names are tested, the
// payload's parse and tested members, the finishing step, and the rows that belong to the
// window itself (program information, recent files, preferences, saving, clipboard, links,
// exit and usage events).

#include "app/MainWindow.h"

#include "VmData/ModelData.h"
#include "VmData/VmSentry.h"
#include "VmUtil/Json.h"
#include "VmUtil/PathText.h"
#include "VmUtil/StringConv.h"
#include "app/EditPayloads.h"
#include "app/PagePayload.h"
#include "app/PellixUI.h"
#include "app/ProgramInfo.h"
#include "app/ShellHelpers.h"
#include "support/ClipBoard.h"
#include "support/Registry.h"
#include "usage/PellixLogger.h"
#include "win32/Log.h"
#include "win32/Services.h"

#include <filesystem>
#include <system_error>

namespace
{

using Pellix::Breadcrumb;
using Pellix::kModelFileExtension;
using Pellix::kModelFileFilter;
using Pellix::kPickModelFile;

using Kavro::Data::PellixLogger;
using Pellix::AnyMember;
using Pellix::BoolMember;
using Pellix::FindMember;
using Pellix::IndexMember;
using Pellix::IntMember;
using Pellix::StringMember;

/// The parse stack the payload's document starts with; it grows on the heap when needed.
constexpr std::size_t kParseStackBytes = 1024;

/// The most characters of a failure's own text that are shown and logged. Its quotes of the
/// page's input are cut shorter where it is made; this bounds any it does not cut.
constexpr std::size_t kMaxFailureText = 1000;


/// What a tested member must be for its row to run.
enum class MemberKind
{
    // Passes for a value of any JSON type, null included; the handler has to deal with the type
    // itself.
    Present,
    // Whole or fractional: both 3 and 3.5 pass.
    Number,
    // Narrower than Number: the value must be written as a whole number and fit a signed 32-bit
    // int. 3 passes, while 3.0 and 3000000000 do not.
    Integer,
    String
};

// One entry of a row's list of demands, such as {"iSec", K::Number}. The key is a bare pointer, so
// it has to be a string literal or something else that lives as long as the table.
struct TestedMember
{
    const char* key;
    MemberKind kind;
};

// How a row's names are compared with the name the page sent. Both ways are case-sensitive.
enum class NameMatch
{
    Exact,
    /// Every name that begins with the row's one name.
    Prefix
};

// Tests the type alone, never the range: an index of -1 or 999 passes as a Number, so handlers
// still have to check indices against the model.
bool IsOfKind(const rapidjson::Value& value, MemberKind kind)
{
    // There is no default label, so that a compiler can warn when a new MemberKind is left out
    // here.
    switch (kind)
    {
    case MemberKind::Present:
        return true;
    case MemberKind::Number:
        return value.IsNumber();
    case MemberKind::Integer:
        return value.IsInt();
    case MemberKind::String:
        return value.IsString();
    }
    // Reached only by a value outside the enumerators; the member then counts as unfit and the row
    // does not run.
    return false;
}

/// "sendCaseDefinitions": an array whose first element is an object with numeric "iSec" and
/// "iTask".
bool IsCaseDefinitionList(const rapidjson::Value& payload)
{
    // The order matters: Empty() may only be asked of an array, and payload[0] needs at least one
    // element. [{"iSec":0,"iTask":2}] gets past this line, while [] and {"iSec":0} stop here.
    // Elements after the first are not looked at, so the handler cannot take their shape for
    // granted.
    if (!payload.IsArray() || payload.Empty() || !payload[0].IsObject())
        return false;
    const rapidjson::Value* section = FindMember(payload[0], "iSec");
    const rapidjson::Value* task = FindMember(payload[0], "iTask");
    return section != nullptr && section->IsNumber() && task != nullptr && task->IsNumber();
}

// Precondition: the value is a string, which callers test with IsString() first. The length is
// passed along, so a text with a zero character inside is copied whole instead of being cut there.
std::string Utf8(const rapidjson::Value& text)
{
    return std::string(text.GetString(), text.GetStringLength());
}

// For handlers that check their members themselves instead of listing them in the table. The
// difference shows in the ending: those handlers answer Finish when a member is missing, so the
// busy indicator is still reset, whereas a failed table test ends with NoFinish.
bool AllPresent(const rapidjson::Value& payload, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (FindMember(payload, key) == nullptr)
            return false;
    return true;
}

} // namespace

// One line of the dispatch table: which names it answers, what the payload must hold, and the
// member function to run. The rows in PageRows() are filled in by position, so the fields must
// keep this order, and a new field in the middle means changing every row.
struct CMainWindow::PageRow
{
    /// Exact names, or the one prefix of a NameMatch::Prefix row.
    std::vector<std::wstring> names;
    NameMatch match = NameMatch::Exact;
    /// Rows that read no payload run before it is parsed.
    bool readsPayload = true;
    /// Members without which the message ends at once, with no reply and no finishing step.
    std::vector<TestedMember> tested;
    /// A further test of that kind, for payloads that are not objects.
    bool (*testPayload)(const rapidjson::Value& payload) = nullptr;
    // Must be set in each row: DispatchPageMessage calls through it without testing for null.
    RowHandler handler = nullptr;

    // True when one of the row's names fits. With the prefix "save", the names "save",
    // "saveAsFile" and "saveAndExit" all match, but "_saveCodePreference" does not, because its
    // underscore comes first.
    bool Matches(const std::wstring& name) const
    {
        for (const std::wstring& rowName : names)
            if (match == NameMatch::Exact ? name == rowName : name.starts_with(rowName))
                return true;
        return false;
    }

    // Every listed member has to be there with the right kind, and testPayload, if given, has to
    // agree as well. A row with an empty list and no testPayload accepts whatever was parsed,
    // which leaves the checking to its handler.
    bool HasTestedMembers(const rapidjson::Value& payload) const
    {
        for (const TestedMember& member : tested)
        {
            // The first member that is missing or of the wrong kind settles it. For {"iSec":"1"} a
            // row asking for iSec as K::Number refuses, since the value is text, while one asking
            // for K::Present accepts.
            const rapidjson::Value* value = FindMember(payload, member.key);
            if (value == nullptr || !IsOfKind(*value, member.kind))
                return false;
        }
        return testPayload == nullptr || testPayload(payload);
    }
};

// The table that ties page message names to handlers. Rows are tried from top to bottom and the
// first match wins, so a Prefix row must stand below any exact name that begins with its prefix,
// or that name would never reach its own row.
const std::vector<CMainWindow::PageRow>& CMainWindow::PageRows()
{
    using K = MemberKind;
    // Names the third value of a row, which would otherwise be a bare false among the other
    // positional values.
    constexpr bool kNoPayload = false;
    constexpr NameMatch kExact = NameMatch::Exact;
    // Built once, on the first call, and kept until the program ends, so references to rows stay
    // valid. To add a message, add a row here and a handler with the RowHandler signature; list in
    // the row the members without which the handler should not start.
    static const std::vector<PageRow> rows = {
        // Answered at once, without the finishing step.
        {{L"getProgramInfo"}, kExact, kNoPayload, {}, nullptr, &CMainWindow::HandleGetProgramInfo},
        {{L"getRecentFiles"}, kExact, kNoPayload, {}, nullptr, &CMainWindow::HandleGetRecentFiles},
        // No payload.
        {{L"_saveHideWhatsNewPreference"},
         kExact,
         kNoPayload,
         {},
         nullptr,
         &CMainWindow::HandleSaveHideWhatsNewPreference},
        {{L"getMaterials"}, kExact, kNoPayload, {}, nullptr, &CMainWindow::HandleGetMaterials},
        {{L"getUsedMaterials"},
         kExact,
         kNoPayload,
         {},
         nullptr,
         &CMainWindow::HandleGetUsedMaterials},
        {{L"getSectionCatalogue"},
         kExact,
         kNoPayload,
         {},
         nullptr,
         &CMainWindow::HandleGetSectionCatalogue},
        {{L"_loadUnitPreferences"},
         kExact,
         kNoPayload,
         {},
         nullptr,
         &CMainWindow::HandleLoadUnitPreferences},
        // With the payload.
        {{L"_new"}, kExact, true, {}, nullptr, &CMainWindow::HandleNew},
        {{L"_print"}, kExact, true, {}, nullptr, &CMainWindow::HandlePrint},
        {{L"_open"}, kExact, true, {}, nullptr, &CMainWindow::HandleOpen},
        {{L"save"}, NameMatch::Prefix, true, {}, nullptr, &CMainWindow::HandleSave},
        {{L"_copyTaskData"}, kExact, true, {}, nullptr, &CMainWindow::HandleCopyTaskData},
        {{L"_saveCodePreference"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleSaveCodePreference},
        {{L"_saveUnitPreferences"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleSaveUnitPreferences},
        {{L"_printReport"}, kExact, true, {}, nullptr, &CMainWindow::HandlePrintReport},
        {{L"_importMatCurvePoints", L"_pasteMatCurvePoints"},
         kExact,
         true,
         {{"materialType", K::String},
          // Any number: one that names no grade is answered with the indices there are.
          {"iGrade", K::Number},
          {"loadState", K::String},
          {"sign", K::String}},
         nullptr,
         &CMainWindow::HandleMatCurvePoints},
        {{L"_setTitles"}, kExact, true, {}, nullptr, &CMainWindow::HandleSetTitles},
        {{L"_setUnits"}, kExact, true, {}, nullptr, &CMainWindow::HandleSetUnits},
        {{L"_setCodes"}, kExact, true, {}, nullptr, &CMainWindow::HandleSetCodes},
        {{L"_setGrade"}, kExact, true, {}, nullptr, &CMainWindow::HandleSetGrade},
        {{L"_resetGrade"}, kExact, true, {}, nullptr, &CMainWindow::HandleResetGrade},
        {{L"_addComponent"},
         kExact,
         true,
         {{"iSec", K::Number}},
         nullptr,
         &CMainWindow::HandleAddComponent},
        {{L"_setSection"},
         kExact,
         true,
         {{"iSec", K::Number}},
         nullptr,
         &CMainWindow::HandleSetSection},
        {{L"_deleteSection"},
         kExact,
         true,
         {{"iSec", K::Present}},
         nullptr,
         &CMainWindow::HandleDeleteSection},
        {{L"_addTask"},
         kExact,
         true,
         {{"iSec", K::Present}, {"taskDefinition", K::Present}},
         nullptr,
         &CMainWindow::HandleAddTask},
        {{L"_updateTask"}, kExact, true, {}, nullptr, &CMainWindow::HandleUpdateTask},
        {{L"_updateTask2dOptions"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleUpdateTask2dOptions},
        {{L"_task2dChartActivated"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleTask2dChartActivated},
        {{L"_updateTaskMoreCharts"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleUpdateTaskMoreCharts},
        {{L"_deleteTask"},
         kExact,
         true,
         {{"iSec", K::Present}, {"iTask", K::Present}},
         nullptr,
         &CMainWindow::HandleDeleteTask},
        {{L"copyText"}, kExact, true, {}, nullptr, &CMainWindow::HandleCopyText},
        {{L"preSolutionChecks"}, kExact, true, {}, nullptr, &CMainWindow::HandlePreSolutionChecks},
        {{L"getResultMesh"}, kExact, true, {}, nullptr, &CMainWindow::HandleGetResultMesh},
        {{L"sendCaseDefinitions"},
         kExact,
         true,
         {},
         &IsCaseDefinitionList,
         &CMainWindow::HandleSendCaseDefinitions},
        {{L"_getCaseDetails"},
         kExact,
         true,
         {{"iSec", K::Present}, {"iTask", K::Present}, {"iCase", K::Present}},
         nullptr,
         &CMainWindow::HandleGetCaseDetails},
        {{L"_createCsv"},
         kExact,
         true,
         {{"iSec", K::Present},
          {"iTask", K::Present},
          {"exportOptions", K::Present},
          {"casesArray", K::Present}},
         nullptr,
         &CMainWindow::HandleCreateCsv},
        {{L"_getCaseReportData"},
         kExact,
         true,
         {{"iSec", K::Present},
          {"iTask", K::Present},
          {"exportOptions", K::Present},
          {"casesArray", K::Present}},
         nullptr,
         &CMainWindow::HandleGetCaseReportData},
        {{L"_updateCreepCurves"},
         kExact,
         true,
         {{"curvesToUpdate", K::Present}, {"creepCoefficient", K::Present}},
         nullptr,
         &CMainWindow::HandleUpdateCreepCurves},
        {{L"_openHyperlink"}, kExact, true, {}, nullptr, &CMainWindow::HandleOpenHyperlink},
        {{L"_exitWithoutSaving"}, kExact, true, {}, nullptr, &CMainWindow::HandleExitWithoutSaving},
        {{L"_deleteGrade"},
         kExact,
         true,
         {{"name", K::Present}},
         nullptr,
         &CMainWindow::HandleDeleteGrade},
        {{L"_getClipboardData"}, kExact, true, {}, nullptr, &CMainWindow::HandleGetClipboardData},
        {{L"_importDxfSection"}, kExact, true, {}, nullptr, &CMainWindow::HandleImportDxfSection},
        {{L"_fetchTaskAnalysisProgressStatus"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleFetchTaskAnalysisProgressStatus},
        {{L"_logAnalysisTabSelectEvent"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleLogAnalysisTabSelectEvent},
        {{L"_logResultsViewEvent"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleLogResultsViewEvent},
        {{L"_logResultsManipulateEvent"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleLogResultsManipulateEvent},
        {{L"_logResultsExportEvent"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleLogResultsExportEvent},
        {{L"_addMaterial"}, kExact, true, {}, nullptr, &CMainWindow::HandleAddMaterial},
        {{L"_logAddMaterialEvent"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleLogAddMaterialEvent},
        {{L"_logUpdateMaterialEvent"},
         kExact,
         true,
         {},
         nullptr,
         &CMainWindow::HandleLogUpdateMaterialEvent},
    };
    return rows;
}

// Entry point for a message from the page: runs the matching row, reports a failure, then resets
// the busy indicator unless the row answered NoFinish. The texts are taken by value, so the
// references handed to the handler stay valid even when that handler closes the window.
void CMainWindow::ExecuteNativeCodeFromJavaScript(std::wstring functionName, std::wstring jsonText)
{
    // Nothing may leave: the browser host does not catch, and on GTK an exception out of a
    // handler ends the message loop, so the program.
    RowEnd end = RowEnd::Finish;
    try
    {
        // If this throws, the assignment does not happen and end keeps its starting value Finish.
        // A failed message therefore still has the busy indicator reset below, and the page is not
        // left waiting.
        end = DispatchPageMessage(functionName, jsonText);
    }
    catch (const std::exception& error)
    {
        ReportFailedMessage(functionName, error.what());
    }
    catch (...)
    {
        ReportFailedMessage(functionName, "an error of unknown kind");
    }
    // The window may be gone: a row that closed it answers NoFinish.
    if (end == RowEnd::NoFinish)
        return;
    // A second try block, because the first no longer covers this call and an exception here must
    // not get out either. This failure is only logged; no message is shown to the user.
    try
    {
        SetLoading(false, std::string());
    }
    catch (const std::exception& error)
    {
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Error,
                          std::string("The page's busy indicator could not be reset: ") +
                              error.what());
    }
}

// Finds the row, parses and tests the payload if the row reads one, then calls the handler. It may
// throw; the caller turns that into a log entry and a snackbar. No handler has run when parsing or
// testing fails, so the model is unchanged at that point.
CMainWindow::RowEnd CMainWindow::DispatchPageMessage(const std::wstring& name,
                                                     const std::wstring& jsonText)
{
    const std::vector<PageRow>& rows = PageRows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const PageRow& r) { return r.Matches(name); });
    // A name that no row knows is not an error: nothing runs and nothing is logged, but Finish
    // still resets the busy indicator.
    if (row == rows.end())
        return RowEnd::Finish;

    // Stays a JSON null for rows that read no payload. Their handlers are given it all the same,
    // since all handlers share one signature, and must not look for members in it.
    rapidjson::Document payload(nullptr, kParseStackBytes);
    if (row->readsPayload)
    {
        if (!Pellix::ParsePagePayload(jsonText, payload))
            throw Pellix::BadPageMember("The page's message is nested more than " +
                                        std::to_string(Pellix::kMaxPayloadDepth) + " levels deep.");
        // Comes after the parse and before the handler, so a handler may rely on the members its
        // row lists, though only on their kind and not on their values.
        if (!row->HasTestedMembers(payload))
            return RowEnd::NoFinish;
    }
    // The name is passed on because a row can stand for several: HandleMatCurvePoints serves an
    // import and a paste message, and the save row serves every name with its prefix.
    return (this->*row->handler)(name, payload);
}

// Writes the failure to the log and shows the same text on the page. It is noexcept because it
// runs inside the catch blocks of ExecuteNativeCodeFromJavaScript, where a further exception would
// leave that function. The name is cut before it is converted, so a huge one is not converted in
// full.
void CMainWindow::ReportFailedMessage(const std::wstring& name, const std::string& what) noexcept
{
    try
    {
        // Both may quote the page's input at any length.
        const std::string text = "The message \"" +
                                 Kavro::Win32::LogSafe(Kavro::to_string(
                                     name.substr(0, Kavro::Win32::kEchoLimit + 1))) +
                                 "\" could not be carried out: " +
                                 Kavro::Win32::LogSafe(what, kMaxFailureText);
        // Logged before it is shown, so the failure is on record even if the snackbar call throws.
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Error, text);
        ShowSnackbar(text, 1);
    }
    catch (...)
    {
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Error,
                          "A failed page message could not be reported.");
    }
}

// Rows of the window itself ------------------------------------------------------------------

CMainWindow::RowEnd CMainWindow::HandleGetProgramInfo(const std::wstring& /*name*/,
                                                      rapidjson::Document& /*payload*/)
{
    // The answer travels as a script call to the page's own function, with the JSON text as its
    // argument; the handler's return value says only whether the finishing step follows.
    m_browser.ExecuteJavaScript("setProgramInfo", Pellix::ProgramInfoJson(Kavro::CProgTitles()),
                                true);
    return RowEnd::NoFinish;
}

CMainWindow::RowEnd CMainWindow::HandleGetRecentFiles(const std::wstring& /*name*/,
                                                      rapidjson::Document& /*payload*/)
{
    CWinApp* app = AfxGetApp();
    // Without an application object the list is empty, and the page still gets its setRecentFiles
    // call instead of waiting for one.
    const std::vector<KavroString<wchar_t>> files =
        app != nullptr ? GetRecentFileList(*app) : std::vector<KavroString<wchar_t>>();
    m_browser.ExecuteJavaScript("setRecentFiles", Pellix::RecentFilesJson(files), true);
    return RowEnd::NoFinish;
}

CMainWindow::RowEnd CMainWindow::HandleSaveHideWhatsNewPreference(const std::wstring& /*name*/,
                                                                  rapidjson::Document& /*payload*/)
{
    // The key is derived from the running program's file version, and the choice is stored under
    // the current user as the text "NO", not as a number.
    const std::wstring key = Pellix::PreferencesKey(Kavro::CProgTitles().FileVersion());
    // A failed write is only logged. The page is not told, and the message ends normally.
    if (!Dunmere::WriteRegistryString(HKEY_CURRENT_USER, key.c_str(), L"ShowWhatsNewDialog", L"NO"))
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                          "The what's-new preference could not be stored.");
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleGetSectionCatalogue(const std::wstring& /*name*/,
                                                           rapidjson::Document& /*payload*/)
{
    m_browser.ExecuteJavaScript("setSectionCatalogue", GetSectionCatalogue(), true);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSave(const std::wstring& name, rapidjson::Document& payload)
{
    // The row matched by prefix only, so the full name is handed on for SaveSequence to tell the
    // variants apart.
    return SaveSequence(name, payload);
}

// Carries out every save message in the same order: choose the path, write, handle failure, then
// do what the name asks for next. "saveAsFile" always asks for a path, "saveAndExit" closes the
// window, "saveAndNewFile" starts a new project and "saveAndOpenFile" opens another. Any other
// name with the prefix, such as plain "save", just saves and says so. The follow-up runs only
// after a successful save, so a failure or a cancelled dialog never closes or replaces the
// project.
CMainWindow::RowEnd CMainWindow::SaveSequence(const std::wstring& name,
                                              const rapidjson::Value& payload)
{
    Breadcrumb("Model." + Kavro::to_string(name));
    Kavro::PellixApp& facade = Facade();
    // Copied before anything is written, because the failure branch puts this path back.
    const std::filesystem::path previousPath = facade.pData()->FilePath();

    const bool saveAs = name == L"saveAsFile";
    // For a save without a dialog this is already the final path. Otherwise it is what the dialog
    // starts from, and the dialog's choice is read from it afterwards.
    std::wstring target = saveAs ? std::wstring(kPickModelFile) : Kavro::WideFromPath(previousPath);
    std::error_code ignored;
    // The error_code overload does not throw: a path that cannot be examined counts as missing,
    // and the user is asked. So a project never saved, or one whose file has been moved or
    // deleted, gets the dialog even for plain "save".
    const bool askForPath = saveAs || !std::filesystem::exists(previousPath, ignored);

    bool saved = false;
    // Separates a save that failed from a dialog the user cancelled. After a cancel, saved and
    // attempted are both false and reason is empty, so the path is not touched and the short text
    // "File not saved" is shown.
    bool attempted = false;
    std::string reason;
    if (!askForPath)
    {
        attempted = true;
        saved = facade.Save(previousPath, false, reason);
    }
    else if (ShowFileDialog(false, kModelFileExtension, kModelFileFilter, target))
    {
        // Recorded once a path is chosen and before the write, so the event is logged even when
        // the save then fails.
        PellixLogger::LogModelOpenEvent("SaveAs", *facade.pData());
        attempted = true;
        saved = facade.Save(Kavro::PathFromWide(target), true, reason);
    }

    if (!saved)
    {
        // A failed save leaves the project where it was, so that the next save goes there.
        if (attempted)
            facade.pData()->setFilePath(previousPath);
        if (reason.empty())
            ShowSnackbar("File not saved", 1);
        else
        {
            // The log gets the full path, while the snackbar below shows just the file name. Here
            // 1 marks a failure and 0, used further down, a success.
            Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                              "The project could not be saved to " +
                                  Kavro::Win32::LogSafe(Kavro::to_string(target)) + ": " + reason);
            // The name is the user's own text: quoted within bounds.
            ShowSnackbar("File not saved: " + reason + " (" +
                             Kavro::Win32::LogSafe(Kavro::to_string(Kavro::WideFileName(target))) +
                             ")",
                         1);
        }
        return RowEnd::Finish;
    }

    // From here on the save has succeeded. The flag must be cleared before the branches below,
    // because closing the window relies on nothing being modified.
    m_modified = false;
    UpdateWindowTitle();
    // Uses target, not previousPath, so a file saved under a new name is listed under that name.
    if (CWinApp* app = AfxGetApp())
        AddToRecentFileList(*app, target);

    if (name == L"saveAndExit")
    {
        // Has to come before OnClose(), since neither the window nor what it owns may be used
        // afterwards. For the same reason this branch returns straight away and skips the usage
        // event at the end.
        facade.pData()->ClearAllCasesFromAnalysisQueue();
        // Nothing is modified now: the window closes and is gone.
        OnClose();
        return RowEnd::NoFinish;
    }
    if (name == L"saveAndNewFile")
    {
        // Queued analysis cases belong to the project just saved, so they are dropped before
        // NewFile replaces it. The payload goes along because it describes the new project as well
        // as the save request.
        facade.pData()->ClearAllCasesFromAnalysisQueue();
        NewFile(payload);
    }
    else
    {
        // Set only when the saved project stays open or gives way to a file picked next; the
        // new-project branch leaves these fields to NewFile.
        m_fileName = Kavro::WideFileName(target);
        m_filePath = target;
        // The title names the file just written, not the one before.
        UpdateWindowTitle();
        SendFileIdentity();
        // Takes the project's text as it stands after the save, and before OpenFile can replace
        // the project.
        m_savedModelText = facade.fileString(true);
        // No "File saved!" is shown in this case, as the file dialog follows at once.
        if (name == L"saveAndOpenFile")
            OpenFile(kPickModelFile);
        else
            ShowSnackbar("File saved!", 0);
    }
    PellixLogger::LogSavingAFileEvent(*facade.pData());
    return RowEnd::Finish;
}

// Puts one task's data on the clipboard as text. The clipboard is written only if CopyTaskData
// succeeds, so its earlier contents survive when there is nothing to copy. The user is told the
// outcome either way.
CMainWindow::RowEnd CMainWindow::HandleCopyTaskData(const std::wstring& /*name*/,
                                                    rapidjson::Document& payload)
{
    const rapidjson::Value& data = AnyMember(payload, "data");
    std::string text;
    const bool copied =
        Facade().CopyTaskData(data, text) &&
        Kavro::Win32::GetService<Kavro::Win32::IClipboard>()->SetText(Kavro::to_wstring(text));
    if (copied)
        ShowSnackbar("Data copied to clipboard!", 0);
    else
        ShowSnackbar("Unable to copy clipboard", 1);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSetTitles(const std::wstring& /*name*/,
                                                 rapidjson::Document& payload)
{
    // Anything but texts would empty the titles.
    Pellix::CheckTitles(payload);
    Facade().setTitles(payload);
    // Follows setTitles so that the modified state is worked out with the new titles in place.
    UpdateModifiedState();
    return RowEnd::Finish;
}

// Copies either the whole project or a text supplied by the page. A string member "what" takes
// precedence: {"what":"all","data":"x"} copies the project and ignores x, and any other text in
// "what" copies nothing. "data" is used only when "what" is missing or is not a string. Failures
// are logged but not shown.
CMainWindow::RowEnd CMainWindow::HandleCopyText(const std::wstring& /*name*/,
                                                rapidjson::Document& payload)
{
    if (const rapidjson::Value* what = FindMember(payload, "what"); what && what->IsString())
    {
        if (Utf8(*what) == "all" && !Facade().CopyAll())
            Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                              "The project could not be copied to the clipboard.");
        return RowEnd::Finish;
    }
    if (FindMember(payload, "data") != nullptr &&
        !Kavro::Win32::GetService<Kavro::Win32::IClipboard>()->SetText(
            Kavro::to_wstring(StringMember(payload, "data"))))
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                          "The page's text could not be copied to the clipboard.");
    return RowEnd::Finish;
}

// A message without a text "link" is ignored. The view passed on points into the payload, so it is
// valid only during this call.
CMainWindow::RowEnd CMainWindow::HandleOpenHyperlink(const std::wstring& /*name*/,
                                                     rapidjson::Document& payload)
{
    // Only web and mail links are opened; anything else is refused and logged.
    if (const rapidjson::Value* link = FindMember(payload, "link"); link && link->IsString())
        Kavro::Win32::OpenUrl(std::string_view(link->GetString(), link->GetStringLength()));
    return RowEnd::NoFinish;
}

// Closes the window and discards changes. The queue is cleared and m_exitConfirmed set before
// OnClose(), because nothing of the window may be used after it; NoFinish then keeps the caller
// from touching the window.
CMainWindow::RowEnd CMainWindow::HandleExitWithoutSaving(const std::wstring& /*name*/,
                                                         rapidjson::Document& /*payload*/)
{
    Facade().pData()->ClearAllCasesFromAnalysisQueue();
    m_exitConfirmed = true;
    OnClose();
    return RowEnd::NoFinish;
}

// Sends the clipboard's text back to the page together with the index from the request, so the
// page can tell which request is being answered. For index 3 and the text "1 2" the page's
// parseToCoordinates receives {"index":3,"text":"1 2"}.
CMainWindow::RowEnd CMainWindow::HandleGetClipboardData(const std::wstring& /*name*/,
                                                        rapidjson::Document& payload)
{
    if (FindMember(payload, "index") == nullptr)
        return RowEnd::Finish;
    const int index = IntMember(payload, "index");
    HWND window = GetSafeHwnd();
    std::wstring text;
    Dunmere::CClipBoard(window).Get(text);

    rapidjson::Document reply(rapidjson::kObjectType);
    // The members added below take their memory from the reply's own allocator, so they live
    // exactly as long as the reply, which must exist until it has been turned into text.
    auto& allocator = reply.GetAllocator();
    reply.AddMember("index", index, allocator);
    reply.AddMember("text", Kavro::CStrToRJ(text, allocator), allocator);
    m_browser.ExecuteJavaScript("parseToCoordinates",
                                Kavro::Util::JSONUtility::GetJsonString(reply), true);
    return RowEnd::Finish;
}

// A missing or non-numeric count is passed over without a message, since a usage event is not
// worth bothering the user with.
CMainWindow::RowEnd CMainWindow::HandleLogAnalysisTabSelectEvent(const std::wstring& /*name*/,
                                                                 rapidjson::Document& payload)
{
    if (const rapidjson::Value* count = FindMember(payload, "tasksCount");
        count && count->IsNumber())
        PellixLogger::LogAnalysisTabSelectEvent(IntMember(payload, "tasksCount"));
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleLogResultsViewEvent(const std::wstring& /*name*/,
                                                           rapidjson::Document& payload)
{
    if (!AllPresent(payload, {"resultsViewItem", "iSec", "iTask"}))
        return RowEnd::Finish;
    const std::string item = StringMember(payload, "resultsViewItem");
    const Kavro::Data::CPellixData& data = *Facade().pData();
    // The section is checked against the number of sections before it is used to reach that
    // section's tasks. If the second of two sections has three tasks, iSec 1 is measured against 2
    // and iTask then against 3. Swapping the two lines would index with an unchecked value.
    const int section = IndexMember(payload, "iSec", data.Sections().size());
    const int task = IndexMember(payload, "iTask", data.Sections()[section].Tasks().size());
    PellixLogger::LogResultsViewEvent(item, &data, section, task);
    return RowEnd::Finish;
}

// Both members are needed for the event; with only one of them nothing is logged and the message
// still finishes normally.
CMainWindow::RowEnd CMainWindow::HandleLogResultsManipulateEvent(const std::wstring& /*name*/,
                                                                 rapidjson::Document& payload)
{
    if (AllPresent(payload, {"view", "action"}))
        PellixLogger::LogResultsManipulateEvent(StringMember(payload, "view"),
                                                StringMember(payload, "action"));
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleLogResultsExportEvent(const std::wstring& /*name*/,
                                                             rapidjson::Document& payload)
{
    // Left before the members are checked, so the trail shows the export even when the event
    // itself is not logged.
    Breadcrumb("Results.Export");
    if (!AllPresent(payload, {"type", "isCaseDetails", "caseCount", "isNM", "isMM",
                              "isMomentCurvature", "isMomentStiffness"}))
        return RowEnd::Finish;
    // The arguments follow the logger's order, not that of the key list above: caseCount comes
    // before isCaseDetails. The five flags are all bools, so the compiler would not notice two of
    // them swapped.
    PellixLogger::LogResultsExportEvent(
        StringMember(payload, "type"), IntMember(payload, "caseCount"),
        BoolMember(payload, "isCaseDetails"), BoolMember(payload, "isNM"),
        BoolMember(payload, "isMM"), BoolMember(payload, "isMomentCurvature"),
        BoolMember(payload, "isMomentStiffness"));
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleLogAddMaterialEvent(const std::wstring& /*name*/,
                                                           rapidjson::Document& payload)
{
    const Kavro::Data::CPellixData& data = *Facade().pData();
    // The page sends only a grade name, so the material type is found by searching all types. The
    // search runs on the current model, which means the page must send this event after the
    // material has been added.
    const auto [type, grade] =
        data.FindMaterial(Kavro::to_wstring(StringMember(payload, "gradeName")), Kavro::MAT_ANY);
    PellixLogger::LogMaterialEvent("Material.Add", &data, type, grade);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleLogUpdateMaterialEvent(const std::wstring& /*name*/,
                                                              rapidjson::Document& payload)
{
    const Kavro::Data::CPellixData& data = *Facade().pData();
    // Looks the grade up by the name it has now, so after a rename the page has to send the new
    // name.
    const auto [type, grade] =
        data.FindMaterial(Kavro::to_wstring(StringMember(payload, "gradeName")), Kavro::MAT_ANY);
    PellixLogger::LogMaterialEvent("Material.Update", &data, type, grade);
    return RowEnd::Finish;
}
