#include "cef/FakeEngine.h"

#include "cef/detail/FakeObjects.h"
#include "VmUtil/Json.h"
#include "win32/CommandLine.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace Kavro::Cef
{
namespace
{

FakeEngine* CurrentFake()
{
    return dynamic_cast<FakeEngine*>(GetEngine());
}

CefRefPtr<CefV8Value> NewValue(ValueKind kind)
{
    return new detail::FakeV8Value(kind);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/// A plain absolute path as a "file" URL, its bytes percent-encoded where a URL needs it.
std::string FileUrlOf(const std::string& path)
{
    std::string out = "file://";
    for (unsigned char c : path)
    {
        if (std::isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
                                   std::string_view::npos)
        {
            out.push_back(static_cast<char>(c));
        }
        else
        {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

std::string MimeOfPath(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return CefGetMimeType(path.substr(dot + 1)).ToString();
}

/// A one-page PDF with a correct cross-reference table.
std::string SmallPdf()
{
    const char* objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (int i = 0; i < 4; ++i)
    {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (std::size_t offset : offsets)
    {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

CefRefPtr<CefV8Value> FromJson(const rapidjson::Value& json)
{
    if (json.IsNull())
        return NewValue(kNullValue);
    if (json.IsBool())
    {
        auto value = NewValue(kBoolValue);
        static_cast<detail::FakeV8Value*>(value.get())->m_bool = json.GetBool();
        return value;
    }
    if (json.IsNumber())
    {
        auto value = NewValue(kDoubleValue);
        static_cast<detail::FakeV8Value*>(value.get())->m_number = json.GetDouble();
        return value;
    }
    if (json.IsString())
    {
        auto value = NewValue(kStringValue);
        static_cast<detail::FakeV8Value*>(value.get())->m_text =
            CefString(std::string_view(json.GetString(), json.GetStringLength()));
        return value;
    }
    if (json.IsArray())
    {
        auto value = NewValue(kArrayValue);
        for (const auto& element : json.GetArray())
            static_cast<detail::FakeV8Value*>(value.get())->m_elements.push_back(FromJson(element));
        return value;
    }
    auto value = NewValue(kObjectValue);
    for (const auto& member : json.GetObject())
        value->SetValue(
            CefString(std::string_view(member.name.GetString(), member.name.GetStringLength())),
            FromJson(member.value), V8_PROPERTY_ATTRIBUTE_NONE);
    return value;
}

void QuoteJson(const std::u16string& text, std::u16string& out)
{
    out.push_back(u'"');
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            out.push_back(c);
            out.push_back(text[++i]);
            continue;
        }
        switch (c)
        {
        case u'"':
            out += u"\\\"";
            continue;
        case u'\\':
            out += u"\\\\";
            continue;
        case u'\n':
            out += u"\\n";
            continue;
        case u'\r':
            out += u"\\r";
            continue;
        case u'\t':
            out += u"\\t";
            continue;
        case u'\b':
            out += u"\\b";
            continue;
        case u'\f':
            out += u"\\f";
            continue;
        default:
            break;
        }
        if (c < 0x20 || high || low)
        {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            for (const char* p = buffer; *p; ++p)
                out.push_back(static_cast<char16_t>(*p));
            continue;
        }
        out.push_back(c);
    }
    out.push_back(u'"');
}

/// False when the value has no JSON form (undefined, a function).
bool WriteJson(CefRefPtr<CefV8Value> value, std::u16string& out)
{
    if (!value || value->IsUndefined() || value->IsFunction())
        return false;
    if (value->IsNull())
    {
        out += u"null";
        return true;
    }
    if (value->IsBool())
    {
        out += value->GetBoolValue() ? u"true" : u"false";
        return true;
    }
    if (value->IsDouble())
    {
        const double number = value->GetDoubleValue();
        if (!std::isfinite(number))
        {
            out += u"null";
            return true;
        }
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        for (const char* p = buffer; p != result.ptr; ++p)
            out.push_back(static_cast<char16_t>(*p));
        return true;
    }
    if (value->IsString())
    {
        QuoteJson(value->GetStringValue().ToString16(), out);
        return true;
    }
    if (value->IsArray())
    {
        out.push_back(u'[');
        for (int i = 0; i < value->GetArrayLength(); ++i)
        {
            if (i > 0)
                out.push_back(u',');
            if (!WriteJson(value->GetValue(i), out))
                out += u"null";
        }
        out.push_back(u']');
        return true;
    }
    out.push_back(u'{');
    std::vector<CefString> keys;
    value->GetKeys(keys);
    bool first = true;
    for (const CefString& key : keys)
    {
        std::u16string member;
        if (!WriteJson(value->GetValue(key), member))
            continue;
        if (!first)
            out.push_back(u',');
        first = false;
        QuoteJson(key.ToString16(), out);
        out.push_back(u':');
        out += member;
    }
    out.push_back(u'}');
    return true;
}

/// Enters a context for the length of a scope.
class ContextScope
{
public:
    explicit ContextScope(CefRefPtr<CefV8Context> context) : m_context(std::move(context))
    {
        if (m_context)
            m_context->Enter();
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    ~ContextScope()
    {
        if (m_context)
            m_context->Exit();
    }

private:
    CefRefPtr<CefV8Context> m_context;
};

} // namespace

namespace detail
{

// JavaScript values.

bool FakeV8Value::IsInt()
{
    return IsDouble() && std::trunc(m_number) == m_number && m_number >= INT32_MIN &&
           m_number <= INT32_MAX;
}

bool FakeV8Value::HasValue(const CefString& key)
{
    return GetValue(key) != nullptr;
}

CefRefPtr<CefV8Value> FakeV8Value::GetValue(const CefString& key)
{
    if (IsArray())
    {
        const std::string text = key.ToString();
        int index = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), index);
        if (result.ec == std::errc() && result.ptr == text.data() + text.size())
            return GetValue(index);
    }
    for (const auto& property : m_properties)
        if (property.first == key)
            return property.second;
    return nullptr;
}

CefRefPtr<CefV8Value> FakeV8Value::GetValue(int index)
{
    if (!IsArray() || index < 0 || static_cast<std::size_t>(index) >= m_elements.size())
        return nullptr;
    return m_elements[static_cast<std::size_t>(index)] ? m_elements[static_cast<std::size_t>(index)]
                                                       : NewValue(kUndefinedValue);
}

bool FakeV8Value::SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                           cef_v8_propertyattribute_t attribute)
{
    (void)attribute;
    if (!IsObject() || !value)
        return false;
    for (auto& property : m_properties)
        if (property.first == key)
        {
            property.second = value;
            return true;
        }
    m_properties.emplace_back(key, value);
    return true;
}

bool FakeV8Value::SetValue(int index, CefRefPtr<CefV8Value> value)
{
    if (!IsArray() || index < 0 || !value)
        return false;
    if (static_cast<std::size_t>(index) >= m_elements.size())
        m_elements.resize(static_cast<std::size_t>(index) + 1);
    m_elements[static_cast<std::size_t>(index)] = value;
    return true;
}

bool FakeV8Value::GetKeys(std::vector<CefString>& keys)
{
    keys.clear();
    if (IsArray())
        for (std::size_t i = 0; i < m_elements.size(); ++i)
            keys.emplace_back(std::to_string(i));
    for (const auto& property : m_properties)
        keys.push_back(property.first);
    return IsObject();
}

CefRefPtr<CefV8Value> FakeV8Value::ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments)
{
    return ExecuteFunctionWithContext(nullptr, object, arguments);
}

CefRefPtr<CefV8Value> FakeV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                              CefRefPtr<CefV8Value> object,
                                                              const CefV8ValueList& arguments)
{
    m_exception = nullptr;
    if (!IsFunction() || (context && !context->IsValid()))
        return nullptr;
    // Keeps the function alive while it runs, even when the call replaces it.
    CefRefPtr<CefV8Value> self(this);
    CefRefPtr<CefV8Value> result;
    {
        ContextScope scope(context);
        if (m_handler)
        {
            CefRefPtr<CefV8Value> returned;
            CefString exception;
            const bool handled = m_handler->Execute(m_text, object, arguments, returned, exception);
            if (!exception.empty())
                m_exception = new FakeV8Exception(exception);
            else
                result = handled && returned ? returned : NewValue(kUndefinedValue);
        }
        else if (m_pageFunction)
        {
            try
            {
                CefRefPtr<CefV8Value> returned = m_pageFunction(arguments);
                result = returned ? returned : NewValue(kUndefinedValue);
            }
            catch (const JsThrow& thrown)
            {
                m_exception = new FakeV8Exception(thrown.message);
            }
        }
        else
        {
            result = NewValue(kUndefinedValue);
        }
    }
    if (m_exception)
    {
        if (FakeEngine* engine = CurrentFake())
            engine->SetLastException(m_exception->GetMessage().ToString());
        return nullptr;
    }
    return result;
}

// Contexts.

FakeV8Context::FakeV8Context(CefRefPtr<FakeFrame> frame, std::string url)
    : m_frame(std::move(frame)), m_global(NewValue(kObjectValue)), m_url(std::move(url))
{
}

CefRefPtr<CefBrowser> FakeV8Context::GetBrowser()
{
    return m_frame ? m_frame->GetBrowser() : nullptr;
}

CefRefPtr<CefFrame> FakeV8Context::GetFrame()
{
    return m_frame;
}

bool FakeV8Context::Enter()
{
    if (FakeEngine* engine = CurrentFake())
        engine->PushContext(this);
    return true;
}

bool FakeV8Context::Exit()
{
    if (FakeEngine* engine = CurrentFake())
        engine->PopContext();
    return true;
}

void FakeV8Context::Invalidate()
{
    m_valid = false;
    m_frame = nullptr;
}

// Frames.

CefString FakeFrame::GetURL()
{
    return Url();
}

std::string FakeFrame::Url() const
{
    std::lock_guard lock(m_urlMutex);
    return m_url;
}

void FakeFrame::SetUrl(const std::string& url)
{
    std::lock_guard lock(m_urlMutex);
    m_url = url;
}

CefRefPtr<CefBrowser> FakeFrame::GetBrowser()
{
    return m_browser.load();
}

void FakeFrame::LoadURL(const CefString& url)
{
    if (FakeBrowser* browser = Browser())
    {
        browser->Record("LoadURL(" + url.ToString() + ")");
        browser->Navigate(this, url.ToString(), false);
    }
}

void FakeFrame::Copy()
{
    if (FakeBrowser* browser = Browser())
        browser->Record("Copy");
}

void FakeFrame::SelectAll()
{
    if (FakeBrowser* browser = Browser())
        browser->Record("SelectAll");
}

void FakeFrame::ViewSource()
{
    if (FakeBrowser* browser = Browser())
        browser->Record("ViewSource");
}

void FakeFrame::SendProcessMessage(CefProcessId targetProcess, CefRefPtr<CefProcessMessage> message)
{
    FakeBrowser* raw = Browser();
    if (!raw || !message)
        return;
    CefRefPtr<FakeBrowser> browser(raw);
    CefRefPtr<FakeFrame> frame(this);
    FakeEngine& engine = browser->Engine();
    engine.Post(
        [browser, frame, targetProcess, message, &engine]()
        {
            if (targetProcess == PID_RENDERER)
            {
                if (CefRefPtr<CefRenderProcessHandler> handler = engine.RenderHandler())
                    handler->OnProcessMessageReceived(browser.get(), frame.get(), PID_BROWSER,
                                                      message);
            }
            else
            {
                engine.NoteBrowserMessage(message->GetName().ToString());
                if (CefRefPtr<CefClient> client = browser->Client())
                    client->OnProcessMessageReceived(browser.get(), frame.get(), PID_RENDERER,
                                                     message);
            }
        });
}

void FakeFrame::ReleaseContext(bool notify)
{
    if (!m_context)
        return;
    CefRefPtr<FakeV8Context> context = m_context;
    FakeBrowser* browser = Browser();
    if (notify && browser)
    {
        browser->Engine().NoteContext("released " + context->Url());
        if (CefRefPtr<CefRenderProcessHandler> handler = browser->Engine().RenderHandler())
            handler->OnContextReleased(browser, this, context.get());
    }
    context->Invalidate();
    m_context = nullptr;
}

void FakeFrame::CreateContext()
{
    FakeBrowser* browser = Browser();
    if (!browser)
        return;
    m_context = new FakeV8Context(this, Url());
    CefRefPtr<FakeV8Context> context = m_context;
    browser->Engine().NoteContext("created " + Url());
    if (CefRefPtr<CefRenderProcessHandler> handler = browser->Engine().RenderHandler())
        handler->OnContextCreated(browser, this, context.get());
    browser->Engine().RunPageScript(this);
}

// Browsers.

LRESULT FakeBrowserWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY && m_browser)
        m_browser->Close();
    return CWnd::WindowProc(message, wParam, lParam);
}

FakeBrowser::FakeBrowser(std::shared_ptr<FakeEngine> engine, int identifier,
                         CefRefPtr<CefClient> client)
    : m_engine(std::move(engine)), m_identifier(identifier), m_client(std::move(client)),
      m_mainFrame(new FakeFrame(this, true, 1))
{
}

FakeBrowser::~FakeBrowser()
{
    if (m_window)
    {
        m_window->Detach();
        m_window.reset();
    }
    for (auto& frame : m_subFrames)
    {
        frame->ReleaseContext(false);
        frame->Detach();
    }
    m_mainFrame->ReleaseContext(false);
    m_mainFrame->Detach();
    m_engine->Forget(this);
}

bool FakeBrowser::MakeWindow(const CefWindowInfo& windowInfo)
{
    static const wchar_t* const kClassName = L"CefBrowserWindow";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = AfxGetInstanceHandle();
    windowClass.lpszClassName = kClassName;
    if (!AfxRegisterClass(&windowClass))
        return false;
    auto window = std::make_unique<FakeBrowserWindow>(this);
    const std::wstring name = windowInfo.window_name.ToWString();
    if (!window->CreateEx(windowInfo.ex_style, kClassName, name.c_str(), windowInfo.style,
                          windowInfo.bounds.x, windowInfo.bounds.y, windowInfo.bounds.width,
                          windowInfo.bounds.height, windowInfo.parent_window, windowInfo.menu))
        return false;
    m_window = std::move(window);
    return true;
}

bool FakeBrowser::Navigate(CefRefPtr<FakeFrame> frame, const std::string& url, bool reload)
{
    CefRefPtr<CefBrowser> self(this);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    request->SetResourceType(frame->IsMain() ? RT_MAIN_FRAME : RT_SUB_FRAME);
    request->SetFirstPartyForCookies(frame->IsMain() ? url : m_mainFrame->Url());
    if (!frame->IsMain())
        request->SetReferrer(m_mainFrame->Url(), 0);
    const auto fail = [&]()
    {
        m_engine->NoteLoadError(std::to_string(ERR_ABORTED) + " " + url);
        if (CefRefPtr<CefLoadHandler> load = m_client ? m_client->GetLoadHandler() : nullptr)
            load->OnLoadError(self, frame.get(), ERR_ABORTED, "net::ERR_ABORTED", url);
        return false;
    };
    if (CefRefPtr<CefRequestHandler> handler = m_client ? m_client->GetRequestHandler() : nullptr)
        if (handler->OnBeforeBrowse(self, frame.get(), request, false, false))
            return fail();
    const FetchResult result = m_engine->Fetch(frame.get(), url, request->GetResourceType());
    if (result.cancelled)
        return fail();

    if (frame->IsMain())
    {
        for (auto& sub : m_subFrames)
        {
            sub->ReleaseContext(true);
            sub->Detach();
        }
        m_subFrames.clear();
    }
    frame->ReleaseContext(true);
    frame->SetUrl(url);
    CefRefPtr<CefLoadHandler> load = m_client ? m_client->GetLoadHandler() : nullptr;
    if (load)
        load->OnLoadStart(self, frame.get(), reload ? TT_RELOAD : TT_EXPLICIT);
    frame->CreateContext();
    if (load)
        load->OnLoadEnd(self, frame.get(), result.status);
    return true;
}

void FakeBrowser::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    CefRefPtr<CefBrowser> self(this);
    for (auto& frame : m_subFrames)
        frame->ReleaseContext(true);
    m_mainFrame->ReleaseContext(true);
    if (CefRefPtr<CefRenderProcessHandler> handler = m_engine->RenderHandler())
        handler->OnBrowserDestroyed(self);
    m_engine->Forget(this);
}

