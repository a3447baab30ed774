/*
 * Keeps the design code and the unit settings in the user's profile and brings them back, either
 * into the open project or into a new one. The save, read and load methods of CPellixUI do the
 * profile work and turn an exception into a logged error and false; the CMainWindow methods call
 * them, answer the page and show the outcome. ReadUnitPreferences serves both ways back:
 * LoadUnitPreferences applies its units to the open project, NewProjectFromPreferences hands them
 * to a new one. One table of quantities drives writing and reading, so both sides use the same
 * value names.
 */
#include "app/MainWindow.h"
#include "app/PellixUI.h"

#include "VmData/CConcCode.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "VmWin/App.h"
#include "win32/Log.h"

#include <rapidjson/document.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace
{

using Kavro::Data::CUnit;

/// One quantity of the stored unit preferences: its value names in the profile, its unit
/// dimension and its member name in the page's unit JSON. Written and read in this order.
struct UnitQuantity
{
    // Holds the unit's text. Empty or absent means that no unit is stored, and the reader then
    // keeps the unit it started with.
    const wchar_t* unitValue;
    const wchar_t* factorValue;
    // Written only when the page sends a precision of 0 or more, so a reader must expect it to be
    // absent.
    const wchar_t* precisionValue;
    int dimension;
    // Used by reference as a JSON member name, so it must point to text that outlives the
    // documents, as a literal does.
    const char* key;
};

// Bar diameters have no row: ReadUnitPreferences gives DIM_BAR the unit and factor of DIM_SECTION.
// The array size is part of the type and has to grow with a new row.
constexpr std::array<UnitQuantity, 7> kUnitQuantities{{
    {L"Force", L"Force factor", L"Force precision", Kavro::DIM_FORCE, "force"},
    {L"Length", L"Length factor", L"Length precision", Kavro::DIM_LENGTH, "length"},
    {L"Section Dimensions", L"Section Dimensions factor", L"Section Dimensions precision",
     Kavro::DIM_SECTION, "sectionDims"},
    {L"Stress", L"Stress factor", L"Stress precision", Kavro::DIM_STRESS, "stress"},
    {L"Strain", L"Strain factor", L"Strain precision", Kavro::DIM_STRAIN, "strain"},
    {L"Mass", L"Mass factor", L"Mass precision", Kavro::DIM_MASS, "mass"},
    {L"Temperature", L"Temperature factor", L"Temperature precision", Kavro::DIM_TEMPERATURE,
     "temperature"},
}};

// Shares the profile section with the quantities' values, so no row of the table may use this
// name.
constexpr const wchar_t* kPresetValue = L"_Preset";

/// Selects the preset named exactly `name`; false for any other name.
bool SelectPreset(const std::wstring& name, CUnit& units)
{
    // The comparison is case-sensitive: "si" or an empty name leaves `units` untouched and returns
    // false, and the caller then goes by the stored quantities.
    if (name == L"SI")
        units.SetUnitSi();
    else if (name == L"kNm")
        units.SetUnitkNm();
    else if (name == L"kipft")
        units.SetUnitKipft();
    else if (name == L"kipin")
        units.SetUnitKipin();
    else
        return false;
    return true;
}

void LogPreferenceError(const std::string& what)
{
    Kavro::Win32::Log(Kavro::Win32::LogLevel::Error, what);
}

} // namespace

// Stores the code by its name, not by an ID. NewProjectFromPreferences looks the name up again
// before it makes a project with it.
bool CPellixUI::SaveCodePreference()
{
    try
    {
        const KavroString<wchar_t> name = m_pellixApp.pData()->concreteCode().String();
        // A refused write shows in the return value and not as an exception, hence this branch
        // with its own log text.
        if (!WriteProfileStringW(m_preferencesSection.c_str(),
                                 Kavro::Data::CPellixData::DesignCodeRegistryKey().c_str(),
                                 name.c_str()))
        {
            LogPreferenceError("The design-code preference could not be written to the profile");
            return false;
        }
        return true;
    }
    catch (const std::exception& error)
    {
        LogPreferenceError(std::string("The design-code preference was not saved: ") +
                           error.what());
        return false;
    }
}

