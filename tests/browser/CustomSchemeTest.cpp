// The custom-scheme file server over a folder built by the test.

#include "BrowserTestSupport.h"
#include "browser/CustomSchemeHandler.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;
using Kavro::Browser::Testing::BrowserTest;

// The stream is closed when the function returns, so the file is complete on disk before a request
// reads it. Binary mode keeps the size equal to the length of `content`.
void Write(const fs::path& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary);
    file << content;
}

// What one request produced. `length` starts at -1, which no body size can equal, so a handler
// that never sets it fails the length check in Table. `pieces` counts the reads that delivered
// data, not the final one that reports the end.
struct Answer
{
    int status = 0;
    std::string mimeType;
    std::int64_t length = -1;
    std::string body;
    int pieces = 0;
};

/// Runs one request through a new handler, reading the body in pieces of `piece` bytes.
Answer Serve(const fs::path& root, const std::string& url, int piece = 4096)
{
    // A handler keeps the state of one request, such as its open file, so each call makes its own
    // and no test depends on an earlier request.
    CefRefPtr<CCustomSchemeResourceHandler> handler =
        new CCustomSchemeResourceHandler(root.wstring());
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    bool handle = false;
    // In CEF, returning true with `handle` set to true means the request is answered at once and
    // the callback is not needed. This is expected for bad requests too: a malformed URL or a
    // missing file becomes a status and a text body, not a refusal to open.
    EXPECT_TRUE(handler->Open(request, handle, CefCallback::Create()));
    EXPECT_TRUE(handle);
    CefRefPtr<CefResponse> response = CefResponse::Create();
    Answer answer;
    CefString redirect;
    // CEF asks for the headers after Open and before the first Read, and this function keeps that
    // order. The length must therefore be known before any of the body is read.
    handler->GetResponseHeaders(response, answer.length, redirect);
    EXPECT_TRUE(redirect.empty());
    EXPECT_TRUE(response->GetHeaderMap().empty());
    answer.status = response->GetStatus();
    answer.mimeType = response->GetMimeType().ToString();
    std::vector<char> buffer(static_cast<std::size_t>(piece));
    int bytes = 0;
    // False ends the body. Each true must bring at least one byte, or the loop could spin without
    // progress. An empty file therefore gives false on the first call and leaves `pieces` at 0.
    while (handler->Read(buffer.data(), piece, bytes, nullptr))
    {
        EXPECT_GT(bytes, 0);
        EXPECT_LE(bytes, piece);
        answer.body.append(buffer.data(), static_cast<std::size_t>(bytes));
        ++answer.pieces;
    }
    return answer;
}

class CustomSchemeTest : public BrowserTest
{
public:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folders.
        // Clearing the folder first removes what an earlier process with the same id may have
        // left.
        base = fs::temp_directory_path() / ("px_scheme_" + std::to_string(::getpid()));
        fs::remove_all(base);
        root = base / "dist";
        fs::create_directories(root / "sub");
        Write(root / "index.html", "<html>");
        Write(root / "a b.txt", "blank");
        // The name is written as UTF-8 bytes, the same ones that the percent-encoded URL in Table
        // spells. Neither `t` nor `.` is a hex digit, so each escape ends where it should.
        Write(root / "\xC3\xA9t\xC3\xA9.txt", "summer");
        Write(root / "style.CSS", "p{}");
        Write(root / "mod.mjs", "export{}");
        Write(root / "noext", "raw");
        Write(root / "empty.txt", "");
        Write(root / "sub" / "inner.txt", "inner");
        // This file really exists, one level above the served folder. A 404 for it therefore shows
        // that the handler refused the path, not that there was nothing to find.
        Write(base / "outside.txt", "secret");
        fs::create_symlink(base / "outside.txt", root / "out");
        // The link's name has no extension, yet Table expects text/html for it. The type must come
        // from the file the link leads to, since `noext` shows that a bare name gives
        // application/octet-stream.
        fs::create_symlink(root / "index.html", root / "in");
        std::string big;
        // Byte i is the letter at i % 26. Read in sevens, the 15 pieces all start with different
        // letters, because 7 and 26 share no factor, so a lost, repeated or swapped piece changes
        // the body.
        for (int i = 0; i < 100; ++i)
            big.push_back(static_cast<char>('a' + i % 26));
        Write(root / "big.bin", big);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Without its permissions the folder cannot be listed, and remove_all would leave it
        // behind, so they are restored first. Most tests never create `closed`; the error code
        // absorbs that failure. `locked.txt` needs no such step, because deleting a file depends
        // on the rights of its folder.
        fs::permissions(root / "closed", fs::perms::owner_all, ignored);
        fs::remove_all(base, ignored);
    }

    fs::path base;
    fs::path root;
};