CefRefPtr<FakeFrame> FakeBrowser::AddSubFrame(const std::string& url)
{
    CefRefPtr<FakeFrame> frame = new FakeFrame(this, false, m_nextFrameId++);
    m_subFrames.push_back(frame);
    if (!Navigate(frame, url, false))
    {
        m_subFrames.pop_back();
        frame->Detach();
        return nullptr;
    }
    return frame;
}

void FakeBrowser::Record(std::string call)
{
    std::lock_guard lock(m_callsMutex);
    m_calls.push_back(std::move(call));
}

std::vector<std::string> FakeBrowser::Calls() const
{
    std::lock_guard lock(m_callsMutex);
    return m_calls;
}

void FakeBrowser::Reload()
{
    Record("Reload");
    Navigate(m_mainFrame, m_mainFrame->Url(), true);
}

void FakeBrowser::ReloadIgnoreCache()
{
    Record("ReloadIgnoreCache");
    Navigate(m_mainFrame, m_mainFrame->Url(), true);
}

HWND FakeBrowser::GetWindowHandle()
{
    return m_window ? m_window->GetSafeHwnd() : nullptr;
}

void FakeBrowser::CloseBrowser(bool forceClose)
{
    Record(forceClose ? "CloseBrowser(1)" : "CloseBrowser(0)");
    if (m_window && m_window->GetSafeHwnd())
        m_window->DestroyWindow();
    else
        Close();
}

