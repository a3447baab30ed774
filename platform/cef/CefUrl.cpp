// URL parsing, percent-decoding and the MIME table of the browser-engine layer. These are the
// same for every engine, so that the navigation filter and the scheme server decide alike
// whichever engine runs them.

#include "cef/Cef.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace
{

// Tells whether a character may stand in a URL scheme. A letter is accepted anywhere, a digit,
// '+', '-' or '.' only after the first place, so "a1" passes and "1a" does not. The casts matter:
// the <cctype> functions are undefined for a negative char.
bool IsSchemeChar(char c, bool first)
{
    if (std::isalpha(static_cast<unsigned char>(c)))
        return true;
    return !first &&
           (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

// Folds only A to Z, so the result does not depend on the locale and other bytes pass through as
// they are. It returns its own copy, which lets callers pass a temporary string.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The schemes for which CefParseURL refuses a URL without "//" or without a host. The comparison
// ignores case, because the parser keeps the scheme as it was written.
bool NeedsHost(std::string_view scheme)
{
    const std::string lower = Lower(scheme);
    return lower == "http" || lower == "https" || lower == "ws" || lower == "wss" || lower == "ftp";
}

// Gives 0 to 15 for a hex digit and -1 for any other character, so callers must test the sign
// before they calculate with it.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Splits the text from left to right: scheme, then authority if "//" follows, then fragment, query
// and path. The pieces gather in a local result, so `parts` stays unchanged whenever false is
// returned.
bool CefParseURL(const CefString& url, CefURLParts& parts)
{
    const std::string text = url.ToString();
    if (text.empty())
        return false;
    for (char c : text)
    {
        // Only printable ASCII passes. Spaces, control characters, DEL and bytes from 0x7F up must
        // arrive percent-encoded, or the whole URL is refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F)
            return false;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!IsSchemeChar(text[i], i == 0))
            return false;

    CefURLParts result;
    result.spec = text;
    const std::string scheme = text.substr(0, colon);
    result.scheme = scheme;
    // A view into `text`, shortened as parts are taken off; `text` has to outlive it and stay
    // unmodified.
    std::string_view rest = std::string_view(text).substr(colon + 1);

    std::string host;
    std::string port;
    bool hierarchical = false;
    if (rest.starts_with("//"))
    {
        hierarchical = true;
        rest.remove_prefix(2);
        const std::size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        // Without a delimiter the authority takes everything. The npos case needs its own branch,
        // because substr with a start beyond the end throws.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // The last '@' ends the user part, and the first ':' inside that part separates name from
        // password. "u:p:q@h" gives user "u", password "p:q" and host "h".
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos)
        {
            const std::string_view user = authority.substr(0, at);
            const std::size_t split = user.find(':');
            result.username = std::string(user.substr(0, split));
            if (split != std::string_view::npos)
                result.password = std::string(user.substr(split + 1));
            authority.remove_prefix(at + 1);
        }
        std::string_view portText;
        bool hasPort = false;
        // A bracketed host contains colons of its own, so the port is looked for only after the
        // ']'. "[::1]:8080" gives host "[::1]", brackets kept, and port "8080".
        if (authority.starts_with('['))
        {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return false;
            host = std::string(authority.substr(0, close + 1));
            std::string_view after = authority.substr(close + 1);
            if (!after.empty())
            {
                if (after.front() != ':')
                    return false;
                portText = after.substr(1);
                hasPort = true;
            }
        }
        else
        {
            const std::size_t split = authority.rfind(':');
            host = std::string(authority.substr(0, split));
            if (split != std::string_view::npos)
            {
                portText = authority.substr(split + 1);
                hasPort = true;
            }
        }
        if (hasPort)
        {
            if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            if (!portText.empty() && std::stoi(std::string(portText)) > 65535)
                return false;
            port = std::string(portText);
        }
        if (host.empty() && NeedsHost(scheme))
            return false;
    }
    else if (NeedsHost(scheme))
    {
        return false;
    }

    // The fragment is cut off before the query is searched for, since a '?' after '#' belongs to
    // the fragment. "/p?a#b?c" gives path "/p", query "a" and fragment "b?c".
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos)
    {
        result.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos)
    {
        result.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    result.path = std::string(rest);
    result.host = host;
    result.port = port;
    if (hierarchical && !host.empty())
        result.origin = scheme + "://" + host + (port.empty() ? "" : ":" + port) + "/";
    parts = std::move(result);
    return true;
}

// Decodes in a single pass, with `rule` choosing by flag which kinds of byte are unescaped. With
// UU_SPACES alone, "a%20b%2Fc" becomes "a b%2Fc". `convertToUtf8` has no effect.
CefString CefURIDecode(const CefString& text, bool convertToUtf8, cef_uri_unescape_rule_t rule)
{
    (void)convertToUtf8;
    const std::string input = text.ToString();
    if (rule == UU_NONE)
        return text;
    constexpr std::string_view kSpecial = "#$%&+,:;=?@";
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        const char c = input[i];
        if (c == '+' && (rule & UU_REPLACE_PLUS_WITH_SPACE))
        {
            out.push_back(' ');
            continue;
        }
        // An incomplete or malformed escape is not an error: its '%' is copied literally and
        // scanning goes on with the next character.
        if (c != '%' || i + 2 >= input.size() || HexValue(input[i + 1]) < 0 ||
            HexValue(input[i + 2]) < 0)
        {
            out.push_back(c);
            continue;
        }
        const auto byte =
            static_cast<unsigned char>(HexValue(input[i + 1]) * 16 + HexValue(input[i + 2]));
        bool decode = false;
        // Control bytes stay escaped under every rule, so "%00" or "%0A" never turns into a raw
        // character in the result.
        if (byte < 0x20 || byte == 0x7F)
            decode = false;
        else if (byte == ' ')
            decode = (rule & UU_SPACES) != 0;
        else if (byte == '/' || byte == '\\')
            decode = (rule & UU_PATH_SEPARATORS) != 0;
        else if (kSpecial.find(static_cast<char>(byte)) != std::string_view::npos)
            decode = (rule & UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS) != 0;
        else
            decode = (rule & UU_NORMAL) != 0;
        if (decode)
        {
            // Output is not scanned again. When '%' may be decoded, "%2541" becomes "%41" and not
            // "A", because the index skips the two digits just used.
            out.push_back(static_cast<char>(byte));
            i += 2;
        }
        else
        {
            // Only the '%' is written here; the two hex digits follow unchanged in the next two
            // rounds.
            out.push_back(c);
        }
    }
    return CefString(out);
}

// Looks the extension up without regard to case. It must come without its dot: "HTML" gives
// "text/html", but ".html" gives the empty string, as any unlisted extension does.
CefString CefGetMimeType(const CefString& extension)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
        {"css", "text/css"},
        {"gif", "image/gif"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"js", "text/javascript"},
        {"pdf", "application/pdf"},
        {"png", "image/png"},
        {"txt", "text/plain"},
        {"webp", "image/webp"},
        {"xml", "text/xml"},
    }};
    const std::string key = Lower(extension.ToString());
    for (const auto& [name, type] : kTypes)
        if (name == key)
            return CefString(std::string(type));
    return CefString();
}
