#pragma once

// The render-process handler of the page bridge.

#include "PxExport.h"
#include "cef/CefBrowser.h"

class VMCHROMIUM_API CCefRendererApp : public CefRenderProcessHandler
{
public:
    CCefRendererApp() = default;

private:
    IMPLEMENT_REFCOUNTING(CCefRendererApp);
};
