// The engine-independent parts of the browser-engine layer: reference counts, text, URL parsing
// and decoding, MIME types, command lines and list values.

#include "cef/Cef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Checks the parts of the CEF layer that work without CefInitialize. The reference-count tests use
// small classes whose destructors raise an atomic counter that the test owns. That counter is
// declared outside the inner block holding the CefRefPtr objects, so it outlives them and can be
// read once the block has ended: 0 would mean a leak, 2 a double deletion. The remaining tests
// feed literal inputs to the string, URL, MIME type, command-line and list functions and compare
// the results as UTF-8.
class Counted : public virtual CefBaseRefCounted
{
public:
    explicit Counted(std::atomic<int>& deletions) : m_deletions(deletions) {}
    ~Counted() override { ++m_deletions; }

private:
    std::atomic<int>& m_deletions;
    IMPLEMENT_REFCOUNTING(Counted);
};

// Does no counting of its own: TwoFaced supplies it with IMPLEMENT_REFCOUNTING. The virtual base
// is what lets both faces share one CefBaseRefCounted; without it TwoFaced would hold two.
class FirstFace : public virtual CefBaseRefCounted
{
};
class SecondFace : public virtual CefBaseRefCounted
{
};
class TwoFaced : public FirstFace, public SecondFace
{
public:
    explicit TwoFaced(std::atomic<int>& deletions) : m_deletions(deletions) {}
    ~TwoFaced() override { ++m_deletions; }

private:
    std::atomic<int>& m_deletions;
    IMPLEMENT_REFCOUNTING(TwoFaced);
};

TEST(CefRefPtrTest, TheLastReferenceDeletesOnce)
{
    std::atomic<int> deletions{0};
    {
        CefRefPtr<Counted> first = new Counted(deletions);
        EXPECT_TRUE(first->HasOneRef());
        CefRefPtr<Counted> second = first;
        EXPECT_FALSE(first->HasOneRef());
        // Moving hands the reference over without adding one, so the count stays at two (first and
        // moved) and drops to one when first is cleared.
        CefRefPtr<Counted> moved = std::move(second);
        EXPECT_EQ(second.get(), nullptr);
        first = nullptr;
        EXPECT_EQ(deletions, 0);
        EXPECT_TRUE(moved->HasOneRef());
    }
    EXPECT_EQ(deletions, 1);
}

