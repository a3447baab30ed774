#include "GtkTestSupport.h"

#include "mfc/HeadlessBackend.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <thread>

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
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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
