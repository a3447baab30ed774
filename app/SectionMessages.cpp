// Section and task replies of the window.

#include "app/MainWindow.h"

#include "VmUtil/Json.h"

#include <rapidjson/document.h>

void CMainWindow::SendSections()
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    // The list is built with the document's own allocator because AddMember moves it in, so its
    // memory must live as long as the document.
    document.AddMember("sections", Facade().pData()->SectionsToJson(allocator, true), allocator);
    m_browser.ExecuteJavaScript("setSections", Kavro::Util::JSONUtility::GetJsonString(document),
                                true);
}
