#pragma once

// An in-memory text read and written line by line, standing in for a text file when the keyword
// text files work on a string.

#include "PxExport.h"
#include "mfc/App.h"

namespace Kavro::Util
{

class PXDATA_API CTextBuffer
{
public:
    CTextBuffer() = default;
    CTextBuffer(const CTextBuffer&) = default;
    CTextBuffer& operator=(const CTextBuffer&) = default;
    virtual ~CTextBuffer() = default;

    void SetSeparator(wchar_t separator) { m_separator = separator; }
    wchar_t Separator() const { return m_separator; }
    void SetEndOfLine(wchar_t endOfLine) { m_endOfLine = endOfLine; }
    wchar_t EndOfLine() const { return m_endOfLine; }

    /// Replaces the text; reading starts again at its beginning.
    void SetBuffer(const CString& text)
    {
        m_text = text;
        m_position = -1;
    }
    const CString& Buffer() const { return m_text; }
    /// Appends `line` as it is (no line end is added).
    bool WriteLine(const CString& line)
    {
        m_text += line;
        return true;
    }
    /// The next line without its line end; false with `line` empty when the text is used up. A
    /// text ending in a line end yields one last empty line.
    bool ReadLine(CString& line) const;

private:
    CString m_text;
    mutable int m_position = -1;
    wchar_t m_separator = L',';
    wchar_t m_endOfLine = L'\n';
};

} // namespace Kavro::Util
