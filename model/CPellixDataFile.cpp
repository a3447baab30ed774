// The project file: the JSON object the document is saved as and read from.

#include "model/CPellixData.h"

#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/Enums.h"
#include "VmData/ModelData.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/FileMigrator.h"
#include "model/detail/JsonRead.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro::Data
{

namespace
{

struct UnitKey
{
    const char* key;
    Dimension dimension;
};

// The units object's members, in the order they are written and read.
constexpr UnitKey kUnitKeys[] = {
    {"force", DIM_FORCE},
    {"length", DIM_LENGTH},
    {"sectionDims", DIM_SECTION},
    {"stress", DIM_STRESS},
    {"mass", DIM_MASS},
    {"strain", DIM_STRAIN},
    {"temperature", DIM_TEMPERATURE},
};

using Pellix9::detail::View;

using Pellix9::detail::Member;

const rapidjson::Value* ObjectMember(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* value = Member(object, key);
    return value != nullptr && value->IsObject() ? value : nullptr;
}

/// The label of one quantity of a units object: its text, or the "label" text of its object;
/// none when the quantity is not given. Any other form is refused.
std::optional<std::wstring> UnitLabel(const rapidjson::Value& units, const char* key)
{
    namespace Json = Util::JSONUtility;
    const rapidjson::Value* member = Member(units, key);
    if (member == nullptr)
        return std::nullopt;
    if (member->IsObject())
    {
        const std::optional<std::string_view> label =
            Pellix9::detail::Within(key, [&] { return Json::TextMember(*member, "label"); });
        // Without its label the quantity would keep the default unit, and every number of it
        // would be read in another unit than the one it was written in.
        if (!label)
            throw Json::MemberFormError(std::string(key) + ".label",
                                        "is missing: a unit given as an object names its unit "
                                        "in \"label\"");
        return cstr(*label);
    }
    if (!member->IsString())
        Json::RefuseMemberForm(key, *member, "a unit's text or an object with its \"label\"");
    return cstr(View(*member));
}

struct GradeList
{
    const char* key;
    MatType type;
};

// The materials object's lists, in the order they are written and read.
constexpr GradeList kGradeLists[] = {
    {"concrete", MAT_CONCRETE},
    {"reinforcement", MAT_REINFORCEMENT},
    {"steel", MAT_STEEL},
    {"frp", MAT_FRP},
};

/// A worked-out value for the opening's message, to the digits that tell it from every other.
std::string WorkedOutText(double value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

/// A member a grade of the file holds as 0, read as left out: the grade's list, its name as the
/// file gives it, and the member.
struct LeftOutMember
{
    const char* list;
    std::string grade;
    const char* key;
};

/// Members of each list that the program works out from a grade's others and that no grade can
/// hold as 0, while earlier versions saved 0 where they had not worked them out (legacy imports
/// among them: "fcfib", "emEsecant" and a bar's "epsilonU").
struct UnworkedMembers
{
    const char* list;
    std::vector<const char*> keys;
};
const UnworkedMembers kUnworkedMembers[] = {
    {"concrete",
     {"fct", "fcd", "fcdc", "fcdt", "fcfib", "emEsecant", "beta", "epsilonCult", "epsilonCax",
      "epsilonCpeak", "epsilonCmax"}},
    {"reinforcement", {"epsilonU", "fu"}},
    {"steel", {"epsilonU"}},
    {"frp", {"epsilonU"}},
};

/// Whether bar grade `grade` (its JSON) gives its tensile strength "fu" below its yield strength
/// "fy" with a hardening modulus that is not the slope its "hardeningParameter" gives with its
/// "fy", "E", "gammaF" and "epsilonUk": the three are the law of another fy, left by a hand edit
/// of fy (no bar's tensile strength lies below its yield).
bool OldLawsTensileStrength(const rapidjson::Value& grade)
{
    double fu = 0.0;
    double fy = 0.0;
    double k = 0.0;
    double modulus = 0.0;
    double e = 0.0;
    double strain = 0.0;
    if (!Design::ReadNumber(grade, "fu", fu) || !Design::ReadNumber(grade, "fy", fy) ||
        !Design::ReadNumber(grade, "hardeningParameter", k) ||
        !Design::ReadNumber(grade, "hardeningModulus", modulus) ||
        !Design::ReadNumber(grade, "E", e) || !Design::ReadNumber(grade, "epsilonUk", strain) ||
        !(fu > 0.0 && fu < fy && e > 0.0))
        return false;
    const rapidjson::Value* factors = Member(grade, "gammaF");
    const double gamma = factors != nullptr && factors->IsArray() && !factors->Empty() &&
                                 (*factors)[0].IsNumber()
                             ? (*factors)[0].GetDouble()
                             : 0.0;
    if (!(gamma > 0.0))
        return false;
    // CMatRebar::HardeningModulus.
    const double fd = fy / gamma;
    const double ey = fd / e;
    const double slope = strain > ey ? (k * fy / gamma - fd) / (strain - ey) : 0.0;
    return std::fabs(modulus - slope) >= std::max(1.0, 1e-6 * std::fabs(modulus));
}

/// `materials` with every member of `kUnworkedMembers` that a grade holds as 0 left out: it is
/// worked out on reading as a member left out is; each is added to `leftOut`. So is a bar
/// grade's tensile strength that is the law of another fy (`OldLawsTensileStrength`): it is
/// k fy of the grade's own fy again.
rapidjson::Document WithoutUnworkedMembers(const rapidjson::Value& materials,
                                           std::vector<LeftOutMember>& leftOut)
{
    rapidjson::Document own;
    own.CopyFrom(materials, own.GetAllocator());
    if (!own.IsObject())
        return own;
    for (const UnworkedMembers& kind : kUnworkedMembers)
    {
        const auto list = own.FindMember(kind.list);
        if (list == own.MemberEnd() || !list->value.IsArray())
            continue;
        for (rapidjson::Value& grade : list->value.GetArray())
        {
            if (!grade.IsObject())
                continue;
            const rapidjson::Value* name = Member(grade, "name");
            for (const char* key : kind.keys)
                if (const auto member = grade.FindMember(key);
                    member != grade.MemberEnd() && member->value.IsNumber() &&
                    member->value.GetDouble() == 0.0)
                {
                    grade.RemoveMember(member);
                    if (name != nullptr && name->IsString())
                        leftOut.push_back({kind.list, std::string(View(*name)), key});
                }
            if (std::string_view(kind.list) == "reinforcement" && OldLawsTensileStrength(grade))
                grade.RemoveMember("fu");
        }
    }
    return own;
}

/// The model a side of a grade's load state names, by its text or its number; 0 when it names
/// none (the grade's own reading refuses such a side).
int SideModel(const rapidjson::Value& state, const char* sign)
{
    const rapidjson::Value* side = Util::JSONUtility::ObjectMember(state, sign);
    const rapidjson::Value* model = side != nullptr ? Member(*side, "model") : nullptr;
    if (model == nullptr)
        return 0;
    if (model->IsString())
        return std::max(0, static_cast<int>(MatModelID(View(*model), -1)));
    return model->IsInt() && model->GetInt() > 0 && model->GetInt() <= kMatModelLast
               ? model->GetInt()
               : 0;
}

/// A bar or steel grade follows one law in both signs, the one its editor sends as "tension":
/// a grade of a file whose compression names another would be solved by one of the two and the
/// other dropped without a word.
void RefuseTwoLaws(const rapidjson::Value& grade, const std::string& where)
{
    for (const char* state : {"ULS", "SLS"})
    {
        const rapidjson::Value* laws = Util::JSONUtility::ObjectMember(grade, state);
        if (laws == nullptr)
            continue;
        const int tension = SideModel(*laws, "tension");
        const int compression = SideModel(*laws, "compression");
        if (tension == 0 || compression == 0 || tension == compression)
            continue;
        throw Util::JSONUtility::MemberFormError(
            where + "." + state,
            "gives grade '" + std::string(View(grade["name"])) + "' the tension law " +
                to_string(MatModelString(tension)) + " and the compression law " +
                to_string(MatModelString(compression)) +
                ": a bar or steel grade follows one law in tension and compression; give both "
                "sides the same model");
    }
}

// Deeper than any file the program writes (about ten levels) by far. The readers and the copies
// of sections and grades recurse once per level, so a deeper document would overflow the stack.
constexpr int kMaxNesting = 256;

/// Whether arrays and objects nest deeper than `limit` levels; walks without recursion.
bool IsNestedDeeperThan(const rapidjson::Value& root, int limit)
{
    struct Level
    {
        const rapidjson::Value* value;
        int depth;
    };
    std::vector<Level> pending{{&root, 0}};
    while (!pending.empty())
    {
        const Level level = pending.back();
        pending.pop_back();
        if (level.depth > limit)
            return true;
        if (level.value->IsObject())
        {
            for (const auto& member : level.value->GetObject())
                if (member.value.IsObject() || member.value.IsArray())
                    pending.push_back({&member.value, level.depth + 1});
        }
        else if (level.value->IsArray())
        {
            for (const rapidjson::Value& element : level.value->GetArray())
                if (element.IsObject() || element.IsArray())
                    pending.push_back({&element, level.depth + 1});
        }
    }
    return false;
}

/// Whether `text` is a dotted version of one to four whole numbers ("10.1.0.0").
bool IsVersionText(std::string_view text)
{
    constexpr std::size_t kMaxParts = 4;
    constexpr std::size_t kMaxDigits = 9;
    std::size_t parts = 0;
    std::size_t at = 0;
    while (true)
    {
        std::size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        {
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > kMaxDigits || ++parts > kMaxParts)
            return false;
        if (at == text.size())
            return true;
        if (text[at++] != '.')
            return false;
    }
}

/// The program that wrote the file decides which migrations apply: a version that cannot be
/// read would have the file taken for an older one (or a newer one) and migrated wrongly.
void CheckWrittenBy(const rapidjson::Value& document)
{
    const rapidjson::Value* writtenBy = ObjectMember(document, "writtenBy");
    if (writtenBy == nullptr)
        return;
    const auto refuse = [](const char* key, const std::string& what)
    {
        throw std::runtime_error(std::string("The project file's \"writtenBy.") + key + "\" " +
                                 what);
    };
    if (const rapidjson::Value* description = Member(*writtenBy, "Description");
        description != nullptr && !description->IsString())
        refuse("Description", std::string("is ") + Util::JSONUtility::JsonKindName(*description) +
                                  ", not a string: the program that wrote the file is not known");
    const rapidjson::Value* version = Member(*writtenBy, "FullVersion");
    if (version == nullptr)
        return;
    if (!version->IsString())
        refuse("FullVersion", std::string("is ") + Util::JSONUtility::JsonKindName(*version) +
                                  ", not a version text such as \"10.1.0.0\": which older "
                                  "files' migrations apply cannot be told");
    const std::string_view text = View(*version);
    if (IsVersionText(text))
        return;
    constexpr std::size_t kShown = 40;
    std::string shown;
    for (const char c : text.substr(0, kShown))
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    refuse("FullVersion", "'" + shown + (text.size() > kShown ? "...'" : "'") +
                              " is not a version such as \"10.1.0.0\": which older files' "
                              "migrations apply cannot be told");
}

template <class Grade, class Write>
void AddGrades(rapidjson::Value& materials, const char* key,
               const std::vector<const Grade*>& grades, Write write,
               rapidjson::Document::AllocatorType& allocator)
{
    if (grades.empty())
        return;
    rapidjson::Value list(rapidjson::kArrayType);
    for (const Grade* grade : grades)
        list.PushBack(write(*grade), allocator);
    materials.AddMember(rapidjson::StringRef(key), list, allocator);
}

/// "0.05": a number for a message.
std::string Shown(const rapidjson::Value& value)
{
    if (!Util::JSONUtility::HoldsNumber(value))
        return value.IsString() ? "\"" + std::string(View(value)) + "\"" : "a value";
    const double number = Util::JSONUtility::NumberOf(value);
    if (!std::isfinite(number))
        return "no finite number";
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, number);
    return std::string(text, written.ptr);
}

/// Two values of a grade member that stand for the same: numbers within the grades' tolerance.
bool SameMemberValue(const rapidjson::Value& a, const rapidjson::Value& b)
{
    using Util::JSONUtility::HoldsNumber;
    using Util::JSONUtility::NumberOf;
    if (HoldsNumber(a) && HoldsNumber(b))
    {
        const double x = NumberOf(a);
        const double y = NumberOf(b);
        return (std::isnan(x) && std::isnan(y)) || Design::IsApproxEqual(x, y);
    }
    if (a.IsArray() && b.IsArray())
    {
        if (a.Size() != b.Size())
            return false;
        for (rapidjson::SizeType k = 0; k < a.Size(); ++k)
            if (!SameMemberValue(a[k], b[k]))
                return false;
        return true;
    }
    return a == b;
}

/// The member "model" of side `sign` of state `state` of a grade's JSON, or null.
const rapidjson::Value* SideModel(const rapidjson::Value& grade, const char* state,
                                  const char* sign)
{
    const rapidjson::Value* side = Member(grade, state);
    side = side != nullptr && side->IsObject() ? Member(*side, sign) : nullptr;
    const rapidjson::Value* model = side != nullptr && side->IsObject() ? Member(*side, "model")
                                                                         : nullptr;
    return model != nullptr && model->IsString() ? model : nullptr;
}

/// The refusal of an edit that changes a member of a grade (`before` as it was, `after` as the
/// edit left it, both in the grade's own JSON) that the grade does not then hold: the program
/// works the member out from the others, or the law keeps its own. Empty when every change is
/// held.
std::string UnheldChange(const rapidjson::Value& definition, const rapidjson::Value& before,
                         const rapidjson::Value& after, const std::string& grade)
{
    const std::string lead = "The grade " + grade + " cannot take ";
    for (const auto& member : definition.GetObject())
    {
        const std::string key(View(member.name));
        // Names are checked by the page's message; the curves are worked out, never read.
        if (key == "name" || key == "curves" || key == "isUserDefined")
            continue;
        const rapidjson::Value* held = Member(before, key.c_str());
        const rapidjson::Value* now = Member(after, key.c_str());
        if (held == nullptr || now == nullptr)
            continue;
        if (member.value.IsObject())
        {
            for (const char* sign : {"tension", "compression", "both"})
            {
                const rapidjson::Value* wanted = SideModel(definition, key.c_str(), sign);
                // The writer gives a model without a name as "": it keeps the grade's.
                if (wanted == nullptr || wanted->GetStringLength() == 0)
                    continue;
                const char* side = std::string_view(sign) == "both" ? "tension" : sign;
                const rapidjson::Value* was = SideModel(before, key.c_str(), side);
                const rapidjson::Value* is = SideModel(after, key.c_str(), side);
                if (was == nullptr || is == nullptr || *wanted == *was || *wanted == *is)
                    continue;
                return lead + "the model " + Shown(*wanted) + " for the " + side +
                       " side of \"" + key + "\": the design code offers the grade " +
                       Shown(*is) + " there.";
            }
            continue;
        }
        if (SameMemberValue(member.value, *held) || SameMemberValue(member.value, *now))
            continue;
        return lead + "\"" + key + "\" = " + Shown(member.value) +
               ": the program works it out from the grade's other values, which give " +
               Shown(*now) + " (it was " + Shown(*held) + ").";
    }
    return std::string();
}

} // namespace

CPellixData::CPellixData(rapidjson::Document& document)
    : m_materials(std::make_shared<Pellix9::Materials>()),
      m_surface_refinement_points(kRefinementNotSet), m_last_analysed_cases(" ", {})
{
    if (!document.IsObject())
        return;
    if (IsNestedDeeperThan(document, kMaxNesting))
        throw std::runtime_error("The project file nests its values more than " +
                                 std::to_string(kMaxNesting) + " levels deep.");

    CheckWrittenBy(document);
    FileMigrator::ApplyMigrations(document);

    if (const rapidjson::Value* titles = ObjectMember(document, "titles"))
        SetTitle(CTitles(*titles));
    if (const rapidjson::Value* id = ObjectMember(document, "modelId"))
        m_model_id = Data::ModelId(*id);
    // A member of these objects in a form the reader cannot take is refused, named from the top.
    const auto within = [](const char* outer, auto read)
    {
        try
        {
            return read();
        }
        catch (const Util::JSONUtility::MemberFormError& error)
        {
            throw std::runtime_error("The project file's " + std::string(error.Within(outer).what()));
        }
    };
    // The sections' numbers are read in the file's units: without them every length, force
    // and stress would be taken in a default unit.
    const rapidjson::Value* sectionList = Member(document, "sections");
    const bool holdsSections =
        sectionList != nullptr && sectionList->IsArray() && !sectionList->Empty();
    // A file without units or codes takes the defaults; one that gives them in a form that
    // cannot be read is refused.
    if (const rapidjson::Value* units = Member(document, "units"); holdsSections && units)
    {
        if (!units->IsObject())
            throw std::runtime_error(std::string("The project file's \"units\" are ") +
                                     Util::JSONUtility::JsonKindName(*units) +
                                     ", not an object: the numbers of its sections cannot be "
                                     "read in their units.");
        for (const UnitKey& unit : kUnitKeys)
            if (Member(*units, unit.key) == nullptr)
                throw std::runtime_error(std::string("The project file's \"units.") + unit.key +
                                         "\" is missing: the numbers of its sections cannot be "
                                         "read in their units.");
    }
    if (holdsSections)
    {
        // The sections' grades are those of the file's design code and of its materials.
        const rapidjson::Value* codes = Member(document, "codes");
        if (codes != nullptr && (!codes->IsObject() || Member(*codes, "concrete") == nullptr))
            throw std::runtime_error(
                std::string("The project file's ") +
                (!codes->IsObject() ? std::string("\"codes\" are ") +
                                          Util::JSONUtility::JsonKindName(*codes) +
                                          ", not an object"
                                    : std::string("\"codes.concrete\" is missing")) +
                ": the grades of its sections cannot be known.");
        if (const rapidjson::Value* materials = Member(document, "materials");
            materials != nullptr && !materials->IsObject())
            throw std::runtime_error(std::string("The project file's \"materials\" are ") +
                                     Util::JSONUtility::JsonKindName(*materials) +
                                     ", not an object: the grades of its sections cannot be "
                                     "known.");
    }
    if (const rapidjson::Value* units = ObjectMember(document, "units"))
    {
        SetUnits(within("units", [&] { return UnitsFromJson(*units); }));
        within("units", [&] { ReadUnitsMembers(*units); return 0; });
    }
    if (const rapidjson::Value* precision = ObjectMember(document, "decimal_precision"))
    {
        // Only whole numbers written as such count: 2.0 and 2.5 are not decimal places.
        within("decimal_precision",
               [&]
               {
                   for (const auto& member : precision->GetObject())
                   {
                       const std::string name(View(member.name));
                       SetUnitPrecision(name, Util::JSONUtility::IntValue(name, member.value));
                   }
                   return 0;
               });
    }
    if (const rapidjson::Value* codes = ObjectMember(document, "codes"))
        m_codes = within("codes", [&] { return Pellix9::Codes(*codes); });

    ResetMaterials();

    if (const rapidjson::Value* materials = ObjectMember(document, "materials"))
    {
        within("materials", [&] { ReadMaterials(*materials); return 0; });
        // A grade the file gives only in part would be saved in a form that does not open
        // again: it is refused now, named, as the next open would.
        CheckGradesReadBack();
    }

    if (const rapidjson::Value* sections = Member(document, "sections");
        sections != nullptr && sections->IsArray())
    {
        int index = 0;
        for (const rapidjson::Value& section : sections->GetArray())
        {
            // In a project of many sections the message must say which one it is about.
            try
            {
                if (!section.IsObject())
                    throw std::runtime_error(std::string("the section is ") +
                                             Util::JSONUtility::JsonKindName(section) +
                                             ", not an object");
                setSection(index, section);
            }
            catch (const std::runtime_error& error)
            {
                throw std::runtime_error("Section " + std::to_string(index + 1) + ": " +
                                         error.what());
            }
            ++index;
        }
    }
}

void CPellixData::ClaimFileTexts(const std::vector<FileBarGrade>& grades)
{
    // Bars name their grade by a text, its name or its label, exactly as written: each text of
    // the file may name one grade only, or its bars would be solved as another grade's.
    const std::vector<Design::CMatRebar>& listed = m_materials->reinforcement;
    const auto indexOf = [this](const std::string& name)
    {
        const auto [type, index] = FindMaterial(cstr(name), MAT_REINFORCEMENT);
        return type == MAT_NOTFOUND ? -1 : index;
    };
    // A text of a grade of the file: which grade, and whether it is the grade's label (else its
    // name).
    struct Text
    {
        std::size_t grade;
        bool label;
    };
    std::map<std::string, Text> texts;
    std::vector<int> claimed;
    const std::string tail = ": bars name their grade by its name or its label, so no two grades "
                             "may share a text; give one of them another ";
    for (std::size_t g = 0; g < grades.size(); ++g)
    {
        const FileBarGrade& grade = grades[g];
        const int codeGrade = indexOf(grade.name);
        const KavroString<wchar_t> codeLabel =
            codeGrade >= 0 ? listed[static_cast<std::size_t>(codeGrade)].Label()
                           : KavroString<wchar_t>();
        std::vector<Text> own;
        if (codeGrade < 0)
            own.push_back({g, false});
        // A code grade's own label, or none, is the code grade's: it is settled below. Any
        // other label given to a code grade's name is the user's, kept by the grade its edit
        // migrates to.
        const bool labelled = grade.label && !grade.label->empty() && *grade.label != grade.name &&
                              !(codeGrade >= 0 && cstr(*grade.label) == codeLabel);
        if (labelled)
            own.push_back({g, true});
        for (const Text& text : own)
        {
            const std::string& written = text.label ? *grade.label : grade.name;
            const std::string where = grade.where + (text.label ? ".label" : ".name");
            const std::string what =
                text.label ? "gives grade '" + grade.name + "' the label '" + written + "', which "
                           : "names grade '" + written + "', which ";
            if (const auto earlier = texts.find(written); earlier != texts.end())
            {
                const FileBarGrade& other = grades[earlier->second.grade];
                throw Util::JSONUtility::MemberFormError(
                    where, what + "is the " + (earlier->second.label ? "label" : "name") +
                               " of grade '" + other.name + "' of the file too" + tail +
                               (text.label || earlier->second.label ? "label" : "name"));
            }
            texts.emplace(written, text);
            // A code grade's name names that grade; a file's grade of that name is the code's
            // grade itself.
            const int named = indexOf(written);
            if (text.label && named >= 0 && named != codeGrade)
                throw Util::JSONUtility::MemberFormError(
                    where, what + "names the design code's grade '" + written +
                               "' by its name too" + tail + "label");
            const int holder = GradeLabelUsedIn(cstr(written));
            if (holder < 0 || holder == codeGrade)
                continue;
            // A code grade's label that a grade of the file's own takes is the file's: the code
            // grade gives it up (bars name it by its name). A label given to another code grade
            // would go with its edit to a grade that must not take a code's label.
            if (codeGrade >= 0)
                throw Util::JSONUtility::MemberFormError(
                    where, what + "is the label of the design code's grade '" +
                               to_string(listed[static_cast<std::size_t>(holder)].Name()) + "'" +
                               tail + "label");
            claimed.push_back(holder);
        }
    }
    for (const int holder : claimed)
        m_materials->reinforcement.at(static_cast<std::size_t>(holder))
            .SetLabel(KavroString<wchar_t>());
}

void CPellixData::ReadMaterials(const rapidjson::Value& fileMaterials)
{
    std::vector<LeftOutMember> leftOut;
    m_read_as_left_out.clear();
    const rapidjson::Document completedByCode = WithoutUnworkedMembers(fileMaterials, leftOut);
    const rapidjson::Value& materials = completedByCode;
    // The names of each kind met so far, and the bar grades with the texts bars name them by.
    std::map<int, std::set<std::string>> written;
    std::vector<FileBarGrade> barGrades;
    for (const GradeList& list : kGradeLists)
    {
        const rapidjson::Value* grades = Util::JSONUtility::ArrayMember(materials, list.key);
        if (grades == nullptr)
            continue;
        rapidjson::SizeType at = 0;
        for (const rapidjson::Value& grade : grades->GetArray())
        {
            const std::string where = std::string(list.key) + "[" + std::to_string(at++) + "]";
            if (!grade.IsObject())
            {
                try
                {
                    Util::JSONUtility::RefuseMemberForm("", grade, "an object");
                }
                catch (const Util::JSONUtility::MemberFormError& error)
                {
                    throw error.Within(where);
                }
            }
            const rapidjson::Value* name = Member(grade, "name");
            // Sections name their grades: one without a name could never be used, and one in a
            // list of another kind would be taken for what it is not.
            if (name == nullptr || !name->IsString() || name->GetStringLength() == 0)
                throw Util::JSONUtility::MemberFormError(
                    where + ".name", name == nullptr   ? "is missing: a grade needs its name"
                                     : name->IsString() ? "is empty: a grade needs its name"
                                                        : std::string("is ") +
                                                              Util::JSONUtility::JsonKindName(*name) +
                                                              ", not a text");
            const std::string gradeName(View(*name));
            if (const rapidjson::Value* type = Member(grade, "materialType");
                type != nullptr && !(type->IsInt() && type->GetInt() == list.type))
                throw Util::JSONUtility::MemberFormError(
                    where + ".materialType",
                    "of grade '" + gradeName + "' is not " + std::to_string(list.type) +
                        ", the material type of the grades listed under \"" + list.key + "\"");
            // Sections find a grade by its name: of two of one name, one would be dropped.
            if (!written[list.type].insert(gradeName).second)
                throw Util::JSONUtility::MemberFormError(
                    where + ".name", "names grade '" + gradeName + "' a second time among the " +
                                         list.key + " grades; each grade needs a name of its own");
            if (list.type == MAT_REINFORCEMENT)
            {
                const rapidjson::Value* label = Member(grade, "label");
                barGrades.push_back({where, gradeName,
                                     label != nullptr && label->IsString()
                                         ? std::optional<std::string>(View(*label))
                                         : std::nullopt});
            }
            if (list.type == MAT_REINFORCEMENT || list.type == MAT_STEEL)
                RefuseTwoLaws(grade, where);
        }
    }
    ClaimFileTexts(barGrades);

    // User grades first and in the file's order: bars name their grade by its index, and a
    // user grade that a standard grade's migration follows keeps both its index and its name.
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    // A member a grade leaves out is what the code gives a grade of the members it holds.
    rapidjson::Document completed(rapidjson::kObjectType);
    auto& allocator = completed.GetAllocator();
    for (const GradeList& list : kGradeLists)
    {
        const rapidjson::Value* grades = Util::JSONUtility::ArrayMember(materials, list.key);
        if (grades == nullptr)
            continue;
        rapidjson::Value filled(rapidjson::kArrayType);
        for (const rapidjson::Value& grade : grades->GetArray())
            filled.PushBack(
                rapidjson::Value(CompletedGradeDefinition(grade, list.type, *code), allocator),
                allocator);
        completed.AddMember(rapidjson::StringRef(list.key), filled, allocator);
    }
    Pellix9::Materials read(completed, code.get());
    const auto addNew = [this](auto& grades, MatType type)
    {
        for (auto& grade : grades)
            if (FindMaterial(grade.Name(), type).first == MAT_NOTFOUND)
                AddGrade(grade, false);
    };
    addNew(read.concrete, MAT_CONCRETE);
    addNew(read.reinforcement, MAT_REINFORCEMENT);
    addNew(read.steel, MAT_STEEL);
    addNew(read.frp, MAT_FRP);

    // Each list's grades are looked up among the grades of that kind only: a steel grade
    // that shares a concrete grade's name must neither overwrite the concrete grade nor be
    // lost itself.
    for (const GradeList& list : kGradeLists)
    {
        const rapidjson::Value* grades = Util::JSONUtility::ArrayMember(materials, list.key);
        if (grades == nullptr)
            continue;
        for (const rapidjson::Value& grade : grades->GetArray())
        {
            const rapidjson::Value* name = Member(grade, "name");
            if (name == nullptr || !name->IsString())
                continue;
            const auto [type, index] = FindMaterial(cstr(View(*name)), list.type);
            if (type == MAT_NOTFOUND)
                continue;
            // A code grade saved without its label gave it up to a grade of the file; it is the
            // code's grade all the same, and holds its label again when no grade has it now.
            if (const rapidjson::Value* label = Member(grade, "label");
                type == MAT_REINFORCEMENT && index < code->NumRebarGrades() && label != nullptr &&
                label->IsString() && label->GetStringLength() == 0)
            {
                rapidjson::Document labelled;
                labelled.CopyFrom(grade, labelled.GetAllocator());
                labelled["label"].SetString(to_string(code->RebarGrade(index).Label()).c_str(),
                                            labelled.GetAllocator());
                ReadStoredStandardGrade(labelled, type, index);
                continue;
            }
            ReadStoredStandardGrade(grade, type, index);
        }
    }
    SettleCodeLabels();
    // The strain limits as the file gives them, held to what a concrete's law reaches (those
    // beyond the grade's own law but within a real concrete's are held to the law when solved);
    // a grade is named as the file names it, a standard one edited by the file by its own name.
    std::map<std::size_t, std::string> fileNames;
    if (const auto moved = m_grade_replacements.find(MAT_CONCRETE);
        moved != m_grade_replacements.end())
        for (const auto& [standard, user] : moved->second)
            fileNames[static_cast<std::size_t>(user)] =
                to_string(m_materials->concrete.at(static_cast<std::size_t>(standard)).Name());
    for (std::size_t g = 0; g < m_materials->concrete.size(); ++g)
    {
        const auto shown = fileNames.find(g);
        m_materials->concrete[g].CheckLawReach(shown != fileNames.end() ? shown->second
                                                                        : std::string());
    }

    // Each 0 read as left out is named with the value the grade now holds for it (that of the
    // user grade a standard grade's values moved to).
    for (const LeftOutMember& member : leftOut)
    {
        const auto list = std::find_if(std::begin(kGradeLists), std::end(kGradeLists),
                                       [&](const GradeList& l)
                                       { return std::string_view(l.key) == member.list; });
        if (list == std::end(kGradeLists))
            continue;
        auto [type, index] = FindMaterial(cstr(member.grade), list->type);
        if (type == MAT_NOTFOUND)
            continue;
        if (const auto moved = m_grade_replacements.find(type); moved != m_grade_replacements.end())
            if (const auto to = moved->second.find(index); to != moved->second.end())
                index = to->second;
        rapidjson::Document scratch;
        const rapidjson::Value held = Grade(type, index).toJson(scratch.GetAllocator());
        const rapidjson::Value* value = Member(held, member.key);
        if (value == nullptr || !value->IsNumber())
            continue;
        const std::string_view key(member.key);
        const bool stress = key != "beta" && key.rfind("epsilon", 0) != 0;
        m_read_as_left_out.push_back(
            "Grade '" + member.grade + "': its \"" + member.key +
            "\" of 0 is read as left out, as earlier versions wrote a member they had not "
            "worked out: it is worked out as " +
            WorkedOutText(value->GetDouble()) + (stress ? " Pa" : "") +
            " from the grade's other values.");
    }
}

std::string CPellixData::LawlessState(MatType type, int index, const std::string& name) const
{
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    const auto law = [&](auto grade, int state)
    {
        const Design::CMatInfo info(grade.ModelInfo(state), static_cast<LoadState>(state),
                                    LOADTERM_SHORT, 0.0, MATTENSION_UNCRACKED, 1.0);
        return code->SetCurve(grade, type, info);
    };
    for (int state = 1; state <= 2; ++state)
    {
        bool built = true;
        const std::size_t at = static_cast<std::size_t>(index);
        switch (type)
        {
        case MAT_CONCRETE:
            built = law(m_materials->concrete.at(at), state);
            break;
        case MAT_REINFORCEMENT:
            built = law(m_materials->reinforcement.at(at), state);
            break;
        case MAT_STEEL:
            built = law(m_materials->steel.at(at), state);
            break;
        case MAT_FRP:
            built = law(m_materials->frp.at(at), state);
            break;
        default:
            return std::string();
        }
        if (!built)
        {
            const Design::CMatModel& models = Grade(type, index).ModelInfo(state);
            return "The grade " + name + " would have no law the design code can build for its " +
                   (state == 1 ? "ULS" : "SLS") + " state, with the model " +
                   to_string(MatModelString(models.Compression())) + " in compression and " +
                   to_string(MatModelString(models.Tension())) +
                   " in tension: the solve would use the law it had before. Choose a model the " +
                   "code offers for the grade, or give the table of points an explicit model "
                   "needs.";
        }
    }
    return std::string();
}

void CPellixData::CheckGradesReadBack() const
{
    // The grades as the file would hold them, read by a document of their own exactly as
    // opening reads them.
    rapidjson::Document written(rapidjson::kObjectType);
    const rapidjson::Value materials = UsedOrModifiedMaterialsToJson(written.GetAllocator());
    CPellixData scratch;
    scratch.m_codes = m_codes;
    scratch.ResetMaterials();
    scratch.ReadMaterials(materials);
}

std::string CPellixData::GradeEditRefusal(const rapidjson::Value& value)
{
    const Pellix9::Materials grades = *m_materials;
    const GradeReplacementMap replacements = m_grade_replacements;
    // The trial draws no name: the edit itself names its grade as it would without it.
    const std::minstd_rand suffixes = m_modified_suffixes;
    std::string refusal;
    try
    {
        // The grade the edit is for, in the page's by-index form.
        const rapidjson::Value* material = Member(value, "material");
        const rapidjson::Value* at = Member(value, "iGrade");
        const rapidjson::Value* definition = Member(value, "definition");
        const auto list = std::find_if(std::begin(kGradeLists), std::end(kGradeLists),
                                       [&](const GradeList& l)
                                       {
                                           return material != nullptr && material->IsString() &&
                                                  View(*material) == l.key;
                                       });
        const MatType type = list == std::end(kGradeLists) ? MAT_NOTFOUND : list->type;
        const int index = at != nullptr && at->IsInt() ? at->GetInt() : -1;
        const bool known = type != MAT_NOTFOUND && index >= 0 && index < NumGrade(type) &&
                           definition != nullptr && definition->IsObject();
        rapidjson::Document scratch;
        rapidjson::Value before;
        std::string name;
        if (known)
        {
            before = Grade(type, index).toJson(scratch.GetAllocator());
            name = to_string(Grade(type, index).Name());
        }
        SetGrade(value, false);
        if (known)
        {
            // A standard grade that no longer matches the code lives on as a new grade.
            int holder = index;
            if (const auto kind = m_grade_replacements.find(type);
                kind != m_grade_replacements.end())
                if (const auto to = kind->second.find(index); to != kind->second.end())
                    holder = to->second;
            const rapidjson::Value after = Grade(type, holder).toJson(scratch.GetAllocator());
            refusal = UnheldChange(*definition, before, after, name);
            if (refusal.empty())
                refusal = LawlessState(type, holder, name);
        }
        if (refusal.empty())
            CheckGradesReadBack();
    }
    catch (const std::exception& error)
    {
        refusal = error.what();
    }
    *m_materials = grades;
    m_grade_replacements = replacements;
    m_modified_suffixes = suffixes;
    return refusal;
}

int CPellixData::KeepEditedGrade(MatType type, int index)
{
    const auto list = std::find_if(std::begin(kGradeLists), std::end(kGradeLists),
                                   [type](const GradeList& l) { return l.type == type; });
    if (list == std::end(kGradeLists) || index < 0 || index >= NumGrade(type))
        return index;
    // The grade as the file writes it; one the file leaves out opens as the code's own.
    rapidjson::Document edit(rapidjson::kObjectType);
    auto& allocator = edit.GetAllocator();
    rapidjson::Value materials = UsedOrModifiedMaterialsToJson(allocator);
    const rapidjson::Value* written = Member(materials, list->key);
    if (written == nullptr || !written->IsArray())
        return index;
    const std::string name = to_string(Grade(type, index).Name());
    const auto entry =
        std::find_if(written->Begin(), written->End(),
                     [&](const rapidjson::Value& grade)
                     {
                         const rapidjson::Value* n = Member(grade, "name");
                         return n != nullptr && n->IsString() && View(*n) == name;
                     });
    if (entry == written->End())
        return index;
    rapidjson::Value definition(*entry, allocator);
    edit.AddMember("iGrade", index, allocator);
    edit.AddMember("material", rapidjson::StringRef(list->key), allocator);
    edit.AddMember("definition", definition, allocator);

    // Only this grade's replacement is taken by the sections here.
    GradeReplacementMap pending;
    pending.swap(m_grade_replacements);
    int kept = index;
    try
    {
        SetGrade(edit, false);
        if (const auto replaced = m_grade_replacements.find(type);
            replaced != m_grade_replacements.end())
            if (const auto to = replaced->second.find(index); to != replaced->second.end())
                kept = to->second;
        SetUserDefinedGradesToSections();
    }
    catch (...)
    {
        m_grade_replacements = std::move(pending);
        throw;
    }
    m_grade_replacements = std::move(pending);
    return kept;
}

void CPellixData::toJson(rapidjson::Document& document,
                         rapidjson::Document::AllocatorType& allocator, bool gradeNames)
{
    if (!document.IsObject())
        document.SetObject();
    // The native form is UTF-8 on this system; converting it with the path's own wide
    // conversion would depend on the C locale.
    document.AddMember("filePath", CStrToRJ(to_wstring(m_file_path.native()), allocator),
                       allocator);
    document.AddMember("writtenBy", CProgTitles().toJson(allocator), allocator);
    document.AddMember("titles", Title().toJson(allocator), allocator);
    document.AddMember("modelId", m_model_id.toJson(allocator), allocator);
    document.AddMember("units", UnitsToJson(allocator), allocator);
    document.AddMember("decimal_precision", DecimalPrecisionToJson(allocator), allocator);
    document.AddMember("codes", m_codes.toJson(allocator), allocator);
    document.AddMember("materials", UsedOrModifiedMaterialsToJson(allocator), allocator);
    document.AddMember("sections", SectionsToJson(allocator, gradeNames), allocator);
}

rapidjson::Value CPellixData::UnitsToJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value units(rapidjson::kObjectType);
    for (const UnitKey& unit : kUnitKeys)
        units.AddMember(rapidjson::StringRef(unit.key),
                        CStrToRJ(Units().UnitString(unit.dimension, false), allocator), allocator);
    return units;
}

