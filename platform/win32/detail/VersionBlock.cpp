/*
 * Turns the JSON form of a version block into a structure, packs that into one flat buffer, and
 * looks entries up in such a buffer. ParseVersionBlock feeds PackVersionBlock, whose bytes a
 * caller may copy and later hand to QueryVersionBlock. The packer and the query share no
 * description of the layout beyond a few offsets, so a change to the order or width of a field has
 * to be made in both. Translations are held with the language in the low word throughout, and both
 * hexadecimal parsers swap the halves alike so that the stored and the requested value compare
 * equal.
 */
#include "win32/detail/VersionBlock.h"

#include "VmUtil/StringConv.h"

#include <rapidjson/document.h>

#include <cstring>

namespace Kavro::Win32::detail
{

namespace
{

constexpr const char* kVersionBlockFormat = "Kavro version block";
constexpr DWORD kMagic = 0x3142564B; // "KVB1"

/// Layout of the packed buffer, every field a DWORD or wchar_t (4 bytes), so everything stays
/// aligned: magic, total size, VS_FIXEDFILEINFO, translation count and translations, string
/// count, then per string: translation, name length, value length, the name and the value,
/// each followed by a NUL.
constexpr std::size_t kFixedOffset = 8;
// This is 8 + 52 = 60, where the translation count sits; the translations follow at 64.
constexpr std::size_t kTranslationsOffset = kFixedOffset + sizeof(VS_FIXEDFILEINFO);

bool ParseVersion(const rapidjson::Value& json, DWORD& high, DWORD& low)
{
    if (!json.IsString())
        return false;
    const std::string_view text(json.GetString(), json.GetStringLength());
    DWORD parts[4] = {};
    std::size_t part = 0, start = 0;
    while (true)
    {
        const std::size_t end = text.find('.', start);
        // For the last part end is npos, and substr clips the oversized count to the rest of the
        // text.
        const std::string_view digits = text.substr(start, end - start);
        // The count is tested before the store below, so a fifth part cannot write past the array.
        // It also refuses a trailing dot, which yields an empty part. Five digits give at most
        // 99999, so the sum cannot overflow before the range test.
        if (part == 4 || digits.empty() || digits.size() > 5)
            return false;
        DWORD number = 0;
        for (const char c : digits)
        {
            if (c < '0' || c > '9')
                return false;
            number = number * 10 + static_cast<DWORD>(c - '0');
        }
        if (number > 0xFFFF)
            return false;
        parts[part++] = number;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Too few parts, such as "10.1", leave the loop normally and are refused here.
    if (part != 4)
        return false;
    high = parts[0] << 16 | parts[1];
    low = parts[2] << 16 | parts[3];
    return true;
}

// "040904B0" reads as 0x040904B0 and is stored as 0x04B00409.
bool ParseTranslation(const rapidjson::Value& json, DWORD& translation)
{
    if (!json.IsString() || json.GetStringLength() != 8)
        return false;
    DWORD number = 0;
    for (const char c : std::string_view(json.GetString(), 8))
    {
        DWORD digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<DWORD>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<DWORD>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<DWORD>(c - 'a' + 10);
        else
            return false;
        number = number << 4 | digit;
    }
    // Written language first, as in the sub-block name; stored with the language low.
    translation = (number & 0xFFFF) << 16 | number >> 16;
    return true;
}

std::wstring WideText(const rapidjson::Value& string)
{
    return to_wstring(std::string_view(string.GetString(), string.GetStringLength()));
}

// Unlike the hive reader's check this one gives no name back; the caller words the error.
bool OnlyMembers(const rapidjson::Value& object, std::initializer_list<std::string_view> allowed)
{
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
    {
        const std::string_view name(member->name.GetString(), member->name.GetStringLength());
        bool known = false;
        for (std::string_view candidate : allowed)
            known = known || name == candidate;
        if (!known)
            return false;
    }
    return true;
}

// Appends at the end in the machine's byte order. Going through memcpy avoids needing an aligned
// DWORD in the byte vector.
void PutDword(std::vector<BYTE>& buffer, DWORD value)
{
    const std::size_t at = buffer.size();
    buffer.resize(at + sizeof value);
    std::memcpy(buffer.data() + at, &value, sizeof value);
}

// The copy includes the NUL that c_str supplies, so a query can hand out a pointer to terminated
// text. The lengths packed beside the text leave that NUL out.
void PutText(std::vector<BYTE>& buffer, const std::wstring& text)
{
    const std::size_t at = buffer.size();
    buffer.resize(at + (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + at, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

// The order of the tests matters: with at known to be no larger than size, the subtraction cannot
// wrap.
bool GetDword(const BYTE* buffer, std::size_t size, std::size_t at, DWORD& value)
{
    if (at > size || size - at < sizeof value)
        return false;
    std::memcpy(&value, buffer + at, sizeof value);
    return true;
}

/// The next backslash-separated part of `path` from `at`.
std::wstring_view NextPart(std::wstring_view path, std::size_t& at)
{
    // Leading and repeated backslashes are skipped, so "\" and "" both yield an empty part. At the
    // end of the path the result stays empty, which callers use to check that nothing follows.
    while (at < path.size() && path[at] == L'\\')
        ++at;
    const std::size_t end = std::min(path.find(L'\\', at), path.size());
    const std::wstring_view part = path.substr(at, end - at);
    // Left on the separator or at the end; the next call skips the separator.
    at = end;
    return part;
}

// The wide-text twin of ParseTranslation, for the part of a sub-block path. It has to swap the
// halves in the same way, or no string would match its translation.
bool ParseHexTranslation(std::wstring_view text, DWORD& translation)
{
    if (text.size() != 8)
        return false;
    DWORD number = 0;
    for (const wchar_t c : text)
    {
        DWORD digit = 0;
        if (c >= L'0' && c <= L'9')
            digit = static_cast<DWORD>(c - L'0');
        else if (c >= L'A' && c <= L'F')
            digit = static_cast<DWORD>(c - L'A' + 10);
        else if (c >= L'a' && c <= L'f')
            digit = static_cast<DWORD>(c - L'a' + 10);
        else
            return false;
        number = number << 4 | digit;
    }
    translation = (number & 0xFFFF) << 16 | number >> 16;
    return true;
}

} // namespace

std::optional<VersionBlock> ParseVersionBlock(std::string_view text, std::string& error)
{
    error.clear();
    if (text.size() > kMaxVersionBlockBytes)
    {
        error = "larger than a version block";
        return std::nullopt;
    }
    rapidjson::Document document;
    // The iterative parser does not recurse on nested input, and malformed UTF-8 is refused.
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        text.data(), text.size());
    if (document.HasParseError() || !document.IsObject())
    {
        error = "not a JSON object";
        return std::nullopt;
    }
    // Compared as constant iterators: C++20 finds the mixed comparison ambiguous.
    const rapidjson::Value& top = document;
    if (!OnlyMembers(top, {"format", "version", "fileVersion", "productVersion", "prerelease",
                           "fileFlagsMask", "translations"}))
    {
        error = "unknown member";
        return std::nullopt;
    }
    auto format = top.FindMember("format");
    auto version = top.FindMember("version");
    if (format == top.MemberEnd() || !format->value.IsString() ||
        std::strcmp(format->value.GetString(), kVersionBlockFormat) != 0 || version == top.MemberEnd() ||
        !version->value.IsInt() || version->value.GetInt() != 1)
    {
        error = "not a version block of version 1";
        return std::nullopt;
    }

    VersionBlock block;
    VS_FIXEDFILEINFO& fixed = block.fixed;
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    // The default mask, replaced further down if the file gives one.
    fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    auto fileVersion = top.FindMember("fileVersion");
    auto productVersion = top.FindMember("productVersion");
    if (fileVersion == top.MemberEnd() || productVersion == top.MemberEnd() ||
        !ParseVersion(fileVersion->value, fixed.dwFileVersionMS, fixed.dwFileVersionLS) ||
        !ParseVersion(productVersion->value, fixed.dwProductVersionMS, fixed.dwProductVersionLS))
    {
        error = "the file and product versions are not four numbers from 0 to 65535";
        return std::nullopt;
    }
    if (auto prerelease = top.FindMember("prerelease"); prerelease != top.MemberEnd())
    {
        if (!prerelease->value.IsBool())
        {
            error = "\"prerelease\" is not true or false";
            return std::nullopt;
        }
        // The flags come from this member alone; the mask is stored as given and is not applied to
        // them.
        fixed.dwFileFlags = prerelease->value.GetBool() ? VS_FF_PRERELEASE : 0;
    }
    if (auto mask = top.FindMember("fileFlagsMask"); mask != top.MemberEnd())
    {
        if (!mask->value.IsUint())
        {
            error = "\"fileFlagsMask\" is not a number";
            return std::nullopt;
        }
        fixed.dwFileFlagsMask = mask->value.GetUint();
    }

    auto translations = top.FindMember("translations");
    // An empty array is refused, so a parsed block has at least one translation.
    if (translations == top.MemberEnd() || !translations->value.IsArray() ||
        translations->value.Empty())
    {
        error = "no translations";
        return std::nullopt;
    }
    for (const auto& item : translations->value.GetArray())
    {
        DWORD translation = 0;
        // The tests build on each other: the object check must precede the member checks, and
        // HasMember must precede the indexing, because RapidJSON does not allow indexing a member
        // that is absent. An empty "strings" object is accepted.
        if (!item.IsObject() || !OnlyMembers(item, {"translation", "strings"}) ||
            !item.HasMember("translation") || !ParseTranslation(item["translation"], translation) ||
            !item.HasMember("strings") || !item["strings"].IsObject())
        {
            error = "a translation is not a \"translation\" and its \"strings\"";
            return std::nullopt;
        }
        block.translations.push_back(translation);
        for (const auto& member : item["strings"].GetObject())
        {
            if (!member.value.IsString())
            {
                error = "a version string is not text";
                return std::nullopt;
            }
            // The strings of all translations share one flat list, each tagged with its
            // translation, which is what the query filters by.
            block.strings.push_back({translation, WideText(member.name), WideText(member.value)});
        }
    }
    return block;
}

std::vector<BYTE> PackVersionBlock(const VersionBlock& block)
{
    std::vector<BYTE> buffer;
    PutDword(buffer, kMagic);
    PutDword(buffer, 0); // total size, filled in at the end
    // Grows the buffer from 8 to 60 bytes so the fixed information can be copied in whole.
    buffer.resize(kTranslationsOffset);
    std::memcpy(buffer.data() + kFixedOffset, &block.fixed, sizeof block.fixed);
    PutDword(buffer, static_cast<DWORD>(block.translations.size()));
    for (const DWORD translation : block.translations)
        PutDword(buffer, translation);
    PutDword(buffer, static_cast<DWORD>(block.strings.size()));
    for (const auto& string : block.strings)
    {
        // A record is three DWORDs and two terminated texts. With one translation and the single
        // string "A" = "B", the record starts at 72 and takes 12 + 8 + 8 bytes with a 4-byte
        // wchar_t, for a total of 100.
        PutDword(buffer, string.translation);
        PutDword(buffer, static_cast<DWORD>(string.name.size()));
        PutDword(buffer, static_cast<DWORD>(string.value.size()));
        PutText(buffer, string.name);
        PutText(buffer, string.value);
    }
    const auto total = static_cast<DWORD>(buffer.size());
    // The size is known only now, so it is patched over the placeholder at offset 4.
    std::memcpy(buffer.data() + 4, &total, sizeof total);
    return buffer;
}

// On success value points into buffer and lives only as long as it does. The length is in bytes
// for the fixed information and the translations, but in characters for a string. Value and length
// stay null and 0 on failure.
bool QueryVersionBlock(const BYTE* buffer, std::size_t size, std::wstring_view subBlock,
                       const void*& value, UINT& length)
{
    value = nullptr;
    length = 0;
    DWORD magic = 0, total = 0, translationCount = 0;
    // Each test relies on the ones before it. The count at offset 60 is read against total, and
    // that read succeeding shows total is at least 64, so the subtraction after it cannot wrap.
    if (buffer == nullptr || !GetDword(buffer, size, 0, magic) || magic != kMagic ||
        !GetDword(buffer, size, 4, total) || total > size ||
        !GetDword(buffer, total, kTranslationsOffset, translationCount) ||
        translationCount > (total - kTranslationsOffset) / sizeof(DWORD))
        return false;
    // From here on the block's own size is the limit, even if the caller's buffer is larger.
    size = total;
    const std::size_t translationsAt = kTranslationsOffset + sizeof(DWORD);

    std::size_t at = 0;
    const std::wstring_view first = NextPart(subBlock, at);
    if (first.empty())
    {
        value = buffer + kFixedOffset;
        length = sizeof(VS_FIXEDFILEINFO);
        return true;
    }
    if (EqualNoCase(first, L"VarFileInfo"))
    {
        // A further part after "Translation" makes the path unknown.
        if (!EqualNoCase(NextPart(subBlock, at), L"Translation") || !NextPart(subBlock, at).empty())
            return false;
        value = buffer + translationsAt;
        // Two translations give 8.
        length = translationCount * static_cast<UINT>(sizeof(DWORD));
        return true;
    }
    if (!EqualNoCase(first, L"StringFileInfo"))
        return false;
    DWORD translation = 0;
    if (!ParseHexTranslation(NextPart(subBlock, at), translation))
        return false;
    const std::wstring_view name = NextPart(subBlock, at);
    // The name must be present and be the last part of the path.
    if (name.empty() || !NextPart(subBlock, at).empty())
        return false;

    // The string count follows the last translation: with one translation it is at 64 + 4 = 68.
    std::size_t cursor = translationsAt + translationCount * sizeof(DWORD);
    DWORD stringCount = 0;
    if (!GetDword(buffer, size, cursor, stringCount))
        return false;
    cursor += sizeof(DWORD);
    for (DWORD i = 0; i < stringCount; ++i)
    {
        DWORD owner = 0, nameLength = 0, valueLength = 0;
        if (!GetDword(buffer, size, cursor, owner) ||
            !GetDword(buffer, size, cursor + 4, nameLength) ||
            !GetDword(buffer, size, cursor + 8, valueLength))
            return false;
        cursor += 12;
        // What is left of the block, in characters.
        const std::size_t room = (size - cursor) / sizeof(wchar_t);
        // Each text needs one character more than its length for the NUL. Refusing nameLength >=
        // room first keeps room - nameLength - 1 from wrapping. In the 100-byte block, the texts
        // start at 84 and room is 4: name 1 passes, and value 1 is below 4 - 1 - 1 = 2.
        if (nameLength >= room || valueLength >= room - nameLength - 1)
            return false;
        const auto* text = reinterpret_cast<const wchar_t*>(buffer + cursor);
        const std::wstring_view entryName(text, nameLength);
        // The same name may occur under several translations, so both must match; the first match
        // wins.
        if (owner == translation && EqualNoCase(entryName, name))
        {
            value = text + nameLength + 1;
            // The length counts the NUL, so "B" gives 2.
            length = valueLength + 1;
            return true;
        }
        // Steps over both texts and their two NULs to the next record. Widening the first operand
        // makes the sum a size_t, so two large DWORD lengths cannot wrap.
        cursor += (std::size_t{nameLength} + valueLength + 2) * sizeof(wchar_t);
    }
    return false;
}

} // namespace Kavro::Win32::detail
