#pragma once

// Builders of hand-written DXF text: group code and value on alternating lines.

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::dxf_import::test
{

using Tags = std::vector<std::pair<std::string, std::string>>;

/// The tags as DXF lines ending in `lineEnd`.
inline std::string Text(const Tags& tags, const std::string& lineEnd = "\n")
{
    std::string text;
    for (const auto& [code, value] : tags)
    {
        text += code + lineEnd + value + lineEnd;
    }
    return text;
}

inline void Append(Tags& target, const Tags& source)
{
    target.insert(target.end(), source.begin(), source.end());
}

/// An LWPOLYLINE on `layer` through the (x, y) points, with flag 70 when `flags` is given.
inline Tags Polyline(const std::string& layer,
                     std::initializer_list<std::pair<double, double>> points,
                     std::optional<int> flags = std::nullopt)
{
    Tags tags = {{"0", "LWPOLYLINE"}, {"8", layer}, {"90", std::to_string(points.size())}};
    if (flags)
    {
        tags.push_back({"70", std::to_string(*flags)});
    }
    for (const auto& [x, y] : points)
    {
        tags.push_back({"10", std::to_string(x)});
        tags.push_back({"20", std::to_string(y)});
    }
    return tags;
}

/// A CIRCLE on `layer`.
inline Tags CircleTags(const std::string& layer, double x, double y, double radius)
{
    return {{"0", "CIRCLE"},
            {"8", layer},
            {"10", std::to_string(x)},
            {"20", std::to_string(y)},
            {"30", "0"},
            {"40", std::to_string(radius)}};
}

/// A whole drawing: a HEADER with $INSUNITS when `insUnits` is given, then the ENTITIES.
inline std::string Drawing(const std::optional<std::string>& insUnits, const Tags& entities,
                           const std::string& lineEnd = "\n")
{
    Tags tags;
    if (insUnits)
    {
        Append(tags, {{"0", "SECTION"},
                      {"2", "HEADER"},
                      {"9", "$ACADVER"},
                      {"1", "AC1015"},
                      {"9", "$INSUNITS"},
                      {"70", *insUnits},
                      {"0", "ENDSEC"}});
    }
    Append(tags, {{"0", "SECTION"}, {"2", "ENTITIES"}});
    Append(tags, entities);
    Append(tags, {{"0", "ENDSEC"}, {"0", "EOF"}});
    return Text(tags, lineEnd);
}

} // namespace Kavro::dxf_import::test
