// File commands of the window: the file dialog, the modified test and the title, new and open.

#include "app/MainWindow.h"

#include "VmUtil/StringConv.h"
#include "mfc/App.h"

namespace
{

/// Hide read-only, prompt before overwriting, path must exist, file must exist.
constexpr DWORD kFileDialogFlags =
    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
static_assert(kFileDialogFlags == 0x1806);

} // namespace

bool CMainWindow::ShowFileDialog(bool open, const std::wstring& defaultExtension,
                                 const std::wstring& filter, std::wstring& path)
{
    CFileDialog dialog(open ? TRUE : FALSE, defaultExtension.c_str(), path.c_str(),
                       kFileDialogFlags, filter.c_str(), nullptr, 0, TRUE);
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return true;
}

void CMainWindow::UpdateModifiedState()
{
    m_modified = Facade().fileString(true) != m_savedModelText;
    UpdateWindowTitle();
}

void CMainWindow::UpdateWindowTitle()
{
    std::wstring title = Kavro::to_wstring(m_programTitle);
    if (!m_fileName.empty())
        title = m_fileName + (m_modified ? L"*" : L"") + L" - " + title;
    SetWindowTextW(title.c_str());
}

void CMainWindow::OpenFile(const std::wstring& /*path*/)
{
    // Project files are not opened from the window yet.
}

void CMainWindow::NewFile(const rapidjson::Value& /*payload*/)
{
    // The project is not replaced from the window yet.
}

CMainWindow::RowEnd CMainWindow::HandleNew(const std::wstring& /*name*/,
                                           rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleOpen(const std::wstring& /*name*/,
                                            rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleUpdateTask(const std::wstring& /*name*/,
                                                  rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}
