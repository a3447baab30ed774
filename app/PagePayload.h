#pragma once

// Reading the payload of a page message: the parse, and members read with their type checked,
// because rapidjson's accessors end the program on a value of another type.

#include <rapidjson/document.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace Pellix
{

/// The deepest nesting of arrays and objects a payload may have. The page's data is a few
/// levels deep; the limit keeps every recursive walk over a payload well inside the stack.
inline constexpr std::size_t kMaxPayloadDepth = 512;

/// A payload member that is missing or of another type than the row reads. The text names the
/// member and what was expected, for the user's error message.
class BadPageMember : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The deepest nesting of arrays and objects in a JSON text, strings skipped (UTF-8 or not:
/// only ASCII brackets, quotes and backslashes count). Stops counting beyond `limit`.
std::size_t JsonNestingDepth(const std::string& text, std::size_t limit);

/// Parses a page message's payload (UTF-16/32 text) into `document` without recursion, every
/// number the nearest double. Text that is not JSON leaves the document null. False, with the
/// document null, when the text nests deeper than kMaxPayloadDepth. Throws BadPageMember, naming
/// the member, for a number beyond the largest double.
bool ParsePagePayload(const std::wstring& text, rapidjson::Document& document);

/// What a value is, in the words of an error message: "a string", "an integer", "null"...
const char* KindOf(const rapidjson::Value& value);

/// The member `key` when `payload` is an object that has it; null otherwise.
const rapidjson::Value* FindMember(const rapidjson::Value& payload, const char* key);

// Members read with a check. Each throws BadPageMember when the payload is not an object, the
// member is missing or it has another type.
/// A 32-bit signed integer.
int IntMember(const rapidjson::Value& payload, const char* key);
/// A 32-bit signed integer from 0 to count - 1.
int IndexMember(const rapidjson::Value& payload, const char* key, std::size_t count);
/// Any number.
double NumberMember(const rapidjson::Value& payload, const char* key);
bool BoolMember(const rapidjson::Value& payload, const char* key);
/// UTF-8 text.
std::string StringMember(const rapidjson::Value& payload, const char* key);
/// A member of any type.
const rapidjson::Value& AnyMember(const rapidjson::Value& payload, const char* key);
/// An object.
const rapidjson::Value& ObjectMember(const rapidjson::Value& payload, const char* key);
/// The payload itself, which must be an object.
const rapidjson::Value& ObjectPayload(const rapidjson::Value& payload);

} // namespace Pellix
