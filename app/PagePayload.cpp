/*
 * Parses the text of a page message and reads its members, raising BadPageMember when their shape
 * is not what the caller asked for. The nesting is measured before the parser sees the text;
 * afterwards the typed readers share one helper that looks a member up, tests its type and words
 * the error. The references handed out point into the caller's document, so they hold only while
 * that document lives and is not changed.
 */
#include "app/PagePayload.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

namespace Pellix
{
namespace
{

// `isOfType` is one of rapidjson's own type tests, passed as a member pointer so that one function
// serves every reader; null skips the test. A payload that is not an object ends in the "has no"
// error too, because FindMember answers null for it.
const rapidjson::Value& Checked(const rapidjson::Value& payload, const char* key,
                                const char* expected, bool (rapidjson::Value::*isOfType)() const)
{
    const rapidjson::Value* member = FindMember(payload, key);
    if (member == nullptr)
        throw BadPageMember(std::string("The page's message has no \"") + key + "\" (" + expected +
                            " expected).");
    if (isOfType != nullptr && !(member->*isOfType)())
        throw BadPageMember(std::string("The page's message has ") + KindOf(*member) + " as \"" +
                            key + "\" where " + expected + " is expected.");
    return *member;
}

} // namespace

const char* KindOf(const rapidjson::Value& value)
{
    // IsInt holds only for values that fit 32 signed bits, so 7 is "an integer" here while
    // 3000000000 and 1.5 take their name from JsonKindName.
    if (value.IsInt())
        return "an integer";
    return Kavro::Util::JSONUtility::JsonKindName(value);
}

std::size_t JsonNestingDepth(const std::string& text, std::size_t limit)
{
    // For [{"a":[1]}] the depth runs 1, 2, 3 and the answer is 3. With a limit of 2 the scan stops
    // at the third bracket, so the answer never exceeds limit + 1.
    std::size_t depth = 0;
    std::size_t deepest = 0;
    Kavro::Util::JSONUtility::JsonStringSkipper strings;
    for (const char c : text)
    {
        // The skipper carries its state from one character to the next, so it has to see each of
        // them, in order, before any bracket is counted.
        if (strings.InString(c))
            continue;
        switch (c)
        {
        case '[':
        case '{':
            if (++depth > deepest)
            {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            // Malformed text may close more than it opened; without this test the unsigned depth
            // would wrap to a huge number.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

bool ParsePagePayload(const std::wstring& text, rapidjson::Document& document)
{
    // Cleared first, so that a document used before holds nothing old when the depth check returns
    // early.
    document.SetNull();
    const std::string utf8 = Kavro::to_string(text);
    if (JsonNestingDepth(utf8, kMaxPayloadDepth) > kMaxPayloadDepth)
        return false;
    // The parser keeps its state on the heap, not on the call stack, and reads every number as
    // the nearest double. A failed parse leaves the document null; a number beyond the largest
    // double is refused by name, as read as anything it would change the model.
    const Kavro::Util::JSONUtility::JsonParseResult parsed =
        Kavro::Util::JSONUtility::ParseJson(document, utf8);
    if (parsed.code == rapidjson::kParseErrorNumberTooBig)
        throw BadPageMember("The page's message holds a number " +
                            (parsed.member.empty() ? std::string()
                                                   : "as \"" + parsed.member + "\" ") +
                            "beyond the largest a double can hold (about 1.8e308).");
    // True also covers text that is not JSON, so a caller still has to look at what the document
    // holds.
    return true;
}

const rapidjson::Value* FindMember(const rapidjson::Value& payload, const char* key)
{
    if (!payload.IsObject())
        return nullptr;
    const auto member = payload.FindMember(key);
    return member == payload.MemberEnd() ? nullptr : &member->value;
}

int IntMember(const rapidjson::Value& payload, const char* key)
{
    return Checked(payload, key, "an integer", &rapidjson::Value::IsInt).GetInt();
}

int IndexMember(const rapidjson::Value& payload, const char* key, std::size_t count)
{
    const int index = IntMember(payload, key);
    // With a count of 3, the indices 0 to 2 pass while -1 and 3 throw; with a count of 0 every
    // index throws.
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        throw BadPageMember(std::string("The page's message has \"") + key + "\" " +
                            std::to_string(index) + ", which names nothing (" +
                            std::to_string(count) + " to choose from).");
    return index;
}

double NumberMember(const rapidjson::Value& payload, const char* key)
{
    // IsNumber accepts integers as well, so a member written as 3 is read as 3.0.
    return Checked(payload, key, "a number", &rapidjson::Value::IsNumber).GetDouble();
}

bool BoolMember(const rapidjson::Value& payload, const char* key)
{
    return Checked(payload, key, "a bool", &rapidjson::Value::IsBool).GetBool();
}

std::string StringMember(const rapidjson::Value& payload, const char* key)
{
    const rapidjson::Value& member = Checked(payload, key, "a string", &rapidjson::Value::IsString);
    // The length is passed along because a JSON string may contain a null character, at which a
    // plain C string would be cut.
    return std::string(member.GetString(), member.GetStringLength());
}

const rapidjson::Value& AnyMember(const rapidjson::Value& payload, const char* key)
{
    // Only presence is tested, so a member whose value is JSON null is returned like any other.
    return Checked(payload, key, "a value", nullptr);
}

const rapidjson::Value& ObjectMember(const rapidjson::Value& payload, const char* key)
{
    return Checked(payload, key, "an object", &rapidjson::Value::IsObject);
}

const rapidjson::Value& ObjectPayload(const rapidjson::Value& payload)
{
    if (!payload.IsObject())
        throw BadPageMember(std::string("The page's message carries ") + KindOf(payload) +
                            " where an object is expected.");
    return payload;
}

} // namespace Pellix
