#pragma once

// What a host window implements to hear from its browser, and the settings it creates a
// browser control with.

#include "PxExport.h"
#include "cef/CefBrowser.h"

#include <string>

/// Receives a browser's events and the page's messages; every call comes on the main thread.
class VMCHROMIUM_API CChromiumMessageHandler
{
public:
    virtual ~CChromiumMessageHandler() = default;
    /// Before a context menu shows; the handler may change the model (clearing it hides it).
    virtual void OnBeforeContextMenu(CefRefPtr<CefContextMenuParams> params,
                                     CefRefPtr<CefMenuModel> model) = 0;
    /// True when the handler carried out the command.
    virtual bool OnContextMenuCommand(CefRefPtr<CefContextMenuParams> params, int commandId,
                                      cef_event_flags_t eventFlags) = 0;
    /// A message of the page: its name and its JSON text.
    virtual void ExecuteNativeCodeFromJavaScript(std::wstring functionName,
                                                 std::wstring jsonText) = 0;
    virtual void OnLoadError(CefRefPtr<CefFrame> frame, cef_errorcode_t errorCode,
                             std::wstring errorText, std::wstring failedUrl) = 0;
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           int httpStatusCode) = 0;
};

/// Read once while the control's window is made.
struct VMCHROMIUM_API ChromiumSettings
{
    /// The URL the browser opens first; a plain absolute path is opened as that file.
    std::wstring url;
    /// Not owned; must outlive the browser.
    CChromiumMessageHandler* messageHandler = nullptr;
};
