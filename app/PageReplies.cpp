/*
 * Sends the window's messages to the page, each as the name of a JavaScript function and one text
 * argument handed to the browser control. Some methods build a small rapidjson object and
 * serialize it, while others pass on text that the facade or its project data has produced.
 * Whatever needs the project goes through Facade(), which throws when there is no application
 * object, so those methods can throw before anything is sent.
 */
#include "app/MainWindow.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "app/PellixUI.h"

#include <rapidjson/document.h>

namespace
{

const char* SnackbarType(int kind)
{
    // Kind 2 and every number not listed become "info", so an unknown kind still gives the page a
    // usable type.
    switch (kind)
    {
    case 0:
        return "success";
    case 1:
        return "error";
    case 3:
        return "warning";
    default:
        return "info";
    }
}

Kavro::PellixApp& RunningFacade()
{
    CPellixUI* ui = GetPellixUI();
    // GetPellixUI also answers null when the running application is of another class; throwing
    // here spares the callers a null test before each use.
    if (ui == nullptr)
        throw std::runtime_error("The program's application object is missing.");
    return ui->m_pellixApp;
}

} // namespace

// A const method can give out a modifiable facade because the facade belongs to the application
// object, not to the window.
Kavro::PellixApp& CMainWindow::Facade() const
{
    return RunningFacade();
}

void CMainWindow::ShowSnackbar(const std::string& text, int kind)
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("text", Kavro::Utf8ToRJ(text, allocator), allocator);
    // StringRef keeps only the pointer. That works because SnackbarType returns string literals,
    // which last for the whole run; text from a temporary string has to be made with the
    // allocator, as "text" is above.
    document.AddMember("type", rapidjson::StringRef(SnackbarType(kind)), allocator);
    m_browser.ExecuteJavaScript("snackbar", Kavro::Util::JSONUtility::GetJsonString(document),
                                true);
}

void CMainWindow::SetLoading(bool status, const std::string& message)
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("status", status, allocator);
    document.AddMember("message", Kavro::Utf8ToRJ(message, allocator), allocator);
    document.AddMember("delay", 0, allocator);
    m_browser.ExecuteJavaScript("setLoading", Kavro::Util::JSONUtility::GetJsonString(document),
                                true);
}

void CMainWindow::ShowSaveChangesDialog(const std::string& action)
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    // The flag is fixed, so this method can only open the dialog; `action` travels with it.
    document.AddMember("displayDialog", true, allocator);
    document.AddMember("action", Kavro::Utf8ToRJ(action, allocator), allocator);
    m_browser.ExecuteJavaScript("setSaveChangesDialog",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
}

void CMainWindow::SendFileIdentity()
{
    // Written by the JSON writer, so that any file name (quotes, control characters) reaches
    // the page unchanged.
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("fileName", Kavro::CStrToRJ(m_fileName, allocator), allocator);
    document.AddMember("filePath", Kavro::CStrToRJ(m_filePath, allocator), allocator);
    m_browser.ExecuteJavaScript("setFileIdentity",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
}

void CMainWindow::NavigateTo(const std::wstring& where)
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("where", Kavro::CStrToRJ(where, allocator), allocator);
    m_browser.ExecuteJavaScript("navigateTo", Kavro::Util::JSONUtility::GetJsonString(document),
                                true);
}

void CMainWindow::SendShowIntro()
{
    rapidjson::Document document(rapidjson::kObjectType);
    // The value sent is always false and depends on nothing in the window.
    document.AddMember("showIntro", false, document.GetAllocator());
    m_browser.ExecuteJavaScript("setShowIntro", Kavro::Util::JSONUtility::GetJsonString(document),
                                true);
}

void CMainWindow::SendFile()
{
    // The facade's text is the whole argument; it is not wrapped in an object as in the methods
    // above.
    m_browser.ExecuteJavaScript("_sendFile", Facade().fileString(true), true);
}

void CMainWindow::SendSpecification()
{
    // This document stays empty and only lends its allocator to toJson. The memory of `codesJson`,
    // and so the value `concrete` points to, belongs to it, so it must outlive both.
    rapidjson::Document codes;
    const rapidjson::Value codesJson = Facade().pData()->GetCodes().toJson(codes.GetAllocator());

    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    const rapidjson::Value* concrete = nullptr;
    if (codesJson.IsObject())
        if (const auto member = codesJson.FindMember("concrete"); member != codesJson.MemberEnd())
            concrete = &member->value;
    // The page receives "concrete" as a string in every case: an absent or non-string member
    // becomes an empty one. Pointer and length go together so that an embedded null does not cut
    // the text.
    document.AddMember(
        "concrete",
        concrete != nullptr && concrete->IsString()
            ? Kavro::Utf8ToRJ({concrete->GetString(), concrete->GetStringLength()}, allocator)
            : rapidjson::Value(rapidjson::kStringType),
        allocator);
    m_browser.ExecuteJavaScript("setSpecification",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
}

void CMainWindow::SendProgressStatus(const std::string& taskGuid)
{
    // The argument is the return value of the call on the project data, which is therefore
    // evaluated before the browser is reached.
    m_browser.ExecuteJavaScript("setProgressStatus",
                                Facade().pData()->SetTaskProgressParameters(taskGuid), true);
}

void CMainWindow::ClearProgressStatus(int iSec, int iTask)
{
    m_browser.ExecuteJavaScript(
        "clearProgressStatus", Facade().pData()->GetSectionAndTaskIndicesAsJSON(iSec, iTask), true);
}

void CMainWindow::SendTaskValidity(int iSec, int iTask, bool valid)
{
    // Validity is decided by the caller; the project data only turns it and the two indices into
    // the JSON that is sent.
    m_browser.ExecuteJavaScript(
        "setTaskValidity", Facade().pData()->GetTaskValidityParametersAsJSON(iSec, iTask, valid),
        true);
}
