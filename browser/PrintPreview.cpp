/*
 * Prints the page to a numbered PDF and shows that file in a window of its own. PrintPreview picks
 * a name and starts the engine's print, which reports back to CPdfPrintCallback; on success this
 * opens a CPrintPreviewFrame, whose child browser control loads the PDF. The frame deletes the
 * file when its window is destroyed; until that window exists, the callback deletes it on failure.
 * RemoveLeftPreviewFiles sweeps up names left by ended processes, so it and NumberedPreviewPath
 * must agree on the name format.
 */
#include "browser/PrintPreview.h"

#include "browser/ChromiumContext.h"
#include "cef/Cef.h"
#include "mfc/App.h"
#include "win32/Log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <system_error>

using Kavro::Win32::Log;
using Kavro::Win32::LogLevel;
using Kavro::Win32::LogSafe;

namespace
{

constexpr const wchar_t* kPrintFailedText =
    L"The print preview could not be made: the page could not be printed to a PDF file.";

std::filesystem::path PathOf(const CefString& text)
{
    // ToString gives UTF-8 bytes, so the path does not depend on the locale.
    return std::filesystem::path(text.ToString());
}

/// Deletes a preview's file; a file already gone is no failure.
void RemovePreviewFile(const std::filesystem::path& path)
{
    if (path.empty())
        return;
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error)
        Log(LogLevel::Warning, "The print preview file " + LogSafe(path.string()) +
                                   " could not be deleted: " + error.message());
}

void TellPrintFailed()
{
    AfxMessageBox(kPrintFailedText, MB_OK | MB_ICONERROR);
}

} // namespace

namespace Kavro::Browser
{

std::filesystem::path NumberedPreviewPath(const std::filesystem::path& base, long processId,
                                          unsigned number)
{
    if (base.empty())
        return {};
    std::filesystem::path numbered = base;
    // Base "/tmp/preview.pdf", process 4321 and number 2 give "/tmp/preview 4321-2.pdf". The
    // process id keeps running copies of the program apart, the number keeps the previews of one
    // copy apart.
    numbered.replace_filename(base.stem().native() + " " + std::to_string(processId) + "-" +
                              std::to_string(number) + base.extension().native());
    return numbered;
}

int RemoveLeftPreviewFiles(const std::filesystem::path& base)
{
    if (base.empty() || !base.has_filename())
        return 0;
    const std::string stem = base.stem().native() + " ";
    const std::string extension = base.extension().native();
    // The files of a copy of the program that has ended: "<stem> <process>-<number><ext>" whose
    // process is gone, and "<stem> <number><ext>", which only earlier versions made. A running
    // copy's files are its own to delete.
    const auto isLeft = [&](const std::string& name)
    {
        // The name must be longer than both ends together, so they cannot overlap and the middle
        // has at least one character. With base "preview.pdf", "preview 4321-2.pdf" has the middle
        // "4321-2", split below at the first dash.
        if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) ||
            !name.ends_with(extension))
            return false;
        const std::string middle =
            name.substr(stem.size(), name.size() - stem.size() - extension.size());
        const std::size_t dash = middle.find('-');
        const auto digits = [](std::string_view text)
        {
            // Eighteen digits fit a signed 64-bit number; longer runs are not taken for one of
            // these names.
            return !text.empty() && text.size() <= 18 &&
                   std::all_of(text.begin(), text.end(),
                               [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dash == std::string::npos)
            return digits(middle);
        return digits(std::string_view(middle).substr(dash + 1)) &&
               HasProcessEnded(std::string_view(middle).substr(0, dash));
    };
    int removed = 0;
    std::error_code error;
    if (std::filesystem::is_regular_file(base, error) && std::filesystem::remove(base, error))
        ++removed;
    // Entries come and go while the folder is read (another copy's previews): a read that
    // fails ends the sweep with what it has done, never with an exception.
    for (std::filesystem::directory_iterator it(base.parent_path(), error), end;
         !error && it != end; it.increment(error))
    {
        const std::filesystem::directory_entry& entry = *it;
        // Each entry has its own error code: a failure on one file must not end the loop, which
        // tests the outer one.
        std::error_code each;
        if (!entry.is_regular_file(each) || !isLeft(entry.path().filename().native()))
            continue;
        // False without an error means the file was already gone, which is neither counted nor
        // logged.
        if (std::filesystem::remove(entry.path(), each))
            ++removed;
        else if (each)
            Log(LogLevel::Warning, "A print preview file of an earlier run could not be deleted: " +
                                       LogSafe(entry.path().string()) + ": " + each.message());
    }
    return removed;
}

std::filesystem::path NextPreviewPath(const std::filesystem::path& base)
{
    // Shared by all calls and atomic, so concurrent previews of this process get different
    // numbers. Counting starts at 1.
    static std::atomic<unsigned> lastNumber{0};
    if (base.empty())
        return {};
    // A file of that name may belong to another running copy of the program: it is left alone.
    std::filesystem::path path;
    for (int tries = 0; tries < 10000; ++tries)
    {
        path = NumberedPreviewPath(base, ::getpid(), ++lastNumber);
        std::error_code error;
        if (!std::filesystem::exists(path, error) || error)
            break;
    }
    return path;
}

} // namespace Kavro::Browser

