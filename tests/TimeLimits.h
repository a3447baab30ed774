#pragma once

// The time limits of the tests that wait on something outside themselves: a display, the browser
// engine's processes, a program they started. Each limit is sized for a machine that is busy
// with other builds, and is multiplied by one factor, which the variable PELLIX_TEST_TIME_FACTOR
// can raise (e.g. 3 on a slow laptop that also builds): a limit is reached only when what the
// test waits for fails to come, so a generous one costs a passing run nothing.
//
// The same variable sizes CTest's limit of these programs when the build is configured
// (px_test_timeout in cmake/PellixTargets.cmake).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Kavro::Tests
{

inline constexpr const char* kTimeFactorVariable = "PELLIX_TEST_TIME_FACTOR";

/// The factor of every time limit: the number the variable gives when it is 1 or more, else 1
/// (a text that is no such number is named once on the error stream).
inline double TimeFactor()
{
    static const double factor = []
    {
        const char* text = std::getenv(kTimeFactorVariable);
        if (text == nullptr || *text == '\0')
            return 1.0;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (end == text || *end != '\0' || !std::isfinite(value) || value < 1.0 || value > 1000.0)
        {
            std::fprintf(stderr,
                         "%s=\"%s\" is not a number from 1 to 1000: the limits stay as they are\n",
                         kTimeFactorVariable, text);
            return 1.0;
        }
        return value;
    }();
    return factor;
}

/// `limit` multiplied by the factor.
inline std::chrono::milliseconds Scaled(std::chrono::milliseconds limit)
{
    return std::chrono::milliseconds(
        static_cast<std::chrono::milliseconds::rep>(std::ceil(limit.count() * TimeFactor())));
}

} // namespace Kavro::Tests
