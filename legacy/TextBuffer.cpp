/*
 * Cuts the in-memory text into lines.
 */
#include "legacy/TextBuffer.h"

namespace Kavro::Util
{

bool CTextBuffer::ReadLine(CString& line) const
{
    const int n = m_text.GetLength();
    if (m_position >= n)
    {
        line.clear();
        return false;
    }
    // The position rests on the last line end, -1 at first, so the next line starts one further.
    const int start = m_position + 1;
    m_position = start;
    while (m_position < n && m_text[static_cast<size_t>(m_position)] != m_endOfLine)
        ++m_position;
    line = m_text.Mid(start, m_position - start);
    return true;
}

} // namespace Kavro::Util