// True says only that nothing was thrown. With no stored code `codeName` comes back empty and the
// result is still true, so the caller has to test the name.
bool CPellixUI::ReadCodePreference(KavroString<wchar_t>& codeName)
{
    try
    {
        codeName = GetProfileStringW(m_preferencesSection.c_str(),
                                     Kavro::Data::CPellixData::DesignCodeRegistryKey().c_str(), L"");
        return true;
    }
    catch (const std::exception& error)
    {
        LogPreferenceError(std::string("The design-code preference was not read: ") +
                           error.what());
        return false;
    }
}

// For the key "length", {"length": {"precision": 3}} gives 3. A missing member, a member that is
// not an object, or a precision that is not an int, such as 2.5 or "3", gives -1, which
// SaveUnitPreferences takes as nothing to write. A negative number is passed on as it is and has
// the same effect there.
int CPellixUI::PrecisionOf(const rapidjson::Value& payload, const char* key)
{
    // FindMember may be called only on an object, hence a type test before either lookup.
    if (!payload.IsObject())
        return -1;
    const auto member = payload.FindMember(key);
    if (member == payload.MemberEnd() || !member->value.IsObject())
        return -1;
    const auto precision = member->value.FindMember("precision");
    if (precision == member->value.MemberEnd() || !precision->value.IsInt())
        return -1;
    return precision->value.GetInt();
}

// Units and factors come from the project; the payload supplies just the preset name and the
// precisions. A payload that is not an object therefore still saves the units.
bool CPellixUI::SaveUnitPreferences(const rapidjson::Value& payload)
{
    try
    {
        const CUnit units = m_pellixApp.pData()->Units();
        const wchar_t* section = m_unitPreferencesSection.c_str();
        // Every value is written even after a refusal, so that one refused value loses no more.
        bool written = true;
        if (payload.IsObject())
        {
            const auto preset = payload.FindMember("unitPreset");
            if (preset != payload.MemberEnd() && preset->value.IsString())
            {
                const std::wstring name = Kavro::to_wstring(
                    std::string_view(preset->value.GetString(), preset->value.GetStringLength()));
                // The write stands to the left of `&& written`. The other way round, one refusal
                // would short-circuit the later writes.
                written = WriteProfileStringW(section, kPresetValue, name.c_str()) && written;
            }
        }
        for (const UnitQuantity& quantity : kUnitQuantities)
        {
            const KavroString<wchar_t> text = units.UnitString(quantity.dimension, false);
            written = WriteProfileStringW(section, quantity.unitValue, text.c_str()) && written;
            written = Kavro::VmWin::CApp::WriteProfileDouble(section, quantity.factorValue,
                                                             units.Conversion(quantity.dimension)) &&
                      written;
            // Without a precision from the page, the one stored by an earlier save stays in the
            // profile.
            const int precision = PrecisionOf(payload, quantity.key);
            if (precision >= 0)
                written = WriteProfileInt(section, quantity.precisionValue, precision) && written;
        }
        if (!written)
            LogPreferenceError("The unit preferences could not all be written to the profile");
        return written;
    }
    catch (const std::exception& error)
    {
        LogPreferenceError(std::string("The unit preferences were not saved: ") + error.what());
        return false;
    }
}

