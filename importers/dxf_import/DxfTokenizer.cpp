/*
 * Splits an ASCII DXF text into pairs of a group-code line and a value line, using a line reader
 * with fixed bounds that works directly on the stream buffer. Both lines of a pair pass through
 * the same member string, so the first must be parsed before the second is read. Exceeding a bound
 * is remembered and blocks further reading, while a plain end of text shows only in the stream
 * state.
 */
#include "importers/dxf_import/DxfTokenizer.h"

#include "importers/dxf_import/detail/DxfLimits.h"
#include "importers/dxf_import/detail/DxfText.h"

#include <streambuf>

namespace Kavro::dxf_import
{

DxfTokenizer::DxfTokenizer(std::istream& in) : m_in(in)
{
}

std::optional<DxfTag> DxfTokenizer::Next()
{
    if (!ReadLine(m_line))
    {
        return std::nullopt;
    }
    DxfTag tag;
    // Taken before the value line is read, because reading it moves the counter on.
    tag.lineNumber = m_lineCounter;
    tag.groupCode = ParseGroupCode(m_line);
    if (ReadLine(m_line))
    {
        tag.value = std::string(TrimWhitespace(m_line));
    }
    else if (m_readFailure)
    {
        // The value line was cut off: a tag with half its value would be read as something else.
        return std::nullopt;
    }
    return tag;
}

bool DxfTokenizer::ReadLine(std::string& line)
{
    line.clear();
    // Both ways of stopping last: a stored failure or a stream no longer good makes each later
    // call return at once.
    if (m_readFailure || !m_in.good())
    {
        return false;
    }
    // Tested before the counter is raised, so it cannot overflow.
    if (m_lineCounter == detail::kMaxLineCount)
    {
        m_readFailure = DxfDiagnostic{kDxfError, m_lineCounter, "", "",
                                      "The DXF text has more than " +
                                          std::to_string(detail::kMaxLineCount) +
                                          " lines; reading stopped.",
                                      "Ensure the DXF file is a valid ASCII DXF."};
        return false;
    }
    std::streambuf* buffer = m_in.rdbuf();
    if (buffer == nullptr)
    {
        m_in.setstate(std::ios_base::badbit);
        return false;
    }
    // Read by hand rather than with getline so that a text without line ends cannot make the
    // line grow without bound.
    bool readAny = false;
    for (;;)
    {
        const std::streambuf::int_type c = buffer->sbumpc();
        if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof()))
        {
            // Taking characters straight from the buffer does not touch the stream state, so it is
            // set here. In "0\nEOF" the last line has no line end but still counts as a line; only
            // an end with nothing read is a failure.
            m_in.setstate(readAny ? std::ios_base::eofbit
                                  : std::ios_base::eofbit | std::ios_base::failbit);
            if (!readAny)
            {
                return false;
            }
            break;
        }
        readAny = true;
        const char ch = std::streambuf::traits_type::to_char_type(c);
        if (ch == '\n')
        {
            break;
        }
        // Tested before the character is added, so a line of exactly the maximum length passes. A
        // '\r' counts towards it, being removed only later.
        if (line.size() >= detail::kMaxLineLength)
        {
            // The current line has not been counted yet, hence the 1 added to the line number.
            m_readFailure = DxfDiagnostic{kDxfError, m_lineCounter + 1, "", "",
                                          "Line is longer than " +
                                              std::to_string(detail::kMaxLineLength) +
                                              " characters; reading stopped.",
                                          "Ensure the DXF file is a valid ASCII DXF."};
            line.clear();
            return false;
        }
        line.push_back(ch);
    }
    ++m_lineCounter;
    // Needed for texts with "\r\n" line ends, since `TrimWhitespace` removes only spaces and tabs.
    TrimCarriageReturn(line);
    return true;
}

std::int32_t DxfTokenizer::ParseGroupCode(const std::string& line)
{
    const std::string_view trimmed = TrimWhitespace(line);
    if (trimmed.empty())
    {
        return -1;
    }
    return TryParseInt(trimmed).value_or(-1);
}

void DxfTokenizer::TrimCarriageReturn(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
    {
        line.pop_back();
    }
}

std::string_view DxfTokenizer::TrimWhitespace(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
    {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1]))
    {
        --end;
    }
    // The view points into the caller's text and is valid only as long as that text is unchanged;
    // `Next` therefore copies it into the tag. A text of blanks alone gives an empty view.
    return text.substr(begin, end - begin);
}

} // namespace Kavro::dxf_import