void FakeBrowser::Find(const CefString& searchText, bool forward, bool matchCase, bool findNext)
{
    Record("Find(" + searchText.ToString() + "," + std::to_string(forward) + "," +
           std::to_string(matchCase) + "," + std::to_string(findNext) + ")");
}

void FakeBrowser::StopFinding(bool clearSelection)
{
    Record("StopFinding(" + std::to_string(clearSelection) + ")");
}

void FakeBrowser::Print()
{
    Record("Print");
}

void FakeBrowser::PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                             CefRefPtr<CefPdfPrintCallback> callback)
{
    Record("PrintToPDF(" + path.ToString() + ")");
    m_engine->NotePdfSettings(settings);
    bool ok = false;
    if (!m_engine->PdfFails() && !path.empty())
    {
        std::ofstream file(path.ToString(), std::ios::binary | std::ios::trunc);
        const std::string pdf = SmallPdf();
        file.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
        ok = static_cast<bool>(file);
    }
    if (callback)
        m_engine->Post([callback, path, ok]() { callback->OnPdfPrintFinished(path, ok); });
}

double FakeBrowser::GetZoomLevel()
{
    std::lock_guard lock(m_callsMutex);
    return m_zoomLevel;
}

void FakeBrowser::SetZoomLevel(double zoomLevel)
{
    std::ostringstream text;
    text << "SetZoomLevel(" << zoomLevel << ")";
    Record(text.str());
    std::lock_guard lock(m_callsMutex);
    m_zoomLevel = zoomLevel;
}