// Reads the stored settings without touching the project. `units` comes in as the set to start
// from, so a quantity without stored values keeps its unit. `precisions` becomes an object with a
// member for each row of the table, -1 where none is stored. `preset` is filled early and may have
// changed even when the result is false.
bool CPellixUI::ReadUnitPreferences(std::string& preset, CUnit& units,
                                    rapidjson::Value& precisions,
                                    rapidjson::Document::AllocatorType& allocator, bool* found)
{
    try
    {
        const wchar_t* section = m_unitPreferencesSection.c_str();
        bool anything = false;
        const std::wstring presetName = GetProfileStringW(section, kPresetValue, L"");
        anything = anything || !presetName.empty();
        preset = Kavro::to_string(presetName);

        // The changes go into a copy, so an exception halfway cannot leave the caller with a
        // mixture of old and new units.
        CUnit read = units;
        // With a known preset, the preset's units stand and the stored units and factors are not
        // applied. The loop still looks at them to find out whether anything is stored.
        const bool isPreset = SelectPreset(presetName, read);
        for (const UnitQuantity& quantity : kUnitQuantities)
        {
            const std::wstring stored = GetProfileStringW(section, quantity.unitValue, L"");
            // NaN as the default tells a missing factor from a stored number, 0 included.
            const double factor = Kavro::VmWin::CApp::GetProfileDouble(
                section, quantity.factorValue, std::numeric_limits<double>::quiet_NaN());
            anything = anything || !stored.empty() || !std::isnan(factor);
            if (isPreset)
                continue;
            // Without a stored unit the current one is set again, so that a factor stored on its
            // own can still be applied to it.
            const std::wstring text =
                stored.empty() ? std::wstring(read.UnitString(quantity.dimension, false)) : stored;
            // A factor belongs to its unit: a unit the set does not know keeps the quantity
            // as it was rather than scale the current unit by another unit's factor.
            if (!read.SetUnitString(quantity.dimension, text))
                continue;
            if (!std::isnan(factor))
                read.SetUnitFactor(quantity.dimension, factor);
            // Bar diameters are given in the section dimensions' unit, as in every preset;
            // otherwise a 20 mm bar would read as 20 m.
            if (quantity.dimension == Kavro::DIM_SECTION && read.SetUnitString(Kavro::DIM_BAR, text) &&
                !std::isnan(factor))
                read.SetUnitFactor(Kavro::DIM_BAR, factor);
        }

        rapidjson::Value values(rapidjson::kObjectType);
        for (const UnitQuantity& quantity : kUnitQuantities)
        {
            // A missing value and a negative one both end as -1: a stored 3 stays 3, a stored -4
            // becomes -1. The page thus has one mark for "no precision".
            int precision = static_cast<int>(GetProfileIntW(section, quantity.precisionValue, -1));
            if (precision < 0)
                precision = -1;
            anything = anything || precision >= 0;
            // StringRef keeps a pointer to the table's literal and copies nothing, which works
            // because the table lives as long as the program.
            values.AddMember(rapidjson::StringRef(quantity.key), precision, allocator);
        }

        units = read;
        // The move hands over memory from `allocator`, so `precisions` has to belong to the
        // document that owns this allocator.
        precisions = std::move(values);
        if (found != nullptr)
            *found = anything;
        return true;
    }
    catch (const std::exception& error)
    {
        LogPreferenceError(std::string("The unit preferences were not read: ") + error.what());
        return false;
    }
}

// Applies the stored units to the open project. `beforeChange` runs only when the units differ
// from the project's, and before they are replaced, so the caller can both clear results and learn
// that a change takes place. True also covers the case where there was nothing to change.
bool CPellixUI::LoadUnitPreferences(std::string& preset, rapidjson::Value& precisions,
                                    rapidjson::Document::AllocatorType& allocator, bool* found,
                                    const std::function<void()>& beforeChange)
{
    try
    {
        Kavro::Data::CPellixData& data = *m_pellixApp.pData();
        CUnit units = data.Units();
        if (!ReadUnitPreferences(preset, units, precisions, allocator, found))
            return false;
        if (units == data.Units())
            return true;
        // Taken before the units change. The sections are told of the change with it; a
        // profile without a unit is given the millimetre it is read in, whatever it says.
        const std::wstring unitLabel = data.Units().UnitString(Kavro::DIM_SECTION, true);
        // Has to run before the pause below begins: the callback resets task results, which pauses
        // the analysis by itself, and pauses do not nest.
        if (beforeChange)
            beforeChange();
        // The analysis pass reads the units and the sections: it sees both old or both new.
        const AnalysisCasePauser pause;
        data.SetUnits(units);
        m_pellixApp.updateSections(false, unitLabel);
        return true;
    }
    catch (const std::exception& error)
    {
        LogPreferenceError(std::string("The unit preferences were not loaded: ") + error.what());
        return false;
    }
}

// True means that the project was made from the preferences. Otherwise New() is called without
// arguments and false returned, even if units were read: stored units without a usable code name
// are dropped. `preset` and `precisions` may be filled all the same, so the caller should use them
// only on true.
bool CPellixUI::NewProjectFromPreferences(std::string& preset, rapidjson::Value& precisions,
                                          rapidjson::Document::AllocatorType& allocator)
{
    CUnit units = m_pellixApp.pData()->Units();
    KavroString<wchar_t> codeName;
    const bool read = ReadUnitPreferences(preset, units, precisions, allocator) &&
                      ReadCodePreference(codeName);
    // A name stored by another version that this data library does not offer would make a
    // project without a design code.
    if (read && !codeName.empty() && Kavro::Data::Design::CConcCode::CodeID(codeName, -1) >= 0)
    {
        m_pellixApp.New(codeName, units);
        return true;
    }
    m_pellixApp.New();
    return false;
}

