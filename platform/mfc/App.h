#pragma once

// The MFC-shaped application object and what start-up calls around it: the command line, the
// profile on the registry stand-in, the recent-file list, the jump list, message boxes and file
// dialogs.
//
// Profile. After SetRegistryKey(key), the profile of section S lives in the user hive under
//   HKEY_CURRENT_USER "Software\<key>\<m_pszProfileName>\<S>"
// where the profile name is the application name at the time of SetRegistryKey. Strings are
// REG_SZ, integers REG_DWORD. Without a registry key there is no profile here (MFC would use an
// INI file): reads answer the default and writes answer FALSE.
//
// Recent files. LoadStdProfileSettings(n) makes a list of n entries kept in the section
// "Recent File List" as "File1" ... "Filen" (REG_SZ), most recent first.
//
// Command line. The program's arguments come from AfxWinMain (or SetCommandLine); argument 0
// is the program. An argument starting with "-" or "/" is a flag with that one character
// removed; but an argument starting with "/" that holds another "/" is an absolute path, since
// on this system such a parameter names a file, never a switch.

#include "VmUtil/KavroString.h"
#include "mfc/Exceptions.h"
#include "mfc/Wnd.h"
#include "win32/Services.h"

#include <memory>
#include <string>
#include <vector>

// The framework's truth values, spelled as GLib spells them, so either header may come first.
#ifndef FALSE
#define FALSE (0)
#endif
#ifndef TRUE
#define TRUE (!FALSE)
#endif

using CString = KavroString<wchar_t>;
using CStringW = KavroString<wchar_t>;
using CStringA = KavroString<char>;

class CCommandLineInfo
{
public:
    enum
    {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    };

    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;

    /// One parameter: `param` without its leading "-" or "/", `flag` whether it had one, `last`
    /// whether it is the last parameter. The first parameter that is not a flag becomes
    /// m_strFileName (and the shell command FileOpen); "nologo" clears m_bShowSplash; other
    /// flags are ignored.
    virtual void ParseParam(const wchar_t* param, BOOL flag, BOOL last);

    BOOL m_bShowSplash = TRUE;
    int m_nShellCommand = FileNew;
    CString m_strFileName;
};

class CRecentFileList
{
public:
    /// A list of `size` entries (at least 1) read from and written to `section` with the value
    /// names made from `entryFormat` ("File%d", numbered from 1).
    CRecentFileList(UINT start, LPCWSTR section, LPCWSTR entryFormat, int size,
                    int maxDisplayLength = 0);
    virtual ~CRecentFileList() = default;

    /// The number of entries the list holds room for.
    int GetSize() const { return static_cast<int>(m_names.size()); }
    /// The entry at `index` (empty when unused); an index outside 0 .. GetSize() - 1 raises
    /// CInvalidArgException.
    CString& operator[](int index);
    const CString& operator[](int index) const;
    /// Puts `path` at the top; an equal entry already there moves up, and the oldest entry
    /// drops off a full list. An empty path changes nothing.
    virtual void Add(LPCWSTR path);
    virtual void Remove(int index);
    /// Replaces the entries by those of the profile of the current application.
    virtual void ReadList();
    /// Writes the entries to the profile of the current application.
    virtual void WriteList();

private:
    CString EntryName(int index) const;

    std::vector<CString> m_names;
    CString m_section;
    CString m_entryFormat;
};

class CWinApp : public CObject
{
public:
    /// The application name is `appName`, or the program's file name without its extension.
    explicit CWinApp(LPCWSTR appName = nullptr);
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    ~CWinApp() override;

    virtual BOOL InitApplication() { return TRUE; }
    virtual BOOL InitInstance() { return TRUE; }
    /// Saves the standard profile settings; answers the exit code of the message loop (0
    /// when it has not run). Harmless when called again.
    virtual int ExitInstance();
    /// Runs the message loop until the main window is gone or a quit is posted, then
    /// ExitInstance; answers its result.
    virtual int Run();

    /// Parses the program's arguments into `info` through its ParseParam.
    void ParseCommandLine(CCommandLineInfo& info);
    /// The program's arguments, argument 0 the program (AfxWinMain sets them).
    void SetCommandLine(std::vector<std::wstring> arguments);

