/*
 * Checks the GTK versions of the clipboard, message box, file dialog and URL opener services.
 * Tests on the `GtkServicesTest` fixture need a display: `SetUp` installs the services and
 * `TearDown` takes them out again, so tests run later do not meet them. The remaining tests call
 * the plain functions that turn Windows-style requests into GTK terms, such as `ToGtkFilters` and
 * `SaveTargetFor`, and compare the results with tables of expected values. Those that look at
 * files work in a temporary folder whose name holds the process id, so two runs at once do not
 * share one.
 */
#include "GtkTestSupport.h"

#include "mfc/gtk/GtkServices.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace Kavro::Mfc::Testing
{
namespace
{

namespace fs = std::filesystem;

/// A second connection to the test's display: another program on the same desktop. It stays
/// open for the life of the process (GTK's default display does not survive closing another).
GdkDisplay* SecondConnection()
{
    // The static is initialised once, on the first call; later calls return the same connection,
    // or the same null if it could not be opened.
    static GdkDisplay* other = []
    {
        GdkDisplay* own = gdk_display_get_default();
        GdkDisplay* opened = gdk_display_open(gdk_display_get_name(own));
        // Names the first connection as the default explicitly, so GTK calls that take no display
        // go on using it and the second one stays "the other program".
        gdk_display_manager_set_default_display(gdk_display_manager_get(), own);
        return opened;
    }();
    return other;
}

/// The GTK services for the length of a test; the defaults come back after it.
class GtkServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The macro may return from `SetUp` by skipping the test, so `installed` becomes true only
        // when the services are really in place.
        PX_REQUIRE_DISPLAY();
        InstallGtkServices();
        installed = true;
    }
    void TearDown() override
    {
        // GoogleTest runs `TearDown` even after a skip in `SetUp`; without a display there is
        // nothing to take out.
        if (!installed)
            return;
        Win32::SetService<Win32::IClipboard>(nullptr);
        Win32::SetService<Win32::IMessageBox>(nullptr);
        Win32::SetService<Win32::IFileDialog>(nullptr);
        Win32::SetService<Win32::IUrlOpener>(nullptr);
    }

    bool installed = false;
};

TEST_F(GtkServicesTest, ClipboardTextGoesToTheDisplayAndComesBack)
{
    // A character beyond U+FFFF, one of two UTF-8 bytes, a tab and a line break, as a copied
    // table row may hold.
    const std::wstring text = L"Case 1\tM\u2093 = 12.5 kN\u00b7m \U0001F4D0\r\nCase 2";
    // The same text is written and read through the service first, then checked from outside, so a
    // service that merely remembered its own text would pass here but fail below.
    auto clipboard = Win32::GetService<Win32::IClipboard>();
    ASSERT_TRUE(clipboard->SetText(text));
    EXPECT_EQ(clipboard->GetText(), std::optional<std::wstring>(text));

    // Another client of the same display reads what this one offers, byte for byte.
    GdkDisplay* other = SecondConnection();
    ASSERT_NE(other, nullptr);
    GtkClipboard* otherClipboard = gtk_clipboard_get_for_display(other, GDK_SELECTION_CLIPBOARD);
    // This wait runs the main loop, which lets the first connection, living in the same thread,
    // answer the request. Asking for the raw UTF8_STRING target gives the bytes as offered.
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(
        otherClipboard, gdk_atom_intern_static_string("UTF8_STRING"));
    ASSERT_NE(data, nullptr);
    // Copies the bytes by pointer and length before the selection data, which the caller owns, is
    // freed.
    const std::string read(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                           static_cast<std::size_t>(gtk_selection_data_get_length(data)));
    gtk_selection_data_free(data);
    // U+2093 takes three bytes in UTF-8, U+00B7 two and U+1F4D0 four; the line break must still be
    // CR LF, not a bare LF.
    EXPECT_EQ(read, "Case 1\tM\xe2\x82\x93 = 12.5 kN\xc2\xb7m \xf0\x9f\x93\x90\r\nCase 2");

    // And what the other client offers is read here.
    gtk_clipboard_set_text(otherClipboard, "x = 1 \xf0\x9d\x9b\xbc", -1);
    EXPECT_EQ(clipboard->GetText(), std::optional<std::wstring>(L"x = 1 \U0001D6FC"));
    // The second connection outlives this test, so its claim on the clipboard is given up here and
    // not left for the next test.
    gtk_clipboard_clear(otherClipboard);
}

