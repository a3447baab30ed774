#pragma once

// JSON numbers spelled in every way the standard allows, with the double each stands for. The
// project reader and the page's payloads must both read them so.

#include <cmath>
#include <limits>
#include <optional>

namespace PellixTest
{

struct NumberSpelling
{
    const char* text;
    /// The nearest double; none for a number beyond the largest double, which is refused.
    std::optional<double> value;
};

inline constexpr double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();

inline const NumberSpelling kNumberSpellings[] = {
    {"0e100", 0.0},
    {"0.0E0125", 0.0},
    {"-0E-5", -0.0},
    {"0.0e0", 0.0},
    {"0e400", 0.0},
    {"-0.000e999", -0.0},
    {"1e-400", 0.0},
    {"-1e-400", -0.0},
    {"5e-324", kSmallestSubnormal},
    // Just above half the smallest subnormal rounds up to it; just below rounds to zero.
    {"2.4703282292062328e-324", kSmallestSubnormal},
    {"2.4703282292062327e-324", 0.0},
    {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    {"-1.7976931348623157e308", -std::numeric_limits<double>::max()},
    {"1e400", std::nullopt},
    {"-1e400", std::nullopt},
    {"1.8e308", std::nullopt},
    // 0.1 as the decimal expansion of its double, and with digits beyond any double's.
    {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
    {"0.10000000000000000555111512312578270211815834045410156250000000000000001", 0.1},
    // The halfway point between 1 and the next double rounds to even (1).
    {"1.00000000000000011102230246251565404236316680908203125", 1.0},
    {"1.00000000000000011102230246251565404236316680908203125000000000001",
     1.0000000000000002},
    {"123456789012345678901234567890", 1.2345678901234568e29},
    {"-50000", -50000.0},
    {"2.5E+3", 2500.0},
};

/// Whether `got` is `expected` bit for bit as far as the sign of zero goes.
inline bool SameDouble(double got, double expected)
{
    return got == expected && std::signbit(got) == std::signbit(expected);
}

} // namespace PellixTest
