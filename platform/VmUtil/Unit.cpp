/*
 * Keeps the unit tables and turns one selection per base dimension into texts and conversion
 * factors. A slot number ties together a row of kBase, an entry of m_selection and an entry of
 * m_factor. Presets, unit texts and JSON all go through IndexIn to SetCurSel, which sets selection
 * and factor together; SetUnitFactor then changes the factor alone. UnitString reads the
 * selections and Conversion the factors, so a custom factor changes the numbers but not the unit
 * text.
 */
#include "VmUtil/Unit.h"

#include "VmUtil/StringConv.h"

#include <cassert>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

namespace Kavro::Data
{
namespace
{
struct UnitEntry
{
    const wchar_t* text;
    double factor; ///< base value × factor = value in this unit
};

// Exact definitions: 1 in = 0.0254 m, 1 ft = 0.3048 m, 1 lb = 0.45359237 kg,
// 1 lbf = 0.45359237 kg × 9.80665 m/s² = 4.4482216152605 N, 1 psi = 1 lbf / in².
constexpr double kInch = 0.0254;
constexpr double kFoot = 0.3048;
constexpr double kPound = 0.45359237;
constexpr double kPoundForce = 4.4482216152605;
constexpr double kPsi = kPoundForce / (kInch * kInch);

// The position in a table is the index that GetCurSel, FindUnit and UnitText deal in, so inserting
// or reordering entries changes what an index held by a caller means.
constexpr UnitEntry kForce[] = {{L"N", 1.0},
                                {L"kN", 1e-3},
                                {L"MN", 1e-6},
                                {L"lbf", 1.0 / kPoundForce},
                                {L"kip", 1.0 / (1000.0 * kPoundForce)}};
constexpr UnitEntry kLength[] = {
    {L"m", 1.0}, {L"cm", 100.0}, {L"mm", 1000.0}, {L"in", 1.0 / kInch}, {L"ft", 1.0 / kFoot}};
constexpr UnitEntry kMass[] = {
    {L"kg", 1.0}, {L"tonne", 1e-3}, {L"lb", 1.0 / kPound}, {L"ton", 1.0 / (2000.0 * kPound)}};
constexpr UnitEntry kTemperature[] = {{L"°C", 1.0}, {L"K", 1.0}, {L"°F", 1.8}};
constexpr UnitEntry kStress[] = {{L"Pa", 1.0},
                                 {L"kPa", 1e-3},
                                 {L"MPa", 1e-6},
                                 {L"N/mm²", 1e-6},
                                 {L"GPa", 1e-9},
                                 {L"psi", 1.0 / kPsi},
                                 {L"ksi", 1.0 / (1000.0 * kPsi)}};
constexpr UnitEntry kStrain[] = {
    {L"‰", 1e3}, {L"%", 1e2}, {L"με", 1e6}, {L"m/m", 1.0}, {L"in/in", 1.0}};

// Length, section and bar share the table kLength but have a slot each, so they can differ: the
// kNm preset has metres for lengths and millimetres for sections. The number of rows in kBase must
// equal kNumBase, because Slot reads that many.
struct BaseDimension
{
    Dimension dimension;
    std::span<const UnitEntry> table;
};

// Slot order of CUnit's arrays.
const BaseDimension kBase[] = {{DIM_FORCE, kForce},    {DIM_LENGTH, kLength},
                               {DIM_MASS, kMass},      {DIM_TEMPERATURE, kTemperature},
                               {DIM_SECTION, kLength}, {DIM_STRESS, kStress},
                               {DIM_BAR, kLength},     {DIM_STRAIN, kStrain}};

// `text` must match a table entry exactly, or the alias finds nothing. An alias helps only where
// the table holds that text: "degC" looked up among the forces still gives -1.
struct Alias
{
    const wchar_t* spelling;
    const wchar_t* text;
};
constexpr Alias kAliases[] = {
    {L"N/mm2", L"N/mm²"}, {L"degC", L"°C"}, {L"degF", L"°F"}, {L"permil", L"‰"}, {L"ue", L"με"}};

// Names must be in upper case, since DimensionID raises its input before comparing.
struct DimensionName
{
    const wchar_t* name;
    Dimension dimension;
};
constexpr DimensionName kDimensionNames[] = {
    {L"NONE", DIM_NONE},
    {L"FORCE", DIM_FORCE},
    {L"LENGTH", DIM_LENGTH},
    {L"MASS", DIM_MASS},
    {L"TEMPERATURE", DIM_TEMPERATURE},
    {L"SECTION", DIM_SECTION},
    {L"STRESS", DIM_STRESS},
    {L"BAR", DIM_BAR},
    {L"STRAIN", DIM_STRAIN},
    {L"MOMENT", DIM_MOMENT},
    {L"STIFFNESS", DIM_BENDING_STIFFNESS},
    {L"AREA", DIM_AREA},
    {L"RECIPROCAL_LENGTH", DIM_RECIPROCAL_LENGTH},
    {L"CURVATURE", DIM_CURVATURE},
};

// JSON keys of the unit object, in the order they are written.
struct JsonKey
{
    // toJson stores this pointer in the document without copying the characters, so the key must
    // outlive each document made; a string literal does.
    const char* key;
    Dimension dimension;
};
// A dimension without a row here, such as DIM_BAR, is neither written by toJson nor read by
// FromJson.
constexpr JsonKey kJsonKeys[] = {{"force", DIM_FORCE},
                                 {"length", DIM_LENGTH},
                                 {"sectionDims", DIM_SECTION},
                                 {"stress", DIM_STRESS},
                                 {"mass", DIM_MASS},
                                 {"strain", DIM_STRAIN},
                                 {"temperature", DIM_TEMPERATURE}};

std::wstring_view Trimmed(std::wstring_view text)
{
    while (!text.empty() && detail::IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && detail::IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

int IndexIn(std::span<const UnitEntry> table, std::wstring_view text)
{
    text = Trimmed(text);
    // At most one replacement happens, because no alias text is the spelling of another alias.
    for (const auto& alias : kAliases)
        if (text == alias.spelling)
            text = alias.text;
    for (size_t i = 0; i < table.size(); ++i)
        if (text == table[i].text)
            return static_cast<int>(i);
    return -1;
}
} // namespace

// The result indexes kBase, m_selection and m_factor alike, so callers must rule out -1 before
// using it.
int CUnit::Slot(int dimension)
{
    for (int slot = 0; slot < kNumBase; ++slot)
        if (kBase[slot].dimension == dimension)
            return slot;
    return -1;
}

CUnit::CUnit()
{
    // The arrays start as zeros, and a factor of zero would turn every value into 0. The preset
    // fills all eight slots.
    SetUnitSi();
}

namespace
{
// The presets below fill these members by position, so their order must not change without
// changing each preset. Bar dimensions have no member; Apply gives them the section unit.
struct Preset
{
    const wchar_t* force;
    const wchar_t* length;
    const wchar_t* section;
    const wchar_t* stress;
    const wchar_t* mass;
    const wchar_t* strain;
    const wchar_t* temperature;
};

void Apply(CUnit& units, const Preset& preset)
{
    // Only the assert reads this, and with NDEBUG the assert is gone, hence the attribute. The
    // setters are called outside the assert so that they run in every build, and `&=` does not
    // short-circuit, so a missing unit does not stop the later ones from being set.
    [[maybe_unused]] bool found = true;
    found &= units.SetUnitString(DIM_FORCE, preset.force);
    found &= units.SetUnitString(DIM_LENGTH, preset.length);
    found &= units.SetUnitString(DIM_SECTION, preset.section);
    found &= units.SetUnitString(DIM_BAR, preset.section);
    found &= units.SetUnitString(DIM_STRESS, preset.stress);
    found &= units.SetUnitString(DIM_MASS, preset.mass);
    found &= units.SetUnitString(DIM_STRAIN, preset.strain);
    found &= units.SetUnitString(DIM_TEMPERATURE, preset.temperature);
    assert(found && "every preset unit is in its table");
}
} // namespace

void CUnit::SetUnitSi()
{
    Apply(*this, {L"N", L"m", L"m", L"Pa", L"kg", L"‰", L"°C"});
}

void CUnit::SetUnitkNm()
{
    Apply(*this, {L"kN", L"m", L"mm", L"MPa", L"tonne", L"‰", L"°C"});
}

void CUnit::SetUnitKipft()
{
    Apply(*this, {L"kip", L"ft", L"in", L"ksi", L"ton", L"‰", L"°F"});
}

void CUnit::SetUnitKipin()
{
    Apply(*this, {L"kip", L"in", L"in", L"ksi", L"ton", L"‰", L"°F"});
}

KavroString<wchar_t> CUnit::UnitString(int dimension, bool brackets) const
{
    // Only for base dimensions: a derived one has slot -1, which would index outside the arrays.
    auto base = [this](Dimension d)
    {
        const int slot = Slot(d);
        return std::wstring(kBase[slot].table[static_cast<size_t>(m_selection[slot])].text);
    };
    std::wstring text;
    switch (dimension)
    {
    case DIM_NONE:
        break;
    case DIM_MOMENT:
        text = base(DIM_FORCE) + L"·" + base(DIM_LENGTH);
        break;
    case DIM_BENDING_STIFFNESS:
        text = base(DIM_FORCE) + L"·" + base(DIM_LENGTH) + L"²";
        break;
    case DIM_AREA:
        text = base(DIM_SECTION) + L"²";
        break;
    case DIM_RECIPROCAL_LENGTH:
        text = L"1/" + base(DIM_LENGTH);
        break;
    case DIM_CURVATURE:
        text = base(DIM_STRAIN) + L"/" + base(DIM_LENGTH);
        break;
    default:
        // Returns before the brackets are added, so an unknown dimension gives an empty text
        // rather than "()".
        if (Slot(dimension) < 0)
            return {};
        text = base(static_cast<Dimension>(dimension));
    }
    if (brackets)
        text = L"(" + text + L")";
    return KavroString<wchar_t>(text);
}

bool CUnit::SetUnitString(int dimension, std::wstring_view text)
{
    const int slot = Slot(dimension);
    if (slot < 0)
        return false;
    // A text that is not in the table arrives as index -1, which SetCurSel refuses without
    // changing anything.
    return SetCurSel(dimension, IndexIn(kBase[slot].table, text));
}

int CUnit::FindUnit(int dimension, std::wstring_view text) const
{
    const int slot = Slot(dimension);
    return slot < 0 ? -1 : IndexIn(kBase[slot].table, text);
}

int CUnit::NumUnits(int dimension) const
{
    const int slot = Slot(dimension);
    return slot < 0 ? 0 : static_cast<int>(kBase[slot].table.size());
}

// Reads the table, not m_factor, so the answer depends neither on the selected unit nor on a
// custom factor.
double CUnit::Factor(int dimension, int index) const
{
    const int slot = Slot(dimension);
    if (slot < 0 || index < 0 || static_cast<size_t>(index) >= kBase[slot].table.size())
        throw std::out_of_range("CUnit::Factor: no unit " + std::to_string(index) +
                                " in the table of dimension " + std::to_string(dimension));
    return kBase[slot].table[static_cast<size_t>(index)].factor;
}

KavroString<wchar_t> CUnit::UnitText(int dimension, int index) const
{
    const int slot = Slot(dimension);
    if (slot < 0 || index < 0 || static_cast<size_t>(index) >= kBase[slot].table.size())
        throw std::out_of_range("CUnit::UnitText: no unit " + std::to_string(index) +
                                " in the table of dimension " + std::to_string(dimension));
    return KavroString<wchar_t>(kBase[slot].table[static_cast<size_t>(index)].text);
}

int CUnit::GetCurSel(int dimension) const
{
    const int slot = Slot(dimension);
    return slot < 0 ? -1 : m_selection[slot];
}

bool CUnit::SetCurSel(int dimension, int index)
{
    const int slot = Slot(dimension);
    if (slot < 0 || index < 0 || static_cast<size_t>(index) >= kBase[slot].table.size())
        return false;
    m_selection[slot] = index;
    // Overwrites a custom factor, even when the same unit is selected again. To restore a unit
    // with its custom factor, select the unit first and call SetUnitFactor afterwards.
    m_factor[slot] = kBase[slot].table[static_cast<size_t>(index)].factor;
    return true;
}

bool CUnit::SetUnitFactor(int dimension, double factor)
{
    const int slot = Slot(dimension);
    // isfinite rules out NaN and infinity. Zero has to be refused as well, because Conversion
    // divides by the length factor for reciprocal lengths and curvatures.
    if (slot < 0 || !std::isfinite(factor) || !(factor > 0.0))
        return false;
    m_factor[slot] = factor;
    return true;
}

// Works from the current factors at each call, so a change to a base dimension shows at once in
// those derived from it.
double CUnit::Conversion(int dimension) const
{
    auto factor = [this](Dimension d) { return m_factor[Slot(d)]; };
    switch (dimension)
    {
    case DIM_NONE:
        return 1.0;
    case DIM_MOMENT:
        return factor(DIM_FORCE) * factor(DIM_LENGTH);
    case DIM_BENDING_STIFFNESS:
        return factor(DIM_FORCE) * factor(DIM_LENGTH) * factor(DIM_LENGTH);
    case DIM_AREA:
        // The factor is squared along with the unit: in millimetres it is 1000 × 1000 = 1e6, so
        // 0.02 m² becomes 20000 mm².
        return factor(DIM_SECTION) * factor(DIM_SECTION);
    case DIM_RECIPROCAL_LENGTH:
        // The length factor divides here: in millimetres it is 1000, so 5 1/m becomes 0.005 1/mm.
        return 1.0 / factor(DIM_LENGTH);
    case DIM_CURVATURE:
        // With ‰ and metres this is 1000 / 1, so a curvature of 0.002 1/m becomes 2 ‰/m.
        return factor(DIM_STRAIN) / factor(DIM_LENGTH);
    default:
        break;
    }
    const int slot = Slot(dimension);
    if (slot < 0)
        throw std::invalid_argument("CUnit::Conversion: unknown dimension " +
                                    std::to_string(dimension));
    return m_factor[slot];
}

Dimension CUnit::DimensionID(std::wstring_view name)
{
    std::wstring key(Trimmed(name));
    for (auto& c : key)
        c = detail::ToUpper(c);
    for (const auto& entry : kDimensionNames)
        if (key == entry.name)
            return entry.dimension;
    // The text "NONE" gives the same value, so a caller cannot tell it from an unknown name by the
    // result.
    return DIM_NONE;
}

KavroString<wchar_t> CUnit::DimensionString(int dimension)
{
    for (const auto& entry : kDimensionNames)
        if (entry.dimension == dimension)
            return KavroString<wchar_t>(entry.name);
    return {};
}

rapidjson::Value CUnit::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    for (const auto& key : kJsonKeys)
    {
        // Taken without brackets, so that SetUnitString can find the text in its table when
        // FromJson reads it back.
        const std::string text = to_string(UnitString(key.dimension, false));
        // The value is copied into the allocator because `text` ends with this pass of the loop;
        // only the key is stored by reference.
        object.AddMember(rapidjson::StringRef(key.key),
                         rapidjson::Value(text.c_str(),
                                          static_cast<rapidjson::SizeType>(text.size()), allocator),
                         allocator);
    }
    return object;
}

CUnit CUnit::FromJson(const rapidjson::Value& value)
{
    // Starts as the SI set, so whatever the loop does not set keeps its SI unit.
    CUnit units;
    if (!value.IsObject())
        return units;
    for (const auto& key : kJsonKeys)
    {
        const auto member = value.FindMember(key.key);
        if (member == value.MemberEnd())
            continue;
        const rapidjson::Value* text = &member->value;
        // Both {"force": "kN"} and {"force": {"label": "kN"}} select kilonewtons. An object
        // without a label leaves `text` null, and the check below then skips the member.
        if (text->IsObject())
        {
            const auto label = text->FindMember("label");
            text = label == text->MemberEnd() ? nullptr : &label->value;
        }
        // The result of SetUnitString is not needed: a text outside the table changes nothing,
        // which leaves the default in place.
        if (text != nullptr && text->IsString())
            units.SetUnitString(key.dimension, to_wstring(std::string_view(
                                                   text->GetString(), text->GetStringLength())));
    }
    return units;
}

bool CUnit::operator==(const CUnit& other) const
{
    // Factors are compared exactly. Sets with "MPa" and "N/mm²" differ although both convert by
    // 1e-6, since their selections differ; so do sets with the same units when one has a custom
    // factor other than the table's.
    return m_selection == other.m_selection && m_factor == other.m_factor;
}

} // namespace Kavro::Data
