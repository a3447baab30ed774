/*
 * Converts CefString between its stored UTF-16 and the UTF-8 or wide text callers use. Every
 * conversion passes through single code points: the To methods decode m_text with DecodeUtf16 and
 * append each result, while the From methods clear m_text and rebuild it through AppendUtf16.
 * Malformed input never fails a call; it turns into U+FFFD, so a round trip of bad text does not
 * restore it.
 */
#include "cef/CefBase.h"

namespace
{

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalar(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (!IsScalar(c))
        c = kReplacement;
    if (c >= 0x10000)
    {
        // The 20 bits left after the subtraction are split into two halves: U+1F600 gives 0xF600,
        // hence 0xD83D and 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
    else
    {
        out.push_back(static_cast<char16_t>(c));
    }
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (!IsScalar(c))
        c = kReplacement;
    if (c < 0x80)
    {
        out.push_back(static_cast<char>(c));
    }
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

/// Calls `emit` with each code point of the UTF-16 text; an unpaired surrogate is U+FFFD.
template <class Emit> void DecodeUtf16(const std::u16string& text, Emit emit)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        // The bounds test comes before text[i + 1] is read, so a high surrogate at the end of the
        // text falls through to the replacement branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = kReplacement;
        }
        emit(c);
    }
}

} // namespace

std::string CefString::ToString() const
{
    std::string out;
    out.reserve(m_text.size());
    DecodeUtf16(m_text, [&out](char32_t c) { AppendUtf8(out, c); });
    return out;
}

std::wstring CefString::ToWString() const
{
    std::wstring out;
    out.reserve(m_text.size());
    DecodeUtf16(m_text, [&out](char32_t c) { out.push_back(static_cast<wchar_t>(c)); });
    return out;
}

void CefString::FromWString(std::wstring_view wide)
{
    m_text.clear();
    m_text.reserve(wide.size());
    // Each element counts as a whole code point, so a surrogate pair spread over two elements
    // becomes two U+FFFD.
    for (wchar_t c : wide)
        AppendUtf16(m_text, static_cast<char32_t>(c));
}

void CefString::FromString(std::string_view utf8)
{
    m_text.clear();
    m_text.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size())
    {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int length = 0;
        char32_t c = 0;
        // Smallest value that needs this sequence length; anything below it is an overlong
        // encoding.
        char32_t minimum = 0;
        if (lead < 0x80)
        {
            length = 1;
            c = lead;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            length = 2;
            c = lead & 0x1F;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            length = 3;
            c = lead & 0x0F;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            length = 4;
            c = lead & 0x07;
            minimum = 0x10000;
        }
        // Length stays 0 for a stray continuation byte or a lead of 0xF8 and above; a sequence cut
        // off by the end of the text fails here too, before its bytes are read.
        bool valid = length > 0 && i + length <= utf8.size();
        for (int k = 1; valid && k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (next & 0x3F);
        }
        if (!valid || c < minimum || !IsScalar(c))
        {
            AppendUtf16(m_text, kReplacement);
            // Skips only the lead byte, so decoding resumes at the very next one and valid text
            // after a broken sequence survives. The overlong pair C0 AF decodes to 0x2F, below
            // 0x80, and yields two U+FFFD, one per byte.
            ++i;
            continue;
        }
        AppendUtf16(m_text, c);
        i += length;
    }
}
