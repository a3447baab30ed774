#pragma once

// Browsers, frames and the handler interfaces the program implements, shaped like the engine's.
// A handler method that the program does not override keeps the engine's default answer.
//
// Threads: CefBrowser, CefFrame and CefBrowserHost references may be copied and used from any
// browser-process thread for the calls marked "any thread"; everything else belongs to the UI
// thread. Handlers are called on the UI thread, except GetResourceRequestHandler and
// OnBeforeResourceLoad (IO thread) and the scheme factory and resource handlers (IO thread).

#include "cef/CefV8.h"
#include "cef/CefValues.h"

class CefBrowser;
class CefBrowserHost;
class CefClient;
class CefFrame;

/// Extra information for a new browser; not used by this program (always null).
class CefDictionaryValue : public virtual CefBaseRefCounted
{
};
/// A request context other than the global one; not used by this program (always null).
class CefRequestContext : public virtual CefBaseRefCounted
{
};

class CefPdfPrintCallback : public virtual CefBaseRefCounted
{
public:
    /// Printing ended (UI thread): the file written, and whether it was written.
    virtual void OnPdfPrintFinished(const CefString& path, bool ok) = 0;
};

class CefFrame : public virtual CefBaseRefCounted
{
public:
    virtual bool IsValid() = 0;
    virtual bool IsMain() = 0;
    virtual CefString GetIdentifier() = 0;
    /// The URL of the document the frame shows now.
    virtual CefString GetURL() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    /// Renderer side: the frame's current JavaScript context.
    virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
    virtual void LoadURL(const CefString& url) = 0;
    virtual void Copy() = 0;
    virtual void SelectAll() = 0;
    virtual void ViewSource() = 0;
    /// Any thread; never waits. The message reaches the other side through that side's
    /// OnProcessMessageReceived.
    virtual void SendProcessMessage(CefProcessId targetProcess,
                                    CefRefPtr<CefProcessMessage> message) = 0;
};

class CefBrowser : public virtual CefBaseRefCounted
{
public:
    virtual bool IsValid() = 0;
    /// Any thread.
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    /// Any thread; unique within the process for the life of the engine.
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    /// Any thread.
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual void Reload() = 0;
    virtual void ReloadIgnoreCache() = 0;
    virtual bool IsLoading() = 0;
};

class CefBrowserHost : public virtual CefBaseRefCounted
{
public:
    /// Makes a browser as a child of windowInfo.parent_window and starts loading `url`; the
    /// browser window exists when this returns. Null when the engine is not initialised or the
    /// window cannot be made.
    static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                   CefRefPtr<CefClient> client,
                                                   const CefString& url,
                                                   const CefBrowserSettings& settings,
                                                   CefRefPtr<CefDictionaryValue> extraInfo,
                                                   CefRefPtr<CefRequestContext> requestContext);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual HWND GetWindowHandle() = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
    virtual void CloseBrowser(bool forceClose) = 0;
    virtual void Find(const CefString& searchText, bool forward, bool matchCase, bool findNext) = 0;
    virtual void StopFinding(bool clearSelection) = 0;
    virtual void Print() = 0;
    /// Writes the page as PDF to `path` in the background; `callback` is called on the UI
    /// thread when it is done.
    virtual void PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                            CefRefPtr<CefPdfPrintCallback> callback) = 0;
    virtual double GetZoomLevel() = 0;
    virtual void SetZoomLevel(double zoomLevel) = 0;
    virtual void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefBrowserSettings& settings,
                              const CefPoint& inspectElementAt) = 0;
};

class CefResourceHandler : public virtual CefBaseRefCounted
{
public:
    /// Decides the request. handleRequest true with result true: answered now; the engine then
    /// asks GetResponseHeaders and Read.
    virtual bool Open(CefRefPtr<CefRequest> request, bool& handleRequest,
                      CefRefPtr<CefCallback> callback)
    {
        (void)request;
        (void)callback;
        handleRequest = false;
        return false;
    }
    virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback)
    {
        (void)request;
        (void)callback;
        return false;
    }
    virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, std::int64_t& responseLength,
                                    CefString& redirectUrl) = 0;
    virtual bool Skip(std::int64_t bytesToSkip, std::int64_t& bytesSkipped,
                      CefRefPtr<CefResourceSkipCallback> callback)
    {
        (void)bytesToSkip;
        (void)callback;
        bytesSkipped = ERR_FAILED;
        return false;
    }
    /// Copies up to bytesToRead bytes into dataOut; false at the end of the response.
    virtual bool Read(void* dataOut, int bytesToRead, int& bytesRead,
                      CefRefPtr<CefResourceReadCallback> callback)
    {
        (void)dataOut;
        (void)bytesToRead;
        (void)callback;
        bytesRead = 0;
        return false;
    }
    virtual bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                              CefRefPtr<CefCallback> callback)
    {
        (void)dataOut;
        (void)bytesToRead;
        (void)callback;
        bytesRead = 0;
        return false;
    }
    virtual void Cancel() = 0;
};