void FakeBrowser::ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                               const CefBrowserSettings& settings, const CefPoint& inspectElementAt)
{
    (void)settings;
    Record("ShowDevTools(" + windowInfo.window_name.ToString() + ")");
    m_engine->NoteDevTools({windowInfo, client, inspectElementAt});
}

} // namespace detail

// The engine.

FakeEngine::~FakeEngine()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

CefRefPtr<CefCommandLine> FakeEngine::ProcessCommandLine(const CefMainArgs& args) const
{
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    if (args.argc > 0 && args.argv)
        commandLine->InitFromArgv(args.argc, args.argv);
    else
        commandLine->InitFromString(GetCommandLineW());
    return commandLine;
}

void FakeEngine::Record(std::string event)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
}

std::vector<std::string> FakeEngine::Events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<std::string> FakeEngine::BrowserMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_browserMessages;
}

void FakeEngine::NoteBrowserMessage(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_browserMessages.push_back(name);
}

std::size_t FakeEngine::QueuedWork() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

int FakeEngine::ExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application)
{
    Record("ExecuteProcess");
    CefRefPtr<CefCommandLine> commandLine = ProcessCommandLine(args);
    const CefString type = commandLine->GetSwitchValue("type");
    if (type.empty())
        return -1;
    // A sub-process runs the app's hooks for its own type and then its work.
    if (application)
    {
        application->OnBeforeCommandLineProcessing(type, commandLine);
        CefRecordingSchemeRegistrar registrar;
        application->OnRegisterCustomSchemes(&registrar);
    }
    return m_subProcessExitCode;
}