void CPellixData::ReadUnitsMembers(const rapidjson::Value& units)
{
    namespace Json = Util::JSONUtility;
    // The file's units are a closed set: a quantity under another name ("forse") would be
    // read in the default unit.
    Json::RefuseUnknownMembers(units, {"force", "length", "sectionDims", "stress", "mass",
                                       "strain", "temperature"});
    for (const UnitKey& unit : kUnitKeys)
    {
        const rapidjson::Value* member = Member(units, unit.key);
        if (member == nullptr || !member->IsObject())
            continue;
        // The page's form: beside the label, the decimal places the quantity is shown with.
        Pellix9::detail::Within(unit.key,
                                [&]
                                {
                                    Json::RefuseUnknownMembers(*member, {"label", "precision"});
                                    // -1 is the page's "no set number of places".
                                    if (const std::optional<int> places =
                                            Json::IntMember(*member, "precision");
                                        places && *places != -1)
                                        SetUnitPrecision(unit.key, *places);
                                });
    }
}

CUnit CPellixData::UnitsFromJson(const rapidjson::Value& value)
{
    CUnit units;
    // A quantity not given keeps its default unit; a label the unit set does not know would
    // give every number of that quantity in another unit, so it is refused.
    for (const UnitKey& unit : kUnitKeys)
    {
        const std::optional<std::wstring> given = UnitLabel(value, unit.key);
        if (!given)
            continue;
        const std::wstring& label = *given;
        if (!units.SetUnitString(unit.dimension, label))
        {
            std::vector<std::string> texts;
            for (int i = 0; i < units.NumUnits(unit.dimension); ++i)
                texts.push_back(to_string(units.UnitText(unit.dimension, i)));
            Util::JSONUtility::RefuseChoice(unit.key, texts);
        }
        // Bar diameters are given in the section dimensions' unit, as every preset has it; the
        // file has no member of their own, and without this a 20 mm bar would read as 20 m.
        if (unit.dimension == DIM_SECTION)
            units.SetUnitString(DIM_BAR, label);
    }
    return units;
}

