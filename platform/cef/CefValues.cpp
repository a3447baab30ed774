/*
 * Holds the state behind the data objects that pass between engine and host, each handed out by a
 * Create function as a counted reference. Lists and menus answer an index out of range with a
 * neutral value instead of failing. A command line keeps the full argument vector beside separate
 * lists of switches and plain arguments, and each method that adds to it must keep these in step.
 * Request accessors take a mutex one call at a time; the list, command-line, response and menu
 * code here takes no lock.
 */
#include "cef/CefValues.h"

#include <atomic>

// List values.

CefRefPtr<CefListValue> CefListValue::Create()
{
    return new CefListValue();
}

bool CefListValue::SetSize(std::size_t size)
{
    m_values.resize(size);
    return true;
}

bool CefListValue::Clear()
{
    m_values.clear();
    return true;
}

// The case numbers are the positions of the types in the Value variant, so reordering that
// declaration changes the answers here. Any type added to it would be reported as a string until
// it gets its own case.
cef_value_type_t CefListValue::GetType(std::size_t index) const
{
    if (index >= m_values.size())
        return VTYPE_INVALID;
    switch (m_values[index].index())
    {
    case 0:
        return VTYPE_NULL;
    case 1:
        return VTYPE_BOOL;
    case 2:
        return VTYPE_INT;
    default:
        return VTYPE_STRING;
    }
}

// No conversion takes place: an element holding the integer 7 reads as an empty string. GetType
// tells a stored empty string from a mismatch.
CefString CefListValue::GetString(std::size_t index) const
{
    if (index >= m_values.size())
        return {};
    const auto* text = std::get_if<CefString>(&m_values[index]);
    return text ? *text : CefString();
}

// A result of 0 can mean a stored zero, another type or an index out of range. A stored true also
// reads as 0, since a bool is a separate type here.
int CefListValue::GetInt(std::size_t index) const
{
    if (index >= m_values.size())
        return 0;
    const auto* value = std::get_if<int>(&m_values[index]);
    return value ? *value : 0;
}

bool CefListValue::GetBool(std::size_t index) const
{
    if (index >= m_values.size())
        return false;
    const auto* value = std::get_if<bool>(&m_values[index]);
    return value ? *value : false;
}

// Shared by the setters. It fills any gap with nulls: SetInt(2, 7) on an empty list gives null,
// null, 7. The pointer is good only until the list is next resized, so it is used at once.
CefListValue::Value* CefListValue::Slot(std::size_t index)
{
    if (index >= m_values.size())
        m_values.resize(index + 1);
    return &m_values[index];
}

bool CefListValue::SetString(std::size_t index, const CefString& value)
{
    *Slot(index) = value;
    return true;
}

bool CefListValue::SetInt(std::size_t index, int value)
{
    *Slot(index) = value;
    return true;
}

bool CefListValue::SetBool(std::size_t index, bool value)
{
    *Slot(index) = value;
    return true;
}

bool CefListValue::SetNull(std::size_t index)
{
    *Slot(index) = std::monostate();
    return true;
}

// The elements hold no nested lists, so copying the vector is enough; a later Set on one list does
// not show in the other.
CefRefPtr<CefListValue> CefListValue::Copy() const
{
    CefRefPtr<CefListValue> copy = Create();
    copy->m_values = m_values;
    return copy;
}

// Process messages.

CefProcessMessage::CefProcessMessage(CefString name)
    : m_name(std::move(name)), m_arguments(CefListValue::Create())
{
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name)
{
    return new CefProcessMessage(name);
}

// The constructor has already made an empty list, which is replaced by a copy. Assigning
// m_arguments itself would make both messages share one list, and a change through GetArgumentList
// would show in both.
CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const
{
    CefRefPtr<CefProcessMessage> copy = new CefProcessMessage(m_name);
    copy->m_arguments = m_arguments->Copy();
    return copy;
}

// Command lines.

