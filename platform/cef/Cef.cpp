/*
 * Forwards the browser-engine calls to whichever engine is installed, so callers do not depend on
 * a particular one. SetEngine must come first: until then the calls do nothing or return their
 * failure value, which is -1, false or null. Each call fetches the engine anew, so none of them
 * remembers an earlier one. Script values of all kinds pass through one helper, which hands the
 * engine a kind together with the fields that kind uses.
 */
#include "cef/Cef.h"

#include <atomic>
#include <mutex>

namespace
{

std::mutex engineMutex;
std::shared_ptr<Kavro::Cef::Engine> currentEngine;
// The pointer held by currentEngine, readable without the lock. It owns nothing, so an engine
// obtained through it must not be used after it has been replaced.
std::atomic<Kavro::Cef::Engine*> currentEnginePointer{nullptr};

// The fields a kind does not use keep their defaults. Callers must expect null when no engine is
// installed.
CefRefPtr<CefV8Value> Make(int kind, bool boolValue = false, double number = 0.0,
                           const CefString& text = {}, CefRefPtr<CefV8Handler> handler = nullptr)
{
    Kavro::Cef::Engine* engine = Kavro::Cef::GetEngine();
    return engine ? engine->CreateValue(kind, boolValue, number, text, handler) : nullptr;
}

} // namespace

namespace Kavro::Cef
{

void SetEngine(std::shared_ptr<Engine> engine)
{
    std::lock_guard lock(engineMutex);
    // Published before the assignment below, which may destroy the old engine; from here on
    // GetEngine no longer hands out the old pointer.
    currentEnginePointer.store(engine.get());
    currentEngine = std::move(engine);
}

Engine* GetEngine()
{
    return currentEnginePointer.load();
}

} // namespace Kavro::Cef

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windowsSandboxInfo)
{
    (void)windowsSandboxInfo;
    Kavro::Cef::Engine* engine = Kavro::Cef::GetEngine();
    // With no engine the answer is the same -1 as in the browser process, so a program goes on
    // with its normal start.
    return engine ? engine->ExecuteProcess(args, application) : -1;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windowsSandboxInfo)
{
    (void)windowsSandboxInfo;
    Kavro::Cef::Engine* engine = Kavro::Cef::GetEngine();
    return engine && engine->Initialize(args, settings, application);
}

void CefShutdown()
{
    if (Kavro::Cef::Engine* engine = Kavro::Cef::GetEngine())
        engine->Shutdown();
}

void CefDoMessageLoopWork()
{
    if (Kavro::Cef::Engine* engine = Kavro::Cef::GetEngine())
        engine->DoMessageLoopWork();
}

bool CefRegisterSchemeHandlerFactory(const CefString& schemeName, const CefString& domainName,
                                     CefRefPtr<CefSchemeHandlerFactory> factory)
{
    Kavro::Cef::Engine* engine = Kavro::Cef::GetEngine();
    return engine && engine->RegisterSchemeHandlerFactory(schemeName, domainName, factory);
}

bool CefClearSchemeHandlerFactories()
{
    Kavro::Cef::Engine* engine = Kavro::Cef::GetEngine();
    return engine && engine->ClearSchemeHandlerFactories();
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                        CefRefPtr<CefClient> client,
                                                        const CefString& url,
                                                        const CefBrowserSettings& settings,
                                                        CefRefPtr<CefDictionaryValue> extraInfo,
                                                        CefRefPtr<CefRequestContext> requestContext)
{
    (void)extraInfo;
    (void)requestContext;
    Kavro::Cef::Engine* engine = Kavro::Cef::GetEngine();
    // The engine interface has no place for the extra info and request context, so whatever is
    // passed for them has no effect.
    return engine ? engine->CreateBrowserSync(windowInfo, client, url, settings) : nullptr;
}

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext()
{
    Kavro::Cef::Engine* engine = Kavro::Cef::GetEngine();
    return engine ? engine->CurrentContext() : nullptr;
}

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext()
{
    Kavro::Cef::Engine* engine = Kavro::Cef::GetEngine();
    return engine ? engine->EnteredContext() : nullptr;
}

bool CefV8Context::InContext()
{
    // Also false when no engine is installed, since the current context is then null.
    return GetCurrentContext() != nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined()
{
    return Make(Kavro::Cef::kUndefinedValue);
}

CefRefPtr<CefV8Value> CefV8Value::CreateNull()
{
    return Make(Kavro::Cef::kNullValue);
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value)
{
    return Make(Kavro::Cef::kBoolValue, value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int value)
{
    // The integer travels in the double field, which holds every 32-bit value exactly; the kind
    // tells the engine to treat it as an integer.
    return Make(Kavro::Cef::kIntValue, false, value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value)
{
    return Make(Kavro::Cef::kDoubleValue, false, value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value)
{
    return Make(Kavro::Cef::kStringValue, false, 0.0, value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject()
{
    return Make(Kavro::Cef::kObjectValue);
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length)
{
    // The length shares the number field. A negative one is raised to 0, so -5 makes an empty
    // array.
    return Make(Kavro::Cef::kArrayValue, false, length < 0 ? 0 : length);
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name,
                                                 CefRefPtr<CefV8Handler> handler)
{
    // The function's name travels in the text field that a string value uses for its content.
    return Make(Kavro::Cef::kFunctionValue, false, 0.0, name, handler);
}
