/*
 * Answers requests for the custom scheme from files on disk. The engine drives a resource handler
 * through Open, GetResponseHeaders and Read, with Cancel to stop early. Open settles everything:
 * it resolves the path, opens the file and records status, type and length, or calls Fail to put
 * an error body in their place. The later calls only report that state, and m_status decides
 * whether Read serves the file stream or m_errorBody.
 */
#include "browser/CustomSchemeHandler.h"

#include "cef/Cef.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <unordered_map>

namespace fs = std::filesystem;

std::filesystem::path ResolveServedPath(const fs::path& rootFolder, const std::wstring& urlPath)
{
    // A backslash is an ordinary name character here, but on the system the page was made for
    // it separates folders; refusing it keeps both readings inside the folder.
    if (urlPath.find(L'\\') != std::wstring::npos || urlPath.find(L'\0') != std::wstring::npos)
        return {};
    // Paths are built from UTF-8 bytes: a wide path would go through the locale's conversion,
    // which throws for characters the locale cannot spell.
    std::string relative = CefString(urlPath).ToString();
    // Joining an absolute path would replace the root, so the leading slash goes. Only one is
    // taken: "//etc/x" becomes "/etc/x", leaves the root on joining and is refused by the check
    // below.
    if (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    const fs::path candidate = rootFolder / fs::path(relative);

    std::error_code error;
    // Links and ".." are resolved for the part that exists and a missing tail is accepted, so a
    // missing file still gets a path here and its 404 comes from Open. The root is resolved the
    // same way, or a root reached through a link would not match its own files.
    const fs::path canonicalCandidate = fs::weakly_canonical(candidate, error);
    if (error || canonicalCandidate.empty())
        return {};
    const fs::path canonicalRoot = fs::weakly_canonical(rootFolder, error);
    if (error || canonicalRoot.empty())
        return {};
    // With root "/srv/app", "/srv/app/js/a.js" gives "js/a.js" and passes, while
    // "/srv/application/a.js" gives "../application/a.js" and fails, which a plain text prefix
    // test would let through. The root itself gives "." and passes; Open then answers 500 because
    // it is a folder.
    const fs::path inside = canonicalCandidate.lexically_relative(canonicalRoot);
    if (inside.empty() || inside.is_absolute())
        return {};
    for (const fs::path& part : inside)
        if (part == "..")
            return {};
    return canonicalCandidate;
}

std::string MimeTypeForExtension(const std::wstring& extension)
{
    const std::string engine = CefGetMimeType(extension).ToString();
    if (!engine.empty())
        return engine;
    static const std::unordered_map<std::wstring, std::string> kTypes = {
        {L"js", "application/javascript"},
        {L"mjs", "application/javascript"},
        {L"json", "application/json"},
        {L"wasm", "application/wasm"},
        {L"svg", "image/svg+xml"},
        {L"png", "image/png"},
        {L"woff", "font/woff"},
        {L"woff2", "font/woff2"},
        {L"ttf", "font/ttf"},
        {L"otf", "font/otf"},
        {L"ico", "image/x-icon"},
    };
    const auto found = kTypes.find(extension);
    return found == kTypes.end() ? "application/octet-stream" : found->second;
}

CefRefPtr<CefResourceHandler> CCustomSchemeHandlerFactory::Create(CefRefPtr<CefBrowser>,
                                                                  CefRefPtr<CefFrame>,
                                                                  const CefString&,
                                                                  CefRefPtr<CefRequest>)
{
    return new CCustomSchemeResourceHandler(m_folder);
}

CCustomSchemeResourceHandler::CCustomSchemeResourceHandler(std::wstring rootFolder)
    : m_rootFolder(std::move(rootFolder))
{
}

// Can end Open at any stage: a file already opened is closed. The body is stored without its
// terminating null, so "File not found" is sent as 14 bytes.
void CCustomSchemeResourceHandler::Fail(int status, const char* body)
{
    m_status = status;
    m_mimeType = "text/plain";
    m_errorBody.assign(body, body + std::strlen(body));
    m_readOffset = 0;
    m_servedFile.clear();
    if (m_file.is_open())
        m_file.close();
}

bool CCustomSchemeResourceHandler::Open(CefRefPtr<CefRequest> request, bool& handleRequest,
                                        CefRefPtr<CefCallback>)
{
    handleRequest = true;
    CefURLParts parts;
    if (!request || !CefParseURL(request->GetURL(), parts))
    {
        Fail(400, "Invalid URL");
        return true;
    }
    // Separators stay encoded with these flags, so "a%2Fb" remains one name rather than becoming a
    // folder and a file.
    std::wstring path = CefURIDecode(parts.path, false, UU_NORMAL | UU_SPACES).ToWString();
    if (path.empty() || path == L"/")
        path = L"/index.html";
    const fs::path file = ResolveServedPath(fs::path(CefString(m_rootFolder).ToString()), path);
    if (file.empty())
    {
        Fail(404, "File not found");
        return true;
    }
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // Tested before error, because the library may set the error code for a missing file too, and
    // that must give 404, not 500.
    if (status.type() == fs::file_type::not_found)
    {
        Fail(404, "File not found");
        return true;
    }
    // Anything else that cannot be read as a plain file (a folder, a device, a file system
    // error such as a folder without search permission) is the server's failure to read it.
    if (error || status.type() != fs::file_type::regular)
    {
        Fail(500, "Failed to read file");
        return true;
    }
    m_file.open(file, std::ios::in | std::ios::binary);
    if (!m_file.is_open())
    {
        Fail(500, "Failed to read file");
        return true;
    }
    // The length is announced before the content is read, so it is measured by seeking to the end
    // and back; tellg gives -1 on failure.
    m_file.seekg(0, std::ios::end);
    const std::streamoff size = m_file.tellg();
    m_file.seekg(0, std::ios::beg);
    if (size < 0 || !m_file)
    {
        Fail(500, "Failed to read file");
        return true;
    }
    m_fileSize = static_cast<std::int64_t>(size);
    std::string extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    // The table's keys are lower-case, so "LOGO.SVG" must be looked up as "svg".
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    m_mimeType = MimeTypeForExtension(CefString(extension).ToWString());
    m_status = 200;
    m_readOffset = 0;
    m_servedFile = file;
    return true;
}

void CCustomSchemeResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                                      std::int64_t& responseLength, CefString&)
{
    response->SetMimeType(CefString(m_mimeType));
    response->SetStatus(m_status);
    responseLength = m_status == 200 ? m_fileSize : static_cast<std::int64_t>(m_errorBody.size());
}

bool CCustomSchemeResourceHandler::Read(void* dataOut, int bytesToRead, int& bytesRead,
                                        CefRefPtr<CefResourceReadCallback>)
{
    bytesRead = 0;
    // A read that may not return bytes could never finish the response.
    if (bytesToRead <= 0 || dataOut == nullptr)
        return false;
    if (m_status != 200)
    {
        if (m_readOffset >= m_errorBody.size())
            return false;
        const std::size_t count =
            std::min(m_errorBody.size() - m_readOffset, static_cast<std::size_t>(bytesToRead));
        std::memcpy(dataOut, m_errorBody.data() + m_readOffset, count);
        m_readOffset += count;
        bytesRead = static_cast<int>(count);
        return true;
    }
    if (!m_file.is_open() || !m_file.good())
        return false;
    // The last read may be short and sets end-of-file: a 10-byte file read 4 bytes at a time gives
    // 4, 4 and 2, and the next call stops at the good() test above.
    m_file.read(static_cast<char*>(dataOut), bytesToRead);
    bytesRead = static_cast<int>(m_file.gcount());
    return bytesRead > 0;
}

void CCustomSchemeResourceHandler::Cancel()
{
    if (m_file.is_open())
        m_file.close();
}
