// The program: its one application object, and the entry that brings up the user interface on
// GTK and the browser engine on WebKitGTK before the framework takes over.

#include "app/PellixUI.h"
#include "cef/webkit/WebKitEngine.h"
#include "mfc/gtk/GtkBackend.h"

#ifdef PX_UNATTENDED
#include "app/Unattended.h"
#endif

#include <clocale>
#include <exception>
#include <iostream>

CPellixUI theApp;

int main(int argc, char** argv)
{
    // The user's locale, for the toolkit's language and its own text. File names never go
    // through it: they are read and written as UTF-8 whatever it is, or none at all.
    std::setlocale(LC_ALL, "");
    if (!Kavro::Mfc::StartGtkUserInterface(&argc, &argv))
    {
        std::cerr << "Pellix: the user interface could not be started (is there a display?)\n";
        return 1;
    }
#ifdef PX_UNATTENDED
    try
    {
        Pellix::StartUnattendedModeIfAsked();
    }
    catch (const std::exception& error)
    {
        std::cerr << "Pellix: " << error.what() << '\n';
        return 1;
    }
#endif
    Kavro::Cef::UseWebKitEngine();
    return AfxWinMain(argc, argv);
}
