// Custom-scheme file server: any URL is answered 200, 400, 404 or 500, with the fixed error
// bodies; a 200 always names a regular file inside the served folder, however the path is
// encoded, and sends exactly the announced number of bytes.
//
// An input starting with "!" is the whole URL; any other input is a path under
// "pellix://app/".
#include "browser/CustomSchemeHandler.h"
#include "cef/Cef.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

fs::path base;
fs::path servedRoot;

void Write(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

void RemoveFolder()
{
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

/// A small served folder with a file outside it and links both ways.
bool MakeFolder()
{
    base = fs::temp_directory_path() / ("px_scheme_fuzz_" + std::to_string(::getpid()));
    RemoveFolder();
    const fs::path root = base / "dist";
    fs::create_directories(root / "sub");
    Write(root / "index.html", "<html>");
    Write(root / "a b.txt", "blank");
    Write(root / "sub" / "inner.css", "p{}");
    Write(base / "outside.txt", "secret");
    fs::create_symlink(base / "outside.txt", root / "out");
    fs::create_symlink(root / "sub", root / "link");
    servedRoot = fs::weakly_canonical(root);
    std::atexit(RemoveFolder);
    return true;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = MakeFolder();
    (void)ready;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string url =
        !input.empty() && input.front() == '!' ? input.substr(1) : "pellix://app/" + input;

    CefRefPtr<CCustomSchemeResourceHandler> handler =
        new CCustomSchemeResourceHandler((base / "dist").wstring());
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    bool handle = false;
    Check(handler->Open(request, handle, nullptr) && handle);
    CefRefPtr<CefResponse> response = CefResponse::Create();
    std::int64_t length = -1;
    CefString redirect;
    handler->GetResponseHeaders(response, length, redirect);
    std::string body;
    std::vector<char> buffer(13);
    int bytes = 0;
    while (handler->Read(buffer.data(), static_cast<int>(buffer.size()), bytes, nullptr))
    {
        Check(bytes > 0 && bytes <= static_cast<int>(buffer.size()));
        body.append(buffer.data(), static_cast<std::size_t>(bytes));
    }
    Check(static_cast<std::int64_t>(body.size()) == length);

    switch (response->GetStatus())
    {
    case 200:
    {
        const fs::path served = handler->ServedFile();
        const fs::path inside = served.lexically_relative(servedRoot);
        Check(!inside.empty() && !inside.is_absolute());
        for (const fs::path& part : inside)
            Check(part != "..");
        Check(fs::is_regular_file(served));
        break;
    }
    case 400:
        Check(body == "Invalid URL");
        break;
    case 404:
        Check(body == "File not found");
        break;
    case 500:
        Check(body == "Failed to read file");
        break;
    default:
        Check(false);
    }
    return 0;
}
