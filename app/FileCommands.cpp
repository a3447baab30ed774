// File commands of the window (the file dialog, the modified test and the title, new and open)
// and its section and task operations (the sections reply, staging a section definition, the
// task-identity and case-input replies, and the task update).

#include "app/MainWindow.h"

#include "VmData/VmSentry.h"
#include "VmUtil/Json.h"
#include "VmUtil/PathText.h"
#include "VmUtil/StringConv.h"
#include "app/EditPayloads.h"
#include "app/PagePayload.h"
#include "app/PellixUI.h"
#include "app/ShellHelpers.h"
#include "mfc/App.h"
#include "usage/PellixLogger.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace
{

using Pellix::kModelFileExtension;
using Pellix::kModelFileFilter;
using Pellix::kPickModelFile;

using Kavro::Data::CPellixData;
using Kavro::Data::PellixLogger;
using Kavro::Data::Pellix9::AnalysisTask;
using Pellix::FindMember;

/// Hide read-only, prompt before overwriting, path must exist, file must exist.
constexpr DWORD kFileDialogFlags =
    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
// The four flags are 0x2 (overwrite prompt), 0x4 (hide read-only), 0x800 (path must exist) and
// 0x1000 (file must exist), which add up to 0x1806. Adding or dropping a flag breaks the build
// here.
static_assert(kFileDialogFlags == 0x1806);


/// The member `key` when it is a bool; `otherwise` when it is missing or of another type.
bool BoolOr(const rapidjson::Value& payload, const char* key, bool otherwise)
{
    // The type is tested before GetBool, which asserts on any other kind. A 1 or a "true" text
    // therefore counts as missing and gives `otherwise`.
    const rapidjson::Value* member = FindMember(payload, key);
    return member != nullptr && member->IsBool() ? member->GetBool() : otherwise;
}

// Indices count from 0 but the message counts from 1: iSec 2 in a project of two sections throws
// "Section 3 does not exist (2 sections)."
void CheckSection(const CPellixData& data, int iSec)
{
    if (iSec < 0 || iSec >= data.NumSections())
        throw std::out_of_range("Section " + std::to_string(iSec + 1) + " does not exist (" +
                                std::to_string(data.NumSections()) + " sections).");
}

void CheckTask(const CPellixData& data, int iSec, int iTask)
{
    // The section must be checked first, because the next line subscripts Sections() with iSec.
    CheckSection(data, iSec);
    const std::size_t tasks = data.Sections()[static_cast<std::size_t>(iSec)].Tasks().size();
    if (iTask < 0 || static_cast<std::size_t>(iTask) >= tasks)
        throw std::out_of_range("Task " + std::to_string(iTask + 1) + " of section " +
                                std::to_string(iSec + 1) + " does not exist (" +
                                std::to_string(tasks) + " tasks).");
}

} // namespace

bool CMainWindow::ShowFileDialog(bool open, const std::wstring& defaultExtension,
                                 const std::wstring& filter, std::wstring& path)
{
    CFileDialog dialog(open ? TRUE : FALSE, defaultExtension.c_str(), path.c_str(),
                       kFileDialogFlags, filter.c_str(), nullptr, 0, TRUE);
    // DoModal runs its own message loop, so the window can handle other messages before it
    // returns.
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return true;
}

// Compares whole file texts instead of tracking edits, so an edit the user takes back by hand
// clears the asterisk again. The argument of fileString must match the one in
// RefreshSavedModelText, or the two texts would not be comparable.
void CMainWindow::UpdateModifiedState()
{
    m_modified = Facade().fileString(true) != m_savedModelText;
    UpdateWindowTitle();
}

void CMainWindow::UpdateWindowTitle()
{
    std::wstring title = Kavro::to_wstring(m_programTitle);
    // A modified "beam.pxs" gives "beam.pxs* - " and the program title. An unnamed project gets no
    // asterisk even when it is modified.
    if (!m_fileName.empty())
        title = m_fileName + (m_modified ? L"*" : L"") + L" - " + title;
    SetWindowTextW(title.c_str());
}