    /// Keeps the profile in the registry under "Software\<key>\<application name>".
    void SetRegistryKey(LPCWSTR key);
    CString GetProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue = nullptr);
    /// Writes a REG_SZ value; a null entry deletes the section (when it has no sub-keys).
    BOOL WriteProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR value);
    /// The REG_DWORD value as a signed int; the default when missing or of another type.
    UINT GetProfileIntW(LPCWSTR section, LPCWSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value);
    CString GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue = nullptr)
    {
        return GetProfileStringW(section, entry, defaultValue);
    }
    BOOL WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value)
    {
        return WriteProfileStringW(section, entry, value);
    }
    UINT GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue)
    {
        return GetProfileIntW(section, entry, defaultValue);
    }
    /// The key path of a section: "Software\<key>\<profile name>\<section>"; empty without a
    /// registry key.
    CString GetSectionKeyPath(LPCWSTR section) const;

    /// The program's icon `id` (LoadIconW with the program's instance).
    HICON LoadIcon(UINT id) const;

    /// Makes the recent-file list of `maxMru` entries (none for 0) and reads it.
    void LoadStdProfileSettings(UINT maxMru = 4);
    /// Writes the recent-file list, when there is one.
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(LPCWSTR path);

    /// Heap texts (malloc): a program may free m_pszAppName and put its own wcsdup copy in
    /// its place, as it may with MFC.
    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;
    LPCWSTR m_pszProfileName = nullptr;
    CWnd* m_pMainWnd = nullptr;
    CRecentFileList* m_pRecentFileList = nullptr;
    HINSTANCE m_hInstance = nullptr;

protected:
    int m_exitCode = 0;

private:
    std::vector<std::wstring> m_arguments;
};

class CWinAppEx : public CWinApp
{
public:
    explicit CWinAppEx(BOOL resourceSmartUpdate = FALSE, LPCWSTR appName = nullptr)
        : CWinApp(appName)
    {
        (void)resourceSmartUpdate;
    }
};

/// The application object made last and still alive; null when there is none.
CWinApp* AfxGetApp();
/// The framework's entry: keeps the arguments, runs InitApplication and InitInstance of the
/// application object and then its message loop; when start-up fails, ExitInstance runs all
/// the same. Answers the exit code; -1 when there is no application object.
int AfxWinMain(int argc, char** argv);

// Jump lists: a desktop feature this system does not have. The calls are recorded and
// nothing else happens.
enum KNOWNDESTCATEGORY
{
    KDC_FREQUENT = 1,
    KDC_RECENT = 2
};

class CJumpList
{
public:
    explicit CJumpList(BOOL autoCommit = TRUE);
    ~CJumpList();

    BOOL InitializeList();
    BOOL AddKnownCategory(KNOWNDESTCATEGORY category);
    BOOL AddTask(LPCWSTR target, LPCWSTR commandLine, LPCWSTR title, LPCWSTR iconPath,
                 int iconIndex);
    BOOL CommitList();

    /// What was asked of jump lists in this process, one text per call ("AddTask|<target>|
    /// <arguments>|<title>|<icon path>|<icon index>"), oldest first.
    static std::vector<std::wstring> RecordedCalls();
    static void ClearRecordedCalls();

private:
    BOOL m_autoCommit;
    bool m_committed = false;
};

/// Shows a message box through the current message-box service, captioned with the
/// application name; answers the button chosen (ID*).
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
inline int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    return MessageBoxW(owner, text, caption, type);
}

// File-dialog flags (Windows' values). The dialog service asks for the confirmations the
// flags name.
inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAMEW
{
    DWORD Flags = 0;
};

class CFileDialog
{
public:
    /// `filter`: "Label|patterns|...||"; `fileName`: the initial name or folder ("*.pxs"
    /// asks for a pick).
    explicit CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension = nullptr,
                         LPCWSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCWSTR filter = nullptr, CWnd* parent = nullptr, DWORD size = 0,
                         BOOL vistaStyle = TRUE);
    virtual ~CFileDialog() = default;

    /// IDOK with a path chosen (the default extension added to a name without one), else
    /// IDCANCEL.
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_path; }
    /// The chosen file's name with its extension.
    CString GetFileName() const;
    /// The chosen file's extension without the dot.
    CString GetFileExt() const;

    OPENFILENAMEW m_ofn;

private:
    bool m_open;
    CString m_defaultExtension;
    CString m_fileName;
    CString m_filter;
    CString m_path;
};
