/*
 * Turns the results of a strength or serviceability case into JSON and tracks stress and strain
 * extremes. The toJson methods of the two case records drive the work: they add loads, planes and
 * scalars themselves and hand each per-component map to AddComponentArray, which calls a small
 * writer for each item. Values are built in the caller's allocator, and rapidjson moves a value
 * when it is added to a parent, so a nested object must be complete before it is attached. The
 * extremes take a separate path, from Range up through the summaries, and the case records do not
 * write them.
 */
#include "results/CaseDetails.h"

#include "VmUtil/Json.h"

#include <cmath>

namespace Kavro::Data::Pellix9
{

namespace
{

using Allocator = rapidjson::Document::AllocatorType;
using Util::JSONUtility::JsonNumber;

/// A number of the strength form that may be +infinity (a utilisation or ratio that cannot be
/// reached): written as the largest double, which the page reads as "beyond any limit".
rapidjson::Value StrengthLimitNumber(double value)
{
    // Only +infinity is replaced here; -infinity and NaN fail the comparison and go to JsonNumber
    // with the ordinary numbers.
    if (value == std::numeric_limits<double>::infinity())
        return rapidjson::Value(std::numeric_limits<double>::max());
    return JsonNumber(value);
}

// The section's y and z sit in the x and y of the vector, so (0.1, 0.25) gives {"y": 0.1, "z":
// 0.25}.
rapidjson::Value PositionJson(const Vec2<double>& position, Allocator& allocator)
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("y", JsonNumber(position.x), allocator);
    object.AddMember("z", JsonNumber(position.y), allocator);
    return object;
}

rapidjson::Value TextJson(const KavroString<wchar_t>& text, Allocator& allocator)
{
    return CStrToRJ(text, allocator);
}

/// {"strain", "stress"} or, with a force, {"strain", "stress", "force"} of one serviceability
/// state.
rapidjson::Value SlsStateJson(double strain, double stress, const double* force,
                              Allocator& allocator)
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("strain", JsonNumber(strain), allocator);
    object.AddMember("stress", JsonNumber(stress), allocator);
    // Key points pass null and get no force member; bars pass the address of their own force,
    // which is read only during this call.
    if (force != nullptr)
        object.AddMember("force", JsonNumber(*force), allocator);
    return object;
}

rapidjson::Value PointJson(const PointULSResult& point, Allocator& allocator)
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("position", PositionJson(point.position, allocator), allocator);
    object.AddMember("strain", JsonNumber(point.strain), allocator);
    object.AddMember("stress", JsonNumber(point.stress), allocator);
    object.AddMember("grade", TextJson(point.grade, allocator), allocator);
    object.AddMember("type", TextJson(point.type, allocator), allocator);
    return object;
}

rapidjson::Value PointJson(const PointSLSResult& point, Allocator& allocator)
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("position", PositionJson(point.position, allocator), allocator);
    object.AddMember("uncracked",
                     SlsStateJson(point.strainUncracked, point.stressUncracked, nullptr, allocator),
                     allocator);
    object.AddMember("cracked",
                     SlsStateJson(point.strainCracked, point.stressCracked, nullptr, allocator),
                     allocator);
    object.AddMember("grade", TextJson(point.grade, allocator), allocator);
    object.AddMember("type", TextJson(point.type, allocator), allocator);
    return object;
}

rapidjson::Value BarJson(const BarULSResult& bar, Allocator& allocator)
{
    return bar.ToJson(allocator);
}

rapidjson::Value BarJson(const BarSLSResult& bar, Allocator& allocator)
{
    rapidjson::Value object(rapidjson::kObjectType);
    // Bar 0 is written as 1, while the "iComp" of its component is written unchanged, counted from
    // 0.
    object.AddMember("barRef", bar.barRef + 1, allocator);
    object.AddMember("position", PositionJson(bar.position, allocator), allocator);
    object.AddMember(
        "uncracked",
        SlsStateJson(bar.strainUncracked, bar.stressUncracked, &bar.forceUncracked, allocator),
        allocator);
    object.AddMember(
        "cracked", SlsStateJson(bar.strainCracked, bar.stressCracked, &bar.forceCracked, allocator),
        allocator);
    object.AddMember("grade", TextJson(bar.grade, allocator), allocator);
    return object;
}

rapidjson::Value CrackJson(const Pellix::CCrack& crack, Allocator& allocator)
{
    // The crack's document lives in the same allocator, so its object moves out without a copy.
    rapidjson::Document document = crack.toJson(allocator);
    rapidjson::Value object;
    // Swap leaves the document empty, and destroying it is harmless to the result because the
    // nodes belong to the caller's allocator.
    object.Swap(document);
    return object;
}