TEST(CefRefPtrTest, OneCountServesEveryInterface)
{
    std::atomic<int> deletions{0};
    {
        CefRefPtr<TwoFaced> object = new TwoFaced(deletions);
        // The raw pointer converts to the base type, and the new CefRefPtr adds its reference to
        // the same count that object uses.
        CefRefPtr<FirstFace> first = object.get();
        CefRefPtr<SecondFace> second = object.get();
        // From here second alone has to keep the object alive. Its release at the end of the block
        // goes through SecondFace and must still run TwoFaced's destructor.
        object = nullptr;
        first = nullptr;
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(CefRefPtrTest, CopiesOnManyThreadsDeleteOnce)
{
    std::atomic<int> deletions{0};
    {
        CefRefPtr<Counted> shared = new Counted(deletions);
        std::vector<std::thread> threads;
        // Each closure captures its own reference and then makes 10000 short-lived copies, 40000
        // over the four threads. A count that was not atomic would lose updates here and end too
        // high or too low.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [shared]()
                {
                    for (int i = 0; i < 10000; ++i)
                    {
                        CefRefPtr<Counted> copy = shared;
                        (void)copy;
                    }
                });
        // The joins must come before the check: until a thread has ended, its closure still holds
        // a reference and HasOneRef would be false.
        for (auto& thread : threads)
            thread.join();
        EXPECT_TRUE(shared->HasOneRef());
    }
    EXPECT_EQ(deletions, 1);
}

TEST(CefStringTest, ConvertsBetweenWideUtf8AndUtf16)
{
    // In UTF-16 units this is 1+1+1+2+1+1 = 7, and in UTF-8 bytes 1+2+3+4+1+1 = 12.
    const std::wstring wide = L"a\u00e9\u2028\U0001F600<\"";
    const CefString fromWide(wide);
    EXPECT_EQ(fromWide.length(), 7u); // the emoji takes a surrogate pair
    EXPECT_EQ(fromWide.ToWString(), wide);
    EXPECT_EQ(fromWide.ToString(), "a\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80<\"");
    EXPECT_EQ(CefString(fromWide.ToString()).ToWString(), wide);
    // Malformed UTF-8 and an unpaired surrogate become U+FFFD.
    EXPECT_EQ(CefString("\xC3").ToWString(), L"\uFFFD");
    EXPECT_EQ(CefString(std::u16string(1, char16_t(0xD800))).ToWString(), L"\uFFFD");
}

// One row of the URL table. When ok is false the fields after it are not compared.
struct UrlCase
{
    const char* name;
    const char* url;
    bool ok;
    const char* scheme;
    const char* host;
    const char* port;
    const char* path;
    const char* query;
};

TEST(CefParseUrlTest, Table)
{
    // Without "//" the whole rest is the path, as in "data:text/html,hi". The fragment "#c"
    // appears in neither path nor query, and user info stays out of the host. Port 65536 is one
    // past the largest 16-bit value.
    const UrlCase cases[] = {
        {"custom scheme entry", "pellix://app/index.html", true, "pellix", "app", "", "/index.html",
         ""},
        {"capitals kept", "HTTPS://LOCALHOST:8080/A?b=1#c", true, "HTTPS", "LOCALHOST", "8080",
         "/A", "b=1"},
        {"ipv6 loopback", "http://[::1]:3000/x", true, "http", "[::1]", "3000", "/x", ""},
        {"user info", "https://me:pw@example.com/", true, "https", "example.com", "", "/", ""},
        {"file url", "file:///tmp/a%20b.pdf", true, "file", "", "", "/tmp/a%20b.pdf", ""},
        {"data url", "data:text/html,hi", true, "data", "", "", "text/html,hi", ""},
        {"about url", "about:blank", true, "about", "", "", "blank", ""},
        {"query only", "pellix://app?x=1", true, "pellix", "app", "", "", "x=1"},
        {"no scheme", "/tmp/file.pdf", false, "", "", "", "", ""},
        {"empty", "", false, "", "", "", "", ""},
        {"suffix only", "?target=system-browser", false, "", "", "", "", ""},
        {"blank inside", "http://local host/", false, "", "", "", "", ""},
        {"port not a number", "http://localhost:8o/", false, "", "", "", "", ""},
        {"port too large", "http://localhost:65536/", false, "", "", "", "", ""},
        {"http without host", "http:///x", false, "", "", "", "", ""},
        {"open bracket", "http://[::1/", false, "", "", "", "", ""},
        {"scheme starts with digit", "1http://x/", false, "", "", "", "", ""},
    };
    for (const UrlCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CefURLParts parts;
        // Fatal on purpose: with the wrong result, the parts compared below would mean nothing.
        ASSERT_EQ(CefParseURL(c.url, parts), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(parts.scheme.ToString(), c.scheme);
        EXPECT_EQ(parts.host.ToString(), c.host);
        EXPECT_EQ(parts.port.ToString(), c.port);
        EXPECT_EQ(parts.path.ToString(), c.path);
        EXPECT_EQ(parts.query.ToString(), c.query);
        // The spec keeps the text as given, including capitals, user info and fragment.
        EXPECT_EQ(parts.spec.ToString(), c.url);
    }
}

TEST(CefUriDecodeTest, NormalAndSpacesRules)
{
    const auto rule = UU_NORMAL | UU_SPACES;
    // Escapes for separators, "?" and the zero byte stay encoded under this rule, and malformed
    // ones such as "%zz" pass through unchanged. "%2e" is decoded, so dot segments can appear only
    // after decoding.
    const std::pair<const char*, const char*> cases[] = {
        {"/a%20b.txt", "/a b.txt"}, {"/a%2Fb", "/a%2Fb"},   {"/a%2fb", "/a%2fb"},
        {"/a%5Cb", "/a%5Cb"},       {"/%2e%2e/x", "/../x"}, {"/%C3%A9", "/\xC3\xA9"},
        {"/%00x", "/%00x"},         {"/%zz%4", "/%zz%4"},   {"/%3F", "/%3F"},
    };
    for (const auto& [input, expected] : cases)
    {
        SCOPED_TRACE(input);
        EXPECT_EQ(CefURIDecode(input, false, rule).ToString(), expected);
    }
    EXPECT_EQ(CefURIDecode("/a%20b", false, UU_NORMAL).ToString(), "/a%20b");
    EXPECT_EQ(CefURIDecode("/a%2Fb", false, UU_NORMAL | UU_PATH_SEPARATORS).ToString(), "/a/b");
}

TEST(CefGetMimeTypeTest, KnownAndUnknownExtensions)
{
    EXPECT_EQ(CefGetMimeType("css").ToString(), "text/css");
    EXPECT_EQ(CefGetMimeType("CSS").ToString(), "text/css");
    EXPECT_EQ(CefGetMimeType("js").ToString(), "text/javascript");
    EXPECT_EQ(CefGetMimeType("html").ToString(), "text/html");
    EXPECT_EQ(CefGetMimeType("png").ToString(), "image/png");
    // An unknown extension gives an empty string, not a default type, so callers have to handle
    // that case.
    EXPECT_EQ(CefGetMimeType("mjs").ToString(), "");
    EXPECT_EQ(CefGetMimeType("xyz").ToString(), "");
    EXPECT_EQ(CefGetMimeType("").ToString(), "");
}

TEST(CefCommandLineTest, ParsesQuotedTextAndSwitches)
{
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    // Splits into five entries: the program, --type=renderer, --flag, a "q" b, and x. Quotes group
    // words and are dropped, while escaped quotes stay in the text.
    line->InitFromString(L"\"/opt/my app/pellix\" --type=renderer --flag \"a \\\"q\\\" b\" x");
    ASSERT_EQ(line->GetArgv().size(), 5u);
    EXPECT_EQ(line->GetProgram().ToString(), "/opt/my app/pellix");
    EXPECT_TRUE(line->HasSwitch("type"));
    EXPECT_TRUE(line->HasSwitch("--type"));
    EXPECT_EQ(line->GetSwitchValue("type").ToString(), "renderer");
    EXPECT_TRUE(line->HasSwitch("flag"));
    // --flag does not take the following word as its value, so both a "q" b and x count as
    // arguments.
    ASSERT_EQ(line->GetArguments().size(), 2u);
    EXPECT_EQ(line->GetArguments()[0].ToString(), "a \"q\" b");

    line->InitFromString(L"");
    EXPECT_TRUE(line->IsEmpty());

    line->AppendSwitch("--external-message-pump");
    line->AppendSwitchWithValue("--force-light-mode", "1");
    const auto argv = line->GetArgv();
    // The program keeps its slot at index 0 even when none was given, so the two switches land at
    // 1 and 2.
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[1].ToString(), "--external-message-pump");
    EXPECT_EQ(argv[2].ToString(), "--force-light-mode=1");
    EXPECT_EQ(line->GetSwitchValue("force-light-mode").ToString(), "1");
}

TEST(CefListValueTest, StringsAtIndicesAndWrongTypes)
{
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("name");
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    // Writing past the end grows the list: index 1 makes the size 2 and leaves index 0 as a null
    // entry.
    list->SetString(1, "second");
    EXPECT_EQ(list->GetSize(), 2u);
    EXPECT_EQ(list->GetType(0), VTYPE_NULL);
    EXPECT_EQ(list->GetString(1).ToString(), "second");
    EXPECT_EQ(list->GetString(0).ToString(), "");
    // Reading a string from a null entry or from beyond the end gives empty text in both cases;
    // only GetType tells them apart.
    EXPECT_EQ(list->GetString(7).ToString(), "");
    EXPECT_EQ(list->GetType(7), VTYPE_INVALID);
    CefRefPtr<CefProcessMessage> copy = message->Copy();
    // The list is the message's own, not a snapshot, so this changes the message. The copy must
    // have its own list to keep "second".
    list->SetString(1, "changed");
    EXPECT_EQ(copy->GetArgumentList()->GetString(1).ToString(), "second");
}

} // namespace
