#include "VmUtil/Json.h"

#include "VmUtil/StringConv.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace Kavro
{
namespace
{
/// Writes every non-finite number as "-": a document built by hand may still hold one.
class FiniteWriter : public rapidjson::Writer<rapidjson::StringBuffer>
{
public:
    using Writer::Writer;
    bool Double(double d)
    {
        if (!std::isfinite(d))
            return String("-", 1, false);
        return Writer::Double(d);
    }
};
} // namespace

rapidjson::Value CStrToRJ(std::wstring_view text, rapidjson::Document::AllocatorType& allocator)
{
    const std::string utf8 = to_string(text);
    rapidjson::Value value;
    value.SetString(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()), allocator);
    return value;
}

namespace Util::JSONUtility
{
std::string GetJsonStringUtf8(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    FiniteWriter writer(buffer);
    // With non-finite numbers taken care of, the writer has no reason left to stop; a cut
    // text must never pass for a whole one.
    if (!value.Accept(writer))
        throw std::runtime_error("JSONUtility::GetJsonString: the JSON writer stopped after " +
                                 std::to_string(buffer.GetSize()) + " characters");
    // Strings parsed from outside are not checked for UTF-8; the text handed on always is.
    return RepairUtf8(std::string_view(buffer.GetString(), buffer.GetSize()));
}

std::wstring GetJsonString(const rapidjson::Value& value)
{
    return to_wstring(GetJsonStringUtf8(value));
}

rapidjson::Value JsonNumber(double value)
{
    if (!std::isfinite(value))
        return rapidjson::Value("-");
    return rapidjson::Value(value);
}

std::wstring GetString(const rapidjson::Value& object, const char* key, std::wstring_view fallback)
{
    if (object.IsObject())
    {
        const auto member = object.FindMember(key);
        if (member != object.MemberEnd() && member->value.IsString())
            return to_wstring(
                std::string_view(member->value.GetString(), member->value.GetStringLength()));
    }
    return std::wstring(fallback);
}
const char* JsonKindName(const rapidjson::Value& value)
{
    switch (value.GetType())
    {
    case rapidjson::kNullType:
        return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        return "a boolean";
    case rapidjson::kObjectType:
        return "an object";
    case rapidjson::kArrayType:
        return "an array";
    case rapidjson::kStringType:
        return "a string";
    case rapidjson::kNumberType:
        return "a number";
    }
    return "a value";
}


namespace
{
/// A JSON number's text the parser has checked against the grammar, as an event of `handler`:
/// an integer written as such stays an integer when it fits 64 bits; everything else is the
/// nearest double, found with from_chars, which is exact for every spelling and does not
/// depend on the locale. False for a number beyond the largest double.
template <class Handler>
bool NumberEvent(std::string_view text, Handler& handler)
{
    const char* const first = text.data();
    const char* const last = first + text.size();
    if (text.find_first_of(".eE") == std::string_view::npos)
    {
        if (text.front() == '-')
        {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc())
                return handler.Int64(value);
        }
        else
        {
            std::uint64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc())
                return handler.Uint64(value);
        }
    }
    double value = 0.0;
    const auto read = std::from_chars(first, last, value);
    if (read.ec == std::errc())
        return handler.Double(value);
    if (read.ec != std::errc::result_out_of_range)
        return false;
    // Out of range: beyond the largest double, or nearer to zero than the smallest one. The
    // decimal magnitude of the first significant digit says which.
    const bool negative = text.front() == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    const std::size_t exponentAt = digits.find_first_of("eE");
    const std::string_view mantissa = digits.substr(0, exponentAt);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t firstDigit = mantissa.find_first_of("123456789");
    long long magnitude =
        firstDigit < point ? static_cast<long long>(point - firstDigit) - 1
                           : -static_cast<long long>(firstDigit - point);
    if (exponentAt != std::string_view::npos)
    {
        std::string_view exponent = digits.substr(exponentAt + 1);
        bool exponentNegative = false;
        if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-'))
        {
            exponentNegative = exponent.front() == '-';
            exponent.remove_prefix(1);
        }
        long long e = 0;
        for (const char c : exponent)
            e = std::min<long long>(e * 10 + (c - '0'), 1'000'000'000LL);
        magnitude += exponentNegative ? -e : e;
    }
    if (magnitude >= 0)
        return false;
    return handler.Double(negative ? -0.0 : 0.0);
}

/// Passes the parser's events on to a document, with the numbers read by NumberEvent, and
/// keeps where in the document the parser is, so that a number it cannot take is named.
class ExactNumbers
{
public:
    explicit ExactNumbers(rapidjson::Document& document) : m_document(document) {}

