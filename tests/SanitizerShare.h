#pragma once

// The share of a long sweep that a sanitizer's build checks. A solve costs tens of times more
// under the sanitizers, so there a sweep whose whole would take minutes checks one in `stride` of
// its variants. The share turns from run to run: each run takes the variants whose index leaves
// the run's turn as remainder, so that the runs cover every variant between them, and a failure
// names the turn that found it. PELLIX_TEST_TURN=<n> repeats a run's turn. Every other build
// checks every variant.

#include "Sanitizers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Kavro::Tests
{

inline constexpr const char* kTurnVariable = "PELLIX_TEST_TURN";

/// This run's turn: the number PELLIX_TEST_TURN gives, else one taken from the clock when the
/// program first asks (named once on the error stream, so that a failing run can be repeated).
inline std::size_t RunTurn()
{
    static const std::size_t turn = []
    {
        if (const char* text = std::getenv(kTurnVariable); text != nullptr && *text != '\0')
        {
            char* end = nullptr;
            const unsigned long long value = std::strtoull(text, &end, 10);
            if (end != text && *end == '\0')
                return static_cast<std::size_t>(value);
            std::fprintf(stderr, "%s=\"%s\" is not a whole number: the turn is taken from the clock\n",
                         kTurnVariable, text);
        }
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto value = static_cast<std::size_t>(
            std::chrono::duration_cast<std::chrono::seconds>(now).count());
        std::fprintf(stderr, "sanitizer share: turn %zu (%s=%zu repeats it)\n", value,
                     kTurnVariable, value);
        return value;
    }();
    return turn;
}

/// One in `stride` of a sweep's variants under a sanitizer, a different one each run; every
/// variant elsewhere.
class SanitizerShare
{
public:
    explicit SanitizerShare(std::size_t stride)
    {
#if defined(PX_ADDRESS_SANITIZER) || defined(PX_THREAD_SANITIZER)
        m_stride = stride == 0 ? 1 : stride;
        m_offset = RunTurn() % m_stride;
#else
        static_cast<void>(stride);
#endif
    }

    /// Whether the variant numbered `index` is checked in this run.
    bool Takes(std::size_t index) const { return (index + m_offset) % m_stride == 0; }

    std::size_t Stride() const { return m_stride; }

    /// What a failure's trace says of the share, so that the run can be repeated.
    std::string Trace() const
    {
        if (m_stride == 1)
            return "every variant";
        return "one variant in " + std::to_string(m_stride) + ", turn " +
               std::to_string(RunTurn()) + " (" + kTurnVariable + ")";
    }

private:
    std::size_t m_stride = 1;
    std::size_t m_offset = 0;
};

} // namespace Kavro::Tests
