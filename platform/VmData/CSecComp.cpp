/*
 * Keeps a section component's material type, its concrete and steel parts, its bars and its
 * geometry in step, and converts the component to and from JSON. Whether the optional concrete
 * part exists decides most paths here: moving and rotating then carry the bars along, and both
 * JSON directions then go on to cover, aggregate, reinforcement, bars and links. Values are held
 * in internal units, so writing multiplies by the unit factors and reading divides by the same
 * ones. Reading has to settle the name and the material first, because refusals quote the name and
 * the material type creates the concrete part that later steps fill.
 */
#include "VmData/CSecComp.h"

#include "VmData/CRebarHelper.h"
#include "VmData/detail/Region.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace Kavro::Data
{

// Goes through SetMaterialType so that a component built as concrete has its empty concrete part
// from the start. A component built as steel starts without a steel part.
CSecComp::CSecComp(int materialType, int memberType) : m_memberType(memberType)
{
    SetMaterialType(materialType);
}

// Brings the optional parts into line with the new type. Changing from concrete to another type
// discards the reinforcement and bars for good; changing back starts from an empty part.
void CSecComp::SetMaterialType(int type)
{
    m_materialType = type;
    if (type == MAT_CONCRETE)
    {
        // An existing part is kept, so setting concrete on a component that is already concrete
        // does not lose its bars.
        if (!m_concrete)
            m_concrete.emplace();
    }
    else
    {
        m_concrete.reset();
    }
    // Choosing steel only keeps a steel part that is already there; it does not create one.
    if (type != MAT_STEEL)
        m_steel.reset();
}

// Precondition: the concrete part exists, which callers can test with ConcreteExist. The assert
// checks this only in builds without NDEBUG, and dereferencing an empty optional is undefined
// behaviour.
const CSecCompConc& CSecComp::Concrete() const
{
    assert(m_concrete && "component has no concrete part");
    return *m_concrete;
}

CSecCompConc& CSecComp::Concrete()
{
    assert(m_concrete && "component has no concrete part");
    return *m_concrete;
}

void CSecComp::SetConcrete(const CSecCompConc& concrete)
{
    m_materialType = MAT_CONCRETE;
    m_concrete = concrete;
}

// Replaces the whole bar list. When there is no concrete part, SetMaterialType creates one first,
// which also drops a steel part; without that step the dereference below would have no object to
// act on.
void CSecComp::SetBars(std::vector<CBar> bars)
{
    if (!m_concrete)
        SetMaterialType(MAT_CONCRETE);
    m_concrete->SetBars(std::move(bars));
}

// Walks the polygons in their stored order and lets each one that contains the point overrule the
// result so far: a solid sets it, a void clears it. The order therefore matters. With a solid
// followed by a void inside it, a point in the void goes true, then false; a solid listed after
// that void and covering the same point would make it true again.
bool CSecComp::IsPointInside(const Vec2<double>& point) const
{
    bool inside = false;
    for (const auto& polygon : m_polygons)
    {
        if (!polygon.IsVoid())
        {
            if (polygon.PointInside(point, true))
                inside = true;
        }
        else if (polygon.PointInside(point, false))
        {
            // Voids are tested with the boundary flag off, so a point on the edge of a hole still
            // counts as material, while the solid test above takes its own edge as inside.
            inside = false;
        }
    }
    return inside;
}

// The base class moves the outline and user origin. Bar positions are stored separately in the
// same coordinates, so they need the same shift to stay at their place in the outline.
void CSecComp::SetOffset(const Vec2<double>& shift)
{
    CSecGeom::SetOffset(shift);
    if (m_concrete)
        for (auto& bar : m_concrete->Bars())
            bar.SetPosition(bar.Position() + shift);
}

// Turns the outline through the base class, then each bar by the same angle, so both must use the
// same centre, the section origin. A quarter turn has c = 0 and s = 1, apart from rounding, and
// takes a bar at (1, 0) to (0, 1).
void CSecComp::RotateBy(double angle)
{
    CSecGeom::RotateBy(angle);
    if (!m_concrete)
        return;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (auto& bar : m_concrete->Bars())
    {
        // Both new coordinates are computed from this copy of the old position, so the new x
        // cannot leak into the formula for y.
        const Vec2<double> p = bar.Position();
        bar.SetPosition({p.x * c - p.y * s, p.x * s + p.y * c});
    }
}

namespace
{

// A member missing keeps the fallback; one of another form is refused
// (Util::JSONUtility::MemberFormError).
int IntMember(const rapidjson::Value& value, const char* key, int fallback)
{
    return Util::JSONUtility::IntMember(value, key).value_or(fallback);
}

double NumberMember(const rapidjson::Value& value, const char* key, double fallback)
{
    return Util::JSONUtility::NumberMember(value, key).value_or(fallback);
}

// A missing member and an empty text both come back as an empty string; a caller that must tell
// them apart has to look the member up itself.
std::string StringMember(const rapidjson::Value& value, const char* key)
{
    return std::string(Util::JSONUtility::TextMember(value, key).value_or(std::string_view()));
}

// The key is stored by reference, not copied, so it must outlive the document. String literals, as
// passed throughout this code, meet that.
void AddNumber(rapidjson::Value& object, const char* key, double number,
               rapidjson::Document::AllocatorType& allocator)
{
    // A JSON number cannot hold NaN or infinity: such a value is left out and reads back as
    // its default.
    if (std::isfinite(number))
        object.AddMember(rapidjson::StringRef(key), number, allocator);
}

} // namespace

// Writes the common members for every material and the remaining ones only when a concrete part
// exists. Texts are copied into the allocator because the converted strings are temporaries that
// end with their statement.
rapidjson::Value CSecComp::toJson(rapidjson::Document::AllocatorType& allocator, const CUnit& units,
                                  const Util::CRebarHelper& rebarHelper) const
{
    // Factors from internal units to the unit set, one for section dimensions and one for bar
    // sizes. With section dimensions in millimetres the factor is 1000, so a cover of 0.03 m is
    // written as 30.
    const double length = units.Conversion(DIM_SECTION);
    const double bar = units.Conversion(DIM_BAR);
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("name", rapidjson::Value(to_string(m_name).c_str(), allocator), allocator);
    KavroString<wchar_t> material = MatTypeLabel(m_materialType);
    material.MakeLower();
    object.AddMember("material", rapidjson::Value(to_string(material).c_str(), allocator),
                     allocator);
    object.AddMember("grade", m_grade, allocator);
    object.AddMember("memberType", m_memberType, allocator);
    object.AddMember("profile", rapidjson::Value(m_description.c_str(), allocator), allocator);
    AddNumber(object, "zeta", m_zeta, allocator);
    if (!m_concrete)
        return object;
    rapidjson::Value cover(rapidjson::kObjectType);
    AddNumber(cover, "top", m_cover.Top() * length, allocator);
    AddNumber(cover, "bottom", m_cover.Bottom() * length, allocator);
    AddNumber(cover, "left", m_cover.Left() * length, allocator);
    AddNumber(cover, "right", m_cover.Right() * length, allocator);
    // AddMember moves the value and leaves the local one null, so an object has to be filled
    // before it is attached. The same holds for PushBack on the bar and link entries.
    object.AddMember("cover", cover, allocator);
    AddNumber(object, "aggregate", m_aggregate * length, allocator);
    object.AddMember("reinforcement",
                     m_concrete->GetReinforcement().toJson(allocator, units, rebarHelper),
                     allocator);
    rapidjson::Value bars(rapidjson::kArrayType);
    for (const auto& item : m_concrete->Bars())
    {
        rapidjson::Value entry(rapidjson::kObjectType);
        // The section's x and y axes are named "y" and "z" in the JSON; the reader maps them back
        // in the same order.
        AddNumber(entry, "y", item.Position().x * length, allocator);
        AddNumber(entry, "z", item.Position().y * length, allocator);
        AddNumber(entry, "diameter", item.Diameter() * bar, allocator);
        entry.AddMember("grade", item.Grade(), allocator);
        entry.AddMember("label", rapidjson::Value(to_string(item.Label()).c_str(), allocator),
                        allocator);
        entry.AddMember("groupId", item.groupId(), allocator);
        bars.PushBack(entry, allocator);
    }
    object.AddMember("bars", bars, allocator);
    rapidjson::Value links(rapidjson::kArrayType);
    for (const auto& link : m_links)
    {
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("grade", link.grade, allocator);
        AddNumber(entry, "diameter", link.diameter * bar, allocator);
        entry.AddMember("path", rapidjson::Value(link.path.c_str(), allocator), allocator);
        links.PushBack(entry, allocator);
    }
    object.AddMember("links", links, allocator);
    return object;
}

namespace
{
// The `where` text brings its own trailing space. With component C1, where "bar 2 " and key "z",
// the message starts: Invalid component 'C1': bar 2 "z".
[[noreturn]] void RefuseMember(const KavroString<wchar_t>& component, const std::string& where,
                               const char* key, const char* what)
{
    throw std::runtime_error("Invalid component '" + to_string(component) + "': " + where + "\"" +
                             key + "\" " + what);
}

/// A length member (already in metres) that must be a finite number of at least 0.
double CheckedCover(double metres, const KavroString<wchar_t>& component, const char* key)
{
    // The finite test is needed beside the comparison because NaN < 0 is false and NaN would
    // otherwise pass.
    if (!std::isfinite(metres) || metres < 0.0)
        RefuseMember(component, "cover ", key, "is not a finite length of at least 0");
    return metres;
}
} // namespace

// Adds the component's name to member refusals, which know only the member. Errors of other types
// pass through unchanged; those raised by RefuseMember already carry the name.
CSecComp CSecComp::FromJson(const rapidjson::Value& value, const CUnit& units)
{
    try
    {
        return FromCheckedJson(value, units);
    }
    catch (const Util::JSONUtility::MemberFormError& error)
    {
        // The name is looked up again because the component under construction is gone once the
        // exception leaves FromCheckedJson. It may itself be the member of the wrong form, hence
        // the string test before its text is used.
        const rapidjson::Value* name = Util::JSONUtility::FindMember(value, "name");
        throw std::runtime_error(
            "Invalid component '" +
            (name != nullptr && name->IsString() ? std::string(name->GetString(), name->GetStringLength())
                                                 : std::string()) +
            "': " + error.what());
    }
}

// Builds the result in a local component, so a refusal at any step leaves no half-read component
// behind. A value that is not a JSON object gives a default component instead of an error.
CSecComp CSecComp::FromCheckedJson(const rapidjson::Value& value, const CUnit& units)
{
    CSecComp component;
    if (!value.IsObject())
        return component;
    const double length = units.Conversion(DIM_SECTION);
    const double bar = units.Conversion(DIM_BAR);
    component.m_name = cstr(StringMember(value, "name"));
    const std::string material = StringMember(value, "material");
    const MatType type = MatTypeID(material, -1);
    // The writer gives a component without a material type the empty text.
    if (type < 0 && !material.empty())
        Util::JSONUtility::RefuseChoice("material", {"steel", "concrete", "frp", "reinforcement",
                                                     "reference", ""});
    // Must come before the concrete members are read: for "concrete" this creates the part that
    // the reinforcement and bars go into.
    component.SetMaterialType(type < 0 ? MAT_NOTFOUND : type);
    // A grade named and not turned into its index: the component says no material whose
    // grades the name could be looked up among.
    if (const rapidjson::Value* grade = Util::JSONUtility::FindMember(value, "grade");
        grade != nullptr && grade->IsString() && material.empty())
        throw Util::JSONUtility::MemberFormError(
            "material", Util::JSONUtility::FindMember(value, "material") == nullptr
                            ? "is missing: the grade is named without the material it is a "
                              "grade of (\"concrete\", \"steel\", \"frp\")"
                            : "is empty: the grade is named without the material it is a grade "
                              "of (\"concrete\", \"steel\", \"frp\")");
    component.m_grade = IntMember(value, "grade", -1);
    component.m_memberType = IntMember(value, "memberType", 0);
    component.m_zeta = NumberMember(value, "zeta", 0.0);
    const std::string profile = StringMember(value, "profile");
    if (!profile.empty())
    {
        try
        {
            component.SetFromDesc(profile, true, 0.0);
        }
        catch (const std::runtime_error& error)
        {
            // The description's own words, with the component and the member they are about.
            throw Util::JSONUtility::MemberFormError("profile", std::string("is not read: ") +
                                                                  error.what());
        }
    }
    // For other materials the reading ends here, so cover, aggregate, reinforcement, bars and
    // links in the JSON are neither checked nor stored.
    if (!component.m_concrete)
        return component;
    const rapidjson::Value* coverValue = Util::JSONUtility::FindMember(value, "cover");
    // Past this test a cover that is present is either an object or a number, which is what lets
    // the branches below treat whatever is not an object as a number.
    if (coverValue != nullptr && !coverValue->IsObject() &&
        !Util::JSONUtility::HoldsNumber(*coverValue))
        Util::JSONUtility::RefuseMemberForm("cover", *coverValue,
                                            "a number or an object of four covers");
    if (value.HasMember("cover") && value["cover"].IsObject())
    {
        const rapidjson::Value& cover = value["cover"];
        const KavroString<wchar_t>& name = component.m_name;
        // Hides the function of the same name within this block and ignores its first argument: it
        // reads from the captured cover object, and adds "cover" to a refusal so that the message
        // names the member as "cover.top".
        const auto NumberMember = [&cover](const rapidjson::Value&, const char* key, double fallback)
        {
            try
            {
                return Util::JSONUtility::NumberMember(cover, key).value_or(fallback);
            }
            catch (const Util::JSONUtility::MemberFormError& error)
            {
                throw error.Within("cover");
            }
        };
        component.m_cover.SetTop(
            CheckedCover(NumberMember(cover, "top", 0.0) / length, name, "top"));
        component.m_cover.SetBottom(
            CheckedCover(NumberMember(cover, "bottom", 0.0) / length, name, "bottom"));
        component.m_cover.SetLeft(
            CheckedCover(NumberMember(cover, "left", 0.0) / length, name, "left"));
        component.m_cover.SetRight(
            CheckedCover(NumberMember(cover, "right", 0.0) / length, name, "right"));
    }
    else if (coverValue != nullptr)
    {
        // The single-number form, checked by the same rule as the four faces: finite and at least
        // 0 after conversion to metres.
        component.m_cover = CCover(CheckedCover(Util::JSONUtility::NumberOf(*coverValue) / length,
                                                component.m_name, "cover"));
    }
    component.m_aggregate = NumberMember(value, "aggregate", 0.0) / length;
    if (value.HasMember("reinforcement"))
    {
        try
        {
            component.m_concrete->SetReinforcement(
                Reinforcement::FromJson(value["reinforcement"], units));
        }
        catch (const std::runtime_error& error)
        {
            // The reinforcement reader is given only its own value and the units, so the
            // component's name is added to its message here.
            throw std::runtime_error("Invalid component '" + to_string(component.m_name) +
                                     "': " + error.what());
        }
    }
    if (value.HasMember("bars"))
    {
        const rapidjson::Value& listed = value["bars"];
        if (!listed.IsArray())
            Util::JSONUtility::RefuseMemberForm("bars", listed, "an array");
        std::vector<CBar> bars;
        int number = 0;
        for (const auto& entry : listed.GetArray())
        {
            // Counted from 1 for the text of refusals, while the JSON path counts from 0: the
            // third entry is "bar 3" in one and "bars[2]" in the other.
            ++number;
            const std::string where = "bar " + std::to_string(number) + " ";
            if (!entry.IsObject())
                Util::JSONUtility::RefuseMemberForm("bars[" + std::to_string(number - 1) + "]",
                                                    entry, "an object");
            CBar item;
            // As the fallback for a coordinate, NaN makes a missing member fail the same finite
            // test as an unusable one. A bar is thus not silently placed at 0, and a bar written
            // without a coordinate because it was not finite is refused on reading.
            const double nan = std::numeric_limits<double>::quiet_NaN();
            const Vec2<double> position{NumberMember(entry, "y", nan) / length,
                                        NumberMember(entry, "z", nan) / length};
            if (!std::isfinite(position.x))
                RefuseMember(component.m_name, where, "y", "is missing or not a finite number");
            if (!std::isfinite(position.y))
                RefuseMember(component.m_name, where, "z", "is missing or not a finite number");
            item.SetPosition(position);
            const double diameter = NumberMember(entry, "diameter", 0.0) / bar;
            // A missing diameter falls back to 0 and is refused here along with negative ones.
            if (!std::isfinite(diameter) || !(diameter > 0.0))
                RefuseMember(component.m_name, where, "diameter",
                             "is missing or not a finite number above 0");
            item.SetDiameter(diameter);
            if (!detail::BarIntegralsFinite(position, diameter))
            {
                // The member to mend: the diameter when it overflows wherever the bar lies.
                if (!detail::BarIntegralsFinite({0.0, 0.0}, diameter))
                    RefuseMember(component.m_name, where, "diameter",
                                 "is so large that the bar's area integrals overflow");
                // RefuseMember puts the key in front of this text, so the message reads: "y" and
                // "z" lie so far out.
                RefuseMember(component.m_name, where, "y",
                             "and \"z\" lie so far out that the bar's area integrals overflow");
            }
            // Catches numbers such as 2.5 and names the bar; a grade that is not a number at all
            // goes on to IntMember.
            if (entry.HasMember("grade") && !entry["grade"].IsInt() && entry["grade"].IsNumber())
                RefuseMember(component.m_name, where, "grade", "is not a whole number");
            const int grade = IntMember(entry, "grade", 0);
            if (grade < 0)
                RefuseMember(component.m_name, where, "grade", "is not a grade index (below 0)");
            item.SetGrade(grade);
            item.SetLabel(cstr(StringMember(entry, "label")));
            item.setGroupId(IntMember(entry, "groupId", 0));
            bars.push_back(item);
        }
        // The list is handed over only after every entry has passed, replacing the part's bars as
        // a whole.
        component.m_concrete->SetBars(std::move(bars));
    }
    if (const rapidjson::Value* links = Util::JSONUtility::ArrayMember(value, "links"))
    {
        rapidjson::SizeType at = 0;
        for (const auto& entry : links->GetArray())
        {
            const std::string where = "links[" + std::to_string(at++) + "]";
            if (!entry.IsObject())
                Util::JSONUtility::RefuseMemberForm(where, entry, "an object");
            try
            {
                // Links are read more leniently than bars: a missing grade or diameter becomes 0
                // and a missing path an empty text.
                component.m_links.push_back({IntMember(entry, "grade", 0),
                                             NumberMember(entry, "diameter", 0.0) / bar,
                                             StringMember(entry, "path")});
            }
            catch (const Util::JSONUtility::MemberFormError& error)
            {
                throw error.Within(where);
            }
        }
    }
    return component;
}

} // namespace Kavro::Data
