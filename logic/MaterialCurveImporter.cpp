#include "logic/MaterialCurveImporter.h"

#include "VmData/CConcCodeData.h"
#include "VmData/CMatModel.h"
#include "VmUtil/StringConv.h"
#include "VmUtil/UserFile.h"
#include "model/Materials.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Kavro
{

using Data::CTableD;

namespace
{

constexpr double kOriginTolerance = 1e-10;
/// Strain magnitude where every curve of the data library ends ("never fails").
constexpr double kLargestStrain = 1.0;

/// A typed value for a message, in the shortest form that reads back the same, whatever the
/// locale.
std::string Number(double value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

/// The lines of `text`; CR LF, LF and CR each end a line. A piece after the last line end is
/// kept only when it is not empty.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size())
    {
        if (text[i] == '\r' || text[i] == '\n')
        {
            lines.push_back(text.substr(start, i - start));
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        }
        else
            ++i;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool IsFieldSeparator(char c)
{
    return c == '\t' || c == '|' || c == ',' || c == ';' || c == ':' || c == ' ';
}

/// The fields of a line: runs of separators split it; a line that begins with a separator has
/// an empty first field, a separator at the end adds no field.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    for (;;)
    {
        std::size_t end = i;
        while (end < line.size() && !IsFieldSeparator(line[end]))
            ++end;
        fields.push_back(line.substr(i, end - i));
        while (end < line.size() && IsFieldSeparator(line[end]))
            ++end;
        if (end == line.size())
            return fields;
        i = end;
    }
}

/// The finite number at the start of `field` (an optional sign, then a decimal or exponent
/// form with the point as separator); nothing when the field does not begin with one.
std::optional<double> LeadingNumber(std::string_view field)
{
    const char* first = field.data();
    const char* last = field.data() + field.size();
    // std::from_chars takes no leading plus; a typed "+0.002" is still a number.
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end == first || !std::isfinite(value))
        return std::nullopt;
    return value;
}

CTableD Mirrored(const CTableD& table)
{
    CTableD mirrored(table.XDimension(), table.YDimension());
    // From the table's end, so that each mirrored point goes after the ones before it.
    for (auto point = table.Points().rbegin(); point != table.Points().rend(); ++point)
        mirrored.InsertSorted(-point->x, -point->y);
    return mirrored;
}

} // namespace

MaterialCurveImporter::MaterialCurveImporter(Data::CPellixData& data, MatType materialType,
                                             int gradeIndex, Data::LoadState loadState,
                                             Data::LoadSign loadSign, std::string& error)
    : m_data(&data), m_material_type(materialType), m_grade_index(gradeIndex),
      m_load_state(loadState), m_load_sign(loadSign), m_error(error)
{
}

bool MaterialCurveImporter::ImportPointsFromFile(const std::filesystem::path& path)
{
    // Far more points than any law is drawn with; a folder, a device or a pipe is no list.
    constexpr std::uintmax_t kMaxPointsFileBytes = 64u << 20;
    std::string text = ReadUserFile(path, "a file of points", kMaxPointsFileBytes);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return ImportPointsFromText(text);
}

bool MaterialCurveImporter::ImportPointsFromText(const std::string& text)
{
    if (text.empty())
    {
        m_error = "No valid points found";
        return false;
    }

    const Data::CUnit& units = m_data->Units();
    const double strainFactor = units.Conversion(DIM_STRAIN);
    const double stressFactor = units.Conversion(DIM_STRESS);

    const std::string strainUnit = " " + to_string(units.UnitString(DIM_STRAIN, false));
    const std::string stressUnit = " " + to_string(units.UnitString(DIM_STRESS, false));
    const auto refuse = [this](std::size_t line, const std::string& why)
    {
        m_error = "Invalid stress-strain curve, line " + std::to_string(line) + ": " + why;
        return false;
    };

    CTableD table;
    bool originSeen = false;
    // The points taken, in the order of their lines: the strain must run one way only.
    struct Taken
    {
        double x;
        double y;
        double strain;
        double stress;
        std::size_t line;
    };
    std::vector<Taken> taken;
    const std::vector<std::string_view> lines = SplitLines(text);
    for (std::size_t l = 0; l < lines.size(); ++l)
    {
        const std::size_t line = l + 1;
        const std::vector<std::string_view> fields = SplitFields(lines[l]);
        if (fields.size() < 2)
            continue;
        const std::optional<double> strain = LeadingNumber(fields[0]);
        const std::optional<double> stress = LeadingNumber(fields[1]);
        if (!strain || !stress)
            continue;
        const double x = -(*strain / strainFactor);
        const double y = -(*stress / stressFactor);
        const bool origin = std::abs(x) < kOriginTolerance && std::abs(y) < kOriginTolerance;
        const bool ofSign = (m_load_sign == Data::LOADSIGN_COMPRESSION && x > 0.0 && y >= 0.0) ||
                            (m_load_sign == Data::LOADSIGN_TENSION && x < 0.0 && y <= 0.0);
        if (!origin && !ofSign)
            continue;
        if (!origin)
        {
            if (!(std::abs(x) < kLargestStrain))
                return refuse(line, "the strain " + Number(*strain) + strainUnit +
                                        " lies beyond 100 %, where every curve ends");
            if (!(std::abs(y) <= Data::Design::kMaxGradeStrength))
                return refuse(line, "the stress " + Number(*stress) + stressUnit +
                                        " is above the largest a grade may have (10 GPa)");
        }
        const double px = origin ? 0.0 : x;
        const double py = origin ? 0.0 : y;
        originSeen = originSeen || origin;
        // The strain of the line before, given again, keeps its first point.
        if (!taken.empty() && px == taken.back().x)
            continue;
        if (taken.size() >= 2)
        {
            const Taken& a = taken[taken.size() - 2];
            const Taken& b = taken.back();
            if ((b.x - a.x > 0.0) != (px - b.x > 0.0))
                return refuse(line, "the strain goes back from " + Number(b.strain) + " to " +
                                        Number(*strain) + strainUnit +
                                        "; the points must follow the curve in one direction");
        }
        taken.push_back({px, py, *strain, *stress, line});
    }
    // The strains run one way without repeats: the table takes them from the lowest, each after
    // the ones before it.
    const bool falling = taken.size() >= 2 && taken.front().x > taken.back().x;
    for (std::size_t i = 0; i < taken.size(); ++i)
    {
        const Taken& point = taken[falling ? taken.size() - 1 - i : i];
        table.InsertSorted(point.x, point.y);
    }

    // Bars, structural steel and FRP harden or stay level once they yield and fail at the
    // curve's end; only concrete softens after its peak.
    if (m_material_type == MAT_STEEL || m_material_type == MAT_REINFORCEMENT ||
        m_material_type == MAT_FRP)
    {
        std::vector<Taken> outwards = taken;
        std::sort(outwards.begin(), outwards.end(),
                  [](const Taken& a, const Taken& b) { return std::abs(a.x) < std::abs(b.x); });
        for (std::size_t k = 1; k < outwards.size(); ++k)
            if (std::abs(outwards[k].y) < std::abs(outwards[k - 1].y))
                return refuse(outwards[k].line,
                              "the stress falls from " + Number(outwards[k - 1].stress) + " to " +
                                  Number(outwards[k].stress) + stressUnit +
                                  " as the strain grows; a steel, reinforcement or FRP curve "
                                  "may not fall");
    }

    if (table.size() < 2)
    {
        m_error = "Not enough valid points to define stress-strain curve";
        return false;
    }
    if (!originSeen)
    {
        m_error = "Invalid stress-strain curve, curve must go through the origin";
        return false;
    }
    return ApplyExplicitCurve(table);
}

bool MaterialCurveImporter::ApplyExplicitCurve(CTableD& table)
{
    Data::Pellix9::Materials& materials = *m_data->getMaterials();
    Data::Design::CMat* grade = nullptr;
    const auto pick = [this, &grade](auto& list)
    {
        if (m_grade_index >= 0 && static_cast<std::size_t>(m_grade_index) < list.size())
            grade = &list[static_cast<std::size_t>(m_grade_index)];
    };
    switch (m_material_type)
    {
    case MAT_STEEL:
        pick(materials.steel);
        break;
    case MAT_CONCRETE:
        pick(materials.concrete);
        break;
    case MAT_FRP:
        pick(materials.frp);
        break;
    case MAT_REINFORCEMENT:
        pick(materials.reinforcement);
        break;
    default:
        m_error = "Invalid material type";
        return false;
    }
    if (grade == nullptr)
    {
        m_error = "Invalid material grade";
        return false;
    }

    grade->SetModel(m_load_state, m_load_sign, Data::MATMODEL_EXPLICIT);
    grade->SetTable(m_load_state, m_load_sign, table);

    // Steel behaves alike in tension and compression: the other side of the same load state
    // becomes the mirror image of what was imported, whichever side that was.
    if ((m_material_type == MAT_STEEL || m_material_type == MAT_REINFORCEMENT) &&
        (m_load_sign == Data::LOADSIGN_TENSION || m_load_sign == Data::LOADSIGN_COMPRESSION))
    {
        const Data::LoadSign other = m_load_sign == Data::LOADSIGN_TENSION
                                         ? Data::LOADSIGN_COMPRESSION
                                         : Data::LOADSIGN_TENSION;
        grade->SetModel(m_load_state, other, Data::MATMODEL_EXPLICIT);
        grade->SetTable(m_load_state, other, Mirrored(table));
    }

    const Data::Design::CMatInfo info(grade->Curve(m_load_state).MatModel(), m_load_state,
                                      Data::LOADTERM_SHORT, 0.0, Data::MATTENSION_UNCRACKED, 1.0);
    m_data->CodePointer()->SetCurve(*grade, m_material_type, info);
    return true;
}

void MaterialCurveImporter::FilterExplicitPoints(Data::Design::CMat& grade, Data::LoadState state)
{
    const CTableD source = grade.Table(state, Data::LOADSIGN_COMPRESSION);
    CTableD tension(source.XDimension(), source.YDimension());
    CTableD compression(source.XDimension(), source.YDimension());
    for (const CTableD::Point& point : source)
    {
        if (std::abs(point.x) < kOriginTolerance && std::abs(point.y) < kOriginTolerance)
        {
            tension.InsertSorted(point.x, point.y);
            compression.InsertSorted(point.x, point.y);
        }
        else if (point.x < 0.0 && point.y < 0.0)
            tension.InsertSorted(point.x, point.y);
        else if (point.x > 0.0 && point.y > 0.0)
            compression.InsertSorted(point.x, point.y);
    }
    grade.SetTable(state, Data::LOADSIGN_TENSION, tension);
    grade.SetTable(state, Data::LOADSIGN_COMPRESSION, compression);
}

} // namespace Kavro
