/*
 * Reads one-line bar descriptions such as "LINE (mm) 0,0 300,0 4T16" into a layer of bars, and
 * writes them back as text or JSON. `Parse` does the work: it splits the text into tokens, takes
 * the keyword, unit, points and plain numbers in that order, and hands the joined rest to
 * `ParseBars`. Lengths are held in metres and angles in radians. Helpers passed to `Parse` resolve
 * the grade and "#" sizes; without them only the text is checked, and `GenerateLayers` can resolve
 * it later. A malformed description does not throw but leaves the object invalid with an error
 * text.
 */
#include "VmData/CBarInput.h"

#include "VmData/detail/DescriptionText.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <numbers>
#include <optional>

namespace Kavro::Data
{

namespace
{

using detail::Excerpt;
using detail::NumberReason;
using detail::ParseNumber;
using detail::ReadDigits;
using detail::UnitFactor;
using detail::Upper;

/// "(mm)", "(cm)", "(m)", "(in)" or "(ft)", any case.
bool IsUnitToken(const std::string& token)
{
    return token.size() > 2 && token.front() == '(' && token.back() == ')' &&
           UnitFactor(token.substr(1, token.size() - 2)) != 0.0;
}

// Thrown by the parsing helpers and caught in `Parse`, which builds the user's message from it; it
// does not leave this class as an exception.
struct BarError
{
    std::string reason;
    std::string token;
    /// A count, bundle or number of points above what one description may give.
    bool beyondLimits = false;
    /// What the user may have meant, said after the token.
    std::string hint = {};
};

[[noreturn]] void Fail(std::string reason, std::string token)
{
    throw BarError{std::move(reason), std::move(token)};
}

// As `Fail`, but sets the flag that `Parse` copies to `m_beyondLimits`, so an oversized
// description can be told from a malformed one.
[[noreturn]] void FailBeyondLimits(std::string reason, std::string token)
{
    throw BarError{std::move(reason), std::move(token), true};
}

// One row of the grammar: what must follow a keyword before the bar text. A `points` of -1 means
// one or more points, taken for as long as tokens contain a comma.
struct Keyword
{
    const char* text;
    int definition;
    int points;  ///< points "y,z" that follow
    int numbers; ///< plain numbers after the points (CIRCLE: 1 or 2)
};

const Keyword kKeywords[] = {
    {"POINT", REBAR_POINT, -1, 0},
    {"LINE", REBAR_LINE, 2, 0},
    {"ARC", REBAR_ARC, 1, 3},
    {"CIRCLE", REBAR_CIRCLE, 1, 2},
    {"PERIM", REBAR_PERIM, 0, 0},
    {"TOP", kRebarTop, 0, 0},
    {"BOTTOM", kRebarBottom, 0, 0},
    {"LINK", REBAR_LINK, 0, 0},
    // Arrangements older files carry with the points they were drawn from; the bars are placed
    // from the outline, so the points are kept and written back but place nothing.
    {"CORNER", REBAR_CORNER, 1, 0},
    {"BEAM", REBAR_BEAM, 1, 0},
    {"RECT_COL", REBAR_RECT_COL, 1, 0},
    {"CIRC_COL", REBAR_CIRC_COL, 3, 0},
    {"SLAB", REBAR_SLAB, 1, 0},
};

// Matches without regard to case and returns a pointer into the static table, or null for a word
// that is no keyword.
const Keyword* FindKeyword(const std::string& token)
{
    const std::string upper = Upper(token);
    for (const auto& keyword : kKeywords)
        if (upper == keyword.text)
            return &keyword;
    return nullptr;
}

// Needs exactly one comma, so "100,50" passes while "100" and "1,2,3" do not. The result is in the
// user's unit; the caller scales it to metres. On failure `point` is unchanged.
bool ParsePoint(const std::string& token, Vec2<double>& point)
{
    const auto comma = token.find(',');
    if (comma == std::string::npos || token.find(',', comma + 1) != std::string::npos)
        return false;
    double y = 0.0;
    double z = 0.0;
    if (!ParseNumber(token.substr(0, comma), y) || !ParseNumber(token.substr(comma + 1), z))
        return false;
    point = {y, z};
    return true;
}

/// A whole number from 1 to `limit` ("0004" is 4); `what` names it in the messages and
/// `shown` is the text they quote.
int CountFrom(const std::string& digits, int limit, const std::string& what,
              const std::string& shown)
{
    long long value = 0;
    bool outOfRange = false;
    if (!ReadDigits(digits, limit, value, outOfRange))
    {
        if (digits.size() > 1 && digits[0] == '-' &&
            std::isdigit(static_cast<unsigned char>(digits[1])))
            Fail("negative " + what, shown);
        Fail("bad " + what, shown);
    }
    // Too large and too small are reported differently: above `limit` counts as beyond the limits,
    // while 0 is an ordinary error.
    if (outOfRange || value > limit)
        FailBeyondLimits(what + " out of range (1 to " + std::to_string(limit) + ")", shown);
    if (value < 1)
        Fail(what + " out of range (1 to " + std::to_string(limit) + ")", shown);
    return static_cast<int>(value);
}

/// The bar text: [count] ["(" bundle ")"] grade size ["-" pitch] ["S"].
void ParseBars(const std::string& text, BarLayer& layer, double factor, bool isLink)
{
    size_t i = 0;
    auto fail = [&](const char* reason) { Fail(reason, text); };
    size_t start = i;
    // Without this check "-3T16" would find no digits and no letters at the start and be reported
    // as a missing grade.
    if (text.size() > 1 && text[0] == '-' && std::isdigit(static_cast<unsigned char>(text[1])))
    {
        size_t end = 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        Fail("negative bar count", text.substr(0, end));
    }
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i > start)
    {
        const std::string digits = text.substr(start, i - start);
        layer.count = CountFrom(digits, kMaxBarPositions, "bar count", digits);
    }
    if (i < text.size() && text[i] == '(')
    {
        const size_t close = text.find(')', i);
        if (close == std::string::npos)
            fail("unclosed bundle size in");
        const std::string group = text.substr(i, close - i + 1);
        // A unit glued into the bar text, as in "8(mm)T16", is not a token of its own, so the
        // check in `Parse` does not see it and it is caught here.
        if (IsUnitToken(group))
            Fail("misplaced unit", group);
        layer.bundle =
            CountFrom(text.substr(i + 1, close - i - 1), kMaxBundle, "bundle size", group);
        i = close + 1;
    }
    // Grade: a quoted text or a run of letters.
    std::string grade;
    // Quotes allow grades that hold digits or spaces, which a run of letters cannot express.
    if (i < text.size() && text[i] == '"')
    {
        const size_t close = text.find('"', i + 1);
        if (close == std::string::npos || close == i + 1)
            fail("unclosed or empty grade text in");
        grade = text.substr(i + 1, close - i - 1);
        i = close + 1;
    }
    else
    {
        start = i;
        // Only letters are taken, so a grade with digits must be quoted: "B500B16" gives grade "B"
        // and size "500", then fails on the leftover "B16".
        while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
            ++i;
        grade = text.substr(start, i - start);
    }
    if (grade.empty())
        fail("missing grade in");
    layer.gradeText = cstr(grade);
    // Size: "#" and digits, or a number.
    start = i;
    if (i < text.size() && text[i] == '#')
        ++i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        ++i;
    const std::string size = text.substr(start, i - start);
    // A minus sign where the size stands: a size below 0, not a size left out.
    if ((size.empty() || size == "#") && i + 1 < text.size() && text[i] == '-' &&
        (std::isdigit(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '.'))
    {
        size_t end = i + 1;
        while (end < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
            ++end;
        throw BarError{"negative bar size", text.substr(start, end - start), false,
                       "a bar's size is its diameter, above 0"};
    }
    if (size.empty() || size == "#")
        fail("missing bar size in");
    layer.sizeText = cstr(size);
    // A plain number is a diameter in the description's unit, so 16 in mm becomes 0.016 m. A "#"
    // size has no diameter yet; `Parse` looks it up once the bar text is read.
    if (size[0] != '#')
    {
        double value = 0.0;
        if (!ParseNumber(size, value))
            Fail(NumberReason(size, "bad bar size"), size);
        if (!(value > 0.0))
            Fail("bar size must be positive", size);
        layer.diameter = value * factor;
    }
    if (i < text.size() && text[i] == '-')
    {
        // `start` is put just after the minus sign, and the error text steps back one to quote the
        // sign too. "T16-150" in mm gives a pitch of 0.15 m.
        start = ++i;
        while (i < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
            ++i;
        double pitch = 0.0;
        const std::string digits = text.substr(start, i - start);
        if (!ParseNumber(digits, pitch) || !(pitch > 0.0))
            Fail(NumberReason(digits, "bad pitch"), text.substr(start - 1, i - start + 1));
        layer.pitch = pitch * factor;
    }
    // The mark counts only as the very last character, as in "T10-150S"; anywhere else it falls
    // through to the unexpected text below.
    if (i < text.size() && (text[i] == 'S' || text[i] == 's') && i + 1 == text.size())
    {
        if (!isLink)
            Fail("spiral mark on a bar that is not a link", text.substr(i));
        layer.spiral = true;
        ++i;
    }
    // Text left over means the grammar did not match. A unit after the size, as in "T16(mm)", gets
    // its own message.
    if (i != text.size())
    {
        const size_t close = text.find(')', i);
        if (text[i] == '(' && close != std::string::npos &&
            IsUnitToken(text.substr(i, close - i + 1)))
            Fail("misplaced unit", text.substr(i, close - i + 1));
        Fail("unexpected text", text.substr(i));
    }
}

// Three decimals in the target unit, then trailing zeros and a bare point are dropped: 0.0125 m in
// mm goes "12.500" to "12.5". The point shields the zeros of whole numbers, so "100.000" becomes
// "100". A tiny negative value would print as "-0" and is turned into "0".
std::string FormatLength(double metres, double factor)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", metres / factor);
    std::string text(buffer);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (text == "-0")
        text = "0";
    return text;
}

std::string FormatAngle(double radians)
{
    return FormatLength(radians * 180.0 / std::numbers::pi, 1.0);
}

} // namespace

// Checks the text without any helper: an unknown grade is not noticed, and a "#" size gets
// diameter 0 until `GenerateLayers` runs.
CBarInput::CBarInput(const std::wstring& description) : m_description(description)
{
    Parse(nullptr, nullptr);
}

CBarInput::CBarInput(const std::wstring& description, const Util::CRebarHelper& rebarHelper,
                     const Util::CBarHelper& barHelper, double)
    : m_description(description)
{
    Parse(&rebarHelper, &barHelper);
}

// Parses the kept description afresh, so the earlier layers and validity are replaced, and a text
// that was valid without helpers may become invalid here.
void CBarInput::GenerateLayers(const Util::CRebarHelper& rebarHelper,
                               const Util::CBarHelper& barHelper, double)
{
    Parse(&rebarHelper, &barHelper);
}

// Either null helper skips its own lookup. All results are reset first and `m_valid` is set only
// after the last check, so a failure at any step leaves no layers behind. Only `BarError` is
// handled; other exceptions pass through.
void CBarInput::Parse(const Util::CRebarHelper* rebarHelper, const Util::CBarHelper* barHelper)
{
    m_layers.clear();
    m_valid = false;
    m_beyondLimits = false;
    m_definition = REBAR_UNDEF;
    const std::string text = to_string(m_description);
    try
    {
        std::vector<std::string> tokens;
        {
            std::string current;
            bool quoted = false;
            for (char c : text)
            {
                // The quotes stay in the token because `ParseBars` needs them to find the grade;
                // between them spaces do not split, so a grade like "Grade A" stays whole.
                if (c == '"')
                    quoted = !quoted;
                if (!quoted && std::isspace(static_cast<unsigned char>(c)))
                {
                    if (!current.empty())
                        tokens.push_back(current);
                    current.clear();
                    continue;
                }
                current += c;
            }
            if (!current.empty())
                tokens.push_back(current);
        }
        if (tokens.empty())
            Fail("empty description", "");
        const Keyword* keyword = FindKeyword(tokens[0]);
        if (keyword == nullptr)
            Fail("unknown keyword", tokens[0]);
        // Set before the rest is checked and kept on failure, so `toJson` can still name the kind
        // of a description that is otherwise malformed.
        m_definition = keyword->definition;
        BarLayer layer;
        layer.definition = keyword->definition;
        size_t next = 1;
        // Millimetres apply when no unit is given.
        double factor = 0.001;
        m_unit = "mm";
        // A bracketed token here may also be a bundle size, as in "TOP (2) T16". One starting with
        // a digit is therefore left for the bar text, and any other that is no unit is refused.
        if (next < tokens.size() && tokens[next].size() > 2 && tokens[next].front() == '(' &&
            tokens[next].back() == ')' &&
            UnitFactor(tokens[next].substr(1, tokens[next].size() - 2)) == 0.0 &&
            !std::isdigit(static_cast<unsigned char>(tokens[next][1])))
            Fail("unknown unit", tokens[next]);
        if (next < tokens.size() && tokens[next].size() > 2 && tokens[next].front() == '(' &&
            tokens[next].back() == ')')
        {
            const std::string unit = tokens[next].substr(1, tokens[next].size() - 2);
            if (UnitFactor(unit) != 0.0)
            {
                factor = UnitFactor(unit);
                m_unit = unit;
                ++next;
            }
        }
        // The unit stands right after the keyword; anywhere else it is misplaced.
        for (size_t k = next; k < tokens.size(); ++k)
            if (IsUnitToken(tokens[k]))
                Fail("misplaced unit", tokens[k]);
        // Points.
        Vec2<double> point;
        // The comma tells a point from the bar text, which ends the list. The limit is tested
        // before the point is stored, so the vector cannot grow past `kMaxBarPositions`.
        if (keyword->points < 0)
        {
            while (next < tokens.size() && tokens[next].find(',') != std::string::npos)
            {
                if (!ParsePoint(tokens[next], point))
                    Fail(NumberReason(tokens[next], "malformed point"), tokens[next]);
                if (layer.points.size() >= static_cast<size_t>(kMaxBarPositions))
                    FailBeyondLimits("more than " + std::to_string(kMaxBarPositions) + " points at",
                                     tokens[next]);
                layer.points.push_back(point * factor);
                ++next;
            }
            if (layer.points.empty())
                Fail("missing point after", tokens[next - 1]);
        }
        else
        {
            for (int k = 0; k < keyword->points; ++k)
            {
                if (next >= tokens.size())
                    Fail("missing point after", tokens.back());
                if (!ParsePoint(tokens[next], point))
                    Fail(NumberReason(tokens[next], "malformed point"), tokens[next]);
                layer.points.push_back(point * factor);
                ++next;
            }
        }
        // Plain numbers: radius, angles.
        std::vector<double> numbers;
        for (int k = 0; k < keyword->numbers && next < tokens.size(); ++k)
        {
            double value = 0.0;
            if (!ParseNumber(tokens[next], value))
            {
                // In "CIRCLE 0,0 200 8T16" the token "8T16" is not a number, so the start angle is
                // taken as left out. A number standing alone there is read as the angle, so a
                // count must be joined to its grade.
                if (keyword->definition == REBAR_CIRCLE && k == 1 &&
                    NumberReason(tokens[next], "").empty())
                    break; // the start angle of a circle is optional
                Fail(NumberReason(tokens[next], "not a number"), tokens[next]);
            }
            numbers.push_back(value);
            ++next;
        }
        if (keyword->definition == REBAR_ARC && numbers.size() < 3)
            Fail("an arc needs centre, radius, start and sweep after", tokens[next - 1]);
        if (keyword->definition == REBAR_CIRCLE && numbers.empty())
            Fail("a circle needs centre and radius after", tokens[next - 1]);
        if (!numbers.empty())
        {
            // `next` is just past the last number, so stepping back by their count finds the
            // radius: in "ARC 0,0 500 0 90 8T16" it is 5 - 3 = 2, the token "500".
            if (!(numbers[0] > 0.0))
                Fail("radius must be positive", tokens[next - numbers.size()]);
            layer.radius = numbers[0] * factor;
        }
        if (numbers.size() > 1)
            layer.startAngle = numbers[1] * std::numbers::pi / 180.0;
        if (numbers.size() > 2)
            layer.sweep = numbers[2] * std::numbers::pi / 180.0;
        // The rest is the bar text.
        std::string bars;
        // Joining without spaces lets users space the bar text freely: "8 T16 - 150" is parsed as
        // "8T16-150". Spaces inside a quoted grade survive, as they are part of one token.
        for (size_t k = next; k < tokens.size(); ++k)
            bars += tokens[k];
        if (bars.empty())
            Fail("missing bar text after", tokens.back());
        ParseBars(bars, layer, factor, keyword->definition == REBAR_LINK);
        if (keyword->definition == REBAR_LINK && (layer.count > 0 || layer.bundle > 1))
            Fail("a link takes no count or bundle", bars);
        // Each point places one position, so a count is redundant for POINT and is accepted only
        // when it agrees.
        if (keyword->definition == REBAR_POINT && layer.count > 0 &&
            layer.count != static_cast<int>(layer.points.size()))
            Fail("count differs from the number of points", bars);
        if (rebarHelper != nullptr)
        {
            layer.grade = rebarHelper->FindGrade(layer.gradeText);
            if (layer.grade < 0)
            {
                BarError error{"unknown reinforcement grade", to_string(layer.gradeText)};
                // A text in another case is another text, which may have named a grade before.
                const KavroString<wchar_t> cased = rebarHelper->TextInAnyCase(layer.gradeText);
                if (!cased.empty())
                    error.hint = "a grade's name or label counts in its own case: '" +
                                 to_string(cased) + "' names a grade";
                throw error;
            }
        }
        if (layer.sizeText.size() > 0 && layer.sizeText[0] == L'#')
        {
            if (barHelper == nullptr)
                layer.diameter = 0.0;
            else
            {
                // The table gives metres, so the description's unit is not applied: "#5" is the
                // same bar under "(mm)" and "(in)". An unknown name comes back as NaN.
                layer.diameter = barHelper->FindBarSize(layer.sizeText);
                if (!std::isfinite(layer.diameter))
                    Fail("unknown bar size", to_string(layer.sizeText));
            }
        }
        // Reached only when every check has passed; an error text from an earlier parse is cleared
        // here.
        m_layers.push_back(layer);
        m_valid = true;
        m_error.clear();
    }
    catch (const BarError& error)
    {
        m_layers.clear();
        m_beyondLimits = error.beyondLimits;
        m_error = "Invalid bar description '" + Excerpt(text) + "': " + error.reason + " '" +
                  Excerpt(error.token) + "'" +
                  (error.hint.empty() ? std::string() : " (" + error.hint + ")");
    }
}

// Rebuilds the description from the first layer in three parts: keyword with unit, positions, and
// bar text. Lengths are converted to the section unit of `units`, whatever unit was typed, so a
// line typed in mm may come out in metres. An invalid input gives an empty list.
std::vector<std::wstring>
CBarInput::DescriptionFromInfo(const CUnit& units, const Util::CRebarHelper& rebarHelper) const
{
    if (!m_valid || m_layers.empty())
        return {};
    const BarLayer& layer = m_layers.front();
    std::string unit = to_string(units.UnitString(DIM_SECTION, false));
    // 0 means the unit text is not one that descriptions accept; millimetres are used so that the
    // result can be parsed again.
    double factor = UnitFactor(unit);
    if (factor == 0.0)
    {
        unit = "mm";
        factor = 0.001;
    }
    const Keyword* keyword = nullptr;
    for (const auto& candidate : kKeywords)
        if (candidate.definition == layer.definition)
            keyword = &candidate;
    std::string head = std::string(keyword != nullptr ? keyword->text : "") + " (" + unit + ")";
    std::string positions;
    for (const auto& point : layer.points)
    {
        if (!positions.empty())
            positions += " ";
        positions += FormatLength(point.x, factor) + "," + FormatLength(point.y, factor);
    }
    // The order matches what `Parse` reads: radius, start, then sweep. A circle gets its start
    // angle written even if the user left it out.
    if (layer.definition == REBAR_ARC || layer.definition == REBAR_CIRCLE)
    {
        positions += " " + FormatLength(layer.radius, factor) + " " + FormatAngle(layer.startAngle);
        if (layer.definition == REBAR_ARC)
            positions += " " + FormatAngle(layer.sweep);
    }
    std::string bars;
    if (layer.count > 0)
        bars += std::to_string(layer.count);
    if (layer.bundle > 1)
        bars += "(" + std::to_string(layer.bundle) + ")";
    KavroString<wchar_t> grade =
        layer.grade >= 0 ? rebarHelper.GradeText(layer.grade) : KavroString<wchar_t>();
    if (grade.empty())
        grade = layer.gradeText.size() > 1 ||
                        !std::iswalpha(layer.gradeText.empty() ? L'1' : layer.gradeText[0])
                    ? KavroString<wchar_t>(L"\"" + layer.gradeText + L"\"")
                    : layer.gradeText;
    bars += to_string(grade);
    // A "#" size keeps its name, since its diameter as a number would be read back as a plain
    // size.
    bars += layer.sizeText.size() > 0 && layer.sizeText[0] == L'#'
                ? to_string(layer.sizeText)
                : FormatLength(layer.diameter, factor);
    if (layer.pitch > 0.0)
        bars += "-" + FormatLength(layer.pitch, factor);
    if (layer.spiral)
        bars += "S";
    return {to_wstring(head), to_wstring(positions), to_wstring(bars)};
}

// Writes the description as typed, not the layers, so an invalid input keeps its text. The strings
// are copied into `allocator` because the local ones end with this call.
rapidjson::Value CBarInput::toJson(rapidjson::Document::AllocatorType& allocator, const CUnit&,
                                   const Util::CRebarHelper&) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    const std::string type = to_string(RebarDefnName(static_cast<RebarDefn>(m_definition)));
    std::string keyword = type;
    if (m_definition == kRebarTop)
        keyword = "TOP";
    else if (m_definition == kRebarBottom)
        keyword = "BOTTOM";
    object.AddMember("type", rapidjson::Value(keyword.c_str(), allocator), allocator);
    const std::string description = to_string(m_description);
    object.AddMember("description", rapidjson::Value(description.c_str(), allocator), allocator);
    // Without a set prestress the member is left out, and `FromJson` then leaves the prestress at
    // its default.
    if (m_preStress.IsSet())
    {
        rapidjson::Value prestress(rapidjson::kObjectType);
        prestress.AddMember("action", m_preStress.Action(), allocator);
        prestress.AddMember("value", m_preStress.Value(), allocator);
        prestress.AddMember("xi", m_preStress.Xi(), allocator);
        prestress.AddMember("exclude", m_preStress.Exclude(), allocator);
        object.AddMember("prestress", prestress, allocator);
    }
    return object;
}

// Members of the wrong form throw, but a description that does not parse gives an invalid
// `CBarInput` that holds its own error. No helpers are used, so grades and "#" sizes still need
// `GenerateLayers`.
CBarInput CBarInput::FromJson(const rapidjson::Value& value)
{
    if (!value.IsObject())
        return {};
    namespace Json = Util::JSONUtility;
    const std::string_view written =
        Json::TextMember(value, "description").value_or(std::string_view());
    // Refused before it is parsed: the parse of a text of many megabytes would hold the program
    // for minutes and take gigabytes.
    if (written.size() > kMaxBarDescription)
        throw Json::MemberFormError("description",
                                    "is " + std::to_string(written.size()) +
                                        " characters long: a bar description holds at most " +
                                        std::to_string(kMaxBarDescription));
    std::string description(written);
    std::string first;
    // Takes the first word, skipping leading white space, to see whether the description names its
    // own kind.
    for (char c : description)
    {
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            if (!first.empty())
                break;
            continue;
        }
        first += c;
    }
    const std::optional<std::string_view> type = Json::TextMember(value, "type");
    // The kind of a group whose description does not name it; one that is no kind would leave
    // the group to be read as another.
    // "UNDEF" is what the writer gives a group whose description names no kind.
    if (type && *type != "UNDEF" && FindKeyword(std::string(*type)) == nullptr)
        throw Json::MemberFormError("type", "'" + std::string(type->substr(0, 40)) +
                                                "' is no kind of bar group (LINE, POINT, ARC, "
                                                "CIRCLE, PERIM, TOP, BOTTOM, LINK, ...)");
    if (FindKeyword(first) == nullptr && type && *type != "UNDEF")
        description = std::string(*type) + " " + description;
    CBarInput input(to_wstring(description));
    if (const rapidjson::Value* prestress = Json::ObjectMember(value, "prestress"))
    {
        try
        {
            CPreStress result;
            const std::optional<int> action = Json::IntMember(*prestress, "action");
            // Action and value are stored before the check below, which asks the filled object
            // whether it counts as a prestress.
            if (action)
                result.SetAction(*action);
            if (const auto given = Json::NumberMember(*prestress, "value"))
                result.SetValue(*given);
            // Any other action would solve the bars as if they had no prestress at all. -1 is
            // the library's own "none", which carries no value.
            constexpr const char* kActions = "0 (a strain), 1 (a force) or 2 (a stress)";
            if (!result.IsSet() && (result.Action() != -1 || result.Value() != 0.0))
                throw Json::MemberFormError(
                    "action", action ? std::to_string(*action) +
                                           " is no kind of prestress: it may take " + kActions
                                     : std::string("is missing: the prestress value is given "
                                                   "without its kind, ") +
                                           kActions);
            if (const auto xi = Json::NumberMember(*prestress, "xi"))
                result.SetXi(*xi);
            if (const auto exclude = Json::BoolMember(*prestress, "exclude"))
                result.SetExclude(*exclude);
            input.SetPreStress(result);
        }
        catch (const Json::MemberFormError& error)
        {
            // Names the refused member from the group object, so the message shows that it lies
            // inside "prestress".
            throw error.Within("prestress");
        }
    }
    return input;
}

} // namespace Kavro::Data