// What counts is where a path ends up, not how it is spelled: `sub/../index.html` is served, while
// `../outside.txt` and the link `out` get 404. An encoded slash does not become a separator, so
// `sub%2Finner.txt` is not found although `sub/inner.txt` exists. A folder is found but cannot be
// read as a file, hence 500 and not 404.
TEST_F(CustomSchemeTest, Table)
{
    struct Case
    {
        const char* name;
        const char* url;
        int status;
        const char* mime;
        const char* body;
    } cases[] = {
        {"entry path", "pellix://app/index.html", 200, "text/html", "<html>"},
        {"empty path", "pellix://app", 200, "text/html", "<html>"},
        {"root path", "pellix://app/", 200, "text/html", "<html>"},
        {"encoded blank", "pellix://app/a%20b.txt", 200, "text/plain", "blank"},
        {"encoded slash stays in the name", "pellix://app/sub%2Finner.txt", 404, "text/plain",
         "File not found"},
        {"name beyond ASCII", "pellix://app/%C3%A9t%C3%A9.txt", 200, "text/plain", "summer"},
        {"bytes that are not UTF-8", "pellix://app/%e0%2e.txt", 404, "text/plain",
         "File not found"},
        {"sub-folder file", "pellix://app/sub/inner.txt", 200, "text/plain", "inner"},
        {"dot-dot out of the folder", "pellix://app/../outside.txt", 404, "text/plain",
         "File not found"},
        {"encoded dot-dot", "pellix://app/%2e%2e/outside.txt", 404, "text/plain", "File not found"},
        {"encoded dot-dot in capitals", "pellix://app/sub/%2E%2E/%2E%2E/outside.txt", 404,
         "text/plain", "File not found"},
        {"absolute path", "pellix://app//etc/passwd", 404, "text/plain", "File not found"},
        {"backslash form", "pellix://app/..\\outside.txt", 404, "text/plain", "File not found"},
        {"link pointing out", "pellix://app/out", 404, "text/plain", "File not found"},
        {"link staying inside", "pellix://app/in", 200, "text/html", "<html>"},
        {"dot-dot staying inside", "pellix://app/sub/../index.html", 200, "text/html", "<html>"},
        {"upper-case CSS", "pellix://app/style.CSS", 200, "text/css", "p{}"},
        {"mjs", "pellix://app/mod.mjs", 200, "application/javascript", "export{}"},
        {"no extension", "pellix://app/noext", 200, "application/octet-stream", "raw"},
        {"sub-folder", "pellix://app/sub", 500, "text/plain", "Failed to read file"},
        {"the folder itself", "pellix://app/.", 500, "text/plain", "Failed to read file"},
        {"missing file", "pellix://app/missing.txt", 404, "text/plain", "File not found"},
        {"zero bytes", "pellix://app/empty.txt", 200, "text/plain", ""},
        {"unparsable", "not a url", 400, "text/plain", "Invalid URL"},
        {"query and fragment ignored", "pellix://app/index.html?x=1#y", 200, "text/html", "<html>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Answer answer = Serve(root, c.url);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.mimeType, c.mime);
        EXPECT_EQ(answer.body, c.body);
        // This holds for error answers as well: "File not found" must be announced as 14 bytes.
        EXPECT_EQ(answer.length, static_cast<std::int64_t>(answer.body.size()));
    }
}

TEST_F(CustomSchemeTest, ABodyReadInSmallPiecesReassembles)
{
    const Answer answer = Serve(root, "pellix://app/big.bin", 7);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.length, 100);
    // 100 bytes in sevens make 14 full pieces and a last one of 2 bytes.
    EXPECT_EQ(answer.pieces, 15);
    std::ifstream file(root / "big.bin", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(answer.body, content);

    const Answer error = Serve(root, "pellix://app/missing", 4);
    EXPECT_EQ(error.body, "File not found");
    // Error texts pass through the same Read loop as files: 14 bytes in fours arrive as 4, 4, 4
    // and 2.
    EXPECT_EQ(error.pieces, 4);
}

TEST_F(CustomSchemeTest, CancelClosesTheFile)
{
    CefRefPtr<CCustomSchemeResourceHandler> handler =
        new CCustomSchemeResourceHandler(root.wstring());
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL("pellix://app/big.bin");
    bool handle = false;
    // No callback is passed here, because the request is answered within Open and nothing has to
    // be continued later.
    handler->Open(request, handle, nullptr);
    char buffer[7];
    int bytes = 0;
    // Seven of 100 bytes leave the file partly read, so it is Cancel that closes it below and not
    // the end of the data.
    ASSERT_TRUE(handler->Read(buffer, 7, bytes, nullptr));
    EXPECT_TRUE(handler->IsFileOpen());
    handler->Cancel();
    EXPECT_FALSE(handler->IsFileOpen());
    EXPECT_FALSE(handler->Read(buffer, 7, bytes, nullptr));
    // `bytes` still held the count of the first read, so the zero shows that a refused Read resets
    // it.
    EXPECT_EQ(bytes, 0);
}

// The two URLs fail at different points: `locked.txt` can be found but not opened, while
// `closed/x.txt` cannot even be looked up, a case in which std::filesystem calls without an error
// code throw. Both must end as a 500 answer.
TEST_F(CustomSchemeTest, UnreadableFilesAnswerWithoutRaising)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    Write(root / "locked.txt", "x");
    fs::permissions(root / "locked.txt", fs::perms::none);
    fs::create_directories(root / "closed");
    Write(root / "closed" / "x.txt", "x");
    // The folder is closed last, since no file could be created in it afterwards.
    fs::permissions(root / "closed", fs::perms::none);
    for (const char* url : {"pellix://app/locked.txt", "pellix://app/closed/x.txt"})
    {
        SCOPED_TRACE(url);
        Answer answer;
        EXPECT_NO_THROW(answer = Serve(root, url));
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.body, "Failed to read file");
    }
}