/// [{"iComp": key, itemsKey: [...]}, ...] of a per-component map, or nothing when no component
/// holds an item (components without items still appear when another one has some).
template <class Item, class WriteItem>
void AddComponentArray(rapidjson::Value& object, const char* key, const char* itemsKey,
                       const std::map<int, std::vector<Item>>& entries, WriteItem writeItem,
                       Allocator& allocator)
{
    bool any = false;
    for (const auto& [component, items] : entries)
        any = any || !items.empty();
    // For example, {0: [], 2: [a, b]} gives two elements, the first with an empty list, while {0:
    // [], 2: []} adds no key at all.
    if (!any)
        return;
    rapidjson::Value array(rapidjson::kArrayType);
    for (const auto& [component, items] : entries)
    {
        rapidjson::Value element(rapidjson::kObjectType);
        element.AddMember("iComp", component, allocator);
        rapidjson::Value list(rapidjson::kArrayType);
        for (const Item& item : items)
            list.PushBack(writeItem(item, allocator), allocator);
        // StringRef keeps the pointer and copies nothing, so both key arguments must outlive the
        // JSON tree; the callers here pass literals. AddMember also empties the list, so it has to
        // be filled first.
        element.AddMember(rapidjson::StringRef(itemsKey), list, allocator);
        array.PushBack(element, allocator);
    }
    object.AddMember(rapidjson::StringRef(key), array, allocator);
}

} // namespace

std::string CrackedStatusToString(CrackedStatus status)
{
    // The enum has a fixed 32-bit base, so a variable may hold a number outside the four names; 7,
    // for example, takes the default branch.
    switch (status)
    {
    case UNCRACKED:
        return "UNCRACKED";
    case CRACKED:
        return "CRACKED";
    case OVERLOADED:
        return "OVERLOADED";
    case UNDEFINED:
    default:
        return "UNDEFINED";
    }
}

// ---- Range and the summaries ----

void Range::Update(double x)
{
    // Both extremes start at 0, so without this branch the series 3, 5 would report a minimum of
    // 0. With it, 3 sets both and 5 raises only the maximum, giving 3 to 5.
    if (!hasValue)
    {
        min = x;
        max = x;
        hasValue = true;
        return;
    }
    if (x < min)
        min = x;
    if (x > max)
        max = x;
}

rapidjson::Value Range::ToJson(const char* minKey, const char* maxKey, Allocator& allocator) const
{
    // A range without a value writes 0 for both extremes, so a caller that must tell this from a
    // real 0 asks HasValue first.
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember(rapidjson::Value(minKey, allocator), JsonNumber(min), allocator);
    object.AddMember(rapidjson::Value(maxKey, allocator), JsonNumber(max), allocator);
    return object;
}

void StressStrain::Update(double stressValue, double strainValue)
{
    // Only this method fills the two ranges, so they gain their first value together. Their
    // extremes are independent: (10, 0.002) then (20, 0.001) gives stress 10 to 20 and strain
    // 0.001 to 0.002, so the two minima come from different points.
    stress.Update(stressValue);
    strain.Update(strainValue);
}

bool StressStrain::HasData() const
{
    return stress.HasValue() && strain.HasValue();
}

rapidjson::Value StressStrain::ToJson(Allocator& allocator) const
{
    // Without data this would write four zeros that look like results, which is why
    // StressStrainSummary tests for data before calling it.
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("stressMin", JsonNumber(stress.Min()), allocator);
    object.AddMember("stressMax", JsonNumber(stress.Max()), allocator);
    object.AddMember("strainMin", JsonNumber(strain.Min()), allocator);
    object.AddMember("strainMax", JsonNumber(strain.Max()), allocator);
    return object;
}

void StressStrainSummary::UpdateConcrete(double stress, double strain)
{
    concrete.Update(stress, strain);
}

void StressStrainSummary::UpdateRebar(double stress, double strain)
{
    rebar.Update(stress, strain);
}

bool StressStrainSummary::HasConcrete() const
{
    return concrete.HasData();
}

bool StressStrainSummary::HasRebar() const
{
    return rebar.HasData();
}

rapidjson::Value StressStrainSummary::ToJson(Allocator& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    if (HasConcrete())
        object.AddMember("concrete", concrete.ToJson(allocator), allocator);
    if (HasRebar())
        object.AddMember("rebar", rebar.ToJson(allocator), allocator);
    return object;
}

rapidjson::Value SlsStressStrainSummary::ToJson(Allocator& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("uncracked", uncracked.ToJson(allocator), allocator);
    // Presence of the optional decides here, not whether it holds data: a set but empty cracked
    // summary is written as {}, just as an empty uncracked one is.
    if (cracked)
        object.AddMember("cracked", cracked->ToJson(allocator), allocator);
    return object;
}

