/*
 * Carries out Windows-style clipboard, message box, file dialog and link requests through GTK.
 * InstallGtkServices builds the four service objects and registers them; callers then reach them
 * by their interface. Three of them keep the thread they were built on and refuse calls from
 * another, so installation has to run on the UI thread. A save dialog goes back through the
 * registered message box service when it must ask about replacing a file. The conversions at the
 * end turn filters, paths and button types into plain data and call no GTK function, so they work
 * without a display.
 */
#include "mfc/gtk/GtkServices.h"

#include "VmUtil/PathText.h"
#include "VmUtil/StringConv.h"
#include "mfc/App.h"
#include "mfc/gtk/GtkBackend.h"
#include "win32/Log.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

namespace Kavro::Mfc
{

namespace
{

namespace fs = std::filesystem;
using Win32::FileDialogRequest;
using Win32::Log;
using Win32::LogLevel;

/// Remembers the UI thread; GTK is called on no other.
class UiThreadOnly
{
public:
    bool OnUiThread(const char* what) const
    {
        if (std::this_thread::get_id() == m_uiThread)
            return true;
        Log(LogLevel::Warning,
            std::string("the ") + what + " can only be used on the user-interface thread");
        return false;
    }

private:
    // Taken when the service object is built, which InstallGtkServices does on its caller's
    // thread. It is not written again, so other threads may compare against it without a lock.
    std::thread::id m_uiThread = std::this_thread::get_id();
};

/// The window dialogs belong to: the application's main window, when it has one on GTK.
GtkWindow* DialogParent()
{
    const CWinApp* app = AfxGetApp();
    GtkBackend* backend = CurrentGtkBackend();
    // Null is a usable answer: GTK then shows the dialog without a parent window.
    if (app == nullptr || app->m_pMainWnd == nullptr || backend == nullptr)
        return nullptr;
    return backend->TopLevelWindow(app->m_pMainWnd->GetSafeHwnd());
}

GtkMessageType MessageTypeOf(UINT type)
{
    // The mask keeps the icon bits and drops the button type. With the Windows values, MB_YESNO |
    // MB_ICONWARNING is 0x34, which leaves 0x30, MB_ICONWARNING.
    switch (type & 0xF0)
    {
    case MB_ICONERROR:
        return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION:
        return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING:
        return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
        return GTK_MESSAGE_INFO;
    default:
        return GTK_MESSAGE_OTHER;
    }
}

// The text is offered as it is: GTK's own text setter rewrites line breaks (CR LF to LF for
// UTF8_STRING), and a copied table must paste with the line breaks it was copied with.
class GtkClipboardService final : public Win32::IClipboard, private UiThreadOnly
{
public:
    bool SetText(const std::wstring& text) override
    {
        if (!OnUiThread("clipboard"))
            return false;
        // The list only serves to collect the names GTK uses for text targets; the table made from
        // it is separate, so the list can go at once.
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_text_targets(list, 0);
        gint count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
        // The text lives on the heap because other programs may ask for it long after this call.
        // Once GTK accepts the offer it owns the string and gives it back through Release.
        auto* offered = new std::string(to_string(text));
        const gboolean owned = gtk_clipboard_set_with_data(
            Clipboard(), targets, static_cast<guint>(count), &GtkClipboardService::Provide,
            &GtkClipboardService::Release, offered);
        gtk_target_table_free(targets, count);
        // When the offer fails GTK calls neither callback, so the string must be deleted here.
        // After a success, deleting it here would free it twice.
        if (!owned)
        {
            delete offered;
            return false;
        }
        return true;
    }

    std::optional<std::wstring> GetText() override
    {
        if (!OnUiThread("clipboard"))
            return std::nullopt;
        // The owner, which may be this program, answers through the main loop, which runs
        // while this waits. UTF-8 text is taken as it comes; other text forms through GTK's
        // conversion.
        if (GtkSelectionData* data = gtk_clipboard_wait_for_contents(
                Clipboard(), gdk_atom_intern_static_string("UTF8_STRING")))
        {
            std::optional<std::wstring> text;
            const gint length = gtk_selection_data_get_length(data);
            // A length of zero is a real, empty text and is returned as such. A negative length or
            // units other than 8 bits leave the result unset, and the call goes on to GTK's
            // conversion.
            if (length >= 0 && gtk_selection_data_get_format(data) == 8)
                text = to_wstring(std::string_view(
                    reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                    static_cast<std::size_t>(length)));
            gtk_selection_data_free(data);
            if (text)
                return text;
        }
        gchar* converted = gtk_clipboard_wait_for_text(Clipboard());
        if (converted == nullptr)
            return std::nullopt;
        std::wstring wide = to_wstring(converted);
        g_free(converted);
        return wide;
    }

private:
    static GtkClipboard* Clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