    bool Null() { return Value() && m_document.Null(); }
    bool Bool(bool b) { return Value() && m_document.Bool(b); }
    bool Int(int i) { return Value() && m_document.Int(i); }
    bool Uint(unsigned u) { return Value() && m_document.Uint(u); }
    bool Int64(std::int64_t i) { return Value() && m_document.Int64(i); }
    bool Uint64(std::uint64_t u) { return Value() && m_document.Uint64(u); }
    bool Double(double d) { return Value() && m_document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/)
    {
        // The events of NumberEvent move on to the next value themselves.
        return NumberEvent(std::string_view(text, length), *this);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return Value() && m_document.String(text, length, copy);
    }
    bool StartObject()
    {
        if (!Value())
            return false;
        m_levels.push_back({false, 0, {}});
        return m_document.StartObject();
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy)
    {
        m_levels.back().key.assign(text, length);
        return m_document.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType count)
    {
        m_levels.pop_back();
        return m_document.EndObject(count);
    }
    bool StartArray()
    {
        if (!Value())
            return false;
        m_levels.push_back({true, 0, {}});
        return m_document.StartArray();
    }
    bool EndArray(rapidjson::SizeType count)
    {
        m_levels.pop_back();
        return m_document.EndArray(count);
    }

    /// Where the number the parser stopped at stands: "sections[0].name". An array counts a
    /// value when it begins, so the number, not yet counted, is at the count of its own array
    /// and every enclosing array is at the value before its count.
    std::string Where() const
    {
        std::string path;
        for (std::size_t i = 0; i < m_levels.size(); ++i)
        {
            const Level& level = m_levels[i];
            if (level.array)
                path += "[" + std::to_string(level.values - (i + 1 < m_levels.size() ? 1 : 0)) +
                        "]";
            else
                path += (path.empty() ? "" : ".") + level.key;
        }
        return path;
    }

private:
    struct Level
    {
        bool array;
        std::size_t values; // values the array has so far
        std::string key;    // the member whose value comes next
    };

    /// Counts a value of an array as begun; the array's index then names the next one.
    bool Value()
    {
        if (!m_levels.empty() && m_levels.back().array)
        {
            ++m_levels.back().values;
        }
        return true;
    }

    rapidjson::Document& m_document;
    std::vector<Level> m_levels;
};
} // namespace

std::string JsonParseResult::Message() const
{
    std::string text = "at byte offset " + std::to_string(offset) + ": ";
    if (code == rapidjson::kParseErrorNumberTooBig)
        return text + "the number " + (member.empty() ? std::string() : "of \"" + member + "\" ") +
               "is beyond the largest a double can hold (about 1.8e308)";
    return text + rapidjson::GetParseError_En(code);
}

namespace
{
/// The parser refuses an exponent above 308 before it looks at the digits, so a zero with a
/// large exponent (0e400) would stop it too. Outside strings, the exponent digits of every
/// number whose digits are all zeros become zeros: the number stays a zero of the same sign and
/// form, and the text keeps its length, so every offset the parser reports is the text's own.
void ZeroTheExponentsOfZeros(std::string& text)
{
    // The bytes a number spans are never quotes: skipping them leaves the skipper's state right.
    JsonStringSkipper strings;
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        const char c = text[at];
        if (strings.InString(c))
            continue;
        if (c != '-' && !(c >= '0' && c <= '9'))
            continue;
        std::size_t end = at + (c == '-' ? 1 : 0);
        bool zero = true;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
        {
            zero = zero && (text[end] == '0' || text[end] == '.');
            ++end;
        }
        if (zero && end < text.size() && (text[end] == 'e' || text[end] == 'E'))
        {
            ++end;
            if (end < text.size() && (text[end] == '+' || text[end] == '-'))
                ++end;
            for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end)
                text[end] = '0';
        }
        at = end - 1;
    }
}
} // namespace