bool FakeEngine::Initialize(const CefMainArgs& args, const CefSettings& settings,
                            CefRefPtr<CefApp> application)
{
    Record("Initialize");
    m_settings = settings;
    m_commandLine = ProcessCommandLine(args);
    CefRecordingSchemeRegistrar registrar;
    if (application)
    {
        application->OnBeforeCommandLineProcessing(CefString(), m_commandLine);
        application->OnRegisterCustomSchemes(&registrar);
    }
    m_schemes = registrar.schemes;
    if (m_failInitialize || m_initialized)
        return false;
    m_app = application;
    CefRefPtr<CefBrowserProcessHandler> handler =
        application ? application->GetBrowserProcessHandler() : nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_pumpHandler = handler;
    }
    m_initialized = true;
    if (handler)
        handler->OnContextInitialized();
    return true;
}

void FakeEngine::Shutdown()
{
    Record("Shutdown");
    m_initialized = false;
    std::deque<std::function<void()>> dropped;
    CefRefPtr<CefBrowserProcessHandler> handler;
    std::map<CefString, CefRefPtr<CefSchemeHandlerFactory>> factories;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_queue);
        handler = std::move(m_pumpHandler);
        m_pumpHandler = nullptr;
        factories.swap(m_factories);
    }
    m_contextStack.clear();
    m_menuParams = nullptr;
    m_devTools.reset();
    m_app = nullptr;
    m_renderOverride = nullptr;
}

