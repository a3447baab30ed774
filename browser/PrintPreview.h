#pragma once

// Print preview: the page of a browser control printed to a PDF file by the engine, then shown
// in a top-level window of its own by a second browser.
//
// Each preview has a file of its own, the settings' path with a running number before the
// extension ("Print preview 4711-3.pdf"), and its window deletes that file, and only that, when
// it closes. Preview files that a run which has ended left behind are removed when the browser
// context starts; those of another running copy are left to it.
//
// Threads: main thread only (the engine calls the print callback on its UI thread).

#include "PxExport.h"
#include "browser/ChromiumCtrl.h"
#include "browser/ChromiumMessageHandler.h"
#include "cef/CefBrowser.h"
#include "mfc/FrameWnd.h"

#include <filesystem>
#include <string>

/// Opens the preview window once the engine has written the PDF; tells the user when it could
/// not.
class VMCHROMIUM_API CPdfPrintCallback : public CefPdfPrintCallback
{
public:
    void OnPdfPrintFinished(const CefString& path, bool ok) override;

    IMPLEMENT_REFCOUNTING(CPdfPrintCallback);
};

/// The preview window: a browser showing the PDF over its whole client area. It ends itself
/// with its window and deletes its PDF then.
class VMCHROMIUM_API CPrintPreviewFrame : public CFrameWnd, public CChromiumMessageHandler
{
    DECLARE_DYNCREATE(CPrintPreviewFrame)

public:
    CPrintPreviewFrame();
    ~CPrintPreviewFrame() override;

    // The preview shows a file, not the application's page: its events need no answer.
    void OnBeforeContextMenu(CefRefPtr<CefContextMenuParams> params,
                             CefRefPtr<CefMenuModel> model) override;
    bool OnContextMenuCommand(CefRefPtr<CefContextMenuParams> params, int commandId,
                              cef_event_flags_t eventFlags) override;
    void ExecuteNativeCodeFromJavaScript(std::wstring functionName, std::wstring jsonText) override;
    void OnLoadError(CefRefPtr<CefFrame> frame, cef_errorcode_t errorCode, std::wstring errorText,
                     std::wstring failedUrl) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   int httpStatusCode) override;

    CChromiumCtrl m_ctrl;
    /// The PDF shown; deleted when the window ends.
    std::wstring m_pdfPath;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT createStruct);
    afx_msg void OnSize(UINT kind, int cx, int cy);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()
};

namespace Kavro::Browser
{

/// The file of preview `number` of the process `processId`: `base` with " <process>-<number>"
/// before its extension ("Print preview 4711-3.pdf"). Empty for an empty base.
VMCHROMIUM_API std::filesystem::path NumberedPreviewPath(const std::filesystem::path& base,
                                                         long processId, unsigned number);

/// Removes, beside `base`, `base` itself and the numbered preview files (see
/// NumberedPreviewPath) of processes that have ended; those of a running copy of the program
/// and other files stay. Failures are logged, never thrown. The number of files removed.
VMCHROMIUM_API int RemoveLeftPreviewFiles(const std::filesystem::path& base);

/// A new preview path of this process after `base` whose file does not exist yet; numbers
/// count up over the process's life. Empty for an empty base.
VMCHROMIUM_API std::filesystem::path NextPreviewPath(const std::filesystem::path& base);

} // namespace Kavro::Browser