TEST_F(CustomSchemeTest, MimeTypes)
{
    // Extensions are passed in lower case and without the dot. An empty or unknown one falls back
    // to application/octet-stream.
    EXPECT_EQ(MimeTypeForExtension(L"css"), "text/css");
    EXPECT_EQ(MimeTypeForExtension(L"html"), "text/html");
    EXPECT_EQ(MimeTypeForExtension(L"woff2"), "font/woff2");
    EXPECT_EQ(MimeTypeForExtension(L"ico"), "image/x-icon");
    EXPECT_EQ(MimeTypeForExtension(L"wasm"), "application/wasm");
    EXPECT_EQ(MimeTypeForExtension(L""), "application/octet-stream");
    EXPECT_EQ(MimeTypeForExtension(L"exe"), "application/octet-stream");
}

TEST_F(CustomSchemeTest, StartUpServesTheFolderUnderTheScheme)
{
    auto settings = ProgramSettings();
    settings.customSchemeFolder = root.wstring();
    ASSERT_TRUE(CChromiumCtrl::Init(settings));
    ASSERT_TRUE(engine.SchemeFactory("pellix"));
    CChromiumCtrl::RegisterWindowClass(L"PxSchemeTestHost");
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, L"PxSchemeTestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                              nullptr, nullptr));
    // Declared outside the block so that it outlives the control, which is given a pointer to it.
    // The control in turn is gone before its host window is destroyed and the browser is shut
    // down.
    Kavro::Browser::Testing::RecordingHandler handler;
    {
        CChromiumCtrl control;
        ChromiumSettings controlSettings;
        controlSettings.url = CChromiumCtrl::GetCustomSchemeEntryUrl();
        controlSettings.messageHandler = &handler;
        ASSERT_TRUE(control.Create(&host, WS_CHILD | WS_VISIBLE, controlSettings));
        // Create already loads the entry page, so its 200 is recorded before the test does
        // anything else.
        EXPECT_EQ(handler.loadEnds, std::vector<int>{200});
        const auto fetched =
            engine.Fetch(control.GetBrowser()->GetMainFrame(), "pellix://app/a%20b.txt", RT_XHR);
        EXPECT_EQ(fetched.status, 200);
        EXPECT_EQ(fetched.body, "blank");
        control.LoadURL("pellix://app/missing.html");
        EXPECT_EQ(handler.loadEnds, (std::vector<int>{200, 404}));
    }
    host.DestroyWindow();
    CChromiumCtrl::Shutdown();

    settings.customSchemeEnabled = false;
    // A new engine holds no factory from the first start, so finding none below is the result of
    // the disabled setting alone.
    auto& fresh = Kavro::Cef::UseFakeEngine();
    ASSERT_TRUE(CChromiumCtrl::Init(settings));
    EXPECT_FALSE(fresh.SchemeFactory("pellix"));
}

} // namespace