void FakeEngine::DoMessageLoopWork()
{
    Record("DoMessageLoopWork");
    ++m_workSteps;
    // A copy, so that the hook may replace itself.
    if (const auto hook = m_workStepHook)
        hook();
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(m_mutex);
        work.swap(m_queue);
    }
    for (auto& item : work)
        item();
}

void FakeEngine::Post(std::function<void()> work)
{
    CefRefPtr<CefBrowserProcessHandler> handler;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
        handler = m_pumpHandler;
    }
    if (handler)
        handler->OnScheduleMessagePumpWork(0);
}

bool FakeEngine::RegisterSchemeHandlerFactory(const CefString& schemeName,
                                              const CefString& domainName,
                                              CefRefPtr<CefSchemeHandlerFactory> factory)
{
    (void)domainName;
    Record("RegisterSchemeHandlerFactory " + schemeName.ToString());
    if (schemeName.empty())
        return false;
    std::lock_guard lock(m_mutex);
    const CefString key(Lower(schemeName.ToString()));
    if (factory)
        m_factories[key] = factory;
    else
        m_factories.erase(key);
    return true;
}

bool FakeEngine::ClearSchemeHandlerFactories()
{
    std::lock_guard lock(m_mutex);
    m_factories.clear();
    return true;
}

CefRefPtr<CefSchemeHandlerFactory> FakeEngine::SchemeFactory(const CefString& scheme) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_factories.find(CefString(Lower(scheme.ToString())));
    return found == m_factories.end() ? nullptr : found->second;
}

CefRefPtr<CefBrowser> FakeEngine::CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                    CefRefPtr<CefClient> client,
                                                    const CefString& url,
                                                    const CefBrowserSettings& settings)
{
    (void)settings;
    m_lastWindowInfo = windowInfo;
    if (!m_initialized || std::exchange(m_failNextBrowser, false))
        return nullptr;
    CefRefPtr<detail::FakeBrowser> browser =
        new detail::FakeBrowser(shared_from_this(), m_nextBrowserId++, client);
    if (!browser->MakeWindow(windowInfo))
        return nullptr;
    m_browsers.push_back(browser.get());
    if (CefRefPtr<CefRenderProcessHandler> handler = RenderHandler())
        handler->OnBrowserCreated(browser.get());
    std::string target = url.ToString();
    if (target.starts_with('/'))
        target = FileUrlOf(target);
    browser->Navigate(static_cast<detail::FakeFrame*>(browser->GetMainFrame().get()), target,
                      false);
    return browser.get();
}

void FakeEngine::Forget(detail::FakeBrowser* browser)
{
    std::erase(m_browsers, browser);
}

std::vector<CefRefPtr<CefBrowser>> FakeEngine::Browsers() const
{
    std::vector<CefRefPtr<CefBrowser>> out;
    for (detail::FakeBrowser* browser : m_browsers)
        out.emplace_back(browser);
    return out;
}

std::vector<std::string> FakeEngine::Calls(CefRefPtr<CefBrowser> browser)
{
    auto* fake = dynamic_cast<detail::FakeBrowser*>(browser.get());
    return fake ? fake->Calls() : std::vector<std::string>();
}

CefRefPtr<CefCommandLine> FakeEngine::LaunchChildProcess(const CefString& type)
{
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->SetProgram(m_commandLine ? m_commandLine->GetProgram() : CefString("program"));
    commandLine->AppendSwitchWithValue("type", type);
    CefRefPtr<CefBrowserProcessHandler> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_pumpHandler;
    }
    if (handler)
        handler->OnBeforeChildProcessLaunch(commandLine);
    return commandLine;
}

CefRefPtr<CefRenderProcessHandler> FakeEngine::RenderHandler() const
{
    if (m_renderOverride)
        return m_renderOverride;
    return m_app ? m_app->GetRenderProcessHandler() : nullptr;
}

void FakeEngine::PushContext(CefRefPtr<CefV8Context> context)
{
    m_contextStack.push_back(std::move(context));
}

void FakeEngine::PopContext()
{
    if (!m_contextStack.empty())
        m_contextStack.pop_back();
}

CefRefPtr<CefV8Context> FakeEngine::CurrentContext()
{
    return m_contextStack.empty() ? nullptr : m_contextStack.back();
}