    // Runs on a request for the text, possibly many times for one SetText, so it only reads the
    // string and leaves it in place.
    static void Provide(GtkClipboard*, GtkSelectionData* data, guint, gpointer offered)
    {
        const std::string& text = *static_cast<const std::string*>(offered);
        // The name is a fresh copy that the view below points into, so it may be freed only after
        // the last comparison.
        gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
        const std::string_view name = target != nullptr ? target : "";
        // UTF-8 targets get the bytes unchanged: "a", CR, LF, "b" goes out as 4 bytes. Other text
        // targets need an encoding of their own, which GTK's setter produces.
        if (name == "UTF8_STRING" || name == "text/plain;charset=utf-8")
            gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                   reinterpret_cast<const guchar*>(text.data()),
                                   static_cast<gint>(text.size()));
        else
            gtk_selection_data_set_text(data, text.data(), static_cast<gint>(text.size()));
        g_free(target);
    }

    // GTK calls this once for an accepted offer, when the clipboard is given new contents or
    // cleared.
    static void Release(GtkClipboard*, gpointer offered)
    {
        delete static_cast<std::string*>(offered);
    }
};

class GtkMessageBoxService final : public Win32::IMessageBox, private UiThreadOnly
{
public:
    int Show(const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        if (!OnUiThread("message box"))
            return MessageBoxClosedAnswer(type);
        // The text goes in as an argument of "%s", so a percent sign in it is shown and not read
        // as a format. The dialog starts without buttons because they are added below with
        // Windows' answers.
        GtkWidget* dialog =
            gtk_message_dialog_new(DialogParent(), GTK_DIALOG_MODAL, MessageTypeOf(type),
                                   GTK_BUTTONS_NONE, "%s", to_string(text).c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), to_string(caption).c_str());
        const auto buttons = MessageBoxButtons(type);
        for (const MessageBoxButton& button : buttons)
            gtk_dialog_add_button(GTK_DIALOG(dialog), button.label, button.answer);
        // MessageBoxButtons returns at least one button for any type, so front() is valid.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.front().answer);
        // Blocks in a nested main loop, in which timers and posted messages still run. GTK's own
        // responses, such as the one for a closed window, are negative and cannot be mistaken for
        // an ID* value.
        const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        // The buttons answer with their ID* value; every other response closed the box.
        for (const MessageBoxButton& button : buttons)
            if (response == button.answer)
                return button.answer;
        return MessageBoxClosedAnswer(type);
    }
};

class GtkFileDialogService final : public Win32::IFileDialog, private UiThreadOnly
{
public:
    std::optional<std::wstring> Show(const FileDialogRequest& request) override
    {
        if (!OnUiThread("file dialog"))
            return std::nullopt;
        // The native chooser is a plain GObject and not a widget, so it is released with
        // g_object_unref at the end and not destroyed like the message box.
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
            request.open ? "Open" : "Save As", DialogParent(),
            request.open ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE,
            request.open ? "_Open" : "_Save", "_Cancel");
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        if (!request.open)
            gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
        for (const GtkFilterSpec& spec : ToGtkFilters(request.filter))
        {
            // A new filter has a floating reference that the chooser takes over when it is added,
            // so there is no unref here.
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, spec.name.c_str());
            for (const std::string& pattern : spec.patterns)
                gtk_file_filter_add_pattern(filter, pattern.c_str());
            gtk_file_chooser_add_filter(files, filter);
        }
        // Fields left empty are not passed on, so GTK's own choice stands for them.
        const FileDialogStart start = FileDialogStartFor(request);
        if (!start.folder.empty())
            gtk_file_chooser_set_current_folder(files, start.folder.c_str());
        if (!start.name.empty())
            gtk_file_chooser_set_current_name(files, start.name.c_str());
        if (!start.file.empty())
            gtk_file_chooser_set_filename(files, start.file.c_str());

        std::optional<std::wstring> chosen;
        // Runs again only after a refused replacement. Say "model" is typed, the default extension
        // is pxs and "model.pxs" exists: on No, the field shows "model.pxs" and the dialog
        // returns. Accepting that name leaves it unchanged by SaveTargetFor, so only GTK's own
        // overwrite question applies. Any response but accept ends the loop with nothing chosen.
        while (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT)
        {
            gchar* name = gtk_file_chooser_get_filename(files);
            if (name == nullptr)
                break; // not a local file
            std::wstring path = to_wstring(name);
            g_free(name);
            if (!request.open)
            {
                const SaveTarget target = SaveTargetFor(path, request.defaultExtension);
                if (target.askToReplace && !ConfirmReplace(target.path))
                {
                    gtk_file_chooser_set_current_name(
                        files, fs::path(to_string(target.path)).filename().c_str());
                    continue;
                }
                path = target.path;
            }
            chosen = path;
            break;
        }
        g_object_unref(chooser);
        return chosen;
    }

private:
    // Asks through the registered service, so a replacement for the GTK message box is used here
    // too. Only IDYES permits the replacement; closing the box answers IDNO.
    static bool ConfirmReplace(const std::wstring& path)
    {
        const std::wstring name = WideFileName(path);
        const CWinApp* app = AfxGetApp();
        return Win32::GetService<Win32::IMessageBox>()->Show(
                   name + L" already exists.\nDo you want to replace it?",
                   app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : L"",
                   MB_YESNO | MB_ICONWARNING) == IDYES;
    }
};

