#pragma once

// The browser control: one browser in a child window of a host window, and the program's window
// onto the process-wide browser context.

#include "PxExport.h"
#include "browser/ChromiumContext.h"
#include "mfc/Wnd.h"

#include <string>

class VMCHROMIUM_API CChromiumCtrl : public CWnd
{
public:
    /// Registers the window classes "ChromiumCtrl" and "PrintPreview" (each once). Throws the
    /// framework's resource exception when a class cannot be registered.
    CChromiumCtrl();
    ~CChromiumCtrl() override;

    /// Starts the browser context of this process (main thread). True; or throws
    /// ChromiumContextInitFailed (in a browser sub-process, with its exit code). A second call
    /// while started returns true and changes nothing.
    static bool Init(const ChromiumContextSettings& settings);
    /// Stops the context: ten work steps, then the engine's shutdown; removes this start's cache
    /// folder. Does nothing when not started.
    static void Shutdown();

    /// Registers a window class with the control's look (double clicks, arrow cursor, button
    /// face background) unless it exists. True; throws the framework's resource exception when
    /// the registration fails.
    static bool RegisterWindowClass(const std::wstring& className);

    static CChromiumContext chromiumContext;
};
