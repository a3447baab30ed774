#pragma once

// Reference counting and text of the browser-engine layer, shaped like the Chromium Embedded
// Framework's: every engine object and every handler the program gives the engine derives
// (virtually) from CefBaseRefCounted, is held through CefRefPtr and is deleted when its atomic
// count drops to zero, exactly once. A class that implements several handler interfaces keeps
// one count for all of them (IMPLEMENT_REFCOUNTING in the final class).
//
// CefString holds UTF-16 text, as the engine's strings do; it converts to and from wide text
// (UTF-32 here) and UTF-8. Unpaired surrogates and values beyond U+10FFFF become U+FFFD.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

class CefBaseRefCounted
{
public:
    virtual void AddRef() const = 0;
    /// True when this call released the last reference (the object is gone).
    virtual bool Release() const = 0;
    virtual bool HasOneRef() const = 0;
    virtual bool HasAtLeastOneRef() const = 0;

protected:
    virtual ~CefBaseRefCounted() = default;
};

/// The atomic counter behind IMPLEMENT_REFCOUNTING.
class CefRefCount
{
public:
    void AddRef() const { m_count.fetch_add(1, std::memory_order_relaxed); }
    /// True when the count reached zero.
    bool Release() const { return m_count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    bool HasOneRef() const { return m_count.load(std::memory_order_acquire) == 1; }
    bool HasAtLeastOneRef() const { return m_count.load(std::memory_order_acquire) >= 1; }

private:
    mutable std::atomic<int> m_count{0};
};

#define IMPLEMENT_REFCOUNTING(ClassName)                                                           \
public:                                                                                            \
    void AddRef() const override                                                                   \
    {                                                                                              \
        m_refCount.AddRef();                                                                       \
    }                                                                                              \
    bool Release() const override                                                                  \
    {                                                                                              \
        if (m_refCount.Release())                                                                  \
        {                                                                                          \
            delete static_cast<const ClassName*>(this);                                            \
            return true;                                                                           \
        }                                                                                          \
        return false;                                                                              \
    }                                                                                              \
    bool HasOneRef() const override                                                                \
    {                                                                                              \
        return m_refCount.HasOneRef();                                                             \
    }                                                                                              \
    bool HasAtLeastOneRef() const override                                                         \
    {                                                                                              \
        return m_refCount.HasAtLeastOneRef();                                                      \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    CefRefCount m_refCount

/// A counted reference; copying adds a reference, destruction releases it. Safe to copy from
/// several threads at once (each thread its own CefRefPtr object).
template <class T> class CefRefPtr
{
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    CefRefPtr(T* object) : m_ptr(object)
    {
        if (m_ptr)
            m_ptr->AddRef();
    }
    CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.m_ptr) {}
    template <class U> CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
    CefRefPtr(CefRefPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ~CefRefPtr()
    {
        if (m_ptr)
            m_ptr->Release();
    }
    CefRefPtr& operator=(const CefRefPtr& other)
    {
        CefRefPtr(other).swap(*this);
        return *this;
    }
    CefRefPtr& operator=(CefRefPtr&& other) noexcept
    {
        CefRefPtr(std::move(other)).swap(*this);
        return *this;
    }
    CefRefPtr& operator=(T* object)
    {
        CefRefPtr(object).swap(*this);
        return *this;
    }
    CefRefPtr& operator=(std::nullptr_t)
    {
        CefRefPtr().swap(*this);
        return *this;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    operator T*() const { return m_ptr; }
    void swap(CefRefPtr& other) noexcept { std::swap(m_ptr, other.m_ptr); }

private:
    T* m_ptr = nullptr;
};

/// A plain pointer the engine lends for the length of one call.
template <class T> using CefRawPtr = T*;

/// UTF-16 text.
class CefString
{
public:
    CefString() = default;
    CefString(const char16_t* text) : m_text(text ? text : u"") {}
    CefString(std::u16string text) : m_text(std::move(text)) {}
    CefString(const wchar_t* text) { FromWString(text ? std::wstring_view(text) : L""); }
    CefString(const std::wstring& text) { FromWString(text); }
    CefString(std::wstring_view text) { FromWString(text); }
    /// UTF-8 text.
    CefString(const char* text) { FromString(text ? std::string_view(text) : ""); }
    CefString(const std::string& text) { FromString(text); }
    CefString(std::string_view text) { FromString(text); }

    /// UTF-8.
    std::string ToString() const;
    /// Wide (UTF-32) text.
    std::wstring ToWString() const;
    const std::u16string& ToString16() const { return m_text; }

    void FromString(std::string_view utf8);
    void FromWString(std::wstring_view wide);

    bool empty() const { return m_text.empty(); }
    bool IsEmpty() const { return m_text.empty(); }
    std::size_t length() const { return m_text.length(); }
    std::size_t size() const { return m_text.size(); }
    void clear() { m_text.clear(); }
    const char16_t* c_str() const { return m_text.c_str(); }

    friend bool operator==(const CefString& a, const CefString& b) = default;
    friend auto operator<=>(const CefString& a, const CefString& b) = default;

private:
    std::u16string m_text;
};

template <> struct std::hash<CefString>
{
    std::size_t operator()(const CefString& text) const noexcept
    {
        return std::hash<std::u16string>()(text.ToString16());
    }
};
