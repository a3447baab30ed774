#pragma once

// Engine objects that are plain data in every back-end: list values and process messages,
// command lines, requests and responses, callbacks, context-menu parameters and models, and the
// scheme registrar. They are complete here; a back-end fills them and reads them back.
//
// Threads: a list value or message belongs to one thread at a time (made, filled, sent); the
// others are used on the thread the engine calls on.

#include "cef/CefTypes.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

/// An ordered list of values; the host uses strings only, integers and booleans come along.
class CefListValue : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefListValue> Create();

    bool IsValid() const { return true; }
    std::size_t GetSize() const { return m_values.size(); }
    /// Grows with null values or cuts the list.
    bool SetSize(std::size_t size);
    bool Clear();
    cef_value_type_t GetType(std::size_t index) const;
    /// Empty for an index out of range or a value that is not a string.
    CefString GetString(std::size_t index) const;
    int GetInt(std::size_t index) const;
    bool GetBool(std::size_t index) const;
    /// Sets the value at `index`, growing the list when needed.
    bool SetString(std::size_t index, const CefString& value);
    bool SetInt(std::size_t index, int value);
    bool SetBool(std::size_t index, bool value);
    bool SetNull(std::size_t index);
    CefRefPtr<CefListValue> Copy() const;

private:
    using Value = std::variant<std::monostate, bool, int, CefString>;
    Value* Slot(std::size_t index);

    std::vector<Value> m_values;
    IMPLEMENT_REFCOUNTING(CefListValue);
};

/// A named message between the browser process and a renderer, its arguments in a list.
class CefProcessMessage : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString& name);

    bool IsValid() const { return true; }
    bool IsReadOnly() const { return false; }
    CefString GetName() const { return m_name; }
    CefRefPtr<CefListValue> GetArgumentList() const { return m_arguments; }
    CefRefPtr<CefProcessMessage> Copy() const;

private:
    explicit CefProcessMessage(CefString name);

    CefString m_name;
    CefRefPtr<CefListValue> m_arguments;
    IMPLEMENT_REFCOUNTING(CefProcessMessage);
};

/// A process's command line: the program, switches ("--name" or "--name=value") and plain
/// arguments. Switch names are kept without their leading dashes for the look-ups; GetArgv
/// gives every switch as it was added (so "--name" stays "--name").
class CefCommandLine : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefCommandLine> CreateCommandLine();

    bool IsValid() const { return true; }
    bool IsReadOnly() const { return false; }
    /// Parses a Windows-style command line: blanks separate arguments, double quotes group,
    /// backslashes escape a quote. The first argument is the program. Replaces what was there.
    void InitFromString(const CefString& commandLine);
    void InitFromArgv(int argc, const char* const* argv);
    void Reset();
    bool IsEmpty() const { return m_argv.empty(); }
    std::vector<CefString> GetArgv() const { return m_argv; }
    CefString GetCommandLineString() const;
    CefString GetProgram() const { return m_argv.empty() ? CefString() : m_argv.front(); }
    void SetProgram(const CefString& program);
    bool HasSwitches() const { return !m_switches.empty(); }
    /// `name` with or without its leading dashes.
    bool HasSwitch(const CefString& name) const;
    CefString GetSwitchValue(const CefString& name) const;
    std::map<CefString, CefString> GetSwitches() const;
    void AppendSwitch(const CefString& name);
    void AppendSwitchWithValue(const CefString& name, const CefString& value);
    bool HasArguments() const;
    std::vector<CefString> GetArguments() const;
    void AppendArgument(const CefString& argument);

private:
    void AddArgument(const std::u16string& argument);

    std::vector<CefString> m_argv;
    std::vector<std::pair<CefString, CefString>> m_switches;
    std::vector<CefString> m_arguments;
    IMPLEMENT_REFCOUNTING(CefCommandLine);
};

/// One request of a browser: URL, method, referrer, first party and resource type.
class CefRequest : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefRequest> Create();

    bool IsReadOnly() const { return false; }
    CefString GetURL() const;
    void SetURL(const CefString& url);
    CefString GetMethod() const;
    void SetMethod(const CefString& method);
    CefString GetReferrerURL() const;
    void SetReferrer(const CefString& referrerUrl, int policy);
    CefString GetFirstPartyForCookies() const;
    void SetFirstPartyForCookies(const CefString& url);
    cef_resource_type_t GetResourceType() const;
    /// Set by the engine when it makes the request.
    void SetResourceType(cef_resource_type_t type);
    cef_transition_type_t GetTransitionType() const { return TT_LINK; }
    std::uint64_t GetIdentifier() const { return m_identifier; }

private:
    CefRequest();

    mutable std::mutex m_mutex;
    CefString m_url;
    CefString m_method = "GET";
    CefString m_referrer;
    CefString m_firstParty;
    cef_resource_type_t m_type = RT_SUB_RESOURCE;
    std::uint64_t m_identifier;
    IMPLEMENT_REFCOUNTING(CefRequest);
};