void CMainWindow::SendUnitsWithPrecisions(const std::string& preset,
                                          const rapidjson::Value& precisions)
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    rapidjson::Value units(rapidjson::kObjectType);
    // Without an application object `units` stays an empty object, and the message is sent all the
    // same.
    if (CPellixUI* ui = GetPellixUI())
        units = ui->m_pellixApp.pData()->UnitsToJson(allocator);
    document.AddMember("units", units, allocator);
    // The text is copied with this document's allocator, and so are the precisions below, because
    // their original belongs to the caller's document and is const.
    document.AddMember("preset", rapidjson::Value(preset.c_str(), allocator), allocator);
    // The page reads this key with its spelling.
    document.AddMember("precisisons", rapidjson::Value(precisions, allocator), allocator);
    m_browser.ExecuteJavaScript("setUnitsWithPrecisions",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
}

// On false a project has already been created with New(), but neither a specification nor units
// have been sent from here; that is left to the caller.
bool CMainWindow::NewProjectFromPreferences()
{
    CPellixUI* ui = GetPellixUI();
    if (ui == nullptr)
        throw std::runtime_error("The program's application object is missing.");
    // Serves both as the value to fill and as the owner of its memory, so it has to live until the
    // message is sent.
    rapidjson::Document precisions(rapidjson::kObjectType);
    std::string preset;
    if (!ui->NewProjectFromPreferences(preset, precisions, precisions.GetAllocator()))
        return false;
    SendSpecification();
    SendUnitsWithPrecisions(preset, precisions);
    return true;
}

// ---- Rows of the page-message dispatcher ---------------------------------------------------------

CMainWindow::RowEnd CMainWindow::HandleLoadUnitPreferences(const std::wstring& /*name*/,
                                                           rapidjson::Document& /*payload*/)
{
    CPellixUI* ui = GetPellixUI();
    rapidjson::Document precisions(rapidjson::kObjectType);
    std::string preset;
    // `found` says that the profile held something, `changed` that the project's units were
    // replaced. Stored units equal to the current ones give found = true and changed = false: the
    // page still gets the preset and precisions, but the results are kept.
    bool found = false;
    bool changed = false;
    // Results worked out in the old units would be shown under the new ones: they are cleared
    // before the units change, as for a change of units from the page.
    const auto clearResults = [&]
    {
        changed = true;
        ResetAllTaskResults();
    };
    if (!ui->LoadUnitPreferences(preset, precisions, precisions.GetAllocator(), &found,
                                 clearResults))
    {
        ShowSnackbar("The unit preferences could not be loaded", 1);
        return RowEnd::Finish;
    }
    // An empty profile is not an error, so no snackbar is shown.
    if (!found)
        return RowEnd::Finish;

    SendUnitsWithPrecisions(preset, precisions);
    // The sections and the modified state need refreshing only when the units were replaced.
    if (changed)
    {
        SendSections();
        UpdateModifiedState();
    }
    ShowSnackbar("Unit preferences loaded!", 0);
    return RowEnd::Finish;
}

// A missing application object counts as a failed save and gives the same message.
CMainWindow::RowEnd CMainWindow::HandleSaveCodePreference(const std::wstring& /*name*/,
                                                          rapidjson::Document& /*payload*/)
{
    CPellixUI* ui = GetPellixUI();
    if (ui != nullptr && ui->SaveCodePreference())
        ShowSnackbar("Design code preference saved", 0);
    else
        ShowSnackbar("The design code preference could not be saved", 1);
    return RowEnd::Finish;
}

// A single refused value brings up the error message, although the accepted values are already in
// the profile.
CMainWindow::RowEnd CMainWindow::HandleSaveUnitPreferences(const std::wstring& /*name*/,
                                                           rapidjson::Document& payload)
{
    CPellixUI* ui = GetPellixUI();
    if (ui != nullptr && ui->SaveUnitPreferences(payload))
        ShowSnackbar("Unit preferences saved", 0);
    else
        ShowSnackbar("The unit preferences could not be saved", 1);
    return RowEnd::Finish;
}
