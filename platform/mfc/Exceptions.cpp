/*
 * Gives the framework's exceptions their message texts. The base class copies whatever the derived
 * class's Description answers into a caller's buffer, and the AfxThrow functions throw by value.
 */
#include "mfc/Exceptions.h"

#include <cwchar>

BOOL CException::GetErrorMessage(LPWSTR message, UINT maxLength, UINT* helpContext) const
{
    if (helpContext != nullptr)
        *helpContext = 0;
    if (message == nullptr || maxLength == 0)
        return 0;
    const wchar_t* text = Description();
    std::size_t length = std::wcslen(text);
    // Leaves room for the terminating zero: with maxLength 10, a longer text is cut to 9
    // characters. maxLength is at least 1 here, so the subtraction cannot wrap.
    if (length >= maxLength)
        length = maxLength - 1;
    std::wmemcpy(message, text, length);
    message[length] = L'\0';
    return 1;
}

const char* CResourceException::what() const noexcept
{
    return "A required resource was unavailable.";
}

const wchar_t* CResourceException::Description() const noexcept
{
    return L"A required resource was unavailable.";
}

void AfxThrowResourceException()
{
    throw CResourceException();
}

const char* CInvalidArgException::what() const noexcept
{
    return "Encountered an improper argument.";
}

const wchar_t* CInvalidArgException::Description() const noexcept
{
    return L"Encountered an improper argument.";
}

void AfxThrowInvalidArgException()
{
    throw CInvalidArgException();
}