void CMainWindow::ResetSolvedModel(const CPellixData& data)
{
    // Copy construction: the snapshot shares no grades with the project.
    m_analysedSnapshot = CPellixData(data);
}

void CMainWindow::SendMigrationGradesFlag()
{
    m_browser.ExecuteJavaScript("setMigrationGradesFlag", L"{}", true);
}

// The order matters: the project is replaced first, then its file identity is cleared, then the
// saved text is taken from the new project, and only then is the page told of the materials and
// the file.
void CMainWindow::NewFile(const rapidjson::Value& payload)
{
    const bool showSuccessMessage = BoolOr(payload, "showSuccessMsg", true);
    Kavro::PellixApp& facade = Facade();

    // The user's stored design code and units, else the default project.
    NewProjectFromPreferences();

    // The path is held both in the project data and in the window. Both are cleared together,
    // before SendFileIdentity passes the window's copy to the page.
    facade.pData()->setFilePath({});
    m_fileName.clear();
    m_filePath.clear();

    SendFileIdentity();
    // Without a new baseline the next UpdateModifiedState would compare the new project with the
    // text of the old one and mark it modified.
    RefreshSavedModelText();
    m_modified = false;
    UpdateWindowTitle();
    SendMaterials();
    SendUsedMaterials();
    SendFile();

    NavigateTo(L"settings");
    if (showSuccessMessage)
        ShowSnackbar("New file created!", 0);
}

void CMainWindow::OpenFile(const std::wstring& requestedPath)
{
    // A copy, because the dialog writes the chosen path back through its reference parameter.
    std::wstring path = requestedPath;
    // The pick marker doubles as the dialog's initial file name. Any other path skips the dialog,
    // and a cancel returns before this method has changed anything.
    if (path == kPickModelFile &&
        !ShowFileDialog(true, kModelFileExtension, kModelFileFilter, path))
        return;
    const std::wstring name = Kavro::WideFileName(path);

    SetLoading(true, "Opening file...");

    // The catalogue is built from the data library's tables, which a read also uses.
    if (!m_sectionCatalogueText && m_sectionCatalogue.valid())
        m_sectionCatalogue.wait();

    Kavro::PellixApp& facade = Facade();
    // Queued cases belong to tasks of the project that is about to be replaced.
    facade.pData()->ClearAllCasesFromAnalysisQueue();
    Kavro::Data::Pellix9::FileIOAttributes opened;
    std::string error;
    // Open can fail by filling `error` or by throwing. The catch turns a std::exception into an
    // error text, so both kinds of failure meet in the one branch that shows the snackbar and then
    // lowers the loading state.
    try
    {
        opened = facade.Open(Kavro::PathFromWide(path), error);
    }
    catch (const std::exception& failure)
    {
        opened = {};
        error = failure.what();
    }

    if (opened.opened)
    {
        if (CWinApp* app = AfxGetApp())
            AddToRecentFileList(*app, path);
        // Set for an older project too: its title shows the file it came from although its path
        // stays empty.
        m_fileName = name;
        if (opened.legacyFile)
        {
            // An older project is not written back over its own file: without a path of its
            // own, the first save asks for the name of a project file.
            m_filePath.clear();
        }
        else
        {
            facade.pData()->setFilePath(Kavro::PathFromWide(path));
            m_filePath = path;
        }

        SendFileIdentity();
        SendShowIntro();
        // The baseline is the project's text after the read, not the content of the file, so
        // whatever the read converted does not count as an edit.
        RefreshSavedModelText();
        m_modified = false;
        UpdateWindowTitle();
        SendMaterials();
        SendCodeStrings();
        SendUsedMaterials();
        SendFile();
        // The GUIDs are addressed by section and task index, so they follow SendFile, which gives
        // the page the project those indices refer to.
        for (int iSec = 0; iSec < facade.pData()->NumSections(); ++iSec)
            SendTaskGuids(iSec);
        NavigateTo(L"sections");
        ShowSnackbar("File opened!", 0);
        // Warnings come with a successful open, hence a second snackbar of the warning kind (3)
        // instead of the error kind (1).
        if (!opened.warnings.empty())
            ShowSnackbar(opened.warnings, 3);
        PellixLogger::LogModelOpenEvent("Open", *facade.pData());
        if (opened.gradeMigrationRequired)
            SendMigrationGradesFlag();
    }
    else
    {
        ShowSnackbar(error.empty() ? std::string("Unable to open file") : error, 1);
    }

    SetLoading(false, std::string());
}

