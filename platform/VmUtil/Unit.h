#pragma once

#include "VmUtil/KavroString.h"

#include <rapidjson/document.h>

#include <array>
#include <string_view>

namespace Kavro
{

/// Physical quantities a unit set converts. The values are fixed: files, registry entries and
/// callers pass them as integers.
enum Dimension : int
{
    DIM_NONE = 0,                ///< dimensionless; conversion 1
    DIM_FORCE = 1,               ///< base N
    DIM_LENGTH = 2,              ///< base m
    DIM_MASS = 3,                ///< base kg
    DIM_TEMPERATURE = 5,         ///< temperature difference, base °C (= K)
    DIM_SECTION = 6,             ///< section dimensions, base m
    DIM_STRESS = 7,              ///< base Pa
    DIM_BAR = 9,                 ///< bar dimensions (diameters), base m
    DIM_STRAIN = 13,             ///< base 1 (m/m)
    DIM_MOMENT = 112,            ///< force × length, base N·m
    DIM_BENDING_STIFFNESS = 119, ///< force × length², base N·m²
    DIM_AREA = 121,              ///< section dimension², base m²
    DIM_RECIPROCAL_LENGTH = 125, ///< 1 / length, base 1/m
    DIM_CURVATURE = 130,         ///< strain / length, base 1/m
};

namespace Data
{

/// A unit set: for every base dimension (force, length, mass, temperature, section dimensions,
/// stress, bar dimensions, strain) the selected unit of that dimension's table and its factor;
/// the derived dimensions (moment, bending stiffness, area, reciprocal length, curvature) follow
/// from the base selections and cannot be set on their own.
///
/// Inside the system every value is in SI base units (N, m, kg, Pa, strain as a ratio). A factor
/// turns a base value into the user's unit by multiplication: with force in kN, 1500 N × 0.001 =
/// 1.5 kN. Temperatures are differences only (no offset): 1 °C = 1.8 °F.
///
/// Tables (text: factor), in index order:
/// - force: "N" 1, "kN" 1e-3, "MN" 1e-6, "lbf" 1/4.4482216152605, "kip" 1/4448.2216152605
/// - length, section and bar dimensions: "m" 1, "cm" 100, "mm" 1000, "in" 1/0.0254, "ft" 1/0.3048
/// - mass: "kg" 1, "tonne" 1e-3, "lb" 1/0.45359237, "ton" (short ton) 1/907.18474
/// - temperature: "°C" 1, "K" 1, "°F" 1.8
/// - stress: "Pa" 1, "kPa" 1e-3, "MPa" 1e-6, "N/mm²" 1e-6, "GPa" 1e-9, "psi" 1/6894.757293168361,
///   "ksi" 1/6894757.293168361
/// - strain: "‰" 1e3, "%" 1e2, "με" 1e6, "m/m" 1, "in/in" 1
/// Derived texts join the base texts: "kN·m", "kN·m²", "mm²", "1/m", "‰/m".
///
/// Presets (force, length, section, stress, mass, strain, temperature; bar = section):
/// default and SI: N, m, m, Pa, kg, ‰, °C; kNm: kN, m, mm, MPa, tonne, ‰, °C;
/// kipft: kip, ft, in, ksi, ton, ‰, °F; kipin: kip, in, in, ksi, ton, ‰, °F.
///
/// Copyable value. Const operations may run on several threads at once; changes need exclusive
/// access.
class CUnit
{
public:
    /// The SI set (see the presets above).
    CUnit();

    /// Selects a whole preset; the factors return to the tables' values.
    void SetUnitSi();
    void SetUnitkNm();
    void SetUnitKipft();
    void SetUnitKipin();

    /// Text of the selected unit of a dimension ("kN", "kN·m", "mm²"); with `brackets` the text
    /// is wrapped in parentheses ("(kN)"). Empty for an unknown dimension; "" for DIM_NONE.
    KavroString<wchar_t> UnitString(int dimension, bool brackets) const;
    /// Selects the unit with that text in a base dimension's table. The text is compared exactly
    /// (units are case-sensitive: "MPa" is not "mPa") after trimming blanks; the ASCII spellings
    /// "N/mm2", "degC", "degF", "permil" and "ue" stand for "N/mm²", "°C", "°F", "‰" and "με".
    /// The factor becomes the table's. Returns false and changes nothing when the text is not in
    /// the table or the dimension has no table (derived dimensions follow their bases).
    bool SetUnitString(int dimension, std::wstring_view text);

    /// Index of a unit text in the dimension's table (spellings as `SetUnitString` accepts);
    /// -1 when absent or when the dimension has no table.
    int FindUnit(int dimension, std::wstring_view text) const;
    /// Factor of the table unit at `index` of a base dimension (base value × factor = value in
    /// that unit). Throws std::out_of_range for an unknown dimension or an index outside the
    /// table.
    double Factor(int dimension, int index) const;
    /// Number of units in a dimension's table (0 for derived or unknown dimensions).
    int NumUnits(int dimension) const;
    /// Text of the table unit at `index`; throws std::out_of_range like `Factor`.
    KavroString<wchar_t> UnitText(int dimension, int index) const;

    /// Index of the selected unit of a base dimension; -1 for other dimensions.
    int GetCurSel(int dimension) const;
    /// Selects the unit at `index` of a base dimension's table (the factor becomes the table's).
    /// Returns false and changes nothing for an index outside the table or a dimension
    /// without a table.
    bool SetCurSel(int dimension, int index);

    /// Replaces the factor of the selected unit of a base dimension (a custom factor read back
    /// from the user's preferences). Returns false and changes nothing for a factor that is not
    /// finite and positive or a dimension without a table.
    bool SetUnitFactor(int dimension, double factor);

    /// Factor from the base unit to the selected unit: value_in_user_units = base_value ×
    /// Conversion(dimension). Derived dimensions combine their base factors (moment = force ×
    /// length, bending stiffness = force × length², area = section², reciprocal length =
    /// 1 / length, curvature = strain / length). DIM_NONE gives 1. Throws std::invalid_argument
    /// for any other value: a silent 1 would print wrong numbers.
    double Conversion(int dimension) const;

    /// The dimension a name stands for ("FORCE", "LENGTH", "MASS", "TEMPERATURE", "SECTION",
    /// "STRESS", "BAR", "STRAIN", "MOMENT", "STIFFNESS", "AREA", "RECIPROCAL_LENGTH",
    /// "CURVATURE", "NONE"; case-insensitive) or DIM_NONE for any other text.
    static Dimension DimensionID(std::wstring_view name);
    /// The name `DimensionID` reads back; empty for an unknown value.
    static KavroString<wchar_t> DimensionString(int dimension);

    /// The unit set as the JSON object {"force", "length", "sectionDims", "stress", "mass",
    /// "strain", "temperature"}, each the unit text (UTF-8).
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;
    /// A default set whose units are taken from such an object; a member may also be an object
    /// whose string "label" is the text (the page's form). Members that are missing, of another
    /// type or not in the tables leave the default unit.
    static CUnit FromJson(const rapidjson::Value& value);

    /// Same selections and factors.
    bool operator==(const CUnit& other) const;
    bool operator!=(const CUnit& other) const { return !(*this == other); }

private:
    static constexpr int kNumBase = 8;
    /// Slot of a base dimension in the arrays below; -1 for derived or unknown dimensions.
    static int Slot(int dimension);

    std::array<int, kNumBase> m_selection{};
    std::array<double, kNumBase> m_factor{};
};

} // namespace Data

} // namespace Kavro