namespace
{

// Removes at most two leading dashes: "--name" and "-name" both give "name", while "---name" gives
// "-name".
std::u16string StripDashes(const std::u16string& name)
{
    std::size_t start = 0;
    while (start < name.size() && start < 2 && name[start] == u'-')
        ++start;
    return name.substr(start);
}

} // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine()
{
    return new CefCommandLine();
}

void CefCommandLine::Reset()
{
    m_argv.clear();
    m_switches.clear();
    m_arguments.clear();
}

// Takes the next argument in order, for both Init functions. It goes into m_argv as written and is
// then filed as a switch or a plain argument.
void CefCommandLine::AddArgument(const std::u16string& argument)
{
    // The first argument is the program. It is never examined as a switch, even if it begins with
    // dashes.
    if (m_argv.empty())
    {
        m_argv.emplace_back(argument);
        return;
    }
    m_argv.emplace_back(argument);
    // A bare "--" fails the length test and counts as a plain argument, as does a name with one
    // dash. Neither stops later arguments from being read as switches.
    if (argument.size() > 2 && argument.starts_with(u"--"))
    {
        const std::u16string body = argument.substr(2);
        // Only the first '=' splits: "--a=b=c" gives switch "a" with value "b=c". "--a" and "--a="
        // both give an empty value.
        const std::size_t equals = body.find(u'=');
        if (equals == std::u16string::npos)
            m_switches.emplace_back(CefString(body), CefString());
        else
            m_switches.emplace_back(CefString(body.substr(0, equals)),
                                    CefString(body.substr(equals + 1)));
    }
    else
    {
        m_arguments.emplace_back(argument);
    }
}

void CefCommandLine::InitFromString(const CefString& commandLine)
{
    Reset();
    const std::u16string& text = commandLine.ToString16();
    std::u16string current;
    // Kept apart from `current` because an argument may be empty: a pair of quotes with nothing
    // between them still has to yield one, whereas a run of blanks must yield none.
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c == u'\\')
        {
            // A whole run of backslashes is counted first, since its meaning depends on whether a
            // quote follows it.
            std::size_t slashes = 0;
            while (i < text.size() && text[i] == u'\\')
            {
                ++slashes;
                ++i;
            }
            if (i < text.size() && text[i] == u'"')
            {
                // Before a quote, each pair of backslashes stands for one. With three, one
                // backslash and a literal quote are added; with two, one backslash is added and
                // the quote opens or closes a group. The index stays on the quote, which the outer
                // loop then steps over.
                current.append(slashes / 2, u'\\');
                if (slashes % 2 == 1)
                    current.push_back(u'"');
                else
                    quoted = !quoted;
            }
            else
            {
                current.append(slashes, u'\\');
                // The count stopped one past the run, and the outer loop will advance again.
                // Without this step back, the character after the backslashes would be lost, such
                // as the "a" in "C:\a".
                --i;
            }
            inArgument = true;
        }
        else if (c == u'"')
        {
            quoted = !quoted;
            inArgument = true;
        }
        else if ((c == u' ' || c == u'\t') && !quoted)
        {
            if (inArgument)
                AddArgument(current);
            current.clear();
            inArgument = false;
        }
        else
        {
            current.push_back(c);
            inArgument = true;
        }
    }
    // The last argument has no blank after it to end it. Text after an unclosed quote is also
    // delivered here.
    if (inArgument)
        AddArgument(current);
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv)
{
    Reset();
    // A null `argv` leaves the command line empty. A null entry becomes an empty argument, so
    // those after it keep their positions.
    for (int i = 0; i < argc && argv; ++i)
        AddArgument(CefString(argv[i] ? argv[i] : "").ToString16());
}

