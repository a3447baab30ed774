#pragma once

// What the GTK tests share: the display check, a fixture on a fresh GTK back-end, and a wait
// that runs the GLib main loop until a condition holds.

#include "mfc/FrameWnd.h"
#include "mfc/gtk/GtkBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace Kavro::Mfc::Testing
{

/// Whether GTK could open a display (asked once; GTK is initialised on the first call).
bool DisplayAvailable();

/// Skips the test, saying why, when there is no display.
#define PX_REQUIRE_DISPLAY()                                                                       \
    do                                                                                             \
    {                                                                                              \
        if (!::Kavro::Mfc::Testing::DisplayAvailable())                                            \
            GTEST_SKIP() << "no display could be started: run through scripts/xvfb-test";          \
    } while (false)

/// Runs the GLib main loop until `condition` holds or `limit`, multiplied by the tests' time
/// factor (TimeLimits.h), has passed; whether it held. The loop sleeps until an event comes and
/// checks the condition after each one, and at least every few milliseconds for a condition
/// that no event of this loop announces (a child process's end).
bool RunUntil(const std::function<bool()>& condition,
              std::chrono::milliseconds limit = std::chrono::seconds(60));

/// Each test starts on a fresh GTK back-end with no windows (skipped without a display).
class GtkWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GtkBackend* backend = nullptr;
};

} // namespace Kavro::Mfc::Testing