CUnit CPellixData::SectionJsonUnits() const
{
    CUnit units = Units();
    units.SetUnitString(DIM_BAR, units.UnitString(DIM_SECTION, false));
    return units;
}

rapidjson::Value
CPellixData::DecimalPrecisionToJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value precision(rapidjson::kObjectType);
    for (const auto& [name, places] : m_unit_precisions)
        precision.AddMember(rapidjson::Value(name.c_str(),
                                             static_cast<rapidjson::SizeType>(name.size()),
                                             allocator),
                            rapidjson::Value(places), allocator);
    return precision;
}

rapidjson::Value CPellixData::SectionsToJson(rapidjson::Document::AllocatorType& allocator,
                                             bool gradeNames)
{
    rapidjson::Value sections(rapidjson::kArrayType);
    for (const Pellix9::PellixSection& section : m_sections)
    {
        const Util::CRebarHelper helper = MakeRebarHelper();
        rapidjson::Value json =
            section.toJson(allocator, SectionJsonUnits(), helper, false, false);
        if (gradeNames)
            ChangeMaterialIndicesToNames(json, allocator);
        sections.PushBack(json, allocator);
    }
    return sections;
}

rapidjson::Value
CPellixData::UsedOrModifiedMaterialsToJson(rapidjson::Document::AllocatorType& allocator) const
{
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    const Design::CConcCodeData* data = code.get();
    rapidjson::Value materials(rapidjson::kObjectType);
    AddGrades(
        materials, "concrete", UsedOrNonStandardConcreteGrades(),
        [&](const Design::CMatConc& grade) { return grade.toJson(allocator, data); }, allocator);
    AddGrades(
        materials, "reinforcement", UsedOrNonStandardReinforcementGrades(),
        [&](const Design::CMatRebar& grade) { return grade.toJson(allocator, data); }, allocator);
    AddGrades(
        materials, "steel", UsedOrNonStandardSteelGrades(),
        [&](const Design::CMatSteel& grade) { return grade.Design::CMat::toJson(allocator, data); },
        allocator);
    AddGrades(
        materials, "frp", UsedOrNonStandardFrpGrades(),
        [&](const Design::CMatFrp& grade) { return grade.toJson(allocator, data); }, allocator);
    return materials;
}

rapidjson::Document CPellixData::GradeJsonWithIndex(const Design::CMat& grade) const
{
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    const MatType type = grade.Material();
    // FindMaterial gives 0 as the index when no grade has the name.
    document.AddMember("iGrade", FindMaterial(grade.Name(), type).second, allocator);
    rapidjson::Value definition;
    switch (type)
    {
    case MAT_STEEL:
        definition = grade.Design::CMat::toJson(allocator, code.get());
        break;
    case MAT_CONCRETE:
    case MAT_FRP:
    case MAT_REINFORCEMENT:
        // The grade's own writer: the kind's members follow its material type.
        definition = grade.toJson(allocator, code.get());
        break;
    default:
        break;
    }
    document.AddMember("definition", definition, allocator);
    KavroString<wchar_t> label = MatTypeLabel(type);
    document.AddMember("material", CStrToRJ(label.MakeLower(), allocator), allocator);
    return document;
}

} // namespace Kavro::Data
