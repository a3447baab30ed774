// The unattended mode's script: one absolute path per line, in order.

#include "app/Unattended.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace
{

// The input mixes both line endings: the carriage return after "/tmp/a b.pxs" must not end up in
// the path, while the space inside it must stay. Five lines go in and two paths come out.
TEST(UnattendedScript, PathsInOrderWithoutCommentsOrEmptyLines)
{
    const auto paths =
        Pellix::ParseUnattendedScript("# saves\n/tmp/a b.pxs\r\n\n/tmp/c.csv\n#/tmp/skipped\n");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], L"/tmp/a b.pxs");
    EXPECT_EQ(paths[1], L"/tmp/c.csv");
}

TEST(UnattendedScript, RelativePathsAndControlCharactersAreRefusedWithTheirLine)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* says;
    } cases[] = {
        {"relative", "/tmp/a.pxs\nb.pxs\n", "line 2"},
        {"tab inside", "/tmp/a\tb.pxs\n", "line 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            Pellix::ParseUnattendedScript(c.text);
            // Reached only when the parser returns normally; without it a script that is wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "accepted";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

TEST(UnattendedScript, WithoutTheVariableNothingChanges)
{
    ::unsetenv(Pellix::kUnattendedScriptVariable);
    EXPECT_FALSE(Pellix::StartUnattendedModeIfAsked());
}

TEST(UnattendedScript, AScriptThatCannotBeReadIsAnError)
{
    ::setenv(Pellix::kUnattendedScriptVariable, "/nonexistent/pellix-script.txt", 1);
    // The variable is set here, so an unreadable script throws instead of returning false as in
    // the unset case.
    EXPECT_THROW(Pellix::StartUnattendedModeIfAsked(), std::runtime_error);
    ::unsetenv(Pellix::kUnattendedScriptVariable);
}

} // namespace
