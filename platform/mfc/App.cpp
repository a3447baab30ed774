/*
 * Runs an application object from start to exit on top of the registry, window and dialog services
 * of this platform. Constructing a CWinApp makes it the current one, and AfxWinMain then hands it
 * the arguments, initialises it, runs the message loop and ends in ExitInstance, which writes the
 * recent files back. Settings pass through the profile methods, which reach the registry only
 * after SetRegistryKey has been called; before that, reads give their default and writes return
 * FALSE. Jump list calls are kept as text in one locked, process-wide list, while message boxes
 * and file dialogs are forwarded to replaceable services.
 */
#include "mfc/App.h"

#include "VmUtil/PathText.h"
#include "VmUtil/StringConv.h"
#include "mfc/WindowBackend.h"
#include "win32/Folders.h"
#include "win32/Registry.h"
#include "win32/VersionInfo.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <mutex>

namespace
{

// The application constructed last. It is not owned here: the object clears the pointer in its own
// destructor.
std::atomic<CWinApp*> g_currentApp{nullptr};

// The copy comes from malloc, so it must be released with FreeText and not with delete.
wchar_t* HeapCopy(const std::wstring& text)
{
    return ::wcsdup(text.c_str());
}

// Leaves null behind, so a second call on the same field does nothing and SetRegistryKey can free
// fields that were never set.
void FreeText(LPCWSTR& text)
{
    std::free(const_cast<wchar_t*>(text));
    text = nullptr;
}

std::wstring Text(LPCWSTR text)
{
    return text == nullptr ? std::wstring() : std::wstring(text);
}

/// The arguments this process was started with, from /proc/self/cmdline.
std::vector<std::wstring> ProcessArguments()
{
    std::vector<std::wstring> arguments;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    // The kernel ends each argument with a zero character, so splitting there keeps spaces and
    // empty arguments intact. If the file cannot be opened, the result is empty.
    while (std::getline(in, argument, '\0'))
        arguments.push_back(Kavro::to_wstring(argument));
    return arguments;
}

/// Opens (creating when `create`) the key of a profile section; null when it cannot be had.
HKEY OpenSectionKey(const CWinApp& app, LPCWSTR section, bool create)
{
    const CString path = app.GetSectionKeyPath(section);
    // No path means no registry key name has been set; the profile methods turn the null into
    // their default or FALSE.
    if (path.empty())
        return nullptr;
    HKEY key = nullptr;
    // Reading opens with KEY_READ and creates nothing, so asking for a missing setting leaves the
    // registry as it was.
    const LSTATUS status =
        create
            ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
            : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    return status == ERROR_SUCCESS ? key : nullptr;
}

// Guards g_jumpListCalls, which CJumpList objects on different threads may share.
std::mutex g_jumpListMutex;
std::vector<std::wstring> g_jumpListCalls;

void RecordJumpList(std::wstring call)
{
    std::lock_guard lock(g_jumpListMutex);
    g_jumpListCalls.push_back(std::move(call));
}

} // namespace

// ---- CCommandLineInfo

void CCommandLineInfo::ParseParam(const wchar_t* param, BOOL flag, BOOL last)
{
    (void)last;
    const std::wstring text = Text(param);
    if (flag)
    {
        // The caller has already removed the leading dash or slash. Flags other than this one are
        // ignored here; a derived class can handle its own before calling this.
        if (Kavro::EqualNoCase(text, L"nologo"))
            m_bShowSplash = FALSE;
        return;
    }
    // The first argument that is not a flag becomes the file to open; once a name is held, later
    // ones are dropped.
    if (m_strFileName.empty())
    {
        m_strFileName = text;
        m_nShellCommand = FileOpen;
    }
}

// ---- CRecentFileList

CRecentFileList::CRecentFileList(UINT start, LPCWSTR section, LPCWSTR entryFormat, int size,
                                 int maxDisplayLength)
    : m_names(static_cast<std::size_t>(std::max(size, 1))), m_section(Text(section)),
      m_entryFormat(Text(entryFormat))
{
    (void)start;
    (void)maxDisplayLength;
}

CString& CRecentFileList::operator[](int index)
{
    if (index < 0 || index >= GetSize())
        AfxThrowInvalidArgException();
    return m_names[static_cast<std::size_t>(index)];
}