CefRefPtr<CefV8Context> FakeEngine::EnteredContext()
{
    return CurrentContext();
}

CefRefPtr<CefV8Value> FakeEngine::CreateValue(int kind, bool boolValue, double number,
                                              const CefString& text,
                                              CefRefPtr<CefV8Handler> handler)
{
    CefRefPtr<detail::FakeV8Value> value = new detail::FakeV8Value(static_cast<ValueKind>(kind));
    value->m_bool = boolValue;
    if (kind == kArrayValue)
        value->m_elements.resize(static_cast<std::size_t>(number));
    else
        value->m_number = number;
    value->m_text = text;
    value->m_handler = handler;
    return value.get();
}

void FakeEngine::RunPageScript(CefRefPtr<CefFrame> frame)
{
    if (m_pageScript)
        m_pageScript(frame);
}

CefRefPtr<CefFrame> FakeEngine::AddSubFrame(CefRefPtr<CefBrowser> browser, const CefString& url)
{
    auto* fake = dynamic_cast<detail::FakeBrowser*>(browser.get());
    if (!fake)
        return nullptr;
    return fake->AddSubFrame(url.ToString()).get();
}

CefRefPtr<CefV8Value> FakeEngine::CallGlobal(CefRefPtr<CefFrame> frame, const CefString& name,
                                             const CefV8ValueList& arguments)
{
    m_lastException.clear();
    CefRefPtr<CefV8Context> context = frame ? frame->GetV8Context() : nullptr;
    if (!context || !context->IsValid())
    {
        m_lastException = "no context";
        return nullptr;
    }
    CefRefPtr<CefV8Value> function = context->GetGlobal()->GetValue(name);
    if (!function || !function->IsFunction())
    {
        m_lastException = "TypeError: " + name.ToString() + " is not a function";
        return nullptr;
    }
    return function->ExecuteFunctionWithContext(context, nullptr, arguments);
}

void FakeEngine::DefinePageFunction(CefRefPtr<CefFrame> frame, const CefString& name,
                                    PageFunction function)
{
    CefRefPtr<CefV8Context> context = frame ? frame->GetV8Context() : nullptr;
    if (context)
        context->GetGlobal()->SetValue(name, MakePageFunction(name, std::move(function)),
                                       V8_PROPERTY_ATTRIBUTE_NONE);
}

CefRefPtr<CefV8Value> FakeEngine::MakePageFunction(const CefString& name, PageFunction function)
{
    CefRefPtr<detail::FakeV8Value> value = new detail::FakeV8Value(kFunctionValue);
    value->m_text = name;
    value->m_pageFunction = std::move(function);
    return value.get();
}

FetchResult FakeEngine::Fetch(CefRefPtr<CefFrame> frame, const CefString& url,
                              cef_resource_type_t type, int pieceSize)
{
    FetchResult result;
    CefRefPtr<CefBrowser> browser = frame ? frame->GetBrowser() : nullptr;
    auto* fake = dynamic_cast<detail::FakeBrowser*>(browser.get());
    CefRefPtr<CefClient> client = fake ? fake->Client() : nullptr;

    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    request->SetResourceType(type);
    const bool navigation = type == RT_MAIN_FRAME || type == RT_SUB_FRAME;
    if (browser)
    {
        const CefString mainUrl = browser->GetMainFrame()->GetURL();
        request->SetFirstPartyForCookies(type == RT_MAIN_FRAME ? url : mainUrl);
        if (type == RT_SUB_FRAME)
            request->SetReferrer(mainUrl, 0);
        else if (!navigation)
            request->SetReferrer(frame->GetURL(), 0);
    }
    if (CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr)
    {
        bool disableDefault = false;
        CefRefPtr<CefResourceRequestHandler> resource = handler->GetResourceRequestHandler(
            browser, frame, request, navigation, false, CefString(), disableDefault);
        if (resource)
        {
            CefRefPtr<CefCallback> callback = CefCallback::Create();
            if (resource->OnBeforeResourceLoad(browser, frame, request, callback) == RV_CANCEL ||
                callback->IsCancelled())
            {
                result.cancelled = true;
                return result;
            }
        }
    }

    CefURLParts parts;
    if (!CefParseURL(url, parts))
        return result;
    const std::string scheme = Lower(parts.scheme.ToString());
    if (CefRefPtr<CefSchemeHandlerFactory> factory = SchemeFactory(scheme))
    {
        CefRefPtr<CefResourceHandler> handler = factory->Create(browser, frame, scheme, request);
        if (!handler)
            return result;
        bool handleRequest = false;
        const bool open = handler->Open(request, handleRequest, CefCallback::Create());
        if (!handleRequest || !open)
            return result;
        CefRefPtr<CefResponse> response = CefResponse::Create();
        std::int64_t length = -1;
        CefString redirect;
        handler->GetResponseHeaders(response, length, redirect);
        result.answered = true;
        result.status = response->GetStatus();
        result.mimeType = response->GetMimeType().ToString();
        result.headers = response->GetHeaderMap();
        result.length = length;
        std::vector<char> buffer(static_cast<std::size_t>(std::max(pieceSize, 1)));
        int emptyReads = 0;
        for (;;)
        {
            int bytesRead = 0;
            const bool more = handler->Read(buffer.data(), static_cast<int>(buffer.size()),
                                            bytesRead, CefResourceReadCallback::Create());
            if (!more)
                break;
            if (bytesRead > 0 && bytesRead <= static_cast<int>(buffer.size()))
            {
                result.body.append(buffer.data(), static_cast<std::size_t>(bytesRead));
                ++result.pieces;
            }
            else if (++emptyReads > 100)
            {
                break;
            }
        }
        return result;
    }
    if (scheme == "file")
    {
        const std::string path = CefURIDecode(parts.path, true,
                                              UU_NORMAL | UU_SPACES | UU_PATH_SEPARATORS |
                                                  UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS)
                                     .ToString();
        std::ifstream file(path, std::ios::binary);
        result.answered = true;
        if (!file)
        {
            result.status = 404;
            return result;
        }
        std::ostringstream content;
        content << file.rdbuf();
        result.body = content.str();
        result.status = 200;
        result.mimeType = MimeOfPath(path);
        result.length = static_cast<std::int64_t>(result.body.size());
        return result;
    }
    // Any other scheme: the network stand-in answers an empty document.
    result.answered = true;
    result.status = 200;
    result.length = 0;
    return result;
}

