#pragma once

// The browser-engine layer: an interface shaped like the Chromium Embedded Framework's, for
// exactly what the browser host calls. Two engines stand behind it; a test or the program picks
// one with UseFakeEngine (FakeEngine.h) or the WebKitGTK engine before CefInitialize:
//
//   fake       in-process and deterministic: a headless browser window, a renderer over a
//              small JavaScript value model in the same process, process messages through one
//              locked queue served by CefDoMessageLoopWork, and test controls;
//   WebKitGTK  the program's engine (its own files).
//
// Stood in for: CefExecuteProcess, CefInitialize, CefShutdown, CefDoMessageLoopWork,
// CefRegisterSchemeHandlerFactory, CefParseURL, CefURIDecode, CefGetMimeType; the app,
// browser-process, render-process, client, context-menu, load, request, resource-request,
// scheme-factory, resource, PDF-callback and V8 handler interfaces; browser, host, frame,
// request, response, callback, context-menu parameters and model, V8 context and values,
// process message, list value, command line (CefBase.h, CefTypes.h, CefValues.h, CefV8.h,
// CefBrowser.h).
//
// Left out: the multi-threaded message loop and CefRunMessageLoop, off-screen rendering,
// dictionaries and binary values, cookies, downloads, dialogs, display, focus, keyboard,
// life-span, drag and audio handlers, request contexts, V8 accessors, interceptors, array
// buffers, promises and Eval, sandbox information (always null), resource bundles.
//
// Threads: CefExecuteProcess, CefInitialize, CefShutdown and CefDoMessageLoopWork on the
// program's main (UI) thread; CefRegisterSchemeHandlerFactory, CefParseURL, CefURIDecode and
// CefGetMimeType on any thread.

#include "cef/CefBrowser.h"

#include <memory>

/// -1 in the browser process; in an engine sub-process, runs it and returns its exit code.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windowsSandboxInfo);
/// Starts the engine in the browser process. False when it cannot start.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windowsSandboxInfo);
/// Stops the engine; every browser must be gone. Harmless when not initialised.
void CefShutdown();
/// Does the engine's pending browser-process work once (UI thread).
void CefDoMessageLoopWork();
/// Serves `schemeName` (any domain when `domainName` is empty) through `factory`.
bool CefRegisterSchemeHandlerFactory(const CefString& schemeName, const CefString& domainName,
                                     CefRefPtr<CefSchemeHandlerFactory> factory);
bool CefClearSchemeHandlerFactories();

/// Splits `url` into its parts, as written (no case folding, no percent-decoding). False for
/// text that is not an absolute URL: no scheme, a character outside printable ASCII or a blank,
/// a port that is not a number up to 65535, an http(s) URL without a host, or a bracketed host
/// that is not closed.
bool CefParseURL(const CefString& url, CefURLParts& parts);
/// Percent-decodes `text` by the rules (cef_uri_unescape_rule_t). The bytes decoded are read as
/// UTF-8 (malformed sequences become U+FFFD); `convertToUtf8` is accepted for the engine's
/// signature and changes nothing here. Control characters are never decoded.
CefString CefURIDecode(const CefString& text, bool convertToUtf8, cef_uri_unescape_rule_t rule);
/// The engine's MIME type of a file extension (without the dot, any case); empty when it knows
/// none.
CefString CefGetMimeType(const CefString& extension);

inline cef_uri_unescape_rule_t operator|(cef_uri_unescape_rule_t a, cef_uri_unescape_rule_t b)
{
    return static_cast<cef_uri_unescape_rule_t>(static_cast<int>(a) | static_cast<int>(b));
}

namespace Kavro::Cef
{

/// What an engine implements behind the functions above.
class Engine
{
public:
    virtual ~Engine() = default;

    virtual int ExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application) = 0;
    virtual bool Initialize(const CefMainArgs& args, const CefSettings& settings,
                            CefRefPtr<CefApp> application) = 0;
    virtual void Shutdown() = 0;
    virtual void DoMessageLoopWork() = 0;
    virtual bool RegisterSchemeHandlerFactory(const CefString& schemeName,
                                              const CefString& domainName,
                                              CefRefPtr<CefSchemeHandlerFactory> factory) = 0;
    virtual bool ClearSchemeHandlerFactories() = 0;
    virtual CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                    CefRefPtr<CefClient> client,
                                                    const CefString& url,
                                                    const CefBrowserSettings& settings) = 0;

    // Renderer side (the renderer's main thread).
    virtual CefRefPtr<CefV8Context> CurrentContext() = 0;
    virtual CefRefPtr<CefV8Context> EnteredContext() = 0;
    virtual CefRefPtr<CefV8Value> CreateValue(int kind, bool boolValue, double number,
                                              const CefString& text,
                                              CefRefPtr<CefV8Handler> handler) = 0;
};

/// The kinds CreateValue makes.
enum ValueKind
{
    kUndefinedValue,
    kNullValue,
    kBoolValue,
    kIntValue,
    kDoubleValue,
    kStringValue,
    kObjectValue,
    kArrayValue,
    kFunctionValue,
};

/// Installs the engine (before CefInitialize; not while one is initialised). Null: none.
void SetEngine(std::shared_ptr<Engine> engine);
/// The engine in use; null when none is installed.
Engine* GetEngine();

} // namespace Kavro::Cef