TEST_F(GtkServicesTest, TheClipboardIsNotTouchedFromAnotherThread)
{
    auto clipboard = Win32::GetService<Win32::IClipboard>();
    ASSERT_TRUE(clipboard->SetText(L"kept"));
    // Both start with values opposite to the expected ones, so a call that changed nothing cannot
    // pass for a refusal.
    bool set = true;
    std::optional<std::wstring> read = L"";
    // The thread is joined at once: the lambda writes to locals by reference, and they are read
    // only after it has ended.
    std::thread(
        [&]
        {
            set = clipboard->SetText(L"other");
            read = clipboard->GetText();
        })
        .join();
    EXPECT_FALSE(set);
    EXPECT_EQ(read, std::nullopt);
    // Back on the first thread, the refused write must have left the earlier text in place.
    EXPECT_EQ(clipboard->GetText(), std::optional<std::wstring>(L"kept"));
}

// The list holds a script, a local file, a scheme of the program's own, a web address without a
// host, one with a space in the host, and an empty text. Since `Open` must refuse each of them, a
// passing run starts no browser.
TEST_F(GtkServicesTest, TheUrlOpenerRefusesWhatIsNotAWebOrMailAddress)
{
    auto opener = Win32::GetService<Win32::IUrlOpener>();
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "pellix://app/index.html",
                            "http://", "https://exa mple.com", ""})
    {
        SCOPED_TRACE(url);
        EXPECT_FALSE(opener->Open(url));
    }
}

// ---- Pure conversions: no display needed.

/// Whether GTK's filter made from `spec` lets a file of that name through.
bool Passes(const GtkFilterSpec& spec, const char* fileName)
{
    GtkFileFilter* filter = gtk_file_filter_new();
    // A new filter carries a floating reference; sinking it makes this function the owner, so the
    // unref at the end frees it.
    g_object_ref_sink(filter);
    for (const std::string& pattern : spec.patterns)
        gtk_file_filter_add_pattern(filter, pattern.c_str());
    GtkFileFilterInfo info{};
    // `contains` tells GTK which fields of the info are filled in. Pattern rules look at the
    // display name, and one matching pattern is enough to let the file through.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = fileName;
    const bool passes = gtk_file_filter_filter(filter, &info) != FALSE;
    g_object_unref(filter);
    return passes;
}

