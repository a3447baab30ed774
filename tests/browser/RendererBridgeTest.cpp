// The page bridge on the fake engine, with a scripted page.

#include "BrowserTestSupport.h"
#include "browser/CefRendererApp.h"
#include "win32/Log.h"

namespace
{

using Kavro::Browser::Testing::BrowserTest;
using Kavro::Browser::Testing::RecordingHandler;
using Kavro::Cef::FakeEngine;
using Kavro::Cef::JsThrow;

CefRefPtr<CefV8Value> Text(const std::string& text)
{
    return CefV8Value::CreateString(text);
}

// The array starts empty and grows as each index is set, so the values keep the order of the list.
CefRefPtr<CefV8Value> Array(std::initializer_list<CefRefPtr<CefV8Value>> values)
{
    CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(0);
    int index = 0;
    for (const auto& value : values)
        array->SetValue(index++, value);
    return array;
}

/// {name: function}, with further keys when given.
CefRefPtr<CefV8Value> Entry(const char* name, CefRefPtr<CefV8Value> function,
                            const char* secondName = nullptr,
                            CefRefPtr<CefV8Value> second = nullptr)
{
    // The given name is set before the second one. That order matters to the test which expects
    // only the first key of an element to be registered.
    CefRefPtr<CefV8Value> object = CefV8Value::CreateObject();
    object->SetValue(name, function, V8_PROPERTY_ATTRIBUTE_NONE);
    if (secondName)
        object->SetValue(secondName, second, V8_PROPERTY_ATTRIBUTE_NONE);
    return object;
}

// Plays the JSON parser that a page registers under "parseJson"; calls marked as JSON go through
// it before they reach their function.
CefRefPtr<CefV8Value> ParseJsonFunction()
{
    return FakeEngine::MakePageFunction(
        "parseJson", [](const CefV8ValueList& arguments)
        { return FakeEngine::ParseJson(arguments.at(0)->GetStringValue()); });
}

// Plays the page's "jsonStringify", which the bridge needs to turn the argument of a page message
// into text.
CefRefPtr<CefV8Value> StringifyFunction()
{
    return FakeEngine::MakePageFunction(
        "jsonStringify", [](const CefV8ValueList& arguments)
        { return CefV8Value::CreateString(FakeEngine::Stringify(arguments.at(0))); });
}

/// A page function that records what it gets: strings as they are, other values as JSON.
CefRefPtr<CefV8Value> Recorder(std::vector<std::string>& calls)
{
    // The prefix tells whether the bridge parsed the payload: "1" sent as JSON is recorded as
    // "json:1", sent as text as "text:1". The list is held by reference, so it must live as long
    // as the function can be called.
    return FakeEngine::MakePageFunction(
        "recorder",
        [&calls](const CefV8ValueList& arguments) -> CefRefPtr<CefV8Value>
        {
            if (arguments.empty())
                calls.push_back("<none>");
            else if (arguments[0]->IsString())
                calls.push_back("text:" + arguments[0]->GetStringValue().ToString());
            else
                calls.push_back("json:" + FakeEngine::Stringify(arguments[0]).ToString());
            return nullptr;
        });
}

class RendererBridgeTest : public BrowserTest
{
public:
    void SetUp() override
    {
        CChromiumCtrl::RegisterWindowClass(L"PxBridgeTestHost");
        ASSERT_TRUE(host.CreateEx(0, L"PxBridgeTestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                  600, nullptr, nullptr));
        ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
        // The sink is set after Init, so the list holds only lines logged from here on.
        previousSink = Kavro::Win32::SetLogSink(
            [this](Kavro::Win32::LogLevel, const std::string& line) { logged.push_back(line); });
    }
    // The sink captures this fixture, so the earlier one has to be put back before the fixture is
    // destroyed.
    void TearDown() override
    {
        Kavro::Win32::SetLogSink(previousSink);
        host.DestroyWindow();
    }

    void Make(CChromiumCtrl& control, const std::wstring& url)
    {
        ChromiumSettings settings;
        settings.url = url;
        settings.messageHandler = &handler;
        ASSERT_TRUE(control.Create(&host, WS_CHILD | WS_VISIBLE, settings));
        // The tests use the browser straight away, so a control without one already fails here.
        ASSERT_TRUE(control.GetBrowser());
    }

    // Asks the browser each time, so a test can call it again after a reload.
    CefRefPtr<CefFrame> Main(CChromiumCtrl& control)
    {
        return control.GetBrowser()->GetMainFrame();
    }

    /// The page calls setNativeCallback with these entries.
    void Register(CefRefPtr<CefFrame> frame, std::initializer_list<CefRefPtr<CefV8Value>> entries)
    {
        // All entries travel in one array, so a function and the "parseJson" it depends on are
        // registered by a single call.
        engine.CallGlobal(frame, "setNativeCallback", {Array(entries)});
    }

    // Runs the message loop until nothing is waiting, which carries calls and messages between the
    // browser and the renderer.
    void Pump() { headless.RunUntilIdle(); }

    // Counts over the whole test and all its browsers, so the expected number only ever rises.
    std::size_t ContextCreatedCount()
    {
        const auto messages = engine.BrowserMessages();
        return static_cast<std::size_t>(
            std::count(messages.begin(), messages.end(), "context_created"));
    }

    CWnd host;
    RecordingHandler handler;
    std::vector<std::string> logged;
    Kavro::Win32::LogSink previousSink;
};

TEST_F(RendererBridgeTest, NativeCallsReachRegisteredPageFunctions)
{
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    CefRefPtr<CefFrame> frame = Main(control);

    // A JSON call before the page registers anything waits, and is delivered parsed when the
    // function and "parseJson" come in one call.
    std::vector<std::string> caseOutput;
    // The last argument marks the payload as JSON to be parsed; false passes it on as text.
    control.ExecuteJavaScript("setCaseOutput", "{\"iSec\":1,\"results\":[2.5]}", true);
    Pump();
    EXPECT_TRUE(caseOutput.empty());
    Register(frame, {Entry("setCaseOutput", Recorder(caseOutput)),
                     Entry("parseJson", ParseJsonFunction())});
    // The waiting call arrives during the registration itself, with no Pump between.
    EXPECT_EQ(caseOutput, std::vector<std::string>{"json:{\"iSec\":1,\"results\":[2.5]}"});

    // A second registration replaces the first.
    std::vector<std::string> replaced;
    // This registration leaves out "parseJson", and the call below still arrives parsed: only the
    // names given are replaced and the others stay.
    Register(frame, {Entry("setCaseOutput", Recorder(replaced))});
    control.ExecuteJavaScript("setCaseOutput", "[1]", true);
    Pump();
    EXPECT_EQ(caseOutput.size(), 1u);
    EXPECT_EQ(replaced, std::vector<std::string>{"json:[1]"});

    // An element with two keys registers only the first.
    std::vector<std::string> first;
    std::vector<std::string> second;
    Register(frame, {Entry("first", Recorder(first), "second", Recorder(second))});
    control.ExecuteJavaScript("first", "1", true);
    control.ExecuteJavaScript("second", "2", true);
    Pump();
    // The element's second key was ignored, so the call to "second" has no function to reach.
    EXPECT_EQ(first, std::vector<std::string>{"json:1"});
    EXPECT_TRUE(second.empty());

    // A string call passes the text unchanged, without "parseJson".
    std::vector<std::string> texts;
    Register(frame, {Entry("showText", Recorder(texts)),
                     Entry("parseJson", FakeEngine::MakePageFunction(
                                            "parseJson",
                                            [](const CefV8ValueList&) -> CefRefPtr<CefV8Value>
                                            { throw JsThrow{"must not be called"}; }))});
    // The payload is not valid JSON, and the "parseJson" now registered throws. The text can only
    // arrive if no parsing is tried.
    control.ExecuteJavaScript("showText", "{not json", false);
    Pump();
    EXPECT_EQ(texts, std::vector<std::string>{"text:{not json"});
}

TEST_F(RendererBridgeTest, PageMessagesCarryTheJsonOfTheFirstArgument)
{
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    CefRefPtr<CefFrame> frame = Main(control);
    Register(frame, {Entry("jsonStringify", StringifyFunction())});
    // Gives the page a global function for each name; calling one sends native code a message of
    // that name.
    engine.CallGlobal(frame, "setBrowserCallback", {Array({Text("getResultMesh"), Text("_new")})});
    CefRefPtr<CefV8Value> payload = FakeEngine::ParseJson("{\"iSec\":0,\"iTask\":2}");
    engine.CallGlobal(frame, "getResultMesh", {payload, Text("ignored")});
    // A call without an argument still sends its message, with empty text.
    engine.CallGlobal(frame, "_new", {});
    Pump();
    ASSERT_EQ(handler.messages.size(), 2u);
    EXPECT_EQ(handler.messages[0].first, L"getResultMesh");
    EXPECT_EQ(handler.messages[0].second, L"{\"iSec\":0,\"iTask\":2}");
    EXPECT_EQ(handler.messages[1].first, L"_new");
    EXPECT_EQ(handler.messages[1].second, L"");
}

TEST_F(RendererBridgeTest, OnlyTheApplicationsMainFrameGetsTheBridge)
{
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    Pump();
    EXPECT_EQ(ContextCreatedCount(), 1u);
    CefRefPtr<CefFrame> sub = engine.AddSubFrame(control.GetBrowser(), "pellix://app/frame.html");
    ASSERT_TRUE(sub);
    Pump();
    EXPECT_EQ(ContextCreatedCount(), 2u) << "every context announces itself";
    // A null answer shows that the frame has no such function; the check at the end of the test
    // gets a real answer from the main frame. The subframe has the application's own address, so
    // being a subframe is what excludes it.
    EXPECT_EQ(engine.CallGlobal(sub, "setNativeCallback", {Array({})}), nullptr);
    EXPECT_EQ(engine.CallGlobal(sub, "setBrowserCallback", {Array({})}), nullptr);

    CChromiumCtrl foreign;
    // The scheme is the same and only the host differs, so the scheme alone must not be enough to
    // get the bridge.
    Make(foreign, L"pellix://elsewhere/index.html");
    Pump();
    EXPECT_EQ(ContextCreatedCount(), 3u);
    EXPECT_EQ(engine.CallGlobal(Main(foreign), "setNativeCallback", {Array({})}), nullptr);

    control.Reload();
    Pump();
    EXPECT_EQ(ContextCreatedCount(), 4u) << "a reload makes a new context";
    // The reloaded page gets the bridge again, since the functions belonged to the context that
    // was replaced.
    EXPECT_NE(engine.CallGlobal(Main(control), "setNativeCallback", {Array({})}), nullptr);
}

TEST_F(RendererBridgeTest, AReplyDuringAReloadReachesTheReloadedPage)
{
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    std::vector<std::string> before;
    std::vector<std::string> after;
    Register(Main(control),
             {Entry("setCaseOutput", Recorder(before)), Entry("parseJson", ParseJsonFunction())});
    control.Reload();
    // There is no Pump after the reload, so the call is sent while the page is being replaced. It
    // must wait for the new page rather than go to the old page's function or get lost.
    control.ExecuteJavaScript("setCaseOutput", "{\"n\":1}", true);
    Pump();
    EXPECT_TRUE(before.empty()) << "the old page's registration ended with its context";
    Register(Main(control),
             {Entry("setCaseOutput", Recorder(after)), Entry("parseJson", ParseJsonFunction())});
    EXPECT_EQ(after, std::vector<std::string>{"json:{\"n\":1}"});
    // Registering once more finds the queue empty; a call left in it would arrive a second time
    // here.
    Register(Main(control), {Entry("setCaseOutput", Recorder(after))});
    EXPECT_EQ(after.size(), 1u) << "delivered once";
}

TEST_F(RendererBridgeTest, QueuedCallsStayWithTheirBrowser)
{
    CChromiumCtrl first;
    CChromiumCtrl second;
    Make(first, L"pellix://app/index.html");
    Make(second, L"pellix://app/index.html");
    std::vector<std::string> firstCalls;
    std::vector<std::string> secondCalls;
    first.ExecuteJavaScript("update", "for first", false);
    Pump();
    // The second browser registers the same name while the first one's call is waiting. A queue
    // shared between browsers would deliver that call here.
    Register(Main(second), {Entry("update", Recorder(secondCalls))});
    EXPECT_TRUE(secondCalls.empty());
    // The call was neither lost nor used up by the other browser's registration.
    Register(Main(first), {Entry("update", Recorder(firstCalls))});
    EXPECT_EQ(firstCalls, std::vector<std::string>{"text:for first"});
    EXPECT_TRUE(secondCalls.empty());
}

TEST_F(RendererBridgeTest, APageThatBreaksTheRulesLosesOnlyThatCall)
{
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    CefRefPtr<CefFrame> frame = Main(control);
    std::vector<std::string> calls;
    const auto throwing = FakeEngine::MakePageFunction(
        "parseJson",
        [](const CefV8ValueList&) -> CefRefPtr<CefV8Value> { throw JsThrow{"SyntaxError"}; });
    // "update" itself is registered properly and stays so to the end of the test; only the parser
    // fails.
    Register(frame, {Entry("update", Recorder(calls)), Entry("parseJson", throwing)});
    control.ExecuteJavaScript("update", "{}", true);
    Pump();
    EXPECT_TRUE(calls.empty()) << "a throwing parseJson drops the call";

    // Wrong argument types register nothing and send nothing.
    engine.CallGlobal(frame, "setNativeCallback", {CefV8Value::CreateInt(42)});
    engine.CallGlobal(frame, "setNativeCallback", {});
    engine.CallGlobal(frame, "setNativeCallback", {Array({CefV8Value::CreateObject()})});
    engine.CallGlobal(frame, "setBrowserCallback", {Array({CefV8Value::CreateObject()})});
    engine.CallGlobal(frame, "setBrowserCallback", {Text("notAnArray")});
    // Names accepted by "setBrowserCallback" become keys of the global object, so an accepted
    // wrong argument would show as a third key.
    CefRefPtr<CefV8Value> global = frame->GetV8Context()->GetGlobal();
    std::vector<CefString> keys;
    global->GetKeys(keys);
    EXPECT_EQ(keys.size(), 2u) << "only the bridge's own two functions";

    // A page-message function without "jsonStringify" sends nothing when given an argument.
    engine.CallGlobal(frame, "setBrowserCallback", {Array({Text("getResultMesh")})});
    // The function exists now, but its argument cannot be turned into JSON, so no message may go
    // out, not even an empty one.
    engine.CallGlobal(frame, "getResultMesh", {Text("x")});
    Pump();
    EXPECT_TRUE(handler.messages.empty());

    // The renderer still works for the next call.
    Register(frame, {Entry("parseJson", ParseJsonFunction())});
    control.ExecuteJavaScript("update", "{\"ok\":true}", true);
    Pump();
    EXPECT_EQ(calls, std::vector<std::string>{"json:{\"ok\":true}"});
    // Seven calls above break a rule: one payload that does not parse, five wrong registrations
    // and one message without "jsonStringify". The check asks for at least six log lines.
    EXPECT_GE(logged.size(), 6u);
}

TEST_F(RendererBridgeTest, TheWaitingQueueKeepsTheNewestThousand)
{
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    // The loop makes 1001 calls, 0 to 1000, one more than the queue holds.
    for (int i = 0; i <= 1000; ++i)
        control.ExecuteJavaScript("update", std::to_string(i), false);
    Pump();
    std::vector<std::string> calls;
    Register(Main(control), {Entry("update", Recorder(calls))});
    // The oldest call, "0", was dropped to make room, so delivery runs from "1" to "1000" in the
    // order sent.
    ASSERT_EQ(calls.size(), 1000u);
    EXPECT_EQ(calls.front(), "text:1");
    EXPECT_EQ(calls.back(), "text:1000");
}

TEST_F(RendererBridgeTest, ARoundTripKeepsEveryCharacter)
{
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    CefRefPtr<CefFrame> frame = Main(control);
    std::vector<std::string> echoed;
    Register(frame, {Entry("jsonStringify", StringifyFunction()),
                     Entry("parseJson", ParseJsonFunction()), Entry("onEcho", Recorder(echoed))});
    engine.CallGlobal(frame, "setBrowserCallback", {Array({Text("echo")})});
    // Quotes and a backslash need escaping in JSON, the tag tests for unwanted markup handling,
    // and the escapes are UTF-8 sequences of two, four and three bytes. The four-byte one takes
    // two units in UTF-16, so a conversion that splits it would change the text.
    const std::string text = "q\"uote\\ <tag> \xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8 end";
    CefRefPtr<CefV8Value> payload = CefV8Value::CreateObject();
    payload->SetValue("text", Text(text), V8_PROPERTY_ATTRIBUTE_NONE);
    engine.CallGlobal(frame, "echo", {payload});
    Pump();
    ASSERT_EQ(handler.messages.size(), 1u);
    // Native code answers with the JSON it got.
    control.ExecuteJavaScript("onEcho", handler.messages[0].second, true);
    Pump();
    ASSERT_EQ(echoed.size(), 1u);
    // Drops the five characters of the recorder's "json:" prefix. The parsed value is compared,
    // not the JSON text, so a different but equal way of escaping still passes.
    CefRefPtr<CefV8Value> back = FakeEngine::ParseJson(echoed[0].substr(5));
    EXPECT_EQ(back->GetValue("text")->GetStringValue().ToString(), text);
}

} // namespace
