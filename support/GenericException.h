#pragma once

// The support library's exceptions. They are thrown by value and caught by reference
// (CExceptionBase&, or std::exception& for what()). Delete is kept, doing nothing, so that call
// sites written for exceptions thrown as pointers keep their shape.
//
// A CGenericException can absorb another exception and carry its text after its own, which
// builds chains of messages:
//
//   catch (Dunmere::CExceptionBase& caught)
//   {
//       Dunmere::CExceptionBase* pCaught = &caught;
//       throw Dunmere::CGenericException(L"Cannot read the settings", &pCaught);
//   }

#include <exception>
#include <functional>
#include <string>

namespace Dunmere
{

class CExceptionBase : public std::exception
{
public:
    explicit CExceptionBase(const wchar_t* context);
    ~CExceptionBase() override;

    /// Copies the message into `buffer` (room for `maxChars` characters, the terminating NUL
    /// included), cut to fit; nothing is written when `maxChars` is 0. The help context, when
    /// asked for, is 0. False, with the buffer untouched, when there is no message.
    virtual bool GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                                 unsigned* helpContext = nullptr) const;

    /// The message, in full.
    virtual bool BuildMessage(std::wstring& message) const = 0;

    /// The message as UTF-8.
    const char* what() const noexcept override;

    /// Nothing to free: the exception is a value owned by its catch block.
    void Delete() {}

    const std::wstring& GetContext() const { return m_sContext; }

protected:
    std::wstring m_sContext;

private:
    mutable std::string m_sWhat;
};

class CGenericException : public CExceptionBase
{
public:
    /// "<message> (<context>)." or, without a context, "<message>.".
    CGenericException(const wchar_t* message, const wchar_t* context);

    /// `message`, then " :\n" and the message of the caller's exception when it has one. The
    /// caller's exception is taken over in every case: it is deleted and `*pCallerException`
    /// set to null.
    template <class Exception>
    CGenericException(const wchar_t* message, Exception** pCallerException)
        : CExceptionBase(L""), m_sMessage(message != nullptr ? message : L"")
    {
        if (pCallerException == nullptr || *pCallerException == nullptr)
            return;
        Exception* caller = *pCallerException;
        Absorb([caller](wchar_t* buffer, unsigned size)
               { return static_cast<bool>(caller->GetErrorMessage(buffer, size)); });
        caller->Delete();
        *pCallerException = nullptr;
    }

    ~CGenericException() override;

    bool BuildMessage(std::wstring& message) const override;

private:
    void Absorb(const std::function<bool(wchar_t*, unsigned)>& getErrorMessage);

    std::wstring m_sMessage;
};

} // namespace Dunmere