// ---- records ----

rapidjson::Value BarULSResult::ToJson(Allocator& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("barRef", barRef + 1, allocator);
    object.AddMember("position", PositionJson(position, allocator), allocator);
    object.AddMember("strain", JsonNumber(strain), allocator);
    object.AddMember("stress", JsonNumber(stress), allocator);
    object.AddMember("force", JsonNumber(force), allocator);
    object.AddMember("grade", TextJson(grade, allocator), allocator);
    return object;
}

rapidjson::Value CaseULSDetails::toJson(Allocator& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("load", load.toJson(allocator), allocator);
    object.AddMember("loadAtFailure", loadAtFailure.toJson(allocator), allocator);
    object.AddMember("deformation", deformation.toJson(allocator, false), allocator);
    object.AddMember("deformationAtFailure", deformationAtFailure.toJson(allocator, false),
                     allocator);
    object.AddMember("status", status, allocator);
    object.AddMember("utilisation", StrengthLimitNumber(utilisation), allocator);
    object.AddMember("deformationUtilisation", StrengthLimitNumber(deformationUtilisation),
                     allocator);
    // A default record holds +infinity here, so an unfilled ratio is written as the largest
    // double, not as 0.
    object.AddMember("momentRatio", StrengthLimitNumber(momentRatio), allocator);
    object.AddMember("phiFactor", JsonNumber(phiFactor), allocator);
    // The lambda is needed because PointJson is overloaded for both point types, and its bare name
    // would leave the type of WriteItem undeduced.
    AddComponentArray(
        object, "pointResults", "componentPoints", pointResults,
        [](const PointULSResult& point, Allocator& a) { return PointJson(point, a); }, allocator);
    AddComponentArray(
        object, "barResults", "componentBars", barResults,
        [](const BarULSResult& bar, Allocator& a) { return BarJson(bar, a); }, allocator);
    return object;
}

rapidjson::Value CaseSLSDetails::toJson(Allocator& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("appliedLoad", load.toJson(allocator), allocator);
    object.AddMember("appliedDeformation", deformation.toJson(allocator, false), allocator);

    rapidjson::Value planes(rapidjson::kObjectType);
    // The JSON order, uncracked then cracked, is the reverse of the slot order, so index by the
    // named slots and not by position.
    planes.AddMember("uncracked", responseDeformations[kSlsUncracked].toJson(allocator, false),
                     allocator);
    planes.AddMember("cracked", responseDeformations[kSlsCracked].toJson(allocator, false),
                     allocator);
    object.AddMember("responseDeformations", planes, allocator);

    rapidjson::Value loads(rapidjson::kObjectType);
    loads.AddMember("uncracked", loadUncracked.toJson(allocator), allocator);
    loads.AddMember("cracked", loadCracked.toJson(allocator), allocator);
    object.AddMember("responseLoads", loads, allocator);

    object.AddMember("interpolatedStrain", interpolatedStrain.toJson(allocator, false), allocator);
    object.AddMember("zeta", JsonNumber(zeta), allocator);
    object.AddMember("stiffness", stiffness.toJson(allocator), allocator);
    AddComponentArray(
        object, "pointResults", "componentPoints", pointResults,
        [](const PointSLSResult& point, Allocator& a) { return PointJson(point, a); }, allocator);
    AddComponentArray(
        object, "barResults", "componentBars", barResults,
        [](const BarSLSResult& bar, Allocator& a) { return BarJson(bar, a); }, allocator);
    AddComponentArray(
        object, "crackResults", "componentCracks", crackResults,
        [](const Pellix::CCrack& crack, Allocator& a) { return CrackJson(crack, a); }, allocator);
    // The optional is tested before it is read. Both an absent width and an infinite one drop the
    // key, so its absence alone does not tell the two apart.
    if (maxCrackWidth && std::isfinite(*maxCrackWidth))
        object.AddMember("maxCrackWidth", *maxCrackWidth, allocator);
    object.AddMember("cracked", cracked, allocator);
    AddCrackedStatusToJson(object, allocator);
    return object;
}

// AddMember does not look for an existing name, so calling this on an object that already has
// "crackedStatus", such as a finished toJson result, adds a second one.
void CaseSLSDetails::AddCrackedStatusToJson(rapidjson::Value& object, Allocator& allocator) const
{
    // The status text is a temporary string that dies at the end of this statement. Passing the
    // allocator makes rapidjson copy the characters; a StringRef to them would be left dangling.
    object.AddMember("crackedStatus",
                     rapidjson::Value(CrackedStatusToString(crackedStatus).c_str(), allocator),
                     allocator);
}

} // namespace Kavro::Data::Pellix9