const CString& CRecentFileList::operator[](int index) const
{
    if (index < 0 || index >= GetSize())
        AfxThrowInvalidArgException();
    return m_names[static_cast<std::size_t>(index)];
}

void CRecentFileList::Add(LPCWSTR path)
{
    const std::wstring name = Text(path);
    if (name.empty())
        return;
    // Paths on this system tell letter case apart, so only an exact match is the same file.
    auto existing = std::find(m_names.begin(), m_names.end(), name);
    // A new name takes over the last slot, which holds the oldest entry or an empty one. std::prev
    // is valid because the constructor makes at least one slot.
    if (existing == m_names.end())
        existing = std::prev(m_names.end());
    // Brings the chosen slot to the front and moves those before it down by one. With a, b, c:
    // adding b gives b, a, c; adding d rotates to c, a, b and then overwrites c, giving d, a, b.
    std::rotate(m_names.begin(), existing, std::next(existing));
    m_names.front() = name;
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= GetSize())
        AfxThrowInvalidArgException();
    // Later entries move up and an empty one is added at the end, so the number of slots stays
    // what the constructor set.
    m_names.erase(m_names.begin() + index);
    m_names.emplace_back();
}

// Entry names count from 1: index 0 with "File%d" gives "File1". A format without "%d" gets the
// number appended.
CString CRecentFileList::EntryName(int index) const
{
    std::wstring name = m_entryFormat;
    const auto at = name.find(L"%d");
    const std::wstring number = std::to_wstring(index + 1);
    if (at == std::wstring::npos)
        name += number;
    else
        name.replace(at, 2, number);
    return name;
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    // Entries missing from the registry come back as empty strings, which mark free slots.
    for (int i = 0; i < GetSize(); ++i)
        m_names[static_cast<std::size_t>(i)] =
            app->GetProfileStringW(m_section.c_str(), EntryName(i).c_str(), L"");
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    // The section is written afresh, so entries of a longer earlier list do not linger.
    app->WriteProfileStringW(m_section.c_str(), nullptr, nullptr);
    // Free slots are skipped but the numbers still follow the slot, so a gap in the list reads
    // back at the same place.
    for (int i = 0; i < GetSize(); ++i)
        if (!m_names[static_cast<std::size_t>(i)].empty())
            app->WriteProfileStringW(m_section.c_str(), EntryName(i).c_str(),
                                     m_names[static_cast<std::size_t>(i)].c_str());
}

// ---- CWinApp

CWinApp::CWinApp(LPCWSTR appName)
{
    std::wstring name = Text(appName);
    if (name.empty())
        name = Kavro::WideFromPath(Kavro::Win32::GetProgramPath().stem());
    m_pszAppName = HeapCopy(name);
    // From here AfxGetApp returns this object, although the constructor of a derived class has not
    // run yet.
    g_currentApp.store(this);
}

CWinApp::~CWinApp()
{
    // The exchange clears the pointer only if it still names this object, so destroying an earlier
    // application leaves a later one registered. It needs a variable because it writes the value
    // it found there on failure.
    CWinApp* self = this;
    g_currentApp.compare_exchange_strong(self, nullptr);
    delete m_pRecentFileList;
    FreeText(m_pszAppName);
    FreeText(m_pszRegistryKey);
    FreeText(m_pszProfileName);
}

int CWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    return m_exitCode;
}

int CWinApp::Run()
{
    m_exitCode =
        Kavro::Mfc::RunMessageLoop(m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : nullptr);
    return ExitInstance();
}

void CWinApp::SetCommandLine(std::vector<std::wstring> arguments)
{
    m_arguments = std::move(arguments);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    // Both sources carry the program name at index 0, which is why the loop starts at 1.
    const std::vector<std::wstring> arguments =
        m_arguments.empty() ? ProcessArguments() : m_arguments;
    for (std::size_t i = 1; i < arguments.size(); ++i)
    {
        const std::wstring& argument = arguments[i];
        const bool last = i + 1 == arguments.size();
        const bool dash = !argument.empty() && argument[0] == L'-';
        // A leading slash also begins an absolute path, so it marks a flag only when no other
        // slash follows: "/nologo" is a flag, "/home/a.txt" is a file.
        const bool slashFlag = !argument.empty() && argument[0] == L'/' &&
                               argument.find(L'/', 1) == std::wstring::npos;
        if (dash || slashFlag)
            info.ParseParam(argument.c_str() + 1, TRUE, last);
        else
            info.ParseParam(argument.c_str(), FALSE, last);
    }
}