CMainWindow::RowEnd CMainWindow::HandleNew(const std::wstring& /*name*/,
                                           rapidjson::Document& payload)
{
    Kavro::VmSentry::CreateBreadcrumb("feature_used", "Model.New");
    ResetSolvedModel(CPellixData());
    // A modified project takes two messages: the first only brings up the dialog and leaves the
    // project in place, and the later one carries "saveChangesDialog" false to get past this test.
    // A payload without that member asks.
    if (m_modified && BoolOr(payload, "saveChangesDialog", true))
    {
        // The page's dialog comes back with "saveAndNewFile" or "_new" without the dialog.
        ShowSaveChangesDialog("newFile");
        return RowEnd::Finish;
    }
    SetLoading(true, "Creating new file...");
    Kavro::PellixApp& facade = Facade();
    facade.pData()->ClearAllCasesFromAnalysisQueue();
    NewFile(payload);
    // Logged after NewFile, so that the event describes the new project and not the one it
    // replaced.
    PellixLogger::LogModelOpenEvent("New", *facade.pData());
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleOpen(const std::wstring& /*name*/,
                                            rapidjson::Document& payload)
{
    Kavro::VmSentry::CreateBreadcrumb("feature_used", "Model.Open");
    ResetSolvedModel(CPellixData());
    if (m_modified && BoolOr(payload, "saveChangesDialog", true))
    {
        ShowSaveChangesDialog("openFile");
        return RowEnd::Finish;
    }
    const rapidjson::Value* file = FindMember(payload, "file");
    // The length is passed on, so a NUL inside the text does not cut it short. A "file" that is
    // missing or not a text leads to the file dialog.
    OpenFile(file != nullptr && file->IsString()
                 ? Kavro::to_wstring(std::string(file->GetString(), file->GetStringLength()))
                 : std::wstring(kPickModelFile));
    return RowEnd::Finish;
}

// Sections and tasks -------------------------------------------------------------------------

bool CMainWindow::StageSectionDefinition(int iSec, const rapidjson::Value& definition)
{
    if (!m_analysedSnapshot.sectionExist(iSec))
        return true;
    Kavro::PellixApp& facade = Facade();
    // Building the section turns the copy's grade names into indices; the caller's definition
    // keeps its names for storing.
    rapidjson::Document copy;
    // A deep copy in the document's own allocator, so nothing done to it reaches the caller's
    // values.
    copy.CopyFrom(definition, copy.GetAllocator());
    m_analysedSnapshot.getSection(iSec) = facade.section(copy);
    // The snapshot now holds the new definition while the project still holds the old section.
    // Call this before the definition is stored in the project; afterwards it would be compared
    // with itself.
    return facade.pData()->IsSectionDataChanged(iSec, m_analysedSnapshot);
}

void CMainWindow::SendTaskGuid(int iSec, int iTask)
{
    const CPellixData& data = *Facade().pData();
    CheckTask(data, iSec, iTask);
    const AnalysisTask& task =
        data.Sections()[static_cast<std::size_t>(iSec)].Tasks()[static_cast<std::size_t>(iTask)];

    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("iSec", iSec, allocator);
    document.AddMember("iTask", iTask, allocator);
    // Passing the allocator makes rapidjson copy the characters, so the document does not point
    // into the task's string.
    document.AddMember("guid", rapidjson::Value(task.GUID().c_str(), allocator), allocator);
    m_browser.ExecuteJavaScript("setTaskGuidInUI",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
}

void CMainWindow::SendTaskGuids(int iSec)
{
    const CPellixData& data = *Facade().pData();
    CheckSection(data, iSec);
    const auto tasks =
        static_cast<int>(data.Sections()[static_cast<std::size_t>(iSec)].Tasks().size());
    for (int iTask = 0; iTask < tasks; ++iTask)
        SendTaskGuid(iSec, iTask);
}

void CMainWindow::SendCaseInputs(int iSec, int iTask, const std::vector<int>& cases)
{
    const CPellixData& data = *Facade().pData();
    CheckTask(data, iSec, iTask);
    m_browser.ExecuteJavaScript("setCaseInputs", data.SetCaseInputsOnly(iSec, iTask, cases),
                                true);
}

void CMainWindow::UpdateTask(const rapidjson::Value& payload)
{
    // A message without the member is passed over quietly, while one whose member is not an object
    // throws in the next step.
    if (FindMember(payload, "taskDefinition") == nullptr)
        return;
    const rapidjson::Value& definition = Pellix::ObjectMember(payload, "taskDefinition");
    // Checked whole before anything changes: a member of another kind would be read as its
    // default and replace the user's data.
    Pellix::CheckTaskDefinition(definition);
    Kavro::PellixApp& facade = Facade();
    CPellixData& data = *facade.pData();
    // iSec is checked against the number of sections first, because the bound for iTask is read
    // from that section.
    const int iSec = Pellix::IndexMember(definition, "iSec", data.Sections().size());
    const int iTask = Pellix::IndexMember(
        definition, "iTask", data.Sections()[static_cast<std::size_t>(iSec)].Tasks().size());

    const AnalysisTask updated(definition);
    // A copy by value: updateTask changes the stored task, and the comparisons further down still
    // need its earlier state.
    const AnalysisTask old = data.Task(iSec, iTask);
    Pellix::CheckPreloadReference(updated, iTask);
    // An edit that no solve could accept would be stored and then reported at every solve.
    if (!facade.AreTasksEqual(old, updated, false))
        Pellix::CheckTaskEdit(facade, iSec, iTask, updated);

    const bool inputTypeChanged = updated.m_action != old.m_action;
    const bool slsSwitchedOn = !old.ComputesSLS() && updated.ComputesSLS();
    const bool oldHasCracked = old.HasSLSCrackedResult();

    if (inputTypeChanged)
    {
        std::vector<std::string> errors;
        // Runs before the update is stored, so it judges the task as the project holds it, not the
        // edited one.
        const bool checksPassed = facade.preSolutionChecksPassed(errors, iSec, iTask);
        // Tested before the check result, so a running analysis is the reason shown even when the
        // task also fails its checks.
        if (data.IsTaskInProgress(old.GUID()))
        {
            ShowSnackbar("Input type cannot be changed while the results of cases are in progress.",
                         2);
            return;
        }
        if (!checksPassed)
        {
            errors.emplace_back("Input type cannot be changed for an invalid task. ");
            ReportCheckErrors(errors);
            return;
        }
    }

    if (!facade.AreTasksEqual(old, updated, false))
        facade.updateTask(iSec, iTask, updated);

    // Serviceability results switched on without a cracked result to draw on need a solve, even if
    // the comparison below finds the tasks equal.
    bool needsSolve = slsSwitchedOn && !oldHasCracked;
    // This comparison passes true where the one above passes false: that one decides whether the
    // edit is stored, this one whether the task is analysed. "solveTask" is read only inside this
    // branch, so it does not start an analysis by itself.
    if (!facade.AreTasksEqual(old, updated, true) || needsSolve)
    {
        if (inputTypeChanged)
        {
            // Paused, so that the analysis never meets the task half-cleared.
            const AnalysisCasePauser pause;
            // Fetched from the project again, since `old` is only a copy. The pause ends with this
            // block, before AnalyseTask queues new cases.
            data.Task(iSec, iTask).ClearResultCache();
            data.ClearTaskCasesFromAnalysisQueue(iSec, iTask, false);
        }
        if (BoolOr(payload, "solveTask", false))
            needsSolve = true;
        AnalyseTask(iSec, iTask, needsSolve, inputTypeChanged);
    }

    // The refusals above return before this point, having changed nothing in the project.
    UpdateModifiedState();
}

CMainWindow::RowEnd CMainWindow::HandleUpdateTask(const std::wstring& /*name*/,
                                                  rapidjson::Document& payload)
{
    UpdateTask(payload);
    return RowEnd::Finish;
}
