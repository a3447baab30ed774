#pragma once

// The text the clipboard holds, read on behalf of one window. The clipboard is the user service
// of win32/Services.h (GTK in the program, a double in tests).

#include "mfc/WinTypes.h"

#include <string>

namespace Dunmere
{

class CClipBoard
{
public:
    explicit CClipBoard(HWND& hOwner);
    virtual ~CClipBoard();
    CClipBoard(const CClipBoard&) = delete;
    CClipBoard& operator=(const CClipBoard&) = delete;

    /// The clipboard's text up to its first NUL; false, with `text` left as it was, when the
    /// clipboard holds no text or cannot be read.
    bool Get(std::wstring& text);

private:
    void ReleaseAllocation();

    HWND m_hOwner;
};

} // namespace Dunmere
