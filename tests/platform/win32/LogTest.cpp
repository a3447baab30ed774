/*
 * Checks `LogSafe`, which makes outside text fit for a log line: it shortens long text, replaces
 * control characters and marks bytes that are not valid UTF-8. The default limit is 200
 * characters, not bytes.
 */
#include "win32/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Kavro::Win32::LogSafe;

const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Repeats a whole text, as the string constructor can repeat only a single byte.
std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(LogSafe, OutsideTextIsCutAtWholeCharactersAndMarked)
{
    const std::string omega = "\xCE\xA9"; // one character, two bytes
    const std::string omegas = Repeat(omega, 200);
    struct Case
    {
        const char* name;
        std::string text;
        std::string safe;
    };
    // 202 omegas are 404 bytes and are cut after 200 characters, at byte 400, never inside a pair.
    // In the last row 0xFF is the 200th character and is kept as U+FFFD; 0xFE is the 201st and
    // brings the cut.
    const Case cases[] = {
        {"short text", "C30/37", "C30/37"},
        {"exactly the limit", std::string(200, 'a'), std::string(200, 'a')},
        {"one past the limit", std::string(201, 'a'), std::string(200, 'a') + "... (cut)"},
        {"ten million", std::string(10'000'000, 'a'), std::string(200, 'a') + "... (cut)"},
        {"two-byte characters", omegas + omega + omega, omegas + "... (cut)"},
        {"control characters", "a\nb\tc\x7F", "a?b?c?"},
        // A byte that begins no whole character counts as one, and is shown as U+FFFD.
        {"stray continuation bytes", std::string(10'000, '\x80'),
         Repeat(kReplacement, 200) + "... (cut)"},
        {"a stray byte among letters", "C30\xBF/37", "C30" + kReplacement + "/37"},
        {"a cut-off character", "ab\xCE", "ab" + kReplacement},
        {"a lead byte without its rest", "\xE6\x96x", kReplacement + kReplacement + "x"},
        {"an overlong form", "\xC0\xAF", kReplacement + kReplacement},
        {"invalid bytes past the limit", std::string(199, 'a') + "\xFF\xFE",
         std::string(199, 'a') + kReplacement + "... (cut)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogSafe(c.text), c.safe);
    }
    // A limit given by the caller replaces the default.
    EXPECT_EQ(LogSafe("abcdef", 3), "abc... (cut)");
}

} // namespace
