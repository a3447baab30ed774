#pragma once

// The file server behind the custom URL scheme: each request's path is mapped to a file inside
// the served folder and streamed with a status and a MIME type. Every failure is an HTTP answer,
// never an exception into the engine:
//
//   400 "Invalid URL"          the URL does not parse
//   404 "File not found"       the path leaves the folder (by "..", an encoded "%2e%2e", an
//                              absolute path, a backslash, or a link pointing out) or names nothing
//   500 "Failed to read file"  the path names something that is not a readable file (a folder,
//                              a file without read permission), or the file system fails
//
// Error bodies are "text/plain", exactly those bytes, no line end. No redirects, listings or
// extra headers.
//
// Threads: the engine calls the factory on its IO thread and one handler's methods one after
// another; handlers share only the factory's folder and the MIME table (built once, safely).

#include "PxExport.h"
#include "cef/CefBrowser.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class VMCHROMIUM_API CCustomSchemeHandlerFactory : public CefSchemeHandlerFactory
{
public:
    explicit CCustomSchemeHandlerFactory(std::wstring folder) : m_folder(std::move(folder)) {}
    /// A new handler for every request.
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         const CefString& schemeName,
                                         CefRefPtr<CefRequest> request) override;

    const std::wstring m_folder;

private:
    IMPLEMENT_REFCOUNTING(CCustomSchemeHandlerFactory);
};

class VMCHROMIUM_API CCustomSchemeResourceHandler : public CefResourceHandler
{
public:
    explicit CCustomSchemeResourceHandler(std::wstring rootFolder);

    /// Decides the answer at once (handleRequest = true) and returns true.
    bool Open(CefRefPtr<CefRequest> request, bool& handleRequest,
              CefRefPtr<CefCallback> callback) override;
    void GetResponseHeaders(CefRefPtr<CefResponse> response, std::int64_t& responseLength,
                            CefString& redirectUrl) override;
    /// Up to bytesToRead bytes of the file or the error body; false at the end.
    bool Read(void* dataOut, int bytesToRead, int& bytesRead,
              CefRefPtr<CefResourceReadCallback> callback) override;
    /// Closes the file.
    void Cancel() override;

    int Status() const { return m_status; }
    /// The file a 200 answer sends (canonical); empty otherwise.
    const std::filesystem::path& ServedFile() const { return m_servedFile; }
    bool IsFileOpen() const { return m_file.is_open(); }

private:
    void Fail(int status, const char* body);

    std::wstring m_rootFolder;
    std::ifstream m_file;
    std::int64_t m_fileSize = 0;
    std::vector<char> m_errorBody;
    std::size_t m_readOffset = 0;
    int m_status = 200;
    std::string m_mimeType;
    std::filesystem::path m_servedFile;

    IMPLEMENT_REFCOUNTING(CCustomSchemeResourceHandler);
};

/// The file `urlPath` (decoded) names inside `rootFolder`, canonical; empty when the path is
/// refused. Shared by every engine's scheme server.
VMCHROMIUM_API std::filesystem::path ResolveServedPath(const std::filesystem::path& rootFolder,
                                                       const std::wstring& urlPath);

/// The MIME type of an extension (lower-case, no dot): the engine's, else the server's own
/// table, else "application/octet-stream".
VMCHROMIUM_API std::string MimeTypeForExtension(const std::wstring& extension);
