/*
 * Turns the JSON text of a registry hive into a tree of keys and values, and back. Reading parses
 * the whole text, checks the header and then descends with ReadKeyBody and ReadKey calling each
 * other; the first failure ends the walk and drops the half-built tree. One error string is shared
 * by the whole walk: ParseHive clears it, and the readers test whether it is still empty to tell a
 * refused member from a wrong JSON type. Value data is held as raw bytes, so each form the writer
 * picks has to be one that ReadValue turns back into the same bytes.
 */
#include "win32/detail/Hive.h"

#include "VmUtil/StringConv.h"
#include "win32/Registry.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstring>

namespace Kavro::Win32::detail
{

namespace
{

constexpr const char* kFormat = "Kavro registry hive";
constexpr int kVersion = 1;

// Adds no NUL of its own; the caller decides about terminators. With a 4-byte wchar_t, "ab" gives
// 8 bytes.
std::vector<BYTE> BytesOf(const std::wstring& text)
{
    std::vector<BYTE> bytes(text.size() * sizeof(wchar_t));
    if (!bytes.empty())
        std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// The inverse of BytesOf, keeping NULs as characters. The division drops an incomplete last
// character, a size that IsStorableValue refuses.
std::wstring CharactersOf(const std::vector<BYTE>& bytes)
{
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    if (!text.empty())
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

// The length is passed along because a JSON string may hold an escaped NUL, which would otherwise
// cut the text short.
std::wstring WideOf(const rapidjson::Value& string)
{
    return to_wstring(std::string_view(string.GetString(), string.GetStringLength()));
}

// Null means the type has no text form, so a caller must not use the result unchecked for other
// types.
const char* TypeName(DWORD type)
{
    switch (type)
    {
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    default:
        return nullptr;
    }
}

bool TypeOf(std::string_view name, DWORD& type)
{
    // Each candidate here needs a name in TypeName, since a null result must not reach the
    // comparison. Add a new type in both places.
    for (DWORD candidate : {REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_MULTI_SZ})
        if (name == TypeName(candidate))
        {
            type = candidate;
            return true;
        }
    return false;
}

bool OnlyMembers(const rapidjson::Value& object, std::initializer_list<std::string_view> allowed,
                 std::string& error)
{
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
    {
        const std::string_view name(member->name.GetString(), member->name.GetStringLength());
        bool known = false;
        for (std::string_view candidate : allowed)
            known = known || name == candidate;
        if (!known)
        {
            // The name comes from the file, so at most 64 bytes of it go into the message.
            error = "unknown member \"" + std::string(name.substr(0, 64)) + "\"";
            return false;
        }
    }
    return true;
}

bool ReadValue(const rapidjson::Value& json, HiveValue& value, std::string& error)
{
    // IsObject has to come first, because OnlyMembers and FindMember work on objects only.
    if (!json.IsObject() || !OnlyMembers(json, {"name", "type", "data", "terminated"}, error))
    {
        if (error.empty())
            error = "a value is not an object";
        return false;
    }
    auto name = json.FindMember("name");
    auto type = json.FindMember("type");
    auto data = json.FindMember("data");
    if (name == json.MemberEnd() || !name->value.IsString() || type == json.MemberEnd() ||
        !type->value.IsString() || data == json.MemberEnd())
    {
        error = "a value lacks its name, type or data";
        return false;
    }
    value.name = WideOf(name->value);
    // Counted in wide characters after conversion, not in UTF-8 bytes. An empty name passes,
    // unlike an empty key name.
    if (value.name.size() > kMaxValueNameLength)
    {
        error = "a value name is too long";
        return false;
    }
    if (!TypeOf(std::string_view(type->value.GetString(), type->value.GetStringLength()),
                value.type))
    {
        error = "a value has an unknown type";
        return false;
    }
    auto terminated = json.FindMember("terminated");
    // Refusing the member on other types and on non-booleans here is what lets the string case
    // call GetBool without a further check.
    if (terminated != json.MemberEnd() &&
        (!terminated->value.IsBool() || (value.type != REG_SZ && value.type != REG_EXPAND_SZ)))
    {
        error = "\"terminated\" belongs to string values and is true or false";
        return false;
    }
    const rapidjson::Value& d = data->value;
    switch (value.type)
    {
    case REG_SZ:
    case REG_EXPAND_SZ:
    {
        if (!d.IsString())
        {
            error = "string data is not a string";
            return false;
        }
        std::wstring text = WideOf(d);
        // The terminator is part of the stored data. "ab" is stored as three characters, or as two
        // when "terminated" is false.
        if (terminated == json.MemberEnd() || terminated->value.GetBool())
            text.push_back(L'\0');
        value.data = BytesOf(text);
        return true;
    }
    case REG_DWORD:
    {
        if (!d.IsUint())
        {
            error = "REG_DWORD data is not a number from 0 to 4294967295";
            return false;
        }
        const DWORD number = d.GetUint();
        value.data.resize(sizeof number);
        // Stored in the machine's own byte order, as WriteValue reads it back.
        std::memcpy(value.data.data(), &number, sizeof number);
        return true;
    }
    default: // REG_MULTI_SZ
    {
        std::wstring text;
        // The string form is taken character for character with no terminator added. It carries
        // data that does not have the shape of a NUL-ended list.
        if (d.IsString())
            text = WideOf(d);
        else if (d.IsArray())
        {
            for (const auto& entry : d.GetArray())
            {
                if (!entry.IsString())
                {
                    error = "a REG_MULTI_SZ entry is not a string";
                    return false;
                }
                text += WideOf(entry);
                text.push_back(L'\0');
            }
            // The closing NUL ends the list: ["a", "b"] becomes a, NUL, b, NUL, NUL, and an empty
            // array becomes a single NUL.
            text.push_back(L'\0');
        }
        else
        {
            error = "REG_MULTI_SZ data is neither an array nor a string";
            return false;
        }
        value.data = BytesOf(text);
        return true;
    }
    }
}

// Declared ahead because the two readers call each other. ReadKey checks what only a sub-key has,
// its name; the body part also serves the unnamed root.
bool ReadKeyBody(const rapidjson::Value& json, HiveKey& key, std::size_t depth, std::string& error);

bool ReadKey(const rapidjson::Value& json, HiveKey& key, std::size_t depth, std::string& error)
{
    if (!json.IsObject() || !OnlyMembers(json, {"name", "values", "keys"}, error))
    {
        if (error.empty())
            error = "a key is not an object";
        return false;
    }
    auto name = json.FindMember("name");
    if (name == json.MemberEnd() || !name->value.IsString())
    {
        error = "a key has no name";
        return false;
    }
    key.name = WideOf(name->value);
    // A backslash separates the keys of a registry path, so a name holding one could not be told
    // from two nested keys.
    if (key.name.empty() || key.name.size() > kMaxKeyNameLength ||
        key.name.find(L'\\') != std::wstring::npos)
    {
        error = "a key name is empty, too long or holds a backslash";
        return false;
    }
    return ReadKeyBody(json, key, depth, error);
}

bool ReadKeyBody(const rapidjson::Value& json, HiveKey& key, std::size_t depth, std::string& error)
{
    // The root is depth 0, so 512 levels below it are read and the next is refused. This also
    // bounds the recursion of the readers.
    if (depth > kMaxKeyDepth)
    {
        error = "keys are nested too deeply";
        return false;
    }
    auto values = json.FindMember("values");
    if (values != json.MemberEnd())
    {
        if (!values->value.IsArray())
        {
            error = "\"values\" is not an array";
            return false;
        }
        for (const auto& item : values->value.GetArray())
        {
            HiveValue value;
            if (!ReadValue(item, value, error))
                return false;
            // The comparison ignores case, so "Path" and "PATH" clash. Lookups return the first
            // match, and a second entry would be out of reach.
            if (key.FindValue(value.name) != nullptr)
            {
                error = "two values of one key have the same name";
                return false;
            }
            key.values.push_back(std::move(value));
        }
    }
    auto keys = json.FindMember("keys");
    if (keys != json.MemberEnd())
    {
        if (!keys->value.IsArray())
        {
            error = "\"keys\" is not an array";
            return false;
        }
        for (const auto& item : keys->value.GetArray())
        {
            // Children are held by pointer, so a HiveKey keeps its address while the vector around
            // it grows.
            auto child = std::make_unique<HiveKey>();
            if (!ReadKey(item, *child, depth + 1, error))
                return false;
            if (key.FindKey(child->name) != nullptr)
            {
                error = "two sub-keys of one key have the same name";
                return false;
            }
            key.keys.push_back(std::move(child));
        }
    }
    return true;
}

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// The explicit length keeps embedded NULs, which the string form of REG_MULTI_SZ depends on.
void WriteText(Writer& writer, std::wstring_view text)
{
    const std::string utf8 = to_string(text);
    writer.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()), true);
}

// The value must satisfy IsStorableValue: for another type TypeName gives null, and the REG_DWORD
// case copies four bytes without looking at the size.
void WriteValue(Writer& writer, const HiveValue& value)
{
    writer.StartObject();
    writer.Key("name");
    WriteText(writer, value.name);
    writer.Key("type");
    writer.String(TypeName(value.type));
    writer.Key("data");
    switch (value.type)
    {
    case REG_DWORD:
    {
        DWORD number = 0;
        std::memcpy(&number, value.data.data(), sizeof number);
        writer.Uint(number);
        break;
    }
    case REG_MULTI_SZ:
    {
        const std::wstring text = CharactersOf(value.data);
        // Only a lone NUL or data ending in two NULs is what ReadValue would rebuild from an
        // array. Other data, such as "a" with one NUL or no data at all, goes out as a string so
        // that nothing is added on reading.
        const bool listForm =
            text == std::wstring(1, L'\0') ||
            (text.size() >= 2 && text[text.size() - 1] == L'\0' && text[text.size() - 2] == L'\0');
        if (!listForm)
        {
            WriteText(writer, text);
            break;
        }
        writer.StartArray();
        // Dropping the list's closing NUL leaves every entry with its own terminator, so the find
        // below succeeds. For a, NUL, b, NUL, NUL the view has 4 characters: the entries are cut
        // at 1 and 3, and start reaches 4 and stops.
        const std::wstring_view entries(text.data(), text.size() - 1);
        std::size_t start = 0;
        while (start < entries.size())
        {
            const std::size_t end = entries.find(L'\0', start);
            WriteText(writer, entries.substr(start, end - start));
            start = end + 1;
        }
        writer.EndArray();
        break;
    }
    default: // REG_SZ, REG_EXPAND_SZ
    {
        std::wstring text = CharactersOf(value.data);
        // Just one NUL is removed, the one ReadValue puts back. Empty data and a lone NUL both
        // print as "", and the "terminated" member tells them apart.
        const bool terminated = !text.empty() && text.back() == L'\0';
        if (terminated)
            text.pop_back();
        WriteText(writer, text);
        if (!terminated)
        {
            writer.Key("terminated");
            writer.Bool(false);
        }
        break;
    }
    }
    writer.EndObject();
}

// Writes members into an object the caller has opened, which lets SerializeHive put the header
// first. Both arrays are written even when empty.
void WriteKeyBody(Writer& writer, const HiveKey& key)
{
    writer.Key("values");
    writer.StartArray();
    for (const auto& value : key.values)
        WriteValue(writer, value);
    writer.EndArray();
    writer.Key("keys");
    writer.StartArray();
    for (const auto& child : key.keys)
    {
        writer.StartObject();
        writer.Key("name");
        WriteText(writer, child->name);
        WriteKeyBody(writer, *child);
        writer.EndObject();
    }
    writer.EndArray();
}

} // namespace

// A linear search; the pointer stays owned by this key.
HiveKey* HiveKey::FindKey(std::wstring_view keyName)
{
    for (auto& key : keys)
        if (EqualNoCase(key->name, keyName))
            return key.get();
    return nullptr;
}

const HiveKey* HiveKey::FindKey(std::wstring_view keyName) const
{
    // Casting const away is sound here because the search changes nothing.
    return const_cast<HiveKey*>(this)->FindKey(keyName);
}

// The result points into the vector itself, so adding or removing values can leave it dangling.
HiveValue* HiveKey::FindValue(std::wstring_view valueName)
{
    for (auto& value : values)
        if (EqualNoCase(value.name, valueName))
            return &value;
    return nullptr;
}

const HiveValue* HiveKey::FindValue(std::wstring_view valueName) const
{
    return const_cast<HiveKey*>(this)->FindValue(valueName);
}

// String data may be empty or unterminated but must be whole characters: with a 4-byte wchar_t, 8
// bytes pass and 6 do not.
bool IsStorableValue(DWORD type, std::size_t size)
{
    switch (type)
    {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
        return size % sizeof(wchar_t) == 0;
    case REG_DWORD:
        return size == sizeof(DWORD);
    default:
        return false;
    }
}

std::unique_ptr<HiveKey> ParseHive(std::string_view text, std::string& error)
{
    error.clear();
    if (text.size() > kMaxHiveBytes)
    {
        error = "the hive is larger than the registry reads";
        return nullptr;
    }
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return std::make_unique<HiveKey>();

    rapidjson::Document document;
    // The iterative parser keeps its state off the call stack, so deep nesting cannot exhaust it
    // before the depth check runs. The encoding flag refuses malformed UTF-8.
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        text.data(), text.size());
    if (document.HasParseError())
    {
        error = std::string("not JSON: ") + rapidjson::GetParseError_En(document.GetParseError()) +
                " at byte " + std::to_string(document.GetErrorOffset());
        return nullptr;
    }
    // Compared as constant iterators: C++20 finds the mixed comparison ambiguous.
    const rapidjson::Value& top = document;
    if (!top.IsObject() || !OnlyMembers(top, {"format", "version", "values", "keys"}, error))
    {
        if (error.empty())
            error = "the hive is not a JSON object";
        return nullptr;
    }
    auto format = top.FindMember("format");
    auto version = top.FindMember("version");
    if (format == top.MemberEnd() || !format->value.IsString() ||
        std::strcmp(format->value.GetString(), kFormat) != 0 || version == top.MemberEnd() ||
        !version->value.IsInt() || version->value.GetInt() != kVersion)
    {
        error = "not a registry hive of version 1";
        return nullptr;
    }
    auto root = std::make_unique<HiveKey>();
    if (!ReadKeyBody(top, *root, 0, error))
        return nullptr;
    return root;
}

// Every value in the tree must be storable, as WriteValue requires.
std::string SerializeHive(const HiveKey& root)
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.SetIndent(' ', 2);
    writer.StartObject();
    writer.Key("format");
    writer.String(kFormat);
    writer.Key("version");
    writer.Int(kVersion);
    WriteKeyBody(writer, root);
    writer.EndObject();
    std::string text(buffer.GetString(), buffer.GetSize());
    text.push_back('\n');
    return text;
}

} // namespace Kavro::Win32::detail