void CWinApp::SetRegistryKey(LPCWSTR key)
{
    FreeText(m_pszRegistryKey);
    FreeText(m_pszProfileName);
    m_pszRegistryKey = HeapCopy(Text(key));
    // The profile name is a copy of the application name at this moment; changing m_pszAppName
    // later does not move the settings.
    m_pszProfileName = HeapCopy(Text(m_pszAppName));
}

// With key K, profile P and section S the result is Software\K\P\S; a null or empty section gives
// the application's own key. Empty when SetRegistryKey has not been called.
CString CWinApp::GetSectionKeyPath(LPCWSTR section) const
{
    if (m_pszRegistryKey == nullptr || *m_pszRegistryKey == L'\0' || m_pszProfileName == nullptr)
        return {};
    std::wstring path = L"Software\\" + Text(m_pszRegistryKey) + L"\\" + Text(m_pszProfileName);
    if (section != nullptr && *section != L'\0')
        path += L"\\" + Text(section);
    return path;
}

CString CWinApp::GetProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue)
{
    const CString fallback = Text(defaultValue);
    HKEY key = OpenSectionKey(*this, section, false);
    if (key == nullptr)
        return fallback;
    DWORD type = 0;
    DWORD size = 0;
    CString result = fallback;
    // The first query fetches only type and size, so that the buffer can be made to fit. A value
    // of another type yields the default.
    if (RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
    {
        // The size is in bytes. The extra zeroed character ends the text even if it was stored
        // without a terminator.
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        DWORD room = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()),
                             &room) == ERROR_SUCCESS)
        {
            // Cuts the text at its first terminator: "ab" stored with one fills 3 characters, gets
            // a buffer of 4 and is cut to 2.
            data.resize(std::wcslen(data.c_str()));
            result = data;
        }
    }
    RegCloseKey(key);
    return result;
}

BOOL CWinApp::WriteProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR value)
{
    // A null entry means the whole section. A section that does not exist counts as deleted, so
    // WriteList can clear it before the first save.
    if (entry == nullptr)
    {
        const CString path = GetSectionKeyPath(section);
        if (path.empty())
            return FALSE;
        const LSTATUS status = RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    if (value == nullptr)
        return FALSE; // deleting a single value is not offered by the registry stand-in
    HKEY key = OpenSectionKey(*this, section, true);
    if (key == nullptr)
        return FALSE;
    const std::wstring text = value;
    // The registry counts bytes and expects the terminator to be included, hence the added one.
    const LSTATUS status =
        RegSetValueExW(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

UINT CWinApp::GetProfileIntW(LPCWSTR section, LPCWSTR entry, int defaultValue)
{
    HKEY key = OpenSectionKey(*this, section, false);
    if (key == nullptr)
        return static_cast<UINT>(defaultValue);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // Only a full REG_DWORD is accepted; a number stored as text gives the default.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value))
        return static_cast<UINT>(defaultValue);
    return value;
}

BOOL CWinApp::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value)
{
    HKEY key = OpenSectionKey(*this, section, true);
    if (key == nullptr)
        return FALSE;
    // Negative numbers keep their bits: -1 is stored as 0xFFFFFFFF and becomes -1 again when the
    // caller converts the result of GetProfileIntW to int.
    const DWORD data = static_cast<DWORD>(value);
    const LSTATUS status = RegSetValueExW(key, entry, 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&data), sizeof(data));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id));
}

void CWinApp::LoadStdProfileSettings(UINT maxMru)
{
    // Allows repeated calls, each replacing the list. Zero leaves no list, and saving and adding
    // then do nothing.
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (maxMru == 0)
        return;
    m_pRecentFileList =
        new CRecentFileList(0, L"Recent File List", L"File%d", static_cast<int>(maxMru));
    // Reads through the current application's profile, so SetRegistryKey has to come first or the
    // list starts empty.
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList != nullptr)
        m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCWSTR path)
{
    if (m_pRecentFileList != nullptr)
        m_pRecentFileList->Add(path);
}

