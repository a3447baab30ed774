// Restacking the virtual screen's windows, kept apart from the tests: the X headers define
// macros (None, Bool, Status) that clash with GoogleTest's names.

#include <gdk/gdkx.h>

#include <string>

/// Puts the program's main window above its print preview, which opens on top of it: without
/// a window manager any client may restack the screen's windows.
void RaiseMainWindow()
{
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Window rootWindow = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &rootWindow, &parent, &children,
                   &count) == 0)
        return;
    for (unsigned i = 0; i < count; ++i)
    {
        // The title as its bytes, whatever its encoding: a title beyond Latin-1 (a project
        // named in Greek) comes as compound text, which XFetchName does not give.
        XTextProperty title{};
        if (XGetWMName(display, children[i], &title) != 0 && title.value != nullptr)
        {
            const std::string name(reinterpret_cast<const char*>(title.value), title.nitems);
            if (name != "Print Preview")
                XRaiseWindow(display, children[i]);
            XFree(title.value);
        }
    }
    if (children != nullptr)
        XFree(children);
    XSync(display, False);
}

