/*
 * Turns geometry descriptions into section polygons in metres and calculates section properties
 * from them. `Parse` splits off the transform groups, tokenises the profile, builds the loops with
 * `StandardShape` or `PolygonShape`, applies the groups in order and has the result checked as a
 * region; a failure travels as a `DescError` until a public method translates it. `SetFromDesc`
 * stores the parsed loops, while `SetPolygons` takes loops directly after normalising and checking
 * them. `SetOffset` and `RotateBy` move the user origin along with the polygons, which lets
 * `Centroid` and `EnclosingBox` report in the user's axes.
 */
#include "VmData/CSecGeom.h"

#include "VmData/detail/DescriptionText.h"
#include "VmData/detail/Region.h"
#include "VmUtil/StringConv.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace Kavro::Data
{

namespace
{

using detail::ParseNumber;
using detail::UnitFactor;
using detail::Upper;

std::string TrimmedLine(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

/// Longest piece of the user's text quoted in a message.
constexpr size_t kQuotedLength = 200;

/// The text, or its first `kQuotedLength` bytes and "..." when longer (never cutting a UTF-8
/// sequence), so that a message stays readable whatever the size of the description.
std::string Quoted(const std::string& text)
{
    if (text.size() <= kQuotedLength)
        return text;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character occupies
    // bytes 199 and 200, the cut moves back from 200 to 199 and leaves out the whole character.
    size_t end = kQuotedLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "...";
}

/// A parse failure: the reason and the token it concerns.
struct DescError
{
    std::string reason;
    std::string token;
};

// `DescError` must not leave this file's parsing: `SetFromDesc` turns it into a std::runtime_error
// with the full description, and `IsDescriptionValid` into a message.
[[noreturn]] void FailDescription(std::string reason, std::string token)
{
    throw DescError{std::move(reason), std::move(token)};
}

/// Splits the profile into tokens at blanks; blanks inside parentheses are dropped, so "M( 1 | 2 )"
/// is one token.
std::vector<std::string> Tokenise(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string current;
    int depth = 0;
    for (char c : text)
    {
        // A stray ')' leaves the depth at 0 instead of making it negative. An unclosed '(' glues
        // the rest of the text together: "R (mm 500" gives "R" and "(mm500", which later fails as
        // one bad token.
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            if (depth > 0)
                continue;
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.empty())
        tokens.push_back(current);
    return tokens;
}

/// "X(a|b)" with the letter already checked: the two numbers.
bool ParsePair(const std::string& token, double& a, double& b)
{
    // The length test comes first, so the accesses after it stay inside the token. For "M(1|2)"
    // the inner text is the 3 characters from index 2, "1|2"; a second '|' is refused.
    if (token.size() < 5 || token[1] != '(' || token.back() != ')')
        return false;
    const std::string inner = token.substr(2, token.size() - 3);
    const auto bar = inner.find('|');
    if (bar == std::string::npos || inner.find('|', bar + 1) != std::string::npos)
        return false;
    return ParseNumber(inner.substr(0, bar), a) && ParseNumber(inner.substr(bar + 1), b);
}

// `angle` is the parameter of the ellipse in radians, equal to the direction from the centre only
// when both half sizes are equal or on the axes.
Vec2<double> OnEllipse(double halfWidth, double halfDepth, double angle)
{
    return {halfWidth * std::cos(angle), halfDepth * std::sin(angle)};
}

// The corners lie on the curve, so the polygon's area is slightly below that of the true ellipse.
// The first point is not repeated at the end, since the loop closes by itself.
CPolygon Ellipse(double halfWidth, double halfDepth, int type)
{
    CPolygon polygon(1e-9, type);
    const int n = CSecGeom::kCircleSegments;
    for (int i = 0; i < n; ++i)
        polygon.AddPoint(OnEllipse(halfWidth, halfDepth, 2.0 * std::numbers::pi * i / n));
    return polygon;
}

// Corners run counter-clockwise from the lower left whatever the type; `Parse` gives holes their
// own direction afterwards.
CPolygon Rectangle(double halfWidth, double halfDepth, int type)
{
    return CPolygon({{-halfWidth, -halfDepth},
                     {halfWidth, -halfDepth},
                     {halfWidth, halfDepth},
                     {-halfWidth, halfDepth}},
                    type);
}

/// Quarter arcs at the four corners of a rectangle; radius 0 gives the plain rectangle.
CPolygon RoundedRectangle(double halfWidth, double halfDepth, double radius)
{
    if (radius <= 0.0)
        return Rectangle(halfWidth, halfDepth, POLY_SOLID);
    CPolygon polygon;
    const int perQuarter = CSecGeom::kCircleSegments / 4;
    // The order is lower right, upper right, upper left, lower left. It must match the start
    // angles below (-90, 0, 90 and 180 degrees), or the arcs would not join into one
    // counter-clockwise outline.
    const Vec2<double> centres[4] = {{halfWidth - radius, -halfDepth + radius},
                                     {halfWidth - radius, halfDepth - radius},
                                     {-halfWidth + radius, halfDepth - radius},
                                     {-halfWidth + radius, -halfDepth + radius}};
    for (int corner = 0; corner < 4; ++corner)
    {
        const double start = -std::numbers::pi / 2.0 + corner * std::numbers::pi / 2.0;
        for (int i = 0; i <= perQuarter; ++i)
        {
            const Vec2<double> p =
                centres[corner] +
                OnEllipse(radius, radius, start + std::numbers::pi / 2.0 * i / perQuarter);
            // When the radius is half the depth, one arc ends where the next begins: 200 deep, 400
            // wide, radius 100 gives (200, 0) from both the first and the second corner. The
            // repeat is dropped to avoid a side of zero length.
            if (polygon.NumPoint() == 0 || (p - polygon.Points().back()).norm() > 1e-12)
                polygon.AddPoint(p);
        }
    }
    // With a radius of half the width, the last arc ends on the first point of the outline. The
    // loop above compares neighbours only, so this closing repeat is removed separately.
    if ((polygon.Points().front() - polygon.Points().back()).norm() <= 1e-12)
    {
        std::vector<Vec2<double>> points = polygon.Points();
        points.pop_back();
        polygon = CPolygon(points, POLY_SOLID);
    }
    return polygon;
}

/// A stadium: half circles of radius (smaller dimension / 2) joined by straight sides.
CPolygon Oval(double halfWidth, double halfDepth)
{
    // The second half circle is the first one's centre mirrored through the origin and its start
    // angle advanced by 180 degrees. With equal dimensions both centres fall on the origin, the
    // straight sides vanish and the repeated joints are dropped, leaving a circle.
    CPolygon polygon;
    const int perHalf = CSecGeom::kCircleSegments / 2;
    const double radius = std::min(halfWidth, halfDepth);
    const bool alongY = halfWidth >= halfDepth;
    const Vec2<double> first =
        alongY ? Vec2<double>{halfWidth - radius, 0.0} : Vec2<double>{0.0, halfDepth - radius};
    // The first cap covers the right side (from -90 to 90 degrees) when the oval lies along y,
    // otherwise the top (from 0 to 180).
    const double firstStart = alongY ? -std::numbers::pi / 2.0 : 0.0;
    for (int end = 0; end < 2; ++end)
    {
        const Vec2<double> centre = end == 0 ? first : -first;
        const double start = firstStart + end * std::numbers::pi;
        for (int i = 0; i <= perHalf; ++i)
        {
            const Vec2<double> p =
                centre + OnEllipse(radius, radius, start + std::numbers::pi * i / perHalf);
            if (polygon.NumPoint() == 0 || (p - polygon.Points().back()).norm() > 1e-12)
                polygon.AddPoint(p);
        }
    }
    std::vector<Vec2<double>> points = polygon.Points();
    if ((points.front() - points.back()).norm() <= 1e-12)
        points.pop_back();
    return CPolygon(points, POLY_SOLID);
}

// `tokens` runs parallel to `polygons`, so a fault found in polygon i can quote the text that
// produced it.
struct ParsedDesc
{
    std::vector<CPolygon> polygons; ///< in metres, user coordinates (transforms applied)
    SectionShape shape = SHAPE_NONE;
    /// The token each polygon came from ("M(..)" of a loop, or the shape's letter).
    std::vector<std::string> tokens;
};

void Require(bool condition, const char* reason, const std::string& token)
{
    if (!condition)
        FailDescription(reason, token);
}

// Builds a named shape about the middle of its bounding box. The numbers must match the shape's
// count exactly and come depth first, then width: "R (mm) 500 250" gives half depth 0.25 and half
// width 0.125. `shape` is set only once the numbers have passed.
std::vector<CPolygon> StandardShape(const std::string& shapeToken,
                                    const std::vector<std::string>& numberTokens, double factor,
                                    SectionShape& shape)
{
    const std::string name = Upper(shapeToken);
    struct ShapeInfo
    {
        const char* name;
        SectionShape shape;
        size_t count;
    };
    static const ShapeInfo kShapes[] = {{"R", SHAPE_RECT, 2},    {"C", SHAPE_CIRCLE, 1},
                                        {"E", SHAPE_ELLIPSE, 2}, {"CHS", SHAPE_CHS, 2},
                                        {"RHS", SHAPE_RHS, 3},   {"OVAL", SHAPE_OVAL, 2},
                                        {"RC", SHAPE_RC, 3},     {"T", SHAPE_T, 4},
                                        {"I", SHAPE_I, 4},       {"L", SHAPE_L, 4}};
    const ShapeInfo* info = nullptr;
    for (const auto& candidate : kShapes)
        if (name == candidate.name)
            info = &candidate;
    if (info == nullptr)
        FailDescription("unknown standard shape", shapeToken);
    // Quotes the last number given, or the shape when there is none, to show where the next
    // dimension belongs.
    if (numberTokens.size() < info->count)
        FailDescription("missing dimension after",
                        numberTokens.empty() ? shapeToken : numberTokens.back());
    if (numberTokens.size() > info->count)
        FailDescription("unexpected token", numberTokens[info->count]);
    std::vector<double> v(info->count);
    for (size_t i = 0; i < info->count; ++i)
    {
        if (!ParseNumber(numberTokens[i], v[i]))
            FailDescription(detail::NumberReason(numberTokens[i], "not a number"), numberTokens[i]);
        // The negated comparison refuses NaN as well as zero and negative values, because any
        // comparison with NaN is false.
        if (!(v[i] > 0.0))
            FailDescription("dimension must be positive", numberTokens[i]);
        v[i] *= factor;
    }
    shape = info->shape;
    const double depth = v[0];
    // A circle gives one number only, which then serves as both dimensions. For CHS the second
    // number is the wall thickness, and that case reads `v[1]` directly.
    const double width = v.size() > 1 ? v[1] : v[0];
    std::vector<CPolygon> polygons;
    switch (info->shape)
    {
    case SHAPE_RECT:
        polygons.push_back(Rectangle(width / 2, depth / 2, POLY_SOLID));
        break;
    case SHAPE_CIRCLE:
        polygons.push_back(Ellipse(depth / 2, depth / 2, POLY_SOLID));
        break;
    case SHAPE_ELLIPSE:
        polygons.push_back(Ellipse(width / 2, depth / 2, POLY_SOLID));
        break;
    case SHAPE_CHS:
        // The strict test keeps the inner radius above zero. "CHS 100 10" gives an outer radius of
        // 50 and a void of radius 40.
        Require(v[1] < depth / 2, "wall thickness must be less than the radius", numberTokens[1]);
        polygons.push_back(Ellipse(depth / 2, depth / 2, POLY_SOLID));
        polygons.push_back(Ellipse(depth / 2 - v[1], depth / 2 - v[1], POLY_VOID));
        break;
    case SHAPE_RHS:
        // Each side of the void lies one wall thickness inside the outline. "RHS 200 100 5" has
        // half sizes 100 by 50 outside and 95 by 45 inside, so the thickness must stay below 50.
        Require(v[2] < std::min(depth, width) / 2,
                "wall thickness must be less than half the "
                "smaller dimension",
                numberTokens[2]);
        polygons.push_back(Rectangle(width / 2, depth / 2, POLY_SOLID));
        polygons.push_back(Rectangle(width / 2 - v[2], depth / 2 - v[2], POLY_VOID));
        break;
    case SHAPE_OVAL:
        polygons.push_back(Oval(width / 2, depth / 2));
        break;
    case SHAPE_RC:
        // Equality is allowed here, unlike for the wall thicknesses: a full radius gives a rounded
        // end, and `RoundedRectangle` drops the points that then coincide.
        Require(v[2] <= std::min(depth, width) / 2,
                "corner radius must not exceed half the "
                "smaller dimension",
                numberTokens[2]);
        polygons.push_back(RoundedRectangle(width / 2, depth / 2, v[2]));
        break;
    case SHAPE_T:
    case SHAPE_I:
    case SHAPE_L:
    {
        const double flange = v[2];
        const double web = v[3];
        Require(web < width, "web thickness must be less than the width", numberTokens[3]);
        const double h = depth / 2;
        const double b = width / 2;
        const double t = web / 2;
        if (info->shape == SHAPE_T)
        {
            Require(flange < depth, "flange thickness must be less than the depth",
                    numberTokens[2]);
            // The flange is at the top with the web centred below it. "T 400 300 50 20" has a
            // flange from z = 150 to 200 and a web 10 to each side of the axis, down to -200.
            polygons.emplace_back(std::vector<Vec2<double>>{{-t, -h},
                                                            {t, -h},
                                                            {t, h - flange},
                                                            {b, h - flange},
                                                            {b, h},
                                                            {-b, h},
                                                            {-b, h - flange},
                                                            {-t, h - flange}},
                                  POLY_SOLID);
        }
        else if (info->shape == SHAPE_I)
        {
            // Both flanges count, so that a web of positive height remains: "I 200 100 10 6"
            // leaves the web between z = -90 and 90.
            Require(2 * flange < depth, "two flanges must be thinner than the depth",
                    numberTokens[2]);
            polygons.emplace_back(std::vector<Vec2<double>>{{-b, -h},
                                                            {b, -h},
                                                            {b, -h + flange},
                                                            {t, -h + flange},
                                                            {t, h - flange},
                                                            {b, h - flange},
                                                            {b, h},
                                                            {-b, h},
                                                            {-b, h - flange},
                                                            {-t, h - flange},
                                                            {-t, -h + flange},
                                                            {-b, -h + flange}},
                                  POLY_SOLID);
        }
        else
        {
            Require(flange < depth, "flange thickness must be less than the depth",
                    numberTokens[2]);
            // The corner of the angle is at the lower left: the flange runs along the bottom and
            // the web up the left side. The origin is the middle of the bounding box, not the
            // centroid.
            polygons.emplace_back(std::vector<Vec2<double>>{{-b, -h},
                                                            {b, -h},
                                                            {b, -h + flange},
                                                            {-b + web, -h + flange},
                                                            {-b + web, h},
                                                            {-b, h}},
                                  POLY_SOLID);
        }
        break;
    }
    default:
        break;
    }
    return polygons;
}

// Reads M and L points into loops, scaled to metres. `loopStart` receives one M token per loop, in
// step with the returned polygons, for later error messages.
std::vector<CPolygon> PolygonShape(const std::vector<std::string>& tokens, double factor,
                                   std::vector<std::string>& loopStart)
{
    std::vector<CPolygon> polygons;
    for (const auto& token : tokens)
    {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
        if (letter != 'M' && letter != 'L')
            FailDescription("expected M(y|z) or L(y|z)", token);
        double y = 0.0;
        double z = 0.0;
        if (!ParsePair(token, y, z))
            FailDescription(detail::NumberReason(token, "malformed point"), token);
        if (letter == 'M')
        {
            // The first loop is the solid outline and every later one a void. There is thus no way
            // to write a second solid in this form.
            polygons.emplace_back(1e-9, polygons.empty() ? POLY_SOLID : POLY_VOID);
            loopStart.push_back(token);
        }
        else if (polygons.empty())
        {
            FailDescription("a loop must start with M(y|z)", token);
        }
        const Vec2<double> point{y * factor, z * factor};
        // Taken anew for each token, because adding a loop may reallocate the vector and
        // invalidate an earlier reference.
        CPolygon& polygon = polygons.back();
        // A closing point equal to the first, or a repeated point, adds nothing.
        if (polygon.NumPoint() > 0 && (point - polygon.Points().back()).norm() <= 1e-12)
            continue;
        polygon.AddPoint(point);
    }
    if (polygons.empty())
        FailDescription("no points after", "P");
    for (size_t i = 0; i < polygons.size(); ++i)
    {
        CPolygon& polygon = polygons[i];
        // Removes a closing point written out by the user: M(0|0) L(1|0) L(1|1) L(0|0) keeps three
        // points. This must precede the count below, so that M(0|0) L(1|0) L(0|0) is refused as
        // having only two.
        if (polygon.NumPoint() > 1 &&
            (polygon.Points().front() - polygon.Points().back()).norm() <= 1e-12)
        {
            std::vector<Vec2<double>> points = polygon.Points();
            points.pop_back();
            polygon = CPolygon(points, polygon.Type());
        }
        if (polygon.NumPoint() < 3)
            FailDescription("a loop needs at least three points", loopStart[i]);
    }
    return polygons;
}

// One bracket group. `Parse` applies it as mirror, then rotation, then translation, whatever order
// the letters were written in.
struct Transform
{
    double rotation = 0.0; ///< degrees
    double ty = 0.0;       ///< profile unit
    double tz = 0.0;
    bool mirrorZ = false;         ///< H
    bool mirrorY = false;         ///< V
    std::string rotationToken;    ///< "R(..)" as written, empty without rotation
    std::string translationToken; ///< "T(..)" as written, empty without translation
};

// Letters follow each other without separators once the blanks are removed. A repeated H or V sets
// the same flag again, so "HH" mirrors once, and a second R or T in the same group replaces the
// first.
Transform ParseTransform(const std::string& group)
{
    Transform transform;
    std::string text;
    for (char c : group)
        if (!std::isspace(static_cast<unsigned char>(c)))
            text += c;
    size_t i = 0;
    while (i < text.size())
    {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (letter == 'H' || letter == 'V')
        {
            (letter == 'H' ? transform.mirrorZ : transform.mirrorY) = true;
            ++i;
            continue;
        }
        // The token reaches to the next ')' and is at least four characters long, as in "R(5)".
        // Without a ')' it takes the rest of the group, so that the message can quote it.
        const size_t close = text.find(')', i);
        const std::string token =
            text.substr(i, close == std::string::npos ? std::string::npos : close - i + 1);
        if ((letter != 'R' && letter != 'T') || close == std::string::npos || token.size() < 4 ||
            token[1] != '(')
            FailDescription("unknown transform", token.empty() ? text.substr(i) : token);
        if (letter == 'R')
        {
            if (!ParseNumber(token.substr(2, token.size() - 3), transform.rotation))
                FailDescription(detail::NumberReason(token, "malformed rotation"), token);
            transform.rotationToken = token;
        }
        else
        {
            if (!ParsePair(token, transform.ty, transform.tz))
                FailDescription(detail::NumberReason(token, "malformed translation"), token);
            transform.translationToken = token;
        }
        i = close + 1;
    }
    return transform;
}

/// Metres per unit of a profile that names no unit.
double DefaultProfileFactor()
{
    return UnitFactor(to_string(std::wstring(CSecGeom::kProfileDefaultUnit)));
}

// Older project files separate the profile's tokens with "%" ("STD%R%500%250") and may glue the
// unit to the token before it ("STD R(mm) 500 250"): both read as the blank-separated form.
std::string NormalisedProfile(std::string profile)
{
    std::replace(profile.begin(), profile.end(), '%', ' ');
    static constexpr const char* kUnits[] = {"(mm)", "(cm)", "(m)", "(in)", "(ft)"};
    std::string out;
    out.reserve(profile.size() + 4);
    for (size_t i = 0; i < profile.size(); ++i)
    {
        // The unit is split off only after a letter, and only if the whole bracket matches a known
        // unit in either case. "R(mm)" becomes "R (mm)", while a point such as "M(1|2)" stays one
        // token.
        if (profile[i] == '(' && i > 0 && std::isalpha(static_cast<unsigned char>(profile[i - 1])))
        {
            for (const char* unit : kUnits)
            {
                const size_t length = std::char_traits<char>::length(unit);
                bool same = profile.size() - i >= length;
                for (size_t k = 0; same && k < length; ++k)
                    same = std::tolower(static_cast<unsigned char>(profile[i + k])) == unit[k];
                if (same)
                {
                    out += ' ';
                    break;
                }
            }
        }
        out += profile[i];
    }
    return out;
}

// The order matters: groups come off first, because their brackets and numbers must not reach the
// profile's tokens, and the unit is known before any loop is scaled. It throws `DescError` and
// changes no object, which lets `IsDescriptionValid` use it as a pure test.
ParsedDesc Parse(const std::string& description)
{
    ParsedDesc parsed;
    std::string profile = description;
    std::vector<std::string> groups;
    const auto open = description.find('[');
    if (open != std::string::npos)
    {
        profile = description.substr(0, open);
        // One or more groups, each applied after the one before it.
        size_t at = open;
        // Ends when only blanks remain after a group. Text between groups is an error, and a '['
        // met before the next ']' means the current group was never closed.
        while (true)
        {
            const auto next = description.find_first_not_of(" \t\r\n", at);
            if (next == std::string::npos)
                break;
            if (description[next] != '[')
                FailDescription("unexpected text after the transform group",
                                TrimmedLine(description.substr(next)));
            const auto close = description.find(']', next);
            const auto reopen = description.find('[', next + 1);
            if (close == std::string::npos || (reopen != std::string::npos && reopen < close))
                FailDescription("unclosed transform group", description.substr(next));
            groups.push_back(description.substr(next + 1, close - next - 1));
            at = close + 1;
        }
    }
    // `profile` ends before the first '[', so a ']' found here has no opening partner.
    if (profile.find(']') != std::string::npos)
        FailDescription("unexpected", "]");
    profile = NormalisedProfile(profile);

    std::vector<std::string> tokens = Tokenise(profile);
    if (tokens.empty())
        FailDescription("empty description", "");

    // The unit may stand anywhere among the profile's tokens.
    double factor = DefaultProfileFactor();
    bool unitSeen = false;
    std::vector<std::string> rest;
    for (const auto& token : tokens)
    {
        // A token wholly in parentheses is a unit. Points are not mistaken for one because they
        // start with their letter.
        if (token.size() >= 2 && token.front() == '(' && token.back() == ')')
        {
            if (unitSeen)
                FailDescription("second unit", token);
            factor = UnitFactor(token.substr(1, token.size() - 2));
            // `UnitFactor` answers 0.0 for a name it does not know.
            if (factor == 0.0)
                FailDescription("unknown unit", token);
            unitSeen = true;
            continue;
        }
        rest.push_back(token);
    }
    if (rest.empty())
        FailDescription("missing profile before", tokens.front());

    const std::string kind = Upper(rest[0]);
    if (kind == "STD")
    {
        if (rest.size() < 2)
            FailDescription("missing shape after", rest[0]);
        parsed.polygons =
            StandardShape(rest[1], {rest.begin() + 2, rest.end()}, factor, parsed.shape);
        // A tube yields two polygons from one shape token, so the token is repeated for each.
        parsed.tokens.assign(parsed.polygons.size(), rest[1]);
    }
    else if (kind == "RECT")
    {
        parsed.polygons = StandardShape("R", {rest.begin() + 1, rest.end()}, factor, parsed.shape);
        parsed.tokens.assign(parsed.polygons.size(), rest[0]);
    }
    else if (kind == "GEO")
    {
        if (rest.size() < 2 || Upper(rest[1]) != "P")
            FailDescription("expected P after", rest[0]);
        parsed.polygons = PolygonShape({rest.begin() + 2, rest.end()}, factor, parsed.tokens);
        parsed.shape = SHAPE_POLYGON;
    }
    else
    {
        FailDescription("expected STD, GEO or RECT, found", rest[0]);
    }

    // Solids and voids are given opposite directions, whichever way the user listed the points.
    for (auto& polygon : parsed.polygons)
        polygon.Orient(polygon.Type() != POLY_VOID);
    for (const auto& group : groups)
    {
        const Transform transform = ParseTransform(group);
        const double angle = transform.rotation * std::numbers::pi / 180.0;
        // A finite number of degrees can still overflow on conversion: 1e308 times pi exceeds the
        // range of a double.
        if (!std::isfinite(angle))
            FailDescription("rotation too large", transform.rotationToken);
        for (auto& polygon : parsed.polygons)
        {
            // The translation comes last and is therefore not turned: "[T(2|0)R(90)]" rotates
            // first and then moves by 2 along y. To move before turning, write two groups. The
            // translation uses the profile's unit, so T(10|0) under "(mm)" moves by 0.01 m.
            polygon.Reflect(transform.mirrorY, transform.mirrorZ);
            if (transform.rotation != 0.0)
                polygon.RotateBy(angle);
            polygon.Translate({transform.ty * factor, transform.tz * factor});
        }
        // Blame what moved the points last: the translation, else the rotation.
        const std::string& token = !transform.translationToken.empty() ? transform.translationToken
                                   : !transform.rotationToken.empty()  ? transform.rotationToken
                                                                       : group;
        // Checked after every group, so that the message names the group that caused the overflow
        // and not a later one.
        for (const auto& polygon : parsed.polygons)
        {
            for (const auto& point : polygon.Points())
                if (!point.isValid())
                    FailDescription("coordinates not finite after the transform",
                                    TrimmedLine(token));
            // Finite coordinates are not enough: second moments grow with the fourth power of the
            // size, so coordinates around 1e100 overflow to infinity here.
            const AreaIntegrals integrals = polygon.Integrals();
            if (!std::isfinite(integrals.area) || !std::isfinite(integrals.iyy) ||
                !std::isfinite(integrals.izz) || !std::isfinite(integrals.iyz))
                FailDescription("coordinates too large after the transform", TrimmedLine(token));
        }
    }
    // The region is judged once, after the last group. A negative index means the fault belongs to
    // no single polygon; the first token is quoted then.
    if (const auto fault = detail::CheckRegion(parsed.polygons))
    {
        const size_t index = fault->polygon < 0 ? 0 : static_cast<size_t>(fault->polygon);
        FailDescription(fault->reason,
                        index < parsed.tokens.size() ? parsed.tokens[index] : std::string());
    }
    return parsed;
}

} // namespace

// Parsing goes into a local result before any member is touched, so a description that fails to
// parse leaves the section as it was. `offset` is applied to each loop before centring, and the
// centroid is that of the offset loops.
bool CSecGeom::SetFromDesc(const std::string& description, bool centre, double offset)
{
    ParsedDesc parsed;
    try
    {
        parsed = Parse(description);
    }
    catch (const DescError& error)
    {
        throw std::runtime_error("Invalid geometry description '" + Quoted(description) +
                                 "': " + error.reason + " '" + Quoted(error.token) + "'");
    }
    m_polygons.clear();
    for (auto& polygon : parsed.polygons)
        m_polygons.push_back(offset == 0.0 ? polygon : polygon.Offset(offset));
    // These flags are indexed by polygon and side, so they mean nothing for the new loops.
    m_internal.clear();
    m_description = description;
    m_shape = parsed.shape;
    m_userOrigin = {0.0, 0.0};
    m_offset = {0.0, 0.0};
    if (centre)
    {
        // Afterwards `m_userOrigin` tells where the description's origin lies in the centred axes.
        // A rectangle drawn from (0, 0) to (0.2, 0.4) has its centroid at (0.1, 0.2), so the user
        // origin becomes (-0.1, -0.2).
        const Vec2<double> centroid = PropertiesOf(m_polygons).centroid;
        if (centroid.isValid())
            SetOffset(-centroid);
    }
    return true;
}

bool CSecGeom::SetFromDesc(const std::wstring& description, bool centre, double offset)
{
    return SetFromDesc(to_string(description), centre, offset);
}

// Runs the same parse as `SetFromDesc`, so both accept the same texts. `message` may be null and
// is left untouched when the description is valid.
bool CSecGeom::IsDescriptionValid(const std::string& description, std::string* message)
{
    try
    {
        Parse(description);
        return true;
    }
    catch (const DescError& error)
    {
        if (message != nullptr)
            *message = error.reason + " '" + Quoted(error.token) + "'";
        return false;
    }
}

namespace
{
// The stored description up to its first transform group, and the groups.
std::pair<std::string, std::string> SplitDescription(const std::string& description)
{
    const auto open = description.find('[');
    if (open == std::string::npos)
        return {description, std::string()};
    return {description.substr(0, open), description.substr(open)};
}

// Standard profiles in the form older project files and the shape rules of the bar groups
// expect: "STD", the shape letter and the numbers joined by "%" ("STD%C%600", "RECT 500 250" as
// "STD%R%500%250"); the unit stays a token of its own. Other profiles are kept as given.
std::string CanonicalProfile(const std::string& profile)
{
    // Splitting a glued unit first makes it a token of its own: "STD R(mm) 500 250" becomes
    // "STD%R%(mm)%500%250". The result can be parsed again, since '%' is read as a blank.
    std::vector<std::string> tokens = Tokenise(NormalisedProfile(profile));
    if (tokens.empty())
        return profile;
    const std::string kind = Upper(tokens[0]);
    if (kind == "RECT")
        tokens.insert(tokens.begin() + 1, "R");
    else if (kind != "STD" || tokens.size() < 2)
        return profile;
    tokens[0] = "STD";
    tokens[1] = Upper(tokens[1]);
    std::string text = tokens[0];
    for (size_t i = 1; i < tokens.size(); ++i)
        text += "%" + tokens[i];
    return text;
}
} // namespace

std::string CSecGeom::Description(bool withTransform) const
{
    const auto [profile, groups] = SplitDescription(m_description);
    std::string text = CanonicalProfile(profile);
    if (withTransform && !groups.empty())
        text += groups;
    return text;
}

// Takes the unit with or without parentheses. The unit goes before the transform groups, because
// text after a group is an error: "STD R 500 250 [R(90)]" with "mm" gives "STD R 500 250 (mm)
// [R(90)]". A profile that already names a unit comes back unchanged, as a second one would not
// parse.
std::string CSecGeom::DescriptionWithUnitAppended(const std::wstring& unit, bool) const
{
    std::string text = TrimmedLine(to_string(unit));
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = text.substr(1, text.size() - 2);
    if (text.empty())
        return m_description;
    const auto [profile, group] = SplitDescription(m_description);
    for (const auto& token : Tokenise(NormalisedProfile(profile)))
        if (token.size() >= 2 && token.front() == '(' && token.back() == ')')
            return m_description;
    return TrimmedLine(profile) + " (" + text + ")" + (group.empty() ? "" : " " + group);
}

double CSecGeom::ProfileUnitFactor(const std::string& description)
{
    const auto [profile, groups] = SplitDescription(description);
    for (const auto& token : Tokenise(NormalisedProfile(profile)))
        if (token.size() >= 2 && token.front() == '(' && token.back() == ')')
            return UnitFactor(token.substr(1, token.size() - 2));
    return DefaultProfileFactor();
}

// The check runs on the normalised copy, so rejected polygons leave the section unchanged. The
// stored description, shape and user origin are not altered by this call.
void CSecGeom::SetPolygons(const std::vector<CPolygon>& polygons, double, double)
{
    std::vector<CPolygon> normalised = Normalised(polygons);
    if (const auto fault = detail::CheckRegion(normalised))
    {
        std::string where;
        if (fault->polygon >= 0)
            where = " (polygon " + std::to_string(fault->polygon) + ")";
        throw std::invalid_argument("Invalid section polygons: " + fault->reason + where);
    }
    AssignPolygons(std::move(normalised));
}

// Relies on the order of the list: a hole is recognised only against the nearest solid before it.
// `outline` points into `result`, which must not grow during the loop.
std::vector<CPolygon> CSecGeom::Normalised(const std::vector<CPolygon>& polygons)
{
    std::vector<CPolygon> result = polygons;
    const CPolygon* outline = nullptr;
    for (auto& polygon : result)
    {
        detail::DropRepeatedPoints(polygon);
        // A copy that lost its type but kept its clockwise run inside the outline before it is
        // still that outline's hole.
        if (!polygon.IsVoid() && outline != nullptr && polygon.IsClockwise() &&
            polygon.NumPoint() > 0 && outline->PointInside(polygon.Point(0), false))
            polygon.SetType(POLY_VOID);
        // Must come after the test above, because it overwrites the direction by which an untyped
        // hole is recognised.
        polygon.Orient(!polygon.IsVoid());
        if (!polygon.IsVoid())
            outline = &polygon;
    }
    return result;
}

// Does not check the region; that is left to the caller, as `SetPolygons` does. The internal-face
// flags are dropped because they refer to the sides of the previous loops.
void CSecGeom::AssignPolygons(std::vector<CPolygon> polygons)
{
    m_polygons = std::move(polygons);
    for (auto& polygon : m_polygons)
        polygon.Orient(!polygon.IsVoid());
    m_internal.clear();
}

std::vector<CPolygon> CSecGeom::Polygons(double offset) const
{
    if (offset == 0.0)
        return m_polygons;
    std::vector<CPolygon> result;
    result.reserve(m_polygons.size());
    for (const auto& polygon : m_polygons)
        result.push_back(polygon.Offset(offset));
    return result;
}

CPolygon CSecGeom::Polygon(int i, double offset) const
{
    // A bad index throws here, whereas `IsClockwise` and `Area` answer false and 0.0.
    if (i < 0 || i >= NumPolygon())
        throw std::out_of_range("Polygon index " + std::to_string(i) + " outside 0.." +
                                std::to_string(NumPolygon() - 1));
    return m_polygons[static_cast<size_t>(i)].Offset(offset);
}

bool CSecGeom::hasValidPolygons() const
{
    return !m_polygons.empty() && !detail::CheckRegion(m_polygons).has_value();
}

bool CSecGeom::IsClockwise(int i) const
{
    if (i < 0 || i >= NumPolygon())
        return false;
    return m_polygons[static_cast<size_t>(i)].IsClockwise();
}

double CSecGeom::Area(int i) const
{
    if (i < 0 || i >= NumPolygon())
        return 0.0;
    return m_polygons[static_cast<size_t>(i)].Area();
}

Vec2<double> CSecGeom::SectionCentroid(double offset) const
{
    return PropertiesOf(Polygons(offset)).centroid;
}

// Measured from the user origin. In a centred section with its user origin at (-0.1, -0.2), the
// centroid (0, 0) is reported as (0.1, 0.2), its place in the description's axes.
Vec2<double> CSecGeom::Centroid(double offset) const
{
    return SectionCentroid(offset) - m_userOrigin;
}

Vec2<double> CSecGeom::UserOrigin(double) const
{
    return m_userOrigin;
}

std::pair<Vec2<double>, Vec2<double>> CSecGeom::EnclosingBox(double offset, int reference) const
{
    auto [least, greatest] = BoundsOf(Polygons(offset));
    Vec2<double> shift{0.0, 0.0};
    // Any other reference leaves the box in section coordinates.
    if (reference == SECREF_USER)
        shift = m_userOrigin;
    else if (reference == SECREF_CENTROID)
        shift = SectionCentroid(offset);
    least -= shift;
    greatest -= shift;
    // The vertical range comes first and the horizontal one second, each as least and greatest. A
    // centred rectangle 0.5 deep and 0.25 wide gives (-0.25, 0.25) and (-0.125, 0.125).
    return {{least.y, greatest.y}, {least.x, greatest.x}};
}

// Moving the polygons and the user origin together keeps the result of `Centroid` the same.
// `m_offset` adds up the shifts made since `SetFromDesc` last reset it.
void CSecGeom::SetOffset(const Vec2<double>& shift)
{
    for (auto& polygon : m_polygons)
        polygon.Translate(shift);
    m_userOrigin += shift;
    m_offset += shift;
}

// Takes radians and turns about the origin of the section axes, not the centroid. The user origin
// turns too: with a positive quarter turn, (1, 0) goes to (0, 1).
void CSecGeom::RotateBy(double angle)
{
    for (auto& polygon : m_polygons)
        polygon.RotateBy(angle);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    m_userOrigin = {m_userOrigin.x * c - m_userOrigin.y * s,
                    m_userOrigin.x * s + m_userOrigin.y * c};
}

// The flags are empty after new polygons are set, so every face then counts as external. An index
// out of range also answers false.
bool CSecGeom::IsInternalFace(int polygon, int side) const
{
    if (polygon < 0 || static_cast<size_t>(polygon) >= m_internal.size())
        return false;
    const auto& flags = m_internal[static_cast<size_t>(polygon)];
    if (side < 0 || static_cast<size_t>(side) >= flags.size())
        return false;
    return flags[static_cast<size_t>(side)];
}

GeomProperties CSecGeom::Properties(double offset) const
{
    return PropertiesOf(Polygons(offset));
}

// Sums the integrals about the section axes and then moves them to the centroid. The perimeter
// adds up all loops, the edges of holes included.
GeomProperties CSecGeom::PropertiesOf(const std::vector<CPolygon>& polygons)
{
    GeomProperties properties;
    AreaIntegrals total;
    for (const auto& polygon : polygons)
    {
        total += polygon.Integrals();
        properties.perimeter += polygon.Perimeter();
    }
    properties.area = total.area;
    // Without area there is no centroid to divide out, so the second moments become NaN rather
    // than a zero that could pass for a result. Area and perimeter are still returned.
    if (total.area == 0.0)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        properties.centroid = {};
        properties.iyy = properties.izz = properties.iyz = nan;
        properties.iuu = properties.ivv = properties.angle = nan;
        return properties;
    }
    const double cy = total.sy / total.area;
    const double cz = total.sz / total.area;
    properties.centroid = {cy, cz};
    // Parallel axis theorem. A rectangle 2 wide and 4 deep with its corner at the origin has area
    // 8, cz = 2 and Iyy = 42.67 about the axis; subtracting 4 * 8 leaves 10.67, which is 2 * 4³ /
    // 12.
    properties.iyy = total.iyy - cz * cz * total.area;
    properties.izz = total.izz - cy * cy * total.area;
    properties.iyz = total.iyz - cy * cz * total.area;
    // Second moment about an axis u at angle a from y: Iyy cos²a - 2 Iyz sin a cos a + Izz sin²a,
    // greatest where tan 2a = -2 Iyz / (Iyy - Izz).
    const double mean = (properties.iyy + properties.izz) / 2.0;
    const double half = (properties.iyy - properties.izz) / 2.0;
    // Radius of Mohr's circle. For Iyy = 10, Izz = 4 and Iyz = 4 the mean is 7, the half
    // difference 3 and the radius 5, giving principal values of 12 and 2.
    const double radius = std::hypot(half, properties.iyz);
    properties.iuu = mean + radius;
    properties.ivv = mean - radius;
    // atan2 keeps the quadrant, so the angle belongs to the greater moment `iuu` even when Izz
    // exceeds Iyy; a plain arctangent could return the minor axis. With radius 0, as for a square,
    // every axis is principal and 0 is chosen.
    properties.angle =
        radius == 0.0 ? 0.0
                      : 0.5 * std::atan2(-2.0 * properties.iyz, properties.iyy - properties.izz);
    return properties;
}

} // namespace Kavro::Data