class GtkUrlOpener final : public Win32::IUrlOpener
{
public:
    bool Open(const std::string& url) override
    {
        if (!Win32::IsOpenableUrl(url))
        {
            Log(LogLevel::Warning, "refused to open a link that is not an absolute http, https "
                                   "or mailto address");
            return false;
        }
        // GLib fills this in on failure. The message belongs to the error, so the error is freed
        // only after logging.
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
            return true;
        Log(LogLevel::Warning, std::string("could not open a link: ") +
                                   Win32::LogSafe(error != nullptr ? error->message : ""));
        if (error != nullptr)
            g_error_free(error);
        return false;
    }
};

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

} // namespace

// Each object notes the current thread as it is built, if it checks threads at all; a later call
// replaces the services and notes the thread anew.
void InstallGtkServices()
{
    Win32::SetService<Win32::IClipboard>(std::make_shared<GtkClipboardService>());
    Win32::SetService<Win32::IMessageBox>(std::make_shared<GtkMessageBoxService>());
    Win32::SetService<Win32::IFileDialog>(std::make_shared<GtkFileDialogService>());
    Win32::SetService<Win32::IUrlOpener>(std::make_shared<GtkUrlOpener>());
}

// Spells out both cases of an ASCII letter, since GTK globs respect case: "*.7z" becomes
// "*.7[zZ]". Characters other than ASCII letters are copied unchanged.
std::string ToGtkGlob(std::wstring_view pattern)
{
    // Windows' "*.*" is every name, also those without a dot.
    if (pattern == L"*.*")
        return "*";
    std::wstring glob;
    for (const wchar_t c : pattern)
    {
        if (IsAsciiLetter(c))
        {
            // Setting bit 0x20 lowers an ASCII letter and leaves a lower-case one alone: 'P' is
            // 0x50 and gives 0x70, 'p'. This holds for letters only, hence the test before it.
            const wchar_t lower = c | 0x20;
            glob += L'[';
            glob += lower;
            glob += static_cast<wchar_t>(lower - 0x20);
            glob += L']';
        }
        else
        {
            glob += c;
        }
    }
    return to_string(glob);
}

std::vector<GtkFilterSpec> ToGtkFilters(std::wstring_view mfcFilter)
{
    std::vector<GtkFilterSpec> specs;
    for (const Win32::FileFilter& filter : Win32::ParseFileFilter(mfcFilter))
    {
        GtkFilterSpec spec;
        spec.name = to_string(filter.label);
        for (const std::wstring& pattern : filter.patterns)
            spec.patterns.push_back(ToGtkGlob(pattern));
        specs.push_back(std::move(spec));
    }
    return specs;
}

FileDialogStart FileDialogStartFor(const FileDialogRequest& request)
{
    FileDialogStart start;
    // A wildcard anywhere in the path makes the whole of it a pattern, so no folder is taken from
    // it.
    if (request.path.empty() || request.path.find_first_of(L"*?") != std::wstring::npos)
        return start;
    const fs::path path(to_string(request.path));
    // Passed so that the file checks do not throw. Its value is not read: a path that cannot be
    // examined counts as not being there.
    std::error_code error;
    if (fs::is_directory(path, error))
    {
        start.folder = path.string();
        return start;
    }
    // A bare name such as "model.pxs" has an empty parent, and the folder is then left to GTK. A
    // save dialog still offers the name, even when the folder does not exist.
    const fs::path folder = path.parent_path();
    if (!folder.empty() && fs::is_directory(folder, error))
        start.folder = folder.string();
    if (!request.open)
        start.name = path.filename().string();
    else if (fs::is_regular_file(path, error))
        start.file = path.string();
    return start;
}

SaveTarget SaveTargetFor(const std::wstring& chosen, std::wstring_view defaultExtension)
{
    SaveTarget target;
    target.path =
        defaultExtension.empty() ? chosen : Win32::ApplyDefaultExtension(chosen, defaultExtension);
    std::error_code error;
    // An unchanged path needs no question here, because the dialog has already asked about it. For
    // "/data/model" turned into "/data/model.pxs" the dialog checked only the first name, so the
    // second is looked up now. A failed lookup counts as no file.
    target.askToReplace =
        target.path != chosen && fs::exists(fs::path(to_string(target.path)), error);
    return target;
}

// The underscore in a label marks its keyboard mnemonic. Unknown types get a single OK button, so
// the list is never empty, as the message box requires.
std::vector<MessageBoxButton> MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        return {{"_OK", IDOK}, {"_Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{"_Abort", IDABORT}, {"_Retry", IDRETRY}, {"_Ignore", IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{"_Yes", IDYES}, {"_No", IDNO}, {"_Cancel", IDCANCEL}};
    case MB_YESNO:
        return {{"_Yes", IDYES}, {"_No", IDNO}};
    case MB_RETRYCANCEL:
        return {{"_Retry", IDRETRY}, {"_Cancel", IDCANCEL}};
    default:
        return {{"_OK", IDOK}};
    }
}

// Also the answer for a call from the wrong thread. Keep it in step with MessageBoxButtons: the
// value returned is the answer of one of that type's buttons.
int MessageBoxClosedAnswer(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

} // namespace Kavro::Mfc
