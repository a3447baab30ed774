/*
 * Stores doubles as text in the current application's profile and reads them back, falling back to
 * the caller's default for text that does not parse completely.
 */
#include "VmWin/App.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace Kavro::VmWin
{

int CApp::ExitInstance()
{
    return CWinAppEx::ExitInstance();
}

BOOL CApp::WriteProfileDouble(LPCWSTR section, LPCWSTR entry, double value)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return FALSE;
    char buffer[64];
    std::string text;
    // Gives every NaN one spelling, whatever its sign or payload, which from_chars reads back.
    if (std::isnan(value))
        text = "nan";
    else
    {
        // The shortest form that reads back to the same value.
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        text.assign(buffer, result.ptr);
    }
    return app->WriteProfileStringW(section, entry, std::wstring(text.begin(), text.end()).c_str());
}

double CApp::GetProfileDouble(LPCWSTR section, LPCWSTR entry, double defaultValue)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return defaultValue;
    const std::wstring wide = app->GetProfileStringW(section, entry, L"");
    std::string text;
    for (wchar_t c : wide)
    {
        // Only printable ASCII survives the narrowing cast unchanged.
        if (c < 0x20 || c > 0x7E)
            return defaultValue;
        text.push_back(static_cast<char>(c));
    }
    if (text.empty())
        return defaultValue;
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "1.5x" gives the default, as does a value out of
    // range.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return defaultValue;
    return value;
}

} // namespace Kavro::VmWin