/// The answer to a request as a resource handler describes it.
class CefResponse : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefResponse> Create();

    bool IsReadOnly() const { return false; }
    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }
    CefString GetStatusText() const { return m_statusText; }
    void SetStatusText(const CefString& text) { m_statusText = text; }
    CefString GetMimeType() const { return m_mimeType; }
    void SetMimeType(const CefString& mimeType) { m_mimeType = mimeType; }
    CefString GetCharset() const { return m_charset; }
    void SetCharset(const CefString& charset) { m_charset = charset; }
    CefString GetHeaderByName(const CefString& name) const;
    void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite);
    std::multimap<CefString, CefString> GetHeaderMap() const { return m_headers; }
    cef_errorcode_t GetError() const { return m_error; }
    void SetError(cef_errorcode_t error) { m_error = error; }

private:
    CefResponse() = default;

    int m_status = 0;
    CefString m_statusText;
    CefString m_mimeType;
    CefString m_charset;
    std::multimap<CefString, CefString> m_headers;
    cef_errorcode_t m_error = ERR_NONE;
    IMPLEMENT_REFCOUNTING(CefResponse);
};

/// Continues or cancels an engine request that a handler answered later. Records what was
/// called; the engine reads it back.
class CefCallback : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefCallback> Create();

    void Continue() { m_continued = true; }
    void Cancel() { m_cancelled = true; }
    bool IsContinued() const { return m_continued; }
    bool IsCancelled() const { return m_cancelled; }

private:
    CefCallback() = default;

    std::atomic<bool> m_continued{false};
    std::atomic<bool> m_cancelled{false};
    IMPLEMENT_REFCOUNTING(CefCallback);
};

/// Completes a resource read that was answered later; the handlers of this program answer at
/// once and never keep it.
class CefResourceReadCallback : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefResourceReadCallback> Create();
    void Continue(int bytesRead) { m_bytesRead = bytesRead; }
    int BytesRead() const { return m_bytesRead; }

private:
    CefResourceReadCallback() = default;
    std::atomic<int> m_bytesRead{0};
    IMPLEMENT_REFCOUNTING(CefResourceReadCallback);
};

class CefResourceSkipCallback : public virtual CefBaseRefCounted
{
public:
    virtual void Continue(std::int64_t bytesSkipped) = 0;
};

/// Where and on what a context menu was opened.
class CefContextMenuParams : public virtual CefBaseRefCounted
{
public:
    struct Values
    {
        int x = 0;
        int y = 0;
        int typeFlags = CM_TYPEFLAG_PAGE;
        CefString linkUrl;
        CefString pageUrl;
        CefString frameUrl;
        CefString selectionText;
        bool editable = false;
    };
    static CefRefPtr<CefContextMenuParams> Create(Values values);

    bool IsValid() const { return true; }
    int GetXCoord() const { return m_values.x; }
    int GetYCoord() const { return m_values.y; }
    int GetTypeFlags() const { return m_values.typeFlags; }
    CefString GetLinkUrl() const { return m_values.linkUrl; }
    CefString GetPageUrl() const { return m_values.pageUrl; }
    CefString GetFrameUrl() const { return m_values.frameUrl; }
    CefString GetSelectionText() const { return m_values.selectionText; }
    bool IsEditable() const { return m_values.editable; }

private:
    explicit CefContextMenuParams(Values values) : m_values(std::move(values)) {}
    Values m_values;
    IMPLEMENT_REFCOUNTING(CefContextMenuParams);
};

/// The items of a context menu: command identifiers with labels, and separators (-1).
class CefMenuModel : public virtual CefBaseRefCounted
{
public:
    static constexpr int kSeparator = -1;
    static CefRefPtr<CefMenuModel> Create();

    bool Clear();
    std::size_t GetCount() const { return m_items.size(); }
    bool AddSeparator();
    bool AddItem(int commandId, const CefString& label);
    /// -1 for an index out of range.
    int GetCommandIdAt(std::size_t index) const;
    CefString GetLabelAt(std::size_t index) const;
    /// The first item with that identifier; false when there is none.
    bool Remove(int commandId);
    int GetIndexOf(int commandId) const;

private:
    CefMenuModel() = default;
    std::vector<std::pair<int, CefString>> m_items;
    IMPLEMENT_REFCOUNTING(CefMenuModel);
};

/// Lent to CefApp::OnRegisterCustomSchemes; records the schemes registered.
class CefSchemeRegistrar
{
public:
    virtual ~CefSchemeRegistrar() = default;
    /// False for an empty name or a name registered already.
    virtual bool AddCustomScheme(const CefString& schemeName, int options) = 0;
};

/// The schemes a registrar took, in order (for back-ends).
class CefRecordingSchemeRegistrar final : public CefSchemeRegistrar
{
public:
    bool AddCustomScheme(const CefString& schemeName, int options) override;
    std::vector<std::pair<CefString, int>> schemes;
};