// Joins the arguments with single spaces and quotes those that hold a blank, tab or quote. An
// empty argument is written as a pair of quotes, since it would otherwise vanish from the text.
CefString CefCommandLine::GetCommandLineString() const
{
    std::u16string out;
    for (const CefString& argument : m_argv)
    {
        if (!out.empty())
            out.push_back(u' ');
        const std::u16string& text = argument.ToString16();
        if (text.find_first_of(u" \t\"") == std::u16string::npos && !text.empty())
        {
            out += text;
            continue;
        }
        out.push_back(u'"');
        for (char16_t c : text)
        {
            if (c == u'"')
                out.push_back(u'\\');
            out.push_back(c);
        }
        out.push_back(u'"');
    }
    return out;
}

// Replaces only the first entry, so switches and arguments already added keep their places.
void CefCommandLine::SetProgram(const CefString& program)
{
    if (m_argv.empty())
        m_argv.push_back(program);
    else
        m_argv.front() = program;
}

bool CefCommandLine::HasSwitch(const CefString& name) const
{
    const CefString key(StripDashes(name.ToString16()));
    for (const auto& entry : m_switches)
        if (entry.first == key)
            return true;
    return false;
}

// The first occurrence wins: after "--a=1 --a=2" the value is "1". An empty result means either no
// such switch or one without a value; HasSwitch tells them apart.
CefString CefCommandLine::GetSwitchValue(const CefString& name) const
{
    const CefString key(StripDashes(name.ToString16()));
    for (const auto& entry : m_switches)
        if (entry.first == key)
            return entry.second;
    return {};
}

// emplace leaves an existing key alone, so a repeated switch keeps its first value here too, in
// agreement with GetSwitchValue.
std::map<CefString, CefString> CefCommandLine::GetSwitches() const
{
    std::map<CefString, CefString> out;
    for (const auto& entry : m_switches)
        out.emplace(entry.first, entry.second);
    return out;
}

void CefCommandLine::AppendSwitch(const CefString& name)
{
    AppendSwitchWithValue(name, CefString());
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value)
{
    // Reserves an empty program entry. Otherwise the switch would become the first entry and
    // GetProgram would return it; SetProgram can fill the place later.
    if (m_argv.empty())
        m_argv.emplace_back();
    const std::u16string& given = name.ToString16();
    std::u16string argument = given.starts_with(u"--") ? given : u"--" + given;
    if (!value.empty())
        argument += u"=" + value.ToString16();
    // The switch is recorded twice, as text and for look-up: "lang" with "de" adds "--lang=de" to
    // m_argv and the pair "lang", "de" to m_switches.
    m_argv.emplace_back(argument);
    m_switches.emplace_back(CefString(StripDashes(given)), value);
}

bool CefCommandLine::HasArguments() const
{
    return !m_arguments.empty();
}

std::vector<CefString> CefCommandLine::GetArguments() const
{
    return m_arguments;
}

// Files the text as a plain argument without examining it, so even "--x" added this way is not
// found by HasSwitch.
void CefCommandLine::AppendArgument(const CefString& argument)
{
    if (m_argv.empty())
        m_argv.emplace_back();
    m_argv.push_back(argument);
    m_arguments.push_back(argument);
}

// Requests and responses.

CefRequest::CefRequest()
{
    // One counter serves all requests of the process. The atomic step gives requests created at
    // the same time on different threads different identifiers; the first gets 1.
    static std::atomic<std::uint64_t> next{1};
    m_identifier = next.fetch_add(1);
}

CefRefPtr<CefRequest> CefRequest::Create()
{
    return new CefRequest();
}

CefString CefRequest::GetURL() const
{
    // The value is returned while the lock is held, so a reader can't meet a half-written string.
    // Each accessor locks by itself: two calls in a row may see the state before and after another
    // thread's change.
    std::lock_guard lock(m_mutex);
    return m_url;
}

void CefRequest::SetURL(const CefString& url)
{
    std::lock_guard lock(m_mutex);
    m_url = url;
}

CefString CefRequest::GetMethod() const
{
    std::lock_guard lock(m_mutex);
    return m_method;
}

void CefRequest::SetMethod(const CefString& method)
{
    std::lock_guard lock(m_mutex);
    m_method = method;
}

