/*
 * Reads the clipboard's text through the IClipboard service, which Get looks up on each call, so
 * the object itself keeps no clipboard state.
 */
#include "support/ClipBoard.h"

#include "support/Diagnostics.h"

#include "win32/Services.h"

namespace Dunmere
{

CClipBoard::CClipBoard(HWND& hOwner) : m_hOwner(hOwner)
{
    PrintDiagnostic(L"Dunmere::CClipBoard::CClipBoard()\n");
}

CClipBoard::~CClipBoard()
{
    PrintDiagnostic(L"Dunmere::CClipBoard::~CClipBoard()\n");
    ReleaseAllocation();
}

bool CClipBoard::Get(std::wstring& text)
{
    PrintDiagnostic(L"Dunmere::CClipBoard::Get(...)\n");
    const auto clipboard = Kavro::Win32::GetService<Kavro::Win32::IClipboard>();
    if (!clipboard)
        return false;
    const std::optional<std::wstring> content = clipboard->GetText();
    if (!content)
        return false;
    // Assigning from c_str() stops at the first NUL: the five characters "ab", NUL, "cd" arrive as
    // "ab".
    text.assign(content->c_str());
    return true;
}

void CClipBoard::ReleaseAllocation()
{
    // Nothing is held between calls: the text is copied out within Get.
    PrintDiagnostic(L"Dunmere::CClipBoard::ReleaseAllocation()\n");
}

} // namespace Dunmere