CefRefPtr<CefMenuModel> FakeEngine::RightClick(CefRefPtr<CefBrowser> browser,
                                               CefContextMenuParams::Values where)
{
    auto* fake = dynamic_cast<detail::FakeBrowser*>(browser.get());
    if (!fake)
        return nullptr;
    const CefString mainUrl = browser->GetMainFrame()->GetURL();
    if (where.pageUrl.empty())
        where.pageUrl = mainUrl;
    if (where.frameUrl.empty())
        where.frameUrl = mainUrl;
    m_menuParams = CefContextMenuParams::Create(std::move(where));
    CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
    model->AddItem(100, "&Back");
    model->AddItem(101, "&Forward");
    model->AddSeparator();
    model->AddItem(103, "Re&load");
    if (CefRefPtr<CefClient> client = fake->Client())
        if (CefRefPtr<CefContextMenuHandler> handler = client->GetContextMenuHandler())
            handler->OnBeforeContextMenu(browser, browser->GetMainFrame(), m_menuParams, model);
    return model;
}

bool FakeEngine::ChooseMenuCommand(CefRefPtr<CefBrowser> browser, int commandId)
{
    auto* fake = dynamic_cast<detail::FakeBrowser*>(browser.get());
    if (!fake)
        return false;
    if (!m_menuParams)
        m_menuParams = CefContextMenuParams::Create({});
    if (CefRefPtr<CefClient> client = fake->Client())
        if (CefRefPtr<CefContextMenuHandler> handler = client->GetContextMenuHandler())
            return handler->OnContextMenuCommand(browser, browser->GetMainFrame(), m_menuParams,
                                                 commandId, EVENTFLAG_NONE);
    return false;
}

CefRefPtr<CefV8Value> FakeEngine::ParseJson(const CefString& text)
{
    rapidjson::Document document;
    const std::string utf8 = text.ToString();
    if (!Kavro::Util::JSONUtility::ParseJson(document, utf8))
        throw JsThrow{"SyntaxError: not JSON"};
    return FromJson(document);
}

CefString FakeEngine::Stringify(CefRefPtr<CefV8Value> value)
{
    std::u16string out;
    if (!WriteJson(value, out))
        return CefString();
    return CefString(out);
}

FakeEngine& UseFakeEngine()
{
    if (auto* previous = dynamic_cast<FakeEngine*>(GetEngine()))
        if (previous->IsInitialized())
            previous->Shutdown();
    auto engine = std::make_shared<FakeEngine>();
    FakeEngine& reference = *engine;
    SetEngine(std::move(engine));
    return reference;
}

} // namespace Kavro::Cef