JsonParseResult ParseJson(rapidjson::Document& document, std::string_view text)
{
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    std::string spelled(text);
    ZeroTheExponentsOfZeros(spelled);
    JsonParseResult result;
    rapidjson::MemoryStream memory(spelled.data(), spelled.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    ExactNumbers handler(document);
    rapidjson::Reader reader;
    const auto generate = [&](rapidjson::Document&)
    {
        const rapidjson::ParseResult parsed = reader.Parse<kFlags>(stream, handler);
        result.code = parsed.Code();
        result.offset = parsed.Offset();
        return !parsed.IsError();
    };
    document.SetNull();
    document.Populate(generate);
    if (result)
        return result;
    document.SetNull();
    // The iterative parser calls a text that begins with a closing brace or bracket empty;
    // it holds something, only no value.
    if (result.code == rapidjson::kParseErrorDocumentEmpty &&
        spelled.find_first_not_of(" \t\r\n") != std::string::npos)
        result.code = rapidjson::kParseErrorValueInvalid;
    // The only handler that stops the parse is a number beyond the largest double.
    if (result.code == rapidjson::kParseErrorTermination)
        result.code = rapidjson::kParseErrorNumberTooBig;
    if (result.code == rapidjson::kParseErrorNumberTooBig)
        result.member = handler.Where();
    return result;
}

MemberFormError::MemberFormError(std::string path, std::string problem)
    : std::runtime_error("\"" + path + "\" " + problem), m_path(std::move(path)),
      m_problem(std::move(problem))
{
}

MemberFormError MemberFormError::Within(std::string_view outer) const
{
    std::string path(outer);
    if (!m_path.empty() && m_path.front() != '[')
        path += '.';
    return MemberFormError(path + m_path, m_problem);
}

void RefuseMemberForm(std::string_view key, const rapidjson::Value& value,
                      std::string_view expected)
{
    throw MemberFormError(std::string(key), std::string("is ") + JsonKindName(value) + ", not " +
                                                std::string(expected));
}

const rapidjson::Value* FindMember(const rapidjson::Value& object, const char* key)
{
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

bool HoldsNumber(const rapidjson::Value& value)
{
    return value.IsNumber() ||
           (value.IsString() && std::string_view(value.GetString(), value.GetStringLength()) == "-");
}

double NumberOf(const rapidjson::Value& value)
{
    return value.IsNumber() ? value.GetDouble() : std::numeric_limits<double>::quiet_NaN();
}

std::optional<double> NumberMember(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* value = FindMember(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!HoldsNumber(*value))
        RefuseMemberForm(key, *value, "a number");
    return NumberOf(*value);
}

std::optional<int> IntMember(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* value = FindMember(object, key);
    if (value == nullptr)
        return std::nullopt;
    return IntValue(key, *value);
}

int IntValue(std::string_view key, const rapidjson::Value& value)
{
    if (value.IsInt())
        return value.GetInt();
    if (value.IsNumber())
        throw MemberFormError(std::string(key), "is not a whole number from " +
                                                    std::to_string(INT_MIN) + " to " +
                                                    std::to_string(INT_MAX) +
                                                    " written without a fraction or exponent");
    RefuseMemberForm(key, value, "a whole number");
}

std::optional<bool> BoolMember(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* value = FindMember(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->IsBool())
        RefuseMemberForm(key, *value, "true or false");
    return value->GetBool();
}

std::optional<std::string_view> TextMember(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* value = FindMember(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->IsString())
        RefuseMemberForm(key, *value, "a string");
    return std::string_view(value->GetString(), value->GetStringLength());
}

const rapidjson::Value* ObjectMember(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* value = FindMember(object, key);
    if (value != nullptr && !value->IsObject())
        RefuseMemberForm(key, *value, "an object");
    return value;
}

const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* value = FindMember(object, key);
    if (value != nullptr && !value->IsArray())
        RefuseMemberForm(key, *value, "an array");
    return value;
}

void RefuseChoice(std::string_view key, const std::vector<std::string>& choices)
{
    std::string text;
    for (std::size_t i = 0; i < choices.size(); ++i)
        text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + ("\"" + choices[i] + "\"");
    throw MemberFormError(std::string(key), "is none of the texts it may take: " + text);
}
void RefuseUnknownMembers(const rapidjson::Value& object,
                          std::initializer_list<std::string_view> keys)
{
    if (!object.IsObject())
        return;
    for (const auto& member : object.GetObject())
    {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        if (std::find(keys.begin(), keys.end(), name) != keys.end())
            continue;
        std::string text;
        std::size_t i = 0;
        for (const std::string_view key : keys)
            text += (i++ == 0 ? "" : i == keys.size() ? " or " : ", ") +
                    ("\"" + std::string(key) + "\"");
        // The name is the file's own text: a long one is cut, bytes that are no printable ASCII
        // are shown as "?", so the message stays one readable line.
        constexpr std::size_t kShownName = 64;
        std::string shown;
        for (const char c : name.substr(0, kShownName))
            shown += c >= 0x20 && c < 0x7F ? c : '?';
        if (name.size() > kShownName)
            shown += "...";
        throw MemberFormError(shown, "is no member this object may hold: it holds " + text);
    }
}
} // namespace Util::JSONUtility

} // namespace Kavro