// The control's commands.

void CChromiumCtrl::PrintPreview(const CefPdfPrintSettings& settings)
{
    if (!IsGuardOpen())
        return;
    const std::filesystem::path path =
        Kavro::Browser::NextPreviewPath(PathOf(chromiumContext.settings.printPreviewPdfPath));
    if (path.empty())
    {
        Log(LogLevel::Error, "Print preview has no file to write: the settings name none");
        TellPrintFailed();
        return;
    }
    // The print may still be running when this returns; the outcome arrives in OnPdfPrintFinished.
    GetBrowser()->GetHost()->PrintToPDF(CefString(path.string()), settings,
                                        new CPdfPrintCallback());
}

void CChromiumCtrl::PrintPreview()
{
    PrintPreview(CefPdfPrintSettings());
}

// The callback.

void CPdfPrintCallback::OnPdfPrintFinished(const CefString& path, bool ok)
{
    const std::filesystem::path file = PathOf(path);
    if (!ok)
    {
        Log(LogLevel::Error, "The page could not be printed to " + LogSafe(file.string()));
        // Whatever part of the file was written is of no use to anyone.
        RemovePreviewFile(file);
        TellPrintFailed();
        return;
    }
    CPrintPreviewFrame* frame = nullptr;
    try
    {
        // No owner is kept: a framework frame window deletes itself once its window is destroyed.
        // If the constructor throws, there is no window to delete the file, so the catch block
        // does it.
        frame = new CPrintPreviewFrame();
    }
    catch (const std::exception& error)
    {
        Log(LogLevel::Error, std::string("The print preview window could not be made: ") +
                                 error.what());
        RemovePreviewFile(file);
        TellPrintFailed();
        return;
    }
    // Must come before Create, which runs OnCreate before it returns, and OnCreate reads the path
    // as the control's URL.
    frame->m_pdfPath = path.ToWString();
    // A frame whose creation failed has ended with its window, its file deleted.
    if (!frame->Create(L"PrintPreview", L"Print Preview", WS_OVERLAPPEDWINDOW,
                       CFrameWnd::rectDefault, nullptr, nullptr, 0))
    {
        Log(LogLevel::Error, "The print preview window could not be opened");
        TellPrintFailed();
        return;
    }
    frame->UpdateWindow();
    frame->ShowWindow(SW_SHOW);
}

// The preview window.

IMPLEMENT_DYNCREATE(CPrintPreviewFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CPrintPreviewFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPrintPreviewFrame::CPrintPreviewFrame()
{
    // Both classes are needed later: Create names "PrintPreview" for this window and OnCreate
    // names "ChromiumCtrl" for the child.
    CChromiumCtrl::RegisterWindowClass(L"ChromiumCtrl");
    CChromiumCtrl::RegisterWindowClass(L"PrintPreview");
}

CPrintPreviewFrame::~CPrintPreviewFrame() = default;

int CPrintPreviewFrame::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CFrameWnd::OnCreate(createStruct) == -1)
        return -1;
    ChromiumSettings settings;
    // Giving the file as the control's own URL is what lets the navigation filter load it.
    settings.url = m_pdfPath;
    settings.messageHandler = this;
    // The settings are passed by address and end with this method, so the pointer is good only
    // during creation. The empty rectangle is replaced by OnSize.
    m_ctrl.CreateEx(0, L"ChromiumCtrl", L"", WS_CHILD | WS_VISIBLE, CRect(), this, 0, &settings);
    return 0;
}

void CPrintPreviewFrame::OnSize(UINT /*kind*/, int /*cx*/, int /*cy*/)
{
    // Size messages can arrive before the child control exists.
    if (GetSafeHwnd() == nullptr || m_ctrl.GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    m_ctrl.SetWindowPos(nullptr, client.left, client.top, client.Width(), client.Height(),
                        SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPrintPreviewFrame::OnDestroy()
{
    CFrameWnd::OnDestroy();
    RemovePreviewFile(PathOf(m_pdfPath));
}

void CPrintPreviewFrame::OnBeforeContextMenu(CefRefPtr<CefContextMenuParams>,
                                             CefRefPtr<CefMenuModel>)
{
}

bool CPrintPreviewFrame::OnContextMenuCommand(CefRefPtr<CefContextMenuParams>, int,
                                              cef_event_flags_t)
{
    return false;
}

// The preview takes no commands from its page, so messages are dropped.
void CPrintPreviewFrame::ExecuteNativeCodeFromJavaScript(std::wstring, std::wstring) {}

void CPrintPreviewFrame::OnLoadError(CefRefPtr<CefFrame>, cef_errorcode_t, std::wstring,
                                     std::wstring)
{
}

void CPrintPreviewFrame::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) {}
