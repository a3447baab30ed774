/*
 * Answers questions about design codes from one constant table that ties a code number to its key
 * text, display text, family and country. The two FindRow overloads, by number and by key text,
 * are the way into that table for the setters, the text lookups and Family. The object itself
 * holds just the selected number, so a setter looks the row up first and stores the number after a
 * match. A few predicates compare code numbers directly instead of reading the table, and they
 * have to be kept in step with it when a row is added.
 */
#include "VmData/CConcCode.h"

#include <algorithm>
#include <array>
#include <cwctype>

namespace Kavro::Data::Design
{
namespace
{
struct CodeRow
{
    int id;
    const wchar_t* key;
    const wchar_t* display;
    CodeFamily family;
    const wchar_t* country;
};

using F = CodeFamily;
// Rows stay in ascending order of id, because kIds copies that order and OfferedCodes promises
// ascending numbers. The ids have gaps (41, 44, 47 and 48 are absent), so an id is not an index
// into the array. The array size is written out and has to grow with a new row.
constexpr std::array<CodeRow, 44> kCodes = {{
    {3, L"ACI318_02", L"ACI 318-02 (US units)", F::ACI, L"US"},
    {4, L"AS3600_01", L"AS 3600-2001", F::AS, L"AU"},
    {5, L"BS8110_97", L"BS 8110-1:1997", F::BS8110, L"GB"},
    {6, L"BS5400", L"BS 5400-4:1990", F::BS5400, L"GB"},
    {7, L"EC2_04", L"EN 1992-1-1:2004 (recommended values)", F::EC2, L""},
    {8, L"HKCP_87", L"HK Code of Practice 1987", F::BS8110, L"HK"},
    {9, L"ACI318M_02", L"ACI 318M-02 (SI)", F::ACI, L"US"},
    {10, L"BS8110_85", L"BS 8110-1:1985", F::BS8110, L"GB"},
    {11, L"BS8110_05", L"BS 8110-1:1997 incl. Amd 3", F::BS8110, L"GB"},
    {12, L"HKCP_04", L"HK Code of Practice 2004", F::BS8110, L"HK"},
    {13, L"HKSDM_02", L"HK Structures Design Manual 2002", F::BS5400, L"HK"},
    {14, L"IS456_2000", L"IS 456:2000", F::IS456, L"IN"},
    {15, L"BS5400_IAN70_06", L"BS 5400-4 with IAN 70/06", F::BS5400, L"GB"},
    {16, L"HKCP_07", L"HK Code of Practice 2004 (2007 ed.)", F::BS8110, L"HK"},
    {17, L"ACI318_05", L"ACI 318-05 (US units)", F::ACI, L"US"},
    {18, L"ACI318M_05", L"ACI 318M-05 (SI)", F::ACI, L"US"},
    {19, L"BS_EC2_PD_06", L"EN 1992-1-1 UK NA + PD 6687:2006", F::EC2, L"GB"},
    {20, L"BS_EC2_PD_10", L"EN 1992-1-1 UK NA + PD 6687-1:2010", F::EC2, L"GB"},
    {21, L"ACI318_08", L"ACI 318-08 (US units)", F::ACI, L"US"},
    {22, L"ACI318M_08", L"ACI 318M-08 (SI)", F::ACI, L"US"},
    {23, L"AS3600_09", L"AS 3600-2009", F::AS, L"AU"},
    {24, L"ACI318_11", L"ACI 318-11 (US units)", F::ACI, L"US"},
    {25, L"ACI318M_11", L"ACI 318M-11 (SI)", F::ACI, L"US"},
    {26, L"AASHTO_LRFD_17", L"AASHTO LRFD Bridge Design Spec., 8th ed. (2017)", F::AASHTO, L"US"},
    {27, L"IRSBridge_97", L"IRS Concrete Bridge Code 1997", F::BS5400, L"IN"},
    {28, L"IRC112_2011", L"IRC:112-2011", F::IRC, L"IN"},
    {29, L"IRC112_2020", L"IRC:112-2020", F::IRC, L"IN"},
    {30, L"CSA_A23_3_04", L"CSA A23.3-04", F::CSA_A23, L"CA"},
    {31, L"CSA_A23_3_14", L"CSA A23.3-14", F::CSA_A23, L"CA"},
    {32, L"CSA_S6_14", L"CSA S6-14", F::CSA_S6, L"CA"},
    {33, L"ACI318_14", L"ACI 318-14 (US units)", F::ACI, L"US"},
    {34, L"ACI318M_14", L"ACI 318M-14 (SI)", F::ACI, L"US"},
    {35, L"ACI318_19", L"ACI 318-19 (US units)", F::ACI, L"US"},
    {36, L"ACI318M_19", L"ACI 318M-19 (SI)", F::ACI, L"US"},
    {37, L"AS3600_18", L"AS 3600-2018", F::AS, L"AU"},
    {38, L"EC2_DE_04", L"EN 1992-1-1 (DE NA)", F::EC2, L"DE"},
    {39, L"EC2_DK_04", L"EN 1992-1-1 (DK NA)", F::EC2, L"DK"},
    {40, L"EC2_ES_04", L"EN 1992-1-1 (ES NA)", F::EC2, L"ES"},
    {42, L"EC2_FR_04", L"EN 1992-1-1 (FR NA)", F::EC2, L"FR"},
    {43, L"EC2_GB_04", L"EN 1992-1-1 (UK NA)", F::EC2, L"GB"},
    {45, L"EC2_IT_04", L"EN 1992-1-1 (IT NA)", F::EC2, L"IT"},
    {46, L"EC2_NL_04", L"EN 1992-1-1 (NL NA)", F::EC2, L"NL"},
    {49, L"EC2_SG_04", L"EN 1992-1-1 (SG NA)", F::EC2, L"SG"},
    {60, L"EC2_2_05", L"EN 1992-2:2005 (recommended values)", F::EC2, L""},
}};

// The pointer refers to the constant table, so it stays valid and must not be freed; null means
// the number is not offered.
const CodeRow* FindRow(int code)
{
    auto it = std::find_if(kCodes.begin(), kCodes.end(),
                           [code](const CodeRow& row) { return row.id == code; });
    return it == kCodes.end() ? nullptr : &*it;
}

/// ASCII-only case folding: the key texts are ASCII, and a locale must not change the match.
bool EqualsAsciiNoCase(const std::wstring& a, const wchar_t* b)
{
    const std::wstring_view other(b);
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        auto fold = [](wchar_t c) { return (c >= L'a' && c <= L'z') ? c - L'a' + L'A' : c; };
        if (fold(a[i]) != fold(other[i]))
            return false;
    }
    return true;
}

// Matches the key text alone, not the display text: " ec2_gb_04 " finds code 43, while "EN
// 1992-1-1 (UK NA)" finds nothing. An empty or blank name gives null before the table is searched.
const CodeRow* FindRow(const KavroString<wchar_t>& name)
{
    KavroString<wchar_t> trimmed = name;
    trimmed.Trim();
    if (trimmed.empty())
        return nullptr;
    for (const CodeRow& row : kCodes)
        if (EqualsAsciiNoCase(trimmed, row.key))
            return &row;
    return nullptr;
}

std::array<int, kCodes.size()> MakeIds()
{
    std::array<int, kCodes.size()> ids{};
    for (size_t i = 0; i < kCodes.size(); ++i)
        ids[i] = kCodes[i].id;
    return ids;
}
// A separate array of plain ints lets OfferedCodes hand out a pointer that outlives the call; the
// caller must not free it.
const std::array<int, kCodes.size()> kIds = MakeIds();
} // namespace