TEST(GtkFilters, TheProgramsFilterTextsBecomeGtkFilters)
{
    struct Case
    {
        const wchar_t* text;
        std::vector<GtkFilterSpec> expected;
    };
    // Names and patterns lose the spaces around them, as in the first row. ASCII letters become a
    // pair, so "*.DWG" gives "*.[dD][wW][gG]", while the accented letter stays single. "*.*"
    // becomes "*", because on Windows it also matches names without a dot. A name without patterns
    // gives no filter.
    const Case cases[] = {
        {L"Pellix files(*.pxs) | *.pxs||", {{"Pellix files(*.pxs)", {"*.[pP][xX][sS]"}}}},
        {L"Text File (*.txt)|*.txt|CSV (Comma delimited) (*.csv)|*.csv||",
         {{"Text File (*.txt)", {"*.[tT][xX][tT]"}},
          {"CSV (Comma delimited) (*.csv)", {"*.[cC][sS][vV]"}}}},
        {L"CSV (Comma delimited) (*.csv)|*.csv||",
         {{"CSV (Comma delimited) (*.csv)", {"*.[cC][sS][vV]"}}}},
        {L"All files (*.*)|*.*||", {{"All files (*.*)", {"*"}}}},
        {L"Drawings|*.dxf; *.DWG||", {{"Drawings", {"*.[dD][xX][fF]", "*.[dD][wW][gG]"}}}},
        {L"\u00c9tudes|\u00e9tude?.txt||",
         {{"\xc3\x89tudes", {"\xc3\xa9[tT][uU][dD][eE]?.[tT][xX][tT]"}}}},
        {L"", {}},
        {L"No patterns||", {}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(testing::Message() << each.expected.size() << " filters");
        const auto filters = ToGtkFilters(each.text);
        // Stops here on a different count, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(filters.size(), each.expected.size());
        for (std::size_t i = 0; i < filters.size(); ++i)
        {
            EXPECT_EQ(filters[i].name, each.expected[i].name);
            EXPECT_EQ(filters[i].patterns, each.expected[i].patterns);
        }
    }
}

TEST(GtkFilters, TheFiltersMatchNamesAsWindowsDoes)
{
    // `at(0)` throws if no filter came back, which fails the test instead of reading past the end.
    // The table below points at these two copies.
    const auto model = ToGtkFilters(L"Pellix files(*.pxs) | *.pxs||").at(0);
    const auto all = ToGtkFilters(L"All files (*.*)|*.*||").at(0);
    struct Case
    {
        const GtkFilterSpec* filter;
        const char* name;
        bool passes;
    };
    // A pattern has to cover the whole name, so "bridge.pxs.bak" fails, and "pxs" fails for want
    // of the dot.
    const Case cases[] = {
        {&model, "bridge.pxs", true},  {&model, "BRIDGE.PXS", true},
        {&model, "Bridge.Pxs", true},  {&model, "bridge.pxs.bak", false},
        {&model, "bridge.csv", false}, {&model, "pxs", false},
        {&all, "README", true},        {&all, "model.pxs", true},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(Passes(*each.filter, each.name), each.passes);
    }
}

TEST(GtkFileDialogStart, TheRequestsPathGivesFolderNameOrFile)
{
    const fs::path folder =
        fs::temp_directory_path() / ("pellix-dialog-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path existing = folder / "bridge.pxs";
    // The unnamed stream closes at the end of the statement, so the file is on disk before the
    // table is used. `fresh` is never created.
    std::ofstream(existing) << "{}";
    const fs::path fresh = folder / "new results.csv";
    const auto wide = [](const fs::path& path) { return path.wstring(); };

    struct Case
    {
        bool open;
        std::wstring path;
        FileDialogStart expected;
    };
    // A wildcard or empty path gives nothing to start from. Opening selects a file only if it
    // exists; otherwise just its folder is kept. Saving keeps folder and name apart, whether or
    // not the file exists. When the folder is missing, as for "gone/a.csv", the name alone
    // survives.
    const Case cases[] = {
        {true, L"*.pxs", {}},
        {false, L"*.pxs", {}},
        {true, L"", {}},
        {true, wide(existing), {folder.string(), "", existing.string()}},
        {true, wide(fresh), {folder.string(), "", ""}},
        {false, wide(existing), {folder.string(), "bridge.pxs", ""}},
        {false, wide(fresh), {folder.string(), "new results.csv", ""}},
        {false, wide(folder), {folder.string(), "", ""}},
        {false, wide(folder / "gone" / "a.csv"), {"", "a.csv", ""}},
        {false, L"results.csv", {"", "results.csv", ""}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(testing::Message() << (each.open ? "open " : "save ") << fs::path(each.path));
        Win32::FileDialogRequest request;
        request.open = each.open;
        request.path = each.path;
        const FileDialogStart start = FileDialogStartFor(request);
        EXPECT_EQ(start.folder, each.expected.folder);
        EXPECT_EQ(start.name, each.expected.name);
        EXPECT_EQ(start.file, each.expected.file);
    }
    fs::remove_all(folder);
}

TEST(GtkFileDialogSave, TheDefaultExtensionNeverReplacesAFileUnasked)
{
    const fs::path folder =
        fs::temp_directory_path() / ("pellix-save-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "bridge.pxs") << "{}";
    // The separator is added as text, so the paths below are plain joined strings and can be
    // compared exactly.
    const std::wstring base = folder.wstring() + L"/";

    struct Case
    {
        std::wstring chosen;
        std::wstring extension;
        std::wstring path;
        // Whether the program must ask before replacing, because the path differs from the one the
        // dialog saw and a file already has that name.
        bool ask;
    };
    // "culvert" also gains the extension, but no "culvert.pxs" exists, so there is nothing to ask.
    // A name that already has an extension keeps it, and an empty default adds none.
    const Case cases[] = {
        // The dialog asked about "bridge"; "bridge.pxs" is what would be replaced.
        {base + L"bridge", L"pxs", base + L"bridge.pxs", true},
        // The dialog itself asked about this one.
        {base + L"bridge.pxs", L"pxs", base + L"bridge.pxs", false},
        {base + L"culvert", L"pxs", base + L"culvert.pxs", false},
        {base + L"bridge.csv", L"pxs", base + L"bridge.csv", false},
        {base + L"bridge", L"", base + L"bridge", false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(fs::path(each.chosen));
        const SaveTarget target = SaveTargetFor(each.chosen, each.extension);
        EXPECT_EQ(target.path, each.path);
        EXPECT_EQ(target.askToReplace, each.ask);
    }
    fs::remove_all(folder);
}

TEST(GtkMessageBox, ButtonsAndTheAnswerOfAClosedBox)
{
    struct Case
    {
        UINT type;
        std::vector<int> answers;
        // The answer when the box is closed without a button being pressed.
        int closed;
    };
    // Closing counts as Cancel where there is such a button, otherwise as the choice that does not
    // go ahead: No, or Abort. A lone OK can only answer OK. The icon flags mixed into some types
    // must not change the buttons.
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, {IDOK}, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_YESNO | MB_ICONWARNING, {IDYES, IDNO}, IDNO},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDCANCEL},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.type);
        std::vector<int> answers;
        // Compares the answers in button order; the labels are not checked.
        for (const MessageBoxButton& button : MessageBoxButtons(each.type))
            answers.push_back(button.answer);
        EXPECT_EQ(answers, each.answers);
        EXPECT_EQ(MessageBoxClosedAnswer(each.type), each.closed);
    }
}

} // namespace
} // namespace Kavro::Mfc::Testing