CefString CefRequest::GetReferrerURL() const
{
    std::lock_guard lock(m_mutex);
    return m_referrer;
}

// Only the URL is stored; `policy` is ignored, and the referrer is not shortened according to it.
void CefRequest::SetReferrer(const CefString& referrerUrl, int policy)
{
    (void)policy;
    std::lock_guard lock(m_mutex);
    m_referrer = referrerUrl;
}

CefString CefRequest::GetFirstPartyForCookies() const
{
    std::lock_guard lock(m_mutex);
    return m_firstParty;
}

void CefRequest::SetFirstPartyForCookies(const CefString& url)
{
    std::lock_guard lock(m_mutex);
    m_firstParty = url;
}

cef_resource_type_t CefRequest::GetResourceType() const
{
    std::lock_guard lock(m_mutex);
    return m_type;
}

void CefRequest::SetResourceType(cef_resource_type_t type)
{
    std::lock_guard lock(m_mutex);
    m_type = type;
}

CefRefPtr<CefResponse> CefResponse::Create()
{
    return new CefResponse();
}

CefString CefResponse::GetHeaderByName(const CefString& name) const
{
    const auto found = m_headers.find(name);
    return found == m_headers.end() ? CefString() : found->second;
}

// Keeps at most one value per name, although the map could hold several. An existing header is
// either left alone, when `overwrite` is false, or erased before the new one goes in; without the
// erase both would remain.
void CefResponse::SetHeaderByName(const CefString& name, const CefString& value, bool overwrite)
{
    const auto found = m_headers.find(name);
    if (found != m_headers.end())
    {
        if (!overwrite)
            return;
        m_headers.erase(name);
    }
    m_headers.emplace(name, value);
}

CefRefPtr<CefCallback> CefCallback::Create()
{
    return new CefCallback();
}

CefRefPtr<CefResourceReadCallback> CefResourceReadCallback::Create()
{
    return new CefResourceReadCallback();
}

CefRefPtr<CefContextMenuParams> CefContextMenuParams::Create(Values values)
{
    return new CefContextMenuParams(std::move(values));
}

// Menu models.

CefRefPtr<CefMenuModel> CefMenuModel::Create()
{
    return new CefMenuModel();
}

bool CefMenuModel::Clear()
{
    m_items.clear();
    return true;
}

bool CefMenuModel::AddSeparator()
{
    // A separator is an ordinary item with identifier -1 and an empty label. It counts in GetCount
    // and takes up an index.
    m_items.emplace_back(kSeparator, CefString());
    return true;
}

bool CefMenuModel::AddItem(int commandId, const CefString& label)
{
    m_items.emplace_back(commandId, label);
    return true;
}

// -1 is also what a separator gives, so compare the index with GetCount to tell the two apart.
int CefMenuModel::GetCommandIdAt(std::size_t index) const
{
    return index < m_items.size() ? m_items[index].first : -1;
}

CefString CefMenuModel::GetLabelAt(std::size_t index) const
{
    return index < m_items.size() ? m_items[index].second : CefString();
}

// Returns right after erasing, because the erase invalidates the iterator. Later items move down
// by one, so indices obtained before are out of date.
bool CefMenuModel::Remove(int commandId)
{
    for (auto item = m_items.begin(); item != m_items.end(); ++item)
        if (item->first == commandId)
        {
            m_items.erase(item);
            return true;
        }
    return false;
}

int CefMenuModel::GetIndexOf(int commandId) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].first == commandId)
            return static_cast<int>(i);
    return -1;
}

// Refuses a repeated name without touching the earlier entry, so the options given first stay in
// force.
bool CefRecordingSchemeRegistrar::AddCustomScheme(const CefString& schemeName, int options)
{
    if (schemeName.empty())
        return false;
    for (const auto& entry : schemes)
        if (entry.first == schemeName)
            return false;
    schemes.emplace_back(schemeName, options);
    return true;
}