bool CConcCode::SetCode(const KavroString<wchar_t>& name)
{
    const CodeRow* row = FindRow(name);
    if (!row)
        return false;
    m_code = row->id;
    return true;
}

bool CConcCode::SetCode(int code)
{
    if (!FindRow(code))
        return false;
    m_code = code;
    return true;
}

int CConcCode::CodeID(const KavroString<wchar_t>& name, int fallback)
{
    const CodeRow* row = FindRow(name);
    return row ? row->id : fallback;
}

KavroString<wchar_t> CConcCode::String(int code)
{
    const CodeRow* row = FindRow(code);
    return row ? KavroString<wchar_t>(row->key) : KavroString<wchar_t>();
}

KavroString<wchar_t> CConcCode::Name(int code, bool display)
{
    const CodeRow* row = FindRow(code);
    if (!row)
        return {};
    return KavroString<wchar_t>(display ? row->display : row->key);
}

KavroString<wchar_t> CConcCode::CountryAbbrev() const
{
    // An empty result has two causes: the code is not offered, or its row has no country, as with
    // the recommended-value codes 7 and 60.
    const CodeRow* row = FindRow(m_code);
    return row ? KavroString<wchar_t>(row->country) : KavroString<wchar_t>();
}

int CConcCode::NumCode()
{
    return static_cast<int>(kCodes.size());
}

bool CConcCode::IsOffered(int code)
{
    return FindRow(code) != nullptr;
}

const int* CConcCode::OfferedCodes(int& count)
{
    count = static_cast<int>(kIds.size());
    return kIds.data();
}

CodeFamily CConcCode::Family(int code)
{
    const CodeRow* row = FindRow(code);
    // Numbers without a row, the unset 0 among them, belong to the family None.
    return row ? row->family : CodeFamily::None;
}

bool CConcCode::IsACI() const
{
    return Family(m_code) == CodeFamily::ACI;
}

bool CConcCode::IsAASHTO() const
{
    return m_code == 26;
}

bool CConcCode::IsAS() const
{
    // These are the three rows of the AS family; a further AS edition has to be added here as well
    // as in the table.
    return m_code == 4 || m_code == 23 || m_code == 37;
}

bool CConcCode::IsEurocode() const
{
    // The PD 6687 codes 19 and 20 are Eurocode codes too; the crack-width classes test them
    // first.
    return Family(m_code) == CodeFamily::EC2;
}

bool CConcCode::IsMetric() const
{
    switch (m_code)
    {
    // The US-unit codes are the six ACI editions without an M in their key text, and AASHTO. The
    // family cannot decide this, since ACI 318M rows share the ACI family. A new US-unit row needs
    // its number here, or it counts as metric, as the unset code 0 does.
    case 3:
    case 17:
    case 21:
    case 24:
    case 33:
    case 35:
    case 26:
        return false;
    default:
        return true;
    }
}

} // namespace Kavro::Data::Design
