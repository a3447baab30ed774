#include "app/MainWindow.h"

#include "VmUtil/Json.h"

#include <rapidjson/document.h>

void CMainWindow::ShowSaveChangesDialog(const std::string& action)
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("displayDialog", true, allocator);
    document.AddMember("action", rapidjson::Value(action.c_str(), allocator), allocator);
    m_browser.ExecuteJavaScript("setSaveChangesDialog",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
}
