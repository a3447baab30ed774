/*
 * Builds exception texts and hands them out as wide characters or UTF-8. GetErrorMessage and
 * what() both take their text from the virtual BuildMessage, so a derived class supplies its
 * wording in one place. Absorb extends the stored message with another exception's text, read
 * through a callback, and later BuildMessage calls include it.
 */
#include "support/GenericException.h"

#include "VmUtil/StringConv.h"
#include "support/Maintenance.h"

#include <algorithm>
#include <cwchar>

namespace Dunmere
{

namespace
{

constexpr unsigned kFirstMessageBuffer = 32;
constexpr unsigned kFirstGrowth = 4;
// A caller whose message never ends short of the buffer would make it grow without end.
constexpr unsigned kMaxMessageBuffer = 1u << 20;

} // namespace

CExceptionBase::CExceptionBase(const wchar_t* context)
    : m_sContext(context != nullptr ? context : L"")
{
}

CExceptionBase::~CExceptionBase() = default;

bool CExceptionBase::GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                                     unsigned* helpContext) const
{
    std::wstring message;
    if (!BuildMessage(message))
        return false;
    if (buffer != nullptr && maxChars > 0)
    {
        // One place is kept for the NUL: with maxChars 32, at most 31 characters are copied.
        const std::size_t count = std::min<std::size_t>(message.size(), maxChars - 1);
        std::copy_n(message.data(), count, buffer);
        buffer[count] = L'\0';
    }
    if (helpContext != nullptr)
        *helpContext = 0;
    return true;
}

// The returned pointer refers to m_sWhat, which each call rebuilds, so it holds only until the
// next what() on this object or its destruction. Failures end in an empty text because nothing may
// escape a noexcept function.
const char* CExceptionBase::what() const noexcept
{
    try
    {
        std::wstring message;
        m_sWhat = BuildMessage(message) ? Kavro::to_string(message) : std::string();
    }
    catch (...)
    {
        m_sWhat.clear();
    }
    return m_sWhat.c_str();
}

CGenericException::CGenericException(const wchar_t* message, const wchar_t* context)
    : CExceptionBase(context), m_sMessage(message != nullptr ? message : L"")
{
}

CGenericException::~CGenericException() = default;

bool CGenericException::BuildMessage(std::wstring& message) const
{
    message = m_sMessage;
    if (!m_sContext.empty())
        message += L" (" + m_sContext + L").";
    else
        message += L".";
    return true;
}

// When the first read fails, the message stays as it was, without the separator.
void CGenericException::Absorb(const std::function<bool(wchar_t*, unsigned)>& getErrorMessage)
{
    unsigned iLength = kFirstMessageBuffer;
    std::wstring sMessage(iLength, L'\0');
    if (!getErrorMessage(sMessage.data(), iLength))
        return;
    // A text that reaches the buffer's last character may have been cut: grow and read again.
    unsigned growth = kFirstGrowth;
    // Buffer sizes run 32, 36, 44, 60 and so on. A text of 40 characters fills 31 and then 35
    // places, and fits at 44, where the loop ends.
    while (std::wcslen(sMessage.c_str()) >= iLength - 1 && iLength < kMaxMessageBuffer)
    {
        iLength += growth;
        growth *= 2;
        sMessage.resize(iLength, L'\0');
        const bool bReread = getErrorMessage(sMessage.data(), iLength);
        DUNMERE_ASSERT(bReread);
        if (!bReread)
            break;
    }
    sMessage.resize(std::wcslen(sMessage.c_str()));
    m_sMessage += L" :\n";
    m_sMessage += sMessage;
}

} // namespace Dunmere
