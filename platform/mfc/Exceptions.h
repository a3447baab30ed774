#pragma once

// The framework's exceptions. Unlike MFC, which throws heap pointers, these are thrown by value
// and caught by reference (`catch (const CResourceException&)`), and every one is a
// std::exception, so the handlers that catch standard exceptions also see them.

#include "win32/Types.h"

#include <exception>

class CException : public std::exception
{
public:
    /// Copies at most maxLength - 1 characters of the description and a terminating zero;
    /// FALSE when there is no buffer.
    virtual BOOL GetErrorMessage(LPWSTR message, UINT maxLength, UINT* helpContext = nullptr) const;
    /// The description as wide text.
    virtual const wchar_t* Description() const noexcept = 0;
};

class CSimpleException : public CException
{
};

/// A window, class or other system resource could not be had.
class CResourceException : public CSimpleException
{
public:
    const char* what() const noexcept override;
    const wchar_t* Description() const noexcept override;
};

/// Throws CResourceException.
[[noreturn]] void AfxThrowResourceException();

/// An argument out of its range, such as an index past the end of a list.
class CInvalidArgException : public CSimpleException
{
public:
    const char* what() const noexcept override;
    const wchar_t* Description() const noexcept override;
};

/// Throws CInvalidArgException.
[[noreturn]] void AfxThrowInvalidArgException();
