#include "GtkTestSupport.h"

#include "TimeLimits.h"
#include "mfc/HeadlessBackend.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace Kavro::Mfc::Testing
{

bool DisplayAvailable()
{
    static const bool available = []
    {
        const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
        if (!opened)
            std::fprintf(stderr, "no display could be started (DISPLAY is not usable); the "
                                 "GTK tests skip\n");
        return opened;
    }();
    return available;
}

bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + Kavro::Tests::Scaled(limit);
    // Wakes the blocking iteration below at least every 10 ms; the wait never spins.
    GSource* tick = g_timeout_source_new(10);
    g_source_set_callback(
        tick, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, nullptr);
    bool held = false;
    while (!(held = condition()) && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
    return held;
}

void GtkWindowTest::SetUp()
{
    PX_REQUIRE_DISPLAY();
    backend = &UseGtkBackend();
}

void GtkWindowTest::TearDown()
{
    if (backend == nullptr)
        return;
    // Back to the headless back-end, which the framework needs no display for; the GTK one
    // goes with its sources.
    UseHeadlessBackend();
    while (g_main_context_iteration(nullptr, FALSE))
    {
    }
}

} // namespace Kavro::Mfc::Testing