class CefSchemeHandlerFactory : public virtual CefBaseRefCounted
{
public:
    /// A handler for one request of the registered scheme; null leaves it unanswered.
    virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser,
                                                 CefRefPtr<CefFrame> frame,
                                                 const CefString& schemeName,
                                                 CefRefPtr<CefRequest> request) = 0;
};

class CefContextMenuHandler : public virtual CefBaseRefCounted
{
public:
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefContextMenuParams> params,
                                     CefRefPtr<CefMenuModel> model)
    {
        (void)browser, (void)frame, (void)params, (void)model;
    }
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefContextMenuParams> params, int commandId,
                                      cef_event_flags_t eventFlags)
    {
        (void)browser, (void)frame, (void)params, (void)commandId, (void)eventFlags;
        return false;
    }
};

class CefLoadHandler : public virtual CefBaseRefCounted
{
public:
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             cef_transition_type_t transitionType)
    {
        (void)browser, (void)frame, (void)transitionType;
    }
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           int httpStatusCode)
    {
        (void)browser, (void)frame, (void)httpStatusCode;
    }
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             cef_errorcode_t errorCode, const CefString& errorText,
                             const CefString& failedUrl)
    {
        (void)browser, (void)frame, (void)errorCode, (void)errorText, (void)failedUrl;
    }
};

class CefResourceRequestHandler : public virtual CefBaseRefCounted
{
public:
    virtual cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                                    CefRefPtr<CefFrame> frame,
                                                    CefRefPtr<CefRequest> request,
                                                    CefRefPtr<CefCallback> callback)
    {
        (void)browser, (void)frame, (void)request, (void)callback;
        return RV_CONTINUE;
    }
};

class CefRequestHandler : public virtual CefBaseRefCounted
{
public:
    /// True cancels the navigation.
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, bool userGesture, bool isRedirect)
    {
        (void)browser, (void)frame, (void)request, (void)userGesture, (void)isRedirect;
        return false;
    }
    virtual CefRefPtr<CefResourceRequestHandler>
    GetResourceRequestHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request, bool isNavigation, bool isDownload,
                              const CefString& requestInitiator, bool& disableDefaultHandling)
    {
        (void)browser, (void)frame, (void)request, (void)isNavigation, (void)isDownload;
        (void)requestInitiator, (void)disableDefaultHandling;
        return nullptr;
    }
};

class CefClient : public virtual CefBaseRefCounted
{
public:
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    /// A message from a renderer (UI thread); true when handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefProcessId sourceProcess,
                                          CefRefPtr<CefProcessMessage> message)
    {
        (void)browser, (void)frame, (void)sourceProcess, (void)message;
        return false;
    }
};

class CefBrowserProcessHandler : public virtual CefBaseRefCounted
{
public:
    virtual void GetCookieableSchemes(std::vector<CefString>& schemes, bool& includeDefaults)
    {
        (void)schemes, (void)includeDefaults;
    }
    virtual void OnContextInitialized() {}
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine)
    {
        (void)commandLine;
    }
    virtual bool OnAlreadyRunningAppRelaunch(CefRefPtr<CefCommandLine> commandLine,
                                             const CefString& currentDirectory)
    {
        (void)commandLine, (void)currentDirectory;
        return false;
    }
    /// The engine wants CefDoMessageLoopWork after `delayMs` (any thread).
    virtual void OnScheduleMessagePumpWork(std::int64_t delayMs) { (void)delayMs; }
    virtual CefRefPtr<CefClient> GetDefaultClient() { return nullptr; }
};

class CefRenderProcessHandler : public virtual CefBaseRefCounted
{
public:
    virtual void OnWebKitInitialized() {}
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
    virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) { (void)browser; }
    virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context)
    {
        (void)browser, (void)frame, (void)context;
    }
    virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context)
    {
        (void)browser, (void)frame, (void)context;
    }
    /// A message from the browser process (renderer main thread); true when handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefProcessId sourceProcess,
                                          CefRefPtr<CefProcessMessage> message)
    {
        (void)browser, (void)frame, (void)sourceProcess, (void)message;
        return false;
    }
};

class CefResourceBundleHandler : public virtual CefBaseRefCounted
{
};

class CefApp : public virtual CefBaseRefCounted
{
public:
    virtual void OnBeforeCommandLineProcessing(const CefString& processType,
                                               CefRefPtr<CefCommandLine> commandLine)
    {
        (void)processType, (void)commandLine;
    }
    virtual void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar)
    {
        (void)registrar;
    }
    virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};
