#pragma once

// File names a user may give, each with its UTF-8 bytes written out so that the tests do not
// depend on the source file's encoding, and the locales they must work under.

#include <gtest/gtest.h>

#include <locale.h>

#include <string>
#include <vector>

namespace Kavro::Tests
{

struct UnicodeName
{
    const char* what;
    std::string utf8;  // the name's bytes on disk
    std::wstring wide; // the same name as the program's wide text
};

inline const std::vector<UnicodeName>& UnicodeNames()
{
    static const std::vector<UnicodeName> names = {
        {"ascii", "plain", L"plain"},
        {"accents", "caf\xC3\xA9 \xC3\x85se", {L'c', L'a', L'f', 0xE9, L' ', 0xC5, L's', L'e'}},
        {"greek", "probe \"csv\" \xCE\xA9\xCE\xBC", L"probe \"csv\" \x03A9\x03BC"},
        {"cjk", "\xE6\x96\xAD\xE9\x9D\xA2", {0x65AD, 0x9762}},
        {"emoji", "beam \xF0\x9F\x8F\x97", {L'b', L'e', L'a', L'm', L' ', 0x1F3D7}},
        {"quote and backslash", "a'b\"c\\d", L"a'b\"c\\d"},
    };
    return names;
}

/// Sets the C library's locale of the calling thread for the object's life (the other threads
/// of the program under test keep theirs: a global change under them would be a race).
class ScopedLocale
{
public:
    /// `name` as newlocale takes it; Applied() tells whether this machine has it.
    explicit ScopedLocale(const char* name)
        : m_locale(::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr)))
    {
        if (m_locale != static_cast<locale_t>(nullptr))
            m_previous = ::uselocale(m_locale);
    }
    ~ScopedLocale()
    {
        if (m_locale != static_cast<locale_t>(nullptr))
        {
            ::uselocale(m_previous);
            ::freelocale(m_locale);
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool Applied() const { return m_locale != static_cast<locale_t>(nullptr); }

private:
    locale_t m_locale;
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

/// The locales a name must work under: none set at all, and a UTF-8 one.
inline const std::vector<const char*>& TestLocales()
{
    static const std::vector<const char*> locales = {"C", "C.UTF-8"};
    return locales;
}

/// Calls `check(localeName, name)` for every name under every locale, the locale set on the
/// calling thread while it runs.
template <class Check> void ForEachNameUnderEachLocale(Check check)
{
    for (const char* localeName : TestLocales())
    {
        ScopedLocale locale(localeName);
        ASSERT_TRUE(locale.Applied()) << localeName;
        for (const UnicodeName& name : UnicodeNames())
        {
            SCOPED_TRACE(std::string(localeName) + ", " + name.what);
            check(localeName, name);
        }
    }
}

} // namespace Kavro::Tests