CWinApp* AfxGetApp()
{
    return g_currentApp.load();
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc && argv != nullptr; ++i)
        arguments.push_back(Kavro::to_wstring(argv[i] != nullptr ? argv[i] : ""));
    // Must precede InitInstance, where an application may call ParseCommandLine.
    app->SetCommandLine(std::move(arguments));
    if (!app->InitApplication() || !app->InitInstance())
    {
        // Initialisation may have failed before or after the main window was made, or the window
        // may already be gone, so its handle is checked first.
        if (app->m_pMainWnd != nullptr && ::IsWindow(app->m_pMainWnd->GetSafeHwnd()))
            app->m_pMainWnd->DestroyWindow();
        // ExitInstance runs on this path too, so the recent files are saved and its code is
        // returned without entering the message loop.
        return app->ExitInstance();
    }
    return app->Run();
}

// ---- CJumpList

CJumpList::CJumpList(BOOL autoCommit) : m_autoCommit(autoCommit) {}

CJumpList::~CJumpList()
{
    // An explicit CommitList sets m_committed, which keeps the commit from being recorded twice.
    if (m_autoCommit && !m_committed)
        RecordJumpList(L"CommitList");
}

BOOL CJumpList::InitializeList()
{
    RecordJumpList(L"InitializeList");
    return TRUE;
}

BOOL CJumpList::AddKnownCategory(KNOWNDESTCATEGORY category)
{
    RecordJumpList(L"AddKnownCategory|" + std::to_wstring(static_cast<int>(category)));
    return TRUE;
}

BOOL CJumpList::AddTask(LPCWSTR target, LPCWSTR commandLine, LPCWSTR title, LPCWSTR iconPath,
                        int iconIndex)
{
    // Fields are joined by bars in parameter order, with null texts left empty, for example
    // "AddTask|/bin/x||Title||0".
    RecordJumpList(L"AddTask|" + Text(target) + L"|" + Text(commandLine) + L"|" + Text(title) +
                   L"|" + Text(iconPath) + L"|" + std::to_wstring(iconIndex));
    return TRUE;
}

BOOL CJumpList::CommitList()
{
    m_committed = true;
    RecordJumpList(L"CommitList");
    return TRUE;
}

std::vector<std::wstring> CJumpList::RecordedCalls()
{
    // Returns a copy made under the lock, so the caller can read it while other threads go on
    // recording.
    std::lock_guard lock(g_jumpListMutex);
    return g_jumpListCalls;
}

void CJumpList::ClearRecordedCalls()
{
    std::lock_guard lock(g_jumpListMutex);
    g_jumpListCalls.clear();
}

// ---- Message boxes and file dialogs

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    (void)owner;
    return Kavro::Win32::GetService<Kavro::Win32::IMessageBox>()->Show(Text(text), Text(caption),
                                                                       type);
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT helpId)
{
    (void)helpId;
    const CWinApp* app = AfxGetApp();
    return MessageBoxW(nullptr, text, app != nullptr ? app->m_pszAppName : L"", type);
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension, LPCWSTR fileName,
                         DWORD flags, LPCWSTR filter, CWnd* parent, DWORD size, BOOL vistaStyle)
    : m_open(openFileDialog != FALSE), m_defaultExtension(Text(defaultExtension)),
      m_fileName(Text(fileName)), m_filter(Text(filter))
{
    (void)parent;
    (void)size;
    (void)vistaStyle;
    m_ofn.Flags = flags;
}

INT_PTR CFileDialog::DoModal()
{
    Kavro::Win32::FileDialogRequest request;
    request.open = m_open;
    request.defaultExtension = m_defaultExtension;
    request.filter = m_filter;
    request.path = m_fileName;
    const auto chosen = Kavro::Win32::GetService<Kavro::Win32::IFileDialog>()->Show(request);
    // No answer and an empty path both count as cancelled, and m_path keeps its earlier value.
    if (!chosen || chosen->empty())
        return IDCANCEL;
    m_path = m_defaultExtension.empty()
                 ? *chosen
                 : Kavro::Win32::ApplyDefaultExtension(*chosen, m_defaultExtension);
    return IDOK;
}

CString CFileDialog::GetFileName() const
{
    const auto slash = m_path.find_last_of(L'/');
    return slash == std::wstring::npos ? m_path : CString(m_path.substr(slash + 1));
}

CString CFileDialog::GetFileExt() const
{
    // Searches the file name, not the whole path, so a dot in a folder name is not taken for an
    // extension: "/a.d/file" gives an empty text, "x.tar.gz" gives "gz".
    const CString name = GetFileName();
    const auto dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? CString() : CString(name.substr(dot + 1));
}
