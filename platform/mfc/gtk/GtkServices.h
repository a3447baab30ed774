#pragma once

// The user services of the program on GTK 3 (see win32/Services.h for the interfaces):
//
//   clipboard     the desktop's clipboard (GtkClipboard); reading waits for the text on the
//                 main loop
//   message box   a modal GtkMessageDialog with the icon and buttons the type asks for
//   file dialog   GtkFileChooserNative; the MFC filter text becomes GTK filters, a save dialog
//                 asks before replacing a file and accepts new names
//   URL opener    g_app_info_launch_default_for_uri, for the URLs OpenUrl accepts only
//
// The program installs them at start-up (StartGtkUserInterface, GtkBackend.h); tests keep the
// doubles. GTK is touched on the UI thread only (the thread that installed the services): a
// call from another thread is refused and logged, and answers as the UI-less defaults do.
//
// Beside them, the pure conversions they are made of.

#include "win32/Services.h"

#include <string>
#include <string_view>
#include <vector>

namespace Kavro::Mfc
{

/// Installs the GTK user services; the calling thread is the UI thread.
void InstallGtkServices();

/// One GTK file filter: its name and its glob patterns (UTF-8).
struct GtkFilterSpec
{
    std::string name;
    std::vector<std::string> patterns;
};

/// The GTK filters of an MFC filter text ("Pellix files(*.pxs) | *.pxs||"), in order. The
/// patterns match as Windows matches them, without regard to the case of ASCII letters
/// ("*.pxs" also finds "MODEL.PXS"), and "*.*" matches every name, with or without a dot.
std::vector<GtkFilterSpec> ToGtkFilters(std::wstring_view mfcFilter);
/// One Windows file pattern as a GTK glob (see ToGtkFilters).
std::string ToGtkGlob(std::wstring_view pattern);

/// Where a file dialog starts: a folder to show, a name to put in a save dialog's name field,
/// a file to select in an open dialog. Each may be empty.
struct FileDialogStart
{
    std::string folder;
    std::string name;
    std::string file;
};
/// The start of a dialog for the request's path: a pattern ("*.pxs") or an empty path starts
/// where GTK chooses; a folder shows that folder; a file path shows its folder (when it
/// exists) and, in a save dialog, offers its name; an open dialog selects an existing file.
FileDialogStart FileDialogStartFor(const Win32::FileDialogRequest& request);

/// Where a save dialog's choice is written: the chosen path with the default extension added
/// to a name without one. The dialog itself asked before replacing the file it was given; when
/// the extension changed the name and that file exists, the user must still be asked.
struct SaveTarget
{
    std::wstring path;
    bool askToReplace = false;
};
SaveTarget SaveTargetFor(const std::wstring& chosen, std::wstring_view defaultExtension);

/// One button of a message box: its label and the answer (ID*) it gives.
struct MessageBoxButton
{
    const char* label;
    int answer;
};
/// The buttons of a message box type (MB_OK, MB_YESNO, ...), in Windows' order; the first is
/// the default.
std::vector<MessageBoxButton> MessageBoxButtons(UINT type);
/// The answer when the box is closed without a button: Cancel when there is one, OK for a plain
/// box, No for Yes/No, Abort for Abort/Retry/Ignore.
int MessageBoxClosedAnswer(UINT type);

} // namespace Kavro::Mfc
