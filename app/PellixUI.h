#pragma once

// The program's application object: start-up and exit of the program, and the facade through
// which the whole shell reaches the project.

#include "VmData/VmSentry.h"
#include "VmUtil/KavroString.h"
#include "VmWin/App.h"
#include "app/StartupController.h"
#include "logic/PellixApp.h"

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainWindow;

class CPellixUI : public Kavro::VmWin::CApp
{
public:
    /// The exit code of a start-up that failed in the program itself (a browser sub-process
    /// ends with its own code).
    static constexpr int kStartupFailedExitCode = 1;

    CPellixUI();
    ~CPellixUI() override;

    /// Starts the browser context, crash reporting, the support library, usage logging, the
    /// profile and the jump list, then makes and shows the main window, opening the project
    /// the command line names. FALSE ends the program with ExitInstance's code: that of a
    /// browser sub-process, or kStartupFailedExitCode after an error box.
    BOOL InitInstance() override;
    /// Stops the browser context and usage logging and lets the support library go; harmless
    /// when repeated. Answers the process exit code.
    int ExitInstance() override;
    /// Shows `text` (UTF-8) in an error box, runs the exit sequence and answers 0 (FALSE) for
    /// start-up to return; the process then ends with kStartupFailedExitCode.
    int ReportFatalError(const std::string& text);

    /// The main window; null before start-up made it and once it has ended (UI thread).
    CMainWindow* GetMainWindow() const;

    // The user's preferences in the profile, kept from one project to the next (UI thread).
    // Each answers false, and logs why, when a profile write was refused or an exception
    // arose; reads of absent values give their defaults.

    /// Stores the project's design-code name under "Design Code (<number of codes>)".
    bool SaveCodePreference();
    /// The stored design-code name; empty when none is stored.
    bool ReadCodePreference(KavroString<wchar_t>& codeName);
    /// Stores the project's units and their factors, the preset named by the payload's string
    /// "unitPreset", and each precision (`PrecisionOf`) of 0 or more.
    bool SaveUnitPreferences(const rapidjson::Value& payload);
    /// Fills `units` from the stored preferences: a stored preset name ("SI", "kNm", "kipft",
    /// "kipin", exact case) selects that preset; any other name reads the stored units one by
    /// one, each defaulting to what `units` holds, and a stored unit text the unit set does not
    /// know leaves that quantity's unit and factor as they were. `preset` gets the stored name
    /// ("" when none) and `precisions` {"force", "length", "sectionDims", "stress", "strain",
    /// "mass", "temperature"}, -1 where none is stored. `found`, when given, tells whether any
    /// unit preference is stored at all.
    bool ReadUnitPreferences(std::string& preset, Kavro::Data::CUnit& units,
                             rapidjson::Value& precisions,
                             rapidjson::Document::AllocatorType& allocator,
                             bool* found = nullptr);
    /// `ReadUnitPreferences` on a copy of the project's units, which the project then takes
    /// when they differ from its own: `beforeChange` runs first (results worked out in the old
    /// units are cleared there), then, in one pause of the background analysis, the project
    /// takes the units and its sections are updated for them. UI thread only.
    bool LoadUnitPreferences(std::string& preset, rapidjson::Value& precisions,
                             rapidjson::Document::AllocatorType& allocator, bool* found = nullptr,
                             const std::function<void()>& beforeChange = {});
    /// The integer "precision" of the object `payload[key]`; -1 when there is none.
    static int PrecisionOf(const rapidjson::Value& payload, const char* key);
    /// Replaces the project by a new one made from the stored design code and units, and
    /// answers true with the stored preset and precisions; answers false after making the
    /// default project when no design code, or one the data library does not offer, is stored,
    /// or the preferences could not be read.
    bool NewProjectFromPreferences(std::string& preset, rapidjson::Value& precisions,
                                   rapidjson::Document::AllocatorType& allocator);

    std::shared_ptr<Pellix::CStartupController> m_pStartupController;
    /// The registry sections of the preferences.
    KavroString<wchar_t> m_preferencesSection{L"Preferences"};
    KavroString<wchar_t> m_unitPreferencesSection{L"Preferences\\Unit"};
    /// Holds the project for the whole run.
    Kavro::PellixApp m_pellixApp;
    Kavro::VmSentry m_crashReporter;

private:
    /// Step of start-up: false when start-up must end (the exit code is set).
    bool StartBrowserContext();
    void StartUsageLogging(const std::string& projectKey, bool paidUser);
};

/// The running application object; null when there is none or it is not the program's.
CPellixUI* GetPellixUI();

/// The first entries of the application's recent-file list in list order, at most 6 and at
/// most as many as the list holds (unused entries are empty texts); none without a list.
std::vector<KavroString<wchar_t>> GetRecentFileList(CWinApp& app);
/// Puts `path` at the top of the application's recent-file list, when it has one, and writes
/// the list to the profile at once.
void AddToRecentFileList(CWinApp& app, const std::wstring& path);
