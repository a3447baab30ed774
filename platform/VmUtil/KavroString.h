#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace Kavro
{

namespace detail
{
/// Unicode case mapping and blank test, the same whatever C locale the program has set (GTK
/// sets the user's): grade names must match alike in tests and in the program.
wchar_t ToLower(wchar_t c);
wchar_t ToUpper(wchar_t c);
bool IsSpace(wchar_t c);
inline char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char ToUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace detail

/// The system's string: a std::basic_string with the handful of CString-style operations the
/// model code uses. On Linux the wide form holds UTF-32; text crosses every boundary as UTF-8
/// through the conversions of StringConv.h.
template <class C> class KavroString : public std::basic_string<C>
{
public:
    using Base = std::basic_string<C>;
    using Base::Base;

    KavroString() = default;
    KavroString(const Base& text) : Base(text) {}
    KavroString(Base&& text) : Base(std::move(text)) {}
    KavroString(std::basic_string_view<C> text) : Base(text) {}

    int GetLength() const { return static_cast<int>(this->size()); }
    bool IsEmpty() const { return this->empty(); }
    const C* GetString() const { return this->c_str(); }

    /// The first `count` characters (all when shorter; none when count <= 0).
    KavroString Left(int count) const
    {
        return count <= 0 ? KavroString()
                          : KavroString(this->substr(0, static_cast<size_t>(count)));
    }
    /// The last `count` characters (all when shorter; none when count <= 0).
    KavroString Right(int count) const
    {
        if (count <= 0)
            return {};
        const size_t n = std::min(this->size(), static_cast<size_t>(count));
        return KavroString(this->substr(this->size() - n));
    }
    KavroString Mid(int first, int count = -1) const
    {
        if (first < 0 || static_cast<size_t>(first) >= this->size())
            return {};
        return KavroString(this->substr(static_cast<size_t>(first),
                                        count < 0 ? Base::npos : static_cast<size_t>(count)));
    }

    KavroString& Trim()
    {
        auto isSpace = [](C c) { return detail::IsSpace(c); };
        auto first = std::find_if_not(this->begin(), this->end(), isSpace);
        this->erase(this->begin(), first);
        auto last = std::find_if_not(this->rbegin(), this->rend(), isSpace);
        this->erase(last.base(), this->end());
        return *this;
    }
    KavroString& MakeLower()
    {
        for (auto& c : *this)
            c = detail::ToLower(c);
        return *this;
    }
    KavroString& MakeUpper()
    {
        for (auto& c : *this)
            c = detail::ToUpper(c);
        return *this;
    }

    /// Replaces every occurrence of `from` by `to`; returns the number of replacements.
    int Replace(std::basic_string_view<C> from, std::basic_string_view<C> to)
    {
        if (from.empty())
            return 0;
        int count = 0;
        for (size_t pos = this->find(from); pos != Base::npos;
             pos = this->find(from, pos + to.size()))
        {
            this->replace(pos, from.size(), to);
            ++count;
        }
        return count;
    }

    /// Exact comparison: <0, 0, >0.
    int Compare(std::basic_string_view<C> other) const { return Base::compare(other); }
    /// Case-insensitive comparison: <0, 0, >0.
    int CompareNoCase(std::basic_string_view<C> other) const
    {
        const size_t n = std::min(this->size(), other.size());
        for (size_t i = 0; i < n; ++i)
        {
            const auto a = detail::ToLower((*this)[i]);
            const auto b = detail::ToLower(other[i]);
            if (a != b)
                return a < b ? -1 : 1;
        }
        return this->size() == other.size() ? 0 : (this->size() < other.size() ? -1 : 1);
    }
};

using KString = KavroString<wchar_t>;

} // namespace Kavro

using Kavro::KavroString;
