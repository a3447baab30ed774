#pragma once

#include <rapidjson/document.h>
#include <rapidjson/error/error.h>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro
{

/// Wide text as a JSON string value (UTF-8), copied into `allocator`.
rapidjson::Value CStrToRJ(std::wstring_view text, rapidjson::Document::AllocatorType& allocator);

/// UTF-8 text as a JSON string value, copied into `allocator`.
inline rapidjson::Value Utf8ToRJ(std::string_view utf8,
                                 rapidjson::Document::AllocatorType& allocator)
{
    return rapidjson::Value(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()), allocator);
}

namespace Util::JSONUtility
{
/// The compact JSON text of a value, as wide text. Non-finite numbers never reach the text: they
/// are written as the string "-" (see JsonNumber), and invalid UTF-8 inside strings becomes
/// U+FFFD, so the result is always valid JSON. Throws std::runtime_error should the writer stop
/// anyway (a text cut short is never returned).
std::wstring GetJsonString(const rapidjson::Value& value);
/// The same as UTF-8.
std::string GetJsonStringUtf8(const rapidjson::Value& value);

/// A number as a JSON value; NaN and infinities become the string "-", because a JSON number
/// cannot hold them and rapidjson's writer would cut the text.
rapidjson::Value JsonNumber(double value);

/// "a string", "an array": the JSON form of a value, for a message that says what was found.
const char* JsonKindName(const rapidjson::Value& value);

/// Wide text of a string member, or `fallback` when absent or not a string.
std::wstring GetString(const rapidjson::Value& object, const char* key,
                       std::wstring_view fallback = {});

/// How a parse of JSON text ended.
struct JsonParseResult
{
    rapidjson::ParseErrorCode code = rapidjson::kParseErrorNone;
    /// Byte offset of the error in the text.
    std::size_t offset = 0;
    /// For a number too large for a double, where it stands ("sections[0].tasks[1].load.mzz";
    /// empty for a number at the top level).
    std::string member;

    explicit operator bool() const { return code == rapidjson::kParseErrorNone; }
    /// "at byte offset 12: Missing a comma or ']' after an array element."; for a number too
    /// large, the member it is the value of.
    std::string Message() const;
};

/// Parses UTF-8 JSON text into `document`, without recursion (any nesting depth). Every number
/// is read as the JSON standard means it, whatever its spelling: the nearest double (0e100 and
/// 1e-400 are zero, 5e-324 the smallest double), integers written as such stay integers. A
/// number beyond the largest double (1e400) fails the parse with its member named. On failure
/// the document is null.
JsonParseResult ParseJson(rapidjson::Document& document, std::string_view text);

/// Follows JSON text byte by byte to tell the bytes of strings from the structure around them.
/// Only ASCII quotes and backslashes count, so the text may hold any bytes inside its strings.
class JsonStringSkipper
{
public:
    /// Whether `c`, the next byte of the text, belongs to a string: its quotes or a byte between
    /// them (an escaped quote included).
    bool InString(char c)
    {
        if (m_inString)
        {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            return true;
        }
        m_inString = c == '"';
        return m_inString;
    }

private:
    bool m_inString = false;
    bool m_escaped = false;
};

/// A member present in a form its reader cannot take. The text names the member by its path
/// from the object the reader was given, then what is wrong: "\"load.myy\" is a string, not
/// a number".
class MemberFormError : public std::runtime_error
{
public:
    MemberFormError(std::string path, std::string problem);
    const std::string& Path() const { return m_path; }
    const std::string& Problem() const { return m_problem; }
    /// The same error seen from the object that holds `outer`: "preload" and "taskRef" give
    /// "preload.taskRef"; "cases[2]" and "load.fx" give "cases[2].load.fx".
    MemberFormError Within(std::string_view outer) const;

private:
    std::string m_path;
    std::string m_problem;
};

/// Throws MemberFormError: "\"key\" is <what the value is>, not <expected>".
[[noreturn]] void RefuseMemberForm(std::string_view key, const rapidjson::Value& value,
                                   std::string_view expected);

/// The member `key` of `object`; null when `object` is no object or has no such member.
const rapidjson::Value* FindMember(const rapidjson::Value& object, const char* key);

// Members read with their form checked. Each gives nothing (null, nullopt) when the member is
// missing, so that the reader keeps its default, and throws MemberFormError when it is present
// in another form.
/// A number; the text "-", which the writer gives for a value that is not finite, reads as NaN.
std::optional<double> NumberMember(const rapidjson::Value& object, const char* key);
/// A whole number within the 32-bit signed range, written without fraction or exponent.
std::optional<int> IntMember(const rapidjson::Value& object, const char* key);
/// The same for a value already found, the member `key`.
int IntValue(std::string_view key, const rapidjson::Value& value);
std::optional<bool> BoolMember(const rapidjson::Value& object, const char* key);
/// UTF-8 text, embedded zeros included.
std::optional<std::string_view> TextMember(const rapidjson::Value& object, const char* key);
const rapidjson::Value* ObjectMember(const rapidjson::Value& object, const char* key);
const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* key);
/// Throws MemberFormError for a text member that is none of `choices`, the texts it may take.
[[noreturn]] void RefuseChoice(std::string_view key, const std::vector<std::string>& choices);

/// Throws MemberFormError for the first member of `object` whose name is none of `keys`: in an
/// object whose members are a closed set, a misspelt or foreign member would otherwise be passed
/// over unsaid and its value lost. Nothing for a value that is not an object.
void RefuseUnknownMembers(const rapidjson::Value& object, std::initializer_list<std::string_view> keys);

/// Whether a value is a number or the text "-" that stands for a number that is not finite.
bool HoldsNumber(const rapidjson::Value& value);
/// The number of a value for which HoldsNumber is true: "-" gives NaN.
double NumberOf(const rapidjson::Value& value);
} // namespace Util::JSONUtility

} // namespace Kavro
