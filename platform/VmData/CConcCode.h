#pragma once

#include "VmData/Enums.h"
#include "VmUtil/KavroString.h"

namespace Kavro::Data::Design
{

/// Design-code families: each shares laws, grade lists and model lists.
enum class CodeFamily
{
    None,
    EC2,
    IRC,
    IS456,
    BS8110,
    BS5400,
    ACI,
    AASHTO,
    AS,
    CSA_A23,
    CSA_S6,
};

/// The selected design code: a `ConcCode` number (0 = unset) and a country number (-1 = none).
class CConcCode
{
public:
    CConcCode() = default;
    explicit CConcCode(int code, int country = -1) : m_code(code), m_country(country) {}
    CConcCode(ConcCode code, int country) : CConcCode(static_cast<int>(code), country) {}

    ConcCode Code() const { return static_cast<ConcCode>(m_code); }
    int CodeId() const { return m_code; }
    bool Code(int code) const { return m_code == code; }
    int Country() const { return m_country; }
    void SetCountry(int country) { m_country = country; }

    /// Sets the code whose key text matches `name` (trimmed, ASCII case-insensitive); false and
    /// no change when no code has that text.
    bool SetCode(const KavroString<wchar_t>& name);
    bool SetCode(const wchar_t* name) { return SetCode(KavroString<wchar_t>(name)); }
    /// Sets an offered code number; false and no change otherwise.
    bool SetCode(int code);
    bool SetCode(ConcCode code) { return SetCode(static_cast<int>(code)); }
    /// The number of the code named `name` (same match as SetCode), else `fallback`.
    static int CodeID(const KavroString<wchar_t>& name, int fallback);

    /// Key text ("EC2_GB_04"); "" for 0 and numbers not offered.
    KavroString<wchar_t> String() const { return String(m_code); }
    static KavroString<wchar_t> String(int code);
    /// Display text when `display` is true ("EN 1992-1-1 (UK NA)"), else the key text.
    KavroString<wchar_t> Name(bool display) const { return Name(m_code, display); }
    static KavroString<wchar_t> Name(int code, bool display);
    static KavroString<wchar_t> Name(ConcCode code, bool display)
    {
        return Name(static_cast<int>(code), display);
    }
    /// Two-letter country of the code's national annex or edition ("GB"; "" when none).
    KavroString<wchar_t> CountryAbbrev() const;
    /// Number of offered codes.
    static int NumCode();
    /// Whether `code` is an offered code number.
    static bool IsOffered(int code);
    /// The offered code numbers, ascending.
    static const int* OfferedCodes(int& count);
    static CodeFamily Family(int code);
    CodeFamily Family() const { return Family(m_code); }

    bool IsACI() const;
    bool IsAASHTO() const;
    bool IsAS() const;
    bool IsAS3600_01() const { return m_code == 4; }
    bool IsAS3600_09() const { return m_code == 23; }
    bool IsAS3600_18() const { return m_code == 37; }
    bool IsEurocode() const;
    bool IsPD6687() const { return m_code == 19 || m_code == 20; }
    bool IsBS8110() const { return m_code == 5 || m_code == 10 || m_code == 11; }
    bool IsHKCP() const { return m_code == 8 || m_code == 12 || m_code == 16; }
    bool IsBS5400() const { return m_code == 6 || m_code == 15; }
    bool IsIS456() const { return m_code == 14; }
    bool IsIRC112() const { return m_code == 28 || m_code == 29; }
    bool IsCSA_A23() const { return m_code == 30 || m_code == 31; }
    bool IsCSA_S6() const { return m_code == 32; }
    bool IsCSA() const { return IsCSA_A23() || IsCSA_S6(); }
    /// ACI, AASHTO and AS codes: phi is applied to the section.
    bool IsStrengthReduction() const { return IsACI() || IsAASHTO() || IsAS(); }
    bool IsCrackWidthCode() const { return IsOffered(m_code); }
    /// False for the US-unit codes (ACI US and AASHTO).
    bool IsMetric() const;

    bool operator==(const CConcCode& other) const = default;

private:
    int m_code = 0;
    int m_country = -1;
};

} // namespace Kavro::Data::Design
