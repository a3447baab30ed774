#include "win32/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Kavro::Win32::LogSafe;

TEST(LogSafe, OutsideTextIsCutAtWholeCharactersAndMarked)
{
    const std::string omega = "\xCE\xA9"; // one character, two bytes
    std::string omegas;
    for (int i = 0; i < 200; ++i)
        omegas += omega;
    struct Case
    {
        const char* name;
        std::string text;
        std::string safe;
    };
    const Case cases[] = {
        {"short text", "C30/37", "C30/37"},
        {"exactly the limit", std::string(200, 'a'), std::string(200, 'a')},
        {"one past the limit", std::string(201, 'a'), std::string(200, 'a') + "... (cut)"},
        {"ten million", std::string(10'000'000, 'a'), std::string(200, 'a') + "... (cut)"},
        {"two-byte characters", omegas + omega + omega, omegas + "... (cut)"},
        {"control characters", "a\nb\tc\x7F", "a?b?c?"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogSafe(c.text), c.safe);
    }
    EXPECT_EQ(LogSafe("abcdef", 3), "abc... (cut)");
}

} // namespace
